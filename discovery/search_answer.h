#pragma once
// Reading one datagram that arrived on the discovery port.

#include <cstddef>

#include "discovery/device_sink.h"

// The longest datagram that is read; a longer one is dropped whole.
inline constexpr std::size_t MAX_DATAGRAM = 2047;

// buf holds the len bytes of one datagram followed by a NUL byte. When they hold a
// device's answer (active "search", type "ack") its id, ip and mac go to sink, an
// absent one as an empty text, and the result is true. Anything else (a request,
// an empty datagram, one longer than MAX_DATAGRAM, text that is no answer) is
// dropped: false. The text ends at its first NUL byte.
bool handle_datagram(const char* buf, std::size_t len, DeviceSink& sink);
