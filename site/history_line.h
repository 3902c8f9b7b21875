#pragma once
// An entry as one line of the journal: a minified JSON object and '\n'.
//
//   {"v":1,"program":"ketra","start":"2026-12-15T20:07:05.123Z","end":"...",
//    "duration_s":4.25,"ip":"10.0.0.5","id":"dev-5"|null,"mac":"02:6b:..."|null,
//    "image":{"name":"fw.img","size":204800,"image_crc":305419896,
//             "sha256":"<64 hex>","key_id":"<16 hex>"|null},
//    "result":"success","reason":"none","attempts":2,
//    "reboot":{"asked":true,"confirmed":true|false|null}}
//
// The fields keep this order, so a person reading the file finds them where
// they expect. Readers ignore fields they do not know: a later release may add
// some, keeping "v" at 1 while the old ones mean what they meant.

#include <string>

#include "site/history_entry.h"

namespace site {

inline constexpr int HISTORY_LINE_VERSION = 1;

// Texts that came from a device (id, mac) may hold any bytes: invalid UTF-8 is
// replaced by U+FFFD, so the line is always valid JSON. The duration is kept
// to the millisecond.
std::string history_line(const HistoryEntry& entry);

}  // namespace site
