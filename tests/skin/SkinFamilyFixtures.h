// Skins made on the spot for the skinner family tests: strips whose cell k
// has its own colour, so that a painted pixel tells which cell was drawn.
#pragma once

#include "platform/Win.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Streams.h"
#include "skin/SkinData.h"
#include "tests/skin/SkinControlFixtures.h"
#include "tests/skin/SkinFixtures.h"
#include "tests/skin/SkinPixels.h"
#include "tools/skinpack/SkinPack.h"

namespace skintest {

// The colour of cell k (from 1; up to 24) of every test strip.
inline TColor CellColor(int k)
{
  return RGB((k * 37) % 200 + 20, (k * 53) % 200 + 30, k * 10);
}

// The cell a pixel shows; 0 for none.
inline int CellOf(TColor pixel)
{
  for (int k = 1; k <= 24; ++k)
    if (CellColor(k) == pixel) return k;
  return 0;
}

inline std::string BmpBytes(TBitmap& b)
{
  TMemoryStream s;
  b.SaveToStream(s);
  return std::string(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

// A strip of cells side by side (one above the other when vertical), cell k
// in CellColor(k).
inline std::string StripBmp(int cellWidth, int cellHeight, int cells, bool vertical = false)
{
  TBitmap b(vertical ? cellWidth : cellWidth * cells, vertical ? cellHeight * cells : cellHeight, pf24bit);
  for (int k = 0; k < cells; ++k) {
    const RECT r = vertical ? RECT{0, k * cellHeight, cellWidth, (k + 1) * cellHeight}
                            : RECT{k * cellWidth, 0, (k + 1) * cellWidth, cellHeight};
    FillRect(b, r, CellColor(k + 1));
  }
  return BmpBytes(b);
}

inline std::string SolidBmp(int w, int h, TColor c)
{
  TBitmap b(w, h, pf24bit);
  Fill(b, c);
  return BmpBytes(b);
}

constexpr TColor kShadow = RGB(90, 90, 90);
constexpr const char* kColoursIni =
    "[Colours]\r\nButtonFace=210 220 230\r\nButtonShadow=90 90 90\r\n"
    "ButtonText=10 20 30\r\n";

// A skin from an INI text (the colours above are added) and its bitmaps.
inline Owned<TSkinData> LoadTestSkin(const std::string& ini, std::vector<skinpack::Entry> entries)
{
  entries.push_back({"skin.ini", std::string(kColoursIni) + ini});
  Owned<TSkinData> sd(new TSkinData(nullptr));
  SetBytes(*sd->SkinStream(), skinpack::MakeSkinPackage(entries));
  EXPECT_TRUE(sd->LoadSkin());
  return sd;
}

inline HWND MakeChild(HWND parent, const wchar_t* cls, DWORD style, int x, int y, int w, int h,
                      const wchar_t* text = L"")
{
  return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

}  // namespace skintest
