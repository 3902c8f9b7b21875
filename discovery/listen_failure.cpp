/*
 * Words the errno of a failed bind for the user, with specific advice for a held port and for
 * missing rights, and the system's own text for other errors.
 */
#include "discovery/listen_failure.h"

#include <cerrno>
#include <cstring>

std::string listen_failure_text(int bind_error, std::uint16_t port, std::string_view retry) {
  if (bind_error == 0) return {};
  const std::string udp_port = "UDP port " + std::to_string(port);
  // The full stop is added here, so "try again" must come without one.
  const std::string then = std::string(retry) + ".";
  switch (bind_error) {
    case EADDRINUSE:
      return udp_port + " is held by another program, perhaps another copy of the Ketra Upgrade Tool " +
             "or ketra, so no device can be found. Close it and " + then;
    case EACCES:
      return "No rights to listen on " + udp_port + ", so no device can be found. Run the program " +
             "with the rights to bind that port and " + then;
    default:
      return "Cannot listen on " + udp_port + " (" + std::strerror(bind_error) +
             "), so no device can be found. Fix that and " + then;
  }
}
