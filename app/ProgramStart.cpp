#include "app/ProgramStart.h"

#include <shlobj.h>

#include <vector>

#include "app/MainWindow.h"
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

}  // namespace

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
    Application->CreateForm(UniForm6);
    Application->CreateForm(UniForm10);
    Application->CreateForm(UniForm11);
    Application->CreateForm(UniForm13);
    Application->CreateForm(UniForm7);
    Application->CreateForm(UniForm14);
    Application->CreateForm(UniForm15);
    Application->Run();
  } catch (...) {
    Application->HandleException(Application);
  }
  Application->DestroyComponents();
  CloseInstanceMapping();
  return 0;
}
