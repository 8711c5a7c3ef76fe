#include "ui/information_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>

#include "ui/application.h"

namespace {

constexpr int kIconSize = 32;
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextExpandTabs;
constexpr const char* kCaption = "Information";
constexpr const char* kOKCaption = "OK";

// `count` dialog units of `base`/`divisor` pixels each, rounded to the
// nearest pixel (halves away from zero).
int DialogUnits(int count, int base, int divisor) { return (count * base * 2 + divisor) / (divisor * 2); }

QRect ScreenRect() { return QGuiApplication::primaryScreen()->geometry(); }

// Draws its text with the flags it was measured with, so it wraps where the
// layout expected.
class TMessageText : public QLabel {
 public:
  explicit TMessageText(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), kTextFlags, text());
  }
};

}  // namespace

TMessageForm::TMessageForm(const std::string& text, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      text_(text) {
  setWindowTitle(kCaption);
  // A dialog frame has no icon; without a picture of its own the desktop
  // would show the program's.
  QPixmap noIcon(16, 16);
  noIcon.fill(Qt::transparent);
  setWindowIcon(QIcon(noIcon));
  setFont(QApplication::font("QMessageBox"));

  const QFontMetrics metrics(font());
  const int averageWidth =
      metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52;
  const int characterHeight = metrics.height();
  const auto horizontal = [averageWidth](int units) { return DialogUnits(units, averageWidth, 4); };
  const auto vertical = [characterHeight](int units) { return DialogUnits(units, characterHeight, 8); };
  const int horizontalMargin = horizontal(8);
  const int verticalMargin = vertical(8);
  const int horizontalSpacing = horizontal(10);
  const int verticalSpacing = vertical(10);
  const int buttonWidth = std::max(horizontal(50), metrics.horizontalAdvance(kOKCaption) + 8);
  const int buttonHeight = vertical(14);

  const QString message = QString::fromStdString(text);
  const QRect textBounds =
      metrics.boundingRect(QRect(0, 0, ScreenRect().width() / 2, 0), kTextFlags, message);
  const int iconTextWidth = textBounds.width() + horizontalSpacing + kIconSize;
  const int iconTextHeight = std::max(textBounds.height(), kIconSize);
  const int clientWidth = std::max(iconTextWidth, buttonWidth) + 2 * horizontalMargin;
  const int clientHeight = iconTextHeight + buttonHeight + verticalSpacing + 2 * verticalMargin;
  setFixedSize(clientWidth, clientHeight);

  Image = new QLabel(this);
  Image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(kIconSize, kIconSize));
  Image->setGeometry(horizontalMargin, verticalMargin, kIconSize, kIconSize);
  // What the icon says, for a screen reader.
  Image->setAccessibleName(kCaption);

  Message = new TMessageText(this);
  Message->setText(message);
  Message->setGeometry(horizontalMargin + kIconSize + horizontalSpacing, verticalMargin, textBounds.width(),
                       textBounds.height());

  OK = new QPushButton(kOKCaption, this);
  OK->setDefault(true);
  OK->setGeometry((clientWidth - buttonWidth) / 2, iconTextHeight + verticalMargin + verticalSpacing,
                  buttonWidth, buttonHeight);
  connect(OK, &QPushButton::clicked, this, [this] { modalResult_ = TModalResult::mrOk; });
}

void TMessageForm::PlaceAt(int x, int y) {
  // The frame's size is known once the platform's window exists.
  winId();
  const QRect screen = ScreenRect();
  const QRect frame = frameGeometry();
  if (x < 0) x = screen.left() + (screen.width() - frame.width()) / 2;
  if (y < 0) y = screen.top() + (screen.height() - frame.height()) / 2;
  move(x, y);
}

TModalResult TMessageForm::ShowModal() {
  const TCursor savedCursor = Application->Cursor();
  Application->SetCursor(TCursor::crDefault);
  const QPointer<QWidget> activeWindow = QApplication::activeWindow();
  setWindowModality(Qt::ApplicationModal);
  modalResult_ = TModalResult::mrNone;
  show();

  // The loop also ends when the application has been asked to end, so a
  // run that goes on after the main window was closed is never held here.
  while (modalResult_ == TModalResult::mrNone) {
    if (Application->Terminated()) {
      modalResult_ = TModalResult::mrCancel;
      break;
    }
    Application->HandleMessage();
  }

  hide();
  if (activeWindow) activeWindow->activateWindow();
  Application->SetCursor(Application->Cursor() == TCursor::crDefault ? savedCursor : TCursor::crDefault);
  return modalResult_;
}

void TMessageForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_C && event->modifiers() == Qt::ControlModifier) {
    QApplication::beep();
    QGuiApplication::clipboard()->setText(ContentText());
    return;
  }
  // OK is the cancel button too: Escape closes with its result.
  if (event->matches(QKeySequence::Cancel)) {
    OK->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TMessageForm::closeEvent(QCloseEvent* event) {
  // The close box cancels; the modal loop hides the dialog.
  if (modalResult_ == TModalResult::mrNone) modalResult_ = TModalResult::mrCancel;
  event->ignore();
}

QString TMessageForm::ContentText() const {
  const QString dividingLine = QString(27, u'-') + "\r\n";
  return dividingLine + windowTitle() + "\r\n" + dividingLine + QString::fromStdString(text_) + "\r\n" +
         dividingLine + OK->text().remove(u'&') + "   \r\n" + dividingLine;
}

TModalResult ShowInformation(const std::string& text, int x, int y) {
  QWidget* owner = QApplication::activeWindow();
  if (owner == nullptr) owner = Application->MainForm();
  TMessageForm form(text, owner);
  form.PlaceAt(x, y);
  return form.ShowModal();
}
