// Drawing skin elements: one state cell of an element image rebuilt at any
// size by its nine-part cut (corners unchanged, edges and middle stretched
// or tiled), copied opaque or with magenta (0xFF00FF) as the transparent key;
// single glyph cells; tiling. No state of their own; GUI thread.
//
// Cell k (from 1) of n is the k-th of n equal parts of the image's width, or
// of its height for vertical cells. A count below 1 counts as 1 and a cell
// outside 1..n is taken as the nearest one; margins larger than the cell are
// cut down to it.
#pragma once

#include "platform/Win.h"

#include "platform/Graphics.h"
#include "skin/SkinElements.h"

constexpr TColor SkinKeyColor = clFuchsia;

struct TSkinMargins {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// The margins of an element.
TSkinMargins ElementMargins(const TDataSkinObject& element);

// The rectangle of cell `cell` of `frameCount` in image (empty when the
// cells would be less than a pixel).
RECT SkinCellRect(TBitmap* image, int frameCount, int cell, bool verticalCells);

// Target := the cell rebuilt at width x height (24 bits): the first form
// stretches edges and middle (or tiles them, each last copy whole, when
// tile); the repeat form repeats the middle column side by side at its own
// width (the last copy whole) and stretches it vertically, the right column
// drawn last. Nothing is drawn where the image has nothing.
void RenderSkinElement(TBitmap& target, int width, int height, TBitmap* image, bool verticalCells, bool tile,
                       int frameCount, int cell, const TSkinMargins& margins);
void RenderSkinElementRepeat(TBitmap& target, int width, int height, TBitmap* image, bool verticalCells, int frameCount,
                             int cell, const TSkinMargins& margins);

// The cell rebuilt at the size of rect and copied there (SRCCOPY), or with
// magenta transparent. Nothing for a rectangle of no width or height.
void DrawSkinElement(HDC dc, const RECT& rect, TBitmap* image, bool verticalCells, bool tile, bool transparent,
                     int frameCount, int cell, const TSkinMargins& margins);
void DrawSkinElementRepeat(HDC dc, const RECT& rect, TBitmap* image, bool verticalCells, bool transparent,
                           int frameCount, int cell, const TSkinMargins& margins);
// With the element's own margins, Tile (1: tiled) and Trans (1: transparent).
void DrawSkinElement(HDC dc, const RECT& rect, const TDataSkinObject& element, int frameCount, int cell,
                     bool verticalCells = false);

// One cell of a glyph image stretched into rect (a cell-sized rect copies it
// unchanged), transparent or not.
void DrawSkinGlyph(HDC dc, const RECT& rect, TBitmap* glyph, int frameCount, int cell, bool transparent,
                   bool verticalCells = false);

// Copies w x h pixels from source (sx, sy) to dest (x, y), leaving the
// destination where the source has the key colour. MaskBlt on the Windows NT
// family, three BitBlt calls (invert, mask, invert) elsewhere.
void TransparentCopy(HDC dest, int x, int y, int w, int h, HDC source, int sx, int sy, TColor key = SkinKeyColor);
// Which of the two ways TransparentCopy takes (for tests; set at start-up).
enum class TTransparentCopyMethod { MaskBlt, ThreeBlits };
void SetTransparentCopyMethod(TTransparentCopyMethod method);
TTransparentCopyMethod GetTransparentCopyMethod();

// Copies part of source repeatedly from rect's top-left corner, in steps of
// the part's size, until rect's right and bottom edges are reached; the last
// column and row are drawn whole. Nothing for a part of no size.
void TileDraw(HDC dc, const RECT& rect, TBitmap* source, const RECT& part);
