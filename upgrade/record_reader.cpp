/*
 * Maps one record's type to a report: the two progress types keep the record's value as the
 * position, the result type takes any nonzero value as success, and other types leave the report
 * ignored.
 */
#include "upgrade/record_reader.h"

DeviceReport decode_record(const ImageCmd& record) {
  const std::int32_t value = record.value();
  DeviceReport report;
  switch (record.type()) {
    case STATUS_SENDING:
    case STATUS_BURNING:
      report.kind = DeviceReport::Kind::status;
      report.status = {record.type() == STATUS_SENDING ? UpgradePhase::sending : UpgradePhase::burning, value};
      break;
    case STATUS_RESULT:
      report.kind = DeviceReport::Kind::status;
      report.status = {value != 0 ? UpgradePhase::success : UpgradePhase::failure, 0};
      break;
    default:
      break;  // not ours to understand
  }
  return report;
}
