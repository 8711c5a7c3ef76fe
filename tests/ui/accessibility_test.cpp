// What assistive technology is told of the status strip: its text, and
// where each character of it is drawn. (That every new status text reaches
// a screen reader, in order, is shown through AT-SPI by
// tests/e2e/accessibility_test.py.)

#include "ui/accessibility.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QTest>

#include "tests/ui/ui_test.h"
#include "ui/main_form.h"

namespace {

class AccessibilityTest : public UiTest {
 protected:
  AccessibilityTest() {
    form_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form_));
  }

  TMainForm* form_ = application_->CreateForm<TMainForm>();
};

// A screen reader's review of the screen puts each character where the
// strip draws it: the characters' rectangles follow one another along the
// line, and the drawn text fills them from the first one's left edge to the
// last one's right edge.
TEST_F(AccessibilityTest, TheStatusTextIsWhereItIsDrawn) {
  const QString text = "Downloadforbindelsen er afbrudt";
  form_->SetStatusText(text.toStdString());
  QAccessibleInterface* status = QAccessible::queryAccessibleInterface(form_->PStatus);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->role(), QAccessible::StatusBar);
  EXPECT_EQ(status->text(QAccessible::Name), text);
  QAccessibleTextInterface* reading = status->textInterface();
  ASSERT_NE(reading, nullptr);
  ASSERT_EQ(reading->characterCount(), text.size());
  EXPECT_EQ(reading->text(0, reading->characterCount()), text);
  EXPECT_EQ(reading->text(8, 20), "forbindelsen");

  QRect characters;
  for (int offset = 0; offset < text.size(); ++offset) {
    const QRect character = reading->characterRect(offset);
    ASSERT_FALSE(character.isEmpty()) << offset;
    if (offset > 0) {
      EXPECT_EQ(character.left(), characters.right() + 1) << offset;
      EXPECT_EQ(character.top(), characters.top()) << offset;
    }
    EXPECT_EQ(reading->offsetAtPoint(character.center()), offset);
    characters |= character;
  }
  EXPECT_TRUE(reading->characterRect(static_cast<int>(text.size())).isNull());
  EXPECT_EQ(reading->offsetAtPoint(characters.bottomRight() + QPoint(1, 1)), -1);

  // The drawn text: the pixels of the strip's text colour left of the bar,
  // on the screen.
  const QImage picture = form_->PStatus->grab().toImage();
  const QColor ink = form_->PStatus->palette().color(QPalette::WindowText);
  const QPoint origin = form_->PStatus->mapToGlobal(QPoint(0, 0));
  QRect drawn;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < form_->PBar->x(); ++x) {
      const QColor pixel = picture.pixelColor(x, y);
      const bool inked = std::abs(pixel.blue() - ink.blue()) < 40 && pixel.red() < 80 && pixel.green() < 80;
      if (inked) drawn |= QRect(origin + QPoint(x, y), QSize(1, 1));
    }
  }
  ASSERT_GT(drawn.width(), 100);
  EXPECT_TRUE(characters.contains(drawn))
      << "characters " << characters.x() << "," << characters.y() << " " << characters.width() << "x"
      << characters.height() << "; drawn " << drawn.x() << "," << drawn.y() << " " << drawn.width() << "x"
      << drawn.height();
  // A glyph's side bearing is at most a pixel or two.
  EXPECT_LE(drawn.left() - characters.left(), 2);
  EXPECT_LE(characters.right() - drawn.right(), 2);
}

}  // namespace
