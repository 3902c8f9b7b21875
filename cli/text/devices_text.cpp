#include "cli/text/devices_text.h"

#include <algorithm>
#include <cstring>

#include "cli/text/printable.h"
#include "site/utc_time.h"
#include "cli/text/words.h"

namespace cli {
namespace {

// How many missing devices a line names before it counts the rest.
constexpr std::size_t NAMED_MISSING = 10;

// "dev-7 (10.0.0.7, last seen 3 days ago)"; without an ID, the address and the MAC.
std::string device_named(const site::KnownDevice& d, const std::string& ago) {
  if (!d.id.empty()) return fill(_("%1 (%2, last seen %3)"), {printable(d.id), printable(d.ip), ago});
  return fill(_("%1 (%2, last seen %3)"),
              {printable(d.ip), d.mac.empty() ? std::string(_("no MAC known")) : printable(d.mac), ago});
}

}  // namespace

std::string millis_text(site::Millis at) { return site::utc_text(site::UtcTime(std::chrono::milliseconds(at))); }

std::string ago_text(site::Millis now, site::Millis then) {
  const std::int64_t seconds = std::max<std::int64_t>(0, (now - then) / 1000);
  if (seconds < 60) return _("just now");
  const auto n = [](std::int64_t count) { return static_cast<unsigned long>(count); };
  if (seconds < 3600) {
    return fill(n_("%1 minute ago", "%1 minutes ago", n(seconds / 60)), {std::to_string(seconds / 60)});
  }
  if (seconds < 86400) {
    return fill(n_("%1 hour ago", "%1 hours ago", n(seconds / 3600)), {std::to_string(seconds / 3600)});
  }
  return fill(n_("%1 day ago", "%1 days ago", n(seconds / 86400)), {std::to_string(seconds / 86400)});
}

std::string store_problem_text(const site::StoreStatus& status, const std::string& shown) {
  using site::StoreProblem;
  const std::string path = printable(shown, 0);
  const std::string why = status.error != 0 ? std::strerror(status.error) : printable(status.detail, 0);
  switch (status.problem) {
    case StoreProblem::none: return {};
    case StoreProblem::no_place: return _("there is no folder for the known devices (set HOME or XDG_STATE_HOME)");
    case StoreProblem::folder: return fill(_("cannot make the folder of %1: %2"), {path, why});
    case StoreProblem::open: return fill(_("cannot open %1: %2"), {path, why});
    case StoreProblem::symlink:
      return fill(_("%1 is a symbolic link, and the known devices are never kept through one"), {path});
    case StoreProblem::not_regular: return fill(_("%1 is not a regular file"), {path});
    case StoreProblem::writable_by_others:
      return fill(_("%1 or its folder could be changed by other users: not used (keep it where only you, or the "
                    "site's group, can write)"),
                  {path});
    case StoreProblem::damaged:
      return why.empty() ? fill(_("%1 is damaged or not a database: left as it is and not used (move it aside to "
                                  "start afresh)"),
                                {path})
                         : fill(_("%1 is damaged or not a database (%2): left as it is and not used (move it aside "
                                  "to start afresh)"),
                                {path, why});
    case StoreProblem::foreign: return fill(_("%1 is another program's database: left as it is and not used"), {path});
    case StoreProblem::newer:
      return fill(_("%1 was written by a later release of ketra: left as it is and not used"), {path});
    case StoreProblem::busy: return fill(_("another program has held %1 for too long"), {path});
    case StoreProblem::full: return fill(_("cannot write %1: the disk is full"), {path});
    case StoreProblem::failed: return fill(_("cannot use %1: %2"), {path, why});
  }
  return {};
}

std::string missing_devices_text(const std::vector<site::KnownDevice>& missing, site::Millis now) {
  if (missing.empty()) return {};
  std::string names;
  const std::size_t named = std::min(missing.size(), NAMED_MISSING);
  for (std::size_t i = 0; i < named; ++i) {
    if (i > 0) names += ", ";
    names += device_named(missing[i], ago_text(now, missing[i].last_seen));
  }
  const std::string count = std::to_string(missing.size());
  if (missing.size() > named) {
    return fill(n_("%1 known device did not answer: %2 and %3 more ('ketra devices --missing' lists them)",
                   "%1 known devices did not answer: %2 and %3 more ('ketra devices --missing' lists them)",
                   missing.size()),
                {count, names, std::to_string(missing.size() - named)});
  }
  return fill(n_("%1 known device did not answer: %2", "%1 known devices did not answer: %2", missing.size()),
              {count, names});
}

std::string known_devices_table(const std::vector<site::KnownDevice>& devices, site::Millis now) {
  struct Row {
    std::string cells[6];
  };
  std::vector<Row> rows;
  rows.push_back({{"ID", "IP", "MAC", _("LAST SEEN"), _("LAST IMAGE"), _("LAST SEARCH")}});
  for (const site::KnownDevice& d : devices) {
    std::string image = "-";
    if (d.last_image) image = printable(d.last_image->name, 0) + " (" + d.last_image->verdict + ")";
    rows.push_back({{d.id.empty() ? "-" : printable(d.id), printable(d.ip), d.mac.empty() ? "-" : printable(d.mac),
                     ago_text(now, d.last_seen), image, d.answered_last_search ? _("answered") : _("missing")}});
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
