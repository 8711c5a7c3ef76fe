/*
 * Tests the updater's main window: its fixed geometry, texts, fonts and colours, the tab order,
 * and the progress bar driven by work notifications. It also covers the status strip and notice
 * labels, the program-wide cursor, closing behaviour, the update run started by Start, the
 * settings read from the test prefix's user hive, and the error box for failures no handler
 * catches. Most tests use the fixture's form_. Tests that need a hive or a server in place before
 * construction build their own TMainForm after preparing prefix_ and KORVEL_BASE_ADDRESS. Modal
 * boxes are answered through OnNextModal, which is registered before the call that blocks.
 */
#include "ui/main_form.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <filesystem>
#include <fstream>

#include "rtl/exception.h"
#include "tests/fixtures/failures.h"
#include "tests/fixtures/loopback_server.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/ui/ui_test.h"

namespace {

class MainFormTest : public UiTest {
 protected:
  // Focus and visibility checks need the window shown and active first; the ASSERT ends the test
  // if activation fails.
  void Show() {
    form_->show();
    QApplication::setActiveWindow(form_);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_));
  }

  // Member initialisers run after the UiTest base constructor, so application_ already exists
  // here.
  TMainForm* form_ = application_->CreateForm<TMainForm>();
};

// Gives a control's position relative to its top-level window, however deeply it is nested in
// panels.
QPoint InWindow(const QWidget* control) { return control->mapTo(control->window(), QPoint(0, 0)); }

QColor TextColour(const QWidget* control) { return control->palette().color(QPalette::WindowText); }

TEST_F(MainFormTest, WindowHasItsCaptionSizeFrameAndIcon) {
  EXPECT_EQ(form_->windowTitle(), "  KORVEL-35 Plexaro");
  // A fixed 378x208 client size; equal minimum and maximum sizes make it unresizable.
  EXPECT_EQ(form_->size(), QSize(378, 208));
  EXPECT_EQ(form_->minimumSize(), form_->maximumSize());
  const Qt::WindowFlags flags = form_->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  const QList<QSize> iconSizes = form_->windowIcon().availableSizes();
  EXPECT_TRUE(iconSizes.contains(QSize(16, 16)));
  EXPECT_TRUE(iconSizes.contains(QSize(32, 32)));
  // The window background takes the application's button colour rather than its window colour.
  EXPECT_EQ(form_->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
}

TEST_F(MainFormTest, ControlsSitWhereTheLayoutPutsThem) {
  struct {
    const char* name;
    const QWidget* control;
    QPoint position;  // in the window's client area
    QSize size;
  } const cases[] = {
      {"Panel1", form_->Panel1, {0, 0}, {378, 208}},
      {"Panel2", form_->Panel2, {13, 13}, {348, 60}},
      {"OK", form_->OK, {13 + 244, 91}, {60, 20}},
      {"Afbryd", form_->Afbryd, {255, 139}, {61, 20}},
      {"PStatus", form_->PStatus, {1, 186}, {376, 21}},
      // Inside the status strip's two-pixel frame.
      {"PBar", form_->PBar, {1 + 2 + 208, 186 + 2 + 2}, {157, 12}},
      {"Label1", form_->Label1, {13 + 7, 13 + 7}, {}},
      {"Label2", form_->Label2, {13 + 7, 13 + 23}, {}},
      {"Label3", form_->Label3, {13 + 7, 13 + 39}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InWindow(c.control), c.position) << c.name;
    // The label rows leave size as an invalid QSize, so only their positions are checked; their
    // sizes come from their font just below.
    if (c.size.isValid()) {
      EXPECT_EQ(c.control->size(), c.size) << c.name;
    }
  }
  // Labels size themselves to their text in their font.
  for (const QLabel* label :
       {static_cast<const QLabel*>(form_->Label1), static_cast<const QLabel*>(form_->Label2),
        static_cast<const QLabel*>(form_->Label3)}) {
    const QFontMetrics metrics(label->font());
    // Each label is exactly its text's advance wide and one font height tall, with no padding.
    EXPECT_EQ(label->size(), QSize(metrics.horizontalAdvance(label->text()), metrics.height()))
        << label->text().toStdString();
  }
}

TEST_F(MainFormTest, TextsFontsAndColours) {
  EXPECT_EQ(form_->Label1->text(), "Plexaro35 downloades fra www.korvel.dk");
  EXPECT_EQ(form_->Label2->text(), QString::fromUtf8("Flyt følgende objekt til KORVEL programmappen:"));
  EXPECT_EQ(form_->Label3->text(), "           Plexaro35.exe");
  EXPECT_EQ(form_->OK->text(), "Start");
  EXPECT_EQ(form_->Afbryd->text(), "Afbryd");
  // The status strip starts with an empty caption.
  EXPECT_EQ(form_->PStatus->Caption(), "");

  const QColor navy(0, 0, 128);
  const QColor purple(128, 0, 128);
  struct {
    const char* name;
    const QWidget* control;
    int pixelSize;
    bool bold;
    QColor colour;
  } const cases[] = {
      {"window", form_, 11, false, Qt::black},     {"OK", form_->OK, 11, false, Qt::black},
      {"Label1", form_->Label1, 12, true, navy},   {"Label2", form_->Label2, 12, true, purple},
      {"Label3", form_->Label3, 12, true, purple}, {"PStatus", form_->PStatus, 11, true, navy},
  };
  for (const auto& c : cases) {
    // The fonts must be set in pixels; a font set in points reports -1 for pixelSize().
    EXPECT_EQ(c.control->font().pixelSize(), c.pixelSize) << c.name;
    EXPECT_EQ(c.control->font().bold(), c.bold) << c.name;
    EXPECT_EQ(TextColour(c.control), c.colour) << c.name;
  }
}

TEST_F(MainFormTest, StartsIdle) {
  Show();
  // The notice labels start hidden, the bar runs 0..100 at 0, focus is on Start, and no override
  // cursor is set.
  EXPECT_FALSE(form_->Label2->isVisible());
  EXPECT_FALSE(form_->Label3->isVisible());
  EXPECT_TRUE(form_->Label1->isVisible());
  EXPECT_EQ(form_->PBar->Min(), 0);
  EXPECT_EQ(form_->PBar->Max(), 100);
  EXPECT_EQ(form_->PBar->Position(), 0);
  EXPECT_EQ(QApplication::focusWidget(), form_->OK);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(MainFormTest, OnlyTheTwoButtonsTakeTheFocusWithTab) {
  Show();
  // Tab alternates between Afbryd and Start, and Backtab steps back; the labels and panels never
  // take focus.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), form_->Afbryd);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), form_->OK);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), form_->Afbryd);
}

TEST_F(MainFormTest, ProgressFollowsTheWorkNotifications) {
  // One notification and the bar state it should leave: begin sets the maximum to the count and
  // the position to 0, and work sets the position to the count.
  struct Step {
    bool begin;
    TWorkMode mode;
    std::int64_t count;
    std::int32_t maximum;
    std::int32_t position;
  };
  struct {
    const char* name;
    std::vector<Step> steps;
  } const cases[] = {
      {"KnownTotal",
       {{true, TWorkMode::wmRead, 5000, 5000, 0},
        {false, TWorkMode::wmRead, 1024, 5000, 1024},
        {false, TWorkMode::wmRead, 2048, 5000, 2048},
        {false, TWorkMode::wmRead, 5000, 5000, 5000}}},
      {"UnknownTotalHoldsEveryPositionAtZero",
       {{true, TWorkMode::wmRead, 0, 0, 0}, {false, TWorkMode::wmRead, 32768, 0, 0}}},
      {"SecondBeginResets",
       {{true, TWorkMode::wmRead, 100, 100, 0},
        {false, TWorkMode::wmRead, 60, 100, 60},
        {true, TWorkMode::wmRead, 300, 300, 0}}},
      {"WritingMovesTheSameBar",
       {{true, TWorkMode::wmWrite, 200, 200, 0}, {false, TWorkMode::wmWrite, 150, 200, 150}}},
      {"BeyondTheRangeShowsItsEnd",
       {{true, TWorkMode::wmRead, 10, 10, 0}, {false, TWorkMode::wmRead, 20, 10, 10}}},
      {"LowThirtyTwoBitsOfAHugeTotal",
       {{true, TWorkMode::wmRead, (std::int64_t{1} << 32) + 7, 7, 0},
        {false, TWorkMode::wmRead, (std::int64_t{1} << 32) + 5, 7, 5}}},
  };
  // form_ is shared across cases; every case begins with a begin step, so none depends on the
  // state the previous case left.
  for (const auto& c : cases) {
    for (const Step& step : c.steps) {
      if (step.begin) {
        // A count of (1<<32)+7 keeps only its low 32 bits, giving a maximum of 7; a work count of
        // (1<<32)+5 gives position 5. A count of 20 against a maximum of 10 shows 10.
        form_->FTPWorkBegin(nullptr, step.mode, step.count);
      } else {
        form_->FTPWork(nullptr, step.mode, step.count);
      }
      EXPECT_EQ(form_->PBar->Max(), step.maximum) << c.name;
      EXPECT_EQ(form_->PBar->Position(), step.position) << c.name;
    }
  }
}

TEST_F(MainFormTest, TheWindowsClientDrivesTheBar) {
  // The same bar responds to the HTTP client's notifications; the closing NotifyWorkEnd ends the
  // work.
  ASSERT_NE(form_->HTTP, nullptr);
  EXPECT_EQ(form_->HTTP->Request().UserAgent, "Mozilla/3.0 (compatible; KORVEL Updater)");
  form_->HTTP->NotifyWorkBegin(TWorkMode::wmRead, 5000);
  form_->HTTP->NotifyWork(TWorkMode::wmRead, 2048);
  EXPECT_EQ(form_->PBar->Max(), 5000);
  EXPECT_EQ(form_->PBar->Position(), 2048);
  form_->HTTP->NotifyWorkEnd(TWorkMode::wmRead);
}

TEST_F(MainFormTest, ANegativeMaximumIsRefusedAndChangesNothing) {
  form_->FTPWorkBegin(nullptr, TWorkMode::wmRead, 5000);
  form_->FTPWork(nullptr, TWorkMode::wmRead, 1024);
  // 3 GiB reads as negative.
  ExpectFailure<EInvalidOperation>(
      [&] { form_->FTPWorkBegin(nullptr, TWorkMode::wmRead, std::int64_t{3} << 30); },
      "TProgressBar egenskab uden for område");
  // After the refusal, both the earlier maximum and the position are unchanged.
  EXPECT_EQ(form_->PBar->Max(), 5000);
  EXPECT_EQ(form_->PBar->Position(), 1024);
}

// The value drawn may lag behind the position by less than one pixel of
// the bar, and not at all at its ends.
TEST_F(MainFormTest, TheBarDrawsEveryWholePixelAndItsEndsAtOnce) {
  Show();
  // The same bar seen as its QProgressBar base: value() is what it paints, which may differ from
  // Position().
  const QProgressBar* drawn = form_->PBar;
  // A step of 1024 is about a tenth of a pixel; neither end lies on a step.
  constexpr std::int32_t kMaximum = 157 * 1024 * 10 + 500;
  // Values per pixel, plus one: 157*10240+500 = 1608180, and 1608180/157 = 10243, so pixel =
  // 10244.
  const std::int64_t pixel = kMaximum / form_->PBar->width() + 1;
  form_->SetProgressMax(kMaximum);
  for (std::int32_t position = 1024; position < kMaximum; position += 1024) {
    form_->SetProgressPosition(position);
    // ASSERT stops at the first lagging step, so a failure reports a single position rather than
    // about 1500 of them.
    ASSERT_LT(std::abs(drawn->value() - position), pixel) << position;
  }
  // The maximum itself must be drawn exactly, though it is not a multiple of 1024.
  form_->SetProgressPosition(kMaximum);
  EXPECT_EQ(drawn->value(), kMaximum);
  // Walks back down from just below the maximum, so that 0 is reached from a drawn, non-zero
  // value.
  for (std::int32_t position = kMaximum - 100; position > 0; position -= 1024) {
    form_->SetProgressPosition(position);
  }
  form_->SetProgressPosition(0);
  EXPECT_EQ(drawn->value(), 0);
}

TEST_F(MainFormTest, StatusTextAndNotice) {
  Show();
  form_->SetStatusText(" 1. Download af Plexaro35");
  EXPECT_EQ(form_->PStatus->Caption(), " 1. Download af Plexaro35");
  // ShowNotice shows and hides Label2 and Label3 together.
  form_->ShowNotice(true);
  EXPECT_TRUE(form_->Label2->isVisible());
  EXPECT_TRUE(form_->Label3->isVisible());
  form_->ShowNotice(false);
  EXPECT_FALSE(form_->Label2->isVisible() || form_->Label3->isVisible());
}

TEST_F(MainFormTest, TheProgramWideCursorCoversEveryWindow) {
  // The form's cursor is an application-wide override, and crDefault removes it entirely.
  form_->SetCursor(TCursor::crHourGlass);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  form_->SetCursor(TCursor::crArrow);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
  form_->SetCursor(TCursor::crDefault);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(application_->Cursor(), TCursor::crDefault);
}

TEST_F(MainFormTest, FocusAfbryd) {
  Show();
  form_->FocusAfbryd();
  EXPECT_EQ(QApplication::focusWidget(), form_->Afbryd);
}

// Every way of closing the window asks the application to end; the quit
// request is taken by the next message handling, and the window stays.
TEST_F(MainFormTest, ClosingPostsTheQuitRequest) {
  // Four ways to close: the close box, a click on Afbryd, Alt+F4, and Enter on a focused Afbryd.
  const std::vector<std::pair<const char*, std::function<void()>>> ways = {
      {"close box", [&] { form_->close(); }},
      {"Afbryd clicked", [&] { QTest::mouseClick(form_->Afbryd, Qt::LeftButton); }},
      {"close key", [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4, Qt::AltModifier); }},
      {"Enter on a focused Afbryd",
       [&] {
         form_->FocusAfbryd();
         QTest::keyClick(form_->Afbryd, Qt::Key_Return);
       }},
  };
  for (const auto& [name, close] : ways) {
    // Each way gets a fresh application and form, so an earlier termination cannot satisfy a later
    // check.
    application_ = nullptr;
    application_ = std::make_unique<TApplication>("ui_tests");
    // form_ is re-pointed at a form from the new application, so the loop never uses the form made
    // with the old one.
    form_ = application_->CreateForm<TMainForm>();
    Show();
    close();
    // Closing only posts the quit request; it takes effect at the next ProcessMessages.
    EXPECT_FALSE(application_->Terminated()) << name;
    application_->ProcessMessages();
    EXPECT_TRUE(application_->Terminated()) << name;
    // The window stays visible after the quit is taken.
    EXPECT_TRUE(form_->isVisible()) << name;
  }
}

TEST_F(MainFormTest, EnterOnStartRunsTheUpdateAndDoesNotClose) {
  Show();
  // The fixture's base address points at a closed port, so the run fails with the
  // interrupted-connection text.
  QTest::keyClick(form_->OK, Qt::Key_Return);
  // Takes any posted quit request, to prove the update does not end the program.
  application_->ProcessMessages();
  EXPECT_FALSE(application_->Terminated());
  EXPECT_EQ(form_->PStatus->Caption(), "Downloadforbindelsen er afbrudt");
  // After the run, focus moves to Afbryd.
  EXPECT_EQ(QApplication::focusWidget(), form_->Afbryd);
  EXPECT_FALSE(form_->UpdateRun().InProgress());
}

// Closing the window while the download waits gives the download up: the
// run ends as a failed download, nothing is saved or installed, and the
// program can end.
TEST_F(MainFormTest, ClosingDuringTheDownloadGivesItUp) {
  // The hive value names C:\KORVEL\Korvel35.exe; its backslashes are doubled once for the hive
  // text and again for C++.
  prefix_.WriteUserHive(ProgramSettingSection("\"C:\\\\KORVEL\\\\Korvel35.exe\""));
  std::filesystem::create_directories(prefix_.DriveC() / "KORVEL");
  // An existing program file is written so the test can show it is left untouched.
  std::ofstream(prefix_.DriveC() / "KORVEL" / "Plexaro35.exe") << "old";
  const TWorkingFolder work;
  // A server that answers late: the download waits for it.
  TLoopbackServer server(
      {{TServerStep::ReadRequest(), TServerStep::Pause(1000),
        TServerStep::Send("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nMZ!"), TServerStep::AwaitClose()}});
  // Set before the form is constructed, since the base address is read at creation, as
  // CreationReadsTheSettings shows.
  setenv("KORVEL_BASE_ADDRESS", (LoopbackUrl(server.Port(), "/Downloads/")).c_str(), 1);
  TMainForm form;
  form.show();
  // This zero-delay timer can fire only once OKClick spins the event loop, which happens while the
  // download waits through the server's 1000 ms pause.
  QTimer::singleShot(0, &form, [&form] { form.close(); });
  // OKClick does not return until the run is over.
  form.OKClick();
  EXPECT_TRUE(application_->Terminated());
  EXPECT_EQ(form.PStatus->Caption(), "Downloadforbindelsen er afbrudt");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // Plexaro35.exe still holds "old", and the working folder is left empty.
  EXPECT_EQ(ReadWholeFile(prefix_.DriveC() / "KORVEL" / "Plexaro35.exe"), "old");
  EXPECT_TRUE(std::filesystem::is_empty(work.Path()));
}

// The copy takes no messages: a close asked for once the download is over
// is taken afterwards, the run goes on to its end, and its dialog closes
// by itself.
TEST_F(MainFormTest, ClosingAfterTheDownloadLetsTheRunFinish) {
  prefix_.WriteUserHive(ProgramSettingSection("\"C:\\\\KORVEL\\\\Korvel35.exe\""));
  std::filesystem::create_directories(prefix_.DriveC() / "KORVEL");
  const TWorkingFolder work;
  TLoopbackServer server(
      {{TServerStep::ReadRequest(), TServerStep::Send("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nMZ!"),
        TServerStep::AwaitClose()}});
  setenv("KORVEL_BASE_ADDRESS", (LoopbackUrl(server.Port(), "/Downloads/")).c_str(), 1);
  TMainForm form;
  form.show();
  // Schedules the close for the first event-loop pass after the download reports its end, so the
  // close is taken only once the copy is done.
  form.HTTP->OnWorkEnd = [&form](TKvComponent*, TWorkMode) {
    QTimer::singleShot(0, &form, [&form] { form.close(); });
  };
  form.OKClick();
  EXPECT_TRUE(application_->Terminated());
  // The run reaches its final step even though a close was asked, and the downloaded bytes replace
  // the program file.
  EXPECT_EQ(form.PStatus->Caption(), " 3. Download er fuldført");
  // The closing information dialog ends on its own because the application is terminating, leaving
  // no modal window.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(ReadWholeFile(prefix_.DriveC() / "KORVEL" / "Plexaro35.exe"), "MZ!");
}

TEST_F(MainFormTest, CreationReadsTheSettings) {
  // form_ is built before any hive is written, so the path and folder are empty.
  EXPECT_EQ(form_->ProgramPath(), "");
  EXPECT_EQ(form_->ProgramFolder(), "");
  EXPECT_EQ(form_->BaseAddress(), DownloadBaseAddress());

  prefix_.WriteUserHive(ProgramSettingSection("\"C:\\\\Apps\\\\Prog\\\\prog.exe\""));
  TMainForm form;
  // The quotes are stripped from the stored value, and the folder keeps its trailing backslash.
  EXPECT_EQ(form.ProgramPath(), "C:\\Apps\\Prog\\prog.exe");
  EXPECT_EQ(form.ProgramFolder(), "C:\\Apps\\Prog\\");
  EXPECT_EQ(form.BaseAddress(), DownloadBaseAddress());
}

TEST_F(MainFormTest, AValueOfAnotherTypeShowsTheErrorBoxAndLeavesTheSettingsEmpty) {
  // A dword where a string is expected.
  prefix_.WriteUserHive(ProgramSettingSection("dword:00000001"));
  QString caption;
  QString text;
  // The error box is shown modally from the constructor, so it is answered here before TMainForm
  // construction returns.
  OnNextModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    caption = box->windowTitle();
    text = box->text();
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    box->accept();
  });
  TMainForm form;
  EXPECT_EQ(caption, "KORVEL programkoder");
  EXPECT_EQ(text, "Invalid data type for 'Navn'");
  EXPECT_EQ(form.ProgramPath(), "");
  EXPECT_EQ(form.ProgramFolder(), "");
  // All three settings stay empty, including the base address.
  EXPECT_EQ(form.BaseAddress(), "");
}

TEST_F(MainFormTest, AFailureNoHandlerCatchesIsShownAndTheProgramGoesOn) {
  Show();
  // An exception thrown from a click handler must reach the application's catch-all.
  QObject::connect(form_->OK, &QPushButton::clicked, [] { throw EInOutError("I/O error 112", 112); });
  QString text;
  OnNextModal([&](QWidget* modal) {
    text = qobject_cast<QMessageBox*>(modal)->text();
    qobject_cast<QMessageBox*>(modal)->accept();
  });
  QTest::mouseClick(form_->OK, Qt::LeftButton);
  // The shown text is the exception message with a full stop added, and the program keeps running.
  EXPECT_EQ(text, "I/O error 112.");
  EXPECT_TRUE(form_->isVisible());
  EXPECT_FALSE(application_->Terminated());
}

TEST(ErrorBox, AddsAFullStopOnlyAfterCodesAboveIt) {
  struct {
    const char* message;
    const char* text;
  } const cases[] = {
      {"Invalid data type for 'Navn'", "Invalid data type for 'Navn'"},
      {"Connection refused", "Connection refused."},
      {"Done.", "Done."},
      {"Really!", "Really!"},
      {"Port 80", "Port 80."},
      {"(x)", "(x)"},
      {"Slut på /", "Slut på /."},
      {"Fejl ø", "Fejl ø."},
      {"", ""},
  };
  // A full stop is added only when the last character's code is above '.' (0x2E). 'd', '0' (0x30),
  // '/' (0x2F) and 'ø' qualify; an apostrophe (0x27), '.', '!' and ')' do not; an empty message
  // stays empty.
  for (const auto& c : cases) EXPECT_EQ(ErrorBoxText(c.message), c.text) << c.message;
}

}  // namespace
