#include "engine/Txu.h"

#include <algorithm>
#include <mutex>

#include "engine/CodePage.h"
#include "engine/HttpText.h"
#include "engine/ParseReply.h"
#include "engine/ServiceRoot.h"
#include "engine/TaskList.h"
#include "engine/TaskRows.h"
#include "engine/Tasks.h"
#include "engine/UrlCodec.h"
#include "platform/SysUtils.h"
#include "widgets/UniListView.h"

std::atomic<int32_t> ParseBusy{0};
std::atomic<int> Txu::running_{0};

namespace {

std::mutex hostLock;
TParseHost& HostValue()
{
  static TParseHost host;
  return host;
}

// The results use the reserved slots t-n-1 .. t-2; t-1 stays a placeholder.
constexpr int MaxResults = static_cast<int>(ParseResultLimit);

// Sub-item of the row state ("状态") and of the hidden slot number.
constexpr int StateSubItem = 7;
constexpr int SlotSubItem = TaskRowSlotColumn - 1;

TUniListItem* FindRow(TUniListView* list, int slot)
{
  if (!list) return nullptr;
  TUniListItems* items = list->Items();
  for (int i = 0; i < items->Count(); ++i) {
    TUniListItem* row = items->Item(i);
    if (row->SubItems()->Count() > SlotSubItem && SlotFromRowText(row->SubItems()->Get(SlotSubItem)) == slot) return row;
  }
  return nullptr;
}

}  // namespace

void SetParseHost(const TParseHost& host)
{
  std::lock_guard guard(hostLock);
  HostValue() = host;
}

std::string ParseServiceAddress(const std::wstring& pageUrl)
{
  return ServiceRoot() + "/interface/parsem-kestr2.php?url=" + UrlEncode(WideToString(Trim(pageUrl)));
}

Txu::Txu(int slot) : slot_(slot)
{
  ++running_;
  SetFreeOnTerminate(true);
  std::lock_guard guard(hostLock);
  host_ = HostValue();
}

Txu::~Txu()
{
  --running_;
}

void Txu::Execute()
{
  ParseBusy = -1;
  try {
    if (host_.enableTimers) Synchronize([this] { host_.enableTimers(false); });
    if (Tasks.IsSlot(slot_)) {
      const Rmusic& task = Tasks[slot_];
      const std::string url = ParseServiceAddress(task.PageUrl.Get());
      const std::string agent = WideToString(task.UserAgent.Get());
      std::string reply;
      TTextFetchResult fetched = TTextFailure::Failed;
      for (int attempt = 0; attempt < ParseFetchAttempts && !Terminated(); ++attempt) {
        fetched = FetchTextAnswer(url, reply, {agent, true, TFetchKind::Parse});
        // A reply that can never do (too large, media) is not asked for
        // again, nor one saying the page is not there (404, 410): asked at
        // once, the service says the same.
        if (fetched.Ok() || fetched.Settled()) break;
      }
      if (!fetched.Ok()) reply.clear();
      if (reply.find("<U>") == std::string::npos || !Splice(reply)) MarkFailed();
    }
  } catch (...) {
    // Whatever went wrong, the task stays unresolved and shows it.
    try {
      MarkFailed();
    } catch (...) {
    }
  }
  // In every case the scheduler and the ticks run again.
  try {
    if (host_.enableTimers) Synchronize([this] { host_.enableTimers(true); });
  } catch (...) {
  }
  ParseBusy = 0;
}

// Places the parse results before the task and retires it. False (nothing
// changed) when the reply held no complete block, the reserved slots are
// not there to take the results, or the list has no room for them (told in
// the message log).
bool Txu::Splice(const std::string& reply)
{
  const int t = slot_;
  Rmusic& task = Tasks[t];
  if (task.Url.Get() != UnresolvedUrl || task.Live == 0) return false;

  ParseReplyToTasks(reply);
  // A reply beyond the reserve keeps its first results: nothing is ever
  // written outside the slots reserved for this task.
  const int n = std::min(ParseResultCount, MaxResults);
  if (n == 0) return false;
  for (int k = 0; k < n; ++k) {
    const int s = t - n + k - 1;
    if (!Tasks.IsSlot(s) || Tasks[s].Url.Get() != PlaceholderUrl || Tasks[s].Live != 0) return false;
  }

  // The results as they will stand in their slots. They join the list
  // all at once, and only when it has room for them while it still holds
  // the task; else the task stays as it is.
  std::vector<Rmusic> results(ParseResults.begin(), ParseResults.begin() + n);
  size_t bytes = 0;
  for (int k = 0; k < n; ++k) {
    Rmusic& r = results[k];
    r.TagR = task.TagR;
    r.NoResume = task.NoResume;
    r.TagB = task.TagB;
    r.TagI = task.TagI;
    r.Folder = task.Folder;
    r.Index = t - n + k - 1;
    bytes += ListedTaskBytes(r);
    // Live only once the whole record is in its slot.
    r.Live = 0;
  }
  // The results join the list and take the task's row in one call to the
  // main thread, where the user's commands run: a task moved to the trash
  // while its page was parsed stays the one task, on its way there.
  bool spliced = false;
  Synchronize([&] {
    if (task.State.Get() == StateDeleted) return;
    try {
      Tasks.Grow(bytes, [&] {
        for (int k = 0; k < n; ++k) {
          Rmusic& slot = Tasks[t - n + k - 1];
          slot = results[k];
          slot.Live = -1;
        }
      });
    } catch (const ETaskListFull&) {
      if (host_.addLogLine) host_.addLogLine(TaskListFullText(task.Title.Get()), 1);
      return;
    }
    spliced = true;
    task.Live = 0;
    // The results' rows in reply order where the task's row stood.
    TUniListItem* row = FindRow(host_.downloading, t);
    if (!row) return;
    for (int k = 0; k < n; ++k) InsertTaskRow(host_.downloading, t - n + k - 1, row->Index());
    row->Delete();
  });
  if (!spliced) return false;
  // One save for the whole reply: the list file goes from the unresolved
  // task to its results in one step, and a long list is written once, not
  // once a result.
  SaveTaskList();
  return true;
}

void Txu::MarkFailed()
{
  Synchronize([&] {
    // A task on its way to the trash shows nothing more.
    if (Tasks.IsSlot(slot_) && Tasks[slot_].State.Get() == StateDeleted) return;
    if (TUniListItem* row = FindRow(host_.downloading, slot_)) {
      row->SubItems()->Put(StateSubItem, RowFailed);
      row->SetImageIndex(RowImageFailed);
    }
  });
}
