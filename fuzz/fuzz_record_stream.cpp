// The device's record stream as the upgrade connection reads it: any bytes,
// handed over in pieces of any size, give the same reports as the same bytes
// taken a whole record at a time, and nothing is read or written past a
// record. The first input byte chooses how the rest is cut into pieces.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "upgrade/record_reader.h"

namespace {

bool same(const DeviceReport& a, const DeviceReport& b) { return a.kind == b.kind && a.status == b.status; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t step = 1 + data[0] % 37;
  const std::uint8_t* stream = data + 1;
  const std::size_t len = size - 1;

  std::vector<DeviceReport> whole;
  for (std::size_t at = 0; at + IMAGE_CMD_SIZE <= len; at += IMAGE_CMD_SIZE) {
    ImageCmd record;
    std::memcpy(record.bytes, stream + at, IMAGE_CMD_SIZE);
    const DeviceReport report = decode_record(record);
    // Stages carry the device's position as sent; a result carries none.
    if (report.kind == DeviceReport::Kind::status && report.status.phase != UpgradePhase::sending &&
        report.status.phase != UpgradePhase::burning && report.status.position != 0) {
      std::abort();
    }
    whole.push_back(report);
  }

  RecordReader reader;
  std::size_t reports = 0;
  for (std::size_t at = 0; at < len;) {
    const std::size_t n = std::min({step, len - at, reader.room()});
    if (n == 0 || reader.room() > IMAGE_CMD_SIZE) std::abort();
    std::memcpy(reader.space(), stream + at, n);
    at += n;
    if (!reader.took(n)) continue;
    if (reports >= whole.size() || !same(decode_record(reader.record()), whole[reports])) std::abort();
    ++reports;
  }
  if (reports != whole.size()) std::abort();
  return 0;
}
