#include "tests/support/private_lan.h"
#include "tests/support/text_file.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace ketra::test {
namespace {

using namespace std::chrono_literals;
using test_support::read_text;

std::atomic<int> lan_counter{0};

std::vector<char*> c_argv(std::vector<std::string>& args) {
  std::vector<char*> out;
  for (auto& a : args) out.push_back(a.data());
  out.push_back(nullptr);
  return out;
}

int exit_code(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// A network namespace as the kernel names it; dev 0 when it could not be read.
struct NamespaceId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const NamespaceId&) const = default;
};

NamespaceId namespace_at(const char* path) {
  struct stat st {};
  if (::stat(path, &st) != 0) return {};
  return {st.st_dev, st.st_ino};
}

// The namespace this process started in, read before main (and so before any
// thread of it entered a LAN): the machine's own, as far as the tests know.
const NamespaceId process_home = namespace_at("/proc/self/ns/net");

// True when the namespace open as fd is the machine's own: the one this
// process started in, or pid 1's where that can be read. A name of the LAN that
// led there would put the LAN's traffic, the limited broadcast too, on the
// machine's network. Unknown counts as the machine's: nothing is sent on a guess.
bool is_machine_namespace(int fd) {
  struct stat st {};
  if (process_home.dev == 0 || ::fstat(fd, &st) != 0) return true;
  const NamespaceId ns{st.st_dev, st.st_ino};
  return ns == process_home || ns == namespace_at("/proc/1/ns/net");
}

// Opens /run/netns/netns for setns; throws when it cannot, or when it is the
// machine's own namespace.
int open_lan_namespace(const std::string& netns) {
  const std::string path = "/run/netns/" + netns;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
  if (is_machine_namespace(fd)) {
    ::close(fd);
    throw std::runtime_error(netns + " is the machine's own network namespace, not one of the LAN's: not entered");
  }
  return fd;
}

// Runs argv in the namespace netns (empty: our own), with stdout and stderr going to
// out_path (empty: inherited). Returns the child's pid, or -1.
pid_t spawn(std::vector<std::string> args, const std::string& netns, const std::string& out_path) {
  auto argv = c_argv(args);
  // Everything the child needs is opened before fork: only system calls after it.
  int ns_fd = -1;
  if (!netns.empty()) {
    try {
      ns_fd = open_lan_namespace(netns);
    } catch (const std::exception&) {
      return -1;
    }
  }
  int out_fd = -1;
  if (!out_path.empty()) {
    out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out_fd < 0) {
      if (ns_fd >= 0) ::close(ns_fd);
      return -1;
    }
  }
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // A test killed on a time-out must not leave simulators running: they end
    // with the thread that started them.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(125);
    if (ns_fd >= 0 && ::setns(ns_fd, CLONE_NEWNET) != 0) ::_exit(126);
    if (out_fd >= 0) {
      ::dup2(out_fd, 1);
      ::dup2(out_fd, 2);
    }
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  if (ns_fd >= 0) ::close(ns_fd);
  if (out_fd >= 0) ::close(out_fd);
  return pid;
}

int wait_exit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return exit_code(status);
}

// Runs argv to its end; its output lands in *output.
int run(std::vector<std::string> args, std::string* output, const std::string& netns = {}) {
  char tmpl[] = "/tmp/kt-lan-out-XXXXXX";
  const int fd = ::mkstemp(tmpl);
  if (fd < 0) return -1;
  ::close(fd);
  const pid_t pid = spawn(std::move(args), netns, tmpl);
  const int rc = pid < 0 ? -1 : wait_exit(pid);
  if (output) *output = read_text(tmpl);
  ::unlink(tmpl);
  return rc;
}

bool in_path(const char* program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/sbin:/usr/bin:/sbin:/bin";
  dirs += ":/usr/sbin:/sbin";
  std::stringstream s(dirs);
  std::string dir;
  while (std::getline(s, dir, ':')) {
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace

std::string PrivateLan::default_sim_path() {
#ifdef KETRA_DEVICE_SIM_PATH
  return KETRA_DEVICE_SIM_PATH;
#else
  return {};
#endif
}

std::string PrivateLan::unavailable_reason() {
  static const std::string reason = [] () -> std::string {
    if (::geteuid() != 0) return "a private LAN needs root (network namespaces); skipped";
    if (!in_path("ip")) return "a private LAN needs the ip command (iproute2); skipped";
    // Containers may refuse namespaces even to root: try one.
    const std::string probe = "kt-" + std::to_string(::getpid()) + "-probe";
    std::string out;
    if (run({"ip", "netns", "add", probe}, &out) != 0) {
      return "cannot make a network namespace here (" + out + "); skipped";
    }
    run({"ip", "netns", "del", probe}, nullptr);
    return {};
  }();
  return reason;
}

PrivateLan::PrivateLan(Options options) : options_(options) {
  const int seq = lan_counter.fetch_add(1);
  prefix_ = "kt-" + std::to_string(::getpid()) + "-" + std::to_string(seq);
  tool_netns_ = prefix_ + "-tool";
  bridge_netns_ = prefix_ + "-br";
  try {
    build(options);
  } catch (const std::exception& e) {
    error_ = e.what();
  }
}

PrivateLan::~PrivateLan() { teardown(); }

namespace {

// One end of a veth pair inside a namespace of the LAN, on a bridge.
struct Attachment {
  std::string netns;
  std::string ifname;  // "eth0", "eth1"
  std::string ip;
  std::string mac;
};

}  // namespace

void PrivateLan::build(const Options& options) {
  for (const int n : {options.devices, options.second_devices, options.routed_devices, options.factory_devices}) {
    if (n < 0 || n > 200) throw std::runtime_error("0..200 devices on each subnet");
  }
  dir_.emplace("kt-lan");
  if (!dir_->ok()) throw std::runtime_error("cannot make a temp folder");

  // The subnets only have to be valid inside our own namespaces; varying them per
  // LAN just makes captures from parallel runs easy to tell apart.
  const int k = (static_cast<int>(::getpid()) + lan_counter.load()) % 250 + 1;
  const auto subnet = [&](int second_octet) {
    return "10." + std::to_string(second_octet) + "." + std::to_string(k) + ".";
  };
  const std::string net = subnet(213);
  const std::string second_net = subnet(214);
  const std::string remote_net = subnet(215);
  const std::string factory_net = subnet(216);
  tool_ip_ = net + "1";
  broadcast_ip_ = net + "255";
  // The fifth byte tells the subnets apart, the last one the host.
  const auto mac_of = [&](int segment, int host) {
    char m[32];
    std::snprintf(m, sizeof m, "02:6b:74:%02x:%02x:%02x", k, segment, host);
    return std::string(m);
  };

  const auto ip = [](std::vector<std::string> args) {
    args.insert(args.begin(), "ip");
    std::string out;
    if (run(args, &out) != 0) {
      std::string cmd;
      for (auto& a : args) cmd += a + " ";
      throw std::runtime_error(cmd + "failed: " + out);
    }
  };
  const auto add_netns = [&](const std::string& name) {
    ip({"netns", "add", name});
    created_netns_.push_back(name);
    // Every command of the LAN (ip -n, ip netns exec) names it: it must be new.
    ::close(open_lan_namespace(name));
    ip({"-n", name, "link", "set", "lo", "up"});
  };
  const auto add_bridge = [&](const std::string& netns) {
    add_netns(netns);
    ip({"-n", netns, "link", "add", "br0", "type", "bridge"});
    ip({"-n", netns, "link", "set", "br0", "up"});
  };
  // Joins a to the bridge in bridge_netns through its bridge port "v<port>".
  const auto attach = [&](const std::string& bridge_netns, int port, const Attachment& a,
                          const std::string& broadcast) {
    const std::string name = "v" + std::to_string(port);
    ip({"-n", bridge_netns, "link", "add", name, "type", "veth", "peer", "name", a.ifname, "netns", a.netns});
    ip({"-n", bridge_netns, "link", "set", name, "master", "br0", "up"});
    ip({"-n", a.netns, "link", "set", a.ifname, "address", a.mac});
    ip({"-n", a.netns, "addr", "add", a.ip + "/24", "broadcast", broadcast, "dev", a.ifname});
    ip({"-n", a.netns, "link", "set", a.ifname, "up"});
  };
  // Fixed neighbours: a burst of answers must not wait for (and overflow) the
  // queue of an address resolution in progress.
  const auto neighbours = [&](const Attachment& a, const Attachment& b) {
    ip({"-n", a.netns, "neigh", "replace", b.ip, "lladdr", b.mac, "dev", a.ifname, "nud", "permanent"});
    ip({"-n", b.netns, "neigh", "replace", a.ip, "lladdr", a.mac, "dev", b.ifname, "nud", "permanent"});
  };
  // A device namespace on one subnet, numbered across the whole LAN.
  const auto add_device = [&](Segment segment, const std::string& subnet_prefix, int host, const std::string& id) {
    const int n = static_cast<int>(devices_.size()) + 1;
    Device d;
    d.segment = segment;
    d.netns = prefix_ + "-dev" + std::to_string(n);
    d.ip = subnet_prefix + std::to_string(host);
    d.mac = mac_of(static_cast<int>(segment), host);
    d.id = id;
    d.log_path = dir_->path("dev" + std::to_string(n) + ".log");
    devices_.push_back(d);
    add_netns(d.netns);
    return Attachment{d.netns, "eth0", d.ip, d.mac};
  };

  // The tool's LAN.
  add_bridge(bridge_netns_);
  add_netns(tool_netns_);
  const Attachment tool{tool_netns_, "eth0", tool_ip_, mac_of(0, 1)};
  attach(bridge_netns_, 0, tool, broadcast_ip_);
  // The limited broadcast follows the default route: make it leave by the LAN.
  ip({"-n", tool_netns_, "route", "add", "default", "dev", "eth0"});
  for (int i = 1; i <= options.devices; ++i) {
    const Attachment leaf = add_device(Segment::lan, net, 1 + i, "ketra-sim-" + std::to_string(1 + i));
    attach(bridge_netns_, i, leaf, broadcast_ip_);
    ip({"-n", leaf.netns, "route", "add", "default", "dev", "eth0"});
    neighbours(tool, leaf);
  }

  // A second interface of the tool on a subnet of its own, without a default
  // route: only a request to that subnet's broadcast address reaches it.
  if (options.second_devices > 0) {
    const std::string bridge = prefix_ + "-br2";
    add_bridge(bridge);
    second_ip_ = second_net + "1";
    second_broadcast_ip_ = second_net + "255";
    const Attachment tool_second{tool_netns_, "eth1", second_ip_, mac_of(1, 1)};
    attach(bridge, 0, tool_second, second_broadcast_ip_);
    for (int i = 1; i <= options.second_devices; ++i) {
      const Attachment leaf =
          add_device(Segment::second, second_net, 1 + i, "ketra-sim-eth1-" + std::to_string(1 + i));
      attach(bridge, i, leaf, second_broadcast_ip_);
      ip({"-n", leaf.netns, "route", "add", "default", "dev", "eth0"});
      neighbours(tool_second, leaf);
    }
  }

  // A router between the tool's LAN (as host .254) and a remote subnet (as .1).
  // It forwards unicast both ways and, as routers do, no broadcast.
  if (options.routed_devices > 0) {
    const std::string router = prefix_ + "-rt";
    const std::string bridge = prefix_ + "-br3";
    add_netns(router);
    add_bridge(bridge);
    router_ip_ = net + "254";
    remote_subnet_ = remote_net + "0/24";
    const Attachment router_lan{router, "eth0", router_ip_, mac_of(0, 254)};
    const Attachment router_remote{router, "eth1", remote_net + "1", mac_of(2, 1)};
    attach(bridge_netns_, 254, router_lan, broadcast_ip_);
    attach(bridge, 0, router_remote, remote_net + "255");
    neighbours(tool, router_lan);
    run_in_netns(router, [] {
      std::ofstream forwarding("/proc/sys/net/ipv4/ip_forward");
      forwarding << "1\n";
      if (!forwarding.flush()) throw std::runtime_error("cannot turn on forwarding in the router");
    });
    ip({"-n", tool_netns_, "route", "add", remote_subnet_, "via", router_ip_, "dev", "eth0"});
    for (int i = 1; i <= options.routed_devices; ++i) {
      const Attachment leaf =
          add_device(Segment::remote, remote_net, 1 + i, "ketra-sim-remote-" + std::to_string(1 + i));
      attach(bridge, i, leaf, remote_net + "255");
      ip({"-n", leaf.netns, "route", "add", "default", "via", router_remote.ip, "dev", "eth0"});
      neighbours(router_remote, leaf);
      ip({"-n", router, "route", "add", leaf.ip + "/32", "dev", "eth1"});
    }
    // The router knows its hosts: the rest of the remote subnet is unreachable
    // at once, as after a real router's failed lookup, rather than held for
    // seconds in its neighbour queue. Across veth a held packet may still count
    // against the sending socket's buffer, which would slow a sweep of the
    // subnet to the pace of those lookups, something no real wire does.
    ip({"-n", router, "route", "replace", "unreachable", remote_subnet_});
  }

  // On the tool's own wire, but on a subnet of their own: they answer the tool
  // over the wire whatever its address, as such a device does.
  for (int i = 1; i <= options.factory_devices; ++i) {
    const Attachment leaf =
        add_device(Segment::factory, factory_net, 1 + i, "ketra-sim-factory-" + std::to_string(1 + i));
    attach(bridge_netns_, 300 + i, leaf, factory_net + "255");
    ip({"-n", leaf.netns, "route", "add", "default", "dev", "eth0"});
    neighbours(tool, leaf);
  }

  if (options.sim_path.empty()) return;
  for (Device& d : devices_) start_simulator(d, options);
}

void PrivateLan::start_simulator(Device& device, const Options& options) {
  const std::string ready = device.log_path + ".ready";
  // Every address of its namespace: a broadcast reaches only a socket bound to
  // all of them, and the namespace is the LAN's own.
  std::vector<std::string> args{options.sim_path, "--ready-file", ready, "--bind", "0.0.0.0"};
  if (options.pass_identity) {
    args.insert(args.end(), {"--id", device.id, "--ip", device.ip, "--mac", device.mac});
  }
  args.insert(args.end(), options.sim_args.begin(), options.sim_args.end());
  const std::size_t index = static_cast<std::size_t>(&device - devices_.data());
  if (const auto own = options.device_args.find(index); own != options.device_args.end()) {
    args.insert(args.end(), own->second.begin(), own->second.end());
  }
  device.pid = spawn(args, device.netns, device.log_path);
  if (device.pid < 0) throw std::runtime_error("cannot start " + options.sim_path);

  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (::access(ready.c_str(), F_OK) != 0) {
    int status = 0;
    if (::waitpid(device.pid, &status, WNOHANG) == device.pid) {
      device.pid = -1;
      throw std::runtime_error("simulator in " + device.netns + " ended (" +
                               std::to_string(exit_code(status)) + "): " + read_text(device.log_path));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("simulator in " + device.netns + " not ready after 10 s: " +
                               read_text(device.log_path));
    }
    std::this_thread::sleep_for(10ms);
  }
  std::istringstream in(read_text(ready));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("upgrade_port=", 0) == 0) device.upgrade_port = std::atoi(line.c_str() + 13);
    if (line.rfind("discovery_port=", 0) == 0) device.discovery_port = std::atoi(line.c_str() + 15);
  }
}

void PrivateLan::end_simulator(Device& d) {
  if (d.pid <= 0) return;
  ::kill(d.pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  int status = 0;
  while (::waitpid(d.pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(d.pid, SIGKILL);
      ::waitpid(d.pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(5ms);
  }
  d.pid = -1;
}

void PrivateLan::stop_device(std::size_t index) { end_simulator(devices_.at(index)); }

void PrivateLan::start_device(std::size_t index) {
  Device& d = devices_.at(index);
  if (d.pid > 0 || options_.sim_path.empty()) return;
  // Ready once it says so anew.
  ::unlink((d.log_path + ".ready").c_str());
  start_simulator(d, options_);
}

void PrivateLan::teardown() {
  for (Device& d : devices_) end_simulator(d);
  // Deleting a namespace takes its ends of the veth pairs, and so the pairs, along.
  for (auto it = created_netns_.rbegin(); it != created_netns_.rend(); ++it) {
    run({"ip", "netns", "del", *it}, nullptr);
  }
  created_netns_.clear();
  dir_.reset();
}

namespace {

// setns changes the calling thread only; the rest of the process stays where it was.
void enter_netns(const std::string& netns) {
  const int fd = open_lan_namespace(netns);
  const int rc = ::setns(fd, CLONE_NEWNET);
  const int err = errno;
  ::close(fd);
  if (rc != 0) throw std::runtime_error("cannot enter " + netns + ": " + std::strerror(err));
}

}  // namespace

PrivateLan::ThreadInNetns::ThreadInNetns(const std::string& netns) {
  home_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  if (home_ < 0) throw std::runtime_error(std::string("cannot open this thread's namespace: ") + std::strerror(errno));
  try {
    enter_netns(netns);
  } catch (...) {
    ::close(home_);
    throw;
  }
}

PrivateLan::ThreadInNetns::~ThreadInNetns() {
  ::setns(home_, CLONE_NEWNET);
  ::close(home_);
}

void PrivateLan::run_in_netns(const std::string& netns, const std::function<void()>& body) const {
  std::exception_ptr failure;
  std::thread t([&] {
    try {
      enter_netns(netns);
      body();
    } catch (...) {
      failure = std::current_exception();
    }
  });
  t.join();
  if (failure) std::rethrow_exception(failure);
}

int PrivateLan::run_command_in_tool(const std::vector<std::string>& argv, std::string* output) {
  if (output) return run(argv, output, tool_netns_);
  const pid_t pid = spawn(argv, tool_netns_, {});
  return pid < 0 ? -1 : wait_exit(pid);
}

std::string PrivateLan::device_log(std::size_t index) const {
  return read_text(devices_.at(index).log_path);
}

bool PrivateLan::wait_for_log(std::size_t index, std::string_view text,
                              std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (device_log(index).find(text) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
}

std::size_t PrivateLan::count_in_log(std::size_t index, std::string_view text) const {
  std::istringstream in(device_log(index));
  std::size_t n = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (line.find(text) != std::string::npos) ++n;
  }
  return n;
}

}  // namespace ketra::test
