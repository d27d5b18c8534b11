// A stand-in for an RTMP tool left running by an earlier run. Copied under
// the tool's name, it waits to be ended, at most 60 s; meanwhile it looks
// every millisecond for a shown main window of kestr and, once it sees one,
// writes "<its own path>.saw", so a test can tell whether the tool was ended
// before or after the main window showed.
#include "platform/Win.h"

#include <string>

int main()
{
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  const std::string saw = std::string(path) + ".saw";
  bool seen = false;
  for (DWORD started = GetTickCount(); GetTickCount() - started < 60000; Sleep(1)) {
    if (seen) continue;
    HWND main = FindWindowW(L"TUniForm1.UnicodeClass", nullptr);
    if (!main || !IsWindowVisible(main)) continue;
    HANDLE file = CreateFileA(saw.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    seen = true;
  }
  return 0;
}
