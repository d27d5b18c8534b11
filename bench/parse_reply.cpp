// What parse service replies cost.
//
//   parse_reply [TITLE [BLOCKS...]]
// How long the reply parser takes on replies made to cost: BLOCKS blocks
// that all carry the same title of TITLE characters (default 1; equal titles
// are what numbering pays for), parsed with no tasks in the list. Prints one
// line per size: "blocks N reply-bytes B results R ms T".
//
//   parse_reply splice TASKS FOLDER
// One parse as the program runs it: TASKS ordinary tasks and one unresolved
// task in the list (saved in FOLDER first), then the parse thread fetches
// the reply from the service named by KESTR_SERVICE_ROOT and splices it.
// Prints "tasks N fetch-s F parse-s P results R peak-MB +M list-bytes L":
// the seconds of the fetch alone, of the whole parse (fetch, splice and
// saves), the results placed, the peak memory the parse added, and the size
// of the list file after it.
//
// Not a test: it prints figures.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "engine/HttpText.h"
#include "engine/ParseReply.h"
#include "engine/TaskList.h"
#include "engine/Tasks.h"
#include "engine/Txu.h"
#include "platform/Threads.h"
#include "platform/Win.h"

// The memory counters from kernel32, as every Windows since 7 has them.
#define PSAPI_VERSION 2
#include <psapi.h>

namespace {

double PeakMB()
{
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return double(counters.PeakWorkingSetSize) / (1 << 20);
}

int64_t FileBytes(const std::wstring& path)
{
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return (int64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

int Splice(int tasks, const std::wstring& folder)
{
  SetTaskListFolder(folder);
  Rmusic task;
  task.Source = L"site";
  task.Folder = L"C:\\videos\\";
  task.UserAgent = L"Mozilla/5.0 (Windows NT 6.1) kestr";
  task.PageUrl = L"http://video.example/watch?v=0123456789";
  task.State = StateWaiting;
  task.Live = -1;
  for (int i = 0; i < tasks; ++i) {
    task.Title = L"a video title of ordinary length " + std::to_wstring(i);
    task.Url = L"http://media.example/videos/2026/12/" + std::to_wstring(i) + L".flv";
    Tasks.Append(task);
  }
  task.Title = L"page";
  task.Url = UnresolvedUrl;
  const int unresolved = Tasks.Append(task);
  if (!SaveTaskList()) {
    std::fprintf(stderr, "parse_reply: the first save failed\n");
    return 1;
  }

  std::string reply;
  double start = NowMs();
  HttpGetTextViaProxy(ParseServiceAddress(task.PageUrl.Get()), reply, "", TFetchKind::Parse);
  const double fetch = NowMs() - start;
  reply.clear();
  reply.shrink_to_fit();

  const double before = PeakMB();
  start = NowMs();
  (new Txu(unresolved))->Resume();
  while (Txu::Running() > 0) CheckSynchronize(10);
  const double parse = NowMs() - start;
  int results = 0;
  for (int s = unresolved - PlaceholderSlots; s < unresolved; ++s) results += Tasks[s].Live != 0;
  std::printf("tasks %d fetch-s %.3f parse-s %.3f results %d peak-MB +%.0f list-bytes %lld\n", tasks, fetch / 1000,
              parse / 1000, results, PeakMB() - before,
              static_cast<long long>(FileBytes(folder + L"\\" + TaskListFileName)));
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc > 1 && std::string(argv[1]) == "splice") {
    if (argc < 4) {
      std::fprintf(stderr, "usage: parse_reply splice TASKS FOLDER\n");
      return 2;
    }
    return Splice(std::atoi(argv[2]), StringToWide(argv[3]));
  }
  const int titleLength = argc > 1 ? std::atoi(argv[1]) : 1;
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {500, 1000, 2000, 20000};
  const std::string block = "<$>\r\n<N>" + std::string(titleLength, 't') + "\r\n<P>S\r\n<U>http://m/1\r\n<&>\r\n";
  for (int blocks : sizes) {
    std::string reply;
    for (int i = 0; i < blocks; ++i) reply += block;
    const double start = NowMs();
    ParseReplyToTasks(reply);
    std::printf("blocks %d reply-bytes %zu results %d ms %.1f\n", blocks, reply.size(), ParseResultCount,
                NowMs() - start);
    std::fflush(stdout);
  }
  return 0;
}
