#pragma once
// libsodium picks its fastest code for this processor in sodium_init(); before
// it, hashes run on the slow portable code. Called before any use, once per
// process whichever thread comes first (sodium_init is safe to call again).

#include <sodium.h>

inline void sodium_ready() {
  static const int ready = sodium_init();
  (void)ready;
}
