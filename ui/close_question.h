#pragma once
// The question before the window closes while devices are being upgraded.
// Cutting a device that is writing its image may leave it without firmware,
// so the safe answer is the first: it is what Escape and Enter give.

#include <vector>

#include "fleet/target.h"
#include "platform/ui/choice_box.h"

// Where the upgrades stand at the moment of closing.
struct InFlight {
  int in_progress = 0;                  // started and not over
  int not_started = 0;                  // waiting their turn
  std::vector<fleet::Target> have_image;  // of those in progress: have the whole image, may be writing it
};

// In the order of the buttons.
enum class CloseAnswer { keep_upgrading = 0, close_when_these_finish = 1, close_and_cut = 2 };

platform::ui::Choice close_choice(const InFlight& in_flight);
