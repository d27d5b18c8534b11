// Wide file-name and string routines over the wrappers of UniWindows. File
// names are delimited by backslash and colon.
#pragma once

#include "platform/Win.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "widgets/UniWindows.h"

bool WideFileExists(const std::wstring& name);  // false for a directory
bool WideDirectoryExists(const std::wstring& name);
DWORD WideFileGetAttr(const std::wstring& name);
bool WideRenameFile(const std::wstring& oldName, const std::wstring& newName);
bool WideDeleteFile(const std::wstring& name);
// Creates dir and every missing parent; true when it exists afterwards.
// EUniGeneralError "Unable to create directory" for an empty name.
bool WideForceDirectories(const std::wstring& dir);

// Up to and including the last backslash or colon; empty when there is none.
std::wstring WideExtractFilePath(std::wstring_view name);
// The name with its extension replaced by ext (which carries its own dot).
std::wstring WideChangeFileExt(std::wstring_view name, std::wstring_view ext);
std::wstring WideExcludeTrailingBackslash(std::wstring_view name);
std::wstring WideExpandFileName(const std::wstring& name);

// Read and write, no sharing, always created anew.
HANDLE WideFileCreate(const std::wstring& name);
// An existing file; mode as for TFileStream (fmOpen* | fmShare*).
HANDLE WideFileOpen(const std::wstring& name, uint32_t mode);

// The system's text for an error code (of module's message table when
// given), trimmed; "Unspecified error (%d) from %s." when there is none.
std::wstring WideSysErrorMessage(DWORD errorCode, HMODULE module = nullptr);

std::wstring WideUpperCase(std::wstring_view s);

enum TReplaceFlags : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };

// Replaces the first (or with rfReplaceAll every) occurrence of oldPattern.
// With wholeWord a match counts only between word separators (start or end
// of text, blanks, punctuation). An empty oldPattern matches nothing.
std::wstring WideStringReplace(std::wstring_view s, std::wstring_view oldPattern, std::wstring_view newPattern,
                               bool wholeWord, unsigned flags);
