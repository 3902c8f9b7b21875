#pragma once
// One run told to several observers at once (the board, the event stream,
// the metrics file), each in the order given. The reboot question is the
// first observer's to answer.

#include <initializer_list>
#include <vector>

#include "fleet/observer.h"

namespace fleet {

class ObserverFan final : public FleetObserver {
 public:
  ObserverFan(std::initializer_list<FleetObserver*> observers) : observers_(observers) {}
  // Nulls are passed over.
  void add(FleetObserver* observer) {
    if (observer) observers_.push_back(observer);
  }

  void connecting(std::size_t d, int attempt) override { each(&FleetObserver::connecting, d, attempt); }
  void progress(std::size_t d, Phase phase, int percent) override { each(&FleetObserver::progress, d, phase, percent); }
  void has_whole_image(std::size_t d) override { each(&FleetObserver::has_whole_image, d); }
  void reported(std::size_t d, bool success) override { each(&FleetObserver::reported, d, success); }
  bool reboot_now(std::size_t d, bool planned) override {
    bool answer = planned;
    for (std::size_t i = 0; i < observers_.size(); ++i) {
      const bool said = observers_[i]->reboot_now(d, planned);
      if (i == 0) answer = said;
    }
    return answer;
  }
  void attempt_ended(std::size_t d, const AttemptOutcome& o, int next) override {
    each(&FleetObserver::attempt_ended, d, o, next);
  }
  void rebooting(std::size_t d) override { each(&FleetObserver::rebooting, d); }
  void settled(std::size_t d, const DeviceOutcome& o) override { each(&FleetObserver::settled, d, o); }
  void wave_started(std::size_t wave, std::size_t waves) override { each(&FleetObserver::wave_started, wave, waves); }
  void halted(std::size_t failed, std::size_t limit) override { each(&FleetObserver::halted, failed, limit); }
  void history_not_kept(const site::AppendResult& why) override { each(&FleetObserver::history_not_kept, why); }
  void devices_not_kept(const site::StoreStatus& why) override { each(&FleetObserver::devices_not_kept, why); }
  void waiting_for_window(WallClock::time_point opens) override { each(&FleetObserver::waiting_for_window, opens); }
  void starting_ended(StartGate::State why, std::size_t left) override {
    each(&FleetObserver::starting_ended, why, left);
  }
  void waited_for(std::size_t d, WallClock::time_point next_try) override {
    each(&FleetObserver::waited_for, d, next_try);
  }
  void answered_again(std::size_t d, const std::string& ip) override { each(&FleetObserver::answered_again, d, ip); }
  void run_over() override { each(&FleetObserver::run_over); }

 private:
  template <class... Params, class... Args>
  void each(void (FleetObserver::*event)(Params...), Args&&... args) {
    for (FleetObserver* o : observers_) (o->*event)(args...);
  }

  std::vector<FleetObserver*> observers_;
};

}  // namespace fleet
