#include "app/update_run.h"

#include <cstdio>

#include "app/download_file.h"
#include "app/folder_lock.h"
#include "app/install.h"
#include "app/publisher.h"
#include "app/settings.h"
#include "http/custom_http.h"
#include "http/http_exceptions.h"
#include "platform/files.h"
#include "rtl/file_queries.h"
#include "rtl/scope_guard.h"
#include "rtl/untyped_file.h"

namespace {

constexpr const char* kDownloading = " 1. Download af Plexaro35";
constexpr const char* kDownloadFailed = "Downloadforbindelsen er afbrudt";
constexpr const char* kMoveByHand = " 1 objekt er downloadet";
constexpr const char* kUpdating = " 2. Opdatering af Plexaro";
constexpr const char* kDone = " 3. Download er fuldført";

constexpr const char* kMoveByHandDialog = "Flyt objektet manuelt til programmappen";
constexpr const char* kDoneDialog = "Download er fuldført";

// Where a dialog's outer top-left corner goes, from the main window's.
constexpr int kDialogLeftOffset = 100;
constexpr int kDialogTopOffset = 120;

// How long a run that waits for another one waits between its looks, in
// ms: the window's messages are let through as often.
constexpr platform::DWORD kLockRetryInterval = 50;

// How every Windows program begins. An empty body or a web page (a login
// page that a hotel's or a train's network hands out with "200 OK") would
// replace the program with nothing that runs.
constexpr const char* kProgramStart = "MZ";

// The installed copy in `programFolder`, open for the publisher check, for
// as long as it lives: none without a program folder or without a file in
// the copy's place. A copy that is there but cannot be read names no
// publisher that could be checked, and fails the download.
class TInstalledCopy {
 public:
  explicit TInstalledCopy(const std::string& programFolder) {
    using namespace platform;
    const std::string target = programFolder + kDownloadFileName;
    const DWORD attributes = programFolder.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributes(target);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return;
    handle_ = CreateFile(target, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL);
    if (handle_ == INVALID_HANDLE_VALUE) RaiseInOutError(static_cast<std::int32_t>(GetLastError()));
  }
  ~TInstalledCopy() {
    if (handle_ != platform::INVALID_HANDLE_VALUE) platform::CloseHandle(handle_);
  }
  TInstalledCopy(const TInstalledCopy&) = delete;
  TInstalledCopy& operator=(const TInstalledCopy&) = delete;

  platform::HANDLE Handle() const { return handle_; }

 private:
  platform::HANDLE handle_ = platform::INVALID_HANDLE_VALUE;
};

}  // namespace

TUpdateRun::TUpdateRun(IUpdateWindow& window, TKvHTTP& client) : window_(window), client_(client) {}

TUpdateRun::~TUpdateRun() = default;

void TUpdateRun::OKClick(const std::string& programFolder, const std::string& baseAddress) {
  // The run lets window messages through, a second click on "Start"
  // among them; one run on the one client is enough.
  if (inProgress_) return;
  inProgress_ = true;
  const TScopeGuard endOfRun([this] { inProgress_ = false; });

  window_.ShowNotice(false);
  window_.SetCursor(TCursor::crHourGlass);
  window_.SetStatusText(kDownloading);
  window_.PumpMessages();
  // Another run in these folders keeps its files until it has ended: the
  // run waits for it before it touches anything, and what an interrupted
  // run left is removed only then.
  TFolderLocks locks(programFolder);
  if (!WaitForTheFolders(locks)) {
    DownloadFailed();
    return;
  }
  RemoveLeftover("");
  if (!programFolder.empty()) RemoveLeftover(programFolder);

  const std::unique_ptr<TDownloadFile> file = DownloadStep(baseAddress, programFolder);
  if (!file) {
    DownloadFailed();
    return;
  }
  window_.SetCursor(TCursor::crArrow);
  window_.SetCursor(TCursor::crDefault);
  if (programFolder.empty()) {
    ManualMove();
    return;
  }
  window_.SetStatusText(kUpdating);
  window_.PumpMessages();
  const std::string target = programFolder + kDownloadFileName;
  // In the program folder the saved file already is the installed copy,
  // and deleting "the old copy" would delete the only one.
  if (SameFile(kDownloadFileName, target)) {
    Done();
    return;
  }
  // The old copy stays as it is until the new one is whole on disk in its
  // place; where that cannot be, the user moves the file by hand.
  if (!CopyStep(*file, target)) {
    ManualMove();
    return;
  }
  platform::DeleteFile(kDownloadFileName);
  Done();
}

bool TUpdateRun::WaitForTheFolders(TFolderLocks& locks) {
  while (!locks.TryTake()) {
    window_.PumpMessages();
    if (window_.EndRequested()) return false;
    platform::Sleep(kLockRetryInterval);
  }
  return true;
}

std::unique_ptr<TDownloadFile> TUpdateRun::DownloadStep(const std::string& baseAddress,
                                                       const std::string& programFolder) {
  try {
    // The installed copy's publisher is read while the download runs.
    const TInstalledCopy installed(programFolder);
    TPublisherCheck publisherCheck(installed.Handle());
    // The body goes to disk as it arrives, into the run's own new file
    // beside the name it takes once whole; a body that cannot be the
    // program is given up at its second byte.
    auto file = std::make_unique<TDownloadFile>(kPartialFileName, kDownloadFileName, kProgramStart);
    client_.Download(baseAddress + kDownloadFileName, *file);
    // Only a body that came with a final 2xx status is the file. A client
    // that answers a challenge without being able to authenticate delivers
    // the error page as the body, and that page must not replace the
    // user's program.
    const TKvHTTPResponse& response = client_.Response();
    if (const std::int32_t code = response.StatusCode(); code < 200 || code > 299) {
      throw EKvHTTPProtocolException(response.StatusLine, code, {});
    }
    if (!file->HasRequiredStart()) return nullptr;
    // The new program must carry the installed copy's publisher. The check
    // reads the file itself, every byte of it written out, and the window
    // stays alive while it runs.
    file->WriteOut();
    const TPublisherVerdict verdict = publisherCheck.Judge(file->Handle(), client_.AntiFreeze());
    if (verdict != TPublisherVerdict::Accepted) {
      std::fprintf(stderr, "%s\n", RefusalReason(verdict));
      return nullptr;
    }
    // A user who gave up while the last bytes came or the check ran gets
    // nothing saved.
    if (window_.EndRequested()) return nullptr;
    file->PutInPlace();
    return file;
  } catch (const std::exception&) {
    return nullptr;
  }
}

bool TUpdateRun::CopyStep(const TDownloadFile& file, const std::string& target) {
  try {
    // What is installed is what was checked: the run's own file, read
    // through its handle, whatever its name in the working folder leads to
    // by now.
    InstallCopy(file.Handle(), target, window_);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TUpdateRun::DownloadFailed() {
  window_.SetCursor(TCursor::crArrow);
  window_.SetCursor(TCursor::crDefault);
  window_.SetStatusText(kDownloadFailed);
  window_.PumpMessages();
  window_.FocusAfbryd();
}

void TUpdateRun::ManualMove() {
  window_.ShowNotice(true);
  window_.SetStatusText(kMoveByHand);
  window_.PumpMessages();
  ShowInformation(kMoveByHandDialog);
  window_.FocusAfbryd();
}

void TUpdateRun::Done() {
  window_.SetStatusText(kDone);
  window_.PumpMessages();
  ShowInformation(kDoneDialog);
  window_.FocusAfbryd();
}

void TUpdateRun::ShowInformation(const std::string& text) {
  window_.ShowInformation(text, window_.WindowLeft() + kDialogLeftOffset, window_.WindowTop() + kDialogTopOffset);
}
