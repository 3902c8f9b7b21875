#pragma once
// Open files against the number of devices in progress. Every device in
// progress holds one descriptor, its connection; a desktop's default soft limit
// (often 1,024, sometimes far less) is lower than the hard limit the system
// allows, so ketra asks for the hard one first, and when even that is too small
// for the devices asked for it upgrades fewer at a time rather than failing
// the rest for want of a socket.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace fleet {

// What one device in progress holds: its TCP connection.
inline constexpr std::size_t DESCRIPTORS_PER_DEVICE = 1;
// Kept free for what comes and goes while devices run (the standard streams
// reopened by a library, a sanitizer's pipe, a directory listing).
inline constexpr std::size_t SPARE_DESCRIPTORS = 8;

// Raises the soft limit of open files to the hard limit. Returns the soft
// limit now in force (UINT64_MAX for none).
std::uint64_t raise_open_file_limit();

// Descriptors this process holds open now; nothing when it cannot tell (as
// when it has none left to list them with).
std::optional<std::size_t> open_descriptor_count();

// How many devices may be in progress at once: jobs, or fewer when limit
// (open files) minus those in_use leaves no room for that many, but always at
// least one (whose socket failure is then reported as what it is).
std::size_t jobs_within_limit(std::size_t jobs, std::uint64_t limit, std::size_t in_use);

}  // namespace fleet
