#pragma once
// The exit codes scripts rely on.

namespace cli {

inline constexpr int EXIT_DONE = 0;      // everything asked for was done
inline constexpr int EXIT_FAILED = 1;    // ran, but a device or the image check failed
inline constexpr int EXIT_UNUSABLE = 2;  // could not start: bad usage, unusable image, no port
inline constexpr int EXIT_HALTED = 3;    // halted: more devices failed than --max-failures allows
inline constexpr int EXIT_WINDOW_CLOSED = 4;  // the maintenance window closed before every device was started

}  // namespace cli
