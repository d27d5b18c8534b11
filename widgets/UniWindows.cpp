/*
 * Wraps the system calls the widget layer uses, choosing the W or the A function on each call by
 * UnicodePlatform. On the ANSI path AnsiArg converts each wide argument and keeps nil apart from
 * an empty string. Results such as find data, full paths and string types are converted back into
 * the caller's wide buffers. LoadStringFromTable reads string-table resources directly, so
 * WideLoadString can serve platforms without LoadStringW and can report an entry's length.
 */
#include "widgets/UniWindows.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "widgets/UniSystem.h"

namespace {

// A wide argument in the ANSI code page; nil stays nil.
class AnsiArg {
public:
  // null_ records a nil argument, so c_str() hands the A call nil rather than an empty string.
  explicit AnsiArg(const wchar_t* text) : null_(!text)
  {
    if (text) text_ = WideToString(text);
  }
  // A negative count converts up to the terminator; otherwise exactly count units are converted,
  // terminators included.
  AnsiArg(const wchar_t* text, int count) : null_(!text)
  {
    if (text) text_ = WideToString(count < 0 ? std::wstring_view(text) : std::wstring_view(text, size_t(count)));
  }
  const char* c_str() const { return null_ ? nullptr : text_.c_str(); }
  char* data() { return null_ ? nullptr : text_.data(); }
  size_t size() const { return text_.size(); }

private:
  std::string text_;
  bool null_;
};

// ANSI text into a fixed wide field, always terminated.
void CopyToField(const char* ansi, wchar_t* field, size_t fieldUnits)
{
  std::wstring wide = StringToWide(ansi);
  // One unit is kept for the terminator, so a longer name is cut to fieldUnits - 1 units;
  // fieldUnits must be at least 1.
  size_t n = std::min(wide.size(), fieldUnits - 1);
  std::memcpy(field, wide.data(), n * sizeof(wchar_t));
  field[n] = L'\0';
}

// The string-table reader for platforms without LoadStringW. Blocks hold 16
// entries, each a 16-bit length followed by that many UTF-16 units.
int LoadStringFromTable(HINSTANCE module, UINT id, wchar_t* buffer, int bufferLength)
{
  // Resource type 6 is the string table, and entry id sits in block id / 16 + 1 at position id %
  // 16. Example: id 37 is in block 3, after five skipped entries.
  HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA((id >> 4) + 1), MAKEINTRESOURCEA(6));
  if (!resource) return 0;
  HGLOBAL data = LoadResource(module, resource);
  if (!data) return 0;
  auto* p = static_cast<const WORD*>(LockResource(data));
  if (!p) return 0;
  const WORD* end = p + SizeofResource(module, resource) / sizeof(WORD);
  // Each skipped entry is its length word plus that many units; running past the end of the
  // resource answers 0.
  for (UINT skip = id & 15; skip > 0; --skip) {
    if (p >= end) return 0;
    p += 1 + *p;
  }
  if (p >= end) return 0;
  // The length is clamped to the units left in the resource.
  int length = std::min<int>(*p, static_cast<int>(end - p - 1));
  if (!buffer || bufferLength < 1) return length;
  // The copy is cut to bufferLength - 1 units and terminated, and the number of units copied is
  // returned.
  int n = std::min(bufferLength - 1, length);
  std::memcpy(buffer, p + 1, static_cast<size_t>(n) * sizeof(wchar_t));
  buffer[n] = L'\0';
  return n;
}

}  // namespace

BOOL WideSetWindowText(HWND window, const wchar_t* text)
{
  if (UnicodePlatform) return SetWindowTextW(window, text);
  return SetWindowTextA(window, AnsiArg(text).c_str());
}

DWORD WideGetFullPathName(const wchar_t* name, DWORD bufferLength, wchar_t* buffer, wchar_t** filePart)
{
  if (UnicodePlatform) return GetFullPathNameW(name, bufferLength, buffer, filePart);
  if (filePart) *filePart = nullptr;
  AnsiArg ansiName(name);
  // The first try uses 520 bytes; when GetFullPathNameA reports a larger need, the buffer grows to
  // that size plus one and the call is repeated once.
  std::vector<char> ansi(520);
  char* ansiFilePart = nullptr;
  DWORD n = GetFullPathNameA(ansiName.c_str(), static_cast<DWORD>(ansi.size()), ansi.data(), &ansiFilePart);
  if (n >= ansi.size()) {
    ansi.resize(n + 1);
    n = GetFullPathNameA(ansiName.c_str(), static_cast<DWORD>(ansi.size()), ansi.data(), &ansiFilePart);
    if (n >= ansi.size()) return 0;
  }
  if (n == 0) return 0;
  std::wstring wide = StringToWide(std::string_view(ansi.data(), n));
  DWORD length = static_cast<DWORD>(wide.size());
  // A buffer too small for the wide text gets an empty string, and the answer is the number of
  // units needed including the terminator.
  if (length >= bufferLength) {
    if (bufferLength != 0 && buffer) buffer[0] = L'\0';
    return length + 1;
  }
  std::memcpy(buffer, wide.data(), wide.size() * sizeof(wchar_t));
  buffer[length] = L'\0';
  if (filePart && ansiFilePart) {
    // The file part is located by converting the bytes before it and counting the wide units,
    // since one character may take more than one byte in the ANSI code page.
    size_t prefix = StringToWide(std::string_view(ansi.data(), static_cast<size_t>(ansiFilePart - ansi.data()))).size();
    *filePart = buffer + prefix;
  }
  return length;
}

HANDLE WideCreateFile(const wchar_t* name, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security, DWORD disposition,
                      DWORD flags, HANDLE templateFile)
{
  if (UnicodePlatform) return CreateFileW(name, access, share, security, disposition, flags, templateFile);
  return CreateFileA(AnsiArg(name).c_str(), access, share, security, disposition, flags, templateFile);
}

HANDLE WideFindFirstFile(const wchar_t* name, WIN32_FIND_DATAW* data)
{
  if (UnicodePlatform) return FindFirstFileW(name, data);
  WIN32_FIND_DATAA ansi{};
  HANDLE search = FindFirstFileA(AnsiArg(name).c_str(), &ansi);
  if (search != INVALID_HANDLE_VALUE) {
    data->dwFileAttributes = ansi.dwFileAttributes;
    data->ftCreationTime = ansi.ftCreationTime;
    data->ftLastAccessTime = ansi.ftLastAccessTime;
    data->ftLastWriteTime = ansi.ftLastWriteTime;
    data->nFileSizeHigh = ansi.nFileSizeHigh;
    data->nFileSizeLow = ansi.nFileSizeLow;
    data->dwReserved0 = ansi.dwReserved0;
    data->dwReserved1 = ansi.dwReserved1;
    // MAX_PATH and 14 are the sizes of the wide structure's name fields.
    CopyToField(ansi.cFileName, data->cFileName, MAX_PATH);
    CopyToField(ansi.cAlternateFileName, data->cAlternateFileName, 14);
  }
  return search;
}

DWORD WideGetFileAttributes(const wchar_t* name)
{
  if (UnicodePlatform) return GetFileAttributesW(name);
  return GetFileAttributesA(AnsiArg(name).c_str());
}

BOOL WideCreateDirectory(const wchar_t* name, SECURITY_ATTRIBUTES* security)
{
  if (UnicodePlatform) return CreateDirectoryW(name, security);
  return CreateDirectoryA(AnsiArg(name).c_str(), security);
}

BOOL WideMoveFile(const wchar_t* oldName, const wchar_t* newName)
{
  if (UnicodePlatform) return MoveFileW(oldName, newName);
  return MoveFileA(AnsiArg(oldName).c_str(), AnsiArg(newName).c_str());
}

BOOL WideDeleteFile(const wchar_t* name)
{
  if (UnicodePlatform) return DeleteFileW(name);
  return DeleteFileA(AnsiArg(name).c_str());
}

int WideDrawText(HDC dc, const wchar_t* text, int count, RECT* rect, UINT format)
{
  if (UnicodePlatform) return DrawTextW(dc, text, count, rect, format);
  AnsiArg ansi(text, count);
  // The converted copy is ours: the system must not write ellipses into it.
  return DrawTextA(dc, ansi.c_str(), -1, rect, format & ~UINT(DT_MODIFYSTRING));
}

wchar_t WideCharUpper(wchar_t c)
{
  // CharUpperW treats a pointer value below 65536 as a single character and returns its result the
  // same way.
  if (UnicodePlatform)
    return static_cast<wchar_t>(reinterpret_cast<uintptr_t>(CharUpperW(reinterpret_cast<LPWSTR>(uintptr_t(c)))));
  unsigned cp = DefaultCodePage;
  char ansi[8];
  BOOL usedDefault = FALSE;
  int n = WideCharToMultiByte(cp, 0, &c, 1, ansi, sizeof ansi, nullptr, &usedDefault);
  // A character the code page lacks is returned unchanged.
  if (n <= 0 || usedDefault) return c;
  char upper[8];
  std::memcpy(upper, ansi, static_cast<size_t>(n));
  CharUpperBuffA(upper, static_cast<DWORD>(n));
  // An upper case the code page lacks comes back as a default character of
  // another length: the character then stays as it is.
  wchar_t back[4];
  if (MultiByteToWideChar(cp, 0, upper, n, back, 4) != 1) return c;
  if (WideToString(std::wstring_view(back, 1), cp).size() != static_cast<size_t>(n)) return c;
  return back[0];
}

wchar_t* WideCharUpper(wchar_t* text)
{
  if (UnicodePlatform) return CharUpperW(text);
  for (wchar_t* p = text; *p; ++p) *p = WideCharUpper(*p);
  return text;
}

DWORD WideCharUpperBuff(wchar_t* buffer, DWORD count)
{
  if (UnicodePlatform) return CharUpperBuffW(buffer, count);
  for (DWORD i = 0; i < count; ++i) buffer[i] = WideCharUpper(buffer[i]);
  return count;
}

BOOL WideGetStringTypeEx(LCID locale, DWORD infoType, const wchar_t* text, int count, WORD* types)
{
  if (UnicodePlatform) return GetStringTypeExW(locale, infoType, text, count, types);
  AnsiArg ansi(text, count);
  // The A call gives one entry per byte at most; the caller's array holds one
  // per wide unit.
  size_t units = count < 0 ? std::wcslen(text) + 1 : static_cast<size_t>(count);
  // The array is sized for the larger of the byte string with its terminator and the caller's unit
  // count, so both the A call and the copy stay in bounds.
  std::vector<WORD> ansiTypes(std::max(units, ansi.size() + 1));
  if (!GetStringTypeExA(locale, infoType, ansi.c_str(), -1, ansiTypes.data())) return FALSE;
  std::copy_n(ansiTypes.begin(), units, types);
  return TRUE;
}

int WideLoadString(HINSTANCE module, UINT id, wchar_t* buffer, int bufferLength)
{
  // LoadStringW is called only with a real buffer; otherwise the table reader answers with the
  // entry's length on both paths.
  if (UnicodePlatform && buffer && bufferLength >= 1) return LoadStringW(module, id, buffer, bufferLength);
  return LoadStringFromTable(module, id, buffer, bufferLength);
}
