// The upgrade history as ketra history and --skip-done read it: any bytes in
// the journal's place, read backwards in blocks of any size, give records and
// counts of skipped lines, never a crash; the same bytes read in blocks of
// another size give the same; listed by start, they are the same records,
// newest start first. The first input byte chooses the small block.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "site/history_line.h"
#include "site/history_reader.h"
#include "site/newest_by_start.h"

namespace {

struct Seen {
  std::vector<std::string> lines;
  site::HistoryReadCounts counts;
};

Seen read_all(const std::string& path, std::size_t block) {
  site::HistoryFile file(path, block, 4096);
  Seen seen;
  if (file.open() != 0) std::abort();
  const site::HistoryRead read = file.read_newest_first([&](const site::HistoryRecord& record) {
    // Whatever a record holds can be written back as a line.
    seen.lines.push_back(site::history_line(record.to_entry()));
    return true;
  });
  if (!read.ok()) std::abort();
  seen.counts = read.counts;
  return seen;
}

// The records by start, newest first; aborts when their starts are not.
std::vector<std::string> read_by_start(const std::string& path, std::size_t block) {
  site::HistoryFile file(path, block, 4096);
  if (file.open() != 0) std::abort();
  std::vector<std::string> lines;
  std::optional<site::UtcTime> later;
  const site::HistoryRead read = site::read_newest_by_start(
      file, [](const site::HistoryRecord&) { return true; },
      [&](const site::HistoryRecord& record) {
        if (later && record.start > *later) std::abort();
        later = record.start;
        lines.push_back(site::history_line(record.to_entry()));
        return true;
      });
  if (!read.ok()) std::abort();
  return lines;
}

// One real file for every input: the reader never opens a path through a
// link, so the /proc/self/fd/N of a memfd would be refused.
struct Journal {
  Journal() {
    const char* tmp = std::getenv("TMPDIR");
    path = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-history-XXXXXX";
    fd = ::mkstemp(path.data());
    if (fd < 0) std::abort();
  }
  ~Journal() {
    ::close(fd);
    ::unlink(path.c_str());
  }
  std::string path;
  int fd = -1;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Journal journal;
  if (size == 0) return 0;
  const std::size_t block = 16 + data[0] % 200;
  if (::ftruncate(journal.fd, 0) != 0 ||
      ::pwrite(journal.fd, data + 1, size - 1, 0) != static_cast<ssize_t>(size - 1)) {
    return 0;
  }
  const Seen small = read_all(journal.path, block);
  const Seen large = read_all(journal.path, 1 << 16);
  if (small.lines != large.lines || small.counts.records != large.counts.records ||
      small.counts.skipped() != large.counts.skipped()) {
    std::abort();
  }
  std::vector<std::string> by_start = read_by_start(journal.path, block);
  std::vector<std::string> newest_line_first = small.lines;
  std::sort(by_start.begin(), by_start.end());
  std::sort(newest_line_first.begin(), newest_line_first.end());
  if (by_start != newest_line_first) std::abort();
  return 0;
}
