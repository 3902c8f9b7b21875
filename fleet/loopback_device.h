#pragma once
// A device inside the process, reached through a DeviceLink as a real one is
// through TCP: it takes the image, reports Sending, Burning and its result on
// a thread of its own, answers the reboot command, and ends its connection,
// each as its script says (a failure, a hang-up after the whole image,
// silence). The engine and the dialog are tried with it, a site of them in a
// LoopbackSite, without a device, a simulator process or a port.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fleet/device_link.h"

namespace fleet {

struct LoopbackScript {
  enum class Ending {
    success,              // takes the image, burns, reports success, then hangs up
    failure,              // takes the image, burns, reports failure, then hangs up
    refused,              // nobody listens: every connection is refused
    hang_up_sending,      // takes half the image, then hangs up
    hang_up_after_image,  // takes the whole image, then hangs up without a word
    silent_after_image,   // takes the whole image, then says nothing and keeps the connection
  };
  Ending ending = Ending::success;
  std::chrono::milliseconds burn{0};  // from Burning 0 to the result
  // Connections refused before the script applies (a device that comes up late).
  int refused_first = 0;
};

// What one loopback device went through, over all its connections.
struct LoopbackLog {
  int connections = 0;
  int images_taken = 0;  // whole images: trailer and body
  int reboots = 0;       // reboot commands answered
};

// The devices of a site, each at its address with its script; hands a run a
// link per attempt. An address it does not have refuses every connection.
class LoopbackSite {
 public:
  struct Listed {
    std::string ip;
    LoopbackScript script;
  };
  explicit LoopbackSite(const std::vector<Listed>& devices);
  // For AttemptSettings::links: attempt after attempt, each device's link.
  LinkFactory links();
  // Of the device listed in that place.
  LoopbackLog log(std::size_t device) const;
  std::size_t size() const { return devices_.size(); }

  // One device: its script and its log, shared by its links.
  struct Device;

 private:
  std::vector<std::shared_ptr<Device>> devices_;
};

}  // namespace fleet
