#pragma once
// Lists of devices to upgrade, as a person or a script writes them: either
// what a search printed as JSON (an array of {"id", "ip", "mac"}), or one
// address per line. So a site behind routers is one search and one upgrade:
//
//   ketra search --range 10.1.0.0/16 --json > site.json
//   ketra upgrade fw.img --from site.json

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "fleet/target.h"
#include "upgrade/device_address.h"

namespace fleet {

// Why a list cannot be used, naming where.
struct AddressListProblem {
  enum class Kind {
    none,
    not_a_json_array,  // starts with '[' but is no JSON array
    entry_without_ip,  // a JSON entry that is neither an address text nor an object with an "ip" text
    bad_address,       // an address that names no device (address says why)
    too_large,         // larger than any list of devices
    unreadable,        // a read failed
  };
  Kind kind = Kind::none;
  bool json = false;      // where counts JSON entries, else lines
  std::size_t where = 0;  // 1-based: the entry or line
  std::string text;       // bad_address: the address as written
  AddressProblem address = AddressProblem::none;
};

struct AddressList {
  std::vector<Target> targets;  // in the order listed; empty when problem is set
  AddressListProblem problem;
  bool ok() const { return problem.kind == AddressListProblem::Kind::none; }
};

// A text that starts with '[' (after white space) is JSON: an array whose
// entries are objects with an "ip" text (and optional "id" and "mac" texts)
// or plain address texts. Any other text is one address per line; blank
// lines and lines starting with '#' are skipped. Every address must name a
// device; the first that does not makes the whole list unusable.
AddressList parse_address_list(std::string_view text);

// Reads the whole stream (up to a bound) and parses it.
AddressList read_address_list(std::istream& in);

}  // namespace fleet
