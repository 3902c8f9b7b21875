// What the window remembers, read back from files as a user or a damaged disk
// may leave them, and where a remembered window goes on the screens there are.

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTest>

#include "tests/ui/ui_test_support.h"
#include "ui/dialog_settings.h"

namespace {

// One line per key, as a user might write the file.
QString write_file(const ui_test::TempDir& dir, const char* name, const QByteArray& content) {
  const QString path = ui_test::file_in(dir, name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) return QString();
  return path;
}

}  // namespace

class DialogSettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void written_settings_read_back() {
    ui_test::TempDir dir;
    DialogSettings saved;
    saved.position = QPoint(-40, 25);  // a screen left of the first one
    saved.size = QSize(900, 500);
    saved.image_folder = ui_test::qstr(dir.path());
    saved.reboot = true;
    saved.column_widths = {120, 240};
    saved.devices_at_a_time = 5;
    saved.rollout = {"2,25%", "3"};
    const QString file = ui_test::file_in(dir, "nested/ketra-upgrade-tool.conf");
    QVERIFY(write_dialog_settings(file, saved));
    const DialogSettings read = read_dialog_settings(file);
    QCOMPARE(read.position, saved.position);
    QCOMPARE(read.size, saved.size);
    QCOMPARE(read.image_folder, saved.image_folder);
    QCOMPARE(read.reboot, true);
    QCOMPARE(read.column_widths, saved.column_widths);
    QCOMPARE(read.devices_at_a_time, 5);
    QCOMPARE(read.rollout.waves, QStringLiteral("2,25%"));
    QCOMPARE(read.rollout.max_failures, QStringLiteral("3"));
  }

  // Each damaged value reads as its default, and only that one: the others
  // in the same file are kept.
  void damaged_values_read_as_their_defaults_data() {
    QTest::addColumn<QByteArray>("line");  // in place of that key's good line
    QTest::addColumn<QString>("key");
    const QByteArray size = "[window]\nsize=";
    QTest::newRow("size of text") << size + "large" << KEY_WINDOW_SIZE;
    QTest::newRow("negative size") << size + "@Size(-800 600)" << KEY_WINDOW_SIZE;
    QTest::newRow("size of a point") << size + "@Point(800 600)" << KEY_WINDOW_SIZE;
    QTest::newRow("huge size") << size + "@Size(800 600000000)" << KEY_WINDOW_SIZE;
    QTest::newRow("position far away") << QByteArray("[window]\nposition=@Point(5000000 0)") << KEY_WINDOW_POSITION;
    QTest::newRow("position as numbers") << QByteArray("[window]\nposition=10, 20") << KEY_WINDOW_POSITION;
    QTest::newRow("reboot maybe") << QByteArray("[upgrade]\nreboot=maybe") << KEY_REBOOT;
    QTest::newRow("reboot as a number") << QByteArray("[upgrade]\nreboot=2") << KEY_REBOOT;
    QTest::newRow("no devices at a time") << QByteArray("[upgrade]\ndevices_at_a_time=0") << KEY_DEVICES_AT_A_TIME;
    QTest::newRow("too many devices at a time")
        << QByteArray("[upgrade]\ndevices_at_a_time=100000") << KEY_DEVICES_AT_A_TIME;
    QTest::newRow("devices at a time in words") << QByteArray("[upgrade]\ndevices_at_a_time=all") << KEY_DEVICES_AT_A_TIME;
    QTest::newRow("a wave of none") << QByteArray("[upgrade]\nwaves=\"1,0\"") << KEY_WAVES;
    QTest::newRow("waves in words") << QByteArray("[upgrade]\nwaves=all") << KEY_WAVES;
    QTest::newRow("failures of more than all") << QByteArray("[upgrade]\nmax_failures=150%") << KEY_MAX_FAILURES;
    QTest::newRow("failures as a list") << QByteArray("[upgrade]\nmax_failures=1, 2") << KEY_MAX_FAILURES;
    QTest::newRow("relative folder") << QByteArray("[image]\nfolder=firmware") << KEY_IMAGE_FOLDER;
    QTest::newRow("folder that is gone") << QByteArray("[image]\nfolder=/no/such/folder") << KEY_IMAGE_FOLDER;
    QTest::newRow("folder that is a file") << QByteArray("[image]\nfolder=/etc/hostname") << KEY_IMAGE_FOLDER;
  }

  void damaged_values_read_as_their_defaults() {
    QFETCH(QByteArray, line);
    QFETCH(QString, key);
    ui_test::TempDir dir;
    const DialogSettings defaults;
    // Good values for all the others, the damaged one last, overriding its good line.
    QByteArray content = "[window]\nposition=@Point(10 20)\nsize=@Size(700 400)\n"
                         "[upgrade]\nreboot=true\ndevices_at_a_time=4\nwaves=2, 50%\nmax_failures=\"1\"\n"
                         "[list]\ncolumn_widths=100, 200\n"
                         "[image]\nfolder=" + QDir::tempPath().toUtf8() + "\n";
    const QByteArray damaged_key = key.section(QLatin1Char('/'), 1).toUtf8() + "=";
    QByteArray cleaned;
    for (const QByteArray& l : content.split('\n')) {
      if (!l.startsWith(damaged_key)) cleaned += l + "\n";
    }
    const QString file = write_file(dir, "s.conf", cleaned + line + "\n");
    QVERIFY(!file.isEmpty());
    const DialogSettings read = read_dialog_settings(file);
    QCOMPARE(read.position, key == KEY_WINDOW_POSITION ? defaults.position : std::optional<QPoint>(QPoint(10, 20)));
    QCOMPARE(read.size, key == KEY_WINDOW_SIZE ? defaults.size : std::optional<QSize>(QSize(700, 400)));
    QCOMPARE(read.reboot, key == KEY_REBOOT ? defaults.reboot : true);
    QCOMPARE(read.devices_at_a_time, key == KEY_DEVICES_AT_A_TIME ? defaults.devices_at_a_time : 4);
    QCOMPARE(read.image_folder, key == KEY_IMAGE_FOLDER ? QString() : QDir::tempPath());
    QCOMPARE(read.column_widths, (std::vector<int>{100, 200}));
    // Written by hand without quotes, a list of waves still reads.
    QCOMPARE(read.rollout.waves, key == KEY_WAVES ? defaults.rollout.waves : QStringLiteral("2,50%"));
    QCOMPARE(read.rollout.max_failures, key == KEY_MAX_FAILURES ? defaults.rollout.max_failures : QStringLiteral("1"));
  }

  // Widths one by one: a bad one keeps the program's width for its column alone.
  void column_widths_are_checked_one_by_one() {
    ui_test::TempDir dir;
    const QString file = write_file(dir, "s.conf", "[list]\ncolumn_widths=120, -5, x, 0, 99999, 80\n");
    QCOMPARE(read_dialog_settings(file).column_widths, (std::vector<int>{120, 0, 0, 0, 0, 80}));
    const QString one = write_file(dir, "one.conf", "[list]\ncolumn_widths=130\n");
    QCOMPARE(read_dialog_settings(one).column_widths, std::vector<int>{130});
  }

  // Nothing to read, or nothing readable in it: all defaults, never a failure.
  void unreadable_files_give_the_defaults_data() {
    QTest::addColumn<QByteArray>("content");  // "<none>": no file; "<folder>": a folder by that name
    QTest::newRow("no file") << QByteArray("<none>");
    QTest::newRow("a folder in its place") << QByteArray("<folder>");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("garbage bytes") << QByteArray("\x00\xff\xfe\x01[[[=\n\x80\x81=\x00==\n", 16);
    QTest::newRow("a key without a section, twice") << QByteArray("reboot=true\nreboot\n=\n");
    // Opening a FIFO for reading would wait for a writer, for ever.
    QTest::newRow("a FIFO in its place") << QByteArray("<fifo>");
    QTest::newRow("a link to a FIFO") << QByteArray("<link to fifo>");
    // Good settings, but past any the dialog writes: not read into memory at all.
    QTest::newRow("larger than settings ever are")
        << QByteArray("[upgrade]\nreboot=true\n") + QByteArray(MAX_SETTINGS_BYTES, '\n');
  }

  void unreadable_files_give_the_defaults() {
    QFETCH(QByteArray, content);
    ui_test::TempDir dir;
    QString file = ui_test::file_in(dir, "s.conf");
    if (content == "<folder>") {
      QVERIFY(QDir(ui_test::qstr(dir.path())).mkdir(QStringLiteral("s.conf")));
    } else if (content == "<fifo>") {
      QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    } else if (content == "<link to fifo>") {
      QCOMPARE(::mkfifo(dir.path("fifo").c_str(), 0600), 0);
      QCOMPARE(::symlink(dir.path("fifo").c_str(), QFile::encodeName(file).constData()), 0);
    } else if (content != "<none>") {
      file = write_file(dir, "s.conf", content);
    }
    const DialogSettings read = read_dialog_settings(file);
    const DialogSettings defaults;
    QCOMPARE(read.position, defaults.position);
    QCOMPARE(read.size, defaults.size);
    QCOMPARE(read.reboot, false);
    QCOMPARE(read.devices_at_a_time, DEFAULT_DEVICES_AT_A_TIME);
    QVERIFY(read.column_widths.empty());
    QVERIFY(read.image_folder.isEmpty());
  }

  // Whatever stood in the settings' place, writing puts a file there that
  // reads back whole.
  void writing_replaces_whatever_is_in_the_files_place() {
    ui_test::TempDir dir;
    const QString file = ui_test::file_in(dir, "s.conf");
    QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    DialogSettings saved;
    saved.reboot = true;
    QVERIFY(write_dialog_settings(file, saved));
    QVERIFY(read_dialog_settings(file).reboot);
    QCOMPARE(QDir(ui_test::qstr(dir.path())).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{QStringLiteral("s.conf")});
  }

  // A screen of 1920x1080 at 0,0 and one of 1280x1024 to its right, both
  // with a panel at the top.
  void the_window_goes_where_it_can_be_taken_hold_of_data() {
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("placed");       // the position kept
    QTest::addColumn<QSize>("placed_size");
    const QSize smallest(600, 330);
    QTest::newRow("on the first screen") << QPoint(100, 100) << QSize(800, 500) << true << QSize(800, 500);
    QTest::newRow("on the second screen") << QPoint(2000, 300) << QSize(800, 500) << true << QSize(800, 500);
    QTest::newRow("across both") << QPoint(1700, 200) << QSize(800, 500) << true << QSize(800, 500);
    QTest::newRow("mostly off the right edge") << QPoint(3050, 200) << QSize(800, 500) << true << QSize(800, 500);
    QTest::newRow("a sliver at the right edge") << QPoint(3150, 200) << QSize(800, 500) << false << QSize(800, 500);
    QTest::newRow("off every screen") << QPoint(5000, 5000) << QSize(800, 500) << false << QSize(800, 500);
    QTest::newRow("top edge above the screens") << QPoint(100, -200) << QSize(800, 500) << false << QSize(800, 500);
    QTest::newRow("under the panel") << QPoint(100, 10) << QSize(800, 500) << false << QSize(800, 500);
    QTest::newRow("below the second screen only") << QPoint(2000, 1050) << QSize(800, 500) << false
                                                   << QSize(800, 500);
    QTest::newRow("smaller than the window can be") << QPoint(100, 100) << QSize(20, 20) << true << smallest;
    QTest::newRow("larger than any screen") << QPoint(0, 30) << QSize(9000, 9000) << true << QSize(1920, 1050);
  }

  void the_window_goes_where_it_can_be_taken_hold_of() {
    QFETCH(QPoint, position);
    QFETCH(QSize, size);
    QFETCH(bool, placed);
    QFETCH(QSize, placed_size);
    const QList<QRect> screens{QRect(0, 30, 1920, 1050), QRect(1920, 30, 1280, 994)};
    DialogSettings settings;
    settings.position = position;
    settings.size = size;
    const WindowPlace place = window_place(settings, QSize(600, 330), QSize(900, 330), screens);
    QCOMPARE(place.size, placed_size);
    QCOMPARE(place.position, placed ? std::optional<QPoint>(position) : std::nullopt);
  }

  // Without saved values the window takes the size it asks for the first time,
  // as far as the screens and its smallest size allow.
  void without_saved_values_the_window_takes_its_first_size_data() {
    QTest::addColumn<QSize>("first_size");
    QTest::addColumn<QSize>("placed_size");
    QTest::newRow("fits the screen") << QSize(900, 330) << QSize(900, 330);
    QTest::newRow("wider than the screen") << QSize(3000, 330) << QSize(1920, 330);
    QTest::newRow("smaller than the window can be") << QSize(100, 100) << QSize(600, 330);
  }

  void without_saved_values_the_window_takes_its_first_size() {
    QFETCH(QSize, first_size);
    QFETCH(QSize, placed_size);
    const WindowPlace place = window_place(DialogSettings(), QSize(600, 330), first_size, {QRect(0, 0, 1920, 1080)});
    QCOMPARE(place.size, placed_size);
    QVERIFY(!place.position);
  }
};

QTEST_MAIN(DialogSettingsTest)
#include "dialog_settings_test.moc"
