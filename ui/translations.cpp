#include "ui/translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// Where the package installs the translations, beside the program's own
// prefix (a translator's newer file takes effect without a rebuild); the
// copies built into the program where there are none.
QStringList translation_folders() {
  return {QCoreApplication::applicationDirPath() + QStringLiteral("/../share/ketra-upgrade-tool/translations"),
          QStringLiteral(":/i18n")};
}

bool load(QTranslator& translator, const QLocale& locale, const QString& name, const QStringList& folders) {
  for (const QString& folder : folders) {
    if (translator.load(locale, name, QStringLiteral("_"), folder)) return true;
  }
  return false;
}

}  // namespace

void install_translations(const QLocale& locale) {
  static bool installed = false;
  if (installed || !QCoreApplication::instance()) return;
  installed = true;
  const QStringList ours = translation_folders();
  // English first, searched last: the forms of its plurals ("1 device",
  // "2 devices"), which the texts leave to the translation.
  auto* english = new QTranslator(QCoreApplication::instance());
  if (load(*english, QLocale(QLocale::English), QStringLiteral("ketra"), ours)) {
    QCoreApplication::installTranslator(english);
  }
  // In the C locale nothing else: the texts as the tool says them, and its
  // numbers as English writes them (65,536; 2.1).
  if (locale.language() == QLocale::C) QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  if (locale.language() == QLocale::C || locale.language() == QLocale::English) return;
  auto* own = new QTranslator(QCoreApplication::instance());
  if (!load(*own, locale, QStringLiteral("ketra"), ours)) return;
  QCoreApplication::installTranslator(own);
  // Qt's words (the file dialog's, the standard buttons') in the language the
  // tool's own came in, so that one window never mixes two.
  auto* qt = new QTranslator(QCoreApplication::instance());
  if (load(*qt, QLocale(own->language()), QStringLiteral("qtbase"),
           {QLibraryInfo::path(QLibraryInfo::TranslationsPath)})) {
    QCoreApplication::installTranslator(qt);
  }
}

namespace {

// As soon as the application object exists, whoever made it: the words of
// the window's parts are in the user's language before any is made, the
// plurals of English among them.
void install_for_this_program() { install_translations(QLocale::system()); }
Q_COREAPP_STARTUP_FUNCTION(install_for_this_program)

}  // namespace
