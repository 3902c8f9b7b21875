#include "ui/image_check_text.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "platform/message_box.h"
#include "upgrade/load_image.h"

namespace {
// The words of this part, for its translators.
struct ImageCheckTr {
  Q_DECLARE_TR_FUNCTIONS(ImageCheck)
};
}  // namespace


namespace {

QString key_text(const std::optional<MinisignKeyId>& id) {
  return id ? QString::fromStdString(key_id_hex(*id)) : ImageCheckTr::tr("?");
}

// Texts from a signature file are anybody's: no control characters, no line breaks.
QString shown(const std::string& text) {
  // The length is passed along, so a zero byte inside the text does not end it early; it becomes a
  // question mark below.
  QString out = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  for (QChar& c : out) {
    // The tab goes first because it is a control character too and would otherwise become a
    // question mark: a, tab, b, newline comes out as "a b?".
    if (c == QLatin1Char('\t')) c = QLatin1Char(' ');
    else if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) c = QLatin1Char('?');
  }
  return out;
}

}  // namespace

QString key_problem_text(const KeyFileProblem& p) {
  using Reason = KeyFileProblem::Reason;
  const bool folder = p.reason == Reason::unsafe_folder || p.reason == Reason::cannot_list_folder;
  const QString text = (folder ? ImageCheckTr::tr("Trusted key folder skipped: %1") : ImageCheckTr::tr("Trusted key file skipped: %1")).arg(shown(p.path));
  if (p.reason != Reason::unsafe_folder && p.reason != Reason::unsafe_file) return text;
  const QString at = shown(p.unsafe.path);
  const QString facts = ImageCheckTr::tr("(owner uid %1, mode %2)")
                            .arg(p.unsafe.owner)
                            .arg(static_cast<unsigned>(p.unsafe.mode), 4, 8, QLatin1Char('0'));
  switch (p.unsafe.why) {
    case UnsafePath::Why::foreign_owner:
      return ImageCheckTr::tr("%1: %2 belongs to another user %3.").arg(text, at, facts);
    case UnsafePath::Why::writable_by_others:
      return ImageCheckTr::tr("%1: %2 can be written by other users %3.").arg(text, at, facts);
    case UnsafePath::Why::cannot_resolve:
      return ImageCheckTr::tr("%1: where %2 leads cannot be told.").arg(text, at);
  }
  return text;
}

QString signature_refusal_text(const SignatureRefused& r) {
  using Reason = SignatureRefused::Reason;
  const QString file = QFileInfo(QString::fromStdString(r.signature_path)).fileName();
  switch (r.reason) {
    case Reason::no_usable_key:
      return ImageCheckTr::tr("Keys are trusted, but no trusted key file can be used: no image is accepted until one can.");
    case Reason::no_signature_file:
      return ImageCheckTr::tr("The image has no signature (%1), and images must be signed by a trusted key.").arg(file);
    case Reason::signature_unreadable: return ImageCheckTr::tr("The image's signature %1 cannot be read.").arg(file);
    case Reason::signature_malformed: return ImageCheckTr::tr("The image's signature %1 is damaged.").arg(file);
    case Reason::untrusted_key:
      return ImageCheckTr::tr("The image is signed by key %1, which is not trusted.").arg(key_text(r.key_id));
    case Reason::file_mismatch:
      return ImageCheckTr::tr("The image's signature (key %1) does not match it: the image was changed after it was "
                            "signed, or the signature is of another file.")
          .arg(key_text(r.key_id));
    case Reason::comment_mismatch:
      return ImageCheckTr::tr("The comment of the image's signature (key %1) was changed after signing.")
          .arg(key_text(r.key_id));
  }
  return ImageCheckTr::tr("The image's signature was refused.");
}

QString image_check_line(const ImageCheckResult& r) {
  if (const auto* problem = std::get_if<ImageProblem>(&r.read)) {
    if (problem->reason == ImageProblem::Reason::crc_mismatch) {
      return ImageCheckTr::tr("Damaged: its CRC-32 does not match its trailer");
    }
    return ImageCheckTr::tr("Cannot be used as an image");
  }
  if (!r.signature || std::holds_alternative<SignatureNotChecked>(*r.signature)) {
    return ImageCheckTr::tr("CRC-32 good; not signature-checked");
  }
  if (const auto* verified = std::get_if<SignatureVerified>(&*r.signature)) {
    const QString key = QString::fromStdString(key_id_hex(verified->key_id));
    if (verified->trusted_comment.empty()) return ImageCheckTr::tr("CRC-32 good; signed by key %1").arg(key);
    return ImageCheckTr::tr("CRC-32 good; signed by key %1 (%2)").arg(key, shown(verified->trusted_comment));
  }
  return ImageCheckTr::tr("Refused: %1").arg(signature_refusal_text(std::get<SignatureRefused>(*r.signature)));
}

bool tell_image_refused(ImageCheckResult& checked) {
  if (auto* problem = std::get_if<ImageProblem>(&checked.read)) {
    Image none;
    take_image(std::move(*problem), none);  // says what is wrong with it, "crc32 error!" among them
    platform::message_box("Image file check error!");
    return true;
  }
  if (checked.signature) {
    if (const auto* refused = std::get_if<SignatureRefused>(&*checked.signature)) {
      platform::message_box(ImageCheckTr::tr("%1 Nothing was sent.").arg(signature_refusal_text(*refused))
                                .toUtf8()
                                .constData());
      return true;
    }
  }
  return false;
}
