// Handlers in front of a control's WindowProc or a window's procedure,
// taken out in any order, also from inside their own call.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/ObjectInstance.h"
#include "platform/SubclassChain.h"
#include "tests/support/Owned.h"

namespace {

using kestr::test::FreeDeleter;
using kestr::test::Owned;

// A control that notes every message reaching its Dispatch.
class TChainTestControl : public TWinControl {
  KESTR_CLASS(TChainTestControl, TWinControl)
public:
  explicit TChainTestControl(TComponent* owner) : TWinControl(owner) {}
  std::vector<UINT> seen;
  // Each message is recorded before the base Dispatch runs. Tests can then check the control still
  // gets messages after hooks come and go.
  void Dispatch(TMessage& msg) override
  {
    seen.push_back(msg.Msg);
    TWinControl::Dispatch(msg);
  }
};

// Probes use a message in the WM_APP range, and the counters look at this message only.
constexpr UINT kProbe = WM_APP + 7;

// Someone else who subclasses the classic way: saves what was there and
// puts it back when done.
class PlainControlSubclasser {
public:
  // The current WindowProc is saved before it is replaced, so whatever sat there before, a hook
  // included, stays reachable through old_.
  explicit PlainControlSubclasser(TControl* control) : control_(control), old_(control->WindowProc)
  {
    control->WindowProc = TWndMethod(this, &PlainControlSubclasser::Proc);
  }
  // Restore writes back the saved method, which skips anything installed after this subclasser.
  // The tests therefore restore only when this one is outermost.
  void Restore() { control_->WindowProc = old_; }
  int seen = 0;

private:
  void Proc(TMessage& msg)
  {
    if (msg.Msg == kProbe) ++seen;
    old_(msg);
  }
  TControl* control_;
  TWndMethod old_;
};

class PlainWindowSubclasser {
public:
  explicit PlainWindowSubclasser(HWND window) : window_(window)
  {
    // MakeObjectInstance makes a window-procedure stub that calls Proc. The stub is freed only in
    // the destructor, after the window has stopped using it.
    stub_ = MakeObjectInstance(TWndMethod(this, &PlainWindowSubclasser::Proc));
    // SetWindowLongPtrW returns the previous procedure, which is kept for chaining and for
    // Restore.
    old_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(stub_)));
  }
  ~PlainWindowSubclasser() { FreeObjectInstance(stub_); }
  void Restore() { SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old_)); }
  int seen = 0;

private:
  void Proc(TMessage& msg)
  {
    if (msg.Msg == kProbe) ++seen;
    // A value read with GetWindowLongPtrW may not be directly callable, which is why the previous
    // procedure is invoked through CallWindowProcW.
    msg.Result = CallWindowProcW(old_, window_, msg.Msg, msg.WParam, msg.LParam);
  }
  HWND window_;
  WNDPROC stub_ = nullptr;
  WNDPROC old_ = nullptr;
};

// Proc first hands the message to the previous handler, so the bottom of the chain sees every
// message. Only then does it count probes and set Result to 5, overriding the earlier result; the
// tests expect 5 back.
struct Counter {
  int seen = 0;
  TControlProcHook* hook = nullptr;
  TWindowProcHook* windowHook = nullptr;
  bool removeInside = false;
  void Proc(TMessage& msg)
  {
    if (hook) hook->CallPrevious(msg);
    if (windowHook) windowHook->CallPrevious(msg);
    if (msg.Msg != kProbe) return;
    ++seen;
    msg.Result = 5;
    if (removeInside) {
      // The pointer is cleared as the hook is removed from inside its own call, so later messages
      // never reach the removed hook.
      if (hook) hook->Remove(), hook = nullptr;
      if (windowHook) windowHook->Remove(), windowHook = nullptr;
    }
  }
};

// A top-level Unicode window of our own class whose procedure counts probes.
int gWindowSeen = 0;
LRESULT CALLBACK CountingProc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
  if (m == kProbe) ++gWindowSeen;
  return DefWindowProcW(w, m, wp, lp);
}

HWND MakeCountingWindow()
{
  // A class name can be registered only once per process, so registration happens on the first
  // call alone.
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = CountingProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ChainTestWindow";
    RegisterClassW(&wc);
    registered = true;
  }
  gWindowSeen = 0;
  return CreateWindowExW(0, L"ChainTestWindow", L"", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

WNDPROC ProcOf(HWND w)
{
  return reinterpret_cast<WNDPROC>(GetWindowLongPtrW(w, GWLP_WNDPROC));
}

}  // namespace

// The loop runs twice: once the hook is taken out under the plain subclasser, once after it. Under
// the subclasser, its saved old_ still points at the hook, so the hook must keep passing messages
// on and be freed later with its control.
TEST(SubclassChain, ControlHookTakenOutFirstOrLastLeavesTheRestWorking)
{
  const int live = TControlProcHook::LiveCount();
  for (bool hookFirstOut : {true, false}) {
    SCOPED_TRACE(hookFirstOut ? "hook out first" : "hook out last");
    Owned<TChainTestControl> control(new TChainTestControl(nullptr));
    const TWndMethod original = control->WindowProc;
    Counter counter;
    counter.hook = TControlProcHook::Install(control.get(), TWndMethod(&counter, &Counter::Proc));
    PlainControlSubclasser other(control.get());
    // The call runs other, then the hook, then the original. The 5 set by Counter comes back
    // unchanged.
    EXPECT_EQ(control->Perform(kProbe), 5);
    EXPECT_EQ(counter.seen, 1);
    EXPECT_EQ(other.seen, 1);

    if (hookFirstOut) {
      counter.hook->Remove();
      counter.hook = nullptr;
      control->Perform(kProbe);
      EXPECT_EQ(counter.seen, 1) << "taken out";
      EXPECT_EQ(other.seen, 2) << "the later subclasser is not cut off";
      other.Restore();
      control->Perform(kProbe);
      EXPECT_EQ(control->seen.back(), kProbe) << "the control still gets its messages";
    } else {
      other.Restore();
      counter.hook->Remove();
      counter.hook = nullptr;
      // With other gone first, the hook is outermost, and Remove puts the original method back.
      EXPECT_TRUE(control->WindowProc == original);
    }
  }
  // The hook left passing messages on went with its control.
  EXPECT_EQ(TControlProcHook::LiveCount(), live);
}

// Removing the hook inside its own call must not free it while it is running. Once Perform
// returns, the method is restored and LiveCount is back, and later probes go uncounted.
TEST(SubclassChain, ControlHookRemovedInsideItsOwnCallIsFreedAfterIt)
{
  Owned<TChainTestControl> control(new TChainTestControl(nullptr));
  const TWndMethod original = control->WindowProc;
  const int live = TControlProcHook::LiveCount();
  Counter counter;
  counter.removeInside = true;
  counter.hook = TControlProcHook::Install(control.get(), TWndMethod(&counter, &Counter::Proc));
  EXPECT_EQ(control->Perform(kProbe), 5);
  EXPECT_TRUE(control->WindowProc == original);
  EXPECT_EQ(TControlProcHook::LiveCount(), live);
  control->Perform(kProbe);
  EXPECT_EQ(counter.seen, 1);
}

TEST(SubclassChain, WindowHookTakenOutUnderAnotherPassesOnUntilFirstAgain)
{
  HWND w = MakeCountingWindow();
  ASSERT_TRUE(w);
  const WNDPROC original = ProcOf(w);
  const int live = TWindowProcHook::LiveCount();
  Counter counter;
  counter.windowHook = TWindowProcHook::Install(w, TWndMethod(&counter, &Counter::Proc));
  // The window class was registered with RegisterClassW and the window created with
  // CreateWindowExW, so the hook reports Unicode.
  EXPECT_TRUE(counter.windowHook->Unicode());
  {
    PlainWindowSubclasser other(w);
    EXPECT_EQ(SendMessageW(w, kProbe, 0, 0), 5);
    counter.windowHook->Remove();
    counter.windowHook = nullptr;
    SendMessageW(w, kProbe, 0, 0);
    EXPECT_EQ(counter.seen, 1);
    EXPECT_EQ(other.seen, 2);
    // The count is 2 because the removed hook, still under other, keeps passing probes down to
    // CountingProc.
    EXPECT_EQ(gWindowSeen, 2);
    other.Restore();
  }
  // The passing hook is first again: at its next message it leaves.
  SendMessageW(w, kProbe, 0, 0);
  EXPECT_EQ(gWindowSeen, 3);
  EXPECT_EQ(ProcOf(w), original);
  EXPECT_EQ(TWindowProcHook::LiveCount(), live);
  DestroyWindow(w);
}

TEST(SubclassChain, WindowHookKeepsAUnicodeWindowUnicode)
{
  HWND w = MakeCountingWindow();
  Counter counter;
  counter.windowHook = TWindowProcHook::Install(w, TWndMethod(&counter, &Counter::Proc));
  const std::wstring text = L"下载 kestr";
  // The Chinese text comes back intact only if WM_SETTEXT passes through the hook as a Unicode
  // message.
  SendMessageW(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  wchar_t got[64] = {};
  GetWindowTextW(w, got, 64);
  EXPECT_EQ(std::wstring(got), text);
  EXPECT_TRUE(IsWindowUnicode(w));
  counter.windowHook->Remove();
  EXPECT_TRUE(IsWindowUnicode(w));
  DestroyWindow(w);
}

TEST(SubclassChain, WindowHookLeftInTheChainGoesWithTheWindow)
{
  HWND w = MakeCountingWindow();
  const int live = TWindowProcHook::LiveCount();
  Counter counter;
  counter.windowHook = TWindowProcHook::Install(w, TWndMethod(&counter, &Counter::Proc));
  PlainWindowSubclasser other(w);
  counter.windowHook->Remove();
  counter.windowHook = nullptr;
  // LiveCount is one above the start because the removed hook stays in the chain under other until
  // the window goes.
  EXPECT_EQ(TWindowProcHook::LiveCount(), live + 1);
  // Destroying passes WM_NCDESTROY through the hook, which frees itself.
  EXPECT_TRUE(DestroyWindow(w));
  // No probe was sent, so Counter was never counted.
  EXPECT_EQ(counter.seen, 0);
  EXPECT_EQ(TWindowProcHook::LiveCount(), live);
}

TEST(SubclassChain, WindowHookOfAGoneWindowIsFreedAtOnce)
{
  HWND w = MakeCountingWindow();
  const int live = TWindowProcHook::LiveCount();
  Counter counter;
  TWindowProcHook* hook = TWindowProcHook::Install(w, TWndMethod(&counter, &Counter::Proc));
  // The window is destroyed with the hook still installed. Remove then frees the hook at once, and
  // a new Install on the dead handle throws.
  DestroyWindow(w);
  hook->Remove();
  EXPECT_EQ(TWindowProcHook::LiveCount(), live);
  EXPECT_THROW(TWindowProcHook::Install(w, TWndMethod(&counter, &Counter::Proc)), Exception);
}
