#pragma once
// The application object: the program's title, its message loop, the quit
// request, the program-wide cursor and the error box for failures that no
// handler catches. One exists per program, reachable as `Application`.

#include <QObject>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/update_window.h"

class QApplication;
class QWidget;

class TApplication : public QObject {
 public:
  // Qt is given the program's name only: the program reads no command line.
  explicit TApplication(const char* programName);
  ~TApplication() override;

  // Shown by the desktop for the program and as the error boxes' caption;
  // deliberately not Qt's display name, which Qt would add to every caption.
  std::string Title;

  // The first form created with CreateForm becomes the main window.
  template <typename Form>
  Form* CreateForm() {
    auto form = std::make_unique<Form>();
    Form* created = form.get();
    if (!mainForm_)
      mainForm_ = std::move(form);
    else
      otherForms_.push_back(std::move(form));
    return created;
  }
  QWidget* MainForm() const { return mainForm_.get(); }

  // Shows the main window and handles messages until the quit request has
  // been taken.
  void Run();
  // Handles the next message, waiting for one when none is pending.
  void HandleMessage();
  // Handles every pending message, then returns.
  void ProcessMessages();

  // Posts the quit request; taking it marks the application as ending.
  void Terminate();
  bool Terminated() const { return terminated_; }

  void SetCursor(TCursor cursor);
  TCursor Cursor() const { return cursor_; }

  // Shows a failure no handler caught: an error box captioned with Title
  // whose text is the message, with "." added when the last character's
  // code lies above that of ".".
  void HandleException(const std::exception& failure);

 protected:
  bool event(QEvent* event) override;

 private:
  int argc_ = 1;
  std::string programName_;
  char* argv_[2] = {nullptr, nullptr};
  std::unique_ptr<QApplication> qt_;
  std::unique_ptr<QWidget> mainForm_;
  std::vector<std::unique_ptr<QWidget>> otherForms_;
  bool terminated_ = false;
  TCursor cursor_ = TCursor::crDefault;
};

extern TApplication* Application;

// The error box text for a failure message (the "." rule).
std::string ErrorBoxText(const std::string& message);
