// What the launcher benches share: starting the program under test and a
// round trip through a window's message loop.
#pragma once

#include "platform/Win.h"

#include <cstdio>
#include <string>

// Starts EXE; on failure says so on stderr, naming the bench WHO.
inline bool StartProgram(const wchar_t* exe, const char* who, PROCESS_INFORMATION& pi)
{
  std::wstring command = L"\"" + std::wstring(exe) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  pi = {};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    std::fprintf(stderr, "%s: cannot start the program (%lu)\n", who, GetLastError());
    return false;
  }
  CloseHandle(pi.hThread);
  return true;
}

// A round trip through the window's message loop.
inline bool Answers(HWND window)
{
  DWORD_PTR result;
  return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 120000, &result) != 0;
}
