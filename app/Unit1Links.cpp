/*
 * Connects the main window to the engine and the smaller windows, and holds the program's shell,
 * dialog and tray entry points. ConnectMainWindow builds two adapters over the form: one feeds the
 * scheduler and progress ticks, the other is registered as the main-window link, and a download
 * host is set whose callbacks reach the form. DisconnectMainWindow undoes all three and must run
 * while the form still exists. ShellOpen and ShowModalCall are replaceable function objects
 * through which every shell open and modal dialog here passes. Other windows are created on first
 * use and then reused.
 */
#include "app/Unit1Links.h"

#include "platform/Win.h"

#include <objbase.h>
#include <shellapi.h>

#include <thread>

#include "app/MainWindowLink.h"
#include "app/ServerSettings.h"
#include "app/Unit1.h"
#include "app/Unit10.h"
#include "app/Unit11.h"
#include "app/Unit13.h"
#include "app/Unit14.h"
#include "app/Unit6.h"
#include "app/Unit7.h"
#include "engine/Download.h"
#include "engine/Scheduler.h"
#include "platform/Application.h"
#include "platform/SysUtils.h"
#include "widgets/TrayIcon.h"
#include "widgets/UniSysUtils.h"

namespace {

// Shell calls run on a thread of their own: none of them blocks the windows.
void OpenWithShell(const std::wstring& path, TShellMode mode)
{
  // The lambda captures path by value, so the detached thread keeps its own copy after the caller
  // returns; nothing waits for it.
  std::thread([path, mode] {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (mode == TShellMode::SelectInFolder) {
      // The "/select," argument makes Explorer open the containing folder with the file
      // highlighted.
      const std::wstring args = L"/select," + path;
      ShellExecuteW(nullptr, L"open", L"explorer.exe", args.c_str(), nullptr, SW_SHOWNORMAL);
    } else {
      ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
    // COM is uninitialized only when initialization succeeded, keeping the calls balanced on this
    // thread.
    if (SUCCEEDED(hr)) CoUninitialize();
  }).detach();
}

int ShowModalForm(TCustomForm* form)
{
  return form->ShowModal();
}

// What the scheduler and the progress tick use of the main window.
class TMainSchedulerHost : public TSchedulerHost {
public:
  explicit TMainSchedulerHost(TUniForm1& form) : form_(form) {}
  TUniListView* DownloadingList() override { return form_.ListView1; }
  TUniListView* DownloadedList() override { return form_.UniListView2; }
  TUniListView* TrashList() override { return form_.UniListView3; }
  int TasksAtOnce() override { return form_.SpinEdit1->Value(); }
  void EnableTimers(bool enabled) override
  {
    form_.Timer1->SetEnabled(enabled);
    form_.Timer2->SetEnabled(enabled);
  }
  void AddLogLine(const std::wstring& text, int image) override { form_.AddLogLine(text, image); }
  void SetSpeedText(const std::wstring& text) override
  {
    // The speed goes into the second panel; with fewer than two panels the text is dropped.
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
  // Page index 1 of that page control is taken as the downloaded tab.
  bool DownloadedTabActive() override { return form_.UniPageControl3->ActivePageIndex() == 1; }
  void SetTimersEnabled(bool on) override
  {
    for (TTimer* t : {form_.Timer1, form_.Timer2, form_.Timer3, form_.Timer4, form_.Timer5, form_.Timer6,
                      form_.Timer7, form_.Timer8})
      t->SetEnabled(on);
  }
  void UncheckAutoShutdown() override { form_.UniCheckBox1->SetCheckedProp(false); }
  void SetProxyPanel(const std::wstring& host, const std::wstring& port, const std::wstring& username,
                     const std::wstring& password, bool socks5) override
  {
    form_.UniEdit1->SetText(host);
    form_.UniEdit2->SetText(port);
    form_.UniEdit3->SetText(username);
    form_.UniEdit4->SetText(password);
    form_.UniCheckBox7->SetCheckedProp(socks5);
  }
  void OpenInShell(const std::wstring& path) override { ShellOpen(path, TShellMode::Open); }

private:
  TUniForm1& form_;
};

std::unique_ptr<TMainSchedulerHost> schedulerHost;
std::unique_ptr<TMainLink> mainLink;

template <typename F>
F* Made(F*& form)
{
  // The form pointer is taken by reference, so the first call creates the form into the global and
  // later calls return the same one.
  if (!form) Application->CreateForm(form);
  return form;
}

}  // namespace

std::function<void(const std::wstring& path, TShellMode mode)> ShellOpen = OpenWithShell;
std::function<int(TCustomForm* form)> ShowModalCall = ShowModalForm;

void ConnectMainWindow(TUniForm1& form)
{
  // The download host's callbacks capture the form by reference, so the form must outlive them
  // until DisconnectMainWindow clears the host.
  schedulerHost = std::make_unique<TMainSchedulerHost>(form);
  mainLink = std::make_unique<TMainLink>(form);
  SetMainWindowLink(mainLink.get());
  TDownloadHost download;
  download.AddLogLine = [&form](const std::wstring& text, int image) { form.AddLogLine(text, image); };
  download.SuccessSound = [&form] { return form.UniCheckBox3->Checked(); };
  SetDownloadHost(download);
}

void DisconnectMainWindow(TUniForm1& form)
{
  // With nothing connected, or on a second call, this returns at once.
  if (!mainLink) return;
  // The link is cleared only if it is still this one; a link registered by someone else stays.
  if (&MainWindowLink() == mainLink.get()) SetMainWindowLink(nullptr);
  SetDownloadHost({});
  (void)form;
  // The adapters are destroyed only after the link and host no longer point at them.
  mainLink.reset();
  schedulerHost.reset();
}

void RunSchedulerTick(TUniForm1&)
{
  // Before ConnectMainWindow or after DisconnectMainWindow the tick does nothing.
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
  // The limiter goes back to its starting state: no limit value, a delay of 100 and no counted
  // ticks.
  SpeedDelay = 100;
  SpeedTickCount = 0;
}

void KillLeftRtmpTool()
{
  // Ends any leftover process of the tool, matched only by its executable name.
  KillProcessByName("kestr_downtool.exe");
}

void ShowProxyDialog()
{
  Made(UniForm6)->Show();
}

void ShowDeleteSelectedDialog()
{
  // Shown modally through ShowModalCall; the dialog's result is not used.
  ShowModalCall(Made(UniForm10));
}

void ShowDeleteAllDialog()
{
  ShowModalCall(Made(UniForm11));
}

void StartShutdownCountdown()
{
  Made(UniForm13)->StartCountdown(30);
}

// The update check and the tool downloads have no home yet: nothing is
// fetched, the windows of the tools that are there open as they are.
void RunUpdateCheck() {}
void FetchRtmpTool() {}

void RunToolCommand(TToolCommand command)
{
  switch (command) {
    case TToolCommand::SimpleConverter:
      Made(UniForm14)->Show();
      break;
    case TToolCommand::SimpleMerger:
      Made(UniForm7)->Show();
      break;
    case TToolCommand::Upgrade: {
      // The upgrader is looked for in the install folder and opened only when it exists; otherwise
      // the command does nothing.
      const std::wstring upgrade = StringToWide(InstallDir()) + L"\\upgrade.exe";
      if (WideFileExists(upgrade)) ShellOpen(upgrade, TShellMode::Open);
      break;
    }
    default:
      break;
  }
}

void SetTrayHint(const std::wstring& hint)
{
  // Each tray call checks both the main form and its tray icon, so it does nothing before the form
  // exists.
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

// The add-task dialog has no home yet.
bool AddTaskDialogVisible()
{
  return false;
}

bool ShowAddTaskDialog(const std::wstring&)
{
  return false;
}

void FocusAddTaskAddress() {}

bool AddTaskNameOptions(bool&, bool&)
{
  return false;
}

void PutAddTaskAddress(const std::wstring&) {}

// The watch-page reader and the re-parse window have no home yet: no page
// is read, and the window is none.
std::unique_ptr<TReparseWindow> OpenReparseWindow(int)
{
  // A default-constructed window is returned, never a null pointer.
  return std::make_unique<TReparseWindow>();
}

bool ReadWatchPageAddresses(const std::wstring&, std::vector<std::string>&)
{
  return false;
}
