// The control skinner base: attaching to controls and bare windows, the
// switch and the skinned query, what it changes and gives back, its life
// beside its control, property access by name and the drawing helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/SubclassChain.h"
#include "skin/SkinControl.h"
#include "tests/skin/SkinControlFixtures.h"

using namespace skintest;

namespace {

// Opens the base class's protected helpers to the tests and counts draws.
class TProbeSkinner : public TSkinControl {
  KESTR_CLASS(TProbeSkinner, TSkinControl)
public:
  using TSkinControl::DrawButtonText;
  using TSkinControl::DrawCaptionText;
  using TSkinControl::DrawImageAndText;
  using TSkinControl::GetParentColor;
  using TSkinControl::TSkinControl;
  // Counts every DrawSkin call, including calls that throw.
  int draws = 0;
  // When set, DrawSkin throws, so the test can check that a paint failure is contained.
  bool fail = false;
  void DrawSkin(HDC dc, const RECT& rect) override
  {
    ++draws;
    if (fail) throw Exception(L"no paint today");
    // Lime makes the skin's painting easy to find in a bitmap.
    FillColor(dc, rect, clLime);
  }
  // Sets the base class's focused_ directly, so DrawButtonText can be tried with and without
  // focus.
  void SetFocused(bool on) { focused_ = on; }
  // Draws with sd without being attached anywhere.
  void Use(TSkinData* sd)
  {
    // Gives the helpers skin data and turns enabled_ on without subclassing any window.
    UseSkinData(sd);
    enabled_ = true;
  }
};

HWND MakeBareButton(HWND parent, int id, const wchar_t* cls = L"Button")
{
  // The id goes in the HMENU slot, as the child-window id; the caption "OK" is read back by the
  // tests.
  return CreateWindowExW(0, cls, L"OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 60, 24, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

// Text pixels (the font colour) per row of a bitmap.
std::vector<int> DarkRows(TBitmap& b, TColor ink)
{
  // Counts, per row, the pixels that exactly match ink.
  std::vector<int> rows;
  for (int y = 0; y < b.Height(); ++y) {
    int n = 0;
    for (int x = 0; x < b.Width(); ++x)
      if (Px(b, x, y) == ink) ++n;
    rows.push_back(n);
  }
  return rows;
}

// Separate runs of rows that hold ink.
int InkBands(const std::vector<int>& rows)
{
  // Counts each change from a row without ink to a row with ink; for example rows {0, 3, 2, 0, 0,
  // 5} give 2 bands.
  int bands = 0;
  bool in = false;
  for (int n : rows) {
    if (n > 0 && !in) ++bands;
    in = n > 0;
  }
  return bands;
}

}  // namespace

TEST(SkinControl, AnswersTheQueryAndSwitchesOffAndOn)
{
  Owned<TForm> form = ShownForm();
  auto sd = MakeButtonSkin();
  TestHost host(form->Handle());
  auto* button = new TSkinTestButton(form.get());
  button->SetParent(form.get());
  auto* skinner = new TProbeSkinner(button);
  skinner->SubclassControl(&host, sd.get(), false, nullptr);
  HWND bare = MakeBareButton(form->Handle(), 7);
  auto* bareSkinner = new TProbeSkinner(form.get());
  bareSkinner->SubclassWindow(bare, sd.get(), &host, nullptr);
  // The host's list holds one entry for the framework control and one for the bare window.
  EXPECT_EQ(host.list.Count(), 2);

  for (HWND w : {button->Handle(), bare}) {
    // For both kinds of window: the query answers 1; switched off, the query falls through to the
    // window itself; switched on again, it answers 1 whatever its lParam.
    EXPECT_EQ(SendMessageW(w, SKIN_QUERY, 0, 0), 1);
    SendMessageW(w, SKIN_SWITCH, 0, 0);
    EXPECT_EQ(SendMessageW(w, SKIN_QUERY, 0, 0), 0) << "switched off, the window answers for itself";
    SendMessageW(w, SKIN_SWITCH, 0, 1);
    EXPECT_EQ(SendMessageW(w, SKIN_QUERY, 0, 1), 1);
  }
  // While the skinner was off the query reached the control's Dispatch, but the skinner kept every
  // SKIN_SWITCH to itself.
  EXPECT_TRUE(button->Saw(SKIN_QUERY)) << "while off, messages reach the control";
  EXPECT_FALSE(button->Saw(SKIN_SWITCH)) << "the switch never does";
  EXPECT_GT(skinner->draws, 0) << "switching on redraws";
  // The bare window was made with CreateWindowExW, and its caption is read back from the window.
  EXPECT_TRUE(bareSkinner->UnicodeWindow());
  EXPECT_EQ(bareSkinner->Caption(), L"OK");
}

TEST(SkinControl, ColourAndParentBackgroundAreTakenAndGivenBack)
{
  struct Case {
    bool keepParentBackground;  // xoParentBackGround
    bool parentBackground;
  };
  for (Case c : {Case{false, true}, Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(testing::Message() << c.keepParentBackground << c.parentBackground);
    Owned<TForm> form = ShownForm();
    auto sd = MakeButtonSkin();
    // xoParentBackGround tells the skin to leave ParentBackground as it is.
    if (c.keepParentBackground) sd->SetOptions(TSkinOptions{xoParentBackGround});
    auto* button = new TSkinTestButton(form.get());
    button->SetParent(form.get());
    button->SetColor(clRed);
    button->parentBackground = c.parentBackground;
    auto* skinner = new TProbeSkinner(button);
    skinner->SubclassControl(nullptr, sd.get(), true, nullptr);
    // The control's colour becomes the skin's button face in every case.
    EXPECT_EQ(button->Color(), kFace);
    // ParentBackground is cleared only when it was on and the option does not keep it, and
    // ClassFlag records whether that happened.
    const bool switched = c.parentBackground && !c.keepParentBackground;
    EXPECT_EQ(button->parentBackground, c.parentBackground && !switched);
    EXPECT_EQ(skinner->ClassFlag(), switched);
    skinner->ApplyColor();
    button->SetColor(clBlue);
    // ApplyColor puts the face colour back even after the control's colour has been changed to
    // blue.
    skinner->ApplyColor();
    EXPECT_EQ(button->Color(), kFace);

    const TWndMethod skinned = button->WindowProc;
    // Detaching restores the first colour and the original ParentBackground, and puts a different
    // WindowProc in place.
    skinner->Detach();
    EXPECT_EQ(button->Color(), clRed);
    EXPECT_EQ(button->parentBackground, c.parentBackground);
    EXPECT_FALSE(button->WindowProc == skinned);
    EXPECT_EQ(skinner->AttachState(), TSkinControl::StateDetached);
  }
}

TEST(SkinControl, AttachingTwiceDoesNothing)
{
  Owned<TForm> form = ShownForm();
  auto sd = MakeButtonSkin();
  TestHost host;
  auto* button = new TSkinTestButton(form.get());
  button->SetParent(form.get());
  // Three attach calls on one control add exactly one control hook and one host entry.
  const int hooks = TControlProcHook::LiveCount();
  auto* skinner = new TProbeSkinner(button);
  skinner->SubclassControl(&host, sd.get(), false, nullptr);
  skinner->SubclassControl(&host, sd.get(), false, nullptr);
  skinner->SubclassWindow(button->Handle(), sd.get(), &host, nullptr);
  EXPECT_EQ(TControlProcHook::LiveCount(), hooks + 1);
  EXPECT_EQ(host.list.Count(), 1);
  // A skinner whose owner is no control stays unattached.
  auto* stray = new TProbeSkinner(nullptr);
  stray->SubclassControl(&host, sd.get(), false, nullptr);
  EXPECT_FALSE(stray->Attached());
  stray->Free();
}

TEST(SkinControl, DestroyedWindowLeavesTheSkinnerInactiveWithItsChangesUndone)
{
  Owned<TForm> form = ShownForm();
  auto sd = MakeButtonSkin();
  TestHost host;
  auto* button = new TSkinTestButton(form.get());
  button->SetParent(form.get());
  button->SetColor(clRed);
  auto* skinner = new TProbeSkinner(button);
  skinner->SubclassControl(&host, sd.get(), true, nullptr);
  HWND bare = MakeBareButton(form->Handle(), 8);
  auto* bareSkinner = new TProbeSkinner(nullptr);
  bareSkinner->SubclassWindow(bare, sd.get(), &host, nullptr);
  // The window-hook count is taken after the bare window was hooked, so it includes that hook.
  const int windowHooks = TWindowProcHook::LiveCount();

  button->RecreateWnd();  // the old window goes: WM_NCDESTROY
  // The old window's WM_NCDESTROY marks the skinner as destroyed and inactive and undoes its
  // change to the colour.
  EXPECT_EQ(skinner->AttachState(), TSkinControl::StateDestroyed);
  EXPECT_FALSE(skinner->Active());
  EXPECT_EQ(button->Color(), clRed);
  DestroyWindow(bare);
  EXPECT_EQ(bareSkinner->AttachState(), TSkinControl::StateDestroyed);

  // FreeDestroyed removes both destroyed skinners, and the bare window's hook is released with
  // them.
  host.list.FreeDestroyed();
  EXPECT_EQ(host.list.Count(), 0);
  EXPECT_EQ(TWindowProcHook::LiveCount(), windowHooks - 1);
  // The control works on without its skinner.
  SendMessageW(button->Handle(), SKIN_QUERY, 0, 0);
  EXPECT_TRUE(button->Saw(SKIN_QUERY));
}

TEST(SkinControl, SkinnerGoesWithItsControlAndTheListLetsGo)
{
  const int hooks = TControlProcHook::LiveCount();
  Owned<TForm> form = ShownForm();
  auto sd = MakeButtonSkin();
  TestHost host;
  auto* a = new TSkinTestButton(form.get());
  a->SetParent(form.get());
  auto* b = new TSkinTestButton(form.get());
  b->SetParent(form.get());
  (new TProbeSkinner(a))->SubclassControl(&host, sd.get(), false, nullptr);
  (new TProbeSkinner(b))->SubclassControl(&host, sd.get(), false, nullptr);
  EXPECT_NE(host.list.FindByControl(a), nullptr);
  EXPECT_EQ(host.list.FindByWindow(b->Handle())->Control(), b);
  // Freeing control a takes its skinner out of the host's list.
  a->Free();
  EXPECT_EQ(host.list.Count(), 1);
  const TWndMethod skinned = b->WindowProc;
  // DetachAll empties the list and restores b's WindowProc; once the form is gone the hook count
  // is back where it started.
  host.list.DetachAll();
  EXPECT_EQ(host.list.Count(), 0);
  EXPECT_FALSE(b->WindowProc == skinned);
  form.reset();
  EXPECT_EQ(TControlProcHook::LiveCount(), hooks);
}

TEST(SkinControl, SkinnerFreedUnderAnotherSubclasserKeepsTheChainWhole)
{
  Owned<TForm> form = ShownForm();
  auto sd = MakeButtonSkin();
  auto* button = new TSkinTestButton(form.get());
  button->SetParent(form.get());
  const int hooks = TControlProcHook::LiveCount();
  auto* skinner = new TProbeSkinner(button);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  // A later party keeps the skinner's handler as its previous one.
  TWndMethod skinnerProc = button->WindowProc;
  std::vector<UINT> later;
  // The later party wraps the skinner's handler, so the skinner cannot take its own handler out of
  // WindowProc without cutting the later one off.
  button->WindowProc = TWndMethod::From([&](TMessage& m) {
    later.push_back(m.Msg);
    skinnerProc(m);
  });
  // After the skinner is freed its hook stays in the chain and only passes messages on: the query
  // answers 0 and still reaches both the later party and the button, and that hook lives until the
  // form goes.
  skinner->Free();
  EXPECT_EQ(SendMessageW(button->Handle(), SKIN_QUERY, 0, 0), 0) << "the skinner is gone";
  EXPECT_TRUE(button->Saw(SKIN_QUERY));
  EXPECT_FALSE(later.empty());
  EXPECT_EQ(TControlProcHook::LiveCount(), hooks + 1) << "its hook passes messages on";
  form.reset();
  EXPECT_EQ(TControlProcHook::LiveCount(), hooks);
}

TEST(SkinControl, ControlWatchedWhenNotTheOwner)
{
  // A skinner owned elsewhere forgets a control that goes first.
  Owned<TForm> form = ShownForm();
  auto sd = MakeButtonSkin();
  auto* panel = new TSkinTestPanel(form.get());
  panel->SetParent(form.get());

  class TWatcher : public TProbeSkinner {
  public:
    using TProbeSkinner::TProbeSkinner;
    // Hooks the control, then stores it and turns on active_, without the skinner owning the
    // control.
    void Attach(TControl* c) { HookControl(c), control_ = c, active_ = true; }
  };
  Owned<TWatcher> skinner(new TWatcher(nullptr));
  skinner->Attach(panel);
  EXPECT_EQ(panel->Perform(SKIN_QUERY), 1);
  // Freeing the panel first makes the watching skinner clear its control and become inactive; the
  // Owned pointer frees the skinner at the end of the test.
  panel->Free();
  EXPECT_EQ(skinner->Control(), nullptr);
  EXPECT_FALSE(skinner->Active());
}

TEST(SkinControl, PaintFailureNeverReachesTheControl)
{
  Owned<TForm> form = ShownForm();
  auto sd = MakeButtonSkin();
  auto* button = new TSkinTestButton(form.get());
  button->SetParent(form.get());
  auto* skinner = new TProbeSkinner(button);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  skinner->fail = true;
  const int before = skinner->draws;
  // Both the system's paint and PaintWindow with a null DC call DrawSkin, which throws here, and
  // neither call lets the exception out.
  InvalidateRect(button->Handle(), nullptr, TRUE);
  UpdateWindow(button->Handle());
  skinner->PaintWindow(nullptr);
  EXPECT_GT(skinner->draws, before);
  skinner->fail = false;
  auto picture = PaintOf(button->Handle());
  // (30, 15) is the centre of the 60 x 30 button; lime there means the skin drew after the
  // control's own painting.
  EXPECT_EQ(Px(*picture, 30, 15), clLime) << "painted after the control";
}

TEST(SkinControl, PropertiesByNameNeverFail)
{
  auto button = std::make_unique<TSkinTestButton>(nullptr);
  button->SetTag(5555);
  button->isDefault = true;
  button->SetCaption(L"确定");
  button->layout = L"blGlyphTop";
  TBitmap glyph;
  button->glyph = &glyph;

  // GetIntProp returns -1 for a missing property, a property that is not an integer, or a null
  // control.
  EXPECT_EQ(TSkinControl::GetIntProp(button.get(), L"Tag"), 5555);
  EXPECT_EQ(TSkinControl::GetIntProp(button.get(), L"NumGlyphs"), 1);
  EXPECT_EQ(TSkinControl::GetIntProp(button.get(), L"Missing"), -1);
  EXPECT_EQ(TSkinControl::GetIntProp(button.get(), L"Default"), -1) << "not an integer";
  EXPECT_EQ(TSkinControl::GetIntProp(nullptr, L"Tag"), -1);
  // A bool property reads as "True", a missing one as empty text, and PropIsTrue finds "default"
  // whatever the letter case.
  EXPECT_EQ(TSkinControl::GetPropText(button.get(), L"Default"), L"True");
  EXPECT_EQ(TSkinControl::GetPropText(button.get(), L"Missing"), L"");
  EXPECT_TRUE(TSkinControl::PropIsTrue(button.get(), L"default"));
  EXPECT_EQ(TSkinControl::GetWideStrProp(button.get(), L"Caption"), L"确定");
  EXPECT_EQ(TSkinControl::GetWideStrProp(button.get(), L"Tag"), L"");
  // GetObjProp returns the object when its class matches the requested type or one the test treats
  // as its base, TGraphic, and null for TFont or for a property that is not an object.
  EXPECT_EQ(TSkinControl::GetObjProp<TBitmap>(button.get(), L"Glyph"), &glyph);
  EXPECT_EQ(TSkinControl::GetObjProp<TGraphic>(button.get(), L"Glyph"), &glyph);
  EXPECT_EQ(TSkinControl::GetObjProp<TFont>(button.get(), L"Glyph"), nullptr) << "another class";
  EXPECT_EQ(TSkinControl::GetObjProp<TBitmap>(button.get(), L"Caption"), nullptr);

  struct Set {
    const wchar_t* name;
    const wchar_t* text;
    bool ok;
  };
  for (Set s : {Set{L"Default", L"False", true}, Set{L"NumGlyphs", L"3", true}, Set{L"Caption", L"取消", true},
                Set{L"NumGlyphs", L"three", false}, Set{L"Default", L"maybe", false}, Set{L"Missing", L"1", false},
                Set{L"Glyph", L"", false}, Set{L"OnClick", L"", false}}) {
    // SetPropText parses the text for the property's type and reports false for text it cannot
    // parse, for a missing property, and for object and event properties.
    EXPECT_EQ(TSkinControl::SetPropText(button.get(), s.name, s.text), s.ok) << s.name << "=" << s.text;
  }
  // Only the settings that succeeded were applied.
  EXPECT_FALSE(button->isDefault);
  EXPECT_EQ(button->numGlyphs, 3);
  EXPECT_EQ(button->Caption(), L"取消");
  EXPECT_EQ(button->glyph, &glyph) << "objects are left alone";
}

TEST(SkinControl, ButtonTextBreaksAtTheFirstBarsOnly)
{
  auto sd = MakeButtonSkin();
  Owned<TProbeSkinner> probe(new TProbeSkinner(nullptr));
  probe->Use(sd.get());
  TBitmap b(120, 60, pf24bit);
  Fill(b, clWhite);
  b.Canvas()->Font()->SetColor(clBlack);
  probe->DrawButtonText(b.Canvas(), RECT{0, 0, 120, 60}, DT_CENTER, L"One||Two||Three");
  // Only the first "||" becomes a line break, so "Two||Three" stays on one line and the ink forms
  // two bands.
  EXPECT_EQ(probe->Caption(), L"One\r\nTwo||Three");
  EXPECT_EQ(InkBands(DarkRows(b, clBlack)), 2);

  Fill(b, clWhite);
  probe->DrawButtonText(b.Canvas(), RECT{0, 0, 120, 60}, DT_CENTER, L"One");
  EXPECT_EQ(InkBands(DarkRows(b, clBlack)), 1);
  // Centred: the ink lies about as far from the left as from the right.
  int left = 120, right = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 120; ++x)
      if (Px(b, x, y) == clBlack) left = std::min(left, x), right = std::max(right, x);
  // 119 - right is the gap from the last ink column to the right edge; centred text keeps the two
  // gaps within 4 pixels.
  EXPECT_LE(std::abs(left - (119 - right)), 4);
}

TEST(SkinControl, FocusRectangleFollowsTheOption)
{
  for (bool noFocusRect : {false, true}) {
    auto sd = MakeButtonSkin();
    if (noFocusRect) sd->SetOptions(TSkinOptions{xoNoFocusRect});
    Owned<TProbeSkinner> probe(new TProbeSkinner(nullptr));
    probe->Use(sd.get());
    TBitmap plain(120, 40, pf24bit), focused(120, 40, pf24bit);
    for (TBitmap* b : {&plain, &focused}) {
      Fill(*b, clWhite);
      b->Canvas()->Font()->SetColor(clBlack);
      // The same text is drawn unfocused and then focused, and the two bitmaps are compared pixel
      // by pixel.
      probe->SetFocused(b == &focused);
      probe->DrawButtonText(b->Canvas(), RECT{0, 0, 120, 40}, DT_CENTER, L"Go");
    }
    int changed = 0;
    for (int x = 0; x < 120; ++x)
      for (int y = 0; y < 40; ++y)
        if (Px(plain, x, y) != Px(focused, x, y)) ++changed;
    // With xoNoFocusRect the two drawings are identical; otherwise the focus frame changes more
    // than 10 pixels.
    if (noFocusRect)
      EXPECT_EQ(changed, 0);
    else
      EXPECT_GT(changed, 10) << "the dotted frame";
  }
}

TEST(SkinControl, ParentBackgroundIsPaintedBehindTheControl)
{
  Owned<TForm> form = ShownForm();
  auto* panel = new TSkinTestPanel(form.get());
  panel->SetParent(form.get());
  panel->SetColor(clTeal);
  auto* button = new TSkinTestButton(form.get());
  button->SetParent(panel);
  button->SetBounds(30, 20, 40, 20);
  kestr::test::PumpFor(20);
  // Something the panel still has to paint stays pending.
  RECT pending{150, 80, 160, 90};
  // A small area of the panel is left invalid so the test can see whether the helper validates the
  // parent while painting.
  InvalidateRect(panel->Handle(), &pending, FALSE);

  TBitmap b(40, 20, pf24bit);
  Fill(b, clWhite);
  TSkinControl::DrawParentBackground(button, b.Canvas()->Handle());
  // Both corners of the 40 x 20 button area show the panel's teal.
  EXPECT_EQ(Px(b, 0, 0), clTeal);
  EXPECT_EQ(Px(b, 39, 19), clTeal);
  RECT still{};
  // The panel's pending area is still in its update region after the helper ran.
  EXPECT_TRUE(GetUpdateRect(panel->Handle(), &still, FALSE));
  EXPECT_TRUE(PtInRect(&still, POINT{155, 85}));

  auto probe = std::make_unique<TProbeSkinner>(button);
  // Attached with no skin data; GetParentColor still returns the parent's teal instead of the red
  // passed in.
  probe->SubclassControl(nullptr, nullptr, false, nullptr);
  EXPECT_EQ(probe->GetParentColor(clRed), clTeal);
  TSkinControl::DrawParentBackground(nullptr, b.Canvas()->Handle());  // nothing
}

TEST(SkinControl, ImageAndTextSitSideBySide)
{
  auto sd = MakeButtonSkin();
  Owned<TProbeSkinner> probe(new TProbeSkinner(nullptr));
  probe->Use(sd.get());
  TImageList images(nullptr);
  images.SetSize(8, 8);
  TBitmap red(8, 8, pf24bit);
  Fill(red, clRed);
  images.Add(&red, nullptr);
  TBitmap b(100, 20, pf24bit);
  for (int alignment : {0, 1, 2}) {
    SCOPED_TRACE(alignment);
    Fill(b, clWhite);
    b.Canvas()->Font()->SetColor(clBlack);
    probe->DrawImageAndText(b.Canvas(), RECT{0, 0, 100, 20}, alignment, L"Abc", 0, &images);
    int imageLeft = -1, textLeft = -1;
    for (int x = 0; x < 100; ++x)
      for (int y = 0; y < 20; ++y) {
        if (Px(b, x, y) == clRed && imageLeft < 0) imageLeft = x;
        if (Px(b, x, y) == clBlack && textLeft < 0) textLeft = x;
      }
    ASSERT_GE(imageLeft, 0);
    ASSERT_GT(textLeft, imageLeft + 7) << "text after the image";
    // Per alignment 0, 1 and 2, the image's first column must fall in [3, 3], [21, 59] and [61,
    // 99].
    const int lowest[] = {3, 21, 61};
    const int highest[] = {3, 59, 99};
    EXPECT_GE(imageLeft, lowest[alignment]);
    EXPECT_LE(imageLeft, highest[alignment]);
    // An 8-pixel image centred in 20 rows covers rows 6 to 13, so row 6 is its top row.
    EXPECT_EQ(Px(b, imageLeft, 6), clRed) << "vertically centred";
  }
  // Without an index the text starts at the margin.
  Fill(b, clWhite);
  probe->DrawImageAndText(b.Canvas(), RECT{0, 0, 100, 20}, 0, L"Abc", -1, &images);
  // With index -1 no image is drawn, and column 2 holds no ink.
  for (int y = 0; y < 20; ++y) EXPECT_NE(Px(b, 2, y), clBlack);
}

TEST(SkinControl, WindowHelpers)
{
  Owned<TForm> form = ShownForm();
  HWND child = MakeBareButton(form->Handle(), 3);
  EXPECT_TRUE(IsTopLevelWindow(form->Handle()));
  EXPECT_FALSE(IsTopLevelWindow(child));
  EXPECT_EQ(GetWindowCaption(child), L"OK");
  SetWindowTextW(child, L"下载");
  EXPECT_EQ(GetWindowCaption(child), L"下载");
  // The class name is compared in lower case, so the letter case the system reports does not
  // matter.
  EXPECT_EQ(LowerCase(GetWindowClassName(child)), L"button");
  // ReplaceFirst changes only the first match and returns the text unchanged when there is no
  // match.
  EXPECT_EQ(TSkinControl::ReplaceFirst(L"a||b||c", L"||", L"\r\n"), L"a\r\nb||c");
  EXPECT_EQ(TSkinControl::ReplaceFirst(L"abc", L"||", L"\r\n"), L"abc");

  TBitmap source(5, 3, pf24bit);
  Fill(source, clRed);
  TBitmap target;
  // CopyBitmap carries over the size, the pixel format and the pixels.
  CopyBitmap(&target, &source);
  EXPECT_EQ(target.Width(), 5);
  EXPECT_EQ(target.Height(), 3);
  EXPECT_EQ(target.PixelFormat(), pf24bit);
  EXPECT_EQ(Px(target, 4, 2), clRed);
}

TEST(SkinControl, SkinGoneFirstSwitchesTheSkinnerOff)
{
  Owned<TForm> form = ShownForm();
  auto sd = MakeButtonSkin();
  auto* button = new TSkinTestButton(form.get());
  button->SetParent(form.get());
  auto* skinner = new TProbeSkinner(button);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  // Freeing the skin data first clears the skinner's pointer to it and turns the skinner off, so
  // the query is no longer answered by the skinner.
  sd.reset();
  EXPECT_EQ(skinner->SkinData(), nullptr);
  EXPECT_FALSE(skinner->Active());
  EXPECT_EQ(SendMessageW(button->Handle(), SKIN_QUERY, 0, 0), 0);
  // The form and its control go later without touching the skin.
}
