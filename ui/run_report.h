#pragma once
// The report of a many-device run, as a CSV file a site's records can take:
// a line per device, in the order of the run, with its id, ip and mac as it
// answered, how it ended (the names ketra's JSON and the history use), when
// it started and ended (UTC), and the image.
//
// Device texts come from the network: a cell that a spreadsheet would take
// as a formula (=, +, -, @, tab or carriage return first) starts with an
// apostrophe instead, and every cell is quoted as CSV asks.

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "site/utc_time.h"

struct ReportRow {
  std::string id, ip, mac;
  std::string result, reason;  // "success", "failure", ...; "connect_refused", ...
  std::optional<site::UtcTime> started, ended;
};

struct RunReport {
  std::string image, sha256;  // the image's file name and its SHA-256
  std::vector<ReportRow> rows;
};

// The file's text: a header line, then a line per device, each ending in CRLF.
std::string run_report_csv(const RunReport& report);

// Writes the report to path whole or not at all; empty when done, else why not.
QString save_run_report(const QString& path, const RunReport& report);
