#pragma once
// An IPv4 address typed in four fields of 0..255 between dots. Its text is the
// dotted address; a field left empty reads as 0, but with all four empty the
// control is blank and its text is empty: no address at all, rather than
// 0.0.0.0, which the system would take for this machine.

#include <QFrame>
#include <array>

class QLabel;
class QLineEdit;

namespace platform::ui {

class IpAddressCtrl : public QFrame {
  Q_OBJECT
 public:
  explicit IpAddressCtrl(QWidget* parent = nullptr);

  QString text() const;
  // Takes an IPv4 address in dotted form: four decimal numbers 0..255, written
  // plainly (no sign, space or leading zero). Anything else blanks the control,
  // so it never shows part of one address, or keeps the one before.
  void setText(const QString& dotted);
  QLineEdit* field(int index) const { return fields_[index]; }
  // Names the control for screen readers, and each field after it ("Device
  // address, part 2 of 4"), since a field alone is what has the focus.
  void set_accessible_name(const QString& name);
  // Shows a short text in place of an address ("3 devices selected"): the
  // control is then blank. Gone with the next address set, or as soon as the
  // user clicks or types into it.
  void show_note(const QString& note);
  // The note shown, or empty.
  QString note() const;

 signals:
  // The user changed a field (not setText).
  void edited();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void hide_note();

  std::array<QLineEdit*, 4> fields_{};
  QLabel* note_ = nullptr;
};

// The four numbers of a plain dotted IPv4 address, as setText takes it; false
// for anything else.
bool parse_dotted_ipv4(const QString& text, std::array<int, 4>* numbers);

}  // namespace platform::ui
