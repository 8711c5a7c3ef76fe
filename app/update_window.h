#pragma once
// What the update run and the block copy need of the main window. The
// window implements it; tests implement it to watch a run without a window.

#include <cstdint>
#include <string>

// The program-wide mouse cursor.
enum class TCursor { crDefault, crArrow, crHourGlass };

class IUpdateWindow {
 public:
  virtual ~IUpdateWindow() = default;

  virtual void SetStatusText(const std::string& text) = 0;
  // Shows or hides both notice lines.
  virtual void ShowNotice(bool visible) = 0;

  // The progress bar. A maximum below 0 is refused with EInvalidOperation
  // and changes nothing; a position outside the range shows its nearest end.
  virtual void SetProgressMax(std::int32_t maximum) = 0;
  virtual void SetProgressPosition(std::int32_t position) = 0;
  virtual std::int32_t ProgressMax() const = 0;

  virtual void SetCursor(TCursor cursor) = 0;
  // Lets every waiting window message be handled, then returns.
  virtual void PumpMessages() = 0;
  // Whether the user has asked the program to end, and a message handled
  // since has taken that request.
  virtual bool EndRequested() const = 0;
  // Makes Afbryd the focused control and gives it the keyboard focus.
  virtual void FocusAfbryd() = 0;

  // Shows the modal information dialog for `text` with its outer top-left
  // corner at screen point (x, y); returns when it has closed.
  virtual void ShowInformation(const std::string& text, int x, int y) = 0;
  // The screen position of the window's outer top-left corner, frame
  // included.
  virtual int WindowLeft() const = 0;
  virtual int WindowTop() const = 0;

 protected:
  IUpdateWindow() = default;
};
