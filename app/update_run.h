#pragma once
// The update run behind "Start": downloads Plexaro35.exe into the working
// folder as it arrives, replaces the copy in the program folder with it and
// tells the user the outcome. Where it cannot replace the copy, it leaves
// the file in the working folder and asks the user to move it.

#include <memory>
#include <string>

#include "app/update_window.h"

class TDownloadFile;
class TFolderLocks;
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
  // Waits until no other run holds the folders, letting the window's
  // messages through; false when the user asked to end meanwhile.
  bool WaitForTheFolders(TFolderLocks& locks);
  // Downloads the file into the working folder; the file, open, once it is
  // there under its name, or none when any of it failed or the file does
  // not carry the publisher of the copy in `programFolder`.
  std::unique_ptr<TDownloadFile> DownloadStep(const std::string& baseAddress, const std::string& programFolder);
  // Copies the downloaded file into the program folder; false when the copy
  // failed.
  bool CopyStep(const TDownloadFile& file, const std::string& target);
  void DownloadFailed();
  void ManualMove();
  void Done();
  void ShowInformation(const std::string& text);

  IUpdateWindow& window_;
  TKvHTTP& client_;
  bool inProgress_ = false;
};
