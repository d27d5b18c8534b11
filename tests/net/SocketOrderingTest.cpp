// Orderings a real stack cannot be made to produce, forced through Winsock
// overrides: data before the connect notification, a close that would
// block, partial sends, a lookup reply before its request handle, a failed
// lookup.
#include <gtest/gtest.h>

#include <cstring>

#include "net/NetSocket.h"
#include "net/SyncNetSocket.h"
#include "tests/net/SocketTestUtil.h"

using namespace kestr::test;

namespace {

// A listening socket that accepts one connection and keeps what it reads.
struct Sink {
  // The listener binds loopback with port "0" so the system picks a free port, which Port() later
  // reads back through GetXPort.
  TCustomNetSocket listener{nullptr};
  TCustomNetSocket peer{nullptr};
  std::string received;
  Sink()
  {
    listener.SetAddr("127.0.0.1");
    listener.SetPort("0");
    // peer takes over the handle Accept returns, so the accepted connection's data arrives through
    // peer's own events rather than the listener's.
    listener.OnSessionAvailable = TSessionAvailable::From([this](TObject*, int) { peer.Dup(listener.Accept()); });
    // Each read notification is drained with 4096-byte reads until Receive returns zero or less,
    // so received holds everything that has arrived so far.
    peer.OnDataAvailable = TDataAvailable::From([this](TObject*, int) {
      char buf[4096];
      int n;
      while ((n = peer.Receive(buf, sizeof buf)) > 0) received.append(buf, n);
    });
    listener.Listen();
  }
  // GetXPort reports the port actually bound, not the "0" that was asked for; stoi turns that text
  // into the number callers connect to.
  int Port() { return std::stoi(listener.GetXPort()); }
};

// Connect only starts the connection; callers pump until State() reaches wsConnected, or deliver
// FD_CONNECT by hand when notifications are parked.
void ConnectTo(TCustomNetSocket& s, int port)
{
  s.SetAddr("127.0.0.1");
  s.SetPort(std::to_string(port));
  s.Connect();
}

// Real notifications go to a message the socket ignores, so that the test
// alone decides what the socket sees.
const UINT kParked = WM_USER + 0x200;
// Only WM_ASYNCSELECT is redirected to kParked; the event mask is passed on unchanged, so the
// stack still posts its notifications, but to a message the socket does not act on.
int WINAPI ParkedSelect(TSocket s, HWND w, UINT msg, long events)
{
  return Winsock::Direct::WSAAsyncSelect(s, w, msg == WM_ASYNCSELECT ? kParked : msg, events);
}

// Overrides that park the real notifications.
struct ParkedNotifications : ScopedOverrides {
  // The object must be constructed before the socket connects or listens, so that the socket's
  // WSAAsyncSelect call already goes through ParkedSelect.
  ParkedNotifications()
  {
    table.WSAAsyncSelect = &ParkedSelect;
    Install();
  }
};

// Hands the socket a notification as the library would.
void Notify(TCustomNetSocket& s, long event, int error = 0)
{
  // SendMessageW runs the socket's window procedure before returning, so the notification is fully
  // handled when Notify returns; lParam carries the event in its low word and the error in its
  // high word.
  SendMessageW(s.Handle(), WM_ASYNCSELECT, s.HSocket(), MAKELPARAM(event, error));
}

}  // namespace

TEST(SocketOrdering, ReadBeforeConnectNotificationConnectsFirst)
{
  Sink sink;
  // Installed after Sink is built, so the listener's own selection is real and it can still accept
  // the connection.
  ScopedOverrides o;
  o.table.WSAAsyncSelect = &ParkedSelect;
  o.Install();

  TCustomNetSocket s(nullptr);
  SocketRecorder rec(s);
  ConnectTo(s, sink.Port());
  // The connection is seen from the sink's side, since s receives no notification and has to stay
  // in wsConnecting.
  ASSERT_TRUE(PumpUntil([&] { return sink.peer.State() == wsConnected; }));
  EXPECT_EQ(s.State(), wsConnecting);  // no notification reached it
  sink.peer.SendStr("early data");
  // Gives the early data time to reach s's receive buffer before the read notification is sent by
  // hand.
  PumpFor(50);

  // An FD_READ reaching a socket that is still connecting makes it connect first: "connected 0"
  // must be the first recorded event, and only then is the data delivered.
  SendMessageW(s.Handle(), WM_ASYNCSELECT, s.HSocket(), MAKELPARAM(Winsock::FD_READ, 0));
  EXPECT_EQ(s.State(), wsConnected);
  ASSERT_GE(rec.events.size(), 1u);
  EXPECT_EQ(rec.events[0], "connected 0");
  EXPECT_EQ(rec.received, "early data");
  SendMessageW(s.Handle(), WM_ASYNCSELECT, s.HSocket(), MAKELPARAM(Winsock::FD_CONNECT, 0));
  // The late FD_CONNECT must not report a second connection or change the state.
  EXPECT_EQ(rec.Count("connected"), 1);  // the late connect notification changes nothing
}

TEST(SocketOrdering, CloseThatWouldBlockPumpsAndRetries)
{
  Sink sink;
  // The override must convert to a plain WINAPI function pointer and so cannot capture; statics
  // carry the counter and the handle it watches.
  static int attempts;
  static TSocket target;
  attempts = 0;
  ScopedOverrides o;
  o.table.closesocket = [](TSocket h) WINAPI -> int {
    // Only the first close of s's own handle fails with WSAEWOULDBLOCK; every later call and every
    // other handle goes to the real closesocket.
    if (h == target && ++attempts == 1) {
      Winsock::Direct::WSASetLastError(WSAEWOULDBLOCK);
      return -1;
    }
    return Winsock::Direct::closesocket(h);
  };
  TCustomNetSocket s(nullptr);
  SocketRecorder rec(s);
  ConnectTo(s, sink.Port());
  ASSERT_TRUE(PumpUntil([&] { return s.State() == wsConnected; }));
  // target is set and the override installed only once s is connected, so nothing during the
  // connect is affected.
  target = s.HSocket();
  o.Install();

  HWND window = s.Handle();
  // The socket ignores this message id; it leaves the queue only if Close pumps messages while
  // retrying, which the PeekMessage check at the end verifies.
  PostMessageW(window, WM_USER + 0x300, 0, 0);  // taken off the queue only if the close pumps
  s.Close();
  // Two attempts: the refused one, then the real close that succeeds.
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(s.State(), wsClosed);
  EXPECT_EQ(rec.closedCount, 1);
  MSG left;
  EXPECT_FALSE(PeekMessageW(&left, window, WM_USER + 0x300, WM_USER + 0x300, PM_NOREMOVE));
}

TEST(SocketOrdering, PartialSendsKeepSendingUntilTheStackRefuses)
{
  Sink sink;
  ScopedOverrides o;
  // The stack takes at most 100 bytes a call.
  o.table.send = [](TSocket h, const char* b, int l, int f)
                     WINAPI -> int { return Winsock::Direct::send(h, b, l < 100 ? l : 100, f); };
  o.Install();
  TCustomNetSocket s(nullptr);
  SocketRecorder rec(s);
  ConnectTo(s, sink.Port());
  ASSERT_TRUE(PumpUntil([&] { return s.State() == wsConnected; }));
  std::string data(50000, 'p');
  // A repeating a..z pattern, so any chunk sent twice, dropped or out of order fails the final
  // comparison.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
  s.SendStr(data);
  // Nothing is left buffered when SendStr returns, so the socket kept calling send on the
  // remainder within the same call.
  EXPECT_EQ(s.BufferedByteCount(), 0);
  ASSERT_TRUE(PumpUntil([&] { return sink.received.size() == data.size(); }));
  EXPECT_EQ(sink.received, data);
}

TEST(SocketOrdering, LookupReplyBeforeItsHandleIsStillDelivered)
{
  ScopedOverrides o;
  // Starts the lookup, then lets the reply arrive before returning.
  o.table.WSAAsyncGetHostByName = [](HWND w, UINT m, const char* n, char* b, int l) WINAPI -> HANDLE {
    // The real lookup is started, then its reply is dispatched before the handle is returned, so
    // the socket sees the reply before it has stored its request handle.
    HANDLE h = Winsock::Direct::WSAAsyncGetHostByName(w, m, n, b, l);
    MSG msg;
    DWORD start = GetTickCount();
    // Waits up to 10000 ms for the reply, sleeping in 50 ms steps until a posted message arrives.
    while (GetTickCount() - start < 10000) {
      if (PeekMessageW(&msg, w, m, m, PM_REMOVE)) {
        DispatchMessageW(&msg);
        break;
      }
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_POSTMESSAGE);
    }
    return h;
  };
  o.Install();
  TCustomNetSocket s(nullptr);
  SocketRecorder rec(s);
  s.DnsLookup("localhost");
  // The event is already recorded when DnsLookup returns, because the reply was dispatched inside
  // the call that started the lookup.
  EXPECT_EQ(rec.events, std::vector<std::string>{"dns 0"});
  EXPECT_EQ(s.DnsResult(), "127.0.0.1");
}

TEST(SocketOrdering, UnknownHostReportsTheLookupError)
{
  // The lookup fails as it would for a name no resolver knows, without
  // asking any name server.
  ScopedOverrides o;
  o.table.WSAAsyncGetHostByName = [](HWND w, UINT m, const char*, char*, int) WINAPI -> HANDLE {
    // The reply is posted with the same handle value the call returns, so the socket matches it to
    // its own request; the high word of lParam carries the error.
    HANDLE h = reinterpret_cast<HANDLE>(0x4242);
    PostMessageW(w, m, reinterpret_cast<WPARAM>(h), MAKELPARAM(0, 11001));
    return h;
  };
  o.Install();
  TCustomNetSocket s(nullptr);
  SocketRecorder rec(s);
  s.DnsLookup("no-such-host.invalid");
  EXPECT_TRUE(rec.events.empty());  // the answer comes from the message loop
  ASSERT_TRUE(PumpUntil([&] { return !rec.events.empty(); }));
  EXPECT_EQ(rec.events, std::vector<std::string>{"dns 11001"});
  // A failed lookup leaves DnsResult empty.
  EXPECT_EQ(s.DnsResult(), "");
  EXPECT_EQ(NetSocketErrorDesc(11001), "Host not found");
}

TEST(SocketOrdering, SendRefusedForALostConnectionEndsTheSessionWithoutAnError)
{
  Sink sink;
  static int failure;
  failure = 0;
  ScopedOverrides o;
  // failure is static because the captureless override reads it; while it is zero every send goes
  // to the stack.
  o.table.send = [](TSocket h, const char* b, int l, int f) WINAPI -> int {
    if (failure) {
      Winsock::Direct::WSASetLastError(failure);
      return Winsock::SOCKET_ERROR;
    }
    return Winsock::Direct::send(h, b, l, f);
  };
  o.Install();
  // Each of these codes means the connection is gone: SendStr has to close the socket, report the
  // code in the closed event and raise no error event.
  for (int code : {WSAECONNRESET, WSAENOTSOCK, WSAENOTCONN, WSAEINVAL, WSAECONNABORTED}) {
    SCOPED_TRACE(code);
    TCustomNetSocket s(nullptr);
    SocketRecorder rec(s);
    // Cleared before each connect so only the SendStr on the established connection is refused.
    failure = 0;
    ConnectTo(s, sink.Port());
    ASSERT_TRUE(PumpUntil([&] { return s.State() == wsConnected; }));
    failure = code;
    s.SendStr("lost");
    EXPECT_EQ(s.State(), wsClosed);
    EXPECT_EQ(rec.closedCount, 1);
    EXPECT_TRUE(rec.Has("closed " + std::to_string(code)));
    EXPECT_FALSE(rec.Has("error"));
  }
  // Any other refusal is a socket error of its own.
  TCustomNetSocket s(nullptr);
  failure = 0;
  ConnectTo(s, sink.Port());
  ASSERT_TRUE(PumpUntil([&] { return s.State() == wsConnected; }));
  // WSAENOBUFS is not in the list above, so the refusal has to leave SendStr as an
  // ESocketException; FAIL runs only if nothing was thrown.
  failure = WSAENOBUFS;
  try {
    s.SendStr("refused");
    FAIL();
  } catch (const ESocketException& e) {
    // The message holds the error's description, its number and the failing step.
    EXPECT_EQ(std::string(e.what()), "No buffer space available (#10055 in TryToSend failed)");
  }
  EXPECT_EQ(s.LastError(), WSAENOBUFS);
}

TEST(SocketOrdering, NotificationOfAnotherHandleIsIgnoredAlsoWhilePaused)
{
  Sink sink;
  TCustomNetSocket s(nullptr);
  SocketRecorder rec(s);
  ConnectTo(s, sink.Port());
  ASSERT_TRUE(PumpUntil([&] { return s.State() == wsConnected; }));
  // A handle value that differs from s's own, so the notification belongs to another socket.
  const WPARAM other = s.HSocket() + 4;
  for (bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "paused" : "running");
    // In the paused round the notification arrives while s is paused; Resume and the pumping
    // afterwards give any deferred handling the chance to act on it before the checks.
    if (paused) s.Pause();
    SendMessageW(s.Handle(), WM_ASYNCSELECT, other, MAKELPARAM(Winsock::FD_CLOSE, WSAECONNRESET));
    if (paused) s.Resume();
    PumpFor(100);
    EXPECT_EQ(s.State(), wsConnected);
    EXPECT_EQ(rec.closedCount, 0);
  }
}

TEST(SocketOrdering, CloseNotificationWhileConnectingIsIgnored)
{
  Sink sink;
  ParkedNotifications parked;
  TCustomNetSocket s(nullptr);
  SocketRecorder rec(s);
  ConnectTo(s, sink.Port());
  // With notifications parked, s has to remain in wsConnecting right after Connect.
  ASSERT_EQ(s.State(), wsConnecting);
  // An FD_CLOSE while connecting must be ignored: no closed event and no change of state.
  Notify(s, Winsock::FD_CLOSE);
  EXPECT_EQ(s.State(), wsConnecting);
  EXPECT_EQ(rec.closedCount, 0);
  // The FD_CONNECT that follows still connects normally.
  Notify(s, Winsock::FD_CONNECT);
  EXPECT_EQ(s.State(), wsConnected);
  EXPECT_TRUE(rec.Has("connected 0"));
}

TEST(SocketOrdering, CloseNotificationReportsItsErrorOnce)
{
  Sink sink;
  ParkedNotifications parked;
  TCustomNetSocket s(nullptr);
  SocketRecorder rec(s);
  ConnectTo(s, sink.Port());
  Notify(s, Winsock::FD_CONNECT);
  ASSERT_EQ(s.State(), wsConnected);
  // The close notification's error has to appear once, in the single closed event it causes.
  Notify(s, Winsock::FD_CLOSE, WSAECONNABORTED);
  EXPECT_EQ(s.State(), wsClosed);
  EXPECT_EQ(rec.closedCount, 1);
  EXPECT_TRUE(rec.Has("closed " + std::to_string(WSAECONNABORTED)));
}

TEST(SocketOrdering, OneReadNotificationDrainsEverythingUnlessOneOfferIsAsked)
{
  for (bool oneOffer : {false, true}) {
    SCOPED_TRACE(oneOffer ? "one offer" : "loop");
    Sink sink;
    ParkedNotifications parked;
    TCustomNetSocket s(nullptr);
    // wsoNoReceiveLoop asks for a single offer per read notification.
    if (oneOffer) s.SetComponentOptions(wsoNoReceiveLoop);
    int offers = 0;
    std::string got;
    // Takes 10 bytes an offer.
    s.OnDataAvailable = TDataAvailable::From([&](TObject*, int) {
      ++offers;
      char buf[10];
      int n = s.Receive(buf, sizeof buf);
      if (n > 0) got.append(buf, n);
    });
    ConnectTo(s, sink.Port());
    Notify(s, Winsock::FD_CONNECT);
    ASSERT_TRUE(PumpUntil([&] { return sink.peer.State() == wsConnected; }));
    sink.peer.SendStr(std::string(100, 'd'));
    // Waits until the stack reports all 100 bytes pending, so the single notification finds the
    // whole amount at once.
    ASSERT_TRUE(PumpUntil([&] {
      TWinsockUse use;
      Winsock::u_long pending = 0;
      Winsock::ioctlsocket(s.HSocket(), Winsock::FIONREAD, &pending);
      return pending == 100;
    }));
    Notify(s, Winsock::FD_READ);
    // Looping gives 100 / 10 = 10 offers and all 100 bytes; a single offer gives 1 and leaves 90
    // unread.
    EXPECT_EQ(offers, oneOffer ? 1 : 10);
    EXPECT_EQ(got.size(), oneOffer ? 10u : 100u);
  }
}

TEST(SocketOrdering, SocketErrorForALostConnectionClosesTheSocket)
{
  Sink sink;
  static int failure;
  failure = 0;
  ScopedOverrides o;
  // ioctlsocket is what GetRcvdCount uses here: when it fails, GetRcvdCount returns -1 and reports
  // the error.
  o.table.ioctlsocket = [](TSocket h, long cmd, Winsock::u_long* arg) WINAPI -> int {
    if (failure) {
      Winsock::Direct::WSASetLastError(failure);
      return Winsock::SOCKET_ERROR;
    }
    return Winsock::Direct::ioctlsocket(h, cmd, arg);
  };
  o.Install();
  struct Case {
    int code;
    bool closes;
  } cases[] = {{WSAECONNRESET, true}, {WSAENOTCONN, true}, {WSAENETDOWN, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    TCustomNetSocket s(nullptr);
    SocketRecorder rec(s);
    failure = 0;
    ConnectTo(s, sink.Port());
    ASSERT_TRUE(PumpUntil([&] { return s.State() == wsConnected; }));
    failure = c.code;
    EXPECT_EQ(s.GetRcvdCount(), -1);
    // Cleared at once so the closing that follows and the next case use the real stack.
    failure = 0;
    EXPECT_TRUE(rec.Has("error"));
    EXPECT_EQ(s.LastError(), c.code);
    EXPECT_EQ(s.State(), c.closes ? wsClosed : wsConnected);
    EXPECT_EQ(rec.closedCount, c.closes ? 1 : 0);
    if (c.closes) {
      EXPECT_TRUE(rec.Has("closed " + std::to_string(c.code)));
    }
  }
}

TEST(SocketOrdering, CloseShutsSendingDownFirstAbortSwitchesLingeringOff)
{
  Sink sink;
  static std::vector<std::string> calls;
  static TSocket target;
  ScopedOverrides o;
  // The three overrides record only calls on target, so calls on the sink's handles are left out.
  o.table.shutdown = [](TSocket h, int how) WINAPI -> int {
    if (h == target) calls.push_back("shutdown " + std::to_string(how));
    return Winsock::Direct::shutdown(h, how);
  };
  o.table.closesocket = [](TSocket h) WINAPI -> int {
    if (h == target) calls.push_back("closesocket");
    return Winsock::Direct::closesocket(h);
  };
  o.table.setsockopt = [](TSocket h, int level, int name, const char* value, int len) WINAPI -> int {
    if (h == target && name == Winsock::SO_LINGER) {
      auto* l = reinterpret_cast<const Winsock::TLinger*>(value);
      calls.push_back("linger " + std::to_string(l->l_onoff) + " " + std::to_string(l->l_linger));
    }
    return Winsock::Direct::setsockopt(h, level, name, value, len);
  };
  o.Install();
  for (bool abort : {false, true}) {
    SCOPED_TRACE(abort ? "Abort" : "Close");
    TCustomNetSocket s(nullptr);
    ConnectTo(s, sink.Port());
    ASSERT_TRUE(PumpUntil([&] { return s.State() == wsConnected; }));
    // Cleared and targeted only once connected, so options set during the connect are not
    // recorded.
    calls.clear();
    target = s.HSocket();
    if (abort)
      s.Abort();
    else
      s.Close();
    // Close shuts down sending (how 1) before closesocket; Abort sets linger on with timeout 0 and
    // closes without any shutdown.
    const std::vector<std::string> expected =
        abort ? std::vector<std::string>{"linger 0 0", "closesocket"}
              : std::vector<std::string>{"shutdown 1", "closesocket"};
    EXPECT_EQ(calls, expected);
  }
}

TEST(SocketOrdering, ReceiveStrReadsUpTo255BytesWhenTheStackTellsNothingPending)
{
  Sink sink;
  static bool hidePending;
  hidePending = false;
  ScopedOverrides o;
  o.table.ioctlsocket = [](TSocket h, long cmd, Winsock::u_long* arg) WINAPI -> int {
    int rc = Winsock::Direct::ioctlsocket(h, cmd, arg);
    // While hidePending is set, FIONREAD reports nothing pending even though data is waiting.
    if (hidePending && cmd == static_cast<long>(Winsock::FIONREAD)) *arg = 0;
    return rc;
  };
  o.table.WSAAsyncSelect = &ParkedSelect;
  o.Install();
  TCustomNetSocket s(nullptr);
  ConnectTo(s, sink.Port());
  Notify(s, Winsock::FD_CONNECT);
  ASSERT_TRUE(PumpUntil([&] { return sink.peer.State() == wsConnected; }));
  sink.peer.SendStr(std::string(300, 'r'));
  // GetRcvdCount still sees all 300 bytes before the count is hidden.
  ASSERT_TRUE(PumpUntil([&] { return s.GetRcvdCount() == 300; }));
  hidePending = true;
  // With no pending count, ReceiveStr reads at most 255 bytes: 255 of the 300 arrive and 45 stay
  // queued.
  EXPECT_EQ(s.ReceiveStr(), std::string(255, 'r'));
  hidePending = false;
  // With the real count back, the remaining 45 bytes are read in one call.
  EXPECT_EQ(s.ReceiveStr(), std::string(45, 'r'));
}

TEST(SocketOrdering, WaitForCloseReadsWhatIsPendingItself)
{
  Sink sink;
  ScopedOverrides o;
  // Parked notifications mean no FD_READ message arrives, so WaitForClose itself has to read what
  // is pending and offer it to OnDataAvailable.
  o.table.WSAAsyncSelect = &ParkedSelect;  // no notification helps it
  o.Install();
  TCustomNetSocket s(nullptr);
  std::string got;
  s.OnDataAvailable = TDataAvailable::From([&](TObject*, int) {
    char buf[4096];
    int n;
    while ((n = s.Receive(buf, sizeof buf)) > 0) got.append(buf, n);
    // The handler closes s once all 5000 bytes have arrived, which ends the wait.
    if (got.size() == 5000) s.Close();
  });
  ConnectTo(s, sink.Port());
  Notify(s, Winsock::FD_CONNECT);
  ASSERT_TRUE(PumpUntil([&] { return sink.peer.State() == wsConnected; }));
  sink.peer.SendStr(std::string(5000, 'w'));
  // A safety net: the socket is closed after a few seconds should nothing
  // read it, so that the wait ends.
  static TCustomNetSocket* waiting;
  // The timer callback is a captureless function pointer, so it reaches s through this static.
  waiting = &s;
  UINT_PTR timer = SetTimer(nullptr, 0, 5000, [](HWND, UINT, UINT_PTR, DWORD) WINAPI { waiting->Close(); });
  s.WaitForClose();
  // Killed right after the wait so the timer cannot fire on s once the test ends.
  KillTimer(nullptr, timer);
  // A full 5000 bytes shows the wait ended through the reads, not through the timer's close.
  EXPECT_EQ(got.size(), 5000u);
  EXPECT_EQ(s.State(), wsClosed);
}

TEST(SocketOrdering, StreamConnectAppliesItsSocketOptions)
{
  Sink sink;
  static std::vector<std::string> calls;
  ScopedOverrides o;
  // Every handle is recorded, but calls is cleared just before each connect and checked right
  // after it, before any pumping lets the sink accept.
  o.table.setsockopt = [](TSocket h, int level, int name, const char* value, int len) WINAPI -> int {
    const int v = *reinterpret_cast<const int*>(value);
    if (level == Winsock::SOL_SOCKET && name == Winsock::SO_REUSEADDR) calls.push_back("reuseaddr " + std::to_string(v));
    if (level == Winsock::IPPROTO_TCP && name == Winsock::TCP_NODELAY) calls.push_back("nodelay " + std::to_string(v));
    if (level == Winsock::SOL_SOCKET && name == Winsock::SO_KEEPALIVE) calls.push_back("keepalive " + std::to_string(v));
    if (level == Winsock::SOL_SOCKET && name == Winsock::SO_LINGER) {
      auto* l = reinterpret_cast<const Winsock::TLinger*>(value);
      calls.push_back("linger " + std::to_string(l->l_onoff) + " " + std::to_string(l->l_linger));
    }
    return Winsock::Direct::setsockopt(h, level, name, value, len);
  };
  o.Install();
  struct Case {
    TNetSocketOptions options;
    TSocketLingerOnOff linger;
    int lingerTimeout;
    TSocketKeepAliveOnOff keepAlive;
    std::vector<std::string> calls;
  } cases[] = {
      {{}, wsLingerOn, 0, wsKeepAliveOnSystem, {"reuseaddr -1", "linger 1 0", "keepalive 1"}},
      {wsoTcpNoDelay, wsLingerOn, 7, wsKeepAliveOnSystem, {"reuseaddr -1", "nodelay -1", "linger 1 7", "keepalive 1"}},
      {{}, wsLingerOff, 0, wsKeepAliveOff, {"reuseaddr -1", "linger 0 0"}},
      {{}, wsLingerNoSet, 0, wsKeepAliveOnSystem, {"reuseaddr -1", "keepalive 1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.calls));
    TCustomNetSocket s(nullptr);
    SocketRecorder rec(s);
    s.SetComponentOptions(c.options);
    s.SetLingerOnOff(c.linger);
    s.SetLingerTimeout(c.lingerTimeout);
    s.SetKeepAliveOnOff(c.keepAlive);
    calls.clear();
    ConnectTo(s, sink.Port());
    EXPECT_EQ(calls, c.calls);
    ASSERT_TRUE(PumpUntil([&] { return s.State() == wsConnected; }));
    // Asked again while in use, Connect changes nothing.
    const TSocket handle = s.HSocket();
    // A second Connect while connected reports an error and leaves the handle and state unchanged.
    s.Connect();
    EXPECT_TRUE(rec.Has("error"));
    EXPECT_EQ(s.HSocket(), handle);
    EXPECT_EQ(s.State(), wsConnected);
  }
}

TEST(SocketOrdering, ValuesSetAfterAFailedConnectAreResolvedAfresh)
{
  Sink sink;
  static bool failing;
  failing = true;
  ScopedOverrides o;
  // While failing is set every getsockopt fails with WSAENOBUFS, so the first connect resolves its
  // values and then fails.
  o.table.getsockopt = [](TSocket h, int level, int name, char* value, int* len) WINAPI -> int {
    if (failing) {
      Winsock::Direct::WSASetLastError(WSAENOBUFS);
      return Winsock::SOCKET_ERROR;
    }
    return Winsock::Direct::getsockopt(h, level, name, value, len);
  };
  o.Install();
  TCustomNetSocket s(nullptr);
  SocketRecorder rec(s);
  s.SetAddr("127.0.0.2");
  s.SetPort(std::to_string(UnusedPort()));
  s.Connect();  // everything resolved, then the socket fails
  ASSERT_TRUE(rec.Has("error"));
  ASSERT_EQ(s.State(), wsClosed);
  failing = false;
  const int localPort = UnusedPort();
  // New values set after the failure have to be used: the checks below see the sink's address and
  // port and the chosen local port, not anything left from the failed attempt.
  s.SetAddr("127.0.0.1");
  s.SetPort(std::to_string(sink.Port()));
  s.SetLocalPort(std::to_string(localPort));
  s.Connect();
  ASSERT_TRUE(PumpUntil([&] { return s.State() == wsConnected || s.State() == wsClosed; }));
  ASSERT_EQ(s.State(), wsConnected);
  EXPECT_EQ(s.GetPeerAddr(), "127.0.0.1");
  EXPECT_EQ(s.GetPeerPort(), std::to_string(sink.Port()));
  EXPECT_EQ(s.GetXPort(), std::to_string(localPort));
}

namespace {

// A host entry of two addresses and two aliases, written into the lookup
// buffer as the library would.
char kAddr1[4] = {10, 0, 0, 1};
char kAddr2[4] = {10, 0, 0, 2};
char* kAddrs[] = {kAddr1, kAddr2, nullptr};
char kName[] = "host.test";
char kAlias1[] = "alias-one.test";
char kAlias2[] = "alias-two.test";
char* kAliases[] = {kAlias1, kAlias2, nullptr};

// Only the structure is copied into the buffer; its name, alias and address pointers refer to the
// static arrays above, which stay valid after the call. Both lists end with a null entry.
void FillHostEntry(char* buffer)
{
  Winsock::THostEnt e{kName, kAliases, Winsock::AF_INET, 4, kAddrs};
  std::memcpy(buffer, &e, sizeof e);
}

}  // namespace

TEST(SocketOrdering, LookupsTakeEveryAddressAndNameOfTheirOwnReply)
{
  ScopedOverrides o;
  // A stale reply of another request comes first, with an error; then the
  // request's own.
  o.table.WSAAsyncGetHostByName = [](HWND w, UINT m, const char*, char* b, int) WINAPI -> HANDLE {
    FillHostEntry(b);
    // The first reply carries another request's handle and an error and has to be ignored; the
    // second carries the handle returned below and no error.
    PostMessageW(w, m, 0x5151, MAKELPARAM(0, 11001));
    PostMessageW(w, m, 0x4242, 0);
    return reinterpret_cast<HANDLE>(0x4242);
  };
  o.table.WSAAsyncGetHostByAddr = [](HWND w, UINT m, const char*, int, int, char* b, int) WINAPI -> HANDLE {
    FillHostEntry(b);
    PostMessageW(w, m, 0x5151, MAKELPARAM(0, 11001));
    PostMessageW(w, m, 0x4343, 0);
    return reinterpret_cast<HANDLE>(0x4343);
  };
  // The blocking reverse lookup goes through gethostbyaddr, which here fails with last error
  // 11004.
  o.table.gethostbyaddr = [](const char*, int, int) WINAPI -> Winsock::THostEnt* {
    Winsock::Direct::WSASetLastError(11004);
    return nullptr;
  };
  o.Install();
  TCustomNetSocket s(nullptr);
  SocketRecorder rec(s);
  auto list = [&] {
    std::vector<std::string> v;
    for (int i = 0; i < s.DnsResultList().Count(); ++i) v.push_back(s.DnsResultList()[i]);
    return v;
  };

  s.DnsLookup("host.test");
  ASSERT_TRUE(PumpUntil([&] { return !rec.events.empty(); }));
  // Pumping a while longer shows the stale reply adds no second event.
  PumpFor(50);
  EXPECT_EQ(rec.events, std::vector<std::string>{"dns 0"});
  EXPECT_EQ(s.DnsResult(), "10.0.0.1");
  // Every address of the entry is kept, in order, and the first becomes DnsResult.
  EXPECT_EQ(list(), (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));

  rec.events.clear();
  s.ReverseDnsLookup("10.0.0.1");
  ASSERT_TRUE(PumpUntil([&] { return !rec.events.empty(); }));
  PumpFor(50);
  EXPECT_EQ(rec.events, std::vector<std::string>{"dns 0"});
  EXPECT_EQ(s.DnsResult(), "host.test");
  // A reverse lookup lists the host name first, then each alias.
  EXPECT_EQ(list(), (std::vector<std::string>{"host.test", "alias-one.test", "alias-two.test"}));

  // The blocking reverse lookup reports the library's failure.
  rec.events.clear();
  s.ReverseDnsLookupSync("10.0.0.1");
  // The library's error is reported and DnsResult is left empty.
  EXPECT_EQ(rec.events, std::vector<std::string>{"dns 11004"});
  EXPECT_EQ(s.DnsResult(), "");
}

TEST(SocketOrdering, EachRoadAsksForItsOwnNotifications)
{
  Sink sink;
  static std::vector<long> masks;
  static int backlog;
  ScopedOverrides o;
  // Each WSAAsyncSelect call is recorded synchronously within Connect or Listen, so the masks can
  // be checked right after those return.
  o.table.WSAAsyncSelect = [](TSocket s, HWND w, UINT m, long events) WINAPI -> int {
    masks.push_back(events);
    return Winsock::Direct::WSAAsyncSelect(s, w, m, events);
  };
  o.table.listen = [](TSocket s, int n) WINAPI -> int {
    backlog = n;
    return Winsock::Direct::listen(s, n);
  };
  o.Install();
  using namespace Winsock;
  const long connectMask = FD_READ | FD_WRITE | FD_ACCEPT | FD_CONNECT | FD_CLOSE;

  masks.clear();
  TCustomNetSocket stream(nullptr);
  ConnectTo(stream, sink.Port());
  EXPECT_EQ(masks, std::vector<long>{connectMask});

  masks.clear();
  TCustomNetSocket listener(nullptr);
  listener.SetAddr("127.0.0.1");
  listener.SetPort("0");
  listener.SetListenBacklog(9);
  listener.Listen();
  // A listening stream socket asks only for FD_ACCEPT and FD_CLOSE, and its backlog setting
  // reaches listen.
  EXPECT_EQ(masks, std::vector<long>{FD_ACCEPT | FD_CLOSE});
  EXPECT_EQ(backlog, 9);

  masks.clear();
  TCustomNetSocket datagrams(nullptr);
  datagrams.SetProto("udp");
  datagrams.SetAddr("127.0.0.1");
  datagrams.SetPort("0");
  datagrams.Listen();
  // A datagram socket that listens asks for everything except FD_CONNECT.
  EXPECT_EQ(masks, std::vector<long>{FD_READ | FD_WRITE | FD_ACCEPT | FD_CLOSE});
}

TEST(SocketOrdering, DatagramSocketsApplyTheirOptions)
{
  static std::vector<std::string> calls;
  ScopedOverrides o;
  o.table.setsockopt = [](TSocket h, int level, int name, const char* value, int len) WINAPI -> int {
    if (level == Winsock::IPPROTO_IP && name == Winsock::IP_MULTICAST_TTL)
      calls.push_back("ttl " + std::to_string(*reinterpret_cast<const int*>(value)));
    else if (level == Winsock::IPPROTO_IP && name == Winsock::IP_MULTICAST_IF)
      calls.push_back("interface " + NetSocket_inet_ntoa(*reinterpret_cast<const Winsock::TInAddr*>(value)));
    else if (level == Winsock::IPPROTO_IP && name == Winsock::IP_ADD_MEMBERSHIP) {
      auto* r = reinterpret_cast<const Winsock::TIpMreq*>(value);
      calls.push_back("join " + NetSocket_inet_ntoa(r->imr_multiaddr) + " " + NetSocket_inet_ntoa(r->imr_interface));
      // Reports success without asking the stack to join the group.
      return 0;  // the group itself is Wine's business
    } else if (level == Winsock::SOL_SOCKET && name == Winsock::SO_BROADCAST)
      calls.push_back("broadcast " + std::to_string(*reinterpret_cast<const int*>(value)));
    else if (level == Winsock::SOL_SOCKET && name == Winsock::SO_REUSEADDR)
      calls.push_back("reuseaddr " + std::to_string(*reinterpret_cast<const int*>(value)));
    return Winsock::Direct::setsockopt(h, level, name, value, len);
  };
  o.Install();
  struct Case {
    bool listen;
    const char* addr;
    bool multiCast;
    int ttl;
    const char* localAddr;
    bool reuse;
    std::vector<std::string> calls;
  } cases[] = {
      {false, "127.0.0.1", false, 1, "0.0.0.0", false, {}},
      {false, "255.255.255.255", false, 1, "0.0.0.0", false, {"broadcast 1"}},
      {false, "239.255.0.1", true, 1, "0.0.0.0", false, {}},
      {false, "239.255.0.1", true, 4, "127.0.0.1", false, {"ttl 4", "interface 127.0.0.1"}},
      {true, "127.0.0.1", false, 1, "0.0.0.0", true, {"reuseaddr 1"}},
      {true, "127.0.0.1", true, 1, "0.0.0.0", false, {"join 239.255.0.1 127.0.0.1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.calls));
    TCustomNetSocket s(nullptr);
    SocketRecorder rec(s);
    s.SetProto("udp");
    s.SetMultiCast(c.multiCast);
    s.SetMultiCastIpTTL(c.ttl);
    s.SetMultiCastAddrStr("239.255.0.1");
    s.SetLocalAddr(c.localAddr);
    s.SetReuseAddr(c.reuse);
    s.SetAddr(c.addr);
    // A datagram connect sends nothing, so any destination port works; listening asks for a
    // system-chosen port.
    s.SetPort(c.listen ? "0" : "9");
    calls.clear();
    if (c.listen)
      s.Listen();
    else
      s.Connect();
    EXPECT_EQ(calls, c.calls);
    EXPECT_FALSE(rec.Has("error")) << s.LastError();
    // Both connecting and listening leave a datagram socket in wsConnected.
    EXPECT_EQ(s.State(), wsConnected);
    if (!c.listen) {
      // Bound by the connect: the port the system gave.
      EXPECT_NE(s.LocalPort(), "0");
      EXPECT_EQ(s.GetXPort(), s.LocalPort());
    }
  }
}

TEST(SocketOrdering, ReadNotificationWithAnErrorEndsTheProxyNegotiation)
{
  Sink proxy;
  ParkedNotifications parked;
  TNetSocket s(nullptr);
  SocketRecorder rec(s);
  // Records SOCKS errors into the same event list, so their order relative to the connected and
  // closed events can be checked.
  s.OnSocksError = TSocksError::From([&](TObject*, int e, const std::string& msg) {
    rec.events.push_back("sockserror " + std::to_string(e) + " " + msg);
  });
  s.SetSocksServer("127.0.0.1");
  s.SetSocksPort(std::to_string(proxy.Port()));
  s.SetAddr("example.com");
  s.SetPort("80");
  s.Connect();
  Notify(s, Winsock::FD_CONNECT);
  // Phase 1 means the greeting has been sent to the proxy and its reply is awaited.
  ASSERT_EQ(s.SocksPhase(), 1);  // the greeting went out
  // A read notification with an error during negotiation ends it: a SOCKS error comes first, then
  // a connected event and a closed event, both carrying the same code.
  Notify(s, Winsock::FD_READ, WSAECONNRESET);
  const std::string code = std::to_string(WSAECONNRESET);
  EXPECT_EQ(rec.events, (std::vector<std::string>{"sockserror " + code + " data receive error", "connected " + code,
                                                   "closed " + code}));
  EXPECT_EQ(s.State(), wsClosed);
}

TEST(SocketOrdering, CloseNotificationDeliversEverythingEvenWithOneOfferAsked)
{
  Sink sink;
  ParkedNotifications parked;
  TCustomNetSocket s(nullptr);
  // A single offer per read notification, yet the close below still has to deliver all the data.
  s.SetComponentOptions(wsoNoReceiveLoop);
  std::string got;
  size_t atClose = 0;
  // Takes 10 bytes an offer.
  s.OnDataAvailable = TDataAvailable::From([&](TObject*, int) {
    char buf[10];
    int n = s.Receive(buf, sizeof buf);
    if (n > 0) got.append(buf, n);
  });
  s.OnSessionClosed = TSessionClosed::From([&](TObject*, int) { atClose = got.size(); });
  ConnectTo(s, sink.Port());
  Notify(s, Winsock::FD_CONNECT);
  ASSERT_TRUE(PumpUntil([&] { return sink.peer.State() == wsConnected; }));
  sink.peer.SendStr(std::string(100, 'c'));
  // All 100 bytes wait in the stack before the close notification arrives, with no read
  // notification delivered.
  ASSERT_TRUE(PumpUntil([&] { return s.GetRcvdCount() == 100; }));
  Notify(s, Winsock::FD_CLOSE);
  // All 100 bytes, ten offers of 10, were read before OnSessionClosed ran.
  EXPECT_EQ(atClose, 100u);
  EXPECT_EQ(s.State(), wsClosed);
}
