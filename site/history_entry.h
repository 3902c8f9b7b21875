#pragma once
// One attempt at upgrading one device, as the history remembers it: who ran
// it, when, which device, which image, and how it ended. One entry is one line
// of the journal (history_line.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "site/utc_time.h"

namespace site {

// How an attempt ended.
enum class HistoryResult {
  success,  // the device reported success
  failure,  // the device reported failure
  unknown,  // the whole image was sent, but the device never said how it ended
  error,    // it did not get that far: no connection, lost, silent, interrupted
  other,    // read from a journal written by a later release: none of the above
};

// Why, in more detail than the result.
enum class HistoryReason {
  none,
  reported_failure,
  connect_refused,
  connect_timed_out,
  connect_failed,
  no_socket,
  address_refused,
  lost_while_sending,
  silent_while_sending,
  lost_after_image,
  silent_after_image,
  interrupted_connecting,
  interrupted_sending,
  interrupted_after_image,
  not_started,
  other,  // read from a journal written by a later release
};

// The names the journal holds; "other" has none of its own (empty).
std::string_view result_name(HistoryResult result);
std::string_view reason_name(HistoryReason reason);
// The value a name stands for; other for a name this release does not know.
HistoryResult result_from_name(std::string_view name);
HistoryReason reason_from_name(std::string_view name);

// The image file sent, as it was on disk.
struct HistoryImage {
  std::string name;  // the file name, without folders
  std::uint64_t size = 0;
  std::uint32_t image_crc = 0;     // from its trailer
  std::string sha256;              // of the whole file, 64 lower-case hex digits
  std::optional<std::string> key_id;  // 16 hex digits, for a signed image
};

struct HistoryEntry {
  std::string program;  // "ketra" or "ketra-upgrade-tool"
  UtcTime start{};
  UtcTime end{};
  double duration_s = 0;  // measured on a steady clock, so it can differ from end - start
  std::string ip;
  std::optional<std::string> id;   // where a search gave them
  std::optional<std::string> mac;
  HistoryImage image;
  HistoryResult result = HistoryResult::error;
  HistoryReason reason = HistoryReason::none;
  int attempts = 0;
  bool reboot_asked = false;
  std::optional<bool> reboot_confirmed;  // nothing: not checked (or not asked)
  std::optional<bool> reboot_sent;       // the command went out; nothing in records of older releases
  // The run the attempt was part of, and its wave in a staged rollout (from
  // 1); nothing in records of programs that do not say.
  std::optional<std::string> run;
  std::optional<std::int64_t> wave;
  // How the device came out of its run, in the engine's one word
  // ("succeeded", "not_back", ...); nothing in records of older releases.
  std::optional<std::string> verdict;
  // The last stage it reached ("connecting", "sending", "burning"), which the
  // words for its reason depend on; nothing in records of older releases.
  std::optional<std::string> phase;
};

// The file name of a path, as the entry keeps it: "/srv/fw/a.img" -> "a.img".
std::string image_file_name(std::string_view path);

}  // namespace site
