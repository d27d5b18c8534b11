// The synchronous wait: until a flag, a time limit (across the tick
// count's wrap), WM_QUIT; in a worker thread through a SOCKS proxy.
#include <gtest/gtest.h>

#include "net/SyncNetSocket.h"
#include "platform/Application.h"
#include "platform/Threads.h"
#include "platform/TypInfo.h"
#include "tests/net/EchoServer.h"
#include "tests/net/SocketTestUtil.h"
#include "tests/support/TestServer.h"

using namespace kestr::test;

namespace {

// A tick count that moves by `step` on every read and wakes the wait at
// once, so that a time limit passes without real waiting.
struct FakeTicks {
  // Static, since the tick source is a plain function pointer to Read, which cannot capture state;
  // the constructor resets these fields for each use.
  static inline DWORD base = 0;
  static inline DWORD step = 0;
  static inline int calls = 0;
  static inline bool* flag = nullptr;
  static inline int flagAfter = 0;

  // Each reading counts itself and posts WM_NULL to this thread, so a wait for messages returns at
  // once and reads the ticks again. Reading n returns base + n * step.
  static DWORD Read()
  {
    ++calls;
    PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
    // The flag is set during the reading numbered flagAfter, so the wait sees it before any
    // further reading.
    if (flag && calls >= flagAfter) *flag = true;
    return base + static_cast<DWORD>(calls) * step;
  }
  FakeTicks(DWORD from, DWORD by, bool* setFlag = nullptr, int after = 0)
  {
    base = from;
    step = by;
    calls = 0;
    flag = setFlag;
    flagAfter = after;
    // Stays installed until the destructor puts back the real source by passing nullptr.
    SetNetSocketTickSource(&Read);
  }
  ~FakeTicks() { SetNetSocketTickSource(nullptr); }
};

}  // namespace

TEST(SyncSocket, WaitsUntilAHandlerSetsTheFlag)
{
  EchoServer echo;
  TNetSocket s(nullptr);
  SocketRecorder rec(s);
  bool connected = false;
  s.OnSessionConnected = TSessionConnected::From([&](TObject*, int e) { connected = e == 0; });
  s.SetAddr("127.0.0.1");
  s.SetPort(std::to_string(echo.Port()));
  connected = true;  // Synchronize clears it first
  // Synchronize runs the procedure, here the connect, and then waits until the handler sets the
  // flag; 0 means the wait ended by the flag.
  EXPECT_EQ(s.Synchronize(TNetSocketSyncNextProc::From([&] { s.Connect(); }), connected), 0);
  EXPECT_TRUE(connected);
  EXPECT_EQ(s.State(), wsConnected);

  bool echoed = false;
  s.OnDataAvailable = TDataAvailable::From([&](TObject*, int) {
    rec.received += s.ReceiveStr();
    // The echo may arrive in pieces, so the flag waits until the whole text is back.
    echoed = rec.received == "sync";
  });
  s.SendStr("sync");
  EXPECT_EQ(s.WaitUntilReady(echoed), 0);
  EXPECT_EQ(rec.received, "sync");
}

TEST(SyncSocket, TimeLimitAcrossTheTickCountWrap)
{
  TNetSocket s(nullptr);
  bool done = false;
  s.SetTimeout(1000);
  {
    // Starts 256 ms before the wrap: the limit falls after it.
    FakeTicks ticks(0xFFFFFF00, 50);
    // The limit ends at 0xFFFFFF00 + 1000, which wraps to 744. The first reading, 0xFFFFFF32, is
    // already above 744, so a plain comparison would end the wait at once. The lower bound below
    // catches that.
    EXPECT_EQ(s.WaitUntilReady(done), NETSOCKET_WAIT_FAILED);
    // With a step of 50, at least 20 readings must pass before the limit; the upper bound allows
    // two more.
    EXPECT_GE(FakeTicks::calls * 50, 1000);
    EXPECT_LE(FakeTicks::calls * 50, 1100);
  }
  // Without a limit only the flag ends the wait, however much time passes.
  s.SetTimeout(0);
  // Each reading adds 100,000,000 ms, so 30 readings wrap the counter, and no step stays within
  // any limit.
  FakeTicks ticks(0xFFFFFF00, 100000000, &done, 30);
  EXPECT_EQ(s.WaitUntilReady(done), 0);
  // Exactly 30: the wait ends on the reading that sets the flag.
  EXPECT_EQ(FakeTicks::calls, 30);
}

TEST(SyncSocket, QuitMessageEndsTheWait)
{
  TNetSocket s(nullptr);
  // The socket pumps its own messages here rather than the application's. A WM_QUIT posted to this
  // thread then marks the socket as terminated.
  s.SetMultiThreaded(true);
  bool done = false;
  PostQuitMessage(0);
  EXPECT_EQ(s.WaitUntilReady(done), NETSOCKET_WAIT_FAILED);
  EXPECT_TRUE(s.Terminated());
  // A second wait fails as well, so the terminated state outlasts the first wait.
  EXPECT_EQ(s.WaitUntilReady(done), NETSOCKET_WAIT_FAILED);
}

TEST(SyncSocket, EndOfTheApplicationEndsTheWaitOnTheMainThread)
{
  TNetSocket s(nullptr);  // pumps through the application
  bool done = false;
  PostQuitMessage(0);
  // Were the end not seen, the flag would end the wait after 50 readings.
  FakeTicks ticks(0, 1, &done, 50);
  EXPECT_EQ(s.WaitUntilReady(done), NETSOCKET_WAIT_FAILED);
  EXPECT_TRUE(Application->Terminated());
  // On this path, the quit marks the application and not the socket.
  EXPECT_FALSE(s.Terminated());
}

namespace {

// A worker that talks through a SOCKS 5 proxy (the scripted peer echoes)
// with its own socket, waiting synchronously at each step.
class ProxyWorker : public TThread {
public:
  int proxyPort = 0;
  // Both results start at -1, so a run that never reaches a wait is not read as success.
  int connectResult = -1;
  int echoResult = -1;
  std::string echoed;
  // Read by the test after the join, to show that the socket's thread is not the test's.
  DWORD socketThread = 0;

protected:
  void Execute() override
  {
    TNetSocket s(nullptr);
    s.SetMultiThreaded(true);
    // A proxy that never answers ends the wait after 10 s instead of hanging the test.
    s.SetTimeout(10000);
    socketThread = s.ThreadID();
    bool done = false;
    // Any connect result sets the flag; whether the connect succeeded comes from Synchronize's
    // return.
    s.OnSessionConnected = TSessionConnected::From([&](TObject*, int) { done = true; });
    s.SetSocksServer("127.0.0.1");
    s.SetSocksPort(std::to_string(proxyPort));
    s.SetAddr("example.com");
    s.SetPort("80");
    connectResult = s.Synchronize(TNetSocketSyncNextProc::From([&] { s.Connect(); }), done);
    // The flag is reused, so it is cleared before the echo wait.
    done = false;
    s.OnDataAvailable = TDataAvailable::From([&](TObject*, int) {
      echoed += s.ReceiveStr();
      done = echoed.size() >= 5;
    });
    s.SendStr("hello");
    echoResult = s.WaitUntilReady(done);
  }
};

}  // namespace

TEST(SyncSocket, WorkerThreadWaitsThroughAProxy)
{
  TestServer peer({"{servers}/sockspeer.py", "{port}"});
  ProxyWorker worker;
  worker.proxyPort = peer.Port();
  worker.Start();
  // The join makes the worker's fields safe to read below.
  worker.WaitFor();
  EXPECT_EQ(worker.connectResult, 0);
  EXPECT_EQ(worker.echoResult, 0);
  EXPECT_EQ(worker.echoed, "hello");
  EXPECT_NE(worker.socketThread, GetCurrentThreadId());
}

TEST(SyncSocket, NetSocketPublishesThePropertiesOfTheWholeChain)
{
  TNetSocket s(nullptr);
  SetPropText(&s, L"SocksAuthentication", L"socksAuthenticateUsercode");
  SetPropText(&s, L"SocksLevel", L"4a");
  SetPropText(&s, L"LineMode", L"True");
  SetPropText(&s, L"LineLimit", L"100");
  // Text is normalised on the way in: "4a" reads back as "4A" and the blanks around the port are
  // trimmed.
  SetPropText(&s, L"Port", L" 8080 ");
  EXPECT_EQ(s.SocksAuthentication(), socksAuthenticateUsercode);
  EXPECT_EQ(GetPropText(&s, L"SocksLevel"), L"4A");
  EXPECT_TRUE(s.LineMode());
  EXPECT_EQ(s.LineLimit(), 100);
  EXPECT_EQ(GetPropText(&s, L"Port"), L"8080");
  for (const wchar_t* event : {L"OnDataAvailable", L"OnDataSent", L"OnSendData", L"OnSessionClosed",
                               L"OnSessionAvailable", L"OnSessionConnected", L"OnChangeState", L"OnDnsLookupDone",
                               L"OnError", L"OnBgException", L"OnSocksConnected", L"OnSocksError",
                               L"OnSocksAuthState", L"OnLineLimitExceeded"})
    EXPECT_NE(GetPropInfo(&s, event), nullptr) << event;

  // Each published value reaches its own field: distinct values set by name
  // come back from the object itself.
  TNetSocket t(nullptr);
  // All the values differ, so a name wired to the wrong field shows up as a mismatch below.
  const std::pair<const wchar_t*, const wchar_t*> values[] = {
      {L"Addr", L"10.1.1.1"},   {L"Port", L"1001"},          {L"Proto", L"udp"},
      {L"LocalAddr", L"10.2.2.2"}, {L"LocalPort", L"1002"},  {L"MultiThreaded", L"True"},
      {L"MultiCast", L"True"},  {L"MultiCastAddrStr", L"239.1.1.1"}, {L"MultiCastIpTTL", L"3"},
      {L"ReuseAddr", L"True"},  {L"FlushTimeout", L"4"},     {L"ListenBacklog", L"6"},
      {L"LingerTimeout", L"7"}, {L"KeepAliveTime", L"8000"}, {L"KeepAliveInterval", L"900"},
      {L"BufSize", L"1000"},    {L"SocksServer", L"10.3.3.3"}, {L"SocksLevel", L"4"},
      {L"SocksPort", L"1003"},  {L"SocksUsercode", L"user"}, {L"SocksPassword", L"secret"},
      {L"LineMode", L"True"},   {L"LineLimit", L"11"},       {L"LineEnd", L"|"},
      {L"LineEcho", L"True"},   {L"LineEdit", L"True"},
  };
  for (const auto& [name, text] : values) SetPropText(&t, name, text);
  EXPECT_EQ(t.Addr(), "10.1.1.1");
  EXPECT_EQ(t.Port(), "1001");
  EXPECT_EQ(t.Proto(), "udp");
  EXPECT_EQ(t.LocalAddr(), "10.2.2.2");
  EXPECT_EQ(t.LocalPort(), "1002");
  EXPECT_TRUE(t.MultiThreaded());
  EXPECT_TRUE(t.MultiCast());
  EXPECT_EQ(t.MultiCastAddrStr(), "239.1.1.1");
  EXPECT_EQ(t.MultiCastIpTTL(), 3);
  EXPECT_TRUE(t.ReuseAddr());
  EXPECT_EQ(t.FlushTimeout(), 4);
  EXPECT_EQ(t.ListenBacklog(), 6);
  EXPECT_EQ(t.LingerTimeout(), 7);
  EXPECT_EQ(t.KeepAliveTime(), 8000);
  EXPECT_EQ(t.KeepAliveInterval(), 900);
  EXPECT_EQ(t.BufSize(), 1000);
  EXPECT_EQ(t.SocksServer(), "10.3.3.3");
  EXPECT_EQ(t.SocksLevel(), "4");
  EXPECT_EQ(t.SocksPort(), "1003");
  EXPECT_EQ(t.SocksUsercode(), "user");
  EXPECT_EQ(t.SocksPassword(), "secret");
  EXPECT_TRUE(t.LineMode());
  EXPECT_EQ(t.LineLimit(), 11);
  EXPECT_EQ(t.LineEnd(), "|");
  EXPECT_TRUE(t.LineEcho());
  EXPECT_TRUE(t.LineEdit());
}
