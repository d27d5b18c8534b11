// Authentication after a 401 or 407: the scripted NTLM/Basic peer as a
// server and as a proxy (it checks every message with its own computation),
// tinyproxy as a real proxy asking for Basic credentials.
#include <gtest/gtest.h>

#include "net/MimeUtil.h"
#include "net/NetSocketAddress.h"
#include "platform/UtilWindow.h"
#include "tests/net/HttpTestUtil.h"
#include "tests/support/NtlmPeer.h"

using namespace kestr::test;

namespace {

std::string Utf8(const std::wstring& text)
{
  return WideToString(text, CP_UTF8);
}

std::string Gbk(const std::wstring& text)
{
  return WideToString(text, 936);
}

bool Has(const std::string& text, const std::string& part)
{
  return text.find(part) != std::string::npos;
}

// A recorded client that also counts the request heads it sends.
struct AuthClient : RecordedClient {
  int heads = 0;
  AuthClient()
  {
    client.OnRequestHeaderBegin = TNotifyEvent::From([this](TObject*) { ++heads; });
  }
  void ThroughProxy(const TestServer& proxy, const std::string& user, const std::string& password)
  {
    client.SetProxy("127.0.0.1");
    client.SetProxyPort(std::to_string(proxy.Port()));
    client.SetProxyUsername(user);
    client.SetProxyPassword(password);
  }
};

std::vector<std::string> Tinyproxy()
{
  return {"sh", "{servers}/unprivileged.sh", "{dir}", "tinyproxy", "-d", "-c", "@{servers}/tinyproxy-auth.conf"};
}

// A challenge (type 2) as servers send it, Base64-encoded: no target name,
// no target information.
std::string Challenge()
{
  std::string msg("NTLMSSP\0\x02\0\0\0", 12);
  msg += std::string("\0\0\0\0\x30\0\0\0", 8);  // the target name: empty
  msg += std::string("\x01\x82\0\0", 4);        // flags
  msg += "01234567";                            // the challenge
  msg += std::string(16, '\0');
  return Base64Encode(msg);
}

// A route that gives these answers in turn.
Route InTurn(const std::string& path, const std::vector<Steps>& answers)
{
  return Route(path, answers[0], {answers.begin() + 1, answers.end()});
}

// The host name as the peer logs it (UTF-8).
std::string LoggedHost()
{
  return Utf8(StringToWide(LocalHostName(), 936));
}

}  // namespace

TEST(HttpAuth, NtlmWithTheServerHoldsOneConnection)
{
  // ASCII, and a Chinese user and password (sent and hashed as UTF-16);
  // HTTP/1.0 asks for the connection to be kept, HTTP/1.1 keeps it anyway.
  struct Account {
    std::wstring user, password;
    const char* version;
  };
  const Account accounts[] = {{L"u", L"Password", "1.0"}, {L"用户", L"密码", "1.0"}, {L"u", L"Password", "1.1"}};
  for (const auto& [user, password, version] : accounts) {
    TestServer peer(NtlmPeerArgs(Utf8(user), Utf8(password)));
    AuthClient c;
    c.client.SetRequestVer(version);
    c.client.SetUsername(Gbk(user));
    c.client.SetPassword(Gbk(password));
    c.client.SetURL(UrlOf(peer, "/doc"));
    // What the stream held before stays; the refusals' bodies do not.
    c.body.WriteBuffer("kept:", 5);
    c.client.Get();
    EXPECT_EQ(c.client.StatusCode(), 200);
    EXPECT_EQ(c.Body(), "kept:welcome " + Utf8(user));
    EXPECT_EQ(c.heads, 3);
    EXPECT_EQ(c.Count("done 0"), 1);

    std::string log = peer.ReadFile("ntlm.log");
    EXPECT_TRUE(Has(log, "1 server none\n")) << log;
    EXPECT_TRUE(Has(log, "1 server ntlm-negotiate flags=00008207\n")) << log;
    EXPECT_TRUE(Has(log, "1 server ntlm-ok user=" + Utf8(user) + " host=" + LoggedHost() + " domain= flags=00008205\n"))
        << log;
    EXPECT_TRUE(Has(log, "1 done 200\n")) << log;
    EXPECT_FALSE(Has(log, "\n2 ")) << "one connection for the three messages\n" << log;
  }
}

TEST(HttpAuth, NtlmWithAProxyThenWithTheServerBehindIt)
{
  // 407 alone, then 407 followed by 401: each exchange on the one connection.
  struct Case {
    const char* serverAuth;
    int heads;
  };
  for (const Case& k : {Case{"", 3}, Case{"NTLM", 5}}) {
    TestServer peer(NtlmPeerArgs("u", "pw", {"--proxy-auth", "NTLM", "--server-auth", k.serverAuth}));
    AuthClient c;
    // The peer takes one account for both parties.
    c.ThroughProxy(peer, "u", "pw");
    c.client.SetUsername("u");
    c.client.SetPassword("pw");
    c.client.SetURL("http://origin.example/doc");
    c.client.Get();
    EXPECT_EQ(c.client.StatusCode(), 200) << k.serverAuth;
    EXPECT_EQ(c.Body(), "welcome u");
    EXPECT_EQ(c.heads, k.heads) << k.serverAuth;

    std::string log = peer.ReadFile("ntlm.log");
    EXPECT_TRUE(Has(log, "1 proxy ntlm-negotiate flags=00008207\n")) << log;
    EXPECT_TRUE(Has(log, "1 proxy ntlm-ok user=u host=" + LoggedHost())) << log;
    if (*k.serverAuth) {
      EXPECT_TRUE(Has(log, "1 server ntlm-ok user=u")) << log;
    }
    EXPECT_TRUE(Has(log, "1 done 200\n")) << log;
    EXPECT_FALSE(Has(log, "\n2 ")) << log;
  }
}

TEST(HttpAuth, NtlmIsChosenBeforeBasic)
{
  for (const char* offers : {"NTLM,Basic", "Basic,NTLM"}) {
    TestServer peer(NtlmPeerArgs("u", "pw", {"--server-auth", offers}));
    AuthClient c;
    c.client.SetUsername("u");
    c.client.SetPassword("pw");
    c.client.SetURL(UrlOf(peer, "/doc"));
    c.client.Get();
    EXPECT_EQ(c.client.StatusCode(), 200) << offers;
    std::string log = peer.ReadFile("ntlm.log");
    EXPECT_TRUE(Has(log, "1 server ntlm-ok user=u")) << log;
    EXPECT_FALSE(Has(log, "basic")) << log;
  }
}

TEST(HttpAuth, OffersAreReadAsServersWriteThem)
{
  // A scheme's name in any case; of several NTLM offers the last, which
  // carries the challenge, is the one answered.
  auto refusal = [](const std::vector<std::string>& offers) {
    std::string head = "HTTP/1.0 401 Unauthorized\r\n";
    for (const std::string& offer : offers) head += "WWW-Authenticate: " + offer + "\r\n";
    return head + "Content-Length: 0\r\n\r\n";
  };
  const std::string ok = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok";
  const std::string challenge = Challenge();
  // "NTLMSSP", 0, type 3: the start of every authenticate message.
  const std::string authenticate = "\nAuthorization: NTLM TlRMTVNTUAADAAAA";
  struct Case {
    const char* what;
    std::vector<Steps> answers;
    std::string lastSent;
  } cases[] = {
      {"basic in lower case", {{Send(refusal({"basic realm=\"r\""}))}, {Send(ok)}}, "\nAuthorization: Basic dTpwdw=="},
      {"ntlm in lower case",
       {{Send(refusal({"ntlm"}))}, {Send(refusal({"ntlm " + challenge}))}, {Send(ok)}},
       authenticate},
      {"the last of two NTLM offers",
       {{Send(refusal({"NTLM"}))}, {Send(refusal({"NTLM", "NTLM " + challenge}))}, {Send(ok)}},
       authenticate},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TestServer server(ScriptedServer({InTurn("/doc", k.answers)}));
    AuthClient c;
    c.client.SetUsername("u");
    c.client.SetPassword("pw");
    c.client.SetURL(UrlOf(server, "/doc"));
    EXPECT_EQ(c.TryGet(), 0);
    EXPECT_EQ(c.client.StatusCode(), 200);
    EXPECT_EQ(c.Body(), "ok");
    auto heads = LoggedRequests(server);
    ASSERT_EQ(heads.size(), k.answers.size());
    EXPECT_TRUE(Has(heads.back(), k.lastSent)) << heads.back();
  }
}

TEST(HttpAuth, AUserAndPasswordInTheAddressAreAnswered)
{
  const std::string refusal =
      "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\nContent-Length: 0\r\n\r\n";
  TestServer server(
      ScriptedServer({Route("/doc", {Send(refusal)}, {{Send("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok")}})}));
  AuthClient c;
  c.client.SetURL("http://u:pw@127.0.0.1:" + std::to_string(server.Port()) + "/doc");
  EXPECT_EQ(c.TryGet(), 0);
  EXPECT_EQ(c.client.StatusCode(), 200);
  auto heads = LoggedRequests(server);
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_TRUE(Has(heads[1], "\nAuthorization: Basic dTpwdw==")) << heads[1];
}

TEST(HttpAuth, AProxyThatForgetsItsNtlmExchangeIsAnsweredAgain)
{
  // NTLM with the proxy, then Basic with the server behind it; the proxy's
  // exchange holds for its connection only. Kept open, the proxy may still
  // ask again (it forgot); closed, the new connection starts over at once.
  auto answer = [](const std::string& status, const std::string& field, bool keep) {
    return Send("HTTP/1.1 " + status + "\r\n" + field +
                "\r\nContent-Length: 0\r\nConnection: " + (keep ? "keep-alive" : "close") + "\r\n\r\n");
  };
  const std::string challenge = "Proxy-Authenticate: NTLM " + Challenge();
  const Steps offer = {answer("407 Proxy Authentication Required", "Proxy-Authenticate: NTLM", true), Keep()};
  const Steps challenged = {answer("407 Proxy Authentication Required", challenge, true), Keep()};
  const std::string basic = "WWW-Authenticate: Basic realm=\"r\"";
  const Steps ok = {Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")};
  struct Case {
    const char* what;
    std::vector<Steps> answers;
  } cases[] = {
      {"kept, asking again",
       {offer, challenged, {answer("401 Unauthorized", basic, true), Keep()}, offer, challenged, ok}},
      {"closed", {offer, challenged, {answer("401 Unauthorized", basic, false)}, challenged, ok}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TestServer proxy(ScriptedServer({InTurn("/doc", k.answers)}));
    AuthClient c;
    c.ThroughProxy(proxy, "u", "pw");
    c.client.SetUsername("u");
    c.client.SetPassword("pw");
    c.client.SetURL("http://origin.example/doc");
    EXPECT_EQ(c.TryGet(), 0);
    EXPECT_EQ(c.client.StatusCode(), 200);
    EXPECT_EQ(c.client.RequestDoneError(), 0);
    EXPECT_EQ(c.Body(), "ok");
    auto heads = LoggedRequests(proxy);
    ASSERT_EQ(heads.size(), k.answers.size());
    // The proxy's negotiate step goes alone, without the server's credentials.
    const std::string& negotiate = heads[heads.size() - 2];
    EXPECT_TRUE(Has(negotiate, "\nProxy-Authorization: NTLM TlRMTVNTUAABAAAA")) << negotiate;
    EXPECT_FALSE(Has(negotiate, "\nAuthorization:")) << negotiate;
    EXPECT_TRUE(Has(heads.back(), "\nProxy-Authorization: NTLM TlRMTVNTUAADAAAA")) << heads.back();
    EXPECT_TRUE(Has(heads.back(), "\nAuthorization: Basic dTpwdw==")) << heads.back();
  }
}

TEST(HttpAuth, APostHoldsItsBodyBackForTheNegotiateStep)
{
  TestServer peer(NtlmPeerArgs("u", "pw"));
  AuthClient c;
  TMemoryStream body;
  body.WriteBuffer("a=123", 5);
  body.SetPosition(0);
  c.client.SetSendStream(&body);
  c.client.SetUsername("u");
  c.client.SetPassword("pw");
  c.client.SetURL(UrlOf(peer, "/form"));
  c.client.Post();
  EXPECT_EQ(c.client.StatusCode(), 200);
  EXPECT_EQ(c.Body(), "welcome u");
  // The whole body first, none with the negotiate message, the whole body
  // again (rewound) with the authenticate message.
  std::string log = peer.ReadFile("ntlm.log");
  const size_t first = log.find("1 body 5\n");
  const size_t none = log.find("1 body 0\n");
  ASSERT_NE(first, std::string::npos) << log;
  ASSERT_NE(none, std::string::npos) << log;
  EXPECT_LT(first, none);
  EXPECT_NE(log.find("1 body 5\n", none), std::string::npos) << log;
}

TEST(HttpAuth, TinyproxyAsksForBasicCredentials)
{
  TestServer origin(ScriptedServer({{"/doc", {Send("HTTP/1.0 200 OK\r\nContent-Length: 7\r\n\r\nthrough")}}}));
  TestServer proxy(Tinyproxy());
  AuthClient c;
  c.ThroughProxy(proxy, "kestr", "s3cret");
  c.client.SetURL(UrlOf(origin, "/doc"));
  c.client.Get();
  EXPECT_EQ(c.client.StatusCode(), 200);
  EXPECT_EQ(c.Body(), "through");
  EXPECT_EQ(c.heads, 2);
  EXPECT_EQ(c.Count("done 0"), 1);
  auto heads = LoggedRequests(origin);
  ASSERT_EQ(heads.size(), 1u);
  EXPECT_FALSE(Has(heads[0], "\nAuthorization:")) << "no server credentials\n" << heads[0];
}

TEST(HttpAuth, BasicWithTinyproxyThenWithTheServerBehindIt)
{
  // 407 from the proxy, then 401 from the server: the retry for the server
  // carries the proxy's credentials again.
  TestServer origin(NtlmPeerArgs("u", "p w", {"--server-auth", "Basic"}));
  TestServer proxy(Tinyproxy());
  AuthClient c;
  c.ThroughProxy(proxy, "kestr", "s3cret");
  c.client.SetUsername("u");
  c.client.SetPassword("p w");
  c.client.SetURL(UrlOf(origin, "/doc"));
  c.client.Get();
  EXPECT_EQ(c.client.StatusCode(), 200);
  EXPECT_EQ(c.Body(), "welcome u");
  EXPECT_EQ(c.heads, 3);
  std::string log = origin.ReadFile("ntlm.log");
  EXPECT_TRUE(Has(log, "server none\n")) << log;
  EXPECT_TRUE(Has(log, "server basic-ok user=u\n")) << log;
}

TEST(HttpAuth, RefusedCredentialsEndAfterOneRetry)
{
  // Each case: how the client is set up against which peer, the status it
  // ends with and the request heads it sent.
  struct Case {
    const char* what;
    std::vector<std::string> peerArgs;  // extra options of the scripted peer
    bool viaProxy;
    bool tinyproxy;
    int status;
    int heads;
  };
  const Case cases[] = {
      {"server NTLM", {}, false, false, 401, 3},
      {"server Basic", {"--server-auth", "Basic"}, false, false, 401, 2},
      {"proxy NTLM", {"--server-auth", "", "--proxy-auth", "NTLM"}, true, false, 407, 3},
      // tinyproxy answers wrong credentials with a 401 of its own.
      {"tinyproxy Basic", {}, true, true, 401, 2},
  };
  for (const Case& k : cases) {
    TestServer origin(ScriptedServer({{"/doc", {Send("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok")}}}));
    TestServer peer(k.tinyproxy ? Tinyproxy() : NtlmPeerArgs("u", "right", k.peerArgs));
    AuthClient c;
    if (k.viaProxy) {
      c.ThroughProxy(peer, k.tinyproxy ? "kestr" : "u", "wrong");
      c.client.SetURL(UrlOf(origin, "/doc"));
    } else {
      c.client.SetUsername("u");
      c.client.SetPassword("wrong");
      c.client.SetURL(UrlOf(peer, "/doc"));
    }
    EXPECT_EQ(c.TryGet(), 0) << k.what;
    EXPECT_EQ(c.client.StatusCode(), k.status) << k.what;
    EXPECT_EQ(c.heads, k.heads) << k.what;
    EXPECT_EQ(c.Count("done 0"), 1) << k.what;
    EXPECT_EQ(c.client.State(), httpReady) << k.what;
  }
}

TEST(HttpAuth, NoRetryWithoutCredentialsOrWithTheSchemeSwitchedOff)
{
  struct Case {
    const char* what;
    const char* offers;
    const char* password;  // given with the user "u"; nullptr: no credentials
    THttpClientOptions options;
    int status;
    int heads;
  };
  const Case cases[] = {
      {"no credentials", "NTLM,Basic", nullptr, {}, 401, 1},
      {"a user without a password", "NTLM,Basic", "", {}, 401, 1},
      {"Basic switched off", "Basic", "pw", THttpClientOptions{httpoNoBasicAuth}, 401, 1},
      {"NTLM switched off", "NTLM", "pw", THttpClientOptions{httpoNoNTLMAuth}, 401, 1},
      {"NTLM off, Basic taken", "NTLM,Basic", "pw", THttpClientOptions{httpoNoNTLMAuth}, 200, 2},
  };
  for (const Case& k : cases) {
    TestServer peer(NtlmPeerArgs("u", "pw", {"--server-auth", k.offers}));
    AuthClient c;
    c.client.SetOptions(k.options);
    if (k.password) {
      c.client.SetUsername("u");
      c.client.SetPassword(k.password);
    }
    c.client.SetURL(UrlOf(peer, "/doc"));
    EXPECT_EQ(c.TryGet(), 0) << k.what;
    EXPECT_EQ(c.client.StatusCode(), k.status) << k.what;
    EXPECT_EQ(c.heads, k.heads) << k.what;
    EXPECT_EQ(c.Count("done 0"), 1) << k.what;
  }
}

TEST(HttpAuth, AMethodChosenBeforehandGoesWithTheFirstRequest)
{
  for (bool proxy : {false, true}) {
    for (uint8_t method : {httpAuthBasic, httpAuthNtlm}) {
      const bool ntlm = method == httpAuthNtlm;
      SCOPED_TRACE(std::string(proxy ? "proxy " : "server ") + (ntlm ? "NTLM" : "Basic"));
      const char* scheme = ntlm ? "NTLM" : "Basic";
      TestServer peer(NtlmPeerArgs("u", "pw", {"--server-auth", proxy ? "" : scheme, "--proxy-auth", proxy ? scheme : ""}));
      AuthClient c;
      // Only the chosen method is answered with the options switched off.
      c.client.SetOptions(THttpClientOptions{httpoNoBasicAuth, httpoNoNTLMAuth});
      if (proxy) {
        c.ThroughProxy(peer, "u", "pw");
        c.client.SetProxyAuth(method);
        c.client.SetURL("http://origin.example/doc");
      } else {
        c.client.SetServerAuth(method);
        c.client.SetUsername("u");
        c.client.SetPassword("pw");
        c.client.SetURL(UrlOf(peer, "/doc"));
      }
      c.client.Get();
      EXPECT_EQ(c.client.StatusCode(), 200);
      EXPECT_EQ(c.heads, ntlm ? 2 : 1);
      std::string log = peer.ReadFile("ntlm.log");
      EXPECT_FALSE(Has(log, proxy ? "proxy none" : "server none")) << log;
    }
  }
  // Proxy credentials go to a proxy only.
  TestServer direct(ScriptedServer({{"/doc", {Send("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n")}}}));
  AuthClient d;
  d.client.SetProxyUsername("u");
  d.client.SetProxyPassword("pw");
  d.client.SetProxyAuth(httpAuthBasic);
  d.client.SetURL(UrlOf(direct, "/doc"));
  d.client.Get();
  auto heads = LoggedRequests(direct);
  ASSERT_EQ(heads.size(), 1u);
  EXPECT_FALSE(Has(heads[0], "Proxy-Authorization")) << heads[0];
}

TEST(HttpAuth, AnUnusableChallengeIsNotAnswered)
{
  // A challenge cut short: no authenticate message is made from it.
  TestServer peer(NtlmPeerArgs("u", "pw", {"--type2-hex", "4e544c4d53535000020000000a000a00ffffff7f0582"}));
  AuthClient c;
  c.client.SetUsername("u");
  c.client.SetPassword("pw");
  c.client.SetURL(UrlOf(peer, "/doc"));
  EXPECT_EQ(c.TryGet(), 0);
  EXPECT_EQ(c.client.StatusCode(), 401);
  EXPECT_EQ(c.heads, 2);
  EXPECT_EQ(c.Count("done 0"), 1);
  std::string log = peer.ReadFile("ntlm.log");
  EXPECT_TRUE(Has(log, "1 server ntlm-negotiate")) << log;
  EXPECT_FALSE(Has(log, "refused")) << log;
}

TEST(HttpAuth, AbortWhileARetryIsPendingEndsTheRequest)
{
  // The ready step of the 401 posts the retry; a message posted just before
  // it aborts the request in between.
  TestServer peer(NtlmPeerArgs("u", "pw"));
  AuthClient c;
  HWND helper = nullptr;
  helper = AllocateHWnd(TWndMethod::From([&](TMessage& m) {
    if (m.Msg == WM_USER + 77)
      c.client.Abort();
    else
      m.Result = DefWindowProcW(helper, m.Msg, m.WParam, m.LParam);
  }));
  c.client.OnStateChange = TNotifyEvent::From([&](TObject*) {
    if (c.client.State() == httpReady && c.client.StatusCode() == 401) PostMessageW(helper, WM_USER + 77, 0, 0);
  });
  c.client.SetUsername("u");
  c.client.SetPassword("pw");
  c.client.SetURL(UrlOf(peer, "/doc"));
  EXPECT_EQ(c.TryGet(), 404);
  EXPECT_EQ(c.client.ReasonPhrase(), "Connection aborted on request");
  EXPECT_EQ(c.heads, 1) << "the retry does not go out";
  EXPECT_EQ(c.Count("done 3"), 1);
  EXPECT_EQ(c.Count("done 0"), 0);
  EXPECT_EQ(c.client.State(), httpReady);
  DeallocateHWnd(helper);
}

TEST(HttpAuth, CredentialsStayWithTheirSchemeHostAndPort)
{
  const std::string ok = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok";
  const std::string basic401 = "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\n"
                               "Content-Length: 0\r\n\r\n";
  // Another port on the same host is another server.
  TestServer other(ScriptedServer({{"/doc", {Send(ok)}}, {"/ask", {Send(basic401)}}}));
  auto moved = [](const std::string& to) {
    return "HTTP/1.0 302 Found\r\nLocation: " + to + "\r\nContent-Length: 0\r\n\r\n";
  };
  TestServer first(ScriptedServer({
      Route("/to-other", {Send(basic401)}, {{Send(moved(UrlOf(other, "/doc")))}}),
      Route("/to-asking", {Send(basic401)}, {{Send(moved(UrlOf(other, "/ask")))}}),
      Route("/to-self", {Send(basic401)}, {{Send(moved("/doc"))}}),
      {"/doc", {Send(ok)}},
      {"/chosen", {Send(moved(UrlOf(other, "/doc")))}},
  }));
  TestServer ntlm(NtlmPeerArgs("u", "pw", {"--location", UrlOf(other, "/doc")}));
  struct Case {
    const char* what;
    std::string url;
    uint8_t method;  // chosen beforehand
    int status;
    // Request heads that carried "Authorization:" at the first server (the
    // scripted one; 2: the relocation stayed there). The other server never
    // gets one.
    int authorizedFirst;
  } cases[] = {
      {"401 then 302 elsewhere", UrlOf(first, "/to-other"), httpAuthNone, 200, 1},
      // The other server asks: it still gets nothing, and the 401 is the end.
      {"401 then 302 to a server that asks", UrlOf(first, "/to-asking"), httpAuthNone, 401, 1},
      {"Basic chosen beforehand, 302 elsewhere", UrlOf(first, "/chosen"), httpAuthBasic, 200, 1},
      // The same server keeps them.
      {"401 then 302 to the same server", UrlOf(first, "/to-self"), httpAuthNone, 200, 2},
      {"NTLM then 302 elsewhere", UrlOf(ntlm, "/doc"), httpAuthNone, 200, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const size_t firstBefore = LoggedRequests(first).size();
    const size_t otherBefore = LoggedRequests(other).size();
    AuthClient c;
    c.client.SetServerAuth(k.method);
    c.client.SetUsername("u");
    c.client.SetPassword("pw");
    c.client.SetURL(k.url);
    EXPECT_EQ(c.TryGet(), 0);
    EXPECT_EQ(c.client.StatusCode(), k.status);
    auto authorized = [](const std::vector<std::string>& heads, size_t from) {
      int n = 0;
      for (size_t i = from; i < heads.size(); ++i) n += Has(heads[i], "\nAuthorization:");
      return n;
    };
    auto otherHeads = LoggedRequests(other);
    EXPECT_EQ(otherHeads.size(), otherBefore + (k.authorizedFirst == 2 ? 0 : 1));
    EXPECT_EQ(authorized(otherHeads, otherBefore), 0);
    if (k.authorizedFirst >= 0) {
      EXPECT_EQ(authorized(LoggedRequests(first), firstBefore), k.authorizedFirst);
    }
  }
  EXPECT_TRUE(Has(ntlm.ReadFile("ntlm.log"), "done 302"));
}
