#pragma once
// An IPv4 address typed in four fields of 0..255 between dots. Its text is the
// dotted address; a field left empty reads as 0.

#include <QFrame>
#include <array>

class QLineEdit;

namespace platform::ui {

class IpAddressCtrl : public QFrame {
  Q_OBJECT
 public:
  explicit IpAddressCtrl(QWidget* parent = nullptr);

  QString text() const;
  // Takes up to four dot-separated numbers; the rest of the fields are emptied.
  void setText(const QString& dotted);
  QLineEdit* field(int index) const { return fields_[index]; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::array<QLineEdit*, 4> fields_{};
};

}  // namespace platform::ui
