#pragma once
// The window framework's controls on Qt widgets: panels with bevels,
// self-sizing labels, push buttons that Enter clicks, and a progress bar
// with a 32-bit range that refuses a maximum below its minimum.

#include <QAccessible>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <cstdint>
#include <string>

enum class TBevelCut { bvNone, bvLowered, bvRaised };
enum class TAlignment { taLeftJustify, taCenter };

// A rectangle in a parent's client area.
struct TBounds {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
};

class TPanel : public QWidget {
 public:
  explicit TPanel(QWidget* parent);

  TBevelCut BevelInner = TBevelCut::bvNone;
  TBevelCut BevelOuter = TBevelCut::bvNone;
  int BevelWidth = 1;
  // A two-pixel etched frame (sunken outer line, raised inner line) drawn
  // outside the client area.
  bool SoftFrame = false;
  TAlignment Alignment = TAlignment::taCenter;
  // What the panel is to assistive technology; its caption is its name
  // there, and a change of caption is announced.
  QAccessible::Role AccessibleRole = QAccessible::Pane;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);

  // Where the client area begins inside the panel.
  int ClientOffset() const { return SoftFrame ? 2 : 0; }
  // Where the caption is drawn: inside the frame and the bevels.
  QRect CaptionRect() const;
  // How the caption is placed in CaptionRect.
  int CaptionFlags() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string caption_;
};

// A label that sizes itself to its text in its font.
class TLabel : public QLabel {
 public:
  explicit TLabel(QWidget* parent);

  void SetCaption(const std::string& caption);
  // Resizes the label to its text, keeping its top-left corner.
  void AdjustBounds();
};

// A push button; Enter and Space click the focused button.
class TBitBtn : public QPushButton {
 public:
  explicit TBitBtn(QWidget* parent);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// Assistive technology reads the bar as Qt's own progress bar: the value
// drawn, of the range.
class TProgressBar : public QProgressBar {
 public:
  explicit TProgressBar(QWidget* parent);

  std::int32_t Min() const { return min_; }
  std::int32_t Max() const { return max_; }
  std::int32_t Position() const { return position_; }

  // Raises EInvalidOperation "TProgressBar egenskab uden for område" for a
  // maximum below the minimum and changes nothing then.
  void SetMax(std::int32_t maximum);
  // A position outside the range is held at the nearest end.
  void SetPosition(std::int32_t position);

 private:
  // Shows the range and position; the bar repaints at once when its
  // picture changes.
  void Show();

  std::int32_t min_ = 0;
  std::int32_t max_ = 100;
  std::int32_t position_ = 0;
};

// Places `control` at `bounds` in the client area of `parent`.
void PlaceControl(QWidget* control, const TBounds& bounds);
