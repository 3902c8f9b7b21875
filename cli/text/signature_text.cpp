/*
 * Puts the results of signature checks and of loading trusted keys into clauses that callers can
 * place after words of their own. The texts nest: a refusal or a key problem picks its sentence by
 * reason, then has a file, format or path problem explain the details. Only the fields that belong
 * to the reason are read. Paths and signers' comments pass through printable() on the way, and a
 * reason without a case gets a general sentence instead of empty text.
 */
#include "cli/text/signature_text.h"

#include <cstdio>
#include <cstring>

#include "cli/text/printable.h"

namespace cli {
namespace {

std::string on_line(const char* what, int line) { return "line " + std::to_string(line) + " " + what; }

// Says why a small file could not be read. The caller passes max_bytes because signature files and
// key files have different limits, and the text must quote the one that applied.
std::string file_problem_text(const SmallFileProblem& p, std::size_t max_bytes) {
  using Reason = SmallFileProblem::Reason;
  switch (p.reason) {
    case Reason::missing: return "it does not exist";
    case Reason::not_regular: return "it is not a regular file";
    case Reason::too_large: return "it is larger than " + std::to_string(max_bytes) + " bytes, far too large for one";
    // Leaves the switch for the system's own words below; this is the one reason listed here that
    // uses error_number.
    case Reason::cannot_read: break;
  }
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
  // Has to come before printable(), which would make '?' of a tab. Going byte by byte cannot
  // damage other characters, since in UTF-8 a tab's value never occurs inside a longer sequence.
  for (char& c : spaced) {
    if (c == '\t') c = ' ';
  }
  return printable(spaced, max_width);
}

std::string format_problem_text(const MinisignFormatProblem& p) {
  using Reason = MinisignFormatProblem::Reason;
  switch (p.reason) {
    case Reason::empty: return "it is empty";
    case Reason::too_large: return "it is far too large for one";
    case Reason::not_text: return "it holds a NUL byte, so it is no text file";
    case Reason::no_untrusted_comment: return on_line("does not start with \"untrusted comment: \"", p.line);
    // Here the line is the one that was expected and not found, not the last one present.
    case Reason::missing_line: return "it ends before line " + std::to_string(p.line);
    case Reason::bad_base64: return on_line("is not base64", p.line);
    case Reason::wrong_length: return on_line("is base64 of the wrong length", p.line);
    case Reason::unknown_algorithm: return on_line("names an algorithm other than Ed25519", p.line);
    case Reason::no_trusted_comment: return on_line("does not start with \"trusted comment: \"", p.line);
    case Reason::trailing_text: return "there is more after its last line";
  }
  return "it is malformed";
}

std::string refusal_text(const SignatureRefused& r) {
  using Reason = SignatureRefused::Reason;
  // Worked out ahead of the switch since several cases quote it; with no key ID known, "?" keeps
  // the sentence whole.
  const std::string key = r.key_id ? key_id_text(*r.key_id) : std::string("?");
  switch (r.reason) {
    case Reason::no_usable_key:
      return "keys are trusted, but no trusted key file could be used, so no image is accepted until one can";
    case Reason::no_signature_file:
      return "it has no signature file (" + shown_path(r.signature_path) + "), and images must be signed by a trusted key";
    case Reason::signature_unreadable:
      return "its signature file " + shown_path(r.signature_path) +
             " cannot be read: " + file_problem_text(r.file_problem, MINISIGN_SIGNATURE_MAX_BYTES);
    case Reason::signature_malformed:
      return "its signature file " + shown_path(r.signature_path) + " is malformed: " + format_problem_text(r.format);
    case Reason::untrusted_key: return "it is signed by key " + key + ", which is not trusted";
    case Reason::file_mismatch:
      return "its signature (key " + key +
             ") does not match the file: the image was changed after signing, or the signature is of another file";
    case Reason::comment_mismatch:
      return "the trusted comment of its signature (key " + key + ") was changed after signing";
  }
  return "its signature was refused";
}

std::string key_folders_text(const TrustedKeys& keys) {
  std::string text;
  for (std::size_t i = 0; i < keys.folders.size(); ++i) {
    // Two folders read "a or b", three "a, b or c". One stands alone, and with none the text stays
    // empty.
    if (i > 0) text += i + 1 == keys.folders.size() ? " or " : ", ";
    text += shown_path(keys.folders[i]);
  }
  return text;
}

// Explains why a file or folder is not accepted as a source of keys. Owner and mode are quoted for
// the two reasons that rest on them; a path that could not be resolved gets the system error
// instead.
std::string unsafe_path_text(const UnsafePath& u) {
  char mode[8];
  // Octal with at least four digits, as chmod takes it: a group-writable file may show as 0664.
  // The buffer holds seven digits and the terminator, and snprintf cuts anything longer.
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(u.mode));
  const std::string facts = " (owner uid " + std::to_string(u.owner) + ", mode " + mode + ")";
  switch (u.why) {
    case UnsafePath::Why::foreign_owner:
      return "'" + shown_path(u.path) + "' belongs to another user" + facts + "; keys are trusted only from files and folders of root or your own";
    case UnsafePath::Why::writable_by_others:
      return "'" + shown_path(u.path) + "' can be written by other users" + facts + "; make it writable by its owner alone";
    case UnsafePath::Why::cannot_resolve:
      return "cannot tell where '" + shown_path(u.path) + "' leads: " + std::strerror(u.error_number);
  }
  return "'" + shown_path(u.path) + "' is not safe";
}

// Says which key file or folder was passed over and why. A listing failure takes its words from
// error_number; the other cases hand the matching part of the problem to one of the functions
// above.
std::string key_problem_text(const KeyFileProblem& p) {
  using Reason = KeyFileProblem::Reason;
  switch (p.reason) {
    case Reason::cannot_list_folder:
      return "cannot list the trusted key folder '" + shown_path(p.path) + "': " + std::strerror(p.error_number);
    case Reason::cannot_read:
      return "ignored the trusted key file '" + shown_path(p.path) +
             "': " + file_problem_text(p.file_problem, MINISIGN_PUBLIC_KEY_MAX_BYTES);
    case Reason::malformed:
      return "ignored the trusted key file '" + shown_path(p.path) + "': " + format_problem_text(p.format);
    case Reason::unsafe_folder:
      // unsafe_path_text() names the path in p.unsafe, which is stored apart from p.path, so both
      // are shown.
      return "ignored the trusted key folder '" + shown_path(p.path) + "': " + unsafe_path_text(p.unsafe);
    case Reason::unsafe_file:
      return "ignored the trusted key file '" + shown_path(p.path) + "': " + unsafe_path_text(p.unsafe);
  }
  return "ignored '" + shown_path(p.path) + "'";
}

}  // namespace cli
