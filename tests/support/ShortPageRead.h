// Shortens the whole page read's time for one test.
#pragma once

#include "engine/DirizazPage.h"

namespace kestr::test {

struct ShortPageRead {
  explicit ShortPageRead(int ms) { PageReadTimeLimitMs = ms; }
  ~ShortPageRead() { PageReadTimeLimitMs = saved; }
  ShortPageRead(const ShortPageRead&) = delete;
  ShortPageRead& operator=(const ShortPageRead&) = delete;
  int saved = PageReadTimeLimitMs;
};

}  // namespace kestr::test
