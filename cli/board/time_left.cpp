#include "cli/board/time_left.h"

#include <algorithm>
#include <functional>
#include <queue>

namespace cli {

std::optional<double> time_left(const Outlook& o) {
  if (o.finished == 0) return std::nullopt;
  if (o.held_s.empty() && o.waiting == 0 && o.rebooting_s.empty()) return std::nullopt;
  // When each place is free again: a device in one is expected to take the
  // average in all; one that has already taken longer, to end any moment.
  std::priority_queue<double, std::vector<double>, std::greater<>> free_at;
  for (const double held : o.held_s) free_at.push(std::max(o.upgrade_s - held, 0.0));
  while (free_at.size() < std::max<std::size_t>(o.jobs, 1)) free_at.push(0.0);
  double last = 0;
  for (const double held : o.held_s) last = std::max(last, o.upgrade_s - held);
  for (std::size_t i = 0; i < o.waiting; ++i) {
    const double ends = free_at.top() + o.upgrade_s;
    free_at.pop();
    free_at.push(ends);
    last = std::max(last, ends);
  }
  double left = o.held_s.empty() && o.waiting == 0 ? 0.0 : std::max(last, 0.0) + o.after_s;
  for (const double since : o.rebooting_s) left = std::max(left, o.after_s - since);
  return std::max(left, 0.0);
}

}  // namespace cli
