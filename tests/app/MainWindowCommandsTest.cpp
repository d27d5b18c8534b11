// The main window's commands as the user reaches them: menu items through
// the menu's WM_COMMAND, buttons through their own windows, clicks and
// double-clicks on rows and tabs as mouse input to the list or tab control;
// what plays a file goes the shell's own road to a stand-in player.
#include <gtest/gtest.h>

#include "platform/Win.h"

#include <mmsystem.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "app/MainWindowServices.h"
#include "engine/Download.h"
#include "engine/ServerSettings.h"
#include "engine/TaskList.h"
#include "engine/Tasks.h"
#include "tests/app/MainWindowFixture.h"
#include "tests/net/HttpTestUtil.h"
#include "tests/support/Keyboard.h"
#include "widgets/TrayIcon.h"

using namespace kestr::test;

namespace {

class MainWindowCommandsOnDesktop : public MainWindowOnDesktop {
protected:
  // The list a task's row is in now, and the row; null when in none.
  TUniListItem* Find(const std::wstring& name, const wchar_t*& list) const
  {
    const struct {
      const wchar_t* name;
      TUniListView* view;
    } lists[] = {{L"正在下载", UniForm1->ListView1}, {L"已下载", UniForm1->UniListView2},
                 {L"垃圾箱", UniForm1->UniListView3}};
    for (const auto& l : lists) {
      if (TUniListItem* row = RowNamed(l.view, name)) {
        list = l.name;
        return row;
      }
    }
    list = L"";
    return nullptr;
  }
  // Closes the window and forgets the tasks, for the next case to start anew.
  void EndWindow()
  {
    Application->DestroyComponents();
    Tasks.Reset();
  }
  // How often the list file holds a line.
  int LinesInListFile(const std::wstring& line) const
  {
    const std::wstring text = ListText();
    int n = 0;
    for (size_t at = 0; (at = text.find(line + L"\r\n", at)) != std::wstring::npos; at += line.size()) ++n;
    return n;
  }
};

// Downloads as in MainWindowDownloadsOnDesktop, for the commands that act on them.
using MainWindowCommandDownloadsOnDesktop = MainWindowDownloadsOnDesktop;

}  // namespace

// The menu commands that change tasks: each changes the tasks it is for
// and no other. 重新下载 takes the chosen failed tasks back to waiting;
// 删除全部任务 deletes every task of the list, chosen or not, writes the list
// file and the progress tick moves the rows to the trash.
TEST_F(MainWindowCommandsOnDesktop, MenuCommandsChangeTheTasksTheyAreFor)
{
  struct Task {
    const wchar_t* name;
    const wchar_t* state;
    bool chosen;
  };
  const Task tasks[] = {{L"chosen", StateFailed, true}, {L"other", StateFailed, false}, {L"stopped", L"", true}};
  struct After {
    const wchar_t* list;
    const wchar_t* row;
    const wchar_t* state;
    int stopFlag;
    int rtmpStop;
  };
  struct Case {
    const char* name;
    TUniMenuItem* TUniForm1::*item;
    After after[3];
    int deletedInListFile;
  } cases[] = {
      {"重新下载",
       &TUniForm1::N26,
       {{L"正在下载", L"等待", StateWaiting, 0, 0},
        {L"正在下载", L"失败", StateFailed, 0, 0},
        {L"正在下载", L"停止", L"", 0, 0}},
       0},
      {"删除全部任务",
       &TUniForm1::N16,
       {{L"垃圾箱", L"删除", StateDeleted, -1, -1},
        {L"垃圾箱", L"删除", StateDeleted, -1, -1},
        {L"垃圾箱", L"删除", StateDeleted, -1, -1}},
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Task& t : tasks) AddTask(t.name, t.state);
    SaveAndForget();
    StartWindow();
    UniForm1->Timer1->SetEnabled(false);  // the scheduler starts nothing here
    TUniListView* downloading = UniForm1->ListView1;
    // The progress tick shows the failed tasks as failed.
    ASSERT_TRUE(PumpUntil([&] {
      return Cell(RowNamed(downloading, L"chosen"), 7) == L"失败" && Cell(RowNamed(downloading, L"other"), 7) == L"失败";
    }));
    for (const Task& t : tasks) RowNamed(downloading, t.name)->SetSelected(t.chosen);

    Choose(UniForm1->*c.item);
    auto placed = [&] {
      for (size_t i = 0; i < std::size(tasks); ++i) {
        const wchar_t* list;
        if (!Find(tasks[i].name, list) || std::wstring(list) != c.after[i].list) return false;
      }
      return true;
    };
    EXPECT_TRUE(PumpUntil(placed, 5000));
    PumpFor(600);  // one more progress tick changes nothing
    for (size_t i = 0; i < std::size(tasks); ++i) {
      SCOPED_TRACE(WideToString(tasks[i].name));
      const After& after = c.after[i];
      const wchar_t* list;
      TUniListItem* row = Find(tasks[i].name, list);
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(std::wstring(list), after.list);
      EXPECT_EQ(Cell(row, 7), after.row);
      const Rmusic& task = TaskOfRow(row);
      EXPECT_EQ(task.State.Get(), after.state);
      EXPECT_EQ(task.StopFlag, after.stopFlag);
      EXPECT_EQ(task.RtmpStop, after.rtmpStop);
    }
    EXPECT_EQ(LinesInListFile(L"<COM>删除"), c.deletedInListFile);
    EndWindow();
  }
}

TEST_F(MainWindowCommandsOnDesktop, SelectAllAndInvertByButtonAndMenu)
{
  for (const wchar_t* name : {L"a", L"b", L"c"}) AddTask(name);
  SaveAndForget();
  StartWindow();
  TUniListView* list = UniForm1->ListView1;
  struct Case {
    const char* name;
    std::function<void()> press;
    std::vector<bool> before, after;
  } cases[] = {
      {"全选", [] { Press(UniForm1->UniBitBtn6); }, {true, false, false}, {true, true, true}},
      {"全选 in the menu", [] { Choose(UniForm1->N55); }, {false, true, false}, {true, true, true}},
      {"反选", [] { Press(UniForm1->UniBitBtn7); }, {true, false, true}, {false, true, false}},
      {"反选 of none", [] { Press(UniForm1->UniBitBtn7); }, {false, false, false}, {true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 3; ++i) list->Items()->Item(i)->SetSelected(c.before[i]);
    c.press();
    PumpFor(50);
    // What the list's window shows selected.
    std::vector<bool> shown;
    for (int i = 0; i < 3; ++i) shown.push_back(ListView_GetItemState(list->Handle(), i, LVIS_SELECTED) != 0);
    EXPECT_EQ(shown, c.after);
  }
}

// A double-click on a row of 正在下载 starts it when it is paused, stopped
// or failed, pauses it while it downloads, and leaves a waiting one alone.
TEST_F(MainWindowCommandsOnDesktop, DoubleClickInTheDownloadingListStartsOrPausesByTheRowsState)
{
  struct Case {
    const wchar_t* name;
    const wchar_t* row;     // as the row shows it
    const wchar_t* record;  // the task's State
    bool working;           // its worker runs
    const wchar_t* rowAfter;
    const wchar_t* recordAfter;
    int stopFlagAfter;
  } cases[] = {
      {L"stopped", L"停止", L"", false, L"等待", L"", 0},
      {L"paused", L"暂停", StatePaused, false, L"等待", StatePaused, 0},
      {L"failed", L"失败", StateFailed, false, L"等待", StateWaiting, 0},
      {L"running", L"下载中", L"", true, L"暂停", StatePaused, -1},
      {L"waiting", L"等待", L"", false, L"等待", L"", 0},
  };
  for (const Case& c : cases) AddTask(c.name, c.record);
  SaveAndForget();
  StartWindow();
  UniForm1->Timer1->SetEnabled(false);  // the scheduler starts nothing here
  TUniListView* list = UniForm1->ListView1;
  for (const Case& c : cases) {
    TUniListItem* row = RowNamed(list, c.name);
    row->SubItems()->Put(7, c.row);
    Rmusic& task = TaskOfRow(row);
    task.ThreadExists = c.working ? -1 : 0;
    if (std::wstring(c.record) == StatePaused) task.StopFlag = -1;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToString(c.name));
    TUniListItem* row = RowNamed(list, c.name);
    DoubleClickRow(row);
    PumpFor(50);
    row = RowNamed(list, c.name);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(Cell(row, 7), c.rowAfter);
    const Rmusic& task = TaskOfRow(row);
    EXPECT_EQ(task.State.Get(), c.recordAfter);
    EXPECT_EQ(task.StopFlag, c.stopFlagAfter);
  }
  // A started row waits with the size it knew (nothing is read while it
  // waits); the paused one was told in the log.
  EXPECT_EQ(Cell(RowNamed(list, L"stopped"), 2), L"未知");
  TUniListItems* log = UniForm1->UniListView1->Items();
  EXPECT_EQ(Cell(log->Item(log->Count() - 1), 0), L"暂停下载: running-src 等待重试");
  for (const Case& c : cases) TaskOfRow(RowNamed(list, c.name)).ThreadExists = 0;
}

// 播放 from 已下载's menu, a double-click in 已下载 and a double-click on a
// finished row of 正在下载 start the player the shell has for the file
// type, with the file.
TEST_F(MainWindowCommandsOnDesktop, PlayStartsThePlayerWithTheFile)
{
  ShellOpen = savedShell;  // the shell's own road
  StandInPlayer flv(L".flv"), mp4(L".mp4");
  // The files of the finished download, named as its worker names them: by
  // the title alone, its add having left the id and the source out of
  // names. Files named by id, source and title are not its own.
  StartWithAMovieAndAClip(L"7");
  WriteFileBytes(media / L"clip.mp4", "MP4");
  WriteFileBytes(media / L"7.src-clip.flv", "FLV");
  const std::wstring movie = media / L"movie.mp4";

  ClickTab(UniForm1->UniPageControl3, 1);
  ASSERT_EQ(UniForm1->UniPageControl3->ActivePageIndex(), 1);
  TUniListItem* downloaded = RowNamed(UniForm1->UniListView2, L"movie");
  ASSERT_NE(downloaded, nullptr);
  ClickRow(downloaded);
  Choose(UniForm1->N18);
  ASSERT_TRUE(mp4.WaitPlayed(1));
  EXPECT_EQ(mp4.Played(), std::vector<std::wstring>{movie}) << "播放 in the menu";

  DoubleClickRow(downloaded);
  ASSERT_TRUE(mp4.WaitPlayed(2));
  EXPECT_EQ(mp4.Played(), (std::vector<std::wstring>{movie, movie})) << "double-click in 已下载";

  ClickTab(UniForm1->UniPageControl3, 0);
  TUniListItem* finished = RowNamed(UniForm1->ListView1, L"clip");
  finished->SubItems()->Put(4, L"100%");
  finished->SubItems()->Put(7, L"下载完毕");
  DoubleClickRow(finished);
  ASSERT_TRUE(flv.WaitPlayed(1));
  ASSERT_TRUE(mp4.WaitPlayed(3));
  EXPECT_EQ(flv.Played(), std::vector<std::wstring>{media / L"clip.flv"});
  EXPECT_EQ(mp4.Played().back(), media / L"clip.mp4");
}

// 播放 of a file whose type no program is registered for: a box names the
// file and why the shell could not open it, as the system's shell does.
TEST_F(MainWindowCommandsOnDesktop, PlayWithoutAPlayerSaysWhichFileAndWhy)
{
  ShellOpen = savedShell;  // the shell's own road
  NoPlayer none(L".mp4");
  // The box is shown by the thread that asked the shell.
  static std::mutex lock;
  static std::vector<std::pair<std::wstring, std::wstring>> boxes;
  boxes.clear();
  WideMessageBoxCall = [](HWND, const wchar_t* text, const wchar_t* caption, UINT) -> int {
    std::lock_guard guard(lock);
    boxes.push_back({text, caption});
    return IDOK;
  };
  StartWithAMovieAndAClip();
  ClickTab(UniForm1->UniPageControl3, 1);
  DoubleClickRow(RowNamed(UniForm1->UniListView2, L"movie"));
  ASSERT_TRUE(PumpUntil(
      [] {
        std::lock_guard guard(lock);
        return !boxes.empty();
      },
      20000));
  std::lock_guard guard(lock);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].first, L"无法打开 " + (media / L"movie.mp4") +
                                L"\r原因: 没有与该文件类型关联的程序, 请先安装或指定一个打开它的程序");
  EXPECT_EQ(boxes[0].second, L"打开失败");
}

// 预览该视频 and 用百度搜索 open their web address with the shell: the page
// the task came from, and the search for its name in code page 936.
TEST_F(MainWindowCommandsOnDesktop, PreviewAndSearchOpenTheirAddresses)
{
  const int slot = AddTask(L"视频 a");
  Tasks[slot].TagF = L"http://127.0.0.1:9/watch?v=7";
  SaveAndForget();
  StartWindow();
  ClickRow(UniForm1->ListView1->Items()->Item(0));
  struct Case {
    const char* name;
    TUniMenuItem* TUniForm1::*item;
    std::wstring address;  // or its path and query
  } cases[] = {
      {"预览该视频", &TUniForm1::N17, L"http://127.0.0.1:9/watch?v=7"},
      {"用百度搜索", &TUniForm1::N13, L"/v?&word=%CA%D3%C6%B5%20a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    opened.clear();
    Choose(UniForm1->*c.item);
    PumpFor(50);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].first.ends_with(c.address)) << WideToString(opened[0].first);
    EXPECT_EQ(opened[0].second, TShellMode::Open);
  }
}

// 复制地址到剪贴板 puts the chosen row's address, without its blanks, on the
// clipboard as narrow text of code page 936.
TEST_F(MainWindowCommandsOnDesktop, CopyAddressPutsTheRowsAddressOnTheClipboard)
{
  AddTask(L"first");
  AddTask(L"second");
  SaveAndForget();
  StartWindow();
  TUniListItem* row = RowNamed(UniForm1->ListView1, L"second");
  row->SubItems()->Put(6, L" http://127.0.0.1/视频.flv ");
  CopyTextToClipboard("before");
  ClickRow(row);
  Choose(UniForm1->N11);
  PumpFor(50);
  EXPECT_EQ(ClipboardText(), "http://127.0.0.1/\xCA\xD3\xC6\xB5.flv");
}

// The fourth tab shows the maker's tutorial page, asked for when the tab is
// opened while the browser shows no page yet.
TEST_F(MainWindowCommandsOnDesktop, TheTutorialTabOpensItsPageOnce)
{
  StartWindow();
  TWebBrowser* browser = UniForm1->WebBrowser1;
  std::vector<std::wstring> asked;
  browser->OnBeforeNavigate2 =
      TEWBBeforeNavigate2Event::From([&](TObject*, IDispatch*, const std::wstring& url, int, const std::wstring&,
                                         const VARIANT&, const std::wstring&, bool& cancel) {
        asked.push_back(url);
        cancel = url != L"about:blank";  // nothing goes out of this machine
      });
  const std::wstring tutorial = std::wstring(MakerSiteAddress) + L"/goagent_edu.php";

  ClickTab(UniForm1->UniPageControl3, 2);
  PumpFor(200);
  EXPECT_TRUE(asked.empty()) << "the trash's tab opens no page";
  ClickTab(UniForm1->UniPageControl3, 3);
  ASSERT_EQ(UniForm1->UniPageControl3->ActivePageIndex(), 3);
  ASSERT_TRUE(PumpUntil([&] { return !asked.empty(); }));
  EXPECT_EQ(asked, std::vector<std::wstring>{tutorial});

  // Once the browser shows a page, opening the tab again leaves it there.
  browser->Navigate(L"about:blank");
  ASSERT_TRUE(PumpUntil([&] { return !browser->LocationURL().empty(); }));
  ClickTab(UniForm1->UniPageControl3, 0);
  ClickTab(UniForm1->UniPageControl3, 3);
  PumpFor(300);
  EXPECT_EQ(asked, (std::vector<std::wstring>{tutorial, L"about:blank"}));
  browser->OnBeforeNavigate2 = {};
}

namespace {

// The balloons the notification-area icon asked the shell for.
struct Balloon {
  std::wstring title, text;
  UINT timeout;
  DWORD icon;
  bool operator==(const Balloon&) const = default;
};
std::vector<Balloon> balloons;

BOOL HearBalloons(DWORD message, NOTIFYICONDATAW* data)
{
  if (message == NIM_MODIFY && (data->uFlags & NIF_INFO) && data->szInfo[0])
    balloons.push_back({data->szInfoTitle, data->szInfo, data->uTimeout, data->dwInfoFlags});
  return TRUE;
}

// The shell played by HearBalloons while the object lives.
struct HearingBalloons {
  HearingBalloons()
  {
    balloons.clear();
    ShellNotifyIconCall = HearBalloons;
  }
  ~HearingBalloons() { ShellNotifyIconCall = saved; }
  BOOL (*saved)(DWORD, NOTIFYICONDATAW*) = ShellNotifyIconCall;
};

void Minimise()
{
  SendMessageW(UniForm1->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  PumpFor(50);
}

}  // namespace

// The first minimise to the notification area says where the window went,
// once: the registry remembers it for every later minimise and run.
TEST_F(MainWindowCommandsOnDesktop, TheFirstMinimiseTellsWhereTheWindowWentOnce)
{
  HearingBalloons shell;
  StartWindow();
  Minimise();
  EXPECT_FALSE(UniForm1->Visible()) << "in the notification area";
  const Balloon told{L"最小化", L"岚鹊已经跑到这里来了!", 10000, NIIF_INFO};
  EXPECT_EQ(balloons, std::vector<Balloon>{told});
  EXPECT_EQ(ReadValue(TrayTipKey, L"show"), L"1");

  UniForm1->Show();
  Minimise();
  EXPECT_EQ(balloons.size(), 1u) << "the second minimise";
}

TEST_F(MainWindowCommandsOnDesktop, ABalloonShownInAnEarlierRunIsNotShownAgain)
{
  HearingBalloons shell;
  WriteValues(TrayTipKey, {{L"show", L"1"}});
  StartWindow();
  Minimise();
  EXPECT_FALSE(UniForm1->Visible());
  EXPECT_TRUE(balloons.empty());
}

// 全部暂停 pauses the task that downloads and the one waiting for its turn:
// the worker ends at its next block and leaves the partial file, and
// neither task is started again.
TEST_F(MainWindowCommandDownloadsOnDesktop, PauseAllStopsTheRunningAndTheWaitingTasks)
{
  const std::string data = Media(200'000), head = Header(200, 200'000);
  // The body a tenth at a time, a second apart.
  Steps slow{Send(head + data.substr(0, 20'000))};
  for (size_t at = 20'000; at < data.size(); at += 20'000) {
    slow.push_back(Pause(1));
    slow.push_back(Send(data.substr(at, 20'000)));
  }
  TestServer server(ScriptedServer({{"/slow.flv", {Send(head)}, {slow}}, {"/next.flv", {Send(head)}, {{Send(head + data)}}}}));
  AddDownload(L"slow", {UrlOf(server, "/slow.flv")}, 1, true);
  AddDownload(L"next", {UrlOf(server, "/next.flv")}, 1, true);
  StartAll();  // one task at a time
  const int slowSlot = Slot(L"slow"), nextSlot = Slot(L"next");
  ASSERT_TRUE(PumpUntil([&] { return StateOf(L"slow") == RowDownloading && Tasks[slowSlot].DoneSize > 0; }, 30000));
  ASSERT_EQ(StateOf(L"next"), RowWaiting);
  const int logRows = UniForm1->UniListView1->Items()->Count();

  Press(UniForm1->UniBitBtn2);
  for (int slot : {slowSlot, nextSlot}) {
    EXPECT_EQ(Tasks[slot].State.Get(), StatePaused) << slot;
    EXPECT_EQ(Tasks[slot].StopFlag, -1) << slot;
    EXPECT_EQ(Tasks[slot].RtmpStop, -1) << slot;
  }
  EXPECT_TRUE(UniForm1->UniBitBtn2->Enabled());
  EXPECT_TRUE(UniForm1->Timer1->Enabled());
  ASSERT_TRUE(PumpUntil([&] { return Tasks[slowSlot].ThreadExists == 0; }, 20000));
  PumpFor(2500);  // the scheduler's ticks pass over both
  EXPECT_EQ(StateOf(L"slow"), RowPaused);
  EXPECT_EQ(StateOf(L"next"), RowPaused);
  EXPECT_EQ(Tasks[nextSlot].ThreadExists, 0);
  EXPECT_EQ(Requests(server, "/slow.flv"), 1);
  EXPECT_EQ(Requests(server, "/next.flv"), 0);
  const std::string partial = ReadFileBytes(media / L"slow.flv.bc");
  EXPECT_GT(partial.size(), 0u);
  EXPECT_LT(partial.size(), data.size());
  EXPECT_TRUE(data.starts_with(partial));
  EXPECT_FALSE(PathExists(media / L"slow.flv"));
  // One line for each.
  TUniListItems* log = UniForm1->UniListView1->Items();
  std::vector<std::wstring> told;
  for (int i = logRows; i < log->Count(); ++i)
    if (Cell(log->Item(i), 0).starts_with(L"暂停下载")) told.push_back(Cell(log->Item(i), 0));
  EXPECT_EQ(told, (std::vector<std::wstring>{L"暂停下载: slow-src", L"暂停下载: next-src"}));
}

namespace {

std::vector<std::pair<std::string, DWORD>> sounds;

BOOL HearSound(LPCSTR sound, HMODULE, DWORD flags)
{
  sounds.push_back({sound ? sound : "", flags});
  return TRUE;
}

}  // namespace

// A download that ends whole asks for the success sound, from the install
// folder, while "启用下载成功声音提示" is on, and not once it is off.
TEST_F(MainWindowCommandDownloadsOnDesktop, TheSuccessSoundIsAskedForOnlyWithItsOptionOn)
{
  // The install folder the registry names.
  SavedKey classes(L"Software", HKEY_CLASSES_ROOT), install(L"Software\\kestr", HKEY_CLASSES_ROOT);
  {
    TRegistry reg;
    reg.SetRootKey(HKEY_CLASSES_ROOT);
    ASSERT_TRUE(reg.OpenKey(L"Software\\kestr", true));
    reg.WriteString(L"path", tools.Path());
  }
  sounds.clear();
  const auto savedSound = PlaySoundCall;
  PlaySoundCall = HearSound;
  const std::string root = MakeTempDir(), data = Media(50'000);
  WriteFileBytes(UnixToWinPath(root + "/on.flv"), data);
  WriteFileBytes(UnixToWinPath(root + "/off.flv"), data);
  TestServer server(TestServer::HttpArgs(root));
  AddDownload(L"on", {UrlOf(server, "/on.flv")}, 1, false);
  AddDownload(L"off", {UrlOf(server, "/off.flv")}, 1, false);
  SaveAndForget();
  StartWindow();
  Press(UniForm1->UniBitBtn20);  // 显示更多设置

  struct Case {
    const wchar_t* task;
    bool soundOn;
    size_t heard;  // sounds asked for in all
  } cases[] = {{L"on", true, 1}, {L"off", false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToString(c.task));
    if (UniForm1->UniCheckBox3->Checked() != c.soundOn) Press(UniForm1->UniCheckBox3);
    ASSERT_EQ(UniForm1->UniCheckBox3->Checked(), c.soundOn);
    const int done = Downloaded();
    ClickRow(RowNamed(UniForm1->ListView1, c.task));
    Press(UniForm1->UniBitBtn3);  // 开始下载
    ASSERT_TRUE(PumpUntil([&] { return Downloaded() == done + 1; }, 30000));
    PumpFor(300);
    EXPECT_EQ(MediaFile(std::wstring(c.task) + L".flv"), data);
    ASSERT_EQ(sounds.size(), c.heard);
  }
  EXPECT_EQ(sounds[0].first, WideToString(tools.Path()) + "\\success.wav");
  EXPECT_EQ(sounds[0].second, DWORD(SND_FILENAME | SND_ASYNC));
  PlaySoundCall = savedSound;
}

// 播放 opens a downloaded row's file only while the row shows 100%: one short
// of it is left alone, by the menu and by a double-click, its file there or not.
TEST_F(MainWindowCommandsOnDesktop, PlayLeavesADownloadedRowShortOfWholeAlone)
{
  StartWithAMovieAndAClip();
  ClickTab(UniForm1->UniPageControl3, 1);
  TUniListItem* movie = RowNamed(UniForm1->UniListView2, L"movie");
  ASSERT_NE(movie, nullptr);
  ClickRow(movie);
  const std::pair<std::wstring, TShellMode> play{media / L"movie.mp4", TShellMode::Open},
      folder{media / L"movie.mp4", TShellMode::SelectInFolder};
  for (const wchar_t* percent : {L"99%", L"0%", L""}) {
    opened.clear();
    movie->SubItems()->Put(4, percent);
    DoubleClickRow(movie);
    // The menu's commands come in order: 打开文件夹 after 播放 tells when both were done.
    Choose(UniForm1->N18);
    Choose(UniForm1->N20);
    ASSERT_TRUE(PumpUntil([&] { return !opened.empty(); }, 5000)) << percent;
    EXPECT_EQ(opened, (std::vector{folder})) << percent;
  }
  opened.clear();
  movie->SubItems()->Put(4, L"100%");
  DoubleClickRow(movie);
  Choose(UniForm1->N18);
  ASSERT_TRUE(PumpUntil([&] { return opened.size() >= 2; }, 5000));
  EXPECT_EQ(opened, (std::vector{play, play}));
}

// Ctrl+A on the 已下载 tab, the focus on the window outside a text field and
// outside the list, selects every downloaded row and gives the list the focus.
TEST_F(MainWindowCommandsOnDesktop, CtrlAOnTheDownloadedTabSelectsItsRows)
{
  for (const wchar_t* name : {L"one", L"two"}) {
    AddTask(name);
    WriteFileBytes(media / (std::wstring(name) + L".mp4"), "MP4");
  }
  AddTask(L"waiting");
  SaveAndForget();
  StartWindow();
  UniForm1->Timer1->SetEnabled(false);
  SetForegroundWindow(UniForm1->Handle());
  ASSERT_TRUE(PumpUntil([] { return GetForegroundWindow() == UniForm1->Handle(); }, 2000));
  ClickTab(UniForm1->UniPageControl3, 1);
  ASSERT_EQ(UniForm1->UniPageControl3->ActivePageIndex(), 1);
  TUniListView* done = UniForm1->UniListView2;
  ASSERT_EQ(done->Items()->Count(), 2);
  UniForm1->UniPageControl3->SetFocus();
  ASSERT_TRUE(PumpUntil([] { return GetFocus() == UniForm1->UniPageControl3->Handle(); }, 2000));
  EXPECT_EQ(done->SelCount(), 0);

  PressKeys({VK_CONTROL, 'A'});
  EXPECT_TRUE(PumpUntil([&] { return done->SelCount() == 2; }, 2000));
  EXPECT_TRUE(PumpUntil([&] { return GetFocus() == done->Handle(); }, 2000));
  EXPECT_EQ(UniForm1->ListView1->SelCount(), 0) << "the other tab's list";
}

// 全部暂停 of a downloading task whose worker has not ended yet keeps the
// scheduler from starting it again until that worker ends; a waiting task
// with no worker is only paused.
TEST_F(MainWindowCommandsOnDesktop, PauseAllHoldsARunningTaskFromARestartUntilItsWorkerEnds)
{
  AddTask(L"busy");
  AddTask(L"waiting");
  SaveAndForget();
  StartWindow();
  UniForm1->Timer1->SetEnabled(false);  // the scheduler starts nothing here
  TUniListItem* busy = RowNamed(UniForm1->ListView1, L"busy");
  TUniListItem* waiting = RowNamed(UniForm1->ListView1, L"waiting");
  ASSERT_TRUE(busy && waiting);
  busy->SubItems()->Put(7, L"下载中");
  TaskOfRow(busy).ThreadExists = -1;  // its worker still runs
  waiting->SubItems()->Put(7, L"等待");

  Press(UniForm1->UniBitBtn2);
  EXPECT_EQ(TaskOfRow(busy).RestartBlocked, -1);
  EXPECT_EQ(TaskOfRow(busy).StopFlag, -1);
  EXPECT_EQ(TaskOfRow(waiting).RestartBlocked, 0);
  EXPECT_EQ(TaskOfRow(waiting).StopFlag, -1);
  EXPECT_EQ(Cell(busy, 7), L"暂停");
  EXPECT_EQ(Cell(waiting, 7), L"暂停");
  TaskOfRow(busy).ThreadExists = 0;
}
