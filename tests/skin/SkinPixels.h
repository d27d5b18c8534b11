// Pixel access and small pictures for the skin drawing tests.
#pragma once

#include "platform/Win.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "platform/Graphics.h"

namespace skintest {

inline TColor Px(TBitmap& b, int x, int y)
{
  GdiFlush();
  const auto* p = static_cast<const uint8_t*>(b.ScanLine(y)) + x * (b.BitsPerPixel() / 8);
  return RGB(p[2], p[1], p[0]);
}

inline void SetPx(TBitmap& b, int x, int y, TColor c)
{
  GdiFlush();
  auto* p = static_cast<uint8_t*>(b.ScanLine(y)) + x * (b.BitsPerPixel() / 8);
  p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
}

inline void Fill(TBitmap& b, TColor c)
{
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) SetPx(b, x, y, c);
}

inline void FillRect(TBitmap& b, const RECT& r, TColor c)
{
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) SetPx(b, x, y, c);
}

// The bitmap as rows of one character per pixel from a legend of colours;
// '?' for a colour outside it.
inline std::string Picture(TBitmap& b, std::initializer_list<std::pair<TColor, char>> legend)
{
  std::string out;
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) {
      char ch = '?';
      for (auto [color, c] : legend)
        if (Px(b, x, y) == color) ch = c;
      out += ch;
    }
    out += '\n';
  }
  return out;
}

// The whole window (frame included) as its surface holds it, that is as the
// display shows it, read without asking it to paint again.
inline std::unique_ptr<TBitmap> WindowPixels(HWND window)
{
  RECT r{};
  GetWindowRect(window, &r);
  auto out = std::make_unique<TBitmap>(r.right - r.left, r.bottom - r.top, pf24bit);
  HDC dc = GetWindowDC(window);
  BitBlt(out->Canvas()->Handle(), 0, 0, r.right - r.left, r.bottom - r.top, dc, 0, 0, SRCCOPY);
  ReleaseDC(window, dc);
  return out;
}

}  // namespace skintest
