#include "app/ProgramStart.h"

#include <shlobj.h>

#include "app/MainWindow.h"
#include "app/DeleteDialog.h"
#include "app/DeleteAllDialog.h"
#include "app/ShutdownWindow.h"
#include "app/ConverterWindow.h"
#include "app/MiniBrowser.h"
#include "app/SingleInstance.h"
#include "app/ProxyDialog.h"
#include "app/MergerWindow.h"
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

void MoveOver(const std::wstring& source, const std::wstring& target)
{
  if (!WideFileExists(source)) return;
  if (CopyFileW(source.c_str(), target.c_str(), FALSE)) DeleteFileW(source.c_str());
}

}  // namespace

void MigrateOldTaskLists(const std::wstring& programFolder, const std::wstring& fixedFolder,
                         const std::wstring& dataDir)
{
  const std::wstring target = dataDir + L"\\kestr\\";
  // Later moves overwrite earlier ones: the fixed folder's files win.
  Step([&] { MoveOver(programFolder + L"\\mainlist_baky.dxq", target + L"mainlist_baky.dxq"); });
  Step([&] { MoveOver(programFolder + L"\\mainlisty.dxq", target + L"mainlisty.dxq"); });
  Step([&] { MoveOver(fixedFolder + L"\\mainlisty.dxq", target + L"mainlisty.dxq"); });
  Step([&] { MoveOver(fixedFolder + L"\\mainlist_baky.dxq", target + L"mainlist_baky.dxq"); });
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
