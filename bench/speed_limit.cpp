// Runs real download workers under the speed limit, driven by the
// scheduler's and the progress tick's handlers as the main window drives
// them (every 1000 and 500 ms):
//   speed_limit FOLDER SECONDS LIMIT_BYTES_PER_SECOND URL...
// One task per address, all at once, into FOLDER (a Windows path). After
// SECONDS every task is stopped. Prints what the workers received and the
// delay the limiter ended with; the rate that counts is measured by the
// server (bench/speed-limit.sh). Not a test: it prints figures.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/Download.h"
#include "engine/Scheduler.h"
#include "engine/ServerSettings.h"
#include "engine/SpeedLimiter.h"
#include "engine/Tasks.h"
#include "platform/Application.h"
#include "platform/Threads.h"
#include "platform/Win.h"
#include "widgets/UniForms.h"
#include "widgets/UniListView.h"

namespace {

struct BenchHost : TSchedulerHost {
  TUniListView* lists[3] = {};
  int atOnce = 1;
  TUniListView* DownloadingList() override { return lists[0]; }
  TUniListView* DownloadedList() override { return lists[1]; }
  TUniListView* TrashList() override { return lists[2]; }
  int TasksAtOnce() override { return atOnce; }
  void EnableTimers(bool) override {}
  void AddLogLine(const std::wstring&, int) override {}
  void SetSpeedText(const std::wstring&) override {}
  void StartParse(int) override {}
};

void PumpFor(DWORD ms)
{
  const DWORD start = GetTickCount();
  for (DWORD elapsed; (elapsed = GetTickCount() - start) < ms;) {
    HANDLE sync = SyncEvent();
    MsgWaitForMultipleObjectsEx(1, &sync, ms - elapsed, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    Application->ProcessMessages();
  }
}

}  // namespace

int main(int argc, char** argv)
{
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  if (argc < 5) {
    std::fprintf(stderr, "usage: speed_limit FOLDER SECONDS LIMIT URL...\n");
    return 2;
  }
  const std::wstring folder = StringToWide(argv[1]) + L"\\";
  const int seconds = std::atoi(argv[2]);
  SetServerSettings(TServerSettings());
  SetDownloadHost({[](const std::wstring&, int) {}, [] { return false; }});

  BenchHost host;
  TUniForm* form = new TUniForm(nullptr);
  for (auto& list : host.lists) {
    list = new TUniListView(form);
    list->SetParent(form);
  }
  std::vector<int> slots;
  for (int i = 4; i < argc; ++i) {
    Rmusic r;
    r.Title = L"clip" + std::to_wstring(i - 3);
    r.FileName = r.Title;
    r.Folder = folder;
    r.Live = -1;
    auto tries = std::make_shared<TStringList>();
    tries->Add(argv[i]);
    r.UrlTries = tries;
    r.Url = StringToWide(argv[i]);
    const int slot = Tasks.Append(r);
    slots.push_back(slot);
    TUniListItem* row = host.lists[0]->Items()->Add();
    for (const wchar_t* cell : {L"n", L"s", L"", L"", L"", L"", L"", RowWaiting}) row->SubItems()->Add(cell);
    row->SubItems()->Add(std::to_wstring(slot));
  }
  host.atOnce = static_cast<int>(slots.size());
  SpeedLimit = std::atoll(argv[3]);

  // The two timers of the main window, each on its own period.
  const DWORD start = GetTickCount();
  DWORD nextSchedule = start, nextProgress = start;
  while (GetTickCount() - start < static_cast<DWORD>(seconds) * 1000) {
    const DWORD now = GetTickCount();
    if (static_cast<int32_t>(now - nextSchedule) >= 0) {
      SchedulerTick(host);
      nextSchedule += 1000;
    }
    if (static_cast<int32_t>(now - nextProgress) >= 0) {
      ProgressTick(host);
      nextProgress += 500;
    }
    const DWORD next = static_cast<int32_t>(nextSchedule - nextProgress) < 0 ? nextSchedule : nextProgress;
    const DWORD wait = static_cast<int32_t>(next - GetTickCount());
    PumpFor(static_cast<int32_t>(wait) > 0 ? wait : 0);
  }

  int64_t received = 0;
  for (int slot : slots) {
    received += Tasks[slot].DoneSize;
    Tasks[slot].StopFlag = -1;
  }
  const DWORD stop = GetTickCount();
  auto running = [&] {
    for (int slot : slots)
      if (Tasks[slot].ThreadExists != 0) return true;
    return false;
  };
  while (running() && GetTickCount() - stop < 20000) PumpFor(50);
  std::printf("worker received %lld bytes in %d s, delay at the end %d ms\n", static_cast<long long>(received),
              seconds, static_cast<int>(SpeedDelay));
  std::fflush(stdout);
  form->Free();
  // A worker that would not stop must not hold the figures back.
  if (running()) ExitProcess(0);
  return 0;
}
