#pragma once
// An address at which a connect goes unanswered, as with a device that is
// switched off: a listener whose queue is full drops every further SYN.

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

class SilentAddress {
 public:
  // Port 0 lets the system pick.
  explicit SilentAddress(const std::string& address = "127.0.0.1", std::uint16_t port = 0);
  ~SilentAddress();
  SilentAddress(const SilentAddress&) = delete;
  SilentAddress& operator=(const SilentAddress&) = delete;

  bool ok() const { return listener_ >= 0; }
  std::uint16_t port() const { return port_; }

 private:
  std::uint16_t port_ = 0;  // set while listener_ is made: declared first
  int listener_ = -1;
  std::vector<int> fillers_;
};

}  // namespace test_support
