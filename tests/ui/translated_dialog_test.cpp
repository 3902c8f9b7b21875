// The dialog in other languages: every one it is built with (German and
// Simplified Chinese) and a pseudo-language in which every text is 40 % longer. Through a run of a
// small site (its question, its rollout box, its summary), with a missing
// device, the details, the filter, the About box and the closing question,
// no control's text is cut or covered; in German and Chinese no text the
// English dialog shows is left untranslated.

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "platform/ui/choice_box.h"
#include "platform/ui/form_question.h"
#include "platform/ui/list_ctrl.h"
#include "platform/ui/question_box.h"
#include "site/device_store.h"
#include "site/journal_location.h"
#include "site/store_location.h"
#include "tests/ui/languages.h"
#include "tests/ui/site_harness.h"
#include "tests/ui/ui_test_support.h"
#include "ui/about_dlg.h"
#include "ui/close_question.h"
#include "ui/history_column.h"

static const ui_test::PrivateUserFolders user_folders;

using ui_test::Language;

namespace {

QString without_access_key(QString text) {
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QRegularExpression(QStringLiteral("&(?=.)")));
  return text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
}

int widest_line(const QFontMetrics& metrics, const QString& text) {
  int widest = 0;
  for (const QString& line : text.split(QLatin1Char('\n'))) widest = std::max(widest, metrics.horizontalAdvance(line));
  return widest;
}

// Looks at every visible window: what each control shows and whether it has
// the room to show it whole. Remembers every text, and says each one cut.
class TextInspector {
 public:
  void look_at(QWidget* window, const QString& where) {
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    note(window->windowTitle());
    for (QWidget* widget : widgets) {
      if (!widget->isVisible()) continue;
      const QString name = where + QStringLiteral(": ") + QString::fromLatin1(widget->metaObject()->className()) +
                           QLatin1Char(' ') + widget->objectName();
      if (auto* label = qobject_cast<QLabel*>(widget)) look_at_label(label, name);
      if (auto* button = qobject_cast<QPushButton*>(widget)) look_at_button(button, name);
      if (auto* box = qobject_cast<QCheckBox*>(widget)) look_at_check_box(box, name);
      if (auto* edit = qobject_cast<QLineEdit*>(widget)) look_at_field(edit, name);
      if (auto* bar = qobject_cast<QProgressBar*>(widget)) look_at_bar(bar, name);
      if (auto* header = qobject_cast<QHeaderView*>(widget)) look_at_header(header, name);
    }
    look_for_overlaps(window, where);
  }
  void look_at_menu(QMenu* menu, const QString& where) {
    for (QAction* action : menu->actions()) note(without_access_key(action->text()));
    (void)where;
  }

  QStringList cut;    // what did not fit, and where
  QSet<QString> seen;  // every text shown

 private:
  void note(const QString& text) {
    if (!text.trimmed().isEmpty()) seen.insert(text);
  }
  void fits(bool whole, const QString& name, const QString& text, int room, int needed) {
    if (!whole) cut << QStringLiteral("%1: \"%2\" needs %3 pixels, has %4").arg(name, text).arg(needed).arg(room);
  }
  void look_at_label(QLabel* label, const QString& name) {
    if (label->text().isEmpty() || !label->pixmap().isNull()) return;
    const QString shown = label->buddy() ? without_access_key(label->text()) : label->text();
    note(shown);
    // An elided text says so and keeps the whole in its tip.
    if (shown.endsWith(QChar(0x2026)) && !label->toolTip().isEmpty()) return;
    if (label->wordWrap() || label->textFormat() == Qt::RichText || Qt::mightBeRichText(shown)) {
      fits(label->heightForWidth(label->contentsRect().width()) <= label->height() || label->height() >= label->sizeHint().height(),
           name, shown, label->height(), label->sizeHint().height());
      return;
    }
    const int needed = widest_line(label->fontMetrics(), shown);
    fits(label->contentsRect().width() >= needed, name, shown, label->contentsRect().width(), needed);
  }
  void look_at_button(QPushButton* button, const QString& name) {
    const QString shown = without_access_key(button->text());
    if (shown.isEmpty()) return;
    note(shown);
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    int needed = button->fontMetrics().horizontalAdvance(shown);
    if (!button->icon().isNull()) needed += button->iconSize().width() + 4;
    fits(contents.width() >= needed, name, shown, contents.width(), needed);
  }
  void look_at_check_box(QCheckBox* box, const QString& name) {
    const QString shown = without_access_key(box->text());
    if (shown.isEmpty()) return;
    note(shown);
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    const QRect contents = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    const int needed = box->fontMetrics().horizontalAdvance(shown);
    fits(contents.width() >= needed, name, shown, contents.width(), needed);
  }
  void look_at_field(QLineEdit* edit, const QString& name) {
    // A field's own text scrolls; the hint shown in an empty one does not.
    if (!edit->text().isEmpty() || edit->placeholderText().isEmpty()) return;
    note(edit->placeholderText());
    const int room = edit->contentsRect().width() - 8;
    const int needed = edit->fontMetrics().horizontalAdvance(edit->placeholderText());
    fits(room >= needed, name, edit->placeholderText(), room, needed);
  }
  void look_at_bar(QProgressBar* bar, const QString& name) {
    if (!bar->isTextVisible() || bar->text().isEmpty()) return;
    note(bar->text());
    const int needed = bar->fontMetrics().horizontalAdvance(bar->text());
    fits(bar->contentsRect().width() - 8 >= needed, name, bar->text(), bar->contentsRect().width() - 8, needed);
  }
  void look_at_header(QHeaderView* header, const QString& name) {
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int section = 0; section < header->count(); ++section) {
      if (header->isSectionHidden(section)) continue;
      const QString text = header->model()->headerData(section, header->orientation()).toString();
      if (text.isEmpty()) continue;
      note(text);
      const int needed = header->fontMetrics().horizontalAdvance(text) + 2 * margin;
      fits(header->sectionSize(section) >= needed, name + QStringLiteral(" column"), text, header->sectionSize(section),
           needed);
    }
  }
  // The template's controls side by side: none covers another.
  void look_for_overlaps(QWidget* window, const QString& where) {
    QList<QWidget*> placed;
    for (QWidget* child : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (child->isVisible() && child->property("control_id").isValid()) placed << child;
    }
    for (qsizetype i = 0; i < placed.size(); ++i) {
      if (!window->rect().contains(placed[i]->geometry())) {
        cut << QStringLiteral("%1: %2 reaches outside the window").arg(where, placed[i]->objectName());
      }
      for (qsizetype j = i + 1; j < placed.size(); ++j) {
        if (placed[i]->geometry().intersects(placed[j]->geometry())) {
          cut << QStringLiteral("%1: %2 and %3 cover each other")
                     .arg(where, placed[i]->objectName(), placed[j]->objectName());
        }
      }
    }
  }
};

// Every box the run asks or shows, opened for real, looked at and answered
// (yes, or the safe answer) by a click on its button.
class RealBoxes {
 public:
  explicit RealBoxes(TextInspector& inspector) : inspector_(inspector) {
    previous_question_ = platform::ui::set_question_handler([this](const platform::ui::Question& q) {
      auto self = platform::ui::set_question_handler({});
      answer_when_open(q.yes, QStringLiteral("question box"));
      const bool yes = platform::ui::ask(QApplication::activeWindow(), q);
      platform::ui::set_question_handler(std::move(self));
      return yes;
    });
    previous_form_ = platform::ui::set_form_handler([this](const platform::ui::FormQuestion& q) {
      auto self = platform::ui::set_form_handler({});
      answer_when_open(q.yes, QStringLiteral("rollout box"));
      auto values = platform::ui::ask_form(QApplication::activeWindow(), q);
      platform::ui::set_form_handler(std::move(self));
      return values;
    });
  }
  ~RealBoxes() {
    platform::ui::set_question_handler(std::move(previous_question_));
    platform::ui::set_form_handler(std::move(previous_form_));
  }
  // Once the box is open, looks at it and clicks the button with this text
  // (none: closes it, as Escape does).
  void answer_when_open(const QString& button_text, const QString& where) {
    QTimer::singleShot(0, [this, button_text, where] {
      QWidget* box = nullptr;
      if (!QTest::qWaitFor([&] { return (box = QApplication::activeModalWidget()) != nullptr; }, 5000)) return;
      (void)QTest::qWaitForWindowExposed(box);
      inspector_.look_at(box, where);
      ++opened;
      for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
        if (!button_text.isEmpty() && button->text() == button_text && button->isEnabled()) {
          button->click();
          return;
        }
      }
      box->close();
    });
  }
  int opened = 0;

 private:
  TextInspector& inspector_;
  platform::ui::QuestionHandler previous_question_;
  platform::ui::FormHandler previous_form_;
};

// One site's evening, as a technician sees it: three devices listed, one of
// them missing; the details and the filter open; two devices upgraded with
// the real question, rollout box and summary; the About box; the question on
// closing during a run. Each window is looked at as it shows.
void walk_through_the_dialog(TextInspector& inspector) {
  ui_test::SiteHarness site(std::vector<fleet::LoopbackScript>(2));
  RealBoxes real(inspector);  // after the harness's answers: these come first
  ui_test::Harness& h = site.h;
  // The summary, as its real box with its buttons.
  site.boxes.queue.set_show_look([&real](const QString& text, const platform::ui::MessageBoxQueue::Look& look) {
    real.answer_when_open(QString(), QStringLiteral("summary box"));
    return platform::ui::show_box_with_look(text, look);
  });
  {
    // A device the site had, away tonight: missing once a search is over.
    auto store = site::DeviceStore::open(site::device_store_path(site::default_journal_path()),
                                         site::DeviceStore::Open::create)
                     .store;
    QVERIFY(store);
    QVERIFY(store->record_search({{"away", "10.7.0.2", "02:07:00:00:00:02"}}, site::now_millis() - 3600 * 1000).ok());
  }
  QTest::mouseClick(h.control<QPushButton>("IDC_SEARCH"), Qt::LeftButton);
  for (std::size_t k = 0; k < 2; ++k) {
    h.dlg.AddDevice(site.name(k).c_str(), site.ip(k).c_str(), ("02:00:00:00:01:" + std::to_string(10 + k)).c_str());
  }
  QTRY_COMPARE_WITH_TIMEOUT(h.list()->GetItemCount(), 3, 10000);
  const QString image = site.image;
  h.dlg.set_file_chooser([image] { return std::optional<QString>(image); });
  QTest::mouseClick(h.control<QPushButton>("IDC_SELECT"), Qt::LeftButton);
  QTRY_VERIFY(!h.control<QLabel>("IDC_IMAGE_CHECK")->text().isEmpty());
  QTest::mouseClick(h.control<QPushButton>("IDC_DETAILS"), Qt::LeftButton);
  h.dlg.findChild<QWidget*>(QStringLiteral("list_filter"))->show();
  QTest::qWait(300);  // the columns fit their texts
  h.dlg.resize(h.dlg.minimumSize());
  QTest::qWait(50);
  inspector.look_at(&h.dlg, QStringLiteral("dialog, smallest"));
  inspector.look_at_menu(h.dlg.findChild<QMenu*>(QStringLiteral("system_menu")), QStringLiteral("menu"));

  site.select({0, 1});
  QTest::mouseClick(site.upgrade_button(), Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(site.finished.count(), 1, 30000);
  QTRY_COMPARE(real.opened, 2);  // the question with its rollout, the summary
  inspector.look_at(&h.dlg, QStringLiteral("dialog, after the run"));

  CAboutDlg about(&h.dlg);
  about.Create();
  about.show();
  QVERIFY(QTest::qWaitForWindowExposed(&about));
  inspector.look_at(&about, QStringLiteral("About box"));
  about.close();

  InFlight in_flight;
  in_flight.in_progress = 2;
  in_flight.not_started = 5;
  in_flight.have_image = {{site.ip(0), "dev-0", "02:00:00:00:01:10"}};
  const platform::ui::Choice closing = close_choice(in_flight);
  real.answer_when_open(closing.answers.value(0), QStringLiteral("closing question"));
  platform::ui::ChoiceHandler harness_answer = platform::ui::set_choice_handler({});  // the real box
  QCOMPARE(platform::ui::choose(&h.dlg, closing), 0);
  platform::ui::set_choice_handler(std::move(harness_answer));
  QCOMPARE(real.opened, 3);
  h.dlg.reject();
}

}  // namespace

class TranslatedDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    Language english(QStringLiteral("en"));
    walk_through_the_dialog(english_);
    QVERIFY2(english_.cut.isEmpty(), qPrintable(english_.cut.join(QLatin1Char('\n'))));
  }

  void no_text_is_cut_and_none_left_in_english_data() {
    QTest::addColumn<QString>("language");
    // Every language built into the dialog (German and Chinese among them,
    // one added later too), and the pseudo-language.
    const QStringList built = QDir(QStringLiteral(":/i18n")).entryList({QStringLiteral("ketra_*.qm")});
    QVERIFY(built.contains(QStringLiteral("ketra_de.qm")) && built.contains(QStringLiteral("ketra_zh_CN.qm")));
    for (QString file : built) {
      const QString language = file.remove(QStringLiteral("ketra_")).remove(QStringLiteral(".qm"));
      if (language != QLatin1String("en")) QTest::newRow(qPrintable(language)) << language;
    }
    QTest::newRow("40 % longer") << QStringLiteral("pseudo");
  }
  void no_text_is_cut_and_none_left_in_english() {
    QFETCH(QString, language);
    Language in(language);
    QVERIFY(in.loaded());
    TextInspector inspector;
    walk_through_the_dialog(inspector);
    QVERIFY2(inspector.cut.isEmpty(), qPrintable(inspector.cut.join(QLatin1Char('\n'))));
    QVERIFY2(inspector.seen.size() >= english_.seen.size() * 9 / 10,
             qPrintable(QStringLiteral("%1 texts seen, %2 in English").arg(inspector.seen.size()).arg(english_.seen.size())));
    if (language == QLatin1String("pseudo")) return;
    // Words the languages share, and what the devices and the test put in.
    static const QRegularExpression same_everywhere(QStringLiteral(
        R"(^(ID|IP:?|MAC|OK|Status|Details|Filter:?|%|[0-9.:% /-]*|.*dev-[0-9].*|.*fw\.img.*|.*[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+.*)$)"));
    QStringList left;
    for (const QString& text : inspector.seen) {
      // The product's name, and the word for a firmware file German takes over.
      if (text.contains(QLatin1String("Ketra Upgrade Tool")) || text == QCoreApplication::applicationName()) continue;
      if (language == QLatin1String("de") && text == QLatin1String("Image:")) continue;
      if (english_.seen.contains(text) && !same_everywhere.match(text).hasMatch()) left << text;
    }
    left.sort();
    QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("left in English:\n") + left.join(QLatin1Char('\n'))));
  }

  // The walk above lets a text with the image's name pass as it is; the
  // result at the end of the Last upgrade column is a word all the same, and
  // in English the history's own.
  void the_last_upgrade_names_its_result_in_the_language_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("words");  // success, failure, unknown, error
    QTest::newRow("en") << QStringLiteral("en") << QStringList{"success", "failure", "unknown", "error"};
    QTest::newRow("de") << QStringLiteral("de")
                        << QStringList{"erfolgreich", "fehlgeschlagen", "unbekannt", "Fehler"};
    QTest::newRow("zh_CN") << QStringLiteral("zh_CN") << QStringList{u"成功"_qs, u"失败"_qs, u"未知"_qs, u"错误"_qs};
  }
  void the_last_upgrade_names_its_result_in_the_language() {
    QFETCH(QString, language);
    QFETCH(QStringList, words);
    Language in(language);
    const site::HistoryResult results[] = {site::HistoryResult::success, site::HistoryResult::failure,
                                           site::HistoryResult::unknown, site::HistoryResult::error};
    for (qsizetype i = 0; i < words.size(); ++i) {
      site::LatestUpgrade last;
      last.image_name = "fw.img";
      last.result = results[i];
      const QString text = last_upgrade_text(last);
      QVERIFY2(text.startsWith(QLatin1String("fw.img, ")) && text.endsWith(QStringLiteral(", ") + words[i]),
               qPrintable(text));
    }
  }

 private:
  TextInspector english_;
};

QTEST_MAIN(TranslatedDialogTest)
#include "translated_dialog_test.moc"
