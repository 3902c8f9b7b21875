#pragma once
// The words the dialog uses for the search: where a request went, and what
// the user is told when the search cannot even open its socket.

#include <QString>
#include <cstdint>

// No socket for the search at all (socket() failed with error): no device can
// be found, but one can still be upgraded by its address.
QString search_socket_failure_text(int error);

// "Search sent to 255.255.255.255 and 10.0.0.255 (eth0), UDP port 8400": the
// limited broadcast and the broadcast address of each interface the calling
// thread sees, as a search from it goes.
QString search_sent_text(std::uint16_t port);
