/*
 * Creates a UDP socket and closes it at once; nothing is bound or sent.
 */
#include "app/socket_startup.h"

#include <sys/socket.h>

#include "platform/socket.h"

bool sockets_available() {
  const platform::Socket probe = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (probe == platform::NO_SOCKET) return false;
  platform::close_socket(probe);
  return true;
}
