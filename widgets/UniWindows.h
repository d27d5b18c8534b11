// Wide wrappers of the system calls the widget layer needs. Each takes wide
// arguments and calls the W function when UnicodePlatform is set, else the A
// function with the strings converted to the ANSI code page (results are
// converted back). Failures are reported as the wrapped call reports them.
#pragma once

#include "platform/Win.h"

#include "platform/SysUtils.h"

BOOL WideSetWindowText(HWND window, const wchar_t* text);
// As GetFullPathNameW: the length copied, or the size needed (the buffer then
// holds an empty string); filePart (may be nil) points into buffer or is nil.
DWORD WideGetFullPathName(const wchar_t* name, DWORD bufferLength, wchar_t* buffer, wchar_t** filePart);
HANDLE WideCreateFile(const wchar_t* name, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security, DWORD disposition,
                      DWORD flags, HANDLE templateFile);
HANDLE WideFindFirstFile(const wchar_t* name, WIN32_FIND_DATAW* data);
DWORD WideGetFileAttributes(const wchar_t* name);
BOOL WideCreateDirectory(const wchar_t* name, SECURITY_ATTRIBUTES* security);
BOOL WideMoveFile(const wchar_t* oldName, const wchar_t* newName);
BOOL WideDeleteFile(const wchar_t* name);
// count -1: up to the terminator.
int WideDrawText(HDC dc, const wchar_t* text, int count, RECT* rect, UINT format);
// One character: on the ANSI path it is upper-cased only when it maps to the
// default code page and back as one character.
wchar_t WideCharUpper(wchar_t c);
// A zero-terminated string, upper-cased in place; returns it.
wchar_t* WideCharUpper(wchar_t* text);
DWORD WideCharUpperBuff(wchar_t* buffer, DWORD count);
BOOL WideGetStringTypeEx(LCID locale, DWORD infoType, const wchar_t* text, int count, WORD* types);
// As LoadStringW with a buffer; with no buffer (or length below 1) the
// length of the entry.
int WideLoadString(HINSTANCE module, UINT id, wchar_t* buffer, int bufferLength);

// Raises the last OS error when value is 0 (or nil), else returns it.
template <typename T>
T Win32CheckWide(T value)
{
  if (!value) RaiseLastOSError();
  return value;
}
