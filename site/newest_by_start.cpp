#include "site/newest_by_start.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace site {
namespace {

// A record that arrived before its turn, with its texts of its own.
class HeldRecord {
 public:
  explicit HeldRecord(const HistoryRecord& r)
      : record_(r),
        line_(r.line),
        program_(r.program),
        ip_(r.ip),
        id_(r.id.value_or("")),
        mac_(r.mac.value_or("")),
        image_name_(r.image_name),
        image_sha256_(r.image_sha256),
        image_key_id_(r.image_key_id.value_or("")),
        result_text_(r.result_text),
        reason_text_(r.reason_text),
        run_(r.run.value_or("")),
        verdict_(r.verdict.value_or("")),
        phase_(r.phase.value_or("")),
        site_(r.site.value_or("")) {}

  HeldRecord(const HeldRecord&) = delete;
  HeldRecord& operator=(const HeldRecord&) = delete;

  // The record, its views pointing into this one's texts.
  HistoryRecord view() const {
    HistoryRecord r = record_;
    r.line = line_;
    r.program = program_;
    r.ip = ip_;
    if (r.id) r.id = id_;
    if (r.mac) r.mac = mac_;
    r.image_name = image_name_;
    r.image_sha256 = image_sha256_;
    if (r.image_key_id) r.image_key_id = image_key_id_;
    r.result_text = result_text_;
    r.reason_text = reason_text_;
    if (r.run) r.run = run_;
    if (r.verdict) r.verdict = verdict_;
    if (r.phase) r.phase = phase_;
    if (r.site) r.site = site_;
    return r;
  }

 private:
  HistoryRecord record_;  // its numbers, and which optional texts it has
  // Every text the record has (a view left behind would point into the
  // reader's block, which holds other lines by the time this one's turn comes).
  std::string line_, program_, ip_, id_, mac_, image_name_, image_sha256_, image_key_id_, result_text_,
      reason_text_, run_, verdict_, phase_, site_;
};

}  // namespace

HistoryRead read_newest_by_start(HistoryFile& file, const std::function<bool(const HistoryRecord&)>& wanted,
                                 const HistoryVisitor& visit) {
  // Whether the wanted records are in order already, as a journal one
  // computer appends mostly is: then the second pass hands them over as it
  // meets them, and memory stays flat.
  bool in_order = true;
  std::optional<UtcTime> later;
  HistoryRead read = file.read_newest_first([&](const HistoryRecord& r) {
    if (!wanted(r)) return true;
    if (later && r.start > *later) {
      in_order = false;
      return false;
    }
    later = r.start;
    return true;
  });
  if (!read.ok()) return read;
  if (in_order) {
    return file.read_newest_first([&](const HistoryRecord& r) { return !wanted(r) || visit(r); });
  }

  // The start of each wanted record, in the order the reader meets them.
  std::vector<UtcTime> starts;
  read = file.read_newest_first([&](const HistoryRecord& r) {
    if (wanted(r)) starts.push_back(r.start);
    return true;
  });
  if (!read.ok()) return read;

  // Each record's turn: by start, newest first; the later line first among equals.
  std::vector<std::uint32_t> by_turn(starts.size());
  std::iota(by_turn.begin(), by_turn.end(), 0u);
  std::stable_sort(by_turn.begin(), by_turn.end(),
                   [&starts](std::uint32_t a, std::uint32_t b) { return starts[a] > starts[b]; });
  std::vector<std::uint32_t> turn(starts.size());
  for (std::uint32_t t = 0; t < by_turn.size(); ++t) turn[by_turn[t]] = t;
  starts = {};

  std::uint32_t met = 0, next = 0;
  std::map<std::uint32_t, HeldRecord> waiting;
  return file.read_newest_first([&](const HistoryRecord& r) {
    if (!wanted(r)) return true;
    // Both passes read the same bytes (open() fixed where they end).
    if (met >= turn.size()) return false;
    const std::uint32_t mine = turn[met++];
    if (mine != next) {
      waiting.emplace(std::piecewise_construct, std::forward_as_tuple(mine), std::forward_as_tuple(r));
      return true;
    }
    if (!visit(r)) return false;
    ++next;
    for (auto at = waiting.begin(); at != waiting.end() && at->first == next; at = waiting.erase(at), ++next) {
      if (!visit(at->second.view())) return false;
    }
    return true;
  });
}

}  // namespace site
