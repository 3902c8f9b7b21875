// The receive path of the discovery service: the bytes of one datagram in, the
// sink's calls out. The datagram sits in a buffer exactly as long as the receive
// loop leaves it (its bytes and one NUL), so any read beyond it is caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "discovery/search_answer.h"

namespace {

class CheckingSink : public DeviceSink {
 public:
  void AddDevice(const char* id, const char* ip, const char* mac) override {
    // Never null, and each a whole text that can be copied.
    if (!id || !ip || !mac) std::abort();
    for (const char* text : {id, ip, mac}) copied += std::strlen(text);
    ++calls;
  }
  std::size_t copied = 0;
  int calls = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<char[]> datagram(new char[size + 1]);
  std::memcpy(datagram.get(), data, size);
  datagram[size] = '\0';
  CheckingSink sink;
  const bool accepted = handle_datagram(datagram.get(), size, sink);
  // One datagram is at most one device, and only an accepted one.
  if (sink.calls != (accepted ? 1 : 0)) std::abort();
  if (size > MAX_DATAGRAM && accepted) std::abort();
  return 0;
}
