#pragma once
// What the simulated device answers as when it is not told: the address and MAC of
// its first non-loopback IPv4 interface, in the network namespace it runs in.

#include <string>

struct DeviceIdentity {
  std::string id;   // "ketra-sim-<last octet of ip>"
  std::string ip;   // dotted
  std::string mac;  // "aa:bb:cc:dd:ee:ff"
};

DeviceIdentity own_identity();
