// Small generated inputs for the skin reader tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/Streams.h"

namespace skintest {

// A 24-bit bitmap file of w x h pixels; seed varies the picture, noise makes
// it hard to compress.
inline std::string MakeBmp(int w, int h, uint32_t seed, bool noise = false)
{
  const int stride = (w * 3 + 3) & ~3;
  const uint32_t pixels = uint32_t(stride) * uint32_t(h);
  std::string f;
  auto u16 = [&](uint32_t v) { f += char(v & 0xFF), f += char((v >> 8) & 0xFF); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  f += "BM";
  u32(54 + pixels), u32(0), u32(54);
  u32(40), u32(uint32_t(w)), u32(uint32_t(h)), u16(1), u16(24), u32(0), u32(pixels), u32(2835), u32(2835), u32(0),
      u32(0);
  uint32_t state = seed * 2654435761u + 1;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (noise) {
        for (int c = 0; c < 3; ++c) {
          state = state * 1664525u + 1013904223u;
          f += char(state >> 24);
        }
      } else {
        // Flat tiles of a few colours, as skin pictures mostly are.
        uint32_t c = (uint32_t(x / 8) + uint32_t(y / 8) * 3 + seed) % 5;
        f += char(c * 50), f += char(255 - c * 40), f += char(c * 20 + seed);
      }
    }
    f.append(size_t(stride - w * 3), '\0');
  }
  return f;
}

inline std::string StreamBytes(TMemoryStream& s)
{
  return std::string(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

inline void SetBytes(TMemoryStream& s, std::string_view bytes)
{
  s.Clear();
  s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  s.SetPosition(0);
}

// Equal bytes; on a difference says where, without dumping large data.
inline testing::AssertionResult SameBytes(std::string_view actual, std::string_view expected)
{
  if (actual == expected) return testing::AssertionSuccess();
  size_t i = 0;
  while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
  return testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                     << ", first difference at byte " << i;
}

}  // namespace skintest
