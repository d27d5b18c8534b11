// What the main window calls outside itself: the scheduler and progress
// tick with the shared download values, the smaller windows, the tool
// downloads, the notification-area icon and the shell. Each call is one
// small function here, so that the main window's own code reads the same
// whatever stands behind it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TCustomForm;
class TUniForm1;

// Installs the main window as the scheduler's, the workers' and the
// smaller windows' host (start-up), and takes it away again.
void ConnectMainWindow(TUniForm1& form);
void DisconnectMainWindow(TUniForm1& form);

// -- Engine
void RunSchedulerTick(TUniForm1& form);
void RunProgressTick(TUniForm1& form);
// DownloadStarted: 0 at start-up, -1 once a download was started.
void SetDownloadStarted(int32_t value);
int32_t DownloadStartedValue();
// SpeedLimit in bytes per second (0 or less: none).
void SetSpeedLimitValue(int64_t bytesPerSecond);
int64_t SpeedLimitValue();
// SpeedLimit 0, the workers' adaptive delay 100 ms, the tick counter 0.
void ResetSpeedLimiter();
// Ends an RTMP tool left running by an earlier run.
void KillLeftRtmpTool();

// -- Smaller windows
// Shows a window modally (tests put their own in place).
extern std::function<int(TCustomForm* form)> ShowModalCall;
void ShowProxyDialog();
// Modal delete-selected / delete-all dialogs.
void ShowDeleteSelectedDialog();
void ShowDeleteAllDialog();
// The automatic-shutdown window's countdown from 30 seconds.
void StartShutdownCountdown();

// -- Tools and update check
void RunUpdateCheck();
enum class TToolCommand { SimpleConverter, SimpleMerger, StandaloneMerger, StandaloneConverter, Upgrade };
void RunToolCommand(TToolCommand command);

// -- Notification-area icon
void SetTrayHint(const std::wstring& hint);
void ShowTrayBalloon(const std::wstring& title, const std::wstring& text, unsigned seconds);
void RestoreFromTray();

// -- Shell: opens a file, folder or page; "path" mode selects a file in
// the file explorer. Tests put their own in place.
enum class TShellMode { Open, SelectInFolder };
extern std::function<void(const std::wstring& path, TShellMode mode)> ShellOpen;

// -- Add-task dialog
bool AddTaskDialogVisible();
// Sets the dialog's proxy label and shows it (modeless), made first when
// there is none yet.
void ShowAddTaskDialog(const std::wstring& proxyLabel);
void FocusAddTaskAddress();
// The dialog's two file-name prefix boxes; false when there is no dialog.
bool AddTaskNameOptions(bool& idInName, bool& sourceInName);
// Puts a copied page address into the dialog's address edit.
void PutAddTaskAddress(const std::wstring& address);

// -- Re-parse of watch-page tasks
// The re-parse window ("正在重新解析......", a bar of rows steps); Cancelled
// once the user cancelled.
class TReparseWindow {
public:
  virtual ~TReparseWindow() = default;
  virtual bool Cancelled() { return false; }
};
std::unique_ptr<TReparseWindow> OpenReparseWindow(int rows);
// The media addresses of a watch page's formats, in the page's order; false
// when the page could not be read.
bool ReadWatchPageAddresses(const std::wstring& page, std::vector<std::string>& addresses);
// The page fetch of the re-parse (empty: the proxied text fetch); tests put
// their own in place.
extern std::function<bool(const std::string& address, std::string& text)> WatchPageFetch;
