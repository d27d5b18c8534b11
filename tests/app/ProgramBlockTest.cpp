// Start-up: the single-instance guard and the move of old task list files.
#include <gtest/gtest.h>

#include "app/ProgramStart.h"
#include "app/SingleInstance.h"
#include "tests/support/TempFolder.h"
#include "widgets/UniSysUtils.h"

using namespace kestr::test;

namespace {

UINT lastCommand = 0;

LRESULT CALLBACK RecordingProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
  if (msg == WM_SYSCOMMAND) {
    lastCommand = static_cast<UINT>(wParam);
    return 0;
  }
  return DefWindowProcW(window, msg, wParam, lParam);
}

HWND MakeWindow()
{
  static ATOM cls = [] {
    WNDCLASSW c{};
    c.lpfnWndProc = RecordingProc;
    c.hInstance = GetModuleHandleW(nullptr);
    c.lpszClassName = L"KestrInstanceTestWindow";
    return RegisterClassW(&c);
  }();
  (void)cls;
  return CreateWindowExW(0, L"KestrInstanceTestWindow", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

TEST(SingleInstance, TheFirstRegistersLaterOnesRestoreIt)
{
  HWND first = MakeWindow();
  HWND second = MakeWindow();
  OpenInstanceMapping();
  OpenInstanceMapping();  // a second open of the same process changes nothing
  lastCommand = 0;
  EXPECT_FALSE(ActivatePreviousInstance(first));
  EXPECT_EQ(lastCommand, 0u);
  EXPECT_TRUE(ActivatePreviousInstance(second));
  EXPECT_EQ(lastCommand, static_cast<UINT>(SC_RESTORE));
  // The slot keeps the first window for good.
  lastCommand = 0;
  EXPECT_TRUE(ActivatePreviousInstance(second));
  EXPECT_EQ(lastCommand, static_cast<UINT>(SC_RESTORE));
  CloseInstanceMapping();
  CloseInstanceMapping();

  // Once the last holder closes it, the mapping is gone and a new run is first.
  OpenInstanceMapping();
  EXPECT_FALSE(ActivatePreviousInstance(second));
  CloseInstanceMapping();
  DestroyWindow(first);
  DestroyWindow(second);
}

TEST(ProgramBlock, OldTaskListsMoveIntoTheDataFolderFixedFolderWinning)
{
  TempFolder program, fixed, data;
  WideForceDirectories(data / L"kestr");
  WriteFileBytes(program / L"mainlisty.dxq", "program main");
  WriteFileBytes(program / L"mainlist_baky.dxq", "program backup");
  WriteFileBytes(fixed / L"mainlisty.dxq", "fixed main");
  WriteFileBytes(data / L"kestr\\mainlist_baky.dxq", "data backup");

  MigrateOldTaskLists(program.Path(), fixed.Path(), data.Path());

  EXPECT_EQ(ReadFileBytes(data / L"kestr\\mainlisty.dxq"), "fixed main");
  EXPECT_EQ(ReadFileBytes(data / L"kestr\\mainlist_baky.dxq"), "program backup");
  for (auto* name : {L"mainlisty.dxq", L"mainlist_baky.dxq"}) {
    EXPECT_FALSE(PathExists(program / name)) << name;
    EXPECT_FALSE(PathExists(fixed / name)) << name;
  }

  // A list present only in the data folder stays as it is.
  MigrateOldTaskLists(program.Path(), fixed.Path(), data.Path());
  EXPECT_EQ(ReadFileBytes(data / L"kestr\\mainlisty.dxq"), "fixed main");
}
