#include "site/history_reader.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <simdjson.h>
#include <vector>

#include "site/history_line.h"
#include "site/journal_lock.h"
#include "site/journal_refusal.h"

namespace site {

struct HistoryFile::Parser {
  simdjson::dom::parser json;
  // A block, the part of a line carried over from the block after it, and the
  // padding simdjson reads past the end of a text: every line is parsed where
  // it lies. Zeroed once, so nothing read is left undefined.
  std::vector<char> buffer;
};

namespace {

using simdjson::dom::element;
using simdjson::dom::object;

// How long open() waits for a writer to finish its line before it takes the
// size as it is (a line then half-written is read as such).
constexpr std::chrono::milliseconds SNAPSHOT_LOCK_WAIT{1000};

bool text_of(element value, std::string_view& out) { return value.get_string().get(out) == simdjson::SUCCESS; }

std::optional<std::string_view> optional_text(element value) {
  std::string_view text;
  if (text_of(value, text)) return text;
  return std::nullopt;
}

template <class Number>
Number number_or(element value, Number fallback) {
  Number n{};
  return value.get<Number>().get(n) == simdjson::SUCCESS ? n : fallback;
}

std::optional<bool> optional_bool(element value) {
  bool b = false;
  if (value.get_bool().get(b) == simdjson::SUCCESS) return b;
  return std::nullopt;
}

bool read_image(element value, HistoryRecord& r) {
  object image;
  if (value.get_object().get(image) != simdjson::SUCCESS) return false;
  bool has_sha256 = false;
  for (const simdjson::dom::key_value_pair field : image) {
    const std::string_view key = field.key;
    if (key == "name") {
      text_of(field.value, r.image_name);
    } else if (key == "size") {
      r.image_size = number_or<std::uint64_t>(field.value, 0);
    } else if (key == "image_crc") {
      const std::uint64_t crc = number_or<std::uint64_t>(field.value, 0);
      r.image_crc = crc <= 0xFFFFFFFFu ? static_cast<std::uint32_t>(crc) : 0;
    } else if (key == "sha256") {
      has_sha256 = text_of(field.value, r.image_sha256);
    } else if (key == "key_id") {
      r.image_key_id = optional_text(field.value);
    }
  }
  return has_sha256;
}

void read_reboot(element value, HistoryRecord& r) {
  object reboot;
  if (value.get_object().get(reboot) != simdjson::SUCCESS) return;
  for (const simdjson::dom::key_value_pair field : reboot) {
    if (field.key == "asked") r.reboot_asked = optional_bool(field.value).value_or(false);
    else if (field.key == "confirmed") r.reboot_confirmed = optional_bool(field.value);
    else if (field.key == "sent") r.reboot_sent = optional_bool(field.value);
  }
}

std::optional<UtcTime> time_of(element value) {
  std::string_view text;
  if (!text_of(value, text)) return std::nullopt;
  return parse_utc(text).time;
}

// One pass over the object's fields, whatever their order.
bool read_record(simdjson::dom::parser& json, const char* text, std::size_t length, HistoryRecord& r) {
  element root;
  object fields;
  if (json.parse(text, length, false).get(root) != simdjson::SUCCESS) return false;
  if (root.get_object().get(fields) != simdjson::SUCCESS) return false;
  r = HistoryRecord{};
  r.line = std::string_view(text, length);
  bool has_start = false, has_end = false, has_ip = false, has_image = false, has_result = false;
  for (const simdjson::dom::key_value_pair field : fields) {
    const std::string_view key = field.key;
    if (key == "v") {
      if (number_or<double>(field.value, 0) != HISTORY_LINE_VERSION) return false;
    } else if (key == "program") {
      text_of(field.value, r.program);
    } else if (key == "start") {
      const std::optional<UtcTime> t = time_of(field.value);
      if (!t) return false;
      r.start = *t;
      has_start = true;
    } else if (key == "end") {
      const std::optional<UtcTime> t = time_of(field.value);
      if (t) r.end = *t;
      has_end = t.has_value();
    } else if (key == "duration_s") {
      r.duration_s = number_or<double>(field.value, 0);
    } else if (key == "ip") {
      has_ip = text_of(field.value, r.ip);
    } else if (key == "id") {
      r.id = optional_text(field.value);
    } else if (key == "mac") {
      r.mac = optional_text(field.value);
    } else if (key == "image") {
      has_image = read_image(field.value, r);
    } else if (key == "result") {
      has_result = text_of(field.value, r.result_text);
      r.result = result_from_name(r.result_text);
    } else if (key == "reason") {
      if (text_of(field.value, r.reason_text)) r.reason = reason_from_name(r.reason_text);
    } else if (key == "attempts") {
      r.attempts = number_or<std::int64_t>(field.value, 0);
    } else if (key == "reboot") {
      read_reboot(field.value, r);
    } else if (key == "run") {
      r.run = optional_text(field.value);
    } else if (key == "wave") {
      std::int64_t wave = 0;
      if (field.value.get_int64().get(wave) == simdjson::SUCCESS) r.wave = wave;
    } else if (key == "verdict") {
      r.verdict = optional_text(field.value);
    } else if (key == "phase") {
      r.phase = optional_text(field.value);
    } else if (key == "site") {
      r.site = optional_text(field.value);
    }
  }
  if (!has_end) r.end = r.start;
  return has_start && has_ip && has_image && has_result;
}

}  // namespace

HistoryEntry HistoryRecord::to_entry() const {
  HistoryEntry e;
  e.program = program;
  e.start = start;
  e.end = end;
  e.duration_s = duration_s;
  e.ip = ip;
  if (id) e.id = std::string(*id);
  if (mac) e.mac = std::string(*mac);
  e.image.name = image_name;
  e.image.size = image_size;
  e.image.image_crc = image_crc;
  e.image.sha256 = image_sha256;
  if (image_key_id) e.image.key_id = std::string(*image_key_id);
  e.result = result;
  e.reason = reason;
  e.attempts = static_cast<int>(attempts);
  e.reboot_asked = reboot_asked;
  e.reboot_confirmed = reboot_confirmed;
  if (run) e.run = std::string(*run);
  e.wave = wave;
  if (verdict) e.verdict = std::string(*verdict);
  if (phase) e.phase = std::string(*phase);
  e.reboot_sent = reboot_sent;
  return e;
}

HistoryFile::HistoryFile(std::string path, std::size_t block, std::size_t longest_line)
    : path_(std::move(path)), block_(block > 0 ? block : 1), longest_line_(longest_line) {}

HistoryFile::~HistoryFile() = default;

int HistoryFile::open() {
  fd_.reset();
  size_ = 0;
  // Without waiting: a FIFO in its place would block the open until a writer
  // came. Never through a link, as the writers never write through one.
  platform::UniqueFd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
  if (!fd) return errno == ENOENT ? 0 : errno == ELOOP ? JOURNAL_IS_SYMLINK : errno;
  struct stat info{};
  const int stat_error = ::fstat(fd.get(), &info) != 0 ? errno : 0;
  if (stat_error != 0 || !S_ISREG(info.st_mode)) {
    return stat_error != 0 ? stat_error : S_ISDIR(info.st_mode) ? EISDIR : JOURNAL_NOT_REGULAR;
  }
  // Writers hold an exclusive lock while they write a line: under a shared
  // one the file ends between two lines.
  const bool locked = lock_within(fd.get(), LOCK_SH, SNAPSHOT_LOCK_WAIT) == 0;
  if (::fstat(fd.get(), &info) != 0) return errno;
  if (locked) ::flock(fd.get(), LOCK_UN);
  fd_ = std::move(fd);
  size_ = static_cast<std::uint64_t>(info.st_size);
  return 0;
}

HistoryRead HistoryFile::read_newest_first(const HistoryVisitor& visit) {
  HistoryRead read;
  if (!fd_ || size_ == 0) return read;
  if (!parser_) {
    parser_ = std::make_unique<Parser>();
    parser_->buffer.assign(block_ + longest_line_ + simdjson::SIMDJSON_PADDING, '\0');
  }
  char* const buffer = parser_->buffer.data();
  HistoryRecord record;

  // The line being put together ends at the end of the file (without '\n')
  // until the first '\n' is seen; one longer than allowed is only counted.
  bool at_file_end = true;
  bool too_long = false;
  auto take = [&](const char* text, std::size_t length) {
    const bool cut_short = at_file_end;
    at_file_end = false;
    if (cut_short) {
      if (length > 0 || too_long) ++read.counts.half_written;
    } else if (too_long) {
      ++read.counts.unreadable;
    } else if (length > 0) {
      if (!read_record(parser_->json, text, length, record)) {
        ++read.counts.unreadable;
      } else {
        ++read.counts.records;
        if (!visit(record)) read.stopped = true;
      }
    }
    too_long = false;
  };

  std::uint64_t from = size_;  // everything from here on is done or carried
  std::size_t carried = 0;     // bytes at the start of the buffer: the end of a line
  while (from > 0 && !read.stopped) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(block_, from));
    from -= n;
    std::memmove(buffer + n, buffer, carried);
    for (std::size_t got = 0; got < n;) {
      const ssize_t r = ::pread(fd_.get(), buffer + got, n - got, static_cast<off_t>(from + got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        read.error = r < 0 ? errno : EIO;  // the file shrank under us
        return read;
      }
      got += static_cast<std::size_t>(r);
    }
    // Lines from the last to the first; the carried part holds no '\n'.
    std::size_t end = n + carried;
    std::size_t search = n;
    while (!read.stopped) {
      const void* found = ::memrchr(buffer, '\n', search);
      if (!found) break;
      const std::size_t newline = static_cast<std::size_t>(static_cast<const char*>(found) - buffer);
      take(buffer + newline + 1, end - newline - 1);
      end = search = newline;
    }
    carried = end;
    if (carried > longest_line_) {
      too_long = true;
      carried = 0;
    }
  }
  if (from == 0 && !read.stopped && (carried > 0 || too_long || at_file_end)) take(buffer, carried);
  return read;
}

}  // namespace site
