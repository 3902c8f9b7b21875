#include "cli/text/help_words.h"

#include <CLI/CLI.hpp>

#include "cli/text/words.h"

namespace cli {

void translate_help(CLI::App& app) {
  const std::shared_ptr<CLI::FormatterBase> formatter = app.get_formatter();
  const char* const labels[] = {
      // TRANSLATORS: these are the headings and marks of --help, as in
      // "Usage: ketra [OPTIONS] SUBCOMMAND".
      N_("Usage"), N_("OPTIONS"), N_("SUBCOMMAND"), N_("SUBCOMMANDS"), N_("REQUIRED"), N_("Positionals"),
      N_("Needs"), N_("Excludes"), N_("Env"),
  };
  for (const char* label : labels) formatter->label(label, _(label));
  app.option_defaults()->group(_("Options"));
}

void translate_command_group(CLI::App& app) {
  for (CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
    command->group(_("Subcommands"));
    // Made with the command, before the options' group was the translated one.
    if (CLI::Option* help = command->get_help_ptr()) help->group(_("Options"));
  }
}

}  // namespace cli
