#pragma once
// One line per event on standard output, flushed at once, so a test or a person
// watching can follow the device as it happens. Safe from any thread.

#include <cstdarg>

void sim_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
