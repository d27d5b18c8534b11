// Lists the shown top-level windows of the Wine desktop it runs on, in
// their z-order, topmost first: one line each, "1" for a stay-on-top window
// or "0", a blank and the window's caption in UTF-8. A stay-on-top flag is
// the system's state, not something the display shows: a test asks for it
// here.
#include "platform/Win.h"

#include <cstdio>
#include <string>

int main()
{
  for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (!IsWindowVisible(w)) continue;
    wchar_t title[256] = {};
    GetWindowTextW(w, title, 256);
    char utf8[1024] = {};
    WideCharToMultiByte(CP_UTF8, 0, title, -1, utf8, sizeof utf8, nullptr, nullptr);
    const bool topmost = (GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    std::printf("%d %s\n", topmost ? 1 : 0, utf8);
  }
  return 0;
}
