// Start-up: the single-instance guard and the move of old task list files.
#include <gtest/gtest.h>

#include <vector>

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

TEST(ProgramBlock, AnOldListMovesInWholeOnlyWhenTheDataFolderHasNone)
{
  struct Case {
    const char* name;
    std::vector<std::pair<const wchar_t*, const char*>> program, fixed, data;  // file, content
    std::vector<std::pair<const wchar_t*, const char*>> expected;              // in the data folder afterwards
    bool programMoved, fixedMoved;
  };
  const wchar_t* main = L"mainlisty.dxq";
  const wchar_t* backup = L"mainlist_baky.dxq";
  const Case cases[] = {
      {"the fixed folder's pair wins and comes whole",
       {{main, "program main"}, {backup, "program backup"}},
       {{main, "fixed main"}, {backup, "fixed backup"}},
       {},
       {{main, "fixed main"}, {backup, "fixed backup"}},
       false,
       true},
      {"never a backup from another folder",
       {{main, "program main"}, {backup, "program backup"}},
       {{main, "fixed main"}},
       {},
       {{main, "fixed main"}, {backup, nullptr}},
       false,
       true},
      {"the program folder's pair when the fixed folder has none",
       {{main, "program main"}, {backup, "program backup"}},
       {},
       {},
       {{main, "program main"}, {backup, "program backup"}},
       true,
       false},
      {"a current list stays as it is",
       {{main, "program main"}},
       {{main, "fixed main"}, {backup, "fixed backup"}},
       {{main, "data main"}},
       {{main, "data main"}, {backup, nullptr}},
       false,
       false},
      {"a current backup alone is a list too",
       {},
       {{main, "fixed main"}},
       {{backup, "data backup"}},
       {{main, nullptr}, {backup, "data backup"}},
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder program, fixed, data;
    WideForceDirectories(data / L"kestr");
    for (const auto& [file, content] : c.program) WriteFileBytes(program / file, content);
    for (const auto& [file, content] : c.fixed) WriteFileBytes(fixed / file, content);
    for (const auto& [file, content] : c.data) WriteFileBytes(data / (std::wstring(L"kestr\\") + file), content);

    MigrateOldTaskLists(program.Path(), fixed.Path(), data.Path());

    for (const auto& [file, content] : c.expected) {
      const std::wstring path = data / (std::wstring(L"kestr\\") + file);
      if (content)
        EXPECT_EQ(ReadFileBytes(path), content);
      else
        EXPECT_FALSE(PathExists(path));
    }
    // A moved folder has lost its list files; any other keeps them.
    for (const auto& [file, content] : c.program) EXPECT_EQ(PathExists(program / file), !c.programMoved);
    for (const auto& [file, content] : c.fixed) EXPECT_EQ(PathExists(fixed / file), !c.fixedMoved);
  }
}
