#include "cli/text/devices_text.h"

#include <algorithm>
#include <cstring>

#include "cli/text/printable.h"
#include "site/utc_time.h"

namespace cli {
namespace {

// How many missing devices a line names before it counts the rest.
constexpr std::size_t NAMED_MISSING = 10;

std::string count_of(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string device_name(const site::KnownDevice& d) {
  if (!d.id.empty()) return printable(d.id) + " (" + printable(d.ip);
  return printable(d.ip) + " (" + (d.mac.empty() ? std::string("no MAC known") : printable(d.mac));
}

}  // namespace

std::string millis_text(site::Millis at) { return site::utc_text(site::UtcTime(std::chrono::milliseconds(at))); }

std::string ago_text(site::Millis now, site::Millis then) {
  const std::int64_t seconds = std::max<std::int64_t>(0, (now - then) / 1000);
  if (seconds < 60) return "just now";
  if (seconds < 3600) return count_of(seconds / 60, "minute", "minutes") + " ago";
  if (seconds < 86400) return count_of(seconds / 3600, "hour", "hours") + " ago";
  return count_of(seconds / 86400, "day", "days") + " ago";
}

std::string store_problem_text(const site::StoreStatus& status, const std::string& shown) {
  using site::StoreProblem;
  const std::string path = printable(shown, 0);
  const std::string why = status.error != 0 ? std::strerror(status.error) : printable(status.detail, 0);
  switch (status.problem) {
    case StoreProblem::none: return {};
    case StoreProblem::no_place: return "there is no folder for the known devices (set HOME or XDG_STATE_HOME)";
    case StoreProblem::folder: return "cannot make the folder of " + path + ": " + why;
    case StoreProblem::open: return "cannot open " + path + ": " + why;
    case StoreProblem::symlink: return path + " is a symbolic link, and the known devices are never kept through one";
    case StoreProblem::not_regular: return path + " is not a regular file";
    case StoreProblem::writable_by_others:
      return path + " or its folder could be changed by other users: not used (keep it where only you, or the "
                    "site's group, can write)";
    case StoreProblem::damaged:
      return path + " is damaged or not a database" + (why.empty() ? "" : " (" + why + ")") +
             ": left as it is and not used (move it aside to start afresh)";
    case StoreProblem::foreign: return path + " is another program's database: left as it is and not used";
    case StoreProblem::newer: return path + " was written by a later release of ketra: left as it is and not used";
    case StoreProblem::busy: return "another program has held " + path + " for too long";
    case StoreProblem::full: return "cannot write " + path + ": the disk is full";
    case StoreProblem::failed: return "cannot use " + path + ": " + why;
  }
  return {};
}

std::string missing_devices_text(const std::vector<site::KnownDevice>& missing, site::Millis now) {
  if (missing.empty()) return {};
  std::string text = count_of(static_cast<std::int64_t>(missing.size()), "known device", "known devices") +
                     " did not answer: ";
  const std::size_t named = std::min(missing.size(), NAMED_MISSING);
  for (std::size_t i = 0; i < named; ++i) {
    if (i > 0) text += ", ";
    text += device_name(missing[i]) + ", last seen " + ago_text(now, missing[i].last_seen) + ")";
  }
  if (missing.size() > named) {
    text += " and " + std::to_string(missing.size() - named) + " more ('ketra devices --missing' lists them)";
  }
  return text;
}

std::string known_devices_table(const std::vector<site::KnownDevice>& devices, site::Millis now) {
  struct Row {
    std::string cells[6];
  };
  std::vector<Row> rows;
  rows.push_back({{"ID", "IP", "MAC", "LAST SEEN", "LAST IMAGE", "LAST SEARCH"}});
  for (const site::KnownDevice& d : devices) {
    std::string image = "-";
    if (d.last_image) image = printable(d.last_image->name, 0) + " (" + d.last_image->verdict + ")";
    rows.push_back({{d.id.empty() ? "-" : printable(d.id), printable(d.ip), d.mac.empty() ? "-" : printable(d.mac),
                     ago_text(now, d.last_seen), image, d.answered_last_search ? "answered" : "missing"}});
  }
  std::size_t width[6] = {};
  for (const Row& r : rows) {
    for (int c = 0; c < 6; ++c) width[c] = std::max(width[c], display_width(r.cells[c]));
  }
  std::string text;
  for (const Row& r : rows) {
    for (int c = 0; c < 5; ++c) text += padded(r.cells[c], width[c] + 2);
    text += r.cells[5] + "\n";
  }
  return text;
}

nlohmann::json known_devices_json(const std::vector<site::KnownDevice>& devices) {
  nlohmann::json list = nlohmann::json::array();
  for (const site::KnownDevice& d : devices) {
    nlohmann::json image = nullptr;
    if (d.last_image) {
      image = {{"name", d.last_image->name},
               {"sha256", d.last_image->sha256},
               {"verdict", d.last_image->verdict},
               {"at", millis_text(d.last_image->at)}};
    }
    list.push_back({{"id", d.id.empty() ? nlohmann::json(nullptr) : nlohmann::json(d.id)},
                    {"ip", d.ip},
                    {"mac", d.mac.empty() ? nlohmann::json(nullptr) : nlohmann::json(d.mac)},
                    {"first_seen", millis_text(d.first_seen)},
                    {"last_seen", millis_text(d.last_seen)},
                    {"answered_last_search", d.answered_last_search},
                    {"last_image", image}});
  }
  return list;
}

nlohmann::json missing_summary_json(const std::vector<site::KnownDevice>& missing, bool with_confirm) {
  nlohmann::json list = nlohmann::json::array();
  for (const site::KnownDevice& d : missing) {
    nlohmann::json entry = {
        {"ip", d.ip},
        {"id", d.id.empty() ? nlohmann::json(nullptr) : nlohmann::json(d.id)},
        {"mac", d.mac.empty() ? nlohmann::json(nullptr) : nlohmann::json(d.mac)},
        {"result", "skipped"},
        {"reason", "missing"},
        {"detail", "a known device that did not answer the search, never contacted"},
        {"attempts", 0},
        {"last_seen", millis_text(d.last_seen)},
    };
    if (with_confirm) {
      entry["confirmed"] = nullptr;
      entry["back_after_s"] = nullptr;
    }
    list.push_back(std::move(entry));
  }
  return list;
}

}  // namespace cli
