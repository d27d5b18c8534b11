#include "platform/WindowStacking.h"

#include <vector>

#include "platform/Guard.h"

namespace {

HHOOK activationHook = nullptr;
HWND notifyTarget = nullptr;
bool restackPending = false;

LRESULT CALLBACK ActivationHook(int code, WPARAM wParam, LPARAM lParam)
{
  if ((code == HCBT_ACTIVATE || code == HCBT_SETFOCUS) && notifyTarget && !restackPending) {
    // Wine raises the window on the display while activating it, and
    // raises the top-level window again whenever the keyboard focus moves
    // within it (a click on a list of a window already active), both
    // after this hook: the order is put right once that is over.
    restackPending = PostMessageW(notifyTarget, StackingMessage(), 0, 0) != FALSE;
  }
  return CallNextHookEx(activationHook, code, wParam, lParam);
}

bool OnThisThread(HWND window)
{
  return GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
}

bool Topmost(HWND window)
{
  return (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

// Moves a stay-on-top window to the top of the z-order without activating
// it. Wine restacks a window on the display only when its z-order place
// really changes and it ends first; a window already first is moved out of
// the top band and back. Only stay-on-top windows go through this: another
// would be made stay-on-top for a moment, and Wine was seen to leave the
// main window so, over every program.
void RaiseAgain(HWND window)
{
  const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
  SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, flags);
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, flags);
}

}  // namespace

UINT StackingMessage()
{
  static const UINT message = RegisterWindowMessageW(L"kestr.RestackWindows");
  return message;
}

void StartStackingKeeper(HWND notifyWindow)
{
  notifyTarget = notifyWindow;
  if (!activationHook) activationHook = SetWindowsHookExW(WH_CBT, ActivationHook, nullptr, GetCurrentThreadId());
}

void StopStackingKeeper()
{
  if (activationHook) UnhookWindowsHookEx(activationHook);
  activationHook = nullptr;
  notifyTarget = nullptr;
  restackPending = false;
}

void RestackAboveActiveWindow()
{
  restackPending = false;
  HWND active = GetActiveWindow();
  if (!active) return;
  std::vector<HWND> above;  // top first
  HWND w = GetTopWindow(nullptr);
  for (; w && w != active; w = GetWindow(w, GW_HWNDNEXT))
    if (IsWindowVisible(w) && OnThisThread(w) && Topmost(w)) above.push_back(w);
  if (!w) return;  // not a top-level window: nothing to keep in order
  for (auto it = above.rbegin(); it != above.rend(); ++it) RaiseAgain(*it);
}
