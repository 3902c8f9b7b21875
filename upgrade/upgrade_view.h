#pragma once
// Where an upgrade connection shows what the device reports. The dialog, the
// command-line tool and the tests implement it. Every call comes from the
// connection's receive thread; an implementation must not block on its own UI.

#include <cstdint>

// The stage a device reports in its status records.
enum class UpgradePhase { sending, burning, success, failure };

// One status record, decoded. Only the UI turns it into words.
struct UpgradeStatus {
  UpgradePhase phase = UpgradePhase::sending;
  // sending and burning: the position the device reported, passed on as
  // received (0..100 normally). success and failure carry none: 0.
  std::int32_t position = 0;

  bool operator==(const UpgradeStatus&) const = default;
};

// How a connection came to its end.
enum class ConnectionEnd {
  closed,   // the device closed it, a read failed, or it was shut down from outside
  stalled,  // the device went quiet for longer than the stall bound; dropped here
  reset,    // the device reset it: it threw away whatever it had not read
};

class UpgradeView {
 public:
  // A status record arrived.
  virtual void show_status(const UpgradeStatus& status) = 0;
  // Read when a success arrives: answer it with the reboot command?
  virtual bool reboot_ticked() = 0;
  // The connection ended and its socket is closed; a stalled one is told just
  // before it is dropped, so a send still under way fails only after this
  // call. Once for each connection, in the order they were opened.
  virtual void connection_ended(ConnectionEnd how) { (void)how; }

 protected:
  ~UpgradeView() = default;
};
