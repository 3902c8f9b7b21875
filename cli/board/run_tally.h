#pragma once
// Where a run stands, for the board: which devices are in flight and how far
// they got, how many have ended and how, how many bytes the devices have
// taken, and how long devices took, for the estimate. Typed values from the
// engine's events; the board words them. Not thread-safe (the board holds it
// under its lock), and the time is handed in, so a test needs no clock.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "fleet/outcome.h"
#include "fleet/run_counts.h"

namespace cli {

// What a device in flight is doing.
enum class Stage { connecting, sending, burning, waiting_to_retry, rebooting };

struct InFlight {
  std::size_t device = 0;
  Stage stage = Stage::connecting;
  int percent = 0;  // sending, burning: as the device reported it, within 0..100
  int attempt = 1;  // the attempt it is on (waiting_to_retry: the one it waits for)
};

// The run as a whole, for the overall line.
struct Overall {
  fleet::RunCounts counts;  // the run's own (FleetRun::counts)
  std::size_t in_progress = 0;  // started and not yet ended, those coming back among them
  std::size_t coming_back = 0;  // told to reboot, waited for: they hold no place
  double elapsed_s = 0;
  std::optional<double> left_s;  // once a device has finished
  // The image's bytes the devices have taken so far, as they reported it,
  // an attempt that was cut off and tried again counting what it took.
  std::uint64_t bytes = 0;
};

class RunTally {
 public:
  using Clock = std::chrono::steady_clock;

  // image_bytes: what one device is sent (trailer and body).
  RunTally(std::size_t devices, std::uint64_t image_bytes);

  // The run starts now, jobs devices at a time.
  void start(Clock::time_point now, std::size_t jobs);
  void connecting(std::size_t device, int attempt, Clock::time_point now);
  void progress(std::size_t device, fleet::Phase phase, int percent);
  void attempt_ended(std::size_t device, const fleet::AttemptOutcome& outcome, int next_attempt,
                     Clock::time_point now);
  void rebooting(std::size_t device);
  // The device has its verdict: it no longer holds a place.
  void settled(std::size_t device, Clock::time_point now);

  // Its counts are the run's own, handed in.
  Overall overall(Clock::time_point now, const fleet::RunCounts& counts) const;
  // Devices in flight, at most `most` of them, in the order they started;
  // those being upgraded are chosen before those waiting to try again or to
  // come back from a reboot.
  std::vector<InFlight> in_flight(std::size_t most) const;

 private:
  enum class State { waiting, in_flight, ended };
  struct Device {
    State state = State::waiting;
    InFlight shown;
    bool in_place = false;      // holds one of the jobs' places (an attempt runs)
    std::uint64_t order = 0;    // when it started, among the devices
    Clock::time_point attempt_began;
    Clock::time_point left_place;
    double held_s = 0;          // in a place, over its attempts so far
    std::uint64_t bytes_now = 0;  // taken in the attempt that runs
  };

  const std::uint64_t image_bytes_;
  std::vector<Device> devices_;
  Clock::time_point start_;
  std::size_t jobs_ = 1;
  std::uint64_t started_ = 0;
  std::size_t in_progress_ = 0;
  std::uint64_t bytes_ = 0;
  // The devices that ended after they were started: how long they took.
  std::size_t finished_ = 0;
  double finished_held_s_ = 0;
  double finished_after_s_ = 0;
};

}  // namespace cli
