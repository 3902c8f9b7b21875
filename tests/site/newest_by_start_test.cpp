// Listing by start: lines appended as attempts end, or merged from several
// sites, come out newest start first, with their texts whole, whatever the
// block size; a history already in order is read as it stands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "site/newest_by_start.h"
#include "tests/support/history_kit.h"

namespace {

using namespace history_test;
using site::HistoryRecord;

TEST(NewestByStart, ListsByStartNewestFirstWithTheirTextsWhole) {
  const struct {
    const char* name;
    std::vector<const char*> starts;  // in the order of the lines
    std::vector<int> listed;          // the lines, by index, as listed
  } cases[] = {
      {"in order already", {"2026-12-01T10:00:00.000Z", "2026-12-01T10:00:01.000Z", "2026-12-01T10:00:02.000Z"},
       {2, 1, 0}},
      // A long attempt started first and ended last: its line came last.
      {"one that took long",
       {"2026-12-01T10:00:01.000Z", "2026-12-01T10:00:02.000Z", "2026-12-01T10:00:00.000Z"},
       {1, 0, 2}},
      // Two sites one after the other: wholly out of order.
      {"two sites merged",
       {"2026-12-01T10:00:00.000Z", "2026-12-01T10:00:02.000Z", "2026-12-01T10:00:01.000Z",
        "2026-12-01T10:00:03.000Z"},
       {3, 1, 2, 0}},
      {"equal starts: the later line first",
       {"2026-12-01T10:00:05.000Z", "2026-12-01T10:00:00.000Z", "2026-12-01T10:00:05.000Z"},
       {2, 0, 1}},
  };
  for (const auto& c : cases) {
    Journal journal;
    for (std::size_t i = 0; i < c.starts.size(); ++i) {
      HistoryEntry e = entry({.ip = "10.0.0." + std::to_string(i), .start = c.starts[i]});
      e.id = "dev-" + std::to_string(i) + std::string(i * 50, 'x');
      e.run = "run-" + std::to_string(i);
      e.verdict = "verdict-" + std::to_string(i);
      e.phase = "phase-" + std::to_string(i);
      // As the role's fleet history has it: the site each record came from.
      std::string line = site::history_line(e);
      line.insert(line.size() - 2, ",\"site\":\"site-" + std::to_string(i) + "\"");
      journal.add_text(line);
    }
    for (const std::size_t block : {std::size_t{64}, site::HistoryFile::DEFAULT_BLOCK}) {
      SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(block));
      site::HistoryFile file(journal.path(), block);
      ASSERT_EQ(file.open(), 0);
      std::vector<int> listed;
      const site::HistoryRead read = site::read_newest_by_start(
          file, [](const HistoryRecord&) { return true; },
          [&](const HistoryRecord& r) {
            const int i = std::stoi(std::string(r.ip.substr(r.ip.rfind('.') + 1)));
            listed.push_back(i);
            // A record that waited for its turn has its texts whole.
            EXPECT_EQ(r.id.value_or(""), "dev-" + std::to_string(i) + std::string(static_cast<std::size_t>(i) * 50, 'x'));
            EXPECT_EQ(r.run.value_or(""), "run-" + std::to_string(i));
            EXPECT_EQ(r.verdict.value_or(""), "verdict-" + std::to_string(i));
            EXPECT_EQ(r.phase.value_or(""), "phase-" + std::to_string(i));
            EXPECT_EQ(r.site.value_or(""), "site-" + std::to_string(i));
            EXPECT_NE(r.line.find("\"run-" + std::to_string(i) + "\""), std::string_view::npos);
            return true;
          });
      EXPECT_TRUE(read.ok());
      EXPECT_EQ(listed, c.listed);
    }
  }
}

TEST(NewestByStart, OnlyWhatIsWantedAndStopsWhenAsked) {
  Journal journal;
  const char* starts[] = {"2026-12-01T10:00:03.000Z", "2026-12-01T10:00:01.000Z", "2026-12-01T10:00:02.000Z",
                          "2026-12-01T10:00:00.000Z"};
  for (int i = 0; i < 4; ++i) journal.add(entry({.ip = "10.0.0." + std::to_string(i), .start = starts[i]}));
  site::HistoryFile file(journal.path());
  ASSERT_EQ(file.open(), 0);
  std::vector<std::string> listed;
  const site::HistoryRead read = site::read_newest_by_start(
      file, [](const HistoryRecord& r) { return r.ip != "10.0.0.0"; },
      [&](const HistoryRecord& r) {
        listed.emplace_back(r.ip);
        return listed.size() < 2;
      });
  EXPECT_TRUE(read.stopped);
  EXPECT_EQ(listed, (std::vector<std::string>{"10.0.0.2", "10.0.0.1"}));
}

}  // namespace
