#pragma once
// A private LAN made of network namespaces, for tests that must broadcast.
//
// One namespace holds the tool, one namespace per simulated device runs
// ketra-device-sim, and a bridge namespace joins them with veth pairs. Nothing is
// created in the machine's own namespace, so a broadcast to 255.255.255.255 from
// the tool's namespace reaches the simulated devices and nothing else.
//
// More shapes, each optional and on a subnet of its own:
//   second_devices   the tool has a second interface (eth1) to a second subnet
//                    that holds no default route, as a laptop's cable beside
//                    its Wi-Fi: only that subnet's broadcast address reaches it;
//   routed_devices   a router namespace joins the tool's LAN to a remote subnet:
//                    the tool routes to it, and no broadcast crosses the router;
//   factory_devices  on the tool's own LAN, but with addresses of another subnet
//                    (as devices fresh from the factory): they take in the
//                    limited broadcast 255.255.255.255, not the LAN's own.
//
//   if (auto why = PrivateLan::unavailable_reason(); !why.empty()) GTEST_SKIP() << why;
//   PrivateLan lan(3, {"--answer-times", "2"});   // 3 simulators with these options
//   ASSERT_TRUE(lan.ok()) << lan.error();
//   lan.run_in_tool([&] { search.start(&sink); });  // the socket lives in the LAN
//   lan.run_in_tool([&] { search.send_search(); }); // and so does every send
//   lan.wait_for_log(0, "discovery: answered", 5s);
//
// Send from inside too: a search that has to take its port again opens a new
// socket in the namespace of the thread that sends, and the interfaces it
// broadcasts on are that namespace's.
//
// Every namespace is named kt-<pid>-<n>-..., so parallel test processes never
// collide, and the destructor removes exactly what the constructor made. The
// simulators get SIGTERM when the thread that built the LAN ends, so build it on
// the test's own thread (a killed test then leaves at most empty namespaces).

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace ketra::test {

class PrivateLan {
 public:
  // Where a device sits: on the tool's LAN (eth0), on the subnet of the tool's
  // second interface (eth1), or behind the router.
  enum class Segment { lan, second, remote, factory };

  struct Options {
    int devices = 1;         // on the tool's LAN
    int second_devices = 0;  // behind the tool's second interface
    int routed_devices = 0;  // behind the router
    int factory_devices = 0;  // on the tool's LAN with another subnet's addresses
    // The simulator; empty starts none (the namespaces and addresses only).
    std::string sim_path = default_sim_path();
    // Extra options for every simulator.
    std::vector<std::string> sim_args;
    // And for one alone, by its index in devices() (a device that fails
    // among healthy ones, say).
    std::map<std::size_t, std::vector<std::string>> device_args;
    // When false the simulators get no --id/--ip/--mac and answer with their
    // own defaults (ip and mac of the namespace's interface, which match).
    bool pass_identity = true;
  };

  struct Device {
    Segment segment = Segment::lan;
    std::string netns;    // its namespace
    // What it answers as id: "ketra-sim-<last octet>" on the LAN,
    // "ketra-sim-eth1-<last octet>", "ketra-sim-remote-<last octet>" and
    // "ketra-sim-factory-<last octet>" elsewhere.
    std::string id;
    std::string ip;       // its address on its subnet
    std::string mac;      // its interface's MAC, lower-case "02:6b:74:..."
    pid_t pid = -1;       // the simulator, -1 when none runs
    std::string log_path; // the simulator's stdout and stderr
    int upgrade_port = 0;   // from its ready file (0 when unknown)
    int discovery_port = 0;
  };

  static Options with_sims(int devices, std::vector<std::string> sim_args) {
    Options o;
    o.devices = devices;
    o.sim_args = std::move(sim_args);
    return o;
  }
  static Options without_sims(int devices) {
    Options o;
    o.devices = devices;
    o.sim_path.clear();
    return o;
  }

  // Empty when a LAN can be built here, else why not (for GTEST_SKIP).
  static std::string unavailable_reason();
  // The simulator built with this project (set at compile time), or empty.
  static std::string default_sim_path();

  explicit PrivateLan(Options options);
  // devices simulators, each started with the default simulator and sim_args.
  explicit PrivateLan(int devices, std::vector<std::string> sim_args = {})
      : PrivateLan(with_sims(devices, std::move(sim_args))) {}
  // Stops the simulators and deletes every namespace this object made.
  ~PrivateLan();
  PrivateLan(const PrivateLan&) = delete;
  PrivateLan& operator=(const PrivateLan&) = delete;

  // False when building the LAN or starting a simulator failed; error() says why.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  const std::string& tool_netns() const { return tool_netns_; }
  const std::string& tool_ip() const { return tool_ip_; }
  // The LAN's subnet broadcast address, e.g. "10.213.7.255".
  const std::string& broadcast_ip() const { return broadcast_ip_; }
  // The LAN's devices first, then the second subnet's, then the remote ones,
  // then those on factory addresses.
  const std::vector<Device>& devices() const { return devices_; }
  // With second_devices: the tool's address on eth1 and that subnet's
  // broadcast address, e.g. "10.214.7.1" and "10.214.7.255"; else empty.
  const std::string& second_ip() const { return second_ip_; }
  const std::string& second_broadcast_ip() const { return second_broadcast_ip_; }
  // With routed_devices: the router's address on the tool's LAN, and the remote
  // subnet, e.g. "10.213.7.254" and "10.215.7.0/24"; else empty.
  const std::string& router_ip() const { return router_ip_; }
  const std::string& remote_subnet() const { return remote_subnet_; }

  // Runs fn on a fresh thread that has entered the tool's namespace and returns
  // its result (exceptions are passed on). Sockets made inside fn stay in the
  // LAN for their whole life, whichever thread uses them later.
  template <class Fn>
  auto run_in_tool(Fn&& fn) -> std::invoke_result_t<Fn&> {
    using Result = std::invoke_result_t<Fn&>;
    if constexpr (std::is_void_v<Result>) {
      run_on_tool_thread([&] { fn(); });
    } else {
      std::optional<Result> result;
      run_on_tool_thread([&] { result.emplace(fn()); });
      return std::move(*result);
    }
  }
  void run_on_tool_thread(const std::function<void()>& body) const { run_in_netns(tool_netns_, body); }
  // The same for any namespace of this LAN (e.g. devices()[i].netns).
  void run_in_netns(const std::string& netns, const std::function<void()>& body) const;

  // Keeps the calling thread in a namespace of this LAN while it lives, then
  // moves it back. For code that must open its sockets on a thread of its own
  // choosing, e.g. a dialog that starts the search on the GUI thread:
  //   { auto inside = lan.enter_tool(); dialog.show(); }  // socket made inside
  class ThreadInNetns {
   public:
    explicit ThreadInNetns(const std::string& netns);  // throws std::runtime_error
    ~ThreadInNetns();
    ThreadInNetns(const ThreadInNetns&) = delete;
    ThreadInNetns& operator=(const ThreadInNetns&) = delete;

   private:
    int home_ = -1;  // the namespace the thread came from
  };
  [[nodiscard]] ThreadInNetns enter_tool() const { return ThreadInNetns(tool_netns_); }

  // Runs argv (argv[0] searched in PATH) in the tool's namespace, waits, and
  // returns its exit status (128+signal when killed, -1 when it cannot start).
  // Its stdout and stderr go to output when given, else to the test's own.
  int run_command_in_tool(const std::vector<std::string>& argv, std::string* output = nullptr);

  // Switches a device off, as a pulled plug does: its simulator ends, so it
  // answers nothing, until start_device starts it again as it was.
  void stop_device(std::size_t index);
  void start_device(std::size_t index);

  // The simulator's log so far.
  std::string device_log(std::size_t index) const;
  // Polls the log until it holds text; false after timeout.
  bool wait_for_log(std::size_t index, std::string_view text, std::chrono::milliseconds timeout) const;
  // How many lines of the log contain text.
  std::size_t count_in_log(std::size_t index, std::string_view text) const;

 private:
  void build(const Options& options);
  void start_simulator(Device& device, const Options& options);
  void teardown();
  static void end_simulator(Device& device);
  Options options_;

  std::string prefix_;
  std::string tool_netns_;
  std::string bridge_netns_;
  std::string tool_ip_;
  std::string broadcast_ip_;
  std::string second_ip_;
  std::string second_broadcast_ip_;
  std::string router_ip_;
  std::string remote_subnet_;
  std::optional<test_support::TempDir> dir_;  // logs and ready files
  std::vector<std::string> created_netns_;
  std::vector<Device> devices_;
  std::string error_;
};

}  // namespace ketra::test
