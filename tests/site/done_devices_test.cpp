// Which devices `upgrade --skip-done` leaves out: those whose last record with
// this very image is a success, a device being known by its ID and MAC where
// both sides have them, else by its IP.
#include <gtest/gtest.h>

#include "site/done_devices.h"
#include "tests/support/history_kit.h"

namespace {

using namespace history_test;
using site::DeviceKey;
using site::HistoryReason;
using site::HistoryResult;

// Asks for the given devices and hands back one answer per device, in the order asked. The tests
// here go through it, so each also requires that opening and reading succeed, even where the
// journal is missing or holds a damaged line.
std::vector<bool> done_in(const std::string& path, const std::string& sha256, const std::vector<DeviceKey>& devices) {
  site::HistoryFile file(path);
  const site::DoneDevices answer = site::find_done_devices(file, sha256, devices);
  // EXPECT rather than ASSERT, because gtest's fatal macros return without a value and do not
  // compile in a function that returns one.
  EXPECT_EQ(answer.open_error, 0);
  EXPECT_TRUE(answer.read.ok());
  return answer.done;
}

// Equal in IP, ID and MAC to what entry({}) records, so a case names just the field in which its
// record differs.
const DeviceKey NAMED{"10.0.0.5", "dev-5", "02:6b:00:00:00:05"};

TEST(DoneDevices, KnowsADeviceByIdAndMacWhereBothSidesHaveThem) {
  const struct {
    const char* name;
    Made recorded;  // a success with image a
    DeviceKey asked;
    bool done;
  } cases[] = {
      {"same ID, MAC and IP", {}, NAMED, true},
      {"same ID and MAC, moved to another IP", {.ip = "10.0.0.99"}, NAMED, true},
      {"another device now on that IP (other ID)", {.id = "dev-6"}, NAMED, false},
      {"another device now on that IP (other MAC)", {.mac = "02:6b:00:00:00:06"}, NAMED, false},
      {"ID and MAC swapped are not the same",
       {.id = "02:6b:00:00:00:05", .mac = "dev-5"}, NAMED, false},
      {"recorded by IP alone, asked with ID and MAC", {.id = std::nullopt, .mac = std::nullopt}, NAMED, true},
      {"recorded by IP alone, another IP", {.ip = "10.0.0.6", .id = std::nullopt, .mac = std::nullopt}, NAMED, false},
      {"recorded with ID only: compared by IP", {.mac = std::nullopt}, {"10.0.0.5", "dev-9", "02:00:00:00:00:09"}, true},
      {"recorded with empty ID: compared by IP", {.id = ""}, {"10.0.0.5", "dev-9", "02:00:00:00:00:09"}, true},
      {"asked by IP alone, recorded with ID and MAC", {}, {"10.0.0.5", std::nullopt, std::nullopt}, true},
      {"asked by IP alone, another IP", {}, {"10.0.0.6", std::nullopt, std::nullopt}, false},
      {"asked with MAC only: compared by IP", {.ip = "10.0.0.7"}, {"10.0.0.7", std::nullopt, "02:00:00:00:00:09"}, true},
      {"the same image in capitals", {.sha256 = std::string(64, 'A')}, NAMED, true},
      {"another image", {.sha256 = sha('b')}, NAMED, false},
  };
  for (const auto& c : cases) {
    // A new journal for each case, or a success recorded by an earlier case could answer for this
    // one.
    Journal journal;
    journal.add(entry(c.recorded));
    // The braces make a vector of one answer. In parentheses c.done would be taken as a size: true
    // would give one false, and false an empty vector.
    EXPECT_EQ(done_in(journal.path(), sha('a'), {c.asked}), std::vector<bool>{c.done}) << c.name;
  }
}

TEST(DoneDevices, TheLastRecordWithThisImageDecides) {
  const Made success{};
  const Made failure{.result = HistoryResult::failure, .reason = HistoryReason::reported_failure};
  const Made error{.result = HistoryResult::error, .reason = HistoryReason::connect_refused};
  const Made unknown{.result = HistoryResult::unknown, .reason = HistoryReason::silent_after_image};
  // Shares its result with the error above; the reason alone tells that the device was left
  // untouched, so the search goes on to the record before it.
  const Made not_started{.result = HistoryResult::error, .reason = HistoryReason::not_started};
  // Were the image not compared, this failure would turn the answer of a success before it to
  // false.
  const Made other_image{.sha256 = sha('b'), .result = HistoryResult::failure};
  const Made later_release{.result = HistoryResult::other};
  const struct {
    const char* name;
    std::vector<Made> oldest_first;
    bool done;
  } cases[] = {
      {"nothing recorded", {}, false},
      {"a success", {success}, true},
      {"a failure after a success", {success, failure}, false},
      {"an error after a success", {success, error}, false},
      {"no result known after a success", {success, unknown}, false},
      {"a success after failures", {failure, error, success}, true},
      {"another image since", {success, other_image}, true},
      {"only another image", {other_image}, false},
      {"never started since: nothing was done to it", {success, not_started}, true},
      {"a result of a later release", {success, later_release}, false},
  };
  for (const auto& c : cases) {
    Journal journal;
    journal.add_text("");
    // Appended in the order of the list, so its last element is the newest record. In {failure,
    // error, success} the success therefore decides.
    for (const Made& m : c.oldest_first) journal.add(entry(m));
    EXPECT_EQ(done_in(journal.path(), sha('a'), {NAMED}), std::vector<bool>{c.done}) << c.name;
  }
}

TEST(DoneDevices, AnswersForEveryDeviceInTheOrderAsked) {
  Journal journal;
  journal.add(entry({.ip = "10.0.0.1", .id = "a", .mac = "m1"}));
  journal.add(entry({.ip = "10.0.0.2", .id = "b", .mac = "m2", .result = HistoryResult::failure}));
  journal.add(entry({.ip = "10.0.0.3", .id = std::nullopt, .mac = std::nullopt}));
  // Stands between the newest record and the older ones: the search has to pass it to find devices
  // 1, 2 and 3, and the reading still has to count as ok.
  journal.add_text("damaged line\n");
  journal.add(entry({.ip = "10.0.0.4", .id = "d", .mac = "m4"}));
  const std::vector<DeviceKey> asked = {
      {"10.0.0.4", "d", "m4"},
      {"10.0.0.9", std::nullopt, std::nullopt},  // never seen
      {"10.0.0.3", "c", "m3"},
      {"10.0.0.2", "b", "m2"},
      {"10.0.0.1", "a", "m1"},
      {"10.0.0.1", "a", "m1"},  // named twice
  };
  EXPECT_EQ(done_in(journal.path(), sha('a'), asked), (std::vector<bool>{true, false, true, false, true, true}));
}

TEST(DoneDevices, AMissingJournalLeavesEveryDeviceToDo) {
  test_support::TempDir dir;
  EXPECT_EQ(done_in(dir.path("history.jsonl"), sha('a'), {NAMED, {"10.0.0.1", std::nullopt, std::nullopt}}),
            (std::vector<bool>{false, false}));
}

}  // namespace
