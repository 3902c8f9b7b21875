/*
 * Turns the engine's per-device events into the figures the board draws. Events move a device from
 * waiting through in_flight to ended and keep running totals of bytes, devices in progress and
 * time held, which overall() and in_flight() read without changing anything. Within a flight,
 * in_place tells a running attempt from a wait, so progress or a second end that arrives between
 * attempts is dropped. The times of devices that ended become the averages handed to time_left().
 */
#include "cli/board/run_tally.h"

#include <algorithm>

#include "cli/board/time_left.h"

namespace cli {
namespace {

double seconds(RunTally::Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Being upgraded comes first; waiting for another try or for a reboot after.
int rank(Stage stage) {
  switch (stage) {
    case Stage::connecting:
    case Stage::sending:
    case Stage::burning: return 0;
    case Stage::waiting_to_retry: return 1;
    case Stage::rebooting: return 2;
  }
  return 2;
}

}  // namespace

RunTally::RunTally(std::size_t devices, std::uint64_t image_bytes) : image_bytes_(image_bytes), devices_(devices) {
  // in_flight() hands out copies of shown alone, so the device's index has to be in it from the
  // start.
  for (std::size_t i = 0; i < devices; ++i) devices_[i].shown.device = i;
}

void RunTally::start(Clock::time_point now, std::size_t jobs) {
  start_ = now;
  jobs_ = std::max<std::size_t>(jobs, 1);
}

void RunTally::connecting(std::size_t device, int attempt, Clock::time_point now) {
  if (device >= devices_.size()) return;
  Device& d = devices_[device];
  if (d.state == State::ended) return;
  // Only the first attempt takes a start number and counts the device as in progress; a retry
  // keeps both, so its row holds its position.
  if (d.state == State::waiting) {
    d.state = State::in_flight;
    d.order = started_++;
    ++in_progress_;
  }
  d.shown.stage = Stage::connecting;
  d.shown.percent = 0;
  d.shown.attempt = attempt;
  d.in_place = true;
  d.attempt_began = now;
  // Only the attempt's own count restarts. bytes_ keeps what an earlier attempt took, so a retry
  // adds on top of it.
  d.bytes_now = 0;
}

void RunTally::progress(std::size_t device, fleet::Phase phase, int percent) {
  if (device >= devices_.size()) return;
  Device& d = devices_[device];
  if (d.state != State::in_flight || !d.in_place) return;
  percent = std::clamp(percent, 0, 100);
  std::uint64_t taken = d.bytes_now;
  if (phase == fleet::Phase::sending) {
    d.shown.stage = Stage::sending;
    // The larger value wins, so a percent that falls back takes nothing away: with an image of
    // 2000 bytes, 47% gives 940, and a later 40% leaves 940. As taken is never below bytes_now,
    // the unsigned subtraction further down cannot wrap.
    taken = std::max(taken, image_bytes_ * static_cast<std::uint64_t>(percent) / 100);
  } else if (phase == fleet::Phase::burning) {
    // It burns what it has: the whole image.
    d.shown.stage = Stage::burning;
    taken = image_bytes_;
  } else {
    return;
  }
  d.shown.percent = percent;
  bytes_ += taken - d.bytes_now;
  d.bytes_now = taken;
}

void RunTally::attempt_ended(std::size_t device, const fleet::AttemptOutcome& outcome, int next_attempt,
                             Clock::time_point now) {
  if (device >= devices_.size()) return;
  Device& d = devices_[device];
  // Only the first end of an attempt counts; a second would add its time to held_s again.
  if (d.state != State::in_flight || !d.in_place) return;
  // A device that says it succeeded had the image, whatever it reported on the way.
  if (outcome.result == fleet::Result::success) {
    bytes_ += image_bytes_ - d.bytes_now;
    d.bytes_now = image_bytes_;
  }
  d.in_place = false;
  d.held_s += seconds(now - d.attempt_began);
  d.left_place = now;
  // With no further attempt the stage stays as it was until rebooting() or settled() follows.
  if (next_attempt > 0) {
    d.shown.stage = Stage::waiting_to_retry;
    d.shown.attempt = next_attempt;
  }
}

void RunTally::rebooting(std::size_t device) {
  if (device >= devices_.size() || devices_[device].state != State::in_flight) return;
  devices_[device].shown.stage = Stage::rebooting;
}

void RunTally::settled(std::size_t device, Clock::time_point now) {
  if (device >= devices_.size()) return;
  Device& d = devices_[device];
  if (d.state == State::ended) return;
  // A device that ends without having started is left out of the averages, which its zero times
  // would pull down.
  if (d.state == State::in_flight) {
    --in_progress_;
    ++finished_;
    if (d.in_place) {  // not expected: every attempt ends before its device
      d.held_s += seconds(now - d.attempt_began);
      d.left_place = now;
    }
    finished_held_s_ += d.held_s;
    // An attempt running from 0 to 90 s with a verdict at 130 s adds 90 to the held time and 40 to
    // the time after it.
    finished_after_s_ += seconds(now - d.left_place);
  }
  d.state = State::ended;
}

Overall RunTally::overall(Clock::time_point now, const fleet::RunCounts& counts) const {
  Overall o;
  o.counts = counts;
  o.in_progress = in_progress_;
  for (const Device& d : devices_) {
    if (d.state == State::in_flight && d.shown.stage == Stage::rebooting) ++o.coming_back;
  }
  o.elapsed_s = std::max(seconds(now - start_), 0.0);
  o.bytes = bytes_;
  // Without a finished device there is no average, and the divisions below would divide by zero.
  if (finished_ == 0) return o;
  Outlook outlook;
  outlook.jobs = jobs_;
  outlook.finished = finished_;
  outlook.upgrade_s = finished_held_s_ / static_cast<double>(finished_);
  outlook.after_s = finished_after_s_ / static_cast<double>(finished_);
  for (const Device& d : devices_) {
    if (d.state == State::waiting) {
      ++outlook.waiting;
    } else if (d.state == State::in_flight) {
      if (d.in_place) {
        outlook.held_s.push_back(d.held_s + seconds(now - d.attempt_began));
      } else if (d.shown.stage == Stage::waiting_to_retry) {
        // It has to take a place again, so it is estimated like a device still in line, with a
        // whole average upgrade ahead.
        ++outlook.waiting;
      } else {
        outlook.rebooting_s.push_back(seconds(now - d.left_place));
      }
    }
  }
  o.left_s = time_left(outlook);
  return o;
}

std::vector<InFlight> RunTally::in_flight(std::size_t most) const {
  std::vector<const Device*> flying;
  for (const Device& d : devices_) {
    if (d.state == State::in_flight) flying.push_back(&d);
  }
  const auto by_order = [](const Device* a, const Device* b) { return a->order < b->order; };
  if (flying.size() > most) {
    // Picks by rank, then by start order within a rank. The sort after it goes by start order
    // alone, so a row does not move when its device changes stage.
    std::partial_sort(flying.begin(), flying.begin() + static_cast<std::ptrdiff_t>(most), flying.end(),
                      [&](const Device* a, const Device* b) {
                        const int ra = rank(a->shown.stage), rb = rank(b->shown.stage);
                        return ra != rb ? ra < rb : by_order(a, b);
                      });
    flying.resize(most);
  }
  std::sort(flying.begin(), flying.end(), by_order);
  std::vector<InFlight> rows;
  rows.reserve(flying.size());
  for (const Device* d : flying) rows.push_back(d->shown);
  return rows;
}

}  // namespace cli
