// The upgrade stream against a device played by the test: the bytes on the wire,
// the records turned into view calls, the reboot answer, and every way the device
// can end the exchange.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.h"
#include "tests/support/fake_device.h"
#include "tests/support/image_file.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/message_boxes.h"
#include "tests/support/recording_view.h"
#include "tests/support/silent_address.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "upgrade/app_upgrade.h"
#include "upgrade/load_image.h"

namespace {

using test_support::FakeDevice;
using test_support::MessageBoxCapture;
using test_support::pattern;
using test_support::SilentAddress;
using Bytes = std::vector<std::uint8_t>;
using Calls = std::vector<std::string>;
using Boxes = std::vector<std::string>;

// Written out byte by byte rather than built with ImageCmd: this is what the
// device must see.
const Bytes REBOOT = [] {
  Bytes b(IMAGE_CMD_SIZE, 0);
  b[0] = 4;
  return b;
}();

struct Record {
  std::int32_t type;
  std::int32_t value;
};

class UpgradeStream : public ::testing::Test {
 protected:
  void SetUp() override {
    sockets_before_ = test_support::open_socket_count();
    upgrade_ = std::make_unique<AppUpgrade>();
    upgrade_->set_dialog(&view_);
  }

  void TearDown() override {
    upgrade_.reset();
    device_.wait_done();
    EXPECT_EQ(test_support::open_socket_count(), sockets_before_);
  }

  void load(const Bytes& body, std::uint32_t image_len) {
    image_ = test_support::image_bytes(body, image_len);
    ASSERT_EQ(load_image(dir_.file("image.img", image_).c_str(), loaded_), 0);
  }

  // Takes the image, sends the records, then closes its side and collects what
  // the tool sent after the image until the tool closes too.
  void device_answers(std::vector<Record> records, Bytes* wire, Bytes* after) {
    const std::size_t image_bytes = IMAGE_TRAILER_SIZE + loaded_.trailer().image_len();
    device_.serve([=](int fd) {
      *wire = FakeDevice::read_exactly(fd, image_bytes);
      for (const Record& r : records) FakeDevice::send_record(fd, r.type, r.value);
      ::shutdown(fd, SHUT_WR);
      *after = FakeDevice::read_to_end(fd);
    });
  }

  int upgrade() {
    if (upgrade_->connect("127.0.0.1", device_.port()) != 0) return -1;
    return upgrade_->send_image(loaded_);
  }

  // Waits for the end of the exchange and checks that the tool is idle again.
  void expect_ended(int count = 1) {
    ASSERT_TRUE(view_.wait_ended(count));
    device_.wait_done();
    EXPECT_FALSE(upgrade_->connected());
  }

  test_support::TempDir dir_;
  Bytes image_;
  Image loaded_;
  RecordingView view_{true};
  FakeDevice device_;
  std::unique_ptr<AppUpgrade> upgrade_;
  int sockets_before_ = 0;
};

TEST_F(UpgradeStream, SendsTrailerThenImageLenBytesAndShowsRecordsInOrder) {
  const Bytes body = pattern(3000);
  load(body, 2000);  // less than the body: only the first 2000 bytes go out
  Bytes wire, after;
  device_answers({{STATUS_SENDING, 37}, {9, 5}, {STATUS_BURNING, 100}, {STATUS_RESULT, 1}}, &wire, &after);

  ASSERT_EQ(upgrade(), 0);
  expect_ended();

  Bytes expected(image_.end() - IMAGE_TRAILER_SIZE, image_.end());
  expected.insert(expected.end(), body.begin(), body.begin() + 2000);
  EXPECT_EQ(wire, expected);
  EXPECT_EQ(view_.calls(), (Calls{"Sending: 37", "Burning: 100", "Success:", "ended"}));
  EXPECT_EQ(after, REBOOT);
}

TEST_F(UpgradeStream, ZeroImageLenSendsTheTrailerAlone) {
  load(pattern(500), 0);
  Bytes wire, after;
  device_answers({{STATUS_RESULT, 1}}, &wire, &after);
  ASSERT_EQ(upgrade(), 0);
  expect_ended();
  EXPECT_EQ(wire, Bytes(image_.end() - IMAGE_TRAILER_SIZE, image_.end()));
}

struct ResultCase {
  const char* name;
  std::vector<Record> records;
  bool reboot_ticked;
  Calls calls;
  int reboots;
  int progress;
};

TEST_F(UpgradeStream, ResultsAndTheRebootAnswer) {
  const std::vector<ResultCase> cases = {
      {"success, ticked", {{STATUS_BURNING, 55}, {STATUS_RESULT, 1}}, true,
       {"Burning: 55", "Success:", "ended"}, 1, 55},
      {"success, not ticked", {{STATUS_BURNING, 55}, {STATUS_RESULT, 1}}, false,
       {"Burning: 55", "Success:", "ended"}, 0, 55},
      {"any non-zero value is success", {{STATUS_RESULT, -7}}, true, {"Success:", "ended"}, 1, -1},
      {"failure leaves the progress", {{STATUS_BURNING, 55}, {STATUS_RESULT, 0}}, true,
       {"Burning: 55", "Failure:", "ended"}, 0, 55},
      {"each success answered", {{STATUS_RESULT, 1}, {STATUS_SENDING, 3}, {STATUS_RESULT, 2}}, true,
       {"Success:", "Sending: 3", "Success:", "ended"}, 2, 3},
      {"unknown types dropped", {{0, 1}, {5, 1}, {-1, 1}, {CMD_REBOOT, 1}, {STATUS_SENDING, 100}}, true,
       {"Sending: 100", "ended"}, 0, 100},
  };
  load(pattern(100), 100);
  int ended = 0;
  for (const ResultCase& c : cases) {
    SCOPED_TRACE(c.name);
    view_.clear();
    view_.set_reboot(c.reboot_ticked);
    Bytes wire, after;
    device_answers(c.records, &wire, &after);
    ASSERT_EQ(upgrade(), 0);
    expect_ended(++ended);
    EXPECT_EQ(view_.calls(), c.calls);
    if (c.progress >= 0) {
      EXPECT_EQ(view_.progress(), c.progress);
    }
    Bytes reboots;
    for (int i = 0; i < c.reboots; ++i) reboots.insert(reboots.end(), REBOOT.begin(), REBOOT.end());
    EXPECT_EQ(after, reboots);
  }
}

struct FaultCase {
  const char* name;
  std::size_t read_before_close;  // bytes of the image the device takes first
  std::vector<Record> records;    // whole records it sends after that
  std::size_t partial_record;     // bytes of one more record before it closes
  Calls calls;
};

TEST_F(UpgradeStream, DeviceClosingAnywhereEndsTheExchangeAndTheNextOneWorks) {
  const std::size_t body_len = 64 * 1024;
  const std::size_t all = IMAGE_TRAILER_SIZE + body_len;
  const std::vector<FaultCase> cases = {
      {"inside the trailer", 100, {}, 0, {"ended"}},
      {"after the trailer", IMAGE_TRAILER_SIZE, {}, 0, {"ended"}},
      {"inside the body", IMAGE_TRAILER_SIZE + 1000, {}, 0, {"ended"}},
      {"after the body", all, {}, 0, {"ended"}},
      {"inside the first record", all, {}, 50, {"ended"}},
      {"after one byte of a record", all, {}, 1, {"ended"}},
      {"between records", all, {{STATUS_SENDING, 50}}, 0, {"Sending: 50", "ended"}},
      {"inside a later record", all, {{STATUS_SENDING, 50}}, 135, {"Sending: 50", "ended"}},
  };
  load(pattern(body_len), body_len);
  int ended = 0;
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    view_.clear();
    device_.serve([&c](int fd) {
      FakeDevice::read_exactly(fd, c.read_before_close);
      for (const Record& r : c.records) FakeDevice::send_record(fd, r.type, r.value);
      FakeDevice::send_bytes(fd, FakeDevice::record(STATUS_RESULT, 1), c.partial_record);
    });
    ASSERT_EQ(upgrade_->connect("127.0.0.1", device_.port()), 0);
    upgrade_->send_image(loaded_);  // may fail or not, depending on how much the socket buffered
    expect_ended(++ended);
    EXPECT_EQ(view_.calls(), c.calls);
    EXPECT_EQ(test_support::open_socket_count(), sockets_before_);

    // The same object carries on with a healthy device.
    view_.clear();
    Bytes wire, after;
    device_answers({{STATUS_RESULT, 1}}, &wire, &after);
    ASSERT_EQ(upgrade(), 0);
    expect_ended(++ended);
    EXPECT_EQ(view_.calls(), (Calls{"Success:", "ended"}));
    EXPECT_EQ(wire.size(), all);
  }
}

TEST_F(UpgradeStream, RefusedConnectionShowsTheMessageAndLeavesNoSocket) {
  // Bound but not listening: the port stays ours and every attempt is refused.
  const int bound = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(bound, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::getsockname(bound, reinterpret_cast<sockaddr*>(&addr), &len);
  const int sockets_with_bound = test_support::open_socket_count();

  MessageBoxCapture boxes;
  EXPECT_EQ(upgrade_->connect("127.0.0.1", ntohs(addr.sin_port)), -1);
  EXPECT_EQ(boxes.texts(), Boxes{"AppUpgrade::connect error!\n"});
  EXPECT_EQ(upgrade_->last_connect_result(), platform::ConnectResult::refused);
  EXPECT_FALSE(upgrade_->connected());
  EXPECT_EQ(upgrade_->send_image(loaded_), -1);
  EXPECT_EQ(test_support::open_socket_count(), sockets_with_bound);
  EXPECT_TRUE(view_.calls().empty());  // a connection that never was does not end
  ::close(bound);
}

// Text that names no device is refused before any socket is made: a blank
// address field, an answer whose ip is a name, 0.0.0.0 (this machine, to the
// system), and texts that inet_addr would read as this machine all the same.
// Had one passed, it would have reached the listener here.
TEST_F(UpgradeStream, TextThatNamesNoDeviceIsRefused) {
  std::uint16_t port = 0;
  const int listener = test_support::listen_on_loopback(16, &port);
  ASSERT_GE(listener, 0);
  const int sockets_with_listener = test_support::open_socket_count();
  const char* const refused[] = {"",      "0.0.0.0",    "255.255.255.255", "ketra-7.local", "127.1",
                                 "0177.0.0.1", "0x7f.0.0.1", "127.0.0.1 ",      " 127.0.0.1",    "127.0.0.1.5"};
  for (const char* ip : refused) {
    SCOPED_TRACE(ip);
    MessageBoxCapture boxes;
    EXPECT_EQ(upgrade_->connect(ip, port), -1);
    EXPECT_EQ(boxes.texts(), Boxes{"AppUpgrade::connect error!\n"});
    EXPECT_EQ(upgrade_->last_connect_result(), platform::ConnectResult::failed);
    EXPECT_EQ(test_support::open_socket_count(), sockets_with_listener);
  }
  MessageBoxCapture boxes;
  EXPECT_EQ(upgrade_->connect(nullptr, port), -1);
  EXPECT_EQ(boxes.texts(), Boxes{"AppUpgrade::connect error!\n"});

  pollfd waiting{listener, POLLIN, 0};
  EXPECT_EQ(::poll(&waiting, 1, 0), 0) << "a refused text reached this machine";
  EXPECT_EQ(upgrade_->connect("127.0.0.1", port), 0);  // the listener itself is fine
  EXPECT_EQ(::poll(&waiting, 1, 5000), 1);
  upgrade_->disconnect();
  ::close(listener);
}

TEST_F(UpgradeStream, SilentAddressTimesOut) {
  SilentAddress silent;
  const int sockets_with_listener = test_support::open_socket_count();

  MessageBoxCapture boxes;
  upgrade_->set_connect_timeout_ms(300);
  EXPECT_EQ(upgrade_->connect("127.0.0.1", silent.port()), -1);

  EXPECT_EQ(upgrade_->last_connect_result(), platform::ConnectResult::timed_out);
  EXPECT_EQ(boxes.texts(), Boxes{"AppUpgrade::connect error!\n"});
  EXPECT_FALSE(upgrade_->connected());
  EXPECT_EQ(test_support::open_socket_count(), sockets_with_listener);
}

// Closing the dialog must not wait out the whole connect time-out, whether the
// close comes before the worker has even begun to connect, or while the
// attempt waits for a silent address. Neither may show a box: nobody is left
// to read it.
TEST_F(UpgradeStream, AStopCallsOffAConnectBeforeOrWhileItWaits) {
  SilentAddress silent;
  const int sockets_with_listener = test_support::open_socket_count();
  MessageBoxCapture boxes;
  upgrade_->set_connect_timeout_ms(600000);

  std::stop_source before;
  before.request_stop();
  EXPECT_EQ(upgrade_->connect("127.0.0.1", silent.port(), before.get_token()), -1);

  std::atomic<bool> done{false};
  int result = 0;
  std::jthread attempt([&](std::stop_token stop) {
    result = upgrade_->connect("127.0.0.1", silent.port(), stop);
    done = true;
  });
  // Its socket exists: the attempt is under way, or about to be.
  ASSERT_TRUE(test_support::wait_until([&] { return test_support::open_socket_count() > sockets_with_listener; }));
  attempt.request_stop();
  EXPECT_TRUE(test_support::wait_until([&] { return done.load(); }));
  attempt.join();

  EXPECT_EQ(result, -1);
  EXPECT_TRUE(boxes.texts().empty());
  EXPECT_FALSE(upgrade_->connected());
  EXPECT_EQ(test_support::open_socket_count(), sockets_with_listener);
  EXPECT_TRUE(view_.calls().empty());  // a connection that never was does not end
}

// Out of descriptors is the process's trouble, not the device's: told apart
// from a refused connect, with the system's reason kept, and no box.
TEST_F(UpgradeStream, NoSocketIsToldApartFromARefusal) {
  if (const std::string why = test_support::why_descriptors_cannot_run_out(); !why.empty()) GTEST_SKIP() << why;
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  MessageBoxCapture boxes;
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(test_support::open_fd_count()) + 8;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  std::vector<int> fillers;  // every number below the limit taken
  for (int fd; (fd = ::dup(0)) >= 0;) fillers.push_back(fd);
  const int result = upgrade_->connect("127.0.0.1", 9);
  const int error = upgrade_->last_connect_errno();
  for (int fd : fillers) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &saved);

  EXPECT_EQ(result, -1);
  EXPECT_EQ(upgrade_->last_connect_result(), platform::ConnectResult::no_socket);
  EXPECT_EQ(error, EMFILE);
  EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(UpgradeStream, ConnectingAgainClosesTheConnectionStillOpen) {
  load(pattern(100), 100);
  FakeDevice first;
  std::atomic<bool> first_closed{false};
  first.serve([&](int fd) {
    FakeDevice::read_to_end(fd);  // ends only when the tool lets go of it
    first_closed = true;
  });
  ASSERT_EQ(upgrade_->connect("127.0.0.1", first.port()), 0);
  ASSERT_TRUE(test_support::wait_until([&] { return upgrade_->connected(); }));

  Bytes wire, after;
  device_answers({{STATUS_RESULT, 1}}, &wire, &after);
  ASSERT_EQ(upgrade(), 0);
  first.wait_done();
  EXPECT_TRUE(first_closed);
  ASSERT_TRUE(test_support::wait_until([&] {
    const Calls calls = view_.calls();
    return calls.size() >= 2 && calls[calls.size() - 2] == "Success:" && calls.back() == "ended";
  }));
  device_.wait_done();
  EXPECT_EQ(wire.size(), IMAGE_TRAILER_SIZE + 100);
  EXPECT_EQ(after, REBOOT);
}

TEST_F(UpgradeStream, DisconnectAndDestructionEndAnOpenConnection) {
  load(pattern(100), 100);
  device_.serve([](int fd) { FakeDevice::read_to_end(fd); });
  ASSERT_EQ(upgrade(), 0);
  upgrade_->disconnect();
  expect_ended();

  device_.serve([](int fd) { FakeDevice::read_to_end(fd); });
  ASSERT_EQ(upgrade(), 0);
  upgrade_.reset();  // must neither hang nor leave the socket open
  device_.wait_done();
}

// How the device's end of a connection ends: after the device has closed its
// side, with a plain close; when the tool lets go of a device that keeps
// sending, at once and with a reset, so the device is not left waiting on a
// connection nobody reads.
TEST_F(UpgradeStream, ALetGoConnectionIsResetAndAnEndedOneClosedPlainly) {
  using namespace std::chrono_literals;
  load(pattern(100), 100);
  const std::size_t image_bytes = IMAGE_TRAILER_SIZE + 100;

  // Half closes, then reads what comes until the tool's end: 0 for a plain close.
  std::atomic<int> end_seen{-1};
  device_.serve([&](int fd) {
    FakeDevice::read_exactly(fd, image_bytes);
    FakeDevice::send_record(fd, STATUS_RESULT, 1);
    ::shutdown(fd, SHUT_WR);
    std::uint8_t sink[512];
    ssize_t n;
    while ((n = ::recv(fd, sink, sizeof sink, 0)) > 0) {
    }
    end_seen = n == 0 ? 0 : errno;
  });
  view_.set_reboot(false);
  ASSERT_EQ(upgrade(), 0);
  expect_ended();
  EXPECT_EQ(end_seen.load(), 0);

  // Floods records until its send fails, for 20 s at most.
  std::atomic<int> send_error{0};
  device_.serve([&](int fd) {
    FakeDevice::read_exactly(fd, image_bytes);
    std::vector<std::uint8_t> records;
    for (int i = 0; i < 64; ++i) {
      const std::vector<std::uint8_t> r = FakeDevice::record(STATUS_SENDING, i);
      records.insert(records.end(), r.begin(), r.end());
    }
    const auto until = std::chrono::steady_clock::now() + 20s;
    for (std::size_t at = 0; std::chrono::steady_clock::now() < until;) {
      pollfd writable{fd, POLLOUT, 0};
      ::poll(&writable, 1, 100);
      const ssize_t n = ::send(fd, records.data() + at, records.size() - at, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n < 0 && errno != EAGAIN && errno != EINTR) {
        send_error = errno;
        return;
      }
      if (n > 0) at = (at + static_cast<std::size_t>(n)) % records.size();
    }
  });
  view_.clear();
  ASSERT_EQ(upgrade(), 0);
  ASSERT_TRUE(test_support::wait_until([&] { return view_.calls().size() > 1000; }));
  upgrade_->disconnect();
  ASSERT_TRUE(view_.wait_ended(2));
  EXPECT_TRUE(test_support::wait_until([&] { return send_error.load() != 0; }, 5s));
  // Reset: ECONNRESET, or EPIPE as the tool's shutdown came first.
  EXPECT_TRUE(send_error.load() == ECONNRESET || send_error.load() == EPIPE) << send_error.load();
  device_.wait_done();
}

TEST_F(UpgradeStream, DetachedViewIsNeverCalledAgain) {
  load(pattern(100), 100);
  std::atomic<bool> stop_sending{false};
  device_.serve([&](int fd) {
    FakeDevice::read_exactly(fd, IMAGE_TRAILER_SIZE + 100);
    for (int i = 0; !stop_sending && i < 100000; ++i)
      FakeDevice::send_record(fd, STATUS_SENDING, i % 101);
  });
  auto doomed = std::make_unique<RecordingView>();
  upgrade_->set_dialog(doomed.get());
  ASSERT_EQ(upgrade(), 0);
  ASSERT_TRUE(test_support::wait_until([&] { return doomed->calls().size() > 10; }));
  upgrade_->set_dialog(nullptr);
  doomed.reset();  // a call still under way or still to come would touch freed memory
  stop_sending = true;
  device_.wait_done();
  ASSERT_TRUE(test_support::wait_until([&] { return !upgrade_->connected(); }));
}

}  // namespace
