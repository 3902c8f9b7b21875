#pragma once
// The question before a many-device upgrade: what is sent to how many, how
// they are rebooted, and the plan of waves and failures, which can be changed
// in the box; the text follows as it is typed.

#include <optional>

#include "ui/rollout_choice.h"
#include "ui/upgrade_choice.h"

class QWidget;

// The rollout chosen when the user said Upgrade; nothing when not. With
// devices the history says already run this image, a box asks whether to
// leave them out (ticked: as ketra's --skip-done); choice says the answer.
std::optional<RolloutChoice> confirm_upgrade(QWidget* parent, UpgradeChoice& choice, const ConfirmFacts& facts,
                                             const RolloutChoice& rollout);
