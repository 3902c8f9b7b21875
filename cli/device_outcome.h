#pragma once
// How the upgrade of one device ended, as the summary reports it.

#include <optional>
#include <string>

namespace cli {

struct DeviceOutcome {
  enum class Result { success, failure, error };

  std::string ip;
  std::optional<std::string> id;  // as the device named itself in a search
  Result result = Result::error;
  std::string detail;  // what happened, in a few words; empty for a plain success
  int attempts = 0;    // 0: never started
  bool interrupted = false;  // the run was stopped before this device was done

  // With --confirm, for a device that was told to reboot.
  struct Return {
    bool back = false;
    double after_s = 0;  // from the reboot command to the answer that counted
  };
  std::optional<Return> returned;
};

}  // namespace cli
