// Flush with its time limit, pause and resume, waiting for the close,
// urgent data, keep-alive as the system applies it, failures inside
// handlers, sockets in worker threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "net/NetSocket.h"
#include "platform/Guard.h"
#include "platform/Threads.h"
#include "tests/net/SocketTestUtil.h"
#include "tests/support/TestServer.h"

using namespace kestr::test;

namespace {

// Prepends the peer script and the port to the arguments, as placeholders in braces.
std::vector<std::string> Peer(std::vector<std::string> args)
{
  args.insert(args.begin(), {"{servers}/sockpeer.py", "{port}"});
  return args;
}

// Only starts the connect; callers pump until the socket reports wsConnected.
void ConnectTo(TCustomNetSocket& s, int port)
{
  s.SetAddr("127.0.0.1");
  s.SetPort(std::to_string(port));
  s.Connect();
}

// A clock that moves one second at each reading.
std::atomic<DWORD> fakeNow{0};
DWORD FakeTicks()
{
  // Each reading adds 1000 and returns the new value, so the first call gives 1000 and five
  // readings cover five fake seconds.
  return fakeNow += 1000;
}

// Runs a function in a TThread, passing the thread so the body can check Terminated.
class FnThread : public TThread {
public:
  explicit FnThread(std::function<void(FnThread&)> body) : body_(std::move(body)) {}

protected:
  void Execute() override { body_(*this); }

private:
  std::function<void(FnThread&)> body_;
};

}  // namespace

TEST(SocketControl, FlushHonoursItsTimeLimitAgainstAPeerThatStopsReading)
{
  // 8 MiB is far more than a 4096-byte receive buffer lets through, so Send leaves most of it
  // queued.
  const int size = 8 << 20;
  TestServer stuck(Peer({"slowread", std::to_string(size), "--rcvbuf", "4096", "--stall", "60"}));
  TCustomNetSocket s(nullptr);
  ConnectTo(s, stuck.Port());
  ASSERT_TRUE(PumpUntil([&] { return s.State() == wsConnected; }));
  std::string data(size, 'f');
  s.Send(data.data(), size);
  ASSERT_GT(s.BufferedByteCount(), 0);

  // With the fake clock, Flush's time limit passes after a few readings whatever the real time;
  // the real clock is restored before anything else waits.
  SetNetSocketTickSource(&FakeTicks);
  s.SetFlushTimeout(5);
  EXPECT_FALSE(s.Flush());  // gives up after 5 (fake) seconds, data still queued
  SetNetSocketTickSource(nullptr);
  EXPECT_GT(s.BufferedByteCount(), 0);
  // Abort drops the queued data instead of waiting for it to drain.
  s.Abort();

  // Against a peer that reads, Flush empties the queue.
  TestServer reader(Peer({"slowread", std::to_string(size), "--rcvbuf", "4096", "--stall", "0.2"}));
  TCustomNetSocket t(nullptr);
  SocketRecorder rec(t);
  ConnectTo(t, reader.Port());
  ASSERT_TRUE(PumpUntil([&] { return t.State() == wsConnected; }));
  t.Send(data.data(), size);
  EXPECT_TRUE(t.Flush());
  EXPECT_EQ(t.BufferedByteCount(), 0);
  // The peer reports once it has all 8 MiB, so a longer limit of 30 seconds.
  ASSERT_TRUE(PumpUntil([&] { return rec.received.find('\n') != std::string::npos; }, 30000));
  EXPECT_EQ(rec.received.rfind("GOT " + std::to_string(size) + " ", 0), 0u);
}

TEST(SocketControl, PausedSocketHandsOnWhatCameMeanwhileAtResume)
{
  TestServer peer(Peer({"sendclose", "30000"}));
  TCustomNetSocket s(nullptr);
  SocketRecorder rec(s);
  s.OnSessionConnected = TSessionConnected::From([&](TObject*, int e) {
    rec.Add("connected", e);
    // Pausing inside the connect handler holds back all data and close events from then on.
    s.Pause();
  });
  ConnectTo(s, peer.Port());
  ASSERT_TRUE(PumpUntil([&] { return s.Paused(); }));
  PumpFor(300);  // the peer has sent everything and closed meanwhile
  EXPECT_TRUE(rec.received.empty());
  EXPECT_EQ(rec.closedCount, 0);

  // Resume hands on everything held back, then the close, exactly once.
  s.Resume();
  ASSERT_TRUE(PumpUntil([&] { return rec.closedCount > 0; }));
  EXPECT_EQ(rec.received.size(), 30000u);
  EXPECT_EQ(rec.closedCount, 1);
}

TEST(SocketControl, WaitForCloseRunsTheSessionToItsEnd)
{
  // The peer reads nothing for a second, then slowly, so most of what is
  // sent waits in the queue however the machine schedules the two sides; it
  // answers once it has everything, then closes.
  const int size = 1 << 20;
  TestServer peer(Peer({"slowread", std::to_string(size), "--rcvbuf", "4096", "--chunk", "4096", "--stall", "1"}));
  TCustomNetSocket s(nullptr);
  SocketRecorder rec(s);
  ConnectTo(s, peer.Port());
  ASSERT_TRUE(PumpUntil([&] { return s.State() == wsConnected; }));
  int small = 8192;
  TWinsockUse use;
  // A small send buffer keeps the system from taking the data off the socket's queue.
  Winsock::setsockopt(s.HSocket(), Winsock::SOL_SOCKET, Winsock::SO_SNDBUF, reinterpret_cast<char*>(&small),
                      sizeof small);
  std::string data(size, 'w');
  s.Send(data.data(), size);
  ASSERT_GT(s.BufferedByteCount(), 0);

  // WaitForClose returns once the queue has drained and the peer's close has been handled.
  s.WaitForClose();
  EXPECT_EQ(s.State(), wsClosed);
  EXPECT_EQ(s.BufferedByteCount(), 0);
  // "GOT 1048576 " is 4 + 7 + 1 = 12 characters.
  EXPECT_EQ(rec.received.substr(0, 12), "GOT " + std::to_string(size) + " ");
  EXPECT_EQ(rec.received.back(), '\n');
  EXPECT_EQ(rec.Count("closed"), 1);
}

TEST(SocketControl, UrgentSendsArriveAsUrgentData)
{
  // The peer reads the stream and the urgent byte apart; of a send made
  // urgent, the last byte is the urgent one.
  TestServer peer(Peer({"urgent"}));
  const struct {
    TSocketSendFlags flags;
    const char* answer;
  } cases[] = {
      {wsSendNormal, "stream:abend urgent:\n"},
      {wsSendUrgent, "stream:aend urgent:b\n"},
  };
  for (const auto& c : cases) {
    TCustomNetSocket s(nullptr);
    SocketRecorder rec(s);
    ConnectTo(s, peer.Port());
    ASSERT_TRUE(PumpUntil([&] { return s.State() == wsConnected; }));
    s.SetSendFlags(c.flags);
    EXPECT_EQ(s.SendFlags(), c.flags);
    // SendStr returns the bytes accepted, 2 here.
    EXPECT_EQ(s.SendStr("ab"), 2);
    // Pumping lets the urgent send go out before "end\n" follows in normal mode.
    PumpFor(50);
    s.SetSendFlags(wsSendNormal);
    s.SendStr("end\n");
    ASSERT_TRUE(PumpUntil([&] { return rec.received.find('\n') != std::string::npos; })) << c.answer;
    EXPECT_EQ(rec.received, c.answer);
  }

  // A value outside the two is refused and changes nothing.
  TCustomNetSocket s(nullptr);
  s.SetSendFlags(wsSendUrgent);
  try {
    // 2 is neither of the two values, so it is refused with "Invalid SendFlags".
    s.SetSendFlags(static_cast<TSocketSendFlags>(2));
    ADD_FAILURE() << "no error";
  } catch (const ESocketException& e) {
    EXPECT_EQ(WideToString(e.Message()), "Invalid SendFlags");
  }
  EXPECT_EQ(s.SendFlags(), wsSendUrgent);
}

TEST(SocketControl, KeepAliveAsTheSystemApplies)
{
  // The peer reads the connecting socket's keep-alive timer from the
  // system's table: the time left before its first probe.
  TestServer peer(Peer({"keepalive"}));
  const struct {
    const char* what;
    TSocketKeepAliveOnOff mode;
    int timeMs;
    // Ranges allow for time passing between connecting and the peer's reading: a 5 s timer may
    // read as low as 3000.
    int lowestMs, highestMs;  // -1: no keep-alive at all
  } cases[] = {
      {"off", wsKeepAliveOff, 5000, -1, -1},
      {"the system's", wsKeepAliveOnSystem, 5000, 600000, INT32_MAX},  // hours unless the machine says otherwise
      {"custom 5 s", wsKeepAliveOnCustom, 5000, 3000, 5000},
      {"custom 20 s", wsKeepAliveOnCustom, 20000, 18000, 20000},
  };
  for (const auto& c : cases) {
    TCustomNetSocket s(nullptr);
    SocketRecorder rec(s);
    s.SetKeepAliveOnOff(c.mode);
    s.SetKeepAliveTime(c.timeMs);
    // The probe interval is set but not checked; only the time left before the first probe is.
    s.SetKeepAliveInterval(1000);
    ConnectTo(s, peer.Port());
    ASSERT_TRUE(PumpUntil([&] { return rec.received.find('\n') != std::string::npos; })) << c.what;
    if (c.lowestMs < 0) {
      EXPECT_EQ(rec.received, "no keepalive\n") << c.what;
    } else {
      ASSERT_EQ(rec.received.rfind("keepalive ", 0), 0u) << c.what << ": " << rec.received;
      // The number follows the 10 characters of "keepalive ".
      long long left = std::atoll(rec.received.c_str() + 10);
      EXPECT_GE(left, c.lowestMs) << c.what;
      EXPECT_LE(left, c.highestMs) << c.what;
    }
  }
}

TEST(SocketControl, FailuresInHandlersNeverLeaveTheWindowProcedure)
{
  std::atomic<int> background{0};
  // Counts failures that nothing else handles; the lambda captures a local, hence the reset at the
  // end.
  SetBackgroundErrorHandler([&](const std::exception_ptr&) { ++background; });
  TestServer peer(Peer({"sendclose", "1000"}));

  // With OnBgException: told, and may keep the socket open.
  TCustomNetSocket s(nullptr);
  SocketRecorder rec(s);
  std::string told;
  s.OnBgException = TBgExceptionEvent::From([&](TObject*, const std::exception& e, bool& canClose) {
    told = e.what();
    canClose = false;
  });
  // SendMessageW runs the window procedure before returning, so told is set on the next line;
  // canClose = false keeps the socket open.
  SendMessageW(s.Handle(), WM_TRIGGER_EXCEPTION, 0, 0);
  EXPECT_EQ(told, "Test exception in NetSocket");

  // Without it: the socket is aborted.
  TCustomNetSocket t(nullptr);
  SocketRecorder trec(t);
  // Throws on the first data; with no OnBgException the socket is aborted and closes exactly once.
  t.OnDataAvailable = TDataAvailable::From([](TObject*, int) { throw std::runtime_error("handler failed"); });
  ConnectTo(t, peer.Port());
  ASSERT_TRUE(PumpUntil([&] { return trec.closedCount > 0; }));
  EXPECT_EQ(t.State(), wsClosed);
  EXPECT_EQ(trec.closedCount, 1);

  // A handler of OnBgException that fails too is contained as well.
  TCustomNetSocket u(nullptr);
  // The handler's own failure reaches the background handler, once.
  u.OnBgException = TBgExceptionEvent::From([](TObject*, const std::exception&, bool&) { throw EAbort(L"again"); });
  SendMessageW(u.Handle(), WM_TRIGGER_EXCEPTION, 0, 0);
  EXPECT_EQ(background, 1);
  SetBackgroundErrorHandler(nullptr);
}

TEST(SocketControl, SocketInAWorkerThreadRunsOnItsOwnPump)
{
  TestServer peer(Peer({"sendclose", "50000"}));
  std::atomic<DWORD> eventThread{0};
  std::atomic<size_t> got{0};
  std::atomic<int> closed{0};
  FnThread worker([&](FnThread& self) {
    TCustomNetSocket s(nullptr);
    // The socket is created in the worker and marked multi-threaded, so its events run on the
    // worker's pump.
    s.SetMultiThreaded(true);
    s.OnSessionConnected = TSessionConnected::From([&](TObject*, int) { eventThread = GetCurrentThreadId(); });
    s.OnDataAvailable = TDataAvailable::From([&](TObject*, int) {
      char buf[4096];
      int n;
      while ((n = s.Receive(buf, sizeof buf)) > 0) got += n;
    });
    s.OnSessionClosed = TSessionClosed::From([&](TObject*, int) { ++closed; });
    ConnectTo(s, peer.Port());
    DWORD start = GetTickCount();
    // Ends on close, on termination of thread or socket, or after 10 seconds.
    while (closed == 0 && !self.Terminated() && !s.Terminated() && GetTickCount() - start < 10000) {
      // Waits up to 50 ms for any message, then MessagePump dispatches what came.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      s.MessagePump();
    }
  });
  worker.Start();
  worker.WaitFor();
  EXPECT_EQ(eventThread.load(), worker.ThreadID());
  EXPECT_EQ(got.load(), 50000u);
  EXPECT_EQ(closed.load(), 1);
}

TEST(SocketControl, DetachAndAttachMovesASocketToAnotherThread)
{
  TestServer peer(Peer({"sendclose", "20000"}));
  TCustomNetSocket s(nullptr);
  std::atomic<size_t> got{0};
  std::atomic<int> closed{0};
  std::atomic<DWORD> dataThread{0};
  s.OnDataAvailable = TDataAvailable::From([&](TObject*, int) {
    dataThread = GetCurrentThreadId();
    char buf[4096];
    int n;
    while ((n = s.Receive(buf, sizeof buf)) > 0) got += n;
  });
  s.OnSessionClosed = TSessionClosed::From([&](TObject*, int) { ++closed; });
  // Detaching inside the connect handler releases the window handle, which the next wait watches
  // for.
  s.OnSessionConnected = TSessionConnected::From([&](TObject*, int) { s.DetachFromThread(); });
  ConnectTo(s, peer.Port());
  ASSERT_TRUE(PumpUntil([&] { return s.Handle() == nullptr; }));

  FnThread worker([&](FnThread&) {
    // Attaches in the worker, pumps until closed, and detaches again before the thread ends.
    s.AttachToThread();
    s.SetMultiThreaded(true);
    DWORD start = GetTickCount();
    while (closed == 0 && GetTickCount() - start < 10000) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      s.MessagePump();
    }
    s.DetachFromThread();
  });
  worker.Start();
  worker.WaitFor();
  EXPECT_EQ(dataThread.load(), worker.ThreadID());
  EXPECT_EQ(got.load(), 20000u);
  EXPECT_EQ(closed.load(), 1);
  s.AttachToThread();  // back home, so that it can be destroyed here
}

// Detaching from another thread is refused and leaves the handle in place; attaching an attached
// socket is refused too.
TEST(SocketControl, DetachOnlyFromItsOwnThreadAttachOnlyWhenDetached)
{
  TCustomNetSocket s(nullptr);
  std::string failure;
  FnThread other([&](FnThread&) {
    try {
      s.DetachFromThread();
    } catch (const ESocketException& e) {
      failure = e.what();
    }
  });
  other.Start();
  other.WaitFor();
  EXPECT_EQ(failure, "Cannot detach from other thread");
  EXPECT_NE(s.Handle(), nullptr);
  try {
    s.AttachToThread();
    ADD_FAILURE() << "attached twice";
  } catch (const ESocketException& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot attach when not detached");
  }
}
