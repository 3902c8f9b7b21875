/*
 * Parses one datagram and hands its device to the sink only when the active and type texts are
 * exactly "search" and "ack".
 */
#include "discovery/search_answer.h"

#include <cstring>

#include "discovery/xml_message.h"

namespace {

bool equals(const char* text, const char* expected) {
  return text != nullptr && std::strcmp(text, expected) == 0;
}

const char* or_empty(const char* text) { return text ? text : ""; }

}  // namespace

bool handle_datagram(const char* buf, std::size_t len, DeviceSink& sink) {
  if (len < 1 || len > MAX_DATAGRAM) return false;
  // The parser is given no length, so buf must end in a NUL; recv_loop writes one after the
  // received bytes.
  XmlMessage param(buf);
  // Our own requests come back to this port too; only exact answers count.
  if (!equals(param.GetText("/event/active"), "search")) return false;
  if (!equals(param.GetText("/event/type"), "ack")) return false;
  const char* id = or_empty(param.GetText("/event/id"));
  const char* ip = or_empty(param.GetText("/event/ip"));
  const char* mac = or_empty(param.GetText("/event/mac"));
  sink.AddDevice(id, ip, mac);
  return true;
}
