#include "cli/rollout_options.h"

#include <cmath>
#include <cstdlib>

namespace cli {
namespace {

// "12" or "12.5%": the number and whether it is a share; nothing when text is neither.
std::optional<fleet::DeviceCount> count_of(std::string text) {
  fleet::DeviceCount count;
  if (!text.empty() && text.back() == '%') {
    count.percent = true;
    text.pop_back();
  }
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return std::nullopt;
  char* end = nullptr;
  count.value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(count.value)) return std::nullopt;
  // A number of devices is whole.
  if (!count.percent && count.value != std::floor(count.value)) return std::nullopt;
  return count;
}

std::vector<std::string> items(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = text.find(',', at);
    std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    while (!item.empty() && item.front() == ' ') item.erase(item.begin());
    while (!item.empty() && item.back() == ' ') item.pop_back();
    out.push_back(item);
    if (comma == std::string::npos) return out;
    at = comma + 1;
  }
}

}  // namespace

std::string waves_problem(const std::string& text) {
  for (const std::string& item : items(text)) {
    const std::optional<fleet::DeviceCount> count = count_of(item);
    if (!count) return "'" + item + "' is neither a number of devices nor a share such as 10%";
    if (count->percent ? !(count->value > 0 && count->value <= 100) : count->value < 1) {
      return "'" + item + "': a wave is at least 1 device, or a share above 0% and at most 100%";
    }
  }
  return {};
}

std::vector<fleet::DeviceCount> waves_of(const std::string& text) {
  std::vector<fleet::DeviceCount> sizes;
  for (const std::string& item : items(text)) {
    if (const std::optional<fleet::DeviceCount> count = count_of(item)) sizes.push_back(*count);
  }
  return sizes;
}

std::string failure_limit_problem(const std::string& text) {
  const std::optional<fleet::DeviceCount> count = count_of(text);
  if (!count) return "'" + text + "' is neither a number of devices nor a share such as 5%";
  if (count->percent && count->value > 100) return "'" + text + "': a share is at most 100%";
  return {};
}

fleet::DeviceCount failure_limit_of(const std::string& text) { return count_of(text).value_or(fleet::DeviceCount{}); }

}  // namespace cli
