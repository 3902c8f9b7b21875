#pragma once
// The dialog's languages for a test, switched within one program: German,
// Simplified Chinese, English as written, and a pseudo-language in which
// every text is 40 % longer.

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTranslator>
#include <memory>
#include <vector>

namespace ui_test {

// Every text 40 % longer, its letters accented, in brackets: a bracket
// missing at the end of a control shows where a text is cut. What the
// program fills in (%1, %n), access keys and tags stay as they are.
class PseudoTranslator final : public QTranslator {
 public:
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char* disambiguation,
                    int n) const override {
    (void)context;
    (void)disambiguation;
    (void)n;
    if (!source || !*source) return {};
    const QString text = QString::fromUtf8(source);
    static const QString plain = QStringLiteral("aeiouAEIOU");
    static const QString accented = QStringLiteral(u"áéíóúÁÉÍÓÚ");
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
      if (line.isEmpty()) {
        lines << line;
        continue;
      }
      QString out = QStringLiteral("[");
      int letters = 0;
      for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == QLatin1Char('%') || c == QLatin1Char('<')) {
          // Copied through to the placeholder's end or the tag's.
          qsizetype end = i + 1;
          if (c == QLatin1Char('<')) {
            while (end < line.size() && line[end - 1] != QLatin1Char('>')) ++end;
          } else {
            while (end < line.size() && (line[end].isDigit() || line[end] == QLatin1Char('L') ||
                                         line[end] == QLatin1Char('n'))) {
              ++end;
            }
          }
          out += line.mid(i, end - i);
          i = end - 1;
          continue;
        }
        const qsizetype vowel = plain.indexOf(c);
        out += vowel >= 0 ? accented[vowel] : c;
        if (c.isLetter()) ++letters;
      }
      out += QString((letters * 2 + 4) / 5, QChar(u'~')) + QLatin1Char(']');
      lines << out;
    }
    return lines.join(QLatin1Char('\n'));
  }
};

// A language for the dialog, while it lives: its translators searched first,
// its numbers as it writes them.
class Language {
 public:
  explicit Language(const QString& name) {
    if (name == QLatin1String("pseudo")) {
      add(std::make_unique<PseudoTranslator>());
    } else if (name != QLatin1String("en")) {
      auto qt = std::make_unique<QTranslator>();
      if (qt->load(QStringLiteral("qtbase_") + name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        add(std::move(qt));
      }
      auto own = std::make_unique<QTranslator>();
      loaded_ = own->load(QStringLiteral(":/i18n/ketra_") + name + QStringLiteral(".qm"));
      add(std::move(own));
      QLocale::setDefault(QLocale(name));
    }
  }
  ~Language() {
    for (const auto& translator : installed_) QCoreApplication::removeTranslator(translator.get());
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  bool loaded() const { return loaded_; }

 private:
  void add(std::unique_ptr<QTranslator> translator) {
    QCoreApplication::installTranslator(translator.get());
    installed_.push_back(std::move(translator));
  }
  std::vector<std::unique_ptr<QTranslator>> installed_;
  bool loaded_ = true;
};

}  // namespace ui_test
