// The discovery service on loopback: it binds a free port and sends its requests to
// 127.0.0.1, so nothing leaves the machine. A test peer answers from another socket.
#include "discovery/device_search.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "discovery/listen_failure.h"
#include "tests/support/recording_sink.h"
#include "tests/support/test_network.h"
#include "tests/support/udp_peer.h"
#include "tests/support/wait.h"

using namespace std::chrono_literals;
using namespace std::string_literals;

namespace {

const std::string REQUEST =
    "<event>\n\t<active>search</active>\n\t<type>req</type>\n</event>\n";

std::string answer(const std::string& id, const std::string& ip = "10.0.0.2",
                   const std::string& mac = "00:11:22:33:44:55") {
  return "<event><active>search</active><type>ack</type><id>" + id + "</id><ip>" + ip +
         "</ip><mac>" + mac + "</mac></event>";
}

// An answer padded with white space inside event to exactly size bytes.
std::string answer_of_size(const std::string& id, std::size_t size) {
  std::string text = answer(id);
  const std::string tail = "</event>";
  text.resize(text.size() - tail.size());
  text.append(size - text.size() - tail.size(), ' ');
  return text + tail;
}

using test_support::UdpPeer;

using test_support::TestPort;

class LoopbackSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(search.start(&sink), 0);
    ASSERT_EQ(search.bind_error(), 0);
  }

  // Sends datagram and then a plain answer from the same socket; loopback keeps
  // their order, so once the marker is in, the datagram has been handled.
  // Returns what the datagram itself produced.
  std::vector<Device> handled(const std::string& datagram) {
    const std::string marker = "marker-" + std::to_string(++markers);
    const std::size_t before = sink.count();
    peer.send_to(port, datagram);
    peer.send_to(port, answer(marker));
    const long at = sink.wait_for_id(marker);
    EXPECT_GE(at, 0) << "the marker answer never arrived";
    if (at < 0) return {};
    const auto all = sink.devices();
    return {all.begin() + static_cast<long>(before), all.begin() + at};
  }

  // The sink outlives the service that calls it.
  RecordingSink sink;
  const TestPort port;
  DeviceSearch search{port, "127.0.0.1"};
  UdpPeer peer;
  int markers = 0;
};

TEST_F(LoopbackSearch, EachDatagramYieldsAtMostOneDeviceWithItsThreeTexts) {
  struct Case {
    const char* what;
    std::string datagram;
    std::optional<Device> device;  // none: dropped
  };
  const std::string head = "<event><active>search</active><type>ack</type>";
  const Case cases[] = {
      {"a plain answer", answer("dev-1", "10.1.2.3", "aa:bb:cc:dd:ee:ff"),
       Device{"dev-1", "10.1.2.3", "aa:bb:cc:dd:ee:ff"}},
      {"a search request", REQUEST, std::nullopt},
      {"active differs in case", "<event><active>Search</active><type>ack</type><id>x</id></event>",
       std::nullopt},
      {"type differs in case", "<event><active>search</active><type>ACK</type><id>x</id></event>",
       std::nullopt},
      {"no active", "<event><type>ack</type><id>x</id></event>", std::nullopt},
      {"no type", "<event><active>search</active><id>x</id></event>", std::nullopt},
      {"type empty", "<event><active>search</active><type></type><id>x</id></event>", std::nullopt},
      {"another root", "<other><active>search</active><type>ack</type><id>x</id></other>",
       std::nullopt},
      {"not XML", "search ack", std::nullopt},
      {"empty datagram", "", std::nullopt},
      {"no mac", head + "<id>d</id><ip>1.2.3.4</ip></event>", Device{"d", "1.2.3.4", ""}},
      {"no id", head + "<ip>1.2.3.4</ip><mac>m</mac></event>", Device{"", "1.2.3.4", "m"}},
      {"no ip", head + "<id>d</id><mac>m</mac></event>", Device{"d", "", "m"}},
      {"none of the three, some empty", head + "<id/><ip></ip><mac>  </mac></event>",
       Device{"", "", ""}},
      {"attributes, other elements, another order, a declaration",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<event seq=\"7\"><mac kind=\"eth\">m</mac>"
       "<extra><id>wrong</id></extra><type>ack</type><id>d</id><active x='1'>search</active>"
       "<ip>1.2.3.4</ip></event>",
       Device{"d", "1.2.3.4", "m"}},
      {"references decoded, white space around values dropped",
       head + "<id>\n  a&amp;b &lt;c&gt;  \n</id><ip> 1.2.3.4 </ip><mac>m</mac></event>",
       Device{"a&b <c>", "1.2.3.4", "m"}},
      {"texts passed on unchecked", head + "<id>dev</id><ip>not an address</ip><mac>!</mac></event>",
       Device{"dev", "not an address", "!"}},
      {"text after a NUL ignored", head + "<id>d</id>\0<ip>1.2.3.4</ip><mac>m</mac></event>"s,
       Device{"d", "", ""}},
      {"NUL before the type", "<event><active>search</active>\0<type>ack</type></event>"s,
       std::nullopt},
      {"damaged after ip: what was read counts", head + "<id>d</id><ip>1.2.3.4</ip><<mac>m</mac>",
       Device{"d", "1.2.3.4", ""}},
      {"breaks off inside the last value", head + "<id>d</id><ip>1.2.3.4",
       Device{"d", "1.2.3.4", ""}},
      {"damaged before type", "<event><active>search</active><<type>ack</type><id>d</id></event>",
       std::nullopt},
      {"2047 bytes", answer_of_size("big", 2047), Device{"big", "10.0.0.2", "00:11:22:33:44:55"}},
      // The first 2047 bytes alone would be a whole answer: a read cut short at the
      // buffer's end must not turn it into one.
      {"2048 bytes", answer_of_size("too-big", 2048), std::nullopt},
      {"2048 bytes, answer complete before the cut", answer("cut") + std::string(2048 - answer("cut").size(), ' '),
       std::nullopt},
      {"60000 bytes", answer("huge") + std::string(60000, ' '), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto got = handled(c.datagram);
    if (c.device) {
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0].id, c.device->id);
      EXPECT_EQ(got[0].ip, c.device->ip);
      EXPECT_EQ(got[0].mac, c.device->mac);
    } else {
      EXPECT_TRUE(got.empty()) << "got id '" << got[0].id << "'";
    }
  }
}

TEST_F(LoopbackSearch, OwnRequestComesBackAndIsDropped) {
  // The destination is the service's own port: its request lands on its own socket.
  search.send_search();
  search.send_search();
  peer.send_to(port, answer("after"));
  ASSERT_GE(sink.wait_for_id("after"), 0);
  EXPECT_EQ(sink.devices(), (std::vector<Device>{{"after", "10.0.0.2", "00:11:22:33:44:55"}}));
}

TEST_F(LoopbackSearch, RequestIsTheExactSixtyBytesFromTheServicePort) {
  search.send_search_to(UdpPeer::loopback(peer.port()));
  const auto got = peer.receive(5000);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->text, REQUEST);
  EXPECT_EQ(got->text.size(), 60u);
  EXPECT_EQ(got->port(), port);
}

TEST_F(LoopbackSearch, TheSenderOfEveryAnswerAndOfNothingElseIsTold) {
  std::mutex mutex;
  std::vector<std::uint16_t> senders;
  search.set_answer_listener([&](const sockaddr_in& from) {
    std::lock_guard lock(mutex);
    senders.push_back(ntohs(from.sin_port));
  });
  ASSERT_TRUE(handled("<event><active>search</active><type>req</type></event>").empty());
  ASSERT_EQ(handled(answer("one")).size(), 1u);
  search.set_answer_listener({});
  peer.send_to(port, answer("unheard"));
  ASSERT_GE(sink.wait_for_id("unheard"), 0);
  std::lock_guard lock(mutex);
  // The three answers (each datagram is followed by a marker answer), from the
  // peer's port; never the request, and nothing once detached.
  EXPECT_EQ(senders, (std::vector<std::uint16_t>(3, peer.port())));
}

TEST_F(LoopbackSearch, RepeatedAnswersEachReachTheSink) {
  // Duplicates are the list's business, not the service's.
  for (int i = 0; i < 3; ++i) peer.send_to(port, answer("same"));
  ASSERT_TRUE(sink.wait_for(3));
  for (const Device& d : sink.devices()) EXPECT_EQ(d.id, "same");
}

TEST_F(LoopbackSearch, DetachedSinkIsNeverCalledAgain) {
  class SlowSink : public DeviceSink {
   public:
    void AddDevice(const char*, const char*, const char*) override {
      calls.fetch_add(1);
      // A call still under way when set_sink returns is as wrong as a new one:
      // make every call long enough to be caught in the act.
      std::this_thread::sleep_for(1ms);
      if (detached.load()) late_calls.fetch_add(1);
    }
    std::atomic<bool> detached{false};
    std::atomic<int> calls{0}, late_calls{0};
  } old_sink;
  RecordingSink new_sink;
  search.set_sink(&old_sink);

  std::atomic<bool> flooding{true};
  std::thread flood([&] {
    UdpPeer sender;
    for (int i = 0; flooding.load(); ++i) sender.send_to(port, answer("f" + std::to_string(i)));
  });
  while (old_sink.calls.load() < 20) std::this_thread::yield();
  search.set_sink(nullptr);
  old_sink.detached = true;
  search.set_sink(&new_sink);
  // The thread has gone on handling answers, none of them for the old sink.
  EXPECT_TRUE(new_sink.wait_for(50));
  flooding = false;
  flood.join();
  search.stop();  // before the local sinks go
  EXPECT_EQ(old_sink.late_calls.load(), 0);
}

TEST(DeviceSearch, HeldPortIsTakenByALaterSendAndNothingGoesOutBefore) {
  const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  ::getsockname(holder, reinterpret_cast<sockaddr*>(&a), &len);
  const std::uint16_t port = ntohs(a.sin_port);

  RecordingSink sink;
  DeviceSearch search(port, "127.0.0.1");
  EXPECT_EQ(search.bind_error(), 0) << "nothing tried yet";
  EXPECT_EQ(search.start(&sink), 0) << "a failed bind is not a failed start";
  EXPECT_EQ(search.bind_error(), EADDRINUSE);
  const std::string told = listen_failure_text(search.bind_error(), port, "press Search");
  EXPECT_NE(told.find("UDP port " + std::to_string(port) + " is held by another program"), std::string::npos)
      << told;
  EXPECT_NE(told.find("press Search."), std::string::npos) << told;

  UdpPeer peer;
  search.send_search_to(UdpPeer::loopback(peer.port()));
  search.send_search();
  EXPECT_EQ(search.bind_error(), EADDRINUSE) << "each send tried again, and failed again";

  ::close(holder);
  search.send_search_to(UdpPeer::loopback(peer.port()));
  EXPECT_EQ(search.bind_error(), 0);
  EXPECT_EQ(listen_failure_text(search.bind_error(), port, "press Search"), "");
  // Had a request gone out while the port was held, it would have left from a
  // port of the kernel's choice and arrived first.
  const auto got = peer.receive(5000);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->text, REQUEST);
  EXPECT_EQ(got->port(), port);
  // The receive thread now reads the socket that holds the port.
  peer.send_to(port, answer("after"));
  EXPECT_GE(sink.wait_for_id("after"), 0);
}

// A sink that stops the receive thread on the first answer until released, so
// that the kernel has to queue, and then drop, what follows.
class BlockingSink : public DeviceSink {
 public:
  void AddDevice(const char*, const char*, const char*) override {
    std::unique_lock lock(mutex_);
    ++calls_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
  }
  bool wait_for_first_call() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 5s, [&] { return calls_ > 0; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  long calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  long calls_ = 0;
  bool released_ = false;
};

TEST(DeviceSearch, EveryAnswerIsEitherHandedOnOrCountedAsLost) {
  BlockingSink sink;
  const TestPort port;
  DeviceSearch search(port, "127.0.0.1");
  ASSERT_EQ(search.start(&sink), 0);
  ASSERT_EQ(search.bind_error(), 0);
  UdpPeer peer;
  peer.send_to(port, answer("first"));
  ASSERT_TRUE(sink.wait_for_first_call());
  EXPECT_EQ(search.answers_lost(), 0u);

  // Several times the receive buffer (at most 8 MB of kernel accounting): most
  // of these can only be dropped.
  constexpr long FLOOD = 20000;
  const std::string big = answer_of_size("flood", 1400);
  for (long i = 0; i < FLOOD; ++i) peer.send_to(port, big);
  sink.release();

  test_support::wait_until([&] { return sink.calls() + static_cast<long>(search.answers_lost()) >= FLOOD + 1; },
                           20s);
  const long lost = static_cast<long>(search.answers_lost());
  EXPECT_GT(lost, 0);
  EXPECT_EQ(sink.calls() + lost, FLOOD + 1);
  search.stop();
}

TEST(DeviceSearch, WaitingUntilReadLetsAReaderThatFellBehindTakeEveryQueuedAnswer) {
  BlockingSink sink;
  const TestPort port;
  DeviceSearch search(port, "127.0.0.1");
  ASSERT_EQ(search.start(&sink), 0);
  UdpPeer peer;
  peer.send_to(port, answer("first"));
  ASSERT_TRUE(sink.wait_for_first_call());
  // Few enough to fit the receive buffer: none is lost, all wait in the kernel.
  constexpr long QUEUED = 50;
  for (long i = 0; i < QUEUED; ++i) peer.send_to(port, answer("queued-" + std::to_string(i)));
  std::thread releaser([&] {
    std::this_thread::sleep_for(300ms);  // the reader is still held when the wait begins
    sink.release();
  });
  search.wait_until_read(20s);
  search.stop();  // as a search that ends at its deadline does
  releaser.join();
  EXPECT_EQ(search.answers_lost(), 0u);
  EXPECT_EQ(sink.calls(), QUEUED + 1) << "an answer that had arrived was dropped at the stop";
}

TEST(DeviceSearch, StopAndDestructionEndTheThreadWhetherIdleOrBusy) {
  RecordingSink sink;
  const TestPort port;
  {
    DeviceSearch idle(port, "127.0.0.1");
    ASSERT_EQ(idle.start(&sink), 0);
  }  // destroyed while waiting for datagrams

  DeviceSearch busy(port, "127.0.0.1");
  ASSERT_EQ(busy.start(&sink), 0);
  ASSERT_EQ(busy.bind_error(), 0) << "the first instance released the port";
  std::atomic<bool> flooding{true};
  std::thread flood([&] {
    UdpPeer sender;
    for (int i = 0; flooding.load(); ++i) sender.send_to(port, answer("b" + std::to_string(i)));
  });
  ASSERT_TRUE(sink.wait_for(10));
  busy.stop();
  const std::size_t after_stop = sink.count();
  busy.stop();  // twice is harmless
  flooding = false;
  flood.join();
  EXPECT_EQ(sink.count(), after_stop) << "a stopped service handed on a device";
}

TEST(DeviceSearch, WithoutSocketStartFailsAndSendingIsHarmless) {
  // No descriptor can be opened: the service must say so and stay usable.
  EXPECT_EXIT(
      {
        RecordingSink sink;
        const TestPort port;
        DeviceSearch search(port, "127.0.0.1");
        rlimit usual{};
        ::getrlimit(RLIMIT_NOFILE, &usual);
        rlimit none = usual;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_NOFILE, &none);
        const int rc = search.start(&sink);
        ::setrlimit(RLIMIT_NOFILE, &usual);  // the sanitizers need descriptors of their own
        search.send_search();
        search.stop();
        std::_Exit(rc == -1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(DeviceSearch, NeverStartedIsSafeToUseAndDestroy) {
  const TestPort port;
  DeviceSearch search(port, "127.0.0.1");
  search.send_search();
  search.set_sink(nullptr);
  search.stop();
  EXPECT_EQ(search.bind_error(), 0);
}

}  // namespace
