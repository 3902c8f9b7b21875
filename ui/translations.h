#pragma once
// The window in the user's language: the tool's own words and Qt's (the file
// dialog's, the standard buttons'), for the languages of the user's locale
// in order of preference. English where no translation is, and always in
// the C locale, where every text stays as the tool says it.

class QLocale;

// Installs the translators for locale, once per process (later calls do
// nothing). The window's thread, before its first window.
void install_translations(const QLocale& locale);
