// TCustomNetSocket against real peers on 127.0.0.1: our own listening
// socket, and the Python peers of tests/servers.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "net/NetSocket.h"
#include "platform/Threads.h"
#include "tests/net/SocketTestUtil.h"
#include "tests/support/TestServer.h"

using namespace kestr::test;

namespace {

// Puts the peer script and the port placeholder ahead of the mode arguments, so Peer({"sendclose",
// "5000"}) becomes {"{servers}/sockpeer.py", "{port}", "sendclose", "5000"}.
std::vector<std::string> Peer(std::vector<std::string> args)
{
  args.insert(args.begin(), {"{servers}/sockpeer.py", "{port}"});
  return args;
}

// Byte i is i % 251, so byte 250 is 250 and byte 251 is 0 again. Because 251 divides no power of
// two, a dropped or repeated 4096- or 8192-byte chunk shifts the pattern (4096 % 251 is 80), and
// the comparison with Pattern(size) then fails.
std::string Pattern(size_t size)
{
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>(i % 251);
  return s;
}

// Only starts the connection. A stream socket comes back in wsConnecting, so callers pump the loop
// until wsConnected or a close.
void ConnectTo(TCustomNetSocket& s, int port)
{
  s.SetAddr("127.0.0.1");
  s.SetPort(std::to_string(port));
  s.Connect();
}

// So that the stack soon refuses more.
void SmallSendBuffer(TCustomNetSocket& s)
{
  // Asks the stack for an 8192-byte send buffer on the raw handle, with a TWinsockUse held around
  // the call. A large Send then soon leaves bytes in the socket's own buffer.
  int small = 8192;
  TWinsockUse use;
  Winsock::setsockopt(s.HSocket(), Winsock::SOL_SOCKET, Winsock::SO_SNDBUF, reinterpret_cast<char*>(&small),
                      sizeof small);
}

// A listening socket that accepts every connection into a socket that
// echoes what it receives.
struct EchoServer {
  // Port "0" lets the system choose a free port. Port() reads the chosen one back after Listen.
  TCustomNetSocket listener{nullptr};
  // Owns every accepted socket for the life of the server, so the raw pointer that each echo
  // handler captures stays valid while events arrive.
  std::vector<std::unique_ptr<TCustomNetSocket>> clients;
  // Counts OnSessionClosed on the accepted sockets. Tests wait for it to reach 1 to see that the
  // client's close got through to the server side.
  int closedEvents = 0;

  EchoServer()
  {
    listener.SetAddr("127.0.0.1");
    listener.SetPort("0");
    // Set before Listen, so even the first connection finds a handler.
    listener.OnSessionAvailable = TSessionAvailable::From([this](TObject*, int) {
      // The handlers go on the new socket before Dup hands it the accepted handle, so no event of
      // the new connection arrives without them.
      auto client = std::make_unique<TCustomNetSocket>(nullptr);
      TCustomNetSocket* c = client.get();
      c->OnDataAvailable = TDataAvailable::From([c](TObject*, int) {
        // Reads until Receive returns 0 or less and echoes each piece at once, so one notification
        // can empty the whole receive queue.
        char buf[4096];
        int n;
        while ((n = c->Receive(buf, sizeof buf)) > 0) c->Send(buf, n);
      });
      c->OnSessionClosed = TSessionClosed::From([this](TObject*, int) { ++closedEvents; });
      // Accept on the listener gives the handle of the pending connection, and Dup attaches it to
      // the new socket object.
      c->Dup(listener.Accept());
      clients.push_back(std::move(client));
    });
    listener.Listen();
  }
  // GetXPort is the local port the listener actually got, not the "0" that was asked for.
  int Port() { return std::stoi(listener.GetXPort()); }
};

}  // namespace

TEST(Socket, ListenAcceptEchoAndClose)
{
  // The constructor already called Listen, so the state is wsListening at once.
  EchoServer server;
  EXPECT_EQ(server.listener.State(), wsListening);
  EXPECT_EQ(server.listener.GetXAddr(), "127.0.0.1");

  TCustomNetSocket client(nullptr);
  SocketRecorder rec(client);
  std::vector<TSocketState> states;
  // Records only the new state of each change. The final check expects exactly four entries.
  client.OnChangeState = TChangeState::From([&](TObject*, TSocketState, TSocketState s) { states.push_back(s); });
  ConnectTo(client, server.Port());
  // Connect returns before the handshake ends, and PumpUntil runs the message loop until the
  // socket reaches wsConnected.
  EXPECT_EQ(client.State(), wsConnecting);
  ASSERT_TRUE(PumpUntil([&] { return client.State() == wsConnected; }));
  EXPECT_EQ(client.GetPeerAddr(), "127.0.0.1");
  EXPECT_EQ(client.GetPeerPort(), std::to_string(server.Port()));

  // 300006 bytes, far more than the echo handler's 4096-byte reads, so the echo comes back over
  // many notifications.
  std::string payload = "hello " + Pattern(300000);
  // SendStr reports every byte as taken, even when the stack accepts only part of them and the
  // rest stays buffered.
  EXPECT_EQ(client.SendStr(payload), static_cast<int>(payload.size()));
  ASSERT_TRUE(PumpUntil([&] { return rec.received.size() >= payload.size(); }));
  EXPECT_EQ(rec.received, payload);
  // ReadCount counts the bytes received. Everything was echoed, so it equals the payload size.
  EXPECT_EQ(client.ReadCount(), static_cast<int64_t>(payload.size()));
  EXPECT_TRUE(rec.Has("connected 0"));

  // Close works synchronously: the state, the single closed event and the reset address are all
  // visible as soon as it returns.
  client.Close();
  EXPECT_EQ(client.State(), wsClosed);
  EXPECT_EQ(rec.closedCount, 1);
  EXPECT_EQ(client.Addr(), "");  // a close resets the addressing
  // The server's socket only learns of the close once the loop runs.
  ASSERT_TRUE(PumpUntil([&] { return server.closedEvents == 1; }));
  std::vector<TSocketState> expected{wsOpened, wsConnecting, wsConnected, wsClosed};
  EXPECT_EQ(states, expected);
}

TEST(Socket, SlowReaderDrainsOnWriteReadinessAndDataSentComesFromTheLoop)
{
  // 4 << 20 is 4194304 bytes. The peer's "slowread" mode reads with a 4096-byte receive buffer in
  // 4096-byte chunks, stalling 0.3 between them, so the sender must buffer.
  const int size = 4 << 20;
  TestServer peer(Peer({"slowread", std::to_string(size), "--rcvbuf", "4096", "--chunk", "4096", "--stall", "0.3"}));
  TCustomNetSocket s(nullptr);
  SocketRecorder rec(s);
  // insideSend marks the span of the Send call, so the test can show that OnDataSent is never
  // raised from inside Send itself.
  bool insideSend = false, sentInsideSend = false;
  int sendDataCalls = 0;
  s.OnDataSent = TDataSent::From([&](TObject*, int e) {
    if (insideSend) sentInsideSend = true;
    rec.Add("sent", e);
  });
  // OnSendData reports each piece handed to the stack with a positive count. More than one call
  // shows the buffered bytes left in several pieces.
  s.OnSendData = TSendData::From([&](TObject*, int n) {
    EXPECT_GT(n, 0);
    ++sendDataCalls;
  });
  ConnectTo(s, peer.Port());
  ASSERT_TRUE(PumpUntil([&] { return s.State() == wsConnected; }));
  // Drops the "sent 0" of the first write readiness after connecting, so the later check sees only
  // the one raised when the buffer drains.
  rec.events.clear();
  // A small stack buffer, so that the stack soon refuses more.
  int small = 8192;
  TWinsockUse use;
  Winsock::setsockopt(s.HSocket(), Winsock::SOL_SOCKET, Winsock::SO_SNDBUF, reinterpret_cast<char*>(&small),
                      sizeof small);

  std::string data = Pattern(size);
  insideSend = true;
  // All 4194304 bytes are reported as taken, although the small stack buffer refuses most of them.
  EXPECT_EQ(s.Send(data.data(), size), size);
  insideSend = false;
  EXPECT_FALSE(sentInsideSend);
  EXPECT_GT(s.BufferedByteCount(), 0);  // the stack would block: the rest waits
  EXPECT_FALSE(s.AllSent());

  // The peer writes a line once it has read everything. The larger limit of 60000 leaves room for
  // the stalls.
  ASSERT_TRUE(PumpUntil([&] { return rec.received.find('\n') != std::string::npos; }, 60000));
  EXPECT_TRUE(rec.Has("sent 0"));
  EXPECT_EQ(s.BufferedByteCount(), 0);
  EXPECT_GT(sendDataCalls, 1);
  // "GOT " plus the 7 digits of 4194304 plus a space is exactly 12 characters, so the peer counted
  // every byte.
  EXPECT_EQ(rec.received.substr(0, 12), "GOT " + std::to_string(size) + " ");
}

TEST(Socket, DataSentFiresLaterWhenSendWasTakenWhole)
{
  EchoServer server;
  TCustomNetSocket s(nullptr);
  SocketRecorder rec(s);
  ConnectTo(s, server.Port());
  ASSERT_TRUE(PumpUntil([&] { return s.State() == wsConnected; }));
  // Absorbs the "sent 0" that follows the first write readiness. The result is not checked, since
  // this only clears the way.
  PumpUntil([&] { return rec.Has("sent 0"); }, 500);  // the first write readiness
  rec.events.clear();
  // Four bytes fit the stack at once, so nothing is buffered, yet OnDataSent is still not raised
  // inside SendStr. It comes later, from the loop.
  s.SendStr("ping");
  EXPECT_FALSE(rec.Has("sent 0"));
  EXPECT_EQ(s.BufferedByteCount(), 0);
  ASSERT_TRUE(PumpUntil([&] { return rec.Has("sent 0"); }));
}

TEST(Socket, PeerSendsAndClosesEverythingArrivesBeforeTheClose)
{
  const int size = 200000;
  TestServer peer(Peer({"sendclose", std::to_string(size)}));
  // 0: plain; 1: one offer per notification; 2: the data handler closes
  // once it has everything.
  for (int variant : {0, 1, 2}) {
    TCustomNetSocket s(nullptr);
    SocketRecorder rec(s);
    // wsoNoReceiveLoop is variant 1, with one offer per notification.
    if (variant == 1) s.SetComponentOptions(wsoNoReceiveLoop);
    // Variant 2 replaces the recorder's data handler and closes from inside it once all 200000
    // bytes are in. The peer's own close must then not add a second closed event.
    if (variant == 2)
      s.OnDataAvailable = TDataAvailable::From([&](TObject*, int) {
        char buf[8192];
        int n;
        while ((n = s.Receive(buf, sizeof buf)) > 0) rec.received.append(buf, n);
        if (rec.received.size() == static_cast<size_t>(size)) s.Close();
      });
    // atClose is the number of bytes held when the closed event fires. It proves that all the data
    // was delivered before the close, in every variant.
    size_t atClose = 0;
    // This handler replaces the recorder's, so the closed events are counted through rec.Add and
    // Count("closed"), not closedCount.
    s.OnSessionClosed = TSessionClosed::From([&](TObject*, int e) {
      atClose = rec.received.size();
      rec.Add("closed", e);
    });
    ConnectTo(s, peer.Port());
    ASSERT_TRUE(PumpUntil([&] { return rec.Count("closed") > 0; }));
    // A short extra pump gives any late data or second closed event the chance to appear before
    // the checks.
    PumpFor(50);
    EXPECT_EQ(rec.received, Pattern(size)) << variant;
    EXPECT_EQ(atClose, static_cast<size_t>(size));
    EXPECT_EQ(rec.Count("closed"), 1);
    EXPECT_EQ(s.State(), wsClosed);
  }
}

TEST(Socket, WithoutDataHandlerDataIsDiscarded)
{
  TestServer peer(Peer({"sendclose", "100000"}));
  TCustomNetSocket s(nullptr);
  SocketRecorder rec(s);
  // Without a data handler the bytes are dropped unread: ReadCount stays 0, and the peer's close
  // still ends the session once.
  s.OnDataAvailable = nullptr;
  ConnectTo(s, peer.Port());
  ASSERT_TRUE(PumpUntil([&] { return rec.Count("closed") > 0; }));
  EXPECT_EQ(s.ReadCount(), 0);
  EXPECT_EQ(rec.Count("closed"), 1);
}

TEST(Socket, HandlerThatReadsNothingDoesNotHangTheLoop)
{
  TestServer peer(Peer({"sendclose", "5000"}));
  TCustomNetSocket s(nullptr);
  SocketRecorder rec(s);
  int offers = 0;
  // A handler that never calls Receive.
  s.OnDataAvailable = TDataAvailable::From([&](TObject*, int) { ++offers; });
  ConnectTo(s, peer.Port());
  ASSERT_TRUE(PumpUntil([&] { return offers > 0; }));
  // Fewer than 10 offers shows that the loop stops offering the same unread bytes instead of
  // spinning on them.
  PumpFor(200);  // returns: the loop gave up on the unread bytes
  EXPECT_LT(offers, 10);
}

TEST(Socket, ResetPeerEndsTheSessionOnceWhateverReportsIt)
{
  // The destructor sets the flag, so mode 2 can see that Release really freed the object.
  struct TrackedSocket : TCustomNetSocket {
    bool* destroyed;
    explicit TrackedSocket(bool* flag) : TCustomNetSocket(nullptr), destroyed(flag) {}
    ~TrackedSocket() override { *destroyed = true; }
  };
  // 0: nothing more; 1: the handler closes; 2: the handler releases.
  for (int mode = 0; mode < 3; ++mode) {
    TestServer peer(Peer({"reset", "--after", "100000"}));
    bool destroyed = false;
    // Allocated on the heap because modes 0 and 1 end with Free and mode 2 with Release. Neither
    // may happen to a stack object.
    auto* s = new TrackedSocket(&destroyed);
    SocketRecorder rec(*s);
    std::string chunk = Pattern(65536);
    // Keeps sending so that both a failing send and FD_CLOSE see the reset.
    s->OnDataSent = TDataSent::From([&](TObject*, int) {
      // Resends a 65536-byte chunk on each OnDataSent while connected.
      if (s->State() == wsConnected) s->SendStr(chunk);
    });
    s->OnSessionClosed = TSessionClosed::From([&](TObject*, int e) {
      ++rec.closedCount;
      rec.Add("closed", e);
      // Closing or releasing from inside the closed handler must not raise a second closed event.
      if (mode == 1) s->Close();
      if (mode == 2) s->Release();
    });
    ConnectTo(*s, peer.Port());
    // The peer resets after 100000 bytes. 20000 allows for the time the reset takes to reach both
    // the send and the close notification.
    ASSERT_TRUE(PumpUntil([&] { return rec.closedCount > 0; }, 20000)) << mode;
    PumpFor(100);
    EXPECT_EQ(rec.closedCount, 1) << mode;
    // In mode 2 the object is gone after the loop has run, so the pointer must not be touched
    // again. Hence the continue before State and Free.
    if (mode == 2) {
      EXPECT_TRUE(destroyed);  // freed from the message loop
      continue;
    }
    EXPECT_EQ(s->State(), wsClosed);
    s->Free();
  }
}

TEST(Socket, RefusedConnection)
{
  TCustomNetSocket s(nullptr);
  SocketRecorder rec(s);
  // UnusedPort gives a loopback port with no listener, so the connection is refused.
  ConnectTo(s, UnusedPort());
  ASSERT_TRUE(PumpUntil([&] { return rec.closedCount > 0; }));
  // The refusal reaches OnSessionConnected first, with its error code, and only then the one
  // closed event.
  EXPECT_EQ(rec.events.front(), "connected 10061");
  EXPECT_EQ(rec.closedCount, 1);
  EXPECT_EQ(s.State(), wsClosed);
}

TEST(Socket, ConnectFailingBeforeTheSocketOpensGivesTheHandleBack)
{
  // The handles made and closed, and the option whose reading fails.
  static std::vector<TSocket> made, closed;
  static int failing;
  EchoServer server;
  ScopedOverrides o;
  // Records every handle the socket makes, so the test can tell whether each one is closed again.
  o.table.socket = [](int af, int type, int protocol) WINAPI {
    TSocket h = Winsock::Direct::socket(af, type, protocol);
    made.push_back(h);
    return h;
  };
  // Logs only the closes of handles made here, then really closes them.
  o.table.closesocket = [](TSocket h) WINAPI {
    if (std::find(made.begin(), made.end(), h) != made.end()) closed.push_back(h);
    return Winsock::Direct::closesocket(h);
  };
  // Fails getsockopt for the one option named by failing, with WSAENOBUFS. Every other read passes
  // through.
  o.table.getsockopt = [](TSocket h, int level, int name, char* value, int* len) WINAPI {
    if (name == failing) {
      Winsock::Direct::WSASetLastError(WSAENOBUFS);
      return Winsock::SOCKET_ERROR;
    }
    return Winsock::Direct::getsockopt(h, level, name, value, len);
  };
  o.Install();
  for (int option : {Winsock::SO_SNDBUF, Winsock::SO_RCVBUF}) {
    SCOPED_TRACE(option);
    made.clear();
    closed.clear();
    failing = option;
    TCustomNetSocket s(nullptr);
    SocketRecorder rec(s);
    ConnectTo(s, server.Port());
    // The failure comes during Connect itself: the error event, the WSAENOBUFS code, one handle
    // made and that handle already closed, and the state wsClosed.
    EXPECT_TRUE(rec.Has("error"));
    EXPECT_EQ(s.LastError(), WSAENOBUFS);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(closed, made) << "the handle made is closed at once";
    EXPECT_EQ(s.State(), wsClosed);

    // The socket is whole again: the next Connect works.
    failing = 0;
    ConnectTo(s, server.Port());
    ASSERT_TRUE(PumpUntil([&] { return rec.Has("connected 0"); }));
    s.Close();
    // made now holds both handles, and Close has closed the second, so the two lists match again.
    EXPECT_EQ(closed, made);
  }
}

TEST(Socket, StreamSocketAsksForItsLargeReceiveBufferBeforeConnecting)
{
  // The calls made, in order: "rcvbuf N" for each receive buffer asked, then
  // "connect".
  static std::vector<std::string> calls;
  static bool refuse;
  EchoServer server;
  ScopedOverrides o;
  // Logs each SO_RCVBUF request with its size. When refuse is set, it fails with WSAENOBUFS
  // instead of passing the call on.
  o.table.setsockopt = [](TSocket h, int level, int name, const char* value, int len) WINAPI {
    if (level == Winsock::SOL_SOCKET && name == Winsock::SO_RCVBUF) {
      calls.push_back("rcvbuf " + std::to_string(*reinterpret_cast<const int*>(value)));
      if (refuse) {
        Winsock::Direct::WSASetLastError(WSAENOBUFS);
        return Winsock::SOCKET_ERROR;
      }
    }
    return Winsock::Direct::setsockopt(h, level, name, value, len);
  };
  // Logs each connect, so the order of the two calls can be checked.
  o.table.connect = [](TSocket h, const Winsock::TSockAddr* name, int len) WINAPI {
    calls.push_back("connect");
    return Winsock::Direct::connect(h, name, len);
  };
  o.Install();
  for (bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "the system refuses the size" : "the system takes the size");
    calls.clear();
    refuse = refused;
    TCustomNetSocket s(nullptr);
    SocketRecorder rec(s);
    ConnectTo(s, server.Port());
    // In both cases there is exactly one request, for kStreamReceiveBufferSize, made before
    // connect. A refusal is not retried.
    const std::vector<std::string> expected{"rcvbuf " + std::to_string(kStreamReceiveBufferSize), "connect"};
    EXPECT_EQ(calls, expected);
    // A refusal only leaves the system's own size: the connection goes on.
    ASSERT_TRUE(PumpUntil([&] { return rec.Has("connected 0"); }));
    EXPECT_FALSE(rec.Has("error"));
    s.SendStr("echo me");
    // The echo proves that the connection works with whatever receive buffer the system kept.
    ASSERT_TRUE(PumpUntil([&] { return rec.received == "echo me"; }));
    s.Close();
  }
}

TEST(Socket, SendWhenNotConnected)
{
  EchoServer server;
  TCustomNetSocket s(nullptr);
  ConnectTo(s, server.Port());
  // Still connecting, so Send must refuse.
  ASSERT_EQ(s.State(), wsConnecting);
  try {
    // Without an OnError handler the refusal comes as an ESocketException, whose text carries the
    // code and "Send".
    s.SendStr("early");
    FAIL();
  } catch (const ESocketException& e) {
    EXPECT_EQ(std::string(e.what()), "Socket is not connected (#10057 in Send)");
  }
  TCustomNetSocket t(nullptr);
  SocketRecorder rec(t);  // with OnError: no exception, -1
  int changes = 0;
  t.OnChangeState = TChangeState::From([&](TObject*, TSocketState, TSocketState) { ++changes; });
  // With the recorder's OnError installed there is no exception: SendStr returns -1, the error
  // event fires and LastError is 10057.
  EXPECT_EQ(t.SendStr("x"), -1);
  EXPECT_TRUE(rec.Has("error"));
  EXPECT_EQ(t.LastError(), 10057);
  EXPECT_EQ(changes, 0);  // closed it was, closed it stays: no change to tell
}

TEST(Socket, DestroyingAConnectedSocketClosesItsConnection)
{
  EchoServer server;
  auto* s = new TCustomNetSocket(nullptr);
  ConnectTo(*s, server.Port());
  ASSERT_TRUE(PumpUntil([&] { return s->State() == wsConnected; }));
  // Waits until the server holds an accepted socket, whose closed event then proves that Free
  // ended the connection.
  ASSERT_TRUE(PumpUntil([&] { return !server.clients.empty(); }));
  s->Free();
  ASSERT_TRUE(PumpUntil([&] { return server.closedEvents == 1; }));
}

namespace {

// A client that reads nothing yet, and the server's socket of its
// connection, whose sends the stack soon refuses.
struct StalledReader {
  // Declared first, so the listener exists before the client connects to it.
  EchoServer server;
  TCustomNetSocket client{nullptr};
  // Stays null when the setup times out. Tests check this with ASSERT_NE before using it.
  TCustomNetSocket* accepted = nullptr;
  std::string received;

  StalledReader()
  {
    // Keeps the system's own small receive buffer, so the unread bytes soon fill the stack on both
    // ends.
    client.SetReceiveBufferRequest(0);  // the system's small one
    // Pausing on connect stops the client from reading, so the server's sends back up.
    client.OnSessionConnected = TSessionConnected::From([this](TObject*, int) { client.Pause(); });
    client.OnDataAvailable = TDataAvailable::From([this](TObject*, int) {
      char buf[8192];
      // Once resumed, reads until Receive returns 0 or less, appending everything to received.
      for (int n; (n = client.Receive(buf, sizeof buf)) > 0;) received.append(buf, n);
    });
    ConnectTo(client, server.Port());
    // Waits for both the pause and the accept.
    EXPECT_TRUE(PumpUntil([&] { return client.Paused() && !server.clients.empty(); }));
    if (server.clients.empty()) return;
    // The only connection accepted so far.
    accepted = server.clients.back().get();
    // Shrinks the accepted socket's send buffer, so its sends are refused quickly.
    SmallSendBuffer(*accepted);
  }
};

}  // namespace

TEST(Socket, AcceptedSocketSendsWhatTheStackRefusedOnceTheReaderCatchesUp)
{
  StalledReader r;
  ASSERT_NE(r.accepted, nullptr);
  int sent = 0;
  r.accepted->OnDataSent = TDataSent::From([&](TObject*, int) { ++sent; });
  // 4 << 20 is 4194304 bytes, far more than the paused client's buffers can hold.
  const std::string data = Pattern(4 << 20);
  r.accepted->SendStr(data);
  ASSERT_GT(r.accepted->BufferedByteCount(), 0);  // the client reads nothing yet
  // Resuming lets the client read. Write readiness then lets the accepted socket send what it
  // buffered.
  r.client.Resume();
  ASSERT_TRUE(PumpUntil([&] { return r.received.size() == data.size(); }, 30000));
  EXPECT_EQ(r.received, data);
  EXPECT_GT(sent, 0);
}

TEST(Socket, AbortDropsWhatIsQueued)
{
  StalledReader r;
  ASSERT_NE(r.accepted, nullptr);
  r.accepted->SendStr(Pattern(4 << 20));
  ASSERT_GT(r.accepted->BufferedByteCount(), 0);
  // Abort discards the buffered bytes and closes at once, without waiting for them to go out.
  r.accepted->Abort();
  EXPECT_EQ(r.accepted->BufferedByteCount(), 0);
  EXPECT_EQ(r.accepted->State(), wsClosed);
}

TEST(Socket, DelayedCloseHappensFromTheMessageLoop)
{
  EchoServer server;
  TCustomNetSocket s(nullptr);
  SocketRecorder rec(s);
  ConnectTo(s, server.Port());
  ASSERT_TRUE(PumpUntil([&] { return s.State() == wsConnected; }));
  // CloseDelayed only schedules the close: the state is still wsConnected until the loop runs.
  s.CloseDelayed();
  EXPECT_EQ(s.State(), wsConnected);
  ASSERT_TRUE(PumpUntil([&] { return s.State() == wsClosed; }));
  EXPECT_EQ(rec.closedCount, 1);
  ASSERT_TRUE(PumpUntil([&] { return server.closedEvents == 1; }));
}

TEST(Socket, AddressingRules)
{
  TCustomNetSocket s(nullptr);
  auto message = [&](const std::function<void()>& f) -> std::string {
    try {
      f();
    } catch (const ESocketException& e) {
      return e.what();
    }
    return "";
  };
  // Neither address nor port is set. The port is the one reported missing.
  EXPECT_EQ(message([&] { s.Connect(); }), "Connect: No Port Specified");
  s.SetAddr("127.0.0.1");
  // A blank address is trimmed to nothing and counts as unassigned.
  s.SetAddr(" ");  // unassigned again
  // Spaces are trimmed from the port, but its range is only checked on Connect.
  s.SetPort(" 99999 ");
  EXPECT_EQ(s.Port(), "99999");
  EXPECT_EQ(message([&] { s.Connect(); }), "Connect: No IP Address Specified");
  s.SetAddr("127.0.0.1");
  // 99999 is above the largest TCP port, 65535, so resolving it fails.
  EXPECT_EQ(message([&] { s.Connect(); }), "connect: Winsock Resolve Port: Invalid Port.");
  s.SetPort("0");
  // Port 0 is refused the same way for a connect.
  EXPECT_EQ(message([&] { s.Connect(); }), "connect: Winsock Resolve Port: Invalid Port.");
  EXPECT_EQ(s.State(), wsClosed);

  EchoServer server;
  // A stream connect with no local address or port binds nothing.
  static int binds;
  // Reset because the static keeps its value across runs of the test.
  binds = 0;
  ScopedOverrides o;
  o.table.bind = [](TSocket h, const Winsock::TSockAddr* a, int l) WINAPI {
    ++binds;
    return Winsock::Direct::bind(h, a, l);
  };
  o.Install();
  s.SetPort(std::to_string(server.Port()));
  s.Connect();
  EXPECT_EQ(binds, 0);
  // Neither end has a name to tell before the connection is made.
  ASSERT_EQ(s.State(), wsConnecting);
  // While connecting, both the peer and the local name queries return the text "error".
  EXPECT_EQ(s.GetPeerAddr(), "error");
  EXPECT_EQ(s.GetPeerPort(), "error");
  EXPECT_EQ(s.GetXAddr(), "error");
  EXPECT_EQ(s.GetXPort(), "error");
  EXPECT_EQ(message([&] { s.SetAddr("10.0.0.1"); }), "Cannot change Addr if not closed");
  EXPECT_EQ(message([&] { s.SetProto("udp"); }), "Cannot change Proto if not closed");
  EXPECT_EQ(message([&] { s.SetPort("1"); }), "Cannot change Port if not closed");
  EXPECT_EQ(message([&] { s.SetLocalAddr("127.0.0.1"); }), "Cannot change LocalAddr if not closed");
  EXPECT_EQ(message([&] { s.SetLocalPort("1"); }), "Cannot change LocalPort if not closed");
  // The Connect, Dup and Accept failures below are each reported as their own exception text.
  EXPECT_EQ(message([&] { s.Connect(); }), "Connect: Socket already in use");
  EXPECT_EQ(message([&] { s.Dup(INVALID_SOCKET_HANDLE); }), "Invalid argument (#10022 in Dup)");
  EXPECT_EQ(message([&] { s.Accept(); }), "Invalid argument (#10022 in not a listening socket)");
  s.Close();

  // A local port makes it bind first.
  s.SetAddr("127.0.0.1");
  s.SetPort(std::to_string(server.Port()));
  // With a local address given, Connect binds once before connecting, and the system picks a
  // nonzero local port.
  s.SetLocalAddr("127.0.0.1");
  s.Connect();
  EXPECT_EQ(binds, 1);
  EXPECT_NE(s.LocalPort(), "0");
}

TEST(Socket, DatagramsBothWays)
{
  TCustomNetSocket server(nullptr);
  server.SetProto("UDP");
  server.SetAddr("127.0.0.1");
  server.SetPort("0");
  // For UDP, Listen binds and goes straight to wsConnected. There is no listening state.
  server.Listen();
  ASSERT_EQ(server.State(), wsConnected);
  EXPECT_EQ(server.SocketType(), Winsock::SOCK_DGRAM);
  std::string got;
  server.OnDataAvailable = TDataAvailable::From([&](TObject*, int) {
    char buf[512];
    Winsock::TSockAddrIn from{};
    int fromLen = sizeof from;
    // ReceiveFrom also fills in the sender's address, which is not needed here.
    int n = server.ReceiveFrom(buf, sizeof buf, from, fromLen);
    if (n > 0) got.assign(buf, n);
  });

  TCustomNetSocket client(nullptr);
  SocketRecorder rec(client);
  client.SetProto("udp");
  // Reads the port the system gave the UDP server.
  ConnectTo(client, std::stoi(server.GetXPort()));
  // A datagram connect has no handshake: the state and the connected event both come during
  // Connect.
  EXPECT_EQ(client.State(), wsConnected);  // at once, for a datagram socket
  EXPECT_TRUE(rec.Has("connected 0"));
  client.SendStr("datagram");
  ASSERT_TRUE(PumpUntil([&] { return !got.empty(); }));
  EXPECT_EQ(got, "datagram");
}

TEST(Socket, RawAndMulticastOptionsAsFarAsWineAllows)
{
  // A raw socket needs a privilege the test may lack. Whether this process
  // has it is asked of Winsock directly: with it the socket listens,
  // without it the socket reports the very refusal through the error path.
  int refusal = 0;
  {
    TWinsockUse use;
    // Probes directly through Winsock. refusal is 0 when the raw socket can be made and holds the
    // error code when it cannot.
    const Winsock::TSocket probe = Winsock::socket(Winsock::AF_INET, Winsock::SOCK_RAW, 1 /* ICMP */);
    if (probe == Winsock::INVALID_SOCKET)
      refusal = Winsock::WSAGetLastError();
    else
      Winsock::closesocket(probe);
  }
  TCustomNetSocket raw(nullptr);
  SocketRecorder rawRec(raw);
  raw.SetProto("raw_icmp");
  raw.SetAddr("127.0.0.1");
  raw.SetPort("0");
  raw.Listen();
  // The error event fires exactly when the probe was refused, and LastError then matches the
  // probe's code. Otherwise it is 0.
  EXPECT_EQ(rawRec.Has("error"), refusal != 0);
  EXPECT_EQ(raw.LastError(), refusal);
  if (!refusal) {
    EXPECT_EQ(raw.State(), wsConnected);
    EXPECT_EQ(raw.SocketType(), Winsock::SOCK_RAW);
    EXPECT_EQ(raw.Protocol(), 1);
  }

  // A multicast sender sets its options on Connect (nothing is sent).
  TCustomNetSocket mc(nullptr);
  SocketRecorder mcRec(mc);
  mc.SetProto("udp");
  // A multicast TTL of 2 and a local address on loopback. Connect applies the options.
  mc.SetMultiCast(true);
  mc.SetMultiCastIpTTL(2);
  mc.SetLocalAddr("127.0.0.1");
  mc.SetAddr("239.255.0.1");
  mc.SetPort("9");
  mc.Connect();
  EXPECT_FALSE(mcRec.Has("error")) << mc.LastError();
  EXPECT_EQ(mc.State(), wsConnected);
  // The local address reported is the one set through SetLocalAddr.
  EXPECT_EQ(mc.GetXAddr(), "127.0.0.1");
}
