// ketra in the user's language: German and Simplified Chinese, from the
// locale as a user sets it (LANG, LC_ALL, LANGUAGE), with the system's locale
// data built for the test (LOCPATH) and the translations the build made
// beside the program. The words a person reads change; what scripts read,
// JSON, events and exit codes, is the same byte for byte in every language.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "tests/cli/ketra_fixture.h"
#include "tests/support/test_network.h"

using cli_test::LoopbackSim;
using test_support::TestAddress;

namespace {

// ketra with this locale's settings, and no others of the test's own
// environment: a user's LC_ALL would otherwise win over what is set here.
cli_test::KetraRun ketra_in(const std::vector<std::string>& locale, std::vector<std::string> args) {
  std::vector<std::string> command{"env", "-u", "LC_ALL", "-u", "LC_MESSAGES", "-u", "LANGUAGE", "-u", "LANG",
                                   "LOCPATH=" KETRA_TEST_LOCPATH};
  command.insert(command.end(), locale.begin(), locale.end());
  command.push_back(cli_test::ketra_path());
  command.insert(command.end(), args.begin(), args.end());
  cli_test::ChildProcess ketra(std::move(command));
  cli_test::KetraRun run;
  if (const std::optional<int> code = ketra.wait(std::chrono::seconds(60))) run.exit_code = *code;
  run.out = ketra.out();
  run.err = ketra.err();
  return run;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Language {
  const char* name;
  std::vector<std::string> locale;
  // What a person reads: in the help, a usage error, a summary.
  std::vector<std::string> help, unknown_command, summary;
};

const std::vector<Language>& languages() {
  static const std::vector<Language> all = {
      {"German", {"LANG=de_DE.UTF-8"}, {"Aufruf: ketra [OPTIONEN] BEFEHL", "Befehle:", "Exit-Codes: 0 fertig"},
       {"ketra: unbekannter Befehl 'chek' (meinten Sie check?)"},
       {"Zusammenfassung:", "Erfolg", "Fehler: Verbindung abgelehnt", "1 erfolgreich, 1 fehlgeschlagen"}},
      {"Chinese", {"LANG=zh_CN.UTF-8"}, {"用法: ketra [选项] 子命令", "子命令:", "退出码：0 完成"},
       {"ketra: 未知命令 'chek'（您是指 check 吗？）"},
       {"摘要：", "成功", "错误：连接被拒绝", "1 台成功，1 台失败"}},
      // LC_ALL wins over LANG, and LANGUAGE lists the languages a user reads.
      {"LC_ALL over LANG", {"LANG=zh_CN.UTF-8", "LC_ALL=de_DE.UTF-8"}, {"Aufruf: ketra"}, {"unbekannter Befehl"},
       {"Zusammenfassung:"}},
      {"LANGUAGE first", {"LANG=zh_CN.UTF-8", "LANGUAGE=de:zh_CN"}, {"Aufruf: ketra"}, {"unbekannter Befehl"},
       {"Zusammenfassung:"}},
  };
  return all;
}

class KetraLanguage : public ::testing::Test {
 protected:
  cli_test::TempDir dir;
  const std::string image = test_support::write_image(dir.path("fw.img"), test_support::pattern(50000));
  const TestAddress good_ip, nobody_ip;  // nothing listens at nobody_ip
  LoopbackSim good{good_ip, {"--burn-ms", "50"}};
};

TEST_F(KetraLanguage, HelpUsageErrorsAndTheSummaryAreInTheUsersLanguage) {
  ASSERT_TRUE(good.ready()) << good.log();
  for (const Language& language : languages()) {
    SCOPED_TRACE(language.name);
    const cli_test::KetraRun help = ketra_in(language.locale, {"--help"});
    EXPECT_EQ(help.exit_code, 0);
    for (const std::string& part : language.help) EXPECT_TRUE(has(help.out, part)) << help.out;

    const cli_test::KetraRun wrong = ketra_in(language.locale, {"chek"});
    EXPECT_EQ(wrong.exit_code, 2);
    for (const std::string& part : language.unknown_command) EXPECT_TRUE(has(wrong.err, part)) << wrong.err;

    const cli_test::KetraRun run = ketra_in(language.locale, {"upgrade", image, "--ip", good_ip, "--ip", nobody_ip});
    EXPECT_EQ(run.exit_code, 1) << run.err;
    for (const std::string& part : language.summary) EXPECT_TRUE(has(run.out, part)) << run.out;
    // The device's own words stay as it says them, its address and the image's name as they are.
    EXPECT_TRUE(has(run.out, good_ip.ip())) << run.out;
  }
  // In C and English, every text is the one the tool has always said.
  for (const std::vector<std::string>& english : {std::vector<std::string>{"LANG=C"}, {"LANG=en_US.UTF-8"}}) {
    const cli_test::KetraRun run = ketra_in(english, {"upgrade", image, "--ip", good_ip, "--ip", nobody_ip});
    EXPECT_TRUE(has(run.out, "Summary:\n")) << run.out;
    EXPECT_TRUE(has(run.out, "Error: connect refused")) << run.out;
    EXPECT_TRUE(has(run.out, "1 succeeded, 1 failed")) << run.out;
  }
}

// The events of a run, each line with its times and the run's name left out,
// in order: those differ from run to run (as does the order of two devices'
// events), not from language to language.
std::string events_without_times(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  static const std::regex time(R"("\d{4}-\d\d-\d\dT[0-9:.]+Z")"), run(R"("run":"[0-9a-f]+")");
  for (std::string line; std::getline(in, line);) {
    lines.push_back(std::regex_replace(std::regex_replace(line, time, "\"T\""), run, "\"run\":\"R\""));
  }
  std::sort(lines.begin(), lines.end());
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

TEST_F(KetraLanguage, WhatScriptsReadIsTheSameInEveryLanguage) {
  ASSERT_TRUE(good.ready()) << good.log();
  const std::string damaged =
      test_support::write_image(dir.path("damaged.img"), test_support::pattern(3000), std::nullopt, 0x12345678);
  const std::vector<std::vector<std::string>> locales = {
      {"LANG=C"}, {"LANG=de_DE.UTF-8"}, {"LANG=zh_CN.UTF-8"}, {"LANG=zh_CN.UTF-8", "LANGUAGE=de"}};
  struct Read {
    int upgrade_exit, check_exit, usage_exit;
    std::string upgrade_json, check_json, events;
  };
  std::vector<Read> reads;
  for (std::size_t i = 0; i < locales.size(); ++i) {
    const std::string events = dir.path("events-" + std::to_string(i) + ".jsonl");
    const cli_test::KetraRun upgrade = ketra_in(
        locales[i], {"upgrade", image, "--ip", good_ip, "--ip", nobody_ip, "--json", "--events", events});
    const cli_test::KetraRun check = ketra_in(locales[i], {"check", damaged, "--json"});
    const cli_test::KetraRun usage = ketra_in(locales[i], {"upgrade", image, "--waves", "0"});
    reads.push_back({upgrade.exit_code, check.exit_code, usage.exit_code, upgrade.out, check.out,
                     events_without_times(events)});
    ASSERT_FALSE(upgrade.out.empty()) << upgrade.err;
  }
  EXPECT_EQ(reads[0].upgrade_exit, 1);
  EXPECT_EQ(reads[0].check_exit, 1);
  EXPECT_EQ(reads[0].usage_exit, 2);
  EXPECT_TRUE(has(reads[0].upgrade_json, "\"detail\": \"connect refused\"")) << reads[0].upgrade_json;
  for (std::size_t i = 1; i < reads.size(); ++i) {
    SCOPED_TRACE(locales[i].back());
    EXPECT_EQ(reads[i].upgrade_exit, reads[0].upgrade_exit);
    EXPECT_EQ(reads[i].check_exit, reads[0].check_exit);
    EXPECT_EQ(reads[i].usage_exit, reads[0].usage_exit);
    EXPECT_EQ(reads[i].upgrade_json, reads[0].upgrade_json);
    EXPECT_EQ(reads[i].check_json, reads[0].check_json);
    EXPECT_EQ(reads[i].events, reads[0].events);
  }
}

}  // namespace
