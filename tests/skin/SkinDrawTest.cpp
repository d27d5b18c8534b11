#include <gtest/gtest.h>

#include "skin/SkinDraw.h"
#include "tests/skin/SkinPixels.h"

using skintest::FillRect;
using skintest::Picture;
using skintest::Px;
using skintest::SetPx;

namespace {

constexpr TColor R = clRed, G = clLime, B = clBlue, Y = clYellow, W = clWhite, K = clBlack, M = clFuchsia, C = clAqua,
                 S = clSilver;

std::string Letters(TBitmap& b)
{
  return Picture(b, {{R, 'R'}, {G, 'G'}, {B, 'B'}, {Y, 'Y'}, {W, 'W'}, {K, 'K'}, {M, 'M'}, {C, 'C'}, {S, 's'}});
}

// Two cells of 6 x 6 side by side: cell 1 all black; cell 2 with a 2 x 2
// corner of its own colour at each corner, silver edges and a white middle.
void MakeCells(TBitmap& b)
{
  b.SetPixelFormat(pf24bit);
  b.SetSize(12, 6);
  FillRect(b, RECT{0, 0, 6, 6}, K);
  FillRect(b, RECT{6, 0, 12, 6}, S);
  FillRect(b, RECT{8, 2, 10, 4}, W);
  FillRect(b, RECT{6, 0, 8, 2}, R);
  FillRect(b, RECT{10, 0, 12, 2}, G);
  FillRect(b, RECT{6, 4, 8, 6}, B);
  FillRect(b, RECT{10, 4, 12, 6}, Y);
}

const TSkinMargins kTwo{2, 2, 2, 2};

struct CopyMethodScope {
  TTransparentCopyMethod saved = GetTransparentCopyMethod();
  explicit CopyMethodScope(TTransparentCopyMethod m) { SetTransparentCopyMethod(m); }
  ~CopyMethodScope() { SetTransparentCopyMethod(saved); }
};

}  // namespace

TEST(SkinDraw, NinePartCutKeepsCornersAndStretchesTheRest)
{
  TBitmap image;
  MakeCells(image);
  TBitmap dest(10, 7, pf24bit);
  DrawSkinElement(dest.Canvas()->Handle(), RECT{1, 1, 9, 6}, &image, false, false, false, 2, 2, kTwo);
  EXPECT_EQ(Letters(dest),
            "WWWWWWWWWW\n"
            "WRRssssGGW\n"
            "WRRssssGGW\n"
            "WssWWWWssW\n"
            "WBBssssYYW\n"
            "WBBssssYYW\n"
            "WWWWWWWWWW\n");

  // Cells one above the other: the same picture turned into a column.
  TBitmap column(6, 12, pf24bit);
  BitBlt(column.Canvas()->Handle(), 0, 0, 6, 6, image.Canvas()->Handle(), 0, 0, SRCCOPY);
  BitBlt(column.Canvas()->Handle(), 0, 6, 6, 6, image.Canvas()->Handle(), 6, 0, SRCCOPY);
  TBitmap dest2(4, 4, pf24bit);
  DrawSkinElement(dest2.Canvas()->Handle(), RECT{0, 0, 4, 4}, &column, true, false, false, 2, 2, kTwo);
  EXPECT_EQ(Letters(dest2), "RRGG\nRRGG\nBBYY\nBBYY\n");

  // A cell number past the count takes the last cell; margins past the cell
  // are cut down to it.
  TBitmap dest3(4, 4, pf24bit);
  DrawSkinElement(dest3.Canvas()->Handle(), RECT{0, 0, 4, 4}, &image, false, false, false, 2, 9,
                  TSkinMargins{50, 2, 50, 2});
  EXPECT_EQ(Px(dest3, 0, 0), R);
}

TEST(SkinDraw, RectanglesOfNoWidthOrHeightDrawNothing)
{
  TBitmap image;
  MakeCells(image);
  for (RECT r : {RECT{5, 1, 2, 6}, RECT{1, 5, 9, 2}, RECT{3, 3, 3, 6}}) {
    TBitmap dest(10, 7, pf24bit);
    HDC dc = dest.Canvas()->Handle();
    DrawSkinElement(dc, r, &image, false, false, false, 2, 1, kTwo);
    DrawSkinElement(dc, r, &image, false, true, true, 2, 1, kTwo);
    DrawSkinElementRepeat(dc, r, &image, false, false, 2, 1, kTwo);
    DrawSkinGlyph(dc, r, &image, 2, 1, false);
    std::string white;
    for (int y = 0; y < 7; ++y) white += "WWWWWWWWWW\n";
    EXPECT_EQ(Letters(dest), white);
  }
}

TEST(SkinDraw, TilingRepeatsTheMiddleWithTheLastCopyWhole)
{
  // One row: left edge K, middle R G B, right edge Y.
  TBitmap image(5, 1, pf24bit);
  const TColor row[5] = {K, R, G, B, Y};
  for (int x = 0; x < 5; ++x) SetPx(image, x, 0, row[x]);
  const TSkinMargins lr{1, 0, 1, 0};

  // Repeat form: the middle side by side from the left, the right part last.
  TBitmap dest(10, 2, pf24bit);
  DrawSkinElementRepeat(dest.Canvas()->Handle(), RECT{0, 0, 10, 2}, &image, false, false, 1, 1, lr);
  EXPECT_EQ(Letters(dest), "KRGBRGBRGY\nKRGBRGBRGY\n") << "the last copy is whole, cut only by the right part";

  // First form with tiling: the same across, and down the rows as well.
  TBitmap tiled(10, 2, pf24bit);
  DrawSkinElement(tiled.Canvas()->Handle(), RECT{0, 0, 10, 2}, &image, false, true, false, 1, 1, lr);
  EXPECT_EQ(Letters(tiled), "KRGBRGBRGY\nKRGBRGBRGY\n");
  // Stretched instead, the middle is spread over the width.
  TBitmap stretched(8, 1, pf24bit);
  DrawSkinElement(stretched.Canvas()->Handle(), RECT{0, 0, 8, 1}, &image, false, false, false, 1, 1, lr);
  EXPECT_EQ(Letters(stretched), "KRRGGBBY\n");

  // The tiling primitive draws its last column and row whole, past the
  // target's edges.
  TBitmap canvas(7, 4, pf24bit);
  TileDraw(canvas.Canvas()->Handle(), RECT{0, 0, 4, 3}, &image, RECT{1, 0, 4, 1});
  EXPECT_EQ(Letters(canvas), "RGBRGBW\nRGBRGBW\nRGBRGBW\nWWWWWWW\n");
  TileDraw(canvas.Canvas()->Handle(), RECT{0, 3, 7, 4}, &image, RECT{1, 0, 1, 1});
  EXPECT_EQ(Px(canvas, 0, 3), W) << "a part of no width draws nothing";
}

TEST(SkinDraw, MagentaIsTransparentOnlyWithTheTransparencySwitch)
{
  // A 3 x 1 element: magenta, red, magenta.
  TBitmap image(3, 1, pf24bit);
  SetPx(image, 0, 0, M);
  SetPx(image, 1, 0, R);
  SetPx(image, 2, 0, M);
  for (auto method : {TTransparentCopyMethod::MaskBlt, TTransparentCopyMethod::ThreeBlits}) {
    SCOPED_TRACE(method == TTransparentCopyMethod::MaskBlt ? "MaskBlt" : "three blits");
    CopyMethodScope scope(method);
    TBitmap dest(5, 2, pf24bit);
    FillRect(dest, RECT{0, 0, 5, 2}, C);
    HDC dc = dest.Canvas()->Handle();
    DrawSkinElement(dc, RECT{1, 0, 4, 1}, &image, false, false, true, 1, 1, TSkinMargins{});
    DrawSkinElement(dc, RECT{1, 1, 4, 2}, &image, false, false, false, 1, 1, TSkinMargins{});
    EXPECT_EQ(Letters(dest), "CCRCC\nCMRMC\n");

    // Glyphs: one cell, transparent.
    TBitmap glyphs(6, 1, pf24bit);
    for (int x = 0; x < 6; ++x) SetPx(glyphs, x, 0, x % 3 == 1 ? (x < 3 ? G : B) : M);
    TBitmap g(3, 1, pf24bit);
    FillRect(g, RECT{0, 0, 3, 1}, Y);
    DrawSkinGlyph(g.Canvas()->Handle(), RECT{0, 0, 3, 1}, &glyphs, 2, 2, true);
    EXPECT_EQ(Letters(g), "YBY\n");
    DrawSkinGlyph(g.Canvas()->Handle(), RECT{0, 0, 3, 1}, &glyphs, 2, 1, false);
    EXPECT_EQ(Letters(g), "MGM\n");
  }
}

TEST(SkinDraw, ElementsDrawWithTheirOwnMarginsTileAndTrans)
{
  TBitmap image;
  MakeCells(image);
  TDataSkinObject e("Test");
  e.Bitmap()->Assign(&image);
  e.Frame = 2;
  e.LeftWidth = e.TopHeight = e.RightWidth = e.BottomHeight = 2;
  FillRect(*e.Bitmap(), RECT{8, 2, 10, 4}, M);  // a see-through middle
  e.Trans = 1;
  TBitmap dest(6, 6, pf24bit);
  FillRect(dest, RECT{0, 0, 6, 6}, C);
  DrawSkinElement(dest.Canvas()->Handle(), RECT{0, 0, 6, 6}, e, e.Frame, 2);
  EXPECT_EQ(Letters(dest), "RRssGG\nRRssGG\nssCCss\nssCCss\nBBssYY\nBBssYY\n");

  TBitmap work;
  RenderSkinElement(work, 4, 4, e.Bitmap(), false, false, 2, 1, ElementMargins(e));
  EXPECT_EQ(work.Width(), 4);
  EXPECT_EQ(Px(work, 3, 3), K);
  RECT cell = SkinCellRect(e.Bitmap(), 2, 2, false);
  EXPECT_EQ(cell.left, 6);
  EXPECT_EQ(cell.right, 12);
  cell = SkinCellRect(e.Bitmap(), 20, 1, false);
  EXPECT_EQ(cell.right - cell.left, 0) << "cells of less than a pixel";
}
