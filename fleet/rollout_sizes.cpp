/*
 * Reads typed sizes in two passes that share one parser. The problem functions report the first
 * item at fault; the reading functions report nothing and check no range, so text is to be checked
 * first. Wave lists are cut at commas, and each piece is parsed alone.
 */
#include "fleet/rollout_sizes.h"

#include <cmath>
#include <cstdlib>
#include <optional>

namespace fleet {
namespace {

std::string_view trimmed_size(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// "12" or "12.5%": the number and whether it is a share; nothing when text is neither.
std::optional<DeviceCount> count_of(std::string_view text) {
  DeviceCount count;
  text = trimmed_size(text);
  if (!text.empty() && text.back() == '%') {
    count.percent = true;
    text.remove_suffix(1);
  }
  // strtod alone would also take signs, exponents, hex and "inf". A space before the percent sign
  // is refused here too.
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string_view::npos) return std::nullopt;
  const std::string digits(text);
  char* end = nullptr;
  count.value = std::strtod(digits.c_str(), &end);
  // Refuses "1.2.3", where strtod stops after "1.2", a lone ".", and digits too many for a double.
  if (end != digits.c_str() + digits.size() || !std::isfinite(count.value)) return std::nullopt;
  // A number of devices is whole.
  if (!count.percent && count.value != std::floor(count.value)) return std::nullopt;
  return count;
}

// The views point into text, which must outlive them. Empty pieces are kept, so "1,,5" or a
// trailing comma is reported as not a count.
std::vector<std::string_view> items(std::string_view text) {
  std::vector<std::string_view> out;
  for (;;) {
    const std::size_t comma = text.find(',');
    out.push_back(trimmed_size(text.substr(0, comma)));
    if (comma == std::string_view::npos) return out;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace

SizeProblem waves_problem(std::string_view text) {
  for (const std::string_view item : items(text)) {
    const std::optional<DeviceCount> count = count_of(item);
    if (!count) return {SizeProblem::Kind::not_a_count, std::string(item)};
    if (count->percent ? !(count->value > 0 && count->value <= 100) : count->value < 1) {
      return {SizeProblem::Kind::out_of_range, std::string(item)};
    }
  }
  return {};
}

// Skips what it can't read: empty text gives no sizes, which wave_ends takes as one wave of all.
std::vector<DeviceCount> waves_of(std::string_view text) {
  std::vector<DeviceCount> sizes;
  for (const std::string_view item : items(text)) {
    if (const std::optional<DeviceCount> count = count_of(item)) sizes.push_back(*count);
  }
  return sizes;
}

SizeProblem failure_limit_problem(std::string_view text) {
  const std::optional<DeviceCount> count = count_of(text);
  if (!count) return {SizeProblem::Kind::not_a_count, std::string(trimmed_size(text))};
  if (count->percent && count->value > 100) return {SizeProblem::Kind::out_of_range, std::string(trimmed_size(text))};
  return {};
}

// Unreadable text becomes a count of 0, the strictest limit.
DeviceCount failure_limit_of(std::string_view text) { return count_of(text).value_or(DeviceCount{}); }

}  // namespace fleet
