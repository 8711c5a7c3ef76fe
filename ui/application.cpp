#include "ui/application.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMessageBox>
#include <QStyleFactory>
#include <QWidget>

#include "platform/code_page.h"
#include "ui/accessibility.h"
#include "ui/icon.h"

TApplication* Application = nullptr;

namespace {

// The quit request is posted to the application object itself, so it never
// reaches a window.
const QEvent::Type kQuitRequest = static_cast<QEvent::Type>(QEvent::registerEventType());

// A failure that leaves an event handler is shown in the error box, and the
// program goes on.
class TQtApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& failure) {
      if (Application != nullptr) Application->HandleException(failure);
      return false;
    }
  }
};

}  // namespace

TApplication::TApplication(const char* programName) : programName_(programName) {
  argv_[0] = programName_.data();
  qt_ = std::make_unique<TQtApplication>(argc_, argv_);
  QApplication::setStyle(QStyleFactory::create("Windows"));
  QApplication::setQuitOnLastWindowClosed(false);
  QGuiApplication::setDesktopFileName("korvel-updater");
  QApplication::setWindowIcon(ProgramIcon());
  InstallAccessibleControls();
  Application = this;
}

TApplication::~TApplication() {
  otherForms_.clear();
  mainForm_.reset();
  if (Application == this) Application = nullptr;
}

void TApplication::Run() {
  if (mainForm_) mainForm_->show();
  while (!terminated_) HandleMessage();
}

void TApplication::HandleMessage() { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); }

void TApplication::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void TApplication::Terminate() { QCoreApplication::postEvent(this, new QEvent(kQuitRequest)); }

bool TApplication::event(QEvent* event) {
  if (event->type() == kQuitRequest) {
    terminated_ = true;
    return true;
  }
  return QObject::event(event);
}

void TApplication::SetCursor(TCursor cursor) {
  cursor_ = cursor;
  if (cursor == TCursor::crDefault) {
    while (QGuiApplication::overrideCursor() != nullptr) QGuiApplication::restoreOverrideCursor();
    return;
  }
  const QCursor shape(cursor == TCursor::crHourGlass ? Qt::WaitCursor : Qt::ArrowCursor);
  if (QGuiApplication::overrideCursor() != nullptr) {
    QGuiApplication::changeOverrideCursor(shape);
  } else {
    QGuiApplication::setOverrideCursor(shape);
  }
}

std::string ErrorBoxText(const std::string& message) {
  char32_t last = 0;
  for (std::size_t position = 0; position < message.size();) {
    last = platform::NextCodePoint(message, position);
  }
  return !message.empty() && last > U'.' ? message + "." : message;
}

void TApplication::HandleException(const std::exception& failure) {
  QMessageBox box(QMessageBox::Critical, QString::fromStdString(Title),
                  QString::fromStdString(ErrorBoxText(failure.what())), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}
