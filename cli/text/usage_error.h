#pragma once
// What ketra says when a command line cannot be taken: CLI11's reason, named
// after the command ("ketra upgrade: ..."), with the option that was probably
// meant when a word looks like a misspelt one, and where to read more.

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace cli {

// The long option of command closest to word ("--retry" to "--retries"):
// one that begins with it, or is at most two edits from it (three for a name
// of five letters or more); empty when none
// is near enough or word is no long option.
std::string meant_option(const CLI::App& command, const std::string& word);

// Of names, the one closest to word by the same measure ("upgarde" to
// "upgrade"); empty when none is near enough.
std::string meant_name(const std::string& word, const std::vector<std::string>& names);

// The lines to print for reason, given the words of the command line after
// the command's name.
std::string usage_error_text(const CLI::App& command, const std::string& reason, const std::vector<std::string>& words);

}  // namespace cli
