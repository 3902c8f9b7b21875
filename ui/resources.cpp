/*
 * Holds the tool's dialogs, strings and icon as code, looked up by the ids of ui/resource.h. The
 * two dialog templates are plain data, built once on the first call and handed out by const
 * reference, so callers share one copy that lives until the program ends. Their captions are only
 * marked for translation here, while LoadString translates at the moment it is called. An id that
 * LoadString or LoadIcon does not know gives an empty result, not an error.
 */
#include "ui/resources.h"

#include <QCoreApplication>

#include "ui/resource.h"

using platform::ui::ANCHOR_ALL;
using platform::ui::ANCHOR_BOTTOM;
using platform::ui::ANCHOR_LEFT;
using platform::ui::ANCHOR_RIGHT;
using platform::ui::ANCHOR_TOP;
using platform::ui::BORDER;
using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::GROUP;
using platform::ui::NOPREFIX;
using platform::ui::READONLY;
using platform::ui::TABSTOP;

// QT_TRANSLATE_NOOP leaves the English text in the table, so whoever shows a caption has to
// translate it with the same context, "IDD_MAIN_DIALOG". The access keys U, S, D, C, I, L, P and R
// are all different; a new caption needs a letter not yet taken, or the key becomes ambiguous. The
// controls must also fit the template's own size: the list starts at 59 and is 105 high, so it
// ends at 164, just above the buttons at 170.
const DialogTemplate& main_dialog_template() {
  // Resizable, no smaller than its template: the list takes the room that is
  // gained, the fields along the top grow in width, the buttons keep to the
  // bottom. The order is the Tab order: the buttons along the bottom, from
  // Upgrade, which has the focus first, then the window from the top down.
  // An '&' marks an access key (Alt and the letter); a label's moves the focus
  // to the field after it.
  static const DialogTemplate dialog{
      IDD_MAIN_DIALOG, "IDD_MAIN_DIALOG", QT_TRANSLATE_NOOP("IDD_MAIN_DIALOG", "Varrow Ketra Upgrade Tool"), 0, 0, 353, 191, 9, true,
      {
          {IDOK, "IDOK", ControlKind::default_push_button, QT_TRANSLATE_NOOP("IDD_MAIN_DIALOG", "&Upgrade"), 22, 170, 50, 14, TABSTOP,
           ANCHOR_LEFT | ANCHOR_BOTTOM},
          {IDC_SEARCH, "IDC_SEARCH", ControlKind::push_button, QT_TRANSLATE_NOOP("IDD_MAIN_DIALOG", "&Search"), 108, 170, 50, 14, TABSTOP,
           ANCHOR_BOTTOM},
          {IDC_DETAILS, "IDC_DETAILS", ControlKind::push_button, QT_TRANSLATE_NOOP("IDD_MAIN_DIALOG", "&Details"), 194, 170, 50, 14, TABSTOP,
           ANCHOR_BOTTOM},
          {IDCANCEL, "IDCANCEL", ControlKind::push_button, QT_TRANSLATE_NOOP("IDD_MAIN_DIALOG", "&Cancel"), 280, 170, 50, 14, TABSTOP,
           ANCHOR_RIGHT | ANCHOR_BOTTOM},
          {IDC_STATIC, "IDC_STATIC", ControlKind::static_text, QT_TRANSLATE_NOOP("IDD_MAIN_DIALOG", "&Image:"), 18, 11, 23, 8, GROUP},
          {IDC_IMAGE_PATH, "IDC_IMAGE_PATH", ControlKind::edit, "", 57, 7, 214, 14,
           READONLY | BORDER | TABSTOP, ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT},
          {IDC_SELECT, "IDC_SELECT", ControlKind::push_button, QT_TRANSLATE_NOOP("IDD_MAIN_DIALOG", "Se&lect"), 282, 7, 50, 14, TABSTOP,
           ANCHOR_RIGHT | ANCHOR_TOP},
          {IDC_STATIC, "IDC_STATIC", ControlKind::static_text, QT_TRANSLATE_NOOP("IDD_MAIN_DIALOG", "I&P:"), 30, 28, 10, 8, GROUP},
          {IDC_DEVICE_IP, "IDC_DEVICE_IP", ControlKind::ip_address, "", 57, 24, 100, 15, TABSTOP},
          {IDC_REBOOT, "IDC_REBOOT", ControlKind::auto_check_box, QT_TRANSLATE_NOOP("IDD_MAIN_DIALOG", "&Reboot"), 169, 26, 39, 10,
           TABSTOP},
          {IDC_IMAGE_CHECK, "IDC_IMAGE_CHECK", ControlKind::static_text, "", 214, 27, 132, 8, NOPREFIX,
           ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT},
          {IDC_PROGRESS_LABEL, "IDC_PROGRESS_LABEL", ControlKind::static_text, QT_TRANSLATE_NOOP("IDD_MAIN_DIALOG", "Progress:"), 9, 44,
           41, 8, GROUP},
          {IDC_PROGRESS, "IDC_PROGRESS", ControlKind::progress_bar, "", 57, 41, 289, 14, BORDER,
           ANCHOR_LEFT | ANCHOR_TOP | ANCHOR_RIGHT},
          {IDC_DEVICE_LIST, "IDC_DEVICE_LIST", ControlKind::list_view, "", 7, 59, 339, 105,
           BORDER | TABSTOP, ANCHOR_ALL},
      },
      true};
  return dialog;
}

const DialogTemplate& about_dialog_template() {
  // The name and version caption is written as two adjacent literals because a hex escape takes
  // every hex digit that follows: joined up, \x8C and the 1 of "1.0" would be read as \x8C1, which
  // does not fit a char. That caption is not marked for translation, so it stays the same in every
  // language.
  static const DialogTemplate dialog{
      IDD_ABOUTBOX, "IDD_ABOUTBOX", QT_TRANSLATE_NOOP("IDD_ABOUTBOX", "About Ketra Upgrade Tool"), 0, 0, 170, 62, 9, false,
      {
          {IDC_STATIC, "IDC_STATIC", ControlKind::static_icon, "", 14, 14, 20, 20, 0},
          {IDC_STATIC, "IDC_STATIC", ControlKind::static_text,
           "Ketra Upgrade Tool\xEF\xBC\x8C" "1.0", 42, 14, 114, 8, NOPREFIX | GROUP},
          {IDC_STATIC, "IDC_STATIC", ControlKind::static_text, QT_TRANSLATE_NOOP("IDD_ABOUTBOX", "Upgrades device firmware"),
           42, 26, 114, 8, GROUP},
          {IDOK, "IDOK", ControlKind::default_push_button, QT_TRANSLATE_NOOP("IDD_ABOUTBOX", "OK"), 113, 41, 50, 14, GROUP | TABSTOP},
      }};
  return dialog;
}

// Translates on each call, so a translator installed later takes effect from the next call;
// without one the English text comes back. The context "Strings" and the source text together are
// the lookup key, so changing either one loses the existing translations.
QString LoadString(int id) {
  switch (id) {
    case IDS_ABOUTBOX:
      return QCoreApplication::translate("Strings", "About Ketra Upgrade Tool(&A)...");
    case IDP_SOCKETS_INIT_FAILED:
      return QCoreApplication::translate("Strings", "Windows socket initial error\xE3\x80\x82");
    default:
      return QString();
  }
}

QIcon LoadIcon(int id) {
  if (id != IDR_MAINFRAME) return QIcon();
  QIcon icon;
  // One file per size lets Qt pick the closest picture instead of scaling a single one; for 16 the
  // path is :/icons/ketra-upgrade-tool-16.png. A size added here needs its file in the Qt
  // resources under that name.
  for (int size : {16, 32, 48}) {
    icon.addFile(QStringLiteral(":/icons/ketra-upgrade-tool-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}
