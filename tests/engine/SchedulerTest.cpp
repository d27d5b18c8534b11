// The scheduler's tick and the progress tick over real task lists, with a
// host that records what they ask of the main window.
#include <gtest/gtest.h>

#include "engine/Scheduler.h"
#include "engine/Tasks.h"
#include "widgets/UniForms.h"
#include "widgets/UniListView.h"

namespace {

struct RecordingHost : TSchedulerHost {
  TUniListView* lists[3] = {};
  int atOnce = 1;
  std::vector<bool> timerSwitches;
  std::vector<std::pair<std::wstring, int>> log;
  std::wstring speedText = L"unset";
  std::vector<int> parses;
  std::vector<int> downloads;

  int pumps = 0;      // looks at the message queue
  int saves = 0;      // saves of the list file
  int askDelayMs = 0;  // how long a look at the tasks-at-once setting takes

  void ProcessMessages() override
  {
    ++pumps;
    TSchedulerHost::ProcessMessages();
  }
  TUniListView* DownloadingList() override { return lists[0]; }
  TUniListView* DownloadedList() override { return lists[1]; }
  TUniListView* TrashList() override { return lists[2]; }
  int TasksAtOnce() override
  {
    if (askDelayMs) Sleep(askDelayMs);
    return atOnce;
  }
  void EnableTimers(bool enabled) override { timerSwitches.push_back(enabled); }
  void SaveTasks() override { ++saves; }
  void AddLogLine(const std::wstring& text, int image) override { log.emplace_back(text, image); }
  void SetSpeedText(const std::wstring& text) override { speedText = text; }
  void StartParse(int slot) override { parses.push_back(slot); }
  void StartDownload(int slot) override
  {
    downloads.push_back(slot);
    Tasks[slot].ThreadExists = -1;
  }
};

class SchedulerTest : public testing::Test {
protected:
  void SetUp() override
  {
    Tasks.Reset();
    ParseBusy = 0;
    SpeedTickCount = 0;
    form = new TUniForm(nullptr);
    for (auto& list : host.lists) {
      list = new TUniListView(form);
      list->SetParent(form);
      list->SetViewStyle(vsReport);
      for (const wchar_t* c : TaskRowColumns) list->Columns()->Add()->SetCaption(c);
    }
  }
  void TearDown() override
  {
    form->Free();
    Tasks.Reset();
  }

  // A task and its row at the end of a list.
  int AddTask(int list, const std::wstring& rowState, const std::wstring& url = L"http://h/a.flv",
              const std::wstring& state = L"")
  {
    Rmusic r;
    r.Title = L"片" + std::to_wstring(TaskCount());
    r.Source = L"站";
    r.Url = url;
    r.CurrentUrl = url;
    r.State = state;
    r.Live = -1;
    int slot = Tasks.Append(r);
    TUniListItem* row = host.lists[list]->Items()->Add();
    row->SetCaption(L"x");
    std::wstring cells[9] = {Tasks[slot].Title.Get(), L"站", L"未知", L"0B", L"0%", L"0.00K/s", url, rowState,
                             std::to_wstring(slot)};
    for (auto& c : cells) row->SubItems()->Add(c);
    return slot;
  }

  // Starts over with empty lists, no tasks and a new host.
  void Fresh()
  {
    TearDown();
    host = RecordingHost();
    SetUp();
  }

  std::wstring Cell(int list, int row, int sub) { return host.lists[list]->Items()->Item(row)->SubItems()->Get(sub); }
  std::wstring State(int list, int row) { return Cell(list, row, 7); }
  int Rows(int list) { return host.lists[list]->Items()->Count(); }

  RecordingHost host;
  TUniForm* form = nullptr;
};

}  // namespace

TEST_F(SchedulerTest, OneAtOnceStartsTheFirstWaitingRowAndNumbersTheRows)
{
  AddTask(0, RowPaused);
  int first = AddTask(0, RowWaiting);
  AddTask(0, RowWaiting);
  AddTask(1, RowDownloaded);
  AddTask(1, RowDownloaded);
  // Paused earlier: the tool of its last run was told to stop.
  Tasks[first].RtmpStop = -1;
  SchedulerTick(host);
  ASSERT_EQ(host.downloads.size(), 1u);
  EXPECT_EQ(host.downloads[0], first);
  EXPECT_EQ(Tasks[first].RtmpStop, 0);
  EXPECT_EQ(host.lists[1]->Items()->Item(0)->Caption(), L"1");
  EXPECT_EQ(host.lists[1]->Items()->Item(1)->Caption(), L"2");
  EXPECT_EQ(State(0, 1), RowDownloading);
  EXPECT_EQ(State(0, 2), RowWaiting);
  EXPECT_EQ(host.lists[0]->Items()->Item(2)->Caption(), L"3");
  EXPECT_EQ(DownloadStarted, -1);
  ASSERT_EQ(host.log.size(), 1u);
  EXPECT_EQ(host.log[0].first, L"开始下载: 片1-站");

  // The next tick sees the running row and starts nothing more.
  SchedulerTick(host);
  EXPECT_EQ(host.downloads.size(), 1u);
}

TEST_F(SchedulerTest, TasksAtOnceIsTheNumberOfRowsDownloading)
{
  struct Case {
    int running;
    size_t started;
  } cases[] = {{0, 3}, {1, 2}, {2, 1}, {3, 0}};
  for (const Case& c : cases) {
    Fresh();
    host.atOnce = 3;
    for (int i = 0; i < c.running; ++i) AddTask(0, RowDownloading);
    for (int i = 0; i < 4; ++i) AddTask(0, RowWaiting);
    SchedulerTick(host);
    EXPECT_EQ(host.downloads.size(), c.started) << c.running << " running";
    int downloading = 0;
    for (int i = 0; i < Rows(0); ++i) downloading += State(0, i) == RowDownloading;
    EXPECT_EQ(downloading, 3) << c.running << " running";
  }
}

TEST_F(SchedulerTest, WhatHoldsATaskBack)
{
  host.atOnce = 5;
  int done = AddTask(0, RowWaiting, L"http://h/a.flv", StateDone);
  int blocked = AddTask(0, RowWaiting);
  Tasks[blocked].RestartBlocked = -1;
  // Deleted: its row only waits for the progress tick to take it away.
  int deleted = AddTask(0, RowWaiting, L"http://h/d.flv", StateDeleted);
  int ok = AddTask(0, RowWaiting);
  SchedulerTick(host);
  ASSERT_EQ(host.downloads.size(), 1u);
  EXPECT_EQ(host.downloads[0], ok);
  EXPECT_EQ(State(0, 0), RowWaiting) << done;
  EXPECT_EQ(State(0, 2), RowWaiting) << deleted;

  // A task whose previous worker still exists waits; the rows below it
  // start.
  Fresh();
  host.atOnce = 2;
  int lingering = AddTask(0, RowWaiting);
  Tasks[lingering].ThreadExists = -1;
  int next = AddTask(0, RowWaiting);
  int third = AddTask(0, RowWaiting);
  SchedulerTick(host);
  ASSERT_EQ(host.downloads.size(), 2u);
  EXPECT_EQ(host.downloads[0], next);
  EXPECT_EQ(host.downloads[1], third);
  EXPECT_EQ(State(0, 0), RowWaiting);

  // A row being parsed anywhere blocks every start; so does ParseBusy.
  Fresh();
  host.atOnce = 5;
  AddTask(0, RowWaiting);
  AddTask(0, RowParsing);
  SchedulerTick(host);
  EXPECT_TRUE(host.downloads.empty());
  EXPECT_EQ(host.lists[0]->Items()->Item(1)->Caption(), L"2");
  ParseBusy = -1;
  host.lists[0]->Items()->Item(1)->SubItems()->Put(7, RowWaiting);
  SchedulerTick(host);
  EXPECT_TRUE(host.downloads.empty());
  ParseBusy = 0;
}

TEST_F(SchedulerTest, AnUnresolvedTaskIsParsedFirstAndEndsTheTick)
{
  host.atOnce = 5;
  int unresolved = AddTask(0, RowWaiting, UnresolvedUrl);
  AddTask(0, RowWaiting);
  SchedulerTick(host);
  EXPECT_EQ(host.parses, std::vector<int>{unresolved});
  EXPECT_TRUE(host.downloads.empty());
  EXPECT_EQ(State(0, 0), RowParsing);
  EXPECT_EQ(host.timerSwitches, std::vector<bool>{false});

  // While it is parsed nothing else starts; after it, the ordinary one does.
  SchedulerTick(host);
  EXPECT_TRUE(host.downloads.empty());
  host.lists[0]->Items()->Delete(0);
  SchedulerTick(host);
  EXPECT_EQ(host.downloads.size(), 1u);
}

TEST_F(SchedulerTest, ProgressShowsSizesPercentAndAveragedSpeed)
{
  int slot = AddTask(0, RowDownloading);
  Rmusic& t = Tasks[slot];
  t.TotalSize = 1000;
  t.LastDoneSize = 0;
  t.CurrentUrl = L"http://h/now.flv";
  struct Step {
    int64_t done;
    std::wstring percent;
  } steps[] = {{100, L"10%"}, {5 + 295, L"30%"}, {600, L"60%"}};
  for (const Step& s : steps) {
    t.DoneSize = s.done;
    ProgressTick(host);
    EXPECT_EQ(Cell(0, 0, 4), s.percent);
  }
  // Samples 100, 200, 300: 200 per tick on average, two ticks a second.
  EXPECT_EQ(Cell(0, 0, 5), L"400B/s");
  EXPECT_EQ(TotalSpeed, 400);
  EXPECT_EQ(host.speedText, L"瞬间速度: 400B/s   ");
  EXPECT_EQ(Cell(0, 0, 2), L"1000B");
  EXPECT_EQ(Cell(0, 0, 3), L"600B");
  EXPECT_EQ(Cell(0, 0, 6), L"http://h/now.flv");
  EXPECT_EQ(host.lists[0]->Items()->Item(0)->ImageIndex(), RowImageDownloading);
  EXPECT_EQ(Tasks[slot].SpeedSamples.Get()->Count(), 3);
}

TEST_F(SchedulerTest, PercentBelowOneKeepsTheColumnAndSamplesStayTen)
{
  int slot = AddTask(0, RowDownloading);
  Rmusic& t = Tasks[slot];
  t.TotalSize = 1000;
  t.DoneSize = 5;
  ProgressTick(host);
  EXPECT_EQ(Cell(0, 0, 4), L"0%");
  for (int i = 0; i < 12; ++i) {
    t.DoneSize = t.DoneSize + 10;
    ProgressTick(host);
  }
  EXPECT_EQ(Tasks[slot].SpeedSamples.Get()->Count(), 10);
  EXPECT_EQ(Cell(0, 0, 5), L"20B/s");

  // Nothing downloading: the status text is cleared, the speed reads 0.
  host.lists[0]->Items()->Item(0)->SubItems()->Put(7, RowPaused);
  ProgressTick(host);
  EXPECT_EQ(host.speedText, L"");
  EXPECT_EQ(TotalSpeed, 0);
}

TEST_F(SchedulerTest, UnknownTotalsReadUnknownAndRowsWithoutAWorkerShowNoSpeed)
{
  for (int64_t total : {-1, 0}) {
    Fresh();
    int slot = AddTask(0, RowDownloading);
    Tasks[slot].TotalSize = total;
    Tasks[slot].DoneSize = 4096;
    ProgressTick(host);
    EXPECT_EQ(Cell(0, 0, 2), L"未知") << total;
    EXPECT_EQ(Cell(0, 0, 3), L"4.00 KB") << total;
  }

  for (const wchar_t* state : {RowPaused, RowStopped, RowFailed}) {
    Fresh();
    int slot = AddTask(0, RowDownloading);
    Tasks[slot].TotalSize = 1000;
    Tasks[slot].DoneSize = 500;
    ProgressTick(host);
    ASSERT_EQ(Cell(0, 0, 5), L"1000B/s");
    host.lists[0]->Items()->Item(0)->SubItems()->Put(7, state);
    ProgressTick(host);
    EXPECT_EQ(Cell(0, 0, 5), L"0.00K/s") << state;
    EXPECT_EQ(Cell(0, 0, 4), L"50%") << state;
    // A paused or stopped row no longer has the downloading image.
    if (state != RowFailed) {
      EXPECT_EQ(host.lists[0]->Items()->Item(0)->ImageIndex(), RowImageWaiting) << state;
    }
  }
}

TEST_F(SchedulerTest, SpeedTickCountCyclesToEight)
{
  std::vector<int> seen;
  for (int i = 0; i < 10; ++i) {
    ProgressTick(host);
    seen.push_back(SpeedTickCount);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 0, 1}));
}

TEST_F(SchedulerTest, ACompletedTaskMovesToTheTopOfTheDownloadedList)
{
  AddTask(1, RowDownloaded);
  int slot = AddTask(0, RowDownloading);
  Tasks[slot].TotalSize = 50;
  Tasks[slot].DoneSize = 50;
  ProgressTick(host);
  ASSERT_EQ(Tasks[slot].SpeedSamples.Get()->Count(), 1);
  Tasks[slot].State = StateDone;
  ProgressTick(host);
  EXPECT_EQ(Rows(0), 0);
  ASSERT_EQ(Rows(1), 2);
  EXPECT_EQ(State(1, 0), RowDownloaded);
  EXPECT_EQ(Cell(1, 0, 8), std::to_wstring(slot));
  EXPECT_EQ(Cell(1, 0, 4), L"100%");
  // At 50 bytes the size column is the one the progress showed.
  EXPECT_EQ(Cell(1, 0, 2), L"50B");
  EXPECT_EQ(Cell(1, 0, 3), L"50B");
  EXPECT_EQ(host.lists[1]->Items()->Item(0)->ImageIndex(), RowImageDownloaded);
  EXPECT_EQ(Tasks[slot].State.Get(), StateDownloaded);
  // A download started again later averages only its own samples.
  EXPECT_EQ(Tasks[slot].SpeedSamples.Get()->Count(), 0);
  ASSERT_EQ(host.log.size(), 1u);
  EXPECT_EQ(host.log[0], std::make_pair(std::wstring(L"下载成功: 片1-站"), 2));
  EXPECT_EQ(host.timerSwitches, (std::vector<bool>{false, true}));
}

TEST_F(SchedulerTest, ACompletedWaitingRowKeepsItsSizeText)
{
  int slot = AddTask(0, RowWaiting, L"http://h/a.flv", StateDone);
  Tasks[slot].TotalSize = 50;
  ProgressTick(host);
  ASSERT_EQ(Rows(1), 1);
  EXPECT_EQ(Cell(1, 0, 2), L"未知");
  EXPECT_EQ(Cell(1, 0, 3), L"未知");
}

TEST_F(SchedulerTest, FailedDeletedAndRestoredTasks)
{
  int failed = AddTask(0, RowDownloading, L"http://h/a.flv", StateFailed);
  int deleted = AddTask(0, RowWaiting, L"http://h/b.flv", StateDeleted);
  Tasks[deleted].TotalSize = 2048;
  AddTask(2, RowDeleted);
  int restored = AddTask(2, RowDeleted, L"http://h/c.flv", StateRestored);
  int gone = AddTask(1, RowDownloaded, L"http://h/d.flv", StateDeleted);
  ProgressTick(host);

  ASSERT_EQ(Rows(0), 2);
  EXPECT_EQ(Cell(0, 0, 8), std::to_wstring(failed));
  EXPECT_EQ(State(0, 0), RowFailed);
  EXPECT_EQ(host.lists[0]->Items()->Item(0)->ImageIndex(), RowImageFailed);
  // Restored rows go to the end of the downloading list, waiting.
  EXPECT_EQ(Cell(0, 1, 8), std::to_wstring(restored));
  EXPECT_EQ(State(0, 1), RowWaiting);
  EXPECT_EQ(Tasks[restored].State.Get(), StateWaiting);
  // Deleted rows go to the top of the trash.
  EXPECT_EQ(Rows(1), 0);
  ASSERT_EQ(Rows(2), 3);
  EXPECT_EQ(Cell(2, 0, 8), std::to_wstring(deleted));
  EXPECT_EQ(State(2, 0), RowDeleted);
  EXPECT_EQ(Cell(2, 0, 2), L"2.00 KB");
  EXPECT_EQ(Cell(2, 1, 8), std::to_wstring(gone));
  // The list file keeps what changed, once for the tick.
  EXPECT_EQ(host.saves, 1);
  ProgressTick(host);
  EXPECT_EQ(host.saves, 1);
}

TEST_F(SchedulerTest, APassOverThousandsOfRowsLetsMessagesInNowAndThenNotForEveryRow)
{
  // Stopped rows, numbered anew: the tick looks at every one and starts none.
  constexpr int Rows = 3000;
  form->HandleNeeded();
  for (int i = 0; i < Rows; ++i) AddTask(0, RowStopped);
  host.atOnce = 2;
  SchedulerTick(host);
  EXPECT_TRUE(host.downloads.empty());
  EXPECT_EQ(host.lists[0]->Items()->Item(Rows - 1)->Caption(), std::to_wstring(Rows));
  // Asking the queue is a round trip to the window system each time.
  EXPECT_LT(host.pumps, Rows / 10);

  // A slow pass still lets the messages in as it goes.
  Fresh();
  for (int i = 0; i < 100; ++i) AddTask(0, RowStopped);
  host.askDelayMs = 2;
  host.atOnce = 2;
  SchedulerTick(host);
  EXPECT_GE(host.pumps, 5);
}
