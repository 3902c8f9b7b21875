/*
 * Turns a loaded image and a device's outcome into a history record. The image part is built by
 * history_image_of and carried in RecordedRun, from which history_entry_of copies it into each
 * entry beside the device's own results.
 */
#include "fleet/history_entries.h"

#include "fleet/verdict.h"
#include "upgrade/file_hashes.h"
#include "upgrade/image_trailer.h"

namespace fleet {

std::string sha256_hex(const Image& image) { return image.sha256() ? hex_text(*image.sha256()) : std::string(); }

HistoryImage history_image_of(const std::string& path, const Image& image, std::optional<MinisignKeyId> signer) {
  HistoryImage h;
  h.name = image_file_name(path);
  h.size = static_cast<std::uint64_t>(image.body_len()) + IMAGE_TRAILER_SIZE;
  h.image_crc = image.trailer().image_crc();
  h.sha256 = sha256_hex(image);
  if (signer) h.key_id = key_id_hex(*signer);
  return h;
}

HistoryResult history_result(Result result) {
  switch (result) {
    case Result::success: return HistoryResult::success;
    case Result::failure: return HistoryResult::failure;
    case Result::unknown: return HistoryResult::unknown;
    case Result::error: break;
  }
  // Also reached by a value that none of the cases names.
  return HistoryResult::error;
}

HistoryEntry history_entry_of(const RecordedRun& run, const Target& target, const DeviceOutcome& outcome,
                              UtcTime start, double duration_s) {
  HistoryEntry entry;
  entry.program = run.program;
  entry.start = start;
  // The end is the moment of this call, so call it as soon as the device is done. duration_s is
  // the caller's own measure and is not checked against end minus start.
  entry.end = utc_now();
  entry.duration_s = duration_s;
  entry.ip = target.ip;
  entry.id = target.id;
  entry.mac = target.mac;
  entry.image = run.image;
  entry.result = history_result(outcome.result);
  // The two lists of reasons share their names.
  entry.reason = reason_from_name(reason_name(outcome.reason));
  entry.attempts = outcome.attempts;
  entry.reboot_asked = run.reboot_asked;
  if (outcome.returned) entry.reboot_confirmed = outcome.returned->back;
  entry.run = run.run;
  entry.verdict = verdict_name(verdict_of(outcome));
  entry.reboot_sent = outcome.reboot_sent;
  // Without an attempt the phase is left unset, as the device never reached one.
  if (outcome.attempts > 0) entry.phase = phase_name(outcome.phase);
  return entry;
}

}  // namespace fleet
