// ketra: the command-line companion of the Ketra Upgrade Tool. The same search
// and upgrade as the dialog, headless and scriptable, for many devices at once.
// Each command declares its options and what it does (cli/commands/); here
// they are registered, and every failure comes to the one catch below.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <exception>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands/check_command.h"
#include "cli/commands/devices_command.h"
#include "cli/commands/history_command.h"
#include "cli/commands/search_command.h"
#include "cli/commands/upgrade_command.h"
#include "cli/exit_codes.h"
#include "cli/text/printable.h"
#include "cli/text/help_words.h"
#include "cli/text/usage_error.h"
#include "cli/text/words.h"
#include "ketra_version.h"

namespace {

using cli::N_;

const char* const EXIT_CODES_HELP = N_(
    "Exit codes: 0 done; 1 a device did not succeed (or the image fails its check: CRC-32 or signature);\n"
    "2 nothing could be started (bad usage, unusable image, UDP port 8400 taken);\n"
    "3 upgrade halted: more devices failed than --max-failures allows;\n"
    "130 or 143: upgrade stopped by Ctrl-C or SIGTERM.");

std::vector<CLI::App*> commands_of(CLI::App& app) {
  return app.get_subcommands([](const CLI::App*) { return true; });
}

// CLI11 would say only that a command is required, or that an argument was
// not expected: name the word it did not know and the ones it does.
std::optional<std::string> unknown_command(CLI::App& app, int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') return std::nullopt;
  std::string known;
  std::vector<std::string> names;
  for (const CLI::App* command : commands_of(app)) {
    if (command->get_name() == argv[1]) return std::nullopt;
    known += (known.empty() ? "" : ", ") + command->get_name();
    names.push_back(command->get_name());
  }
  const std::string meant = cli::meant_name(argv[1], names);
  const std::string name = cli::printable(argv[1], 0);
  return meant.empty() ? cli::fill(cli::_("unknown command '%1'; the commands are %2 ('ketra --help' says more)"),
                                   {name, known})
                       : cli::fill(cli::_("unknown command '%1' (did you mean %2?); the commands are %3 ('ketra "
                                          "--help' says more)"),
                                   {name, meant, known});
}

}  // namespace

int main(int argc, char** argv) {
  cli::start_translations();
  CLI::App app{cli::_("Finds Ketra devices on the local network and upgrades their firmware."), "ketra"};
  cli::translate_help(app);
  app.set_version_flag("--version", "ketra " KETRA_VERSION, cli::_("Display program version information and exit"));
  app.set_help_flag("-h,--help", cli::_("Print this help message and exit"));
  app.require_subcommand(1);
  app.footer(cli::_(EXIT_CODES_HELP));
  int exit_code = cli::EXIT_DONE;
  cli::add_search_command(app, exit_code);
  cli::add_check_command(app, exit_code);
  cli::add_upgrade_command(app, exit_code);
  cli::add_history_command(app, exit_code);
  cli::add_devices_command(app, exit_code);
  cli::translate_command_group(app);

  if (const std::optional<std::string> unknown = unknown_command(app, argc, argv)) {
    std::cerr << "ketra: " << *unknown << '\n';
    return cli::EXIT_UNUSABLE;
  }
  // The command named, and the words after its name: what a usage error names.
  CLI::App* named = &app;
  std::vector<std::string> words(argv + std::min(argc, 1), argv + argc);
  for (CLI::App* command : commands_of(app)) {
    if (argc >= 2 && command->get_name() == argv[1]) {
      named = command;
      words.erase(words.begin());
    }
  }
  try {
    app.parse(argc, argv);  // runs the command named
    return exit_code;
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() != 0) {
      std::cerr << cli::usage_error_text(*named, e.what(), words);
      return cli::EXIT_UNUSABLE;
    }
    // --help and --version.
    std::ostringstream out, err;
    app.exit(e, out, err);
    std::cout << out.str();
    std::cerr << cli::printable_lines(err.str());
    return cli::EXIT_DONE;
  } catch (const std::exception& e) {
    std::cerr << "ketra: " << cli::printable_lines(e.what()) << '\n';
    return cli::EXIT_UNUSABLE;
  }
}
