#pragma once
// Reading the journal newest first with flat memory: the file is read
// backwards in blocks and each whole line is parsed on its own (simdjson), in
// place, so memory stays that of a block and the longest line, whether the
// journal holds ten lines or ten million.
//
// What a line must hold: a JSON object with "start" (a UTC time), "ip",
// "image" with "sha256", and "result" as strings. Everything else may be
// missing (it reads as empty, 0, false or nothing) and fields it does not know
// are passed over, so journals of later releases read too; a "v" other than 1
// marks a line this release cannot read. Lines that do not qualify, and a last
// line without its '\n' (cut short by a power cut or a crash), are skipped and
// counted; the caller decides what to say.
//
//   HistoryFile file(default_journal_path());
//   if (const int error = file.open()) ...;          // a missing file is an empty history
//   const HistoryRead read = file.read_newest_first([&](const HistoryRecord& r) {
//     ...;
//     return true;                                    // false: stop here
//   });

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "site/history_record.h"
#include "platform/unique_fd.h"

namespace site {

struct HistoryReadCounts {
  std::uint64_t records = 0;       // lines read as records
  std::uint64_t unreadable = 0;    // whole lines that are no record (blank lines are not counted)
  std::uint64_t half_written = 0;  // a last line without '\n': 0 or 1

  std::uint64_t skipped() const { return unreadable + half_written; }
};

struct HistoryRead {
  int error = 0;         // errno when the file could not be read to its start
  bool stopped = false;  // the visitor asked to stop
  HistoryReadCounts counts;

  bool ok() const { return error == 0; }
};

using HistoryVisitor = std::function<bool(const HistoryRecord&)>;

class HistoryFile {
 public:
  // Large enough that reads are few, small enough to stay in the cache.
  static constexpr std::size_t DEFAULT_BLOCK = std::size_t{1} << 20;
  // A longer line is no record (one line is a few hundred bytes); it is
  // counted without being held.
  static constexpr std::size_t LONGEST_LINE = std::size_t{1} << 20;

  explicit HistoryFile(std::string path, std::size_t block = DEFAULT_BLOCK,
                       std::size_t longest_line = LONGEST_LINE);
  ~HistoryFile();
  HistoryFile(const HistoryFile&) = delete;
  HistoryFile& operator=(const HistoryFile&) = delete;

  // Opens the file and notes where it ends now, between two whole lines
  // (writers hold a lock while they write a line): 0, or the errno (EISDIR
  // for a folder, EINVAL for something that is no regular file). A missing
  // file is an empty history: 0, and nothing to read.
  int open();
  const std::string& path() const { return path_; }
  // The bytes open() saw; reads never go past them.
  std::uint64_t size() const { return size_; }

  // Hands each record to visit, newest (last in the file) first, until visit
  // returns false. May be called again: every call reads the same bytes.
  HistoryRead read_newest_first(const HistoryVisitor& visit);

 private:
  struct Parser;
  const std::string path_;
  const std::size_t block_;
  const std::size_t longest_line_;
  platform::UniqueFd fd_;
  std::uint64_t size_ = 0;
  std::unique_ptr<Parser> parser_;
};

}  // namespace site
