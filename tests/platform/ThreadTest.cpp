// TThread: start, wait, return value, synchronised calls served by every
// wait of the main thread, self-freeing threads, failures in Execute.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "platform/Application.h"
#include "platform/Threads.h"
#include "tests/support/Pump.h"

using namespace kestr::test;

namespace {

// A thread whose Execute is a function; notes its destruction.
class FnThread : public TThread {
public:
  // The destroyed flag is optional. When given, it is set in the destructor, so a test can see
  // when a self-freeing thread has been deleted.
  explicit FnThread(std::function<void(FnThread&)> body, std::atomic<bool>* destroyed = nullptr)
      : body_(std::move(body)), destroyed_(destroyed)
  {
  }
  ~FnThread() override
  {
    if (destroyed_) *destroyed_ = true;
  }
  using TThread::SetReturnValue;
  using TThread::Synchronize;

protected:
  void Execute() override { body_(*this); }

private:
  std::function<void(FnThread&)> body_;
  std::atomic<bool>* destroyed_;
};

}  // namespace

// Synchronize blocks the worker until the main thread runs the call. Here WaitFor on the main
// thread must serve that call, or the two threads would wait on each other.
TEST(Thread, SynchronizeRunsOnTheMainThreadWhileItWaits)
{
  DWORD syncThread = 0, terminateThread = 0, workerThread = 0;
  FnThread t([&](FnThread& self) {
    workerThread = GetCurrentThreadId();
    self.Synchronize([&] { syncThread = GetCurrentThreadId(); });
    self.SetReturnValue(42);
  });
  t.OnTerminate = TNotifyEvent::From([&](TObject*) { terminateThread = GetCurrentThreadId(); });
  EXPECT_FALSE(t.Started());
  t.Start();
  // WaitFor returns the value set by SetReturnValue.
  EXPECT_EQ(t.WaitFor(), 42u);
  EXPECT_EQ(t.ReturnValue(), 42);
  EXPECT_EQ(syncThread, MainThreadID());
  // OnTerminate also runs on the main thread, not in the worker.
  EXPECT_EQ(terminateThread, MainThreadID());
  EXPECT_NE(workerThread, MainThreadID());
  EXPECT_TRUE(t.Finished());
}

TEST(Thread, FreeOnTerminateThreadFreesItselfAfterItsSynchronisedEnd)
{
  std::atomic<bool> destroyed{false};
  int calls = 0;
  bool terminated = false;
  auto* t = new FnThread(
      [&](FnThread& self) {
        for (int i = 0; i < 3; ++i) self.Synchronize([&] { ++calls; });
      },
      &destroyed);
  t->SetFreeOnTerminate(true);
  t->OnTerminate = TNotifyEvent::From([&](TObject*) { terminated = true; });
  t->Start();
  // WaitFor on a thread that frees itself throws EThread. Pumping messages then serves the three
  // synchronised calls and OnTerminate until the destructor has run.
  EXPECT_THROW(t->WaitFor(), EThread);
  ASSERT_TRUE(PumpUntil([&] { return destroyed.load(); }));
  EXPECT_EQ(calls, 3);
  EXPECT_TRUE(terminated);
}

TEST(Thread, ExceptionsStayInTheirThread)
{
  bool caughtInWorker = false;
  FnThread t([&](FnThread& self) {
    try {
      // The exception thrown by the synchronised call on the main thread is carried back and
      // rethrown in the worker, where it is caught.
      self.Synchronize([] { throw EConvertError(L"bad"); });
    } catch (const EConvertError&) {
      caughtInWorker = true;
    }
    // An exception escaping Execute is kept in FatalException, and the test rethrows it to check
    // its type.
    throw EAbort(L"stop");
  });
  t.Start();
  t.WaitFor();
  EXPECT_TRUE(caughtInWorker);
  ASSERT_TRUE(t.FatalException());
  EXPECT_THROW(std::rethrow_exception(t.FatalException()), EAbort);
}

TEST(Thread, FreeingTerminatesAndWaitsOrNeverRuns)
{
  std::atomic<bool> ran{false}, sawTerminate{false};
  auto* idle = new FnThread([&](FnThread&) { ran = true; });
  // Freeing a thread that was never started destroys it without running Execute.
  idle->Free();  // never started: Execute never runs
  EXPECT_FALSE(ran);

  auto* busy = new FnThread([&](FnThread& self) {
    ran = true;
    while (!self.Terminated()) Sleep(1);
    sawTerminate = true;
  });
  busy->Start();
  // The test waits until Execute is running, so Free meets a live thread.
  ASSERT_TRUE(PumpUntil([&] { return ran.load(); }));
  busy->Free();
  EXPECT_TRUE(sawTerminate);
}

// Run's message loop serves the synchronised calls in order. The second call terminates the
// application, which ends Run.
TEST(Application, RunServesSynchronizeUntilTerminated)
{
  int order = 0, first = 0, second = 0;
  FnThread t([&](FnThread& self) {
    self.Synchronize([&] { first = ++order; });
    self.Synchronize([&] {
      second = ++order;
      Application->Terminate();
    });
  });
  t.Start();
  Application->Run();
  EXPECT_TRUE(Application->Terminated());
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  // Waiting ensures the worker is finished before t and the captured locals go out of scope.
  t.WaitFor();
}

TEST(Application, HandleExceptionGoesToOnExceptionNeverFurther)
{
  std::wstring seen;
  Application->OnException = TExceptionEvent::From([&](TObject*, const std::exception& e) {
    if (auto* ex = dynamic_cast<const Exception*>(&e)) seen = ex->Message();
    // The handler itself throws, and HandleException must swallow this too.
    throw EAbort(L"handler fails too");  // must not escape
  });
  try {
    throw EConvertError(L"boom");
  } catch (...) {
    Application->HandleException(nullptr);
  }
  EXPECT_EQ(seen, L"boom");
  // The handler is cleared so later tests never call a lambda that holds a reference to the dead
  // local seen.
  Application->OnException = nullptr;
}
