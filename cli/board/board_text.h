#pragma once
// The board's words and layout, as pure functions of where the run stands:
// the overall line, a row per device in flight, which of them fit on the
// screen, and the line a device leaves behind when it ends.
//
//   10.1.0.31    Sending     [=========>          ]  47%
//   10.1.0.32    Connecting
//   ... and 12 more in progress
//   17 of 40 done, 2 failed, 8 in progress, 0:42 elapsed, about 1:20 left, 48 MB/s

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/board/run_tally.h"

namespace cli {

// "0:42", "12:05", "1:02:03".
std::string clock_text(double seconds);
// "850 kB/s", "4.2 MB/s", "48 MB/s": decimal units, as network speeds go.
std::string rate_text(double bytes_per_second);

// "17 of 40 done, 2 failed, 8 in progress, 0:42 elapsed, about 1:20 left,
// 48 MB/s". The rarer endings (unknown, did not come back, not started) only
// when there are any, nothing in progress left out, the estimate once there
// is one, and the speed once a second has passed and bytes went out: the
// image's bytes the devices took, over the time since the start.
std::string overall_text(const Overall& overall);
// The same within width columns: the parts that fit, in order; the first cut
// short if even it does not.
std::string overall_text(const Overall& overall, std::size_t width);

// An attempt that is tried again: "Error: connection lost while Sending;
// trying again (attempt 2 of 3)".
std::string retry_words(const fleet::AttemptOutcome& outcome, int next_attempt, int attempts_allowed, bool colour);

// What the live part of a terminal shows.
struct LiveFrame {
  std::vector<InFlight> rows;       // devices in flight that may be shown, in order
  std::span<const std::string> names;  // every device's name, printable, by device
  std::size_t name_width = 0;       // the widest of them
  std::size_t in_progress = 0;      // devices in flight in all, shown or not
  std::size_t most_rows = 0;        // never more rows than that
  int attempts_allowed = 1;
  Overall overall;
};

// A device's row: name, stage, and for sending and burning a bar and the percent.
std::string row_text(std::string_view name, std::size_t name_width, const InFlight& row, int attempts_allowed);

// The lines at the bottom of a terminal of width x height: as many rows as
// most_rows allows and fit in half the height, "... and N more in progress"
// for the rest, and the overall line last. Each line is narrower than width,
// so none wraps, and the other half of the screen keeps the latest devices
// that ended in sight. Plain text: no escape sequences.
std::vector<std::string> live_lines(const LiveFrame& frame, std::size_t width, std::size_t height);

}  // namespace cli
