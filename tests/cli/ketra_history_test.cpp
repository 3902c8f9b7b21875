// `ketra history`, run as the real binary over journals written here: what it
// lists and in which order, its filters, damaged lines, and its refusals.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <variant>
#include <nlohmann/json.hpp>

#include "cli/text/printable.h"
#include "site/history_line.h"
#include "fleet/history_entries.h"
#include "tests/cli/ketra_fixture.h"
#include "tests/support/image_file.h"
#include "tests/support/test_network.h"
#include "upgrade/image.h"

namespace {

using cli_test::run_ketra;
using site::HistoryEntry;
using site::HistoryReason;
using site::HistoryResult;

// Builds a complete record from the few values a test cares about. The address must end in a
// digit, since that digit also completes the MAC.
HistoryEntry entry(const std::string& ip, std::optional<std::string> id, const char* start,
                   HistoryResult result = HistoryResult::success, HistoryReason reason = HistoryReason::none) {
  HistoryEntry e;
  e.program = "ketra";
  // The parse result is dereferenced unchecked, so start must be a text that parse_utc accepts.
  e.start = *site::parse_utc(start).time;
  e.end = e.start + std::chrono::seconds(4);
  e.duration_s = 4.0;
  e.ip = ip;
  e.id = std::move(id);
  if (e.id) e.mac = std::string("02:00:00:00:00:0") + ip.back();
  e.image = {"fw.img", 204800, 0x12345678, std::string(64, '0'), std::nullopt};
  e.result = result;
  e.reason = reason;
  e.attempts = 1;
  return e;
}

// Each test has a state folder of its own, given to ketra in XDG_STATE_HOME.
class KetraHistory : public testing::Test {
 protected:
  // The fixture's folder is a member, so it exists before this runs. The final 1 lets the call
  // replace the value an earlier test in this process left behind.
  void SetUp() override { ASSERT_EQ(::setenv("XDG_STATE_HOME", state_.path().c_str(), 1), 0); }

  // Has to be the place ketra looks in by default under XDG_STATE_HOME, because most tests here
  // run it without naming a journal.
  std::string journal() const { return state_.path("ketra/history.jsonl"); }
  void add(const HistoryEntry& e) const { add_text(site::history_line(e)); }
  // Appends the bytes as given, so the caller supplies the newline and can write damaged lines
  // too. Calls made in start order give a journal with the oldest record first. The stream is a
  // temporary, closed at the end of its statement, so the text is in the file before ketra is
  // started.
  void add_text(const std::string& text) const {
    std::filesystem::create_directories(state_.path("ketra"));
    std::ofstream(journal(), std::ios::binary | std::ios::app) << text;
  }

  cli_test::TempDir state_;
};

// Reduces a JSON listing to its addresses in listed order, so one comparison checks both which
// records came out and their order. A record without "ip" makes at() throw, which fails the test.
std::vector<std::string> ips_in(const nlohmann::json& list) {
  std::vector<std::string> ips;
  for (const auto& record : list) ips.push_back(record.at("ip"));
  return ips;
}

// Writes five lines, of which three can be read: the plain text and the cut record must be skipped
// and counted without turning the run into a failure.
TEST_F(KetraHistory, JsonListsTheRecordsNewestFirstAsTheyStandInTheJournal) {
  add(entry("10.0.0.1", "lamp-1", "2026-12-01T10:00:00Z"));
  add_text("not a record\n");
  add(entry("10.0.0.2", std::nullopt, "2026-12-02T10:00:00Z", HistoryResult::error, HistoryReason::connect_refused));
  // A later release's line, with a field this one does not know.
  add_text(R"({"v":1,"start":"2026-12-03T10:00:00Z","ip":"10.0.0.3","image":{"sha256":"00"},)"
           R"("result":"success","site":{"hall":7}})" "\n");
  // Cutting at 60 bytes also removes the newline, so this has to be the last thing added: another
  // record would run on into the same line.
  add_text(site::history_line(entry("10.0.0.4", "lamp-4", "2026-12-04T10:00:00Z")).substr(0, 60));

  const cli_test::KetraRun run = run_ketra({"history", "--json"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const nlohmann::json list = nlohmann::json::parse(run.out);
  EXPECT_EQ(ips_in(list), (std::vector<std::string>{"10.0.0.3", "10.0.0.2", "10.0.0.1"}));
  EXPECT_EQ(list[0].at("site").at("hall"), 7);
  // Both sides are compared as parsed JSON, so the order of the keys and the spacing do not
  // matter, but a field lost, added or altered in the listing does.
  EXPECT_EQ(list[1], nlohmann::json::parse(site::history_line(entry(
                         "10.0.0.2", std::nullopt, "2026-12-02T10:00:00Z", HistoryResult::error,
                         HistoryReason::connect_refused))));
  // The two are "not a record" and the cut line; the later release's line counts as readable.
  EXPECT_NE(run.err.find("2 lines of the history (" + journal() + ") could not be read and were skipped"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("cut short"), std::string::npos) << run.err;
}

// A journal fetched from sites, its lines not in the order of the starts (a
// long attempt ends last; sites merged one after the other): listed newest
// start first, as a table and as JSON.
TEST_F(KetraHistory, AFetchedJournalIsListedNewestStartFirst) {
  const std::string fetched = state_.path("fetched.jsonl");
  {
    // The inner block closes this stream before ketra reads the file. Unlike the default journal
    // it lies directly in the state folder, so ketra finds it only through --history.
    std::ofstream out(fetched, std::ios::binary);
    // Read from its end, this file gives 4, 1, 3, 2, so a listing that merely reversed the lines
    // would fail the order expected below.
    for (const auto& [ip, start] : std::vector<std::pair<std::string, const char*>>{
             {"10.0.0.2", "2026-12-02T10:00:00Z"}, {"10.0.0.3", "2026-12-03T10:00:00Z"},
             {"10.0.0.1", "2026-12-01T10:00:00Z"}, {"10.0.0.4", "2026-12-04T10:00:00Z"}}) {
      out << site::history_line(entry(ip, "lamp", start));
    }
  }
  const cli_test::KetraRun json = run_ketra({"history", "--history", fetched, "--json"});
  ASSERT_EQ(json.exit_code, 0) << json.err;
  EXPECT_EQ(ips_in(nlohmann::json::parse(json.out)),
            (std::vector<std::string>{"10.0.0.4", "10.0.0.3", "10.0.0.2", "10.0.0.1"}));
  const cli_test::KetraRun table = run_ketra({"history", "--history", fetched});
  ASSERT_EQ(table.exit_code, 0) << table.err;
  // The offset of an address in the output stands for its row: the smaller the offset, the higher
  // the row.
  const std::size_t four = table.out.find("10.0.0.4"), three = table.out.find("10.0.0.3"),
                    two = table.out.find("10.0.0.2"), one = table.out.find("10.0.0.1");
  EXPECT_TRUE(four < three && three < two && two < one) << table.out;
}

// Three records on three successive days, with the middle one carrying the digest of a real image
// file, let each filter be recognised by the addresses it leaves.
TEST_F(KetraHistory, FiltersByDeviceImageAndStart) {
  add(entry("10.0.0.1", "lamp-1", "2026-12-01T10:00:00Z"));
  // An image known by the SHA-256 of its file, whatever its name now.
  cli_test::TempDir dir;
  // The records call their image fw.img, so this different file name shows that --image does not
  // go by the name.
  const std::string image = test_support::write_image(dir.path("renamed.img"), test_support::pattern(1000));
  ImageLoad loaded = read_image(image.c_str(), {}, {.sha256 = true});
  // Must be an ASSERT: std::get below throws if the load gave an error instead of an image.
  ASSERT_TRUE(std::holds_alternative<Image>(loaded));
  HistoryEntry abc = entry("10.0.0.2", "lamp-2", "2026-12-02T10:00:00Z");
  abc.image.sha256 = fleet::sha256_hex(std::get<Image>(loaded));
  add(abc);
  add(entry("10.0.0.3", std::nullopt, "2026-12-03T10:00:00Z"));

  // The device option is tried with an ID, a MAC and an address. A bare day counts from its
  // midnight in UTC, so 2026-12-02 keeps the record of 10:00 that day, while a bound 1 ms after
  // that start drops it. In the last case the three filters must hold together.
  const struct {
    std::vector<std::string> filter;
    std::vector<std::string> ips;
  } cases[] = {
      {{"--device", "lamp-1"}, {"10.0.0.1"}},
      {{"--device", "02:00:00:00:00:02"}, {"10.0.0.2"}},
      {{"--device", "10.0.0.3"}, {"10.0.0.3"}},
      {{"--device", "10.0.0.9"}, {}},
      {{"--image", image}, {"10.0.0.2"}},
      {{"--since", "2026-12-02"}, {"10.0.0.3", "10.0.0.2"}},
      {{"--since", "2026-12-02T10:00:00.001Z"}, {"10.0.0.3"}},
      {{"--since", "2026-12-01", "--device", "lamp-2", "--image", image}, {"10.0.0.2"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"history", "--json"};
    args.insert(args.end(), c.filter.begin(), c.filter.end());
    // Names the case by its first option's value, so a filter needs at least two elements.
    SCOPED_TRACE(c.filter.at(1));
    const cli_test::KetraRun run = run_ketra(args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(ips_in(nlohmann::json::parse(run.out)), c.ips);
  }
}

TEST_F(KetraHistory, TableShowsTextsFromDevicesSafelyInColumnsAsWideAsTheirCharacters) {
  // Told to reboot, and not back in time.
  HistoryEntry not_back = entry("10.0.0.1", "\xe7\x81\xaf-1", "2026-12-01T10:00:00Z");  // 灯-1: three columns, five bytes
  // These three flags together make the "not back" case: the reboot was asked for and sent, but
  // the device was not seen again, although the recorded result stays success.
  not_back.reboot_asked = true;
  not_back.reboot_sent = true;
  not_back.reboot_confirmed = false;
  add(not_back);
  // A reboot asked for, never sent: the device failed.
  HistoryEntry failed = entry("10.0.0.2", "lamp\x1b]0;owned\x07", "2026-12-02T10:00:00Z", HistoryResult::failure,
                              HistoryReason::reported_failure);
  // Asked for but not sent must leave the reboot column without a word; the checks for "sent" and
  // "asked" below depend on this pair.
  failed.reboot_asked = true;
  failed.reboot_sent = false;
  add(failed);
  add(entry("10.0.0.3", std::nullopt, "2026-12-03T10:00:00Z", HistoryResult::error,
            HistoryReason::lost_while_sending));

  const cli_test::KetraRun run = run_ketra({"history"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "colour or escapes in a pipe";
  std::vector<std::string> lines;
  std::istringstream out(run.out);
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 4u) << run.out;
  EXPECT_EQ(lines[0].rfind("START (UTC)", 0), 0u) << lines[0];
  EXPECT_NE(lines[1].find("2026-12-03 10:00:00"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("Error: connection lost while Sending"), std::string::npos) << lines[1];
  // The escape and the bell each become one question mark, and the printable characters between
  // them stay.
  EXPECT_NE(lines[2].find("lamp?]0;owned?"), std::string::npos) << lines[2];
  EXPECT_NE(lines[2].find("Failure"), std::string::npos) << lines[2];
  // The stored result is success, yet the row must lead with the missing return and mention the
  // success second.
  EXPECT_NE(lines[3].find(" not back  Did not come back (it reported success)"), std::string::npos) << lines[3];
  EXPECT_EQ(lines[2].find("sent"), std::string::npos) << lines[2];
  EXPECT_EQ(lines[2].find("asked"), std::string::npos) << lines[2];
  // The MAC column starts at the same column on every line.
  auto mac_column = [](const std::string& line, const std::string& mac) {
    // Measures the text before the MAC in terminal columns. Byte offsets would differ between
    // aligned rows, because the first device's ID takes more bytes than columns.
    return cli::display_width(line.substr(0, line.find(mac)));
  };
  // The heading sets the column to match. The row in lines[1] is left out, since its record has no
  // MAC.
  const std::size_t column = mac_column(lines[0], "MAC");
  EXPECT_EQ(mac_column(lines[2], "02:00:00:00:00:02"), column) << run.out;
  EXPECT_EQ(mac_column(lines[3], "02:00:00:00:00:01"), column) << run.out;
}

// A fleet's history, merged from many sites, names each record's site: the
// same address at two sites is two devices, told apart by a SITE column and
// chosen with --site. A site's own history has no such column.
TEST_F(KetraHistory, AFleetHistoryShowsAndFiltersBySite) {
  // Reopens a finished line to add a field: everything from the last closing brace on is dropped,
  // then the site, a new brace and a newline follow. It must be the last brace, as the nested
  // image object has one too. The site is not escaped, so pass plain names.
  const auto at_site = [](const HistoryEntry& e, const std::string& site) {
    std::string line = site::history_line(e);
    return line.substr(0, line.rfind('}')) + R"(,"site":")" + site + "\"}\n";
  };
  add_text(at_site(entry("10.0.0.1", "lamp-1", "2026-12-01T10:00:00Z"), "hall-a"));
  add_text(at_site(entry("10.0.0.1", "lamp-9", "2026-12-02T10:00:00Z", HistoryResult::failure,
                         HistoryReason::reported_failure),
                   "hall-b"));

  const cli_test::KetraRun table = run_ketra({"history"});
  ASSERT_EQ(table.exit_code, 0) << table.err;
  std::istringstream out(table.out);
  std::string heading, newest;
  std::getline(out, heading);
  std::getline(out, newest);
  // A missing SITE column fails here as well, since find then gives npos, which is larger than any
  // offset.
  EXPECT_LT(heading.find("SITE"), heading.find("IP")) << table.out;
  // The second line of output is the newest record, which is the one from hall-b.
  EXPECT_NE(newest.find("hall-b"), std::string::npos) << table.out;

  const cli_test::KetraRun one = run_ketra({"history", "--json", "--site", "hall-a"});
  ASSERT_EQ(one.exit_code, 0) << one.err;
  const nlohmann::json list = nlohmann::json::parse(one.out);
  ASSERT_EQ(list.size(), 1u) << one.out;
  // Both records share the address, so the ID is what proves that the right site's record was
  // kept.
  EXPECT_EQ(list[0].at("id"), "lamp-1");
  const cli_test::KetraRun none = run_ketra({"history", "--site", "hall-c"});
  EXPECT_NE(none.err.find("no recorded upgrade matches"), std::string::npos) << none.err;

  // A site's own journal: no SITE column.
  std::filesystem::remove(journal());
  // The journal was removed first because add appends: the two records with a site would otherwise
  // still be there and keep the column.
  add(entry("10.0.0.2", "lamp-2", "2026-12-03T10:00:00Z"));
  const cli_test::KetraRun own = run_ketra({"history"});
  EXPECT_EQ(own.out.find("SITE"), std::string::npos) << own.out;
}

// Starts with no journal file at all. JSON output must still be a valid empty array for scripts,
// while the table leaves standard output empty and puts its message on standard error.
TEST_F(KetraHistory, AnEmptyHistoryIsNoError) {
  const cli_test::KetraRun json = run_ketra({"history", "--json"});
  EXPECT_EQ(json.exit_code, 0) << json.err;
  EXPECT_EQ(nlohmann::json::parse(json.out), nlohmann::json::array());
  const cli_test::KetraRun table = run_ketra({"history"});
  EXPECT_EQ(table.exit_code, 0) << table.err;
  EXPECT_EQ(table.out, "");
  EXPECT_NE(table.err.find("no upgrade is recorded yet"), std::string::npos) << table.err;

  // With one record present, a filter that finds nothing gets a different message from that of an
  // empty history, and still exit code 0.
  add(entry("10.0.0.1", "lamp-1", "2026-12-01T10:00:00Z"));
  const cli_test::KetraRun none = run_ketra({"history", "--device", "lamp-9"});
  EXPECT_EQ(none.exit_code, 0) << none.err;
  EXPECT_NE(none.err.find("no recorded upgrade matches"), std::string::npos) << none.err;
}

// Every case must end with exit code 2 and name its own reason. The four --since texts fail in
// different ways: no date at all, a day that February lacks, a time without a zone, and an offset
// other than zero.
TEST_F(KetraHistory, RefusesBadUsageAndAnUnreadableJournalWithTwo) {
  cli_test::TempDir dir;
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"history", "--since", "last week"}, "'last week' is not a date"},
      {{"history", "--since", "2026-02-30"}, "names no day"},
      {{"history", "--since", "2026-12-15T10:00"}, "has no time zone: add Z"},
      {{"history", "--since", "2026-12-15T10:00+01:00"}, "is not in UTC"},
      {{"history", "--image", dir.path("missing.img")}, "missing.img: No such file or directory"},
      {{"history", "--image", dir.path()}, "it is not a regular file"},
      {{"history", "extra"}, "extra"},
  };
  for (const auto& c : cases) {
    // The last argument is the one at fault in these cases, so it names the case.
    SCOPED_TRACE(c.args.back());
    const cli_test::KetraRun run = run_ketra(c.args);
    EXPECT_EQ(run.exit_code, 2) << run.out << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }

}

// What stands where the journal belongs, and how ketra history and ketra
// upgrade each refuse it: history with 2, upgrade by saying once that
// nothing is recorded (the devices are still upgraded).
// A journal named with --history or KETRA_HISTORY (one a site shares, or one
// fetched from a site) is the one read, skipped by and recorded in; the
// user's own is left as it was.
TEST_F(KetraHistory, TheJournalNamedIsTheOneReadAndWritten) {
  const std::string image = test_support::write_image(state_.path("fw.img"), test_support::pattern(4096));
  const std::vector<test_support::TestAddress> ips = test_support::test_addresses(2);
  cli_test::LoopbackSim one(ips[0], {"--burn-ms", "0"}), two(ips[1], {"--burn-ms", "0"});
  ASSERT_TRUE(one.ready()) << one.log();
  ASSERT_TRUE(two.ready()) << two.log();
  // Gives the user's own journal one record of an unrelated device, so that the count at the end
  // has something to compare with.
  add(entry("10.9.9.9", "mine", "2026-12-01T10:00:00Z"));
  const std::string shared = state_.path("site/history.jsonl");
  // Counts newlines, which is the number of complete lines; a file that cannot be opened counts as
  // 0.
  const auto lines_in = [](const std::string& path) {
    std::ifstream in(path);
    return std::count(std::istreambuf_iterator<char>(in), {}, '\n');
  };
  const auto own_lines = lines_in(journal());

  // The same journal is named by option, by variable, and by option against a variable that points
  // elsewhere. The last one works only if the option wins.
  const struct {
    const char* name;
    std::vector<std::string> history;  // the options that name it
    const char* env;                   // KETRA_HISTORY, or none
  } cases[] = {
      {"--history", {"--history", shared}, nullptr},
      {"KETRA_HISTORY", {}, shared.c_str()},
      {"--history over KETRA_HISTORY", {"--history", shared}, "/nonexistent/elsewhere.jsonl"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the records of the previous case would make --skip-done leave the first device
    // out of the first run. The folder is not made again here, so ketra has to create it.
    std::filesystem::remove_all(state_.path("site"));
    if (c.env) {
      // The variable stays set for the three runs of this case. Only EXPECT checks stand between
      // here and the unsetenv, so a failed check cannot return early and leave it set for later
      // tests.
      ASSERT_EQ(::setenv("KETRA_HISTORY", c.env, 1), 0);
    }
    std::vector<std::string> upgrade{"upgrade", image, "--ip", ips[0], "--skip-done"};
    upgrade.insert(upgrade.end(), c.history.begin(), c.history.end());
    const cli_test::KetraRun first = run_ketra(upgrade);
    EXPECT_EQ(first.exit_code, 0) << first.err;
    // Recorded there: the second run leaves that device out and does the other.
    upgrade.insert(upgrade.end(), {"--ip", ips[1]});
    // Both devices are named now, but the first run recorded ips[0] in the named journal, so only
    // ips[1] is upgraded.
    const cli_test::KetraRun second = run_ketra(upgrade);
    EXPECT_EQ(second.exit_code, 0) << second.err;
    EXPECT_NE(second.err.find("1 device already run this image"), std::string::npos) << second.err;
    std::vector<std::string> listing{"history", "--json"};
    listing.insert(listing.end(), c.history.begin(), c.history.end());
    const cli_test::KetraRun listed = run_ketra(listing);
    ::unsetenv("KETRA_HISTORY");
    EXPECT_EQ(listed.exit_code, 0) << listed.err;
    const nlohmann::json records = nlohmann::json::parse(listed.out, nullptr, false);
    // Exactly two records, the second run's first: the skipped device must not have gained another
    // one.
    EXPECT_EQ(ips_in(records), (std::vector<std::string>{ips[1], ips[0]})) << listed.out;
  }
  // The user's own journal got none of it.
  EXPECT_EQ(lines_in(journal()), own_lines);
}

TEST_F(KetraHistory, AJournalThatIsNoPlainFileIsRefusedWithItsReasonAndNothingGoesThroughIt) {
  const std::string image = test_support::write_image(state_.path("fw.img"), test_support::pattern(4096));
  // The link case points at this file. Its single byte is compared at the end, so anything
  // written, appended or truncated through the link would show.
  const std::string planted = state_.path("planted");
  std::ofstream(planted) << "x";
  const struct {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* says;
  } cases[] = {
      {"a folder", [](const std::string& p) { std::filesystem::create_directories(p); }, "Is a directory"},
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "it is not a regular file"},
      {"a link to another file",
       [&](const std::string& p) { std::filesystem::create_symlink(planted, p); },
       "it is a symbolic link, and the history is never kept through one"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case put there. remove_all deletes a symbolic link itself and does
    // not follow it, so the planted file survives. The parent folder is then made again, because
    // the makers of the FIFO and the link need it.
    std::filesystem::remove_all(state_.path("ketra"));
    std::filesystem::create_directories(state_.path("ketra"));
    c.make(journal());

    const cli_test::KetraRun listing = run_ketra({"history", "--json"});
    EXPECT_EQ(listing.exit_code, 2);
    EXPECT_NE(listing.err.find("cannot read the history " + journal() + ": " + c.says), std::string::npos)
        << listing.err;
    // A refusal prints nothing on standard output, not even the empty array that a missing journal
    // gives.
    EXPECT_EQ(listing.out, "");

    // Two devices, two attempts to record: said once all the same.
    const std::vector<test_support::TestAddress> ips = test_support::test_addresses(2);
    cli_test::LoopbackSim one(ips[0], {"--burn-ms", "0"}), two(ips[1], {"--burn-ms", "0"});
    ASSERT_TRUE(one.ready()) << one.log();
    ASSERT_TRUE(two.ready()) << two.log();
    const cli_test::KetraRun upgrade = run_ketra({"upgrade", image, "--ip", ips[0], "--ip", ips[1]});
    // Exit code 0 shows that a journal which cannot be opened does not make the upgrades fail.
    EXPECT_EQ(upgrade.exit_code, 0) << upgrade.err;
    const std::string told = "not being recorded in the history: cannot open " + journal() + ": " + c.says;
    const std::size_t first = upgrade.err.find(told);
    EXPECT_NE(first, std::string::npos) << upgrade.err;
    // Searches again from one character past the first match, so a second copy of the message
    // anywhere later is found.
    EXPECT_EQ(upgrade.err.find(told, first + 1), std::string::npos) << "said once\n" << upgrade.err;
  }
  std::ifstream back(planted);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(back), {}), "x") << "nothing went through the link";
}

}  // namespace
