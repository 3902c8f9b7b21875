#pragma once
// ketra history: lists the recorded upgrades, newest first.

#include <string>

namespace CLI {
class App;
}

namespace cli {

struct HistoryOptions {
  std::string device;  // an ID, IP or MAC; empty: every device
  std::string image;   // an image file, matched by its SHA-256; empty: every image
  std::string since;   // a UTC date or time (checked by since_problem); empty: from the start
  std::string run;     // one run's name, as ketra upgrade said it; empty: every run
  std::string site;    // one site of a fleet's history; empty: every site
  std::string history;  // the journal to read; empty: $KETRA_HISTORY or the user's own
  bool json = false;
};

int run_history(const HistoryOptions& options);

// Declares `ketra history` on app, its options and their checks, with a callback that runs it and
// leaves its exit code in exit_code.
void add_history_command(CLI::App& app, int& exit_code);

}  // namespace cli
