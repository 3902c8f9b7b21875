#pragma once
// What the user is told when the discovery socket cannot take its port: no
// answer can reach the tool then, and an empty list would say nothing. The
// dialog and ketra use the same words.

#include <cstdint>
#include <string>
#include <string_view>

// Empty when bind_error is 0. retry is the step that fits the program once the
// cause is gone ("press Search", "try again").
std::string listen_failure_text(int bind_error, std::uint16_t port, std::string_view retry);
