#pragma once
// A device as the site remembers it: who it is (its MAC), where and as whom
// it was last seen (its IP and ID may change from one visit to the next),
// when it was first and last seen, whether it answered the site's last
// search, and the last image it received whole with how that ended.

#include <cstdint>
#include <optional>
#include <string>

namespace site {

// Milliseconds since the Unix epoch, UTC.
using Millis = std::int64_t;

Millis now_millis();

struct ReceivedImage {
  std::string name;     // the file name, without folders
  std::string sha256;   // of the whole file, lower-case hex
  std::string verdict;  // the engine's one word for how it ended ("succeeded", "unknown", ...)
  Millis at = 0;        // when that upgrade ended
};

struct KnownDevice {
  std::string mac;  // empty for a device known only by the address it was upgraded at
  std::string id;   // as last seen; empty when no search gave one
  std::string ip;   // as last seen
  Millis first_seen = 0;
  Millis last_seen = 0;
  // It answered the last search of the site (or answered since it began).
  bool answered_last_search = false;
  std::optional<ReceivedImage> last_image;
};

// An answer to a search, as the device sent it.
struct SeenDevice {
  std::string id, ip, mac;
};

// A device that received an image whole, as a run ended with it.
struct ReceivedBy {
  std::string ip;
  std::optional<std::string> id, mac;  // as a search gave them
  ReceivedImage image;
};

}  // namespace site
