#pragma once
// A device to upgrade: its address, and what a search said of it.

#include <optional>
#include <string>

namespace fleet {

struct Target {
  std::string ip;
  std::optional<std::string> id;   // as the device named itself in a search
  std::optional<std::string> mac;  // likewise
  bool operator==(const Target&) const = default;
};

}  // namespace fleet
