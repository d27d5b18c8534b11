// Progress bars, up-down buttons, track bars and edits: the part of a bar
// that is done (also vertical and with a range that does not start at 0),
// the halves of an up-down, the track bar's custom drawing, and the edit's
// border and spin button.
#include "platform/Win.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <commctrl.h>

#include "platform/ComCtrls.h"
#include "platform/Spin.h"
#include "platform/StdCtrls.h"
#include "skin/SkinEdit.h"
#include "skin/SkinProgress.h"
#include "skin/SkinTrackBar.h"
#include "skin/SkinUpDown.h"
#include "tests/skin/SkinFamilyFixtures.h"

using namespace skintest;

namespace {

// The system's track bar under a framework control.
class TSkinTestTrackBar : public TWinControl {
  KESTR_CLASS(TSkinTestTrackBar, TWinControl)
public:
  // The bar classes must be registered before CreateParams asks for TRACKBAR_CLASSW. The bounds
  // are 200 x 40 across or 40 x 200 upright, which is the area the vertical test scans.
  explicit TSkinTestTrackBar(TComponent* owner, bool vertical = false) : TWinControl(owner), vertical_(vertical)
  {
    EnsureCommonControlClasses(ICC_BAR_CLASSES);
    if (vertical)
      SetBounds(10, 10, 40, 200);
    else
      SetBounds(10, 10, 200, 40);
  }

protected:
  // The window is made as the system track bar. Its ticks are switched off so that only the
  // channel and the thumb are drawn.
  void CreateParams(TCreateParams& params) override
  {
    TWinControl::CreateParams(params);
    CreateSubClass(params, TRACKBAR_CLASSW);
    params.Style |= TBS_NOTICKS;
    if (vertical_) params.Style |= TBS_VERT;
  }

private:
  // Kept so that CreateParams, which runs later when the handle is made, can add TBS_VERT.
  bool vertical_;
};

// Every bar sits at 10,10 on the form. The orientation is set before the bar is given its parent.
TProgressBar* MakeBar(TForm* form, int w, int h, bool vertical)
{
  auto* bar = new TProgressBar(form);
  if (vertical) bar->SetOrientation(pbVertical);
  bar->SetParent(form);
  bar->SetBounds(10, 10, w, h);
  return bar;
}

}  // namespace

TEST(SkinRange, ProgressShowsTheDonePart)
{
  Owned<TForm> form = ShownForm();
  auto sd = LoadTestSkin("[Progress]\r\nBitmap=progress.bmp\r\n", {{"progress.bmp", StripBmp(10, 10, 2)}});
  TProgressBar* flat = MakeBar(form.get(), 100, 20, false);
  // With the range as the bar was made, position 25 leaves x 10 in the done part (cell 2) and x 60
  // in the empty part (cell 1).
  flat->SetPosition(25);
  (new TSkinProgress(flat))->SubclassControl(nullptr, sd.get(), false, nullptr);
  auto shot = PaintOf(flat->Handle());
  EXPECT_EQ(CellOf(Px(*shot, 10, 10)), 2);
  EXPECT_EQ(CellOf(Px(*shot, 60, 10)), 1);

  TProgressBar* tall = MakeBar(form.get(), 20, 100, true);
  // The bar is 100 tall, so the done part lies at the bottom: y 90 is inside it and y 40 is not.
  tall->SetPosition(25);
  (new TSkinProgress(tall))->SubclassControl(nullptr, sd.get(), false, nullptr);
  shot = PaintOf(tall->Handle());
  EXPECT_EQ(CellOf(Px(*shot, 10, 90)), 2) << "a vertical bar fills from the bottom";
  EXPECT_EQ(CellOf(Px(*shot, 10, 40)), 1);

  TProgressBar* offset = MakeBar(form.get(), 100, 20, false);
  offset->SetRange(50, 100);
  offset->SetPosition(75);
  auto* skinner = new TSkinProgress(offset);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  // Range 50..100 at position 75 gives (75 - 50) / (100 - 50) * 100 = 50 pixels. Position 50, the
  // low end, gives 0.
  EXPECT_EQ(skinner->DoneLength(100), 50) << "measured from the range's low end";
  offset->SetPosition(50);
  EXPECT_EQ(skinner->DoneLength(100), 0);
}

TEST(SkinRange, AChunkSkinDrawsItsChunkOverTheDonePart)
{
  Owned<TForm> form = ShownForm();
  const std::vector<skinpack::Entry> pictures{{"progress.bmp", SolidBmp(10, 10, CellColor(1))},
                                              {"chunk.bmp", SolidBmp(4, 6, CellColor(3))}};
  // Style=1 together with a [Progress.Chunk] image makes the bar draw the chunk picture over its
  // done part.
  const char* const ini = "[Progress]\r\nBitmap=progress.bmp\r\nStyle=1\r\n[Progress.Chunk]\r\nImage=chunk.bmp\r\n";
  {
    // Stretched inside a 2-pixel edge.
    auto sd = LoadTestSkin(ini, pictures);
    TProgressBar* bar = MakeBar(form.get(), 100, 20, false);
    bar->SetPosition(50);
    (new TSkinProgress(bar))->SubclassControl(nullptr, sd.get(), false, nullptr);
    auto shot = PaintOf(bar->Handle());
    // The probes place the stretched chunk at x 2..51 and y 2..17 at position 50, with x 1 and x
    // 52 outside it.
    EXPECT_EQ(CellOf(Px(*shot, 2, 2)), 3);
    EXPECT_EQ(CellOf(Px(*shot, 51, 17)), 3);
    EXPECT_EQ(CellOf(Px(*shot, 1, 10)), 1) << "the edge";
    EXPECT_EQ(CellOf(Px(*shot, 52, 10)), 1) << "past the done part";
    EXPECT_EQ(CellOf(Px(*shot, 60, 18)), 1);
  }
  {
    // Tiled in its own height, after the chunk's left margin, centred.
    auto sd = LoadTestSkin(std::string(ini) + "Tile=1\r\nLeftWidth=3\r\n", pictures);
    TProgressBar* bar = MakeBar(form.get(), 100, 20, false);
    bar->SetPosition(50);
    (new TSkinProgress(bar))->SubclassControl(nullptr, sd.get(), false, nullptr);
    auto shot = PaintOf(bar->Handle());
    // The chunk is 6 tall, centred in 20: (20 - 6) / 2 = 7, so it fills rows 7..12. LeftWidth=3
    // moves its start from x 2 to x 5, and the done part then ends at x 54.
    EXPECT_EQ(CellOf(Px(*shot, 5, 7)), 3);
    EXPECT_EQ(CellOf(Px(*shot, 54, 12)), 3);
    EXPECT_EQ(CellOf(Px(*shot, 4, 9)), 1) << "the margin";
    EXPECT_EQ(CellOf(Px(*shot, 10, 6)), 1) << "above the chunk's row";
    EXPECT_EQ(CellOf(Px(*shot, 55, 9)), 1) << "past the done part";
  }
}

TEST(SkinRange, ProgressWithoutAPictureDrawsItself)
{
  Owned<TForm> form = ShownForm();
  // This skin has no progress picture, and the twin bar is left unskinned to compare against.
  auto sd = MakeButtonSkin();
  TProgressBar* bar = MakeBar(form.get(), 100, 20, false);
  bar->SetPosition(50);
  (new TSkinProgress(bar))->SubclassControl(nullptr, sd.get(), false, nullptr);
  TProgressBar* twin = MakeBar(form.get(), 100, 20, false);
  twin->SetPosition(50);
  auto shot = PaintOf(bar->Handle());
  auto plain = PaintOf(twin->Handle());
  // The system's own bar, pixel for pixel along its middle, done half and
  // empty half apart.
  for (int x = 0; x < 100; ++x) ASSERT_EQ(Px(*shot, x, 10), Px(*plain, x, 10)) << "at x " << x;
  EXPECT_NE(Px(*shot, 25, 10), Px(*shot, 75, 10)) << "the done half shows";
}

TEST(SkinRange, UpDownHalvesFromTheSkinOrPlain)
{
  Owned<TForm> form = ShownForm();
  // The probes split the eight cells into four per arrow: the first arrow uses 1 (normal) and 3
  // (disabled), the second uses 5 and 7.
  auto sd = LoadTestSkin("[UpDown.Vert]\r\nImage=updown.bmp\r\n", {{"updown.bmp", StripBmp(8, 8, 8)}});
  // A raw child window, not a framework control, so the skinner takes it through SubclassWindow
  // with the form as owner.
  HWND updown = MakeChild(form->Handle(), UPDOWN_CLASSW, 0, 300, 10, 16, 30);
  auto* skinner = new TSkinUpDown(form.get());
  skinner->SubclassWindow(updown, sd.get(), nullptr, nullptr);
  auto shot = PaintOf(updown);
  EXPECT_EQ(CellOf(Px(*shot, 8, 4)), 1) << "upper half: the first arrow's normal cell";
  EXPECT_EQ(CellOf(Px(*shot, 8, 25)), 5) << "lower half: the second arrow's normal cell";
  EnableWindow(updown, FALSE);
  shot = PaintOf(updown);
  EXPECT_EQ(CellOf(Px(*shot, 8, 4)), 3);
  EXPECT_EQ(CellOf(Px(*shot, 8, 25)), 7);

  // This skin has no [UpDown] picture, so the horizontal up-down must draw its own arrows. The
  // loop counts button-text pixels in each 15-pixel half.
  auto plain = MakeButtonSkin();
  HWND across = MakeChild(form->Handle(), UPDOWN_CLASSW, UDS_HORZ, 300, 50, 30, 16);
  (new TSkinUpDown(form.get()))->SubclassWindow(across, plain.get(), nullptr, nullptr);
  shot = PaintOf(across);
  const TColor ink = ColorToRGB(clBtnText);
  int left = 0, right = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 30; ++x) (x < 15 ? left : right) += Px(*shot, x, y) == ink;
  EXPECT_GT(left, 3) << "a small arrow in each half";
  EXPECT_GT(right, 3);
}

TEST(SkinRange, TrackBarAnswersItsCustomDrawing)
{
  Owned<TForm> form = ShownForm();
  auto sd = LoadTestSkin("[Track]\r\nImage=track.bmp\r\n[Trackbar.ThumbHorz]\r\nImage=thumb.bmp\r\n",
                         {{"track.bmp", SolidBmp(12, 4, CellColor(9))}, {"thumb.bmp", StripBmp(6, 10, 5)}});
  auto* track = new TSkinTestTrackBar(form.get());
  track->SetParent(form.get());
  auto* skinner = new TSkinTrackBar(track);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);

  NMCUSTOMDRAW draw{};
  draw.dwDrawStage = CDDS_PREPAINT;
  // Prepaint asks for item notifications; the ticks keep the default drawing, the channel is drawn
  // by the skin, and postpaint adds nothing.
  EXPECT_EQ(skinner->CustomDraw(draw), CDRF_NOTIFYITEMDRAW);
  draw.dwDrawStage = CDDS_ITEMPREPAINT;
  draw.dwItemSpec = TBCD_TICS;
  EXPECT_EQ(skinner->CustomDraw(draw), CDRF_DODEFAULT);
  draw.dwItemSpec = TBCD_CHANNEL;
  EXPECT_EQ(skinner->CustomDraw(draw), CDRF_SKIPDEFAULT);
  draw.dwDrawStage = CDDS_POSTPAINT;
  EXPECT_EQ(skinner->CustomDraw(draw), CDRF_DODEFAULT);

  auto shot = PaintOf(track->Handle());
  RECT thumb{};
  SendMessageW(track->Handle(), TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  // The thumb rectangle is asked from the control itself, so the probe lands on the thumb's centre
  // wherever the bar put it.
  EXPECT_EQ(CellOf(Px(*shot, (thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2)), 2)
      << "the thumb's second cell";
  RECT channel{};
  SendMessageW(track->Handle(), TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
  // The probe sits 20 pixels inside the channel's right end, away from the thumb at position 0.
  EXPECT_EQ(CellOf(Px(*shot, channel.right - 20, (channel.top + channel.bottom) / 2)), 9) << "the channel";
}

TEST(SkinRange, VerticalTrackBarsChannelRunsDownTheBar)
{
  Owned<TForm> form = ShownForm();
  auto sd = LoadTestSkin("[TrackVert]\r\nImage=trackv.bmp\r\n", {{"trackv.bmp", SolidBmp(4, 12, CellColor(9))}});
  auto* track = new TSkinTestTrackBar(form.get(), true);
  track->SetParent(form.get());
  (new TSkinTrackBar(track))->SubclassControl(nullptr, sd.get(), false, nullptr);
  auto shot = PaintOf(track->Handle());
  // A person sees the channel as a narrow strip down the middle of the bar,
  // below the thumb (at the top, position 0) to near the bottom.
  int rows = 0, leftEdge = 40, rightEdge = -1;
  for (int y = 60; y < 180; ++y) {
    bool seen = false;
    for (int x = 0; x < 40; ++x)
      if (CellOf(Px(*shot, x, y)) == 9) {
        seen = true;
        leftEdge = std::min(leftEdge, x);
        rightEdge = std::max(rightEdge, x);
      }
    rows += seen;
  }
  EXPECT_EQ(rows, 120) << "the channel runs down the bar";
  EXPECT_GT(leftEdge, 0);
  EXPECT_LT(rightEdge - leftEdge, 10) << "and stays narrow";
}

TEST(SkinRange, EditGetsAFlatBorderAndItsSpinButtonTheSkin)
{
  Owned<TForm> form = ShownForm();
  auto sd = MakeButtonSkin();
  auto* edit = new TEdit(form.get());
  edit->SetParent(form.get());
  edit->SetBounds(10, 10, 100, 24);
  auto* skinner = new TSkinEdit(edit);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  TBitmap shot(100, 24, pf24bit);
  Fill(shot, clBlack);
  // The bitmap is black first, so any pixel the border does not touch stays black. The top edge is
  // one shadow row over two white rows.
  skinner->DrawSkin(shot.Canvas()->Handle(), RECT{0, 0, 100, 24});
  EXPECT_EQ(Px(shot, 50, 0), kShadow);
  EXPECT_EQ(Px(shot, 50, 1), clWhite);
  EXPECT_EQ(Px(shot, 50, 2), clWhite);
  EXPECT_EQ(Px(shot, 50, 3), clBlack) << "inside stays the edit's";
  EXPECT_EQ(skinner->SpinSkinner(), nullptr) << "no spin child";

  TBitmap painted(100, 24, pf24bit);
  // The edit answers SKIN_EDITPAINT by returning the SKIN_MAGIC value it was sent.
  EXPECT_EQ(
      SendMessageW(edit->Handle(), SKIN_EDITPAINT, reinterpret_cast<WPARAM>(painted.Canvas()->Handle()), SKIN_MAGIC),
      SKIN_MAGIC);

  auto* spin = new TSpinEdit(form.get());
  spin->SetParent(form.get());
  spin->SetBounds(10, 50, 100, 24);
  // xcSpin is left out before the spin edit is subclassed. Putting it back and drawing again then
  // makes the spin skinner, so the setting is read when the edit draws.
  sd->SetSkinControls(sd->SkinControls().Exclude(xcSpin));
  auto* spinSkinner = new TSkinEdit(spin);
  spinSkinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  spinSkinner->DrawSkin(shot.Canvas()->Handle(), RECT{0, 0, 100, 24});
  EXPECT_EQ(spinSkinner->SpinSkinner(), nullptr) << "xcSpin is not among the skinned controls";
  sd->SetSkinControls(sd->SkinControls().Include(xcSpin));
  spinSkinner->DrawSkin(shot.Canvas()->Handle(), RECT{0, 0, 100, 24});
  ASSERT_NE(spinSkinner->SpinSkinner(), nullptr);
  EXPECT_EQ(spinSkinner->SpinSkinner()->Handle(), spin->Button()->Handle());
  EXPECT_TRUE(spinSkinner->SpinSkinner()->InsideEdit());
  // The spin button now answers SKIN_QUERY with 1, as a skinned window does.
  EXPECT_EQ(SendMessageW(spin->Button()->Handle(), SKIN_QUERY, 0, 0), 1);
}
