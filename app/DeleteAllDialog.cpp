/*
 * Clears a whole task list: on confirm it reads the delete-files box, hides, takes the downloaded
 * list when its tab is active or else the trash, removes each row's task for good, deletes every
 * row and saves the task list.
 */
#include "app/DeleteAllDialog.h"

#include "app/MainWindowLink.h"
#include "app/DeleteDialog.h"
#include "engine/TaskList.h"
#include "widgets/UniListView.h"

TUniForm11* UniForm11 = nullptr;

namespace {

RegisterComponentClass<TUniForm11> registerForm;

}  // namespace

void TUniForm11::Publish(TPublisher<TUniForm11>& p)
{
  p.Field(L"UniLabel1", &TUniForm11::UniLabel1);
  p.Field(L"UniCheckBox1", &TUniForm11::UniCheckBox1);
  p.Field(L"UniBitBtn1", &TUniForm11::UniBitBtn1);
  p.Field(L"UniBitBtn2", &TUniForm11::UniBitBtn2);
  p.Method(L"UniBitBtn1Click", &TUniForm11::UniBitBtn1Click);
  p.Method(L"UniBitBtn2Click", &TUniForm11::UniBitBtn2Click);
}

void TUniForm11::UniBitBtn1Click(TObject*)
{
  IMainWindowLink& main = MainWindowLink();
  const bool deleteFiles = UniCheckBox1->Checked();
  Hide();
  TUniListView* list = main.DownloadedTabActive() ? main.DownloadedList() : main.TrashList();
  if (list) {
    TUniListItems* items = list->Items();
    // Every task is removed while all rows still exist, so RowSlot can read each row before any
    // row goes.
    for (int i = 0; i < items->Count(); ++i) RemoveTaskForGood(RowSlot(items->Item(i)), deleteFiles);
    items->BeginUpdate();
    for (int i = items->Count() - 1; i >= 0; --i) items->Delete(i);
    items->EndUpdate();
  }
  SaveTaskList();
  UniCheckBox1->SetCheckedProp(false);
  Close();
}

void TUniForm11::UniBitBtn2Click(TObject*)
{
  Close();
}
