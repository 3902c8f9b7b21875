#include "ui/dialog_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryFile>
#include <QVariant>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "platform/unique_fd.h"

namespace {

// Far beyond any screen: a number past it is damage, not a place.
constexpr int MAX_COORDINATE = 100000;
constexpr int MAX_COLUMN_WIDTH = 10000;
// The part of the window's top edge that must be on a screen for the user to
// take hold of it there: as tall as a title bar, and this wide at least.
constexpr int GRIP_HEIGHT = 40;
constexpr int GRIP_WIDTH = 120;

// A whole number written plainly, as QSettings writes one: "32", "-7".
std::optional<int> whole_number(const QVariant& value) {
  if (value.typeId() == QMetaType::Int) return value.toInt();
  if (value.typeId() != QMetaType::QString) return std::nullopt;
  bool ok = false;
  const int number = value.toString().trimmed().toInt(&ok);
  return ok ? std::optional<int>(number) : std::nullopt;
}

std::optional<int> within(const QVariant& value, int low, int high) {
  const std::optional<int> number = whole_number(value);
  if (!number || *number < low || *number > high) return std::nullopt;
  return number;
}

std::optional<bool> truth(const QVariant& value) {
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  if (value.typeId() != QMetaType::QString) return std::nullopt;
  const QString text = value.toString().trimmed();
  if (text == QLatin1String("true")) return true;
  if (text == QLatin1String("false")) return false;
  return std::nullopt;
}

std::optional<QPoint> point(const QVariant& value) {
  if (value.typeId() != QMetaType::QPoint) return std::nullopt;
  const QPoint p = value.toPoint();
  if (std::abs(p.x()) > MAX_COORDINATE || std::abs(p.y()) > MAX_COORDINATE) return std::nullopt;
  return p;
}

std::optional<QSize> size(const QVariant& value) {
  if (value.typeId() != QMetaType::QSize) return std::nullopt;
  const QSize s = value.toSize();
  if (s.width() < 1 || s.height() < 1 || s.width() > MAX_COORDINATE || s.height() > MAX_COORDINATE) {
    return std::nullopt;
  }
  return s;
}

// "160, 185, 185" comes back as a list of texts, a single number as one text.
std::vector<int> column_widths(const QVariant& value) {
  QStringList texts;
  if (value.typeId() == QMetaType::QStringList) {
    texts = value.toStringList();
  } else if (value.typeId() == QMetaType::QString) {
    texts = value.toString().split(QLatin1Char(','));
  }
  std::vector<int> widths;
  for (const QString& text : texts) widths.push_back(within(text, 1, MAX_COLUMN_WIDTH).value_or(0));
  return widths;
}

// The file's bytes when it is a regular file of at most MAX_SETTINGS_BYTES.
// Opened without waiting, so a FIFO in its place cannot hold the start up,
// and judged by what was opened rather than by its name.
std::optional<QByteArray> small_file_bytes(const QString& file) {
  const platform::UniqueFd fd(
      ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat info{};
  if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (info.st_size > MAX_SETTINGS_BYTES) return std::nullopt;
  QByteArray bytes(static_cast<qsizetype>(info.st_size), Qt::Uninitialized);
  qsizetype got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + got, static_cast<std::size_t>(bytes.size() - got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // it shrank under us: take what is there
    got += n;
  }
  bytes.truncate(got);
  return bytes;
}

}  // namespace

QString dialog_settings_file() {
  // Where QSettings keeps an application's settings of the user's scope.
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/ketra/ketra-upgrade-tool.conf");
}

DialogSettings read_dialog_settings(const QString& file) {
  DialogSettings settings;
  const std::optional<QByteArray> bytes = small_file_bytes(file);
  if (!bytes) return settings;
  // QSettings reads only from a path: it is given a private copy of what was
  // checked, never the path itself.
  QTemporaryFile copy;
  if (!copy.open() || copy.write(*bytes) != bytes->size() || !copy.flush()) return settings;
  const QSettings stored(copy.fileName(), QSettings::NativeFormat);
  if (stored.status() != QSettings::NoError) return settings;
  settings.position = point(stored.value(KEY_WINDOW_POSITION));
  settings.size = size(stored.value(KEY_WINDOW_SIZE));
  const QVariant folder = stored.value(KEY_IMAGE_FOLDER);
  if (folder.typeId() == QMetaType::QString) {
    const QFileInfo where(folder.toString());
    if (where.isAbsolute() && where.isDir()) settings.image_folder = where.absoluteFilePath();
  }
  settings.reboot = truth(stored.value(KEY_REBOOT)).value_or(false);
  settings.column_widths = column_widths(stored.value(KEY_COLUMN_WIDTHS));
  settings.devices_at_a_time =
      within(stored.value(KEY_DEVICES_AT_A_TIME), 1, MAX_DEVICES_AT_A_TIME).value_or(DEFAULT_DEVICES_AT_A_TIME);
  // Written by hand without quotes, "1,10%,100%" reads as a list.
  const auto typed = [&stored](const char* key) {
    const QVariant value = stored.value(key);
    if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QLatin1Char(','));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
  };
  RolloutChoice rollout = settings.rollout;
  rollout.waves = typed(KEY_WAVES);
  if (!rollout.waves.isEmpty() && rollout_problem(rollout).isEmpty()) settings.rollout.waves = rollout.waves;
  rollout = settings.rollout;
  rollout.max_failures = typed(KEY_MAX_FAILURES);
  if (!rollout.max_failures.isEmpty() && rollout_problem(rollout).isEmpty()) {
    settings.rollout.max_failures = rollout.max_failures;
  }
  return settings;
}

namespace {

// Writes settings into file, which is new.
bool write_fresh_settings(const QString& file, const DialogSettings& settings) {
  QSettings stored(file, QSettings::NativeFormat);
  if (settings.position) stored.setValue(KEY_WINDOW_POSITION, *settings.position);
  if (settings.size) stored.setValue(KEY_WINDOW_SIZE, *settings.size);
  if (!settings.image_folder.isEmpty()) stored.setValue(KEY_IMAGE_FOLDER, settings.image_folder);
  stored.setValue(KEY_REBOOT, settings.reboot);
  if (!settings.column_widths.empty()) {
    QStringList widths;
    for (int width : settings.column_widths) widths << QString::number(width);
    stored.setValue(KEY_COLUMN_WIDTHS, widths);
  }
  stored.setValue(KEY_DEVICES_AT_A_TIME, settings.devices_at_a_time);
  stored.setValue(KEY_WAVES, settings.rollout.waves);
  stored.setValue(KEY_MAX_FAILURES, settings.rollout.max_failures);
  stored.sync();
  return stored.status() == QSettings::NoError;
}

}  // namespace

bool write_dialog_settings(const QString& file, const DialogSettings& settings) {
  // Written whole into a new file beside it, which then takes its place:
  // whatever was there goes (a damaged line, a FIFO) without ever being read,
  // and the file holds only what is read back.
  if (!QDir().mkpath(QFileInfo(file).absolutePath())) return false;
  const QString fresh = file + QStringLiteral(".new-") + QString::number(::getpid());
  QFile::remove(fresh);
  if (!write_fresh_settings(fresh, settings)) {
    QFile::remove(fresh);
    return false;
  }
  if (::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(file).constData()) != 0) {
    QFile::remove(fresh);
    return false;
  }
  return true;
}

WindowPlace window_place(const DialogSettings& settings, QSize smallest, QSize first_size,
                         const QList<QRect>& screens) {
  QSize largest = smallest;
  for (const QRect& screen : screens) largest = largest.expandedTo(screen.size());
  WindowPlace place{std::nullopt, settings.size.value_or(first_size).expandedTo(smallest).boundedTo(largest)};
  if (settings.position) {
    const QRect grip(*settings.position, QSize(place.size.width(), std::min(place.size.height(), GRIP_HEIGHT)));
    const bool on_a_screen = std::any_of(screens.begin(), screens.end(), [&grip](const QRect& screen) {
      const QRect seen = screen.intersected(grip);
      return seen.height() == grip.height() && seen.width() >= std::min(grip.width(), GRIP_WIDTH);
    });
    if (on_a_screen) place.position = settings.position;
  }
  return place;
}
