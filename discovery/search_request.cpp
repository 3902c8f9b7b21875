/*
 * Builds the event message and returns a copy that outlives param.
 */
#include "discovery/search_request.h"

#include "discovery/xml_message.h"

std::string search_request() {
  XmlMessage param;
  param.SetText("/event/active", "search");
  param.SetText("/event/type", "req");
  return param.Print();
}
