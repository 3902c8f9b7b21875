#pragma once
// Which records a listing of the history shows.

#include <optional>
#include <string>

#include "site/history_record.h"
#include "site/utc_time.h"

namespace site {

struct HistoryFilter {
  std::optional<std::string> device{};        // the record's ID, IP or MAC, byte for byte
  std::optional<std::string> image_sha256{};  // hex digits, in either case
  std::optional<UtcTime> since{};             // started at or after
  std::optional<std::string> run{};           // part of this run, byte for byte
  std::optional<std::string> site{};          // from this site of a fleet's history, byte for byte

  bool matches(const HistoryRecord& record) const;
};

}  // namespace site
