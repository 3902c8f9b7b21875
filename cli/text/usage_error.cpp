/*
 * Builds the message for a command line that was refused and guesses the option that was meant.
 * usage_error_text() looks for typed words that the reason mentions, meant_option() strips each to
 * its bare name and gathers the command's long options, and meant_name() picks the nearest by edit
 * distance.
 */
#include "cli/text/usage_error.h"

#include <CLI/CLI.hpp>
#include <algorithm>

#include "cli/text/printable.h"
#include "cli/text/words.h"

namespace cli {
namespace {

// Levenshtein distance in a single row: after round i, row[j] is the cost of turning the first i
// bytes of a into the first j of b. Two swapped letters cost 2, as in "upgarde" and "upgrade".
std::size_t edits(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // Saved before it is overwritten: the old value is the diagonal neighbour of the next
      // column.
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::string meant_name(const std::string& name, const std::vector<std::string>& names) {
  std::string best;
  // Beyond this is no likely slip: two edits, three in a longer name.
  std::size_t best_edits = name.size() >= 5 ? 4 : 3;
  std::size_t best_prefix = 0;  // of equally near ones, the one sharing the longest beginning
  for (const std::string& known : names) {
    if (known == name) return {};  // a real one, only misplaced
    // An unfinished name counts as one edit however much is missing: "conf" is 1 from "confirm",
    // not 3.
    const std::size_t distance = known.compare(0, name.size(), name) == 0 ? 1 : edits(name, known);
    const std::size_t prefix = static_cast<std::size_t>(
        std::mismatch(name.begin(), name.end(), known.begin(), known.end()).first - name.begin());
    // For "cat", "hat" and "car" are both one edit away, but "car" shares two letters at the start
    // and wins. On a full tie the earlier name stays.
    if (distance < best_edits || (distance == best_edits && prefix > best_prefix)) {
      best_edits = distance;
      best_prefix = prefix;
      best = known;
    }
  }
  return best;
}

std::string meant_option(const CLI::App& command, const std::string& word) {
  if (word.size() < 3 || word.compare(0, 2, "--") != 0) return {};
  // Drops the dashes and any value, so "--retry=3" is looked up as "retry". CLI11 gives long names
  // without dashes too.
  const std::string name = word.substr(2, word.find('=') == std::string::npos ? std::string::npos : word.find('=') - 2);
  std::vector<std::string> names;
  for (const CLI::Option* option : command.get_options()) {
    for (const std::string& known : option->get_lnames()) names.push_back(known);
  }
  const std::string meant = meant_name(name, names);
  return meant.empty() ? meant : "--" + meant;
}

std::string usage_error_text(const CLI::App& command, const std::string& reason, const std::vector<std::string>& words) {
  // The top-level command has no parent and is called just "ketra".
  const std::string who = command.get_parent() ? "ketra " + command.get_name() : std::string("ketra");
  std::string text = who + ": " + printable_lines(reason);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  for (const std::string& word : words) {
    if (reason.find(word) == std::string::npos) continue;  // only words the reason names
    // The first word with a suggestion ends the search, so at most one is offered. It is one of
    // the command's own option names, not text that was typed.
    if (const std::string meant = meant_option(command, word); !meant.empty()) {
      text += " " + fill(_("(did you mean %1?)"), {meant});
      break;
    }
  }
  return text + "\n" + who + ": " + fill(_("'%1 --help' lists what it takes"), {who}) + "\n";
}

}  // namespace cli
