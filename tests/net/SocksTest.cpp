// Connections through SOCKS 4, 4A and 5: the scripted peer of
// tests/servers (exact request bytes, split replies, data behind the reply,
// every failure) and the real proxies microsocks and Dante.
#include <gtest/gtest.h>

#include "net/SyncNetSocket.h"
#include "tests/net/EchoServer.h"
#include "tests/net/SocketTestUtil.h"
#include "tests/support/TestServer.h"

using namespace kestr::test;

namespace {

// Like the socket tests' Peer, but with the script sockspeer.py and an empty default, so Peer()
// starts the peer with its plain behaviour.
std::vector<std::string> Peer(std::vector<std::string> args = {})
{
  args.insert(args.begin(), {"{servers}/sockspeer.py", "{port}"});
  return args;
}

// Two lowercase hex digits per byte, so "bob" becomes "626f62", matching how the peer logs its
// requests.
std::string Hex(const std::string& bytes)
{
  std::string s;
  for (unsigned char c : bytes) s += Format("%02x", c);
  return s;
}

// The request lines the peer logged.
std::vector<std::string> Requests(const TestServer& peer)
{
  // Splits on '\n'. Text after the last newline is left out, so a line still being written is not
  // counted.
  std::vector<std::string> lines;
  std::string text = peer.ReadFile("requests.log");
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  return lines;
}

// Adds the SOCKS events to a recorder: "socksconnected 0", "sockserror
// <code> <text>", "auth start|success|failure|notrequired".
void RecordSocks(TNetSocket& s, SocketRecorder& rec)
{
  // Captures the recorder by reference, so the recorder must outlive the socket's events.
  s.OnSocksConnected = TSocksConnected::From([&rec](TObject*, int e) { rec.Add("socksconnected", e); });
  s.OnSocksError = TSocksError::From([&rec](TObject*, int e, const std::string& msg) {
    rec.events.push_back("sockserror " + std::to_string(e) + " " + msg);
  });
  s.OnSocksAuthState = TSocksAuthStateEvent::From([&rec](TObject*, TSocksAuthState a) {
    // Indexed by the TSocksAuthState value, in the order start, success, failure, notrequired.
    static const char* const names[] = {"start", "success", "failure", "notrequired"};
    rec.events.push_back(std::string("auth ") + names[a]);
  });
}

void ConnectVia(TNetSocket& s, int proxyPort, const std::string& level, const std::string& addr, int port)
{
  // The proxy is always on loopback. The level is passed as text, as the SOCKS property takes it.
  s.SetSocksServer("127.0.0.1");
  s.SetSocksPort(std::to_string(proxyPort));
  s.SetSocksLevel(level);
  s.SetAddr(addr);
  s.SetPort(std::to_string(port));
  s.Connect();
}

// The events without the data-sent ones (whose count depends on timing).
std::vector<std::string> Sequence(const SocketRecorder& rec)
{
  // Keeps every event whose text does not start with "sent".
  std::vector<std::string> out;
  for (const auto& e : rec.events)
    if (e.rfind("sent", 0) != 0) out.push_back(e);
  return out;
}

// Index of the first event starting with prefix; -1 when none.
int IndexOf(const SocketRecorder& rec, const std::string& prefix)
{
  for (size_t i = 0; i < rec.events.size(); ++i)
    if (rec.events[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
  return -1;
}

// Connects, checks that the tunnel echoes, closes.
void ExpectTunnel(TNetSocket& s, SocketRecorder& rec, const std::string& payload = "ping through the proxy")
{
  // Waits for either outcome, so a failed tunnel ends the wait at once. The ASSERT after it prints
  // the events on failure.
  ASSERT_TRUE(PumpUntil([&] { return rec.Count("connected") > 0 || rec.Count("closed") > 0; }));
  ASSERT_TRUE(rec.Has("connected 0")) << ::testing::PrintToString(rec.events);
  EXPECT_EQ(s.State(), wsConnected);
  // Phase 0 means the proxy exchange is over.
  EXPECT_EQ(s.SocksPhase(), 0);
  s.SendStr(payload);
  ASSERT_TRUE(PumpUntil([&] { return rec.received.size() >= payload.size(); }));
  EXPECT_EQ(rec.received, payload);
}

}  // namespace

TEST(Socks, Level5SendsTheExactRequestsAndOpensTheTunnel)
{
  // With --atype 3 the peer's reply names its bound address as a host name, "proxy.test" port
  // 4321.
  TestServer peer(Peer({"--atype", "3"}));
  for (auto auth : {socksNoAuthentication, socksAuthenticateUsercode}) {
    TNetSocket s(nullptr);
    SocketRecorder rec(s);
    RecordSocks(s, rec);
    s.SetSocksAuthentication(auth);
    // Credentials are set in both rounds. Only the usercode mode sends them, as the logged
    // requests show.
    s.SetSocksUsercode("user");
    s.SetSocksPassword("secret");
    ConnectVia(s, peer.Port(), "5", "example.com", 80);
    ExpectTunnel(s, rec);
    EXPECT_EQ(s.BoundAddr(), "proxy.test");
    EXPECT_EQ(s.BoundPort(), "4321");
    // The proxy's own exchange never shows as the application's data sent.
    EXPECT_GT(IndexOf(rec, "sent"), IndexOf(rec, "connected"));
    s.Close();
    std::vector<std::string> expected{"socksconnected 0", "connected 0", "closed 0"};
    // The two auth events come between socksconnected and connected.
    if (auth == socksAuthenticateUsercode) expected.insert(expected.begin() + 1, {"auth start", "auth success"});
    EXPECT_EQ(Sequence(rec), expected);
    // Every close forgets the proxy.
    EXPECT_EQ(s.SocksServer(), "");
    EXPECT_EQ(s.SocksPort(), "");
    EXPECT_EQ(s.SocksLevel(), "5");
  }
  // 05, 01, 00, then address type 03 and length 0b, which is 11, the length of "example.com". Then
  // the name, and 0050, port 80.
  const std::string connect = "connect 050100030b" + Hex("example.com") + "0050";
  // The first round offers method 00 and connects. The second offers 02, then authenticates with
  // length 04 for "user" and 06 for "secret", then connects the same way.
  std::vector<std::string> expected{"greeting 050100", connect, "greeting 050102",
                                    "auth 0104" + Hex("user") + "06" + Hex("secret"), connect};
  EXPECT_EQ(Requests(peer), expected);
}

TEST(Socks, Level4And4ASendTheExactRequests)
{
  TestServer peer(Peer());
  struct Case {
    const char* level;
    const char* addr;
    std::string request;
  } cases[] = {
      {"4", "127.0.0.1", "connect 04011f907f000001" + Hex("bob") + "00"},
      {"4a", "host.test", "connect 04011f9000000001" + Hex("bob") + "00" + Hex("host.test") + "00"},
  };
  for (const auto& c : cases) {
    TNetSocket s(nullptr);
    SocketRecorder rec(s);
    RecordSocks(s, rec);
    s.SetSocksUsercode("bob");
    ConnectVia(s, peer.Port(), c.level, c.addr, 8080);
    // The level is stored in upper case, so "4a" reads back as "4A".
    EXPECT_EQ(s.SocksLevel(), UpperCase(c.level));
    ExpectTunnel(s, rec);
    EXPECT_EQ(Requests(peer).back(), c.request);
    EXPECT_EQ(Sequence(rec), (std::vector<std::string>{"socksconnected 0", "connected 0"}));
    s.Close();
    // A close resets the level to "5" whatever it was.
    EXPECT_EQ(s.SocksLevel(), "5");  // every close goes back to level 5
  }
}

TEST(Socks, RepliesSplitByteByByteAreGathered)
{
  // --split sends each reply one byte at a time, 0.02 apart, so every stage must gather its reply
  // over several reads.
  TestServer peer(Peer({"--split", "--delay", "0.02", "--atype", "3"}));
  {
    TNetSocket s(nullptr);
    SocketRecorder rec(s);
    RecordSocks(s, rec);
    s.SetSocksAuthentication(socksAuthenticateUsercode);
    s.SetSocksUsercode("u");
    s.SetSocksPassword("p");
    ConnectVia(s, peer.Port(), "5", "example.com", 80);
    ExpectTunnel(s, rec);
    EXPECT_EQ(s.BoundAddr(), "proxy.test");
    EXPECT_EQ(Sequence(rec),
              (std::vector<std::string>{"socksconnected 0", "auth start", "auth success", "connected 0"}));
  }
  {
    TNetSocket s(nullptr);
    SocketRecorder rec(s);
    // The same for level 4, without authentication.
    ConnectVia(s, peer.Port(), "4", "127.0.0.1", 80);
    ExpectTunnel(s, rec);
  }
}

TEST(Socks, BoundAddressesOfEachType)
{
  TestServer peer(Peer());
  struct Case {
    std::string reply;
    const char* addr;
    const char* port;
  } cases[] = {
      {"050000010a000002"
       "0050",
       "10.0.0.2", "80"},
      {"0500000304686f7374"
       "ffff",
       "host", "65535"},
      {"05000004"
       "00000000000000000000000000000001"
       "01bb",
       "0:0:0:0:0:0:0:1", "443"},
  };
  for (const auto& c : cases) {
    TNetSocket s(nullptr);
    SocketRecorder rec(s);
    // A target name of "raw-" plus hex makes the scripted peer answer with exactly those reply
    // bytes.
    ConnectVia(s, peer.Port(), "5", "raw-" + c.reply, 80);
    ExpectTunnel(s, rec);
    EXPECT_EQ(s.BoundAddr(), c.addr);
    EXPECT_EQ(s.BoundPort(), c.port);
  }
  // The longest reply a proxy can send: a bound name of 255 characters
  // (262 bytes), with data right behind it.
  TestServer longPeer(Peer({"--atype", "3", "--bound-name", std::string(255, 'n'), "--data", "behind"}));
  TNetSocket s(nullptr);
  SocketRecorder rec(s);
  ConnectVia(s, longPeer.Port(), "5", "example.com", 80);
  // The 6 bytes of "behind" must reach the application, not be taken as part of the reply.
  ASSERT_TRUE(PumpUntil([&] { return rec.received.size() >= 6; }));
  EXPECT_EQ(rec.received, "behind");
  EXPECT_EQ(s.BoundAddr(), std::string(255, 'n'));
  EXPECT_EQ(s.BoundPort(), "4321");
}

TEST(Socks, DataRightBehindTheReplyReachesTheApplication)
{
  const std::string data = "first line\r\nsecond line\r\n";
  TestServer peer(Peer({"--data", data}));
  for (const char* level : {"5", "4"}) {
    for (bool lineMode : {false, true}) {
      SCOPED_TRACE(std::string(level) + (lineMode ? " line mode" : ""));
      TNetSocket s(nullptr);
      SocketRecorder rec(s);
      std::vector<std::string> lines;
      if (lineMode) {
        s.SetLineMode(true);
        // In line mode each ReceiveStr returns one line with its CR LF.
        s.OnDataAvailable = TDataAvailable::From([&](TObject*, int) { lines.push_back(s.ReceiveStr()); });
      }
      ConnectVia(s, peer.Port(), level, "127.0.0.1", 80);
      if (lineMode) {
        ASSERT_TRUE(PumpUntil([&] { return lines.size() >= 2; }));
        EXPECT_EQ(lines, (std::vector<std::string>{"first line\r\n", "second line\r\n"}));
      } else {
        ASSERT_TRUE(PumpUntil([&] { return rec.received.size() >= data.size(); }));
        EXPECT_EQ(rec.received, data);
      }
      // ReadCount counts only the application's bytes, not the proxy's reply.
      EXPECT_EQ(s.ReadCount(), static_cast<int64_t>(data.size()));
    }
  }
}

TEST(Socks, EachFailureReportsItsTextThenSessionConnectedThenCloses)
{
  TestServer peer(Peer());
  struct Case {
    const char* level;
    std::string reply;
    int code;
    const char* text;
  } cases[] = {
      {"5", "05010001000000000000", 20004, "general SOCKS server failure"},
      {"5", "05020001000000000000", 20005, "connection not allowed by ruleset"},
      {"5", "05030001000000000000", 20006, "network unreachable"},
      {"5", "05040001000000000000", 20007, "host unreachable"},
      {"5", "05050001000000000000", 20008, "connection refused"},
      {"5", "05060001000000000000", 20009, "time to live expired"},
      {"5", "05070001000000000000", 20010, "command not supported"},
      {"5", "05080001000000000000", 20011, "address type not supported"},
      {"5", "05090001000000000000", 20012, "unassigned error #9"},
      {"5", "04000001000000000000", 20002, "socks version error"},
      {"5", "05000005000000000000", 20011, "address type not supported"},
      {"4A", "005b000000000000", 20016, "request rejected or failed"},
      {"4A", "005c000000000000", 20008, "connection refused"},
      {"4A", "005d000000000000", 20015, "authentification failed"},
      {"4A", "0063000000000000", 20012, "unassigned error #99"},
      {"4A", "045a000000000000", 20002, "socks version error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    TNetSocket s(nullptr);
    SocketRecorder rec(s);
    RecordSocks(s, rec);
    ConnectVia(s, peer.Port(), c.level, "raw-" + c.reply, 80);
    ASSERT_TRUE(PumpUntil([&] { return rec.Count("closed") > 0; }));
    std::string code = std::to_string(c.code);
    // The same code appears on the error, the connected and the closed events, while
    // socksconnected carries 0 because the proxy itself was reached.
    EXPECT_EQ(Sequence(rec), (std::vector<std::string>{"socksconnected 0", "sockserror " + code + " " + c.text,
                                                       "connected " + code, "closed " + code}));
    EXPECT_EQ(s.State(), wsClosed);
    // A failed session also forgets the proxy.
    EXPECT_EQ(s.SocksServer(), "");
  }
}

TEST(Socks, GreetingAndAuthenticationFailures)
{
  struct Case {
    std::vector<std::string> args;
    bool auth;
    std::vector<std::string> events;
  } cases[] = {
      {{"--greeting", "05ff"}, false, {"sockserror 20003 authentification method not acceptable", "connected 20003"}},
      {{"--greeting", "0400"}, false, {"sockserror 20002 socks version error", "connected 20002"}},
      {{"--auth", "0101"},
       true,
       {"auth start", "auth failure", "sockserror 20015 socks authentication failed", "connected 20015"}},
      {{"--auth", "0200"}, true, {"auth start", "sockserror 20002 socks version error", "connected 20002"}},
      {{"--auth", "010000"}, true, {"auth start", "sockserror 20001 too much data availaible", "connected 20001"}},
  };
  for (const auto& c : cases) {
    // args[1] is the option's value, which names the case in the trace.
    SCOPED_TRACE(c.args[1]);
    TestServer peer(Peer(c.args));
    TNetSocket s(nullptr);
    SocketRecorder rec(s);
    RecordSocks(s, rec);
    if (c.auth) {
      s.SetSocksAuthentication(socksAuthenticateUsercode);
      s.SetSocksUsercode("u");
      s.SetSocksPassword("p");
    }
    ConnectVia(s, peer.Port(), "5", "example.com", 80);
    ASSERT_TRUE(PumpUntil([&] { return rec.Count("closed") > 0; }));
    std::vector<std::string> expected = c.events;
    expected.insert(expected.begin(), "socksconnected 0");
    // "connected " is 10 characters, so substr(10) leaves the code, for example "20003".
    expected.push_back("closed " + c.events.back().substr(10));
    EXPECT_EQ(Sequence(rec), expected);
  }
}

TEST(Socks, AuthenticationOfferedButNotRequiredAndProxyClosingDuringIt)
{
  {
    // --method 0 makes the proxy choose no authentication although it was offered.
    TestServer peer(Peer({"--method", "0"}));
    TNetSocket s(nullptr);
    SocketRecorder rec(s);
    RecordSocks(s, rec);
    s.SetSocksAuthentication(socksAuthenticateUsercode);
    s.SetSocksUsercode("u");
    s.SetSocksPassword("p");
    ConnectVia(s, peer.Port(), "5", "example.com", 80);
    ExpectTunnel(s, rec);
    EXPECT_EQ(Sequence(rec), (std::vector<std::string>{"socksconnected 0", "auth notrequired", "connected 0"}));
    // No password went out.
    std::vector<std::string> requests = Requests(peer);
    // Only the greeting and the connect were logged, so no password went out.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].substr(0, 7), "connect");
  }
  {
    TestServer peer(Peer({"--auth-close"}));
    TNetSocket s(nullptr);
    SocketRecorder rec(s);
    RecordSocks(s, rec);
    s.SetSocksAuthentication(socksAuthenticateUsercode);
    s.SetSocksUsercode("u");
    s.SetSocksPassword("p");
    ConnectVia(s, peer.Port(), "5", "example.com", 80);
    ASSERT_TRUE(PumpUntil([&] { return rec.Count("closed") > 0; }));
    // A proxy that closes during authentication yields an auth failure and a plain close, with no
    // SOCKS error and no connected event.
    EXPECT_EQ(Sequence(rec), (std::vector<std::string>{"socksconnected 0", "auth start", "auth failure", "closed 0"}));
  }
}

TEST(Socks, ProxyThatCannotBeReachedReportsTheConnectError)
{
  TNetSocket s(nullptr);
  SocketRecorder rec(s);
  RecordSocks(s, rec);
  ConnectVia(s, UnusedPort(), "5", "example.com", 80);
  ASSERT_TRUE(PumpUntil([&] { return rec.Count("connected") > 0; }));
  // The refusal reaches socksconnected with WSAECONNREFUSED, then connected with the same code. No
  // SOCKS error is raised.
  EXPECT_EQ(rec.events.front(), "socksconnected " + std::to_string(WSAECONNREFUSED));
  EXPECT_TRUE(rec.Has("connected " + std::to_string(WSAECONNREFUSED)));
  EXPECT_EQ(IndexOf(rec, "sockserror"), -1);
}

TEST(Socks, PropertiesAndRefusedSettings)
{
  TNetSocket s(nullptr);
  auto expectError = [&](const std::function<void()>& f, const std::string& text) {
    try {
      f();
      ADD_FAILURE() << "no error, expected: " << text;
    } catch (const ESocketException& e) {
      EXPECT_EQ(e.what(), text);
    }
  };
  EXPECT_EQ(s.SocksLevel(), "5");
  expectError([&] { s.SetSocksLevel("6"); }, "Invalid socks level. Must be 4, 4A or 5.");
  expectError([&] { s.SetSocksLevel("4b"); }, "Invalid socks level. Must be 4, 4A or 5.");
  // Spaces around the server name are trimmed.
  s.SetSocksServer("  127.0.0.1 ");
  EXPECT_EQ(s.SocksServer(), "127.0.0.1");
  expectError([&] { s.Listen(); }, "Listening is not supported thru socks server");
  s.SetAddr("example.com");
  s.SetPort("80");
  s.SetProto("udp");
  expectError([&] { s.Connect(); }, "TCP is the only protocol supported thru socks server");
  // "6" passes the TCP check, and Connect then stops at resolving the port.
  s.SetProto("6");
  expectError([&] { s.Connect(); }, "connect: Winsock Resolve Port: Invalid Port.");

  // A one-byte length cannot tell more than 255: refused before anything
  // is sent. Level 4 and 4A end their texts with a 0 instead.
  s.SetSocksPort("1");
  s.SetAddr(std::string(256, 'h'));
  expectError([&] { s.Connect(); }, "Socks: host name longer than 255 characters");
  s.SetAddr("example.com");
  s.SetSocksAuthentication(socksAuthenticateUsercode);
  s.SetSocksUsercode(std::string(256, 'u'));
  expectError([&] { s.Connect(); }, "Socks: user code longer than 255 characters");
  s.SetSocksUsercode("u");
  s.SetSocksPassword(std::string(256, 'p'));
  expectError([&] { s.Connect(); }, "Socks: password longer than 255 characters");
  EXPECT_EQ(s.State(), wsClosed);

  // While connected the proxy cannot change.
  EchoServer echo;
  TNetSocket c(nullptr);
  SocketRecorder rec(c);
  c.SetAddr("127.0.0.1");
  c.SetPort(std::to_string(echo.Port()));
  c.Connect();
  ASSERT_TRUE(PumpUntil([&] { return c.State() == wsConnected; }));
  rec.events.clear();
  // With the recorder's OnError installed, each refused change raises one error event instead of
  // an exception.
  c.SetSocksServer("x");
  c.SetSocksPort("1");
  c.SetSocksLevel("4");
  EXPECT_EQ(rec.events, (std::vector<std::string>{"error", "error", "error"}));
  // With OnError cleared, the same refusals come as exceptions with their texts.
  c.OnError = {};
  expectError([&] { c.SetSocksLevel("4"); }, "Can't change socks level if not closed");
  expectError([&] { c.SetSocksServer("x"); }, "Can't change socks server if not closed");
  expectError([&] { c.SetSocksPort("1"); }, "Can't change socks port if not closed");
}

TEST(Socks, LongestNamesFitTheirLengthBytes)
{
  TestServer peer(Peer());
  TNetSocket s(nullptr);
  SocketRecorder rec(s);
  s.SetSocksAuthentication(socksAuthenticateUsercode);
  s.SetSocksUsercode(std::string(255, 'u'));
  s.SetSocksPassword(std::string(255, 'p'));
  ConnectVia(s, peer.Port(), "5", std::string(255, 'h'), 80);
  // The greeting, the authentication and the connect are all logged.
  ASSERT_TRUE(PumpUntil([&] { return Requests(peer).size() == 3; }));
  std::vector<std::string> requests = Requests(peer);
  // 255 fits a single length byte as ff, for both the user code and the password.
  EXPECT_EQ(requests[1], "auth 01ff" + Hex(std::string(255, 'u')) + "ff" + Hex(std::string(255, 'p')));
  // The host name of 255 characters also takes ff as its length.
  EXPECT_EQ(requests[2], "connect 05010003ff" + Hex(std::string(255, 'h')) + "0050");
}

// ---------------------------------------------------------------------------
// Real proxies

TEST(SocksMicrosocks, TunnelWithAndWithoutPasswordAndWrongPassword)
{
  EchoServer echo;
  {
    // A real proxy without credentials, bound to loopback.
    TestServer proxy({"microsocks", "-i", "127.0.0.1", "-p", "{port}"});
    TNetSocket s(nullptr);
    SocketRecorder rec(s);
    ConnectVia(s, proxy.Port(), "5", "127.0.0.1", echo.Port());
    ExpectTunnel(s, rec);
  }
  // The same proxy, now demanding a user and a password. The wrong password must fail with 20015.
  TestServer proxy({"microsocks", "-i", "127.0.0.1", "-p", "{port}", "-u", "kestr", "-P", "s3cret"});
  for (const char* password : {"s3cret", "wrong"}) {
    SCOPED_TRACE(password);
    TNetSocket s(nullptr);
    SocketRecorder rec(s);
    RecordSocks(s, rec);
    s.SetSocksAuthentication(socksAuthenticateUsercode);
    s.SetSocksUsercode("kestr");
    s.SetSocksPassword(password);
    ConnectVia(s, proxy.Port(), "5", "127.0.0.1", echo.Port());
    if (std::string(password) == "s3cret") {
      ExpectTunnel(s, rec);
      EXPECT_TRUE(rec.Has("auth success"));
    } else {
      ASSERT_TRUE(PumpUntil([&] { return rec.Count("closed") > 0; }));
      EXPECT_TRUE(rec.Has("sockserror 20015 socks authentication failed"));
      EXPECT_TRUE(rec.Has("connected 20015"));
    }
  }
}

TEST(SocksDante, TunnelThroughLevels4And5)
{
  EchoServer echo;
  // The real proxy is started through unprivileged.sh with its configuration and pid file. Both
  // levels 4 and 5 must tunnel to the echo server.
  TestServer proxy({"sh", "{servers}/unprivileged.sh", "{dir}", "danted", "-f", "@{servers}/danted.conf", "-p",
                    "{dir}/danted.pid", "-N", "1"});
  for (const char* level : {"4", "5"}) {
    SCOPED_TRACE(level);
    TNetSocket s(nullptr);
    SocketRecorder rec(s);
    ConnectVia(s, proxy.Port(), level, "127.0.0.1", echo.Port());
    ExpectTunnel(s, rec);
  }
}
