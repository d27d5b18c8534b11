// Starts a GUI program once and prints what its start costs:
//   window_launch EXE CLASS [SETTLE_MS]
// prints "visible MS windows N idle-windows N memory KIB":
//   visible  from the start to a visible top-level window of the process
//            of the class CLASS, answering messages;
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

struct Count {
  DWORD process;
  int windows;
};

BOOL CALLBACK CountChild(HWND, LPARAM param)
{
  ++reinterpret_cast<Count*>(param)->windows;
  return TRUE;
}

BOOL CALLBACK CountTopLevel(HWND window, LPARAM param)
{
  auto* count = reinterpret_cast<Count*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != count->process) return TRUE;
  ++count->windows;
  EnumChildWindows(window, CountChild, param);
  return TRUE;
}

// The windows of the process, top-level and child, hidden ones too.
int Windows(DWORD process)
{
  Count count{process, 0};
  EnumWindows(CountTopLevel, reinterpret_cast<LPARAM>(&count));
  return count.windows;
}

// The search while the program starts costs a few calls to the server, so
// that the bench's polling does not slow the start it measures.
HWND FindShown(DWORD process, const wchar_t* className)
{
  for (HWND window = nullptr; (window = FindWindowExW(nullptr, window, className, nullptr)) != nullptr;) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == process && IsWindowVisible(window)) return window;
  }
  return nullptr;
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

  HWND found = nullptr;
  while (!found) {
    if (WaitForSingleObject(pi.hProcess, 2) == WAIT_OBJECT_0) {
      std::fprintf(stderr, "window_launch: the program ended before its window showed\n");
      return 1;
    }
    found = FindShown(pi.dwProcessId, argv[2]);
    if (NowMs() - start > 120000) {
      std::fprintf(stderr, "window_launch: no window after 2 minutes\n");
      TerminateProcess(pi.hProcess, 1);
      return 1;
    }
  }
  Answers(found);
  const double visible = NowMs() - start;
  const int windows = Windows(pi.dwProcessId);

  Sleep(settle);
  Answers(found);
  const int idleWindows = Windows(pi.dwProcessId);
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  GetProcessMemoryInfo(pi.hProcess, &memory, sizeof memory);

  PostMessageW(found, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) {
    std::fprintf(stderr, "window_launch: the program did not end within a minute of WM_CLOSE\n");
    TerminateProcess(pi.hProcess, 1);
    return 1;
  }
  CloseHandle(pi.hProcess);
  std::printf("visible %.0f windows %d idle-windows %d memory %lu\n", visible, windows, idleWindows,
              static_cast<unsigned long>(memory.WorkingSetSize / 1024));
  return 0;
}
