/*
 * Resolves two kinds of folder, a shell special folder through its item list and the running
 * executable's folder, both without a trailing backslash.
 */
#include "engine/DataFolders.h"

#include <shlobj.h>

#include "platform/Application.h"
#include "platform/SysUtils.h"
#include "widgets/UniSysUtils.h"

std::wstring AppDataDir;

std::wstring GetSpecialFolderPath(int csidl)
{
  wchar_t path[MAX_PATH] = {};
  PIDLIST_ABSOLUTE list = nullptr;
  HRESULT hr = SHGetSpecialFolderLocation(Application->Handle(), csidl, &list);
  if (FAILED(hr) || !list) throw EOSError(L"Special folder not available", static_cast<uint32_t>(hr));
  BOOL ok = SHGetPathFromIDListW(list, path);
  // The item list is freed before the path result is checked, so it is released whether or not a
  // path was found.
  CoTaskMemFree(list);
  if (!ok) throw EOSError(L"Special folder has no path", ERROR_PATH_NOT_FOUND);
  return WideExcludeTrailingBackslash(path);
}

std::wstring ProgramFolder()
{
  wchar_t path[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
  return WideExcludeTrailingBackslash(WideExtractFilePath(std::wstring(path, n)));
}
