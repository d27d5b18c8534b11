// Pixel helpers of the skin engine.
#include "skin/ImgUtil.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

int Red(TColor c)
{
  return c & 0xFF;
}
int Green(TColor c)
{
  return (c >> 8) & 0xFF;
}
int Blue(TColor c)
{
  return (c >> 16) & 0xFF;
}
TColor Rgb(int r, int g, int b)
{
  return (r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16;
}

void Ensure24(TBitmap* bitmap)
{
  if (bitmap->PixelFormat() != pf24bit) bitmap->SetPixelFormat(pf24bit);
}

uint8_t* Row(TBitmap* bitmap, int y)
{
  return static_cast<uint8_t*>(bitmap->ScanLine(y));
}

// Mirroring and flipping move whole pixels: 24 and 32 bits are moved as they
// are, anything else is made 24-bit first.
int PixelBytes(TBitmap* bitmap)
{
  int bits = bitmap->BitsPerPixel();
  if (bits != 24 && bits != 32) {
    bitmap->SetPixelFormat(pf24bit);
    bits = 24;
  }
  return bits / 8;
}

// Blue, green, red of every pixel, rows top first (the bitmap is 24-bit).
std::vector<uint8_t> ReadPixels(TBitmap* bitmap)
{
  const int w = bitmap->Width(), h = bitmap->Height();
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) std::memcpy(&pixels[static_cast<size_t>(y) * w * 3], Row(bitmap, y), size_t(w) * 3);
  return pixels;
}

// A quarter turn: new pixel (nx, ny) comes from old pixel source(nx, ny).
template <typename Source>
void Turn(TBitmap* bitmap, Source source)
{
  if (bitmap->Empty()) return;
  Ensure24(bitmap);
  const int w = bitmap->Width(), h = bitmap->Height();
  std::vector<uint8_t> old = ReadPixels(bitmap);
  bitmap->SetSize(h, w);
  for (int ny = 0; ny < w; ++ny) {
    uint8_t* line = Row(bitmap, ny);
    for (int nx = 0; nx < h; ++nx) {
      auto [x, y] = source(nx, ny, w, h);
      std::memcpy(line + nx * 3, &old[(static_cast<size_t>(y) * w + x) * 3], 3);
    }
  }
  bitmap->SetModified(true);
}

struct GradientSlot {
  std::vector<TColor> ramp;
  int count = 0;
  TColor start = 0;
  TColor end = 0;
};

struct GradientCache {
  std::array<GradientSlot, GradientCacheSize> slots;
  int next = 0;
};

GradientCache& Cache()
{
  static GradientCache cache;
  return cache;
}

}  // namespace

void GrayBitmap(TBitmap* bitmap)
{
  Ensure24(bitmap);
  for (int y = 0; y < bitmap->Height(); ++y) {
    uint8_t* p = Row(bitmap, y);
    for (int x = 0; x < bitmap->Width(); ++x, p += 3) {
      auto mean = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
      p[0] = p[1] = p[2] = mean;
    }
  }
  bitmap->SetModified(true);
}

void ReplaceFuchsia(TBitmap* bitmap, TColor color)
{
  Ensure24(bitmap);
  const TColor c = ColorToRGB(color);
  for (int y = 0; y < bitmap->Height(); ++y) {
    uint8_t* p = Row(bitmap, y);
    for (int x = 0; x < bitmap->Width(); ++x, p += 3) {
      if (p[2] == 255 && p[1] == 0 && p[0] == 255) {
        p[0] = static_cast<uint8_t>(Blue(c));
        p[1] = static_cast<uint8_t>(Green(c));
        p[2] = static_cast<uint8_t>(Red(c));
      }
    }
  }
  bitmap->SetModified(true);
}

void MirrorBitmap(TBitmap* bitmap)
{
  if (bitmap->Empty()) return;
  const int bytes = PixelBytes(bitmap);
  const int w = bitmap->Width();
  for (int y = 0; y < bitmap->Height(); ++y) {
    uint8_t* line = Row(bitmap, y);
    for (int x = 0; x < w / 2; ++x)
      std::swap_ranges(line + x * bytes, line + (x + 1) * bytes, line + (w - 1 - x) * bytes);
  }
  bitmap->SetModified(true);
}

void FlipBitmap(TBitmap* bitmap)
{
  if (bitmap->Empty()) return;
  const int bytes = PixelBytes(bitmap);
  const int h = bitmap->Height();
  const size_t rowBytes = static_cast<size_t>(bitmap->Width()) * bytes;
  for (int y = 0; y < h / 2; ++y) std::swap_ranges(Row(bitmap, y), Row(bitmap, y) + rowBytes, Row(bitmap, h - 1 - y));
  bitmap->SetModified(true);
}

void RotateBitmapLeft(TBitmap* bitmap)
{
  // The old top-right corner becomes the new top-left.
  Turn(bitmap, [](int nx, int ny, int w, int) { return std::pair{w - 1 - ny, nx}; });
}

void RotateBitmapRight(TBitmap* bitmap)
{
  // The old top-left corner becomes the new top-right.
  Turn(bitmap, [](int nx, int ny, int, int h) { return std::pair{ny, h - 1 - nx}; });
}

TColor BlendColors(TColor a, TColor b, int p)
{
  if (a < 0) a = static_cast<TColor>(GetSysColor(a & 0xFF));
  if (b < 0) b = static_cast<TColor>(GetSysColor(b & 0xFF));
  // A weight beyond the scale would push channels past 0..255, which then
  // wrap into unrelated colours: it counts as all of B or all of A.
  p = std::clamp(p, 0, 1000);
  const int scale = p < 100 ? 100 : 1000;
  const int half = scale / 2;
  auto mix = [&](int ca, int cb) { return (ca * p + cb * (scale - p) + half) / scale; };
  return Rgb(mix(Red(a), Red(b)), mix(Green(a), Green(b)), mix(Blue(a), Blue(b)));
}

int ColorSaturation(TColor color)
{
  const TColor c = ColorToRGB(color);
  const int r = Red(c), g = Green(c), b = Blue(c);
  if (r < 160 && g < 160 && b < 160) return 200;
  const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
  const double saturation = hi == 0 ? 0.0 : double(hi - lo) / hi;
  return static_cast<int>(std::lround(saturation * 255));
}

int GetGradient(int count, TColor startColor, TColor endColor)
{
  if (count < 1) throw EInvalidOperation(L"Assertion failure");
  GradientCache& cache = Cache();
  for (int i = GradientCacheSize - 1; i >= 0; --i) {
    const GradientSlot& s = cache.slots[size_t(i)];
    // Ramps are known by what they were made from: a ramp of one colour holds
    // only the midpoint, so its entries alone would never be found again.
    if (!s.ramp.empty() && s.count == count && s.start == startColor && s.end == endColor) return i;
  }
  const int slot = cache.next;
  cache.next = (cache.next + 1) % GradientCacheSize;
  GradientSlot& s = cache.slots[size_t(slot)];
  s.count = count;
  s.start = startColor;
  s.end = endColor;
  s.ramp.assign(size_t(count), 0);
  const TColor a = ColorToRGB(startColor), b = ColorToRGB(endColor);
  const int ch[3][2] = {{Red(a), Red(b)}, {Green(a), Green(b)}, {Blue(a), Blue(b)}};
  for (int i = 0; i < count; ++i) {
    int v[3];
    for (int k = 0; k < 3; ++k) {
      const int from = ch[k][0], diff = ch[k][1] - ch[k][0];
      if (count == 1) {
        v[k] = from + diff / 2;  // the midpoint, truncated toward zero
      } else {
        // Rounded half away from zero, so that falling channels end on the
        // end colour as rising ones do.
        const int half = (count - 1) / 2, step = diff * i;
        v[k] = from + (step >= 0 ? step + half : step - half) / (count - 1);
      }
    }
    s.ramp[size_t(i)] = Rgb(v[0], v[1], v[2]);
  }
  return slot;
}

const std::vector<TColor>& GradientRamp(int slot)
{
  return Cache().slots.at(static_cast<size_t>(slot)).ramp;
}

void ClearGradientCache()
{
  Cache() = GradientCache{};
}

void FillGradient(HDC dc, const RECT& rect, TColor startColor, bool vertical, TColor endColor)
{
  if (!RectVisible(dc, &rect)) return;
  const TColor start = ColorToRGB(startColor), end = ColorToRGB(endColor);
  RECT clip{};
  GetClipBox(dc, &clip);
  const int n = vertical ? rect.bottom - rect.top : rect.right - rect.left;
  if (n < 1) return;
  int first, last;
  if (vertical) {
    first = std::max(0L, clip.top - rect.top);
    last = n - 1 - std::max(0L, rect.bottom - clip.bottom);
  } else {
    first = std::max(0L, clip.left - rect.left);
    last = n - 1 - std::max(0L, rect.right - clip.right);
  }
  const std::vector<TColor> ramp = GradientRamp(GetGradient(n, start, end));
  RECT band = rect;
  if (vertical) {
    band.top = rect.top + first;
    band.bottom = band.top + 1;
  } else {
    band.left = rect.left + first;
    band.right = band.left + 1;
  }
  for (int i = first; i <= last; ++i) {
    HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(ramp[size_t(i)]));
    FillRect(dc, &band, brush);
    DeleteObject(brush);
    OffsetRect(&band, vertical ? 0 : 1, vertical ? 1 : 0);
  }
}
