#include "engine/Scheduler.h"

#include <cstdlib>

#include "engine/ByteSize.h"
#include "engine/CodePage.h"
#include "engine/Download.h"
#include "engine/TaskList.h"
#include "engine/TaskRows.h"
#include "engine/Tasks.h"
#include "platform/Application.h"
#include "platform/SysUtils.h"
#include "widgets/UniListView.h"

std::atomic<int64_t> TotalSpeed{0};
std::atomic<int32_t> SpeedTickCount{0};
std::atomic<int32_t> DownloadStarted{0};

void TSchedulerHost::StartParse(int slot)
{
  auto* parse = new Txu(slot);
  try {
    parse->Resume();
  } catch (...) {
    parse->Free();
    throw;
  }
}

void TSchedulerHost::StartDownload(int slot)
{
  StartDownloadWorker(slot);
}

void TSchedulerHost::ProcessMessages()
{
  Application->ProcessMessages();
}

void TSchedulerHost::SaveTasks()
{
  SaveTaskList();
}

namespace {

// Sub-item positions of a task row (the caption is column 0).
enum {
  SubName = 0,
  SubSource = 1,
  SubSize = 2,
  SubDone = 3,
  SubPercent = 4,
  SubSpeed = 5,
  SubAddress = 6,
  SubState = 7,
  SubSlot = 8,
  SubCount = 9
};

constexpr unsigned CP936 = 936;
constexpr int MaxSamples = 10;
// The speed column of a row that receives nothing.
constexpr wchar_t NoSpeed[] = L"0.00K/s";
// The state column of a running task whose request has long had no answer.
// The state word stays first: every reader of the column still sees a
// running task.
const std::wstring RowDownloadingNoAnswer = std::wstring(RowDownloading) + L" (无响应)";

// The task of a row, or null when its hidden column names no slot.
Rmusic* TaskOfRow(TUniListItem* row)
{
  int slot = SlotFromRowText(RowCell(row, SubSlot));
  return slot < 0 ? nullptr : &Tasks[slot];
}

// The row at index, or null when handlers that ran meanwhile shortened the
// list.
TUniListItem* RowAt(TUniListView* list, int index)
{
  TUniListItems* items = list->Items();
  return index >= 0 && index < items->Count() ? items->Item(index) : nullptr;
}

std::wstring Wide(const std::string& narrow)
{
  return AnsiToWideCP(narrow, CP936);
}

// The "名称-来源" text of a row.
std::wstring RowLabel(TUniListItem* row)
{
  return RowCell(row, SubName) + L"-" + RowCell(row, SubSource);
}

// Copies the caption and the nine sub-items of a row into a new row of
// `target` at `position`.
TUniListItem* CopyRow(TUniListItem* row, TUniListView* target, int position, int image)
{
  TUniListItem* copy = target->Items()->Insert(position);
  copy->SetCaption(row->Caption());
  for (int i = 0; i < SubCount; ++i) copy->SubItems()->Add(RowCell(row, i));
  copy->SetImageIndex(image);
  return copy;
}

void ProcessMessages(TSchedulerHost& host, int times)
{
  for (int i = 0; i < times; ++i) host.ProcessMessages();
}

void ClearSamples(Rmusic& task)
{
  if (auto samples = task.SpeedSamples.Get()) samples->Clear();
}

// Removes the row at index (when it is still the same row).
void DeleteRow(TUniListView* list, int index, TUniListItem* row)
{
  if (RowAt(list, index) == row) list->Items()->Delete(index);
}

// Lets the window's messages in during a pass over the rows, at most once
// every few milliseconds: each look at the message queue is a round trip to
// the window system, and a list may hold ten thousand rows.
class MessagePace {
public:
  explicit MessagePace(TSchedulerHost& host) : host_(host), last_(GetTickCount()) {}
  void Row()
  {
    if (GetTickCount() - last_ < Interval) return;
    host_.ProcessMessages();
    last_ = GetTickCount();
  }

private:
  static constexpr DWORD Interval = 15;
  TSchedulerHost& host_;
  DWORD last_;
};

// --- The scheduler's steps

// Numbers the rows and counts the running ones ("解析中" counts as full).
int CountAndNumber(TSchedulerHost& host)
{
  TUniListView* list = host.DownloadingList();
  int running = 0;
  MessagePace pace(host);
  for (int i = 0; TUniListItem* row = RowAt(list, i); ++i) {
    std::wstring state = RowState(row);
    if (state == RowDownloading)
      ++running;
    else if (state == RowParsing)
      running = 5;
    std::wstring number = IntToStrW(i + 1);
    if (row->Caption() != number) {
      row->SetCaption(number);
      pace.Row();
    }
  }
  host.ProcessMessages();
  TUniListView* done = host.DownloadedList();
  for (int i = 0; TUniListItem* row = RowAt(done, i); ++i) row->SetCaption(IntToStrW(i + 1));
  host.ProcessMessages();
  return running;
}

// A task on its way to the trash is not started: its row waits only for
// the progress tick.
bool Startable(const Rmusic& task, const std::wstring& rowState)
{
  const std::wstring state = task.State.Get();
  return rowState == RowWaiting && task.RestartBlocked == 0 && state != StateDone && state != StateDeleted;
}

}  // namespace

void SchedulerTick(TSchedulerHost& host)
{
  if (ParseBusy != 0) return;
  int running = CountAndNumber(host);
  TUniListView* list = host.DownloadingList();
  if (host.TasksAtOnce() > running && running < 5) {
    MessagePace pace(host);
    for (int i = 0; host.TasksAtOnce() > running; ++i) {
      TUniListItem* row = RowAt(list, i);
      if (!row) break;
      std::wstring state = RowState(row);
      if (state == RowParsing) {
        running = 10;
      } else if (state == RowDownloading) {
        // Counted once already, by the counting pass.
      } else if (Rmusic* task = TaskOfRow(row)) {
        int slot = SlotFromRowText(RowCell(row, SubSlot));
        if (task->Url.Get() == UnresolvedUrl) {
          if (running < 5 && Startable(*task, state) && ParseBusy == 0) {
            host.EnableTimers(false);
            SetRowCell(row, SubState, RowParsing);
            row->SetImageIndex(RowImageWaiting);
            host.StartParse(slot);
            host.ProcessMessages();
            return;
          }
        } else if (running < 5 && Startable(*task, state) && task->ThreadExists == 0) {
          // A task whose previous worker has not ended yet (a tool that
          // lingers, say) waits; the rows below it may start.
          task->RtmpStop = 0;
          std::wstring label = RowLabel(row);
          host.StartDownload(slot);
          task->WorkFlag = 0;
          DownloadStarted = -1;
          SetRowCell(row, SubState, RowDownloading);
          row->SetImageIndex(RowImageWaiting);
          host.AddLogLine(L"开始下载: " + label, -1);
          host.ProcessMessages();
          ++running;
        }
      }
      pace.Row();
    }
  }
  host.ProcessMessages();
}

int64_t AddSpeedSample(TStringList& samples, int64_t sample)
{
  while (samples.Count() >= MaxSamples) samples.Delete(0);
  samples.Add(IntToStr(sample));
  int64_t sum = 0;
  for (int i = 0; i < samples.Count(); ++i) sum += std::strtoll(Trim(samples[i]).c_str(), nullptr, 10);
  // Two ticks a second.
  return sum / samples.Count() * 2;
}

namespace {

// Whether the task's worker has waited long for the answer to its request.
bool AnswerLongAwaited(const Rmusic& task)
{
  const int64_t since = task.AnswerAwaitedSince;
  return since != 0 && static_cast<int64_t>(GetTickCount64()) - since >= DownloadTimings.noAnswerNoteMs;
}

// Shows a downloading row's progress; true when the row learnt a size it
// did not show.
bool ShowProgress(TSchedulerHost& host, TUniListItem* row, Rmusic& task, int64_t& totalSpeed)
{
  int64_t total = task.TotalSize;
  int64_t done = task.DoneSize;
  const std::wstring size = total > 0 ? Wide(FormatByteSize(total)) : std::wstring(L"未知");
  const bool learnt = total > 0 && RowCell(row, SubSize) != size;
  SetRowCell(row, SubSize, size);
  if (done > 0) SetRowCell(row, SubDone, Wide(FormatByteSize(done)));
  if (total > 0) {
    int64_t percent = done * 100 / total;
    if (percent != 0) SetRowCell(row, SubPercent, IntToStrW(percent) + L"%");
  }
  int64_t speed = 0;
  if (auto samples = task.SpeedSamples.Get()) speed = AddSpeedSample(*samples, done - task.LastDoneSize);
  task.LastDoneSize = done;
  // A task that went back (a new address started from the beginning) takes
  // nothing from the others' share of the total.
  if (speed > 0) totalSpeed += speed;
  SetRowCell(row, SubSpeed, speed <= 0 ? std::wstring(NoSpeed) : Wide(FormatByteSize(speed)) + L"/s");
  SetRowCell(row, SubAddress, task.CurrentUrl.Get());
  const std::wstring state = AnswerLongAwaited(task) ? RowDownloadingNoAnswer : std::wstring(RowDownloading);
  if (RowCell(row, SubState) != state) SetRowCell(row, SubState, state);
  row->SetImageIndex(RowImageDownloading);
  host.ProcessMessages();
  return learnt;
}

// Each of the moves gives whether it moved a row.
bool MoveDownloadedToTrash(TSchedulerHost& host)
{
  bool moved = false;
  TUniListView* list = host.DownloadedList();
  for (int i = list->Items()->Count() - 1; i >= 0; --i) {
    TUniListItem* row = RowAt(list, i);
    if (!row) continue;
    Rmusic* task = TaskOfRow(row);
    if (!task || task->State.Get() != StateDeleted) continue;
    host.EnableTimers(false);
    CopyRow(row, host.TrashList(), 0, RowImageWaiting);
    ProcessMessages(host, 2);
    ClearSamples(*task);
    host.ProcessMessages();
    DeleteRow(list, i, row);
    host.EnableTimers(true);
    moved = true;
  }
  return moved;
}

bool RestoreFromTrash(TSchedulerHost& host)
{
  bool moved = false;
  TUniListView* trash = host.TrashList();
  for (int i = trash->Items()->Count() - 1; i >= 0; --i) {
    TUniListItem* row = RowAt(trash, i);
    if (!row) continue;
    Rmusic* task = TaskOfRow(row);
    if (!task || task->State.Get() != StateRestored) continue;
    host.EnableTimers(false);
    TUniListItem* copy = host.DownloadingList()->Items()->Add();
    copy->SetCaption(row->Caption());
    for (int c = SubName; c <= SubAddress; ++c) copy->SubItems()->Add(RowCell(row, c));
    copy->SubItems()->Add(RowWaiting);
    copy->SubItems()->Add(RowCell(row, SubSlot));
    copy->SetImageIndex(RowImageWaiting);
    task->State = StateWaiting;
    ProcessMessages(host, 3);
    DeleteRow(trash, i, row);
    host.ProcessMessages();
    host.EnableTimers(true);
    moved = true;
  }
  return moved;
}

void Complete(TSchedulerHost& host, TUniListView* list, int index, TUniListItem* row, Rmusic& task)
{
  host.EnableTimers(false);
  host.ProcessMessages();
  row = RowAt(list, index) == row ? row : nullptr;
  if (row) {
    SetRowCell(row, SubState, RowDownloaded);
    SetRowCell(row, SubPercent, L"100%");
    int64_t total = task.TotalSize;
    if (total > 100) SetRowCell(row, SubSize, Wide(FormatByteSize(total)));
    SetRowCell(row, SubDone, RowCell(row, SubSize));
    SetRowCell(row, SubSpeed, NoSpeed);
    row->SetImageIndex(RowImageDownloaded);
    task.State = StateDownloaded;
    host.AddLogLine(L"下载成功: " + RowLabel(row), 2);
    // At the top, where every row arriving there goes, and in view: also
    // when the list was scrolled down.
    CopyRow(row, host.DownloadedList(), 0, RowImageDownloaded)->MakeVisible(false);
    ProcessMessages(host, 2);
    ClearSamples(task);
    host.ProcessMessages();
    DeleteRow(list, index, row);
  }
  host.EnableTimers(true);
}

void MoveToTrash(TSchedulerHost& host, TUniListView* list, int index, TUniListItem* row, Rmusic& task)
{
  host.EnableTimers(false);
  SetRowCell(row, SubState, RowDeleted);
  int64_t total = task.TotalSize;
  if (total > 100) SetRowCell(row, SubSize, Wide(FormatByteSize(total)));
  SetRowCell(row, SubSpeed, NoSpeed);
  CopyRow(row, host.TrashList(), 0, RowImageWaiting);
  ProcessMessages(host, 2);
  ClearSamples(task);
  host.ProcessMessages();
  DeleteRow(list, index, row);
  host.EnableTimers(true);
}

}  // namespace

void ProgressTick(TSchedulerHost& host)
{
  // The tick lets messages in while it moves rows, and a move takes its
  // row by position: a tick that fell due meanwhile waits for the next
  // interval instead of moving rows under this one.
  static bool ticking = false;
  if (ticking) return;
  ticking = true;
  struct Done {
    ~Done() { ticking = false; }
  } done;
  // The workers read the total while this runs: they see the last whole
  // sum until this one is whole.
  int64_t total = 0;
  int32_t tick = SpeedTickCount;
  SpeedTickCount = tick >= 8 ? 0 : tick + 1;

  // Whether a task's state changed or its download learnt its size: the
  // list file then keeps it at once, so that it survives a kill.
  bool changed = MoveDownloadedToTrash(host);
  changed = RestoreFromTrash(host) || changed;

  TUniListView* list = host.DownloadingList();
  for (int i = list->Items()->Count() - 1; i >= 0; --i) {
    TUniListItem* row = RowAt(list, i);
    if (!row) continue;
    Rmusic* task = TaskOfRow(row);
    if (!task) continue;
    std::wstring rowState = RowState(row);
    if (rowState == RowDownloading) {
      changed = ShowProgress(host, row, *task, total) || changed;
      // Handlers that ran may have taken the row away.
      if (RowAt(list, i) != row) continue;
    }
    std::wstring state = task->State;
    if (state == StateFailed) {
      changed = changed || RowState(row) != RowFailed;
      SetRowCell(row, SubState, RowFailed);
      row->SetImageIndex(RowImageFailed);
    }
    rowState = RowState(row);
    if (rowState == RowPaused || rowState == RowStopped) row->SetImageIndex(RowImageWaiting);
    // No worker runs for the row: it reads as a row that never ran.
    if (rowState != RowDownloading && RowCell(row, SubSpeed) != NoSpeed) SetRowCell(row, SubSpeed, NoSpeed);
    if (state == StateDone && rowState != RowDownloaded) {
      Complete(host, list, i, row, *task);
      changed = true;
    } else if (state == StateDeleted) {
      MoveToTrash(host, list, i, row, *task);
      changed = true;
    }
  }
  if (changed) host.SaveTasks();

  TotalSpeed = total;
  host.SetSpeedText(total <= 0 ? std::wstring() : Wide("瞬间速度: " + FormatByteSize(total) + "/s   "));
  host.ProcessMessages();
}
