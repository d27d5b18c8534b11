// The form skinner on real windows: the skinned frame and caption, hit
// testing, the caption buttons, the controls' skinners, restoring, and the
// manager's hook.
#include <gtest/gtest.h>

#include "platform/ExtCtrls.h"
#include "platform/ListView.h"
#include "platform/PageControl.h"
#include "platform/ProgressBar.h"
#include "platform/StatusBar.h"
#include "platform/StdCtrls.h"
#include "skin/SkinSubclass.h"
#include "tests/skin/SkinFormFixtures.h"

using namespace skintest;
using kestr::test::PumpFor;
using kestr::test::PumpUntil;

namespace {

// A form shown on the desktop and made the foreground window, then pumped for 30 ms so it is
// created, active and painted before a test skins or samples it; the form is held in a MenuOwned.
struct Shown {
  MenuOwned<TForm> form;
  explicit Shown(int width = 400, int height = 300, bool withMenu = false)
  {
    form.reset(new TForm(nullptr));
    form->SetBounds(60, 60, width, height);
    form->SetCaption(L"Skinned");
    // The menu is set before Show, so it already exists when a test later calls scope.Skin on the
    // handle.
    if (withMenu) form->SetMenu(BuildTestMenu(form.get()).menu);
    form->Show();
    // Foreground activation is what lets the tests expect the active cells of the frame and the
    // buttons.
    SetForegroundWindow(form->Handle());
    PumpFor(30);
  }
  HWND Handle() const { return form->Handle(); }
};

// The point is given in window coordinates; ScreenLParam turns it into the screen LPARAM that
// WM_NCHITTEST takes, and the reply is the HT code the skin returns.
LRESULT HitTest(HWND window, int x, int y)
{
  return SendMessageW(window, WM_NCHITTEST, 0, ScreenLParam(window, x, y));
}

// Press and release are sent synchronously at one spot with HTCAPTION as the hit code, so which
// button acts depends only on the point the skin finds there.
void Click(HWND window, int x, int y)
{
  const LPARAM at = ScreenLParam(window, x, y);
  SendMessageW(window, WM_NCLBUTTONDOWN, HTCAPTION, at);
  SendMessageW(window, WM_NCLBUTTONUP, HTCAPTION, at);
}

}  // namespace

// Checks the frame sizes, the client area, the colours sampled from each frame part and the
// caption buttons, in both activation states.
TEST(SkinFormOnDesktop, TheFrameAndCaptionAreTheSkins)
{
  auto skin = MakeFrameSkin({.withMenuBar = false});
  ManagerScope scope(skin.get());
  Shown shown;
  // Read before skinning, so the later comparison shows that the frame is added around the client
  // area rather than taken out of it.
  RECT clientBefore{};
  GetClientRect(shown.Handle(), &clientBefore);
  TSkinForm* form = scope.Skin(shown.Handle());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->LeftFrameWidth(), kFrameLeft);
  EXPECT_EQ(form->RightFrameWidth(), kFrameRight);
  EXPECT_EQ(form->CaptionHeight(), kCaption);
  EXPECT_EQ(form->BottomFrameHeight(), kFrameBottom);
  EXPECT_EQ(form->BorderKind(), TSkinForm::BorderSizeable);

  // The client area keeps its size inside the skin's frame.
  RECT client{};
  GetClientRect(shown.Handle(), &client);
  EXPECT_EQ(client.right, clientBefore.right);
  EXPECT_EQ(client.bottom, clientBefore.bottom);
  // Example: with a 384-pixel-wide client area the window must be 384 + kFrameLeft + kFrameRight
  // wide; the height works the same way with the caption and the bottom frame.
  const int w = WindowWidth(shown.Handle()), h = WindowHeight(shown.Handle());
  EXPECT_EQ(w, client.right + kFrameLeft + kFrameRight);
  EXPECT_EQ(h, client.bottom + kCaption + kFrameBottom);
  POINT origin{0, 0};
  ClientToScreen(shown.Handle(), &origin);
  RECT wr{};
  GetWindowRect(shown.Handle(), &wr);
  // With no menu bar, the client origin sits exactly one left frame in and one caption down from
  // the window's corner.
  EXPECT_EQ(origin.x - wr.left, kFrameLeft);
  EXPECT_EQ(origin.y - wr.top, kCaption);

  auto pic = CaptureWindow(shown.Handle());
  // Each frame part is sampled 2 pixels in from its outer edge and halfway along, away from the
  // corners.
  EXPECT_EQ(Px(*pic, 2, h / 2), kLeftActive);
  EXPECT_EQ(Px(*pic, w - 2, h / 2), kRightActive);
  EXPECT_EQ(Px(*pic, w / 2, h - 2), kBottomActive);
  EXPECT_EQ(Px(*pic, w / 2, 2), kTopActive);
  // The caption buttons, right-aligned at their Xcoord, in cell 1.
  EXPECT_EQ(Px(*pic, w - kCloseX + 8, 5 + 8), kCloseCells[0]);
  EXPECT_EQ(Px(*pic, w - kMaxX + 8, 5 + 8), kMaxCells[0]);
  EXPECT_EQ(Px(*pic, w - kMinX + 8, 5 + 8), kMinCells[0]);
  // The caption text in the title colour, after TextShift.
  EXPECT_TRUE(HasColor(*pic, RECT{8, 0, w / 2, kCaption}, kTitleText)) << "caption text drawn";
  // The system draws no caption buttons of its own.
  EXPECT_FALSE(GetWindowLongW(shown.Handle(), GWL_STYLE) & WS_SYSMENU) << "no taskbar icon: system menu off";

  // Inactive: the second cells, and the buttons' cell 4.
  SendMessageW(shown.Handle(), WM_NCACTIVATE, FALSE, 0);
  // WM_NCACTIVATE FALSE is sent directly, so the window repaints as inactive without any real
  // change of focus.
  pic = CaptureWindow(shown.Handle());
  EXPECT_EQ(Px(*pic, 2, h / 2), kLeftInactive);
  EXPECT_EQ(Px(*pic, w / 2, 2), kTopInactive);
  EXPECT_EQ(Px(*pic, w - kCloseX + 8, 5 + 8), kCloseCells[3]);
  // Activation is given back before the query so the window ends in the state it was shown in.
  SendMessageW(shown.Handle(), WM_NCACTIVATE, TRUE, 0);

  // The skinned window answers the query.
  EXPECT_EQ(SendMessageW(shown.Handle(), SKIN_QUERY, 0, 0), 1);
}

// With a menu bar, every frame part must give the system's hit code for its place; caption buttons
// count as caption.
TEST(SkinFormOnDesktop, HitTestsOfTheFrameParts)
{
  auto skin = MakeFrameSkin({.withMenuBar = true});
  ManagerScope scope(skin.get());
  Shown shown(400, 300, true);
  TSkinForm* form = scope.Skin(shown.Handle());
  ASSERT_NE(form, nullptr);
  ASSERT_NE(form->MenuBar(), nullptr);
  // The bar's height is read from the skinner, because the cases below place points inside and
  // below it.
  const int bar = form->MenuBarHeight();
  EXPECT_GT(bar, 0);
  // A null native menu shows the skinner took the menu off the window and draws the bar itself.
  EXPECT_EQ(GetMenu(shown.Handle()), nullptr) << "the skin draws the bar";
  const HWND h = shown.Handle();
  const int w = WindowWidth(h), ht = WindowHeight(h);
  // One probe point in window coordinates, the code it must give, and a label for the failure
  // message.
  struct Case {
    int x, y;
    LRESULT hit;
    const char* what;
  } cases[] = {
      {w / 2, 10, HTCAPTION, "caption"},
      {w / 2, kCaption + bar / 2, HTMENU, "menu bar"},
      {w / 2, kCaption + bar + 20, HTCLIENT, "client"},
      {1, ht / 2, HTLEFT, "left edge"},
      {w - 2, ht / 2, HTRIGHT, "right edge"},
      {w / 2, ht - 1, HTBOTTOM, "bottom edge"},
      {w - 1, ht - 1, HTBOTTOMRIGHT, "bottom-right corner"},
      {w - kCloseX + 8, 13, HTCAPTION, "close button: the caption (the skin handles the click)"},
  };
  // Each probe goes through a real WM_NCHITTEST sent to the window.
  for (const Case& c : cases) EXPECT_EQ(HitTest(h, c.x, c.y), c.hit) << c.what;

  // A maximised window's caption does not drag.
  ShowWindow(h, SW_MAXIMIZE);
  PumpFor(50);
  // ShowWindow maximises through messages, so the state is read only after 50 ms of pumping.
  EXPECT_EQ(form->WindowState(), TSkinForm::WindowMaximized);
  EXPECT_EQ(HitTest(h, 200, 10), HTCAPTION);
}

// Drives each caption button through hot, maximise, restore, minimise and close, checking the
// window after each click.
TEST(SkinFormOnDesktop, CaptionButtonsMinimiseMaximiseAndClose)
{
  auto skin = MakeFrameSkin({.withMenuBar = false});
  ManagerScope scope(skin.get());
  Shown shown;
  const HWND h = shown.Handle();
  TSkinForm* form = scope.Skin(h);
  ASSERT_NE(form, nullptr);

  // Hot and pressed cells while the mouse is over and down.
  int w = WindowWidth(h);
  // A move 4 pixels inside the close button at y 9 must make that button the skinner's hot object
  // and paint its third cell.
  SendMessageW(h, WM_NCMOUSEMOVE, HTCAPTION, ScreenLParam(h, w - kCloseX + 4, 9));
  ASSERT_NE(form->HotObject(), nullptr);
  auto pic = CaptureWindow(h);
  EXPECT_EQ(Px(*pic, w - kCloseX + 8, 13), kCloseCells[2]) << "hot";
  // Moving to the empty middle of the caption must clear the hot object.
  SendMessageW(h, WM_NCMOUSEMOVE, HTCAPTION, ScreenLParam(h, w / 2, 13));
  EXPECT_EQ(form->HotObject(), nullptr);

  Click(h, w - kMaxX + 8, 13);
  // The click's effect may come only after messages are pumped, so the test waits up to 3000 ms
  // for the window to be zoomed.
  ASSERT_TRUE(PumpUntil([&] { return IsZoomed(h) != FALSE; }, 3000)) << "maximised";
  PumpFor(50);
  // A maximised window is wider, and the buttons are right-aligned, so every button position is
  // worked out again from the new width.
  w = WindowWidth(h);
  pic = CaptureWindow(h);
  // While maximised, the maximise slot shows the restore button's first cell.
  EXPECT_EQ(Px(*pic, w - kMaxX + 8, 13), kRestoreCells[0]) << "the restore button shows while maximised";

  Click(h, w - kMaxX + 8, 13);
  ASSERT_TRUE(PumpUntil([&] { return !IsZoomed(h); }, 3000)) << "restored";
  PumpFor(50);

  w = WindowWidth(h);
  Click(h, w - kMinX + 8, 13);
  ASSERT_TRUE(PumpUntil([&] { return IsIconic(h) != FALSE; }, 3000)) << "minimised";
  // A minimised window has no caption to click, so it is restored by the system call before the
  // close button is tried.
  ShowWindow(h, SW_RESTORE);
  PumpFor(50);

  w = WindowWidth(h);
  Click(h, w - kCloseX + 8, 13);
  // Closing hides the form rather than destroying it, so the test waits for visibility to drop.
  ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(h); }, 3000)) << "closed (the form hides)";
}

// Each case sends a sequence of caption and client messages, and only a press and release both on
// the same button may act.
TEST(SkinFormOnDesktop, ACaptionButtonActsOnlyWhenPressedAndReleasedOnItself)
{
  auto skin = MakeFrameSkin({.withMenuBar = false});
  ManagerScope scope(skin.get());
  // Places along the caption, by the right-aligned buttons' Xcoord (0: the
  // empty caption in the middle; kClient: the client area).
  constexpr int kClient = -1;
  // One message of a sequence and where along the caption it lands.
  struct Step {
    UINT msg;
    int fromRight;
  };
  const struct {
    std::vector<Step> steps;
    Outcome outcome;
    const char* what;
  } cases[] = {
      {{{WM_NCLBUTTONDOWN, kMinX}, {WM_NCLBUTTONUP, kMinX}}, Outcome::Minimised, "pressed and released on Minimise"},
      {{{WM_NCLBUTTONDOWN, kMaxX}, {WM_NCMOUSEMOVE, kMaxX}, {WM_NCLBUTTONUP, kMaxX}}, Outcome::Maximised,
       "pressed, moved on itself and released on Maximise"},
      {{{WM_NCLBUTTONDOWN, kMaxX}, {WM_NCMOUSEMOVE, 0}, {WM_NCMOUSEMOVE, kMaxX}, {WM_NCLBUTTONUP, kMaxX}},
       Outcome::Maximised, "slid off Maximise and back before the release"},
      {{{WM_NCLBUTTONDOWN, kMinX}, {WM_NCMOUSEMOVE, kCloseX}, {WM_NCLBUTTONUP, kCloseX}}, Outcome::Unchanged,
       "pressed on Minimise, released on Close"},
      {{{WM_NCLBUTTONDOWN, kCloseX}, {WM_NCMOUSEMOVE, kMaxX}, {WM_NCLBUTTONUP, kMaxX}}, Outcome::Unchanged,
       "pressed on Close, released on Maximise"},
      {{{WM_NCLBUTTONDOWN, kMinX}, {WM_NCLBUTTONUP, kCloseX}}, Outcome::Unchanged,
       "pressed on Minimise, released on Close without a move between"},
      {{{WM_NCMOUSEMOVE, kCloseX}, {WM_NCLBUTTONUP, kCloseX}}, Outcome::Unchanged,
       "released over Close, pressed nowhere"},
      {{{WM_LBUTTONDOWN, kClient}, {WM_NCMOUSEMOVE, kCloseX}, {WM_NCLBUTTONUP, kCloseX}}, Outcome::Unchanged,
       "pressed in the client area, released on Close"},
      {{{WM_NCLBUTTONDOWN, kMinX},
        {WM_LBUTTONUP, kClient},
        {WM_LBUTTONDOWN, kClient},
        {WM_NCMOUSEMOVE, kMinX},
        {WM_NCLBUTTONUP, kMinX}},
       Outcome::Unchanged, "a press on Minimise that ended in the client area does not act later"},
      {{{WM_NCLBUTTONDOWN, kMinX}, {WM_NCLBUTTONUP, 0}, {WM_NCMOUSEMOVE, kMinX}, {WM_NCLBUTTONUP, kMinX}},
       Outcome::Unchanged, "a press that ended on the caption does not act later"},
  };
  // Each case gets a fresh form, so a press left over or a window state from one case cannot
  // affect the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Shown shown;
    const HWND h = shown.Handle();
    ASSERT_NE(scope.Skin(h), nullptr);
    const int w = WindowWidth(h);
    for (const Step& step : c.steps) {
      if (step.fromRight == kClient) {
        // Client messages carry client coordinates; only the button-down carries MK_LBUTTON, as a
        // real press would.
        SendMessageW(h, step.msg, step.msg == WM_LBUTTONDOWN ? MK_LBUTTON : 0, MAKELPARAM(50, 50));
        continue;
      }
      // Example: for kMinX the point is w - kMinX + 8, 8 pixels into Minimise; for 0 it is w / 2,
      // the empty caption.
      const int x = step.fromRight ? w - step.fromRight + 8 : w / 2;
      SendMessageW(h, step.msg, HTCAPTION, ScreenLParam(h, x, 13));
    }
    // Outcomes are compared by name so that a failure prints readable states; false says that the
    // window began unmaximised.
    EXPECT_STREQ(Name(OutcomeOf(h, false)), Name(c.outcome));
  }
}

// A double click may maximise or restore only on the bare caption, never on the sizing borders or
// the menu band.
TEST(SkinFormOnDesktop, ADoubleClickMaximisesOnlyOnTheCaption)
{
  auto skin = MakeFrameSkin({.withMenuBar = true});
  ManagerScope scope(skin.get());
  // Where the double click lands; the point for each is worked out below from the window's size
  // after any maximising.
  enum Where { Caption, TopBorder, LeftBorder, BottomCorner, EmptyMenuBand };
  const struct {
    Where where;
    bool maximisedBefore;
    LRESULT hit;
    Outcome outcome;
    const char* what;
  } cases[] = {
      {Caption, false, HTCAPTION, Outcome::Maximised, "the caption maximises"},
      {Caption, true, HTCAPTION, Outcome::Restored, "the caption of a maximised window restores"},
      {TopBorder, false, HTTOP, Outcome::Unchanged, "the top sizing border"},
      {LeftBorder, false, HTLEFT, Outcome::Unchanged, "the left sizing border"},
      {BottomCorner, false, HTBOTTOMRIGHT, Outcome::Unchanged, "the bottom-right sizing corner"},
      {EmptyMenuBand, false, HTMENU, Outcome::Unchanged, "an empty part of the menu band"},
      {EmptyMenuBand, true, HTMENU, Outcome::Unchanged, "an empty part of a maximised window's menu band"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Shown shown(400, 300, true);
    const HWND h = shown.Handle();
    TSkinForm* form = scope.Skin(h);
    ASSERT_NE(form, nullptr);
    if (c.maximisedBefore) {
      // A fatal assertion inside the helper only ends the helper, so the test checks for one and
      // stops the case itself.
      MaximiseAndSettle(h);
      if (HasFatalFailure()) return;
    }
    const int w = WindowWidth(h), ht = WindowHeight(h);
    POINT p{};
    switch (c.where) {
      // Caption at y 12, top border at y 1, left border at x 1, and the bottom-right corner at the
      // last pixel.
      case Caption: p = {w / 2, 12}; break;
      case TopBorder: p = {w / 2, 1}; break;
      case LeftBorder: p = {1, ht / 2}; break;
      case BottomCorner: p = {w - 1, ht - 1}; break;
      // 30 pixels in from the right, halfway down the bar, a place the test treats as free of menu
      // items.
      case EmptyMenuBand: p = {w - 30, kCaption + form->MenuBarHeight() / 2}; break;
    }
    // The hit codes in the table are checked only for windows that were not maximised first.
    if (!c.maximisedBefore) {
      ASSERT_EQ(HitTest(h, p.x, p.y), c.hit);
    }
    RECT wr{};
    GetWindowRect(h, &wr);
    // The point is turned back into window coordinates by the skinner; no object there means no
    // caption button can take the double click.
    ASSERT_EQ(form->ObjectAt(form->ScreenToWindow(POINT{wr.left + p.x, wr.top + p.y})), nullptr)
        << "no caption object there";
    // The wParam carries the hit code the system would send for that place.
    SendMessageW(h, WM_NCLBUTTONDBLCLK, static_cast<WPARAM>(c.hit), ScreenLParam(h, p.x, p.y));
    EXPECT_STREQ(Name(OutcomeOf(h, c.maximisedBefore)), Name(c.outcome));
  }
}

// Builds a form with one control of each kind, including a nested edit and a control tagged to
// stay unskinned, then checks which skinner each one got.
TEST(SkinFormOnDesktop, ControlsOnTheFormGetTheirSkinners)
{
  auto skin = MakeFrameSkin({.withMenuBar = false});
  ManagerScope scope(skin.get());
  // The form is held by owned; every control below is created with the form as owner, so it goes
  // when the form does.
  auto* form = new TForm(nullptr);
  MenuOwned<TForm> owned(form);
  form->SetBounds(60, 60, 420, 320);
  auto* button = new TButton(form);
  button->SetParent(form);
  button->SetBounds(10, 10, 80, 24);
  auto* check = new TCheckBox(form);
  check->SetParent(form);
  check->SetBounds(10, 40, 120, 20);
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  panel->SetBounds(150, 10, 200, 100);
  auto* edit = new TEdit(form);
  // The edit's parent is the panel, so the walk must reach children of children.
  edit->SetParent(panel);
  edit->SetBounds(10, 10, 100, 22);
  auto* group = new TGroupBox(form);
  group->SetParent(form);
  group->SetBounds(10, 120, 200, 80);
  auto* progress = new TProgressBar(form);
  progress->SetParent(form);
  progress->SetBounds(10, 210, 200, 16);
  auto* status = new TStatusBar(form);
  status->SetParent(form);
  auto* combo = new TComboBox(form);
  combo->SetParent(form);
  combo->SetBounds(220, 120, 150, 24);
  auto* list = new TListView(form);
  list->SetParent(form);
  list->SetBounds(220, 150, 150, 60);
  auto* pages = new TPageControl(form);
  pages->SetParent(form);
  pages->SetBounds(10, 230, 150, 50);
  auto* kept = new TButton(form);
  kept->SetParent(form);
  kept->SetBounds(100, 10, 40, 24);
  // DisableTag is read from the skin, so the tag that keeps a control unskinned follows the skin.
  kept->SetTag(skin->DisableTag());
  // The form is shown only after all its controls exist, so the first skinning walk sees them all.
  form->Show();
  PumpFor(30);

  TSkinForm* skinner = scope.Skin(form->Handle());
  ASSERT_NE(skinner, nullptr);
  // Each control paired with the class name of the skinner it must get.
  struct Expect {
    TControl* control;
    const wchar_t* skinner;
  } expected[] = {
      {button, L"TSkinButton"},   {check, L"TSkinCheckBox"},      {panel, L"TSkinBox"},
      {edit, L"TSkinEdit"},       {group, L"TSkinGroupBox"},      {progress, L"TSkinProgress"},
      {status, L"TSkinStatusBar"}, {combo, L"TSkinComBox"},          {list, L"TSkinListView"},
  };
  // Each expected skinner is looked up in the form skinner's list by the control it serves.
  for (const Expect& e : expected) {
    TSkinControl* s = skinner->Skinners().FindByControl(e.control);
    ASSERT_NE(s, nullptr) << e.control->ClassName().c_str();
    EXPECT_EQ(s->ClassName(), e.skinner);
    // A box skinner leaves the control's messages alone.
    if (e.control != panel) {
      EXPECT_EQ(e.control->Perform(SKIN_QUERY, 0, 0), 1) << e.control->ClassName().c_str();
    }
  }
  EXPECT_EQ(skinner->Skinners().FindByControl(kept), nullptr) << "DisableTag keeps a control unskinned";
  EXPECT_EQ(skinner->Skinners().FindByControl(pages), nullptr) << "no tab skinner without the skin's tabs";
  // The panel and the form take the skin's face colour when they are skinned.
  EXPECT_EQ(panel->Color(), kFace) << "containers take the skin's face";
  EXPECT_EQ(form->Color(), kFace);

  // A control made later is picked up by the next walk.
  auto* late = new TCheckBox(form);
  // A check box added after skinning has no skinner until the next walk.
  late->SetParent(form);
  late->SetBounds(10, 70, 100, 20);
  // Reskin walks the controls again and adds a skinner for any control without one.
  skinner->Reskin();
  EXPECT_NE(skinner->Skinners().FindByControl(late), nullptr);
}

// Records the form's colour, style, menu, window procedure and client size, skins it, unskins it
// through the manager, and checks each comes back.
TEST(SkinFormOnDesktop, UnskinningRestoresTheForm)
{
  auto skin = MakeFrameSkin({.withMenuBar = true});
  ManagerScope scope(skin.get());
  Shown shown(400, 300, true);
  const HWND h = shown.Handle();
  auto* button = new TButton(shown.form.get());
  button->SetParent(shown.form.get());
  button->SetBounds(10, 10, 80, 24);
  const TColor color = shown.form->Color();
  const LONG style = GetWindowLongW(h, GWL_STYLE);
  HMENU menu = GetMenu(h);
  ASSERT_NE(menu, nullptr);
  // The window procedure is kept so the test can show that unskinning puts the form's own one
  // back.
  WNDPROC proc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(h, GWLP_WNDPROC));
  RECT clientBefore{};
  GetClientRect(h, &clientBefore);

  TSkinForm* form = scope.Skin(h);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(button->Perform(SKIN_QUERY, 0, 0), 1);
  EXPECT_EQ(GetMenu(h), nullptr);

  // The unskin action is queued and runs later, so the test pumps until the manager holds no form
  // skinners.
  scope.manager->SetCurrentSkinData(skin.get());
  scope.manager->QueueSkinAction(2, 10);
  ASSERT_TRUE(PumpUntil([&] { return scope.manager->FormCount() == 0; }, 3000));
  PumpFor(50);
  // The same window procedure as before skinning shows the subclass was taken off.
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(h, GWLP_WNDPROC)), proc);
  EXPECT_EQ(GetMenu(h), menu) << "the native menu is back";
  EXPECT_EQ(GetWindowLongW(h, GWL_STYLE) & WS_SYSMENU, style & WS_SYSMENU);
  EXPECT_EQ(shown.form->Color(), color);
  EXPECT_EQ(button->Perform(SKIN_QUERY, 0, 0), 0) << "the controls' skinners are gone";
  // Checked as not 1, since an unskinned window has nobody to answer the skin's query.
  EXPECT_NE(SendMessageW(h, SKIN_QUERY, 0, 0), 1);
  RECT client{};
  GetClientRect(h, &client);
  // The client width matches the one read before skinning, which means the system's frame is back.
  EXPECT_EQ(client.right, clientBefore.right) << "the system's frame again " << WindowWidth(h);
  auto pic = CaptureWindow(h);
  // The top edge no longer has the skin's active top colour.
  EXPECT_NE(Px(*pic, WindowWidth(h) / 2, 5), kTopActive);
  EXPECT_FALSE(scope.manager->Skinning());
}

// With the hook installed, showing a form must create a skinner for it without any direct call.
TEST(SkinFormOnDesktop, TheHookSkinsANewlyActivatedForm)
{
  auto skin = MakeFrameSkin({.withMenuBar = false});
  ManagerScope scope(skin.get());
  // The hook goes in before the form is shown, so the form's activation can reach it.
  scope.manager->InstallHook();
  ASSERT_TRUE(scope.manager->HookInstalled());
  Shown shown;
  // The skinner appears only once the activation has been handled, so the test polls the manager
  // for up to 3000 ms.
  ASSERT_TRUE(PumpUntil([&] { return scope.manager->FindForm(shown.Handle()) != nullptr; }, 3000));
  TSkinForm* form = scope.manager->FindForm(shown.Handle());
  // Attachment and the skinner's timer may come a little later, so both are awaited before the
  // form is used.
  ASSERT_TRUE(PumpUntil([&] { return form->State() == TSkinForm::StateAttached && form->Timer()->Enabled(); }, 3000));
  EXPECT_EQ(form->FormControl(), shown.form.get());
  EXPECT_EQ(SendMessageW(shown.Handle(), SKIN_QUERY, 0, 0), 1);

  // Skinning it again makes no second skinner.
  EXPECT_FALSE(scope.manager->SkinWindow(shown.Handle()));
  EXPECT_EQ(scope.manager->FormCount(), 1);

  // A form whose Tag is 99 is never skinned.
  MenuOwned<TForm> tagged(new TForm(nullptr));
  tagged->SetTag(99);
  tagged->SetBounds(100, 100, 200, 150);
  tagged->Show();
  // 100 ms is given for the hook to act on the tagged form before checking that none did.
  PumpFor(100);
  EXPECT_EQ(scope.manager->FindForm(tagged->Handle()), nullptr);

  // The window goes: its skinner goes with the form.
  shown.form.reset();
  PumpFor(50);
  EXPECT_EQ(scope.manager->FormCount(), 0);
}

// In the idle state queued actions only switch the skinning flag at once and start no timer.
TEST(SkinFormOnDesktop, IdleManagerOnlySwitchesSkinning)
{
  auto skin = MakeFrameSkin({.withMenuBar = false});
  ManagerScope scope(skin.get());
  scope.manager->SetState(TSkinManage::StateIdle);
  scope.manager->SetSkinning(false);
  scope.manager->SetCurrentSkinData(skin.get());
  // Action 1 turns skinning on at once while idle, and action 2 turns it off again.
  scope.manager->QueueSkinAction(1, 10);
  EXPECT_TRUE(scope.manager->Skinning());
  EXPECT_FALSE(scope.manager->ActionTimer()->Enabled()) << "no timer while idle";
  scope.manager->QueueSkinAction(2, 10);
  EXPECT_FALSE(scope.manager->Skinning());
  // Re-skinning a window without a skinner does nothing and keeps the skin.
  scope.manager->SetState(TSkinManage::StateActive);
  // The desktop window has no skinner, so re-skinning it with action 7 must leave the current skin
  // in place.
  scope.manager->SetReskinWindow(GetDesktopWindow());
  scope.manager->QueueSkinAction(7, 1);
  PumpFor(50);
  EXPECT_EQ(scope.manager->CurrentSkinData(), skin.get());
}

namespace {

// A menu item of 200 x 20 drawn on white by the form skinner.
std::unique_ptr<TBitmap> DrawItem(TSkinForm* form, const std::wstring& caption, bool enabled, bool checked,
                                  TShortCut shortCut = 0)
{
  // A 24-bit bitmap filled with white, so any pixel that is not white was drawn by the skinner.
  auto b = std::make_unique<TBitmap>(200, 20, pf24bit);
  Fill(*b, clWhite);
  // With a screen object the menu font is used; without one the canvas keeps its default font.
  if (Screen) b->Canvas()->Font()->Assign(Screen->MenuFont());
  // Across the tests only the caption, the enabled and checked flags and the shortcut change;
  // every other argument stays fixed.
  form->DrawMenuItemContent(b->Canvas(), RECT{0, 0, 200, 20}, false, caption, enabled, checked, false, -1, nullptr,
                            shortCut, false);
  return b;
}

// The rightmost pixel that is not the background.
int Rightmost(TBitmap& b)
{
  // Every row is scanned, so the result is the rightmost drawn pixel anywhere, or -1 for an
  // all-white bitmap.
  int right = -1;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if (Px(b, x, y) != clWhite) right = std::max(right, x);
  return right;
}

}  // namespace

// Draws menu items straight through the form skinner and checks the colours of normal, disabled,
// checked, shortcut and separator items.
TEST(SkinFormOnDesktop, MenuItemsAreDrawnFromTheSkinsColours)
{
  auto skin = MakeFrameSkin({.withMenuBar = false});
  ManagerScope scope(skin.get());
  Shown shown;
  TSkinForm* form = scope.Skin(shown.Handle());
  ASSERT_NE(form, nullptr);
  // The shadow colour must be the same as the fixture skin's ButtonShadow for the disabled-item
  // check to hold.
  const TColor text = RGB(0, 0, 0), shadow = RGB(150, 0, 150);

  auto normal = DrawItem(form, L"&Open", true, false);
  EXPECT_TRUE(HasColor(*normal, RECT{0, 0, 200, 20}, text));
  auto disabled = DrawItem(form, L"&Open", false, false);
  // A disabled item must not use the normal text colour at all.
  EXPECT_FALSE(HasColor(*disabled, RECT{0, 0, 200, 20}, text));
  EXPECT_TRUE(HasColor(*disabled, RECT{0, 0, 200, 20}, shadow)) << "disabled: the skin's ButtonShadow";
  // Making the skin's shadow equal to its menu text colour turns the disabled drawing over to the
  // system's button shadow.
  skin->Colors.ButtonShadow = skin->Colors.MenuText;
  disabled = DrawItem(form, L"&Open", false, false);
  EXPECT_TRUE(HasColor(*disabled, RECT{0, 0, 200, 20}, static_cast<TColor>(ColorToRGB(clBtnShadow))))
      << "the system's shadow when the skin's equals the text colour";
  // The fixture's shadow is put back so the later items are drawn as before.
  skin->Colors.ButtonShadow = shadow;

  // The shortcut ends 11 pixels before the item's right edge.
  auto withShortCut = DrawItem(form, L"&Save", true, false, static_cast<TShortCut>(scCtrl | 'S'));
  // Example: the shortcut must end between x 185 and x 189, that is within 4 pixels left of 200 -
  // 11.
  const int right = Rightmost(*withShortCut);
  EXPECT_LE(right, 200 - 11);
  EXPECT_GE(right, 200 - 11 - 4);

  // Checked without an image: the system's check mark in the box.
  auto checkedItem = DrawItem(form, L"&Wrap", true, true);
  // The box is the 16-pixel square from (1, 1); only a checked item may have the system's button
  // text colour there.
  EXPECT_TRUE(HasColor(*checkedItem, RECT{1, 1, 17, 17}, static_cast<TColor>(ColorToRGB(clBtnText))));
  auto plain = DrawItem(form, L"&Wrap", true, false);
  EXPECT_FALSE(HasColor(*plain, RECT{1, 1, 17, 17}, static_cast<TColor>(ColorToRGB(clBtnText))));

  // A separator is an etched line 4 pixels down, no text.
  auto line = DrawItem(form, L"-", true, false);
  EXPECT_FALSE(HasColor(*line, RECT{0, 0, 200, 20}, text));
  // The line is drawn at y 4, and nothing is drawn lower down at y 10.
  EXPECT_NE(Px(*line, 100, 4), clWhite);
  EXPECT_EQ(Px(*line, 100, 10), clWhite);
}

// Frame pixels marked transparent in the skin must be cut out of the window's region, and
// unskinning must remove the region.
TEST(SkinFormOnDesktop, TransparentFramePixelsAreCutFromTheWindow)
{
  auto skin = MakeFrameSkin({.withMenuBar = false, .transparentTop = true});
  ManagerScope scope(skin.get());
  Shown shown;
  const HWND h = shown.Handle();
  TSkinForm* form = scope.Skin(h);
  ASSERT_NE(form, nullptr);
  // An empty region to receive the copy of the window's region.
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(GetWindowRgn(h, region), ERROR);
  // Just inside the left frame on the top row is cut, yet 4 pixels further right is kept, so the
  // transparent part is only a few pixels wide.
  EXPECT_FALSE(PtInRegion(region, kFrameLeft + 1, 1)) << "the magenta corner of the caption";
  EXPECT_TRUE(PtInRegion(region, kFrameLeft + 5, 1));
  EXPECT_TRUE(PtInRegion(region, 1, 1)) << "the left part is not transparent";
  EXPECT_TRUE(PtInRegion(region, WindowWidth(h) / 2, WindowHeight(h) / 2));
  // The region was copied into ours, so ours is deleted here.
  DeleteObject(region);

  // Restoring takes the region away.
  scope.manager->SetCurrentSkinData(skin.get());
  scope.manager->QueueSkinAction(2, 10);
  ASSERT_TRUE(PumpUntil([&] { return scope.manager->FormCount() == 0; }, 3000));
  region = CreateRectRgn(0, 0, 0, 0);
  // ERROR from GetWindowRgn means the window no longer has any region.
  EXPECT_EQ(GetWindowRgn(h, region), ERROR);
  DeleteObject(region);
}

namespace {

// A group of check items by its class name, as other libraries' radio
// groups are.
class TTestRadioGroup : public TCustomPanel {
  KESTR_CLASS(TTestRadioGroup, TCustomPanel)
public:
  using TCustomPanel::TCustomPanel;
};

}  // namespace

TEST(SkinFormOnDesktop, ControlsTheProgramKeepsUnskinned)
{
  auto skin = MakeFrameSkin({.withMenuBar = false});
  // A table line that maps a class to nil keeps that class unskinned even though a rule would skin
  // it.
  skin->Skin3rd()->Add("TButton=nil");
  ManagerScope scope(skin.get());
  MenuOwned<TForm> form(new TForm(nullptr));
  form->SetBounds(60, 60, 400, 300);
  auto* button = new TButton(form.get());
  button->SetParent(form.get());
  button->SetBounds(10, 10, 80, 24);
  auto* group = new TTestRadioGroup(form.get());
  group->SetParent(form.get());
  group->SetBounds(10, 50, 200, 100);
  // The group carries the disable tag; the item placed inside it has no tag of its own.
  group->SetTag(skin->DisableTag());
  auto* item = new TCheckBox(form.get());
  item->SetParent(group);
  item->SetBounds(5, 5, 100, 20);
  auto* free = new TCheckBox(form.get());
  free->SetParent(form.get());
  free->SetBounds(10, 160, 100, 20);
  form->Show();
  PumpFor(30);
  TSkinForm* skinner = scope.Skin(form->Handle());
  ASSERT_NE(skinner, nullptr);
  EXPECT_EQ(skinner->Skinners().FindByControl(button), nullptr) << "a class the table maps to nil";
  // Skinning passes the group's tag down to its items, which then get no skinner.
  EXPECT_EQ(item->Tag(), skin->DisableTag()) << "the group's tag passes to its items";
  EXPECT_EQ(skinner->Skinners().FindByControl(item), nullptr);
  EXPECT_EQ(skinner->Skinners().FindByControl(group), nullptr);
  // A check box outside the group is still skinned, so neither the table line nor the tag stops
  // the rest.
  EXPECT_NE(skinner->Skinners().FindByControl(free), nullptr);
}

namespace {

// Controls of classes no rule of the form skinner knows, so that only the
// class table can give them a skinner.
class TTableEditLike : public TCustomControl {
  KESTR_CLASS(TTableEditLike, TCustomControl)
public:
  using TCustomControl::TCustomControl;
};
class TTableEditLikeChild : public TTableEditLike {
  KESTR_CLASS(TTableEditLikeChild, TTableEditLike)
public:
  using TTableEditLike::TTableEditLike;
};
class TTableButtonLike : public TCustomControl {
  KESTR_CLASS(TTableButtonLike, TCustomControl)
public:
  using TCustomControl::TCustomControl;
};
class TTableBoxLike : public TCustomControl {
  KESTR_CLASS(TTableBoxLike, TCustomControl)
public:
  using TCustomControl::TCustomControl;
};
class TTableFirstWins : public TCustomControl {
  KESTR_CLASS(TTableFirstWins, TCustomControl)
public:
  using TCustomControl::TCustomControl;
};
// The one class whose bit-button line looks at its "Kind", and a class of
// our own with the same property.
class TcxButton : public TCustomControl {
  KESTR_CLASS(TcxButton, TCustomControl)
public:
  // Publishes kind under the name Kind, so it can be read as a property by name.
  static void Publish(TPublisher<TcxButton>& p) { p.Property(L"Kind", &TcxButton::kind); }
  // The kind comes from the caller, so one class can be tested both as a drop-down and as a
  // standard button.
  TcxButton(TComponent* owner, const wchar_t* k) : TCustomControl(owner), kind(k) {}
  std::wstring kind;
};
class TTableBitLike : public TCustomControl {
  KESTR_CLASS(TTableBitLike, TCustomControl)
public:
  static void Publish(TPublisher<TTableBitLike>& p) { p.Property(L"Kind", &TTableBitLike::kind); }
  using TCustomControl::TCustomControl;
  // This class defaults to the drop-down kind, to show that the kind counts only for TcxButton.
  std::wstring kind = L"cxbkDropDownButton";
};
// A button by class, so that missing the table shows as the button rule.
class TTableShort : public TButton {
  // Derived from TButton, so a control that misses the table still gets the button rule's skinner.
  KESTR_CLASS(TTableShort, TButton)
public:
  using TButton::TButton;
};

}  // namespace

// Adds table lines for the test classes and checks which skinner each control gets from them.
TEST(SkinFormOnDesktop, TheClassTableRoutesControlsByTheirClassName)
{
  auto skin = MakeFrameSkin({.withMenuBar = false});
  // TTableShortened is longer than TTableShort's name, and TTableFirstWins has two lines, the nil
  // one first.
  for (const char* line : {"TTableEditLike=edit", "ttablebuttonlike=BUTTON", "TTableBoxLike=Panel",
                           "TTableFirstWins=nil", "TTableFirstWins=edit", "TTableShortened=edit",
                           "TcxButton=bitbtn", "TTableBitLike=bitbtn"})
    skin->Skin3rd()->Add(line);
  ManagerScope scope(skin.get());
  MenuOwned<TForm> form(new TForm(nullptr));
  form->SetBounds(60, 60, 400, 300);
  // Places a control on the form at the given y and hands it back for the case table.
  auto place = [&](TControl* c, int y) {
    c->SetParent(form.get());
    c->SetBounds(10, y, 120, 22);
    return c;
  };
  struct Case {
    TControl* control;
    const wchar_t* skinner;  // nullptr: none
    const char* why;
  } cases[] = {
      {place(new TTableEditLike(form.get()), 10), L"TSkinEdit", "a line names the class"},
      {place(new TTableButtonLike(form.get()), 40), L"TSkinButton", "names and kinds compare without case"},
      {place(new TTableBoxLike(form.get()), 70), L"TSkinBox", "a panel kind"},
      {place(new TTableFirstWins(form.get()), 100), nullptr, "the first line for a class wins"},
      {place(new TTableShort(form.get()), 130), L"TSkinButton", "a longer name in the table is no match"},
      {place(new TTableEditLikeChild(form.get()), 160), nullptr, "a derived class needs a line of its own"},
      {place(new TcxButton(form.get(), L"cxbkDropDownButton"), 190), L"TSkinMenuButton", "a drop-down of that class"},
      {place(new TcxButton(form.get(), L"cxbkStandard"), 220), L"TSkinBitButton", "another kind of that class"},
      {place(new TTableBitLike(form.get()), 250), L"TSkinBitButton", "the drop-down kind of another class"},
  };
  // The form is shown after every control exists, so one walk covers them all.
  form->Show();
  PumpFor(30);
  TSkinForm* skinner = scope.Skin(form->Handle());
  ASSERT_NE(skinner, nullptr);
  for (const Case& c : cases) {
    TSkinControl* s = skinner->Skinners().FindByControl(c.control);
    // A null skinner name in the table means the control must get no skinner.
    if (!c.skinner) {
      EXPECT_EQ(s, nullptr) << c.why;
      continue;
    }
    ASSERT_NE(s, nullptr) << c.why;
    EXPECT_EQ(s->ClassName(), c.skinner) << c.why;
  }
}

// A form without a border gets no skinned frame, and a maximised form keeps its bounds when its
// frame is worked out again.
TEST(SkinFormOnDesktop, FramesByStyleAndState)
{
  auto skin = MakeFrameSkin({.withMenuBar = true});
  ManagerScope scope(skin.get());
  {
    // No caption: no skinned frame at all.
    MenuOwned<TForm> bare(new TForm(nullptr));
    // bsNone leaves the form with no caption and no border.
    bare->SetBorderStyle(bsNone);
    bare->SetBounds(60, 60, 300, 200);
    bare->Show();
    PumpFor(30);
    RECT before{};
    GetWindowRect(bare->Handle(), &before);
    TSkinForm* f = scope.Skin(bare->Handle());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->BorderKind(), TSkinForm::BorderNone);
    // Every frame part and the menu bar are 0 pixels for a form without a border.
    EXPECT_EQ(f->LeftFrameWidth() + f->RightFrameWidth() + f->CaptionHeight() + f->BottomFrameHeight(), 0);
    EXPECT_EQ(f->MenuBarHeight(), 0);
    RECT after{};
    GetWindowRect(bare->Handle(), &after);
    // The width does not change, since no frame was added around the client area.
    EXPECT_EQ(after.right - after.left, before.right - before.left);
  }
  {
    // A maximised window only has its frame computed again.
    Shown shown;
    TSkinForm* f = scope.Skin(shown.Handle());
    ASSERT_NE(f, nullptr);
    ShowWindow(shown.Handle(), SW_MAXIMIZE);
    PumpFor(50);
    RECT before{};
    GetWindowRect(shown.Handle(), &before);
    // Passing false only works the frame sizes out again; the window rectangle must stay exactly
    // as it was.
    f->AdjustFrameSize(false);
    RECT after{};
    GetWindowRect(shown.Handle(), &after);
    EXPECT_TRUE(EqualRect(&before, &after));
  }
}

// Commands that come as other messages must still close or maximise the window.
TEST(SkinFormOnDesktop, SystemCommandsReachTheWindow)
{
  auto skin = MakeFrameSkin({.withMenuBar = false});
  ManagerScope scope(skin.get());
  {
    // A WM_COMMAND carrying SC_CLOSE arrives as WM_SYSCOMMAND.
    Shown shown;
    ASSERT_NE(scope.Skin(shown.Handle()), nullptr);
    // SC_CLOSE comes in the wParam of WM_COMMAND, and the window must still hide.
    SendMessageW(shown.Handle(), WM_COMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(shown.Handle()); }, 3000));
  }
  {
    // A double click on the icon button closes the window.
    Shown shown;
    TSkinForm* f = scope.Skin(shown.Handle());
    ASSERT_NE(f, nullptr);
    TWinSysButton* icon = nullptr;
    // The icon is the system button whose element has Action 3; if more than one matches, the last
    // is kept.
    for (int i = 0; i < f->SysButtonCount(); ++i)
      if (f->SysButtons(i)->Element()->Action == 3) icon = f->SysButtons(i);
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->Shown) << "the icon button shows the window's icon";
    // Frame 1 is read from the icon button's element.
    EXPECT_EQ(icon->Element()->Frame, 1);
    // The icon's Rect is in window coordinates; the double click lands 2 pixels inside its
    // top-left corner.
    SendMessageW(shown.Handle(), WM_NCLBUTTONDBLCLK, HTCAPTION,
                 ScreenLParam(shown.Handle(), icon->Rect.left + 2, icon->Rect.top + 2));
    EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(shown.Handle()); }, 3000));
  }
  {
    // A double click on the caption maximises.
    Shown shown;
    ASSERT_NE(scope.Skin(shown.Handle()), nullptr);
    SendMessageW(shown.Handle(), WM_NCLBUTTONDBLCLK, HTCAPTION, ScreenLParam(shown.Handle(), 200, 12));
    EXPECT_TRUE(PumpUntil([&] { return IsZoomed(shown.Handle()) != FALSE; }, 3000));
  }
}

namespace {

// A dialog of the system's dialog class: a narrow one with a long caption
// and one static child at the left.
HWND MakeDialog(const std::wstring& caption)
{
  // A dialog 40 by 30 with one static child, much narrower than the caption needs.
  return MakeOneChildDialog(caption, 10, 10, 40, 30, {WS_CHILD | WS_VISIBLE, 0, 0, 20, 10, 100, 0x0082, L"x"});
}

}  // namespace

// A dialog whose caption does not fit is made wider, and its controls move right.
TEST(SkinFormOnDesktop, ADialogIsWidenedToShowItsCaption)
{
  auto skin = MakeFrameSkin({.withMenuBar = true});
  ManagerScope scope(skin.get());
  const std::wstring caption = L"A rather long caption for so small a dialog";
  HWND dialog = MakeDialog(caption);
  ASSERT_NE(dialog, nullptr);
  PumpFor(30);
  HWND child = GetWindow(dialog, GW_CHILD);
  ASSERT_NE(child, nullptr);
  RECT childBefore{};
  GetWindowRect(child, &childBefore);
  RECT dialogBefore{};
  GetWindowRect(dialog, &dialogBefore);
  TSkinForm* f = scope.Skin(dialog);
  ASSERT_NE(f, nullptr);
  // The dialog's class decides its border kind, whatever its style bits say.
  EXPECT_EQ(f->BorderKind(), TSkinForm::BorderDialog) << "a #32770 is a dialog whatever its styles";
  EXPECT_TRUE(f->DialogFrame());
  // A bare dialog has no TForm behind it.
  EXPECT_EQ(f->FormControl(), nullptr);

  TBitmap measure(1, 1, pf24bit);
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  // The caption font comes from the system's non-client metrics, so the width is measured in the
  // same font as the caption.
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  measure.Canvas()->Font()->SetLogFont(metrics.lfCaptionFont);
  // Example: for a caption 250 pixels wide the dialog must be 8 + 250 + 70 = 328 pixels wide.
  const int needed = 8 + measure.Canvas()->TextWidth(caption) + 70;  // TextShift, text, TextRightClip
  const int width = WindowWidth(dialog);
  EXPECT_EQ(width, needed);
  RECT childAfter{};
  GetWindowRect(child, &childAfter);
  // The child's left edge must move right; the test checks only that it moved.
  EXPECT_GT(childAfter.left - childBefore.left, 0) << "the controls move right by half the added width";
  // A bare window's skinner is left detached when the window goes, and
  // the next purge frees it.
  DestroyWindow(dialog);
  // After the window goes, its skinner stays in the list, detached.
  PumpFor(30);
  ASSERT_NE(scope.manager->FindForm(dialog), nullptr);
  EXPECT_EQ(scope.manager->FindForm(dialog)->State(), TSkinForm::StateDetached);
  // Purge frees detached skinners, so afterwards the manager finds none for the dialog.
  scope.manager->Purge();
  EXPECT_EQ(scope.manager->FindForm(dialog), nullptr);
}

TEST(SkinFormOnDesktop, AMenuGivenAfterSkinningGetsTheSkinnedBar)
{
  auto skin = MakeFrameSkin({.withMenuBar = true});
  ManagerScope scope(skin.get());
  Shown shown;
  const HWND h = shown.Handle();
  TSkinForm* form = scope.Skin(h);
  ASSERT_NE(form, nullptr);
  // No menu existed when the form was skinned, so it has no bar yet.
  EXPECT_EQ(form->MenuBar(), nullptr);
  TestMenu menu = BuildTestMenu(shown.form.get());
  shown.form->SetMenu(menu.menu);
  // Adding an item makes the menu report a change, which is what gives the skinner its bar.
  AddMenuItem(shown.form.get(), menu.menu->Items(), L"&Tools");  // the menu reports a change
  PumpFor(50);
  ASSERT_NE(form->MenuBar(), nullptr);
  EXPECT_GT(form->MenuBar()->Count(), 0);
  EXPECT_EQ(GetMenu(h), nullptr) << "the skin draws the bar";
  POINT origin{0, 0};
  ClientToScreen(h, &origin);
  RECT wr{};
  GetWindowRect(h, &wr);
  // The client area now starts one caption plus one bar height below the window's top.
  EXPECT_EQ(origin.y - wr.top, kCaption + form->MenuBarHeight());
  auto pic = CaptureWindow(h);
  // The bar is searched between the side frames and between the caption's bottom and the bar's
  // bottom.
  EXPECT_TRUE(HasColor(*pic, RECT{kFrameLeft, kCaption, WindowWidth(h) - kFrameRight, kCaption + form->MenuBarHeight()},
                       kBarActive));
}

namespace {

// Whether the first item of the menu's window menu is drawn by its owner.
bool FirstItemOwnerDrawn(TMenu* menu)
{
  // Reads only the item type of the item at position 0; a failed read counts as not owner-drawn.
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_FTYPE;
  if (!GetMenuItemInfoW(menu->Handle(), 0, TRUE, &info)) return false;
  return (info.fType & MFT_OWNERDRAW) != 0;
}

}  // namespace

// A menu's owner-draw setting must change only while its kind is skinned and must come back as it
// was when unskinned.
TEST(SkinFormOnDesktop, UnskinningGivesTheMenusBackTheirOwnDrawing)
{
  const struct {
    bool mainMenu;  // else a popup menu of the form
    bool ownerDrawnBefore;
    TSkinControlTypes controls;
    bool ownerDrawnWhileSkinned;
    const char* what;
  } cases[] = {
      {false, false, {xcPopupMenu}, true, "a popup menu"},
      {false, true, {xcPopupMenu}, true, "a popup menu the program draws itself"},
      {false, false, {xcMainMenu}, false, "a popup menu, popup menus not skinned"},
      {true, false, {xcMenuItem}, true, "the main menu"},
      {true, true, {xcMenuItem}, true, "a main menu the program draws itself"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto skin = MakeFrameSkin({.withMenuBar = false});
    // The skin's control set chooses which kinds of menu it draws; a set without popup menus must
    // leave a popup alone.
    skin->SetSkinControls(c.controls);
    ManagerScope scope(skin.get());
    Shown shown;
    TMenu* menu = nullptr;
    if (c.mainMenu) {
      menu = BuildTestMenu(shown.form.get()).menu;
      shown.form->SetMenu(static_cast<TMainMenu*>(menu));
    } else {
      auto* popup = new TPopupMenu(shown.form.get());
      AddMenuItem(shown.form.get(), popup->Items(), L"&Start");
      menu = popup;
    }
    // The program's own setting is made before skinning, so restoring can be checked against it.
    menu->SetOwnerDraw(c.ownerDrawnBefore);
    ASSERT_NE(scope.Skin(shown.Handle()), nullptr);
    EXPECT_EQ(menu->OwnerDraw(), c.ownerDrawnWhileSkinned);
    // Both the menu's flag and its first native item must agree with the skinned state.
    EXPECT_EQ(FirstItemOwnerDrawn(menu), c.ownerDrawnWhileSkinned);

    scope.manager->SetCurrentSkinData(skin.get());
    scope.manager->QueueSkinAction(2, 10);
    ASSERT_TRUE(PumpUntil([&] { return scope.manager->FormCount() == 0; }, 3000));
    // After unskinning both must be back to the setting made before skinning.
    EXPECT_EQ(menu->OwnerDraw(), c.ownerDrawnBefore) << "as it was before the skin";
    EXPECT_EQ(FirstItemOwnerDrawn(menu), c.ownerDrawnBefore);
  }
}

TEST(SkinFormOnDesktop, MenuKeysOfTheSystemPressTheBarItems)
{
  auto skin = MakeFrameSkin({.withMenuBar = true});
  ManagerScope scope(skin.get());
  Shown shown(400, 300, true);
  TSkinForm* f = scope.Skin(shown.Handle());
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->MenuBar(), nullptr);
  // The frame, and with it the bar, is painted at once before any key is sent.
  RedrawWindow(shown.Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
  PumpFor(30);
  // The press the bar posts for an item: at its top-left corner and one in.
  auto pressed = [&]() -> int {
    MSG msg{};
    // PM_REMOVE takes the press off the queue, so each case sees only its own.
    if (!PeekMessageW(&msg, shown.Handle(), WM_NCLBUTTONDOWN, WM_NCLBUTTONDOWN, PM_REMOVE)) return -1;
    RECT wr{};
    GetWindowRect(shown.Handle(), &wr);
    // The coordinates are read as signed shorts, so positions left of or above the primary screen
    // come out negative.
    const POINT p{static_cast<short>(LOWORD(msg.lParam)) - wr.left, static_cast<short>(HIWORD(msg.lParam)) - wr.top};
    for (int i = 0; i < f->MenuBar()->Count(); ++i) {
      const RECT& r = f->MenuBar()->Items(i)->Rect;
      // An item matches when the press lands one pixel in from its top-left corner.
      if (p.x == r.left + 1 && p.y == r.top + 1) return i;
    }
    return -2;
  };
  const struct {
    LPARAM key;
    int item;
  } cases[] = {{0, 0}, {'e', 1}, {'h', 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.key);
    SendMessageW(shown.Handle(), WM_SYSCOMMAND, SC_KEYMENU, c.key);
    EXPECT_EQ(pressed(), c.item);
  }
}

TEST(SkinFormOnDesktop, TheCaptionTextMovesDownByHalfItsVerticalShift)
{
  int top[2] = {-1, -1};
  for (int i = 0; i < 2; ++i) {
    // The second run adds TextShiftVert=10 to the skin's personality; the first adds nothing.
    auto skin = MakeFrameSkin({.withMenuBar = false, .morePersonality = i ? "TextShiftVert=10\r\n" : ""});
    ManagerScope scope(skin.get());
    Shown shown;
    ASSERT_NE(scope.Skin(shown.Handle()), nullptr);
    auto shot = CaptureWindow(shown.Handle());
    // Scans rows from the top, from 8 pixels past the left frame to x 199, and stops at the first
    // row with the title colour.
    for (int y = 0; y < kCaption && top[i] < 0; ++y)
      for (int x = kFrameLeft + 8; x < 200; ++x)
        if (Px(*shot, x, y) == kTitleText) {
          top[i] = y;
          break;
        }
    ASSERT_GE(top[i], 0) << "the caption text shows";
  }
  // A vertical shift of 10 moves the text down 5 pixels, half the shift.
  EXPECT_EQ(top[1] - top[0], 5);
}
