#pragma once
// What the history's tests share: entries made in a line, a journal in a
// folder of its own, and reading a whole journal back.

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "site/history_entry.h"
#include "site/history_line.h"
#include "site/history_reader.h"
#include "tests/support/temp_dir.h"

namespace history_test {

using site::HistoryEntry;

// Hex digits that stand for an image: "a" -> "aaaa...a" (64).
inline std::string sha(char digit) { return std::string(64, digit); }

inline site::UtcTime at(const char* text) { return *site::parse_utc(text).time; }

struct Made {
  std::string ip = "10.0.0.5";
  std::optional<std::string> id = "dev-5";
  std::optional<std::string> mac = "02:6b:00:00:00:05";
  std::string sha256 = sha('a');
  site::HistoryResult result = site::HistoryResult::success;
  site::HistoryReason reason = site::HistoryReason::none;
  const char* start = "2026-12-15T20:07:05.123Z";
};

inline HistoryEntry entry(const Made& m) {
  HistoryEntry e;
  e.program = "ketra";
  e.start = at(m.start);
  e.end = e.start + std::chrono::milliseconds(4250);
  e.duration_s = 4.25;
  e.ip = m.ip;
  e.id = m.id;
  e.mac = m.mac;
  e.image = {"fw.img", 204800, 0x12345678, m.sha256, std::nullopt};
  e.result = m.result;
  e.reason = m.reason;
  e.attempts = 1;
  return e;
}

inline void append_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

// A journal file in a folder of its own.
class Journal {
 public:
  const std::string& path() const { return path_; }
  void add(const HistoryEntry& e) const { append_text(path_, site::history_line(e)); }
  void add_text(const std::string& text) const { append_text(path_, text); }

 private:
  test_support::TempDir dir_{"ketra-history"};
  std::string path_ = dir_.path("history.jsonl");
};

struct ReadBack {
  std::vector<std::string> lines;  // as handed over, newest first
  std::vector<HistoryEntry> entries;
  site::HistoryRead read;
  int open_error = 0;
};

inline ReadBack read_all(const std::string& path, std::size_t block = site::HistoryFile::DEFAULT_BLOCK,
                         std::size_t longest = site::HistoryFile::LONGEST_LINE) {
  ReadBack back;
  site::HistoryFile file(path, block, longest);
  if ((back.open_error = file.open()) != 0) return back;
  back.read = file.read_newest_first([&](const site::HistoryRecord& r) {
    back.lines.emplace_back(r.line);
    back.entries.push_back(r.to_entry());
    return true;
  });
  return back;
}

}  // namespace history_test
