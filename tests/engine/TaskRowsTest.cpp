// Rows of the downloading list built from a task and its files on disk.
#include <gtest/gtest.h>

#include "engine/TaskRows.h"
#include "engine/Tasks.h"
#include "tests/support/TempFolder.h"
#include "widgets/UniComCtrls.h"
#include "widgets/UniForms.h"

using namespace kestr::test;

namespace {

// Each test starts with an empty task array and a report-style list view whose columns come from
// TaskRowColumns, so Row's cell i lines up with column i.
class TaskRowsTest : public testing::Test {
protected:
  void SetUp() override
  {
    Tasks.Reset();
    form = new TUniForm(nullptr);
    list = new TUniListView(form);
    list->SetParent(form);
    list->SetViewStyle(vsReport);
    for (const wchar_t* c : TaskRowColumns) list->Columns()->Add()->SetCaption(c);
  }
  void TearDown() override
  {
    form->Free();
    Tasks.Reset();
  }

  // Every task uses the file name clip in the temp folder, so a test gives it files on disk by
  // writing clip plus an extension there; it returns the slot that Append chose.
  int AddTask(const std::wstring& title, std::initializer_list<const char*> urls)
  {
    Rmusic r;
    r.Title = title;
    r.Source = L"站点";
    r.Folder = folder.Path() + L"\\";
    r.FileName = L"clip";
    auto tries = std::make_shared<TStringList>();
    for (const char* u : urls) tries->Add(u);
    r.UrlTries = tries;
    return Tasks.Append(r);
  }

  // The caption comes first, then each sub-item in order, so the result is indexed like the
  // columns.
  std::vector<std::wstring> Row(int position)
  {
    TUniListItem* row = list->Items()->Item(position);
    std::vector<std::wstring> cells{row->Caption()};
    for (int i = 0; i < row->SubItems()->Count(); ++i) cells.push_back(row->SubItems()->Get(i));
    return cells;
  }

  TempFolder folder;
  TUniForm* form = nullptr;
  TUniListView* list = nullptr;
};

}  // namespace

TEST_F(TaskRowsTest, AWaitingTaskWithoutFiles)
{
  // A task placed first makes the tested slot 1, so a row caption showing the slot cannot be
  // mistaken for the row's position 0.
  AddTask(L"first", {});
  int slot = AddTask(L"मराठी 标题", {"http://h/a.flv", "http://h/b.flv"});
  InsertTaskRow(list, slot, 0);
  std::vector<std::wstring> expected{
      std::to_wstring(slot), L"मराठी 标题", L"站点", L"未知", L"0B", L"0%", L"0.00K/s", L"http://h/a.flv", L"等待",
      std::to_wstring(slot)};
  EXPECT_EQ(Row(0), expected);
  EXPECT_EQ(list->Items()->Item(0)->ImageIndex(), RowImageWaiting);
  EXPECT_TRUE(list->Items()->Item(0)->Checked());
}

TEST_F(TaskRowsTest, APartialFileGivesItsSizeAndExtension)
{
  int slot = AddTask(L"t", {});
  WriteFileBytes(folder / L"clip.flv.bc", std::string(2048, 'x'));
  InsertTaskRow(list, slot, 0);
  std::vector<std::wstring> row = Row(0);
  EXPECT_EQ(row[3], L"未知");
  EXPECT_EQ(row[4], L"2.00 KB");
  // With no tries at all, the address column still gets a fixed address rather than staying empty.
  EXPECT_EQ(row[7], L"http://media.dirizaz.com/null.flv");  // no address
  EXPECT_EQ(Tasks[slot].Ext.Get(), L".flv");
}

TEST_F(TaskRowsTest, ACompleteFileWinsOverAPartialOne)
{
  int slot = AddTask(L"t", {"http://h/a"});
  WriteFileBytes(folder / L"clip.mp4", std::string(3 * 1024 * 1024, 'x'));
  WriteFileBytes(folder / L"clip.flv.bc", std::string(10, 'x'));
  int other = AddTask(L"u", {"http://h/u"});
  InsertTaskRow(list, other, 0);
  // Inserting at position 0 again pushes the other task's row down, so Row(0) is this task's row.
  InsertTaskRow(list, slot, 0);  // the caption is the slot, not the position
  std::vector<std::wstring> row = Row(0);
  EXPECT_EQ(row[0], std::to_wstring(slot));
  // The 3 MB complete file gives both sizes and 100%, and the 10-byte partial file beside it is
  // ignored.
  EXPECT_EQ(row[3], L"3.00 MB");
  EXPECT_EQ(row[4], L"3.00 MB");
  EXPECT_EQ(row[5], L"100%");
  EXPECT_EQ(row[8], L"下载完毕");
  EXPECT_EQ(list->Items()->Item(0)->ImageIndex(), RowImageDownloaded);
  EXPECT_EQ(Tasks[slot].Ext.Get(), L".mp4");
}

// Each media extension is looked for, as a complete file and as a partial
// one.
TEST_F(TaskRowsTest, EveryMediaExtensionIsLookedFor)
{
  for (const wchar_t* ext : {L".flv", L".mp4", L".f4v", L".m4v", L".3gp", L".rm", L".rmvb", L".wmv", L".fmv"}) {
    for (bool complete : {true, false}) {
      SCOPED_TRACE(std::wstring(ext) + (complete ? L"" : L".bc"));
      while (list->Items()->Count() > 0) list->Items()->Delete(0);
      Tasks.Reset();
      int slot = AddTask(L"t", {"http://h/a"});
      const std::wstring path = folder / (L"clip" + std::wstring(ext) + (complete ? L"" : L".bc"));
      WriteFileBytes(path, std::string(1024, 'x'));
      InsertTaskRow(list, slot, 0);
      std::vector<std::wstring> row = Row(0);
      EXPECT_EQ(row[4], L"1.00 KB");
      EXPECT_EQ(row[8], complete ? L"下载完毕" : L"等待");
      EXPECT_EQ(Tasks[slot].Ext.Get(), ext);
      // The file is removed so the next pass finds only its own file.
      DeleteFileW(path.c_str());
    }
  }
}
