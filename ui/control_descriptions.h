#pragma once
// What a screen reader says for each of the dialog's controls, and what it
// adds when asked for more. The status label and the image check line have no
// fixed name: their text is what they say, and a change of it is announced as
// a change of name.

namespace platform::ui {
class Dialog;
}

void describe_controls(platform::ui::Dialog& dialog);
