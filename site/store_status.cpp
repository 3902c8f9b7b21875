/*
 * Maps a store problem to the fixed word that scripts match on, so changing a string here changes
 * what they see.
 */
#include "site/store_status.h"

namespace site {

const char* store_problem_name(StoreProblem problem) {
  switch (problem) {
    case StoreProblem::none: return "none";
    case StoreProblem::no_place: return "no_place";
    case StoreProblem::folder: return "folder";
    case StoreProblem::open: return "open";
    case StoreProblem::symlink: return "symlink";
    case StoreProblem::not_regular: return "not_regular";
    case StoreProblem::writable_by_others: return "writable_by_others";
    case StoreProblem::damaged: return "damaged";
    case StoreProblem::foreign: return "foreign";
    case StoreProblem::newer: return "newer";
    case StoreProblem::busy: return "busy";
    case StoreProblem::full: return "full";
    case StoreProblem::failed: return "failed";
  }
  // Reached only by a value that is no enumerator, such as one cast from a number; the switch has
  // no default, so compilers can warn when a new enumerator lacks its word.
  return "failed";
}

}  // namespace site
