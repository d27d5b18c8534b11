// Downloads one address with a real download worker, started by the
// scheduler's handler as the main window starts it, with no speed limit:
//   worker_download FOLDER URL
// The task is "clip" in FOLDER (a Windows path); the worker names the file
// by its first bytes. Prints "worker BYTES bytes SECONDS s" from the
// scheduler's start of the worker to the worker's end. Not a test: it
// prints figures (bench/http-download.sh times the whole process).
#include <cstdio>
#include <memory>
#include <string>

#include "bench/BenchClock.h"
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
  TUniListView* DownloadingList() override { return lists[0]; }
  TUniListView* DownloadedList() override { return lists[1]; }
  TUniListView* TrashList() override { return lists[2]; }
  int TasksAtOnce() override { return 1; }
  void EnableTimers(bool) override {}
  void AddLogLine(const std::wstring& text, int) override { std::fprintf(stderr, "%s\n", WideToString(text).c_str()); }
  void SetSpeedText(const std::wstring&) override {}
  void StartParse(int) override {}
};

}  // namespace

int main(int argc, char** argv)
{
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  if (argc < 3) {
    std::fprintf(stderr, "usage: worker_download FOLDER URL\n");
    return 2;
  }
  SetServerSettings(TServerSettings());
  // What the worker would log goes to the error output.
  SetDownloadHost({[](const std::wstring& text, int) { std::fprintf(stderr, "%s\n", WideToString(text).c_str()); },
                   [] { return false; }});
  BenchHost host;
  TUniForm* form = new TUniForm(nullptr);
  for (auto& list : host.lists) {
    list = new TUniListView(form);
    list->SetParent(form);
  }
  Rmusic r;
  r.Title = L"clip";
  r.FileName = r.Title;
  r.Folder = StringToWide(argv[1]) + L"\\";
  r.Live = -1;
  auto tries = std::make_shared<TStringList>();
  tries->Add(argv[2]);
  r.UrlTries = tries;
  r.Url = StringToWide(argv[2]);
  const int slot = Tasks.Append(r);
  TUniListItem* row = host.lists[0]->Items()->Add();
  for (const wchar_t* cell : {L"n", L"s", L"", L"", L"", L"", L"", RowWaiting}) row->SubItems()->Add(cell);
  row->SubItems()->Add(std::to_wstring(slot));
  SpeedLimit = 0;
  CacheSizeMB = 2;  // the cache box's own value

  const double start = NowMs();
  SchedulerTick(host);
  if (Tasks[slot].ThreadExists == 0) {
    std::fprintf(stderr, "worker_download: the scheduler started no worker\n");
    return 1;
  }
  // The worker reports through synchronised calls: the main thread serves
  // them until the worker has ended.
  while (Tasks[slot].ThreadExists != 0) {
    HANDLE sync = SyncEvent();
    MsgWaitForMultipleObjectsEx(1, &sync, 5, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    Application->ProcessMessages();
  }
  const double seconds = (NowMs() - start) / 1000.0;
  std::printf("worker %lld bytes %.3f s\n", static_cast<long long>(Tasks[slot].DoneSize), seconds);
  std::fflush(stdout);
  form->Free();
  return 0;
}
