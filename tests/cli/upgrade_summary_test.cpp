// The summary's words, columns, JSON fields and count line for each kind of
// ending.
#include <gtest/gtest.h>

#include "cli/upgrade_summary.h"

namespace {

using cli::DeviceOutcome;
using Result = DeviceOutcome::Result;

DeviceOutcome outcome(const char* ip, Result result, const char* detail, int attempts = 1) {
  DeviceOutcome o;
  o.ip = ip;
  o.result = result;
  o.detail = detail;
  o.attempts = attempts;
  return o;
}

TEST(UpgradeSummary, OneLinePerDeviceWithIdsAlignedAndACountLine) {
  std::vector<DeviceOutcome> outcomes = {
      outcome("10.1.2.3", Result::success, "reboot sent"),
      outcome("10.1.2.40", Result::error, "connection lost while Sending", 3),
      outcome("10.1.2.5", Result::failure, "the device reported failure"),
  };
  outcomes[0].id = "\xe7\x81\xaf-1";  // two columns wide, three bytes
  outcomes[1].id = "Lamp\x1b[2J";
  const std::string text = cli::summary_text(outcomes, {});
  EXPECT_EQ(text,
            "Summary:\n"
            "10.1.2.3   \xe7\x81\xaf-1      Success (reboot sent)\n"
            "10.1.2.40  Lamp?[2J  Error: connection lost while Sending (3 attempts)\n"
            "10.1.2.5   " + std::string(10, ' ') + "Failure\n"
            "1 succeeded, 2 failed\n");
}

TEST(UpgradeSummary, WithConfirmADeviceThatDidNotComeBackIsNoSuccess) {
  std::vector<DeviceOutcome> outcomes = {
      outcome("10.1.2.3", Result::success, "reboot sent"),
      outcome("10.1.2.4", Result::success, "reboot sent"),
      outcome("10.1.2.5", Result::error, "not started: the run was interrupted before its turn", 0),
  };
  outcomes[0].returned = DeviceOutcome::Return{true, 12.3456};
  outcomes[1].returned = DeviceOutcome::Return{false, 0};
  outcomes[2].interrupted = true;
  cli::SummaryStyle style;
  style.confirm_within_s = 30;

  const std::string text = cli::summary_text(outcomes, style);
  EXPECT_NE(text.find("10.1.2.3  Success (reboot sent, back after 12.3 s)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("10.1.2.4  Success (reboot sent, did not come back within 30 s)\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("1 succeeded, 0 failed, 1 did not come back, 1 not started\n"), std::string::npos) << text;
  EXPECT_TRUE(cli::succeeded(outcomes[0], style));
  EXPECT_FALSE(cli::succeeded(outcomes[1], style));
  // Without --confirm a reported success is a success.
  EXPECT_TRUE(cli::succeeded(outcomes[1], {}));

  const nlohmann::json json = cli::summary_json(outcomes, style);
  EXPECT_EQ(json[0], (nlohmann::json{{"ip", "10.1.2.3"}, {"id", nullptr}, {"result", "success"},
                                     {"detail", "reboot sent"}, {"attempts", 1}, {"confirmed", true},
                                     {"back_after_s", 12.346}}));
  EXPECT_EQ(json[1]["confirmed"], false);
  EXPECT_TRUE(json[1]["back_after_s"].is_null());
  EXPECT_EQ(json[2]["attempts"], 0);
  EXPECT_EQ(json[2]["result"], "error");
  // Without --confirm the JSON has no confirmation fields at all.
  EXPECT_FALSE(cli::summary_json(outcomes, {})[0].contains("confirmed"));
}

TEST(UpgradeSummary, OutcomesInColourOnlyWhenAsked) {
  const std::vector<DeviceOutcome> outcomes = {outcome("10.1.2.3", Result::success, ""),
                                               outcome("10.1.2.4", Result::failure, "")};
  cli::SummaryStyle style;
  style.colour = true;
  const std::string text = cli::summary_text(outcomes, style);
  EXPECT_NE(text.find("\x1b[32mSuccess\x1b[0m"), std::string::npos) << text;
  EXPECT_NE(text.find("\x1b[31mFailure\x1b[0m"), std::string::npos) << text;
  EXPECT_EQ(cli::summary_text(outcomes, {}).find('\x1b'), std::string::npos);
}

}  // namespace
