// The delete-selected dialog: removes the selected tasks of the trash for
// good, and their files when asked.
#pragma once

#include "widgets/UniButtons.h"
#include "widgets/UniForms.h"
#include "widgets/UniStdCtrls.h"

class TUniListView;
class TUniListItem;

class TUniForm10 : public TUniForm {
  KESTR_CLASS(TUniForm10, TUniForm)
public:
  static void Publish(TPublisher<TUniForm10>& p);
  explicit TUniForm10(TComponent* owner) : TUniForm(owner) {}

  void UniBitBtn1Click(TObject* sender);
  void UniBitBtn2Click(TObject* sender);

  TUniLabel* UniLabel1 = nullptr;
  TUniCheckBox* UniCheckBox1 = nullptr;  // "同时删除文件"
  TUniBitBtn* UniBitBtn1 = nullptr;      // "确认删除"
  TUniBitBtn* UniBitBtn2 = nullptr;      // "取消"
};

extern TUniForm10* UniForm10;

// The slot a task row names in its hidden column; -1 when none.
int RowSlot(TUniListItem* row);
// Removal for good: the record is marked dead (SaveTaskList no longer
// writes it) and its worker asked to stop; with deleteFiles, the media file
// and its partial ".bc" file go too (a failure is ignored). Nothing for a
// slot that is not in use.
void RemoveTaskForGood(int slot, bool deleteFiles);
