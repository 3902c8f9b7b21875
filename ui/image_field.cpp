#include "ui/image_field.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

#include "platform/message_box.h"
#include "platform/ui/file_dialog.h"
#include "ui/details_pane.h"
#include "ui/image_check_text.h"
#include "ui/image_choice.h"
#include "upgrade/image_check.h"

namespace {
// The words of this part, for its translators.
struct ImageFieldTr {
  Q_DECLARE_TR_FUNCTIONS(ImageField)
};
}  // namespace


ImageField::ImageField(QLabel* check_line, DialogParts parts, QObject* parent)
    : QObject(parent), check_line_(check_line), parts_(std::move(parts)) {}

ImageField::~ImageField() { stop(); }

void ImageField::stop() {
  // The stop is requested before the join, so that the wait need not last for the whole file;
  // joinable is false when no look was started.
  look_.request_stop();
  if (look_.joinable()) look_.join();
}

void ImageField::select(const FileChooser& chooser) {
  const std::optional<QString> path =
      chooser ? chooser() : platform::ui::open_file_dialog(parts_.window, ImageFieldTr::tr("File(*.img)"), folder_);
  if (path) take(check_image_choice(*path));
}

void ImageField::take(const ImageChoice& choice) {
  if (!choice.taken()) {
    parts_.details->add(ImageFieldTr::tr("Image refused: %1").arg(choice.refusal));
    // Once the drop (or the file dialog) is over: the program a file came
    // from waits for the drop's end, and must not wait for the box.
    parts_.post([why = choice.refusal.toUtf8()] { platform::message_box(why.constData()); });
    return;
  }
  parts_.image_path->setText(choice.path);
  folder_ = QFileInfo(choice.path).absolutePath();
  parts_.details->add(ImageFieldTr::tr("Image chosen: %1").arg(choice.path));
  look_at(choice.path);
}

void ImageField::show_check(const QString& line) {
  line_ = line;
  check_line_->setToolTip(line);
  check_line_->setAccessibleName(line);
  fit();
}

void ImageField::fit() {
  if (line_.isEmpty()) return;
  check_line_->setText(check_line_->fontMetrics().elidedText(line_, Qt::ElideRight, check_line_->width()));
}

void ImageField::look_at(const QString& path) {
  show_check(ImageFieldTr::tr("Checking the image..."));
  const std::string file = QFile::encodeName(path).toStdString();
  // A look still under way is for an image no longer chosen.
  look_ = std::jthread([this, file](std::stop_token stop) {
    ImageCheckResult checked = check_image(file, KeepImage::no, load_trusted_keys(), {}, stop);
    if (stop.stop_requested()) return;
    const QString line = image_check_line(checked);
    parts_.post([this, line] {
      show_check(line);
      parts_.details->add(ImageFieldTr::tr("Image checked: %1").arg(line));
      emit looked_at(line);
    });
  });
}
