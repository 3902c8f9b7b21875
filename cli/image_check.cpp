#include "cli/image_check.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "cli/scoped_message_box.h"
#include "upgrade/app_upgrade.h"
#include "upgrade/crc32.h"
#include "upgrade/image_trailer.h"

namespace cli {
namespace {

struct FileValues {
  ImageTrailer trailer;
  std::uint32_t crc;
};

// The load only says "no", and may refuse before it keeps anything, so after a
// refusal the trailer and the body's CRC are read here again for the report.
std::optional<FileValues> read_file_values(const std::string& path, std::uint64_t body_len) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return std::nullopt;
  std::vector<unsigned char> chunk(1 << 20);
  FileValues values{};
  for (std::uint64_t left = body_len; left > 0;) {
    const std::size_t want = left < chunk.size() ? static_cast<std::size_t>(left) : chunk.size();
    if (std::fread(chunk.data(), 1, want, file.get()) != want) return std::nullopt;
    values.crc = Crc32Update(values.crc, chunk.data(), static_cast<std::int32_t>(want));
    left -= want;
  }
  if (std::fread(values.trailer.bytes, 1, IMAGE_TRAILER_SIZE, file.get()) != IMAGE_TRAILER_SIZE) {
    return std::nullopt;
  }
  return values;
}

ImageReport unusable(std::string problem) {
  ImageReport report;
  report.problem = std::move(problem);
  return report;
}

}  // namespace

ImageReport check_image(AppUpgrade& upgrade, const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return unusable(std::string("cannot read it: ") + std::strerror(errno));
  }
  if (!S_ISREG(info.st_mode)) return unusable("it is not a regular file");
  const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
  if (size < IMAGE_TRAILER_SIZE) {
    return unusable("it is " + std::to_string(size) + " bytes long, shorter than the " +
                    std::to_string(IMAGE_TRAILER_SIZE) + "-byte trailer every image ends with");
  }
  const std::uint64_t body_len = size - IMAGE_TRAILER_SIZE;
  if (body_len > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    return unusable("it is too large for an image (" + std::to_string(size) + " bytes)");
  }
  if (std::FILE* probe = std::fopen(path.c_str(), "rb")) {
    std::fclose(probe);
  } else {
    return unusable(std::string("cannot open it: ") + std::strerror(errno));
  }

  // The load's own "crc32 error!" box is replaced by this report.
  ScopedMessageBox boxes(ScopedMessageBox::collect);
  ImageReport report;
  report.body_len = body_len;
  if (upgrade.load_image(path.c_str()) == 0 && upgrade.loaded_trailer().image_len() <= body_len) {
    report.verdict = ImageReport::Verdict::good;
    report.image_len = upgrade.loaded_trailer().image_len();
    report.image_crc = upgrade.loaded_trailer().image_crc();
    report.computed_crc = report.image_crc;
    return report;
  }

  const std::optional<FileValues> values = read_file_values(path, body_len);
  if (!values) {
    report.problem = "it could not be read completely";
    return report;
  }
  report.image_len = values->trailer.image_len();
  report.image_crc = values->trailer.image_crc();
  report.computed_crc = values->crc;
  if (*report.image_len > body_len) {
    report.problem = "its trailer's image_len (" + std::to_string(*report.image_len) +
                     ") is larger than its body (" + std::to_string(body_len) + " bytes)";
  } else if (values->crc != *report.image_crc) {
    report.verdict = ImageReport::Verdict::mismatch;
  } else {
    const std::vector<std::string> texts = boxes.texts();
    report.problem = "it was refused on loading" + (texts.empty() ? std::string() : ": " + texts.front());
  }
  return report;
}

}  // namespace cli
