// Start-up: the single-instance guard, the move of old task list files and
// the windows made once the main form shows.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/ProgramStart.h"
#include "app/SingleInstance.h"
#include "tests/support/Pump.h"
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

// A second start brings forward the dialog the first instance had open last
// (the last active pop-up of its application window).
TEST(SingleInstanceOnDesktop, ASecondStartBringsTheFirstsOpenDialogForward)
{
  HWND first = MakeWindow();
  HWND second = MakeWindow();
  auto visible = [](HWND owner, int left) {
    return CreateWindowExW(0, L"KestrInstanceTestWindow", L"", WS_POPUP | WS_VISIBLE, left, 0, 60, 60, owner, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  };
  HWND dialog = visible(first, 0);
  HWND elsewhere = visible(nullptr, 100);  // the window the user went on to
  SetForegroundWindow(dialog);
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == dialog; }, 3000));
  SetForegroundWindow(elsewhere);
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == elsewhere; }, 3000));
  ASSERT_EQ(GetLastActivePopup(first), dialog);
  OpenInstanceMapping();
  EXPECT_FALSE(ActivatePreviousInstance(first));
  EXPECT_TRUE(ActivatePreviousInstance(second));
  EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == dialog; }, 3000));
  CloseInstanceMapping();
  for (HWND w : {elsewhere, dialog, second, first}) DestroyWindow(w);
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

TEST(ProgramBlock, WindowsMadeAfterTheMainFormShowsComeOneATurnInTheirOrder)
{
  static std::vector<std::string> made;
  made.clear();
  MakeAfterShow({[] { made.push_back("first"); }, [] { throw std::runtime_error("a window that fails"); },
                 [] { made.push_back("third"); }});
  EXPECT_TRUE(made.empty()) << "nothing is made before the message loop turns";
  // A message posted now is taken before the first window is made: the main
  // form is drawn on a turn of its own, and each window takes a turn.
  HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  static WNDPROC staticProc;
  staticProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(probe, GWLP_WNDPROC));
  SetWindowLongPtrW(probe, GWLP_WNDPROC,
                    reinterpret_cast<LONG_PTR>(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                      if (m == WM_APP + 7) made.push_back("posted");
                      return CallWindowProcW(staticProc, w, m, wp, lp);
                    }));
  PostMessageW(probe, WM_APP + 7, 0, 0);
  ASSERT_TRUE(PumpUntil([] { return made.size() >= 3; }));
  PumpFor(50);
  // The window that failed is passed over; the rest are made.
  EXPECT_EQ(made, (std::vector<std::string>{"posted", "first", "third"}));
  DestroyWindow(probe);
}
