// Loads the task list of a folder and saves it again, as start-up and the
// close do, and prints how long each took (the best of three saves):
//   tasklist_save FOLDER
// prints "load MS save MS tasks N". Not a test: it prints figures.
#include <cstdio>
#include <string>

#include "engine/TaskList.h"
#include "engine/Tasks.h"
#include "platform/Win.h"

namespace {

double Now()
{
  LARGE_INTEGER frequency, t;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&t);
  return double(t.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc < 2) {
    std::fprintf(stderr, "usage: tasklist_save FOLDER\n");
    return 2;
  }
  SetTaskListFolder(StringToWide(argv[1]));
  double start = Now();
  LoadTaskListFiles();
  const double load = Now() - start;
  double save = 1e30;
  for (int i = 0; i < 3; ++i) {
    start = Now();
    if (!SaveTaskList()) {
      std::fprintf(stderr, "tasklist_save: the save failed\n");
      return 1;
    }
    save = std::min(save, Now() - start);
  }
  std::printf("load %.0f save %.0f tasks %d\n", load, save, TaskCount());
  return 0;
}
