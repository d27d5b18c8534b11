// What the main window's tests share: the registry keys they put back,
// the commands pressed as the user presses them, and the window started on
// a task list and media files of temporary folders (with its downloads run
// by its own timers against stand-in servers).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/MainWindow.h"
#include "app/MainWindowServices.h"
#include "app/MergerWindow.h"
#include "engine/DataFolders.h"
#include "engine/Download.h"
#include "engine/RtmpDownload.h"
#include "engine/TaskList.h"
#include "engine/TaskRows.h"
#include "engine/Tasks.h"
#include "platform/Application.h"
#include "platform/Menus.h"
#include "platform/Registry.h"
#include "tests/app/AppTestUtil.h"
#include "tests/tools/ArgsBack.h"
#include "tests/support/Pump.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestServer.h"
#include "widgets/UniForms.h"

namespace kestr::test {

inline void WriteValues(const wchar_t* key, std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> values)
{
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(key, true));
  for (const auto& [name, value] : values) reg.WriteString(name, value);
}

inline std::wstring ReadValue(const wchar_t* key, const wchar_t* name)
{
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  if (!reg.OpenKey(key, false) || !reg.ValueExists(name)) return L"<none>";
  return reg.ReadString(name);
}

inline std::wstring Cell(TUniListItem* row, int sub)
{
  return row->SubItems()->Get(sub);
}

// A pop-up menu item chosen as the menu reports it: a posted WM_COMMAND.
inline void Choose(TMenuItem* item)
{
  PostMessageW(PopupList().Window(), WM_COMMAND, item->Command(), 0);
}

// A row clicked with the left button on its caption, as the mouse does it:
// the list selects and focuses it alone.
inline void ClickRow(TUniListItem* row)
{
  const RECT r = row->DisplayRect(drLabel);
  const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  const HWND list = row->ListView()->Handle();
  SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(list, WM_LBUTTONUP, 0, at);
}

// A row double-clicked: the two clicks the mouse sends, the second a
// double-click, of which the list tells its form (NM_DBLCLK).
inline void DoubleClickRow(TUniListItem* row)
{
  ClickRow(row);
  const RECT r = row->DisplayRect(drLabel);
  const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  const HWND list = row->ListView()->Handle();
  SendMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  SendMessageW(list, WM_LBUTTONUP, 0, at);
}

// A tab of a page control clicked: the tab control changes the page and
// tells its form (TCN_SELCHANGE).
inline void ClickTab(TWinControl* tabs, int index)
{
  RECT r{};
  SendMessageW(tabs->Handle(), TCM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r));
  const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  SendMessageW(tabs->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(tabs->Handle(), WM_LBUTTONUP, 0, at);
}

// How many requests for path (with its query) a test server's log holds.
inline int Requests(const TestServer& server, const std::string& path)
{
  const std::string log = server.ReadFile("requests.log"), head = "GET " + path + " ";
  int n = 0;
  for (size_t at = 0; (at = log.find(head, at)) != std::string::npos; at += head.size()) ++n;
  return n;
}

class MainWindowOnDesktop : public testing::Test {
protected:
  void SetUp() override
  {
    // The update check and the tool fetch of start-up reach no one.
    SetEnvironmentVariableW(L"KESTR_SERVICE_ROOT", L"http://127.0.0.1:9");
    Tasks.Reset();
    SetTaskListFolder(lists.Path());
    // The program's tool folder is one of the test's.
    CreateDirectoryW(ToolFolder().c_str(), nullptr);
    SetMergerToolFolder(WideToString(ToolFolder()));
    SetRtmpToolFolder(WideToString(ToolFolder()) + "\\");
    for (SavedKey* k : {&window, &download, &tray}) k->Clear();
    savedBox = WideMessageBoxCall;
    WideMessageBoxCall = [](HWND, const wchar_t*, const wchar_t*, UINT) -> int { return IDYES; };
    savedShell = ShellOpen;
    ShellOpen = [this](const std::wstring& path, TShellMode mode) { opened.push_back({path, mode}); };
  }
  void TearDown() override
  {
    if (UniForm1) Application->DestroyComponents();
    WideMessageBoxCall = savedBox;
    ShellOpen = savedShell;
    SetMergerToolFolder(WideToString(FixedToolFolder));
    SetRtmpToolFolder("");
    Tasks.Reset();
    SetTaskListFolder(L"");
    SetEnvironmentVariableW(L"KESTR_SERVICE_ROOT", nullptr);
  }

  // A task with a file base in the media folder; saved into the list file.
  int AddTask(const std::wstring& name, const std::wstring& state = L"")
  {
    Rmusic r;
    r.Title = name;
    r.Source = L"src";
    r.FileName = name;
    r.Folder = media.Path() + L"\\";
    r.Url = L"http://127.0.0.1/" + name + L".flv";
    auto tries = std::make_shared<TStringList>();
    tries->Add("http://127.0.0.1/" + WideToString(name) + ".flv");
    r.UrlTries = tries;
    r.State = state;
    r.IdInName = 0;  // the file is named by the title alone
    r.SourceInName = 0;
    r.Live = -1;
    return Tasks.Append(r);
  }
  void SaveAndForget()
  {
    ASSERT_TRUE(SaveTaskList());
    Tasks.Reset();
  }
  void StartWindow()
  {
    Application->CreateForm(UniForm1);
    ASSERT_NE(UniForm1, nullptr);
    UniForm1->Show();
    PumpFor(20);
  }
  // The window started with two tasks named by their titles alone: "movie",
  // downloaded (movie.mp4), and "clip" (id clipId) in 正在下载, whose file
  // clip.flv is made after the start, which would list the task as
  // downloaded. The scheduler starts nothing.
  void StartWithAMovieAndAClip(const std::wstring& clipId = L"")
  {
    Tasks[AddTask(L"clip")].Id = clipId;
    AddTask(L"movie");
    WriteFileBytes(media / L"movie.mp4", "MP4");
    SaveAndForget();
    StartWindow();
    UniForm1->Timer1->SetEnabled(false);
    WriteFileBytes(media / L"clip.flv", "FLV");
  }
  // The program killed and started again from its files: nothing of the
  // close runs, and its workers end with it.
  void KillAndStartAgain()
  {
    for (int slot = 0; slot < TaskCount(); ++slot) Tasks[slot].StopFlag = -1;
    Application->DestroyComponents();
    ASSERT_EQ(UniForm1, nullptr);
    for (int slot = 0; slot < TaskCount(); ++slot)
      ASSERT_TRUE(PumpUntil([&] { return Tasks[slot].ThreadExists == 0; }, 60000)) << slot;
    Tasks.Reset();
    StartWindow();
  }
  // The row of a list whose task is named name.
  static TUniListItem* RowNamed(TUniListView* list, const std::wstring& name)
  {
    for (int i = 0; i < list->Items()->Count(); ++i)
      if (Cell(list->Items()->Item(i), 0) == name) return list->Items()->Item(i);
    return nullptr;
  }
  static Rmusic& TaskOfRow(TUniListItem* row) { return Tasks[SlotFromRowText(Cell(row, 8))]; }
  // Starts the window with every message box heard; gives their texts.
  const std::vector<std::wstring>& StartWindowHearingBoxes()
  {
    static std::vector<std::wstring>* told;
    told = &boxTexts;
    WideMessageBoxCall = [](HWND, const wchar_t* text, const wchar_t*, UINT) -> int {
      told->push_back(text);
      return IDOK;
    };
    StartWindow();
    return boxTexts;
  }
  // The list file kept aside as "mainlisty.dxq.<why>-<time>".
  std::wstring KeptList(const std::wstring& why) const
  {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((lists / (L"mainlisty.dxq." + why + L"-*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return L"(none)";
    FindClose(search);
    return lists / found.cFileName;
  }
  std::wstring ToolFolder() const { return tools / L"kestr"; }
  std::wstring ListText() const
  {
    const std::string saved = ReadFileBytes(lists / TaskListFileName);
    return std::wstring(reinterpret_cast<const wchar_t*>(saved.data()), saved.size() / 2);
  }

  TempFolder lists, media, tools;
  std::vector<std::wstring> boxTexts;
  SavedKey window{MainFormKey}, download{DownloadSetKey}, tray{TrayTipKey};
  decltype(WideMessageBoxCall) savedBox;
  decltype(ShellOpen) savedShell;
  std::vector<std::pair<std::wstring, TShellMode>> opened;
};


// Downloads as the main window runs them: the tasks in the list file it
// starts from, its own scheduler and progress-tick timers, one task at a
// time, the workers against a stand-in server. They write the download
// settings every main window reads, so they run alone, as *OnDesktop.
class MainWindowDownloadsOnDesktop : public MainWindowOnDesktop {
protected:
  void SetUp() override
  {
    MainWindowOnDesktop::SetUp();
    savedTimings = DownloadTimings;
    WriteValues(DownloadSetKey, {{L"maxthread", L"1"}});
  }
  void TearDown() override
  {
    // No worker outlives the test's server and folders.
    for (int slot = 0; slot < TaskCount(); ++slot)
      EXPECT_TRUE(PumpUntil([&] { return Tasks[slot].ThreadExists == 0; }, 60000)) << slot;
    DownloadTimings = savedTimings;
    MainWindowOnDesktop::TearDown();
  }

  // A task whose addresses are each listed `times` times; `current` makes
  // the first its current address.
  void AddDownload(const std::wstring& name, const std::vector<std::string>& urls, int times, bool current)
  {
    Rmusic& task = Tasks[AddTask(name)];
    auto tries = std::make_shared<TStringList>();
    for (const auto& u : urls)
      for (int i = 0; i < times; ++i) tries->Add(u);
    task.UrlTries = tries;
    task.Url = StringToWide(urls.front());
    task.CurrentUrl = current ? task.Url.Get() : std::wstring();
  }
  // Starts the window with the tasks saved and presses "全部开始".
  void StartAll()
  {
    SaveAndForget();
    StartWindow();
    Press(UniForm1->UniBitBtn1);
  }
  // The state column of the named task's row in the downloading list;
  // empty once the row has left it.
  static std::wstring StateOf(const std::wstring& name)
  {
    TUniListItem* row = RowNamed(UniForm1->ListView1, name);
    return row ? Cell(row, 7) : std::wstring();
  }
  static int Downloaded() { return UniForm1->UniListView2->Items()->Count(); }
  static int Slot(const std::wstring& name)
  {
    for (int slot = 0; slot < TaskCount(); ++slot)
      if (Tasks[slot].Title.Get() == name) return slot;
    return -1;
  }
  std::string MediaFile(const std::wstring& name) const { return ReadFileBytes(media / name); }

  TDownloadTimings savedTimings;
  const std::wstring noAnswer = L"下载中 (无响应)";
};

// The player the shell starts for files of one extension (".flv"): a copy
// of the args_back tool, named as the file type's open command, which
// writes back what it was started with. The file type is the system's
// again when the test ends.
class StandInPlayer {
public:
  explicit StandInPlayer(const std::wstring& ext)
      : type_(ext, HKEY_CLASSES_ROOT), kind_(L"kestr.test.player" + ext), exe_(folder_ / (L"player" + ext + L".exe"))
  {
    CopyFileW(ArgsBackTool().c_str(), exe_.c_str(), FALSE);
    SetDefault(ext, kind_);
    SetDefault(kind_ + L"\\shell\\open\\command", L"\"" + exe_ + L"\" \"%1\"");
  }
  ~StandInPlayer() { RegDeleteTreeW(HKEY_CLASSES_ROOT, kind_.c_str()); }

  // The files it was started with, in the order of its runs.
  std::vector<std::wstring> Played()
  {
    std::vector<std::wstring> args = ArgsWrittenBack(exe_);
    if (!args.empty()) played_.push_back(args.size() > 1 ? args[1] : std::wstring());
    if (!args.empty()) DeleteFileW((exe_ + L".args").c_str());
    return played_;
  }
  // Waits until it was started n times in all.
  bool WaitPlayed(size_t n) { return PumpUntil([&] { return Played().size() >= n; }, 20000); }

private:
  static void SetDefault(const std::wstring& key, const std::wstring& value)
  {
    HKEY k;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) !=
        ERROR_SUCCESS)
      return;
    RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
  }

  SavedKey type_;
  TempFolder folder_;
  std::wstring kind_;
  std::wstring exe_;
  std::vector<std::wstring> played_;
};

// No program registered for the files of one extension while it lives: the
// file type is the system's again when the test ends.
class NoPlayer {
public:
  explicit NoPlayer(const std::wstring& ext) : type_(ext, HKEY_CLASSES_ROOT)
  {
    RegDeleteTreeW(HKEY_CLASSES_ROOT, ext.c_str());
  }

private:
  SavedKey type_;
};

}  // namespace kestr::test
