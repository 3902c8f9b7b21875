#include "cli/text/words.h"

#include <libintl.h>
#include <unistd.h>

#include <clocale>
#include <string>

namespace cli {
namespace {

constexpr const char* DOMAIN = "ketra";

thread_local int in_english = 0;
bool started = false;  // set once by main(), before any thread

// The folder of the running program, from the kernel: no argument or
// variable another user could set decides where translations come from.
std::string program_folder() {
  std::string path(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) return {};
  path.resize(static_cast<std::size_t>(length));
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

const char* _(const char* text) {
  if (!started || in_english > 0) return text;
  return ::dgettext(DOMAIN, text);
}

const char* n_(const char* singular, const char* plural, unsigned long n) {
  if (!started || in_english > 0) return n == 1 ? singular : plural;
  return ::dngettext(DOMAIN, singular, plural, n);
}

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(pattern.size() + 16 * args.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '%' && i + 1 < pattern.size()) {
      const char next = pattern[i + 1];
      if (next == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (next >= '1' && next <= '9' && static_cast<std::size_t>(next - '1') < args.size()) {
        out += *(args.begin() + (next - '1'));
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

InEnglish::InEnglish() { ++in_english; }
InEnglish::~InEnglish() { --in_english; }

void start_translations() {
  // Messages and characters only: LC_NUMERIC stays "C", so that 1.5 is
  // printed as 1.5 in every language.
  if (!std::setlocale(LC_CTYPE, "") || !std::setlocale(LC_MESSAGES, "")) return;
  const std::string folder = program_folder();
  if (folder.empty()) return;
  ::bindtextdomain(DOMAIN, (folder + "/../share/locale").c_str());
  started = true;
}

}  // namespace cli
