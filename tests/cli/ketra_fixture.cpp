#include "tests/cli/ketra_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/support/image_file.h"

namespace cli_test {

const char* ketra_path() { return KETRA_PATH; }
const char* sim_path() { return KETRA_DEVICE_SIM_PATH; }

std::string test_ip(int k) { return "127.0.1." + std::to_string(CLI_TEST_OCTET_BASE + k); }

KetraRun run_ketra(std::vector<std::string> args, std::chrono::milliseconds limit) {
  args.insert(args.begin(), ketra_path());
  ChildProcess ketra(std::move(args));
  KetraRun run;
  if (const std::optional<int> code = ketra.wait(limit)) run.exit_code = *code;
  else ketra.stop(std::chrono::seconds(1));
  run.out = ketra.out();
  run.err = ketra.err();
  return run;
}

std::vector<std::string> LoopbackSim::command(const std::string& ip, const std::string& ready_file,
                                              std::vector<std::string> options) {
  std::vector<std::string> argv = {sim_path(), "--bind", ip, "--port", "9800", "--no-discovery",
                                   "--ready-file", ready_file};
  argv.insert(argv.end(), options.begin(), options.end());
  return argv;
}

namespace {

std::string fresh_ready_file(const std::string& ip) {
  const std::string path = "/tmp/ketra-cli-sim-" + std::to_string(::getpid()) + "-" + ip + ".ready";
  std::filesystem::remove(path);
  return path;
}

}  // namespace

LoopbackSim::LoopbackSim(const std::string& ip, std::vector<std::string> options)
    : ready_file_(fresh_ready_file(ip)), process_(command(ip, ready_file_, std::move(options))) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline && process_.running()) {
    if (std::filesystem::exists(ready_file_)) {
      ready_ = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::filesystem::remove(ready_file_);
}

bool LoopbackSim::wait_for_log(const std::string& text, std::chrono::milliseconds limit) const {
  return process_.wait_for_output(text, limit);
}

TempDir::TempDir() {
  char dir_template[] = "/tmp/ketra-cli-image-XXXXXX";
  if (::mkdtemp(dir_template)) dir_ = dir_template;
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

std::vector<std::uint8_t> pattern_body(std::size_t len) {
  std::vector<std::uint8_t> body(len);
  for (std::size_t i = 0; i < len; ++i) body[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
  return body;
}

std::string write_image(const std::string& path, const std::vector<std::uint8_t>& body,
                        std::optional<std::uint32_t> image_len, std::optional<std::uint32_t> image_crc) {
  test_support::write_file(path, test_support::image_bytes(body, image_len, image_crc));
  return path;
}

}  // namespace cli_test
