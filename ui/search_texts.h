#pragma once
// The words the dialog uses for the search: where a request went, and what
// the user is told when the search cannot even open its socket.

#include <QString>
#include <cstdint>
#include <vector>

#include "discovery/device_search.h"

// No socket for the search at all (socket() failed with error): no device can
// be found, but one can still be upgraded by its address.
QString search_socket_failure_text(int error);

// "Search sent to 255.255.255.255, 10.0.0.255 (eth0), UDP port 8400": where
// the search sent it (the destinations share their port).
QString search_sent_text(const std::vector<DeviceSearch::Destination>& destinations);

// "38 found, 3 missing", or "38 found" with none missing: the devices that
// answered and the known ones that did not.
QString found_text(std::size_t found, std::size_t missing);
