// Makes the largest task list a run may save: adds tasks of one kind, as
// the adding roads do, until the list refuses one (or memory runs out), and
// saves it into a folder:
//   tasklist_bound FOLDER unresolved|ordinary
// prints "tasks N slots S stop WHY save MS list-bytes B". An unresolved
// task reserves 49 slots (what costs a start the most); an ordinary one
// has an address and values of common length. Not a test: it prints
// figures.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "bench/BenchClock.h"
#include "engine/TaskList.h"
#include "engine/Tasks.h"
#include "platform/Win.h"

namespace {

Rmusic MakeTask(int i, bool unresolved)
{
  const std::wstring n = std::to_wstring(i);
  Rmusic r;
  r.Title = L"视频 " + n + L" 的标题";
  r.Source = L"来源站";
  r.Id = L"id" + n;
  r.FileName = r.Id.Get() + L"-" + r.Title.Get();
  r.Folder = L"C:\\media\\";
  r.UserAgent = L"Mozilla/5.0";
  r.PageUrl = L"http://example.invalid/watch?v=" + n;
  r.State = StateStopped;
  r.Live = -1;
  const std::wstring url = unresolved ? UnresolvedUrl : L"http://127.0.0.1:9/media/" + n + L".flv";
  r.Url = url;
  r.CurrentUrl = url;
  auto tries = Rmusic::NewList(), addresses = Rmusic::NewList();
  const std::string narrow = WideToString(url);
  for (int k = 0; k < 10; ++k) tries->Add(narrow);
  addresses->Add(narrow);
  r.UrlTries = tries;
  r.UrlList = addresses;
  return r;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc < 3) {
    std::fprintf(stderr, "usage: tasklist_bound FOLDER unresolved|ordinary\n");
    return 2;
  }
  const std::wstring folder = StringToWide(argv[1]);
  const bool unresolved = std::strcmp(argv[2], "unresolved") == 0;
  SetTaskListFolder(folder);
  int tasks = 0;
  const char* stop = "refused";
  try {
    for (;; ++tasks) {
      Tasks.Append(MakeTask(tasks, unresolved));
      // Seen even when memory runs out where nothing can catch it.
      if (tasks % 100000 == 0) std::fprintf(stderr, "tasks %d\n", tasks);
    }
  } catch (const EOutOfResources&) {
  } catch (const std::bad_alloc&) {
    stop = "out-of-memory";
  }
  const double start = NowMs();
  const bool saved = SaveTaskList();
  const double save = NowMs() - start;
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  GetFileAttributesExW((folder + L"\\" + TaskListFileName).c_str(), GetFileExInfoStandard, &data);
  std::printf("tasks %d slots %d stop %s save %s list-bytes %llu\n", tasks, TaskCount(), stop,
              saved ? std::to_string(static_cast<long>(save)).c_str() : "failed",
              (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  return saved ? 0 : 1;
}
