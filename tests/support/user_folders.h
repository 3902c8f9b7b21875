#pragma once
// The programs keep a history of every upgrade under XDG_STATE_HOME and read
// trusted keys and settings under XDG_CONFIG_HOME. A test process gives them
// folders of its own for its whole life, so nothing of the machine's user is
// read or written:
//
//   const test_support::UserFolders folders;  // at namespace scope, once

#include <string>

#include "tests/support/temp_dir.h"

namespace test_support {

class UserFolders {
 public:
  UserFolders();
  UserFolders(const UserFolders&) = delete;
  UserFolders& operator=(const UserFolders&) = delete;

  std::string state() const { return dir_.path("state"); }
  std::string config() const { return dir_.path("config"); }
  // The history's journal as the programs find it here.
  std::string journal() const { return state() + "/ketra/history.jsonl"; }

 private:
  TempDir dir_{"ketra-test-user"};
};

}  // namespace test_support
