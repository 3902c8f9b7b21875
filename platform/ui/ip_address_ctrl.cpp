#include "platform/ui/ip_address_ctrl.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <QCoreApplication>

namespace {
// The words of this part, for its translators.
struct AddressFieldTr {
  Q_DECLARE_TR_FUNCTIONS(AddressField)
};
}  // namespace


namespace platform::ui {

// Writes to numbers only after all four parts have passed, so a refused text leaves the caller's
// array as it was. numbers may be null when only the verdict is wanted.
bool parse_dotted_ipv4(const QString& text, std::array<int, 4>* numbers) {
  // split keeps empty parts: "1.2.3." still counts four and is refused by the empty check in the
  // loop.
  const QStringList parts = text.split(QLatin1Char('.'));
  if (parts.size() != 4) return false;
  std::array<int, 4> parsed{};
  for (int i = 0; i < 4; ++i) {
    const QString& part = parts[i];
    // "010" would be octal to inet_addr: not written plainly, so no address.
    if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part[0] == QLatin1Char('0'))) return false;
    // At most three digits get here, so value cannot overflow: "256" builds 2, 25, 256 and is
    // refused after the loop.
    int value = 0;
    for (const QChar c : part) {
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
      value = value * 10 + (c.unicode() - '0');
    }
    if (value > 255) return false;
    parsed[static_cast<std::size_t>(i)] = value;
  }
  if (numbers) *numbers = parsed;
  return true;
}

IpAddressCtrl::IpAddressCtrl(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 0, 2, 0);
  layout->setSpacing(0);
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      auto* dot = new QLabel(QStringLiteral("."), this);
      dot->setAlignment(Qt::AlignCenter);
      layout->addWidget(dot);
    }
    auto* field = new QLineEdit(this);
    field->setFrame(false);
    field->setAlignment(Qt::AlignCenter);
    field->setMaxLength(3);
    field->setValidator(new QIntValidator(0, 255, field));
    field->installEventFilter(this);
    // Three digits fill a field: go on to the next one, as typing a dot does.
    // A number above 255 becomes 255, as the field cannot hold more.
    connect(field, &QLineEdit::textEdited, this, [this, i](const QString& text) {
      hide_note();
      if (text.toInt() > 255) fields_[i]->setText(QStringLiteral("255"));
      if (text.size() == 3 && i < 3) fields_[i + 1]->setFocus(Qt::OtherFocusReason);
      emit edited();
    });
    layout->addWidget(field, 1);
    fields_[i] = field;
  }
  note_ = new QLabel(this);
  note_->setObjectName(QStringLiteral("note"));
  note_->setAlignment(Qt::AlignCenter);
  note_->setAutoFillBackground(true);
  note_->setBackgroundRole(QPalette::Base);
  note_->setForegroundRole(QPalette::PlaceholderText);
  note_->installEventFilter(this);
  note_->hide();
  set_accessible_name(AddressFieldTr::tr("Address"));
  setFocusProxy(fields_[0]);
  setFocusPolicy(Qt::StrongFocus);
  for (int i = 1; i < 4; ++i) fields_[i]->setFocusPolicy(Qt::ClickFocus);
}

void IpAddressCtrl::set_accessible_name(const QString& name) {
  setAccessibleName(name);
  for (int i = 0; i < 4; ++i) {
    fields_[i]->setAccessibleName(AddressFieldTr::tr("%1, part %2 of 4").arg(name).arg(i + 1));
  }
}

QString IpAddressCtrl::text() const {
  const bool blank = std::all_of(fields_.begin(), fields_.end(),
                                 [](const QLineEdit* field) { return field->text().isEmpty(); });
  if (blank) return QString();
  QStringList parts;
  for (const QLineEdit* field : fields_) {
    parts << QString::number(qBound(0, field->text().toInt(), 255));
  }
  return parts.join(QLatin1Char('.'));
}

void IpAddressCtrl::show_note(const QString& note) {
  for (QLineEdit* field : fields_) field->clear();
  note_->setText(note);
  // The note is in no layout, so it is placed over the fields by hand, here and in resizeEvent.
  note_->setGeometry(contentsRect());
  note_->show();
  note_->raise();
  setAccessibleDescription(note);
}

// isHidden rather than isVisible: the latter is also false while the window is not shown, and the
// note would then read as empty.
QString IpAddressCtrl::note() const { return note_->isHidden() ? QString() : note_->text(); }

void IpAddressCtrl::hide_note() {
  if (note_->isHidden()) return;
  note_->hide();
  setAccessibleDescription(QString());
}

void IpAddressCtrl::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  note_->setGeometry(contentsRect());
}

void IpAddressCtrl::setText(const QString& dotted) {
  hide_note();
  std::array<int, 4> numbers{};
  const bool address = parse_dotted_ipv4(dotted, &numbers);
  for (std::size_t i = 0; i < 4; ++i) {
    fields_[i]->setText(address ? QString::number(numbers[i]) : QString());
  }
}

bool IpAddressCtrl::eventFilter(QObject* watched, QEvent* event) {
  // A click on the note is the user going to type an address.
  if (watched == note_ && event->type() == QEvent::MouseButtonPress) {
    hide_note();
    fields_[0]->setFocus(Qt::MouseFocusReason);
    emit edited();
    return true;
  }
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    for (int i = 0; i < 4; ++i) {
      if (watched != fields_[i]) continue;
      // After "10" the dot moves on; after "192" the focus has already moved, so the dot arrives
      // in the next field and, if that is empty, is dropped without skipping it.
      if (key->key() == Qt::Key_Period && i < 3) {
        if (!fields_[i]->text().isEmpty()) fields_[i + 1]->setFocus(Qt::OtherFocusReason);
        return true;
      }
      // This press only moves the focus back; the previous field keeps its digits until the next
      // one.
      if (key->key() == Qt::Key_Backspace && i > 0 && fields_[i]->text().isEmpty()) {
        fields_[i - 1]->setFocus(Qt::OtherFocusReason);
        return true;
      }
    }
  }
  return QFrame::eventFilter(watched, event);
}

}  // namespace platform::ui
