// The speed limit shared by all download workers: one delay, tuned by
// whichever worker gets to it, against the total speed the progress tick
// measures (Scheduler.h), and one timeline on which every worker books the
// time its received bytes take at the limit.
#pragma once

#include <atomic>
#include <cstdint>

// The speed limit in bytes per second shared by all workers; none when not
// positive.
extern std::atomic<int64_t> SpeedLimit;
// The pause in milliseconds a worker makes for each tenth of a second's
// worth of bytes at the limit (100: exactly the limit); tuned by whichever
// worker gets to it (100 at start).
extern std::atomic<int32_t> SpeedDelay;
// Where the workers' booked time ends, in microseconds of the clock they
// pass to SpeedLimiterStep.
extern std::atomic<int64_t> SpeedPaceEnd;

// The most body bytes a worker reads at a time: a tenth of a second's worth
// at the limit (at least 4096) while one is set, so that the pause after
// each read stays short; `block`, the client's whole block, otherwise.
int SpeedLimitedReadSize(int block);

// One step of the shared speed limiter, as a worker makes it for each chunk
// of `bytes` received at `nowUs` (a steady clock in microseconds):
// at a tick count of 0 the delay moves 10 ms towards the limit (7000 bytes a
// second of dead band on each side, from 50 to 200 ms) and the tick count
// becomes 5. The chunk's time at the limit, scaled by the delay, is booked
// after what the workers booked before. Returns the milliseconds to sleep
// until the booking ends (0: none).
int32_t SpeedLimiterStep(int64_t bytes, int64_t nowUs);
