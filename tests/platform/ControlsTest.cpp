// The control core: windows and their property, the message chain and
// reflection, text across window re-creation, painting and mouse routing of
// controls that are not windows, alignment, focus and keys.
#include <gtest/gtest.h>

#include <windowsx.h>

#include <memory>

#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/ObjectInstance.h"
#include "platform/Threads.h"
#include "tests/platform/TestControls.h"
#include "tests/support/Pump.h"
#include "tests/support/Owned.h"

using namespace kestr::test;

namespace {

using kestr::test::FreeDeleter;
using kestr::test::Owned;

// Makes a form with no owner at 50,50 with the given outer size and shows it; pumping 50 ms lets
// the messages that showing queues be handled before the test looks at the window.
Owned<TForm> ShownForm(int width = 400, int height = 300)
{
  Owned<TForm> form(new TForm(nullptr));
  form->SetBounds(50, 50, width, height);
  form->Show();
  PumpFor(50);
  return form;
}

// The zeroed buffer means a failing GetClassNameW yields an empty string rather than garbage.
std::wstring ClassNameOf(HWND window)
{
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

}  // namespace

TEST(Controls, WindowsCarryTheirControlAndAreFoundByHandle)
{
  Owned<TForm> form = ShownForm();
  auto* panel = new TTestPanel(form.get());
  panel->SetParent(form.get());
  // Asking for the handle makes sure the panel's window exists before its property is checked.
  HWND h = panel->Handle();

  // The property text other code builds itself: module and main thread.
  std::wstring expected =
      Format(L"ControlOfs%.8X%.8X", static_cast<unsigned>(reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr))),
             static_cast<unsigned>(MainThreadID()));
  // Two eight-digit hexadecimal fields: the module handle cut to 32 bits, then the main thread's
  // id.
  EXPECT_EQ(ControlAtomString(), expected);
  EXPECT_EQ(GetPropW(h, expected.c_str()), panel);
  EXPECT_EQ(FindControl(h), panel);
  EXPECT_EQ(FindControl(form->Handle()), form.get());
  // A null handle and a window no control was bound to both find nothing.
  EXPECT_EQ(FindControl(nullptr), nullptr);
  EXPECT_EQ(FindControl(GetDesktopWindow()), nullptr);

  EXPECT_EQ(ClassNameOf(h), L"TTestPanel");
  EXPECT_EQ(ClassNameOf(form->Handle()), L"TForm");
  LONG style = GetWindowLongW(h, GWL_STYLE);
  EXPECT_TRUE(style & WS_CHILD);
  EXPECT_TRUE(style & WS_CLIPSIBLINGS);
  EXPECT_TRUE(style & WS_CLIPCHILDREN);  // a container
  // Forms belong to the application window, which carries the taskbar button.
  EXPECT_EQ(GetWindow(form->Handle(), GW_OWNER), Application->Handle());
  EXPECT_EQ(ClassNameOf(Application->Handle()), L"TApplication");
  // The application window is visible while a form shows, and hiding the only form hides it too.
  EXPECT_TRUE(IsWindowVisible(Application->Handle()));
  form->Hide();
  EXPECT_FALSE(IsWindowVisible(Application->Handle()));
}

TEST(Controls, AHiddenChildGetsItsWindowWhenItFirstShowsInItsStackingPlace)
{
  Owned<TForm> form(new TForm(nullptr));
  TTestPanel* panels[3];
  for (TTestPanel*& panel : panels) {
    panel = new TTestPanel(form.get());
    panel->SetBounds(0, 0, 100, 100);
    panel->SetParent(form.get());
  }
  TTestPanel* hidden = panels[1];
  hidden->SetVisible(false);
  auto* inner = new TTestPanel(form.get());
  inner->SetParent(hidden);
  // Making the form's window makes windows for its visible children only; the hidden panel, and
  // the panel inside it, stay without one.
  form->HandleNeeded();
  EXPECT_TRUE(panels[0]->HandleAllocated());
  EXPECT_TRUE(panels[2]->HandleAllocated());
  EXPECT_FALSE(hidden->HandleAllocated());
  EXPECT_FALSE(inner->HandleAllocated());

  // Showing the panel makes its window and its child's window at once.
  hidden->SetVisible(true);
  ASSERT_TRUE(hidden->HandleAllocated());
  EXPECT_TRUE(inner->HandleAllocated());
  EXPECT_TRUE(GetWindowLongW(hidden->Handle(), GWL_STYLE) & WS_VISIBLE);
  // Stacked as though made with its siblings.
  EXPECT_EQ(GetWindow(panels[0]->Handle(), GW_HWNDNEXT), hidden->Handle());
  EXPECT_EQ(GetWindow(hidden->Handle(), GW_HWNDNEXT), panels[2]->Handle());
}

// The form (and the skin dressing it) hears once of a window that joined it
// late, whether its parent shows or not.
TEST(Controls, AChildShownLateIsToldToItsFormOnce)
{
  // Both cases must tell the form exactly once: whether the parent is visible must not double or
  // drop the notice.
  for (bool parentHidden : {false, true}) {
    SCOPED_TRACE(parentHidden ? "under a hidden parent" : "under a shown parent");
    int told = 0;
    Owned<TForm> form(new TForm(nullptr));
    auto* parent = new TTestPanel(form.get());
    parent->SetParent(form.get());
    auto* child = new TTestPanel(form.get());
    child->SetVisible(false);
    child->SetParent(parent);
    form->HandleNeeded();
    ASSERT_TRUE(parent->HandleAllocated());
    ASSERT_FALSE(child->HandleAllocated());
    if (parentHidden) parent->SetVisible(false);
    // The wrapper goes in only after the first windows exist, so only the late child's window is
    // counted; it still passes each message on so the form handles it as before.
    form->WindowProc = TWndMethod::From([&, old = form->WindowProc](TMessage& m) {
      if (m.Msg == CM_CHILDWINDOWMADE) ++told;
      old(m);
    });

    child->SetVisible(true);
    EXPECT_TRUE(child->HandleAllocated());
    EXPECT_EQ(told, 1);
  }
}

TEST(Controls, AWindowThatIsGoneNoLongerFindsItsControl)
{
  Owned<TForm> form = ShownForm();
  auto* panel = new TTestPanel(form.get());
  panel->SetParent(form.get());
  HWND first = panel->Handle();
  ASSERT_EQ(FindControl(first), panel);

  // Made anew: the new window finds the control, the old one nothing.
  panel->RecreateWnd();
  HWND second = panel->Handle();
  ASSERT_NE(second, first);
  EXPECT_EQ(FindControl(second), panel);
  EXPECT_EQ(FindControl(first), nullptr);

  // Destroyed behind the control's back, and by the control.
  DestroyWindow(second);
  EXPECT_EQ(FindControl(second), nullptr);
  // After the system destroyed its window, asking for the handle makes a third one bound like the
  // first.
  HWND third = panel->Handle();
  EXPECT_EQ(FindControl(third), panel);
  panel->Free();
  EXPECT_EQ(FindControl(third), nullptr);

  // A window bound by hand, and unbound, also after it is gone.
  HWND plain = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, form->Handle(), nullptr, nullptr, nullptr);
  BindWindowToControl(plain, form.get());
  EXPECT_EQ(FindControl(plain), form.get());
  // The control is stored under the integer atom, the same key FindControl is expected to use.
  EXPECT_EQ(GetPropW(plain, MAKEINTATOM(ControlAtom())), form.get());
  UnbindWindowFromControl(plain);
  EXPECT_EQ(FindControl(plain), nullptr);
  EXPECT_EQ(GetPropW(plain, MAKEINTATOM(ControlAtom())), nullptr);
  BindWindowToControl(plain, form.get());
  // Unbinding a window that is already destroyed must not fail, and nothing is found afterwards.
  DestroyWindow(plain);
  UnbindWindowFromControl(plain);
  EXPECT_EQ(FindControl(plain), nullptr);
}

TEST(Controls, WindowProcCanBeReplacedAndRestoredAndNotificationsAreReflected)
{
  Owned<TForm> form = ShownForm();
  auto* button = new TTestButton(form.get());
  button->SetParent(form.get());
  int clicks = 0;
  button->OnClick = TNotifyEvent::From([&](TObject*) { ++clicks; });

  // A subclasser puts its handler in front and restores the old one.
  TWndMethod old = button->WindowProc;
  int seen = 0;
  button->WindowProc = TWndMethod::From([&](TMessage& m) {
    // CN_COMMAND is how the button hears its own click notice, sent back to it by the parent that
    // got WM_COMMAND.
    if (m.Msg == CN_COMMAND) ++seen;
    old(m);
  });
  // BM_CLICK is handled at once: the button tells the form, the form reflects it to the button
  // through WindowProc, so one click counts once in each of reflectedClicks, clicks and seen.
  SendMessageW(button->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(button->reflectedClicks, 1);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(seen, 1);
  button->WindowProc = old;
  // The restored method compares equal to the control's own WndProc, so the subclasser left no
  // trace.
  EXPECT_TRUE(button->WindowProc == TWndMethod(button, &TControl::WndProc));
  SendMessageW(button->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(button->reflectedClicks, 2);
  EXPECT_EQ(seen, 1);
  // The wrapped system class does the drawing and keeps its text.
  EXPECT_EQ(ClassNameOf(button->Handle()), L"TTestButton");
  // Chinese and Latin text must round-trip unchanged through the wide-character window text.
  button->SetCaption(L"确定 OK");
  wchar_t text[64] = {};
  GetWindowTextW(button->Handle(), text, 64);
  EXPECT_STREQ(text, L"确定 OK");
}

TEST(Controls, TextSurvivesWindowRecreationAndNotifiesOnlyChanges)
{
  Owned<TForm> form(new TForm(nullptr));
  auto* panel = new TTestPanel(form.get());
  panel->SetParent(form.get());
  const std::wstring text = L"Ω 中文 🙂 ελληνικά";
  // With no window the text is kept in the control itself, and the first change counts once.
  panel->SetCaption(text);  // no window yet
  EXPECT_FALSE(panel->HandleAllocated());
  EXPECT_EQ(panel->Caption(), text);
  EXPECT_EQ(panel->textChanges, 1);
  // Setting the same text again is no change and notifies nothing.
  panel->SetCaption(text);
  EXPECT_EQ(panel->textChanges, 1);

  HWND first = panel->Handle();
  wchar_t buffer[64] = {};
  GetWindowTextW(first, buffer, 64);
  EXPECT_EQ(std::wstring(buffer), text);
  // Text set on the window directly, behind the control's back, is read back before the window
  // goes and carried into the new one.
  SetWindowTextW(first, L"set on the window");
  form->RecreateWnd();
  EXPECT_TRUE(panel->HandleAllocated());
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(panel->Caption(), L"set on the window");
}

TEST(Controls, GraphicChildrenArePaintedAndGetTheirMouseMessages)
{
  Owned<TForm> form = ShownForm();
  auto* shape = new TTestShape(form.get());
  shape->SetParent(form.get());
  // The shape covers x 20 to 59 and y 30 to 69 of the form's client area.
  shape->SetBounds(20, 30, 40, 40);
  int clicks = 0, downX = -1, downY = -1;
  shape->OnClick = TNotifyEvent::From([&](TObject*) { ++clicks; });
  shape->OnMouseDown = TMouseEvent::From([&](TObject*, TMouseButton, TShiftState, int x, int y) {
    downX = x;
    downY = y;
  });
  form->Invalidate();
  form->Update();
  EXPECT_GE(shape->paints, 1);
  HDC dc = GetDC(form->Handle());
  // (25,35) lies inside the shape, which paints red; (70,35) lies to the right of x 59.
  EXPECT_EQ(GetPixel(dc, 25, 35), RGB(255, 0, 0));
  EXPECT_NE(GetPixel(dc, 70, 35), RGB(255, 0, 0));
  ReleaseDC(form->Handle(), dc);

  // In the parent's coordinates; the shape gets its own.
  SendMessageW(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(25, 35));
  SendMessageW(form->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(25, 35));
  EXPECT_EQ(clicks, 1);
  // The shape's own coordinates: 25 minus 20 and 35 minus 30 give 5 and 5.
  EXPECT_EQ(downX, 5);
  EXPECT_EQ(downY, 5);
  // A press that ends outside is no click.
  SendMessageW(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(25, 35));
  SendMessageW(form->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(200, 200));
  EXPECT_EQ(clicks, 1);
}

TEST(Controls, AlignedAndAnchoredChildrenFollowTheirParent)
{
  Owned<TForm> form = ShownForm(400, 300);
  RECT client = form->ClientRect();
  // The bounds are set before the alignment and the parent last, so each panel takes its place
  // when it joins.
  auto make = [&](TAlign align, int size) {
    auto* p = new TTestPanel(form.get());
    p->SetBounds(0, 0, size, size);
    p->SetAlign(align);
    p->SetParent(form.get());
    return p;
  };
  // The order of joining decides the layout: top takes the full width 30 high, bottom 20 high,
  // left 50 wide between them, and fill the rest.
  TTestPanel* top = make(alTop, 30);
  TTestPanel* bottom = make(alBottom, 20);
  TTestPanel* left = make(alLeft, 50);
  TTestPanel* fill = make(alClient, 10);
  auto* anchored = new TTestPanel(form.get());
  anchored->SetParent(form.get());
  anchored->SetBounds(client.right - 110, 40, 100, 20);  // 10 from the right
  anchored->SetAnchors(TAnchors{akTop, akRight});

  EXPECT_EQ(top->BoundsRect().top, 0);
  EXPECT_EQ(top->Width(), client.right);
  EXPECT_EQ(bottom->Top(), client.bottom - 20);
  EXPECT_EQ(left->Top(), 30);
  // Left fits between top and bottom: client height minus 30 minus 20.
  EXPECT_EQ(left->Height(), client.bottom - 50);
  EXPECT_EQ(fill->Left(), 50);
  EXPECT_EQ(fill->Width(), client.right - 50);
  EXPECT_EQ(fill->Height(), client.bottom - 50);

  // The form grows by 100 by 50; with the border unchanged the client area grows by the same
  // amounts.
  form->SetBounds(form->Left(), form->Top(), 500, 350);
  RECT bigger = form->ClientRect();
  EXPECT_EQ(bigger.right, client.right + 100);
  EXPECT_EQ(top->Width(), bigger.right);
  EXPECT_EQ(bottom->Top(), bigger.bottom - 20);
  EXPECT_EQ(fill->Width(), bigger.right - 50);
  // Anchored right and top, the panel keeps its 10 pixels from the right edge and its width of
  // 100.
  EXPECT_EQ(anchored->Left(), bigger.right - 110);
  EXPECT_EQ(anchored->Width(), 100);
  // The windows follow the controls.
  RECT r;
  GetWindowRect(fill->Handle(), &r);
  EXPECT_EQ(r.right - r.left, bigger.right - 50);
}

TEST(ControlsOnDesktop, TabKeyMovesTheFocusInTabOrderWithEnterAndExit)
{
  Owned<TForm> form = ShownForm();
  TTestPanel* panels[3];
  for (int i = 0; i < 3; ++i) {
    panels[i] = new TTestPanel(form.get());
    panels[i]->SetName(L"P" + std::to_wstring(i));
    panels[i]->SetParent(form.get());
    panels[i]->SetTabStop(true);
  }
  // Moving P2 to 0 shifts P0 to 1 and P1 to 2.
  panels[2]->SetTabOrder(0);  // order now P2, P0, P1
  EXPECT_EQ(panels[2]->TabOrder(), 0);
  EXPECT_EQ(panels[0]->TabOrder(), 1);
  // The form is brought to the foreground so the system lets the focus land in its windows.
  SetForegroundWindow(form->Handle());
  panels[2]->SetFocus();
  PumpFor(20);
  EXPECT_TRUE(panels[2]->Focused());
  EXPECT_EQ(form->ActiveControl(), panels[2]);
  EXPECT_EQ(Screen->ActiveControl(), panels[2]);

  // Tab as the message loop delivers it: to the focused control as CN_KEYDOWN.
  EXPECT_EQ(SendMessageW(panels[2]->Handle(), CN_KEYDOWN, VK_TAB, 0), 1);
  EXPECT_TRUE(panels[0]->Focused());
  EXPECT_EQ(SendMessageW(panels[0]->Handle(), CN_KEYDOWN, VK_TAB, 0), 1);
  EXPECT_TRUE(panels[1]->Focused());
  // The test panels record enter and exit in order, so the last entries show which one each heard.
  EXPECT_EQ(panels[1]->events.back(), L"enter P1");
  EXPECT_EQ(panels[0]->events.back(), L"exit P0");
  // A disabled control is skipped.
  panels[2]->SetEnabled(false);
  // From P1 the order wraps past the disabled P2 straight to P0.
  SendMessageW(panels[1]->Handle(), CN_KEYDOWN, VK_TAB, 0);
  EXPECT_TRUE(panels[0]->Focused());
}

TEST(Controls, KeyPreviewLetsTheFormTakeKeysFirst)
{
  Owned<TForm> form = ShownForm();
  auto* panel = new TTestPanel(form.get());
  panel->SetParent(form.get());
  std::vector<std::wstring> seen;
  panel->OnKeyDown =
      TKeyEvent::From([&](TObject*, WORD& key, TShiftState) { seen.push_back(L"panel " + std::to_wstring(key)); });
  form->OnKeyDown = TKeyEvent::From([&](TObject*, WORD& key, TShiftState) {
    seen.push_back(L"form " + std::to_wstring(key));
    if (key == 'X') key = 0;  // taken
  });
  // Without KeyPreview the form hears nothing of the panel's keys.
  SendMessageW(panel->Handle(), WM_KEYDOWN, 'A', 0);
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"panel 65"}));
  form->SetKeyPreview(true);
  seen.clear();
  SendMessageW(panel->Handle(), WM_KEYDOWN, 'A', 0);
  SendMessageW(panel->Handle(), WM_KEYDOWN, 'X', 0);
  // The form hears each key first; setting 'X' (88) to 0 keeps it from the panel, while 'A' (65)
  // reaches both.
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"form 65", L"panel 65", L"form 88"}));
}

TEST(ControlsOnDesktop, MouseEnterAndLeaveFollowTheCursor)
{
  Owned<TForm> form = ShownForm();
  auto* panel = new TTestPanel(form.get());
  panel->SetParent(form.get());
  panel->SetBounds(10, 10, 100, 50);
  PumpFor(20);
  POINT inside = panel->ClientToScreen(POINT{50, 25});
  POINT outside = form->ClientToScreen(POINT{250, 200});
  // Starting outside gives the first idle pass a known starting control.
  SetCursorPos(outside.x, outside.y);
  Application->DoMouseIdle();
  SetCursorPos(inside.x, inside.y);
  Application->DoMouseIdle();
  EXPECT_EQ(Application->MouseControl(), panel);
  SetCursorPos(outside.x, outside.y);
  Application->DoMouseIdle();
  EXPECT_EQ(Application->MouseControl(), form.get());
  // Exactly one enter and one leave: idle passes with the cursor still must not repeat them.
  EXPECT_EQ(panel->events, (std::vector<std::wstring>{L"mouseenter", L"mouseleave"}));
}

TEST(Controls, ObjectInstanceCallsItsClosureAndContainsExceptions)
{
  int calls = 0;
  // The closure becomes a plain window procedure; no window is needed since the closure never
  // looks at the handle.
  WNDPROC proc = MakeObjectInstance(TWndMethod::From([&](TMessage& m) {
    ++calls;
    if (m.Msg == WM_USER) throw Exception(L"inside a window procedure");
    m.Result = static_cast<LRESULT>(m.WParam + m.LParam);
  }));
  // WParam 40 plus LParam 2 gives the result 42.
  EXPECT_EQ(CallWindowProcW(proc, nullptr, WM_APP, 40, 2), 42);
  // The exception is caught before it leaves the procedure, which returns the unset result 0, and
  // the count shows both calls ran.
  EXPECT_EQ(CallWindowProcW(proc, nullptr, WM_USER, 1, 1), 0);
  EXPECT_EQ(calls, 2);
  FreeObjectInstance(proc);
}
