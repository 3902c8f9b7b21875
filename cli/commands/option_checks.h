#pragma once
// The checks the commands' options share, with messages in a person's words
// (CLI11's own ranges would print the largest double in full), and the
// --range/--rate pair that search and upgrade --all both take.

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "discovery/address_range.h"

namespace cli {

// Strictly four decimal parts, and an address a device can have.
const CLI::Validator& device_address_check();
// A finite number; NaN and infinity parse as numbers and slip through ranges.
// refusal: the message for anything else, marked with N_, %1 the text given.
CLI::Validator finite(const char* refusal);
// value relation limit, relation one of ">", "\u2265" and "\u2264".
CLI::Validator bound(const char* relation, double limit);
CLI::Validator finite_seconds();
CLI::Validator at_least_zero();
CLI::Validator at_least_one();
CLI::Validator above_zero();

// Adds --range (repeatable, into ranges as written) and --rate to command;
// returns --range, which --rate needs.
CLI::Option* add_range_options(CLI::App* command, std::vector<std::string>& ranges, double& rate);
// The ranges as checked by --range.
std::vector<discovery::AddressRange> ranges_of(const std::vector<std::string>& texts);

}  // namespace cli
