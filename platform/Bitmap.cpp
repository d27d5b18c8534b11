// TBitmap: a top-down DIB section, its canvas, and the BMP format.
#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/Graphics.h"
#include "platform/ResourceStream.h"

namespace {

// Enough for any window or skin image, far below what would exhaust memory.
constexpr int64_t kMaxPixels = int64_t(1) << 26;

// Reads a little-endian 16-bit value; BMP headers store all their fields in this order.
uint16_t U16(const uint8_t* p)
{
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t U32(const uint8_t* p)
{
  // The top byte is widened to uint32_t before the 24-bit shift so that a byte of 0x80 or more
  // does not shift into the sign bit of an int.
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Every rejection of malformed BMP data goes through here, so each check in LoadBmp fits on one
// line.
[[noreturn]] void BadBitmap()
{
  throw EInvalidGraphic(L"Bitmap image is not valid");
}

// Returns bits per pixel as stored. pf15bit and pf16bit both take 16 bits. Any format not listed,
// pfDevice included, is stored as 32 bits.
int BitsOf(TPixelFormat f)
{
  switch (f) {
    case pf1bit:
      return 1;
    case pf4bit:
      return 4;
    case pf8bit:
      return 8;
    case pf15bit:
    case pf16bit:
      return 16;
    case pf24bit:
      return 24;
    default:
      return 32;
  }
}

int StrideOf(int width, int bits)
{
  // Rows are padded to a multiple of 4 bytes, and the product is taken in 64 bits. Example: width
  // 3 at 24 bits gives (72 + 31) / 32 * 4 = 12 bytes.
  return static_cast<int>((static_cast<int64_t>(width) * bits + 31) / 32 * 4);
}

std::vector<RGBQUAD> StandardPalette(int bits)
{
  // Builds the default colour table for indexed formats in RGBQUAD order (blue, green, red,
  // reserved). 1 bit gives black and white, and 4 bits gives the 16 colours below. Every other
  // value gets 256 entries: a 6×6×6 cube in steps of 51, then 40 greys from 0 to 255.
  std::vector<RGBQUAD> pal;
  auto add = [&pal](int r, int g, int b) {
    pal.push_back(RGBQUAD{static_cast<BYTE>(b), static_cast<BYTE>(g), static_cast<BYTE>(r), 0});
  };
  if (bits == 1) {
    add(0, 0, 0);
    add(255, 255, 255);
  } else if (bits == 4) {
    static const int vga[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                   {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                   {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                   {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    for (auto& c : vga) add(c[0], c[1], c[2]);
  } else {
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b) add(r * 51, g * 51, b * 51);
    for (int i = 0; i < 40; ++i) add(i * 255 / 39, i * 255 / 39, i * 255 / 39);
  }
  return pal;
}

// The 8-bit value of a channel under a bit mask.
uint8_t Channel(uint32_t pixel, uint32_t mask)
{
  // A zero mask means the channel is absent, and it also avoids the division by zero below.
  if (!mask) return 0;
  int shift = std::countr_zero(mask);
  uint32_t max = mask >> shift;
  uint32_t v = (pixel & mask) >> shift;
  // Scales the masked value to 0..255 with rounding. Example: mask 0x07E0 gives shift 5 and max
  // 63, so v = 32 yields (8160 + 31) / 63 = 130.
  return static_cast<uint8_t>((v * 255 + max / 2) / max);
}

// Selects a bitmap into a temporary memory DC for a BitBlt. The destructor puts the DC's previous
// object back before deleting the DC, so the bitmap is left unselected.
struct MemoryDC {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = nullptr;
  explicit MemoryDC(HBITMAP bitmap) { old = SelectObject(dc, bitmap); }
  ~MemoryDC()
  {
    SelectObject(dc, old);
    DeleteDC(dc);
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// TBitmapCanvas

TBitmapCanvas::~TBitmapCanvas()
{
  FreeContext();
}

void TBitmapCanvas::CreateHandle()
{
  // Drops any earlier DC first, so at most one context holds the DIB. The replaced object is
  // remembered so FreeContext can restore it.
  FreeContext();
  dc_ = CreateCompatibleDC(nullptr);
  if (!dc_) throw EOutOfResources(L"Out of system resources");
  if (bitmap_->dib_) oldBitmap_ = SelectObject(dc_, bitmap_->dib_);
  SetHandle(dc_);
}

void TBitmapCanvas::FreeContext()
{
  if (!dc_) return;
  // The canvas is detached before the DC goes away, so it never draws through a deleted handle.
  // TBitmap calls this whenever it deletes, replaces or hands out its DIB, because the DIB must
  // not stay selected into this DC.
  SetHandle(nullptr);
  if (oldBitmap_) SelectObject(dc_, oldBitmap_);
  DeleteDC(dc_);
  dc_ = nullptr;
  oldBitmap_ = nullptr;
}

// ---------------------------------------------------------------------------
// TBitmap

TBitmap::TBitmap() = default;

TBitmap::TBitmap(int width, int height, TPixelFormat format)
{
  // The format and bit count are set before SetSize so that NewImage builds the image in this
  // format, with the standard palette since palette_ is still empty.
  format_ = format;
  bitCount_ = BitsOf(format);
  SetSize(width, height);
}

TBitmap::~TBitmap()
{
  // The canvas goes first, so its DC no longer holds the DIB when FreeImage deletes it.
  canvas_.reset();
  FreeImage();
}

void TBitmap::FreeImage()
{
  // Only the pixels go. The format, palette and transparency settings stay for the next image.
  if (canvas_) canvas_->FreeContext();
  if (dib_) DeleteObject(dib_);
  dib_ = nullptr;
  bits_ = nullptr;
  width_ = height_ = stride_ = 0;
}

void TBitmap::NewImage(int width, int height, TPixelFormat format, const std::vector<RGBQUAD>* palette, bool keep)
{
  // Negative sizes become 0. Size, format and palette are all decided here, and the old image is
  // replaced only after the new DIB exists, so a failure leaves the bitmap as it was.
  width = std::max(width, 0);
  height = std::max(height, 0);
  // The limit is 2^26 pixels: 8192 × 8192 is exactly at it and passes, while 8193 × 8192 is
  // refused.
  if (static_cast<int64_t>(width) * height > kMaxPixels) throw EOutOfResources(L"Out of system resources");
  int bits = BitsOf(format);
  std::vector<RGBQUAD> pal;
  // Indexed formats take the given palette when it has entries, else the standard one. Formats
  // above 8 bits keep an empty palette.
  if (bits <= 8) pal = palette && !palette->empty() ? *palette : StandardPalette(bits);

  HBITMAP dib = nullptr;
  uint8_t* pixels = nullptr;
  int stride = StrideOf(width, bits);
  if (width > 0 && height > 0) {
    struct {
      BITMAPINFOHEADER header;
      RGBQUAD colors[256];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    info.header.biHeight = -height;  // top-down
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(bits);
    info.header.biCompression = format == pf16bit ? BI_BITFIELDS : BI_RGB;
    info.header.biClrUsed = static_cast<DWORD>(pal.size());
    // For pf16bit the three 5-6-5 masks fill the first colour slots. The palette is empty at 16
    // bits, so the copy below does not overwrite them. pf15bit uses BI_RGB, which GDI reads as
    // 5-5-5.
    if (format == pf16bit) {
      const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
      std::memcpy(info.colors, masks, sizeof masks);
    }
    std::copy(pal.begin(), pal.end(), info.colors);
    void* p = nullptr;
    dib = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &p, nullptr, 0);
    if (!dib) throw EOutOfResources(L"Out of system resources");
    pixels = static_cast<uint8_t*>(p);
    // New pixels are white.
    if (bits >= 16) {
      std::memset(pixels, 0xFF, static_cast<size_t>(stride) * height);
    } else {
      // White is the palette entry with the largest red + green + blue; ties keep the first. With
      // the standard 1-bit palette, white is index 1, so every byte becomes 0xFF. At 4 bits both
      // nibbles of each byte hold the index.
      int white = 0, best = -1;
      for (size_t i = 0; i < pal.size(); ++i) {
        int sum = pal[i].rgbRed + pal[i].rgbGreen + pal[i].rgbBlue;
        if (sum > best) best = sum, white = static_cast<int>(i);
      }
      int fill = bits == 8 ? white : bits == 4 ? white << 4 | white : (white ? 0xFF : 0);
      std::memset(pixels, fill, static_cast<size_t>(stride) * height);
    }
  }

  // The canvas lets go of the old DIB before it is read from or deleted.
  if (canvas_) canvas_->FreeContext();
  // With keep, the overlapping top-left region of the old image is carried over. GdiFlush makes
  // pending drawing land in memory first.
  if (keep && dib && dib_) {
    GdiFlush();
    int w = std::min(width, width_), h = std::min(height, height_);
    if (bits == bitCount_ && format == format_ && pal.size() == palette_.size() &&
        std::equal(pal.begin(), pal.end(), palette_.begin(),
                   [](const RGBQUAD& a, const RGBQUAD& b) { return std::memcmp(&a, &b, sizeof a) == 0; })) {
      // The formats and palettes match, so rows copy byte for byte; both images are top-down, so
      // row y matches row y. Partial bytes round up: width 5 at 4 bits is 3 bytes.
      int rowBytes = static_cast<int>((static_cast<int64_t>(w) * bits + 7) / 8);
      for (int y = 0; y < h; ++y)
        std::memcpy(pixels + static_cast<size_t>(y) * stride, bits_ + static_cast<size_t>(y) * stride_, rowBytes);
    } else {
      // The formats or palettes differ, so GDI converts the pixels while copying.
      MemoryDC from(dib_), to(dib);
      BitBlt(to.dc, 0, 0, w, h, from.dc, 0, 0, SRCCOPY);
      GdiFlush();
    }
  }
  if (dib_) DeleteObject(dib_);
  dib_ = dib;
  bits_ = pixels;
  // A size with one side 0 is kept (the other side may follow), without pixels.
  width_ = width;
  height_ = height;
  stride_ = stride;
  bitCount_ = bits;
  format_ = format;
  palette_ = std::move(pal);
}

void TBitmap::SetSize(int width, int height)
{
  if (width == width_ && height == height_) return;
  // Resizing keeps the current content and palette.
  NewImage(width, height, format_, &palette_, true);
  Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat format)
{
  if (format == format_) return;
  // pfCustom cannot be built as a DIB. Passing no palette gives an indexed target the standard
  // palette. The format differs from the old one, so the content is converted through BitBlt.
  if (format == pfCustom) throw EInvalidGraphicOperation(L"Invalid pixel format");
  NewImage(width_, height_, format, nullptr, true);
  Changed();
}

void* TBitmap::ScanLine(int y)
{
  // Rows are top-down: y = 0 is the top line. An empty bitmap has no rows to return.
  if (y < 0 || y >= height_ || !bits_) throw EInvalidGraphicOperation(L"Scan line index out of range");
  // Drawing queued on the canvas is flushed before the caller touches the memory directly.
  GdiFlush();
  return bits_ + static_cast<size_t>(y) * stride_;
}

HBITMAP TBitmap::Handle()
{
  // The DIB is returned unselected from the canvas DC, so the caller may use it in another DC. The
  // bitmap keeps ownership of it.
  if (canvas_) canvas_->FreeContext();
  return dib_;
}

TCanvas* TBitmap::Canvas()
{
  // Made on first use and owned by the bitmap.
  if (!canvas_) canvas_ = std::make_unique<TBitmapCanvas>(this);
  return canvas_.get();
}

void TBitmap::SetHandle(HBITMAP bitmap)
{
  // Takes ownership of the handle: it is copied into a new DIB and then deleted. A null handle
  // empties the bitmap.
  if (!bitmap) {
    FreeImage();
    Changed();
    return;
  }
  BITMAP bm{};
  if (!GetObjectW(bitmap, sizeof bm, &bm)) throw EInvalidGraphic(L"Bitmap image is not valid");
  // 1 and 24 bits per pixel keep their depth; any other depth becomes 32 bits, which GDI converts
  // to during the BitBlt.
  TPixelFormat f = bm.bmBitsPixel == 1 ? pf1bit : bm.bmBitsPixel == 24 ? pf24bit : pf32bit;
  NewImage(bm.bmWidth, bm.bmHeight, f, nullptr, false);
  if (dib_) {
    MemoryDC from(bitmap), to(dib_);
    BitBlt(to.dc, 0, 0, width_, height_, from.dc, 0, 0, SRCCOPY);
    GdiFlush();
  }
  DeleteObject(bitmap);
  Changed();
}

HBITMAP TBitmap::ReleaseHandle()
{
  // Hands the DIB to the caller, who must delete it. The bitmap becomes empty but keeps its format
  // and palette.
  if (canvas_) canvas_->FreeContext();
  HBITMAP h = dib_;
  dib_ = nullptr;
  bits_ = nullptr;
  width_ = height_ = stride_ = 0;
  return h;
}

TColor TBitmap::TransparentColor()
{
  // A fixed colour wins. Otherwise the colour is the bottom-left pixel (x 0, y height − 1), read
  // through the canvas.
  if (transparentMode_ == tmFixed && transparentColor_ != clDefault) return transparentColor_;
  if (Empty()) return clDefault;
  return Canvas()->Pixel(0, height_ - 1);
}

void TBitmap::SetTransparentColor(TColor color)
{
  transparentColor_ = color;
  // clDefault is what means automatic; any other colour fixes it.
  transparentMode_ = color == clDefault ? tmAuto : tmFixed;
  Changed();
}

void TBitmap::SetTransparentMode(TTransparentMode mode)
{
  if (mode == transparentMode_) return;
  // Switching to fixed freezes the colour currently derived from the bottom-left pixel. On an
  // empty bitmap that colour is clDefault, which leaves the mode automatic.
  if (mode == tmAuto)
    SetTransparentColor(clDefault);
  else
    SetTransparentColor(TransparentColor());
}

void TBitmap::Assign(TPersistent* source)
{
  if (!source) {
    FreeImage();
    Changed();
    return;
  }
  if (auto* b = dynamic_cast<TBitmap*>(source)) {
    if (b == this) return;
    // Same format and palette as the source, so the stride matches too.
    NewImage(b->width_, b->height_, b->format_, &b->palette_, false);
    if (bits_ && b->bits_) {
      GdiFlush();
      // Strides are equal, so the whole image copies in one block.
      std::memcpy(bits_, b->bits_, static_cast<size_t>(stride_) * height_);
    }
    transparent_ = b->transparent_;
    transparentColor_ = b->transparentColor_;
    transparentMode_ = b->transparentMode_;
    Changed();
    return;
  }
  if (auto* g = dynamic_cast<TGraphic*>(source)) {
    try {
      // Other graphics are first offered to the base-class Assign. Only when that raises
      // EConvertError is the graphic drawn onto a new 32-bit (pfDevice) image.
      TGraphic::Assign(source);  // a graphic that knows how to become a bitmap
      return;
    } catch (const EConvertError&) {
    }
    NewImage(g->Width(), g->Height(), pfDevice, nullptr, false);
    if (dib_) {
      RECT r{0, 0, width_, height_};
      g->Draw(*Canvas(), r);
    }
    transparent_ = g->Transparent();
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

void TBitmap::Draw(TCanvas& canvas, const RECT& rect)
{
  if (Empty()) return;
  HDC dest = canvas.Handle();
  HDC src = Canvas()->Handle();
  int w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (transparent_) {
    // Transparent drawing stretches as well. The key colour is cut to 24 bits because
    // GdiTransparentBlt compares plain RGB.
    GdiTransparentBlt(dest, rect.left, rect.top, w, h, src, 0, 0, width_, height_,
                      static_cast<UINT>(ColorToRGB(TransparentColor())) & 0xFFFFFF);
  } else if (w == width_ && h == height_) {
    // A same-size copy honours the destination canvas's copy mode; otherwise the image is
    // stretched with COLORONCOLOR, and the old mode is restored afterwards.
    BitBlt(dest, rect.left, rect.top, w, h, src, 0, 0, canvas.CopyMode());
  } else {
    int oldMode = SetStretchBltMode(dest, COLORONCOLOR);
    StretchBlt(dest, rect.left, rect.top, w, h, src, 0, 0, width_, height_, canvas.CopyMode());
    SetStretchBltMode(dest, oldMode);
  }
}

// ---------------------------------------------------------------------------
// BMP

void TBitmap::LoadBmp(const uint8_t* d, size_t n)
{
  // The minimum is a 14-byte file header plus a 12-byte core header. The pixel data offset sits at
  // byte 10.
  if (n < 14 + 12 || d[0] != 'B' || d[1] != 'M') BadBitmap();
  uint32_t off = U32(d + 10);
  const uint8_t* h = d + 14;
  uint32_t hs = U32(h);
  if (hs < 12 || hs > n - 14) BadBitmap();
  // A 12-byte core header stores 16-bit width, height and bit count. Any other header must be at
  // least 40 bytes, with signed 32-bit sizes, compression and colours-used.
  bool core = hs == 12;
  if (!core && hs < 40) BadBitmap();
  int64_t width, height;
  int bits;
  uint32_t compression = BI_RGB, clrUsed = 0;
  if (core) {
    width = U16(h + 4);
    height = U16(h + 6);
    bits = U16(h + 10);
  } else {
    width = static_cast<int32_t>(U32(h + 4));
    height = static_cast<int32_t>(U32(h + 8));
    bits = U16(h + 14);
    compression = U32(h + 16);
    clrUsed = U32(h + 32);
  }
  // A negative height means rows are stored top to bottom.
  bool topDown = height < 0;
  if (topDown) height = -height;
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535 || width * height > kMaxPixels) BadBitmap();
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) BadBitmap();

  size_t palOff = 14 + hs;
  uint32_t rMask = 0, gMask = 0, bMask = 0;
  if (compression == BI_BITFIELDS) {
    if (bits != 16 && bits != 32) BadBitmap();
    const uint8_t* m;
    // Headers of 52 bytes or more carry the masks inside. A 40-byte header has them in the 12
    // bytes after it, which pushes the palette back.
    if (hs >= 52) {
      m = h + 40;
    } else {
      if (palOff + 12 > n) BadBitmap();
      m = d + palOff;
      palOff += 12;
    }
    rMask = U32(m), gMask = U32(m + 4), bMask = U32(m + 8);
  } else if (compression == BI_RLE8) {
    // RLE is accepted only bottom-up and only at its own depth.
    if (bits != 8 || topDown) BadBitmap();
  } else if (compression == BI_RLE4) {
    if (bits != 4 || topDown) BadBitmap();
  } else if (compression != BI_RGB) {
    BadBitmap();
  }

  std::vector<RGBQUAD> pal;
  if (bits <= 8) {
    // The count of colours used is capped at 2^bits, and 0 means the full 2^bits. Core entries are
    // 3 bytes; others are 4.
    size_t count = clrUsed ? std::min<size_t>(clrUsed, size_t(1) << bits) : size_t(1) << bits;
    size_t entry = core ? 3 : 4;
    // Some writers put the pixels right after a shorter palette than they declare.
    size_t end = off > palOff && off <= n ? off : n;
    if (end < palOff) BadBitmap();
    // Example: an 8-bit file that declares 256 colours, with palOff 54 and pixels at 118, yields
    // (118 − 54) / 4 = 16 entries.
    count = std::min(count, (end - palOff) / entry);
    if (count == 0) BadBitmap();
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* e = d + palOff + i * entry;
      pal.push_back(RGBQUAD{e[0], e[1], e[2], 0});
    }
  }
  // The pixel offset must lie past the headers and inside the data.
  if (off < 14 + hs || off > n) BadBitmap();
  const uint8_t* px = d + off;
  size_t pxSize = n - off;

  TPixelFormat target = bits == 1 ? pf1bit : bits == 4 ? pf4bit : bits == 8 ? pf8bit : bits == 24 ? pf24bit : pf32bit;
  bool remap = false;
  // 16 bits with no masks, or with 5-5-5 masks, loads as pf15bit; 5-6-5 loads as pf16bit. Other
  // 16-bit masks are unpacked into 24 bits. 32-bit masks other than 8-8-8 are unpacked, with alpha
  // forced to 0xFF.
  if (bits == 16) {
    if (compression == BI_RGB || (rMask == 0x7C00 && gMask == 0x03E0 && bMask == 0x001F))
      target = pf15bit;
    else if (rMask == 0xF800 && gMask == 0x07E0 && bMask == 0x001F)
      target = pf16bit;
    else
      target = pf24bit, remap = true;
  } else if (bits == 32 && compression == BI_BITFIELDS) {
    remap = !(rMask == 0xFF0000 && gMask == 0xFF00 && bMask == 0xFF);
  }

  size_t srcStride = static_cast<size_t>(StrideOf(static_cast<int>(width), bits));
  bool rle = compression == BI_RLE8 || compression == BI_RLE4;
  // Uncompressed rows must all be present. Example: 10 × 10 at 24 bits needs 32 × 10 = 320 bytes.
  if (!rle && srcStride * static_cast<size_t>(height) > pxSize) BadBitmap();

  NewImage(static_cast<int>(width), static_cast<int>(height), target, &pal, false);
  GdiFlush();
  int w = width_, hgt = height_;
  if (rle) {
    bool four = compression == BI_RLE4;
    // RLE may skip pixels, so the image starts at palette index 0. set drops out-of-range pixels
    // and flips rows, because RLE counts y from the bottom. At 4 bits an even x takes the high
    // nibble.
    std::memset(bits_, 0, static_cast<size_t>(stride_) * hgt);
    auto set = [&](int x, int y, int v) {
      if (x < 0 || x >= w || y < 0 || y >= hgt) return;
      uint8_t* row = bits_ + static_cast<size_t>(hgt - 1 - y) * stride_;
      if (!four)
        row[x] = static_cast<uint8_t>(v);
      else if (x % 2 == 0)
        row[x / 2] = static_cast<uint8_t>((row[x / 2] & 0x0F) | v << 4);
      else
        row[x / 2] = static_cast<uint8_t>((row[x / 2] & 0xF0) | v);
    };
    int x = 0, y = 0;
    size_t i = 0;
    // Reads byte pairs. A nonzero count repeats its value, alternating the two nibbles at 4 bits.
    // An escape of 0 ends the line, 1 ends the image, 2 moves by the next two bytes, and 3 or more
    // gives that many literal pixels, padded to an even byte count. Example: 5 literal 4-bit
    // pixels use 3 bytes, and i advances by 4.
    while (i + 1 < pxSize) {
      int a = px[i], b = px[i + 1];
      i += 2;
      if (a > 0) {
        for (int k = 0; k < a; ++k) set(x + k, y, four ? (k % 2 == 0 ? b >> 4 : b & 0x0F) : b);
        x += a;
      } else if (b == 0) {
        x = 0;
        ++y;
      } else if (b == 1) {
        break;
      } else if (b == 2) {
        if (i + 1 >= pxSize) break;
        x += px[i];
        y += px[i + 1];
        i += 2;
      } else {
        size_t bytes = four ? (static_cast<size_t>(b) + 1) / 2 : b;
        if (i + bytes > pxSize) break;
        for (int k = 0; k < b; ++k)
          set(x + k, y, four ? (k % 2 == 0 ? px[i + k / 2] >> 4 : px[i + k / 2] & 0x0F) : px[i + k]);
        x += b;
        i += bytes + (bytes & 1);
      }
    }
  } else {
    for (int y = 0; y < hgt; ++y) {
      // Source rows run bottom-up unless the header said otherwise.
      const uint8_t* src = px + srcStride * static_cast<size_t>(topDown ? y : hgt - 1 - y);
      uint8_t* dst = bits_ + static_cast<size_t>(y) * stride_;
      if (!remap) {
        std::memcpy(dst, src, std::min<size_t>(srcStride, static_cast<size_t>(stride_)));
      } else if (bits == 16) {
        for (int x = 0; x < w; ++x) {
          uint32_t p = U16(src + x * 2);
          dst[x * 3] = Channel(p, bMask), dst[x * 3 + 1] = Channel(p, gMask), dst[x * 3 + 2] = Channel(p, rMask);
        }
      } else {
        for (int x = 0; x < w; ++x) {
          uint32_t p = U32(src + x * 4);
          dst[x * 4] = Channel(p, bMask), dst[x * 4 + 1] = Channel(p, gMask), dst[x * 4 + 2] = Channel(p, rMask);
          dst[x * 4 + 3] = 0xFF;
        }
      }
    }
  }
  Changed();
}

void TBitmap::LoadFromStream(TStream& stream)
{
  // Reads from the current position to the end of the stream, at most 1 GiB.
  int64_t n = stream.Size() - stream.Position();
  if (n < 0 || n > (int64_t(1) << 30)) BadBitmap();
  std::vector<uint8_t> data(static_cast<size_t>(n));
  stream.ReadBuffer(data.data(), n);
  LoadBmp(data.data(), data.size());
}

void TBitmap::SaveToStream(TStream& stream)
{
  // An empty bitmap writes nothing.
  if (Empty()) return;
  GdiFlush();
  bool masks = format_ == pf16bit;
  uint32_t palBytes = static_cast<uint32_t>(palette_.size() * 4);
  uint32_t image = static_cast<uint32_t>(stride_) * static_cast<uint32_t>(height_);
  // Example: 8-bit with 256 colours gives 14 + 40 + 1024 = 1078 bytes before the pixels. pf15bit
  // is written as 16-bit BI_RGB, which readers take as 5-5-5.
  uint32_t headerBytes = 14 + 40 + (masks ? 12 : 0) + palBytes;
  uint8_t file[14] = {'B', 'M'};
  uint32_t total = headerBytes + image;
  std::memcpy(file + 2, &total, 4);
  std::memcpy(file + 10, &headerBytes, 4);
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = width_;
  info.biHeight = height_;  // bottom-up, as readers expect
  info.biPlanes = 1;
  info.biBitCount = static_cast<WORD>(bitCount_);
  info.biCompression = masks ? BI_BITFIELDS : BI_RGB;
  info.biSizeImage = image;
  // 3780 pixels per metre is 96 dots per inch.
  info.biXPelsPerMeter = info.biYPelsPerMeter = 3780;
  info.biClrUsed = static_cast<DWORD>(palette_.size());
  stream.WriteBuffer(file, 14);
  stream.WriteBuffer(&info, sizeof info);
  if (masks) {
    const uint32_t m[3] = {0xF800, 0x07E0, 0x001F};
    stream.WriteBuffer(m, 12);
  }
  if (palBytes) stream.WriteBuffer(palette_.data(), palBytes);
  // Rows are written last to first, turning the top-down memory into the bottom-up file.
  for (int y = height_ - 1; y >= 0; --y) stream.WriteBuffer(bits_ + static_cast<size_t>(y) * stride_, stride_);
}

void TBitmap::ReadData(TStream& stream)
{
  uint32_t size = 0;
  // A 4-byte length, as WriteData writes it, precedes the BMP data. The length must fit in what
  // the stream has left.
  stream.ReadBuffer(&size, 4);
  if (size > stream.Size() - stream.Position()) BadBitmap();
  std::vector<uint8_t> data(size);
  stream.ReadBuffer(data.data(), size);
  LoadBmp(data.data(), data.size());
}

void TBitmap::WriteData(TStream& stream)
{
  TMemoryStream bmp;
  SaveToStream(bmp);
  uint32_t size = static_cast<uint32_t>(bmp.Size());
  stream.WriteBuffer(&size, 4);
  stream.WriteBuffer(bmp.Memory(), size);
}

void TBitmap::LoadFromResourceName(HINSTANCE instance, const std::wstring& name)
{
  TResourceStream res(instance, name, MAKEINTRESOURCEW(2) /* RT_BITMAP */);
  const auto* d = static_cast<const uint8_t*>(res.Memory());
  size_t n = static_cast<size_t>(res.Size());
  // A bitmap resource is a BMP file without its 14-byte file header.
  if (n < 12) BadBitmap();
  uint32_t hs = U32(d);
  size_t offset = 14 + hs;
  if (hs == 12) {
    int bits = U16(d + 10);
    if (bits <= 8) offset += size_t(3) << bits;
  } else if (hs >= 40 && n >= 40) {
    int bits = U16(d + 14);
    uint32_t compression = U32(d + 16), used = U32(d + 32);
    if (compression == BI_BITFIELDS && hs == 40) offset += 12;
    if (bits <= 8) offset += 4 * (used ? std::min<size_t>(used, size_t(1) << bits) : size_t(1) << bits);
  }
  std::vector<uint8_t> file(14 + n);
  file[0] = 'B', file[1] = 'M';
  uint32_t total = static_cast<uint32_t>(file.size()), off = static_cast<uint32_t>(offset);
  std::memcpy(&file[2], &total, 4);
  std::memcpy(&file[10], &off, 4);
  std::memcpy(&file[14], d, n);
  LoadBmp(file.data(), file.size());
}

void TBitmap::LoadFromResourceID(HINSTANCE instance, int id)
{
  // A numeric ID becomes a name: 101 becomes "#101".
  LoadFromResourceName(instance, L"#" + IntToStrW(id));
}
