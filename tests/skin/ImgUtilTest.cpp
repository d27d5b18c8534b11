/*
 * Tests the image helpers against small bitmaps whose pixels are set and read one at a time. The
 * areas covered are colour blending and saturation, cached gradient ramps, gradient fills under a
 * clip region, quarter turns, mirrors and flips, and magenta replacement followed by greying.
 * MakeThreeByTwo builds one six-colour picture for the geometry tests to transform. Letters turns
 * that picture into rows of letters, so each expected result reads as a small grid. The gradient
 * test clears the shared cache first, because the slot numbers and the oldest-first replacement
 * depend on what is already cached.
 */
#include <gtest/gtest.h>

#include "skin/ImgUtil.h"
#include "tests/skin/SkinPixels.h"

using skintest::Picture;
using skintest::Px;
using skintest::SetPx;

namespace {

// Six distinct colours, so that every pixel of the test picture maps to exactly one letter in
// Letters.
constexpr TColor R = clRed, G = clLime, B = clBlue, W = clWhite, K = clBlack, Y = clYellow;

// A 3 x 2 picture:  R G B
//                   W K Y
void MakeThreeByTwo(TBitmap& b)
{
  b.SetPixelFormat(pf24bit);
  b.SetSize(3, 2);
  // The array is row-major, px[y][x], so row 0 holds R G B and row 1 holds W K Y.
  const TColor px[2][3] = {{R, G, B}, {W, K, Y}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) SetPx(b, x, y, px[y][x]);
}

std::string Letters(TBitmap& b)
{
  // Each row ends with a newline in the expected strings, so "RGB\nWKY\n" is the untouched
  // picture.
  return Picture(b, {{R, 'R'}, {G, 'G'}, {B, 'B'}, {W, 'W'}, {K, 'K'}, {Y, 'Y'}});
}

}  // namespace

// The first weight goes to the first colour and the scale minus it to the second. For red at
// weight 150: (128*150 + 10*850 + 500) / 1000 = 28200 / 1000 = 28. At weight 99 the scale is 100:
// (128*99 + 10*1 + 50) / 100 = 127.
TEST(ImgUtil, BlendColorsWeighsInHundredthsBelow100AndThousandthsFrom100)
{
  const TColor grey = RGB(128, 128, 128), c = RGB(10, 200, 255);
  // 15 percent grey, 85 percent c, rounded half up.
  EXPECT_EQ(BlendColors(grey, c, 150), RGB((128 * 150 + 10 * 850 + 500) / 1000, (128 * 150 + 200 * 850 + 500) / 1000,
                                           (128 * 150 + 255 * 850 + 500) / 1000));
  EXPECT_EQ(BlendColors(grey, c, 99),
            RGB((128 * 99 + 10 + 50) / 100, (128 * 99 + 200 + 50) / 100, (128 * 99 + 255 + 50) / 100));
  // Weight 0 gives the second colour exactly. Weight 1000 gives the first, with clBtnFace turned
  // into its system RGB value.
  EXPECT_EQ(BlendColors(grey, c, 0), c);
  EXPECT_EQ(BlendColors(clBtnFace, clWhite, 1000), static_cast<TColor>(GetSysColor(COLOR_BTNFACE)))
      << "system colours are resolved";
}

// Any negative weight clamps to the second colour, and any weight above 1000 clamps to the first.
TEST(ImgUtil, BlendColorsTakesWeightsBeyondTheScaleAsItsEnds)
{
  const TColor a = RGB(200, 100, 0), b = RGB(0, 100, 200);
  const struct {
    int weight;
    TColor expected;
  } cases[] = {{-1, b}, {-5, b}, {-100000, b}, {1001, a}, {2000, a}, {100000, a}};
  for (const auto& c : cases) EXPECT_EQ(BlendColors(a, b, c.weight), c.expected) << "weight " << c.weight;
}

TEST(ImgUtil, ColorSaturation)
{
  EXPECT_EQ(ColorSaturation(clRed), 255);
  EXPECT_EQ(ColorSaturation(RGB(100, 100, 100)), 200) << "dark colours count as 200";
  EXPECT_EQ(ColorSaturation(clBlack), 200);
  EXPECT_EQ(ColorSaturation(clWhite), 0);
  // The largest channel is 200 and the smallest is 100, so (200 - 100) / 200 = 0.5, and 0.5 * 255
  // = 127.5 rounds to 128.
  EXPECT_EQ(ColorSaturation(RGB(200, 100, 100)), 128);  // 0.5 x 255 rounded
}

TEST(ImgUtil, GradientRampsAreComputedCachedAndReplacedOldestFirst)
{
  // Slot numbers depend on what was cached before, so the cache is emptied first to make the
  // sixteen-slot count below hold.
  ClearGradientCache();
  int one = GetGradient(1, RGB(0, 100, 7), RGB(10, 0, 0));
  ASSERT_EQ(GradientRamp(one).size(), 1u);
  EXPECT_EQ(GradientRamp(one)[0], RGB(5, 50, 4)) << "a ramp of one colour is the midpoint, truncated toward zero";
  EXPECT_EQ(GetGradient(1, RGB(0, 100, 7), RGB(10, 0, 0)), one) << "found again in the cache";

  // Blue runs 0 to 255 over two steps, so its midpoint is 127.5, which rounds to 128. Green falls
  // from 10 to 0 through 5 and ends exactly on the end colour.
  int three = GetGradient(3, RGB(0, 10, 0), RGB(10, 0, 255));
  // Steps round half away from zero: falling channels end on the end colour.
  EXPECT_EQ(GradientRamp(three), (std::vector<TColor>{RGB(0, 10, 0), RGB(5, 5, 128), RGB(10, 0, 255)}));
  EXPECT_NE(three, one);

  // Sixteen slots round-robin: the seventeenth ramp takes the oldest slot.
  for (int n = 10; n < 24; ++n) GetGradient(n, clBlack, clWhite);
  EXPECT_EQ(GetGradient(3, RGB(0, 10, 0), RGB(10, 0, 255)), three);
  EXPECT_EQ(GetGradient(100, clBlack, clWhite), one) << "the oldest ramp is replaced";
  EXPECT_EQ(GradientRamp(one).size(), 100u);

  // A ramp of zero colours is refused with EInvalidOperation, not cached.
  EXPECT_THROW(GetGradient(0, clBlack, clWhite), EInvalidOperation);
}

TEST(ImgUtil, FillGradientPaintsOnlyTheVisibleBandsWithTheirFullGradientColours)
{
  // The gradient runs from black to RGB(90, 180, 9) over 10 rows. Row 3, for example, is (90*3 +
  // 4) / 9 = 30, (180*3 + 4) / 9 = 60 and blue 3. Rows outside the clip keep the bitmap's white.
  TBitmap b(3, 10, pf24bit);
  HDC dc = b.Canvas()->Handle();
  // Rows 3 to 6 are visible; the gradient covers rows 0 to 9.
  HRGN clip = CreateRectRgn(0, 3, 3, 7);
  SelectClipRgn(dc, clip);
  FillGradient(dc, RECT{0, 0, 3, 10}, RGB(0, 0, 0), true, RGB(90, 180, 9));
  SelectClipRgn(dc, nullptr);
  DeleteObject(clip);
  for (int y = 0; y < 10; ++y) {
    SCOPED_TRACE(y);
    const TColor expected = y >= 3 && y < 7 ? RGB((90 * y + 4) / 9, (180 * y + 4) / 9, y) : clWhite;
    EXPECT_EQ(Px(b, 1, y), expected);
  }

  // Horizontal, and a rectangle reaching past the bitmap's right edge.
  TBitmap h(4, 1, pf24bit);
  // The rectangle starts 2 pixels left of the bitmap and spans 8 columns from 0 to 70, which is 10
  // per column. Bitmap column 0 is gradient column 2, giving 20.
  FillGradient(h.Canvas()->Handle(), RECT{-2, 0, 6, 1}, clBlack, false, RGB(70, 70, 70));
  for (int x = 0; x < 4; ++x) EXPECT_EQ(Px(h, x, 0), RGB(10 * (x + 2), 10 * (x + 2), 10 * (x + 2))) << x;

  // Nothing for an empty rectangle.
  FillGradient(h.Canvas()->Handle(), RECT{2, 0, 2, 1}, clRed, false, clRed);
  EXPECT_EQ(Px(h, 2, 0), RGB(40, 40, 40));
}

TEST(ImgUtil, QuarterTurnsMoveTheCornersAndUndoEachOther)
{
  TBitmap b;
  MakeThreeByTwo(b);
  // A left turn swaps the sides of the 3 x 2 picture, giving 2 wide and 3 high.
  RotateBitmapLeft(&b);
  ASSERT_EQ(b.Width(), 2);
  ASSERT_EQ(b.Height(), 3);
  // The old top edge is the left edge; the old top-right corner the top-left.
  EXPECT_EQ(Letters(b), "BY\nGK\nRW\n");
  // A right turn after a left turn restores the original grid.
  RotateBitmapRight(&b);
  EXPECT_EQ(b.Width(), 3);
  EXPECT_EQ(Letters(b), "RGB\nWKY\n");

  RotateBitmapRight(&b);
  // The old top edge is the right edge; the old top-left corner the top-right.
  EXPECT_EQ(Letters(b), "WR\nKG\nYB\n");

  // A 32-bit source comes back as 24-bit after the turn, with the pixels still in place.
  TBitmap wide(2, 1, pf32bit);
  SetPx(wide, 0, 0, R);
  SetPx(wide, 1, 0, G);
  RotateBitmapLeft(&wide);
  EXPECT_EQ(wide.PixelFormat(), pf24bit) << "turned in 24 bits";
  EXPECT_EQ(Letters(wide), "G\nR\n");

  // Turning an empty bitmap leaves it empty and raises no error.
  TBitmap empty;
  RotateBitmapLeft(&empty);
  EXPECT_TRUE(empty.Empty());
}

TEST(ImgUtil, MirrorAndFlipIn24And32Bits)
{
  // Unlike the turns, mirror and flip keep whichever of the two formats they are given.
  for (TPixelFormat format : {pf24bit, pf32bit}) {
    SCOPED_TRACE(format == pf24bit ? "24" : "32");
    TBitmap b;
    MakeThreeByTwo(b);
    b.SetPixelFormat(format);
    MirrorBitmap(&b);
    EXPECT_EQ(b.PixelFormat(), format);
    EXPECT_EQ(Letters(b), "BGR\nYKW\n");
    FlipBitmap(&b);
    EXPECT_EQ(Letters(b), "YKW\nBGR\n");
  }
  TBitmap empty;
  MirrorBitmap(&empty);
  FlipBitmap(&empty);
  EXPECT_TRUE(empty.Empty());
}

TEST(ImgUtil, ReplaceFuchsiaAndGrayBitmap)
{
  TBitmap b(3, 1, pf32bit);
  SetPx(b, 0, 0, clFuchsia);
  SetPx(b, 1, 0, RGB(255, 1, 255));
  SetPx(b, 2, 0, RGB(30, 60, 91));
  // Only exact clFuchsia is replaced; RGB(255, 1, 255) survives. The bitmap also drops from 32 to
  // 24 bits.
  ReplaceFuchsia(&b, RGB(1, 2, 3));
  EXPECT_EQ(b.PixelFormat(), pf24bit);
  EXPECT_EQ(Px(b, 0, 0), RGB(1, 2, 3));
  EXPECT_EQ(Px(b, 1, 0), RGB(255, 1, 255)) << "only exact magenta";

  TBitmap plain;
  MakeThreeByTwo(plain);
  plain.SetPixelFormat(pf32bit);
  ReplaceFuchsia(&plain, clRed);
  EXPECT_EQ(plain.PixelFormat(), pf24bit);
  EXPECT_EQ(Letters(plain), "RGB\nWKY\n") << "no magenta: nothing but the format changes";

  // Both results equal the truncated mean of the channels: (30 + 60 + 91) / 3 = 60 and (255 + 1 +
  // 255) / 3 = 170.
  ReplaceFuchsia(&b, clBtnFace);
  GrayBitmap(&b);
  EXPECT_EQ(Px(b, 2, 0), RGB(60, 60, 60));
  EXPECT_EQ(Px(b, 1, 0), RGB(170, 170, 170));
}
