// The downloading-list row of one task, with the state of its file on disk.
#pragma once

#include <string>

class TUniListView;
class TUniListItem;

// The text of sub-item `sub` of a row; empty where the row has fewer.
std::wstring RowCell(TUniListItem* row, int sub);
// Sets sub-item `sub`, adding empty ones before it where the row has fewer.
void SetRowCell(TUniListItem* row, int sub, const std::wstring& text);
// The trimmed state column of a task row.
std::wstring RowState(TUniListItem* row);

// Inserts the row of the task in `slot` into the downloading list at
// `position`. The caption is the slot number; the file on disk decides
// between a finished row and a waiting one, and sets the task's Ext.
void InsertTaskRow(TUniListView* list, int slot, int position);
