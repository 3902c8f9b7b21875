#pragma once
// The one source of the loopback addresses and ports that tests listen on and
// connect to. Each one is held through a lock on a file of its own, taken
// without waiting: no two test processes on this machine hold the same one at
// the same time, whichever build they come from and however many run at once.
// It is let go with its object, or with the process however that ends. Fresh
// ones come from a cursor that goes round the whole block, so an address a
// test has just let go is not handed out again soon after.
//
//   const test_support::TestAddress device;          // 127.77.x.y, this test's alone
//   LoopbackSim sim(device.ip());                     // listens there on port 9800
//   const test_support::TestPort port;                // free for UDP and TCP on every address
//   DeviceSearch search(port.number(), "127.0.0.1");
//
// A test that needs one particular address claims it; one held already (by
// this process or another) fails the test, saying who holds it. The one test
// that must listen on this machine's own 127.0.0.1 claims it with a wait, so
// the same test of another build run at the same time waits its turn.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/unique_fd.h"

namespace test_support {

class TestAddress {
 public:
  // The next free address of the tests' block.
  TestAddress();
  // This very address, once its holder (if any) has let go of it within
  // wait; else a failure (a thrown std::runtime_error, also written to
  // standard error) that names the holder.
  static TestAddress claim(const std::string& ip, std::chrono::milliseconds wait = {});

  TestAddress(TestAddress&&) = default;
  TestAddress& operator=(TestAddress&&) = default;

  const std::string& ip() const { return ip_; }
  const char* c_str() const { return ip_.c_str(); }
  operator const std::string&() const { return ip_; }

 private:
  TestAddress(std::string ip, platform::UniqueFd lock) : ip_(std::move(ip)), lock_(std::move(lock)) {}
  std::string ip_;
  platform::UniqueFd lock_;
};

// n fresh addresses, in order.
std::vector<TestAddress> test_addresses(std::size_t n);

// Addresses asked for by name: the first ask of a name takes a fresh one,
// later asks of that name give the same, held as long as the book.
class AddressBook {
 public:
  const std::string& operator[](const std::string& name);

 private:
  std::map<std::string, TestAddress> addresses_;
};

class TestPort {
 public:
  // The next port of the tests' range (below the system's ephemeral ports)
  // that nothing holds for UDP or TCP on any address.
  TestPort();
  TestPort(TestPort&&) = default;
  TestPort& operator=(TestPort&&) = default;

  std::uint16_t number() const { return number_; }
  operator std::uint16_t() const { return number_; }

 private:
  std::uint16_t number_ = 0;
  platform::UniqueFd lock_;
};

}  // namespace test_support
