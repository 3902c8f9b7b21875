#pragma once
// Fuzz input placed so that its last byte is the last one before a page that
// cannot be read. libsodium's base64 decoder is not instrumented, so the
// sanitizers cannot see it read past the text it was given; the guard page
// makes such a read fault instead.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

// Room for inputs up to cap bytes.
inline std::string_view guarded_text(const uint8_t* data, size_t size, size_t cap) {
  static char* guard = nullptr;
  static size_t room = 0;
  if (guard == nullptr) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    room = (cap + page - 1) / page * page;
    void* base = mmap(nullptr, room + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED || mprotect(static_cast<char*>(base) + room, page, PROT_NONE) != 0) std::abort();
    guard = static_cast<char*>(base) + room;
  }
  if (size > room) std::abort();
  char* start = guard - size;
  if (size > 0) std::memcpy(start, data, size);
  return {start, size};
}
