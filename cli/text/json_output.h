#pragma once
// JSON on standard output. Device texts come off the network as raw bytes, so
// invalid UTF-8 is replaced rather than allowed to abort the output.

#include <iostream>
#include <nlohmann/json.hpp>

namespace cli {

inline void print_json(const nlohmann::json& value) {
  std::cout << value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

}  // namespace cli
