// Requests through proxies: the request line an HTTP proxy gets, tinyproxy
// as a real HTTP proxy (with and without its credentials), microsocks as a
// real SOCKS 5 proxy, Dante as one asking for a user name and password, the
// target name handed to a SOCKS proxy, and a SOCKS level nobody knows.
#include <gtest/gtest.h>

#include "tests/net/HttpTestUtil.h"

using namespace kestr::test;

namespace {

std::vector<std::string> Tinyproxy(const char* config)
{
  return {"sh", "{servers}/unprivileged.sh", "{dir}", "tinyproxy", "-d", "-c", std::string("@{servers}/") + config};
}

const std::string kOk = "HTTP/1.0 200 OK\r\nContent-Length: 7\r\n\r\nthrough";

std::string Hex(const std::string& bytes)
{
  std::string s;
  for (unsigned char c : bytes) s += Format("%02x", c);
  return s;
}

}  // namespace

TEST(HttpProxy, RequestLineCarriesTheWholeUrl)
{
  // The scripted server plays the proxy: it logs what the client sends.
  TestServer proxy(ScriptedServer({{"/x", {Send(kOk)}}, {"/", {Send(kOk)}}}));
  RecordedClient c;
  c.client.SetProxy("127.0.0.1");
  c.client.SetProxyPort(std::to_string(proxy.Port()));
  c.client.SetURL("http://origin.example:8080/x?y=1");
  c.client.Get();
  EXPECT_EQ(c.Body(), "through");

  RecordedClient d;
  d.client.SetProxy("127.0.0.1:" + std::to_string(proxy.Port()));  // a port inside Proxy wins
  d.client.SetProxyPort("1");
  d.client.SetURL("http://origin.example");
  d.client.Get();

  auto heads = LoggedRequests(proxy);
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_EQ(heads[0].substr(0, heads[0].find('\n')), "GET http://origin.example:8080/x?y=1 HTTP/1.0");
  EXPECT_NE((heads[0] + "\n").find("\nHost: origin.example:8080\n"), std::string::npos);
  EXPECT_EQ(heads[1].substr(0, heads[1].find('\n')), "GET http://origin.example/ HTTP/1.0");
  EXPECT_NE((heads[1] + "\n").find("\nHost: origin.example\n"), std::string::npos) << "no port for port 80";
}

TEST(HttpProxy, RelocationThroughAProxyStaysOnTheProxy)
{
  TestServer proxy(
      ScriptedServer({{"/old", {Send("HTTP/1.0 302 Found\r\nLocation: /new\r\n\r\n")}}, {"/new", {Send(kOk)}}}));
  RecordedClient c;
  c.client.SetProxy("127.0.0.1");
  c.client.SetProxyPort(std::to_string(proxy.Port()));
  c.client.SetURL("http://origin.example:81/old");
  c.client.Get();
  EXPECT_EQ(c.Body(), "through");
  EXPECT_EQ(c.client.CurrentLocation(), "http://origin.example:81/new");
  auto heads = LoggedRequests(proxy);
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_EQ(heads[1].substr(0, heads[1].find('\n')), "GET http://origin.example:81/new HTTP/1.0");
}

TEST(HttpProxy, Tinyproxy)
{
  TestServer origin(ScriptedServer({{"/doc", {Send(kOk)}}}));
  TestServer proxy(Tinyproxy("tinyproxy.conf"));
  RecordedClient c;
  c.client.SetProxy("127.0.0.1");
  c.client.SetProxyPort(std::to_string(proxy.Port()));
  c.client.SetURL(UrlOf(origin, "/doc"));
  c.client.Get();
  EXPECT_EQ(c.client.StatusCode(), 200);
  EXPECT_EQ(c.Body(), "through");
  auto heads = LoggedRequests(origin);
  ASSERT_EQ(heads.size(), 1u);
  EXPECT_EQ(heads[0].rfind("GET /doc HTTP/1.", 0), 0u) << heads[0];

  // A proxy that wants credentials answers 407, which is no exception.
  TestServer guarded(Tinyproxy("tinyproxy-auth.conf"));
  RecordedClient g;
  g.client.SetProxy("127.0.0.1");
  g.client.SetProxyPort(std::to_string(guarded.Port()));
  g.client.SetURL(UrlOf(origin, "/doc"));
  EXPECT_EQ(g.TryGet(), 0);
  EXPECT_EQ(g.client.StatusCode(), 407);
  ASSERT_GE(g.client.AuthHeaders().Count(), 1);
  EXPECT_EQ(g.client.AuthHeaders()[0].rfind("Basic", 0), 0u);
}

TEST(HttpProxy, Microsocks)
{
  TestServer origin(ScriptedServer({{"/doc", {Send(kOk)}}}));
  TestServer open({"microsocks", "-i", "127.0.0.1", "-p", "{port}"});
  TestServer locked({"microsocks", "-i", "127.0.0.1", "-p", "{port}", "-u", "kestr", "-P", "s3cret"});

  RecordedClient c;
  c.client.SetSocksServer("127.0.0.1");
  c.client.SetSocksPort(std::to_string(open.Port()));
  c.client.SetURL(UrlOf(origin, "/doc"));
  c.client.Get();
  EXPECT_EQ(c.Body(), "through");

  RecordedClient a;
  a.client.SetSocksServer("127.0.0.1");
  a.client.SetSocksPort(std::to_string(locked.Port()));
  a.client.SetSocksAuthentication(socksAuthenticateUsercode);
  a.client.SetSocksUsercode("kestr");
  a.client.SetSocksPassword("s3cret");
  a.client.SetURL(UrlOf(origin, "/doc"));
  a.client.Get();
  EXPECT_EQ(a.Body(), "through");

  // Refused credentials: the request fails like a failed connection.
  RecordedClient r;
  std::vector<int> socksErrors;
  r.client.OnSocksError = TSocksError::From([&](TObject*, int e, const std::string&) { socksErrors.push_back(e); });
  r.client.SetSocksServer("127.0.0.1");
  r.client.SetSocksPort(std::to_string(locked.Port()));
  r.client.SetSocksAuthentication(socksAuthenticateUsercode);
  r.client.SetSocksUsercode("kestr");
  r.client.SetSocksPassword("wrong");
  r.client.SetURL(UrlOf(origin, "/doc"));
  EXPECT_EQ(r.TryGet(), 404);
  ASSERT_EQ(socksErrors.size(), 1u);
  EXPECT_EQ(r.client.RequestDoneError(), socksErrors[0]);
  EXPECT_EQ(LoggedRequests(origin).size(), 2u);
}

TEST(HttpProxy, DanteWithUserNameAndPassword)
{
  // dante-password.sh gives Dante a user of its own ("kestr-socks",
  // "s3cret") without making one on the machine.
  TestServer origin(ScriptedServer({{"/doc", {Send(kOk)}}}));
  TestServer dante({"sh", "{servers}/dante-password.sh", "{dir}", "@{servers}/danted-password.conf", "-p",
                    "{dir}/danted.pid", "-N", "1"});
  struct Case {
    const char* what;
    bool credentials;
    const char* password;
    std::string body;
    int socksError;  // 0: the tunnel opened
  } cases[] = {
      {"right password", true, "s3cret", "through", 0},
      {"wrong password", true, "wrong", "", socksAuthenticationFailed},
      // Without credentials the client offers no method Dante takes.
      {"no credentials", false, "", "", socksAuthMethodError},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    RecordedClient c;
    std::vector<int> socksErrors;
    c.client.OnSocksError = TSocksError::From([&](TObject*, int e, const std::string&) { socksErrors.push_back(e); });
    c.client.SetSocksServer("127.0.0.1");
    c.client.SetSocksPort(std::to_string(dante.Port()));
    if (k.credentials) {
      c.client.SetSocksAuthentication(socksAuthenticateUsercode);
      c.client.SetSocksUsercode("kestr-socks");
      c.client.SetSocksPassword(k.password);
    }
    // The name goes to Dante, which resolves it.
    c.client.SetURL("http://localhost:" + std::to_string(origin.Port()) + "/doc");
    EXPECT_EQ(c.TryGet(), k.socksError ? 404 : 0);
    EXPECT_EQ(c.Body(), k.body);
    if (k.socksError) {
      EXPECT_EQ(socksErrors, std::vector<int>{k.socksError});
      EXPECT_EQ(c.client.RequestDoneError(), k.socksError);
    } else {
      EXPECT_TRUE(socksErrors.empty());
    }
  }
  EXPECT_EQ(LoggedRequests(origin).size(), 1u) << "only the right password reached the origin";
}

TEST(HttpProxy, SocksProxyResolvesTheTargetName)
{
  // A name no resolver here knows: only the scripted SOCKS peer can reach
  // it (it leads the tunnel to the origin).
  const std::string name = "origin.proxy-only.test";
  TestServer origin(ScriptedServer({{"/doc", {Send(kOk)}}}));
  struct Case {
    const char* level;
    std::string body;
    std::string logged;  // what the peer logged: greeting, connect request
  } cases[] = {
      {"5", "through", "greeting 050100\nconnect 0501000316" + Hex(name) + "0050\n"},
      {"4A", "through", "connect 040100500000000100" + Hex(name) + "00\n"},
      {"4a", "through", "connect 040100500000000100" + Hex(name) + "00\n"},
      // Plain SOCKS 4 carries an address: the name is looked up here, and
      // the proxy is never asked.
      {"4", "", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.level);
    TestServer peer({"{servers}/sockspeer.py", "{port}", "--forward", name + "=" + std::to_string(origin.Port())});
    RecordedClient c;
    c.client.SetSocksServer("127.0.0.1");
    c.client.SetSocksPort(std::to_string(peer.Port()));
    c.client.SetSocksLevel(k.level);
    c.client.SetURL("http://" + name + "/doc");
    EXPECT_EQ(c.TryGet(), k.body.empty() ? 404 : 0);
    EXPECT_EQ(c.Body(), k.body);
    EXPECT_EQ(peer.ReadFile("requests.log"), k.logged);
    if (k.body.empty()) {
      EXPECT_EQ(c.client.ReasonPhrase(), "can't resolve hostname to IP address");
    }
  }
}

TEST(HttpProxy, AnUnknownSocksLevelFailsTheRequestWithoutAskingTheProxy)
{
  // The socket refuses the level and keeps its own (5): going on would send
  // the request by a road nobody chose.
  TestServer origin(ScriptedServer({{"/doc", {Send(kOk)}}}));
  TestServer peer({"{servers}/sockspeer.py", "{port}", "--forward", "origin.test=" + std::to_string(origin.Port())});
  RecordedClient c;
  c.client.SetSocksServer("127.0.0.1");
  c.client.SetSocksPort(std::to_string(peer.Port()));
  c.client.SetSocksLevel("6");
  c.client.SetURL("http://origin.test/doc");
  EXPECT_EQ(c.TryGet(), 404);
  EXPECT_EQ(c.Body(), "");
  EXPECT_EQ(peer.ReadFile("requests.log"), "") << "the proxy was never asked";
  EXPECT_NE(c.client.ReasonPhrase().find("(Error #10022)"), std::string::npos) << c.client.ReasonPhrase();
}
