// What a task's file is called. Its path is the task's folder, its base
// name, the extension and ".bc" while partial; every name in that path must
// be one that both Windows and Wine can make, and no two tasks may share a
// file. Every road that names a task's file (the list file, parse replies,
// the add-task dialog's composed replies) goes through TTaskFileNames, and
// the worker checks the path it is about to make with PathFault.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "engine/Tasks.h"

// One name of a path (a folder's or the file's) takes at most this many
// UTF-16 units (Windows) and bytes of UTF-8 (Wine's Unix side).
inline constexpr size_t NameUnitLimit = 255;
inline constexpr size_t NameByteLimit = 255;
// The longest extension the worker gives a file, its dot included, and what
// a partial file has after that.
inline constexpr size_t MaxFileExtLength = 6;
inline constexpr wchar_t PartialFileSuffix[] = L".bc";
// A task's base name leaves room for both (in units, and in bytes for the
// extensions the worker knows, which are ASCII).
inline constexpr size_t BaseNameLimit = NameUnitLimit - MaxFileExtLength - (std::size(PartialFileSuffix) - 1);

// Why the name cannot name a file or a folder, in words for the log; empty
// when it can.
std::wstring NameFault(std::wstring_view name);
// The same for each name of a path after its root (a drive, a share);
// empty when every one can be made.
std::wstring PathFault(std::wstring_view path);

// A folder path whose every name can be made: a name that cannot is
// mended (below), the root, ".", ".." and the separators stay as they are.
// A folder that can be made already comes back unchanged.
std::wstring SoundFolder(std::wstring_view folder);

// The file names tasks have taken, and the naming of new ones.
class TTaskFileNames {
public:
  // byFolder: names in different folders are apart (the tasks of a list
  // file, whose folders are known); else a name counts as taken in every
  // folder (the results of a reply, whose folder may be set later).
  explicit TTaskFileNames(bool byFolder) : byFolder_(byFolder) {}

  // The file name of a task named before is taken.
  void Take(const Rmusic& task);
  // Gives the task a folder that can be made and a file name of its own
  // that can be made: its id, source and title as its flags say (each part
  // with what no file name may hold made "_", controls blanks), a device
  // name behind "_", and, when too long, the id and source cut to half the
  // room and the title to the rest. A name another task has taken makes
  // the title end in "(n)", n = 1, 2, ... Title changes only when it is cut
  // or numbered, and Folder only where a name in it cannot be made.
  void Name(Rmusic& task);

  // The tasks of a list, in two steps, so that a name that had to be mended
  // never takes a name that another task of the list keeps. Keep: a task
  // named so before (every name in its path one that can be made) keeps its
  // name, taken even when another task took it already (a list an earlier
  // run saved loads as it was); true. Else (false) the task is mended but
  // not numbered, its title longer by the room a number may take, so that
  // the list counts what it may become; once every task of the list is
  // kept or mended, NameKept gives each mended one, in order, its name.
  bool Keep(Rmusic& task);
  void NameKept(Rmusic& task);

private:
  // What tells one task's file from another's: Windows and Wine look names
  // up without regard to case.
  // The folder is one made sound.
  std::wstring Key(const std::wstring& folder, const std::wstring& fileName);
  // The folder made sound; the last one is kept with its key.
  const std::wstring& FolderOf(const std::wstring& folder);

  void Set(Rmusic& task, const std::wstring& folder, const std::wstring& title, const std::wstring& base);

  bool byFolder_;
  std::unordered_set<std::wstring> taken_;
  // Per name that was taken, the next number to try for it.
  std::unordered_map<std::wstring, int> walks_;
  struct {
    std::wstring given, sound, hash;
  } folder_;
};
