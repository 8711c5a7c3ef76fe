#pragma once
// The updater's one window: an information panel with three lines, the
// Start and Afbryd buttons, and a status strip with the progress bar.

#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "app/download_pump.h"
#include "app/update_run.h"
#include "app/update_window.h"
#include "http/custom_http.h"
#include "net/work_events.h"
#include "ui/controls.h"

enum class TCloseAction { caNone, caHide, caFree, caMinimize };

class TMainForm : public QWidget, public IUpdateWindow {
 public:
  TMainForm();
  ~TMainForm() override;

  // The window's parts, in declaration order; the window owns them.
  TPanel* Panel1;
  TPanel* Panel2;
  TLabel* Label1;
  TBitBtn* OK;
  TBitBtn* Afbryd;
  TPanel* PStatus;
  TProgressBar* PBar;
  std::unique_ptr<TKvHTTP> HTTP;
  TLabel* Label2;
  TLabel* Label3;

  // Handlers.
  void FormCreate();
  void FormClose(TCloseAction& action);
  void AfbrydClick();
  void OKClick();
  void FTPWorkBegin(TKvComponent* ASender, TWorkMode AWorkMode, std::int64_t AWorkCountMax);
  void FTPWork(TKvComponent* ASender, TWorkMode AWorkMode, std::int64_t AWorkCount);

  const std::string& ProgramPath() const { return programPath_; }
  const std::string& ProgramFolder() const { return programFolder_; }
  const std::string& BaseAddress() const { return baseAddress_; }
  TUpdateRun& UpdateRun() { return *updateRun_; }

  // IUpdateWindow
  void SetStatusText(const std::string& text) override;
  void ShowNotice(bool visible) override;
  void SetProgressMax(std::int32_t maximum) override;
  void SetProgressPosition(std::int32_t position) override;
  std::int32_t ProgressMax() const override;
  void SetCursor(TCursor cursor) override;
  void PumpMessages() override;
  bool EndRequested() const override;
  void FocusAfbryd() override;
  void ShowInformation(const std::string& text, int x, int y) override;
  int WindowLeft() const override;
  int WindowTop() const override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildLayout();

  std::string programPath_;
  std::string programFolder_;
  std::string baseAddress_;
  std::unique_ptr<TUpdateRun> updateRun_;
  // Keeps the window alive while the client waits.
  std::unique_ptr<TDownloadPump> downloadPump_;
};
