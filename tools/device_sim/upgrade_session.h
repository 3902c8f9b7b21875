#pragma once
// One upgrade connection of the simulated device, from the trailer to the close.

#include <stop_token>
#include <string>

struct UpgradeOptions;
class RebootDowntime;

// A reboot command starts downtime before the connection closes.
void serve_upgrade(int fd, std::string peer, const UpgradeOptions& options, RebootDowntime& downtime,
                   std::stop_token stop);
