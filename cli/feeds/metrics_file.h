#pragma once
// --metrics FILE: where the run stands, in the Prometheus text format, for
// node_exporter's textfile collector: the devices by state, the failures as
// the failure limit counts them, whether the run halted or is still on, when
// it started and last changed, and the bytes of the image the devices took.
// The file is replaced whole at each change (written beside it, then
// renamed), so a reader never sees half of one.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fleet/observer.h"

namespace cli {

class MetricsFile final : public fleet::FleetObserver {
 public:
  // devices: the run's; image_bytes: trailer and body, what a device takes whole.
  MetricsFile(std::string path, std::size_t devices, std::uint64_t image_bytes);

  // Written now: the run under way (at its start), or over (at its end).
  void write_now(bool over = false);
  // A known device that did not answer the search: waited for, no device of the run yet.
  void missing(std::size_t device);
  // The first write's errno, or 0.
  int error() const;

  void connecting(std::size_t device, int attempt) override;
  void progress(std::size_t device, fleet::Phase phase, int percent) override;
  void attempt_ended(std::size_t device, const fleet::AttemptOutcome& outcome, int next_attempt) override;
  void settled(std::size_t device, const fleet::DeviceOutcome& outcome) override;
  void halted(std::size_t failed, std::size_t limit) override;
  void waited_for(std::size_t device, fleet::WallClock::time_point next_try) override;
  void answered_again(std::size_t device, const std::string& ip) override;
  void waiting_for_window(fleet::WallClock::time_point opens) override;
  void starting_ended(fleet::StartGate::State why, std::size_t left) override;

  // The file's text for these states (for the tests of the format).
  std::string text(bool over) const;

 private:
  // Where a device stands; the last ones are the verdicts.
  enum class State { waiting, in_progress, waited_for, missing, succeeded, failed, unknown, not_back, stopped, not_started };
  void set(std::size_t device, State state);
  void changed(bool force);
  std::string text_locked(bool over) const;

  const std::string path_;
  const std::uint64_t image_bytes_;
  const double started_;
  mutable std::mutex mutex_;
  std::vector<State> states_;
  std::vector<std::uint64_t> taken_;  // of each device's image, bytes (its latest attempt)
  std::uint64_t taken_before_ = 0;    // by attempts that are over
  std::size_t failures_ = 0;
  bool halted_ = false;
  bool waiting_for_window_ = false;
  double last_change_;
  std::chrono::steady_clock::time_point last_write_{};
  int error_ = 0;
};

}  // namespace cli
