// The status-bar skinner: panel frames by bevel, texts, the last panel to
// the right edge, the simple text, the size grip, bare system bars and the
// owner-drawn panels.
#include "platform/Win.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <vector>

#include "platform/ComCtrls.h"
#include "skin/SkinStatusBar.h"
#include "tests/skin/SkinFamilyFixtures.h"

using namespace skintest;

namespace {

// Without the StatusBarEdges section the skin has no edge strip, and panels fall back to plain
// frames drawn in system colours.
Owned<TSkinData> BarSkin(bool withEdges = true)
{
  std::string ini = "[ExtraImages]\r\nImage=extra.bmp\r\n";
  if (withEdges) ini += "[StatusBarEdges]\r\nImage=edges.bmp\r\n";
  return LoadTestSkin(ini, {{"edges.bmp", StripBmp(8, 8, 3)}, {"extra.bmp", StripBmp(6, 6, 5)}});
}

struct Bar {
  TStatusBar* bar;
  RECT part[3];
};

Bar MakeBar(TForm* form)
{
  auto* bar = new TStatusBar(form);
  bar->SetParent(form);
  // One panel per bevel, each 60 wide. The middle panel's text is empty.
  const TStatusPanelBevel bevels[3] = {pbLowered, pbRaised, pbNone};
  const wchar_t* texts[3] = {L"WWW", L"", L"C"};
  for (int i = 0; i < 3; ++i) {
    TStatusPanel* p = bar->Panels()->Add();
    p->SetWidth(60);
    p->SetBevel(bevels[i]);
    p->SetText(texts[i]);
  }
  Bar b{bar, {}};
  // The part rectangles are read from the system bar after all panels exist. They are in the bar's
  // client coordinates.
  for (int i = 0; i < 3; ++i) SendMessageW(bar->Handle(), SB_GETRECT, i, reinterpret_cast<LPARAM>(&b.part[i]));
  return b;
}

// Pixels of rect in the bitmap that are not colour c.
int Others(TBitmap& b, const RECT& r, TColor c)
{
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += Px(b, x, y) != c;
  return n;
}

}  // namespace

TEST(SkinStatusBar, PanelsShowTheirBevelFrameAndText)
{
  Owned<TForm> form = ShownForm();
  auto sd = BarSkin();
  Bar b = MakeBar(form.get());
  (new TSkinStatusBar(b.bar))->SubclassControl(nullptr, sd.get(), false, nullptr);
  auto shot = PaintOf(b.bar->Handle());
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(CellOf(Px(*shot, b.part[i].left + 1, b.part[i].top + 1)), i + 1) << "panel " << i;
  // Text drawn over the frame cell leaves pixels of another colour. More than three counts as
  // text.
  EXPECT_GT(Others(*shot, b.part[0], CellColor(1)), 3) << "the text of the first panel";
  EXPECT_EQ(Others(*shot, b.part[1], CellColor(2)), 0) << "an empty text shows only the frame";
  const int w = b.bar->Width();
  // The third panel is only 60 wide, but its frame is drawn up to the bar's right edge.
  EXPECT_EQ(CellOf(Px(*shot, w - 2, b.part[2].top + 1)), 3) << "the last panel reaches the right edge";
  const int h = b.bar->Height();
  EXPECT_EQ(CellOf(Px(*shot, w - 4, h - 4)), 5) << "the size grip";
  // A maximised window cannot be sized from its corner: no grip.
  ShowWindow(form->Handle(), SW_MAXIMIZE);
  kestr::test::PumpFor(50);
  ASSERT_TRUE(IsZoomed(form->Handle()));
  shot = PaintOf(b.bar->Handle());
  // Bar size is read again because the bar follows the form's new size.
  const int wm = b.bar->Width(), hm = b.bar->Height();
  EXPECT_NE(CellOf(Px(*shot, wm - 4, hm - 4)), 5) << "no grip";
}

TEST(SkinStatusBar, WithoutEdgesPanelsGetPlainFrames)
{
  Owned<TForm> form = ShownForm();
  auto sd = BarSkin(false);
  Bar b = MakeBar(form.get());
  (new TSkinStatusBar(b.bar))->SubclassControl(nullptr, sd.get(), false, nullptr);
  auto shot = PaintOf(b.bar->Handle());
  // ColorToRGB turns the system colour constants into the RGB values that Px returns.
  const TColor shadow = ColorToRGB(clBtnShadow);
  const TColor light = ColorToRGB(clBtnHighlight);
  EXPECT_EQ(Px(*shot, b.part[0].left + 5, b.part[0].top), shadow) << "lowered: shadow on top";
  EXPECT_EQ(Px(*shot, b.part[0].left + 5, b.part[0].bottom - 1), light);
  EXPECT_EQ(Px(*shot, b.part[1].left + 5, b.part[1].top), light) << "raised: light on top";
  // kFace, the plain face colour, means nothing was drawn on the edge of a panel without a bevel.
  EXPECT_EQ(Px(*shot, b.part[2].left + 5, b.part[2].top), kFace) << "none: no frame";
}

TEST(SkinStatusBar, SimpleTextFillsTheBar)
{
  Owned<TForm> form = ShownForm();
  auto sd = BarSkin();
  Bar b = MakeBar(form.get());
  b.bar->SetSimplePanel(true);
  b.bar->SetSimpleText(L"Hello");
  auto* skinner = new TSkinStatusBar(b.bar);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  // In simple mode the panels are not read at all.
  EXPECT_TRUE(skinner->ReadPanels().empty());
  auto shot = PaintOf(b.bar->Handle());
  // x=150 lies inside the second panel's area, yet it shows the lowered cell. That shows a single
  // frame covers the whole bar.
  EXPECT_EQ(CellOf(Px(*shot, 150, 1)), 1) << "one lowered frame over the whole bar";
  EXPECT_GT(Others(*shot, RECT{0, 0, 60, b.bar->Height()}, CellColor(1)), 3) << "the simple text";
}

TEST(SkinStatusBar, BareBarsAreReadFromTheWindow)
{
  Owned<TForm> form = ShownForm();
  auto sd = BarSkin();
  // With CCS_NOPARENTALIGN and CCS_NORESIZE the bar keeps the given bounds (300x20) instead of
  // docking to the form.
  HWND bar = MakeChild(form->Handle(), STATUSCLASSNAMEW, CCS_NOPARENTALIGN | CCS_NORESIZE, 0, 200, 300, 20);
  // A right edge of -1 extends the last part to the bar's right edge.
  int edges[2] = {100, -1};
  SendMessageW(bar, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(edges));
  // With the common control's tab convention, one leading tab centres the text and two right-align
  // it. SBT_POPOUT gives a raised part.
  SendMessageW(bar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(L"\tmiddle"));
  SendMessageW(bar, SB_SETTEXTW, 1 | SBT_POPOUT, reinterpret_cast<LPARAM>(L"\t\tright"));
  auto* skinner = new TSkinStatusBar(form.get());
  skinner->SubclassWindow(bar, sd.get(), nullptr, nullptr);
  auto panels = skinner->ReadPanels();
  ASSERT_EQ(panels.size(), 2u);
  EXPECT_EQ(panels[0].text, L"middle");
  EXPECT_EQ(panels[0].alignment, static_cast<UINT>(DT_CENTER));
  EXPECT_EQ(panels[1].text, L"right");
  EXPECT_EQ(panels[1].alignment, static_cast<UINT>(DT_RIGHT));
  EXPECT_EQ(panels[1].bevel, TSkinStatusBar::BevelRaised);
  auto shot = PaintOf(bar);
  EXPECT_EQ(CellOf(Px(*shot, 1, 3)), 1);
  // x=290 lies in the second, raised part, which spans 100..299.
  EXPECT_EQ(CellOf(Px(*shot, 290, 3)), 2);
}

TEST(SkinStatusBar, OwnerDrawnPanelsGoToTheBarsHandler)
{
  Owned<TForm> form = ShownForm();
  auto sd = BarSkin();
  Bar b = MakeBar(form.get());
  b.bar->Panels()->Items(1)->SetStyle(psOwnerDraw);
  std::vector<int> drawn;
  // The handler records which panel it was asked to draw and fills that panel's rectangle with
  // lime.
  b.bar->OnDrawPanel = TDrawPanelEvent::From([&](TCustomStatusBar* bar, TStatusPanel* panel, const RECT& rect) {
    drawn.push_back(panel->Index());
    bar->Canvas()->Brush()->SetColor(clLime);
    bar->Canvas()->FillRect(rect);
  });
  (new TSkinStatusBar(b.bar))->SubclassControl(nullptr, sd.get(), false, nullptr);
  auto shot = PaintOf(b.bar->Handle());
  // Only the owner-drawn panel reaches the handler.
  EXPECT_EQ(drawn, std::vector<int>{1});
  EXPECT_EQ(Px(*shot, (b.part[1].left + b.part[1].right) / 2, (b.part[1].top + b.part[1].bottom) / 2), clLime);
  // A pixel just inside the corner still shows the skin's raised frame, so the handler draws
  // within the frame.
  EXPECT_EQ(CellOf(Px(*shot, b.part[1].left + 1, b.part[1].top + 1)), 2) << "inside the panel's frame";
}
