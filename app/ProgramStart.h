// The program block: prepares the data folder, moves task list files left by
// older installations into it, makes sure only one instance runs, then
// creates the windows and runs the message loop.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/DataFolders.h"

// Moves the task list left by an older installation into dataDir +
// "\kestr\", only when that folder has no list of its own: the list file
// and its backup of the fixed tool folder, or else of the program folder,
// never a mix of the two. The old files are deleted once both are copied.
// Failures are ignored (the old files then stay where they are).
void MigrateOldTaskLists(const std::wstring& programFolder, const std::wstring& fixedFolder,
                         const std::wstring& dataDir);

// Runs each of makers once the main form is on the screen and drawn, one a
// turn of the application's message loop, in the order given (a maker that
// raises is passed over). Posted messages are taken before input and
// timers, so all of them have run before the user or a timer can reach what
// they make. Used for the windows the first screen does not show. Call it
// when nothing before the show turns the message loop: a turn taken
// earlier would run them then.
void MakeAfterShow(std::vector<std::function<void()>> makers);

// Runs the whole program; returns the process exit code.
int RunProgram();
