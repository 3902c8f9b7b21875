#include "cli/board/progress_board.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "cli/board/board_text.h"
#include "cli/terminal/terminal.h"
#include "cli/text/printable.h"
#include "platform/worker_thread.h"
#include "cli/text/words.h"

namespace cli {
namespace {

// When the stream does not say (it is no terminal after all), a common size.
constexpr TerminalSize ASSUMED_SIZE{80, 24};

// The board words a device as the summary will; it tells no halt of its own.
SummaryStyle summary_style(std::optional<double> confirm_within_s, bool colour) {
  SummaryStyle style;
  style.confirm_within_s = confirm_within_s;
  style.colour = colour;
  return style;
}

}  // namespace

ProgressBoard::ProgressBoard(std::FILE* out, Style style, Run run)
    : out_(out),
      style_(style),
      run_(std::move(run)),
      tally_(run_.names.size(), run_.image_bytes) {
  names_.reserve(run_.names.size());
  for (const std::string& name : run_.names) {
    names_.push_back(printable(name));
    name_width_ = std::max(name_width_, display_width(names_.back()));
  }
}

ProgressBoard::~ProgressBoard() { finish(); }

void ProgressBoard::start(std::size_t jobs) {
  {
    std::lock_guard lock(mutex_);
    if (started_) return;
    started_ = true;
    jobs_ = std::max<std::size_t>(jobs, 1);
    tally_.start(Clock::now(), jobs_);
  }
  next_log_ = Clock::now() + style_.log_every;
  // On a terminal the overall line is there from the start.
  if (style_.live) draw(false);
  ticker_ = std::jthread([this](std::stop_token stop) { tick(stop); });
}

void ProgressBoard::connecting(std::size_t device, int attempt) {
  std::lock_guard lock(mutex_);
  tally_.connecting(device, attempt, Clock::now());
}

void ProgressBoard::progress(std::size_t device, fleet::Phase phase, int percent) {
  std::lock_guard lock(mutex_);
  tally_.progress(device, phase, percent);
}

void ProgressBoard::attempt_ended(std::size_t device, const fleet::AttemptOutcome& outcome, int next_attempt) {
  std::string line;
  if (next_attempt > 0 && device < names_.size()) {
    // Worth a line of its own: a technician wants to see a device that needed
    // another try, also when it succeeds in the end.
    line = (style_.live ? padded(names_[device], name_width_ + 2) : names_[device] + ": ") +
           retry_words(outcome, next_attempt, run_.retries + 1, style_.colour);
  }
  std::lock_guard lock(mutex_);
  tally_.attempt_ended(device, outcome, next_attempt, Clock::now());
  if (!line.empty()) went_up_.push_back(std::move(line));
}

void ProgressBoard::rebooting(std::size_t device) {
  std::lock_guard lock(mutex_);
  tally_.rebooting(device);
}

void ProgressBoard::settled(std::size_t device, const fleet::DeviceOutcome& outcome) {
  const SummaryStyle style = summary_style(run_.confirm_within_s, style_.colour);
  std::string line;
  // Those the run never got to are counted on the overall line and listed in
  // the summary; a line each would bury the rest after a Ctrl-C.
  if (device < names_.size() && fleet::verdict_of(outcome) != fleet::Verdict::not_started) {
    line = (style_.live ? padded(names_[device], name_width_ + 2) : names_[device] + ": ") +
           outcome_words(SummaryRow{{}, outcome}, style, true);
  }
  std::lock_guard lock(mutex_);
  tally_.settled(device, Clock::now());
  if (!line.empty()) went_up_.push_back(std::move(line));
}

void ProgressBoard::wave_started(std::size_t wave, std::size_t waves) {
  std::string line = fill(_("wave %1 of %2"), {std::to_string(wave + 1), std::to_string(waves)});
  std::lock_guard lock(mutex_);
  went_up_.push_back(std::move(line));
}

void ProgressBoard::halted(std::size_t failed, std::size_t limit) {
  std::string line = fill(n_("halted: %1 device did not succeed, more than the %2 allowed; no more devices are "
                             "started, those in progress finish",
                             "halted: %1 devices did not succeed, more than the %2 allowed; no more devices are "
                             "started, those in progress finish",
                             failed),
                          {std::to_string(failed), std::to_string(limit)});
  std::lock_guard lock(mutex_);
  went_up_.push_back(std::move(line));
}

void ProgressBoard::note(std::string line) {
  std::lock_guard lock(mutex_);
  went_up_.push_back(std::move(line));
}

std::string ProgressBoard::device_prefix(std::size_t device) const {
  if (device >= names_.size()) return {};
  return style_.live ? padded(names_[device], name_width_ + 2) : names_[device] + ": ";
}

void ProgressBoard::finish() {
  if (ticker_.joinable()) {
    ticker_.request_stop();
    ticker_.join();
  }
  bool started = false;
  {
    std::lock_guard lock(mutex_);
    started = started_;
  }
  if (finished_ || !started) return;
  finished_ = true;
  draw(true);
}

void ProgressBoard::tick(std::stop_token stop) {
  const auto period = std::chrono::milliseconds(1000 / REDRAWS_PER_SECOND);
  for (;;) {
    platform::sleep_for(stop, period);
    if (stop.stop_requested()) return;  // finish() draws the end
    draw(false);
  }
}

void ProgressBoard::draw(bool last) {
  const TerminalSize size = style_.live ? terminal_size(out_).value_or(ASSUMED_SIZE) : ASSUMED_SIZE;
  const Clock::time_point now = Clock::now();
  // A log needs the overall line only every so often.
  const bool overall_due = style_.live || last || now >= next_log_;
  std::vector<std::string> up;
  Overall overall;
  std::vector<InFlight> rows;
  // The run's own counts, asked outside the board's lock.
  const fleet::RunCounts counts = overall_due && counts_ ? counts_() : fleet::RunCounts{};
  {
    std::lock_guard lock(mutex_);
    up.swap(went_up_);
    if (overall_due) overall = tally_.overall(now, counts);
    // Every device in flight may have a row, those coming back too (they hold
    // no place of the jobs); as many as fit.
    if (style_.live) rows = tally_.in_flight(size.rows);
  }
  std::string text;
  if (style_.live) {
    LiveFrame frame;
    frame.rows = std::move(rows);
    frame.names = names_;
    frame.name_width = name_width_;
    frame.in_progress = overall.in_progress;
    frame.most_rows = overall.in_progress;
    frame.attempts_allowed = run_.retries + 1;
    frame.overall = overall;
    text = area_.draw(up, live_lines(frame, size.columns, size.rows), size.columns, size.rows);
    if (last) text += area_.close();
  } else {
    for (const std::string& line : up) text += line + "\n";
    if (overall_due) {
      text += overall_text(overall) + "\n";
      next_log_ += style_.log_every;
      if (next_log_ <= now) next_log_ = now + style_.log_every;  // the output was held up: no burst to catch up
    }
  }
  if (text.empty()) return;
  // In one write where the system allows: a stream would hand a terminal a
  // line at a time, and a terminal that shows half a drawing shows garbage.
  std::fflush(out_);
  const int fd = ::fileno(out_);
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to show it: the run goes on all the same
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace cli
