// The downloading-list row of one task, with the state of its file on disk.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

struct Rmusic;
class TUniListView;
class TUniListItem;

// What a task's files on disk say. A complete file (base + extension) wins
// over a partial one (base + extension + ".bc"): a finished row shows the
// complete file's size. Of several, the last in the list decides.
struct TTaskFiles {
  bool complete = false;
  int64_t size = 0;
  std::wstring ext;  // empty: no file at all
};
// The size of a file; false when there is none. A folder listing may
// answer for the disk.
using TFileSizeOf = std::function<bool(const std::wstring& path, int64_t& size)>;
// Looks for base + each of `complete`, then (when none is there) base +
// each of `partial` + ".bc". A file that cannot be read ends the look with
// what was found before it.
TTaskFiles ScanTaskFiles(const std::wstring& base, std::span<const wchar_t* const> complete,
                         std::span<const wchar_t* const> partial, const TFileSizeOf& sizeOf);

// Fills a new row of the task in `slot`: checked, the slot number as
// caption and in the hidden last column, name, source, sizes and
// percentage (without a complete file: the size a download learnt, else
// "未知", and no "0%" beside bytes whose share is unknown), speed, first
// address and state ("下载完毕" for a complete file, else `missingState`),
// and the row image of that state.
void FillTaskRow(TUniListItem* row, const Rmusic& task, int slot, const TTaskFiles& files,
                 const std::wstring& missingState);

// The text of sub-item `sub` of a row; empty where the row has fewer.
std::wstring RowCell(TUniListItem* row, int sub);
// Sets sub-item `sub`, adding empty ones before it where the row has fewer.
void SetRowCell(TUniListItem* row, int sub, const std::wstring& text);
// The state word of a task row ("下载中"): its state column trimmed, without
// the note that may follow the word after a blank. Every reader of a row's
// state goes through it.
std::wstring RowState(TUniListItem* row);

// Inserts the row of the task in `slot` into the downloading list at
// `position`. The file on disk decides between a finished row and a
// waiting one, and sets the task's Ext.
void InsertTaskRow(TUniListView* list, int slot, int position);
