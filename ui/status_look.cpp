#include "ui/status_look.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <array>

namespace {

constexpr int SIZE = 16;  // logical pixels, as the list's rows are high

struct Look {
  const char* name;
  QColor colour;
};

Look look_of(StatusKind kind) {
  switch (kind) {
    case StatusKind::waiting: return {QT_TRANSLATE_NOOP("StatusIcons", "empty circle"), QColor(0x75, 0x75, 0x75)};
    case StatusKind::in_progress: return {QT_TRANSLATE_NOOP("StatusIcons", "arrow"), QColor(0x15, 0x65, 0xc0)};
    case StatusKind::retrying: return {QT_TRANSLATE_NOOP("StatusIcons", "circular arrow"), QColor(0x15, 0x65, 0xc0)};
    case StatusKind::success: return {QT_TRANSLATE_NOOP("StatusIcons", "tick"), QColor(0x2e, 0x7d, 0x32)};
    case StatusKind::failed: return {QT_TRANSLATE_NOOP("StatusIcons", "cross"), QColor(0xc6, 0x28, 0x28)};
    case StatusKind::unknown: return {QT_TRANSLATE_NOOP("StatusIcons", "question mark"), QColor(0xb2, 0x4d, 0x00)};
    case StatusKind::not_back: return {QT_TRANSLATE_NOOP("StatusIcons", "exclamation mark"), QColor(0xad, 0x14, 0x57)};
    case StatusKind::stopped: return {QT_TRANSLATE_NOOP("StatusIcons", "square"), QColor(0xb2, 0x4d, 0x00)};
    case StatusKind::not_started: return {QT_TRANSLATE_NOOP("StatusIcons", "dash"), QColor(0x75, 0x75, 0x75)};
    case StatusKind::missing: return {QT_TRANSLATE_NOOP("StatusIcons", "struck-out circle"), QColor(0x61, 0x61, 0x61)};
  }
  return {"", QColor()};
}

// The kind's shape in white on its disc, in a 16 by 16 square.
void draw_shape(QPainter& p, StatusKind kind) {
  QPen pen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  switch (kind) {
    case StatusKind::waiting: p.drawEllipse(QRectF(5, 5, 6, 6)); break;
    case StatusKind::in_progress: {
      p.drawLine(QPointF(4.5, 8), QPointF(11, 8));
      p.drawPolyline(QPolygonF({QPointF(8.5, 5.5), QPointF(11, 8), QPointF(8.5, 10.5)}));
      break;
    }
    case StatusKind::retrying: {
      p.drawArc(QRectF(4.5, 4.5, 7, 7), 60 * 16, 270 * 16);
      p.drawPolyline(QPolygonF({QPointF(9.5, 3.5), QPointF(10.5, 5.5), QPointF(8.5, 6.5)}));
      break;
    }
    case StatusKind::success: p.drawPolyline(QPolygonF({QPointF(4.5, 8.5), QPointF(7, 11), QPointF(11.5, 5)})); break;
    case StatusKind::failed:
      p.drawLine(QPointF(5, 5), QPointF(11, 11));
      p.drawLine(QPointF(11, 5), QPointF(5, 11));
      break;
    case StatusKind::unknown: {
      QPainterPath hook;
      hook.moveTo(5.5, 6.5);
      hook.cubicTo(5.5, 3.5, 10.5, 3.5, 10.5, 6.5);
      hook.cubicTo(10.5, 8, 8, 8, 8, 9.5);
      p.drawPath(hook);
      p.drawPoint(QPointF(8, 12));
      break;
    }
    case StatusKind::not_back:
      p.drawLine(QPointF(8, 4.5), QPointF(8, 9));
      p.drawPoint(QPointF(8, 12));
      break;
    case StatusKind::stopped:
      p.setBrush(Qt::white);
      p.drawRect(QRectF(5.5, 5.5, 5, 5));
      break;
    case StatusKind::not_started: p.drawLine(QPointF(5, 8), QPointF(11, 8)); break;
    case StatusKind::missing:
      p.drawEllipse(QRectF(4.5, 4.5, 7, 7));
      p.drawLine(QPointF(4.5, 11.5), QPointF(11.5, 4.5));
      break;
  }
}

QPixmap drawn(StatusKind kind, qreal ratio) {
  // At ratio 2.0 this is 32 by 32 pixels, yet the painter still works in 16 by 16 logical ones, so
  // one set of coordinates serves both.
  QPixmap pixmap(QSize(SIZE, SIZE) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // Ringed in the theme's text colour: the disc stands apart from any background.
  p.setPen(QPen(QGuiApplication::palette().color(QPalette::WindowText), 1.0));
  p.setBrush(look_of(kind).colour);
  // Inset by half the ring's width, so its outer edge falls on 0 and 16 and is not cut off.
  p.drawEllipse(QRectF(0.5, 0.5, SIZE - 1, SIZE - 1));
  draw_shape(p, kind);
  return pixmap;
}

}  // namespace

QIcon status_icon(StatusKind kind) {
  // Drawn once each: the list changes statuses thousands of times in a run.
  // Kept to the end: an icon must not outlive the application object.
  static auto* const icons = new std::array<QIcon, 10>;
  QIcon& icon = (*icons)[static_cast<std::size_t>(kind)];
  if (icon.isNull()) {
    icon.addPixmap(drawn(kind, 1.0));
    icon.addPixmap(drawn(kind, 2.0));
  }
  return icon;
}

QString status_icon_name(StatusKind kind) { return QCoreApplication::translate("StatusIcons", look_of(kind).name); }
