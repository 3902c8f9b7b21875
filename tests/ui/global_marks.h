#pragma once
// Marks that a test build of app/global_objects.cpp places right after each of
// the program's globals: constructed just after it, destroyed just before. They
// note the order in which the globals came into being and went away.

#include <string>
#include <vector>

struct GlobalMark {
  explicit GlobalMark(const char* object_name);
  ~GlobalMark();
  GlobalMark(const GlobalMark&) = delete;
  GlobalMark& operator=(const GlobalMark&) = delete;
  const char* name;
};

// "theUpgrade", "theSearch", "theApp" as each is constructed.
std::vector<std::string> constructed_globals();
// When set, each global's end is written to standard error as "~name" just
// before it is destroyed.
void trace_global_destruction(bool on);
