// Uni forms and the application: message boxes and their owner, the hint
// window of Uni controls, the wide title and hint.
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "platform/ActionBase.h"
#include "platform/Threads.h"
#include "platform/Timers.h"
#include "tests/support/HintPointer.h"
#include "tests/support/Pump.h"
#include "widgets/UniForms.h"
#include "widgets/UniStdCtrls.h"
#include "tests/support/Owned.h"

using namespace kestr::test;

namespace {

using kestr::test::FreeDeleter;
using kestr::test::Owned;

// Empty subclass of TUniForm, so the tests' forms run through the Uni form code without adding
// behaviour of their own.
class TUniBoxForm : public TUniForm {
  KESTR_CLASS(TUniBoxForm, TUniForm)
public:
  using TUniForm::TUniForm;
};

// What the timer in ShowAndAnswer records from the visible box before it answers the box.
struct BoxSeen {
  bool found = false;
  HWND owner = nullptr;
  std::wstring text;
  bool formEnabled = true;
  // Defaults to true, so a test that passes no form never sees a disabled form.
  RECT appWindow{};  // the application window's place while the box shows
};

// Stops the enumeration (FALSE) at the first visible window of the standard dialog class "#32770"
// and stores its handle, which is how a message box is recognised here.
BOOL CALLBACK FindBoxProc(HWND w, LPARAM data)
{
  wchar_t name[16] = {};
  GetClassNameW(w, name, 16);
  if (std::wstring(name) == L"#32770" && IsWindowVisible(w)) {
    *reinterpret_cast<HWND*>(data) = w;
    return FALSE;
  }
  return TRUE;
}

HWND FindBox()
{
  // Stays null when this thread shows no such window, so the caller can tell "no box yet" from a
  // found one.
  HWND box = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindBoxProc, reinterpret_cast<LPARAM>(&box));
  return box;
}

// Shows a box and answers it with No from a timer running in its loop.
int ShowAndAnswer(const wchar_t* text, BoxSeen& seen, HWND form = nullptr)
{
  // The timer fires inside the box's own modal loop, which is why a box that blocks WideMessageBox
  // can still be inspected and answered from the same thread.
  TTimer timer(nullptr);
  timer.SetInterval(30);
  timer.SetOnTimer(TNotifyEvent::From([&](TObject*) {
    HWND box = FindBox();
    // Ticks before the box appears do nothing, and seen.found makes later ticks do nothing too, so
    // the box is read and answered only once.
    if (!box || seen.found) return;
    seen.found = true;
    seen.owner = GetWindow(box, GW_OWNER);
    wchar_t buffer[256] = {};
    // Reads the text of the box's control with id 0xFFFF; the tests compare it with the text
    // passed to WideMessageBox.
    GetDlgItemTextW(box, 0xFFFF, buffer, 256);
    seen.text = buffer;
    // Sampled while the box is still open, because once it closes the form is expected to be
    // enabled again.
    if (form) seen.formEnabled = IsWindowEnabled(form) != FALSE;
    GetWindowRect(Application->Handle(), &seen.appWindow);
    // Posting IDNO closes the box the way a click on No would, so WideMessageBox returns IDNO.
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0);
  }));
  return WideMessageBox(text, L"退出", MB_YESNO | MB_ICONQUESTION);
}

// A window of another thread in the foreground leaves this thread without
// an active window.
class ForegroundElsewhere : public TThread {
public:
  // Both events are manual-reset and start unsignalled, so once set they stay set for every later
  // wait.
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE finish = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~ForegroundElsewhere() override
  {
    CloseHandle(ready);
    CloseHandle(finish);
  }

protected:
  void Execute() override
  {
    HWND w = CreateWindowExW(0, L"STATIC", L"elsewhere", WS_POPUP | WS_VISIBLE, 600, 600, 50, 50, nullptr, nullptr,
                             nullptr, nullptr);
    SetForegroundWindow(w);
    SetActiveWindow(w);
    SetEvent(ready);
    // Returns WAIT_OBJECT_0 only when finish is set; any other return means input arrived, and the
    // loop dispatches it so the window stays responsive while it holds the foreground.
    while (MsgWaitForMultipleObjects(1, &finish, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    // Called on the thread that created the window, since Win32 lets only the creating thread
    // destroy it.
    DestroyWindow(w);
  }
};

// Two monitors side by side where the display has one: its left and its
// right half. A window is on the one that holds the centre of its rectangle.
struct TwoMonitors {
  // Example: on a 1920-pixel-wide screen, half is 960; a window spanning x 1060..1360 has its
  // centre at 1210, so it is on the right half, rect {960, 0, 1920, height}.
  static TWindowMonitor Of(HWND window)
  {
    RECT r{};
    GetWindowRect(window, &r);
    const int half = GetSystemMetrics(SM_CXSCREEN) / 2, height = GetSystemMetrics(SM_CYSCREEN);
    const bool left = (r.left + r.right) / 2 < half;
    TWindowMonitor m;
    // Left gets handle value 1 and right gets 2, so windows on different halves report unequal
    // monitors.
    m.monitor = reinterpret_cast<HMONITOR>(static_cast<intptr_t>(left ? 1 : 2));
    m.rect = left ? RECT{0, 0, half, height} : RECT{half, 0, 2 * half, height};
    return m;
  }
  // Runs after saved has taken the previous hook from its member initializer, so the destructor
  // can put that hook back.
  TwoMonitors() { WideMessageBoxMonitorCall = Of; }
  ~TwoMonitors() { WideMessageBoxMonitorCall = saved; }
  // Copying is deleted so the previous hook is restored exactly once.
  TwoMonitors(const TwoMonitors&) = delete;
  TwoMonitors& operator=(const TwoMonitors&) = delete;
  TWindowMonitor (*saved)(HWND) = WideMessageBoxMonitorCall;
};

using Place = std::pair<LONG, LONG>;

Place TopLeft(const RECT& r)
{
  return {r.left, r.top};
}

}  // namespace

TEST(UniFormsOnDesktop, MessageBoxIsOwnedByTheActiveWindowOrItsStandIns)
{
  // Nothing active yet: the application window owns it.
  BoxSeen first;
  // With no active window the application window owns the box.
  EXPECT_EQ(ShowAndAnswer(L"确定要关闭吗?", first), IDNO);
  ASSERT_TRUE(first.found);
  EXPECT_EQ(first.owner, Application->Handle());
  EXPECT_EQ(first.text, L"确定要关闭吗?");

  // The active form owns it and is disabled meanwhile.
  std::unique_ptr<TUniBoxForm, FreeDeleter> form(new TUniBoxForm(nullptr));
  form->SetBounds(100, 100, 300, 200);
  form->Show();
  SetForegroundWindow(form->Handle());
  // Gives the activation messages time to be processed before the active window is checked.
  PumpFor(30);
  ASSERT_EQ(GetActiveWindow(), form->Handle());
  BoxSeen second;
  EXPECT_EQ(ShowAndAnswer(L"第二个", second, form->Handle()), IDNO);
  EXPECT_EQ(second.owner, form->Handle());
  EXPECT_FALSE(second.formEnabled);
  // The form is enabled again once the box has closed, and the modal level is back to zero.
  EXPECT_TRUE(IsWindowEnabled(form->Handle()));
  EXPECT_EQ(Application->ModalLevel(), 0);

  // With another thread's window in front, the form is still the
  // application's last active pop-up.
  ForegroundElsewhere other;
  other.Start();
  // Waits at most five seconds for the other thread's window to take the foreground.
  WaitForSingleObject(other.ready, 5000);
  PumpFor(30);
  EXPECT_EQ(GetActiveWindow(), nullptr);
  // The third box is shown only when the precondition holds; otherwise the failed expectation
  // above already reports the problem.
  if (GetActiveWindow() == nullptr) {
    BoxSeen third;
    EXPECT_EQ(ShowAndAnswer(L"第三个", third, form->Handle()), IDNO);
    EXPECT_EQ(third.owner, form->Handle());
  }
  // The worker must be told to finish before WaitFor, or it would pump messages forever.
  SetEvent(other.finish);
  other.WaitFor();
}

TEST(UniForms, MessageBoxGivesEverythingBackWhenTheBoxRaises)
{
  std::unique_ptr<TUniBoxForm, FreeDeleter> form(new TUniBoxForm(nullptr));
  form->SetBounds(100, 100, 300, 200);
  form->Show();
  PumpFor(20);
  // Static because the hook is a captureless lambda converted to a plain function pointer, so it
  // cannot capture locals.
  static bool disabledInside;
  disabledInside = false;
  auto saved = WideMessageBoxCall;
  WideMessageBoxCall = [](HWND, const wchar_t*, const wchar_t*, UINT) -> int {
    // Inside the hook the application is one modal level deep, which is where the form is
    // disabled.
    disabledInside = Application->ModalLevel() == 1;
    throw Exception(L"the box failed");
  };
  EXPECT_THROW(WideMessageBox(L"text", L"caption", MB_OK), Exception);
  // Put back before the checks so later tests show real boxes.
  WideMessageBoxCall = saved;
  EXPECT_TRUE(disabledInside);
  EXPECT_TRUE(IsWindowEnabled(form->Handle()));
  EXPECT_TRUE(IsWindowEnabled(Application->Handle()));
  EXPECT_EQ(Application->ModalLevel(), 0);
}

TEST(UniFormsOnDesktop, MessageBoxBringsTheApplicationWindowToTheActiveWindowsMonitor)
{
  TwoMonitors monitors;
  const int half = GetSystemMetrics(SM_CXSCREEN) / 2, height = GetSystemMetrics(SM_CYSCREEN);
  HWND app = Application->Handle();
  // Every case starts with the application window here, on the left half.
  const Place home{60, 50};  // on the left monitor
  const struct {
    const char* what;
    int formX;
    Place appWhileShown;
  } cases[] = {
      {"the active window on the other monitor", half + 100, {half + half / 2, height / 2}},
      {"the active window on the same monitor", 100, home},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<TUniBoxForm, FreeDeleter> form(new TUniBoxForm(nullptr));
    form->SetBounds(c.formX, 100, 300, 200);
    form->Show();
    SetForegroundWindow(form->Handle());
    PumpFor(30);
    ASSERT_EQ(GetActiveWindow(), form->Handle());
    // Resets the application window to home before each case, so each case starts from the same
    // place.
    SetWindowPos(app, nullptr, home.first, home.second, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT r{};
    GetWindowRect(app, &r);
    ASSERT_EQ(TopLeft(r), home);

    BoxSeen seen;
    EXPECT_EQ(ShowAndAnswer(L"移动", seen, form->Handle()), IDNO);
    ASSERT_TRUE(seen.found);
    // Example on a 1920×1080 screen: with the form at x 1060, the application window's top-left
    // while the box shows is (1440, 540), the centre of the right half. With the form on the same
    // half, it stays at home.
    EXPECT_EQ(TopLeft(seen.appWindow), c.appWhileShown);
    GetWindowRect(app, &r);
    EXPECT_EQ(TopLeft(r), home) << "back where it was";
  }

  // Back also when the box raises.
  std::unique_ptr<TUniBoxForm, FreeDeleter> form(new TUniBoxForm(nullptr));
  form->SetBounds(half + 100, 100, 300, 200);
  form->Show();
  SetForegroundWindow(form->Handle());
  PumpFor(30);
  SetWindowPos(app, nullptr, home.first, home.second, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  static RECT inside;
  inside = RECT{};
  auto saved = WideMessageBoxCall;
  WideMessageBoxCall = [](HWND, const wchar_t*, const wchar_t*, UINT) -> int {
    GetWindowRect(Application->Handle(), &inside);
    throw Exception(L"the box failed");
  };
  EXPECT_THROW(WideMessageBox(L"text", L"caption", MB_OK), Exception);
  WideMessageBoxCall = saved;
  // Even when the box call throws, the move happened before the call and is undone afterwards.
  EXPECT_EQ(TopLeft(inside), Place(half + half / 2, height / 2));
  RECT r{};
  GetWindowRect(app, &r);
  EXPECT_EQ(TopLeft(r), home);
}

TEST(UniForms, MessageBoxOfARightToLeftApplicationReadsRightToLeft)
{
  // The system's box draws the same either way here: what it is asked for
  // is what shows the difference.
  static UINT asked;
  auto saved = WideMessageBoxCall;
  // Records the flags WideMessageBox passes on instead of showing a box.
  WideMessageBoxCall = [](HWND, const wchar_t*, const wchar_t*, UINT flags) -> int {
    asked = flags;
    return IDNO;
  };
  const struct {
    TBiDiMode mode;
    bool rightToLeft;
  } cases[] = {
      {bdLeftToRight, false},
      {bdRightToLeft, true},
      {bdRightToLeftNoAlign, true},
      {bdRightToLeftReadingOnly, true},
  };
  for (const auto& c : cases) {
    Application->SetBiDiMode(c.mode);
    asked = 0;
    EXPECT_EQ(WideMessageBox(L"\u05E9\u05DC\u05D5\u05DD", L"caption", MB_YESNO | MB_ICONQUESTION), IDNO);
    // Apart from MB_RTLREADING, the flags arrive exactly as the caller gave them.
    EXPECT_EQ(asked & ~static_cast<UINT>(MB_RTLREADING), static_cast<UINT>(MB_YESNO | MB_ICONQUESTION)) << c.mode;
    // Every right-to-left mode adds MB_RTLREADING, including the no-align and reading-only ones.
    EXPECT_EQ((asked & MB_RTLREADING) != 0, c.rightToLeft) << c.mode;
  }
  // Restores left-to-right so the application's mode does not carry over into later tests.
  Application->SetBiDiMode(bdLeftToRight);
  WideMessageBoxCall = saved;
}

TEST(UniFormsOnDesktop, HintsOfUniFormsShowInAUnicodeHintWindow)
{
  std::unique_ptr<TUniBoxForm, FreeDeleter> form(new TUniBoxForm(nullptr));
  form->SetBounds(100, 100, 300, 200);
  // The part before '|' is the short hint shown in the hint window; the part after it becomes the
  // application's hint.
  form->SetHint(L"保存|把任务列表写到磁盘");
  form->SetShowHint(true);
  form->Show();
  SetForegroundWindow(form->Handle());
  PumpFor(30);
  POINT p = PointAt(form.get(), POINT{100, 80});
  ASSERT_TRUE(Application->ActivateHint(p));
  THintWindow* hint = Application->HintWindow();
  ASSERT_NE(hint, nullptr);
  EXPECT_TRUE(hint->Is<TUniCustomHintWindow>());
  wchar_t name[64] = {};
  GetClassNameW(hint->Handle(), name, 64);
  EXPECT_STREQ(name, L"TUniCustomHintWindow.UnicodeClass");
  EXPECT_EQ(hint->Caption(), L"保存");
  EXPECT_TRUE(IsWindowVisible(hint->Handle()));
  // Once the mouse is idle, the application's hint holds the long part.
  Application->DoMouseIdle();
  EXPECT_EQ(UniApplication().Hint(), L"把任务列表写到磁盘");
}

TEST(UniFormsOnDesktop, AUniControlsHintNamesTheShortcutOfItsAction)
{
  std::unique_ptr<TUniBoxForm, FreeDeleter> form(new TUniBoxForm(nullptr));
  form->SetBounds(100, 100, 300, 200);
  auto* button = new TUniButton(form.get());
  button->SetParent(form.get());
  button->SetBounds(20, 20, 120, 30);
  button->SetShowHint(true);
  Owned<TAction> action(new TAction(nullptr));
  action->SetHint(L"新建任务|添加一个下载任务");
  action->SetShortCut(scCtrl | 'N');
  button->SetAction(action.get());
  form->Show();
  SetForegroundWindow(form->Handle());
  PumpFor(30);
  POINT p = PointAt(button, POINT{60, 15});
  ASSERT_EQ(Application->HintControl(), button);
  ASSERT_TRUE(Application->ActivateHint(p));
  EXPECT_TRUE(Application->HintWindow()->Is<TUniCustomHintWindow>());
  // The short part of the action's hint gets the action's shortcut appended in parentheses.
  EXPECT_EQ(Application->HintWindow()->Caption(), L"新建任务 (Ctrl+N)");
  Application->CancelHint();
  // action is declared after form and is destroyed first, so the button is detached from it here.
  button->SetAction(nullptr);
}

TEST(UniForms, TitleAndHintAreTheApplicationsWideOnes)
{
  // The title mixes characters from several scripts, which an ANSI title could not hold.
  UniApplication().SetTitle(L"嵐鵲 Dirizaz \u0915 v0.4.7");
  EXPECT_EQ(Application->Title(), L"嵐鵲 Dirizaz \u0915 v0.4.7");
  wchar_t text[64] = {};
  // Read back through the wide API, the application window's text keeps every character.
  GetWindowTextW(Application->Handle(), text, 64);
  EXPECT_STREQ(text, L"嵐鵲 Dirizaz \u0915 v0.4.7");
  std::wstring seen;
  Application->OnHint = TNotifyEvent::From([&](TObject*) { seen = Application->Hint(); });
  UniApplication().SetHint(L"提示 \u0915");
  EXPECT_EQ(seen, L"提示 \u0915");
  // Cleared because the handler captures seen, a local that ends with this test.
  Application->OnHint = nullptr;
}
