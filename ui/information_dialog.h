#pragma once
// The modal information dialog: the information icon, the caller's text and
// an OK button, laid out in dialog units of the platform's message font. It
// is built afresh for each call and destroyed when it closes.

#include <QDialog>
#include <string>

class QLabel;
class QPushButton;

// How a modal dialog was closed.
enum class TModalResult { mrNone, mrOk, mrCancel };

class TMessageForm : public QDialog {
 public:
  // Builds and lays out the dialog for `text`, owned by `owner` (may be null).
  TMessageForm(const std::string& text, QWidget* owner);

  // The dialog's parts; the dialog owns them.
  QLabel* Image;
  QLabel* Message;
  // Both the default button (Enter) and the cancel button (Escape).
  QPushButton* OK;

  // Puts the outer top-left corner at screen point (x, y); a coordinate
  // below 0 is replaced by the one that centres the dialog on the screen.
  // A dialog that reaches past an edge of the screen is not moved back.
  void PlaceAt(int x, int y);

  // Shows the dialog while the other windows take no input, handles
  // messages until it has a result, and returns that result: mrOk from the
  // button, mrCancel from the close box or when the application is ending.
  // The program-wide cursor is crDefault meanwhile and is put back after.
  TModalResult ShowModal();

 protected:
  // Ctrl+C beeps and puts the dialog's content on the clipboard.
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Caption, text and button captions between dividing lines, as Ctrl+C
  // copies them.
  QString ContentText() const;

  std::string text_;
  TModalResult modalResult_ = TModalResult::mrNone;
};

// Shows the information dialog for `text` with its outer top-left corner at
// screen point (x, y), owned by the program's active window; returns when it
// has closed.
TModalResult ShowInformation(const std::string& text, int x, int y);
