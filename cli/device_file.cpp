/*
 * Turns a file or standard input into a list of devices to upgrade, all or nothing. The text is
 * read whole, up to a size limit, and its first visible character decides between the JSON and the
 * line parser. Both check each address with device_address_problem and return at the first bad
 * one, dropping the entries gathered so far. The parsers name the entry or line, and
 * read_device_file puts the file's name in front.
 */
#include "cli/device_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/device_address.h"

namespace cli {
namespace {

// A /16 searched and saved is a few megabytes; anything far larger is not a
// list of devices.
constexpr std::size_t LARGEST_FILE = 64u << 20;

// Returns a view into the caller's text, so it must not outlive it. Stripping \r lets files with
// Windows line ends pass the address check.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

DeviceFile failed(std::string error) { return {{}, std::move(error)}; }

DeviceFile parse_json(std::string_view text) {
  // The false turns exceptions off: broken JSON comes back as a discarded value, tested next.
  const nlohmann::json list = nlohmann::json::parse(text, nullptr, false);
  if (list.is_discarded() || !list.is_array()) {
    return failed("not a JSON array of devices (as 'ketra search --json' prints)");
  }
  DeviceFile file;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const nlohmann::json& entry = list[i];
    const std::string where = "entry " + std::to_string(i + 1);
    ListedDevice device;
    if (entry.is_string()) {
      device.ip = entry.get<std::string>();
    } else if (entry.is_object() && entry.contains("ip") && entry["ip"].is_string()) {
      device.ip = entry["ip"].get<std::string>();
      // An id that is not text is ignored rather than refused; the device is then listed without
      // one.
      if (entry.contains("id") && entry["id"].is_string()) device.id = entry["id"].get<std::string>();
    } else {
      return failed(where + " has no \"ip\" text");
    }
    if (std::string problem = device_address_problem(device.ip); !problem.empty()) {
      return failed(where + ": " + problem);
    }
    file.devices.push_back(std::move(device));
  }
  return file;
}

DeviceFile parse_lines(std::string_view text) {
  DeviceFile file;
  std::size_t number = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = trimmed(text.substr(0, end));
    // The last line may lack a newline. end is then npos, and end + 1 would wrap to 0, remove
    // nothing and loop forever.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Counted before blank and comment lines are skipped, so the number matches what an editor
    // shows.
    ++number;
    if (line.empty() || line.front() == '#') continue;
    if (std::string problem = device_address_problem(line); !problem.empty()) {
      return failed("line " + std::to_string(number) + ": " + problem);
    }
    file.devices.push_back({std::string(line), std::nullopt});
  }
  return file;
}

}  // namespace

DeviceFile parse_device_file(std::string_view text) {
  // Trimming serves only this choice; the parser gets the full text, so leading blank lines still
  // count.
  return trimmed(text).starts_with('[') ? parse_json(text) : parse_lines(text);
}

DeviceFile read_device_file(const std::string& path) {
  const std::string name = path == "-" ? "standard input" : path;
  std::ifstream file;
  std::istream* in = &std::cin;
  if (path != "-") {
    file.open(path, std::ios::binary);
    if (!file) return failed(name + ": " + std::strerror(errno));
    in = &file;
  }
  std::string text;
  char buffer[65536];
  // The final, partly filled read fails but still delivers bytes, which gcount reveals: 70000
  // bytes arrive as 65536 and then 4464.
  while (in->read(buffer, sizeof buffer) || in->gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in->gcount()));
    if (text.size() > LARGEST_FILE) return failed(name + ": larger than any list of devices");
  }
  if (in->bad()) return failed(name + ": cannot be read");
  DeviceFile parsed = parse_device_file(text);
  if (!parsed.error.empty()) parsed.error = name + ": " + parsed.error;
  return parsed;
}

}  // namespace cli
