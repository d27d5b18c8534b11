// The two timer handlers of the main window that drive every task: the
// scheduler (every second) numbers the rows and starts the parse thread or
// download workers up to the number of tasks at once; the progress tick
// (twice a second) shows sizes, percentages and speeds of running downloads,
// sums the total speed the workers' speed limiter reads, moves rows between
// the downloading, downloaded and trash lists by the record states, and
// saves the list when a task's state changed or a download learnt its size.
//
// Both run on the main thread. What they need of the main window comes
// through TSchedulerHost, so that the engine does not depend on the window.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "engine/Txu.h"  // ParseBusy: the scheduler starts nothing while it is set

class TUniListView;
class TUniListItem;

// Sum of the speeds of all downloading rows at the last progress tick, in
// bytes per second (read by the workers' speed limiter).
extern std::atomic<int64_t> TotalSpeed;
// Counter of the progress tick, cycling 0 .. 8; the speed limiter adjusts
// its delay only when it reads 0, and then sets it to 5.
extern std::atomic<int32_t> SpeedTickCount;
// -1 once the scheduler has started a worker (the automatic shutdown waits
// for it).
extern std::atomic<int32_t> DownloadStarted;

// What the scheduler and the progress tick use of the main window.
class TSchedulerHost {
public:
  virtual ~TSchedulerHost() = default;
  virtual TUniListView* DownloadingList() = 0;
  virtual TUniListView* DownloadedList() = 0;
  virtual TUniListView* TrashList() = 0;
  // The number of tasks at once (1 to 5).
  virtual int TasksAtOnce() = 0;
  // Switches the scheduler's and the automatic-shutdown check's timers.
  virtual void EnableTimers(bool enabled) = 0;
  // A line of the message log: the current time, the text, an image
  // (-1: none).
  virtual void AddLogLine(const std::wstring& text, int image) = 0;
  // The status bar's speed panel.
  virtual void SetSpeedText(const std::wstring& text) = 0;
  // Starts the parse thread for an unresolved task (the default: a Txu).
  virtual void StartParse(int slot);
  // Starts a download worker for a task. The default makes a TDownload
  // from the task's fields and starts it.
  virtual void StartDownload(int slot);
  // Lets the main thread's other handlers run.
  virtual void ProcessMessages();
  // Keeps the tasks in the list file (the default: SaveTaskList).
  virtual void SaveTasks();
};

// The scheduler's tick.
void SchedulerTick(TSchedulerHost& host);
// The progress tick.
void ProgressTick(TSchedulerHost& host);

// The speed of one downloading task in bytes per second from its samples
// (bytes per half-second tick, oldest first), after adding `sample`; keeps
// at most 10.
class TStringList;
int64_t AddSpeedSample(TStringList& samples, int64_t sample);
