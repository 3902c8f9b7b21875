/*
 * Builds the whole CSV in memory, with every value below the header line passing through one
 * quoting helper, then writes it to a file that replaces the target only on commit.
 */
#include "ui/run_report.h"

#include <QSaveFile>
#include <string_view>

namespace {

// The apostrophe goes in before the quoting, so it lands inside the quotes: =a"b becomes "'=a""b".
// Empty text still gives a pair of quotes, which keeps the columns aligned.
std::string cell(std::string text) {
  // Taken as a formula, a device's name could run whatever it says.
  if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) {
    text.insert(text.begin(), '\'');
  }
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string time_cell(const std::optional<site::UtcTime>& time) {
  return cell(time ? site::utc_text(*time) : std::string());
}

}  // namespace

std::string run_report_csv(const RunReport& report) {
  std::string text = "id,ip,mac,result,reason,started,ended,image,sha256\r\n";
  for (const ReportRow& row : report.rows) {
    text += cell(row.id) + ',' + cell(row.ip) + ',' + cell(row.mac) + ',' + cell(row.result) + ',' +
            cell(row.reason) + ',' + time_cell(row.started) + ',' + time_cell(row.ended) + ',' + cell(report.image) +
            ',' + cell(report.sha256) + "\r\n";
  }
  return text;
}

QString save_run_report(const QString& path, const RunReport& report) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  const std::string text = run_report_csv(report);
  // A short write skips commit(), and the QSaveFile then discards its temporary file, leaving
  // whatever was at path untouched.
  if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
      !file.commit()) {
    return file.errorString();
  }
  return {};
}
