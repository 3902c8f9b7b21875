// The texts of the boxes that parts without Qt show (the image check, the
// upgrade connection) and that the window passes on as they are: the box
// queue translates them as it shows them, in the context "Boxes". Listed
// here for the translators' tools, which read them from this file.
#include <QtGlobal>

namespace {

[[maybe_unused]] const char* const BOX_TEXTS[] = {
    QT_TRANSLATE_NOOP("Boxes", "crc32 error!"),
    QT_TRANSLATE_NOOP("Boxes", "Image file check error!"),
    QT_TRANSLATE_NOOP("Boxes", "AppUpgrade::connect error!\n"),
    QT_TRANSLATE_NOOP("Boxes", "Connect failure!"),
    QT_TRANSLATE_NOOP("Boxes", "Send failure!"),
    QT_TRANSLATE_NOOP("Boxes", "None of the selected rows has an address a device can have; nothing was sent."),
    QT_TRANSLATE_NOOP("Boxes",
                      "Every selected device already runs this image (the history says so); nothing was sent."),
};

}  // namespace
