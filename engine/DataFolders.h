// The folders the whole program works in: the user's data folder, the
// program's own folder and the fixed folder of older installations and tools.
#pragma once

#include <string>

// The user's application-data folder, without a trailing backslash; set once
// at start-up. Kept wide, so that a folder name outside the ANSI code page
// still works.
extern std::wstring AppDataDir;

// Folder of a shell special folder (CSIDL); EOSError when there is none.
std::wstring GetSpecialFolderPath(int csidl);

// Folder of the running executable, without its trailing backslash.
std::wstring ProgramFolder();

// Where older installations kept the task list files.
inline constexpr const wchar_t* FixedToolFolder = L"C:\\kestr";
