/*
 * Lists recorded upgrades from a history file, newest start first, as an aligned table or a JSON
 * array. The options become one filter, an image file being reduced to its SHA-256, and the filter
 * is applied to each record as the file is read. The printers hand back three things: whether the
 * output was written, how the reading went, and how many records were shown. Warnings, errors and
 * the exit code are made from these after the listing is out.
 */
#include "cli/commands/history_command.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>

#include "cli/commands/option_checks.h"
#include "cli/exit_codes.h"
#include "cli/terminal/colour.h"
#include "cli/text/history_text.h"
#include "cli/text/printable.h"
#include "site/history_filter.h"
#include "site/history_reader.h"
#include "site/journal_location.h"
#include "site/newest_by_start.h"
#include "upgrade/file_hashes.h"
#include "upgrade/image.h"
#include "cli/text/words.h"

namespace cli {
namespace {

using site::HistoryRecord;

// Standard output in large pieces: a listing may be a million lines.
class Output {
 public:
  // Sends what is left, but a failure here goes unnoticed: whoever needs to know must call ok()
  // before the object goes.
  ~Output() { flush(); }
  void add(std::string_view text) {
    buffer_ += text;
    // Tested after the text is added, so a piece may run over PIECE by part of one record; records
    // are never split between two calls of flush.
    if (buffer_.size() >= PIECE) flush();
  }
  void flush() {
    // A short write is remembered in failed_, which is never reset, so one lost piece makes the
    // whole listing count as failed even if later pieces get through. The empty case is skipped,
    // as there is nothing to write.
    if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), stdout) != buffer_.size()) failed_ = true;
    buffer_.clear();
  }
  // Whether everything reached standard output (a full disk, a closed pipe).
  bool ok() {
    flush();
    // fwrite may leave the data in the stream's own buffer, so a full disk can show up only at
    // fflush. That is why both are asked after the last piece.
    return !failed_ && std::fflush(stdout) == 0 && !std::ferror(stdout);
  }

 private:
  static constexpr std::size_t PIECE = std::size_t{1} << 20;
  std::string buffer_;
  bool failed_ = false;
};

// The columns of the table, all but the last padded to the widest cell.
// SITE only in a fleet's history, whose records name their sites.
enum Column { WHEN, SITE, IP, ID, MAC, IMAGE, TRIES, TOOK, REBOOT, RESULT, COLUMNS };
using Row = std::array<std::string, COLUMNS>;
// The cells stand in the order of the Column enum, as they do in row_of. A new column has to be
// put at the same position in all three.
Row headings() {
  return {_("START (UTC)"), _("SITE"), "IP", "ID", "MAC", _("IMAGE"), _("TRIES"), _("TOOK"), _("REBOOT"), _("RESULT")};
}

// Absent and empty look alike, "-", so that a cell is never blank and the columns stay readable.
std::string optional_text(const std::optional<std::string_view>& text) {
  return text && !text->empty() ? printable(*text) : "-";
}

// Whether the command went out, and whether the device came back after it:
// a device that did not succeed was never told to reboot, whatever was asked.
std::string reboot_text(const HistoryRecord& r) {
  // What the record says about the command wins. Only a record that says nothing of it is judged
  // by what was asked and by the result: asked and succeeded counts as sent, asked and failed does
  // not.
  const bool sent = r.reboot_sent ? *r.reboot_sent : r.reboot_asked && r.result == site::HistoryResult::success;
  if (!sent) return "-";
  // Three answers: no confirmation recorded gives "sent", true gives "back", false gives "not
  // back".
  if (!r.reboot_confirmed) return _("sent");
  return *r.reboot_confirmed ? _("back") : _("not back");
}

std::string took_text(double seconds) {
  char text[32];
  // One decimal, so 83.27 becomes "83.3". The number is put in as finished text, which leaves a
  // translation free to place the unit.
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return fill(_("%1 s"), {text});
}

Row row_of(const HistoryRecord& r) {
  // "2026-12-15T20:07:05.123Z" shown as "2026-12-15 20:07:05".
  std::string when = site::utc_text(r.start).substr(0, 19);
  // Index 10 is the T between date and time. The 19 characters kept end with the seconds, which
  // drops the fraction and the Z.
  when[10] = ' ';
  return {when, optional_text(r.site), printable(r.ip), optional_text(r.id), optional_text(r.mac), printable(r.image_name),
          std::to_string(r.attempts), took_text(r.duration_s), reboot_text(r), outcome_words(r)};
}

// Failure and error share a colour, since the wording in the RESULT cell tells them apart. A
// result of the kind "other" stays uncoloured.
Tone tone_of(site::HistoryResult result) {
  switch (result) {
    case site::HistoryResult::success: return Tone::good;
    case site::HistoryResult::failure: return Tone::bad;
    case site::HistoryResult::error: return Tone::bad;
    case site::HistoryResult::unknown: return Tone::caution;
    case site::HistoryResult::other: break;
  }
  return Tone::plain;
}

// Passes over the same bytes: the first finds how wide each column is, the
// next print by start (site/newest_by_start.h). Memory stays flat
// however long the history, as far as its lines are in order.
bool print_table(site::HistoryFile& file, const site::HistoryFilter& filter, site::HistoryRead& read,
                 std::size_t& shown) {
  const Row heads = headings();
  std::array<std::size_t, COLUMNS> width{};
  // The headings set the least width, and the records can only widen it. Widths are counted as
  // displayed, not in bytes, or translated headings would shift the columns.
  for (int c = 0; c < COLUMNS; ++c) width[c] = display_width(heads[c]);
  bool sites = false;
  read = file.read_newest_first([&](const HistoryRecord& r) {
    // Returning true means "go on reading"; a record that does not match is passed over without
    // widening a column.
    if (!filter.matches(r)) return true;
    const Row row = row_of(r);
    for (int c = 0; c < COLUMNS; ++c) width[c] = std::max(width[c], display_width(row[c]));
    // One matching record with a site is enough to show the column. The records without one then
    // have "-" in it.
    sites = sites || r.site;
    // Counted in this pass only; the printing pass leaves it alone, or each record would count
    // twice.
    ++shown;
    return true;
  });
  // True here says only that no write failed. The caller learns of a failed read from read and of
  // an empty listing from shown, and no headings are printed in either case.
  if (!read.ok() || shown == 0) return true;

  // Settled once for the whole table. Output that goes to a file or a pipe is no terminal, which
  // this passes on as false.
  const bool colour = colour_wanted(::isatty(STDOUT_FILENO) == 1, std::getenv("NO_COLOR"), std::getenv("TERM"));
  Output out;
  auto print = [&](const Row& row, Tone tone) {
    std::string line;
    // Stops before RESULT, which is added without padding: lines carry no trailing blanks, and its
    // colour codes never enter a width. The others get their width and two blanks, so a widest
    // cell of 8 makes a column of 10.
    for (int c = 0; c < RESULT; ++c) {
      if (c != SITE || sites) line += padded(row[c], width[c] + 2);
    }
    line += coloured(row[RESULT], tone, colour);
    line += '\n';
    out.add(line);
  };
  print(heads, Tone::plain);
  // Replaces the result of the first pass, so the skipped lines and the error the caller reports
  // are those of the printing pass. The filter must be the same as before, or cells could be wider
  // than their columns.
  read = site::read_newest_by_start(
      file, [&](const HistoryRecord& r) { return filter.matches(r); },
      [&](const HistoryRecord& r) {
        print(row_of(r), tone_of(r.result));
        return true;
      });
  return out.ok();
}

// A JSON array of the records, each line copied as it stands in the file:
// the reader has checked that it is valid JSON.
bool print_json_array(site::HistoryFile& file, const site::HistoryFilter& filter, site::HistoryRead& read,
                std::size_t& shown) {
  Output out;
  // Written before anything is read, and the closing bracket follows whatever the reading gave. No
  // records make "[]", and a read that breaks off still leaves a closed array.
  out.add("[");
  read = site::read_newest_by_start(
      file, [&](const HistoryRecord& r) { return filter.matches(r); },
      [&](const HistoryRecord& r) {
        // The separator goes before each record, since the last one is not known in advance.
        // Records A and B give "[", A, ",", B, "]", each record on its own line. Here shown is
        // counted while printing, as there is no measuring pass.
        out.add(shown++ == 0 ? "\n" : ",\n");
        out.add(r.line);
        return true;
      });
  out.add(shown == 0 ? "]\n" : "\n]\n");
  return out.ok();
}

}  // namespace

int run_history(const HistoryOptions& options) {
  const char* const who = "ketra history: ";
  site::HistoryFilter filter;
  // An empty option leaves its part of the filter unset. Without this test, an option that was not
  // given would ask for records with an empty device.
  if (!options.device.empty()) filter.device = options.device;
  if (!options.run.empty()) filter.run = options.run;
  if (!options.site.empty()) filter.site = options.site;
  if (!options.since.empty()) {
    filter.since = site::parse_utc(options.since).time;
    // The option's validator has turned bad dates away already, but run_history can be called
    // without the parser. An unset time would otherwise mean no limit and list everything.
    if (!filter.since) {
      std::cerr << who << "--since " << since_problem(options.since) << '\n';
      return EXIT_UNUSABLE;
    }
  }
  if (!options.image.empty()) {
    // The history knows an image by the SHA-256 of its whole file, taken in
    // the same pass as the upgrade's own check.
    const ImageCheck checked = check_image_file(options.image.c_str(), {}, {.sha256 = true});
    // Both outcomes carry digests, so a file that fails the image check can still be looked up,
    // provided its bytes were hashed.
    const ImageDigests& digests = std::holds_alternative<CheckedImage>(checked)
                                      ? std::get<CheckedImage>(checked).digests
                                      : std::get<ImageProblem>(checked).digests;
    // Without a digest there is nothing to compare with, and going on would list the upgrades of
    // every image. The reason given is the system's error if there is one, else the kind of file.
    if (!digests.sha256) {
      const ImageProblem* problem = std::get_if<ImageProblem>(&checked);
      const int error = problem ? problem->error_number : 0;
      const char* why = error != 0 ? std::strerror(error)
                        : problem && problem->reason == ImageProblem::Reason::not_regular ? _("it is not a regular file")
                                                                                          : _("it is not an image file");
      std::cerr << who << fill(_("cannot read the image %1: %2"), {printable(options.image, 0), why}) << '\n';
      return EXIT_UNUSABLE;
    }
    filter.image_sha256 = hex_text(*digests.sha256);
  }

  // --history takes precedence; the default can come out empty, which is told here instead of
  // trying to open a file without a name.
  const std::string path = options.history.empty() ? site::default_journal_path() : options.history;
  if (path.empty()) {
    std::cerr << who << _("there is no folder for the history: neither XDG_STATE_HOME nor HOME names one") << '\n';
    return EXIT_UNUSABLE;
  }
  site::HistoryFile file(path);
  if (const int error = file.open()) {
    std::cerr << who << fill(_("cannot read the history %1: %2"), {printable(path, 0), journal_error_words(error)})
              << '\n';
    return EXIT_UNUSABLE;
  }

  site::HistoryRead read;
  std::size_t shown = 0;
  // Both printers fill read and shown by reference, and their own result speaks only of the
  // output. All three have to be looked at below.
  const bool written = options.json ? print_json_array(file, filter, read, shown) : print_table(file, filter, read, shown);
  // Skipped lines are a warning and do not change the exit code. They are told before the errors,
  // so they are not lost when the reading also failed.
  if (const std::string skipped = skipped_lines_text(read.counts, path); !skipped.empty()) {
    std::cerr << who << skipped << '\n';
  }
  // Asked before the write error: if both happened, the unreadable history is the one reported.
  if (!read.ok()) {
    std::cerr << who << fill(_("cannot read the history %1: %2"), {printable(path, 0), journal_error_words(read.error)})
              << '\n';
    return EXIT_UNUSABLE;
  }
  if (!written) {
    std::cerr << who << fill(_("cannot write the listing: %1"), {std::strerror(errno)}) << '\n';
    return EXIT_UNUSABLE;
  }
  // Only a remark, the exit code stays 0. It tells a history without records from a filter that
  // matched none. With --json the empty array already says it.
  if (shown == 0 && !options.json) {
    std::cerr << who
              << (read.counts.records == 0 ? fill(_("no upgrade is recorded yet in %1"), {path})
                                           : std::string(_("no recorded upgrade matches")))
              << '\n';
  }
  return EXIT_DONE;
}

}  // namespace cli

namespace cli {

void add_history_command(CLI::App& app, int& exit_code) {
  // Held by a shared pointer because the options are filled in, and the callback run, after this
  // function has ended.
  auto options = std::make_shared<HistoryOptions>();
  CLI::App* command = app.add_subcommand(
      "history", _("List the upgrades recorded on this computer by ketra and the dialog, newest start first"));
  command->add_option("--device", options->device, _("Only this device: its ID, IP or MAC, exactly"))
      ->type_name("ID|IP|MAC");
  command->add_option("--run", options->run,
                      _("Only the attempts of this run of ketra upgrade (the name it gave at its end)"))
      ->type_name("RUN");
  command->add_option("--site", options->site,
                      _("Only the records of this site, in a fleet's history merged from many sites (the "
                        "Ansible role's fleet-history.jsonl)"))
      ->type_name("SITE");
  command->add_option("--image", options->image,
                      _("Only upgrades with this image file (the same SHA-256, whatever its name)"))
      ->type_name("FILE");
  // The validator lets a bad date fail as a usage error during parsing, before any file is opened.
  // CLI11 takes an empty string from it as approval and any other text as the error message.
  command->add_option("--since", options->since,
                      _("Only upgrades started at or after DATE: YYYY-MM-DD (midnight UTC) or a UTC time "
                        "such as 2026-12-15T20:07:05Z"))
      ->type_name("DATE")
      ->check(CLI::Validator([](const std::string& text) { return since_problem(text); }, ""));
  command->add_option("--history", options->history,
                      _("Read this history (default: $KETRA_HISTORY, else this user's own), such as a journal "
                        "fetched from a site"))
      ->type_name("FILE");
  command->add_flag("--json", options->json, _("Print a JSON array of the records as the history keeps them"));
  command->footer(_("Exit codes: 0 listed (possibly nothing); 2 bad usage, or the history cannot be read."));
  // The exit code goes through a reference, so the caller's variable has to last until parsing is
  // over.
  command->callback([options, &exit_code] { exit_code = run_history(*options); });
}

}  // namespace cli
