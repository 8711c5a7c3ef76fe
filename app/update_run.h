#pragma once
// The update run behind "Start": downloads Plexaro35.exe into the working
// folder as it arrives, replaces the copy in the program folder with it and
// tells the user the outcome. Where it cannot replace the copy, it leaves
// the file in the working folder and asks the user to move it.

#include <string>

#include "app/update_window.h"

class TKvHTTP;

class TUpdateRun {
 public:
  // The run drives `window` and downloads with `client`, both the main
  // window's, for the whole program run.
  TUpdateRun(IUpdateWindow& window, TKvHTTP& client);
  ~TUpdateRun();
  TUpdateRun(const TUpdateRun&) = delete;
  TUpdateRun& operator=(const TUpdateRun&) = delete;

  // The whole run, for the program folder and the download base address
  // fixed at start-up; returns when it has ended, whatever the outcome.
  // A click on "Start" that the run's own message pumping lets through
  // while it is in progress is ignored.
  void OKClick(const std::string& programFolder, const std::string& baseAddress);

  bool InProgress() const { return inProgress_; }

 private:
  // Downloads the file and saves it in the working folder; false when any
  // of it failed.
  bool DownloadStep(const std::string& baseAddress);
  // Copies the saved file into the program folder; false when the copy
  // failed.
  bool CopyStep(const std::string& target);
  void DownloadFailed();
  void ManualMove();
  void Done();
  void ShowInformation(const std::string& text);

  IUpdateWindow& window_;
  TKvHTTP& client_;
  bool inProgress_ = false;
};
