// The times of --window and --persist, as a person or a site's conf file
// gives them: any text is either refused with a reason, or a window of two
// different seconds of the day, or a length of time from a second to 366
// days; and what was taken reads back the same from its plainest form.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/text/unattended_text.h"

namespace {

std::string clock_text(int second) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", second / 3600, second / 60 % 60, second % 60);
  return text;
}

void check_window(std::string_view text) {
  std::string problem;
  const auto window = cli::parse_window(text, &problem);
  if (!window) {
    if (problem.empty()) std::abort();
    return;
  }
  if (!problem.empty()) std::abort();
  for (const int second : {window->from, window->to}) {
    if (second < 0 || second >= 86400) std::abort();
  }
  if (window->from == window->to) std::abort();
  std::string again_problem;
  const auto again = cli::parse_window(clock_text(window->from) + "-" + clock_text(window->to), &again_problem);
  if (!again || !(*again == *window)) std::abort();
}

void check_duration(std::string_view text) {
  std::string problem;
  const auto length = cli::parse_duration(text, &problem);
  if (!length) {
    if (problem.empty()) std::abort();
    return;
  }
  if (!problem.empty()) std::abort();
  if (length->count() < 1 || length->count() > 366LL * 86400) std::abort();
  const long long days = length->count() / 86400;
  const long long rest = length->count() % 86400;
  std::string again_problem;
  const auto again = cli::parse_duration(std::to_string(days) + "d" + std::to_string(rest) + "s", &again_problem);
  if (!again || *again != *length) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_window(text);
  check_duration(text);
  return 0;
}
