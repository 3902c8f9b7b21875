#pragma once
// The one way the program's services tell the user about a failure: a modal
// message box with an OK button. The GUI binds it to a real box; tests and the
// command-line tool install handlers of their own.

#include <functional>
#include <string>

namespace platform {

using MessageBoxHandler = std::function<void(const std::string& text)>;

// Shows text to the user through the installed handler. Without one the text goes
// to standard error.
void message_box(const char* text);

// Installs a handler and returns the one it replaces. An empty handler restores
// the default.
MessageBoxHandler set_message_box_handler(MessageBoxHandler handler);

}  // namespace platform
