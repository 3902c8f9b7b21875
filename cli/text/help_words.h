#pragma once
// The words CLI11 puts into --help around ketra's own ("Usage", "Options",
// "REQUIRED"), in the user's language.

namespace CLI {
class App;
}

namespace cli {

// Before the commands are added: they take the labels and the options' group
// from the app.
void translate_help(CLI::App& app);
// After: the group the commands are listed under.
void translate_command_group(CLI::App& app);

}  // namespace cli
