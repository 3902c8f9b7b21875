#pragma once
// Why the store of a site's devices could not be used, as a typed value that
// cli/ and ui/ word. None of these stops a search or an upgrade: the store
// is the site's memory, not a condition of the work.

#include <string>

namespace site {

enum class StoreProblem {
  none,
  no_place,            // there is no folder for it (no home folder)
  folder,              // a folder above it could not be made (error)
  open,                // it could not be opened or created (error)
  symlink,             // its path ends in a symbolic link
  not_regular,         // a FIFO, a device or a folder stands where it belongs
  writable_by_others,  // another user could change it or its folder
  damaged,             // not a database, or a damaged one
  foreign,             // another program's database
  newer,               // written by a later release in a layout this one does not know
  busy,                // another program held it for longer than the wait
  full,                // the disk or the quota is full
  failed,              // anything else the database said (detail)
};

struct StoreStatus {
  StoreProblem problem = StoreProblem::none;
  int error = 0;       // errno, where one says why
  std::string detail;  // the database's own words, where it gave some

  bool ok() const { return problem == StoreProblem::none; }
};

// "no_place", "symlink", ...: as scripts read it.
const char* store_problem_name(StoreProblem problem);

}  // namespace site
