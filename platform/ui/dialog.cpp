#include "platform/ui/dialog.h"

#include <QCoreApplication>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <algorithm>

#include "platform/ui/anchor_layout.h"
#include "platform/ui/ip_address_ctrl.h"
#include "platform/ui/list_ctrl.h"
#include "platform/ui/text_room.h"

namespace platform::ui {

namespace {

// An '&' before a character other than '&' marks that character as the access key.
bool has_access_key(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != QLatin1Char('&')) continue;
    if (text[i + 1] != QLatin1Char('&')) return true;
    ++i;  // "&&" is an '&' shown as such
  }
  return false;
}

QString without_access_key(const QString& text) {
  QString shown;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

// A label is as wide as its text at least: the template's sizes were made for
// another font, and a few pixels short would cut off the last letter. One
// that grows with the window takes the width its anchors give it and fits
// its text to that.
QRect fit_text(const ControlTemplate& control, const QWidget* widget, QRect place) {
  const bool stretches = (control.anchors & ANCHOR_LEFT) && (control.anchors & ANCHOR_RIGHT);
  if (control.kind == ControlKind::static_text && !stretches) {
    place.setWidth(std::max(place.width(), widget->sizeHint().width()));
  }
  return place;
}

// The width a control's own text needs, shown whole: a label's and a check
// box's are what they ask for; a button's is its text between the style's
// margins, without the least width some styles give every button, so that a
// short text leaves the template as it was drawn.
int text_width_wanted(const ControlTemplate& control, const QWidget* widget) {
  switch (control.kind) {
    case ControlKind::static_text:
    case ControlKind::auto_check_box:
      return widget->sizeHint().width();
    case ControlKind::push_button:
    case ControlKind::default_push_button: {
      const auto* button = static_cast<const QPushButton*>(widget);
      const QStyle* style = button->style();
      return button->fontMetrics().horizontalAdvance(without_access_key(button->text())) +
             style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
             2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button) +
             2 * style->pixelMetric(QStyle::PM_ButtonDefaultIndicator, nullptr, button);
    }
    default:
      return 0;
  }
}

}  // namespace

Dialog::Dialog(const DialogTemplate& dialog_template, QWidget* parent)
    : QDialog(parent), template_(dialog_template) {
  setObjectName(QString::fromUtf8(template_.name));
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (template_.minimize_box) flags |= Qt::WindowMinimizeButtonHint;
  setWindowFlags(flags);
  // A template's texts are translated in its own context, its name.
  setWindowTitle(QCoreApplication::translate(template_.name, template_.caption));
  setSizeGripEnabled(false);
}

int Dialog::DoModal() {
  Create();
  return exec();
}

void Dialog::Create() {
  if (created_) return;
  create_controls();
  if (OnInitDialog()) {
    for (const ControlTemplate& control : template_.controls) {
      QWidget* widget = GetDlgItem(control.id);
      if ((control.style & TABSTOP) && widget && widget->isEnabled()) {
        widget->setFocus(Qt::TabFocusReason);
        break;
      }
    }
  }
}

QWidget* Dialog::GetDlgItem(int id) const {
  for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (child->property("control_id").toInt() == id && child->property("control_id").isValid()) {
      return child;
    }
  }
  return nullptr;
}

void Dialog::SetIcon(const QIcon& icon) {
  icon_ = icon;
  setWindowIcon(icon);
  for (const ControlTemplate& control : template_.controls) {
    if (control.kind != ControlKind::static_icon) continue;
    for (auto* label : findChildren<QLabel*>(QString::fromUtf8(control.name))) {
      if (label->property("static_icon").toBool()) {
        // An icon control takes the size of a standard icon, whatever the template says.
        label->resize(32, 32);
        label->setPixmap(icon.pixmap(QSize(32, 32)));
      }
    }
  }
}

bool Dialog::OnInitDialog() {
  DoDataExchange();
  return true;
}

void Dialog::OnCommand(int id) {
  if (id == IDOK || id == IDCANCEL) EndDialog(id);
}

void Dialog::EndDialog(int result) { done(result); }

void Dialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (created_ && template_.resizable) RepositionControls();
}

void Dialog::SetBottomStrip(int height) {
  const int change = height - bottom_strip_;
  const int spare = this->height() - (minimum_size_.height() + bottom_strip_);  // above the smallest it may be
  bottom_strip_ = height;
  if (!created_) return;
  const QSize smallest = minimum_size_ + QSize(0, bottom_strip_);
  if (!template_.resizable) {
    setFixedSize(smallest);
    RepositionControls();
    return;
  }
  int grow = change;
  if (change > 0) {
    // Never past the bottom of the screen: what finds no room below comes out
    // of the controls above (those that grow with the window) as far as they
    // are larger than their smallest, and only then does the window move up.
    int lift = 0;
    if (const QScreen* on = screen(); on && isVisible()) {
      const QRect room = on->availableGeometry();
      const int over = frameGeometry().bottom() + change - room.bottom();
      if (over > 0) {
        grow = change - std::min(over, std::max(spare, 0));
        lift = std::clamp(frameGeometry().bottom() + grow - room.bottom(), 0,
                          std::max(frameGeometry().top() - room.top(), 0));
      }
    }
    strip_growth_ = grow;
    resize(width(), std::max(this->height() + grow, smallest.height()));
    setMinimumSize(smallest);
    if (lift > 0) move(pos() - QPoint(0, lift));
  } else {
    // Closing gives back what opening took, no more: the user's height stays.
    grow = -std::min(-change, strip_growth_);
    strip_growth_ = 0;
    setMinimumSize(smallest);
    resize(width(), std::max(this->height() + grow, smallest.height()));
  }
  RepositionControls();
}

void Dialog::RepositionControls() {
  const QSize growth = (size() - QSize(0, bottom_strip_) - minimum_size_).expandedTo(QSize(0, 0));
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    const ControlTemplate& control = template_.controls[i];
    QRect place = anchored_rect(at_minimum_[i], control.anchors, growth);
    // An icon keeps the standard size SetIcon gave it.
    if (control.kind == ControlKind::static_icon) place.setSize(controls_[i]->size());
    place = fit_text(control, controls_[i], place);
    controls_[i]->setGeometry(place);
  }
  OnSize(width(), height());
}

void Dialog::reject() { OnCommand(IDCANCEL); }
void Dialog::accept() { OnCommand(IDOK); }

void Dialog::create_controls() {
  created_ = true;
  // The template's size, or the system's when the user has chosen a larger one:
  // the dialog units, and with them the whole dialog, grow with it.
  QFont font = QApplication::font();
  if (font.pointSizeF() < template_.font_points) font.setPointSize(template_.font_points);
  setFont(font);
  base_ = base_units_of(font);

  QWidget* previous = nullptr;
  std::vector<QLabel*> wanting_buddy;  // access keys that move to the next control
  for (const ControlTemplate& control : template_.controls) {
    QWidget* widget = create_control(control);
    controls_.push_back(widget);
    widget->setObjectName(QString::fromUtf8(control.name));
    widget->setProperty("control_id", control.id);
    if (control.style & TABSTOP) {
      if (previous) setTabOrder(previous, widget);
      previous = widget;
      for (QLabel* label : wanting_buddy) label->setBuddy(widget);
      wanting_buddy.clear();
    } else if (widget->focusPolicy() != Qt::NoFocus && control.kind != ControlKind::push_button &&
               control.kind != ControlKind::default_push_button) {
      widget->setFocusPolicy(Qt::ClickFocus);
    }
    if (control.kind == ControlKind::static_text && !(control.style & NOPREFIX) &&
        has_access_key(QCoreApplication::translate(template_.name, control.text ? control.text : ""))) {
      wanting_buddy.push_back(static_cast<QLabel*>(widget));
    }
  }
  // No control after it to move to: the mark is shown as the plain text it
  // would be without one.
  for (QLabel* label : wanting_buddy) label->setText(without_access_key(label->text()));
  const QRect client =
      dialog_units_to_pixels(QRect(template_.x, template_.y, template_.width, template_.height), base_);
  // Where each control stands at the smallest size: the template's place,
  // widened for a text longer than it was drawn for.
  std::vector<RoomItem> room;
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    const ControlTemplate& control = template_.controls[i];
    room.push_back({dialog_units_to_pixels(QRect(control.x, control.y, control.width, control.height), base_),
                    text_width_wanted(control, controls_[i]), control.anchors});
  }
  const int wider = make_room(room, client.width(), horizontal_pixels(4, base_));
  at_minimum_.clear();
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    at_minimum_.push_back(room[i].place);
    controls_[i]->setGeometry(fit_text(template_.controls[i], controls_[i], room[i].place));
  }
  minimum_size_ = client.size() + QSize(wider, 0);
  if (template_.resizable) {
    setMinimumSize(minimum_size_);
    resize(minimum_size_);
    setSizeGripEnabled(true);
  } else {
    setFixedSize(minimum_size_);
  }
  move(client.topLeft());
  if (!icon_.isNull()) SetIcon(icon_);
}

QWidget* Dialog::create_control(const ControlTemplate& control) {
  const QString text =
      control.text && *control.text ? QCoreApplication::translate(template_.name, control.text) : QString();
  switch (control.kind) {
    case ControlKind::push_button:
    case ControlKind::default_push_button: {
      auto* button = new QPushButton(text, this);
      button->setAutoDefault(true);
      button->setDefault(control.kind == ControlKind::default_push_button);
      const int id = control.id;
      connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
      return button;
    }
    case ControlKind::list_view:
      return new ListCtrl(this);
    case ControlKind::static_text: {
      auto* label = new QLabel(this);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      // Plain text: an '&' is shown as it is, unless the label has a buddy to
      // give the focus to, when it marks the access key (see create_controls).
      label->setTextFormat(Qt::PlainText);
      label->setText(text);
      return label;
    }
    case ControlKind::static_icon: {
      auto* label = new QLabel(this);
      label->setProperty("static_icon", true);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      return label;
    }
    case ControlKind::edit: {
      auto* edit = new QLineEdit(text, this);
      edit->setReadOnly(control.style & READONLY);
      edit->setFrame(control.style & BORDER);
      return edit;
    }
    case ControlKind::ip_address:
      return new IpAddressCtrl(this);
    case ControlKind::auto_check_box:
      return new QCheckBox(text, this);
    case ControlKind::progress_bar: {
      auto* bar = new QProgressBar(this);
      bar->setTextVisible(false);
      bar->setFocusPolicy(Qt::NoFocus);
      return bar;
    }
  }
  return new QWidget(this);
}

}  // namespace platform::ui
