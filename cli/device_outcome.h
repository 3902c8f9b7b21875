#pragma once
// How the upgrade of one device ended, as the summary reports it.

#include <string>

namespace cli {

struct DeviceOutcome {
  enum class Result { success, failure, error };

  std::string ip;
  Result result = Result::error;
  std::string detail;  // what happened, in a few words; empty for a plain success
};

}  // namespace cli
