// Hidden utility windows and thread-bound timers.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/Guard.h"
#include "platform/Threads.h"
#include "platform/Timers.h"
#include "platform/UtilWindow.h"
#include "tests/support/Pump.h"

using namespace kestr::test;

namespace {

// Runs a caller-supplied closure as the thread body. The closure receives the thread itself, so it
// can test Terminated() or call Terminate() on its own loop.
class FnThread : public TThread {
public:
  explicit FnThread(std::function<void(FnThread&)> body) : body_(std::move(body)) {}

protected:
  void Execute() override { body_(*this); }

private:
  std::function<void(FnThread&)> body_;
};

// Collects background errors during one test.
struct ErrorSink {
  // Atomic, so an error reported on any thread is counted without a data race.
  std::atomic<int> count{0};
  ErrorSink()
  {
    // The handler captures `this`, so the destructor clears it; otherwise a later background error
    // would reach a dead sink.
    SetBackgroundErrorHandler([this](const std::exception_ptr&) { ++count; });
  }
  ~ErrorSink() { SetBackgroundErrorHandler(nullptr); }
};

}  // namespace

// The closure doubles wParam for WM_USER (21 gives 42) and throws for WM_USER + 1. For WM_USER + 2
// it destroys its own window, and it passes all other messages to DefWindowProcW.
TEST(UtilWindow, MessageOnlyWindowCallsItsClosureAndContainsExceptions)
{
  ErrorSink errors;
  // Declared before the call so the closure, capturing by reference, sees the handle once
  // AllocateHWnd has returned.
  HWND window = nullptr;
  window = AllocateHWnd(TWndMethod::From([&](TMessage& m) {
    if (m.Msg == WM_USER)
      m.Result = m.WParam * 2;
    else if (m.Msg == WM_USER + 1)
      throw std::runtime_error("handler failed");
    else if (m.Msg == WM_USER + 2)
      DeallocateHWnd(window);  // its own window, from inside
    else
      m.Result = DefWindowProcW(window, m.Msg, m.WParam, m.LParam);
  }));
  ASSERT_TRUE(window);
  // A message-only window has the same parent as any other window found under HWND_MESSAGE, so
  // equal ancestors prove the window is message-only.
  EXPECT_EQ(GetAncestor(window, GA_PARENT),
            GetAncestor(FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr), GA_PARENT));
  EXPECT_EQ(SendMessageW(window, WM_USER, 21, 0), 42);
  // The exception must not escape SendMessageW. The result stays 0 and the background handler
  // counts exactly one error.
  EXPECT_EQ(SendMessageW(window, WM_USER + 1, 0, 0), 0);
  EXPECT_EQ(errors.count, 1);
  SendMessageW(window, WM_USER + 2, 0, 0);
  // The window destroyed itself from inside its own handler, and the return from that handler must
  // still complete.
  EXPECT_FALSE(IsWindow(window));
}

// The worker creates the window and publishes its handle through an atomic. PumpUntil keeps the
// main thread's messages flowing while it waits.
TEST(UtilWindow, WindowBelongsToTheThreadThatMadeIt)
{
  std::atomic<HWND> window{nullptr};
  std::atomic<int> handledIn{0};
  std::atomic<bool> done{false};
  FnThread t([&](FnThread& self) {
    HWND w = AllocateHWnd(TWndMethod::From([&](TMessage& m) {
      if (m.Msg == WM_USER) handledIn = GetCurrentThreadId();
    }));
    window = w;
    MSG msg;
    while (!self.Terminated() && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    DeallocateHWnd(w);
    done = true;
  });
  t.Start();
  ASSERT_TRUE(PumpUntil([&] { return window.load() != nullptr; }));
  EXPECT_EQ(GetWindowThreadProcessId(window, nullptr), t.ThreadID());
  // A posted message is queued to the thread that owns the window, so the handler records the
  // worker's thread id.
  PostMessageW(window, WM_USER, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return handledIn.load() != 0; }));
  EXPECT_EQ(static_cast<DWORD>(handledIn), t.ThreadID());
  t.Terminate();
  // GetMessageW blocks, so Terminated() alone cannot end the loop. This empty message wakes it to
  // recheck; without it WaitFor would not return.
  PostThreadMessageW(t.ThreadID(), WM_NULL, 0, 0);
  t.WaitFor();
  EXPECT_TRUE(done);
}

TEST(Timer, FiresInItsOwnThreadAndStopsWhenDisabledFromAnother)
{
  // Main-thread timer.
  TTimer timer(nullptr);
  int ticks = 0;
  timer.SetInterval(10);
  timer.SetOnTimer(TNotifyEvent::From([&](TObject*) { ++ticks; }));
  ASSERT_TRUE(PumpUntil([&] { return ticks >= 2; }));

  // Disabled from a worker thread: no tick after that, though the owner
  // has not yet handled the change.
  FnThread stopper([&](FnThread&) { timer.SetEnabled(false); });
  stopper.Start();
  stopper.WaitFor();
  int atStop = ticks;
  // At a 10 ms interval, 60 ms of pumping would add several ticks if the timer were still live.
  PumpFor(60);
  EXPECT_EQ(ticks, atStop);

  // A timer made in a worker fires in that worker's loop.
  std::atomic<DWORD> firedIn{0};
  // The timer is made and destroyed inside the worker. Its handler calls Terminate, so the loop
  // exits on its next check with no extra wake message.
  FnThread worker([&](FnThread& self) {
    TTimer own(nullptr);
    own.SetInterval(5);
    own.SetOnTimer(TNotifyEvent::From([&](TObject*) {
      firedIn = GetCurrentThreadId();
      self.Terminate();
    }));
    MSG msg;
    while (!self.Terminated() && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  });
  worker.Start();
  worker.WaitFor();
  EXPECT_EQ(firedIn.load(), worker.ThreadID());
}

namespace {

// The hidden windows the calling thread owns.
int OwnMessageWindows()
{
  // Each hit becomes the start for the next FindWindowExW search, which walks every message-only
  // window once. Only those owned by the calling thread are counted.
  int count = 0;
  for (HWND w = nullptr; (w = FindWindowExW(HWND_MESSAGE, w, nullptr, nullptr)) != nullptr;)
    if (GetWindowThreadProcessId(w, nullptr) == GetCurrentThreadId()) ++count;
  return count;
}

}  // namespace

TEST(Timer, TheTimersOfAThreadShareOneWindowThatGoesWithTheLast)
{
  // In a thread of its own, which owns no window before.
  std::atomic<int> before{-1}, withFive{-1}, afterOneFreedInItsTick{-1}, atEnd{-1};
  std::atomic<int> selfFreeingTicks{0}, otherTicks{0};
  FnThread worker([&](FnThread&) {
    before = OwnMessageWindows();
    std::vector<std::unique_ptr<TTimer>> timers;
    for (int i = 0; i < 5; ++i) timers.push_back(std::make_unique<TTimer>(nullptr));
    withFive = OwnMessageWindows();
    // One frees itself in its first tick; another keeps ticking.
    TTimer* self = timers[0].release();
    self->SetInterval(5);
    self->SetOnTimer(TNotifyEvent::From([&, self](TObject*) {
      ++selfFreeingTicks;
      // The timer deletes itself inside its own tick. The check below that it ticked exactly once
      // shows the delete also stops it.
      delete self;
    }));
    timers[1]->SetInterval(5);
    timers[1]->SetOnTimer(TNotifyEvent::From([&](TObject*) { ++otherTicks; }));
    // The 2-second deadline ends the loop even if a timer never fires. PeekMessageW with Sleep(1)
    // lets the condition be rechecked while idle.
    const DWORD until = GetTickCount() + 2000;
    MSG msg;
    while ((selfFreeingTicks == 0 || otherTicks < 5) && GetTickCount() < until) {
      if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
      else
        Sleep(1);
    }
    // Four timers remain after the self-delete, so the shared window must still exist.
    afterOneFreedInItsTick = OwnMessageWindows();
    timers.clear();
    atEnd = OwnMessageWindows();
  });
  worker.Start();
  worker.WaitFor();
  EXPECT_EQ(before, 0);
  EXPECT_EQ(withFive, 1);
  EXPECT_EQ(selfFreeingTicks, 1);
  EXPECT_GE(otherTicks, 5);
  EXPECT_EQ(afterOneFreedInItsTick, 1);
  EXPECT_EQ(atEnd, 0);
}

// The timer is created on the main thread and deleted from a worker. Pumping afterwards must
// deliver no further tick.
TEST(Timer, ATimerFreedFromAnotherThreadNeverFiresAgain)
{
  std::atomic<int> ticks{0};
  auto* timer = new TTimer(nullptr);
  timer->SetInterval(5);
  timer->SetOnTimer(TNotifyEvent::From([&](TObject*) { ++ticks; }));
  ASSERT_TRUE(PumpUntil([&] { return ticks >= 2; }));
  FnThread freer([&](FnThread&) { delete timer; });
  freer.Start();
  freer.WaitFor();
  const int atFree = ticks;
  PumpFor(60);
  EXPECT_EQ(ticks, atFree);
}
