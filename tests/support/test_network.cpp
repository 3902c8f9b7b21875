#include "tests/support/test_network.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace test_support {
namespace {

// 127.77.10.100 to 127.77.99.254: nothing else on a machine uses them. Every
// one is written with as many characters as every other, so that tests
// which lay addresses out in columns see the same layout whichever they get,
// and none ends in .0 or .255.
constexpr std::uint32_t ADDRESS_BLOCK = (127u << 24) | (77u << 16);
constexpr std::uint32_t THIRD_FIRST = 10, THIRD_COUNT = 90;   // 10..99
constexpr std::uint32_t LAST_FIRST = 100, LAST_COUNT = 155;   // 100..254
constexpr std::uint32_t ADDRESS_COUNT = THIRD_COUNT * LAST_COUNT;

std::uint32_t address_number(std::uint32_t k) {
  return ADDRESS_BLOCK | ((THIRD_FIRST + k / LAST_COUNT) << 8) | (LAST_FIRST + k % LAST_COUNT);
}
// Below the ephemeral range (32768 up), so the system never hands one of
// these to a socket bound to port 0 while a test holds it.
constexpr std::uint16_t FIRST_PORT = 20000;
constexpr std::uint16_t PORT_COUNT = 4000;

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "test addresses: %s\n", why.c_str());
  throw std::runtime_error("test addresses: " + why);
}

// A folder of this user's alone: a lock file another user could make or
// hold would let them take addresses from our tests, or give us theirs.
const std::string& lock_folder() {
  static const std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/ketra-test-net-" + std::to_string(::getuid());
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) fail("cannot make " + path + ": " + std::strerror(errno));
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0) {
      fail(path + " is not a folder of this user's alone (mode 0700)");
    }
    return path;
  }();
  return folder;
}

// Replaces what the file says.
void write_text(int fd, const std::string& text) {
  if (::ftruncate(fd, 0) != 0) return;
  [[maybe_unused]] const ssize_t n = ::pwrite(fd, text.data(), text.size(), 0);
}

// Who holds a lock, for the message of one who finds it taken.
std::string holder() {
  std::string who = "pid " + std::to_string(::getpid());
  if (const ::testing::TestInfo* test =
          ::testing::UnitTest::GetInstance() ? ::testing::UnitTest::GetInstance()->current_test_info() : nullptr) {
    who += std::string(", ") + test->test_suite_name() + "." + test->name();
  }
  char exe[512];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) who += std::string(", ") + std::string(exe, static_cast<std::size_t>(n));
  return who;
}

// The lock of one name, taken now or not at all. Empty when another holds it.
platform::UniqueFd try_lock(const std::string& name) {
  const std::string path = lock_folder() + "/" + name;
  platform::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) fail("cannot open " + path + ": " + std::strerror(errno));
  // flock belongs to the open file: a second open in this very process is
  // refused as one in another process is.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return {};
    fail("cannot lock " + path + ": " + std::strerror(errno));
  }
  write_text(fd.get(), holder() + "\n");
  return fd;
}

std::string held_by(const std::string& name) {
  char text[1024] = {};
  const platform::UniqueFd fd(::open((lock_folder() + "/" + name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  const ssize_t n = fd ? ::pread(fd.get(), text, sizeof text - 1, 0) : -1;
  std::string who(text, n > 0 ? static_cast<std::size_t>(n) : 0);
  while (!who.empty() && who.back() == '\n') who.pop_back();
  return who.empty() ? "another test" : who;
}

// The next free one of count candidates, from a cursor that every process
// moves on under a lock of its own; name() makes a candidate's lock name and
// usable() says whether it may be used at all.
template <class Name, class Usable>
std::pair<std::uint32_t, platform::UniqueFd> next_free(const char* cursor_name, std::uint32_t count, Name&& name,
                                                        Usable&& usable) {
  const std::string path = lock_folder() + "/" + cursor_name;
  const platform::UniqueFd cursor(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!cursor || ::flock(cursor.get(), LOCK_EX) != 0) fail("cannot take " + path + ": " + std::strerror(errno));
  char text[32] = {};
  const ssize_t n = ::pread(cursor.get(), text, sizeof text - 1, 0);
  std::uint32_t at = n > 0 ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10)) % count : 0;
  for (std::uint32_t tried = 0; tried < count; ++tried, at = (at + 1) % count) {
    if (!usable(at)) continue;
    platform::UniqueFd lock = try_lock(name(at));
    if (!lock) continue;
    write_text(cursor.get(), std::to_string((at + 1) % count) + "\n");
    return {at, std::move(lock)};
  }
  fail(std::string("every one of the ") + std::to_string(count) + " is held (" + cursor_name + ")");
}

std::string dotted(std::uint32_t host) {
  in_addr a{htonl(host)};
  char text[INET_ADDRSTRLEN];
  ::inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

std::string address_lock_name(const std::string& ip) { return "address-" + ip; }

// Nothing holds the port for this kind of socket on any address.
bool port_free(std::uint16_t port, int type) {
  const platform::UniqueFd s(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  return s && ::bind(s.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}

}  // namespace

TestAddress::TestAddress() {
  auto [at, lock] = next_free(
      "address-cursor", ADDRESS_COUNT, [](std::uint32_t k) { return address_lock_name(dotted(address_number(k))); },
      [](std::uint32_t) { return true; });
  ip_ = dotted(address_number(at));
  lock_ = std::move(lock);
}

TestAddress TestAddress::claim(const std::string& ip, std::chrono::milliseconds wait) {
  in_addr a{};
  if (::inet_pton(AF_INET, ip.c_str(), &a) != 1 || (ntohl(a.s_addr) >> 24) != 127) {
    fail("'" + ip + "' is no loopback address");
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (platform::UniqueFd lock = try_lock(address_lock_name(ip))) return TestAddress(ip, std::move(lock));
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  fail(ip + " is given out already, to " + held_by(address_lock_name(ip)));
}

std::vector<TestAddress> test_addresses(std::size_t n) {
  std::vector<TestAddress> addresses;
  addresses.reserve(n);
  for (std::size_t i = 0; i < n; ++i) addresses.emplace_back();
  return addresses;
}

const std::string& AddressBook::operator[](const std::string& name) {
  auto found = addresses_.find(name);
  if (found == addresses_.end()) found = addresses_.emplace(name, TestAddress()).first;
  return found->second.ip();
}

TestPort::TestPort() {
  auto [at, lock] = next_free(
      "port-cursor", PORT_COUNT, [](std::uint32_t k) { return "port-" + std::to_string(FIRST_PORT + k); },
      [](std::uint32_t k) {
        const auto port = static_cast<std::uint16_t>(FIRST_PORT + k);
        return port_free(port, SOCK_DGRAM) && port_free(port, SOCK_STREAM);
      });
  number_ = static_cast<std::uint16_t>(FIRST_PORT + at);
  lock_ = std::move(lock);
}

}  // namespace test_support
