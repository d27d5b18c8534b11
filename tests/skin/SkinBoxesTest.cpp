// Boxes and containers: the box glyph a check box or radio button shows in
// each state (also with the 12- and 8-cell strips), group boxes, panels
// that only take the colour, glyph strips handed to other libraries'
// controls, static boxes, size grips and tab sheets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ComCtrls.h"
#include "platform/ExtCtrls.h"
#include "platform/StdCtrls.h"
#include "skin/SkinBoxes.h"
#include "tests/skin/SkinFamilyFixtures.h"

using namespace skintest;

namespace {

// The skin's [Buttons] section names two 13 x 13 strips. The same frame counts go into both the
// ini text and StripBmp, so the declared cell counts and the pictures always agree.
Owned<TSkinData> CheckSkin(int checkFrames, int radioFrames = 4)
{
  const std::string ini =
      "[Buttons]\r\nCheckButton=check.bmp\r\nRadioButton=radio.bmp\r\nCheckButtonFrame=" + std::to_string(checkFrames) +
      "\r\nRadioButtonFrame=" + std::to_string(radioFrames) + "\r\n";
  return LoadTestSkin(ini,
                      {{"check.bmp", StripBmp(13, 13, checkFrames)}, {"radio.bmp", StripBmp(13, 13, radioFrames)}});
}

// The cell the box shows: its middle, at the left of a 24-pixel-high box.
int BoxCell(HWND window)
{
  // CellOf turns the colour at that pixel back into a cell number, counted from 1 as the cases
  // below show.
  return CellOf(Px(*PaintOf(window), 6, 11));
}

// Another library's check box: its state is a property, its window no
// system button.
class TSkinTestStateBox : public TCustomControl {
  KESTR_CLASS(TSkinTestStateBox, TCustomControl)
public:
  // State is read through this published property, since the control is no system button that
  // could be asked by message.
  static void Publish(TPublisher<TSkinTestStateBox>& p) { p.Property(L"State", &TSkinTestStateBox::state); }
  using TCustomControl::TCustomControl;
  TCheckBoxState state = cbUnchecked;
};

// Another library's check box that draws itself from a strip it publishes.
class TSkinTestGlyphBox : public TCustomControl {
  KESTR_CLASS(TSkinTestGlyphBox, TCustomControl)
public:
  static void Publish(TPublisher<TSkinTestGlyphBox>& p)
  {
    p.Property(L"CustomGlyphs", &TSkinTestGlyphBox::glyphs);
    // The setter records every switch in `switches`, so a test can see the order in which the
    // skinner turns UseCustomGlyphs off and on.
    p.Property(L"UseCustomGlyphs", &TSkinTestGlyphBox::UseCustomGlyphs, &TSkinTestGlyphBox::SetUseCustomGlyphs);
    p.Property(L"TransparentColor", &TSkinTestGlyphBox::transparentColor);
  }
  // The control owns its glyph strip and frees it in its destructor.
  explicit TSkinTestGlyphBox(TComponent* owner) : TCustomControl(owner), glyphs(new TBitmap) {}
  ~TSkinTestGlyphBox() override { delete glyphs; }
  bool UseCustomGlyphs() const { return use; }
  void SetUseCustomGlyphs(bool on)
  {
    use = on;
    switches.push_back(on);
  }
  TBitmap* glyphs;
  int transparentColor = 0;
  bool use = false;
  std::vector<bool> switches;
};

}  // namespace

// With 4 cells: unchecked 1, checked 2, disabled 3 and 4, and grayed reuses cell 4. With 12 cells,
// each state has a group of four: unchecked 1, checked 5, grayed 9. Disabled takes the fourth cell
// of the group, 4, 8 or 12.
TEST(SkinBoxes, CheckBoxShowsTheCellOfItsState)
{
  struct Case {
    int frames;
    TCheckBoxState state;
    bool enabled;
    int cell;
  };
  const Case cases[] = {
      {4, cbUnchecked, true, 1}, {4, cbUnchecked, false, 3}, {4, cbChecked, true, 2},   {4, cbChecked, false, 4},
      {4, cbGrayed, true, 4},    {12, cbUnchecked, true, 1}, {12, cbChecked, true, 5},  {12, cbUnchecked, false, 4},
      {12, cbChecked, false, 8}, {12, cbGrayed, true, 9},    {12, cbGrayed, false, 12},
  };
  Owned<TForm> form = ShownForm();
  // Each strip size gets a fresh skin and box. The box is freed at the end so the next round
  // starts without it.
  for (int frames : {4, 12}) {
    auto sd = CheckSkin(frames);
    auto* box = new TCheckBox(form.get());
    box->SetParent(form.get());
    box->SetBounds(10, 10, 120, 24);
    box->SetCaption(L"Check");
    // Without AllowGrayed the cbGrayed cases could not be set.
    box->SetAllowGrayed(true);
    auto* skinner = new TSkinCheckBox(box);
    skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
    EXPECT_TRUE(skinner->ClassFlag()) << "a framework box is painted whole";
    for (const Case& c : cases) {
      if (c.frames != frames) continue;
      SCOPED_TRACE(testing::Message() << frames << " cells, state " << int(c.state) << " enabled " << c.enabled);
      box->SetState(c.state);
      box->SetEnabled(c.enabled);
      // BoxCell paints the box afresh, so each state and enabled change is seen right away.
      EXPECT_EQ(BoxCell(box->Handle()), c.cell);
    }
    box->Free();
  }
}

TEST(SkinBoxes, AnotherLibrarysBoxShowsTheStateItsPropertyNames)
{
  Owned<TForm> form = ShownForm();
  auto sd = CheckSkin(4);
  auto* box = new TSkinTestStateBox(form.get());
  box->SetParent(form.get());
  box->SetBounds(10, 10, 120, 24);
  (new TSkinCheckBox(box))->SubclassControl(nullptr, sd.get(), false, nullptr);
  // The state is written straight to the field with no message, so the next paint must read it
  // through the published property.
  for (auto [state, cell] : {std::pair{cbUnchecked, 1}, std::pair{cbChecked, 2}, std::pair{cbGrayed, 4}}) {
    SCOPED_TRACE(int(state));
    box->state = state;
    EXPECT_EQ(BoxCell(box->Handle()), cell);
  }
}

TEST(SkinBoxes, CheckBoxPaintsItsCaptionBesideTheBox)
{
  Owned<TForm> form = ShownForm();
  auto sd = CheckSkin(4);
  auto* box = new TCheckBox(form.get());
  box->SetParent(form.get());
  box->SetBounds(10, 10, 120, 24);
  box->SetCaption(L"Check");
  box->Font()->SetColor(clBlack);
  (new TSkinCheckBox(box))->SubclassControl(nullptr, sd.get(), false, nullptr);
  auto b = PaintOf(box->Handle());
  int ink = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 15; x < 120; ++x) ink += Px(*b, x, y) == clBlack;
  EXPECT_GT(ink, 5) << "caption drawn right of the box";
  EXPECT_EQ(Px(*b, 110, 2), kFace) << "the rest is the skin's face";
  // Two pixels between the box and its caption.
  box->SetCaption(L"WWW");
  b = PaintOf(box->Handle());
  int inkLeft = 999;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 120; ++x)
      if (Px(*b, x, y) == clBlack) inkLeft = std::min(inkLeft, x);
  // The leftmost black of the caption lies 15 or 16 pixels in: the 13-pixel box plus a 2-pixel
  // gap, with one pixel of slack.
  EXPECT_GE(inkLeft, 13 + 2);
  EXPECT_LE(inkLeft, 13 + 3);

  auto* left = new TCheckBox(form.get());
  // Left-justified text puts the box on the right. Its middle is 120 - 13 + 6 = 113.
  left->SetAlignment(taLeftJustify);  // box at the right
  left->SetParent(form.get());
  left->SetBounds(10, 40, 120, 24);
  (new TSkinCheckBox(left))->SubclassControl(nullptr, sd.get(), false, nullptr);
  EXPECT_EQ(CellOf(Px(*PaintOf(left->Handle()), 113, 11)), 1);
}

// These windows are system buttons with no framework control. The radio strip has 8 cells: checked
// is 5, disabled and checked is 8, disabled and unchecked is 4.
TEST(SkinBoxes, BareBoxesGetTheGlyphOverTheSystemsOwn)
{
  Owned<TForm> form = ShownForm();
  auto sd = CheckSkin(4, 8);
  HWND check = MakeChild(form->Handle(), L"Button", BS_AUTOCHECKBOX, 10, 10, 120, 24, L"Check");
  HWND radio = MakeChild(form->Handle(), L"Button", BS_AUTORADIOBUTTON, 10, 40, 120, 24, L"Radio");
  auto* checkSkinner = new TSkinCheckBox(form.get());
  checkSkinner->SubclassWindow(check, sd.get(), nullptr, nullptr);
  auto* radioSkinner = new TSkinRadioButton(form.get());
  radioSkinner->SubclassWindow(radio, sd.get(), nullptr, nullptr);
  EXPECT_FALSE(radioSkinner->ClassFlag()) << "the system draws the caption";

  EXPECT_EQ(BoxCell(check), 1);
  SendMessageW(check, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(BoxCell(check), 2);
  EXPECT_EQ(checkSkinner->DataCheckState(), 2);

  EXPECT_EQ(BoxCell(radio), 1);
  SendMessageW(radio, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(BoxCell(radio), 5) << "eight cells: checked is the fifth";
  // The radio's cell follows EnableWindow, not only BM_SETCHECK.
  EnableWindow(radio, FALSE);
  EXPECT_EQ(BoxCell(radio), 8);
  SendMessageW(radio, BM_SETCHECK, BST_UNCHECKED, 0);
  EXPECT_EQ(BoxCell(radio), 4);
}

// MakeButtonSkin has no check or radio strips, so the skinner takes no glyph frame and leaves
// drawing to the system.
TEST(SkinBoxes, SkinWithoutBoxGlyphsLeavesBoxesAlone)
{
  Owned<TForm> form = ShownForm();
  auto sd = MakeButtonSkin();
  auto* box = new TCheckBox(form.get());
  box->SetParent(form.get());
  box->SetBounds(10, 10, 120, 24);
  auto* skinner = new TSkinCheckBox(box);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  EXPECT_FALSE(skinner->ClassFlag());
  EXPECT_EQ(skinner->GlyphFrame(), 0);
  EXPECT_NE(Px(*PaintOf(box->Handle()), 60, 2), kFace) << "the system's own look";
}

// The frame lies one pixel inside the 150 x 80 box: columns 1 and 148 and row 78. The interior at
// column 75 is the skin's face colour.
TEST(SkinBoxes, GroupBoxFrameInTheShadowColour)
{
  Owned<TForm> form = ShownForm();
  auto sd = CheckSkin(4);
  auto* group = new TGroupBox(form.get());
  group->SetParent(form.get());
  group->SetBounds(10, 10, 150, 80);
  group->SetCaption(L"Group");
  (new TSkinGroupBox(group))->SubclassControl(nullptr, sd.get(), false, nullptr);
  auto framework = PaintOf(group->Handle());
  EXPECT_EQ(Px(*framework, 1, 40), kShadow);
  EXPECT_EQ(Px(*framework, 148, 40), kShadow);
  EXPECT_EQ(Px(*framework, 75, 40), kFace);
  EXPECT_EQ(Px(*framework, 75, 78), kShadow) << "bottom edge";

  HWND bare = MakeChild(form->Handle(), L"Button", BS_GROUPBOX, 170, 10, 150, 80, L"Bare");
  auto* skinner = new TSkinGroupBox(form.get());
  skinner->SubclassWindow(bare, sd.get(), nullptr, nullptr);
  auto b = PaintOf(bare);
  EXPECT_EQ(Px(*b, 1, 40), kShadow);
  // On the bare system group box, column 0 shows face, which shows the system's own frame is no
  // longer drawn there.
  EXPECT_EQ(Px(*b, 0, 40), kFace) << "the system's 3D frame is gone";
}

TEST(SkinBoxes, PanelTakesTheColourButNotTheMessages)
{
  Owned<TForm> form = ShownForm();
  auto sd = CheckSkin(4);
  TestHost host(form->Handle());
  auto* panel = new TPanel(form.get());
  panel->SetParent(form.get());
  panel->SetColor(clRed);
  panel->SetParentBackground(true);
  // The window procedure is saved so that comparing it afterwards shows the skinner installed no
  // hook.
  const TWndMethod before = panel->WindowProc;
  auto* skinner = new TSkinBox(panel);
  skinner->SubclassControl(&host, sd.get(), true, nullptr);
  EXPECT_TRUE(host.list.Contains(skinner));
  // Attaching swaps the panel's colour for the face colour and turns off ParentBackground. Detach
  // below restores red and ParentBackground.
  EXPECT_EQ(panel->Color(), kFace);
  EXPECT_FALSE(panel->ParentBackground());
  EXPECT_TRUE(panel->WindowProc == before);
  EXPECT_EQ(panel->Perform(SKIN_QUERY), 0) << "a box answers nothing";
  skinner->Detach();
  EXPECT_EQ(panel->Color(), clRed);
  EXPECT_TRUE(panel->ParentBackground());
  EXPECT_EQ(skinner->AttachState(), TSkinControl::StateDetached);
}

TEST(SkinBoxes, OtherLibrariesBoxesGetAGlyphStrip)
{
  Owned<TForm> form = ShownForm();
  auto sd = CheckSkin(4, 4);
  auto* radio = new TSkinTestGlyphBox(form.get());
  radio->SetParent(form.get());
  const TWndMethod before = radio->WindowProc;
  auto* skinner = new TSkinObjImage(radio);
  skinner->SetKind(TSkinObjImage::KindRadioButton);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  EXPECT_TRUE(radio->WindowProc == before);
  // For a radio kind the strip has 6 cells of 13 pixels. Each cell is sampled at its middle pixel.
  ASSERT_EQ(radio->glyphs->Width(), 6 * 13);
  std::vector<int> cells;
  for (int i = 0; i < 6; ++i) cells.push_back(CellOf(Px(*radio->glyphs, i * 13 + 6, 6)));
  EXPECT_EQ(cells, (std::vector<int>{1, 2, 1, 2, 3, 4})) << "the third and fourth repeat the first two";
  EXPECT_EQ(radio->transparentColor, 0xFF00FF);
  // UseCustomGlyphs goes false and then true, so the control picks up the new strip. Detach leaves
  // it off.
  EXPECT_EQ(radio->switches, (std::vector<bool>{false, true})) << "off and on: the control reloads";
  skinner->Detach();
  EXPECT_FALSE(radio->use);

  auto* check = new TSkinTestGlyphBox(form.get());
  check->SetParent(form.get());
  auto* checkSkinner = new TSkinObjImage(check);
  checkSkinner->SetKind(TSkinObjImage::KindCheckBox);
  checkSkinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  // A check box kind gets 9 cells. Cell position 6 shows the skin's cell 3.
  ASSERT_EQ(check->glyphs->Width(), 9 * 13);
  EXPECT_EQ(Px(*check->glyphs, 2 * 13 + 6, 6), clFuchsia) << "a fifth cell the skin lacks stays transparent";
  EXPECT_EQ(CellOf(Px(*check->glyphs, 6 * 13 + 6, 6)), 3);
}

TEST(SkinBoxes, StaticBoxesSizeGripsAndSheetsTakeTheFace)
{
  Owned<TForm> form = ShownForm();
  auto sd = CheckSkin(4);
  HWND box = MakeChild(form->Handle(), L"Static", SS_GRAYFRAME, 10, 10, 60, 40);
  auto* boxSkinner = new TSkinBoxH(form.get());
  boxSkinner->SubclassWindow(box, sd.get(), nullptr, nullptr);
  // The static box answers WM_CTLCOLORSTATIC with the skin's face brush, and WM_ERASEBKGND fills
  // the given DC with the face colour.
  EXPECT_EQ(SendMessageW(box, WM_CTLCOLORSTATIC, 0, 0), reinterpret_cast<LRESULT>(sd->FaceBrush()));
  TBitmap erased(60, 40, pf24bit);
  SendMessageW(box, WM_ERASEBKGND, reinterpret_cast<WPARAM>(erased.Canvas()->Handle()), 0);
  EXPECT_EQ(Px(erased, 30, 20), kFace);

  HWND grip = MakeChild(form->Handle(), L"ScrollBar", SBS_SIZEGRIP, 80, 10, 16, 16);
  (new TSkinSizer(form.get()))->SubclassWindow(grip, sd.get(), nullptr, nullptr);
  RECT gr;
  GetWindowRect(grip, &gr);
  // The grip must be wider than 8 pixels, or the sampled pixel (8, 8) would lie outside it.
  ASSERT_GT(gr.right - gr.left, 8);
  EXPECT_EQ(Px(*PaintOf(grip), 8, 8), kFace);

  auto* pages = new TPageControl(form.get());
  pages->SetParent(form.get());
  pages->SetBounds(10, 100, 200, 120);
  auto* sheet = new TTabSheet(pages);
  sheet->SetPageControl(pages);
  pages->SetActivePage(sheet);
  // The sheet must be wider than 20 pixels so that the sampled point lies inside it.
  ASSERT_GT(sheet->Width(), 20);
  (new TSkinTabSheet(sheet))->SubclassControl(nullptr, sd.get(), false, nullptr);
  EXPECT_EQ(Px(*PaintOf(sheet->Handle()), 20, 20), kFace);
}
