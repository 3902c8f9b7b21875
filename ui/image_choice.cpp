#include "ui/image_choice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace {
// The words of this part, for its translators.
struct ImageChoiceTr {
  Q_DECLARE_TR_FUNCTIONS(ImageChoice)
};
}  // namespace


namespace {

ImageChoice refused(QString why) { return {QString(), std::move(why)}; }

}  // namespace

ImageChoice check_image_choice(const QString& path) {
  const QFileInfo file(path);
  const QString name = QDir::toNativeSeparators(file.absoluteFilePath());
  if (path.isEmpty()) return refused(ImageChoiceTr::tr("No file was given."));
  if (!file.exists()) return refused(ImageChoiceTr::tr("%1 does not exist.").arg(name));
  if (file.isDir()) return refused(ImageChoiceTr::tr("%1 is a folder, not an image file (*.img).").arg(name));
  if (!file.isFile()) return refused(ImageChoiceTr::tr("%1 is not a regular file.").arg(name));
  if (file.suffix().compare(QLatin1String("img"), Qt::CaseInsensitive) != 0) {
    return refused(ImageChoiceTr::tr("%1 is not an image file (*.img).").arg(file.fileName()));
  }
  if (!file.isReadable()) return refused(ImageChoiceTr::tr("%1 cannot be read.").arg(name));
  return {file.absoluteFilePath(), QString()};
}

ImageChoice image_choice_from_drop(const QMimeData& dropped) {
  if (!dropped.hasUrls() || dropped.urls().isEmpty()) {
    return refused(ImageChoiceTr::tr("Only an image file (*.img) can be dropped here."));
  }
  const QList<QUrl> urls = dropped.urls();
  if (urls.size() > 1) {
    return refused(ImageChoiceTr::tr("%1 files were dropped; drop one image file (*.img).").arg(urls.size()));
  }
  const QUrl& url = urls.constFirst();
  if (!url.isLocalFile()) {
    return refused(ImageChoiceTr::tr("%1 is not a file on this computer.").arg(url.toDisplayString()));
  }
  return check_image_choice(url.toLocalFile());
}
