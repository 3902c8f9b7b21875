#pragma once
// The device's records as they come off the connection: TCP hands them over
// in pieces of any size, and each whole 136-byte record means one thing to the
// tool. Pure, so the way the connection reads them can be fuzzed without one.

#include <cstddef>
#include <cstdint>

#include "upgrade/image_cmd.h"
#include "upgrade/upgrade_view.h"

// What one record tells: a stage with its position, the result, or nothing
// the tool understands (dropped; the connection goes on).
struct DeviceReport {
  enum class Kind { status, ignored };
  Kind kind = Kind::ignored;
  UpgradeStatus status;  // kind status: sending, burning, success or failure
};

DeviceReport decode_record(const ImageCmd& record);

class RecordReader {
 public:
  // Where the next bytes go, and how many fit before the record is whole.
  std::uint8_t* space() { return record_.bytes + fill_; }
  std::size_t room() const { return IMAGE_CMD_SIZE - fill_; }
  // n (at most room()) bytes arrived in space(): true when they completed a
  // record, which record() then holds until the next bytes arrive.
  bool took(std::size_t n) {
    fill_ += n;
    if (fill_ < IMAGE_CMD_SIZE) return false;
    fill_ = 0;
    return true;
  }
  const ImageCmd& record() const { return record_; }
  // A new connection starts with a new record.
  void reset() { fill_ = 0; }

 private:
  ImageCmd record_{};
  std::size_t fill_ = 0;
};
