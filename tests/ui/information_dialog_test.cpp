/*
 * Tests the information dialog that closes an update run: its layout derived from the message
 * font's dialog units, its caption, icon and button, the ways it closes and the result of each,
 * where it is placed, what Ctrl+C copies, how it treats the program-wide cursor, and how the main
 * window shows it. ShowInformation blocks until the dialog closes, so each test registers its
 * action with OnNextModal before the call, and that action runs inside the dialog's own event
 * loop. Calls are wrapped in TDialogBound, which clicks OK on any dialog still open after ten
 * seconds and fails the test. ExpectedLayout recomputes every rectangle from QFontMetrics, so
 * expected and actual layouts move together when the font changes.
 */
#include "ui/information_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <cmath>

#include "tests/ui/ui_test.h"
#include "ui/main_form.h"

namespace {

// A one-line message used by most tests; the layout test pairs it with a long text that must wrap.
const std::string kDone = "Download er fuldført";

// The dialog's rectangles by the dialog-unit rules: w is the average width
// of the 52 letters, h the character height; a horizontal unit is w/4 and a
// vertical unit h/8 pixels, rounded to the nearest pixel.
struct TExpectedLayout {
  // Size of the dialog widget itself, compared with form.size(), so without the window frame.
  QSize client;
  // The 32x32 icon, placed at the top-left margin of 8 units across and 8 down.
  QRect image;
  // The text, to the right of the icon after a 10-unit gap, sized to its wrapped bounding box.
  QRect message;
  // The button, centred horizontally and set 10 units below the taller of icon and text.
  QRect button;
};

// The letter width is truncated to an integer before scaling. For example, if the 52 letters
// advance 312 px and the height is 13, then w = 6 and h = 13. That gives across(8) = 12,
// across(10) = 15, across(50) = 75, down(8) = 13, down(10) = lround(16.25) = 16 and down(14) =
// lround(22.75) = 23.
TExpectedLayout ExpectedLayout(const std::string& text) {
  const QFontMetrics metrics(QApplication::font("QMessageBox"));
  const int w = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52;
  const int h = metrics.height();
  const auto across = [w](int units) { return static_cast<int>(std::lround(units * w / 4.0)); };
  const auto down = [h](int units) { return static_cast<int>(std::lround(units * h / 8.0)); };
  // Text wraps at half the primary screen's width, so the dialog's width is bounded by the screen.
  const int halfScreen = QGuiApplication::primaryScreen()->geometry().width() / 2;
  // A zero-height rectangle with TextWordWrap lets the height grow with the number of lines, while
  // the width is that of the widest line, never more than halfScreen.
  const QRect textBounds = metrics.boundingRect(
      QRect(0, 0, halfScreen, 0), Qt::TextWordWrap | Qt::TextExpandTabs, QString::fromStdString(text));
  // The button is at least 50 horizontal units wide, or wider if "OK" plus 8 pixels needs more.
  const int buttonWidth = std::max(across(50), metrics.horizontalAdvance("OK") + 8);
  // The icon/text row is never shorter than the 32-pixel icon, even for one short line.
  const int iconTextHeight = std::max(textBounds.height(), 32);
  // Content width is the wider of icon+gap+text and the button, plus an 8-unit margin on each
  // side.
  const int clientWidth = std::max(textBounds.width() + across(10) + 32, buttonWidth) + 2 * across(8);
  // Height adds the top margin, the row, a 10-unit gap, a 14-unit button and the bottom margin.
  // With a 32-pixel row and the numbers above, that is 32+23+16+26 = 97.
  return {
      {clientWidth, iconTextHeight + down(14) + down(10) + 2 * down(8)},
      {across(8), down(8), 32, 32},
      {across(8) + 32 + across(10), down(8), textBounds.width(), textBounds.height()},
      {(clientWidth - buttonWidth) / 2, iconTextHeight + down(8) + down(10), buttonWidth, down(14)},
  };
}

TEST_F(UiTest, TheLayoutFollowsTheDialogUnitsOfTheMessageFont) {
  std::string longText;
  while (longText.size() < 300) longText += "Flyt objektet manuelt til programmappen ";
  const QFontMetrics metrics(QApplication::font("QMessageBox"));
  for (const std::string& text : {kDone, longText}) {
    TMessageForm form(text, nullptr);
    const TExpectedLayout expected = ExpectedLayout(text);
    EXPECT_EQ(form.size(), expected.client) << text;
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    EXPECT_EQ(form.minimumSize(), form.maximumSize()) << text;
    EXPECT_EQ(form.Image->geometry(), expected.image) << text;
    EXPECT_EQ(form.Message->geometry(), expected.message) << text;
    EXPECT_EQ(form.OK->geometry(), expected.button) << text;
    EXPECT_EQ(form.Message->text().toStdString(), text);
    // The dialog as a whole uses the message-box font, the same font the expected layout is
    // measured in.
    EXPECT_EQ(form.font(), QApplication::font("QMessageBox"));
  }
  // The long text wraps within half the screen, the dialog grows in height
  // and the button stays centred under it.
  const TExpectedLayout wrapped = ExpectedLayout(longText);
  // These checks apply to the computed layout itself, confirming that the wrapping case really
  // exercises wrapping.
  EXPECT_LE(wrapped.message.width(), QGuiApplication::primaryScreen()->geometry().width() / 2);
  EXPECT_GE(wrapped.message.height(), 3 * metrics.height());
  EXPECT_GT(wrapped.client.height(), ExpectedLayout(kDone).client.height());
  // QRect::right() is left+width-1, hence the -1. For example, with a client width of 200 and a
  // button of 75, left = (200-75)/2 = 62 and right = 136, so the spaces are 62 and 63, within the
  // one pixel that integer halving allows.
  EXPECT_LE(std::abs(wrapped.button.left() - (wrapped.client.width() - wrapped.button.right() - 1)), 1);
}

TEST_F(UiTest, TheDialogShowsCaptionIconAndButton) {
  TMessageForm form(kDone, nullptr);
  EXPECT_EQ(form.windowTitle(), "Information");
  EXPECT_EQ(form.OK->text(), "OK");
  // Being the default button is what lets Enter anywhere in the dialog press OK.
  EXPECT_TRUE(form.OK->isDefault());
  // The icon must be exactly the style's information icon rendered at 32 pixels.
  EXPECT_EQ(form.Image->pixmap().toImage(),
            form.style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32).toImage());
  EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(form.windowFlags() & Qt::WindowCloseButtonHint);
  // No icon in the title bar: the window's icon is fully transparent.
  const QImage titleIcon = form.windowIcon().pixmap(16, 16).toImage();
  // Every pixel of the 16x16 window icon must have alpha 0.
  for (int y = 0; y < titleIcon.height(); ++y) {
    for (int x = 0; x < titleIcon.width(); ++x) EXPECT_EQ(qAlpha(titleIcon.pixel(x, y)), 0);
  }
}

// A dialog still running after ten seconds is ended and reported, so that a
// fault cannot hang the tests.
class TDialogBound {
 public:
  // The timer runs on whatever event loop is spinning, including the modal dialog's own, so it can
  // act while ShowInformation is blocked.
  TDialogBound() {
    timer_.setSingleShot(true);
    // Clicks OK on every open TMessageForm and records that one was still open; being single-shot,
    // it fires at most once.
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* form = dynamic_cast<TMessageForm*>(window)) {
          leftOpen_ = true;
          form->OK->click();
        }
      }
    });
    // Ten seconds, as stated above the class.
    timer_.start(10000);
  }
  // The failure is reported when the bound goes out of scope, after the dialog call has returned.
  ~TDialogBound() { EXPECT_FALSE(leftOpen_) << "the dialog did not close by itself"; }

 private:
  QTimer timer_;
  bool leftOpen_ = false;
};

// Shows the dialog as the update run does.
TModalResult ShowBounded(const std::string& text, int x, int y) {
  // Constructed before the blocking call so that its timer is live throughout the dialog; it is
  // destroyed, with its timer, on return.
  const TDialogBound bound;
  return ShowInformation(text, x, y);
}

TEST_F(UiTest, EnterEscapeTheButtonAndTheCloseBoxCloseIt) {
  // Each case closes the dialog a different way and expects a modal result: every key and the
  // button give mrOk, Escape included, and only the close box gives mrCancel.
  const struct {
    const char* name;
    std::function<void(TMessageForm*)> close;
    TModalResult result;
  } cases[] = {
      {"Enter", [](TMessageForm* form) { QTest::keyClick(form, Qt::Key_Return); }, TModalResult::mrOk},
      {"Enter on the button", [](TMessageForm* form) { QTest::keyClick(form->OK, Qt::Key_Enter); },
       TModalResult::mrOk},
      {"Escape", [](TMessageForm* form) { QTest::keyClick(form, Qt::Key_Escape); }, TModalResult::mrOk},
      {"OK clicked", [](TMessageForm* form) { QTest::mouseClick(form->OK, Qt::LeftButton); },
       TModalResult::mrOk},
      {"close box", [](TMessageForm* form) { form->close(); }, TModalResult::mrCancel},
  };
  for (const auto& c : cases) {
    bool visible = false;
    // The action is registered before ShowBounded, because the call does not return until the
    // dialog has closed.
    OnNextModal([&](QWidget* modal) {
      // Records visibility at the moment the action runs, proving that the close happened while
      // the dialog was shown.
      visible = modal->isVisible();
      c.close(dynamic_cast<TMessageForm*>(modal));
    });
    EXPECT_EQ(ShowBounded(kDone, 10, 10), c.result) << c.name;
    EXPECT_TRUE(visible) << c.name;
    // After return no modal window may remain, so the next case's OnNextModal cannot catch a
    // leftover dialog.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << c.name;
  }
}

TEST_F(UiTest, ItClosesByItselfWhenTheApplicationIsEnding) {
  // Termination is asked before showing, asked and then processed before showing, or asked from
  // inside the shown dialog; each must yield mrCancel.
  const struct {
    const char* name;
    std::function<void()> before;
    std::function<void()> whileShown;
  } cases[] = {
      {"asked before", [this] { application_->Terminate(); }, [] {}},
      {"asked and taken before",
       [this] {
         application_->Terminate();
         application_->ProcessMessages();
       },
       [] {}},
      {"asked while shown", [] {}, [this] { application_->Terminate(); }},
  };
  for (const auto& c : cases) {
    // Destroys the previous application before making a new one, so the two never coexist and each
    // case starts unterminated.
    application_ = nullptr;
    application_ = std::make_unique<TApplication>("ui_tests");
    c.before();
    // In the "before" cases the action is empty and simply fires once the dialog is shown, if it
    // shows at all.
    OnNextModal([&](QWidget*) { c.whileShown(); });
    EXPECT_EQ(ShowBounded(kDone, 10, 10), TModalResult::mrCancel) << c.name;
    EXPECT_TRUE(application_->Terminated()) << c.name;
  }
}

TEST_F(UiTest, ItIsPlacedAtThePointGivenOrCentredForANegativeCoordinate) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const struct {
    int x;
    int y;
  } points[] = {{30, 40}, {-1, 40}, {30, -120}, {screen.width() - 20, 50}};
  for (const auto& point : points) {
    QRect frame;
    OnNextModal([&](QWidget* modal) {
      frame = modal->frameGeometry();
      modal->close();
    });
    ShowBounded(kDone, point.x, point.y);
    // Both spaces use QRect's inclusive edges on each side, so a centred frame gives equal spaces,
    // up to one pixel of rounding.
    const int leftSpace = frame.left() - screen.left();
    const int rightSpace = screen.right() - frame.right();
    const int topSpace = frame.top() - screen.top();
    const int bottomSpace = screen.bottom() - frame.bottom();
    if (point.x < 0) {
      EXPECT_LE(std::abs(leftSpace - rightSpace), 1) << point.x << "," << point.y;
    } else {
      EXPECT_EQ(frame.left(), point.x) << point.x << "," << point.y;
    }
    if (point.y < 0) {
      EXPECT_LE(std::abs(topSpace - bottomSpace), 1) << point.x << "," << point.y;
    } else {
      EXPECT_EQ(frame.top(), point.y) << point.x << "," << point.y;
    }
  }
}

TEST_F(UiTest, CtrlCCopiesTheContentExactly) {
  QString copied;
  QString afterShiftCtrlC;
  OnNextModal([&](QWidget* modal) {
    // Seeds the clipboard with known text so that any copy made by Ctrl+Shift+C would show up.
    QGuiApplication::clipboard()->setText("before");
    QTest::keyClick(modal, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    afterShiftCtrlC = QGuiApplication::clipboard()->text();
    QTest::keyClick(modal, Qt::Key_C, Qt::ControlModifier);
    copied = QGuiApplication::clipboard()->text();
    modal->close();
  });
  ShowBounded(kDone, 10, 10);
  EXPECT_EQ(afterShiftCtrlC, "before");
  // The copied text has fixed rows of dashes around the caption, the message and the button label
  // (followed by three spaces), with CRLF line ends.
  EXPECT_EQ(copied.toStdString(),
            "---------------------------\r\n"
            "Information\r\n"
            "---------------------------\r\n"
            "Download er fuldført\r\n"
            "---------------------------\r\n"
            "OK   \r\n"
            "---------------------------\r\n");
}

TEST_F(UiTest, TheCursorIsDefaultWhileShownAndPutBackAfter) {
  const struct {
    const char* name;
    TCursor meanwhile;  // set while the dialog is shown; crDefault: left alone
    TCursor after;
  } cases[] = {
      {"left alone", TCursor::crDefault, TCursor::crHourGlass},
      {"changed meanwhile", TCursor::crArrow, TCursor::crDefault},
  };
  for (const auto& c : cases) {
    // The hourglass is set before showing, so the test can see whether it is suspended during the
    // dialog and restored afterwards.
    application_->SetCursor(TCursor::crHourGlass);
    TCursor whileShown = TCursor::crHourGlass;
    const QCursor* overrideWhileShown = nullptr;
    OnNextModal([&](QWidget* modal) {
      whileShown = application_->Cursor();
      overrideWhileShown = QGuiApplication::overrideCursor();
      if (c.meanwhile != TCursor::crDefault) application_->SetCursor(c.meanwhile);
      modal->close();
    });
    ShowBounded(kDone, 10, 10);
    EXPECT_EQ(whileShown, TCursor::crDefault) << c.name;
    EXPECT_EQ(overrideWhileShown, nullptr) << c.name;
    // Left alone, the hourglass comes back afterwards. If a cursor was set while the dialog was
    // shown, the hourglass is not restored and the cursor afterwards is crDefault.
    EXPECT_EQ(application_->Cursor(), c.after) << c.name;
    if (c.after == TCursor::crHourGlass) {
      // The hourglass corresponds to a Qt::WaitCursor override cursor on the whole application.
      ASSERT_NE(QGuiApplication::overrideCursor(), nullptr) << c.name;
      EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor) << c.name;
    } else {
      EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << c.name;
    }
  }
}

// The main window shows the dialog for the update run: owned by it, at the
// point asked, taking the main window's input while shown and giving its
// focus back after.
TEST_F(UiTest, TheMainWindowShowsItModallyAndGetsItsFocusBack) {
  TMainForm* form = application_->CreateForm<TMainForm>();
  form->show();
  // The window must be active before FocusAfbryd, so that the later return of focus can be
  // observed.
  QApplication::setActiveWindow(form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  form->FocusAfbryd();
  const QPoint corner(form->WindowLeft() + 100, form->WindowTop() + 120);
  // WindowLeft/WindowTop are the frame's top-left corner, the same point the dialog's frame is
  // expected at.
  EXPECT_EQ(QPoint(form->WindowLeft(), form->WindowTop()), form->frameGeometry().topLeft());

  QWidget* owner = nullptr;
  QPoint position;
  OnNextModal([&](QWidget* modal) {
    owner = modal->parentWidget();
    position = modal->frameGeometry().topLeft();
    // A click on Afbryd and the close key reach the main window through the
    // window system only while no dialog is shown.
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, form->Afbryd->mapTo(form, QPoint(5, 5)));
    QTest::keyClick(form->windowHandle(), Qt::Key_F4, Qt::AltModifier);
    // Takes any posted quit request now, so that a leaked close would show up as termination.
    application_->ProcessMessages();
    QTest::keyClick(modal, Qt::Key_Return);
  });
  {
    // The bound is scoped to the call alone, so its check runs right after the dialog returns.
    const TDialogBound bound;
    form->ShowInformation(kDone, corner.x(), corner.y());
  }
  EXPECT_EQ(owner, form);
  EXPECT_EQ(position, corner);
  EXPECT_FALSE(application_->Terminated());
  // The platform hands the activation back as a message of its own.
  EXPECT_TRUE(QTest::qWaitFor([form] { return QApplication::focusWidget() == form->Afbryd; }, 5000));
}

}  // namespace
