// The main window's start-up, settings, commands and shutdown, on a task
// list and media files of a temporary folder.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/ProxyBlock.h"
#include "app/MainWindow.h"
#include "app/ShutdownWindow.h"
#include "app/AddTaskDialog.h"
#include "app/MainWindowServices.h"
#include "app/MergerWindow.h"
#include "app/ProxyDialog.h"
#include "app/ReparseWindow.h"
#include "app/ResolutionDialog.h"
#include "engine/ByteSize.h"
#include "engine/DataFolders.h"
#include "engine/Download.h"
#include "engine/RtmpDownload.h"
#include "engine/TaskList.h"
#include "engine/Tasks.h"
#include "engine/Txu.h"
#include "platform/ImageList.h"
#include "platform/Menus.h"
#include "platform/Registry.h"
#include "platform/Threads.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/net/HttpTestUtil.h"
#include "tests/support/Keyboard.h"
#include "tests/support/Pump.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestServer.h"

using kestr::test::Header;
using kestr::test::MakeTempDir;
using kestr::test::Media;
using kestr::test::Pause;
using kestr::test::ScriptedServer;
using kestr::test::Send;
using kestr::test::Serve;
using kestr::test::ShortTimeLimits;
using kestr::test::Steps;
using kestr::test::UrlOf;
using kestr::test::WaitFor;
using kestr::test::LoggedRequests;
using kestr::test::PathExists;
using kestr::test::PressKeys;
using kestr::test::PumpFor;
using kestr::test::PumpUntil;
using kestr::test::ReadFileBytes;
using kestr::test::TempFolder;
using kestr::test::TestServer;
using kestr::test::TypeText;
using kestr::test::UnixToWinPath;
using kestr::test::WriteFileBytes;
using kestr::test::Cell;
using kestr::test::Choose;
using kestr::test::ClickRow;
using kestr::test::ClickTab;
using kestr::test::MainWindowDownloadsOnDesktop;
using kestr::test::MainWindowOnDesktop;
using kestr::test::Press;
using kestr::test::PressWithMouse;
using kestr::test::ReadValue;
using kestr::test::Requests;
using kestr::test::SavedKey;
using kestr::test::WriteValues;

namespace {

// A key pressed on the keyboard while a control of the main window has the
// focus.
void PressKeyIn(TWinControl* control, WORD key)
{
  SetForegroundWindow(UniForm1->Handle());
  PumpUntil([] { return GetForegroundWindow() == UniForm1->Handle(); }, 2000);
  control->SetFocus();
  PressKeys({key});
  PumpFor(50);
}

}  // namespace

TEST_F(MainWindowOnDesktop, StartUpSortsTheTasksIntoTheListsByTheirFiles)
{
  AddTask(L"waiting");
  AddTask(L"finished");
  AddTask(L"gone", StateDownloaded);
  AddTask(L"trashed", StateDeleted);
  AddTask(L"trashedfile", StateDeleted);
  AddTask(L"both");
  AddTask(L"partial");
  WriteFileBytes(media / L"finished.mp4", std::string(2048, 'x'));
  WriteFileBytes(media / L"trashedfile.flv", std::string(10, 'x'));
  WriteFileBytes(media / L"both.mp4", std::string(3 * 1024 * 1024, 'x'));
  WriteFileBytes(media / L"both.mp4.bc", std::string(100, 'x'));
  WriteFileBytes(media / L"partial.flv.bc", std::string(1024, 'x'));
  SaveAndForget();

  StartWindow();
  TUniListView* downloading = UniForm1->ListView1;
  TUniListView* downloaded = UniForm1->UniListView2;
  TUniListView* trash = UniForm1->UniListView3;
  // A finished task whose file went away heads for the trash: the progress
  // tick moves it there, and the scheduler numbers the rows again.
  ASSERT_TRUE(kestr::test::PumpUntil(
      [&] {
        return trash->Items()->Count() == 3 && downloading->Items()->Count() == 2 &&
               downloading->Items()->Item(1)->Caption() == L"2";
      },
      5000));
  ASSERT_EQ(downloading->Items()->Count(), 2);
  ASSERT_EQ(downloaded->Items()->Count(), 2);
  EXPECT_EQ(Cell(trash->Items()->Item(0), 0), L"gone");
  EXPECT_EQ(Cell(trash->Items()->Item(0), 7), L"删除");

  // Rows without a complete file wait, stopped, in list order, numbered 1...
  EXPECT_EQ(Cell(downloading->Items()->Item(0), 0), L"waiting");
  EXPECT_EQ(Cell(downloading->Items()->Item(1), 0), L"partial");
  for (int i = 0; i < 2; ++i) {
    TUniListItem* row = downloading->Items()->Item(i);
    EXPECT_EQ(row->Caption(), std::to_wstring(i + 1));
    EXPECT_EQ(Cell(row, 7), L"停止");
    EXPECT_EQ(Cell(row, 2), L"未知");
    EXPECT_EQ(Cell(row, 5), L"0.00K/s");
    EXPECT_TRUE(row->Checked());
  }
  // No bytes: none of the size. Bytes of a size no download learnt: no share.
  EXPECT_EQ(Cell(RowNamed(downloading, L"waiting"), 4), L"0%");
  TUniListItem* partial = RowNamed(downloading, L"partial");
  EXPECT_EQ(Cell(partial, 4), L"");
  EXPECT_EQ(Cell(partial, 3), L"1.00 KB");
  EXPECT_EQ(TaskOfRow(partial).Ext.Get(), L".flv");
  EXPECT_EQ(Cell(partial, 6), L"http://127.0.0.1/partial.flv");

  // Finished files: at the top, last found first; a complete file's size wins
  // over a partial file beside it.
  EXPECT_EQ(Cell(downloaded->Items()->Item(0), 0), L"both");
  EXPECT_EQ(Cell(downloaded->Items()->Item(1), 0), L"finished");
  TUniListItem* both = RowNamed(downloaded, L"both");
  EXPECT_EQ(Cell(both, 2), L"3.00 MB");
  EXPECT_EQ(Cell(both, 4), L"100%");
  EXPECT_EQ(Cell(both, 7), L"下载完毕");
  EXPECT_EQ(both->ImageIndex(), RowImageDownloaded);
  EXPECT_EQ(TaskOfRow(both).State.Get(), StateDownloaded);
  EXPECT_EQ(TaskOfRow(both).Ext.Get(), L".mp4");
  EXPECT_EQ(downloaded->Items()->Item(0)->Caption(), L"1");

  // The trash keeps slot numbers; a found file goes to the top.
  EXPECT_EQ(Cell(trash->Items()->Item(1), 0), L"trashedfile");
  EXPECT_EQ(Cell(trash->Items()->Item(1), 7), L"下载完毕");
  EXPECT_EQ(Cell(trash->Items()->Item(2), 0), L"trashed");
  EXPECT_EQ(Cell(trash->Items()->Item(2), 7), L"停止");
  EXPECT_EQ(trash->Items()->Item(2)->Caption(), Cell(trash->Items()->Item(2), 8));

  // The message log, the first tab, the timers.
  EXPECT_EQ(UniForm1->UniListView1->Items()->Count(), 4);
  EXPECT_EQ(Cell(UniForm1->UniListView1->Items()->Item(0), 0), L"欢迎体验\"Kestr微视频下载器\"！");
  EXPECT_EQ(Cell(UniForm1->UniListView1->Items()->Item(3), 0), L"准备就绪......");
  EXPECT_FALSE(UniForm1->UniPanel6->Visible());
  EXPECT_EQ(UniForm1->UniPageControl3->ActivePageIndex(), 0);
  for (TTimer* t : {UniForm1->Timer1, UniForm1->Timer2, UniForm1->Timer5, UniForm1->Timer6, UniForm1->Timer8})
    EXPECT_TRUE(t->Enabled());
  EXPECT_FALSE(UniForm1->Timer3->Enabled());
  EXPECT_FALSE(UniForm1->Timer4->Enabled());
  EXPECT_EQ(DownloadStartedValue(), 0);
  // The speed limit shows "no limit".
  EXPECT_EQ(SendMessageW(UniForm1->UniComboBox1->Handle(), CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(SpeedLimitValue(), 0);
}

TEST_F(MainWindowOnDesktop, ADamagedListIsToldOnceAndNeverSavedOver)
{
  // A list file with no complete block and no backup: nothing to load.
  static const char bytes[] = "\xFF\xFE<\0$\0>\0\r\0\n\0<\0N\0>\0c\0u\0t\0";
  const std::string damaged(bytes, sizeof bytes - 1);
  WriteFileBytes(lists / TaskListFileName, damaged);
  WriteValues(DownloadSetKey, {{L"piloexittip", L"0"}});  // the close asks nothing
  const std::vector<std::wstring>& texts = StartWindowHearingBoxes();
  EXPECT_EQ(TaskCount(), 0);
  ASSERT_EQ(texts.size(), 1u);
  // The message names the file the damaged list was kept in.
  const std::wstring keptAt = KeptList(L"damaged");
  EXPECT_NE(texts[0].find(keptAt), std::wstring::npos) << testing::PrintToString(texts[0]);
  EXPECT_NE(texts[0].find(L"损坏"), std::wstring::npos);

  // The close writes the (empty) list anew; the damaged one stays as it was.
  SendMessageW(UniForm1->Handle(), WM_CLOSE, 0, 0);
  ASSERT_FALSE(UniForm1->Visible());
  EXPECT_EQ(ReadFileBytes(keptAt), damaged);
  EXPECT_EQ(texts.size(), 1u);
}

// A list past the bound (made elsewhere: no run saves one) is no damaged
// list: its first tasks are loaded, and the user hears once how many and
// where the whole list was kept.
TEST_F(MainWindowOnDesktop, AListPastTheBoundIsToldOnceAndKeptWhole)
{
  std::wstring text = L"\uFEFF";
  for (int i = 0; i < 8000; ++i) text += L"<$>\r\n<N>page " + std::to_wstring(i) + L"\r\n<U>" + UnresolvedUrl + L"\r\n<&>\r\n";
  const std::string whole(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  WriteFileBytes(lists / TaskListFileName, whole);
  const std::vector<std::wstring>& texts = StartWindowHearingBoxes();
  const int loaded = TaskCount() / (PlaceholderSlots + 1);
  EXPECT_GT(loaded, 0);
  EXPECT_LT(loaded, 8000);
  EXPECT_EQ(UniForm1->ListView1->Items()->Count(), loaded);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find(L"前 " + std::to_wstring(loaded) + L" 个任务"), std::wstring::npos);
  EXPECT_NE(texts[0].find(KeptList(L"whole")), std::wstring::npos) << testing::PrintToString(texts[0]);
  EXPECT_EQ(texts[0].find(L"损坏"), std::wstring::npos);
  EXPECT_EQ(ReadFileBytes(KeptList(L"whole")), whole);
}

// A list file past the bound beside a backup that does not load whole
// either: the list file's first tasks are loaded, and the user hears once
// how many, where the whole list was kept, and that the backup was not
// used and where it was kept; the close saves over neither.
TEST_F(MainWindowOnDesktop, ABackupThatIsNotTheListEitherIsKeptAsideAndTold)
{
  std::wstring text = L"\uFEFF";
  for (int i = 0; i < 8000; ++i) text += L"<$>\r\n<N>page " + std::to_wstring(i) + L"\r\n<U>" + UnresolvedUrl + L"\r\n<&>\r\n";
  const std::string main(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  const std::wstring two = L"\uFEFF<$>\r\n<N>one\r\n<U>http://h/one\r\n<&>\r\n<$>\r\n<N>two\r\n<U>http://h/two\r\n<&>\r\n";
  const std::wstring cut = two + L"<$>\r\n<N>three\r\n<U>http://h/th";
  const struct {
    const char* what;
    std::string backup;
    const wchar_t* told;
  } cases[] = {
      {"a backup that ends inside a task", std::string(reinterpret_cast<const char*>(cut.data()), cut.size() * 2),
       L"备份的任务列表在一个任务的中间中断了,没有使用。"},
      {"a backup past the bound too", main, L"备份的任务列表同样超出了上限,没有使用。"},
  };
  WriteValues(DownloadSetKey, {{L"piloexittip", L"0"}});  // the close asks nothing
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(lists / TaskListFileName, main);
    WriteFileBytes(lists / TaskListBackupName, c.backup);
    boxTexts.clear();
    const std::vector<std::wstring>& texts = StartWindowHearingBoxes();
    const int loaded = TaskCount() / (PlaceholderSlots + 1);
    EXPECT_GT(loaded, 0);
    EXPECT_LT(loaded, 8000);
    EXPECT_EQ(UniForm1->ListView1->Items()->Count(), loaded);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((lists / (std::wstring(TaskListBackupName) + L".whole-*")).c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE) << "the backup is kept aside";
    FindClose(search);
    const std::wstring keptBackup = lists / found.cFileName, keptList = KeptList(L"whole");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(L"前 " + std::to_wstring(loaded) + L" 个任务"), std::wstring::npos);
    EXPECT_NE(texts[0].find(keptList), std::wstring::npos) << testing::PrintToString(texts[0]);
    EXPECT_NE(texts[0].find(c.told), std::wstring::npos) << testing::PrintToString(texts[0]);
    EXPECT_NE(texts[0].find(keptBackup), std::wstring::npos) << testing::PrintToString(texts[0]);

    SendMessageW(UniForm1->Handle(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(PumpUntil([] { return !UniForm1->Visible(); }, 5000));
    Application->DestroyComponents();
    EXPECT_TRUE(ReadFileBytes(keptList) == main);
    EXPECT_TRUE(ReadFileBytes(keptBackup) == c.backup);
    EXPECT_EQ(texts.size(), 1u);
    DeleteFileW(keptList.c_str());
    DeleteFileW(keptBackup.c_str());
    Tasks.Reset();
  }
}

// A list file past the bound beside a good backup: the program saves both
// alike, so the backup is what it last saved. The start shows the backup's
// tasks and tells once where the list file was kept; the close saves the
// two tasks into both files.
TEST_F(MainWindowOnDesktop, AListPastTheBoundBesideAGoodBackupGivesWayToIt)
{
  std::wstring damaged = L"\uFEFF<R>" + std::wstring(1000000, L'r') + L"\r\n";
  for (int i = 0; i < 1000; ++i) damaged += L"<$>\r\n<&>\r\n";
  const std::string main(reinterpret_cast<const char*>(damaged.data()), damaged.size() * 2);
  WriteFileBytes(lists / TaskListFileName, main);
  AddTask(L"first");
  AddTask(L"second");
  ASSERT_TRUE(SaveTaskList());
  Tasks.Reset();
  ASSERT_TRUE(CopyFileW((lists / TaskListFileName).c_str(), (lists / TaskListBackupName).c_str(), FALSE));
  WriteFileBytes(lists / TaskListFileName, main);
  WriteValues(DownloadSetKey, {{L"piloexittip", L"0"}});  // the close asks nothing

  const std::vector<std::wstring>& texts = StartWindowHearingBoxes();
  TUniListView* downloading = UniForm1->ListView1;
  ASSERT_EQ(downloading->Items()->Count(), 2);
  EXPECT_EQ(Cell(downloading->Items()->Item(0), 0), L"first");
  EXPECT_EQ(Cell(downloading->Items()->Item(1), 0), L"second");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find(L"备份"), std::wstring::npos) << testing::PrintToString(texts[0]);
  EXPECT_NE(texts[0].find(KeptList(L"whole")), std::wstring::npos) << testing::PrintToString(texts[0]);
  EXPECT_TRUE(ReadFileBytes(KeptList(L"whole")) == main);

  SendMessageW(UniForm1->Handle(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(PumpUntil([] { return !UniForm1->Visible(); }, 5000));
  for (const wchar_t* file : {TaskListFileName, TaskListBackupName}) {
    const std::string saved = ReadFileBytes(lists / file);
    EXPECT_LT(saved.size(), 4000u) << WideToString(file);
    // After the byte-order mark.
    const std::wstring text(reinterpret_cast<const wchar_t*>(saved.data() + 2), saved.size() / 2 - 1);
    EXPECT_EQ(CountTaskBlocks(text), 2) << WideToString(file);
    EXPECT_NE(text.find(L"<N>second"), std::wstring::npos) << WideToString(file);
  }
  EXPECT_EQ(texts.size(), 1u);
}

TEST_F(MainWindowOnDesktop, TheTaskListsDrawTheirRowImagesFromOneList)
{
  StartWindow();
  TImageList* images = UniForm1->ListView1->SmallImages();
  ASSERT_NE(images, nullptr);
  // One image for every row image number: waiting, downloaded, failed,
  // downloading.
  EXPECT_EQ(images->Count(), RowImageDownloading + 1);
  EXPECT_EQ(images->Width(), 16);
  EXPECT_EQ(images->Height(), 16);
  for (TUniListView* list : {UniForm1->ListView1, UniForm1->UniListView2, UniForm1->UniListView3}) {
    EXPECT_EQ(list->SmallImages(), images);
    EXPECT_EQ(reinterpret_cast<HIMAGELIST>(SendMessageW(list->Handle(), LVM_GETIMAGELIST, LVSIL_SMALL, 0)),
              images->Handle());
  }
}

namespace {

// The pixels of a row's caption (the ID column) as the list draws them.
std::vector<COLORREF> CaptionPixels(HWND list, const RECT& label)
{
  RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
  PumpFor(30);
  const int width = label.right - label.left, height = label.bottom - label.top;
  HDC screen = GetDC(list);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, label.left, label.top, SRCCOPY);
  std::vector<COLORREF> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels.push_back(GetPixel(memory, x, y));
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(list, screen);
  return pixels;
}

}  // namespace

TEST_F(MainWindowOnDesktop, TheIdColumnShowsRowNumbersWhole)
{
  AddTask(L"waiting");
  AddTask(L"finished");
  AddTask(L"trashed", StateDeleted);
  WriteFileBytes(media / L"finished.flv", std::string(2048, 'x'));
  SaveAndForget();
  StartWindow();
  // The scheduler would number the rows again.
  UniForm1->Timer1->SetEnabled(false);
  UniForm1->Timer5->SetEnabled(false);
  TUniListView* lists[] = {UniForm1->ListView1, UniForm1->UniListView2, UniForm1->UniListView3};
  for (int page = 0; page < 3; ++page) {
    UniForm1->UniPageControl3->SetActivePageIndex(page);
    HWND list = lists[page]->Handle();
    ASSERT_GT(ListView_GetItemCount(list), 0);
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    for (const wchar_t* number : {L"10", L"100"}) {
      SCOPED_TRACE(testing::Message() << "page " << page << ", row " << WideToString(number));
      lists[page]->Items()->Item(0)->SetCaption(number);
      const int width = ListView_GetColumnWidth(list, 0);
      RECT label{};
      ASSERT_TRUE(ListView_GetItemRect(list, 0, &label, LVIR_LABEL));
      ASSERT_GT(label.right - label.left, 2);
      label.right -= 2;  // the label's own edge
      std::vector<COLORREF> shown = CaptionPixels(list, label);
      // The same caption with room to spare: a whole number draws the same.
      ListView_SetColumnWidth(list, 0, 300);
      std::vector<COLORREF> whole = CaptionPixels(list, label);
      ListView_SetColumnWidth(list, 0, width);
      EXPECT_TRUE(shown == whole) << "column width " << width;
    }
  }
}

TEST_F(MainWindowOnDesktop, SettingsAreReadAtStartUpAndWrittenAtClose)
{
  WriteValues(MainFormKey, {{L"left", L"40"}, {L"top", L"30"}, {L"width", L"800"}, {L"height", L" 500 "}});
  WriteValues(DownloadSetKey, {{L"maxthread", L"3"},
                               {L"speedlimitid", L"12"},
                               {L"mycache", L"4"},
                               {L"pilosuccessmusic", L"1"},
                               {L"piloautobing", L"1"},
                               {L"piloautodelete", L"1"},
                               {L"piloexittip", L"0"}});
  StartWindow();
  EXPECT_EQ(UniForm1->Left(), 40);
  EXPECT_EQ(UniForm1->Top(), 30);
  const int width = UniForm1->Width(), height = UniForm1->Height();
  EXPECT_NEAR(width, 800, 20);
  EXPECT_NEAR(height, 500, 20);
  EXPECT_EQ(UniForm1->SpinEdit1->Value(), 3);
  EXPECT_EQ(UniForm1->UniComboBox1->Text(), L"128");
  EXPECT_EQ(SpeedLimitValue(), 128000);
  EXPECT_EQ(UniForm1->SpinEdit2->Value(), 4);
  EXPECT_TRUE(UniForm1->UniCheckBox3->Checked());
  EXPECT_TRUE(UniForm1->UniCheckBox4->Checked());
  EXPECT_TRUE(UniForm1->UniCheckBox2->Checked());
  EXPECT_TRUE(UniForm1->UniCheckBox2->Enabled());
  EXPECT_FALSE(UniForm1->UniCheckBox5->Checked());

  // Changed by the user, then closed.
  UniForm1->SetBounds(50, 60, 850, 550);
  UniForm1->SpinEdit1->SetValue(2);
  Press(UniForm1->UniBitBtn20);                 // 显示更多设置
  PressKeyIn(UniForm1->UniComboBox1, VK_HOME);  // the first limit: none
  EXPECT_EQ(UniForm1->UniComboBox1->ItemIndex(), 0);
  EXPECT_EQ(SpeedLimitValue(), -1);
  Press(UniForm1->UniCheckBox4);  // 自动合并分段视频 off
  EXPECT_FALSE(UniForm1->UniCheckBox4->Checked());
  EXPECT_FALSE(UniForm1->UniCheckBox2->Checked());
  EXPECT_FALSE(UniForm1->UniCheckBox2->Enabled());
  UniForm1->UniCheckBox5->SetCheckedProp(true);
  SendMessageW(UniForm1->Handle(), WM_CLOSE, 0, 0);  // the exit tip's box says yes
  ASSERT_FALSE(UniForm1->Visible());

  EXPECT_EQ(ReadValue(MainFormKey, L"left"), L"50");
  EXPECT_EQ(ReadValue(MainFormKey, L"top"), L"60");
  const int savedWidth = UniForm1->Width(), savedHeight = UniForm1->Height();
  EXPECT_EQ(ReadValue(DownloadSetKey, L"maxthread"), L"2");
  EXPECT_EQ(ReadValue(DownloadSetKey, L"speedlimitid"), L"0");
  EXPECT_EQ(ReadValue(DownloadSetKey, L"mycache"), L"4");
  EXPECT_EQ(ReadValue(DownloadSetKey, L"pilosuccessmusic"), L"1");
  EXPECT_EQ(ReadValue(DownloadSetKey, L"piloautobing"), L"0");
  EXPECT_EQ(ReadValue(DownloadSetKey, L"piloautodelete"), L"0");
  EXPECT_EQ(ReadValue(DownloadSetKey, L"piloexittip"), L"1");
  for (TTimer* t : {UniForm1->Timer1, UniForm1->Timer2, UniForm1->Timer5, UniForm1->Timer8})
    EXPECT_FALSE(t->Enabled());

  // The next start shows the window as it was closed, whatever frame the
  // skin puts around it.
  Application->DestroyComponents();
  StartWindow();
  EXPECT_EQ(UniForm1->Width(), savedWidth);
  EXPECT_EQ(UniForm1->Height(), savedHeight);
  EXPECT_EQ(UniForm1->Left(), 50);
  EXPECT_FALSE(UniForm1->UniCheckBox4->Checked());
  EXPECT_EQ(UniForm1->SpinEdit1->Value(), 2);
}

TEST_F(MainWindowOnDesktop, AMaximisedWindowKeepsTheStoredPosition)
{
  WriteValues(MainFormKey, {{L"max", L"true"}, {L"left", L"40"}, {L"width", L"700"}});
  WriteValues(DownloadSetKey, {{L"piloautobing", L"0"}, {L"speedlimitid", L"0"}});
  StartWindow();
  EXPECT_EQ(UniForm1->WindowState(), wsMaximized);
  EXPECT_FALSE(UniForm1->UniCheckBox2->Enabled());
  EXPECT_EQ(SpeedLimitValue(), 0);
  SendMessageW(UniForm1->Handle(), WM_CLOSE, 0, 0);
  ASSERT_FALSE(UniForm1->Visible());
  EXPECT_EQ(ReadValue(MainFormKey, L"left"), L"40");
  EXPECT_EQ(ReadValue(MainFormKey, L"width"), L"700");
  EXPECT_EQ(ReadValue(MainFormKey, L"top"), L"<none>");
}

TEST_F(MainWindowOnDesktop, RestoreAndMaximiseCommandsAreRemembered)
{
  StartWindow();
  SendMessageW(UniForm1->Handle(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_EQ(ReadValue(MainFormKey, L"max"), L"true");
  SendMessageW(UniForm1->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_EQ(ReadValue(MainFormKey, L"max"), L"false");
  SendMessageW(UniForm1->Handle(), WM_SYSCOMMAND, SC_MAXIMIZE | 2, 0);
  EXPECT_EQ(ReadValue(MainFormKey, L"max"), L"false") << "the whole command word is compared";
}

namespace {

// The left button pressed at a point of the screen, dragged by (dx, dy)
// and let go, as the mouse does.
void DragOnScreen(POINT from, int dx, int dy)
{
  SetCursorPos(from.x, from.y);
  INPUT steps[4]{};
  for (INPUT& step : steps) step.type = INPUT_MOUSE;
  const auto at = [](INPUT& step, int x, int y) {
    step.mi.dx = x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
    step.mi.dy = y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
    step.mi.dwFlags |= MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
  };
  steps[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  at(steps[1], from.x + dx / 2, from.y + dy / 2);
  at(steps[2], from.x + dx, from.y + dy);
  steps[3].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(4, steps, sizeof(INPUT));
}

}  // namespace

// Each setting the user changes is in the registry at once, before any
// close: a session that ends in a crash keeps it.
TEST_F(MainWindowOnDesktop, SettingsAreWrittenAsTheUserChangesThem)
{
  StartWindow();
  Press(UniForm1->UniBitBtn20);  // "显示更多设置"
  Press(UniForm1->UniBitBtn29);  // the add-task dialog, for its naming options
  ASSERT_TRUE(UniForm8 != nullptr && UniForm8->Visible());
  struct Case {
    const char* change;
    std::function<void()> input;
    const wchar_t* name;
    const wchar_t* value;
  } cases[] = {
      {"tasks at once", [] { PressKeyIn(UniForm1->SpinEdit1, VK_DOWN); }, L"maxthread", L"4"},
      {"speed limit", [] { PressKeyIn(UniForm1->UniComboBox1, VK_DOWN); }, L"speedlimitid", L"1"},
      {"cache", [] { PressKeyIn(UniForm1->SpinEdit2, VK_UP); }, L"mycache", L"3"},
      {"sound", [] { Press(UniForm1->UniCheckBox3); }, L"pilosuccessmusic", L"1"},
      {"exit question", [] { Press(UniForm1->UniCheckBox5); }, L"piloexittip", L"0"},
      {"merge parts", [] { Press(UniForm1->UniCheckBox4); }, L"piloautobing", L"1"},
      {"delete after merging", [] { Press(UniForm1->UniCheckBox2); }, L"piloautodelete", L"1"},
      {"id in names", [] { Press(UniForm8->UniCheckBox4); }, L"piloidinfilename", L"0"},
      {"source in names", [] { Press(UniForm8->UniCheckBox6); }, L"piloartorinfilename", L"0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    c.input();
    EXPECT_EQ(ReadValue(DownloadSetKey, c.name), c.value);
  }
  EXPECT_EQ(SpeedLimitValue(), 3'000'000);

  // The window sized from its lower right corner with the mouse.
  Press(UniForm8->UniButton3);  // the add-task dialog away
  PumpFor(50);
  const auto stored = [](const wchar_t* name) {
    int value = -1;
    return TryStrToInt(ReadValue(MainFormKey, name), value) ? value : -1;
  };
  ASSERT_EQ(stored(L"width"), -1);  // nothing stored yet
  RECT before;
  GetWindowRect(UniForm1->Handle(), &before);
  DragOnScreen(POINT{before.right - 2, before.bottom - 2}, -60, -40);
  ASSERT_TRUE(PumpUntil([&] { return UniForm1->Width() == before.right - before.left - 60; }, 5000));
  PumpFor(100);
  // The size the next start gives the window back (the system frame's around
  // the client area, which the skin's frame differs from by a few pixels).
  EXPECT_NEAR(stored(L"width"), UniForm1->Width(), 20);
  EXPECT_NEAR(stored(L"height"), UniForm1->Height(), 20);
  EXPECT_EQ(stored(L"left"), UniForm1->Left());
  EXPECT_EQ(stored(L"top"), UniForm1->Top());
}

TEST_F(MainWindowOnDesktop, FirstRunWritesTheProxyDefaultsBack)
{
  SavedKey proxy(ProxyRegistryKey);
  proxy.Clear();
  StartWindow();
  EXPECT_EQ(ReadValue(ProxyRegistryKey, L"Proxy"), L"127.0.0.1");
  EXPECT_EQ(ReadValue(ProxyRegistryKey, L"ProxyPort"), L"8580");
  EXPECT_EQ(ReadValue(ProxyRegistryKey, L"ProxyUsername"), L"");
  EXPECT_EQ(ReadValue(ProxyRegistryKey, L"useProxy"), L"false");
  EXPECT_EQ(ReadValue(ProxyRegistryKey, L"socks5"), L"false");
  EXPECT_EQ(UniForm1->UniEdit1->Text(), L"127.0.0.1");
  EXPECT_EQ(UniForm1->UniEdit2->Text(), L"8580");
  EXPECT_TRUE(UniForm1->UniCheckBox6->Checked());
  EXPECT_FALSE(UniForm1->UniEdit1->Enabled());
  EXPECT_FALSE(UniForm1->UniLabel11->Enabled());
  Application->DestroyComponents();

  WriteValues(ProxyRegistryKey, {{L"Proxy", L"10.1.1.1"}, {L"ProxyPort", L"3128"}, {L"useProxy", L" true"},
                                 {L"socks5", L"true"}});
  StartWindow();
  EXPECT_EQ(ProxySettingsInForce().CfgProxy, L"10.1.1.1");
  EXPECT_EQ(UniForm1->UniEdit2->Text(), L"3128");
  EXPECT_FALSE(UniForm1->UniCheckBox6->Checked());
  EXPECT_TRUE(UniForm1->UniCheckBox7->Checked());
  EXPECT_TRUE(UniForm1->UniEdit1->Enabled());
  // Ticking the switch stops the proxy at once, before any save.
  Press(UniForm1->UniCheckBox6);
  EXPECT_TRUE(UniForm1->UniCheckBox6->Checked());
  EXPECT_EQ(ProxySettingsInForce().CfgUseProxy, L"false");
  EXPECT_FALSE(UniForm1->UniEdit1->Enabled());
  SetProxySettingsInForce(TProxySettings());
}

TEST_F(MainWindowOnDesktop, StartAndPauseChangeRowAndRecordStates)
{
  const int paused = AddTask(L"paused");
  const int busy = AddTask(L"busy");
  const int failed = AddTask(L"failed");
  SaveAndForget();
  StartWindow();
  TUniListView* list = UniForm1->ListView1;
  TUniListItem* rows[] = {list->Items()->Item(0), list->Items()->Item(1), list->Items()->Item(2)};
  rows[0]->SubItems()->Put(7, L"暂停");
  rows[1]->SubItems()->Put(7, L"暂停");
  rows[2]->SubItems()->Put(7, L"失败");
  Tasks[busy].ThreadExists = -1;  // its worker has not ended yet
  Tasks[failed].State = StateFailed;
  UniForm1->Timer1->SetEnabled(false);  // the scheduler starts nothing here

  // Start all leaves failed rows alone and rows whose worker still exists.
  Press(UniForm1->UniBitBtn1);
  EXPECT_EQ(Cell(rows[0], 7), L"等待");
  EXPECT_EQ(Cell(rows[1], 7), L"暂停");
  EXPECT_EQ(Cell(rows[2], 7), L"失败");
  EXPECT_EQ(Tasks[paused].WorkerMode, 1);
  EXPECT_EQ(Tasks[paused].CurrentUrl.Get(), L"http://127.0.0.1/paused.flv");
  EXPECT_EQ(DownloadStartedValue(), -1);

  // Start selected restarts the failed row, not the busy one.
  for (TUniListItem* r : rows) r->SetSelected(true);
  Press(UniForm1->UniBitBtn3);
  EXPECT_EQ(Cell(rows[1], 7), L"暂停");
  EXPECT_EQ(Cell(rows[2], 7), L"等待");
  // Nothing is read while it waits: the size column keeps what it knew.
  EXPECT_EQ(Cell(rows[2], 2), L"未知");
  EXPECT_EQ(Tasks[failed].StopFlag, 0);
  EXPECT_EQ(Tasks[failed].State.Get(), StateWaiting);

  // Pause selected: every record is paused; only waiting and downloading
  // rows show it, with a log line each.
  Tasks[failed].State = StateFailed;
  rows[2]->SubItems()->Put(7, L"失败");
  rows[1]->SubItems()->Put(7, L"下载中");
  const int logRows = UniForm1->UniListView1->Items()->Count();
  Press(UniForm1->UniBitBtn4);
  EXPECT_EQ(Tasks[failed].State.Get(), StatePaused);
  EXPECT_EQ(Cell(rows[2], 7), L"失败");
  EXPECT_EQ(Cell(rows[0], 7), L"暂停");
  EXPECT_EQ(Cell(rows[1], 7), L"暂停");
  EXPECT_EQ(Tasks[busy].RestartBlocked, -1);
  EXPECT_EQ(Tasks[busy].StopFlag, -1);
  EXPECT_EQ(Tasks[busy].RtmpStop, -1);
  ASSERT_EQ(UniForm1->UniListView1->Items()->Count(), logRows + 2);
  TUniListItem* line = UniForm1->UniListView1->Items()->Item(logRows);
  EXPECT_EQ(Cell(line, 0), L"暂停下载: paused-src 等待重试");
  EXPECT_EQ(line->ImageIndex(), 1);
  EXPECT_TRUE(UniForm1->UniBitBtn4->Enabled());
}

TEST_F(MainWindowOnDesktop, DeleteCommandsMarkTasksAndSaveAsTheListSays)
{
  const int a = AddTask(L"a");
  const int b = AddTask(L"b");
  const int done = AddTask(L"done");
  WriteFileBytes(media / L"done.flv", "FLV");
  SaveAndForget();
  StartWindow();
  // The progress tick would move the rows and save the list meanwhile.
  UniForm1->Timer5->SetEnabled(false);
  const std::string before = ReadFileBytes(lists / TaskListFileName);

  // Delete in the downloaded list: marked, the list file not written yet.
  ClickTab(UniForm1->UniPageControl3, 1);
  ClickRow(UniForm1->UniListView2->Items()->Item(0));
  PressKeyIn(UniForm1->UniListView2, VK_DELETE);
  EXPECT_TRUE(PumpUntil([&] { return Tasks[done].State.Get() == StateDeleted; }, 2000));
  EXPECT_EQ(Tasks[done].StopFlag, -1);
  EXPECT_EQ(ReadFileBytes(lists / TaskListFileName), before);

  // Delete on the downloading tab: the selected rows, then saved.
  ClickTab(UniForm1->UniPageControl3, 0);
  UniForm1->ListView1->Items()->Item(1)->SetSelected(true);
  Press(UniForm1->UniBitBtn10);
  EXPECT_EQ(Tasks[b].State.Get(), StateDeleted);
  EXPECT_EQ(Tasks[b].RtmpStop, -1);
  EXPECT_NE(Tasks[a].State.Get(), StateDeleted);
  EXPECT_NE(ReadFileBytes(lists / TaskListFileName), before);

  // Restore from the trash.
  TUniListItem* row = UniForm1->UniListView3->Items()->Add();
  row->SetCaption(std::to_wstring(b));
  for (int i = 0; i < 8; ++i) row->SubItems()->Add(L"");
  row->SubItems()->Add(std::to_wstring(b));
  row->SetSelected(true);
  ClickTab(UniForm1->UniPageControl3, 2);
  Press(UniForm1->UniBitBtn26);
  EXPECT_EQ(Tasks[b].State.Get(), StateRestored);
  EXPECT_EQ(Tasks[b].StopFlag, 0);
}

TEST_F(MainWindowOnDesktop, OpenCommandsHandTheTaskPathsToTheShell)
{
  AddTask(L"clip");
  AddTask(L"movie");
  WriteFileBytes(media / L"movie.mp4", "MP4");
  SaveAndForget();
  StartWindow();
  // Each command chosen from its list's menu, and done, before the next.
  const auto choose = [&](TMenuItem* item) {
    const size_t before = opened.size();
    Choose(item);
    PumpUntil([&] { return opened.size() > before; }, 2000);
  };
  UniForm1->ListView1->SetItemFocused(UniForm1->ListView1->Items()->Item(0));
  choose(UniForm1->N10);
  UniForm1->UniListView2->SetItemFocused(UniForm1->UniListView2->Items()->Item(0));
  choose(UniForm1->N20);
  choose(UniForm1->N18);
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[0].first, media.Path() + L"\\");
  EXPECT_EQ(opened[0].second, TShellMode::Open);
  EXPECT_EQ(opened[1].first, media / L"movie.mp4");
  EXPECT_EQ(opened[1].second, TShellMode::SelectInFolder);
  EXPECT_EQ(opened[2].first, media / L"movie.mp4");
  EXPECT_EQ(opened[2].second, TShellMode::Open);

  // Nothing without a focused row; the name search is percent-encoded in
  // the narrow code page.
  opened.clear();
  UniForm1->ListView1->SetItemFocused(nullptr);
  Choose(UniForm1->N14);
  PumpFor(100);
  EXPECT_TRUE(opened.empty());
  UniForm1->ListView1->Items()->Item(0)->SubItems()->Put(0, L"视频 a");
  UniForm1->ListView1->SetItemFocused(UniForm1->ListView1->Items()->Item(0));
  choose(UniForm1->N14);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_NE(opened[0].first.find(L"/videohp?q=%CA%D3%C6%B5%20a"), std::wstring::npos) << opened[0].first;
}

TEST_F(MainWindowOnDesktop, TheSiteAndMicroblogButtonsOpenPagesOnTheMakersHost)
{
  StartWindow();
  PressWithMouse(UniForm1->UniSpeedButton2);
  PressWithMouse(UniForm1->UniSpeedButton4);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].first, L"http://www.dirizaz.com");
  EXPECT_EQ(opened[1].first, L"http://www.dirizaz.com/microblog");
  for (const auto& page : opened) EXPECT_EQ(page.second, TShellMode::Open);
}

TEST_F(MainWindowOnDesktop, ShutdownPausesSavesAndKeepsTheToolFolder)
{
  const int running = AddTask(L"running");
  SaveAndForget();
  WriteFileBytes(tools / L"kestr\\kestr_downtool.exe", "MZ");
  WriteFileBytes(tools / L"kestr\\notes.txt", "the user's own");
  WriteFileBytes(StringToWide(MergeBatchFile()), "rem a long merge");
  StartWindow();
  UniForm1->ListView1->Items()->Item(0)->SubItems()->Put(7, L"下载中");
  PostMessageW(UniForm1->Handle(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(PumpUntil([] { return !UniForm1->Visible(); }, 5000));
  EXPECT_EQ(Tasks[running].State.Get(), StatePaused);
  EXPECT_EQ(Tasks[running].StopFlag, -1);
  EXPECT_FALSE(UniForm1->Timer1->Enabled());
  EXPECT_NE(ListText().find(L"<COM>暂停"), std::wstring::npos);
  // Only the batch file of a merge goes; the tool and the user's file stay.
  EXPECT_FALSE(PathExists(StringToWide(MergeBatchFile())));
  EXPECT_EQ(ReadFileBytes(tools / L"kestr\\kestr_downtool.exe"), "MZ");
  EXPECT_EQ(ReadFileBytes(tools / L"kestr\\notes.txt"), "the user's own");
}

// The RTMP tool fetched at the first start is there at the second: one
// fetch for two runs.
TEST_F(MainWindowOnDesktop, TheRtmpToolIsFetchedOnceForTwoStarts)
{
  const std::string root = MakeTempDir();
  CreateDirectoryW(UnixToWinPath(root + "/mistjay_updata").c_str(), nullptr);
  WriteFileBytes(UnixToWinPath(root + "/mistjay_updata/kestr_downtool.exe"), "MZ tool");
  TestServer server(TestServer::HttpArgs(root));
  SetEnvironmentVariableW(L"KESTR_SERVICE_ROOT", (L"http://127.0.0.1:" + std::to_wstring(server.Port())).c_str());
  WriteFileBytes(tools / L"kestr\\notes.txt", "the user's own");
  const std::wstring tool = tools / L"kestr\\kestr_downtool.exe";

  StartWindow();
  EXPECT_TRUE(UniForm1->Timer7->Enabled());
  // The one-shot fetch, ten seconds after the start.
  ASSERT_TRUE(PumpUntil([&] { return !UniForm1->Timer7->Enabled(); }, 20000));
  ASSERT_EQ(ReadFileBytes(tool), "MZ tool");
  PostMessageW(UniForm1->Handle(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(PumpUntil([] { return !UniForm1->Visible(); }, 5000));
  Application->DestroyComponents();

  StartWindow();
  EXPECT_FALSE(UniForm1->Timer7->Enabled()) << "the tool is there: nothing to fetch";
  EXPECT_EQ(ReadFileBytes(tool), "MZ tool");
  EXPECT_EQ(ReadFileBytes(tools / L"kestr\\notes.txt"), "the user's own");
  EXPECT_EQ(Requests(server, "/mistjay_updata/kestr_downtool.exe"), 1);
}

TEST_F(MainWindowOnDesktop, ClosingAsksOnlyWhenTheExitTipIsOn)
{
  StartWindow();
  int asked = 0;
  static int* counter;
  counter = &asked;
  WideMessageBoxCall = [](HWND, const wchar_t* text, const wchar_t* caption, UINT flags) -> int {
    ++*counter;
    EXPECT_STREQ(text, L"确定要关闭岚鹊dirizaz下载器吗?");
    EXPECT_STREQ(caption, L"退出");
    EXPECT_EQ(flags, UINT(MB_YESNO | MB_ICONQUESTION));
    return IDNO;
  };
  SendMessageW(UniForm1->Handle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(UniForm1->Visible()) << "the answer no keeps the window open";
  UniForm1->UniCheckBox5->SetCheckedProp(false);
  SendMessageW(UniForm1->Handle(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(UniForm1->Visible());
  EXPECT_EQ(asked, 1);
}

TEST_F(MainWindowOnDesktop, DeleteOnTheTrashTabOpensTheDeleteWindowOnceWhenRowsAreSelected)
{
  AddTask(L"one", StateDeleted);
  AddTask(L"two", StateDeleted);
  SaveAndForget();
  StartWindow();
  std::vector<std::wstring> shown;
  auto saved = ShowModalCall;
  ShowModalCall = [&](TCustomForm* form) {
    shown.push_back(form->ClassName());
    return int(mrCancel);
  };
  ClickTab(UniForm1->UniPageControl3, 2);
  Press(UniForm1->UniBitBtn10);
  EXPECT_TRUE(shown.empty()) << "nothing selected";
  for (int i = 0; i < 2; ++i) UniForm1->UniListView3->Items()->Item(i)->SetSelected(true);
  Press(UniForm1->UniBitBtn10);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], L"TUniForm10");
  Press(UniForm1->UniBitBtn25);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1], L"TUniForm11");
  ShowModalCall = saved;
}

TEST_F(MainWindowOnDesktop, TheShutdownCountdownStartsOnceAllDownloadsAreDone)
{
  auto savedShutdown = ShutdownSystemCall;
  auto savedTerminate = TerminateProgramCall;
  ShutdownSystemCall = [](const std::string&, const std::string&, unsigned, bool, bool) { return false; };
  TerminateProgramCall = [] {};
  AddTask(L"stopped");
  SaveAndForget();
  StartWindow();
  // The check's own timer, ticking sooner than every 11 s.
  UniForm1->Timer2->SetInterval(100);
  UniForm1->UniCheckBox1->SetCheckedProp(true);

  // Not before a download was started; never over rows that are only stopped.
  PumpFor(500);
  SetDownloadStarted(-1);
  PumpFor(500);
  EXPECT_TRUE(UniForm1->UniCheckBox1->Checked());
  EXPECT_TRUE(UniForm13 == nullptr || !UniForm13->Visible());

  UniForm1->ListView1->Items()->Item(0)->SubItems()->Put(7, L"下载完毕");
  ASSERT_TRUE(PumpUntil([] { return UniForm13 != nullptr && UniForm13->Visible(); }, 5000));
  EXPECT_EQ(UniForm13->ShutdownCountdown, 30);
  EXPECT_FALSE(UniForm1->UniCheckBox1->Checked());
  UniForm13->Timer1->SetEnabled(false);
  UniForm13->Hide();
  SetDownloadStarted(0);
  ShutdownSystemCall = savedShutdown;
  TerminateProgramCall = savedTerminate;
}

namespace {

// What the countdown's system call finds: the list file as it is then.
struct ShutdownWitness {
  static inline std::wstring listFile;
  static inline std::vector<std::string> listsSeen;
  static bool Shutdown(const std::string&, const std::string&, unsigned, bool, bool)
  {
    listsSeen.push_back(ReadFileBytes(listFile));
    return false;
  }
};

}  // namespace

TEST_F(MainWindowDownloadsOnDesktop, TheNextWaitingTaskStartsWhenOneIsDone)
{
  // One task at a time: the second starts once the first has moved to the
  // downloaded list.
  std::string root = MakeTempDir();
  std::string data = Media(120'000);
  WriteFileBytes(UnixToWinPath(root + "/a.flv"), data);
  WriteFileBytes(UnixToWinPath(root + "/b.flv"), data);
  TestServer server(TestServer::HttpArgs(root));
  AddDownload(L"a", {UrlOf(server, "/a.flv")}, 1, false);
  AddDownload(L"b", {UrlOf(server, "/b.flv")}, 1, false);
  StartAll();

  const int b = Slot(L"b");
  bool secondStartedEarly = false;
  EXPECT_TRUE(PumpUntil(
      [&] {
        if (Tasks[b].ThreadExists != 0 && Downloaded() == 0) secondStartedEarly = true;
        return Downloaded() == 2;
      },
      60000));
  EXPECT_FALSE(secondStartedEarly);
  EXPECT_TRUE(MediaFile(L"a.flv") == data);
  EXPECT_TRUE(MediaFile(L"b.flv") == data);
}

TEST_F(MainWindowDownloadsOnDesktop, TheRowSaysWhileTheServerDoesNotAnswer)
{
  // Any wait for an answer past a fifth of a second shows.
  DownloadTimings.noAnswerNoteMs = 200;
  const std::string data = Media(300'000), head = Header(200, 300'000);
  TestServer server(ScriptedServer({
      // The probe is answered at once, the download only after 4 s; its body
      // stops halfway for 4 s more.
      {"/late.flv",
       {Send(head)},
       {{Pause(4), Send(head + data.substr(0, 150'000)), Pause(4), Send(data.substr(150'000))}}},
      {"/next.flv", {Send(head)}, {{Send(head + data)}}},
  }));
  AddDownload(L"late", {UrlOf(server, "/late.flv")}, 1, true);
  AddDownload(L"next", {UrlOf(server, "/next.flv")}, 1, true);
  StartAll();

  const int late = Slot(L"late");
  ASSERT_TRUE(PumpUntil([&] { return StateOf(L"late") == noAnswer; }, 30000));
  // Its answer came: the row reads as any running one. All along the task
  // ran for the scheduler: with one task at once the next one waited.
  ASSERT_TRUE(
      PumpUntil([&] { return Tasks[late].DoneSize >= 150'000 && StateOf(L"late") == RowDownloading; }, 30000));
  EXPECT_EQ(StateOf(L"next"), RowWaiting);
  EXPECT_TRUE(PumpUntil([&] { return Downloaded() == 2; }, 60000));
}

// Every address of a task keeps silent: its row says so while it waits, and
// the task ends failed once the addresses are spent.
TEST_F(MainWindowDownloadsOnDesktop, ATaskWhoseServersNeverAnswerEndsFailed)
{
  DownloadTimings.noAnswerNoteMs = 200;
  DownloadTimings.stallSeconds = 1;
  ShortTimeLimits limits(1000);  // the probes'
  // Accept and never answer.
  TestServer server(ScriptedServer({{"/s1.flv", {Pause(100)}}, {"/s2.flv", {Pause(100)}}}));
  AddDownload(L"silent", {UrlOf(server, "/s1.flv"), UrlOf(server, "/s2.flv")}, 10, true);
  StartAll();

  EXPECT_TRUE(PumpUntil([&] { return StateOf(L"silent") == noAnswer; }, 30000));
  EXPECT_TRUE(PumpUntil([&] { return StateOf(L"silent") == RowFailed; }, 60000)) << WideToString(StateOf(L"silent"));
}

namespace {

// How many HEAD requests for path a test server's log holds.
int Probes(const TestServer& server, const std::string& path)
{
  const std::string log = server.ReadFile("requests.log"), head = "HEAD " + path + " ";
  int n = 0;
  for (size_t at = 0; (at = log.find(head, at)) != std::string::npos; at += head.size()) ++n;
  return n;
}

// Waits for a worker while the main thread handles no message at all (as
// while a long handler runs): whatever the worker has to tell the main
// thread waits until the next message is handled.
bool WaitWithoutMessages(const std::function<bool()>& done, DWORD ms)
{
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > ms) return false;
    Sleep(20);
  }
  return true;
}

// The message log's lines that hold text.
int LogLinesHolding(const std::wstring& text)
{
  TUniListItems* lines = UniForm1->UniListView1->Items();
  int n = 0;
  for (int i = 0; i < lines->Count(); ++i)
    if (Cell(lines->Item(i), 0).find(text) != std::wstring::npos) ++n;
  return n;
}

// Lets an answer the scripted server holds (WaitFor) go.
void LetAnswerGo(const std::string& root, const std::string& name)
{
  WriteFileBytes(UnixToWinPath(root + "/" + name), "");
}

// Downloads as the main window runs them, alone on the display: these tests
// read the registry's number of tasks at once, which the desktop tests
// clear and put back.
class RowsAndRestartsOnDesktop : public MainWindowDownloadsOnDesktop {
protected:
  // Starts the window on a task "late" whose worker waits for the answer to
  // its probe (by default the server's, which answers after a while, for a
  // type of file that is not downloaded: the worker then gives the task
  // up), and moves the task to the trash with the Delete key while the
  // worker waits. Gives its slot once its row is in the trash.
  int DeleteWhileItsProbeWaits(const TestServer& server, const std::string& path = "/late.xyz")
  {
    AddDownload(L"late", {UrlOf(server, path)}, 1, true);
    StartAll();
    EXPECT_TRUE(PumpUntil([&] { return Probes(server, path) == 1; }, 30000));
    RowNamed(UniForm1->ListView1, L"late")->SetSelected(true);
    SendMessageW(UniForm1->ListView1->Handle(), WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_TRUE(PumpUntil([] { return RowNamed(UniForm1->UniListView3, L"late") != nullptr; }, 5000));
    return Slot(L"late");
  }
  // DeleteWhileItsProbeWaits, then "重新下载" on the trashed row while the
  // old worker still waits for its probe's answer (one the server holds).
  // Nothing is pumped after the press.
  int RestoreWhileItsOldWorkerWaits(const TestServer& server, const std::string& path)
  {
    const int slot = DeleteWhileItsProbeWaits(server, path);
    ClickTab(UniForm1->UniPageControl3, 2);
    PumpFor(50);
    RowNamed(UniForm1->UniListView3, L"late")->SetSelected(true);
    EXPECT_NE(Tasks[slot].AnswerAwaitedSince, 0) << "the old worker still waits for its probe";
    Press(UniForm1->UniBitBtn26);
    EXPECT_EQ(Tasks[slot].State.Get(), StateRestored);
    return slot;
  }
  // A task restored from the trash while its old worker waits for an answer
  // that tells it to give the task up: the old worker's end comes before
  // the progress tick moves the row back to 正在下载, or after it. Either
  // way the task is tried again by a worker of its own, and the old
  // worker's failure never shows on it.
  void RestoreAsItsOldWorkerFails(bool tickFirst)
  {
    const std::string root = MakeTempDir();
    // Each worker's probe is answered when the test says.
    const std::string refused = Header(200, 200'000);
    TestServer server(
        ScriptedServer({{"/late.xyz", {WaitFor("old"), Send(refused)}, {{WaitFor("new"), Send(refused)}}}}, root));
    const int late = RestoreWhileItsOldWorkerWaits(server, "/late.xyz");
    if (tickFirst) {
      ASSERT_TRUE(PumpUntil([&] { return StateOf(L"late") == RowWaiting && Tasks[late].State.Get() == StateWaiting; },
                            5000));
      ASSERT_NE(Tasks[late].ThreadExists, 0);
      LetAnswerGo(root, "old");
    } else {
      LetAnswerGo(root, "old");
      // The old worker's reports are handled, and it ends, before any timer
      // message.
      ASSERT_TRUE(WaitWithoutMessages(
          [&] {
            CheckSynchronize();
            return Tasks[late].ThreadExists == 0;
          },
          30000));
      EXPECT_EQ(Tasks[late].State.Get(), StateRestored);
    }
    bool failed = false;
    EXPECT_TRUE(PumpUntil(
        [&] {
          failed = failed || Tasks[late].State.Get() == StateFailed || StateOf(L"late") == RowFailed;
          return Probes(server, "/late.xyz") == 2;
        },
        30000))
        << "tried again";
    EXPECT_FALSE(failed);
    EXPECT_EQ(LogLinesHolding(L"不支持下载这种类型的文件(.xyz)"), 1) << "the old worker's end is told";
    EXPECT_EQ(StateOf(L"late"), RowDownloading);
    EXPECT_EQ(RowNamed(UniForm1->UniListView3, L"late"), nullptr);
    // The new worker's end is the task's.
    LetAnswerGo(root, "new");
    EXPECT_TRUE(PumpUntil([] { return StateOf(L"late") == RowFailed; }, 30000));
    EXPECT_EQ(Tasks[late].State.Get(), StateFailed);
  }
  // The row of a task the list file holds as deleted, in the trash and not
  // in 正在下载; none when it is not there.
  static TUniListItem* TrashedRow(const std::wstring& name)
  {
    EXPECT_EQ(RowNamed(UniForm1->ListView1, name), nullptr);
    TUniListItem* trashed = RowNamed(UniForm1->UniListView3, name);
    EXPECT_NE(trashed, nullptr);
    if (trashed) {
      EXPECT_EQ(TaskOfRow(trashed).State.Get(), StateDeleted);
    }
    return trashed;
  }
};

}  // namespace

// What a download learnt of its file's size shows again after the program
// was killed: the size, the partial file's bytes and their share of it.
TEST_F(RowsAndRestartsOnDesktop, ARowShowsAfterAKillWhatItsDownloadLearnt)
{
  const std::string data = Media(400'000), head = Header(200, 400'000);
  // Half the file, then nothing more.
  TestServer server(ScriptedServer({{"/half.flv", {Send(head)}, {{Send(head + data.substr(0, 200'000)), Pause(60)}}}}));
  AddDownload(L"half", {UrlOf(server, "/half.flv")}, 1, true);
  StartAll();
  const int half = Slot(L"half");
  ASSERT_TRUE(PumpUntil([&] { return Tasks[half].DoneSize >= 200'000; }, 30000));
  const std::wstring size = StringToWide(FormatByteSize(400'000));
  ASSERT_TRUE(PumpUntil([&] { return Cell(RowNamed(UniForm1->ListView1, L"half"), 2) == size; }, 5000));

  KillAndStartAgain();
  TUniListItem* row = RowNamed(UniForm1->ListView1, L"half");
  ASSERT_NE(row, nullptr);
  const std::string partial = MediaFile(L"half.flv.bc");
  ASSERT_GT(partial.size(), 0u);
  EXPECT_EQ(Cell(row, 7), L"停止");
  EXPECT_EQ(Cell(row, 2), size);
  EXPECT_EQ(Cell(row, 3), StringToWide(FormatByteSize(static_cast<int64_t>(partial.size()))));
  EXPECT_EQ(Cell(row, 4), std::to_wstring(partial.size() * 100 / 400'000) + L"%");
  EXPECT_EQ(Cell(row, 5), L"0.00K/s");
}

// A partial file is never the whole file, even when it holds as many bytes
// as the size a download learnt, or more: its row stays short of 100%.
TEST_F(MainWindowOnDesktop, APartialFileAsLongAsItsLearntSizeIsNotShownWhole)
{
  struct Case {
    const wchar_t* name;
    int64_t learnt;
    size_t held;
    const wchar_t* percent;
  } cases[] = {{L"half", 2048, 1024, L"50%"}, {L"reached", 1024, 1024, L"99%"}, {L"past", 1000, 1500, L"99%"}};
  for (const Case& c : cases) {
    Tasks[AddTask(c.name)].TotalSize = c.learnt;
    WriteFileBytes(media / (std::wstring(c.name) + L".flv.bc"), std::string(c.held, 'x'));
  }
  SaveAndForget();
  StartWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TUniListItem* row = RowNamed(UniForm1->ListView1, c.name);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(Cell(row, 4), c.percent);
    EXPECT_EQ(Cell(row, 7), L"停止");
  }
}

// A row that is not downloading shows no speed: not once finished, not in
// the trash; a waiting row shows no size being read.
TEST_F(RowsAndRestartsOnDesktop, OnlyADownloadingRowShowsASpeed)
{
  const std::string data = Media(200'000), head = Header(200, 200'000);
  TestServer server(ScriptedServer({
      // Half, a pause, the rest: a speed shows all along.
      {"/slow.flv", {Send(head)}, {{Send(head + data.substr(0, 100'000)), Pause(1.5), Send(data.substr(100'000))}}},
      // Half, then nothing more until the task is deleted.
      {"/cut.flv", {Send(head)}, {{Send(head + data.substr(0, 100'000)), Pause(60)}}},
  }));
  AddDownload(L"slow", {UrlOf(server, "/slow.flv")}, 1, true);
  AddDownload(L"cut", {UrlOf(server, "/cut.flv")}, 1, true);
  StartAll();

  // One at a time: the second waits, and nothing is read for it yet.
  ASSERT_TRUE(PumpUntil([] { return StateOf(L"slow") == RowDownloading; }, 30000));
  TUniListItem* waiting = RowNamed(UniForm1->ListView1, L"cut");
  EXPECT_EQ(Cell(waiting, 7), L"等待");
  EXPECT_EQ(Cell(waiting, 2), L"未知");
  bool sped = false;
  ASSERT_TRUE(PumpUntil(
      [&] {
        if (TUniListItem* row = RowNamed(UniForm1->ListView1, L"slow")) sped = sped || Cell(row, 5) != L"0.00K/s";
        return Downloaded() == 1;
      },
      30000));
  EXPECT_TRUE(sped);
  EXPECT_EQ(Cell(UniForm1->UniListView2->Items()->Item(0), 5), L"0.00K/s");

  // Deleted while its speed shows.
  TUniListItem* row = nullptr;
  ASSERT_TRUE(PumpUntil(
      [&] { return (row = RowNamed(UniForm1->ListView1, L"cut")) && StateOf(L"cut") == RowDownloading &&
                   Cell(row, 5) != L"0.00K/s"; },
      30000));
  row->SetSelected(true);
  SendMessageW(UniForm1->ListView1->Handle(), WM_KEYDOWN, VK_DELETE, 0);
  ASSERT_TRUE(PumpUntil([] { return UniForm1->UniListView3->Items()->Count() == 1; }, 5000));
  EXPECT_EQ(Cell(UniForm1->UniListView3->Items()->Item(0), 5), L"0.00K/s");
}

// How a download ended survives a kill: a failed task is failed at the
// next start.
TEST_F(RowsAndRestartsOnDesktop, AFailedTaskIsFailedAfterAKill)
{
  TestServer server(TestServer::HttpArgs(MakeTempDir()));  // nothing to be had: 404
  AddDownload(L"broken", {UrlOf(server, "/broken.flv")}, 1, true);
  StartAll();
  ASSERT_TRUE(PumpUntil([] { return StateOf(L"broken") == RowFailed; }, 30000)) << WideToString(StateOf(L"broken"));

  KillAndStartAgain();
  TUniListItem* row = RowNamed(UniForm1->ListView1, L"broken");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(Cell(row, 7), L"失败");
  EXPECT_EQ(row->ImageIndex(), RowImageFailed);
  EXPECT_EQ(TaskOfRow(row).State.Get(), StateFailed);
  // Start all leaves it alone, as any failed row.
  Press(UniForm1->UniBitBtn1);
  PumpFor(1500);
  EXPECT_EQ(Cell(row, 7), L"失败");
}

// A task moved to the trash stays there: the close that follows the delete
// at once (before the progress tick has moved its row) does not pause it
// back into the downloading list.
TEST_F(RowsAndRestartsOnDesktop, ATaskDeletedJustBeforeTheCloseIsInTheTrashAtTheNextStart)
{
  const std::string data = Media(200'000), head = Header(200, 200'000);
  TestServer server(ScriptedServer({{"/busy.flv", {Send(head)}, {{Send(head + data.substr(0, 50'000)), Pause(60)}}}}));
  AddDownload(L"busy", {UrlOf(server, "/busy.flv")}, 1, true);
  AddTask(L"thrown");
  StartAll();
  // One at a time: the second task waits, never started.
  ASSERT_TRUE(PumpUntil([] { return StateOf(L"busy") == RowDownloading && StateOf(L"thrown") == RowWaiting; }, 30000));
  RowNamed(UniForm1->ListView1, L"thrown")->SetSelected(true);
  // Both before the next timer message.
  PostMessageW(UniForm1->ListView1->Handle(), WM_KEYDOWN, VK_DELETE, 0);
  PostMessageW(UniForm1->Handle(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(PumpUntil([] { return !UniForm1->Visible(); }, 5000));

  KillAndStartAgain();
  ASSERT_NE(TrashedRow(L"thrown"), nullptr);
  EXPECT_NE(RowNamed(UniForm1->ListView1, L"busy"), nullptr);
}


// A worker that ends after the user moved its task to the trash leaves the
// task there: its failure, told after the delete, does not bring the task
// back into the downloading list, in this run or the next.
TEST_F(RowsAndRestartsOnDesktop, ATaskDeletedWhileItsWorkerWaitsStaysInTheTrashWhenTheWorkerFails)
{
  TestServer server(ScriptedServer({{"/late.xyz", {Pause(3), Send(Header(200, 200'000))}}}));
  const int late = DeleteWhileItsProbeWaits(server);
  ASSERT_TRUE(PumpUntil([&] { return Tasks[late].ThreadExists == 0; }, 30000));
  EXPECT_EQ(LogLinesHolding(L"不支持下载这种类型的文件(.xyz)"), 1) << "the worker failed after the delete";
  PumpFor(1500);  // progress ticks

  EXPECT_EQ(RowNamed(UniForm1->ListView1, L"late"), nullptr);
  EXPECT_NE(RowNamed(UniForm1->UniListView3, L"late"), nullptr);
  EXPECT_EQ(Tasks[late].State.Get(), StateDeleted);

  PostMessageW(UniForm1->Handle(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(PumpUntil([] { return !UniForm1->Visible(); }, 5000));
  KillAndStartAgain();
  ASSERT_NE(TrashedRow(L"late"), nullptr);
}

// A file that comes whole just as the user deletes its task is kept on
// disk, and the task stays in the trash, where it shows finished after a
// restart: the worker's success does not undo the delete.
TEST_F(RowsAndRestartsOnDesktop, ATaskDeletedAsItsFileCompletesStaysInTheTrashWithItsFile)
{
  const std::string data = Media(300'000), head = Header(200, 300'000);
  TestServer server(ScriptedServer(
      {{"/whole.flv", {Send(head)}, {{Send(head + data.substr(0, 100'000)), Pause(2), Send(data.substr(100'000))}}}}));
  AddDownload(L"whole", {UrlOf(server, "/whole.flv")}, 1, true);
  StartAll();
  const int whole = Slot(L"whole");
  ASSERT_TRUE(PumpUntil([&] { return Tasks[whole].DoneSize >= 100'000; }, 30000));
  RowNamed(UniForm1->ListView1, L"whole")->SetSelected(true);
  // The rest arrives while the main thread is busy: the worker has the
  // whole body, and waits to tell its end, when the Delete key is handled.
  ASSERT_TRUE(WaitWithoutMessages([&] { return Tasks[whole].DoneSize == 300'000; }, 30000));
  Sleep(1000);  // its request ends
  SendMessageW(UniForm1->ListView1->Handle(), WM_KEYDOWN, VK_DELETE, 0);
  ASSERT_TRUE(PumpUntil([&] { return Tasks[whole].ThreadExists == 0; }, 30000));
  PumpFor(1500);  // progress ticks

  EXPECT_TRUE(MediaFile(L"whole.flv") == data);
  EXPECT_EQ(Downloaded(), 0);
  EXPECT_NE(RowNamed(UniForm1->UniListView3, L"whole"), nullptr);
  EXPECT_EQ(Tasks[whole].State.Get(), StateDeleted);

  PostMessageW(UniForm1->Handle(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(PumpUntil([] { return !UniForm1->Visible(); }, 5000));
  KillAndStartAgain();
  EXPECT_EQ(Downloaded(), 0);
  TUniListItem* trashed = TrashedRow(L"whole");
  ASSERT_NE(trashed, nullptr);
  EXPECT_EQ(Cell(trashed, 7), L"下载完毕");
}

// A task restored from the trash while the worker it had before still
// waits is downloaded again: that worker's failure, told before the
// progress tick has moved the row back, does not keep it in the trash.
TEST_F(RowsAndRestartsOnDesktop, ATaskRestoredWhileItsOldWorkerFailsIsTriedAgain)
{
  RestoreAsItsOldWorkerFails(false);
}

// Nor does that failure, told once the progress tick has moved the row
// back to 正在下载, fail the task there.
TEST_F(RowsAndRestartsOnDesktop, ATaskBackFromTheTrashIsNotFailedByItsOldWorker)
{
  RestoreAsItsOldWorkerFails(true);
}

// A task restored from the trash while the worker it had before still
// waits is downloaded by a worker of its own: the old worker, whose answer
// comes once the row is back in 正在下载, downloads nothing.
TEST_F(RowsAndRestartsOnDesktop, ARestoredTaskIsDownloadedByAWorkerOfItsOwn)
{
  const std::string root = MakeTempDir(), data = Media(200'000);
  WriteFileBytes(UnixToWinPath(root + "/late.flv"), data);
  TestServer server(ScriptedServer({{"/late.flv", {WaitFor("old"), Serve("late.flv")}, {{Serve("late.flv")}}}}, root));
  const int late = RestoreWhileItsOldWorkerWaits(server, "/late.flv");
  ASSERT_TRUE(
      PumpUntil([&] { return StateOf(L"late") == RowWaiting && Tasks[late].State.Get() == StateWaiting; }, 5000));
  LetAnswerGo(root, "old");
  ASSERT_TRUE(PumpUntil([] { return Downloaded() == 1; }, 30000));
  EXPECT_TRUE(MediaFile(L"late.flv") == data);
  // The old worker's probe, then the new worker's probe and its download.
  std::vector<std::string> asked;
  for (const std::string& head : LoggedRequests(server)) asked.push_back(head.substr(0, head.find(' ')));
  EXPECT_EQ(asked, (std::vector<std::string>{"HEAD", "HEAD", "GET"}));
}

// Once every download is done, the check starts the countdown. A download
// started while it counts stops it, as if the check had never fired: the
// switch stays ticked. Once that one is done too, the check starts the
// countdown again, and its end asks the system to shut down, by then with
// the task list and the settings saved, as a close saves them.
TEST_F(MainWindowDownloadsOnDesktop, ADownloadStartedDuringTheCountdownStopsItUntilAllAreDone)
{
  auto savedShutdown = ShutdownSystemCall;
  ShutdownWitness::listFile = lists / TaskListFileName;
  ShutdownWitness::listsSeen.clear();
  ShutdownSystemCall = ShutdownWitness::Shutdown;
  // The second task's body comes slowly, a little every quarter second,
  // for longer than the countdown takes.
  const std::string data = Media(100'000), slow = Media(220'000);
  Steps trickle{Send(Header(200, slow.size()) + slow.substr(0, 20'000))};
  for (size_t at = 20'000; at < slow.size(); at += 5'000) {
    trickle.push_back(Pause(0.25));
    trickle.push_back(Send(slow.substr(at, 5'000)));
  }
  TestServer server(ScriptedServer({
      {"/done.flv", {Send(Header(200, data.size()))}, {{Send(Header(200, data.size()) + data)}}},
      {"/again.flv", {Send(Header(200, slow.size()))}, {trickle}},
  }));
  AddDownload(L"done", {UrlOf(server, "/done.flv")}, 1, true);
  AddDownload(L"again", {UrlOf(server, "/again.flv")}, 1, true);
  const int again = Slot(L"again");
  Tasks[again].State = StateFailed;  // failed in an earlier run
  SaveAndForget();
  StartWindow();
  ASSERT_EQ(ListText().find(L"<COM>下载完毕"), std::wstring::npos);
  UniForm1->SpinEdit1->SetValue(2);
  Press(UniForm1->UniCheckBox1);  // "下载完毕自动关机"
  ASSERT_TRUE(UniForm1->UniCheckBox1->Checked());
  UniForm1->Timer2->SetInterval(500);  // the check, sooner than every 11 s

  // One task started and downloaded whole: the progress tick moves its row,
  // and the check finds nothing left to do.
  RowNamed(UniForm1->ListView1, L"done")->SetSelected(true);
  Press(UniForm1->UniBitBtn3);  // "开始下载"
  ASSERT_TRUE(PumpUntil([] { return UniForm13 != nullptr && UniForm13->Visible(); }, 30000));
  EXPECT_FALSE(UniForm1->UniCheckBox1->Checked());
  EXPECT_EQ(Downloaded(), 1);
  EXPECT_TRUE(MediaFile(L"done.flv") == data);
  // The countdown's own timer, ten ticks a second: its 31 ticks take three
  // seconds, the slow download ten.
  UniForm13->Timer1->SetInterval(100);

  // The failed one started again during the countdown.
  RowNamed(UniForm1->ListView1, L"again")->SetSelected(true);
  Press(UniForm1->UniBitBtn3);
  ASSERT_TRUE(PumpUntil([] { return !UniForm13->Visible(); }, 5000));
  EXPECT_TRUE(ShutdownWitness::listsSeen.empty()) << "the countdown ran to its end";
  EXPECT_FALSE(UniForm13->Timer1->Enabled());
  EXPECT_TRUE(UniForm1->UniCheckBox1->Checked()) << "the switch stays ticked";
  ASSERT_TRUE(PumpUntil([&] { return Tasks[again].DoneSize > 0 && StateOf(L"again") == RowDownloading; }, 10000));
  PumpFor(3500);
  EXPECT_TRUE(ShutdownWitness::listsSeen.empty());
  EXPECT_FALSE(UniForm13->Visible()) << "no countdown while a download runs";

  // Both done: the check starts the countdown again, to its end.
  ASSERT_TRUE(PumpUntil([] { return !ShutdownWitness::listsSeen.empty(); }, 60000));
  EXPECT_TRUE(MediaFile(L"again.flv") == slow);
  PumpFor(100);
  ShutdownSystemCall = savedShutdown;
  SetDownloadStarted(0);

  ASSERT_EQ(ShutdownWitness::listsSeen.size(), 1u);
  const std::string& seen = ShutdownWitness::listsSeen[0];
  const std::wstring text(reinterpret_cast<const wchar_t*>(seen.data()), seen.size() / 2);
  for (const wchar_t* name : {L"done", L"again"}) {
    const size_t at = text.find(L"<N>" + std::wstring(name) + L"\r\n");
    ASSERT_NE(at, std::wstring::npos) << WideToString(name);
    const std::wstring block = text.substr(at, text.find(L"<&>", at) - at);
    EXPECT_NE(block.find(L"<COM>下载完毕\r\n"), std::wstring::npos) << WideToString(block);
  }
  EXPECT_EQ(ReadValue(DownloadSetKey, L"maxthread"), L"2");
  EXPECT_FALSE(UniForm1->Visible());
  EXPECT_TRUE(Application->Terminated());
}

// A dialog left open while the automatic shutdown counts down is not
// brought back as the program ends: neither the countdown window closing
// nor the main window hiding in the close steps activates it.
TEST_F(MainWindowOnDesktop, TheAutomaticShutdownActivatesNoDialogLeftOpen)
{
  auto savedShutdown = ShutdownSystemCall;
  ShutdownWitness::listFile = lists / TaskListFileName;
  ShutdownWitness::listsSeen.clear();
  ShutdownSystemCall = ShutdownWitness::Shutdown;
  StartWindow();
  Press(UniForm1->UniBitBtn11);  // "代理设置", left open
  ASSERT_TRUE(UniForm6 != nullptr && UniForm6->Visible());
  int activations = 0;
  const TNotifyEvent own = UniForm6->OnActivate;
  UniForm6->OnActivate = TNotifyEvent::From([&](TObject* sender) {
    ++activations;
    if (own) own(sender);
  });

  // Nothing to download any more: the check (sooner than every 11 s) starts
  // the countdown, whose window takes the activation.
  UniForm1->Timer2->SetInterval(100);
  Press(UniForm1->UniCheckBox1);
  SetDownloadStarted(-1);
  ASSERT_TRUE(PumpUntil([] { return UniForm13 != nullptr && UniForm13->Visible(); }, 5000));
  ASSERT_TRUE(PumpUntil([] { return GetActiveWindow() == UniForm13->Handle(); }, 5000));
  activations = 0;
  // The countdown's own timer, ten ticks a second.
  UniForm13->Timer1->SetInterval(100);
  ASSERT_TRUE(PumpUntil([] { return !ShutdownWitness::listsSeen.empty(); }, 10000));
  PumpFor(200);
  ShutdownSystemCall = savedShutdown;
  SetDownloadStarted(0);

  EXPECT_TRUE(Application->Terminated());
  EXPECT_EQ(activations, 0);
  EXPECT_NE(GetActiveWindow(), UniForm6->Handle());
  EXPECT_TRUE(UniForm6->Visible());
}

// A proxy save the registry refuses ends the program: what a close saves
// is saved first.
TEST_F(MainWindowOnDesktop, ARefusedProxySaveEndsTheProgramAfterTheCloseSteps)
{
  SavedKey proxy(ProxyRegistryKey);
  const std::wstring savedKey = ProxySettingsKey();
  AddTask(L"running");
  SaveAndForget();
  StartWindow();
  // A download the close pauses: only the close saves it paused.
  UniForm1->ListView1->Items()->Item(0)->SubItems()->Put(7, L"下载中");
  ASSERT_EQ(ListText().find(L"<COM>暂停"), std::wstring::npos);
  SetProxySettingsKey(L"Software\\" + std::wstring(300, L'k'));  // no such key can be made
  Press(UniForm1->UniCheckBox6);                                   // "禁用代理" off
  UniForm1->UniEdit1->SetText(L"10.4.4.4");
  UniForm1->UniEdit2->SetText(L"8080");
  Press(UniForm1->UniButton1);  // "保存"
  SetProxySettingsKey(savedKey);
  SetProxySettingsInForce(TProxySettings());
  EXPECT_NE(ListText().find(L"<COM>暂停"), std::wstring::npos);
  EXPECT_FALSE(UniForm1->Visible());
  PumpFor(50);
  EXPECT_TRUE(Application->Terminated());
}

TEST_F(MainWindowOnDesktop, TheProxyPanelSavesItsSettings)
{
  SavedKey proxy(ProxyRegistryKey);
  StartWindow();
  int boxes = 0;
  static int* counter;
  counter = &boxes;
  WideMessageBoxCall = [](HWND, const wchar_t* text, const wchar_t* caption, UINT) -> int {
    ++*counter;
    EXPECT_STREQ(text, L"代理设置保存成功");
    EXPECT_STREQ(caption, L"代理设置");
    return IDOK;
  };
  UniForm1->UniEdit1->SetText(L" 10.2.2.2 ");
  UniForm1->UniEdit2->SetText(L"1080");
  UniForm1->UniCheckBox6->SetCheckedProp(false);
  UniForm1->UniCheckBox7->SetCheckedProp(true);
  Press(UniForm1->UniButton1);  // "保存"
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(ReadValue(ProxyRegistryKey, L"Proxy"), L"10.2.2.2");
  EXPECT_EQ(ReadValue(ProxyRegistryKey, L"useProxy"), L"true");
  EXPECT_EQ(ReadValue(ProxyRegistryKey, L"socks5"), L"true");
  EXPECT_EQ(ProxySettingsInForce().CfgProxyPort, L"1080");
  EXPECT_EQ(ProxySettingsInForce().CfgUseProxy, L"true");
  // One trimmed value: in force and in the panel as stored.
  EXPECT_EQ(ProxySettingsInForce().CfgProxy, L"10.2.2.2");
  EXPECT_EQ(UniForm1->UniEdit1->Text(), L"10.2.2.2");
  SetProxySettingsInForce(TProxySettings());
}

// The panel refuses a port that is no port as the dialog does: nothing is
// stored, nothing changes in force.
TEST_F(MainWindowOnDesktop, TheProxyPanelRefusesAPortThatIsNoPort)
{
  SavedKey proxy(ProxyRegistryKey);
  WriteValues(ProxyRegistryKey,
              {{L"Proxy", L"10.5.5.5"}, {L"ProxyPort", L"3128"}, {L"useProxy", L"true"}, {L"socks5", L"false"}});
  StartWindow();
  static std::vector<std::wstring> boxes;
  boxes.clear();
  WideMessageBoxCall = [](HWND, const wchar_t* text, const wchar_t* caption, UINT flags) -> int {
    boxes.push_back(std::wstring(caption) + L"|" + text + L"|" + std::to_wstring(flags));
    return IDOK;
  };
  const HWND port = UniForm1->UniEdit2->Handle();
  for (const std::wstring typed : {L"abc", L"858022899", L""}) {
    SendMessageW(port, EM_SETSEL, 0, -1);
    SendMessageW(port, WM_CHAR, L'\b', 1);
    for (wchar_t c : typed) SendMessageW(port, WM_CHAR, c, 1);
    Press(UniForm1->UniButton1);  // "保存"
  }
  const std::wstring refused = std::wstring(L"代理设置|") + ProxyPortRefusedText + L"|48";
  EXPECT_EQ(boxes, std::vector<std::wstring>(3, refused));
  EXPECT_EQ(ReadValue(ProxyRegistryKey, L"ProxyPort"), L"3128");
  EXPECT_EQ(ProxySettingsInForce().CfgProxyPort, L"3128");
  EXPECT_EQ(ProxySettingsInForce().CfgUseProxy, L"true");
  SetProxySettingsInForce(TProxySettings());
}

// A proxy port the registry holds is read at start-up as the proxy editors
// read it. A port (blanks and leading zeros allowed) is in force as its
// number and requests go through the proxy; anything else puts the proxy
// out of force for the run, told once in the message log, the stored text
// kept: requests go direct, never to a port the user did not name.
TEST_F(MainWindowDownloadsOnDesktop, AStoredProxyPortIsReadAsTheEditorsReadIt)
{
  SavedKey proxy(ProxyRegistryKey);
  const std::string root = MakeTempDir();
  // Origin and proxy at once: a request through the proxy names the whole
  // address.
  TestServer server(TestServer::HttpArgs(root));
  const std::wstring port = std::to_wstring(server.Port());
  const struct {
    std::wstring stored;
    bool throughProxy;
  } cases[] = {
      {port + L"abc", false},  // a socket reads the digits before the letters
      {L"0x50", false},
      {L"+" + port, false},
      {L"99999", false},
      {L"8\x1b[2J", false},
      {L" 0" + port + L" ", true},
  };
  const std::string data = Media(120'000);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(WideToString(c.stored));
    const std::string path = "/c" + std::to_string(i) + ".flv";
    WriteFileBytes(UnixToWinPath(root + path), data);
    WriteValues(ProxyRegistryKey, {{L"Proxy", L"127.0.0.1"},
                                   {L"ProxyPort", c.stored.c_str()},
                                   {L"ProxyUsername", L""},
                                   {L"ProxyPassword", L""},
                                   {L"useProxy", L"true"},
                                   {L"socks5", L"false"}});
    AddDownload(L"c" + std::to_wstring(i), {UrlOf(server, path)}, 1, true);
    StartAll();

    const TProxySettings inForce = ProxySettingsInForce();
    EXPECT_EQ(inForce.CfgUseProxy, c.throughProxy ? L"true" : L"false");
    if (c.throughProxy) {
      EXPECT_EQ(inForce.CfgProxyPort, port);
    }
    EXPECT_EQ(UniForm1->UniCheckBox6->Checked(), !c.throughProxy) << "禁用代理";
    EXPECT_EQ(ReadValue(ProxyRegistryKey, L"ProxyPort"), c.stored);
    const int told = LogLinesHolding(L"代理端口");
    EXPECT_EQ(told, c.throughProxy ? 0 : 1);
    if (told == 1) {
      EXPECT_EQ(LogLinesHolding(L"本次运行不使用代理"), 1);
    }
    EXPECT_EQ(LogLinesHolding(L"\x1b"), 0) << "the stored text is shown on one line";

    ASSERT_TRUE(PumpUntil([] { return Downloaded() == 1; }, 30000));
    const std::string log = server.ReadFile("requests.log");
    EXPECT_EQ(log.find("GET " + UrlOf(server, path) + " ") != std::string::npos, c.throughProxy);
    EXPECT_EQ(log.find("GET " + path + " ") != std::string::npos, !c.throughProxy);
    for (int slot = 0; slot < TaskCount(); ++slot)
      ASSERT_TRUE(PumpUntil([&] { return Tasks[slot].ThreadExists == 0; }, 30000));
    Application->DestroyComponents();
    Tasks.Reset();
  }
  SetProxySettingsInForce(TProxySettings());
}

TEST_F(MainWindowOnDesktop, WhatTheProxyDialogSavedThePanelShowsAndSavesAgain)
{
  SavedKey proxy(ProxyRegistryKey);
  proxy.Clear();
  StartWindow();  // the first run's settings: no proxy in use
  ASSERT_TRUE(UniForm1->UniCheckBox6->Checked());
  TUniForm6* dialog = TCustomForm::Create<TUniForm6>(nullptr);
  dialog->Show();  // activated by the system, which loads it
  ASSERT_TRUE(kestr::test::PumpUntil([&] { return GetActiveWindow() == dialog->Handle(); }, 3000));
  PumpFor(30);
  EXPECT_TRUE(dialog->UniCheckBox1->Checked());
  // Unticked in the dialog: the panel's switch follows at once.
  Press(dialog->UniCheckBox1);
  EXPECT_FALSE(UniForm1->UniCheckBox6->Checked());
  EXPECT_EQ(ProxySettingsInForce().CfgUseProxy, L"true");
  dialog->UniEdit1->SetText(L" 10.3.3.3 ");
  dialog->UniEdit2->SetText(L"3128 ");
  Press(dialog->UniButton1);  // "保存设置"
  dialog->Free();
  EXPECT_EQ(ReadValue(ProxyRegistryKey, L"useProxy"), L"true");
  EXPECT_FALSE(UniForm1->UniCheckBox6->Checked());
  EXPECT_TRUE(UniForm1->UniEdit1->Enabled());
  EXPECT_TRUE(UniForm1->UniCheckBox7->Enabled());
  EXPECT_EQ(UniForm1->UniEdit1->Text(), L"10.3.3.3");

  // The panel's own save keeps the proxy in use.
  Press(UniForm1->UniButton1);
  EXPECT_EQ(ReadValue(ProxyRegistryKey, L"useProxy"), L"true");
  EXPECT_EQ(ReadValue(ProxyRegistryKey, L"ProxyPort"), L"3128");
  const TProxySettings s = ProxySettingsInForce();
  EXPECT_EQ(s.CfgUseProxy, L"true");
  EXPECT_EQ(s.CfgProxy, L"10.3.3.3");
  EXPECT_EQ(s.CfgProxyPort, L"3128");
  SetProxySettingsInForce(TProxySettings());
}

namespace {

// A watch page's answer offering two formats, whose addresses carry the
// signature sig; the second format's file is at sd.
std::string WatchPageAnswer(const std::string& sig, const std::string& sd = "http://127.0.0.1/sd.mp4")
{
  std::string field;  // sd as the page's stream map writes it
  for (char c : sd)
    field += std::string_view(":/?=&").find(c) == std::string_view::npos ? std::string(1, c) : Format("%%%02X", c);
  const std::string page =
      "<html><head><title>DirIzaz - Clip</title></head><body><script>var a = {\"fmt_list\": "
      "\"22\\/1280x720\\/9\\/0\\/115,18\\/640x360\\/9\\/0\\/115\", \"url_encoded_fmt_stream_map\": "
      "\"url=http%3A%2F%2F127.0.0.1%2Fhd.mp4\\u0026quality=hd720\\u0026sig=" + sig + "hd,url=" + field +
      "\\u0026quality=medium\\u0026sig=" + sig + "\"};</script></body></html>";
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
         std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
}

// 新建任务 with the address of the page /watch?v=abc of server typed as
// users do and folder as the media folder, 确定; then the page's second
// format added, started at once or not. False when a dialog did not come.
bool AddThePagesSecondFormat(const TestServer& server, const std::wstring& folder, bool startNow)
{
  Press(UniForm1->UniBitBtn29);
  if (!UniForm8 || !UniForm8->Visible()) return false;
  UniForm8->UniEdit1->SetText(L" 127.0.0.1:" + std::to_wstring(server.Port()) + L"/watch?v=abc ");
  UniForm8->UniComboBox1->SetText(folder + L"\\");
  UniForm8->UniCheckBox1->SetCheckedProp(startNow);
  Press(UniForm8->UniButton2);
  if (!UniForm19 || !UniForm19->Visible()) return false;
  UniForm19->UniComboBox1->SetItemIndex(1);
  Press(UniForm19->UniButton1);
  return true;
}

// The main window started on earlier downloads, more than 已下载 shows at
// once, and one task "a" to download from a stand-in server that also
// serves a watch page (/watch) whose first format's file, "Clip", is on
// disk already.
class DownloadedListOnDesktop : public MainWindowDownloadsOnDesktop {
protected:
  void StartWithEarlierDownloads(int earlier)
  {
    proxy.Clear();  // nothing between the program and the page
    const std::string root = MakeTempDir();
    kestr::test::WriteWholeFile(root + "/watch.http", WatchPageAnswer("S"));
    WriteFileBytes(UnixToWinPath(root + "/a.flv"), Media(100'000));
    server = std::make_unique<TestServer>(
        TestServer::HttpArgs(root, R"({"routes": {"/watch": [{"send_file": "watch.http"}]}})"));
    for (int i = 0; i < earlier; ++i) {
      const std::wstring name = L"earlier" + std::to_wstring(i);
      AddTask(name);
      WriteFileBytes(media / (name + L".flv"), Media(1000));
    }
    AddDownload(L"a", {UrlOf(*server, "/a.flv")}, 1, true);
    // The file the page's first format is saved as, there from before.
    WriteFileBytes(media / L"0.Dirizaz-Clip.mp4", Media(2000));
    SaveAndForget();
    StartWindow();
    ASSERT_EQ(Downloaded(), earlier);
  }
  // 新建任务, the page's address and the media folder, 确定: the formats
  // offered.
  void OfferThePage()
  {
    Press(UniForm1->UniBitBtn29);
    ASSERT_TRUE(UniForm8 != nullptr && UniForm8->Visible());
    UniForm8->UniEdit1->SetText(L"127.0.0.1:" + std::to_wstring(server->Port()) + L"/watch?v=abc");
    UniForm8->UniComboBox1->SetText(media.Path() + L"\\");
    Press(UniForm8->UniButton2);
    ASSERT_TRUE(UniForm19 != nullptr && UniForm19->Visible());
  }

  SavedKey proxy{ProxyRegistryKey}, pilo{AddTaskRegistryKey};
  std::unique_ptr<TestServer> server;
};

}  // namespace

// A page added in the same moment another download ends, whose format's
// file is complete on disk already (an older download of the same name):
// the new task goes straight to the downloaded list, and its row is where
// rows arriving there go, at the top, in view with the one that just
// finished, not below every earlier download.
TEST_F(DownloadedListOnDesktop, ATaskAddedAsAnotherEndsIsListedInView)
{
  constexpr int Earlier = 40;
  StartWithEarlierDownloads(Earlier);
  const int a = Slot(L"a");
  OfferThePage();

  // The other download runs to its end; "开始下载" as its worker finishes.
  Press(UniForm1->UniBitBtn1);  // "全部开始"
  ASSERT_TRUE(PumpUntil([&] { return Tasks[a].State.Get() == StateDone || Downloaded() > Earlier; }, 30000));
  Press(UniForm19->UniButton1);
  ASSERT_TRUE(PumpUntil([&] { return Downloaded() == Earlier + 2; }, 10000));
  EXPECT_EQ(UniForm1->ListView1->Items()->Count(), 0);

  TUniListView* downloaded = UniForm1->UniListView2;
  UniForm1->UniPageControl3->SetActivePageIndex(1);  // "已下载" shown
  PumpFor(100);
  TUniListItem* added = RowNamed(downloaded, L"Clip");
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(Cell(added, 7), L"下载完毕");
  const int top = downloaded->TopItem() ? downloaded->TopItem()->Index() : 0;
  EXPECT_LE(added->Index(), 1) << "of " << downloaded->Items()->Count();
  EXPECT_LT(added->Index(), top + downloaded->VisibleRowCount()) << "below the rows in view";
  EXPECT_LE(RowNamed(downloaded, L"a")->Index(), 1);
  // The log tells why nothing was fetched for it.
  TUniListItems* log = UniForm1->UniListView1->Items();
  int told = 0;
  for (int i = 0; i < log->Count(); ++i) told += Cell(log->Item(i), 0) == L"文件已经存在,不再下载: 0.Dirizaz-Clip.mp4";
  EXPECT_EQ(told, 1);
}

// 已下载 scrolled down by the user: a row arriving at its top, from a
// download that ends or a page added whose file is there already, is
// brought into view.
TEST_F(DownloadedListOnDesktop, ARowArrivingInTheScrolledDownloadedListIsBroughtIntoView)
{
  constexpr int Earlier = 60;
  StartWithEarlierDownloads(Earlier);
  TUniListView* downloaded = UniForm1->UniListView2;
  ClickTab(UniForm1->UniPageControl3, 1);
  auto scrollDown = [&] {
    // Up first: End alone does not scroll when the last row has the focus.
    PressKeyIn(downloaded, VK_UP);
    PressKeyIn(downloaded, VK_END);
    ASSERT_TRUE(PumpUntil([&] { return downloaded->TopItem() && downloaded->TopItem()->Index() > 10; }, 5000));
  };
  auto inView = [&](const wchar_t* name) {
    TUniListItem* row = RowNamed(downloaded, name);
    EXPECT_NE(row, nullptr) << WideToString(name);
    if (!row) return;
    EXPECT_EQ(row->Index(), 0) << WideToString(name);
    const int top = downloaded->TopItem() ? downloaded->TopItem()->Index() : 0;
    EXPECT_EQ(top, 0) << WideToString(name) << " arrived out of view";
  };

  scrollDown();
  Press(UniForm1->UniBitBtn1);  // "全部开始"
  ASSERT_TRUE(PumpUntil([&] { return Downloaded() == Earlier + 1; }, 30000));
  PumpFor(100);
  inView(L"a");

  scrollDown();
  OfferThePage();
  Press(UniForm19->UniButton1);
  ASSERT_TRUE(PumpUntil([&] { return Downloaded() == Earlier + 2; }, 10000));
  PumpFor(100);
  inView(L"Clip");
}

// A task added from a DirIzaz page is re-parsed from the page it came from;
// only the rows re-parsed are paused for it.
TEST_F(MainWindowOnDesktop, ReparseReadsTheAddressAgainFromThePageATaskWasAddedFrom)
{
  SavedKey proxy(ProxyRegistryKey), pilo(AddTaskRegistryKey);
  proxy.Clear();  // nothing between the program and the page
  const std::string root = MakeTempDir();
  kestr::test::WriteWholeFile(root + "/first.http", WatchPageAnswer("FIRST"));
  kestr::test::WriteWholeFile(root + "/again.http", WatchPageAnswer("AGAIN"));
  TestServer server(TestServer::HttpArgs(
      root, R"({"routes": {"/watch": [[{"send_file": "first.http"}], [{"send_file": "again.http"}]]}})"));
  const int other = AddTask(L"other");  // a task of another road
  SaveAndForget();
  StartWindow();

  // The add-task road: the second format, not started at once.
  ASSERT_TRUE(AddThePagesSecondFormat(server, media.Path(), false));
  TUniListView* downloading = UniForm1->ListView1;
  TUniListItem* added = RowNamed(downloading, L"Clip");
  ASSERT_NE(added, nullptr);
  const int slot = SlotFromRowText(Cell(added, 8));
  ASSERT_GE(Tasks[slot].UrlTries.Get()->Count(), 1);
  EXPECT_EQ((*Tasks[slot].UrlTries.Get())[0], "http://127.0.0.1/sd.mp4&signature=FIRST");

  // Both tasks download (their workers still run), both rows are selected.
  for (TUniListItem* row : {added, RowNamed(downloading, L"other")}) {
    row->SubItems()->Put(7, L"下载中");
    TaskOfRow(row).ThreadExists = -1;
    row->SetSelected(true);
  }
  Choose(UniForm1->N9);  // "重新解析"
  // The command runs whole inside the first message processing.
  ASSERT_TRUE(PumpUntil([&] { return Tasks[slot].State.Get() == StateWaiting; }, 20000));
  EXPECT_EQ(UniForm17, nullptr) << "the re-parse window is gone again";
  EXPECT_TRUE(UniForm1->Timer7->Enabled());

  EXPECT_EQ(Requests(server, "/watch?v=abc"), 2);
  std::shared_ptr<TStringList> tries = Tasks[slot].UrlTries.Get();
  ASSERT_EQ(tries->Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ((*tries)[i], "http://127.0.0.1/sd.mp4&signature=AGAIN");
  EXPECT_EQ(Tasks[slot].State.Get(), StateWaiting);
  EXPECT_EQ(Tasks[slot].RtmpStop, -1) << "paused while its page was read";
  EXPECT_EQ(Tasks[slot].RestartBlocked, -1) << "not started again before its worker ends";
  EXPECT_EQ(Cell(RowNamed(downloading, L"Clip"), 7), L"等待");
  EXPECT_NE(ListText().find(L"signature=AGAIN"), std::wstring::npos);
  // The task that has no page to read again downloads on.
  EXPECT_EQ(Cell(RowNamed(downloading, L"other"), 7), L"下载中");
  EXPECT_EQ(Tasks[other].StopFlag, 0);
  EXPECT_EQ(Tasks[other].RtmpStop, 0);
  EXPECT_NE(Tasks[other].State.Get(), StatePaused);
}

// 取消 in the re-parse window while one task's page is read: that task takes
// its fresh address, the tasks still to come keep theirs and are not read.
TEST_F(MainWindowOnDesktop, ReparseStopsAtTheCancelBetweenTwoTasks)
{
  AddTask(L"first");
  AddTask(L"second");
  SaveAndForget();
  StartWindow();
  UniForm1->Timer1->SetEnabled(false);  // the scheduler starts nothing here
  TUniListView* downloading = UniForm1->ListView1;
  for (const wchar_t* name : {L"first", L"second"}) {
    TUniListItem* row = RowNamed(downloading, name);
    ASSERT_NE(row, nullptr);
    Rmusic& task = TaskOfRow(row);
    task.TagBOM = DirizazTaskMark;
    task.TagB = L"127.0.0.1/watch?v=" + std::wstring(name);
    task.Id = L"1";
    row->SetSelected(true);
  }
  const std::shared_ptr<TStringList> firstTries = TaskOfRow(RowNamed(downloading, L"first")).UrlTries.Get();
  const std::wstring firstState = Cell(RowNamed(downloading, L"first"), 7);

  const std::string answer = WatchPageAnswer("AGAIN");
  const std::string page = answer.substr(answer.find("\r\n\r\n") + 4);
  std::vector<std::string> read;
  bool cancelled = false;
  WatchPageFetch = [&](const std::string& address, std::string& text) {
    read.push_back(address);
    // The user cancels while the first page is on its way.
    if (read.size() == 1 && UniForm17 && UniForm17->Visible()) {
      Press(UniForm17->UniButton1);
      cancelled = true;
    }
    text = page;
    return true;
  };
  Choose(UniForm1->N9);  // "重新解析"
  const bool ended = PumpUntil([&] { return !read.empty() && UniForm1->Timer7->Enabled(); }, 20000);
  WatchPageFetch = nullptr;
  ASSERT_TRUE(ended);
  ASSERT_TRUE(cancelled) << "the re-parse window was there to cancel";

  // The rows are re-parsed from the last chosen up.
  ASSERT_EQ(read.size(), 1u);
  EXPECT_NE(read[0].find("v=second"), std::string::npos) << read[0];
  std::shared_ptr<TStringList> tries = TaskOfRow(RowNamed(downloading, L"second")).UrlTries.Get();
  ASSERT_EQ(tries->Count(), 3);
  EXPECT_EQ((*tries)[0], "http://127.0.0.1/sd.mp4&signature=AGAIN");
  EXPECT_EQ(Cell(RowNamed(downloading, L"second"), 7), L"等待");
  EXPECT_EQ(TaskOfRow(RowNamed(downloading, L"first")).UrlTries.Get(), firstTries);
  EXPECT_EQ(Cell(RowNamed(downloading, L"first"), 7), firstState);
}

// A task re-parsed while its worker still waits for the answer from the
// address its page gave before (gone stale: the file is no longer there).
// When that answer comes, the old worker fetches nothing more and its end
// is not the task's: the task is downloaded from the page's fresh address
// by a worker of its own.
TEST_F(MainWindowDownloadsOnDesktop, AReparsedTaskIsDownloadedFromItsFreshAddressNotByItsOldWorker)
{
  SavedKey proxy(ProxyRegistryKey), pilo(AddTaskRegistryKey);
  proxy.Clear();  // nothing between the program and the servers
  const std::string root = MakeTempDir(), data = Media(300'000);
  WriteFileBytes(UnixToWinPath(root + "/fresh.flv"), data);
  // The stale address answers its first request (the old worker's probe)
  // when the test says, and every request with "not found".
  const std::string gone = Header(404, 0);
  TestServer server(
      ScriptedServer({{"/watch", {R"({"send_file": "first.http"})"}, {{R"({"send_file": "again.http"})"}}},
                      {"/stale.flv", {WaitFor("answer"), Send(gone)}, {{Send(gone)}}}},
                     root));
  const std::string stale = UrlOf(server, "/stale.flv?v=1"), fresh = UrlOf(server, "/fresh.flv?v=1");
  kestr::test::WriteWholeFile(root + "/first.http", WatchPageAnswer("OLD", stale));
  kestr::test::WriteWholeFile(root + "/again.http", WatchPageAnswer("NEW", fresh));
  const std::string staleTarget = "/stale.flv?v=1&signature=OLD", freshTarget = "/fresh.flv?v=1&signature=NEW";
  SaveAndForget();
  StartWindow();

  // The page added as users do, its second format, started at once.
  ASSERT_TRUE(AddThePagesSecondFormat(server, media.Path(), true));
  TUniListItem* added = RowNamed(UniForm1->ListView1, L"Clip");
  ASSERT_NE(added, nullptr);
  const int slot = SlotFromRowText(Cell(added, 8));
  ASSERT_TRUE(
      PumpUntil([&] { return Probes(server, staleTarget) == 1 && Tasks[slot].AnswerAwaitedSince != 0; }, 30000));

  // 重新解析 while the old worker waits.
  RowNamed(UniForm1->ListView1, L"Clip")->SetSelected(true);
  Choose(UniForm1->N9);
  ASSERT_TRUE(PumpUntil(
      [&] {
        return Tasks[slot].State.Get() == StateWaiting && (*Tasks[slot].UrlTries.Get())[0] == fresh + "&signature=NEW";
      },
      20000));
  ASSERT_NE(Tasks[slot].ThreadExists, 0) << "the old worker still waits for its probe's answer";
  LetAnswerGo(root, "answer");

  bool failed = false;
  EXPECT_TRUE(PumpUntil(
      [&] {
        failed = failed || Tasks[slot].State.Get() == StateFailed || StateOf(L"Clip") == RowFailed;
        return failed || Downloaded() == 1;
      },
      60000));
  EXPECT_FALSE(failed) << "the old worker's end landed on the re-parsed task";
  EXPECT_EQ(Requests(server, staleTarget), 0) << "the old worker went on with the stale address";
  EXPECT_EQ(Requests(server, freshTarget), 1);
  EXPECT_NE(RowNamed(UniForm1->UniListView2, L"Clip"), nullptr);
  EXPECT_TRUE(MediaFile(Tasks[slot].FileName.Get() + Tasks[slot].Ext.Get()) == data);
}

TEST_F(MainWindowOnDesktop, TheAddTaskDialogTakesACopiedAddressOnceAsItOpens)
{
  StartWindow();
  struct Case {
    const char* clipboard;
    const wchar_t* address;
  } cases[] = {
      {"http://127.0.0.1/watch?v=1", L"http://127.0.0.1/watch?v=1"},
      {"https://127.0.0.1/watch?v=2", L""},
      {"not an address", L""},
  };
  for (const Case& c : cases) {
    CopyTextToClipboard(c.clipboard);
    if (UniForm8) UniForm8->UniEdit1->SetText(L"");
    Press(UniForm1->UniBitBtn29);
    ASSERT_NE(UniForm8, nullptr);
    EXPECT_TRUE(UniForm8->Visible());
    EXPECT_EQ(UniForm8->UniEdit1->Text(), c.address) << c.clipboard;
    EXPECT_EQ(UniForm8->UniLabel5->Caption(), L"当前代理:禁用代理");
    EXPECT_EQ(UniForm1->NextClipboardViewer, nullptr) << "the chain is left at once";
    // Copied later, while the dialog stays open: not taken.
    CopyTextToClipboard("http://127.0.0.1/later");
    PumpFor(50);
    EXPECT_EQ(UniForm8->UniEdit1->Text(), c.address);
    UniForm8->Hide();
  }
}

// Tasks finish while a row command lets messages in: the progress tick
// moves their rows to the downloaded list meanwhile, and the command goes
// on with the tasks still in the list.
TEST_F(MainWindowOnDesktop, RowCommandsGoOnWhileTheProgressTickMovesFinishedRows)
{
  constexpr int Count = 300;
  for (int i = 0; i < Count; ++i) AddTask(L"t" + std::to_wstring(i));
  SaveAndForget();
  StartWindow();
  UniForm1->Timer1->SetEnabled(false);  // nothing is to be downloaded here
  TUniListView* downloading = UniForm1->ListView1;
  TUniListView* downloaded = UniForm1->UniListView2;
  ASSERT_EQ(downloading->Items()->Count(), Count);

  struct Case {
    const char* name;
    TUniMenuItem* item;
    const wchar_t* state;  // of the tasks still in the list
    int stopFlag;
    const wchar_t* row;
  } cases[] = {
      {"暂停下载", UniForm1->N4, StatePaused, -1, L"停止"},
      {"开始下载", UniForm1->N3, StatePaused, 0, L"等待"},
  };
  std::vector<int> finished;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    downloading->SelectAll();
    std::vector<int> kept;
    for (int i = 0; i < downloading->Items()->Count(); ++i) {
      Rmusic& task = TaskOfRow(downloading->Items()->Item(i));
      if (i % 2 == 0) {
        task.State = StateDone;  // its worker has finished
        finished.push_back(task.Index);
      } else {
        kept.push_back(task.Index);
      }
    }
    Choose(c.item);
    // The tick falls due before the command runs: it runs inside the
    // command's first message processing.
    Sleep(700);
    ASSERT_TRUE(PumpUntil([&] { return downloaded->Items()->Count() == static_cast<int>(finished.size()); }, 10000));
    PumpFor(700);
    ASSERT_EQ(downloading->Items()->Count(), static_cast<int>(kept.size()));
    for (int slot : finished) EXPECT_EQ(Tasks[slot].State.Get(), StateDownloaded) << slot;
    for (int slot : kept) {
      EXPECT_EQ(Tasks[slot].State.Get(), c.state) << slot;
      EXPECT_EQ(Tasks[slot].StopFlag, c.stopFlag) << slot;
    }
    for (int i = 0; i < downloading->Items()->Count(); ++i)
      EXPECT_EQ(Cell(downloading->Items()->Item(i), 7), c.row) << i;
    for (int i = 0; i < downloaded->Items()->Count(); ++i)
      EXPECT_EQ(Cell(downloaded->Items()->Item(i), 7), L"下载完毕") << i;
  }
  SetDownloadStarted(0);
}

namespace {

// A list file of n ordinary tasks with their files in folder, as the program
// writes one: a start and a close must leave it byte for byte as it was.
std::string ListFileOf(int n, const std::wstring& folder)
{
  std::wstring text = L"\xFEFF";
  for (int i = 0; i < n; ++i) {
    const std::wstring id = std::to_wstring(i);
    const std::wstring padded = std::wstring(5 - std::min<size_t>(5, id.size()), L'0') + id;
    for (const std::wstring& line : std::initializer_list<std::wstring>{
             L"<$>", L"<N>视频 " + padded + L" 的标题", std::wstring(L"<P>来源站"), std::wstring(L"<F>"),
          std::wstring(L"<A>Mozilla/5.0"), L"<S>" + folder + L"\\", std::wstring(L"<R>"), std::wstring(L"<T>"),
          L"<X>id" + id, std::wstring(L"<B>"), L"<DF>http://example.invalid/watch?v=" + id, std::wstring(L"<I>"),
          L"<U>http://127.0.0.1:9/media/" + id + L".flv", std::wstring(L"<C>"), std::wstring(L"<US>"),
          std::wstring(L"<UE>"), std::wstring(L"<SUF>"), std::wstring(L"<COM>等待"), std::wstring(L"<BOM>"),
          std::wstring(L"<IDF>1"), std::wstring(L"<ARF>0"), std::wstring(L"<EXPLODE>"),
          std::wstring(L"<EXPLODEID>10000"), std::wstring(L"<&>")})
      text += line + L"\r\n";
  }
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

}  // namespace

TEST_F(MainWindowOnDesktop, TenThousandTasksStartAndCloseWithTheirListUnchanged)
{
  constexpr int Count = 10000;
  const std::string written = ListFileOf(Count, media.Path());
  WriteFileBytes(lists / TaskListFileName, written);
  StartWindow();
  ASSERT_EQ(TaskCount(), Count);
  TUniListView* downloading = UniForm1->ListView1;
  ASSERT_EQ(downloading->Items()->Count(), Count);
  ASSERT_EQ(SendMessageW(downloading->Handle(), LVM_GETITEMCOUNT, 0, 0), Count);
  // The first ticks pass over every row and change none of the tasks.
  PumpFor(1200);
  for (int i : {0, Count / 2, Count - 1}) {
    TUniListItem* row = downloading->Items()->Item(i);
    EXPECT_EQ(row->Caption(), std::to_wstring(i + 1));
    EXPECT_EQ(Cell(row, 7), L"停止");
    EXPECT_EQ(Cell(row, 8), std::to_wstring(i));
    EXPECT_TRUE(row->Checked());
  }
  // The last row can be reached, selected and shown.
  TUniListItem* last = downloading->Items()->Item(Count - 1);
  last->MakeVisible(false);
  downloading->SetSelected(last);
  PumpFor(50);
  EXPECT_EQ(downloading->Selected(), last);
  EXPECT_EQ(downloading->SelCount(), 1);
  EXPECT_GT(SendMessageW(downloading->Handle(), LVM_GETTOPINDEX, 0, 0), Count - 100);

  SendMessageW(UniForm1->Handle(), WM_CLOSE, 0, 0);
  ASSERT_FALSE(UniForm1->Visible());
  const std::string saved = ReadFileBytes(lists / TaskListFileName);
  EXPECT_EQ(saved.size(), written.size());
  EXPECT_TRUE(saved == written);
}

namespace {

// A task named "page" whose media the parse service is to find from its
// watch page.
void AddPageTask()
{
  Rmusic page;
  page.Title = L"page";
  page.Source = L"src";
  page.Url = UnresolvedUrl;
  page.PageUrl = L"http://video.example/watch?v=1";
  page.Live = -1;
  auto tries = std::make_shared<TStringList>();
  tries->Add(WideToString(UnresolvedUrl));
  page.UrlTries = tries;
  Tasks.Append(page);
}

}  // namespace

// A page task moved to the trash while the parse service resolves it stays
// the one task, in the trash: its results do not take its place, now or at
// the next start.
TEST_F(MainWindowOnDesktop, APageDeletedWhileItIsParsedStaysInTheTrash)
{
  AddPageTask();
  SaveAndForget();
  const std::string reply = "<$>\r\n<N>found\r\n<P>src\r\n<U>http://127.0.0.1:9/found.flv\r\n<&>\r\n";
  TestServer server(ScriptedServer({{"/interface/parsem-kestr2.php",
                                     {Pause(2), Send("HTTP/1.0 200 OK\r\nContent-Length: " +
                                                     std::to_string(reply.size()) + "\r\n\r\n" + reply)}}}));
  SetEnvironmentVariableW(L"KESTR_SERVICE_ROOT", StringToWide(UrlOf(server, "")).c_str());
  StartWindow();
  Press(UniForm1->UniBitBtn1);
  ASSERT_TRUE(PumpUntil([] { return ParseBusy != 0; }, 5000));
  UniForm1->ListView1->Items()->Item(0)->SetSelected(true);
  SendMessageW(UniForm1->ListView1->Handle(), WM_KEYDOWN, VK_DELETE, 0);
  ASSERT_TRUE(PumpUntil([] { return Txu::Running() == 0 && UniForm1->UniListView3->Items()->Count() == 1; }, 15000));
  PumpFor(1200);
  EXPECT_EQ(Requests(server, "/interface/parsem-kestr2.php?url=http%3A%2F%2Fvideo.example%2Fwatch%3Fv%3D1"), 1);
  EXPECT_EQ(UniForm1->ListView1->Items()->Count(), 0);
  EXPECT_NE(RowNamed(UniForm1->UniListView3, L"page"), nullptr);

  SendMessageW(UniForm1->Handle(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(PumpUntil([] { return !UniForm1->Visible(); }, 5000));
  KillAndStartAgain();
  EXPECT_EQ(UniForm1->ListView1->Items()->Count(), 0);
  EXPECT_EQ(UniForm1->UniListView3->Items()->Count(), 1);
  EXPECT_NE(RowNamed(UniForm1->UniListView3, L"page"), nullptr);
}

// A save that fails is told once, in the message log while the window shows;
// the close's save into the same place tells nothing more; after a save
// that succeeded, a failure while the window is hidden is told in a box.
TEST_F(MainWindowOnDesktop, AFailedSaveIsToldOnce)
{
  AddPageTask();
  SaveAndForget();
  const std::string reply = "<$>\r\n<N>found\r\n<P>src\r\n<U>http://127.0.0.1/found.flv\r\n<&>\r\n";
  kestr::test::TestServer server(kestr::test::ScriptedServer(
      {{"/interface/parsem-kestr2.php",
        {kestr::test::Send("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(reply.size()) + "\r\n\r\n" + reply)}}}));
  SetEnvironmentVariableW(L"KESTR_SERVICE_ROOT", StringToWide(kestr::test::UrlOf(server, "")).c_str());
  static std::vector<std::wstring>* boxes;
  std::vector<std::wstring> shown;
  boxes = &shown;
  WideMessageBoxCall = [](HWND, const wchar_t* text, const wchar_t*, UINT) -> int {
    boxes->push_back(text);
    return IDYES;
  };
  const std::wstring failed = L"任务列表保存失败(";
  auto toldInBoxes = [&] {
    int n = 0;
    for (const std::wstring& text : shown) n += text.starts_with(failed);
    return n;
  };
  StartWindow();
  const int logRows = UniForm1->UniListView1->Items()->Count();
  SetTaskListFolder(lists / L"missing");

  // Start all: the scheduler parses the page; the splice's save fails.
  SendMessageW(UniForm1->UniBitBtn1->Handle(), BM_CLICK, 0, 0);
  TUniListView* log = UniForm1->UniListView1;
  auto toldInLog = [&] {
    std::vector<TUniListItem*> lines;
    for (int i = logRows; i < log->Items()->Count(); ++i)
      if (Cell(log->Items()->Item(i), 0).starts_with(failed)) lines.push_back(log->Items()->Item(i));
    return lines;
  };
  ASSERT_TRUE(kestr::test::PumpUntil([&] { return !toldInLog().empty(); }, 30000));
  EXPECT_NE(RowNamed(UniForm1->ListView1, L"found"), nullptr);
  PumpFor(200);
  const std::vector<TUniListItem*> lines = toldInLog();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(Cell(lines[0], 0).find(L"missing"), std::wstring::npos);
  EXPECT_EQ(lines[0]->ImageIndex(), 1);
  EXPECT_EQ(toldInBoxes(), 0);

  SendMessageW(UniForm1->Handle(), WM_CLOSE, 0, 0);
  PumpFor(50);
  ASSERT_NE(UniForm1, nullptr);
  EXPECT_FALSE(UniForm1->Visible());
  EXPECT_EQ(toldInBoxes(), 0);

  SetTaskListFolder(lists.Path());
  EXPECT_TRUE(SaveTaskList());
  SetTaskListFolder(lists / L"missing");
  EXPECT_FALSE(SaveTaskList());
  EXPECT_FALSE(SaveTaskList());
  EXPECT_EQ(toldInBoxes(), 1);
  SetTaskListFolder(lists.Path());
}

// Ctrl+A in a box of the settings selects the box's text, so that what is
// typed next takes its place; on a list it still selects all its rows.
TEST_F(MainWindowOnDesktop, CtrlAInASettingsBoxSelectsItsTextNotTheRows)
{
  SavedKey proxy(ProxyRegistryKey);
  AddTask(L"one");
  AddTask(L"two");
  SaveAndForget();
  StartWindow();
  SetForegroundWindow(UniForm1->Handle());
  ASSERT_TRUE(PumpUntil([] { return GetForegroundWindow() == UniForm1->Handle(); }, 2000));
  Press(UniForm1->UniBitBtn20);                 // 显示更多设置
  Press(UniForm1->UniCheckBox6);  // 禁用代理 off: the proxy's boxes take text
  TUniEdit* port = UniForm1->UniEdit2;
  port->SetText(L"8580");
  port->SetFocus();
  PressKeys({VK_END});
  PressKeys({VK_CONTROL, 'A'});
  TypeText(L"3128");
  PumpUntil([&] { return port->Text() == L"3128"; }, 2000);
  EXPECT_EQ(port->Text(), L"3128");
  EXPECT_EQ(UniForm1->ListView1->SelCount(), 0);

  UniForm1->ListView1->SetFocus();
  PressKeys({VK_CONTROL, 'A'});
  EXPECT_TRUE(PumpUntil([] { return UniForm1->ListView1->SelCount() == 2; }, 2000));
}
