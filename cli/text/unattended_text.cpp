/*
 * Reads the window and duration options of an unattended run and words its waiting and stopping.
 * The parsers walk a string_view that the helpers shorten from the front as they consume it, so
 * what is left over shows whether the text was well formed. On failure they return nothing and
 * write the reason to *problem, which must therefore point to a string; on success it is left
 * alone. The wording half builds on local_time_text() and duration_text(), both given the current
 * time or a length by the caller, never reading the clock.
 */
#include "cli/text/unattended_text.h"
#include "cli/text/words.h"

#include <ctime>

#include <cctype>

namespace cli {
namespace {

// Digits, as many as there are (at least one); the number, or -1.
int digits(std::string_view& text, std::size_t most) {
  std::size_t n = 0;
  int value = 0;
  // The cast matters: isdigit() is undefined for a negative char, which a byte of UTF-8 text can
  // be. The callers ask for at most six digits, so value cannot overflow an int.
  while (n < text.size() && n < most && std::isdigit(static_cast<unsigned char>(text[n]))) {
    value = value * 10 + (text[n] - '0');
    ++n;
  }
  if (n == 0) return -1;
  // Only the digits read are consumed; after -1 the text is as it was.
  text.remove_prefix(n);
  return value;
}

// HH:MM or HH:MM:SS: the second of the day, or -1.
int time_of_day(std::string_view& text) {
  // One digit is enough, so "1:00" reads like "01:00"; 24:00 is refused. On -1 part of the text
  // may already be consumed, so the caller has to give up rather than try again from there.
  const int hours = digits(text, 2);
  if (hours < 0 || hours > 23 || text.empty() || text.front() != ':') return -1;
  text.remove_prefix(1);
  const int minutes = digits(text, 2);
  if (minutes < 0 || minutes > 59) return -1;
  int seconds = 0;
  if (!text.empty() && text.front() == ':') {
    text.remove_prefix(1);
    seconds = digits(text, 2);
    if (seconds < 0 || seconds > 59) return -1;
  }
  // "01:00:30" gives 3600 + 0 + 30 = 3630.
  return hours * 3600 + minutes * 60 + seconds;
}

std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

}  // namespace

std::optional<fleet::DailyWindow> parse_window(std::string_view text, std::string* problem) {
  const std::string given(text);
  const auto not_a_window = [&] {
    return fill(_("'%1' is not a window: give it as HH:MM-HH:MM in local time, such as 01:00-04:00"), {given});
  };
  std::string_view rest = text;
  const int from = time_of_day(rest);
  if (from < 0 || rest.empty() || rest.front() != '-') {
    *problem = not_a_window();
    return std::nullopt;
  }
  rest.remove_prefix(1);
  const int to = time_of_day(rest);
  // Anything left after the second time, even a space, makes the whole text invalid.
  if (to < 0 || !rest.empty()) {
    *problem = not_a_window();
    return std::nullopt;
  }
  // Equal ends could mean no time or the whole day, so they are refused with words of their own.
  if (from == to) {
    *problem = fill(_("'%1' is an empty window: it must end at another time than it starts (22:00-02:00 crosses "
                      "midnight)"),
                    {given});
    return std::nullopt;
  }
  // The end may be smaller than the start: "22:00-02:00" gives 79200 and 7200, a window across
  // midnight. Whoever uses the pair must allow for that.
  return fleet::DailyWindow{from, to};
}

std::optional<std::chrono::seconds> parse_duration(std::string_view text, std::string* problem) {
  const std::string given(text);
  const std::string how = fill(_("'%1' is not a length of time: give it as 8h, 3d, 90m, 45s or 1h30m"), {given});
  long long total = 0;
  std::string_view rest = text;
  if (rest.empty()) {
    *problem = _("an empty text is not a length of time: give it as 8h, 3d, 90m, 45s or 1h30m");
    return std::nullopt;
  }
  // Each round takes a number and its unit and adds them up, so "1h30m" is 3600 + 1800 = 5400.
  // Units may come in any order and repeat.
  while (!rest.empty()) {
    // A seventh digit is left in the text and then taken for the unit, which refuses the number. A
    // number with no unit after it, such as "90", is refused too.
    const int n = digits(rest, 6);
    if (n < 0 || rest.empty()) {
      *problem = how;
      return std::nullopt;
    }
    const char unit = rest.front();
    rest.remove_prefix(1);
    switch (unit) {
      // The long long factors keep the products out of int, which 999999 days in seconds would
      // overflow.
      case 's': total += n; break;
      case 'm': total += 60LL * n; break;
      case 'h': total += 3600LL * n; break;
      case 'd': total += 86400LL * n; break;
      default: *problem = how; return std::nullopt;
    }
  }
  // Catches "0s" and "0h0m", which are well formed but add up to nothing.
  if (total <= 0) {
    *problem = fill(_("'%1' is no time at all: a run persists for some time, such as 8h"), {given});
    return std::nullopt;
  }
  // Exactly 366d is still accepted.
  if (total > 366LL * 86400) {
    *problem = fill(_("'%1' is longer than a year: a run persists for at most 366d"), {given});
    return std::nullopt;
  }
  return std::chrono::seconds(total);
}

std::string local_time_text(fleet::WallClock::time_point at, fleet::WallClock::time_point now) {
  const std::time_t at_s = fleet::WallClock::to_time_t(at);
  const std::time_t now_s = fleet::WallClock::to_time_t(now);
  std::tm a{}, n{};
  ::localtime_r(&at_s, &a);
  ::localtime_r(&now_s, &n);
  std::string text = two(a.tm_hour) + ":" + two(a.tm_min);
  if (a.tm_sec != 0) text += ":" + two(a.tm_sec);
  // The year is compared as well, since the same day number comes round every year. A weekday
  // alone is clear only within a week of now.
  if (a.tm_yday != n.tm_yday || a.tm_year != n.tm_year) {
    // TRANSLATORS: the days of the week, short, as in "Tue 01:00".
    static const char* const days[] = {N_("Sun"), N_("Mon"), N_("Tue"), N_("Wed"), N_("Thu"), N_("Fri"), N_("Sat")};
    text = fill(_("%1 %2"), {_(days[a.tm_wday]), text});
  }
  return text;
}

// A negative length counts as 0 and reads "0 s". Smaller units are dropped, not rounded: 119
// seconds read "1 min".
std::string duration_text(std::chrono::seconds length) {
  const long long s = std::max<long long>(0, length.count());
  if (s < 60) return fill(_("%1 s"), {std::to_string(s)});
  if (s < 3600) return fill(_("%1 min"), {std::to_string(s / 60)});
  // Minutes past the full hour: 11520 s are 192 min, so 3 h and 192 % 60 = 12 min.
  const long long minutes = s / 60 % 60;
  return minutes ? fill(_("%1 h %2 min"), {std::to_string(s / 3600), std::to_string(minutes)})
                 : fill(_("%1 h"), {std::to_string(s / 3600)});
}

std::string window_wait_text(fleet::WallClock::time_point opens, fleet::WallClock::time_point now) {
  return fill(_("no maintenance window is open: waiting until %1 (in %2)"),
              {local_time_text(opens, now), duration_text(std::chrono::duration_cast<std::chrono::seconds>(opens - now))});
}

std::string starting_ended_text(fleet::StartGate::State why, std::size_t left) {
  // The number goes in twice: left chooses the plural form in n_(), count is the text shown.
  const std::string count = std::to_string(left);
  switch (why) {
    case fleet::StartGate::State::window_closed:
      return fill(n_("the maintenance window closed: no more devices are started, those in progress finish; %1 "
                     "device was left for the next window",
                     "the maintenance window closed: no more devices are started, those in progress finish; %1 "
                     "devices were left for the next window",
                     left),
                  {count});
    case fleet::StartGate::State::persist_ended:
      return fill(n_("the time to persist is over: no more devices are started, those in progress finish; %1 device "
                     "was never started",
                     "the time to persist is over: no more devices are started, those in progress finish; %1 "
                     "devices were never started",
                     left),
                  {count});
    // Any other state has no words here; the caller gets an empty text.
    default: return {};
  }
}

std::string waited_for_text(fleet::WallClock::time_point next_try, fleet::WallClock::time_point now) {
  return fill(_("waiting for it: next try at %1, or as soon as it answers a search"), {local_time_text(next_try, now)});
}

}  // namespace cli
