#pragma once
// What keeps the window alive while a download waits: the transport's
// anti-freeze, handing the window its messages between the slices of every
// wait, and giving the download up once the user has asked the program to
// end ("Afbryd", the close button, Alt+F4).

#include "app/update_window.h"
#include "net/anti_freeze.h"
#include "rtl/exception.h"

// Raised into a download that the user gave up.
class EDownloadAbandoned : public Exception {
 public:
  EDownloadAbandoned() : Exception("The download was given up.") {}
};

class TDownloadPump : public TKvAntiFreezeBase {
 public:
  explicit TDownloadPump(IUpdateWindow& window) : window_(window) {}

 protected:
  void Process() override;

 private:
  IUpdateWindow& window_;
};
