/*
 * Binds the main window to the engine and the smaller windows, and wraps each outside call the
 * main window makes in one small function. ConnectMainWindow builds two adapters over the form, a
 * scheduler host and a main-window link, installs the link, and registers the download and
 * save-report callbacks; DisconnectMainWindow undoes this before freeing them. Shell and modal
 * calls go through replaceable function objects.
 */
#include "app/MainWindowServices.h"

#include "platform/Win.h"

#include <objbase.h>
#include <shellapi.h>

#include <array>
#include <thread>

#include "app/ComponentDownload.h"
#include "app/MainWindowLink.h"
#include "app/Native.h"
#include "engine/DataFolders.h"
#include "engine/ServerSettings.h"
#include "app/MainWindow.h"
#include "app/DeleteDialog.h"
#include "app/DeleteAllDialog.h"
#include "app/ShutdownWindow.h"
#include "app/ConverterWindow.h"
#include "app/ReparseWindow.h"
#include "app/ProxyDialog.h"
#include "app/MergerWindow.h"
#include "app/AddTaskDialog.h"
#include "app/Update.h"
#include "engine/DirizazPage.h"
#include "engine/Download.h"
#include "engine/Scheduler.h"
#include "engine/TaskList.h"
#include "platform/Application.h"
#include "platform/Strings.h"
#include "platform/SysUtils.h"
#include "widgets/TrayIcon.h"
#include "widgets/UniSysUtils.h"

namespace {

// Shell calls run on a thread of their own (TNative): none of them blocks
// the windows.
void OpenThroughNative(const std::wstring& path, TShellMode mode)
{
  if (mode == TShellMode::SelectInFolder)
    SelectInExplorer(path);
  else
    OpenWithShell(path);
}

int ShowModalForm(TCustomForm* form)
{
  return form->ShowModal();
}

// What the scheduler and the progress tick use of the main window.
class TMainSchedulerHost : public TSchedulerHost {
public:
  // Holds the form by reference, so the form must outlive this adapter.
  explicit TMainSchedulerHost(TUniForm1& form) : form_(form) {}
  TUniListView* DownloadingList() override { return form_.ListView1; }
  TUniListView* DownloadedList() override { return form_.UniListView2; }
  TUniListView* TrashList() override { return form_.UniListView3; }
  int TasksAtOnce() override { return form_.SpinEdit1->Value(); }
  // Only Timer1 and Timer2 are switched here; the other timers are left as they are.
  void EnableTimers(bool enabled) override
  {
    form_.Timer1->SetEnabled(enabled);
    form_.Timer2->SetEnabled(enabled);
  }
  void AddLogLine(const std::wstring& text, int image) override { form_.AddLogLine(text, image); }
  void SetSpeedText(const std::wstring& text) override
  {
    // The speed text goes to the second panel, and is dropped when the status bar has fewer than
    // two panels.
    if (form_.StatusBar1->Panels()->Count() > 1) form_.StatusBar1->Panels()->Items(1)->SetText(text);
  }

private:
  TUniForm1& form_;
};

// What the smaller windows use of the main window.
class TMainLink : public IMainWindowLink {
public:
  explicit TMainLink(TUniForm1& form) : form_(form) {}
  TUniListView* DownloadedList() override { return form_.UniListView2; }
  TUniListView* TrashList() override { return form_.UniListView3; }
  // Page index 1 of UniPageControl3 is taken as the downloaded tab.
  bool DownloadedTabActive() override { return form_.UniPageControl3->ActivePageIndex() == 1; }
  // Bit n is set for Timers()[n], that is Timer n+1; with Timer1 and Timer3 on, the result is
  // 0b101 = 5 and both are then off.
  unsigned StopTimers() override
  {
    unsigned stopped = 0;
    for (size_t n = 0; n < std::size(Timers()); ++n)
      if (Timers()[n]->Enabled()) {
        stopped |= 1u << n;
        Timers()[n]->SetEnabled(false);
      }
    return stopped;
  }
  // Only timers whose bit is set are switched on, so a timer that was already off before
  // StopTimers stays off; passing 5 enables Timer1 and Timer3.
  void RestoreTimers(unsigned stopped) override
  {
    for (size_t n = 0; n < std::size(Timers()); ++n)
      if (stopped & (1u << n)) Timers()[n]->SetEnabled(true);
  }
  void UncheckAutoShutdown() override { form_.UniCheckBox1->SetCheckedProp(false); }
  void RecheckAutoShutdown() override { form_.UniCheckBox1->SetCheckedProp(true); }
  bool DownloadsUnderway() override { return form_.DownloadsUnderway(); }
  void RunCloseSteps() override { form_.RunCloseSteps(); }
  void SetProxyPanel(const std::wstring& host, const std::wstring& port, const std::wstring& username,
                     const std::wstring& password, bool socks5, bool disabled) override
  {
    form_.UniEdit1->SetText(host);
    form_.UniEdit2->SetText(port);
    form_.UniEdit3->SetText(username);
    form_.UniEdit4->SetText(password);
    form_.UniCheckBox7->SetCheckedProp(socks5);
    form_.UniCheckBox6->SetCheckedProp(disabled);
  }
  void SetProxyPanelDisabled(bool disabled) override { form_.UniCheckBox6->SetCheckedProp(disabled); }
  void OpenInShell(const std::wstring& path) override { ShellOpen(path, TShellMode::Open); }

private:
  // The array order fixes the bit layout shared by StopTimers and RestoreTimers; reordering it
  // would restore the wrong timers.
  std::array<TTimer*, 8> Timers() const
  {
    return {form_.Timer1, form_.Timer2, form_.Timer3, form_.Timer4,
            form_.Timer5, form_.Timer6, form_.Timer7, form_.Timer8};
  }

  TUniForm1& form_;
};

// Owned here from ConnectMainWindow to DisconnectMainWindow and null outside that span, which the
// tick functions check.
std::unique_ptr<TMainSchedulerHost> schedulerHost;
std::unique_ptr<TMainLink> mainLink;

}  // namespace

std::function<void(const std::wstring& path, TShellMode mode)> ShellOpen = OpenThroughNative;
std::function<int(TCustomForm* form)> ShowModalCall = ShowModalForm;

void ConnectMainWindow(TUniForm1& form)
{
  // Both adapters exist before the link is installed, so MainWindowLink never hands out a
  // half-made object.
  schedulerHost = std::make_unique<TMainSchedulerHost>(form);
  mainLink = std::make_unique<TMainLink>(form);
  SetMainWindowLink(mainLink.get());
  TDownloadHost download;
  // These lambdas capture the form by reference; DisconnectMainWindow must clear them before the
  // form goes away.
  download.AddLogLine = [&form](const std::wstring& text, int image) { form.AddLogLine(text, image); };
  download.SuccessSound = [&form] { return form.UniCheckBox3->Checked(); };
  SetDownloadHost(download);
  // A failed save is told once, in the message log; while the window is
  // hidden (in the tray, or closing) in a box.
  SetTaskListSaveReport([&form](const std::wstring& reason) {
    const std::wstring text = L"任务列表保存失败(" + reason + L"),上次保存的任务列表文件保持不变,下次保存时将再试。";
    if (form.Visible())
      form.AddLogLine(text, 1);
    else
      WideMessageBox(text.c_str(), Application->Title().c_str(), MB_ICONWARNING);
  });
}

void DisconnectMainWindow(TUniForm1& form)
{
  // Without a prior ConnectMainWindow there is nothing to undo, and a second call returns here.
  if (!mainLink) return;
  // The global link is reset only if it is still this one, so a link installed by someone else is
  // left in place.
  if (&MainWindowLink() == mainLink.get()) SetMainWindowLink(nullptr);
  // Callbacks holding the form are cleared before the adapters are freed.
  SetDownloadHost({});
  SetTaskListSaveReport(nullptr);
  (void)form;
  mainLink.reset();
  schedulerHost.reset();
}

void RunSchedulerTick(TUniForm1&)
{
  // Ticks arriving before connection or after disconnection do nothing.
  if (schedulerHost) SchedulerTick(*schedulerHost);
}

void RunProgressTick(TUniForm1&)
{
  if (schedulerHost) ProgressTick(*schedulerHost);
}

void SetDownloadStarted(int32_t value)
{
  DownloadStarted = value;
}

int32_t DownloadStartedValue()
{
  return DownloadStarted;
}

void SetSpeedLimitValue(int64_t bytesPerSecond)
{
  SpeedLimit = bytesPerSecond;
}

int64_t SpeedLimitValue()
{
  return SpeedLimit;
}

void ResetSpeedLimiter()
{
  SpeedLimit = 0;
  SpeedDelay = 100;
  SpeedTickCount = 0;
  SpeedPaceEnd = 0;
}

void KillLeftRtmpTool()
{
  KillProcessByName("kestr_downtool.exe");
}

void ShowProxyDialog()
{
  Application->Made(UniForm6)->Show();
}

void ShowDeleteSelectedDialog()
{
  // Routed through ShowModalCall so the modal result can be supplied without showing a window; the
  // result is discarded.
  ShowModalCall(Application->Made(UniForm10));
}

void ShowDeleteAllDialog()
{
  ShowModalCall(Application->Made(UniForm11));
}

void StartShutdownCountdown()
{
  Application->Made(UniForm13)->StartCountdown(30);
}

void RunUpdateCheck()
{
  (new Tupdate("130307", ""))->Resume();
}

void RunToolCommand(TToolCommand command)
{
  switch (command) {
    case TToolCommand::SimpleConverter:
      SimpleConverterCommand();
      break;
    case TToolCommand::SimpleMerger:
      SimpleMergerCommand();
      break;
    case TToolCommand::StandaloneMerger:
      StandaloneMergerCommand();
      break;
    case TToolCommand::StandaloneConverter:
      StandaloneConverterCommand();
      break;
    case TToolCommand::Upgrade:
      UpdateCommand();
      break;
  }
}

void SetTrayHint(const std::wstring& hint)
{
  // Each tray call does nothing while the main window or its tray icon does not exist.
  if (UniForm1 && UniForm1->TrayIcon1) UniForm1->TrayIcon1->SetHint(hint);
}

void ShowTrayBalloon(const std::wstring& title, const std::wstring& text, unsigned seconds)
{
  if (UniForm1 && UniForm1->TrayIcon1) UniForm1->TrayIcon1->ShowBalloon(title, text, seconds, bitInfo);
}

void RestoreFromTray()
{
  if (UniForm1 && UniForm1->TrayIcon1) UniForm1->TrayIcon1->RestoreMainForm();
}

bool AddTaskDialogVisible()
{
  return UniForm8 && UniForm8->Visible();
}

void ShowAddTaskDialog(const std::wstring& proxyLabel)
{
  Application->Made(UniForm8)->UniLabel5->SetCaption(proxyLabel);
  UniForm8->Show();
}

void FocusAddTaskAddress()
{
  if (UniForm8 && UniForm8->Visible()) UniForm8->UniEdit1->SetFocus();
}

bool AddTaskNameOptions(bool& idInName, bool& sourceInName)
{
  if (!UniForm8) return false;
  idInName = UniForm8->UniCheckBox4->Checked();
  sourceInName = UniForm8->UniCheckBox6->Checked();
  return true;
}

void PutAddTaskAddress(const std::wstring& address)
{
  if (UniForm8) UniForm8->UniEdit1->SetText(address);
}

namespace {

// The re-parse window, made anew for each re-parse and freed after it.
class TReparseForm : public TReparseWindow {
public:
  // ReparseCancel is cleared first so a cancel from an earlier re-parse does not end this one at
  // once; the bar runs from 0 to rows.
  explicit TReparseForm(int rows)
  {
    ReparseCancel = 0;
    Application->CreateForm(UniForm17);
    UniForm17->Show();
    UniForm17->UniLabel1->SetCaption(L"正在重新解析......");
    UniForm17->UniProgressBar1->SetMax(rows);
    UniForm17->UniProgressBar1->SetPosition(0);
  }
  // UniForm17 is freed and nulled, so afterwards the global names no window; this is skipped if it
  // was already nulled.
  ~TReparseForm() override
  {
    if (UniForm17) {
      UniForm17->Free();
      UniForm17 = nullptr;
    }
  }
  bool Cancelled() override { return ReparseCancel != 0; }
};

}  // namespace

std::unique_ptr<TReparseWindow> OpenReparseWindow(int rows)
{
  return std::make_unique<TReparseForm>(rows);
}

std::function<bool(const std::string&, std::string&)> WatchPageFetch;

bool ReadWatchPageAddresses(const std::wstring& page, std::vector<std::string>& addresses)
{
  std::string title;
  TStringList labels, list;
  TPageFetch fetch;
  // Without a test fetch, the default-built TPageFetch is passed.
  if (WatchPageFetch) fetch = WatchPageFetch;
  if (!ParseDirizazPage(WideToString(page), title, labels, list, fetch)) return false;
  // The vector is cleared only after a successful parse; on failure it keeps what it held.
  addresses.clear();
  for (int i = 0; i < list.Count(); ++i) addresses.push_back(list[i]);
  return true;
}
