#include "cli/feeds/event_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "fleet/verdict.h"
#include "site/utc_time.h"

namespace cli {

std::string wall_text(fleet::WallClock::time_point at) {
  return site::utc_text(std::chrono::time_point_cast<std::chrono::milliseconds>(at));
}

nlohmann::json counts_json(const fleet::RunCounts& c) {
  return {{"total", c.total},         {"settled", c.settled},         {"succeeded", c.succeeded},
          {"failed", c.failed},       {"unknown", c.unknown},         {"not_back", c.not_back},
          {"stopped", c.stopped},     {"not_started", c.not_started}, {"done_before", c.done_before},
          {"excluded", c.excluded},   {"no_address", c.no_address}};
}

std::unique_ptr<EventStream> EventStream::open(const std::string& path, int* error) {
  platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644));
  if (!fd) {
    *error = errno;
    return nullptr;
  }
  return std::unique_ptr<EventStream>(new EventStream(std::move(fd)));
}

void EventStream::set_run(std::string name, const std::vector<fleet::Target>& targets) {
  std::lock_guard lock(mutex_);
  run_ = nlohmann::json(std::move(name)).dump();
  targets_ = targets;
  devices_.clear();
  for (const fleet::Target& t : targets) {
    devices_.push_back(device_json(t.ip, t.id, t.mac));
  }
  phases_.assign(targets.size(), fleet::Phase::waiting);
}

// The device as its events name it, written once: a run tells thousands.
std::string EventStream::device_json(const std::string& ip, const std::optional<std::string>& id,
                                     const std::optional<std::string>& mac) {
  // Texts from the network may be invalid UTF-8: replaced, never refused.
  return nlohmann::json({{"ip", ip},
                         {"id", id ? nlohmann::json(*id) : nlohmann::json(nullptr)},
                         {"mac", mac ? nlohmann::json(*mac) : nlohmann::json(nullptr)}})
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

int EventStream::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void EventStream::emit(const char* event, nlohmann::json fields) {
  std::string body = fields.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // The fields after the ones every event has.
  body = body.size() > 2 ? "," + body.substr(1, body.size() - 2) : std::string();
  write_line(std::string("\"event\":\"") + event + "\"", body);
}

void EventStream::write_line(const std::string& event, const std::string& rest) {
  std::string text = "{\"v\":" + std::to_string(VERSION) + "," + event + ",\"at\":\"" +
                     wall_text(fleet::WallClock::now()) + "\"";
  std::lock_guard lock(mutex_);
  if (!run_.empty()) text += ",\"run\":" + run_;
  text += rest;
  text += "}\n";
  // One write for the whole line, under the lock: lines never mix.
  std::string_view left(text);
  while (!left.empty()) {
    const ssize_t n = ::write(fd_.get(), left.data(), left.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (error_ == 0) error_ = n < 0 ? errno : EIO;
      return;
    }
    left.remove_prefix(static_cast<std::size_t>(n));
  }
}

void EventStream::device_event(std::size_t device, const char* step, const std::string& more) {
  std::string rest;
  {
    std::lock_guard lock(mutex_);
    rest = ",\"device\":" + (device < devices_.size() ? devices_[device] : std::string("null"));
  }
  rest += std::string(",\"step\":\"") + step + "\"" + more;
  write_line("\"event\":\"device\"", rest);
}

void EventStream::run_started(nlohmann::json plan) { emit("run_started", std::move(plan)); }

void EventStream::run_ended(const fleet::RunCounts& counts, int exit_code) {
  emit("run_ended", {{"counts", counts_json(counts)}, {"exit_code", exit_code}});
}

void EventStream::connecting(std::size_t device, int attempt) {
  {
    std::lock_guard lock(mutex_);
    if (device < phases_.size()) phases_[device] = fleet::Phase::connecting;
  }
  device_event(device, "connecting", ",\"attempt\":" + std::to_string(attempt));
}

void EventStream::progress(std::size_t device, fleet::Phase phase, int percent) {
  // A step as it begins, not each percent of it.
  {
    std::lock_guard lock(mutex_);
    if (device >= phases_.size() || phases_[device] == phase) return;
    phases_[device] = phase;
  }
  device_event(device, fleet::phase_name(phase), ",\"percent\":" + std::to_string(percent));
}

void EventStream::has_whole_image(std::size_t device) { device_event(device, "whole_image"); }

void EventStream::reported(std::size_t device, bool success) {
  device_event(device, "reported", success ? ",\"success\":true" : ",\"success\":false");
}

void EventStream::attempt_ended(std::size_t device, const fleet::AttemptOutcome& o, int next_attempt) {
  // A last attempt's end is told by the device's settling.
  if (next_attempt <= 0) return;
  device_event(device, "attempt_ended",
               std::string(",\"result\":\"") + fleet::result_name(o.result) + "\",\"reason\":\"" +
                   fleet::reason_name(o.reason) + "\",\"next_attempt\":" + std::to_string(next_attempt));
}

void EventStream::rebooting(std::size_t device) { device_event(device, "rebooting"); }

void EventStream::settled(std::size_t device, const fleet::DeviceOutcome& o) {
  device_event(device, "settled",
               std::string(",\"verdict\":\"") + fleet::verdict_name(fleet::verdict_of(o)) + "\",\"result\":\"" +
                   fleet::result_name(o.result) + "\",\"reason\":\"" + fleet::reason_name(o.reason) +
                   "\",\"attempts\":" + std::to_string(o.attempts));
}

void EventStream::wave_started(std::size_t wave, std::size_t waves) {
  emit("wave_started", {{"wave", wave + 1}, {"waves", waves}});
}

void EventStream::halted(std::size_t failed, std::size_t limit) {
  emit("halted", {{"failed", failed}, {"limit", limit}});
}

void EventStream::waiting_for_window(fleet::WallClock::time_point opens) {
  emit("waiting_for_window", {{"opens", wall_text(opens)}});
}

void EventStream::starting_ended(fleet::StartGate::State why, std::size_t left) {
  emit("starting_ended",
       {{"why", why == fleet::StartGate::State::window_closed ? "window_closed" : "persist_ended"}, {"left", left}});
}

void EventStream::waited_for(std::size_t device, fleet::WallClock::time_point next_try) {
  device_event(device, "waited_for", ",\"next_try\":\"" + wall_text(next_try) + "\"");
}

void EventStream::answered_again(std::size_t device, const std::string& ip) {
  {
    std::lock_guard lock(mutex_);
    if (device < targets_.size()) {
      fleet::Target& t = targets_[device];
      t.ip = ip;
      devices_[device] = device_json(t.ip, t.id, t.mac);
    }
  }
  device_event(device, "answered_again");
}

}  // namespace cli
