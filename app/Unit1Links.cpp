#include "app/Unit1Links.h"

#include "platform/Win.h"

#include <objbase.h>
#include <shellapi.h>

#include <atomic>
#include <thread>

#include "app/Unit1.h"

namespace {

std::atomic<int32_t> downloadStarted{0};
std::atomic<int64_t> speedLimit{0};

// Shell calls run on a thread of their own: none of them blocks the windows.
void OpenWithShell(const std::wstring& path, TShellMode mode)
{
  std::thread([path, mode] {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (mode == TShellMode::SelectInFolder) {
      std::wstring args = L"/select," + path;
      ShellExecuteW(nullptr, L"open", L"explorer.exe", args.c_str(), nullptr, SW_SHOWNORMAL);
    } else {
      ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
    if (SUCCEEDED(hr)) CoUninitialize();
  }).detach();
}

}  // namespace

std::function<void(const std::wstring& path, TShellMode mode)> ShellOpen = OpenWithShell;

void RunSchedulerTick(TUniForm1&) {}
void RunProgressTick(TUniForm1&) {}

void SetDownloadStarted(int32_t value)
{
  downloadStarted = value;
}

int32_t DownloadStartedValue()
{
  return downloadStarted;
}

void SetSpeedLimitValue(int64_t bytesPerSecond)
{
  speedLimit = bytesPerSecond;
}

int64_t SpeedLimitValue()
{
  return speedLimit;
}

void ResetSpeedLimiter()
{
  speedLimit = 0;
}

void KillLeftRtmpTool() {}

void ShowProxyDialog() {}
void ShowDeleteSelectedDialog() {}
void ShowDeleteAllDialog() {}
void StartShutdownCountdown() {}

void RunUpdateCheck() {}
void FetchRtmpTool() {}
void RunToolCommand(TToolCommand) {}

void SetTrayHint(const std::wstring&) {}
void ShowTrayBalloon(const std::wstring&, const std::wstring&, unsigned) {}

void RestoreFromTray()
{
  if (!UniForm1) return;
  UniForm1->Show();
  ShowWindow(UniForm1->Handle(), SW_RESTORE);
  SetForegroundWindow(UniForm1->Handle());
}

bool AddTaskNameOptions(bool&, bool&)
{
  return false;
}

void PutAddTaskAddress(const std::wstring&) {}
