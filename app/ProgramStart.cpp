#include "app/ProgramStart.h"

#include <shlobj.h>

#include <deque>
#include <vector>

#include "app/MainWindow.h"
#include "app/MainWindowServices.h"
#include "app/DeleteDialog.h"
#include "app/DeleteAllDialog.h"
#include "app/ShutdownWindow.h"
#include "app/ConverterWindow.h"
#include "app/MiniBrowser.h"
#include "app/SingleInstance.h"
#include "app/ProxyDialog.h"
#include "app/MergerWindow.h"
#include "engine/TaskList.h"
#include "platform/Application.h"
#include "widgets/UniForms.h"
#include "widgets/UniSysUtils.h"

namespace {

const wchar_t* const SupportMailAddress = L"support@quenosoft.com";

// Each start-up step swallows its own failures and lets the next one run.
template <typename F>
void Step(F&& step)
{
  try {
    step();
  } catch (...) {
  }
}

// Copies the list file and its backup of one old folder into the data
// folder, then deletes them there. All or nothing: when a copy fails, what
// was copied goes again and the old files stay.
void MoveListPair(const std::wstring& from, const std::wstring& to)
{
  std::vector<std::wstring> copied;
  for (const wchar_t* name : {TaskListFileName, TaskListBackupName}) {
    const std::wstring source = from + name, target = to + name;
    if (!WideFileExists(source)) continue;
    if (!CopyFileW(source.c_str(), target.c_str(), TRUE)) {
      for (const std::wstring& done : copied) DeleteFileW(done.c_str());
      return;
    }
    copied.push_back(target);
  }
  for (const wchar_t* name : {TaskListFileName, TaskListBackupName}) DeleteFileW((from + name).c_str());
}

// The makers still to run, and the hook of the application window that runs
// them.
struct TLaterMakers {
  std::deque<std::function<void()>> makers;
  TWindowHook hook;
  bool drawn = false;
};
TLaterMakers later;

UINT MakeNextMessage()
{
  static const UINT message = RegisterWindowMessageW(L"kestr.MakeNextWindow");
  return message;
}

bool MakeNext(TMessage& msg)
{
  if (msg.Msg != MakeNextMessage()) return false;
  if (!later.drawn) {
    // The main form's paint would wait behind the makers: it comes first,
    // on a turn of its own.
    later.drawn = true;
    if (TCustomForm* main = Application->MainForm(); main && main->HandleAllocated())
      RedrawWindow(main->Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  } else if (!later.makers.empty()) {
    std::function<void()> maker = std::move(later.makers.front());
    later.makers.pop_front();
    Step(maker);
  }
  if (later.makers.empty())
    Application->UnhookMainWindow(later.hook);
  else
    PostMessageW(Application->Handle(), MakeNextMessage(), 0, 0);
  return true;
}

}  // namespace

void MakeAfterShow(std::vector<std::function<void()>> makers)
{
  for (auto& maker : makers) later.makers.push_back(std::move(maker));
  if (later.makers.empty()) return;
  if (!later.hook) later.hook = TWindowHook::From(MakeNext);
  later.drawn = false;
  Application->HookMainWindow(later.hook);
  PostMessageW(Application->Handle(), MakeNextMessage(), 0, 0);
}

void MigrateOldTaskLists(const std::wstring& programFolder, const std::wstring& fixedFolder,
                         const std::wstring& dataDir)
{
  const std::wstring target = dataDir + L"\\kestr\\";
  auto hasList = [](const std::wstring& folder) {
    return WideFileExists(folder + TaskListFileName) || WideFileExists(folder + TaskListBackupName);
  };
  // The data folder's own list is the current one: an old list never
  // replaces it.
  if (hasList(target)) return;
  // The fixed folder's list is the later one; a list file and its backup
  // always come from the same place.
  for (const std::wstring& folder : {fixedFolder + L"\\", programFolder + L"\\"}) {
    if (!hasList(folder)) continue;
    MoveListPair(folder, target);
    return;
  }
}

int RunProgram()
{
  OpenInstanceMapping();
  try {
    AppDataDir = GetSpecialFolderPath(CSIDL_APPDATA);
  } catch (...) {
    std::wstring text = std::wstring(L"无法访问AppData目录,岚鹊无法正在工作,将自动关闭.请发送邮件到") +
                        SupportMailAddress + L"获得帮助";
    WideMessageBox(text.c_str(), L"严重错误", MB_ICONINFORMATION);
    CloseInstanceMapping();
    return 0;
  }
  Step([] { WideForceDirectories(AppDataDir + L"\\kestr\\"); });
  Step([] { WideForceDirectories(AppDataDir + L"\\kestr\\pilolist\\"); });
  Step([] { MigrateOldTaskLists(ProgramFolder(), FixedToolFolder, AppDataDir); });
  bool second = false;
  Step([&] { second = ActivatePreviousInstance(Application->Handle()); });
  if (second) {
    Application->Terminate();
    CloseInstanceMapping();
    return 0;
  }
  Step([] { DeleteFileW((ProgramFolder() + L"\\lt.dxq").c_str()); });

  try {
    Application->Initialize();
    UniApplication();
    Application->SetTitle(L"岚鹊 Dirizaz  v0.4.7 正式版");
    Application->CreateForm(UniForm1);
    // Once the main window is drawn: a tool left running by an earlier run
    // is ended (looking through every process costs the first screen time,
    // and nothing starts the tool before a timer fires), then the dialogs
    // and tool windows are made in their order; a command that needs one
    // before makes it then. Queued only now: the start-up's own message
    // turns would run them before the window shows.
    auto make = [](auto*& form) { return [&form] { Application->Made(form); }; };
    MakeAfterShow({KillLeftRtmpTool, make(UniForm6), make(UniForm10), make(UniForm11), make(UniForm13), make(UniForm7),
                   make(UniForm14), make(UniForm15)});
    Application->Run();
  } catch (...) {
    Application->HandleException(Application);
  }
  Application->DestroyComponents();
  CloseInstanceMapping();
  return 0;
}
