#include "fleet/history_entries.h"

#include "fleet/verdict.h"
#include "upgrade/file_hashes.h"
#include "upgrade/image_trailer.h"

namespace fleet {

std::string sha256_hex(const Image& image) { return image.sha256() ? hex_text(*image.sha256()) : std::string(); }

site::HistoryImage history_image_of(const std::string& path, const Image& image, std::optional<MinisignKeyId> signer) {
  site::HistoryImage h;
  h.name = site::image_file_name(path);
  h.size = static_cast<std::uint64_t>(image.body_len()) + IMAGE_TRAILER_SIZE;
  h.image_crc = image.trailer().image_crc();
  h.sha256 = sha256_hex(image);
  if (signer) h.key_id = key_id_hex(*signer);
  return h;
}

site::HistoryResult history_result(Result result) {
  switch (result) {
    case Result::success: return site::HistoryResult::success;
    case Result::failure: return site::HistoryResult::failure;
    case Result::unknown: return site::HistoryResult::unknown;
    case Result::error: break;
  }
  return site::HistoryResult::error;
}

site::HistoryEntry history_entry_of(const RecordedRun& run, const Target& target, const DeviceOutcome& outcome,
                              site::UtcTime start, double duration_s) {
  site::HistoryEntry entry;
  entry.program = run.program;
  entry.start = start;
  entry.end = site::utc_now();
  entry.duration_s = duration_s;
  entry.ip = target.ip;
  entry.id = target.id;
  entry.mac = target.mac;
  entry.image = run.image;
  entry.result = history_result(outcome.result);
  // The two lists of reasons share their names.
  entry.reason = site::reason_from_name(reason_name(outcome.reason));
  entry.attempts = outcome.attempts;
  entry.reboot_asked = run.reboot_asked;
  if (outcome.returned) entry.reboot_confirmed = outcome.returned->back;
  entry.run = run.run;
  entry.verdict = verdict_name(verdict_of(outcome));
  entry.reboot_sent = outcome.reboot_sent;
  if (outcome.attempts > 0) entry.phase = phase_name(outcome.phase);
  return entry;
}

}  // namespace fleet
