#include "engine/SpeedLimiter.h"

#include <algorithm>

#include "engine/Scheduler.h"

std::atomic<int64_t> SpeedLimit{0};
std::atomic<int32_t> SpeedDelay{100};
std::atomic<int64_t> SpeedPaceEnd{0};

namespace {

// A booking that ended longer ago than this is not continued: the workers
// were idle, and idle time gives no credit.
constexpr int64_t IdleGapUs = 100'000;

// The delay stays within half and twice the exact pace. Beyond that it only
// winds up: a source slower than the limit would take it to 0 in twenty
// seconds, and nothing would be paced for as long once the source sped up.
constexpr int32_t MinDelay = 50;
constexpr int32_t MaxDelay = 200;

void TuneDelay(int64_t limit)
{
  int64_t total = TotalSpeed;
  // One adjustment per wrap of the progress tick's counter, by whichever
  // worker gets there first.
  int32_t zero = 0;
  if (!SpeedTickCount.compare_exchange_strong(zero, 5)) return;
  int32_t step = 0;
  if (limit + 7000 < total) {
    step = 10;
  } else if (total + 7000 < limit) {
    step = -10;
  }
  if (step == 0) return;
  int32_t delay = SpeedDelay;
  while (!SpeedDelay.compare_exchange_weak(delay, std::clamp(delay + step, MinDelay, MaxDelay))) {
  }
}

}  // namespace

int SpeedLimitedReadSize(int block)
{
  int64_t limit = SpeedLimit;
  if (limit <= 0) return block;
  return static_cast<int>(std::clamp<int64_t>(limit / 10, std::min(4096, block), block));
}

int32_t SpeedLimiterStep(int64_t bytes, int64_t nowUs)
{
  int64_t limit = SpeedLimit;
  if (limit <= 0) return 0;
  TuneDelay(limit);
  int64_t delay = SpeedDelay;
  if (delay <= 0 || bytes <= 0) return 0;
  // The delay is the pause per tenth of a second's worth at the limit, so
  // chunks of any size are paced alike, and all workers share one limit by
  // booking one after another.
  const int64_t cost = bytes * delay * 10'000 / limit;
  int64_t end = SpeedPaceEnd;
  int64_t booked;
  do {
    const int64_t start = end + IdleGapUs < nowUs ? nowUs : end;
    booked = start + cost;
  } while (!SpeedPaceEnd.compare_exchange_weak(end, booked));
  const int64_t waitUs = booked - nowUs;
  return waitUs <= 0 ? 0 : static_cast<int32_t>(std::min<int64_t>((waitUs + 500) / 1000, INT32_MAX));
}
