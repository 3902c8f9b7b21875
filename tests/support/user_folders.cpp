/*
 * Makes the two folders, then points the process's XDG variables at them, replacing inherited
 * values.
 */
#include "tests/support/user_folders.h"

#include <sys/stat.h>

#include <cstdlib>

namespace test_support {

UserFolders::UserFolders() {
  ::mkdir(state().c_str(), 0700);
  ::mkdir(config().c_str(), 0700);
  ::setenv("XDG_STATE_HOME", state().c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", config().c_str(), 1);
}

}  // namespace test_support
