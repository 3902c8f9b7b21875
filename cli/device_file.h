#pragma once
// The devices of `ketra upgrade --from FILE`: either what `ketra search
// --json` printed (a JSON array of {"id", "ip", "mac"}), or one address per
// line. So a site behind routers is one search and one upgrade:
//
//   ketra search --range 10.1.0.0/16 --json > site.json
//   ketra upgrade fw.img --from site.json

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct ListedDevice {
  std::string ip;
  std::optional<std::string> id;  // from a search's JSON
  bool operator==(const ListedDevice&) const = default;
};

struct DeviceFile {
  std::vector<ListedDevice> devices;  // in the order listed
  std::string error;                  // why the list cannot be used; devices is then empty
};

// A text that starts with '[' (after white space) is JSON: an array whose
// entries are objects with an "ip" text (and an optional "id" text) or plain
// address texts. Any other text is one address per line; blank lines and
// lines starting with '#' are skipped. Every address must pass
// device_address_problem(); the first that does not makes the whole list
// unusable, with the line or entry named.
DeviceFile parse_device_file(std::string_view text);

// Reads path ("-": standard input) and parses it. Errors name the file.
DeviceFile read_device_file(const std::string& path);

}  // namespace cli
