// Loads the task list of a folder and saves it again, as start-up and the
// close do, and prints how long each took (the best of three saves):
//   tasklist_save FOLDER
// prints "load MS save MS tasks N". Not a test: it prints figures.
#include <cstdio>
#include <string>

#include "bench/BenchClock.h"
#include "engine/TaskList.h"
#include "engine/Tasks.h"
#include "platform/Win.h"

int main(int argc, char** argv)
{
  if (argc < 2) {
    std::fprintf(stderr, "usage: tasklist_save FOLDER\n");
    return 2;
  }
  SetTaskListFolder(StringToWide(argv[1]));
  double start = NowMs();
  LoadTaskListFiles();
  const double load = NowMs() - start;
  double save = 1e30;
  for (int i = 0; i < 3; ++i) {
    start = NowMs();
    if (!SaveTaskList()) {
      std::fprintf(stderr, "tasklist_save: the save failed\n");
      return 1;
    }
    save = std::min(save, NowMs() - start);
  }
  std::printf("load %.0f save %.0f tasks %d\n", load, save, TaskCount());
  return 0;
}
