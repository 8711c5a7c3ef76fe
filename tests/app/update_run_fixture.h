#pragma once
// The update run against the loopback server, watched through the
// recording window: a working folder and a Wine prefix of the test's own,
// whose program folder C:\KORVEL holds the old copy, and a client that
// moves the window's bar as the main window's does.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/download_client.h"
#include "app/update_run.h"
#include "http/custom_http.h"
#include "tests/fixtures/loopback_server.h"
#include "tests/fixtures/recording_window.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/test_prefix.h"

namespace fs = std::filesystem;

// "HTTP/1.1 <status>", the header lines, the length of the body and the body.
inline std::string Reply(const std::string& status, const std::string& headers, const std::string& body) {
  return "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

inline TServerScript Answers(const std::string& response) {
  return {TServerStep::ReadRequest(), TServerStep::Send(response), TServerStep::Close()};
}

inline constexpr char kProgramFolder[] = "C:\\KORVEL\\";

// A client configured as the main window's, whose work notifications move
// the window's progress bar as the main window's handlers do.
class TWindowClient : public TKvHTTP {
 public:
  explicit TWindowClient(IUpdateWindow& window) {
    ConfigureDownloadClient(*this);
    OnWorkBegin = [&window](TKvComponent*, TWorkMode, std::int64_t total) {
      window.SetProgressMax(static_cast<std::int32_t>(total));
      window.SetProgressPosition(0);
      window.PumpMessages();
    };
    OnWork = [&window](TKvComponent*, TWorkMode, std::int64_t count) {
      window.SetProgressPosition(static_cast<std::int32_t>(count));
      window.PumpMessages();
    };
  }
};

// The working folder is a folder of the test's own; the program folder is
// C:\KORVEL of the test's Wine prefix, and holds the old copy.
class UpdateRunTest : public testing::Test {
 public:
  UpdateRunTest() {
    fs::create_directories(ProgramFolder());
    std::ofstream(ProgramFolder() / "Plexaro35.exe") << "old";
  }

  fs::path ProgramFolder() const { return prefix_.DriveC() / "KORVEL"; }

  // One whole run, as the main window's would, against a server that serves
  // `body`; the window's calls.
  static std::vector<std::string> RunServing(const std::string& body,
                                             const std::string& programFolder = kProgramFolder) {
    TLoopbackServer server({Answers(Reply("200 OK", "", body))});
    TRecordingWindow window;
    TWindowClient client(window);
    TUpdateRun run(window, client);
    run.OKClick(programFolder, LoopbackUrl(server.Port(), "/Downloads/"));
    return window.Calls;
  }

  // Lets the user "nobody" into the prefix and, with `writableWork`, write
  // in the working folder.
  void OpenToOthers(bool writableWork) const {
    fs::permissions(prefix_.Path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(work_.Path(),
                    writableWork ? fs::perms::all : fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
  }

  // The run's window calls, then what the two folders hold.
  std::string Observe(TRecordingWindow& window, TUpdateRun& run, const std::string& programFolder,
                      const std::string& baseAddress) const {
    run.OKClick(programFolder, baseAddress);
    std::string text;
    for (const std::string& call : window.Calls) text += call + "\n";
    return text + "program folder: " + Holds(ProgramFolder() / "Plexaro35.exe") +
           "\nworking folder: " + Holds(work_.Path() / "Plexaro35.exe") + "\n";
  }

  static std::string Holds(const fs::path& file) {
    if (fs::is_directory(file)) return "a folder";
    if (!fs::exists(file)) return "nothing";
    return '"' + ReadWholeFile(file) + '"';
  }

  static std::string Expected(const std::vector<std::string>& calls, const std::string& installed,
                              const std::string& saved) {
    std::string text;
    for (const std::string& call : calls) text += call + "\n";
    return text + "program folder: " + installed + "\nworking folder: " + saved + "\n";
  }

  TTestPrefix prefix_;
  TWorkingFolder work_;
};
