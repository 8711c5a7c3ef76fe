#include "ui/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QWidget>

#include "ui/controls.h"
#include "ui/information_dialog.h"

namespace {

// A panel reads as its caption, as a name and as text: the text interface
// tells a screen reader where each character is drawn and lets it hear a
// new caption with the event that announces it.
class TAccessiblePanel : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit TAccessiblePanel(TPanel* panel) : QAccessibleWidget(panel, panel->AccessibleRole) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) return Caption();
    return QAccessibleWidget::text(kind);
  }

  QString text(int startOffset, int endOffset) const override {
    return Caption().mid(startOffset, endOffset - startOffset);
  }
  int characterCount() const override { return static_cast<int>(Caption().size()); }

  QRect characterRect(int offset) const override {
    const QString caption = Caption();
    if (offset < 0 || offset >= caption.size()) return {};
    const QRect line = LineRect();
    // Measured along the line, so that kerning and rounding place each
    // character where the line's drawing does.
    const QFontMetrics metrics(widget()->font());
    const int left = metrics.horizontalAdvance(caption.left(offset));
    const QRect character(line.left() + left, line.top(),
                          metrics.horizontalAdvance(caption.left(offset + 1)) - left, line.height());
    return character.translated(widget()->mapToGlobal(QPoint(0, 0)));
  }

  int offsetAtPoint(const QPoint& point) const override {
    for (int offset = 0; offset < characterCount(); ++offset) {
      if (characterRect(offset).contains(point)) return offset;
    }
    return -1;
  }

  QString attributes(int offset, int* startOffset, int* endOffset) const override {
    // One run of text without attributes of its own.
    *startOffset = offset < 0 || offset > characterCount() ? -1 : 0;
    *endOffset = *startOffset < 0 ? -1 : characterCount();
    return {};
  }

  // The caption can be neither selected nor edited, and has no cursor.
  void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  void scrollToSubstring(int, int) override {}

 private:
  // The caption as drawn, leading blanks included, like every other text
  // of the window (see AccessibleControl).
  QString Caption() const { return QString::fromStdString(static_cast<const TPanel*>(widget())->Caption()); }

  // The line the caption is drawn on, in the panel.
  QRect LineRect() const {
    const auto* panel = static_cast<const TPanel*>(widget());
    return QFontMetrics(panel->font()).boundingRect(panel->CaptionRect(), panel->CaptionFlags(), Caption());
  }
};

// Qt asks with the name of the object's class and then of each base class
// in turn; these controls declare no class name of their own, so they are
// told apart here.
//
// Names are the texts as the window shows them, blanks included: the main
// window's "  KORVEL-35 Plexaro" is the name its title bar, the task bar and
// the window manager give it too, so a script or a screen reader that
// matches a frame with its window finds one name; speech does not voice the
// leading blanks.
QAccessibleInterface* AccessibleControl(const QString& className, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget == nullptr) return nullptr;
  if (className == QLatin1String("QDialog") && dynamic_cast<TMessageForm*>(widget) != nullptr) {
    // The framework's message window, as Qt's own message box is.
    return new QAccessibleWidget(widget, QAccessible::AlertMessage);
  }
  if (className != QLatin1String("QWidget")) return nullptr;
  if (auto* panel = dynamic_cast<TPanel*>(widget)) return new TAccessiblePanel(panel);
  // A plain widget standing alone is a main window (Qt would call it a
  // filler).
  if (widget->isWindow()) return new QAccessibleWidget(widget, QAccessible::Window);
  return nullptr;
}

}  // namespace

void InstallAccessibleControls() { QAccessible::installFactory(&AccessibleControl); }
