#pragma once
// The image to send: the path field, filled by Select and by a file dropped on
// the window (the same check for both), and the line beside it that says what
// a look at the chosen image found, worked out off the window's thread.

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <thread>

#include "ui/dialog_parts.h"

class QLabel;
class QLineEdit;
struct ImageChoice;

class ImageField : public QObject {
  Q_OBJECT
 public:
  ImageField(QLabel* check_line, DialogParts parts, QObject* parent = nullptr);
  ~ImageField() override;

  // Select, with the open-file dialog or, when given, this instead (tests).
  using FileChooser = std::function<std::optional<QString>()>;
  void select(const FileChooser& chooser);
  // The path field takes a checked choice; a refusal is told in a box.
  void take(const ImageChoice& choice);
  // The line beside the image: whole in its tip and for a screen reader, cut
  // to the room there is.
  void show_check(const QString& line);
  // The room for the line changed.
  void fit();
  // Where Select opens: the folder of the last image chosen.
  const QString& folder() const { return folder_; }
  void set_folder(const QString& folder) { folder_ = folder; }
  // A look under way is called off (the window closes).
  void stop();

 signals:
  // The look at a chosen image is done: the line beside it says what it found.
  void looked_at(const QString& line);

 private:
  void look_at(const QString& path);

  QLabel* check_line_;
  DialogParts parts_;
  QString folder_;
  QString line_;  // whole, as the label may show it cut
  std::jthread look_;
};
