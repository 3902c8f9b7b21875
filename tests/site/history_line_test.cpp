// An entry as a line of the journal, and what a reader makes of lines written
// by this release, by hand, or by a later release.
#include <gtest/gtest.h>

#include "tests/support/history_kit.h"

namespace {

using namespace history_test;
using site::HistoryReason;
using site::HistoryResult;

// Compares field by field, so that a failure names the field and the remaining ones are still
// checked. A field added to HistoryEntry has to be added here too, or the round trip below passes
// without looking at it.
void expect_same(const HistoryEntry& a, const HistoryEntry& b) {
  EXPECT_EQ(a.program, b.program);
  EXPECT_EQ(a.start, b.start);
  EXPECT_EQ(a.end, b.end);
  EXPECT_DOUBLE_EQ(a.duration_s, b.duration_s);
  EXPECT_EQ(a.ip, b.ip);
  EXPECT_EQ(a.id, b.id);
  EXPECT_EQ(a.mac, b.mac);
  EXPECT_EQ(a.image.name, b.image.name);
  EXPECT_EQ(a.image.size, b.image.size);
  EXPECT_EQ(a.image.image_crc, b.image.image_crc);
  EXPECT_EQ(a.image.sha256, b.image.sha256);
  EXPECT_EQ(a.image.key_id, b.image.key_id);
  EXPECT_EQ(a.result, b.result);
  EXPECT_EQ(a.reason, b.reason);
  EXPECT_EQ(a.attempts, b.attempts);
  EXPECT_EQ(a.reboot_asked, b.reboot_asked);
  EXPECT_EQ(a.reboot_confirmed, b.reboot_confirmed);
  EXPECT_EQ(a.run, b.run);
  EXPECT_EQ(a.wave, b.wave);
  EXPECT_EQ(a.verdict, b.verdict);
  EXPECT_EQ(a.phase, b.phase);
  EXPECT_EQ(a.reboot_sent, b.reboot_sent);
}

TEST(HistoryLine, IsOneMinifiedObjectInTheAgreedOrder) {
  // Run, wave, verdict, phase and reboot_sent stay as entry({}) leaves them, and the expected text
  // has no trace of them. A missing key_id, by contrast, is written as null.
  HistoryEntry e = entry({});
  e.attempts = 2;
  e.reboot_asked = true;
  e.reboot_confirmed = true;
  // Compared as exact text, so a changed order, an added space or another number format fails here
  // even if a JSON parser would not mind. The duration agrees with the two times: 09.373 less
  // 05.123 is 4.25 seconds. The newline belongs to the line itself.
  EXPECT_EQ(site::history_line(e),
            R"({"v":1,"program":"ketra","start":"2026-12-15T20:07:05.123Z","end":"2026-12-15T20:07:09.373Z",)"
            R"("duration_s":4.25,"ip":"10.0.0.5","id":"dev-5","mac":"02:6b:00:00:00:05",)"
            R"("image":{"name":"fw.img","size":204800,"image_crc":305419896,"sha256":")" +
                sha('a') +
                R"(","key_id":null},"result":"success","reason":"none","attempts":2,)"
                R"("reboot":{"asked":true,"confirmed":true}})"
                "\n");
}

TEST(HistoryLine, EveryFieldReadsBackAsWritten) {
  Journal journal;
  HistoryEntry full = entry({});
  full.program = "ketra-upgrade-tool";
  full.duration_s = 0.0015;  // kept to the millisecond: 0.002
  full.image.key_id = "0123456789abcdef";
  full.image.size = 5'000'000'000;  // beyond 32 bits
  // The largest value of 32 bits; passing through a signed 32-bit number would turn it negative.
  full.image.image_crc = 0xFFFFFFFF;
  full.attempts = 3;
  full.reboot_asked = true;
  full.reboot_confirmed = false;
  full.run = "0123456789abcdef";
  full.wave = 3;
  full.verdict = "not_back";
  full.phase = "burning";
  full.reboot_sent = true;
  // The opposite of full: no ID, no MAC and none of the optional fields set, so that absent values
  // have to come back as absent, not as empty text or zero.
  HistoryEntry bare = entry({.ip = "10.0.0.6", .id = std::nullopt, .mac = std::nullopt,
                             .result = HistoryResult::unknown, .reason = HistoryReason::silent_after_image});
  HistoryEntry every_reason = bare;
  journal.add(full);
  journal.add(bare);
  // Covers the reasons from 0 up to not_started, so it depends on that one being the last
  // enumerator. A reason placed after it would go untested; one placed before it changes the 15
  // and the 14 used below.
  for (int r = 0; r <= static_cast<int>(HistoryReason::not_started); ++r) {
    every_reason.reason = static_cast<HistoryReason>(r);
    // Pairs the reasons with the result values 0 to 3 in turn: r = 6 gets result 2. The loop that
    // checks must use the same formula.
    every_reason.result = static_cast<HistoryResult>(r % 4);
    journal.add(every_reason);
  }

  const ReadBack back = read_all(journal.path());
  // Two entries written by hand and fifteen from the loop, for r from 0 to 14. Fatal, because the
  // checks below index into the list.
  ASSERT_EQ(back.entries.size(), 2u + 15u);
  EXPECT_EQ(back.read.counts.skipped(), 0u);
  // The expected side takes the rounding of the writer: 0.0015 s is 1.5 ms, stored as 2 ms.
  // Without this line the comparison would fail on a correct journal.
  full.duration_s = 0.002;
  // The reader hands over the newest entry first, so full, written first, comes last, and bare
  // stands just before it.
  expect_same(back.entries.back(), full);
  expect_same(back.entries[back.entries.size() - 2], bare);
  for (int r = 0; r <= static_cast<int>(HistoryReason::not_started); ++r) {
    every_reason.reason = static_cast<HistoryReason>(r);
    every_reason.result = static_cast<HistoryResult>(r % 4);
    // The newest entry has r = 14 and index 0, the oldest of the loop r = 0 and index 14; hence 14
    // - r.
    expect_same(back.entries[14 - r], every_reason);
  }
}

TEST(HistoryLine, BytesFromTheNetworkStayOneValidLine) {
  // A device names itself with whatever bytes it likes: a line break, a
  // quote, invalid UTF-8. The line is still one line of valid JSON.
  Journal journal;
  // The ID mixes bytes that JSON must escape (newline, quotes, backslash) with two that occur
  // nowhere in valid UTF-8. The MAC holds control characters, which are valid UTF-8 but also need
  // escaping in JSON.
  HistoryEntry e = entry({.id = std::string("lamp\n\"1\"\\\xff\xfe"), .mac = std::string("\x01\x02")});
  const std::string line = site::history_line(e);
  // find() gives the first newline; if that is the last character, there is no other one in the
  // line.
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  journal.add(e);
  // A second record shows that the odd one ends where it should: had it spilled over, this line
  // would be lost or counted as skipped.
  journal.add(entry({.ip = "10.0.0.9"}));
  const ReadBack back = read_all(journal.path());
  ASSERT_EQ(back.entries.size(), 2u);
  EXPECT_EQ(back.read.counts.skipped(), 0u);
  // Each of the two invalid bytes comes back as U+FFFD, three bytes in UTF-8. Such an ID therefore
  // does not read back as the device sent it, while the line break, quotes and backslash do.
  EXPECT_EQ(back.entries[1].id, "lamp\n\"1\"\\\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(back.entries[1].mac, std::string("\x01\x02"));
}

TEST(HistoryLine, ReadsLinesOfOtherWritersAndRefusesWhatIsNoRecord) {
  const std::string image = R"("image":{"sha256":")" + sha('b') + R"("})";
  // Start, IP, image hash and result are the fields a record cannot do without; the cases that
  // leave out one of them are refused.
  const std::string minimal = R"({"start":"2026-12-15T20:07:05Z","ip":"10.0.0.7",)" + image + R"(,"result":"failure"})";
  // An unknown word for result or reason, an unknown field and an optional field of the wrong type
  // are all tolerated; a higher version number is not. In the last case the literal is split after
  // \x7f because the E that follows is a hex digit and would become part of the escape.
  const struct {
    const char* name;
    std::string line;
    bool readable;
  } cases[] = {
      {"only what is needed", minimal, true},
      {"fields in another order", R"({"result":"failure",)" + image + R"(,"ip":"10.0.0.7","start":"2026-12-15"})", true},
      {"unknown fields of a later release",
       R"({"v":1,"site":{"name":"Hall","floors":[1,2]},"start":"2026-12-15T20:07:05Z","ip":"10.0.0.7",)" + image +
           R"(,"result":"failure","reason":"brownout","signed_by":null})",
       true},
      {"unknown result", R"({"start":"2026-12-15T20:07:05Z","ip":"10.0.0.7",)" + image + R"(,"result":"paused"})",
       true},
      {"optional fields of the wrong type",
       R"({"start":"2026-12-15T20:07:05Z","end":3,"ip":"10.0.0.7","id":5,"mac":[],)" + image +
           R"(,"result":"failure","attempts":"two","reboot":true})",
       true},
      {"surrounded by spaces and a CR", "  " + minimal + " \r", true},
      {"a later version", R"({"v":2,"start":"2026-12-15T20:07:05Z","ip":"10.0.0.7",)" + image + R"(,"result":"failure"})",
       false},
      {"no start", R"({"ip":"10.0.0.7",)" + image + R"(,"result":"failure"})", false},
      {"start no time", R"({"start":"today","ip":"10.0.0.7",)" + image + R"(,"result":"failure"})", false},
      {"no ip", R"({"start":"2026-12-15T20:07:05Z",)" + image + R"(,"result":"failure"})", false},
      {"no sha256", R"({"start":"2026-12-15T20:07:05Z","ip":"10.0.0.7","image":{"name":"a.img"},"result":"failure"})",
       false},
      {"no result", R"({"start":"2026-12-15T20:07:05Z","ip":"10.0.0.7",)" + image + "}", false},
      {"an array", "[" + minimal + "]", false},
      {"two objects", minimal + minimal, false},
      {"cut short", minimal.substr(0, minimal.size() - 1), false},
      {"invalid UTF-8", R"({"start":"2026-12-15T20:07:05Z","ip":"10.0.0.7",)" + image +
                            R"(,"result":"failure","id":"\xC3"})",
       false},
      {"garbage", "\x7f" "ELF\x02\x01", false},
  };
  for (const auto& c : cases) {
    Journal journal;
    // The newline makes each case a finished line, so even the one cut short counts as unreadable
    // and not as half-written.
    journal.add_text(c.line + "\n");
    const ReadBack back = read_all(journal.path());
    EXPECT_EQ(back.entries.size(), c.readable ? 1u : 0u) << c.name;
    EXPECT_EQ(back.read.counts.unreadable, c.readable ? 0u : 1u) << c.name;
    if (c.readable) {
      // The leading spaces and the CR are kept in the text handed over, although the parser passes
      // over them. at() throws if there is no line, since the EXPECT on the size above does not
      // end the test.
      EXPECT_EQ(back.lines.at(0), c.line) << c.name;  // as it stands in the file
    }
  }
}

TEST(HistoryLine, MissingAndUnknownFieldsReadAsNeutralValues) {
  Journal journal;
  journal.add_text(R"({"start":"2026-12-15T20:07:05Z","ip":"10.0.0.7","image":{"sha256":")" + sha('b') +
                   R"("},"result":"paused","reason":"brownout"})" "\n");
  site::HistoryFile file(journal.path());
  ASSERT_EQ(file.open(), 0);
  int seen = 0;
  // Reads the records directly, because the texts checked here, result_text and reason_text, are
  // fields of HistoryRecord.
  file.read_newest_first([&](const site::HistoryRecord& r) {
    ++seen;
    EXPECT_EQ(r.result, HistoryResult::other);
    // The enum can say no more than other, so the word itself is kept beside it for whoever shows
    // the record.
    EXPECT_EQ(r.result_text, "paused");
    EXPECT_EQ(r.reason, HistoryReason::other);
    EXPECT_EQ(r.reason_text, "brownout");
    // Without an end the start is used, so the record reads as an attempt that took no time.
    EXPECT_EQ(r.end, r.start);
    EXPECT_FALSE(r.id);
    EXPECT_FALSE(r.mac);
    EXPECT_EQ(r.image_name, "");
    EXPECT_EQ(r.attempts, 0);
    EXPECT_FALSE(r.reboot_asked);
    EXPECT_FALSE(r.reboot_confirmed);
    return true;
  });
  // The expectations sit inside the callback and would pass unseen if it were not called; this
  // count rules that out.
  EXPECT_EQ(seen, 1);
}

}  // namespace
