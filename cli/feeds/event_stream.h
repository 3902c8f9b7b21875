#pragma once
// --events FILE: the run as it goes, one JSON object a line, for tail -f and
// log shippers: the run starting with its plan, each wave, each device's
// steps and its settled verdict, a halt, a window waited for or closing, a
// device waited for and when it is next tried, the end with the counts.
// Each line is written whole with one write() and goes out at once; lines
// from several threads never mix. The objects' keys and values are the
// same in every locale. The schema (VERSION) is in cli/README.md.

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fleet/observer.h"
#include "fleet/run_counts.h"
#include "fleet/target.h"
#include "platform/unique_fd.h"

namespace cli {

class EventStream final : public fleet::FleetObserver {
 public:
  static constexpr int VERSION = 1;

  // Appends to path, made 0644 when missing; null with the errno in *error.
  static std::unique_ptr<EventStream> open(const std::string& path, int* error);

  // The run's name and its devices, by index (before any event).
  void set_run(std::string name, const std::vector<fleet::Target>& targets);
  // {"event": "run_started", ...plan}
  void run_started(nlohmann::json plan);
  // {"event": "run_ended", "counts": {...}, "exit_code": N}
  void run_ended(const fleet::RunCounts& counts, int exit_code);

  void connecting(std::size_t device, int attempt) override;
  void progress(std::size_t device, fleet::Phase phase, int percent) override;
  void has_whole_image(std::size_t device) override;
  void reported(std::size_t device, bool success) override;
  void attempt_ended(std::size_t device, const fleet::AttemptOutcome& outcome, int next_attempt) override;
  void rebooting(std::size_t device) override;
  void settled(std::size_t device, const fleet::DeviceOutcome& outcome) override;
  void wave_started(std::size_t wave, std::size_t waves) override;
  void halted(std::size_t failed, std::size_t limit) override;
  void waiting_for_window(fleet::WallClock::time_point opens) override;
  void starting_ended(fleet::StartGate::State why, std::size_t left) override;
  void waited_for(std::size_t device, fleet::WallClock::time_point next_try) override;
  void answered_again(std::size_t device, const std::string& ip) override;

  // Whether a line could not be written (the first error's errno, else 0).
  int error() const;

 private:
  explicit EventStream(platform::UniqueFd fd) : fd_(std::move(fd)) {}
  // A device's own event, with the device named; more: its further fields,
  // each after a comma, written as JSON.
  void device_event(std::size_t device, const char* step, const std::string& more = {});
  void emit(const char* event, nlohmann::json fields);
  // {"v", event, "at", "run", rest}: rest its further fields, after a comma.
  void write_line(const std::string& event, const std::string& rest);
  static std::string device_json(const std::string& ip, const std::optional<std::string>& id,
                                 const std::optional<std::string>& mac);

  platform::UniqueFd fd_;
  mutable std::mutex mutex_;
  std::string run_;                       // its name, as JSON
  std::vector<fleet::Target> targets_;    // the devices, by index
  std::vector<std::string> devices_;      // each as {"ip", "id", "mac"}, as JSON
  std::vector<fleet::Phase> phases_;      // the last phase told of each device
  int error_ = 0;
};

// A RunCounts as the event stream and the metrics name its parts.
nlohmann::json counts_json(const fleet::RunCounts& counts);
// UTC, ISO 8601 with milliseconds.
std::string wall_text(fleet::WallClock::time_point at);

}  // namespace cli
