#include "app/DeleteDialog.h"

#include "app/MainWindowLink.h"
#include "engine/TaskList.h"
#include "engine/Tasks.h"
#include "widgets/UniListView.h"
#include "widgets/UniSysUtils.h"

TUniForm10* UniForm10 = nullptr;

namespace {

RegisterComponentClass<TUniForm10> registerForm;

// Removes the selected rows of a list, from the last to the first.
void RemoveSelected(TUniListView* list, bool deleteFiles)
{
  if (!list) return;
  for (int i = list->Items()->Count() - 1; i >= 0; --i) {
    if (i >= list->Items()->Count()) continue;  // rows went while messages ran
    TUniListItem* row = list->Items()->Item(i);
    if (!row->Selected()) continue;
    const int slot = RowSlot(row);
    RemoveTaskForGood(slot, false);
    Application->ProcessMessages();
    if (i < list->Items()->Count() && list->Items()->Item(i) == row) list->Items()->Delete(i);
    RemoveTaskForGood(slot, deleteFiles);
  }
}

}  // namespace

void TUniForm10::Publish(TPublisher<TUniForm10>& p)
{
  p.Field(L"UniLabel1", &TUniForm10::UniLabel1);
  p.Field(L"UniCheckBox1", &TUniForm10::UniCheckBox1);
  p.Field(L"UniBitBtn1", &TUniForm10::UniBitBtn1);
  p.Field(L"UniBitBtn2", &TUniForm10::UniBitBtn2);
  p.Method(L"UniBitBtn1Click", &TUniForm10::UniBitBtn1Click);
  p.Method(L"UniBitBtn2Click", &TUniForm10::UniBitBtn2Click);
}

int RowSlot(TUniListItem* row)
{
  return SlotFromRowText(row->SubItems()->Get(TaskRowSlotColumn - 1));
}

void RemoveTaskForGood(int slot, bool deleteFiles)
{
  if (!Tasks.IsSlot(slot)) return;
  Rmusic& task = Tasks[slot];
  task.Live = 0;
  task.StopFlag = -1;
  if (!deleteFiles) return;
  const std::wstring path = task.Folder.Get() + task.FileName.Get() + task.Ext.Get();
  WideDeleteFile(path);
  WideDeleteFile(path + L".bc");
}

void TUniForm10::UniBitBtn1Click(TObject*)
{
  IMainWindowLink& main = MainWindowLink();
  const bool deleteFiles = UniCheckBox1->Checked();
  Hide();
  const unsigned stopped = main.StopTimers();
  Application->ProcessMessages();
  // The timers the removal stopped come back on however it ends; a one-shot
  // timer that has run (the update check) stays off.
  struct TimersBack {
    IMainWindowLink& main;
    unsigned stopped;
    ~TimersBack() { main.RestoreTimers(stopped); }
  };
  {
    TimersBack back{main, stopped};
    // The dialog is opened from the trash only: rows still selected in the
    // hidden downloaded list are not the user's choice here.
    RemoveSelected(main.TrashList(), deleteFiles);
    SaveTaskList();
    for (int i = 0; i < 3; ++i) Application->ProcessMessages();
  }
  UniCheckBox1->SetCheckedProp(false);
  Close();
}

void TUniForm10::UniBitBtn2Click(TObject*)
{
  Close();
}
