// Controls the form skinner routes to skinners of their own: scroll-bar
// controls, page controls of other libraries that take tab pictures; and
// the control of a bare window the mouse was last over, told when the
// mouse has left.
#include <gtest/gtest.h>

#include <functional>

#include "platform/StdCtrls.h"
#include "skin/SkinScrollbar.h"
#include "skin/SkinTab.h"
#include "tests/skin/SkinFormFixtures.h"
#include "tests/skin/SkinRoutedControls.h"

using namespace skintest;
using kestr::test::PumpFor;
using kestr::test::PumpUntil;

namespace {

// The scroll-bar track picture is one flat colour, so reading kTrack at an overlay's centre shows
// that the skin, not the system, drew there.
constexpr TColor kTrack = RGB(3, 3, 130);
// Each tab cell has its own colour, so the page control's pictures can be matched to cell 0 (the
// tab) and cell 1 (the active tab).
constexpr TColor kTabCells[5] = {RGB(200, 40, 1), RGB(40, 200, 2), RGB(40, 40, 203), RGB(1, 1, 204),
                                 RGB(1, 1, 205)};
// Push-button cells: normal, pressed, disabled, hot, focused.
constexpr TColor kButtonCells[5] = {RGB(90, 1, 1), RGB(90, 2, 2), RGB(90, 3, 3), RGB(90, 4, 4), RGB(90, 5, 5)};

// Builds a 60 x 12 bitmap file of five 12-pixel cells side by side, cell k filled with cells[k];
// for example, x 50 falls in cell 4.
std::string Cells(const TColor (&cells)[5])
{
  return BmpFile(60, 12, [&](TBitmap& b) {
    for (int k = 0; k < 5; ++k) FillRect(b, RECT{k * 12, 0, (k + 1) * 12, 12}, cells[k]);
  });
}

// A bitmap file of w x h pixels, all in colour c.
std::string Solid(int w, int h, TColor c)
{
  return BmpFile(w, h, [&](TBitmap& b) { Fill(b, c); });
}

// The frame skin with tabs and a plain scroll-bar track.
MenuOwned<TSkinData> RoutesSkin()
{
  // Leaves out the menu bar; moreIni's sections name tabs.bmp, track.bmp and buttons.bmp, and
  // moreEntries supplies those bitmaps under the same names.
  FrameSkinOptions o{.withMenuBar = false};
  o.moreIni =
      "[Tabs]\r\nImage=tabs.bmp\r\n[HorzScroll]\r\nImage=track.bmp\r\n[VertScroll]\r\nImage=track.bmp\r\n"
      "[Buttons]\r\nBitmap=buttons.bmp\r\n";
  o.moreEntries = {{"tabs.bmp", Cells(kTabCells)}, {"track.bmp", Solid(16, 16, kTrack)}, {"buttons.bmp", Cells(kButtonCells)}};
  auto skin = MakeFrameSkin(o);
  // Class-table lines pair a control class name with a skinner kind; the second scroll-bar case
  // and the page-control case reach their skinners only through these two lines.
  skin->Skin3rd()->Add("TRouteOtherScrollBar=singlescrollbar");
  skin->Skin3rd()->Add("TSkinTestAdvPage=advpagecontrol");
  return skin;
}

// Scroll-bar controls: one found by its window, one another library's
// class that the skin's class table names.
class TRouteScrollBar : public TSkinTestWindowed {
  KESTR_CLASS(TRouteScrollBar, TSkinTestWindowed)
public:
  static void Publish(TPublisher<TRouteScrollBar>& p) { p.Property(L"Kind", &TRouteScrollBar::kind); }
  // A native SCROLLBAR window with SBS_VERT, matching the default kind of sbVertical.
  explicit TRouteScrollBar(TComponent* owner) : TSkinTestWindowed(owner, L"SCROLLBAR", SBS_VERT) {}
  std::wstring kind = L"sbVertical";
};

// Differs from TRouteScrollBar only in its class name, so the test can tell routing by class table
// apart from routing by window.
class TRouteOtherScrollBar : public TRouteScrollBar {
  KESTR_CLASS(TRouteOtherScrollBar, TRouteScrollBar)
public:
  using TRouteScrollBar::TRouteScrollBar;
};

// What the screen shows at a point.
TColor ScreenPx(POINT p)
{
  // Reads the screen itself, so the result is right only while the window is in front and fully
  // painted.
  HDC dc = GetDC(nullptr);
  const TColor c = static_cast<TColor>(GetPixel(dc, p.x, p.y));
  ReleaseDC(nullptr, dc);
  return c;
}

POINT CentreOf(HWND window)
{
  RECT r{};
  GetWindowRect(window, &r);
  // The centre in screen coordinates; for example, a rect of 10,10,27,160 gives 18,85.
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

}  // namespace

TEST(SkinFormRoutesOnDesktop, ControlsReachTheirOwnSkinners)
{
  auto skin = RoutesSkin();
  ManagerScope scope(skin.get());
  MenuOwned<TForm> form(new TForm(nullptr));
  form->SetBounds(60, 60, 420, 300);
  auto place = [&](TControl* c, int x, int y, int w, int h) {
    c->SetParent(form.get());
    c->SetBounds(x, y, w, h);
    return c;
  };
  auto* bar = place(new TRouteScrollBar(form.get()), 10, 10, 17, 150);
  auto* other = place(new TRouteOtherScrollBar(form.get()), 40, 10, 17, 150);
  // LBS_NOINTEGRALHEIGHT keeps the 150-pixel height as given, and WS_VSCROLL lets the 60 items
  // below give the list a vertical scroll bar of its own.
  auto* list = place(new TSkinTestWindowed(form.get(), L"LISTBOX", WS_VSCROLL | LBS_NOINTEGRALHEIGHT), 70, 10, 120, 150);
  auto* page = static_cast<TSkinTestAdvPage*>(place(new TSkinTestAdvPage(form.get()), 210, 10, 180, 150));
  form->Show();
  PumpFor(30);
  // Items go in before Skin, so the list already has its scroll bar when the skinner is chosen.
  for (int i = 0; i < 60; ++i)
    SendMessageW(static_cast<TWinControl*>(list)->Handle(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"item"));
  // Skin returns only once the form is attached and its timer is running, so the skinners looked
  // up below already exist.
  TSkinForm* skinner = scope.Skin(form->Handle());
  ASSERT_NE(skinner, nullptr);
  // Brings the form to the front so that ScreenPx reads the form's own pixels.
  SetForegroundWindow(form->Handle());
  PumpFor(50);

  // The overlay over a scroll-bar control covers it whole and shows the skin.
  auto coveredBySkin = [](TControl* c, TWScrollbar* overlay) {
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->Shown());
    RECT under{}, over{};
    GetWindowRect(static_cast<TWinControl*>(c)->Handle(), &under);
    GetWindowRect(overlay->Handle(), &over);
    EXPECT_TRUE(EqualRect(&under, &over));
    EXPECT_EQ(ScreenPx(CentreOf(overlay->Handle())), kTrack);
  };
  // Each case names a control, the class name its skinner must report, and a check specific to
  // that skinner.
  const struct {
    TControl* control;
    const wchar_t* skinnerClass;
    std::function<void(TSkinControl*)> check;
    const char* what;
  } cases[] = {
      {bar, L"TSkinScControl",
       [&](TSkinControl* s) { coveredBySkin(bar, static_cast<TSkinScControl*>(s)->Bar()); }, "a scroll-bar control"},
      {other, L"TSkinScControl",
       [&](TSkinControl* s) { coveredBySkin(other, static_cast<TSkinScControl*>(s)->Bar()); },
       "a scroll-bar control the class table names"},
      {list, L"TSkinScrollbar",
       [&](TSkinControl* s) { EXPECT_NE(static_cast<TSkinScrollbar*>(s)->VertBar(), nullptr); },
       "a control with a scroll bar of its own"},
      {page, L"TSkinAdvPage",
       [&](TSkinControl* s) {
         EXPECT_EQ(static_cast<TSkinAdvPage*>(s)->Kind(), TSkinAdvPage::KindTabImages);
         ASSERT_EQ(page->back->Width(), TSkinAdvPage::TabImageWidth);
         ASSERT_EQ(page->active->Height(), TSkinAdvPage::TabImageHeight);
         EXPECT_EQ(Px(*page->back, 50, 10), kTabCells[0]) << "the tab picture";
         EXPECT_EQ(Px(*page->active, 50, 10), kTabCells[1]) << "the active tab picture";
       },
       "another library's page control"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TSkinControl* s = skinner->Skinners().FindByControl(c.control);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->ClassName(), c.skinnerClass);
    c.check(s);
  }

  // Unskinned, the page control's pictures are taken back.
  scope.manager->SetCurrentSkinData(skin.get());
  scope.manager->QueueSkinAction(2, 10);
  // The skin action is queued rather than done at once, so messages are pumped for up to three
  // seconds until the manager holds no forms.
  ASSERT_TRUE(PumpUntil([&] { return scope.manager->FormCount() == 0; }, 3000));
  EXPECT_TRUE(page->back->Empty());
}

namespace {

// A bare dialog of the system's dialog class with one push button.
HWND MakeButtonDialog()
{
  // Child id 100 is what GetDlgItem uses later; class atom 0x0080 makes the child a system button.
  return MakeOneChildDialog(L"Bare", 20, 20, 160, 100,
                            {WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 20, 20, 80, 30, 100, 0x0080, L"Press"});
}

}  // namespace

TEST(SkinFormRoutesOnDesktop, ABareWindowsHoveredControlIsToldWhenTheMouseHasLeft)
{
  auto skin = RoutesSkin();
  ManagerScope scope(skin.get());
  HWND dialog = MakeButtonDialog();
  ASSERT_NE(dialog, nullptr);
  PumpFor(30);
  TSkinForm* form = scope.Skin(dialog);
  ASSERT_NE(form, nullptr);
  HWND button = GetDlgItem(dialog, 100);
  TSkinControl* skinner = form->Skinners().FindByWindow(button);
  ASSERT_NE(skinner, nullptr);
  const POINT inside = CentreOf(button);
  RECT wr{};
  GetWindowRect(dialog, &wr);
  // A point 40 pixels beyond the dialog's bottom-right corner, off the dialog.
  const POINT outside{wr.right + 40, wr.bottom + 40};

  // The real pointer comes onto the button; then, before anything else can
  // happen, the timer ticks or the window goes inactive.
  const struct {
    const char* what;
    std::function<void()> then;
    bool stays;
  } cases[] = {
      {"the timer, the mouse still over it", [&] { form->FormTimerTimer(nullptr); }, true},
      {"the timer, the mouse gone",
       [&] {
         SetCursorPos(outside.x, outside.y);
         form->FormTimerTimer(nullptr);
       },
       false},
      {"the window no longer active", [&] { SendMessageW(dialog, WM_NCACTIVATE, FALSE, 0); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an active dialog with the pointer outside, then moves it in, so the
    // hot state is entered afresh even after a case that deactivated the dialog.
    SendMessageW(dialog, WM_NCACTIVATE, TRUE, 0);
    SetCursorPos(outside.x, outside.y);
    PumpFor(50);
    SetCursorPos(inside.x, inside.y);
    // The real cursor move is noticed only through pumped messages, hence the wait.
    ASSERT_TRUE(PumpUntil([&] { return skinner->IsHot(); }, 2000));
    ASSERT_EQ(form->Hovered(), skinner) << "the mouse is over it";
    // Cell 3 is the hot cell in kButtonCells' order of normal, pressed, disabled, hot, focused.
    EXPECT_EQ(ScreenPx(inside), kButtonCells[3]) << "drawn hot";
    c.then();
    // Checked before any pumping, so the hovered control must be updated within the call itself.
    EXPECT_EQ(form->Hovered(), c.stays ? skinner : nullptr);
    // Pumping lets the repaint land before the screen is read below.
    PumpFor(50);
    EXPECT_EQ(skinner->IsHot(), c.stays);
    if (c.stays)
      EXPECT_EQ(ScreenPx(inside), kButtonCells[3]) << "still drawn hot";
    else
      EXPECT_NE(ScreenPx(inside), kButtonCells[3]) << "drawn without the mouse";
  }
  // Destroys the dialog while the manager is still in scope, and the pump lets its last messages
  // run.
  DestroyWindow(dialog);
  PumpFor(20);
}
