#include "site/history_entry.h"

#include <array>
#include <utility>

namespace site {
namespace {

constexpr std::array<std::pair<HistoryResult, std::string_view>, 4> RESULTS = {{
    {HistoryResult::success, "success"},
    {HistoryResult::failure, "failure"},
    {HistoryResult::unknown, "unknown"},
    {HistoryResult::error, "error"},
}};

constexpr std::array<std::pair<HistoryReason, std::string_view>, 15> REASONS = {{
    {HistoryReason::none, "none"},
    {HistoryReason::reported_failure, "reported_failure"},
    {HistoryReason::connect_refused, "connect_refused"},
    {HistoryReason::connect_timed_out, "connect_timed_out"},
    {HistoryReason::connect_failed, "connect_failed"},
    {HistoryReason::no_socket, "no_socket"},
    {HistoryReason::address_refused, "address_refused"},
    {HistoryReason::lost_while_sending, "lost_while_sending"},
    {HistoryReason::silent_while_sending, "silent_while_sending"},
    {HistoryReason::lost_after_image, "lost_after_image"},
    {HistoryReason::silent_after_image, "silent_after_image"},
    {HistoryReason::interrupted_connecting, "interrupted_connecting"},
    {HistoryReason::interrupted_sending, "interrupted_sending"},
    {HistoryReason::interrupted_after_image, "interrupted_after_image"},
    {HistoryReason::not_started, "not_started"},
}};

template <class Table, class Value>
std::string_view name_in(const Table& table, Value value) {
  for (const auto& [v, name] : table) {
    if (v == value) return name;
  }
  return {};
}

template <class Table, class Value>
Value value_in(const Table& table, std::string_view name, Value fallback) {
  for (const auto& [v, n] : table) {
    if (n == name) return v;
  }
  return fallback;
}

}  // namespace

std::string_view result_name(HistoryResult result) { return name_in(RESULTS, result); }
std::string_view reason_name(HistoryReason reason) { return name_in(REASONS, reason); }
HistoryResult result_from_name(std::string_view name) { return value_in(RESULTS, name, HistoryResult::other); }
HistoryReason reason_from_name(std::string_view name) { return value_in(REASONS, name, HistoryReason::other); }

std::string image_file_name(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace site
