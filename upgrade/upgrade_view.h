#pragma once
// Where an upgrade connection shows what the device reports. The dialog, the
// command-line tool and the tests implement it. Every call comes from the
// connection's receive thread; an implementation must not block on its own UI.

class UpgradeView {
 public:
  // "Sending:", "Burning:", "Success:" or "Failure:".
  virtual void set_status_text(const char* text) = 0;
  // The position the device reported, passed on as received (0..100 normally).
  virtual void set_progress(int position) = 0;
  // Read when a success arrives: answer it with the reboot command?
  virtual bool reboot_ticked() = 0;
  // The connection ended (the device closed it, or it failed) and its socket is
  // closed. The dialog ignores it; the command-line tool ends that device's run.
  virtual void connection_ended() {}

 protected:
  ~UpgradeView() = default;
};
