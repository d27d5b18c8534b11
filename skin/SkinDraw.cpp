// Drawing skin elements.
#include "skin/SkinDraw.h"

#include <algorithm>

namespace {

// A function-local static, so the choice is made once, on the first call. The setter writes
// through the returned reference, and every later TransparentCopy reads that value.
TTransparentCopyMethod& CopyMethod()
{
  // The high bit of the version is set on Windows 9x, which has no MaskBlt.
  static TTransparentCopyMethod method =
      (GetVersion() & 0x80000000u) ? TTransparentCopyMethod::ThreeBlits : TTransparentCopyMethod::MaskBlt;
  return method;
}

// Negative for an inverted rectangle; callers treat any value of 0 or less as nothing to draw.
int Width(const RECT& r)
{
  return r.right - r.left;
}
int Height(const RECT& r)
{
  return r.bottom - r.top;
}

// Null and empty images both count as nothing to draw from.
bool Usable(TBitmap* image)
{
  return image && !image->Empty();
}

// A monochrome bitmap: 1 where the source has the key colour, 0 elsewhere.
class KeyMask {
public:
  // The mask DC is made compatible with the source and keeps the mask bitmap selected for the
  // object's whole life.
  KeyMask(HDC source, int sx, int sy, int w, int h, COLORREF key)
      : bitmap_(CreateBitmap(w, h, 1, 1, nullptr)), dc_(CreateCompatibleDC(source))
  {
    old_ = SelectObject(dc_, bitmap_);
    // Copying a colour DC into a 1-bit bitmap turns pixels that match the source's background
    // colour into 1 and all others into 0. The key is set as that background for this one BitBlt
    // and then put back.
    COLORREF oldBk = SetBkColor(source, key);
    BitBlt(dc_, 0, 0, w, h, source, sx, sy, SRCCOPY);
    SetBkColor(source, oldBk);
  }
  ~KeyMask()
  {
    // The old bitmap is selected back before the DC and bitmap are deleted, since GDI does not
    // delete a bitmap still selected into a DC.
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
  }
  // Not copyable: two copies would both free the same DC and bitmap.
  KeyMask(const KeyMask&) = delete;
  KeyMask& operator=(const KeyMask&) = delete;
  HDC Dc() const { return dc_; }
  HBITMAP Bitmap() const { return bitmap_; }

private:
  HBITMAP bitmap_;
  HDC dc_;
  HGDIOBJ old_;
};

// Tiles src's rectangle over dst's, each last copy whole.
void Tile(HDC dst, const RECT& d, HDC src, const RECT& s)
{
  // The last copy in each row and column is not clipped. With d 50 wide and a 20-pixel part,
  // copies start at 0, 20 and 40 from d.left, and the last one reaches 60.
  const int pw = Width(s), ph = Height(s);
  if (pw <= 0 || ph <= 0) return;
  for (int y = d.top; y < d.bottom; y += ph)
    for (int x = d.left; x < d.right; x += pw) BitBlt(dst, x, y, pw, ph, src, s.left, s.top, SRCCOPY);
}

// One part of the cut: copied, stretched or tiled.
void Part(HDC dst, const RECT& d, HDC src, const RECT& s, bool tile)
{
  // Any empty or inverted rectangle on either side draws nothing. When margins exceed the target,
  // a middle part gets a negative width and is skipped here.
  if (Width(d) <= 0 || Height(d) <= 0 || Width(s) <= 0 || Height(s) <= 0) return;
  if (tile) {
    Tile(dst, d, src, s);
  } else if (Width(d) == Width(s) && Height(d) == Height(s)) {
    // Same size on both sides gives a plain copy with no stretch.
    BitBlt(dst, d.left, d.top, Width(d), Height(d), src, s.left, s.top, SRCCOPY);
  } else {
    StretchBlt(dst, d.left, d.top, Width(d), Height(d), src, s.left, s.top, Width(s), Height(s), SRCCOPY);
  }
}

// The cut of one cell: source and target column and row edges.
struct Cut {
  RECT cell{};
  // Four edges per axis make three columns and three rows: part (col, row) spans edge col to
  // col+1.
  int sx[4]{}, sy[4]{};  // source edges
  int dx[4]{}, dy[4]{};  // target edges
  // Stays true when the cell has no pixels, and the caller then draws nothing.
  bool empty = true;
};

Cut MakeCut(TBitmap* image, int frameCount, int cell, bool verticalCells, const TSkinMargins& m, int w, int h)
{
  Cut c;
  c.cell = SkinCellRect(image, frameCount, cell, verticalCells);
  const int cw = Width(c.cell), ch = Height(c.cell);
  // An unusable image, or a cell narrower than a pixel, leaves the cut empty.
  if (cw <= 0 || ch <= 0) return c;
  c.empty = false;
  // Right and bottom are clamped to what is left after left and top, so the margins never overlap
  // in the source. A 30-pixel cell with margins 10 and 25 gives l 10 and r 20, so the source
  // columns are 0, 10, 10, 30 from the cell's left, with an empty middle.
  const int l = std::clamp(m.left, 0, cw), r = std::clamp(m.right, 0, cw - l);
  const int t = std::clamp(m.top, 0, ch), b = std::clamp(m.bottom, 0, ch - t);
  const int sx[4] = {c.cell.left, c.cell.left + l, c.cell.right - r, c.cell.right};
  const int sy[4] = {c.cell.top, c.cell.top + t, c.cell.bottom - b, c.cell.bottom};
  // The target edges keep the left and right margins at their own widths at each end: with w 100,
  // l 10 and r 20 they are 0, 10, 80, 100. A target narrower than l + r gives the middle a
  // negative width.
  const int dx[4] = {0, l, w - r, w};
  const int dy[4] = {0, t, h - b, h};
  std::copy(sx, sx + 4, c.sx);
  std::copy(sy, sy + 4, c.sy);
  std::copy(dx, dx + 4, c.dx);
  std::copy(dy, dy + 4, c.dy);
  return c;
}

// Source and target rectangles of part (col, row); col and row each run 0..2.
RECT SrcPart(const Cut& c, int col, int row)
{
  return RECT{c.sx[col], c.sy[row], c.sx[col + 1], c.sy[row + 1]};
}
RECT DstPart(const Cut& c, int col, int row)
{
  return RECT{c.dx[col], c.dy[row], c.dx[col + 1], c.dy[row + 1]};
}

// A 24-bit white work bitmap of the given size, ready for stretching.
HDC PrepareTarget(TBitmap& target, int width, int height)
{
  // The pixel format is set only when it differs.
  if (target.PixelFormat() != pf24bit) target.SetPixelFormat(pf24bit);
  target.SetSize(width, height);
  HDC dc = target.Canvas()->Handle();
  // WHITENESS leaves white wherever no part is drawn, for example when the cell is empty.
  PatBlt(dc, 0, 0, width, height, WHITENESS);
  // COLORONCOLOR drops pixels rather than blending them, so stretched key-colour pixels stay
  // exactly the key colour.
  SetStretchBltMode(dc, COLORONCOLOR);
  return dc;
}

void Output(HDC dc, const RECT& rect, TBitmap& work, bool transparent)
{
  // The work bitmap is copied from its origin at rect's size; with transparent set, its magenta
  // pixels keep the destination.
  HDC src = work.Canvas()->Handle();
  if (transparent)
    TransparentCopy(dc, rect.left, rect.top, Width(rect), Height(rect), src, 0, 0);
  else
    BitBlt(dc, rect.left, rect.top, Width(rect), Height(rect), src, 0, 0, SRCCOPY);
}

}  // namespace

TSkinMargins ElementMargins(const TDataSkinObject& e)
{
  return TSkinMargins{e.LeftWidth, e.TopHeight, e.RightWidth, e.BottomHeight};
}

RECT SkinCellRect(TBitmap* image, int frameCount, int cell, bool verticalCells)
{
  if (!Usable(image)) return RECT{};
  const int n = std::max(frameCount, 1);
  const int k = std::clamp(cell, 1, n);
  if (verticalCells) {
    const int size = image->Height() / n;
    if (size <= 0) return RECT{};
    return RECT{0, (k - 1) * size, image->Width(), k * size};
  }
  const int size = image->Width() / n;
  if (size <= 0) return RECT{};
  return RECT{(k - 1) * size, 0, k * size, image->Height()};
}

void RenderSkinElement(TBitmap& target, int width, int height, TBitmap* image, bool verticalCells, bool tile,
                       int frameCount, int cell, const TSkinMargins& margins)
{
  // A zero or negative size empties the target without touching the image.
  if (width <= 0 || height <= 0) {
    target.SetSize(0, 0);
    return;
  }
  HDC dst = PrepareTarget(target, width, height);
  const Cut c = MakeCut(image, frameCount, cell, verticalCells, margins, width, height);
  // The target is left as the white bitmap of the requested size.
  if (c.empty) return;
  HDC src = image->Canvas()->Handle();
  // Middle and edges first: a tiled part's last copy may reach into a
  // neighbour, which is drawn over it afterwards; corners last, unchanged.
  static const int order[9][2] = {{1, 1}, {0, 1}, {2, 1}, {1, 0}, {1, 2}, {0, 0}, {2, 0}, {0, 2}, {2, 2}};
  for (const auto& p : order) {
    // A corner is any part in an outer column and an outer row. Corners are never tiled, only
    // copied or stretched.
    const bool corner = p[0] != 1 && p[1] != 1;
    Part(dst, DstPart(c, p[0], p[1]), src, SrcPart(c, p[0], p[1]), tile && !corner);
  }
}

void RenderSkinElementRepeat(TBitmap& target, int width, int height, TBitmap* image, bool verticalCells, int frameCount,
                             int cell, const TSkinMargins& margins)
{
  if (width <= 0 || height <= 0) {
    target.SetSize(0, 0);
    return;
  }
  HDC dst = PrepareTarget(target, width, height);
  const Cut c = MakeCut(image, frameCount, cell, verticalCells, margins, width, height);
  if (c.empty) return;
  HDC src = image->Canvas()->Handle();
  // The middle column side by side, each copy whole and stretched only
  // vertically; then the left column; the right column last, over the
  // overflow of the last copy.
  const int mw = c.sx[2] - c.sx[1];
  // A middle column of no width (margins covering the whole cell) draws no middle at all.
  if (mw > 0) {
    // For a middle 20 wide running from 10 to 90, copies start at 10, 30, 50 and 70, and the last
    // one ends at 90. If the middle ran from 10 to 85, the last copy would still end at 90 and
    // overlap the right column by 5.
    for (int x = c.dx[1]; x < c.dx[2]; x += mw) {
      for (int row = 0; row < 3; ++row) {
        RECT d{x, c.dy[row], x + mw, c.dy[row + 1]};
        // Each copy is mw wide, like its source, so Part stretches it only vertically, or copies
        // it unchanged when the row heights match.
        Part(dst, d, src, SrcPart(c, 1, row), false);
      }
    }
  }
  // The left column is drawn after the middle and the right column last, each as whole parts
  // copied or stretched.
  for (int col : {0, 2})
    for (int row = 0; row < 3; ++row) Part(dst, DstPart(c, col, row), src, SrcPart(c, col, row), false);
}

void DrawSkinElement(HDC dc, const RECT& rect, TBitmap* image, bool verticalCells, bool tile, bool transparent,
                     int frameCount, int cell, const TSkinMargins& margins)
{
  // Checked here as well, so that no work bitmap is made for nothing.
  if (Width(rect) <= 0 || Height(rect) <= 0 || !Usable(image)) return;
  // A fresh work bitmap is made for each call.
  TBitmap work;
  RenderSkinElement(work, Width(rect), Height(rect), image, verticalCells, tile, frameCount, cell, margins);
  Output(dc, rect, work, transparent);
}

void DrawSkinElementRepeat(HDC dc, const RECT& rect, TBitmap* image, bool verticalCells, bool transparent,
                           int frameCount, int cell, const TSkinMargins& margins)
{
  if (Width(rect) <= 0 || Height(rect) <= 0 || !Usable(image)) return;
  TBitmap work;
  RenderSkinElementRepeat(work, Width(rect), Height(rect), image, verticalCells, frameCount, cell, margins);
  Output(dc, rect, work, transparent);
}

void DrawSkinElement(HDC dc, const RECT& rect, const TDataSkinObject& element, int frameCount, int cell,
                     bool verticalCells)
{
  // Only the value 1 turns Tile and Trans on.
  DrawSkinElement(dc, rect, element.Bitmap(), verticalCells, element.Tile == 1, element.Trans == 1, frameCount, cell,
                  ElementMargins(element));
}

void DrawSkinGlyph(HDC dc, const RECT& rect, TBitmap* glyph, int frameCount, int cell, bool transparent,
                   bool verticalCells)
{
  if (Width(rect) <= 0 || Height(rect) <= 0 || !Usable(glyph)) return;
  const RECT s = SkinCellRect(glyph, frameCount, cell, verticalCells);
  // A glyph with a frameCount larger than its width (or height) has no cell and draws nothing.
  if (Width(s) <= 0 || Height(s) <= 0) return;
  TBitmap work;
  HDC dst = PrepareTarget(work, Width(rect), Height(rect));
  // A rect of the cell's size copies the cell unchanged; any other size stretches it.
  Part(dst, RECT{0, 0, Width(rect), Height(rect)}, glyph->Canvas()->Handle(), s, false);
  Output(dc, rect, work, transparent);
}

void TransparentCopy(HDC dest, int x, int y, int w, int h, HDC source, int sx, int sy, TColor key)
{
  if (w <= 0 || h <= 0) return;
  // The mask is built before the method is chosen, since both ways use it.
  KeyMask mask(source, sx, sy, w, h, static_cast<COLORREF>(ColorToRGB(key)));
  if (CopyMethod() == TTransparentCopyMethod::MaskBlt) {
    // Mask 1 (the key colour): keep the destination; 0: copy the source.
    MaskBlt(dest, x, y, w, h, source, sx, sy, mask.Bitmap(), 0, 0, MAKEROP4(0x00AA0029, SRCCOPY));
    return;
  }
  // dest ^ image, masked to the key pixels, ^ image again: the key pixels
  // keep the destination, the others become the image.
  COLORREF oldBk = SetBkColor(dest, RGB(255, 255, 255));
  COLORREF oldText = SetTextColor(dest, RGB(0, 0, 0));
  BitBlt(dest, x, y, w, h, source, sx, sy, SRCINVERT);
  BitBlt(dest, x, y, w, h, mask.Dc(), 0, 0, SRCAND);
  BitBlt(dest, x, y, w, h, source, sx, sy, SRCINVERT);
  // Both colours are put back, leaving the caller's DC as it was.
  SetBkColor(dest, oldBk);
  SetTextColor(dest, oldText);
}

void SetTransparentCopyMethod(TTransparentCopyMethod method)
{
  // Affects every later TransparentCopy in the process.
  CopyMethod() = method;
}

TTransparentCopyMethod GetTransparentCopyMethod()
{
  return CopyMethod();
}

void TileDraw(HDC dc, const RECT& rect, TBitmap* source, const RECT& part)
{
  if (!Usable(source) || Width(part) <= 0 || Height(part) <= 0) return;
  // The part on its own, so that nothing of the rest of the image shows.
  TBitmap piece;
  // The piece is also 24-bit and filled white first, like the render targets.
  HDC p = PrepareTarget(piece, Width(part), Height(part));
  BitBlt(p, 0, 0, Width(part), Height(part), source->Canvas()->Handle(), part.left, part.top, SRCCOPY);
  // The tile source starts at the piece's origin. Copies that run past rect's right and bottom
  // edges are not clipped here.
  Tile(dc, rect, p, RECT{0, 0, Width(part), Height(part)});
}
