#include "cli/text/address_text.h"

#include "cli/text/printable.h"
#include "cli/text/words.h"

namespace cli {

std::string address_problem_text(std::string_view text, AddressProblem problem) {
  const std::string shown = printable(text, 0);
  switch (problem) {
    case AddressProblem::none: return {};
    case AddressProblem::not_dotted: return fill(_("'%1' is not an IPv4 address in dotted form, such as 192.168.1.20"), {shown});
    case AddressProblem::this_network: return fill(_("'%1' means this computer, not a device"), {shown});
    case AddressProblem::broadcast: return fill(_("'%1' is the broadcast address, not a device"), {shown});
    case AddressProblem::multicast: return fill(_("'%1' is a multicast address, not a device"), {shown});
    case AddressProblem::reserved: return fill(_("'%1' is a reserved address, not a device"), {shown});
  }
  return {};
}

std::string address_list_problem_text(const fleet::AddressListProblem& problem) {
  using Kind = fleet::AddressListProblem::Kind;
  const std::string where = fill(problem.json ? _("entry %1") : _("line %1"), {std::to_string(problem.where)});
  switch (problem.kind) {
    case Kind::none: return {};
    case Kind::not_a_json_array: return _("not a JSON array of devices (as 'ketra search --json' prints)");
    case Kind::entry_without_ip: return fill(_("%1 has no \"ip\" text"), {where});
    case Kind::bad_address: return where + ": " + address_problem_text(problem.text, problem.address);
    case Kind::too_large: return _("larger than any list of devices");
    case Kind::unreadable: return _("cannot be read");
  }
  return {};
}

}  // namespace cli
