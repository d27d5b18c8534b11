#include "platform/UtilWindow.h"

#include <atomic>
#include <mutex>

#include "platform/Guard.h"
#include "platform/Sync.h"
#include "platform/SysUtils.h"

namespace {

const wchar_t kClassName[] = L"TPUtilWindow";
// Asks the owning thread to destroy the window (posted by DeallocateHWnd
// from another thread).
const UINT kDestroyRequest = WM_APP + 0x3F00;

struct WindowData {
  TWndMethod method;
  // Held while the method runs, so that a deallocation from another thread
  // never frees what a running handler uses.
  TCriticalSection lock;
  std::atomic<bool> dead{false};
  // Owning thread only: handlers of this window running (nested pumps).
  int depth = 0;
  bool freeLater = false;
};

WindowData* DataOf(HWND window)
{
  return reinterpret_cast<WindowData*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// In the owning thread: unhooks and destroys the window; the data goes now,
// or when the outermost running handler returns.
void DestroyOwnWindow(HWND window, WindowData* data)
{
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  DestroyWindow(window);
  if (!data) return;
  data->dead = true;
  if (data->depth > 0)
    data->freeLater = true;
  else
    delete data;
}

LRESULT CALLBACK UtilWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
  WindowData* data = DataOf(window);
  if (msg == kDestroyRequest && data && data->dead) {
    DestroyOwnWindow(window, data);
    return 0;
  }
  if (!data || data->dead || !data->method) return DefWindowProcW(window, msg, wParam, lParam);

  TMessage message{msg, wParam, lParam, 0};
  data->lock.Enter();
  ++data->depth;
  if (!data->dead) {
    // A copy: the handler may deallocate its own window.
    TWndMethod method = data->method;
    GuardedVoid([&] { method(message); });
  } else {
    message.Result = DefWindowProcW(window, msg, wParam, lParam);
  }
  --data->depth;
  bool free = data->freeLater && data->depth == 0;
  data->lock.Leave();
  if (free) delete data;
  return message.Result;
}

void RegisterUtilClass()
{
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = UtilWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) RaiseLastOSError();
  });
}

}  // namespace

HWND AllocateHWnd(const TWndMethod& method)
{
  RegisterUtilClass();
  // The messages of creation go to DefWindowProc: the method is bound only
  // once its owner can know the handle. A pop-up: an overlapped window,
  // even one never shown, gets a caption and has its limits worked out
  // against the monitors as it is made.
  HWND window = CreateWindowExW(0, kClassName, L"", WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (!window) RaiseLastOSError();
  auto* data = new WindowData;
  data->method = method;
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(data));
  return window;
}

void DeallocateHWnd(HWND window)
{
  if (!window || !IsWindow(window)) return;
  WindowData* data = DataOf(window);
  if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) {
    DestroyOwnWindow(window, data);
    return;
  }
  if (data) {
    std::lock_guard guard(data->lock);
    data->dead = true;
  }
  PostMessageW(window, kDestroyRequest, 0, 0);
}
