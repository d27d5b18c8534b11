// The task list file: every live task as a block of tagged lines, kept in
// "mainlisty.dxq" with the copy "mainlist_baky.dxq" (written first) in the
// "kestr" folder of the user's application-data folder. Both are UTF-16LE
// text with a byte-order mark, every line ended by CR LF.
//
// Block: "<$>", then <N> <P> <F> <A> <S> <R> <T> <X> <B> <DF> <I> <U> <C>
// <US> <UE> <SUF> <COM> <BOM> <IDF> <ARF> <EXPLODE> <EXPLODEID>, each tag
// followed directly by its value, <SIZE> (the file's size in bytes) where a
// download learnt it, then "<&>".
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/Tasks.h"

inline constexpr wchar_t TaskListFileName[] = L"mainlisty.dxq";
inline constexpr wchar_t TaskListBackupName[] = L"mainlist_baky.dxq";

// The folder of the two files: the application-data folder's "kestr"
// folder, unless another was set (tests).
std::wstring TaskListFolder();
// Sets the folder (empty: back to the application-data folder's).
void SetTaskListFolder(const std::wstring& folder);

// The list file's text of every live task with an address, in slot order.
// Line breaks and U+0000 inside values become blanks, so that every value
// stays on its own line.
std::wstring TaskListText();

// Writes the backup, then the list file, each through a temporary file that
// replaces it, so both stay whole at every moment. One save at a time. A
// failure leaves the files written before as they were and is told through
// the save report (below); the result says whether both were written.
// Nothing is written while a list file that failed to load stays in place
// (see LoadTaskListFiles); the start-up tells that itself.
bool SaveTaskList();

// Hears of a failed save, on the main thread, with the reason: once, and
// again only after a save has succeeded since. Set by the main window.
void SetTaskListSaveReport(std::function<void(const std::wstring& reason)> report);

// Rebuilds Tasks and TaskCount from the list file's text (start-up: no
// other thread may hold a record), block by block as long as the list stays
// within TaskListMemoryLimit: a list past it (from outside: no run saves
// one) loads its first tasks, as many as fit. Gives the tasks loaded. A
// blank text changes nothing. Rows are built afterwards by the caller. A
// load that fails otherwise (memory runs out) raises and leaves Tasks as
// they were.
int LoadTaskList(const std::wstring& text);

// The number of complete blocks ("<$>" ... "<&>") in a list file's text.
int CountTaskBlocks(const std::wstring& text);

// What LoadTaskListFiles did.
struct TaskListLoad {
  enum Source { None, Main, Backup } source = None;
  // A file could not be used (unreadable, no complete block, or a load that
  // failed).
  bool damaged = false;
  // Those files, renamed to keep them from being saved over
  // ("<name>.damaged-<time>").
  std::vector<std::wstring> setAside;
  // A list past the bound: only its first `loadedTasks` were loaded, and
  // the whole file was renamed `wholeList` ("<name>.whole-<time>"), out of
  // the next save's way.
  bool cut = false;
  int loadedTasks = 0;
  std::wstring wholeList;
  // The list file was past the bound and the backup loaded whole: the
  // backup's `loadedTasks` are the list (source Backup), the list file was
  // renamed `wholeList`.
  bool mainPastBound = false;
  // The list file was past the bound and the backup did not load whole
  // (`cut` from the list file): why, and where the backup, which is then no
  // list either, was kept ("<name>.whole-<time>", or ".damaged-" for one
  // that is damaged; empty when there was none, or it could not be renamed).
  enum BackupFault { NoBackup, BackupPastBound, BackupEndsInBlock, BackupDamaged } backupFault = NoBackup;
  std::wstring backupKept;
  // Files, damaged or cut, that could not be renamed: while one stays,
  // nothing is saved in this run.
  std::vector<std::wstring> keptInPlace;
  bool Damaged() const { return damaged; }
};

// Start-up: loads the list file, or the backup when the list file is
// missing or could not be used. A list file past the bound gives way to a
// backup that loads whole (every save writes both alike: the list file is
// then not what the program last saved; a backup that ends inside a block
// does not load whole); only beside none does it load its first tasks, and
// a backup that holds anything is then kept aside too. The two lists are
// never held at once. A list file of the program's own form is read whole up to
// TaskListMemoryLimit bytes (no list within the bound is longer); of a
// longer file, or one in another form, only its start. Never raises; a file
// that failed or was cut is never saved over.
TaskListLoad LoadTaskListFiles();

// What the user is told of tasks refused because the list is full (`name`
// names them).
std::wstring TaskListFullText(const std::wstring& name);
