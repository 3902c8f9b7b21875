#pragma once
// Whether a text names a device ketra may connect to. The connection reads the
// text the way inet_addr does, and the system reads some addresses in ways
// that send the image somewhere no one meant: 0.0.0.0 is this very computer
// (whatever listens on its port 9800 would get the image), and
// 255.255.255.255 is no single device. Such addresses are refused before
// anything is sent.

#include <string>
#include <string_view>

namespace cli {

// Empty when text is a device address: strictly four decimal parts (inet_addr
// would read "010" as octal and "1.2.3" as 1.2.0.3), and not in 0.0.0.0/8
// ("this network"), multicast (224.0.0.0/4), reserved (240.0.0.0/4) or the
// broadcast address. Otherwise why not, naming the text.
std::string device_address_problem(std::string_view text);

}  // namespace cli
