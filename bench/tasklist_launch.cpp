// Starts kestr.exe once and prints how long the user waits on it:
//   tasklist_launch KESTR_EXE [SETTLE_MS]
// prints "visible MS settle-stall MS scroll MS close MS rows N":
//   visible  from the start to a visible main window that answers messages;
//   stall    the longest time the window then stays deaf in the next
//            SETTLE_MS (the first scheduler and progress ticks fall in it);
//   scroll   bringing the last row of the fullest task list into view and
//            back to the first, each answered;
//   close    from posting WM_CLOSE to the process's exit;
//   rows     the rows of the fullest task list.
// Not a test: it prints figures.
#include "bench/BenchClock.h"
#include "bench/StartProgram.h"
#include "platform/Win.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>

namespace {

struct Search {
  DWORD process;
  HWND found;
};

// The process's visible main window (its class is the main form's).
BOOL CALLBACK FindMain(HWND window, LPARAM param)
{
  auto* search = reinterpret_cast<Search*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->process || !IsWindowVisible(window)) return TRUE;
  wchar_t name[128] = {};
  GetClassNameW(window, name, 128);
  if (!std::wcsstr(name, L"TUniForm1")) return TRUE;
  search->found = window;
  return FALSE;
}

struct Lists {
  HWND fullest = nullptr;
  int rows = -1;
};

BOOL CALLBACK FindList(HWND window, LPARAM param)
{
  auto* lists = reinterpret_cast<Lists*>(param);
  wchar_t name[128] = {};
  GetClassNameW(window, name, 128);
  if (!std::wcsstr(name, L"ListView")) return TRUE;
  DWORD_PTR count = 0;
  if (!SendMessageTimeoutW(window, LVM_GETITEMCOUNT, 0, 0, SMTO_NORMAL, 60000, &count)) return TRUE;
  if (static_cast<int>(count) > lists->rows) {
    lists->rows = static_cast<int>(count);
    lists->fullest = window;
  }
  return TRUE;
}

}  // namespace

int main()
{
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc < 2) {
    std::fprintf(stderr, "usage: tasklist_launch KESTR_EXE [SETTLE_MS]\n");
    return 2;
  }
  const double settle = argc > 2 ? _wtof(argv[2]) : 3000.0;
  PROCESS_INFORMATION pi{};
  const double start = NowMs();
  if (!StartProgram(argv[1], "tasklist_launch", pi)) return 1;

  Search search{pi.dwProcessId, nullptr};
  while (!search.found) {
    if (WaitForSingleObject(pi.hProcess, 2) == WAIT_OBJECT_0) {
      std::fprintf(stderr, "tasklist_launch: the program ended before its window showed\n");
      return 1;
    }
    EnumWindows(FindMain, reinterpret_cast<LPARAM>(&search));
    if (NowMs() - start > 600000) {
      std::fprintf(stderr, "tasklist_launch: no window after 10 minutes\n");
      TerminateProcess(pi.hProcess, 1);
      return 1;
    }
  }
  HWND main = search.found;
  Answers(main);
  const double visible = NowMs() - start;

  double stall = 0;
  const double settleEnd = NowMs() + settle;
  while (NowMs() < settleEnd) {
    const double before = NowMs();
    Answers(main);
    stall = std::max(stall, NowMs() - before);
    Sleep(10);
  }

  Lists lists;
  EnumChildWindows(main, FindList, reinterpret_cast<LPARAM>(&lists));
  double scroll = 0;
  if (lists.fullest && lists.rows > 0) {
    const double before = NowMs();
    DWORD_PTR r;
    SendMessageTimeoutW(lists.fullest, LVM_ENSUREVISIBLE, static_cast<WPARAM>(lists.rows - 1), FALSE, SMTO_NORMAL,
                        60000, &r);
    Answers(main);
    SendMessageTimeoutW(lists.fullest, LVM_ENSUREVISIBLE, 0, FALSE, SMTO_NORMAL, 60000, &r);
    Answers(main);
    scroll = NowMs() - before;
  }

  const double closing = NowMs();
  PostMessageW(main, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(pi.hProcess, 600000) != WAIT_OBJECT_0) {
    std::fprintf(stderr, "tasklist_launch: the program did not end within 10 minutes of WM_CLOSE\n");
    TerminateProcess(pi.hProcess, 1);
    return 1;
  }
  const double closed = NowMs() - closing;
  CloseHandle(pi.hProcess);
  std::printf("visible %.0f stall %.0f scroll %.0f close %.0f rows %d\n", visible, stall, scroll, closed, lists.rows);
  return 0;
}
