#pragma once
// The order in which the program's global objects came into being and went
// away, noted as it happens, so that the order can be checked.

#include <string>
#include <vector>

// "theUpgrade", "theSearch", "theApp" as each is constructed.
std::vector<std::string> constructed_globals();
// When set, each global's end is written to standard error as "~name" just
// before it is destroyed.
void trace_global_destruction(bool on);
