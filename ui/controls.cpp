#include "ui/controls.h"

#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

#include "rtl/exception.h"
#include "rtl/format.h"

namespace {

// A bevel: lines of `width` pixels, light or dark on the top and left edges
// and the other on the bottom and right, inside `rect`; `rect` shrinks.
void DrawBevel(QPainter& painter, QRect& rect, const QColor& topLeft, const QColor& bottomRight, int width) {
  for (int i = 0; i < width; ++i) {
    painter.setPen(topLeft);
    painter.drawLine(rect.left(), rect.top(), rect.right(), rect.top());
    painter.drawLine(rect.left(), rect.top(), rect.left(), rect.bottom());
    painter.setPen(bottomRight);
    painter.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    painter.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
    rect.adjust(1, 1, -1, -1);
  }
}

void DrawCut(QPainter& painter, QRect& rect, TBevelCut cut, int width, const QPalette& palette) {
  if (cut == TBevelCut::bvNone) return;
  const QColor light = palette.color(QPalette::Light);
  const QColor dark = palette.color(QPalette::Dark);
  if (cut == TBevelCut::bvLowered) {
    DrawBevel(painter, rect, dark, light, width);
  } else {
    DrawBevel(painter, rect, light, dark, width);
  }
}

}  // namespace

TPanel::TPanel(QWidget* parent) : QWidget(parent) { setAutoFillBackground(true); }

void TPanel::SetCaption(const std::string& caption) {
  if (caption == caption_) return;
  const QString before = QString::fromStdString(caption_);
  caption_ = caption;
  update();
  // Assistive technology hears of the new caption: the text event carries
  // it (a screen reader that asks for the name later may find the next
  // one), and the name follows it.
  QAccessibleTextUpdateEvent textChanged(this, 0, before, QString::fromStdString(caption_));
  QAccessible::updateAccessibility(&textChanged);
  QAccessibleEvent nameChanged(this, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&nameChanged);
}

QRect TPanel::CaptionRect() const {
  const int bevels =
      (BevelOuter != TBevelCut::bvNone ? BevelWidth : 0) + (BevelInner != TBevelCut::bvNone ? BevelWidth : 0);
  const int inset = ClientOffset() + bevels;
  return rect().adjusted(inset, inset, -inset, -inset);
}

int TPanel::CaptionFlags() const {
  const Qt::Alignment horizontal = Alignment == TAlignment::taLeftJustify ? Qt::AlignLeft : Qt::AlignHCenter;
  return static_cast<int>(horizontal | Qt::AlignVCenter | Qt::TextSingleLine);
}

void TPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QRect rect = this->rect();
  if (SoftFrame) {
    DrawCut(painter, rect, TBevelCut::bvLowered, 1, palette());
    DrawCut(painter, rect, TBevelCut::bvRaised, 1, palette());
  }
  DrawCut(painter, rect, BevelOuter, BevelWidth, palette());
  DrawCut(painter, rect, BevelInner, BevelWidth, palette());
  if (caption_.empty()) return;
  painter.setPen(palette().color(QPalette::WindowText));
  painter.setFont(font());
  painter.drawText(CaptionRect(), CaptionFlags(), QString::fromStdString(caption_));
}

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setFocusPolicy(Qt::NoFocus);
}

void TLabel::SetCaption(const std::string& caption) {
  setText(QString::fromStdString(caption));
  AdjustBounds();
}

void TLabel::AdjustBounds() {
  const QFontMetrics metrics(font());
  resize(metrics.horizontalAdvance(text()), metrics.height());
}

TBitBtn::TBitBtn(QWidget* parent) : QPushButton(parent) {
  setAutoDefault(false);
  setDefault(false);
  setFocusPolicy(Qt::StrongFocus);
}

void TBitBtn::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    click();
    return;
  }
  QPushButton::keyPressEvent(event);
}

TProgressBar::TProgressBar(QWidget* parent) : QProgressBar(parent) {
  setOrientation(Qt::Horizontal);
  setTextVisible(false);
  setFocusPolicy(Qt::NoFocus);
  Show();
}

void TProgressBar::SetMax(std::int32_t maximum) {
  if (maximum < min_) {
    throw EInvalidOperation(Format("%s egenskab uden for område", {"TProgressBar"}));
  }
  if (maximum == max_) return;
  max_ = maximum;
  position_ = std::clamp(position_, min_, max_);
  Show();
}

void TProgressBar::SetPosition(std::int32_t position) {
  position_ = std::clamp(position, min_, max_);
  Show();
}

void TProgressBar::Show() {
  // An empty range shows an empty bar; Qt would animate a busy bar instead.
  if (max_ == min_) {
    setRange(0, 1);
    setValue(0);
    return;
  }
  setRange(min_, max_);
  // Qt works out on every value whether the picture changes, and allocates
  // while it does; a copy sets a position for every block. A change of less
  // than one pixel of the bar waits for the next one; the ends show at once.
  const std::int64_t range = std::int64_t{max_} - min_;
  const std::int64_t change = std::abs(std::int64_t{position_} - value());
  if (position_ == min_ || position_ == max_ || change * std::max(width(), 1) >= range) {
    setValue(position_);
  }
}

void PlaceControl(QWidget* control, const TBounds& bounds) {
  const auto* panel = dynamic_cast<const TPanel*>(control->parentWidget());
  const int offset = panel != nullptr ? panel->ClientOffset() : 0;
  control->setGeometry(bounds.Left + offset, bounds.Top + offset, bounds.Width, bounds.Height);
}
