#pragma once
// One upgrade connection of the simulated device, from the trailer to the close.

#include <stop_token>
#include <string>

struct UpgradeOptions;

void serve_upgrade(int fd, std::string peer, const UpgradeOptions& options, std::stop_token stop);
