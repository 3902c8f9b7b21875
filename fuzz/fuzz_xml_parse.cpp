// Any datagram from anyone on the discovery port goes through this parser: read
// it as the discovery service does and look up its five items.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "discovery/xml_message.h"

namespace {

// The most the discovery service reads from one datagram.
constexpr size_t kDatagramCap = 2047;

// The system TinyXML is not instrumented, so the sanitizers cannot see it read
// behind a text; an inaccessible page right after the text makes it fault.
char* GuardPage() {
  static char* guard = [] {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t room =
        (kDatagramCap + 1 + XmlMessage::PARSE_PADDING + page - 1) / page * page;
    void* base = mmap(nullptr, room + page, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED || mprotect(static_cast<char*>(base) + room, page, PROT_NONE) != 0) {
      std::abort();
    }
    return static_cast<char*>(base) + room;
  }();
  return guard;
}

// Copies size bytes followed by nuls NUL bytes so that the last of them is the
// last byte before the guard page.
const char* PlaceBeforeGuard(const uint8_t* data, size_t size, size_t nuls) {
  char* start = GuardPage() - size - nuls;
  std::memcpy(start, data, size);
  std::memset(start + size, 0, nuls);
  return start;
}

const char* const kItems[] = {"/event/active", "/event/type", "/event/id", "/event/ip",
                              "/event/mac"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kDatagramCap) {
    return 0;
  }

  // As the service holds it: the datagram and one NUL, nothing readable behind.
  {
    XmlMessage message(PlaceBeforeGuard(data, size, 1));
    for (const char* item : kItems) {
      if (const char* value = message.GetText(item)) {
        // The value must be a whole text the message owns.
        volatile size_t length = std::strlen(value);
        (void)length;
      }
    }
    (void)message.GetInt("/event/id", 0);
    // Whatever was read prints, and the print reads again.
    const std::string printed = message.Print();
    XmlMessage again(printed.c_str());
    for (const char* item : kItems) {
      (void)again.GetText(item);
    }
  }

  // The padding the message relies on: the bare parser, given the text up to its
  // first NUL and that many NUL bytes ending at the guard, stops before it.
  const size_t length = strnlen(reinterpret_cast<const char*>(data), size);
  TiXmlDocument document;
  document.Parse(PlaceBeforeGuard(data, length, XmlMessage::PARSE_PADDING), nullptr,
                 TIXML_ENCODING_UTF8);
  return 0;
}
