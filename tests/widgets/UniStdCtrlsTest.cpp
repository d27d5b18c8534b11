// The Uni standard controls: their Unicode window classes and links, the
// combo box's incremental search and completion, wide items and password
// characters across re-creation, labels that keep a line, the glyph
// button layout and its embossed and pressed drawing, hot keys, and a
// layout with the older stored forms.
#include <gtest/gtest.h>

#include <memory>

#include "platform/Spin.h"
#include "platform/Themes.h"
#include "tests/support/Keyboard.h"
#include "tests/support/Pump.h"
#include "widgets/UniButtons.h"
#include "widgets/UniExtCtrls.h"
#include "widgets/UniForms.h"
#include "widgets/UniGraphUtils.h"
#include "widgets/UniStdCtrls.h"
#include "widgets/UniSystem.h"
#include "tests/support/Owned.h"

using namespace kestr::test;

namespace {

using kestr::test::FreeDeleter;
using kestr::test::Owned;

Owned<TUniForm> ShownForm()
{
  Owned<TUniForm> form(new TUniForm(nullptr));
  form->SetBounds(80, 80, 500, 400);
  form->Show();
  PumpFor(30);
  return form;
}

template <typename T>
T* Put(TWinControl* parent, int left = 10, int top = 10)
{
  auto* c = new T(parent->Owner() ? parent->Owner() : parent);
  c->SetLeft(left);
  c->SetTop(top);
  c->SetParent(parent);
  return c;
}

std::wstring ClassNameOf(HWND window)
{
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

bool SameRect(const RECT& a, const RECT& b)
{
  return EqualRect(&a, &b) != FALSE;
}

// A clock the tests move by hand.
DWORD fakeTick = 0;
DWORD FakeTickCount()
{
  return fakeTick;
}

struct TickSourceScope {
  TickSourceScope() { TUniCustomComboBox::SetTickSource(FakeTickCount); }
  ~TickSourceScope() { TUniCustomComboBox::SetTickSource(nullptr); }
};

void Type(HWND window, const std::wstring& keys)
{
  for (wchar_t c : keys) SendMessageW(window, WM_CHAR, c, 1);
}

// Outside code pages 936 and 1252.
const std::wstring kDeva = L"\u0915\u0916\u0917";

// A 32 by 16 glyph of two 16 by 16 images: a dark square on magenta.
void MakeGlyph(TBitmap& glyph, int images)
{
  glyph.SetSize(16 * images, 16);
  glyph.Canvas()->Brush()->SetColor(clFuchsia);
  glyph.Canvas()->FillRect(RECT{0, 0, 16 * images, 16});
  glyph.Canvas()->Brush()->SetColor(clNavy);
  for (int i = 0; i < images; ++i) glyph.Canvas()->FillRect(RECT{16 * i + 4, 4, 16 * i + 12, 12});
}

int CountColor(TBitmap& bitmap, const RECT& r, TColor color)
{
  int n = 0;
  for (int y = std::max(0L, r.top); y < std::min<long>(bitmap.Height(), r.bottom); ++y)
    for (int x = std::max(0L, r.left); x < std::min<long>(bitmap.Width(), r.right); ++x)
      if (bitmap.Canvas()->Pixel(x, y) == ColorToRGB(color)) ++n;
  return n;
}

// The window's pixels as they show.
void Shoot(TWinControl* control, TBitmap& shot)
{
  shot.SetPixelFormat(pf24bit);
  shot.SetSize(control->Width(), control->Height());
  HDC dc = GetDC(control->Handle());
  BitBlt(shot.Canvas()->Handle(), 0, 0, shot.Width(), shot.Height(), dc, 0, 0, SRCCOPY);
  ReleaseDC(control->Handle(), dc);
}

}  // namespace

TEST(UniStdCtrls, UnicodeWindowClassesAndUniLinksTellThemFromPlainControls)
{
  Owned<TUniForm> form = ShownForm();
  struct Case {
    TWinControl* control;
    const wchar_t* windowClass;
  } cases[] = {
      {Put<TUniEdit>(form.get()), L"TUniEdit.UnicodeClass"},
      {Put<TUniComboBox>(form.get()), L"TUniComboBox.UnicodeClass"},
      {Put<TUniButton>(form.get()), L"TUniButton.UnicodeClass"},
      {Put<TUniCheckBox>(form.get()), L"TUniCheckBox.UnicodeClass"},
      {Put<TUniGroupBox>(form.get()), L"TUniGroupBox.UnicodeClass"},
      {Put<TUniPanel>(form.get()), L"TUniPanel.UnicodeClass"},
      {Put<TUniBitBtn>(form.get()), L"TUniBitBtn.UnicodeClass"},
      {Put<TPanel>(form.get()), L"TPanel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.control->ClassName());
    EXPECT_EQ(ClassNameOf(c.control->Handle()), c.windowClass);
    EXPECT_EQ(IsUnicodeWindow(c.control->Handle()), c.control->ClassName() != L"TPanel");
    c.control->SetCaption(kDeva);
    if (!c.control->Is<TCustomComboBox>()) {
      EXPECT_EQ(c.control->Caption(), kDeva);
    }
  }
  // The skin engine asks what a control is by its framework class.
  EXPECT_TRUE(cases[0].control->Is<TCustomEdit>());
  EXPECT_TRUE(cases[6].control->Is<TBitBtn>() && cases[6].control->Is<TButton>());
  EXPECT_TRUE(cases[3].control->Is<TCustomCheckBox>());
  EXPECT_TRUE(cases[4].control->Is<TCustomGroupBox>());

  // Each asks for the Uni link of its kind; the action's wide texts show.
  auto* action = new TUniAction(form.get());
  action->SetCaption(L"动作 " + kDeva);
  TControl* linked[] = {cases[0].control, cases[2].control, cases[3].control, Put<TUniLabel>(form.get()),
                        Put<TUniSpeedButton>(form.get())};
  const wchar_t* links[] = {L"TUniWinControlActionLink", L"TUniButtonActionLink", L"TUniButtonActionLink",
                            L"TUniControlActionLink", L"TUniSpeedButtonActionLink"};
  for (size_t i = 0; i < std::size(linked); ++i) {
    linked[i]->SetAction(action);
    ASSERT_NE(linked[i]->ActionLink(), nullptr);
    EXPECT_EQ(linked[i]->ActionLink()->ClassName(), links[i]);
    EXPECT_EQ(WideGetControlText(linked[i]), L"动作 " + kDeva);
  }
  action->SetChecked(true);
  EXPECT_TRUE(static_cast<TUniCheckBox*>(cases[3].control)->Checked());
  EXPECT_FALSE(static_cast<TUniSpeedButton*>(linked[4])->Down());  // no group: never down
}

TEST(UniStdCtrls, DropDownListSearchesWhatIsTypedWithinTheResetTime)
{
  TickSourceScope clock;
  Owned<TUniForm> form = ShownForm();
  auto* combo = Put<TUniComboBox>(form.get());
  combo->SetStyle(csDropDownList);
  for (const wchar_t* s : {L"apple", L"Abyss", L"banana", L"abc", L"中文"}) combo->Items()->Add(s);
  int changes = 0;
  combo->OnChange = TNotifyEvent::From([&](TObject*) { ++changes; });
  HWND h = combo->Handle();

  fakeTick = 10000;
  Type(h, L"a");
  EXPECT_EQ(combo->ItemIndex(), 0);
  fakeTick += 1249;
  Type(h, L"B");  // within the time: "aB"
  EXPECT_EQ(combo->ItemIndex(), 1);
  EXPECT_EQ(combo->SearchText(), L"aB");
  EXPECT_EQ(changes, 2);
  // Backspace shortens the search and leaves the selection.
  Type(h, L"\b");
  EXPECT_EQ(combo->SearchText(), L"a");
  EXPECT_EQ(combo->ItemIndex(), 1);
  // 1250 ms or more later the search starts again.
  fakeTick += 1250;
  Type(h, L"b");
  EXPECT_EQ(combo->ItemIndex(), 2);
  EXPECT_EQ(combo->SearchText(), L"b");
  fakeTick += 5000;
  Type(h, L"中");
  EXPECT_EQ(combo->ItemIndex(), 4);
  EXPECT_EQ(combo->Text(), L"中文");
  // Escape is no search; with AutoDropDown typing opens the list and Tab
  // closes it.
  Type(h, L"\x1b");
  EXPECT_EQ(combo->SearchText(), L"中");
  combo->SetAutoDropDown(true);
  fakeTick += 5000;
  Type(h, L"b");
  EXPECT_TRUE(combo->DroppedDown());
  EXPECT_EQ(combo->ItemIndex(), 2);
  Type(h, L"\t");
  EXPECT_FALSE(combo->DroppedDown());
  combo->SetAutoDropDown(false);

  // Without AutoComplete the list's own first-letter choice works.
  combo->SetAutoComplete(false);
  fakeTick += 5000;
  Type(h, L"a");
  EXPECT_EQ(combo->SearchText(), L"b");
  EXPECT_EQ(towlower(combo->Text().at(0)), L'a');  // the list's own choice
}

TEST(UniStdCtrls, DropDownCompletesWhatIsTypedAndKeepsItsCase)
{
  Owned<TUniForm> form = ShownForm();
  auto* combo = Put<TUniComboBox>(form.get());
  for (const wchar_t* s : {L"Hello", L"Help", L"World"}) combo->Items()->Add(s);
  std::vector<std::wstring> events;
  combo->OnChange = TNotifyEvent::From([&](TObject*) { events.push_back(combo->Text()); });
  HWND edit = combo->EditHandle();
  ASSERT_NE(edit, nullptr);

  Type(edit, L"he");
  EXPECT_EQ(combo->Text(), L"hello");
  EXPECT_EQ(combo->SelStart(), 2);
  EXPECT_EQ(combo->SelLength(), 3);
  EXPECT_EQ(combo->ItemIndex(), 0);
  Type(edit, L"lP");
  EXPECT_EQ(combo->Text(), L"helP");
  EXPECT_EQ(combo->ItemIndex(), 1);
  EXPECT_EQ(combo->SelLength(), 0);
  EXPECT_EQ(events, (std::vector<std::wstring>{L"hello", L"helP"}));
  // No item goes on: the character is typed as it is.
  Type(edit, L"x");
  EXPECT_EQ(combo->Text(), L"helPx");
  // Typing inside the text does not complete.
  combo->SetText(L"wo");
  combo->SetSelStart(0);
  Type(edit, L"W");
  EXPECT_EQ(combo->Text(), L"Wwo");

  // AutoDropDown: typing opens the list and keeps what was typed.
  combo->SetAutoDropDown(true);
  combo->SetText(L"");
  Type(edit, L"w");
  EXPECT_TRUE(combo->DroppedDown());
  EXPECT_EQ(combo->Text(), L"world");
  EXPECT_EQ(combo->SelStart(), 1);
  combo->SetDroppedDown(false);

  EXPECT_EQ(FindString(combo, -1, L"HEL"), 0);
  EXPECT_EQ(FindString(combo, 0, L"HEL"), 1);
  EXPECT_EQ(FindUniqueString(combo, L"hel"), -1);
  EXPECT_EQ(FindUniqueString(combo, L"helP"), 1);
  EXPECT_EQ(FindUniqueString(combo, L"zz"), -1);
}

TEST(UniStdCtrlsCodePage, WideItemsTextAndPasswordCharacterOutsideTheCodePage)
{
  Owned<TUniForm> form = ShownForm();
  auto* edit = Put<TUniEdit>(form.get());
  edit->SetPasswordChar(L'\u25CF');
  EXPECT_EQ(SendMessageW(edit->Handle(), EM_GETPASSWORDCHAR, 0, 0), 0x25CF);
  edit->SetText(kDeva);
  edit->RecreateWnd();
  EXPECT_EQ(SendMessageW(edit->Handle(), EM_GETPASSWORDCHAR, 0, 0), 0x25CF);
  EXPECT_EQ(edit->Text(), kDeva);
  edit->SetPasswordChar(L'A');
  EXPECT_EQ(SendMessageW(edit->Handle(), EM_GETPASSWORDCHAR, 0, 0), 'A');

  for (TComboBoxStyle style : {csDropDown, csDropDownList}) {
    auto* combo = Put<TUniComboBox>(form.get(), 10, 60);
    combo->SetStyle(style);
    combo->Items()->Add(L"one");
    combo->Items()->AddObject(kDeva, combo);
    combo->SetItemIndex(1);
    if (style == csDropDown) combo->SetText(kDeva + L"!");
    combo->RecreateWnd();
    EXPECT_EQ(combo->Items()->Count(), 2);
    EXPECT_EQ(combo->Items()->Get(1), kDeva);
    EXPECT_EQ(combo->Items()->GetObject(1), combo);
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(combo->Text(), style == csDropDown ? kDeva + L"!" : kDeva);
    EXPECT_EQ(combo->Items()->IndexOf(kDeva), 1);
    combo->Free();
  }
}

TEST(UniStdCtrls, LabelKeepsOneLineForAnAmpersandAlone)
{
  Owned<TUniForm> form(new TUniForm(nullptr));
  auto* label = Put<TUniLabel>(form.get());
  int line = FontTextHeight(label->Font(), L"Wg");
  label->SetCaption(L"&");
  EXPECT_EQ(label->Height(), line);
  label->SetCaption(kDeva);
  EXPECT_EQ(label->Height(), line);
  EXPECT_GT(label->Width(), 0);
}

TEST(UniButtons, LayoutOfA209PixelButton)
{
  Owned<TUniForm> form(new TUniForm(nullptr));
  auto* button = Put<TUniBitBtn>(form.get());
  TBitmap glyph;
  MakeGlyph(glyph, 1);
  button->SetGlyph(&glyph);
  TBitmap surface(10, 10);
  TCanvas* canvas = surface.Canvas();
  canvas->Font()->Assign(button->Font());
  const std::wstring caption = L"开始下载";
  SIZE text = canvas->TextExtent(caption);
  const RECT client{0, 0, 209, 30};
  POINT pos{};
  RECT bounds{};
  auto layout = [&](TButtonLayout l, int margin, int spacing, UINT biDi = 0, POINT offset = POINT{0, 0}) {
    CalcButtonLayout(button, canvas, client, offset, caption, l, margin, spacing, false, biDi, pos, bounds);
  };

  // Margin -1, spacing 4: glyph, gap and caption centred as one block.
  layout(blGlyphLeft, -1, 4);
  int margin = (209 - (16 + 4 + text.cx) + 1) / 2;
  EXPECT_EQ(pos.x, margin);
  EXPECT_EQ(pos.y, (30 - 16 + 1) / 2);
  EXPECT_TRUE(SameRect(
      bounds, RECT{margin + 20, (30 - text.cy + 1) / 2, margin + 20 + text.cx, (30 - text.cy + 1) / 2 + text.cy}));
  // -1 and -1: margin and gap are each a third of the free width.
  layout(blGlyphLeft, -1, -1);
  int third = (209 - 16 - text.cx) / 3;
  EXPECT_EQ(pos.x, third);
  EXPECT_EQ(bounds.left, third + 16 + third);
  // A margin with spacing -1: the gap takes half of what is left.
  layout(blGlyphRight, 5, -1);
  int gap = (209 - (5 + 16) - text.cx) / 2;
  EXPECT_EQ(pos.x, 209 - 5 - 16);
  EXPECT_EQ(bounds.right, pos.x - gap);
  // Right-to-left reading turns glyph-left into glyph-right.
  layout(blGlyphLeft, 5, 4, DT_RIGHT);
  EXPECT_EQ(pos.x, 209 - 5 - 16);
  // Glyph on top: both centred across.
  layout(blGlyphTop, 2, 3);
  EXPECT_EQ(pos.x, (209 - 16 + 1) / 2);
  EXPECT_EQ(pos.y, 2);
  EXPECT_EQ(bounds.left, (209 - text.cx + 1) / 2);
  EXPECT_EQ(bounds.top, 2 + 16 + 3);
  // The offset moves both, the caption only without themes.
  layout(blGlyphLeft, 3, 4, 0, POINT{1, 1});
  EXPECT_EQ(pos.x, 4);
  EXPECT_EQ(bounds.left, 3 + 16 + 4 + 1);
  SetThemesEnabledOverride(true);
  layout(blGlyphLeft, 3, 4, 0, POINT{1, 1});
  SetThemesEnabledOverride(std::nullopt);
  EXPECT_EQ(pos.x, 4);
  EXPECT_EQ(bounds.left, 3 + 16 + 4);
  // A wrapped caption gets the width beside the glyph, less 3 pixels: one
  // that would fit the whole button breaks into lines.
  const std::wstring words = L"Start the download";
  const SIZE wide = canvas->TextExtent(words);
  const RECT narrow{0, 0, wide.cx + 10, 60};
  CalcButtonLayout(button, canvas, narrow, POINT{0, 0}, words, blGlyphLeft, 0, 0, true, 0, pos, bounds);
  EXPECT_LE(bounds.right - bounds.left, narrow.right - 16 - 3);
  EXPECT_GT(bounds.bottom - bounds.top, wide.cy);
  // Without a caption the glyph alone is centred.
  CalcButtonLayout(button, canvas, client, POINT{0, 0}, L"", blGlyphLeft, -1, 4, false, 0, pos, bounds);
  EXPECT_EQ(pos.x, (209 - 16 + 1) / 2);

  auto* edit = Put<TUniEdit>(form.get());
  EXPECT_THROW(CalcButtonLayout(edit, canvas, client, POINT{0, 0}, caption, blGlyphLeft, -1, 4, false, 0, pos, bounds),
               EUniInternalError);
}

TEST(UniButtons, GlyphImagesPerStateAndEmbossedDisabledDrawing)
{
  Owned<TUniForm> form(new TUniForm(nullptr));
  auto* button = Put<TUniSpeedButton>(form.get());
  TBitmap glyph;
  MakeGlyph(glyph, 2);
  button->SetGlyph(&glyph);
  button->SetNumGlyphs(2);
  TButtonGlyph& g = button->ButtonGlyph();
  // Held down, a two-image glyph shows its up image.
  EXPECT_EQ(g.GlyphStateIndex(bsDown), g.GlyphStateIndex(bsUp));
  EXPECT_NE(g.GlyphStateIndex(bsDisabled), g.GlyphStateIndex(bsUp));
  button->SetNumGlyphs(3);
  EXPECT_NE(g.GlyphStateIndex(bsDown), g.GlyphStateIndex(bsUp));

  // One image: the disabled one is made embossed from it.
  MakeGlyph(glyph, 1);
  button->SetNumGlyphs(1);
  button->SetGlyph(&glyph);
  TBitmap surface(40, 40, pf24bit);
  TCanvas* canvas = surface.Canvas();
  canvas->Brush()->SetColor(clWhite);
  canvas->FillRect(RECT{0, 0, 40, 40});
  DrawButtonGlyph(button, canvas, POINT{10, 10}, bsDisabled, true);
  EXPECT_GT(CountColor(surface, RECT{10, 10, 26, 26}, clBtnShadow), 30);
  EXPECT_EQ(CountColor(surface, RECT{10, 10, 26, 26}, clNavy), 0);
  EXPECT_EQ(CountColor(surface, RECT{10, 10, 12, 26}, clBtnFace), 0);  // transparent round it
  DrawButtonGlyph(button, canvas, POINT{10, 10}, bsUp, true);
  EXPECT_EQ(CountColor(surface, RECT{10, 10, 26, 26}, clNavy), 64);
  // Held down in its group the glyph is drawn transparent also on an
  // opaque button; up, the face colour shows round the image.
  canvas->FillRect(RECT{0, 0, 40, 40});
  DrawButtonGlyph(button, canvas, POINT{10, 10}, bsExclusive, false);
  EXPECT_EQ(CountColor(surface, RECT{10, 10, 12, 26}, clBtnFace), 0);
  DrawButtonGlyph(button, canvas, POINT{10, 10}, bsUp, false);
  EXPECT_GT(CountColor(surface, RECT{10, 10, 12, 26}, clBtnFace), 0);

  // A disabled caption: highlight one pixel right and down of the shadow.
  TBitmap text(80, 30, pf24bit);
  text.Canvas()->Brush()->SetColor(clWhite);
  text.Canvas()->FillRect(RECT{0, 0, 80, 30});
  text.Canvas()->Font()->SetColor(clBlack);
  text.Canvas()->Font()->SetHeight(-20);
  DrawGlyphButtonText(text.Canvas(), L"田" + kDeva, RECT{0, 0, 80, 30}, bsDisabled, 0, false);
  EXPECT_EQ(CountColor(text, RECT{0, 0, 80, 30}, clBlack), 0);
  RECT shadow{80, 30, 0, 0};
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 80; ++x)
      if (text.Canvas()->Pixel(x, y) == ColorToRGB(clBtnShadow)) {
        shadow.left = std::min<LONG>(shadow.left, x);
        shadow.top = std::min<LONG>(shadow.top, y);
      }
  ASSERT_LT(shadow.left, 80);
  // The highlight copy reaches one pixel further than the shadow.
  if (ColorToRGB(clBtnHighlight) != ColorToRGB(clWhite)) {
    EXPECT_GT(CountColor(text, RECT{0, 0, 80, 30}, clBtnHighlight), 5);
  } else {
    TBitmap plain(80, 30, pf24bit);
    plain.Canvas()->Brush()->SetColor(clBlack);
    plain.Canvas()->FillRect(RECT{0, 0, 80, 30});
    plain.Canvas()->Font()->SetHeight(-20);
    DrawGlyphButtonText(plain.Canvas(), L"田" + kDeva, RECT{0, 0, 80, 30}, bsDisabled, 0, false);
    EXPECT_GT(CountColor(plain, RECT{0, 0, 80, 30}, clBtnHighlight), 5);
  }
}

TEST(UniButtons, PressedAndDisabledBitBtnDrawing)
{
  Owned<TUniForm> form = ShownForm();
  auto* button = Put<TUniBitBtn>(form.get());
  button->SetBounds(10, 10, 120, 32);
  button->SetCaption(L"田田");
  TBitmap glyph;
  MakeGlyph(glyph, 1);
  button->SetGlyph(&glyph);
  HWND h = button->Handle();
  auto redraw = [&] {
    InvalidateRect(h, nullptr, TRUE);
    UpdateWindow(h);
    return button->ButtonGlyph().LastLayout();
  };
  TGlyphLayout up = redraw();
  SendMessageW(h, BM_SETSTATE, TRUE, 0);
  TGlyphLayout down = redraw();
  SendMessageW(h, BM_SETSTATE, FALSE, 0);
  // Pressed: laid out in the client shrunk by one, one pixel right and down.
  TBitmap surface(10, 10);
  surface.Canvas()->Font()->Assign(button->Font());
  POINT pos{};
  RECT bounds{};
  CalcButtonLayout(button, surface.Canvas(), RECT{2, 2, 120, 32}, POINT{0, 0}, L"田田", blGlyphLeft, -1, 4, false, 0,
                   pos, bounds);
  EXPECT_EQ(down.glyph.x, pos.x);
  EXPECT_EQ(down.glyph.y, pos.y);
  EXPECT_TRUE(SameRect(down.text, bounds));
  EXPECT_GE(down.glyph.y, up.glyph.y);

  // Disabled: the caption is embossed.
  TBitmap shot;
  redraw();
  Shoot(button, shot);
  RECT text = button->ButtonGlyph().LastLayout().text;
  OffsetRect(&text, 1, 1);
  int enabledShadow = CountColor(shot, text, clBtnShadow);
  button->SetEnabled(false);
  redraw();
  Shoot(button, shot);
  EXPECT_GT(CountColor(shot, text, clBtnShadow), enabledShadow + 5);
  if (ColorToRGB(clBtnHighlight) != ColorToRGB(clBtnFace)) {
    EXPECT_GT(CountColor(shot, text, clBtnHighlight), 5);
  }
}

TEST(UniStdCtrlsOnDesktop, HotKeysClickToggleAndFocus)
{
  Owned<TUniForm> form = ShownForm();
  SetForegroundWindow(form->Handle());
  PumpFor(50);
  auto* edit = Put<TUniEdit>(form.get(), 100, 10);
  auto* label = Put<TUniLabel>(form.get(), 10, 10);
  label->SetCaption(L"名称(&N)");
  label->SetFocusControl(edit);
  auto* box = Put<TUniCheckBox>(form.get(), 10, 50);
  box->SetCaption(L"同时删除文件(&D)");
  auto* group = Put<TUniGroupBox>(form.get(), 10, 100);
  group->SetCaption(L"选项(&O)");
  auto* inner = Put<TUniEdit>(group, 10, 30);
  auto* button = Put<TUniButton>(form.get(), 250, 50);
  button->SetCaption(L"确定(&K)");
  int clicks = 0;
  button->OnClick = TNotifyEvent::From([&](TObject*) { ++clicks; });
  auto* speed = Put<TUniSpeedButton>(form.get(), 250, 100);
  speed->SetCaption(L"复制(&C)");
  speed->OnClick = TNotifyEvent::From([&](TObject*) { clicks += 10; });
  auto* bitBtn = Put<TUniBitBtn>(form.get(), 250, 150);
  bitBtn->SetCaption(L"取消(&X)");
  bitBtn->OnClick = TNotifyEvent::From([&](TObject*) { clicks += 100; });
  form->SetActiveControl(button);
  PumpFor(30);

  auto dialogChar = [&](wchar_t c) { return form->Perform(CM_DIALOGCHAR, c, 0); };
  EXPECT_EQ(dialogChar(L'n'), 1);
  EXPECT_EQ(form->ActiveControl(), edit);
  EXPECT_TRUE(edit->Focused());
  EXPECT_EQ(dialogChar(L'D'), 1);
  EXPECT_TRUE(box->Focused());
  EXPECT_TRUE(box->Checked());
  EXPECT_EQ(dialogChar(L'o'), 1);
  EXPECT_EQ(form->ActiveControl(), inner);
  EXPECT_EQ(dialogChar(L'k'), 1);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(dialogChar(L'c'), 1);
  EXPECT_EQ(clicks, 11);
  EXPECT_EQ(dialogChar(L'x'), 1);
  EXPECT_EQ(clicks, 111);
  EXPECT_EQ(dialogChar(L'z'), 0);
  // A disabled label gives no focus.
  label->SetEnabled(false);
  EXPECT_EQ(dialogChar(L'n'), 0);
}

// Ctrl+A typed in a field selects its whole text, so that what is typed
// next takes its place, in each kind of field the windows have; its
// character never becomes text.
TEST(UniStdCtrlsOnDesktop, CtrlASelectsTheWholeTextOfAField)
{
  Owned<TUniForm> form = ShownForm();
  SetForegroundWindow(form->Handle());
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == form->Handle(); }, 2000));
  auto* edit = Put<TUniEdit>(form.get(), 10, 10);
  auto* password = Put<TUniEdit>(form.get(), 10, 40);
  password->SetPasswordChar(L'*');
  auto* combo = Put<TUniComboBox>(form.get(), 10, 70);  // with an edit part
  auto* spin = Put<TSpinEdit>(form.get(), 10, 110);
  auto* readOnly = Put<TUniEdit>(form.get(), 10, 150);
  readOnly->SetReadOnly(true);
  struct Case {
    const char* name;
    TWinControl* field;
    const wchar_t* after;  // the text once "3128" is typed after Ctrl+A
  };
  for (const Case& c : {Case{"edit", edit, L"3128"}, Case{"password edit", password, L"3128"},
                        Case{"combo box", combo, L"3128"}, Case{"spin edit", spin, L"3128"},
                        Case{"read-only edit", readOnly, L"8580"}}) {
    SCOPED_TRACE(c.name);
    c.field->SetText(L"8580");
    c.field->SetFocus();
    PressKeys({VK_END});  // the caret after the text, nothing selected
    PressKeys({VK_CONTROL, 'A'});
    PumpFor(50);
    // Read as the user would copy it.
    const std::wstring selected = c.field == combo ? combo->SelText() : static_cast<TCustomEdit*>(c.field)->SelText();
    EXPECT_EQ(selected, L"8580");
    TypeText(L"3128");
    PumpUntil([&] { return c.field->Text() == c.after; }, 2000);
    EXPECT_EQ(c.field->Text(), c.after);
  }
}

// ---------------------------------------------------------------------------
// Layouts

namespace {

class TUniStdCtrlsForm : public TUniForm {
  KESTR_CLASS(TUniStdCtrlsForm, TUniForm)
public:
  static void Publish(TPublisher<TUniStdCtrlsForm>& p)
  {
    p.Field(L"UniComboBox1", &TUniStdCtrlsForm::UniComboBox1);
    p.Field(L"UniLabel1", &TUniStdCtrlsForm::UniLabel1);
    p.Field(L"UniButton1", &TUniStdCtrlsForm::UniButton1);
    p.Field(L"UniEdit1", &TUniStdCtrlsForm::UniEdit1);
    p.Field(L"UniImage1", &TUniStdCtrlsForm::UniImage1);
  }
  using TUniForm::TUniForm;
  TUniComboBox* UniComboBox1 = nullptr;
  TUniLabel* UniLabel1 = nullptr;
  TUniButton* UniButton1 = nullptr;
  TUniEdit* UniEdit1 = nullptr;
  TUniImage* UniImage1 = nullptr;
};
RegisterComponentClass<TUniStdCtrlsForm> registerUniStdCtrlsForm;

}  // namespace

TEST(UniStdCtrls, ALayoutWithEveryUniControlAndTheOlderStoredForms)
{
  Owned<TUniStdCtrlsForm> form(TCustomForm::Create<TUniStdCtrlsForm>(nullptr));
  EXPECT_EQ(form->UniComboBox1->Items()->Count(), 4);
  EXPECT_EQ(form->UniComboBox1->Items()->Get(0), L"无限制");
  EXPECT_EQ(form->UniComboBox1->ItemIndex(), 0);
  EXPECT_EQ(form->UniComboBox1->Text(), L"无限制");
  EXPECT_EQ(form->UniLabel1->Caption(), L"确定");
  EXPECT_EQ(form->UniButton1->Caption(), L"中文");
  EXPECT_EQ(form->UniEdit1->Text(), L"宽");
  EXPECT_TRUE(form->UniImage1->Picture()->Is<TUniPicture>());
  for (const wchar_t* name : {L"UniPanel1", L"UniCheckBox1", L"UniGroupBox1", L"UniSpeedButton1", L"UniBitBtn1"})
    EXPECT_NE(form->FindComponent(name), nullptr) << WideToString(name);
  form->Show();
  EXPECT_EQ(ClassNameOf(form->UniComboBox1->Handle()), L"TUniComboBox.UnicodeClass");
  EXPECT_EQ(form->UniComboBox1->Text(), L"无限制");
  EXPECT_EQ(form->UniComboBox1->ItemIndex(), 0);
  EXPECT_EQ(GetPropText(form->FindComponent(L"UniCheckBox1"), L"Checked"), L"True");
  EXPECT_EQ(GetPropText(form->FindComponent(L"UniBitBtn1"), L"Layout"), L"blGlyphRight");
  EXPECT_EQ(GetPropText(form->FindComponent(L"UniSpeedButton1"), L"GroupIndex"), L"1");
  EXPECT_EQ(GetPropText(form->FindComponent(L"UniSpeedButton1"), L"Down"), L"True");
  EXPECT_EQ(GetPropText(form->FindComponent(L"UniPanel1"), L"BevelOuter"), L"bvNone");
}

// An owner-drawn combo box without its own drawing shows the item's text two
// pixels in from the left of the item, on the item's background.
TEST(UniStdCtrlsOnDesktop, AnOwnerDrawnComboBoxWithoutAHandlerWritesTheItemTwoPixelsIn)
{
  Owned<TUniForm> form = ShownForm();
  auto* combo = Put<TUniComboBox>(form.get(), 10, 10);
  combo->SetStyle(csOwnerDrawFixed);
  combo->SetWidth(150);
  combo->Items()->Add(L"Wide item");
  combo->SetItemIndex(0);
  auto shoot = [&](int indent) {
    combo->OnDrawItem = nullptr;
    if (indent >= 0)
      combo->OnDrawItem = TDrawItemEvent::From([combo, indent](TWinControl*, int index, RECT rect, TOwnerDrawState) {
        combo->Canvas()->FillRect(rect);
        if (index >= 0) WideCanvasTextOut(combo->Canvas(), rect.left + indent, rect.top, combo->Items()->Get(index));
      });
    InvalidateRect(combo->Handle(), nullptr, TRUE);
    UpdateWindow(combo->Handle());
    auto shot = std::make_unique<TBitmap>();
    Shoot(combo, *shot);
    return shot;
  };
  auto same = [](TBitmap& a, TBitmap& b) {
    for (int y = 0; y < a.Height(); ++y)
      for (int x = 0; x < a.Width(); ++x)
        if (a.Canvas()->Pixel(x, y) != b.Canvas()->Pixel(x, y)) return false;
    return true;
  };
  auto fallback = shoot(-1);
  auto twoIn = shoot(2);
  auto atEdge = shoot(0);
  EXPECT_FALSE(same(*twoIn, *atEdge));
  EXPECT_TRUE(same(*fallback, *twoIn));
  combo->OnDrawItem = nullptr;
}
