// Stays alive, hidden, for a whole test run so that Wine's desktop process
// is not shut down and restarted between test programs.
#include "platform/Win.h"

int main()
{
  HWND window = CreateWindowExW(0, L"STATIC", L"kestr-keepalive", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  DestroyWindow(window);
  return 0;
}
