// Fills the task list to its bound, as a run that kept adding tasks would.
#pragma once

#include <vector>

#include "engine/Tasks.h"

namespace kestr::test {

// Appends tasks until the list refuses one: unresolved tasks first (each
// reserves 49 slots: what costs the next start the most), then the smallest
// a task with an address can be, so that no task of a real add fits
// afterwards. Gives the slots of the unresolved ones.
inline std::vector<int> FillTaskList()
{
  std::vector<int> unresolved;
  for (const bool parse : {true, false}) {
    Rmusic task;
    task.Url = parse ? UnresolvedUrl : L"h";
    task.Live = -1;
    try {
      for (;;) {
        const int slot = Tasks.Append(task);
        if (parse) unresolved.push_back(slot);
      }
    } catch (const EOutOfResources&) {
    }
  }
  return unresolved;
}

}  // namespace kestr::test
