/*
 * Tallies verdicts as devices settle, and separately the devices left out beforehand, which touch
 * neither settled nor total.
 */
#include "fleet/run_counts.h"

namespace fleet {

void RunCounts::add(Verdict verdict) {
  // Raised together with exactly one verdict counter, which keeps their sum equal to settled.
  ++settled;
  switch (verdict) {
    case Verdict::succeeded: ++succeeded; break;
    case Verdict::failed: ++failed; break;
    case Verdict::unknown: ++unknown; break;
    case Verdict::not_back: ++not_back; break;
    case Verdict::stopped: ++stopped; break;
    case Verdict::not_started: ++not_started; break;
  }
}

void RunCounts::add_left_out(const DeviceChoice& choice) {
  done_before += choice.count(LeftOutWhy::done_before);
  excluded += choice.count(LeftOutWhy::excluded);
  no_address += choice.count(LeftOutWhy::no_address);
}

}  // namespace fleet
