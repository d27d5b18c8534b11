// The program block: prepares the data folder, moves task list files left by
// older installations into it, makes sure only one instance runs, then
// creates the windows and runs the message loop.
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

// Moves old task list files into dataDir + "\kestr\": first those of the
// program folder, then those of the fixed tool folder, each copied over the
// target and deleted once copied. Failures are ignored.
void MigrateOldTaskLists(const std::wstring& programFolder, const std::wstring& fixedFolder,
                         const std::wstring& dataDir);

// Runs the whole program; returns the process exit code.
int RunProgram();
