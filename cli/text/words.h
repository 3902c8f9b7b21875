#pragma once
// ketra's words in the user's language: GNU gettext, domain "ketra", the
// translations in po/. A text is marked where it is written, as a whole
// sentence with %1, %2 where the program fills something in, so that a
// translation may put the parts in its own order:
//
//   std::cerr << fill(_("no device answered within %1 s"), {seconds}) << '\n';
//   fill(n_("%1 device did not answer", "%1 devices did not answer", n), {count})
//
// What scripts read is never translated: JSON, the event stream, metrics and
// exit codes are built inside an InEnglish scope, or from names that are no
// words (fleet::reason_name).

#include <initializer_list>
#include <string>
#include <string_view>

namespace cli {

// The text in the user's language; itself where there is no translation,
// and inside an InEnglish scope.
const char* _(const char* text);
// The form of a text for n (English: singular for 1, plural else).
const char* n_(const char* singular, const char* plural, unsigned long n);
// Marks a text for the translators without translating it where it stands
// (a table of texts, translated where it is used).
constexpr const char* N_(const char* text) { return text; }

// pattern with each %1 .. %9 replaced by the argument of that number; "%%"
// is a '%'. A number without its argument stays as it is.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args);

// While one lives on this thread, every text is the English it is written
// in: for what a script reads, whatever the user's locale.
class InEnglish {
 public:
  InEnglish();
  ~InEnglish();
  InEnglish(const InEnglish&) = delete;
  InEnglish& operator=(const InEnglish&) = delete;
};

// Takes the user's locale for messages and characters (never for numbers:
// what ketra prints as numbers stays as scripts read them) and finds the
// translations installed with the program (../share/locale beside it).
// main(), once, before any text.
void start_translations();

}  // namespace cli
