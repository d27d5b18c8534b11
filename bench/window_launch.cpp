// Starts a GUI program once and prints what its start costs:
//   window_launch EXE CLASS [SETTLE_MS]
// prints "visible MS windows N idle-windows N memory KIB":
//   visible  from the start to a visible top-level window of the process
//            whose class name holds CLASS, answering messages;
//   windows  the windows the process has at that moment (top-level and
//            child, hidden ones too);
//   idle-windows, memory
//            its windows and working set SETTLE_MS (3000) later, at rest.
// Then the window is sent WM_CLOSE and the process waited for. Not a test:
// it prints figures.
#include "bench/BenchClock.h"
#include "bench/StartProgram.h"
#include "platform/Win.h"

#include <psapi.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

struct Search {
  DWORD process;
  const wchar_t* className;
  HWND found;
  int windows;
};

BOOL CALLBACK CountChild(HWND, LPARAM param)
{
  ++reinterpret_cast<Search*>(param)->windows;
  return TRUE;
}

BOOL CALLBACK Visit(HWND window, LPARAM param)
{
  auto* search = reinterpret_cast<Search*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->process) return TRUE;
  ++search->windows;
  EnumChildWindows(window, CountChild, param);
  wchar_t name[128] = {};
  GetClassNameW(window, name, 128);
  if (!search->found && IsWindowVisible(window) && std::wcsstr(name, search->className)) search->found = window;
  return TRUE;
}

Search Look(DWORD process, const wchar_t* className)
{
  Search search{process, className, nullptr, 0};
  EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
  return search;
}

}  // namespace

int main()
{
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc < 3) {
    std::fprintf(stderr, "usage: window_launch EXE CLASS [SETTLE_MS]\n");
    return 2;
  }
  const DWORD settle = argc > 3 ? static_cast<DWORD>(_wtoi(argv[3])) : 3000;
  PROCESS_INFORMATION pi{};
  const double start = NowMs();
  if (!StartProgram(argv[1], "window_launch", pi)) return 1;

  Search shown{};
  while (!shown.found) {
    if (WaitForSingleObject(pi.hProcess, 2) == WAIT_OBJECT_0) {
      std::fprintf(stderr, "window_launch: the program ended before its window showed\n");
      return 1;
    }
    shown = Look(pi.dwProcessId, argv[2]);
    if (NowMs() - start > 120000) {
      std::fprintf(stderr, "window_launch: no window after 2 minutes\n");
      TerminateProcess(pi.hProcess, 1);
      return 1;
    }
  }
  Answers(shown.found);
  const double visible = NowMs() - start;

  Sleep(settle);
  Answers(shown.found);
  const Search idle = Look(pi.dwProcessId, argv[2]);
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  GetProcessMemoryInfo(pi.hProcess, &memory, sizeof memory);

  PostMessageW(shown.found, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) {
    std::fprintf(stderr, "window_launch: the program did not end within a minute of WM_CLOSE\n");
    TerminateProcess(pi.hProcess, 1);
    return 1;
  }
  CloseHandle(pi.hProcess);
  std::printf("visible %.0f windows %d idle-windows %d memory %lu\n", visible, shown.windows, idle.windows,
              static_cast<unsigned long>(memory.WorkingSetSize / 1024));
  return 0;
}
