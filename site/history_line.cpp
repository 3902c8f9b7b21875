/*
 * Builds a JSON object from a HistoryEntry, the fixed fields first and the optional ones only when
 * set, then dumps it as one line of text that read_record can parse back.
 */
#include "site/history_line.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace site {
namespace {

using Json = nlohmann::ordered_json;

// Keeps the key with null for an absent value, which the reader turns back into nothing.
template <class T>
Json or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

std::string history_line(const HistoryEntry& e) {
  // JSON has no NaN or infinity, so those become 0; 4.2504 becomes 4250.4, rounds to 4250 and is
  // written as 4.25.
  const double duration = std::isfinite(e.duration_s) ? std::round(e.duration_s * 1000.0) / 1000.0 : 0.0;
  Json line = {
      {"v", HISTORY_LINE_VERSION},
      {"program", e.program},
      {"start", utc_text(e.start)},
      {"end", utc_text(e.end)},
      {"duration_s", duration},
      {"ip", e.ip},
      {"id", or_null(e.id)},
      {"mac", or_null(e.mac)},
      {"image",
       {
           {"name", e.image.name},
           {"size", e.image.size},
           {"image_crc", e.image.image_crc},
           {"sha256", e.image.sha256},
           {"key_id", or_null(e.image.key_id)},
       }},
      {"result", result_name(e.result)},
      {"reason", reason_name(e.reason)},
      {"attempts", e.attempts},
      {"reboot", {{"asked", e.reboot_asked}, {"confirmed", or_null(e.reboot_confirmed)}}},
  };
  // Last, and only where known: lines without them read as before.
  if (e.run) line["run"] = *e.run;
  if (e.wave) line["wave"] = *e.wave;
  if (e.verdict) line["verdict"] = *e.verdict;
  if (e.phase) line["phase"] = *e.phase;
  if (e.reboot_sent) line["reboot"]["sent"] = *e.reboot_sent;
  // An indent of -1 and the escaping of newlines inside texts leave the '\n' added below as the
  // only one.
  std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace);
  text += '\n';
  return text;
}

}  // namespace site
