#include "ui/main_form.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QScreen>

#include "app/download_client.h"
#include "app/proxy_settings.h"
#include "app/settings.h"
#include "ui/application.h"
#include "ui/icon.h"
#include "ui/information_dialog.h"
#include "ui/main_form_layout.h"

namespace {

namespace layout = main_form_layout;

int MulDiv(int value, int numerator, int denominator) {
  return static_cast<int>((static_cast<long long>(value) * numerator * 2 + denominator) / (denominator * 2));
}

QFont FontOf(const TFontDesign& design, int pixelHeight) {
  QFont font(layout::kFontFamily);
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelHeight);
  font.setBold(design.Bold);
  return font;
}

QColor ColourOf(const TColour& colour) { return QColor(colour.Red, colour.Green, colour.Blue); }

void SetTextColour(QWidget* widget, const TColour& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, ColourOf(colour));
  palette.setColor(QPalette::ButtonText, ColourOf(colour));
  widget->setPalette(palette);
}

// The layout is given for 96 dots per inch. Fonts follow the display's
// resolution; when the window font's height then differs from its height
// at 96 dots per inch, every position and size follows in that ratio.
// (The reference is the stand-in font's own height: it has less leading
// than the design font, which alone is no reason to scale.)
class TLayoutScale {
 public:
  explicit TLayoutScale(const QWidget& window) {
    const QScreen* screen = window.screen();
    dotsPerInch_ = screen != nullptr ? static_cast<int>(screen->logicalDotsPerInchY() + 0.5) : 96;
    numerator_ = QFontMetrics(Font(layout::kWindowFont)).height();
    denominator_ = QFontMetrics(FontOf(layout::kWindowFont, layout::kWindowFont.PixelHeight)).height();
  }

  QFont Font(const TFontDesign& design) const {
    return FontOf(design, MulDiv(design.PixelHeight, dotsPerInch_, 96));
  }
  int operator()(int length) const { return MulDiv(length, numerator_, denominator_); }
  TBounds operator()(const TBounds& bounds) const {
    return {(*this)(bounds.Left), (*this)(bounds.Top), (*this)(bounds.Width), (*this)(bounds.Height)};
  }

 private:
  int dotsPerInch_ = 96;
  int numerator_ = 1;
  int denominator_ = 1;
};

}  // namespace

TMainForm::TMainForm()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
  BuildLayout();
  // The framework reports a failure of the creation handler and goes on
  // creating the window.
  try {
    FormCreate();
  } catch (const std::exception& failure) {
    Application->HandleException(failure);
  }
}

TMainForm::~TMainForm() {
  // The pump goes before the client it serves.
  HTTP->SetAntiFreeze(nullptr);
}

void TMainForm::BuildLayout() {
  const TLayoutScale scale(*this);
  setWindowTitle(layout::kCaption);
  setWindowIcon(ProgramIcon());
  setFont(scale.Font(layout::kWindowFont));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Button));
  palette.setColor(QPalette::WindowText, ColourOf(layout::kWindowText));
  setPalette(palette);
  setFixedSize(scale(layout::kClientWidth), scale(layout::kClientHeight));

  Panel1 = new TPanel(this);
  Panel1->BevelInner = TBevelCut::bvLowered;
  PlaceControl(Panel1, scale(layout::kPanel1));

  Panel2 = new TPanel(Panel1);
  Panel2->BevelInner = TBevelCut::bvLowered;
  Panel2->setFont(scale.Font(layout::kInformationFont));
  SetTextColour(Panel2, layout::kInformationFont.Colour);
  PlaceControl(Panel2, scale(layout::kPanel2));

  Label1 = new TLabel(Panel2);
  PlaceControl(Label1, scale(layout::kLabel1));
  Label1->SetCaption(layout::kLabel1Text);

  OK = new TBitBtn(Panel1);
  OK->setText(layout::kOKCaption);
  PlaceControl(OK, scale(layout::kOK));
  connect(OK, &QPushButton::clicked, this, [this] { OKClick(); });

  Afbryd = new TBitBtn(Panel1);
  Afbryd->setText(layout::kAfbrydCaption);
  PlaceControl(Afbryd, scale(layout::kAfbryd));
  connect(Afbryd, &QPushButton::clicked, this, [this] { AfbrydClick(); });

  PStatus = new TPanel(Panel1);
  PStatus->SoftFrame = true;
  PStatus->Alignment = TAlignment::taLeftJustify;
  PStatus->AccessibleRole = QAccessible::StatusBar;
  PStatus->setFont(scale.Font(layout::kStatusFont));
  SetTextColour(PStatus, layout::kStatusFont.Colour);
  PlaceControl(PStatus, scale(layout::kPStatus));

  PBar = new TProgressBar(PStatus);
  PBar->setAccessibleName(QString::fromUtf8(layout::kPBarName));
  PlaceControl(PBar, scale(layout::kPBar));

  HTTP = std::make_unique<TKvHTTP>();
  ConfigureDownloadClient(*HTTP);
  HTTP->OnWorkBegin = [this](TKvComponent* sender, TWorkMode mode, std::int64_t total) {
    FTPWorkBegin(sender, mode, total);
  };
  HTTP->OnWork = [this](TKvComponent* sender, TWorkMode mode, std::int64_t count) {
    FTPWork(sender, mode, count);
  };
  // The client's waits hand the window its messages, and a download ends
  // at once when the user closes the window.
  downloadPump_ = std::make_unique<TDownloadPump>(*this);
  HTTP->SetAntiFreeze(downloadPump_.get());
  updateRun_ = std::make_unique<TUpdateRun>(*this, *HTTP);

  for (TLabel** notice : {&Label2, &Label3}) {
    *notice = new TLabel(Panel2);
    (*notice)->setFont(scale.Font(layout::kNoticeFont));
    SetTextColour(*notice, layout::kNoticeFont.Colour);
    (*notice)->hide();
  }
  PlaceControl(Label2, scale(layout::kLabel2));
  Label2->SetCaption(layout::kLabel2Text);
  PlaceControl(Label3, scale(layout::kLabel3));
  Label3->SetCaption(layout::kLabel3Text);

  // Only the two buttons are tab stops; the Start button has the focus
  // when the window first becomes active.
  setTabOrder(OK, Afbryd);
  OK->setFocus(Qt::OtherFocusReason);
}

void TMainForm::FormCreate() {
  programPath_ = ReadProgramPath();
  programFolder_ = ProgramFolderOf(programPath_);
  baseAddress_ = DownloadBaseAddress();
  // The user's proxy, for downloads from the base address's server.
  ConfigureProxy(*HTTP, baseAddress_);
  PBar->SetPosition(0);
}

void TMainForm::FormClose(TCloseAction& action) { action = TCloseAction::caFree; }

void TMainForm::AfbrydClick() { close(); }

void TMainForm::OKClick() { updateRun_->OKClick(programFolder_, baseAddress_); }

void TMainForm::closeEvent(QCloseEvent* event) {
  // Closing the main window neither frees nor hides it: it asks the
  // application to end, and the message loop ends when it takes that.
  TCloseAction action = TCloseAction::caHide;
  FormClose(action);
  if (action != TCloseAction::caNone) Application->Terminate();
  event->ignore();
}

void TMainForm::keyPressEvent(QKeyEvent* event) {
  // The platform's close key, for desktops without a window manager to
  // provide it.
  if (event->key() == Qt::Key_F4 && event->modifiers() == Qt::AltModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TMainForm::FTPWorkBegin(TKvComponent*, TWorkMode, std::int64_t AWorkCountMax) {
  SetProgressMax(static_cast<std::int32_t>(AWorkCountMax));
  SetProgressPosition(0);
  PumpMessages();
}

void TMainForm::FTPWork(TKvComponent*, TWorkMode, std::int64_t AWorkCount) {
  SetProgressPosition(static_cast<std::int32_t>(AWorkCount));
  PumpMessages();
}

void TMainForm::SetStatusText(const std::string& text) { PStatus->SetCaption(text); }

void TMainForm::ShowNotice(bool visible) {
  Label2->setVisible(visible);
  Label3->setVisible(visible);
}

void TMainForm::SetProgressMax(std::int32_t maximum) { PBar->SetMax(maximum); }

void TMainForm::SetProgressPosition(std::int32_t position) { PBar->SetPosition(position); }

std::int32_t TMainForm::ProgressMax() const { return PBar->Max(); }

void TMainForm::SetCursor(TCursor cursor) { Application->SetCursor(cursor); }

void TMainForm::PumpMessages() { Application->ProcessMessages(); }

bool TMainForm::EndRequested() const { return Application->Terminated(); }

void TMainForm::FocusAfbryd() {
  activateWindow();
  Afbryd->setFocus(Qt::OtherFocusReason);
}

void TMainForm::ShowInformation(const std::string& text, int x, int y) { ::ShowInformation(text, x, y); }

int TMainForm::WindowLeft() const { return frameGeometry().left(); }

int TMainForm::WindowTop() const { return frameGeometry().top(); }
