#pragma once
// The image the user chose with Select or dropped on the window, checked the
// same way for both before it goes into the path field: one file on this
// computer that exists, is a regular file, is named *.img and can be read.
// Whether it is a good image (its checksum) is for Upgrade to find out.

#include <QString>

class QMimeData;

struct ImageChoice {
  QString path;     // absolute, when taken
  QString refusal;  // why not, in a short sentence; empty when taken
  bool taken() const { return refusal.isEmpty(); }
};

ImageChoice check_image_choice(const QString& path);
// What was dropped: anything but one local file is refused too.
ImageChoice image_choice_from_drop(const QMimeData& dropped);
