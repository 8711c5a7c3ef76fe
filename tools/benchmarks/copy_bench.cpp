// Times the block copy of a 64 MiB file against cp of the same file, in
// alternating rounds, and prints the medians and their ratio. The block
// copy runs twice a round: through a window that only keeps the values
// (the cost of the copy itself) and through the real main window on Qt's
// offscreen platform (the copy with the progress bar it moves).
//
//   copy_bench [ROUNDS]     (default 7)

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/block_copy.h"
#include "app/settings.h"
#include "ui/application.h"
#include "ui/main_form.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFileSize = 64u << 20;
constexpr char kSource[] = "Plexaro35.exe";

// A window that keeps the progress values and does nothing else.
class TBareWindow : public IUpdateWindow {
 public:
  void SetStatusText(const std::string&) override {}
  void ShowNotice(bool) override {}
  void SetProgressMax(std::int32_t maximum) override { maximum_ = maximum; }
  void SetProgressPosition(std::int32_t position) override { position_ = position; }
  std::int32_t ProgressMax() const override { return maximum_; }
  void SetCursor(TCursor) override {}
  void PumpMessages() override {}
  bool EndRequested() const override { return false; }
  void FocusAfbryd() override {}
  void ShowInformation(const std::string&, int, int) override {}
  int WindowLeft() const override { return 0; }
  int WindowTop() const override { return 0; }

  std::int32_t Position() const { return position_; }

 private:
  std::int32_t maximum_ = 100;
  std::int32_t position_ = 0;
};

std::string ReadAll(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteSource(const fs::path& path) {
  std::vector<std::uint64_t> words(kFileSize / sizeof(std::uint64_t));
  std::mt19937_64 generator(35);
  for (auto& word : words) word = generator();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(words.data()), kFileSize);
}

void RunCp(const fs::path& source, const fs::path& target) {
  const std::string sourceText = source.string();
  const std::string targetText = target.string();
  char* arguments[] = {const_cast<char*>("cp"), const_cast<char*>(sourceText.c_str()),
                       const_cast<char*>(targetText.c_str()), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, "cp", nullptr, nullptr, arguments, environ) != 0) {
    std::perror("cp");
    std::exit(1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "cp failed\n");
    std::exit(1);
  }
}

// Seconds that `action` takes, with `target` removed before it starts.
double Timed(const fs::path& target, const std::function<void()>& action) {
  fs::remove(target);
  const auto start = std::chrono::steady_clock::now();
  action();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The source into a new `target` by BlockCopy, the files opened and
// closed as the update opens and closes them.
void Copy(const std::string& target, IUpdateWindow& window) {
  TFileRecord source;
  TFileRecord copy;
  source.BindName(kSource);
  source.OpenExisting();
  copy.BindName(target);
  copy.CreateNew();
  CheckInOut();
  BlockCopy(source, copy, window);
  source.Close();
  copy.Close();
  CheckInOut();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

  std::string pattern = (fs::temp_directory_path() / "korvel-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path folder = pattern;
  // The main window reads its setting from this prefix: none, so it reads
  // no user's hive; it is drawn offscreen, never on a display.
  setenv("WINEPREFIX", folder.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  fs::current_path(folder);

  WriteSource(folder / kSource);
  const std::string sourceBytes = ReadAll(folder / kSource);  // warms the page cache

  TApplication application("copy_bench");
  application.Title = kApplicationTitle;
  TMainForm* mainWindow = application.CreateForm<TMainForm>();
  mainWindow->show();
  application.ProcessMessages();
  TBareWindow bareWindow;

  const fs::path bareTarget = folder / "bare.exe";
  const fs::path windowTarget = folder / "window.exe";
  const fs::path cpTarget = folder / "cp.exe";
  const auto copyBare = [&] { Copy(bareTarget.string(), bareWindow); };
  const auto copyWindow = [&] { Copy(windowTarget.string(), *mainWindow); };
  const auto copyCp = [&] { RunCp(folder / kSource, cpTarget); };

  // One untimed round, so every variant starts warm.
  copyBare();
  copyWindow();
  copyCp();

  std::vector<double> bare;
  std::vector<double> window;
  std::vector<double> cp;
  for (int round = 0; round < rounds; ++round) {
    cp.push_back(Timed(cpTarget, copyCp));
    bare.push_back(Timed(bareTarget, copyBare));
    window.push_back(Timed(windowTarget, copyWindow));
  }

  const bool identical = ReadAll(bareTarget) == sourceBytes && ReadAll(windowTarget) == sourceBytes &&
                         ReadAll(cpTarget) == sourceBytes;
  const double blocks = static_cast<double>(kFileSize / 1024);
  const auto print = [&](const char* name, const std::vector<double>& seconds) {
    const double median = Median(seconds);
    std::printf("%-28s median %8.1f ms  min %8.1f ms  max %8.1f ms  %7.1f MiB/s  %6.3f us/block\n", name,
                median * 1e3, *std::min_element(seconds.begin(), seconds.end()) * 1e3,
                *std::max_element(seconds.begin(), seconds.end()) * 1e3, 64 / median, median / blocks * 1e6);
  };
  std::printf("64 MiB, %d rounds, page cache warm, targets removed before each run\n", rounds);
  print("cp", cp);
  print("BlockCopy (bare window)", bare);
  print("BlockCopy (main window)", window);
  std::printf("ratio BlockCopy (bare) / cp    %.2f\n", Median(bare) / Median(cp));
  std::printf("ratio BlockCopy (window) / cp  %.2f\n", Median(window) / Median(cp));
  std::printf("bar at the end: %d of %d; copies identical to the source: %s\n", mainWindow->PBar->Position(),
              mainWindow->PBar->Max(), identical ? "yes" : "NO");

  fs::current_path("/");
  fs::remove_all(folder);
  return identical ? 0 : 1;
}
