/*
 * Provides wide file-system helpers over the Wide* platform calls, along with error texts and
 * string replacement. Path parsing treats both backslash and colon as delimiters, so a drive
 * prefix counts as a folder part. WideForceDirectories uses WideExtractFilePath and
 * WideExcludeTrailingBackslash to create each parent before its child. WideStringReplace searches
 * an upper-cased copy when case is ignored but copies from the original, so the result keeps the
 * source's characters.
 */
#include "widgets/UniSysUtils.h"

#include <vector>

#include "widgets/UniSystem.h"

namespace {

bool IsPathDelimiter(wchar_t c)
{
  return c == L'\\' || c == L':';
}

}  // namespace

bool WideFileExists(const std::wstring& name)
{
  WIN32_FIND_DATAW data;
  HANDLE search = WideFindFirstFile(name.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  // The search also matches folders, so the attribute check keeps only files.
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool WideDirectoryExists(const std::wstring& name)
{
  DWORD attributes = WideGetFileAttributes(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

DWORD WideFileGetAttr(const std::wstring& name)
{
  return WideGetFileAttributes(name.c_str());
}

bool WideRenameFile(const std::wstring& oldName, const std::wstring& newName)
{
  return WideMoveFile(oldName.c_str(), newName.c_str()) != FALSE;
}

bool WideDeleteFile(const std::wstring& name)
{
  return WideDeleteFile(name.c_str()) != FALSE;
}

bool WideForceDirectories(const std::wstring& dir)
{
  // An empty name raises an error instead of returning false.
  if (dir.empty()) throw EUniGeneralError(WideLoadResString(&SUniUnableToCreateDir));
  std::wstring path = WideExcludeTrailingBackslash(dir);
  // A root ("C:", "C:\\", "\\") is asked for with its backslash: "C:" alone
  // names the drive's current folder.
  const bool root = path.empty() || path.back() == L':';
  // "C:\" is trimmed to "C:" and checked as "C:\"; "\" becomes "" and is checked as "\".
  if (WideDirectoryExists(root ? path + L'\\' : path)) return true;
  std::wstring parent = WideExtractFilePath(path);
  // A root that is not there cannot be made; short names are made like any.
  if (root || parent == path) return false;
  // A relative name of one part has no parent to make.
  if (!parent.empty() && !WideForceDirectories(parent)) return false;
  if (WideCreateDirectory(path.c_str(), nullptr)) return true;
  // Another thread or program may have made it meanwhile.
  return GetLastError() == ERROR_ALREADY_EXISTS && WideDirectoryExists(path);
}

std::wstring WideExtractFilePath(std::wstring_view name)
{
  // Keeps everything up to and including the last backslash or colon: "C:\a\b.txt" gives "C:\a\",
  // "C:b" gives "C:", and a bare name gives "".
  for (size_t i = name.size(); i > 0; --i)
    if (IsPathDelimiter(name[i - 1])) return std::wstring(name.substr(0, i));
  return {};
}

std::wstring WideChangeFileExt(std::wstring_view name, std::wstring_view ext)
{
  size_t i = name.size();
  while (i > 0 && name[i - 1] != L'.' && !IsPathDelimiter(name[i - 1])) --i;
  // Only a dot after the last delimiter starts the extension: "a.b.c" with ".d" gives "a.b.d",
  // while "dir.x\file" gets ext appended to the whole name.
  std::wstring result(i > 0 && name[i - 1] == L'.' ? name.substr(0, i - 1) : name);
  return result.append(ext);
}

std::wstring WideExcludeTrailingBackslash(std::wstring_view name)
{
  // At most one trailing backslash is removed.
  if (!name.empty() && name.back() == L'\\') name.remove_suffix(1);
  return std::wstring(name);
}

std::wstring WideExpandFileName(const std::wstring& name)
{
  std::vector<wchar_t> buffer(MAX_PATH);
  wchar_t* filePart = nullptr;
  DWORD n = WideGetFullPathName(name.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), &filePart);
  // Long names get the room they need rather than an empty result.
  if (n >= buffer.size()) {
    // The first call reports the length it needs, including the terminating zero. If the name
    // still does not fit on the second try, the result is empty, as it is when the call fails and
    // returns 0.
    buffer.resize(n + 1);
    n = WideGetFullPathName(name.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), &filePart);
    if (n >= buffer.size()) n = 0;
  }
  return std::wstring(buffer.data(), n);
}

HANDLE WideFileCreate(const std::wstring& name)
{
  return WideCreateFile(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
}

HANDLE WideFileOpen(const std::wstring& name, uint32_t mode)
{
  static const DWORD access[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
  static const DWORD share[] = {0, 0, FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE};
  // The low two bits pick the access (0 read, 1 write, 2 both) and bits 4 to 7 pick the sharing,
  // where 0 and 1 both deny sharing. Mode 0x22 opens for read and write with FILE_SHARE_READ.
  uint32_t accessMode = mode & 3, shareMode = (mode & 0xF0) >> 4;
  if (accessMode > 2 || shareMode > 4) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  return WideCreateFile(name.c_str(), access[accessMode], share[shareMode], nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::wstring WideSysErrorMessage(DWORD errorCode, HMODULE module)
{
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY |
                      (module ? FORMAT_MESSAGE_FROM_HMODULE : 0);
  std::wstring text;
  if (UnicodePlatform) {
    wchar_t buffer[256];
    DWORD n = FormatMessageW(flags, module, errorCode, 0, buffer, 256, nullptr);
    // A count of 256 or more is taken as no text.
    text.assign(buffer, n < 256 ? n : 0);
  } else {
    char buffer[256];
    DWORD n = FormatMessageA(flags, module, errorCode, 0, buffer, 256, nullptr);
    text = StringToWide(std::string_view(buffer, n < 256 ? n : 0));
  }
  text = Trim(text);
  // When no message is found, the text gives the code and the module's path, or "system" when
  // there is no module or its path cannot be read.
  if (text.empty()) {
    std::wstring moduleName = L"system";
    if (module) {
      wchar_t path[MAX_PATH];
      DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
      if (n > 0 && n < MAX_PATH) moduleName.assign(path, n);
    }
    text = Format(L"Unspecified error (%d) from %ls.", static_cast<int>(errorCode), moduleName.c_str());
  }
  return text;
}

std::wstring WideUpperCase(std::wstring_view s)
{
  std::wstring result(s);
  // Upper-cases in place, one unit for one unit, so the length never changes.
  if (!result.empty()) WideCharUpperBuff(result.data(), static_cast<DWORD>(result.size()));
  return result;
}

namespace {

// U+0000, or what the thread locale classes as blank or punctuation.
bool IsWordSeparator(wchar_t c)
{
  // U+0000 stands for either end of the string, so a match there is at a word boundary; a failed
  // type lookup counts as no separator.
  if (c == L'\0') return true;
  WORD type = 0;
  if (!WideGetStringTypeEx(GetThreadLocale(), CT_CTYPE1, &c, 1, &type)) return false;
  return (type & (C1_SPACE | C1_PUNCT)) != 0;
}

}  // namespace

std::wstring WideStringReplace(std::wstring_view s, std::wstring_view oldPattern, std::wstring_view newPattern,
                               bool wholeWord, unsigned flags)
{
  // An empty pattern would match everywhere, so s is returned unchanged.
  if (oldPattern.empty()) return std::wstring(s);
  const bool ignoreCase = (flags & rfIgnoreCase) != 0;
  // Upper-casing keeps every unit in place, so positions agree with s.
  const std::wstring search = ignoreCase ? WideUpperCase(s) : std::wstring(s);
  const std::wstring pattern = ignoreCase ? WideUpperCase(oldPattern) : std::wstring(oldPattern);
  std::wstring result;
  size_t rest = 0;  // s[rest..] is still to be copied
  while (rest < s.size()) {
    size_t p = search.find(pattern, rest);
    if (p == std::wstring::npos) break;
    size_t end = p + pattern.size();
    // Replacing "cat" with "dog" in "cat concat cat" as whole words, replacing all, gives "dog
    // concat dog": the 'n' before the middle match is not a separator.
    if (wholeWord) {
      // The character before the match comes from s when uncopied text lies before it, otherwise
      // from the end of the result, which may be replacement text, and U+0000 at the very start.
      wchar_t before = p > rest ? s[p - 1] : (result.empty() ? L'\0' : result.back());
      wchar_t after = end < s.size() ? s[end] : L'\0';
      if (!IsWordSeparator(before) || !IsWordSeparator(after)) {
        // A match that is not a whole word is copied as it stands, and the search resumes after
        // it.
        result.append(s.substr(rest, end - rest));
        rest = end;
        continue;
      }
    }
    result.append(s.substr(rest, p - rest)).append(newPattern);
    rest = end;
    // Without rfReplaceAll, only the first accepted match is replaced.
    if (!(flags & rfReplaceAll)) break;
  }
  result.append(s.substr(rest));
  return result;
}
