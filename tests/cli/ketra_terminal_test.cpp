// `ketra upgrade` of a site as a person sees it: in a real terminal (tmux,
// 30 rows by 120 columns) on a private LAN of 40 simulated devices, 8 at a
// time, one of which reports failure; and the same run into a file.
#include <gtest/gtest.h>
#include <algorithm>

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/ketra_fixture.h"
#include "tests/support/device_sim_process.h"
#include "tests/support/private_lan.h"
#include "tests/support/wait.h"

using namespace std::chrono_literals;
using ketra::test::PrivateLan;
using test_support::ChildProcess;

namespace {

constexpr int DEVICES = 40;
constexpr int FAILING = 29;  // late enough that its line is still in sight when the run ends
constexpr int COLUMNS = 120, ROWS = 30;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// A tmux server of the test's own (its socket in the test's folder), ended
// by its pid with the test.
class Tmux {
 public:
  explicit Tmux(const cli_test::TempDir& dir)
      : socket_(dir.path("tmux.socket")),
        config_(dir.path("tmux.conf")),
        server_((write_config(config_), command({"-D"}))) {}

  // tmux COMMAND ARGS... as a client of this server; its exit code, and its
  // standard output in *out when asked.
  int run(std::vector<std::string> args, std::string* out = nullptr) {
    ChildProcess client(command(std::move(args)));
    const std::optional<int> code = client.wait(20s);
    if (out) *out = client.out();
    return code.value_or(-1);
  }
  bool ready() {
    return test_support::wait_until([&] { return run({"list-sessions"}) != -1 && server_.running(); }, 20s) &&
           server_.running();
  }
  // What the pane shows now (history: everything since it began), with its
  // colours as escape sequences if asked.
  std::string capture(bool history = false, bool colours = false) {
    std::vector<std::string> args{"capture-pane", "-p", "-t", "run"};
    if (history) args.insert(args.end(), {"-S", "-"});
    if (colours) args.push_back("-e");
    std::string out;
    run(args, &out);
    return out;
  }

 private:
  static void write_config(const std::string& path) {
    // The pane stays when its program ends, so the end can be looked at.
    std::ofstream(path) << "set -g remain-on-exit on\nset -g history-limit 10000\n";
  }
  std::vector<std::string> command(std::vector<std::string> args) const {
    // A UTF-8 locale, or tmux shows what is not ASCII as '_'.
    std::vector<std::string> argv{"env", "LC_ALL=C.UTF-8", "tmux", "-S", socket_, "-f", config_};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }

  std::string socket_;
  std::string config_;
  ChildProcess server_;
};

bool tmux_installed() {
  ChildProcess version({"tmux", "-V"});
  return version.wait(20s) == std::optional<int>(0);
}

const std::regex OVERALL(R"(^(\d+) of 40 done, (\d+) failed.*)");
const std::regex ENDED(R"(^10\.[0-9.]+ +(Success|Failure: the device reported failure)$)");
const std::regex IN_FLIGHT(R"(^10\.[0-9.]+ +(Connecting|Sending|Burning) *(\[[=> ]{20}\] +\d+%)?$)");

// A screen as the live view should leave it, at any moment: lines of
// devices that ended, rows of devices in flight, and the overall line last,
// narrower than the terminal. Empty when so, else what is wrong.
std::string screen_problem(const std::vector<std::string>& screen, std::size_t columns) {
  if (screen.empty()) return "";
  if (!std::regex_match(screen.back(), OVERALL)) return "the last line is not the overall line";
  for (std::size_t i = 0; i + 1 < screen.size(); ++i) {
    const std::string& line = screen[i];
    if (line.size() >= columns) return "line " + std::to_string(i) + " is as wide as the terminal";
    if (!std::regex_match(line, ENDED) && !std::regex_match(line, IN_FLIGHT)) {
      return "line " + std::to_string(i) + " is neither a device nor its row: '" + line + "'";
    }
  }
  return "";
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

class KetraTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = PrivateLan::unavailable_reason(); !why.empty()) GTEST_SKIP() << why;
    if (!tmux_installed()) GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    lan.emplace(PrivateLan::without_sims(DEVICES));
    ASSERT_TRUE(lan->ok()) << lan->error();
    // Long enough a burn that the run takes a while: five waves of about 2.5 s.
    for (int i = 0; i < DEVICES; ++i) {
      const PrivateLan::Device& d = lan->devices()[i];
      std::vector<std::string> argv{"ip", "netns", "exec", d.netns, test_support::device_sim_path(),
                                    "--bind", "0.0.0.0", "--no-discovery", "--burn-ms", "2500"};
      if (i == FAILING) argv.push_back("--fail-burn");
      sims.push_back(std::make_unique<ChildProcess>(argv));
    }
    for (const auto& sim : sims) ASSERT_TRUE(sim->wait_for_output("ready:", 20s)) << sim->err();
    std::ofstream list(list_path);
    for (const auto& d : lan->devices()) list << d.ip << "\n";
  }

  std::vector<std::string> ketra_upgrade() const {
    return {"ip", "netns", "exec", lan->tool_netns(), cli_test::ketra_path(), "upgrade", image, "--from", list_path,
            "--jobs", "8"};
  }
  std::string failing_ip() const { return lan->devices()[FAILING].ip; }

  cli_test::TempDir dir;
  const std::string image = test_support::write_image(dir.path("fw.img"), test_support::pattern(4u << 20));
  const std::string list_path = dir.path("site.txt");
  std::optional<PrivateLan> lan;
  std::vector<std::unique_ptr<ChildProcess>> sims;
};

TEST_F(KetraTerminal, TheOverallLineStaysAtTheBottomThroughoutAndAResizeIsRedrawn) {
  Tmux tmux(dir);
  ASSERT_TRUE(tmux.ready());
  // Its exit code in a file once it ends (tmux running in the foreground
  // does not learn it).
  const std::string status_path = dir.path("status");
  std::string command = "env -u NO_COLOR";
  for (const std::string& arg : ketra_upgrade()) command += " '" + arg + "'";
  command += "; echo $? > '" + status_path + "'";
  const auto ended = [&]() -> std::optional<int> {
    std::ifstream status(status_path);
    int code = -1;
    if (!(status >> code)) return std::nullopt;
    return code;
  };
  ASSERT_EQ(tmux.run({"new-session", "-d", "-s", "run", "-x", std::to_string(COLUMNS), "-y", std::to_string(ROWS),
                      command}),
            0);

  const std::string failed_line = failing_ip();
  std::size_t looks = 0, with_failure = 0;
  bool failure_seen = false, resized = false;
  std::optional<int> code;
  const auto deadline = std::chrono::steady_clock::now() + 240s;
  // The live view is over once the summary begins (or has scrolled past).
  const auto over = [](const std::vector<std::string>& screen) {
    const std::string shown = joined(screen);
    return shown.find("Summary:\n") != std::string::npos || shown.find(" succeeded, ") != std::string::npos;
  };
  // tmux may take one drawing in more than one read, and a look in between
  // sees half of it. Half a drawing for a moment is nothing a person sees;
  // one that stays is garbage: a look that finds a problem looks again for
  // a tenth of a second.
  const auto look = [&](std::size_t columns) {
    std::vector<std::string> screen;
    test_support::wait_until(
        [&] {
          screen = lines_of(tmux.capture());
          return over(screen) || screen_problem(screen, columns).empty();
        },
        100ms);
    return screen;
  };
  while (!(code = ended()) && std::chrono::steady_clock::now() < deadline) {
    std::vector<std::string> screen = look(COLUMNS);
    if (screen.empty()) continue;  // not drawn yet
    if (over(screen)) break;
    const std::string shown = joined(screen);
    ++looks;
    ASSERT_EQ(screen_problem(screen, COLUMNS), "") << joined(screen);
    const bool failure_shown = shown.find(failed_line + "  Failure") != std::string::npos;
    failure_seen = failure_seen || failure_shown;
    if (failure_seen) {
      // Once it failed, its line stays in sight above the rows.
      ASSERT_TRUE(failure_shown) << joined(screen);
      ++with_failure;
    }
    std::smatch done;
    if (!resized && std::regex_match(screen.back(), done, OVERALL) && std::stoi(done[1]) >= 8 &&
        screen.back().size() > 60) {
      // Narrower than the overall line was: the terminal rewraps what is on
      // it, and within a second the screen is drawn again, fitting; and
      // back to the width it had.
      resized = true;
      for (const std::size_t columns : {std::size_t{60}, std::size_t{COLUMNS}}) {
        ASSERT_EQ(tmux.run({"resize-window", "-t", "run", "-x", std::to_string(columns), "-y", std::to_string(ROWS)}),
                  0);
        std::string problem = "not looked at";
        ASSERT_TRUE(test_support::wait_until(
            [&] {
              screen = lines_of(tmux.capture());
              problem = screen_problem(screen, columns);
              return problem.empty();
            },
            1s))
            << columns << " columns: " << problem << "\n" << joined(screen);
      }
    }
  }
  ASSERT_TRUE(test_support::wait_until([&] { return (code = ended()).has_value(); }, 60s));
  ASSERT_EQ(code, std::optional<int>(1)) << tmux.capture(true);
  EXPECT_TRUE(resized);
  EXPECT_GE(looks, 10u) << "the run was over too soon to be looked at";
  EXPECT_GT(with_failure, 0u) << "the failed device's line was never in sight while the run went on";

  // Everything the terminal got, top to bottom: a line per device, the
  // overall line once, as the run ended, then the summary. No row of a device
  // in flight, nor an overall line of an earlier moment, is left behind.
  const std::vector<std::string> all = lines_of(tmux.capture(true));
  std::size_t overall_at = all.size(), overall_lines = 0, ended_lines = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (std::regex_match(all[i], OVERALL)) {
      ++overall_lines;
      overall_at = i;
    }
    if (std::regex_match(all[i], IN_FLIGHT)) ADD_FAILURE() << "left behind: " << all[i];
  }
  ASSERT_EQ(overall_lines, 1u) << joined(all);
  EXPECT_EQ(all[overall_at].rfind("40 of 40 done, 1 failed, ", 0), 0u) << all[overall_at];
  // Each device once: neither a line lost under a redrawing nor one kept
  // twice (the count alone would let one of each pass).
  std::map<std::string, int> ended_by_device;
  for (std::size_t i = 0; i < overall_at; ++i) {
    if (std::regex_match(all[i], ENDED)) {
      ++ended_lines;
      ++ended_by_device[all[i].substr(0, all[i].find(' '))];
    }
  }
  EXPECT_EQ(ended_lines, static_cast<std::size_t>(DEVICES)) << joined(all);
  for (const auto& d : lan->devices()) EXPECT_EQ(ended_by_device[d.ip], 1) << d.ip << "\n" << joined(all);
  EXPECT_LT(joined(all).find(failed_line + "  Failure: the device reported failure"),
            joined(all).find(all[overall_at]));
  ASSERT_LT(overall_at + 1, all.size());
  EXPECT_EQ(all[overall_at + 1], "Summary:");

  // In colour: the failure red, a success green.
  const std::string coloured = tmux.capture(true, true);
  EXPECT_NE(coloured.find("\x1b[31mFailure: the device reported failure"), std::string::npos) << coloured;
  EXPECT_NE(coloured.find("\x1b[32mSuccess"), std::string::npos) << coloured;
}

TEST_F(KetraTerminal, IntoAFileALinePerDeviceAndTheOverallLineEveryTenSeconds) {
  ChildProcess ketra(ketra_upgrade());
  ASSERT_EQ(ketra.wait(240s), std::optional<int>(1)) << ketra.out() << ketra.err();
  const std::string out = ketra.out();
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
  EXPECT_EQ(ketra.err().find('\x1b'), std::string::npos) << ketra.err();

  const std::size_t summary_at = out.find("Summary:\n");
  ASSERT_NE(summary_at, std::string::npos) << out;
  const std::vector<std::string> progress = lines_of(out.substr(0, summary_at));
  std::size_t successes = 0, failures = 0;
  std::vector<std::string> overall;
  for (const std::string& line : progress) {
    if (std::regex_match(line, OVERALL)) {
      overall.push_back(line);
    } else if (line.find(": Success") != std::string::npos) {
      ++successes;
    } else if (line == failing_ip() + ": Failure: the device reported failure") {
      ++failures;
    } else {
      ADD_FAILURE() << "unexpected: " << line;
    }
  }
  EXPECT_EQ(successes, static_cast<std::size_t>(DEVICES - 1)) << out;
  EXPECT_EQ(failures, 1u) << out;
  ASSERT_FALSE(overall.empty());
  EXPECT_EQ(overall.back().rfind("40 of 40 done, 1 failed, ", 0), 0u) << overall.back();
  EXPECT_EQ(progress.back(), overall.back());
  // One overall line for each ten seconds the run took, and the last.
  std::smatch elapsed;
  ASSERT_TRUE(std::regex_search(overall.back(), elapsed, std::regex(R"((\d+):(\d\d) elapsed)"))) << overall.back();
  const int seconds = std::stoi(elapsed[1]) * 60 + std::stoi(elapsed[2]);
  EXPECT_EQ(overall.size(), static_cast<std::size_t>(seconds / 10) + 1) << out;
}

// What relays the count line (the Ansible role) asks for it as often as it
// looks: a run of a few seconds gives one about every second.
TEST_F(KetraTerminal, IntoAFileTheOverallLineAsOftenAsAsked) {
  const std::string few = dir.path("few.txt");
  {
    std::ofstream list(few);
    for (int i = 0; i < 8; ++i) list << lan->devices()[i].ip << "\n";
  }
  std::vector<std::string> argv = ketra_upgrade();
  argv[std::find(argv.begin(), argv.end(), list_path) - argv.begin()] = few;
  argv.insert(argv.end(), {"--progress-every", "1"});
  ChildProcess ketra(argv);
  ASSERT_EQ(ketra.wait(120s), std::optional<int>(0)) << ketra.out() << ketra.err();
  const std::string out = ketra.out();
  std::vector<std::string> overall;
  for (const std::string& line : lines_of(out.substr(0, out.find("Summary:\n")))) {
    if (std::regex_match(line, std::regex(R"(^\d of 8 done, .*)"))) overall.push_back(line);
  }
  ASSERT_FALSE(overall.empty()) << out;
  std::smatch elapsed;
  ASSERT_TRUE(std::regex_search(overall.back(), elapsed, std::regex(R"((\d+):(\d\d) elapsed)"))) << overall.back();
  const std::size_t seconds = std::stoul(elapsed[1]) * 60 + std::stoul(elapsed[2]);
  ASSERT_GE(seconds, 2u) << out;
  // A line a second and the last; the elapsed time is shown in whole seconds.
  EXPECT_GE(overall.size(), seconds) << out;
  EXPECT_LE(overall.size(), seconds + 2) << out;
}

}  // namespace
