// A stand-in for the main window as the smaller windows see it, task rows
// and the forms the tests make.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Win.h"

#include <tlhelp32.h>

#include "app/MainWindowLink.h"
#include "engine/Tasks.h"
#include "platform/ChildProcess.h"
#include "platform/Forms.h"
#include "platform/SysUtils.h"
#include "tests/support/Owned.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestServer.h"
#include "widgets/UniListView.h"

namespace kestr::test {

// A registry key (under HKEY_LOCAL_MACHINE unless another root is named)
// put back as it was, its values, or removed when the test ends.
class SavedKey {
public:
  explicit SavedKey(std::wstring key, HKEY root = HKEY_LOCAL_MACHINE) : root_(root), key_(std::move(key))
  {
    HKEY k;
    if (RegOpenKeyExW(root_, key_.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return;
    existed_ = true;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
      DWORD n = 256, type = 0, size = 0;
      if (RegEnumValueW(k, i, name, &n, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
      std::vector<BYTE> data(size + 2);
      n = 256;
      DWORD got = size;
      RegEnumValueW(k, i, name, &n, nullptr, &type, data.data(), &got);
      values_.push_back({name, type, std::vector<BYTE>(data.begin(), data.begin() + got)});
    }
    RegCloseKey(k);
  }
  ~SavedKey()
  {
    RegDeleteKeyW(root_, key_.c_str());
    if (!existed_) return;
    HKEY k;
    if (RegCreateKeyExW(root_, key_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) !=
        ERROR_SUCCESS)
      return;
    for (const Value& v : values_)
      RegSetValueExW(k, v.name.c_str(), 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size()));
    RegCloseKey(k);
  }
  void Clear() { RegDeleteKeyW(root_, key_.c_str()); }

private:
  struct Value {
    std::wstring name;
    DWORD type;
    std::vector<BYTE> data;
  };
  HKEY root_;
  std::wstring key_;
  bool existed_ = false;
  std::vector<Value> values_;
};


// The stand-in console tool (tests/tools/fake_tool), by its Windows path.
inline std::wstring StandInTool()
{
  return UnixToWinPath(KESTR_BINARY_DIR "/tests/fake_tool.exe");
}

// A process of a tool's name (ffmpeg.exe, flvbind.exe ...) that the program
// did not start: the stand-in tool under that name in a folder of its own,
// running for 30 s unless ended.
class Bystander {
public:
  explicit Bystander(const std::wstring& name)
  {
    const std::wstring exe = folder / name;
    CopyFileW(StandInTool().c_str(), exe.c_str(), FALSE);
    WriteFileBytes(exe.substr(0, exe.size() - 4) + L".hold", "");
    // Its output goes into a pipe nobody reads (not into the test's).
    TChildProcess::TStartInfo how;
    how.captureOutput = true;
    process.Start("\"" + WideToString(exe) + "\"", how);
  }
  bool Running() { return process.Started() && !process.Wait(0); }

private:
  TempFolder folder;
  TChildProcess process;
};

// How many running processes were started from the executable at path.
inline int ProcessesRunningFrom(const std::wstring& path)
{
  const std::wstring name = path.substr(path.find_last_of(L'\\') + 1);
  int count = 0;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, name.c_str()) != 0) continue;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    if (!process) continue;
    wchar_t image[MAX_PATH * 2];
    DWORD size = MAX_PATH * 2;
    if (QueryFullProcessImageNameW(process, 0, image, &size) && _wcsicmp(image, path.c_str()) == 0) ++count;
    CloseHandle(process);
  }
  CloseHandle(snapshot);
  return count;
}

// A button (or check box) pressed as the user does: through its own window.
inline void Press(TWinControl* button)
{
  SendMessageW(button->Handle(), BM_CLICK, 0, 0);
}

// A control that has no window of its own (a speed button) pressed as the
// mouse does: through its parent's window, at its middle.
inline void PressWithMouse(TControl* control)
{
  const LPARAM at = MAKELPARAM(control->Left() + control->Width() / 2, control->Top() + control->Height() / 2);
  SendMessageW(control->Parent()->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(control->Parent()->Handle(), WM_LBUTTONUP, 0, at);
}

// The clipboard's text as CF_TEXT (narrow, the ANSI code page).
inline std::string ClipboardText()
{
  std::string text;
  if (!OpenClipboard(nullptr)) return text;
  if (HANDLE data = GetClipboardData(CF_TEXT)) {
    if (const char* p = static_cast<const char*>(GlobalLock(data))) {
      text.assign(p, strnlen(p, GlobalSize(data)));
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

// Reads form class F from its layout.
template <typename F>
Owned<F> MakeForm()
{
  return Owned<F>(TCustomForm::Create<F>(nullptr));
}

// The main window's lists, tab, timers, shutdown switch and proxy panel.
class FakeMainWindow : public IMainWindowLink {
public:
  FakeMainWindow() : form(new TForm(nullptr))
  {
    form->SetBounds(0, 0, 400, 300);
    downloaded = new TUniListView(form.get());
    downloaded->SetParent(form.get());
    trash = new TUniListView(form.get());
    trash->SetParent(form.get());
    for (TUniListView* list : {downloaded, trash}) list->SetMultiSelect(true);
    SetMainWindowLink(this);
  }
  ~FakeMainWindow() override { SetMainWindowLink(nullptr); }

  TUniListView* DownloadedList() override { return downloaded; }
  TUniListView* TrashList() override { return trash; }
  bool DownloadedTabActive() override { return downloadedTab; }
  unsigned StopTimers() override
  {
    timerSwitches.push_back(false);
    return std::exchange(timersOn, 0u);
  }
  void RestoreTimers(unsigned stopped) override
  {
    timerSwitches.push_back(true);
    timersOn |= stopped;
  }
  void UncheckAutoShutdown() override { ++autoShutdownUnchecks; }
  void SetProxyPanel(const std::wstring& host, const std::wstring& port, const std::wstring& username,
                     const std::wstring& password, bool socks5, bool disabled) override
  {
    panel = {host, port, username, password, socks5 ? L"true" : L"false", disabled ? L"disabled" : L"in use"};
  }
  void SetProxyPanelDisabled(bool disabled) override { panelDisabled.push_back(disabled); }

  // A row of list naming slot in its hidden column.
  static TUniListItem* AddRow(TUniListView* list, int slot, bool selected = false)
  {
    TUniListItem* row = list->Items()->Add();
    row->SetCaption(std::to_wstring(slot));
    for (int i = 1; i < TaskRowSlotColumn; ++i) row->SubItems()->Add(L"");
    row->SubItems()->Add(std::to_wstring(slot));
    row->SetSelected(selected);
    return row;
  }

  Owned<TForm> form;
  TUniListView* downloaded = nullptr;
  TUniListView* trash = nullptr;
  bool downloadedTab = false;
  std::vector<bool> timerSwitches;
  // Which of Timer1..Timer8 run (bit n - 1 for Timer n): by default those
  // that run once the one-shot tool fetch and update check have run.
  unsigned timersOn = 0x33;
  int autoShutdownUnchecks = 0;
  std::vector<std::wstring> panel;
  std::vector<bool> panelDisabled;  // the panel's "禁用代理" switch as it was set
};

}  // namespace kestr::test
