/*
 * Turns the state of a run into text, keeping no state between calls. The overall line starts as a
 * list of parts, which one overload joins whole and the other joins only as far as a width allows.
 * A device's row is its padded name, a stage word and what that stage has to tell. live_lines
 * shares out the screen's height, builds the rows that fit and puts the overall line last.
 */
#include "cli/board/board_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli/terminal/colour.h"
#include "cli/text/outcome_text.h"
#include "cli/text/printable.h"
#include "cli/text/upgrade_summary.h"
#include "cli/text/words.h"

namespace cli {
namespace {

constexpr int BAR_CELLS = 20;

// The stages' words, and the column after them: as wide as the longest word
// in this language and two spaces ("Connecting  ").
const char* const STAGES[] = {N_("Connecting"), N_("Sending"), N_("Burning"), N_("Waiting"), N_("Rebooting")};

// Measured in display columns of the translated words, so rows line up in other languages too. In
// English it gives 10 + 2 = 12.
std::size_t stage_width() {
  std::size_t widest = 0;
  for (const char* stage : STAGES) widest = std::max(widest, display_width(_(stage)));
  return widest + 2;
}

// The cells add up to 20 at any percent: 47 gives 47 * 20 / 100 = 9 '=', one '>' and 10 spaces,
// while 100 gives 20 '=' and no '>'. The number is padded to three digits, so the text keeps its
// width as it grows.
std::string bar(int percent) {
  const int filled = std::clamp(percent, 0, 100) * BAR_CELLS / 100;
  std::string cells(static_cast<std::size_t>(filled), '=');
  if (filled < BAR_CELLS) {
    cells += '>';
    cells.append(static_cast<std::size_t>(BAR_CELLS - filled - 1), ' ');
  }
  char number[16];  // room for any int, though the clamp leaves at most "100%"
  std::snprintf(number, sizeof number, "%3d%%", std::clamp(percent, 0, 100));
  return "[" + cells + "] " + number;
}

std::string attempt_of(int attempt, int attempts_allowed) {
  // A run that persists has no bound of tries, only of time.
  if (attempts_allowed <= 0) return fill(_("attempt %1"), {std::to_string(attempt)});
  return fill(_("attempt %1 of %2"), {std::to_string(attempt), std::to_string(attempts_allowed)});
}

// Order matters: the overload with a width drops parts from the end. coming_back must not exceed
// in_progress, because their difference is unsigned and would wrap to a huge count.
std::vector<std::string> overall_parts(const Overall& o) {
  std::vector<std::string> parts;
  parts.push_back(fill(_("%1 of %2 done"), {std::to_string(o.counts.done()), std::to_string(o.counts.total)}));
  parts.push_back(fill(_("%1 failed"), {std::to_string(o.counts.failed)}) + rarer_text(o.counts));
  // Those coming back hold no place of --jobs: counted apart.
  if (const std::size_t upgrading = o.in_progress - o.coming_back; upgrading > 0) {
    parts.push_back(fill(_("%1 in progress"), {std::to_string(upgrading)}));
  }
  if (o.coming_back > 0) parts.push_back(fill(_("%1 coming back"), {std::to_string(o.coming_back)}));
  parts.push_back(fill(_("%1 elapsed"), {clock_text(o.elapsed_s)}));
  // Rounded up and at least one second, so an estimate of 0.3 reads 0:01 and not 0:00.
  if (o.left_s) parts.push_back(fill(_("about %1 left"), {clock_text(std::max(std::ceil(*o.left_s), 1.0))}));
  if (o.bytes > 0 && o.elapsed_s >= 1) parts.push_back(rate_text(static_cast<double>(o.bytes) / o.elapsed_s));
  return parts;
}

}  // namespace

// Fractions are cut off: 3599.9 gives 59:59, and 3723 gives 1:02:03. Zero, negative and NaN input
// gives 0:00, and the cap at 1e9 keeps the cast to an integer in range.
std::string clock_text(double seconds) {
  const long long total = seconds > 0 ? static_cast<long long>(std::min(seconds, 1e9)) : 0;
  char text[32];
  if (total < 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
  }
  return text;
}

std::string rate_text(double bytes_per_second) {
  static const char* const units[] = {"B/s", "kB/s", "MB/s", "GB/s"};
  double value = std::max(bytes_per_second, 0.0);
  std::size_t unit = 0;
  // The limit is 999.5 and not 1000 because "%.0f" would round anything from there up to "1000";
  // 999.6 B/s becomes 1.0 kB/s instead. GB/s is the last unit, so larger values just get more
  // digits.
  while (value >= 999.5 && unit + 1 < std::size(units)) {
    value /= 1000;
    ++unit;
  }
  char text[32];
  // From 9.95 up one decimal could round to "10.0", so 9.96 MB/s prints as "10 MB/s". Plain bytes
  // get no decimal.
  if (value < 9.95 && unit > 0) {
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  } else {
    std::snprintf(text, sizeof text, "%.0f %s", value, units[unit]);
  }
  return text;
}

std::string overall_text(const Overall& overall) {
  std::string text;
  for (const std::string& part : overall_parts(overall)) text += (text.empty() ? "" : ", ") + part;
  return text;
}

std::string overall_text(const Overall& overall, std::size_t width) {
  std::string text;
  for (const std::string& part : overall_parts(overall)) {
    std::string longer = text.empty() ? part : text + ", " + part;
    // Stops at the first part that doesn't fit, even if a shorter one follows. With 30 columns,
    // "17 of 40 done, 2 failed" takes 23 and ", 8 in progress" would make 38, so the line ends
    // after "failed".
    if (display_width(longer) > width) {
      if (text.empty()) text = printable(longer, width);
      break;
    }
    text = std::move(longer);
  }
  return text;
}

std::string retry_words(const fleet::AttemptOutcome& outcome, int next_attempt, int attempts_allowed, bool colour) {
  const Headline headline = attempt_headline(outcome);
  // The colour is added after printable, so its codes don't pass through that call.
  return fill(_("%1; trying again (%2)"), {coloured(printable(headline.text, 0), Tone::caution, colour),
                                            attempt_of(next_attempt, attempts_allowed)});
}

std::string row_text(std::string_view name, std::size_t name_width, const InFlight& row, int attempts_allowed) {
  std::string text = padded(name, name_width + 2);
  const std::size_t width = stage_width();
  switch (row.stage) {
    case Stage::connecting:
      // A first try has no count to show, so the word is left unpadded and the row ends there.
      if (row.attempt <= 1) return text + _("Connecting");
      return text + padded(_("Connecting"), width) + attempt_of(row.attempt, attempts_allowed);
    case Stage::sending: return text + padded(_("Sending"), width) + bar(row.percent);
    case Stage::burning: return text + padded(_("Burning"), width) + bar(row.percent);
    case Stage::waiting_to_retry:
      return text + padded(_("Waiting"), width) +
             fill(_("to try again, %1"), {attempt_of(row.attempt, attempts_allowed)});
    case Stage::rebooting: return text + padded(_("Rebooting"), width) + _("waiting for it to answer again");
  }
  return text;
}

// A height of 24 leaves room for 12 - 1 = 11 rows. With 11 devices in flight all are listed; with
// 30, ten rows, "... and 20 more" and the overall line make 12. Below a height of 4 only the
// overall line remains.
std::vector<std::string> live_lines(const LiveFrame& frame, std::size_t width, std::size_t height) {
  // One column short of the width: a line as wide as the terminal leaves the
  // cursor waiting to wrap, and terminals disagree about what comes next.
  const std::size_t columns = width > 1 ? width - 1 : 1;
  // Half the screen at most: the other half keeps the latest endings in
  // sight, a failure among them, however many devices are in flight.
  const std::size_t room = std::max<std::size_t>(height / 2, 1) - 1;  // for rows, besides the overall line
  std::size_t rows = std::min(frame.rows.size(), frame.most_rows);
  // The frame may carry fewer rows than there are devices in flight, so both counts are checked
  // before the "more" line is left out.
  const bool all_fit = frame.in_progress <= std::min(room, frame.most_rows) && rows == frame.in_progress;
  // The "more" line takes one of the places, hence room - 1; the test for zero keeps the unsigned
  // subtraction from wrapping.
  if (!all_fit) rows = std::min(rows, room > 0 ? room - 1 : 0);
  std::vector<std::string> lines;
  lines.reserve(rows + 2);
  for (std::size_t i = 0; i < rows; ++i) {
    const InFlight& row = frame.rows[i];
    std::string_view name;
    // An index beyond the names leaves the name blank instead of reading past the span.
    if (row.device < frame.names.size()) name = frame.names[row.device];
    lines.push_back(printable(row_text(name, frame.name_width, row, frame.attempts_allowed), columns));
  }
  if (!all_fit && room > 0) {
    const std::size_t more = frame.in_progress - rows;
    lines.push_back(printable(fill(_("... and %1 more in progress"), {std::to_string(more)}), columns));
  }
  lines.push_back(overall_text(frame.overall, columns));
  return lines;
}

}  // namespace cli
