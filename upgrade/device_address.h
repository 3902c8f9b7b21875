#pragma once
// Which addresses a device may be upgraded at: the one rule of the dialog's
// field, ketra's --ip and --from, and the connection itself. The connection
// reads the text the way inet_addr does, and the system reads some addresses
// in ways that send the image somewhere no one meant: 0.0.0.0 is this very
// computer (whatever listens on its port 9800 would get the image), and
// 255.255.255.255 is no single device. Such addresses are refused before
// anything is sent.

#include <string_view>

enum class AddressProblem {
  none,
  not_dotted,    // not strictly four decimal parts: inet_addr would read "010" as octal, "1.2.3" as 1.2.0.3
  this_network,  // 0.0.0.0/8: this computer
  broadcast,     // 255.255.255.255
  multicast,     // 224.0.0.0/4
  reserved,      // 240.0.0.0/4 but the broadcast address
};

// none when text names a device: strictly dotted IPv4, outside the ranges above.
AddressProblem device_address_problem(std::string_view text);
