#pragma once
// A line of the journal as read: its fields as views into the reader's
// buffers, valid only during the call that hands the record over (copy what
// you keep, or take to_entry()). Reading makes no copy of a field, so a
// million lines pass without a million allocations.

#include <cstdint>
#include <optional>
#include <string_view>

#include "site/history_entry.h"
#include "site/utc_time.h"

namespace site {

struct HistoryRecord {
  std::string_view line;  // the line as it is in the file, without its '\n': valid JSON

  std::string_view program;
  UtcTime start{};
  UtcTime end{};  // start when the line has none
  double duration_s = 0;
  std::string_view ip;
  std::optional<std::string_view> id;
  std::optional<std::string_view> mac;
  std::string_view image_name;
  std::uint64_t image_size = 0;
  std::uint32_t image_crc = 0;
  std::string_view image_sha256;
  std::optional<std::string_view> image_key_id;
  HistoryResult result = HistoryResult::other;
  std::string_view result_text;  // as written, also for a name this release does not know
  HistoryReason reason = HistoryReason::none;
  std::string_view reason_text;
  std::int64_t attempts = 0;
  bool reboot_asked = false;
  std::optional<bool> reboot_confirmed;
  std::optional<bool> reboot_sent;
  std::optional<std::string_view> run;
  std::optional<std::int64_t> wave;
  std::optional<std::string_view> verdict;
  std::optional<std::string_view> phase;
  // The site the record came from, in a fleet's history merged from many
  // (the role writes it); nothing in a site's own.
  std::optional<std::string_view> site;

  // Whether the device did all that was asked: its verdict where the record
  // has one, else its success and, where that was checked, its return.
  bool succeeded() const {
    if (verdict) return *verdict == "succeeded";
    return result == HistoryResult::success && reboot_confirmed != false;
  }

  // An entry of its own (for a result or reason this release does not know:
  // other, and their texts are lost).
  HistoryEntry to_entry() const;
};

}  // namespace site
