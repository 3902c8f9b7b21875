// ketra's command line and `ketra check`, run as the real binary.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "tests/cli/ketra_fixture.h"
#include "upgrade/crc32.h"

namespace {

using cli_test::run_ketra;

// Starts the ketra binary with argument lists and judges it by its exit code and its two output
// streams. Bad usage ends with 2; ketra check ends with 0 for a sound image, 1 for a CRC that does
// not match and 2 for a file it cannot use. The images are written to a temporary folder first,
// with the trailer's length and CRC set by the test where they matter. The CRCs expected of
// non-empty bodies are computed here with Crc32Update, not written down as constants.
TEST(KetraCommandLine, BadUsageExitsWithTwoAndSaysWhatToDo) {
  cli_test::TempDir dir;
  // A sound image, so that a case which names it is refused for its options and not for the file.
  const std::string image = test_support::write_image(dir.path("good.img"), test_support::pattern(100));
  // Every case is refused before anything is sent; had one slipped through, it
  // would only reach loopback. (Cases that could broadcast are in the LAN test.)
  const struct {
    std::vector<std::string> args;
    const char* says;  // on standard error
  } cases[] = {
      {{}, "A subcommand is required"},
      {{"frobnicate"}, "unknown command 'frobnicate'; the commands are search, check, upgrade"},
      {{"upgarde", image}, "unknown command 'upgarde' (did you mean upgrade?); the commands are"},
      {{"check"}, "IMAGE"},
      {{"upgrade", image}, "ketra upgrade: name the devices with --ip ADDR (repeatable) or --from FILE, or use --all\n"},
      // Said after the command, with the option probably meant.
      {{"upgrade", image, "--ip", "127.0.0.1", "--retry", "2"},
       "ketra upgrade: The following arguments were not expected: 2 --retry (did you mean --retries?)\n"
       "ketra upgrade: 'ketra upgrade --help' lists what it takes\n"},
      {{"upgrade", image, "--ip", "127.0.0.1", "--skipdone"}, "(did you mean --skip-done?)"},
      {{"history", "--jsn"}, "ketra history: The following argument was not expected: --jsn (did you mean --json?)"},
      {{"search", "--zzzzzz"}, "not expected: --zzzzzz\n"},  // nothing near: no guess
      {{"upgrade", image, "--ip", "127.0.0"}, "'127.0.0' is not an IPv4 address"},
      {{"upgrade", image, "--ip", "localhost"}, "'localhost' is not an IPv4 address"},
      {{"upgrade", image, "--ip", "127.000.000.010"}, "not an IPv4 address"},  // octal to inet_addr
      {{"upgrade", image, "--ip", "127.0.0.1", "--wait", "1"}, "--all"},
      {{"upgrade", image, "--ip", "127.0.0.1", "--stall-timeout", "0"}, "must be > 0, not 0"},
      {{"upgrade", image, "--ip", "127.0.0.1", "--stall-timeout", "nan"}, "not a number of seconds"},
      {{"upgrade", image, "--ip", "127.0.0.1", "--progress-every", "0.1"}, "must be \u2265 0.5, not 0.1"},
      {{"upgrade", image, "--ip", "127.0.0.1", "--progress-every", "7200"}, "must be \u2264 3600, not 7200"},
      {{"upgrade", "--ip", "127.0.0.1"}, "IMAGE"},
      {{"upgrade", image, "--ip", "127.0.0.1", "--range", "127.0.0.0/24"}, "--all"},  // a range is for --all
      {{"upgrade", image, "--ip", "127.0.0.1", "--rate", "10"}, "--range"},
      {{"upgrade", image, "--ip", "127.0.0.1", "--confirm", "30"}, "--reboot"},
      {{"upgrade", image, "--ip", "127.0.0.1", "--reboot", "--confirm", "0"}, "must be > 0"},
      {{"upgrade", image, "--ip", "127.0.0.1", "--jobs", "0"}, "must be \u2265 1, not 0"},
      {{"upgrade", image, "--ip", "127.0.0.1", "--retries", "-1"}, "must be \u2265 0, not -1"},
      {{"upgrade", image, "--ip", "127.0.0.1", "--waves", "1,0"}, "'0': a wave is at least 1 device"},
      {{"upgrade", image, "--ip", "127.0.0.1", "--waves", "1,,5"}, "'' is neither a number of devices"},
      {{"upgrade", image, "--ip", "127.0.0.1", "--waves", "150%"}, "at most 100%"},
      {{"upgrade", image, "--ip", "127.0.0.1", "--waves", "2.5"}, "'2.5' is neither"},
      {{"upgrade", image, "--ip", "127.0.0.1", "--max-failures", "-1"}, "'-1' is neither"},
      {{"upgrade", image, "--ip", "127.0.0.1", "--max-failures", "101%"}, "a share is at most 100%"},
      {{"upgrade", image, "--ip", "127.0.0.1", "--wave-pause", "-2"}, "must be \u2265 0, not -2"},
      {{"upgrade", image, "--from", dir.path("missing.txt")}, "missing.txt: No such file or directory"},
      {{"upgrade", image, "--from", "-"}, "--from standard input lists no device"},  // stdin is /dev/null
  };
  for (const auto& c : cases) {
    // The whole command line goes into the trace, as many cases differ from their neighbours in
    // one option.
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const cli_test::KetraRun run = run_ketra(c.args);
    EXPECT_EQ(run.exit_code, 2) << run.out << run.err;
    // A text that ends in a newline also pins where the message stops: "not expected: --zzzzzz\n"
    // would fail if a guess followed on the same line.
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    // A bound is said as a person would, not as the largest double in full.
    EXPECT_LT(run.err.size(), 400u) << run.err;
  }
}

// Both kinds of output belong on standard output with exit code 0, because here they are what was
// asked for and not a complaint about usage.
TEST(KetraCommandLine, VersionAndHelp) {
  const cli_test::KetraRun version = run_ketra({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_NE(version.out.find("1.0.0.1"), std::string::npos) << version.out;

  const struct {
    std::vector<std::string> args;
    const char* mentions;
  } helps[] = {
      {{"--help"}, "upgrade"},
      {{"--help"}, "130 or 143"},
      {{"search", "--help"}, "--interface"},
      {{"search", "--help"}, "--range"},
      {{"search", "--help"}, "--rate"},
      {{"search", "--help"}, "0 the search ran"},
      {{"upgrade", "--help"}, "--range"},
      {{"check", "--help"}, "IMAGE"},
      {{"check", "--help"}, "/etc/ketra/trusted-keys"},
      {{"upgrade", "--help"}, "--stall-timeout"},
      {{"upgrade", "--help"}, "--from FILE"},
      {{"upgrade", "--help"}, "--jobs N"},
      {{"upgrade", "--help"}, "--retries N"},
      {{"upgrade", "--help"}, "--confirm SECONDS"},
      {{"upgrade", "--help"}, "\"back_after_s\""},
      {{"upgrade", "--help"}, "130 or 143"},
  };
  // ketra is started once for each row, so a command with several expected texts runs several
  // times and each failure shows the whole help.
  for (const auto& h : helps) {
    const cli_test::KetraRun run = run_ketra(h.args);
    EXPECT_EQ(run.exit_code, 0) << h.args.front();
    EXPECT_NE(run.out.find(h.mentions), std::string::npos) << run.out;
  }
  // Each command's footer is its own.
  const cli_test::KetraRun search = run_ketra({"search", "--help"});
  // These are plain substring searches over the whole help: describing a search option with the
  // word "image" is enough to fail the second one.
  EXPECT_EQ(search.out.find("did not succeed"), std::string::npos) << search.out;
  EXPECT_EQ(search.out.find("image"), std::string::npos) << search.out;
}

// Exit code 1 is kept for files that can be read as an image but whose CRC differs; a file whose
// size, length field or kind rules it out gives 2.
TEST(KetraCheck, ExitCodeTellsGoodFromDamagedFromUnusable) {
  cli_test::TempDir dir;
  const std::vector<std::uint8_t> body = test_support::pattern(5000);
  std::vector<std::uint8_t> flipped = body;
  // A CRC-32 changes with any single flipped bit, so this one bit is certain to give a mismatch
  // against the CRC of the unflipped body.
  flipped[1234] ^= 0x01;
  const std::uint32_t crc = Crc32Update(0, body.data(), static_cast<std::int32_t>(body.size()));
  // A damaged body keeps the trailer of the good one.
  test_support::write_image(dir.path("damaged.img"), flipped, 5000, crc);
  test_support::write_image(dir.path("good.img"), body);
  // The trailer's length is 10 for a body of 5000 bytes. A length below the body's is accepted,
  // one above it is not.
  test_support::write_image(dir.path("shorter_len.img"), body, 10);  // sends less than the body: fine
  test_support::write_image(dir.path("empty.img"), {}, 0, 0);
  // The CRC of no bytes is 0 when started from 0, so an empty body fits a trailer CRC of 0, and
  // the 1 given here is a mismatch.
  test_support::write_image(dir.path("empty_bad.img"), {}, 0, 1);
  // One more than the 5000 bytes there are, the smallest length that is too large.
  test_support::write_image(dir.path("too_long.img"), body, 5001);
  // Cut to 203 bytes, one short of the 204-byte trailer, so no whole trailer can be read.
  // write_image returns the path, which resize_file then takes.
  std::filesystem::resize_file(test_support::write_image(dir.path("stub.img"), body), 203);
  std::filesystem::create_directory(dir.path("folder.img"));

  const struct {
    const char* file;
    int exit_code;
    const char* says;  // on standard error; empty: nothing
  } cases[] = {
      {"good.img", 0, ""},
      {"shorter_len.img", 0, ""},
      {"empty.img", 0, ""},
      {"damaged.img", 1, "damaged"},
      {"empty_bad.img", 1, "damaged"},
      {"too_long.img", 2, "image_len (5001) is larger than its body (5000 bytes)"},
      {"stub.img", 2, "shorter than the 204-byte trailer"},
      {"folder.img", 2, "not a regular file"},
      {"missing.img", 2, "No such file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const cli_test::KetraRun run = run_ketra({"check", dir.path(c.file)});
    EXPECT_EQ(run.exit_code, c.exit_code) << run.out << run.err;
    if (*c.says) {
      EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    } else {
      // Nothing at all may reach standard error for a good image, not even a note.
      EXPECT_EQ(run.err, "");
    }
  }
}

TEST(KetraCheck, ReportsTheTrailerAndTheComputedCrc) {
  cli_test::TempDir dir;
  const std::vector<std::uint8_t> body = test_support::pattern(3000);
  // Taken over all 3000 bytes although the trailer will say 2500: the computed CRC that ketra
  // reports covers the body, not just the part image_len counts.
  const std::uint32_t crc = Crc32Update(0, body.data(), static_cast<std::int32_t>(body.size()));
  // The XOR changes the low byte, so the stored CRC differs from the real one whatever the body's
  // CRC turns out to be.
  const std::string image = test_support::write_image(dir.path("damaged.img"), body, 2500, crc ^ 0xFF);

  const cli_test::KetraRun text = run_ketra({"check", image});
  EXPECT_EQ(text.exit_code, 1);
  char computed[16];
  // Eight digits keep leading zeros, so a small CRC is still looked for in the form ketra prints.
  // With "0x" and the end mark that takes 11 of the 16 bytes.
  std::snprintf(computed, sizeof computed, "0x%08X", crc);
  for (const std::string& part : {std::string("3000"), std::string("2500"), std::string(computed)}) {
    EXPECT_NE(text.out.find(part), std::string::npos) << part << " in\n" << text.out;
  }

  // In JSON the two CRCs are numbers, not the hexadecimal text of the plain report, and the
  // mismatch still ends with 1.
  const cli_test::KetraRun json = run_ketra({"check", image, "--json"});
  EXPECT_EQ(json.exit_code, 1);
  const nlohmann::json report = nlohmann::json::parse(json.out);
  EXPECT_EQ(report["result"], "mismatch");
  EXPECT_EQ(report["body_len"], 3000);
  EXPECT_EQ(report["image_len"], 2500);
  EXPECT_EQ(report["image_crc"], crc ^ 0xFF);
  EXPECT_EQ(report["computed_crc"], crc);

  // A file that cannot be used still gives a JSON document on standard output, so a script can
  // parse the answer whatever the exit code.
  const cli_test::KetraRun missing = run_ketra({"check", dir.path("missing.img"), "--json"});
  EXPECT_EQ(missing.exit_code, 2);
  const nlohmann::json unusable = nlohmann::json::parse(missing.out);
  EXPECT_EQ(unusable["result"], "unusable");
  // The key stays in the document with null as its value; operator[] on a const json needs the key
  // to exist.
  EXPECT_TRUE(unusable["image_crc"].is_null());
}

// A file name is outside text: whatever it holds reaches the terminal only as
// printable characters, in every message that names it, on either stream.
TEST(KetraCheck, NoFileNameCanDriveTheTerminal) {
  cli_test::TempDir dir;
  // An OSC 52 clipboard write, a clear-screen and a right-to-left override.
  const std::string hostile = "fw\x1b]52;c;aGVsbG8=\x07\x1b[2J\xE2\x80\xAE" "gmi.img";
  const std::vector<std::uint8_t> body = test_support::pattern(500);
  std::vector<std::uint8_t> flipped = body;
  flipped[7] ^= 0x01;
  // The bytes go into real file names, which works because they hold neither a slash nor a zero
  // byte.
  test_support::write_image(dir.path("good" + hostile), body);
  test_support::write_image(dir.path("damaged" + hostile), flipped, 500,
                            Crc32Update(0, body.data(), static_cast<std::int32_t>(body.size())));
  const struct {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"a good image", {"check", dir.path("good" + hostile)}},
      {"a damaged image", {"check", dir.path("damaged" + hostile)}},
      {"a missing image", {"check", dir.path("missing" + hostile)}},
      {"an argument too many", {"check", dir.path("good" + hostile), hostile}},
      {"an unknown command", {hostile}},
      {"an upgrade of a damaged image", {"upgrade", dir.path("damaged" + hostile), "--ip", "127.0.0.1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const cli_test::KetraRun run = run_ketra(c.args);
    // The cases end with different codes, so all that is asked is that ketra ended by itself;
    // run_ketra leaves -1 when the time limit passes.
    EXPECT_NE(run.exit_code, -1);
    for (const std::string* stream : {&run.out, &run.err}) {
      EXPECT_EQ(stream->find('\x1b'), std::string::npos) << *stream;
      EXPECT_EQ(stream->find('\x07'), std::string::npos) << *stream;
      EXPECT_EQ(stream->find("\xE2\x80\xAE"), std::string::npos) << *stream;
    }
    // The streams are joined because the cases need not name the file on the same one. "gmi.img"
    // stands after the hostile bytes, so finding it shows that the name was not cut off at the
    // first of them.
    EXPECT_NE((run.out + run.err).find("gmi.img"), std::string::npos) << "the name is still shown\n"
                                                                        << run.out << run.err;
  }
}

}  // namespace
