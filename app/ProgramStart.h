// The program block: prepares the data folder, moves task list files left by
// older installations into it, makes sure only one instance runs, then
// creates the windows and runs the message loop.
#pragma once

#include <string>

#include "engine/DataFolders.h"

// Moves old task list files into dataDir + "\kestr\": first those of the
// program folder, then those of the fixed tool folder, each copied over the
// target and deleted once copied. Failures are ignored.
void MigrateOldTaskLists(const std::wstring& programFolder, const std::wstring& fixedFolder,
                         const std::wstring& dataDir);

// Runs the whole program; returns the process exit code.
int RunProgram();
