// The summary's words, columns, JSON fields, count line and hints for each
// kind of ending.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/text/upgrade_summary.h"

namespace {

using cli::SummaryRow;
using fleet::Phase;
using fleet::Reason;
using fleet::Result;

// Builds a row with only the fields most endings need. The phase is sending whatever the reason,
// so a test whose wording depends on another phase must set it afterwards, as it must the id and
// the reboot fields. Devices that were never tried pass 0 attempts.
SummaryRow row(const char* ip, Result result, Reason reason, int attempts = 1) {
  SummaryRow r;
  r.target.ip = ip;
  r.outcome.result = result;
  r.outcome.reason = reason;
  r.outcome.attempts = attempts;
  r.outcome.phase = Phase::sending;
  return r;
}

// The counts the run would have for these rows.
fleet::RunCounts counts_of(const std::vector<SummaryRow>& rows) {
  // Counting goes through verdict_of, so a reboot check already stored in a row changes its count.
  // add is given only the verdict, which is why the total is raised separately for each row.
  fleet::RunCounts c;
  for (const SummaryRow& r : rows) {
    ++c.total;
    c.add(fleet::verdict_of(r.outcome));
  }
  return c;
}

// The whole text is compared, so every space counts. Both columns are padded to their widest entry
// plus two spaces: addresses to 9 + 2, ids to 8 + 2, and a row without an id gets ten spaces in
// its place.
TEST(UpgradeSummary, OneLinePerDeviceWithIdsAlignedAndACountLine) {
  std::vector<SummaryRow> rows = {
      row("10.1.2.3", Result::success, Reason::none),
      row("10.1.2.40", Result::error, Reason::lost_while_sending, 3),
      row("10.1.2.5", Result::failure, Reason::reported_failure),
      row("10.1.2.6", Result::unknown, Reason::lost_after_image),
  };
  rows[0].outcome.reboot_sent = true;
  // Four columns in all, so six spaces follow to reach the ten of the id column; padding by bytes
  // would put the outcome two columns too far left.
  rows[0].target.id = "\xe7\x81\xaf-1";  // two columns wide, three bytes
  // The escape byte must come out as ?, and the width is that of the replaced text: Lamp?[2J is
  // eight columns, the widest id here.
  rows[1].target.id = "Lamp\x1b[2J";
  rows[3].outcome.phase = Phase::burning;
  // An error and a reported failure are both counted as failed, hence 2 failed from four rows. The
  // number of attempts is written only for the row that took more than one.
  const std::string text = cli::summary_text(rows, counts_of(rows), {});
  EXPECT_EQ(text,
            "Summary:\n"
            "10.1.2.3   \xe7\x81\xaf-1      Success (reboot sent)\n"
            "10.1.2.40  Lamp?[2J  Error: connection lost while Sending (3 attempts)\n"
            "10.1.2.5   " + std::string(10, ' ') + "Failure\n"
            "10.1.2.6   " + std::string(10, ' ') +
            "Unknown: connection lost while Burning\n"
            "1 succeeded, 2 failed, 1 unknown\n");
}

TEST(UpgradeSummary, EachReasonHasItsDetailAndTheJsonItsName) {
  const struct {
    Result result;
    Reason reason;
    Phase phase;
    // Adds a clause to the reason's own text, saying why no further attempt followed.
    bool cut_short;
    const char* detail;
  } cases[] = {
      {Result::error, Reason::connect_refused, Phase::connecting, false, "connect refused"},
      {Result::error, Reason::silent_while_sending, Phase::sending, false, "device silent for 1.5 s while Sending"},
      {Result::unknown, Reason::silent_after_image, Phase::sending, false,
       "device silent for 1.5 s after the whole image was sent"},
      {Result::error, Reason::interrupted_after_image, Phase::burning, false,
       "interrupted while Burning \u2014 it may still be writing; do not power it off"},
      {Result::error, Reason::interrupted_connecting, Phase::connecting, false,
       "interrupted while connecting; nothing was sent"},
      {Result::error, Reason::lost_while_sending, Phase::sending, true,
       "connection lost while Sending; not tried again: the run was interrupted"},
      {Result::error, Reason::not_started, Phase::waiting, false,
       "not started: the run stopped before its turn"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fleet::reason_name(c.reason));
    SummaryRow r = row("10.1.2.3", c.result, c.reason);
    r.outcome.phase = c.phase;
    // Set on every row, but it shows only in the texts of the two silent reasons, where 1500 ms
    // reads as 1.5 s.
    r.outcome.stall_timeout = std::chrono::milliseconds(1500);
    r.outcome.retry_cut_short = c.cut_short;
    EXPECT_EQ(cli::detail_text(r), c.detail);
    const nlohmann::json json = cli::summary_json({r}, {});
    // Compared with the name functions rather than with literals, so this checks that the JSON
    // uses the same names, not how they are spelt.
    EXPECT_EQ(json[0]["reason"], fleet::reason_name(c.reason));
    EXPECT_EQ(json[0]["result"], fleet::result_name(c.result));
  }
  // No usable address to show, so the detail names the device by its id instead.
  SummaryRow refused = row("0.0.0.0", Result::error, Reason::address_refused, 0);
  refused.target.id = "lamp";
  EXPECT_EQ(cli::detail_text(refused), "device 'lamp' answered without a usable IPv4 address");
}

TEST(UpgradeSummary, WithConfirmADeviceThatDidNotComeBackIsNoSuccessAndSaysSoFirst) {
  std::vector<SummaryRow> rows = {
      row("10.1.2.3", Result::success, Reason::none),
      row("10.1.2.4", Result::success, Reason::none),
      row("10.1.2.5", Result::error, Reason::not_started, 0),
  };
  rows[0].outcome.reboot_sent = rows[1].outcome.reboot_sent = true;
  // This turns the stored return into part of the verdict; the third device never started and has
  // neither a reboot nor a check.
  rows[0].outcome.reboot_checked = rows[1].outcome.reboot_checked = true;
  // The text rounds this to one decimal, 12.3, and the JSON to three, 12.346.
  rows[0].outcome.returned = fleet::DeviceOutcome::Return{true, 12.3456};
  // The 0 is no measured time: with false before it, the JSON gives null for back_after_s.
  rows[1].outcome.returned = fleet::DeviceOutcome::Return{false, 0};
  cli::SummaryStyle style;
  // Gives the text its 30 s and the JSON its confirmation fields; the same rows with a default
  // style have none, though their reboots were checked.
  style.confirm_within_s = 30;

  const std::string text = cli::summary_text(rows, counts_of(rows), style);
  EXPECT_NE(text.find("10.1.2.3  Success (reboot sent, back after 12.3 s)\n"), std::string::npos) << text;
  // The line says first what the count line counts it as.
  EXPECT_NE(text.find("10.1.2.4  Did not come back (it reported success; reboot sent, no answer within 30 s)\n"),
            std::string::npos)
      << text;
  // The second device reported success yet is counted neither as succeeded nor as failed. The
  // count of failures is written even at 0, while the unknown ones are left out.
  EXPECT_NE(text.find("1 succeeded, 0 failed, 1 did not come back, 1 not started\n"), std::string::npos) << text;
  EXPECT_TRUE(cli::succeeded(rows[0]));
  EXPECT_FALSE(cli::succeeded(rows[1]));
  // Without the check a reported success is a success.
  SummaryRow unchecked = rows[1];
  // Changed on a copy, because rows[1] must still be a checked row for the JSON below. The copy
  // keeps its negative return, which no longer matters.
  unchecked.outcome.reboot_checked = false;
  EXPECT_TRUE(cli::succeeded(unchecked));

  const nlohmann::json json = cli::summary_json(rows, style);
  // The whole object is compared, so an added or renamed field fails here. A device without an id
  // has null, and the time it took to come back stands in its own field, not in the detail.
  EXPECT_EQ(json[0], (nlohmann::json{{"ip", "10.1.2.3"}, {"id", nullptr}, {"result", "success"}, {"reason", "none"},
                                     {"detail", "reboot sent"}, {"attempts", 1}, {"verdict", "succeeded"},
                                     {"confirmed", true}, {"back_after_s", 12.346}}));
  EXPECT_EQ(json[1]["confirmed"], false);
  EXPECT_EQ(json[1]["verdict"], "not_back");
  EXPECT_EQ(json[2]["verdict"], "not_started");
  EXPECT_TRUE(json[1]["back_after_s"].is_null());
  EXPECT_EQ(json[2]["attempts"], 0);
  // Result and verdict differ on purpose for a device never started: the result is error, the
  // verdict not_started.
  EXPECT_EQ(json[2]["result"], "error");
  // Without --confirm the JSON has no confirmation fields at all.
  EXPECT_FALSE(cli::summary_json(rows, {})[0].contains("confirmed"));
}

TEST(UpgradeSummary, HintsComeFromTheReasonsOncePerKind) {
  std::ostringstream out;
  // The first two rows have different reasons but share one hint, so three rows give two lines.
  cli::print_hints(out, {row("10.1.2.3", Result::unknown, Reason::lost_after_image),
                         row("10.1.2.4", Result::unknown, Reason::silent_after_image),
                         row("10.1.2.5", Result::error, Reason::connect_refused)});
  const std::string hints = out.str();
  EXPECT_NE(hints.find("result unknown: the device took the whole image"), std::string::npos) << hints;
  EXPECT_NE(hints.find("connect refused: nothing listens"), std::string::npos) << hints;
  EXPECT_EQ(std::count(hints.begin(), hints.end(), '\n'), 2) << hints;
}

TEST(UpgradeSummary, OutcomesInColourOnlyWhenAsked) {
  const std::vector<SummaryRow> rows = {row("10.1.2.3", Result::success, Reason::none),
                                        row("10.1.2.4", Result::failure, Reason::reported_failure)};
  cli::SummaryStyle style;
  style.colour = true;
  const std::string text = cli::summary_text(rows, counts_of(rows), style);
  EXPECT_NE(text.find("\x1b[32mSuccess\x1b[0m"), std::string::npos) << text;
  EXPECT_NE(text.find("\x1b[31mFailure\x1b[0m"), std::string::npos) << text;
  // Looks for the escape byte itself, so colour of any kind in the default style would fail.
  EXPECT_EQ(cli::summary_text(rows, counts_of(rows), {}).find('\x1b'), std::string::npos);
}

}  // namespace
