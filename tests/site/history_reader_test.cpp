// Reading the journal backwards in blocks: every whole line once, newest
// first, whatever the block size; damaged lines counted, never fatal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "site/history_filter.h"
#include "site/journal_refusal.h"
#include "tests/support/history_kit.h"

namespace {

using namespace history_test;
using site::HistoryFile;

// Lines of different lengths, so that block edges fall everywhere in them.
std::vector<HistoryEntry> varied_entries(int count) {
  std::vector<HistoryEntry> entries;
  for (int i = 0; i < count; ++i) {
    HistoryEntry e = entry({.ip = "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250)});
    // Adds 0 to 299 letters in an uneven sequence: 37 for i = 1, 296 for i = 8, and 33 for i = 9,
    // where 333 wraps around.
    e.id = "dev-" + std::string(static_cast<std::size_t>(i * 37 % 300), 'x');
    entries.push_back(e);
  }
  return entries;
}

TEST(HistoryReader, HandsOverEveryLineNewestFirstWhateverTheBlockSize) {
  Journal journal;
  const std::vector<HistoryEntry> written = varied_entries(60);
  for (const HistoryEntry& e : written) journal.add(e);

  // Smaller than a line, about a line, several lines, larger than the file.
  for (const std::size_t block : {std::size_t{1}, std::size_t{97}, std::size_t{400}, std::size_t{4096},
                                  HistoryFile::DEFAULT_BLOCK}) {
    const ReadBack back = read_all(journal.path(), block);
    // Fatal, because the loop below indexes the entries by the number written; with fewer of them
    // it would read past the end.
    ASSERT_EQ(back.entries.size(), written.size()) << "block " << block;
    EXPECT_EQ(back.read.counts.records, written.size()) << "block " << block;
    EXPECT_EQ(back.read.counts.skipped(), 0u) << "block " << block;
    for (std::size_t i = 0; i < written.size(); ++i) {
      // Entry 0 of the reading is the last one written: for 60 entries, i = 0 is compared with
      // written[59] and i = 59 with written[0].
      EXPECT_EQ(back.entries[i].ip, written[written.size() - 1 - i].ip) << "block " << block;
      // The long ID is what gets split between blocks at the small sizes, so pieces joined in the
      // wrong order, or lost, show here.
      EXPECT_EQ(back.entries[i].id, written[written.size() - 1 - i].id) << "block " << block;
    }
  }
}

TEST(HistoryReader, SkipsDamagedLinesAndCountsThem) {
  const std::string good_a = site::history_line(entry({.ip = "10.0.0.1"}));
  const std::string good_b = site::history_line(entry({.ip = "10.0.0.2"}));
  // The newline decides which count a damaged line goes to. Without one, the end of the file is
  // half-written, even if its JSON is complete; with one, a line that does not parse is
  // unreadable. Blank lines go to neither count.
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> ips;  // newest first
    std::uint64_t unreadable, half_written;
  } cases[] = {
      {"whole lines", good_a + good_b, {"10.0.0.2", "10.0.0.1"}, 0, 0},
      {"last line cut by a power cut", good_a + good_b.substr(0, 50), {"10.0.0.1"}, 0, 1},
      {"last line whole but without its newline", good_a + good_b.substr(0, good_b.size() - 1), {"10.0.0.1"}, 0, 1},
      {"only a cut line", good_a.substr(0, 10), {}, 0, 1},
      {"garbage between", good_a + "}{ not json\n" + good_b, {"10.0.0.2", "10.0.0.1"}, 1, 0},
      {"a cut line closed by the next writer", good_a.substr(0, 30) + "\n" + good_b, {"10.0.0.2"}, 1, 0},
      {"NUL bytes of a lost block", good_a + std::string(300, '\0') + "\n" + good_b, {"10.0.0.2", "10.0.0.1"}, 1, 0},
      {"blank lines are no damage", "\n" + good_a + "\n\n" + good_b + "\n", {"10.0.0.2", "10.0.0.1"}, 0, 0},
      {"garbage and a cut line", "garbage\n" + good_a + "{\"v\":1,\"st", {"10.0.0.1"}, 1, 1},
  };
  for (const auto& c : cases) {
    // With blocks of 7 bytes even the shortest cut line, of 10 bytes, crosses a block edge; with
    // the default size these short journals are read in one piece. Both have to give the same
    // records and the same counts.
    for (const std::size_t block : {std::size_t{7}, HistoryFile::DEFAULT_BLOCK}) {
      Journal journal;
      journal.add_text(c.text);
      const ReadBack back = read_all(journal.path(), block);
      std::vector<std::string> ips;
      for (const HistoryEntry& e : back.entries) ips.push_back(e.ip);
      // Damage is reported through the counts alone; ok() would turn false for a failure of the
      // reading itself.
      EXPECT_TRUE(back.read.ok()) << c.name;
      EXPECT_EQ(ips, c.ips) << c.name << ", block " << block;
      EXPECT_EQ(back.read.counts.unreadable, c.unreadable) << c.name << ", block " << block;
      EXPECT_EQ(back.read.counts.half_written, c.half_written) << c.name << ", block " << block;
    }
  }
}

TEST(HistoryReader, ALineLongerThanAllowedIsCountedWithoutBeingHeld) {
  Journal journal;
  journal.add(entry({.ip = "10.0.0.1"}));
  // With its opening this line has 10,007 bytes, far over the limit of 1024 passed below. The
  // record before it must still be found, so the reader has to go on looking for the start of the
  // line after giving up its content.
  journal.add_text("{\"v\":1," + std::string(10'000, 'x') + "\n");
  journal.add(entry({.ip = "10.0.0.2"}));
  // Over the limit as well, but without a newline, so it goes to half_written and not to
  // unreadable.
  journal.add_text(std::string(5'000, 'y'));  // and one cut short at the end
  // Both sizes are below the limit, so a line passes it only as blocks add up: in the second block
  // of 1000 bytes, or after sixteen of 64.
  for (const std::size_t block : {std::size_t{64}, std::size_t{1000}}) {
    const ReadBack back = read_all(journal.path(), block, 1024);
    ASSERT_EQ(back.entries.size(), 2u) << "block " << block;
    EXPECT_EQ(back.entries[0].ip, "10.0.0.2");
    EXPECT_EQ(back.entries[1].ip, "10.0.0.1");
    EXPECT_EQ(back.read.counts.unreadable, 1u) << "block " << block;
    EXPECT_EQ(back.read.counts.half_written, 1u) << "block " << block;
  }
}

TEST(HistoryReader, StopsWhenAskedAndReadsTheSameBytesAgain) {
  Journal journal;
  for (int i = 1; i <= 5; ++i) journal.add(entry({.ip = "10.0.0." + std::to_string(i)}));
  // Blocks of 100 bytes are shorter than one record's line, so the first reading stops with most
  // of the file still unread.
  HistoryFile file(journal.path(), 100);
  ASSERT_EQ(file.open(), 0);
  std::vector<std::string> seen;
  const site::HistoryRead first = file.read_newest_first([&](const site::HistoryRecord& r) {
    seen.emplace_back(r.ip);
    // Returning false ends the reading after the record just handed over: the first call gives 1 <
    // 2 and goes on, the second gives 2 < 2 and stops. The second record is thus still seen.
    return seen.size() < 2;
  });
  EXPECT_TRUE(first.stopped);
  EXPECT_EQ(seen, (std::vector<std::string>{"10.0.0.5", "10.0.0.4"}));

  // Lines added after open() are not part of this reading.
  journal.add(entry({.ip = "10.0.0.6"}));
  seen.clear();
  // The same open file is read once more and has to begin at the end again, not where the first
  // reading stopped.
  const site::HistoryRead second = file.read_newest_first([&](const site::HistoryRecord& r) {
    seen.emplace_back(r.ip);
    return true;
  });
  EXPECT_FALSE(second.stopped);
  // Five and not six: the end of the journal is fixed by open(), so two readings of one file agree
  // even while others append.
  EXPECT_EQ(second.counts.records, 5u);
  EXPECT_EQ(seen.front(), "10.0.0.5");
}

TEST(HistoryReader, AMissingJournalIsEmptyAndOneThatIsNoFileIsAnError) {
  test_support::TempDir dir;
  const ReadBack missing = read_all(dir.path("history.jsonl"));
  // A journal nobody has written yet is no error, so callers need no special case for a first run.
  EXPECT_EQ(missing.open_error, 0);
  EXPECT_TRUE(missing.read.ok());
  EXPECT_TRUE(missing.entries.empty());

  Journal empty;
  empty.add_text("");
  EXPECT_TRUE(read_all(empty.path()).entries.empty());

  EXPECT_EQ(read_all(dir.path()).open_error, EISDIR);
  // A plain open of a FIFO for reading waits for a writer, and none comes here. A reader that
  // opened it so would hang instead of returning the refusal.
  ASSERT_EQ(::mkfifo(dir.path("fifo").c_str(), 0600), 0);
  EXPECT_EQ(read_all(dir.path("fifo")).open_error, site::JOURNAL_NOT_REGULAR);
  // Read as it is written: never through a link, even to a good journal.
  ASSERT_EQ(::symlink(empty.path().c_str(), dir.path("link").c_str()), 0);
  // The target is the empty journal that was read without complaint above, so the link alone is
  // the reason for this error.
  EXPECT_EQ(read_all(dir.path("link")).open_error, site::JOURNAL_IS_SYMLINK);
}

TEST(HistoryFilter, TakesRecordsByDeviceImageAndStart) {
  Journal journal;
  // Starts one millisecond before midnight UTC of 15 December and the next record exactly at
  // midnight, so the two mark both sides of the limit in the "since a day" case.
  journal.add(entry({.ip = "10.0.0.1", .id = "lamp-1", .mac = "02:00:00:00:00:01", .sha256 = sha('a'),
                     .start = "2026-12-14T23:59:59.999Z"}));
  journal.add(entry({.ip = "10.0.0.2", .id = "lamp-2", .mac = "02:00:00:00:00:02", .sha256 = sha('b'),
                     .start = "2026-12-15T00:00:00.000Z"}));
  journal.add(entry({.ip = "10.0.0.3", .id = std::nullopt, .mac = std::nullopt, .sha256 = sha('a'),
                     .start = "2026-12-16T08:00:00.000Z"}));
  // A field left out of the filter does not restrict anything, and those given must all match. The
  // device text is compared with IP, ID and MAC in turn, as a whole; the image hash is compared
  // without regard to capitals.
  const struct {
    const char* name;
    site::HistoryFilter filter;
    std::vector<std::string> ips;
  } cases[] = {
      {"everything", {}, {"10.0.0.3", "10.0.0.2", "10.0.0.1"}},
      {"by IP", {.device = "10.0.0.2"}, {"10.0.0.2"}},
      {"by ID", {.device = "lamp-1"}, {"10.0.0.1"}},
      {"by MAC", {.device = "02:00:00:00:00:02"}, {"10.0.0.2"}},
      {"exactly, not a part", {.device = "lamp"}, {}},
      {"exactly, not another case", {.device = "02:00:00:00:00:0A"}, {}},
      {"by image", {.image_sha256 = sha('a')}, {"10.0.0.3", "10.0.0.1"}},
      {"by image, hex in capitals", {.image_sha256 = sha('B')}, {"10.0.0.2"}},
      {"since a day: its midnight counts", {.since = at("2026-12-15")}, {"10.0.0.3", "10.0.0.2"}},
      {"since a time after all", {.since = at("2026-12-16T08:00:00.001Z")}, {}},
      {"all together", {.device = "10.0.0.3", .image_sha256 = sha('a'), .since = at("2026-12-15")}, {"10.0.0.3"}},
  };
  for (const auto& c : cases) {
    site::HistoryFile file(journal.path());
    ASSERT_EQ(file.open(), 0);
    std::vector<std::string> ips;
    file.read_newest_first([&](const site::HistoryRecord& r) {
      // A record that does not match is passed over but the callback still returns true: false
      // would end the reading and hide older matches.
      if (c.filter.matches(r)) ips.emplace_back(r.ip);
      return true;
    });
    EXPECT_EQ(ips, c.ips) << c.name;
  }
}

}  // namespace
