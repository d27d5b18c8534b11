// The speed limit shared by all download workers: one delay, tuned by
// whichever worker gets to it, against the total speed the progress tick
// measures (Scheduler.h).
#pragma once

#include <atomic>
#include <cstdint>

// The speed limit in bytes per second shared by all workers; none when not
// positive.
extern std::atomic<int64_t> SpeedLimit;
// The pause in milliseconds every worker makes per received chunk while a
// limit is set; tuned by whichever worker gets to it (100 at start).
extern std::atomic<int32_t> SpeedDelay;

// One step of the shared speed limiter, as a worker makes it for each chunk:
// at a tick count of 0 the delay moves 10 ms towards the limit (7000 bytes a
// second of dead band on each side, never below 0) and the tick count
// becomes 5. Returns the milliseconds to sleep (0: none).
int32_t SpeedLimiterStep();
