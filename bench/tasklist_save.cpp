// Loads the task list of a folder and saves it again, as start-up and the
// close do, and prints how long each took (the best of three saves), the
// tasks and slots loaded, the peak memory of the process, the size of the
// list file after the save and whether a list file was set aside as damaged:
//   tasklist_save FOLDER
// prints "load MS save MS tasks N slots S peak-MB M list-bytes B damaged D",
// with "save failed" when a save fails (and then the exit code 1). Not a
// test: it prints figures.
#include <algorithm>
#include <cstdio>
#include <string>

#include "bench/BenchClock.h"
#include "engine/TaskList.h"
#include "engine/Tasks.h"
#include "platform/Win.h"

// The memory counters from kernel32, as every Windows since 7 has them.
#define PSAPI_VERSION 2
#include <psapi.h>

int main(int argc, char** argv)
{
  if (argc < 2) {
    std::fprintf(stderr, "usage: tasklist_save FOLDER\n");
    return 2;
  }
  const std::wstring folder = StringToWide(argv[1]);
  SetTaskListFolder(folder);
  double start = NowMs();
  const bool damaged = LoadTaskListFiles().Damaged();
  const double load = NowMs() - start;
  double save = 1e30;
  bool saved = true;
  for (int i = 0; i < 3 && saved; ++i) {
    start = NowMs();
    saved = SaveTaskList();
    save = std::min(save, NowMs() - start);
  }
  int tasks = 0;
  for (int i = 0; i < TaskCount(); ++i) tasks += Tasks[i].Live != 0;
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  GetFileAttributesExW((folder + L"\\" + TaskListFileName).c_str(), GetFileExInfoStandard, &data);
  const std::string saveText = saved ? std::to_string(static_cast<long>(save)) : std::string("failed");
  std::printf("load %.0f save %s tasks %d slots %d peak-MB %.0f list-bytes %llu damaged %d\n", load, saveText.c_str(),
              tasks, TaskCount(), double(counters.PeakWorkingSetSize) / (1 << 20),
              (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow, damaged ? 1 : 0);
  return saved ? 0 : 1;
}
