#include "engine/SpeedLimiter.h"

#include <algorithm>

#include "engine/Scheduler.h"

std::atomic<int64_t> SpeedLimit{0};
std::atomic<int32_t> SpeedDelay{100};

int32_t SpeedLimiterStep()
{
  int64_t limit = SpeedLimit;
  if (limit <= 0) return 0;
  int64_t total = TotalSpeed;
  // One adjustment per wrap of the progress tick's counter, by whichever
  // worker gets there first.
  int32_t zero = 0;
  if (SpeedTickCount.compare_exchange_strong(zero, 5)) {
    if (limit + 7000 < total) {
      SpeedDelay += 10;
    } else if (total + 7000 < limit) {
      int32_t delay = SpeedDelay;
      while (!SpeedDelay.compare_exchange_weak(delay, std::max(0, delay - 10))) {
      }
    }
  }
  int32_t delay = SpeedDelay;
  return delay > 0 && total > 0 ? delay : 0;
}
