/*
 * Gives wall-clock milliseconds, which can step backwards when the system clock is set.
 */
#include "site/known_device.h"

#include <chrono>

namespace site {

Millis now_millis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace site
