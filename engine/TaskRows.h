// The downloading-list row of one task, with the state of its file on disk.
#pragma once

class TUniListView;

// Inserts the row of the task in `slot` into the downloading list at
// `position`. The caption is the slot number; the file on disk decides
// between a finished row and a waiting one, and sets the task's Ext.
void InsertTaskRow(TUniListView* list, int slot, int position);
