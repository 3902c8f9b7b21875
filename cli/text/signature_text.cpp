/*
 * Turns the outcome of a signature check, or a problem met while loading trusted keys, into
 * translated clauses for a person. The functions switch on a reason code, pick a pattern and let
 * fill() put in the details. Clauses nest: a refused image or an ignored key file quotes the
 * clause for the file, format or path problem beneath it. The switches have no default, so a value
 * that no case returns for is worded by the line after the switch.
 */
#include "cli/text/signature_text.h"

#include <cstdio>
#include <cstring>

#include "cli/text/printable.h"
#include "cli/text/words.h"

namespace cli {
namespace {


// Shared by signature files and key files. max_bytes is only quoted here, not checked, so the
// caller passes the limit that belongs to its kind of file.
std::string file_problem_text(const SmallFileProblem& p, std::size_t max_bytes) {
  using Reason = SmallFileProblem::Reason;
  switch (p.reason) {
    case Reason::missing: return _("it does not exist");
    case Reason::not_regular: return _("it is not a regular file");
    case Reason::too_large: return fill(_("it is larger than %1 bytes, far too large for one"), {std::to_string(max_bytes)});
    case Reason::cannot_read: break;
  }
  // Reached by cannot_read, the one reason worded from error_number; the other cases have returned
  // by now.
  return std::strerror(p.error_number);
}

// A path named by what was found in a folder, not by the person.
std::string shown_path(const std::string& path) { return printable(path, 0); }

}  // namespace

std::string key_id_text(MinisignKeyId id) { return key_id_hex(id); }

std::string comment_text(const std::string& comment, std::size_t max_width) {
  // minisign's own comment is "timestamp:N<tab>file:NAME": a tab reads as a
  // space, every other control as '?'.
  std::string spaced = comment;
  // Has to run before printable(), which would show the tab as '?'. One character replaces one, so
  // the length stays the same, and the caller's comment is untouched because this is a copy.
  for (char& c : spaced) {
    if (c == '\t') c = ' ';
  }
  return printable(spaced, max_width);
}

std::string format_problem_text(const MinisignFormatProblem& p) {
  using Reason = MinisignFormatProblem::Reason;
  const std::string line = std::to_string(p.line);
  switch (p.reason) {
    case Reason::empty: return _("it is empty");
    case Reason::too_large: return _("it is far too large for one");
    case Reason::not_text: return _("it holds a NUL byte, so it is no text file");
    case Reason::no_untrusted_comment: return fill(_("line %1 does not start with \"untrusted comment: \""), {line});
    case Reason::missing_line: return fill(_("it ends before line %1"), {line});
    case Reason::bad_base64: return fill(_("line %1 is not base64"), {line});
    case Reason::wrong_length: return fill(_("line %1 is base64 of the wrong length"), {line});
    case Reason::unknown_algorithm: return fill(_("line %1 names an algorithm other than Ed25519"), {line});
    case Reason::no_trusted_comment: return fill(_("line %1 does not start with \"trusted comment: \""), {line});
    case Reason::trailing_text: return _("there is more after its last line");
  }
  return _("it is malformed");
}

std::string refusal_text(const SignatureRefused& r) {
  using Reason = SignatureRefused::Reason;
  // The key id is optional and is read only when set; a refusal without one says "key ?" rather
  // than dereferencing an empty optional.
  const std::string key = r.key_id ? key_id_text(*r.key_id) : std::string("?");
  switch (r.reason) {
    case Reason::no_usable_key:
      return _("keys are trusted, but no trusted key file could be used, so no image is accepted until one can");
    case Reason::no_signature_file:
      return fill(_("it has no signature file (%1), and images must be signed by a trusted key"),
                  {shown_path(r.signature_path)});
    case Reason::signature_unreadable:
      // fill() scans the pattern alone, not what it inserts, so a path containing "%2" is shown as
      // it stands. The temporary strings in the braces live until the whole expression ends, by
      // which time fill() has copied them.
      return fill(_("its signature file %1 cannot be read: %2"),
                  {shown_path(r.signature_path), file_problem_text(r.file_problem, MINISIGN_SIGNATURE_MAX_BYTES)});
    case Reason::signature_malformed:
      return fill(_("its signature file %1 is malformed: %2"),
                  {shown_path(r.signature_path), format_problem_text(r.format)});
    case Reason::untrusted_key: return fill(_("it is signed by key %1, which is not trusted"), {key});
    case Reason::file_mismatch:
      return fill(_("its signature (key %1) does not match the file: the image was changed after signing, or the "
                    "signature is of another file"),
                  {key});
    case Reason::comment_mismatch:
      return fill(_("the trusted comment of its signature (key %1) was changed after signing"), {key});
  }
  return _("its signature was refused");
}

std::string key_folders_text(const TrustedKeys& keys) {
  std::string text;
  for (std::size_t i = 0; i < keys.folders.size(); ++i) {
    // The last of several folders is joined by "or", the earlier ones by commas: three give "a, b
    // or c", two "a or b", one just its name, and none an empty text.
    if (i > 0) text += i + 1 == keys.folders.size() ? _(" or ") : ", ";
    text += shown_path(keys.folders[i]);
  }
  return text;
}

std::string unsafe_path_text(const UnsafePath& u) {
  char mode[8];
  // Octal, padded to at least four digits as chmod takes it: mode 0644 reads "0644" and a sticky
  // folder "1777". snprintf cuts off anything that would not fit the buffer.
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(u.mode));
  const std::string owner = std::to_string(u.owner), path = shown_path(u.path);
  switch (u.why) {
    case UnsafePath::Why::foreign_owner:
      return fill(_("'%1' belongs to another user (owner uid %2, mode %3); keys are trusted only from files and "
                    "folders of root or your own"),
                  {path, owner, mode});
    case UnsafePath::Why::writable_by_others:
      return fill(_("'%1' can be written by other users (owner uid %2, mode %3); make it writable by its owner alone"),
                  {path, owner, mode});
    // The system's error explains this one, so owner and mode stay out of the sentence.
    case UnsafePath::Why::cannot_resolve:
      return fill(_("cannot tell where '%1' leads: %2"), {path, std::strerror(u.error_number)});
  }
  return fill(_("'%1' is not safe"), {path});
}

std::string key_problem_text(const KeyFileProblem& p) {
  using Reason = KeyFileProblem::Reason;
  switch (p.reason) {
    case Reason::cannot_list_folder:
      return fill(_("cannot list the trusted key folder '%1': %2"), {shown_path(p.path), std::strerror(p.error_number)});
    // Key files are quoted with the public key limit; a signature file's clause in refusal_text()
    // takes MINISIGN_SIGNATURE_MAX_BYTES instead.
    case Reason::cannot_read:
      return fill(_("ignored the trusted key file '%1': %2"),
                  {shown_path(p.path), file_problem_text(p.file_problem, MINISIGN_PUBLIC_KEY_MAX_BYTES)});
    case Reason::malformed:
      return fill(_("ignored the trusted key file '%1': %2"), {shown_path(p.path), format_problem_text(p.format)});
    case Reason::unsafe_folder:
      return fill(_("ignored the trusted key folder '%1': %2"), {shown_path(p.path), unsafe_path_text(p.unsafe)});
    case Reason::unsafe_file:
      return fill(_("ignored the trusted key file '%1': %2"), {shown_path(p.path), unsafe_path_text(p.unsafe)});
  }
  return fill(_("ignored '%1'"), {shown_path(p.path)});
}

}  // namespace cli
