// The push-button skinners: the frame each state shows, glyph layouts,
// speed buttons, the drop-down arrow, what a skin without button pictures
// leaves alone, and how clicks reach the control or a bare button's parent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "skin/SkinButtons.h"
#include "tests/skin/SkinControlFixtures.h"

using namespace skintest;

namespace skintest {

// Opens the mouse state to the tests.
template <typename Base>
class Probe : public Base {
public:
  using Base::Base;
  // SetMouse writes the protected mouseState_ directly, so a test can force hot or pressed without
  // moving the real mouse. The skinner's next paint shows that state.
  void SetMouse(uint8_t state) { this->mouseState_ = state; }
};

// A class whose name marks it as one whose mouse-down is not forwarded.
class TRzTestButton : public TSkinTestButton {
  // The desktop test expects ClassFlag() to be true for a skinner on this class. It also expects
  // no MouseDown call, although the click is still counted.
  KESTR_CLASS(TRzTestButton, TSkinTestButton)
public:
  using TSkinTestButton::TSkinTestButton;
};

// A speed button: drawn on its parent's window.
class TSkinTestSpeed : public TGraphicControl {
  KESTR_CLASS(TSkinTestSpeed, TGraphicControl)
public:
  // Binds the fields to property names. Tests set flat, down, glyph and numGlyphs directly, and
  // the next paint reflects each change, so these bindings must stay in step with the fields.
  static void Publish(TPublisher<TSkinTestSpeed>& p)
  {
    p.Property(L"Caption", &TSkinTestSpeed::Caption, &TSkinTestSpeed::SetCaption);
    p.Property(L"Flat", &TSkinTestSpeed::flat);
    p.Property(L"Down", &TSkinTestSpeed::down);
    p.Property(L"Glyph", &TSkinTestSpeed::glyph);
    p.Property(L"NumGlyphs", &TSkinTestSpeed::numGlyphs);
  }
  // The 40 x 30 size is relied on elsewhere. SpeedButtonGlyphCells finds the centred glyph at (15,
  // 10), and the parent-drawing test reads the form's pixel at Left()+1, Top()+1.
  explicit TSkinTestSpeed(TComponent* owner) : TGraphicControl(owner) { SetBounds(100, 100, 40, 30); }
  bool flat = false;
  bool down = false;
  TBitmap* glyph = nullptr;
  int numGlyphs = 1;
  // Counts the control's own Paint calls. The tests expect it to stay 0, because the skinner draws
  // the speed button in every state.
  int paints = 0;
  // Logs every message before the base Dispatch handles it, so a test can count how often a
  // message reached the control itself.
  std::vector<UINT> seen;
  void Dispatch(TMessage& msg) override
  {
    seen.push_back(msg.Msg);
    TGraphicControl::Dispatch(msg);
  }

protected:
  void Paint() override { ++paints; }
};

// A parent window that records the commands it gets.
std::vector<std::pair<WPARAM, LPARAM>> gCommands;
// Appends each WM_COMMAND's wParam and lParam to gCommands and otherwise behaves as a default
// window. The bare-button test clears the list before each click and then waits for it to fill.
LRESULT CALLBACK CommandParentProc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
  if (m == WM_COMMAND) gCommands.emplace_back(wp, lp);
  return DefWindowProcW(w, m, wp, lp);
}

// Registers the class only when the module has none of that name yet, so repeated runs in one
// process do not fail on a second registration.
void RegisterOnce(const wchar_t* name, WNDPROC proc)
{
  WNDCLASSW existing{};
  if (GetClassInfoW(GetModuleHandleW(nullptr), name, &existing)) return;
  WNDCLASSW wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  wc.lpszClassName = name;
  RegisterClassW(&wc);
}

// Two glyph cells of 10 x 10: blue (up) and lime (disabled); the
// bottom-left pixel of each is white, the transparent colour.
void MakeGlyph(TBitmap& g)
{
  g.SetPixelFormat(pf24bit);
  g.SetSize(20, 10);
  FillRect(g, RECT{0, 0, 10, 10}, clBlue);
  FillRect(g, RECT{10, 0, 20, 10}, clLime);
  // Cell 0 covers x 0 to 9 and cell 1 covers x 10 to 19. The white pixel in row 9 of each cell is
  // where GlyphSitsWhereLayoutAndMarginPutIt checks that the frame shows through.
  SetPx(g, 0, 9, clWhite);
  SetPx(g, 10, 9, clWhite);
}

}  // namespace skintest

TEST(SkinButtons, FrameFollowsTheStateOnControlsAndBareButtons)
{
  struct Case {
    uint8_t mouse;
    bool isDefault;
    bool enabled;
    int frame;
  };
  constexpr uint8_t hot = TSkinControl::MouseHot, pressed = TSkinControl::MousePressed;
  // Expected corner frame per state: 1 at rest, 4 hot (even on a default button), 2 pressed
  // whether hot or not, 5 for a default button at rest, and 3 whenever disabled, even while
  // pressed.
  const Case cases[] = {
      {0, false, true, 1},       {hot, false, true, 4},      {hot | pressed, false, true, 2},
      {pressed, false, true, 2}, {0, true, true, 5},         {hot, true, true, 4},
      {0, true, false, 3},       {pressed, false, false, 3},
  };
  Owned<TForm> form = ShownForm();
  auto sd = MakeButtonSkin();
  auto* button = new TSkinTestButton(form.get());
  button->SetParent(form.get());
  auto* skinner = new Probe<TSkinButton>(button);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  HWND bare = CreateWindowExW(0, L"Button", L"OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 100, 10, 60, 30,
                              form->Handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
  // A system Button has no control object, so its skinner is constructed with the form and
  // attached to the raw handle through SubclassWindow.
  auto* bareSkinner = new Probe<TSkinButton>(form.get());
  bareSkinner->SubclassWindow(bare, sd.get(), nullptr, nullptr);

  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.mouse) << " default " << c.isDefault << " enabled " << c.enabled);
    skinner->SetMouse(c.mouse);
    button->isDefault = c.isDefault;
    button->SetEnabled(c.enabled);
    EXPECT_EQ(CornerFrame(*PaintOf(button->Handle())), c.frame);
    // Default cases only run on the control, so the bare window checks six of the eight cases.
    if (c.isDefault) continue;  // a bare window has no Default property
    bareSkinner->SetMouse(c.mouse);
    EnableWindow(bare, c.enabled);
    EXPECT_EQ(CornerFrame(*PaintOf(bare)), c.frame);
  }
  EXPECT_FALSE(button->Saw(WM_PAINT)) << "the skinner paints the whole button";
}

TEST(SkinButtons, OnlyTheButtonsOwnTimerIsKeptFromIt)
{
  Owned<TForm> form = ShownForm();
  auto sd = MakeButtonSkin();
  auto* button = new TSkinTestButton(form.get());
  button->SetParent(form.get());
  auto* skinner = new TSkinButton(button);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  struct Case {
    WPARAM id;
    bool reachesTheControl;
  };
  // Of the three ids only 1 is held back from the control. The others must still arrive, so the
  // skinner may not swallow every WM_TIMER.
  for (Case c : {Case{7, true}, Case{1, false}, Case{0x4B53, true}}) {
    SCOPED_TRACE(c.id);
    // Cleared on each pass so that Saw reports only this send.
    button->seen.clear();
    SendMessageW(button->Handle(), WM_TIMER, c.id, 0);
    EXPECT_EQ(button->Saw(WM_TIMER), c.reachesTheControl);
  }
}

TEST(SkinButtons, CaptionTakesTheSkinsColourOfTheState)
{
  Owned<TForm> form = ShownForm();
  auto sd = MakeButtonSkin();
  TDataSkinButton* b = sd->Buttons();
  // Each second colour counts only with its Has flag set. Normal is white and hot is black, but
  // pressed is left unset, so the pressed caption falls back to the font's blue.
  b->NormalColour2 = RGB(255, 255, 255);
  b->HasNormalColour2 = true;
  b->MouseOverColour2 = RGB(0, 0, 0);
  b->HasMouseOverColour2 = true;
  auto* button = new TSkinTestButton(form.get());
  button->SetParent(form.get());
  button->SetBounds(0, 0, 120, 40);
  button->SetCaption(L"MMMM");
  button->Font()->SetColor(RGB(0, 0, 255));
  auto* skinner = new Probe<TSkinButton>(button);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  // Counts exact matches of one colour over the whole 120 x 40 paint. A count above 0 means some
  // caption pixels took that ink.
  auto count = [&](TColor ink) {
    auto p = PaintOf(button->Handle());
    int n = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 120; ++x)
        if (Px(*p, x, y) == ink) ++n;
    return n;
  };
  EXPECT_GT(count(RGB(255, 255, 255)), 0) << "normal";
  skinner->SetMouse(TSkinControl::MouseHot);
  EXPECT_GT(count(RGB(0, 0, 0)), 0) << "hot";
  // Hot must replace the normal colour entirely, not draw over it.
  EXPECT_EQ(count(RGB(255, 255, 255)), 0);
  skinner->SetMouse(TSkinControl::MousePressed);
  EXPECT_GT(count(RGB(0, 0, 255)), 0) << "pressed: no colour in the skin, the font's";
  button->SetEnabled(false);
  // A disabled caption ignores both the skin and the font and uses clBtnShadow.
  EXPECT_GT(count(ColorToRGB(clBtnShadow)), 0) << "disabled";
}

TEST(SkinButtons, WithoutButtonPicturesTheButtonDrawsAndClicksItself)
{
  Owned<TForm> form = ShownForm();
  // With this skin the control still gets its own WM_PAINT and mouse-down, yet SKIN_QUERY still
  // answers 1.
  auto sd = MakeButtonSkin(false, false);
  auto* button = new TSkinTestButton(form.get());
  button->SetParent(form.get());
  auto* skinner = new TSkinButton(button);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  PaintOf(button->Handle());
  EXPECT_TRUE(button->Saw(WM_PAINT));
  SendMessageW(button->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageW(button->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_TRUE(button->Saw(WM_LBUTTONDOWN));
  EXPECT_EQ(SendMessageW(button->Handle(), SKIN_QUERY, 0, 0), 1) << "still skinned";
}

TEST(SkinButtons, TransparentButtonShowsItsParentBehindTheFrame)
{
  for (bool transparent : {false, true}) {
    SCOPED_TRACE(transparent);
    Owned<TForm> form = ShownForm();
    auto sd = MakeButtonSkin(true);
    auto* panel = new TSkinTestPanel(form.get());
    panel->SetParent(form.get());
    panel->SetColor(clTeal);
    auto* button = new TSkinTestButton(form.get());
    button->SetParent(panel);
    button->SetBounds(20, 20, 60, 30);
    // The tag alone switches the skinner to transparent. The option in the skin data, checked
    // below, does the same for every button.
    if (transparent) button->SetTag(TSkinButton::TransparentTag);
    auto* skinner = new TSkinButton(button);
    skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
    EXPECT_EQ(skinner->Transparent(), transparent);
    auto p = PaintOf(button->Handle());
    // Pixel (0, 0) is the frame's magenta corner. It shows the teal panel when transparent and the
    // skin's face colour otherwise, while the frame index there stays 0.
    EXPECT_EQ(Px(*p, 0, 0), transparent ? clTeal : kFace) << "the magenta corner of the frame";
    EXPECT_EQ(CornerFrame(*p), 0);
    EXPECT_EQ(FrameOf(Px(*p, 30, 28)), 1);
  }
  // The skin's option makes every button transparent.
  Owned<TForm> form = ShownForm();
  auto sd = MakeButtonSkin(true);
  sd->SetOptions(TSkinOptions{xoTransparent});
  auto* button = new TSkinTestButton(form.get());
  button->SetParent(form.get());
  auto* skinner = new TSkinButton(button);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  EXPECT_TRUE(skinner->Transparent());
}

TEST(SkinButtons, GlyphSitsWhereLayoutAndMarginPutIt)
{
  struct Case {
    const wchar_t* layout;
    int margin;
    POINT blue;     // a glyph pixel
    POINT outside;  // the frame beside it
  };
  // A 60 x 40 button: client 56 x 36 from (2, 2); a 10 x 10 glyph.
  const Case cases[] = {
      {L"blGlyphLeft", 4, {6, 16}, {5, 16}},     {L"", 4, {6, 16}, {5, 16}},
      {L"blGlyphRight", 4, {53, 16}, {54, 16}},  {L"blGlyphTop", 4, {26, 6}, {26, 5}},
      {L"blGlyphBottom", 4, {26, 33}, {26, 34}}, {L"blGlyphLeft", -1, {25, 16}, {24, 16}},
      {L"blGlyphTop", -1, {26, 15}, {26, 14}},
  };
  Owned<TForm> form = ShownForm();
  auto sd = MakeButtonSkin();
  TBitmap glyph;
  MakeGlyph(glyph);
  auto* button = new TSkinTestButton(form.get());
  button->SetParent(form.get());
  button->SetBounds(0, 0, 60, 40);
  button->SetCaption(L"");
  button->glyph = &glyph;
  button->numGlyphs = 2;
  auto* skinner = new Probe<TSkinBitButton>(button);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  for (const Case& c : cases) {
    // Traces the layout's length rather than the wide string itself, which the message stream is
    // not given.
    SCOPED_TRACE(testing::Message() << std::wstring(c.layout).size() << " margin " << c.margin);
    button->layout = c.layout;
    button->margin = c.margin;
    auto p = PaintOf(button->Handle());
    EXPECT_EQ(Px(*p, c.blue.x, c.blue.y), clBlue);
    EXPECT_EQ(FrameOf(Px(*p, c.outside.x, c.outside.y)), 1);
  }
  // The transparent corner of the cell shows the frame.
  button->layout = L"blGlyphLeft";
  button->margin = 4;
  auto p = PaintOf(button->Handle());
  // Row 9 of cell 0 lands at y = 15 + 9 = 24. Its white pixel at x = 6 shows the frame, while x =
  // 7 in the same row is blue.
  EXPECT_EQ(FrameOf(Px(*p, 6, 24)), 1);
  EXPECT_EQ(Px(*p, 7, 24), clBlue);
  // Disabled: the second cell, grey; pressed: the third, which it lacks, so the first.
  button->SetEnabled(false);
  p = PaintOf(button->Handle());
  // Disabled draws the second, lime cell, but in grey.
  EXPECT_EQ(Px(*p, 7, 16), RGB(85, 85, 85));
  EXPECT_EQ(CornerFrame(*p), 3);
  button->SetEnabled(true);
  // numGlyphs is 2, so there is no pressed cell and the up cell is drawn.
  skinner->SetMouse(TSkinControl::MousePressed);
  p = PaintOf(button->Handle());
  EXPECT_EQ(Px(*p, 7, 16), clBlue);
  EXPECT_EQ(CornerFrame(*p), 2);
}

TEST(SkinButtons, CaptionFollowsTheGlyph)
{
  Owned<TForm> form = ShownForm();
  auto sd = MakeButtonSkin();
  TBitmap glyph;
  MakeGlyph(glyph);
  auto* button = new TSkinTestButton(form.get());
  button->SetParent(form.get());
  button->SetBounds(0, 0, 120, 40);
  button->SetCaption(L"MMMM");
  button->Font()->SetColor(clBlack);
  button->glyph = &glyph;
  button->numGlyphs = 2;
  auto* skinner = new TSkinBitButton(button);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  for (const wchar_t* layout : {L"blGlyphLeft", L"blGlyphRight", L"blGlyphTop", L"blGlyphBottom"}) {
    SCOPED_TRACE(std::wstring(layout).size());
    button->layout = layout;
    // The top and bottom layouts stack the glyph and the text, so the button is made 60 high to
    // fit both.
    button->SetHeight(std::wstring(layout) == L"blGlyphTop" || std::wstring(layout) == L"blGlyphBottom" ? 60 : 40);
    auto p = PaintOf(button->Handle());
    // Bounding boxes of the blue glyph and the black caption ink. 999 and -1 stay as they are if a
    // colour is never found, which the two ASSERTs catch.
    int glyphLeft = 999, glyphTop = 999, inkLeft = 999, inkRight = -1, inkTop = 999, inkBottom = -1;
    for (int y = 0; y < button->Height(); ++y)
      for (int x = 0; x < 120; ++x) {
        if (Px(*p, x, y) == clBlue) glyphLeft = std::min(glyphLeft, x), glyphTop = std::min(glyphTop, y);
        if (Px(*p, x, y) == clBlack)
          inkLeft = std::min(inkLeft, x), inkRight = std::max(inkRight, x), inkTop = std::min(inkTop, y),
          inkBottom = std::max(inkBottom, y);
      }
    ASSERT_LT(glyphLeft, 999);
    ASSERT_GE(inkRight, 0);
    const std::wstring l = layout;
    // The left layout expects the text to start at least the glyph's 10 pixels plus a spacing of 4
    // past the glyph's left edge.
    if (l == L"blGlyphLeft")
      EXPECT_GE(inkLeft, glyphLeft + 10 + 4) << "after the glyph and the spacing";
    else if (l == L"blGlyphRight")
      EXPECT_LE(inkRight, glyphLeft - 4);
    else if (l == L"blGlyphTop")
      EXPECT_GE(inkTop, glyphTop + 10) << "under the glyph";
    else
      EXPECT_LT(inkBottom, glyphTop) << "over the glyph";
  }
  // Without a margin or a spacing of its own the button splits the room left
  // over into three equal gaps: before the glyph, between, and after the text.
  button->layout = L"blGlyphLeft";
  button->SetHeight(40);
  button->margin = -1;
  button->spacing = -1;
  auto p = PaintOf(button->Handle());
  int glyphLeft = 999, inkLeft = 999, inkRight = -1;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 120; ++x) {
      if (Px(*p, x, y) == clBlue) glyphLeft = std::min(glyphLeft, x);
      if (Px(*p, x, y) == clBlack) inkLeft = std::min(inkLeft, x), inkRight = std::max(inkRight, x);
    }
  TBitmap measure(1, 1, pf24bit);
  measure.Canvas()->Font()->Assign(button->Font());
  RECT text{0, 0, 116 - 12, 36};
  measure.Canvas()->DrawText(text, L"MMMM", DT_CALCRECT | DT_WORDBREAK);
  // Worked check: the client is 116 wide from x = 2. If "MMMM" measures 40, the room is 116 - 10 -
  // 40 = 66, and each gap is 22, so the glyph starts at x = 24. The skinner's text width has to
  // equal this DrawText measurement for the equality to hold.
  EXPECT_EQ(glyphLeft - 2, (116 - 10 - (text.right - text.left)) / 3) << "a third of the room before the glyph";
  EXPECT_GT(inkLeft, glyphLeft + 10 + 5) << "and room between";
  EXPECT_LT(inkRight, 118 - 5) << "and after the text";
}

TEST(SkinButtons, SpeedButtonShowsItsFrameWhenFlatOnlyWhileHotOrDown)
{
  Owned<TForm> form = ShownForm();
  auto sd = MakeButtonSkin();
  auto* speed = new TSkinTestSpeed(form.get());
  speed->SetParent(form.get());
  auto* skinner = new TSkinSpeedButton(speed);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  // The redraw target is the speed control itself, not its parent.
  EXPECT_EQ(skinner->RedrawTarget(), speed);
  EXPECT_EQ(speed->Perform(SKIN_QUERY), 1);

  EXPECT_EQ(CornerFrame(*PaintOf(speed)), 1);
  speed->flat = true;
  // A flat button that is neither hot nor down draws no frame, so its pixel (1, 1) is the plain
  // face.
  EXPECT_EQ(Px(*PaintOf(speed), 1, 1), kFace) << "flat: no frame";
  speed->Perform(CM_MOUSEENTER);
  EXPECT_EQ(CornerFrame(*PaintOf(speed)), 4);
  speed->Perform(CM_MOUSELEAVE);
  EXPECT_EQ(Px(*PaintOf(speed), 1, 1), kFace);
  speed->down = true;
  EXPECT_EQ(CornerFrame(*PaintOf(speed)), 2);
  speed->SetEnabled(false);
  // Down takes precedence over disabled. A flat, disabled button that is not down shows no frame;
  // a non-flat one shows frame 3.
  EXPECT_EQ(CornerFrame(*PaintOf(speed)), 2) << "down shows over disabled";
  speed->down = false;
  EXPECT_EQ(Px(*PaintOf(speed), 1, 1), kFace) << "flat and disabled: no frame";
  speed->flat = false;
  EXPECT_EQ(CornerFrame(*PaintOf(speed)), 3);
  speed->SetEnabled(true);
  EXPECT_EQ(speed->paints, 0) << "never painted by itself";

  // The mouse-down reaches the control first, then shows pressed.
  speed->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
  EXPECT_EQ(std::count(speed->seen.begin(), speed->seen.end(), UINT(WM_LBUTTONDOWN)), 1);
  EXPECT_EQ(CornerFrame(*PaintOf(speed)), 2);
  speed->Perform(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
  EXPECT_EQ(CornerFrame(*PaintOf(speed)), 1);

  // Its parent paints it skinned.
  form->Invalidate();
  form->Update();
  EXPECT_EQ(speed->paints, 0);
}

TEST(SkinButtons, SpeedButtonGlyphCells)
{
  Owned<TForm> form = ShownForm();
  auto sd = MakeButtonSkin();
  TBitmap glyph;
  glyph.SetPixelFormat(pf24bit);
  glyph.SetSize(40, 10);
  // Cell order is up, disabled, pressed, down. Each cell's white bottom-left pixel is transparent.
  const TColor cells[] = {clBlue, clLime, clRed, clYellow};
  for (int i = 0; i < 4; ++i) {
    FillRect(glyph, RECT{i * 10, 0, i * 10 + 10, 10}, cells[i]);
    SetPx(glyph, i * 10, 9, clWhite);
  }
  auto* speed = new TSkinTestSpeed(form.get());
  speed->SetParent(form.get());
  speed->glyph = &glyph;
  speed->numGlyphs = 4;
  auto* skinner = new Probe<TSkinSpeedButton>(speed);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  // 40 x 30: the glyph is centred at (15, 10).
  auto at = [&] { return Px(*PaintOf(speed), 16, 14); };
  EXPECT_EQ(at(), clBlue);
  skinner->SetMouse(TSkinControl::MousePressed);
  EXPECT_EQ(at(), clRed);
  skinner->SetMouse(0);
  speed->down = true;
  EXPECT_EQ(at(), clYellow);
  speed->down = false;
  speed->SetEnabled(false);
  // The disabled cell is lime, but it must come out grey, with equal red, green and blue.
  const TColor grey = at();
  EXPECT_EQ(GetRValue(grey), GetGValue(grey));
  EXPECT_EQ(GetGValue(grey), GetBValue(grey));
}

TEST(SkinButtons, MenuButtonDrawsItsArrow)
{
  Owned<TForm> form = ShownForm();
  auto sd = MakeButtonSkin();
  auto* button = new TSkinTestButton(form.get());
  button->SetParent(form.get());
  button->SetCaption(L"");
  auto* skinner = new Probe<TSkinMenuButton>(button);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  // 60 x 30: the arrow's corners (48, 17), (45, 14), (51, 14).
  auto p = PaintOf(button->Handle());
  // (48, 15) lies inside the downward arrow, and (48, 20) lies below it on the frame.
  EXPECT_EQ(Px(*p, 48, 15), ColorToRGB(clWindowText));
  EXPECT_EQ(FrameOf(Px(*p, 48, 20)), 1);
  EXPECT_EQ(CornerFrame(*p), 1);
  skinner->SetMouse(TSkinControl::MouseHot);
  EXPECT_EQ(CornerFrame(*PaintOf(button->Handle())), 4);
  button->isDefault = true;
  skinner->SetMouse(0);
  // A menu button shows frame 1 even when it is the default button, not the default frame 5.
  EXPECT_EQ(CornerFrame(*PaintOf(button->Handle())), 1) << "no default rule";
  button->SetEnabled(false);
  p = PaintOf(button->Handle());
  // A disabled arrow takes clBtnShadow, and the frame takes 3.
  EXPECT_EQ(Px(*p, 48, 15), ColorToRGB(clBtnShadow));
  EXPECT_EQ(CornerFrame(*p), 3);
}

// ---------------------------------------------------------------------------
// With the focus and real clicks: these use the shared desktop.

TEST(SkinButtonsOnDesktop, MouseDownBecomesMouseDownAndTheClickComesFromTheButtonUp)
{
  Owned<TForm> form = ShownForm();
  auto sd = MakeButtonSkin();
  auto* button = new TSkinTestButton(form.get());
  button->SetParent(form.get());
  auto* skinner = new TSkinButton(button);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  HWND h = button->Handle();

  // A button-up with no mouse-down before it gives no click.
  SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(5, 6));
  EXPECT_EQ(button->clicks, 0) << "no click without a mouse-down";
  SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 6));
  // The skinner keeps WM_LBUTTONDOWN from the control. Instead it calls MouseDown with the point
  // (5, 6), takes the focus and shows the pressed frame.
  EXPECT_FALSE(button->Saw(WM_LBUTTONDOWN)) << "the control's own handling never sees it";
  EXPECT_EQ(button->mouseDowns, 1);
  EXPECT_EQ(button->lastDown.x, 5);
  EXPECT_EQ(button->lastDown.y, 6);
  EXPECT_EQ(GetFocus(), h);
  EXPECT_EQ(CornerFrame(*PaintOf(h)), 2);
  SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(5, 6));
  EXPECT_EQ(button->clicks, 1);
  EXPECT_EQ(CornerFrame(*PaintOf(h)), 5) << "focused";
  // A second button-up after the click finds no pending down, so the count stays 1.
  SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(5, 6));
  EXPECT_EQ(button->clicks, 1);

  // Leaving the button between down and up is no click.
  SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 6));
  // Leaving between down and up drops the pending click.
  SendMessageW(h, WM_MOUSELEAVE, 0, 0);
  SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(5, 6));
  EXPECT_EQ(button->clicks, 1);

  // Space shows the button pressed while it is down.
  SendMessageW(h, WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_EQ(CornerFrame(*PaintOf(h)), 2);
  SendMessageW(h, WM_KEYUP, VK_SPACE, 0);
  EXPECT_EQ(CornerFrame(*PaintOf(h)), 5);
  // The skinner only draws the pressed state for space; the click itself comes from the system
  // button.
  EXPECT_EQ(button->clicks, 2) << "the system button clicks on space itself";

  // Some classes get no MouseDown from the skinner.
  auto* rz = new TRzTestButton(form.get());
  rz->SetParent(form.get());
  auto* rzSkinner = new TSkinButton(rz);
  rzSkinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  // For this class the click still arrives, but MouseDown is never called.
  EXPECT_TRUE(rzSkinner->ClassFlag());
  SendMessageW(rz->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 6));
  SendMessageW(rz->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 6));
  EXPECT_EQ(rz->mouseDowns, 0);
  EXPECT_EQ(rz->clicks, 1);
}

TEST(SkinButtonsOnDesktop, BareButtonTellsItsParentOfTheClick)
{
  RegisterOnce(L"SkinCommandParent", CommandParentProc);
  // A class registered as "TButton" with default handling. The expected wParam is 42, the control
  // id, for the system Button and 0 for this class. lParam is the button handle in both cases.
  RegisterOnce(L"TButton", DefWindowProcW);
  HWND parent = CreateWindowExW(0, L"SkinCommandParent", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  auto sd = MakeButtonSkin();
  TestHost host(parent);
  struct Case {
    const wchar_t* cls;
    WPARAM expected;
  };
  for (Case c : {Case{L"Button", 42}, Case{L"TButton", 0}}) {
    SCOPED_TRACE(std::wstring(c.cls).size());
    HWND button = CreateWindowExW(0, c.cls, L"Go", WS_CHILD | WS_VISIBLE, 10, 10, 60, 24, parent,
                                  reinterpret_cast<HMENU>(42), GetModuleHandleW(nullptr), nullptr);
    // No control object is given; the skinner works through the window handle and the host.
    auto* skinner = new TSkinButton(nullptr);
    skinner->SubclassWindow(button, sd.get(), &host, nullptr);
    gCommands.clear();
    SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    SendMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    // Pumps for up to 2000 ms, so a command that arrives through the message queue is still
    // recorded before the size check.
    kestr::test::PumpUntil([] { return !gCommands.empty(); }, 2000);
    ASSERT_EQ(gCommands.size(), 1u);
    EXPECT_EQ(gCommands[0].first, c.expected);
    EXPECT_EQ(gCommands[0].second, reinterpret_cast<LPARAM>(button));
    EXPECT_EQ(GetFocus(), button);
    EXPECT_EQ(CornerFrame(*PaintOf(button)), 5) << "focused";
  }
  // Detaches every skinner the host holds while its window still exists, then destroys the parent
  // and its children.
  host.list.DetachAll();
  DestroyWindow(parent);
}

TEST(SkinButtonsOnDesktop, FocusShowsUnlessHotPressedOrDisabled)
{
  Owned<TForm> form = ShownForm();
  auto sd = MakeButtonSkin();
  auto* button = new TSkinTestButton(form.get());
  button->SetParent(form.get());
  button->SetTabStop(true);
  auto* skinner = new Probe<TSkinButton>(button);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  button->SetFocus();
  ASSERT_EQ(GetFocus(), button->Handle());
  // Focused at rest gives frame 5, hot gives 4, and disabled gives 3, even for a default button.
  EXPECT_EQ(CornerFrame(*PaintOf(button->Handle())), 5);
  skinner->SetMouse(TSkinControl::MouseHot);
  EXPECT_EQ(CornerFrame(*PaintOf(button->Handle())), 4);
  skinner->SetMouse(0);
  button->isDefault = true;
  button->SetEnabled(false);
  EXPECT_EQ(CornerFrame(*PaintOf(button->Handle())), 3) << "a disabled default button";
}

TEST(SkinButtonsOnDesktop, ClickThatFreesTheFormIsSafe)
{
  auto* form = new TForm(nullptr);
  form->SetBounds(60, 60, 300, 200);
  form->Show();
  auto sd = MakeButtonSkin();
  auto* button = new TSkinTestButton(form);
  button->SetParent(form);
  auto* skinner = new TSkinButton(button);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  bool freed = false;
  // The handler frees the form, and with it the button and its handle, from inside the click. The
  // button-up send must still return, and the handle no longer exists afterwards.
  button->OnClick = TNotifyEvent::From([&](TObject*) {
    form->Free();
    freed = true;
  });
  HWND h = button->Handle();
  SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_TRUE(freed);
  EXPECT_FALSE(IsWindow(h));
}

TEST(SkinButtons, SpeedButtonDrawsItsNewStateInItsPlaceOnTheParent)
{
  Owned<TForm> form = ShownForm();
  auto sd = MakeButtonSkin();
  auto* speed = new TSkinTestSpeed(form.get());
  speed->SetParent(form.get());
  auto* skinner = new TSkinSpeedButton(speed);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  speed->flat = true;
  form->Update();
  // Lets pending paints finish, so that the pixel read next comes only from the hot-state drawing.
  kestr::test::PumpFor(30);
  // The mouse comes: the hot frame is drawn at once on the parent's window.
  speed->Perform(CM_MOUSEENTER);
  auto client = [&](int x, int y) {
    HDC dc = GetDC(form->Handle());
    const TColor c = static_cast<TColor>(GetPixel(dc, x, y));
    ReleaseDC(form->Handle(), dc);
    return c;
  };
  EXPECT_EQ(FrameOf(client(speed->Left() + 1, speed->Top() + 1)), 4);
  // The frame is drawn at the speed button's offset, not at the parent's origin.
  EXPECT_NE(FrameOf(client(1, 1)), 4) << "not in the parent's corner";
}

TEST(SkinButtons, RightToLeftReadingPutsTheTrailingMarksOnTheLeft)
{
  // A caption of a letter and trailing full stops: read right to left, the
  // stops end the line on its left, where left to right they follow the
  // letter. Both buttons centre their captions, so the right-to-left one
  // must look exactly like the left-to-right one with the stops first.
  Owned<TForm> form = ShownForm();
  auto sd = MakeButtonSkin();
  // Each shot makes a new 120 x 40 button at the same place with its own reading order, skins it
  // and returns its paint.
  auto shot = [&](const wchar_t* caption, TBiDiMode mode) {
    auto* button = new TSkinTestButton(form.get());
    button->SetBiDiMode(mode);
    button->SetParent(form.get());
    button->SetBounds(0, 0, 120, 40);
    button->SetCaption(caption);
    (new TSkinButton(button))->SubclassControl(nullptr, sd.get(), false, nullptr);
    return PaintOf(button->Handle());
  };
  auto same = [](TBitmap& a, TBitmap& b) {
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 120; ++x)
        if (Px(a, x, y) != Px(b, x, y)) return false;
    return true;
  };
  auto rtl = shot(L"W...", bdRightToLeftReadingOnly);
  auto ltrAsWritten = shot(L"W...", bdLeftToRight);
  auto ltrStopsFirst = shot(L"...W", bdLeftToRight);
  // Guards the comparison below: without this line, captions that render alike whatever the order
  // would pass trivially.
  EXPECT_FALSE(same(*ltrAsWritten, *ltrStopsFirst)) << "the order of the marks shows";
  EXPECT_TRUE(same(*rtl, *ltrStopsFirst)) << "read right to left";
}
