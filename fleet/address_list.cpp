/*
 * Turns a stream or a text into upgrade targets. The first character that is not white space picks
 * the JSON or the line reader, and both pass each address through the same check before it joins
 * the list. The first problem ends the reading, and the list returned then carries that problem
 * and no targets.
 */
#include "fleet/address_list.h"

#include <nlohmann/json.hpp>
#include <optional>

namespace fleet {
namespace {

using Kind = AddressListProblem::Kind;

// A /16 searched and saved is a few megabytes; anything far larger is not a
// list of devices.
constexpr std::size_t LARGEST_LIST = 64u << 20;

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

AddressList failed(Kind kind, bool json = false, std::size_t where = 0) {
  AddressList list;
  list.problem.kind = kind;
  list.problem.json = json;
  list.problem.where = where;
  return list;
}

// Adds ip unless it names no device: then the failure to return.
std::optional<AddressList> add(AddressList& list, Target target, bool json, std::size_t where) {
  if (const AddressProblem problem = device_address_problem(target.ip); problem != AddressProblem::none) {
    AddressList bad = failed(Kind::bad_address, json, where);
    bad.problem.text = std::move(target.ip);
    bad.problem.address = problem;
    return bad;
  }
  list.targets.push_back(std::move(target));
  return std::nullopt;
}

// A key that is absent and one whose value is not a text look the same to the caller: a numeric id
// is dropped, a numeric ip fails the entry.
std::optional<std::string> text_at(const nlohmann::json& entry, const char* key) {
  const auto it = entry.find(key);
  if (it == entry.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

AddressList parse_json(std::string_view text) {
  // With exceptions off, broken JSON comes back as a discarded value instead of a throw.
  const nlohmann::json array = nlohmann::json::parse(text, nullptr, false);
  if (array.is_discarded() || !array.is_array()) return failed(Kind::not_a_json_array, true);
  AddressList list;
  for (std::size_t i = 0; i < array.size(); ++i) {
    const nlohmann::json& entry = array[i];
    Target target;
    if (entry.is_string()) {
      target.ip = entry.get<std::string>();
    } else if (const std::optional<std::string> ip = entry.is_object() ? text_at(entry, "ip") : std::nullopt) {
      target.ip = *ip;
      target.id = text_at(entry, "id");
      target.mac = text_at(entry, "mac");
    } else {
      return failed(Kind::entry_without_ip, true, i + 1);
    }
    if (auto bad = add(list, std::move(target), true, i + 1)) return std::move(*bad);
  }
  return list;
}

AddressList parse_lines(std::string_view text) {
  AddressList list;
  std::size_t number = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = trimmed(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    if (line.empty() || line.front() == '#') continue;
    if (auto bad = add(list, Target{std::string(line), {}, {}}, false, number)) return std::move(*bad);
  }
  return list;
}

}  // namespace

AddressList parse_address_list(std::string_view text) {
  return trimmed(text).starts_with('[') ? parse_json(text) : parse_lines(text);
}

AddressList read_address_list(std::istream& in) {
  std::string text;
  char buffer[65536];
  // The last, short read sets failbit yet still delivers bytes; without the gcount test the tail
  // of the list would be lost.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (text.size() > LARGEST_LIST) return failed(Kind::too_large);
  }
  // End of file also stops the loop; badbit is what tells a failed read from it.
  if (in.bad()) return failed(Kind::unreadable);
  return parse_address_list(text);
}

}  // namespace fleet
