/*
 * Pumps the window's messages each slice and raises once the user has asked to end.
 */
#include "app/download_pump.h"

void TDownloadPump::Process() {
  window_.PumpMessages();
  if (window_.EndRequested()) throw EDownloadAbandoned();
}
