// The rule that turns the proxy settings into a client's route, and the
// clients it configures (through tinyproxy and microsocks).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/ProxyBlock.h"
#include "net/HttpClient.h"
#include "tests/net/HttpTestUtil.h"

using namespace kestr::test;

TEST(ProxyBlock, ChoosesTheRouteFromTheSettings)
{
  TProxySettings s;
  s.CfgProxy = L"proxy.local";
  s.CfgProxyPort = L"3128";
  s.CfgProxyUsername = L"user";
  s.CfgProxyPassword = L"secret";

  // Anything but exactly "true" is a direct connection.
  for (const wchar_t* use : {L"false", L"True", L"", L"1"}) {
    s.CfgUseProxy = use;
    EXPECT_EQ(PlanProxyBlock(s).route, TProxyRoute::Direct) << use;
  }

  s.CfgUseProxy = L"true";
  TProxyPlan http = PlanProxyBlock(s);
  EXPECT_EQ(http.route, TProxyRoute::HttpProxy);
  EXPECT_EQ(http.host, "proxy.local");
  EXPECT_EQ(http.port, "3128");
  EXPECT_EQ(http.username, "user");
  EXPECT_EQ(http.password, "secret");

  s.CfgSocks5 = L"true";
  TProxyPlan socks = PlanProxyBlock(s);
  EXPECT_EQ(socks.route, TProxyRoute::Socks5);
  EXPECT_TRUE(socks.socksAuthentication);
  EXPECT_EQ(socks.username, "user");

  s.CfgUseProxy = L"true";
  s.CfgProxyUsername.clear();
  socks = PlanProxyBlock(s);
  EXPECT_FALSE(socks.socksAuthentication);
  EXPECT_EQ(socks.username, "");
  EXPECT_EQ(socks.password, "");

  s.CfgProxy = L" ";  // a blank host: no proxy at all
  EXPECT_EQ(PlanProxyBlock(s).route, TProxyRoute::Direct);
  s.CfgProxy = L"proxy.local";
  s.CfgProxyPort = L"";
  EXPECT_EQ(PlanProxyBlock(s).route, TProxyRoute::Direct);
}

// The port goes to the client as the editors read it, as its number; a
// text that is no port leaves the client direct (a socket would read
// "3128abc" as 3128 and "0x50" as 0).
TEST(ProxyBlock, APortGoesAsItsNumberOrTheClientGoesDirect)
{
  TProxySettings s;
  s.CfgProxy = L"proxy.local";
  s.CfgUseProxy = L"true";
  const struct {
    const wchar_t* port;
    const char* sent;  // nullptr: direct
  } cases[] = {
      {L"3128", "3128"},  {L" 03128 ", "3128"}, {L"65535", "65535"}, {L"1", "1"},
      {L"3128abc", nullptr}, {L"0x50", nullptr}, {L"+80", nullptr},   {L"$50", nullptr},
      {L"-80", nullptr},     {L"0", nullptr},    {L"65536", nullptr}, {L"99999999999", nullptr},
      {L"80 80", nullptr},   {L"", nullptr},
  };
  for (const auto& c : cases) {
    s.CfgProxyPort = c.port;
    for (const wchar_t* socks5 : {L"false", L"true"}) {
      s.CfgSocks5 = socks5;
      const TProxyPlan plan = PlanProxyBlock(s);
      SCOPED_TRACE(WideToString(std::wstring(c.port) + L"|" + socks5));
      if (!c.sent) {
        EXPECT_EQ(plan.route, TProxyRoute::Direct);
        continue;
      }
      EXPECT_NE(plan.route, TProxyRoute::Direct);
      EXPECT_EQ(plan.port, c.sent);
    }
  }
}

TEST(ProxyBlock, SettingsInForceAreReplacedWhole)
{
  TProxySettings defaults;
  EXPECT_EQ(defaults.CfgProxy, L"127.0.0.1");
  EXPECT_EQ(defaults.CfgProxyPort, L"8580");
  EXPECT_EQ(defaults.CfgUseProxy, L"false");
  EXPECT_EQ(defaults.CfgSocks5, L"false");

  // Two whole sets that differ in every field, with texts long enough to
  // live on the heap; the editor replaces one by the other while workers
  // read: each read is one set or the other, never a mix or a torn text.
  auto set = [](wchar_t c) {
    TProxySettings s;
    s.CfgProxy = std::wstring(200, c);
    s.CfgProxyPort = std::wstring(40, c);
    s.CfgProxyUsername = std::wstring(120, c);
    s.CfgProxyPassword = std::wstring(120, c);
    s.CfgUseProxy = c == L'a' ? L"true" : L"false";
    s.CfgSocks5 = c == L'a' ? L"false" : L"true";
    return s;
  };
  const TProxySettings a = set(L'a'), b = set(L'b');
  SetProxySettingsInForce(a);
  constexpr int Readers = 4;
  constexpr int Writes = 20000;
  std::atomic<bool> writing{true};
  std::atomic<int> reads{0}, mixed{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < Readers; ++i)
    readers.emplace_back([&] {
      do {
        const TProxySettings seen = ProxySettingsInForce();
        if (!(seen == a) && !(seen == b)) ++mixed;
        ++reads;
      } while (writing);
    });
  // Every reader is reading before the first replacement (a bounded wait).
  for (int waited = 0; reads < Readers && waited < 10000; ++waited) Sleep(1);
  // Replace at least Writes times, and on until the readers have read a
  // thousand times in between (bounded): a writer that keeps the lock to
  // itself proves nothing.
  const int before = reads;
  const DWORD start = GetTickCount();
  for (int i = 0; i < Writes || (reads - before < 1000 && GetTickCount() - start < 10000); ++i) {
    SetProxySettingsInForce(i % 2 ? a : b);
    std::this_thread::yield();
  }
  const int during = reads - before;
  writing = false;
  for (auto& t : readers) t.join();
  EXPECT_EQ(mixed, 0) << "of " << reads << " reads";
  EXPECT_GE(during, 1000) << "the readers read while the sets changed";
  SetProxySettingsInForce(defaults);
}

TEST(ProxyBlock, ConfiguresAClient)
{
  TProxySettings s;
  s.CfgProxy = L"proxy.local";
  s.CfgProxyPort = L"3128";
  s.CfgProxyUsername = L"user";
  s.CfgProxyPassword = L"secret";

  THttpClient direct(nullptr);
  ApplyProxyBlock(direct, s);  // useProxy "false"
  EXPECT_EQ(direct.Proxy(), "");
  EXPECT_EQ(direct.SocksServer(), "");

  s.CfgUseProxy = L"true";
  THttpClient http(nullptr);
  ApplyProxyBlock(http, s);
  EXPECT_EQ(http.Proxy(), "proxy.local");
  EXPECT_EQ(http.ProxyPort(), "3128");
  EXPECT_EQ(http.ProxyUsername(), "user");
  EXPECT_EQ(http.ProxyPassword(), "secret");
  EXPECT_EQ(http.SocksServer(), "");

  s.CfgSocks5 = L"true";
  THttpClient socks(nullptr);
  ApplyProxyBlock(socks, s);
  EXPECT_EQ(socks.Proxy(), "");
  EXPECT_EQ(socks.SocksServer(), "proxy.local");
  EXPECT_EQ(socks.SocksPort(), "3128");
  EXPECT_EQ(socks.SocksLevel(), "5");
  EXPECT_EQ(socks.SocksAuthentication(), socksAuthenticateUsercode);
  EXPECT_EQ(socks.SocksUsercode(), "user");
  EXPECT_EQ(socks.SocksPassword(), "secret");

  s.CfgProxyUsername.clear();
  THttpClient open(nullptr);
  open.SetSocksUsercode("stale");
  ApplyProxyBlock(open, s);
  EXPECT_EQ(open.SocksAuthentication(), socksNoAuthentication);
  EXPECT_EQ(open.SocksUsercode(), "");
  EXPECT_EQ(open.SocksPassword(), "");
}

TEST(ProxyBlock, FetchesThroughRealProxies)
{
  TestServer origin(ScriptedServer({{"/doc", {Send("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok")}}}));
  TestServer http({"sh", "{servers}/unprivileged.sh", "{dir}", "tinyproxy", "-d", "-c", "@{servers}/tinyproxy.conf"});
  TestServer socks({"microsocks", "-i", "127.0.0.1", "-p", "{port}", "-u", "kestr", "-P", "s3cret"});

  TProxySettings s;
  s.CfgUseProxy = L"true";
  s.CfgProxy = L"127.0.0.1";
  s.CfgProxyPort = std::to_wstring(http.Port());
  SetProxySettingsInForce(s);
  RecordedClient viaHttp;
  ApplyProxyBlock(viaHttp.client);
  viaHttp.client.SetURL(UrlOf(origin, "/doc"));
  viaHttp.client.Get();
  EXPECT_EQ(viaHttp.Body(), "ok");

  s.CfgSocks5 = L"true";
  s.CfgProxyPort = std::to_wstring(socks.Port());
  s.CfgProxyUsername = L"kestr";
  s.CfgProxyPassword = L"s3cret";
  SetProxySettingsInForce(s);
  RecordedClient viaSocks;
  ApplyProxyBlock(viaSocks.client);
  viaSocks.client.SetURL(UrlOf(origin, "/doc"));
  viaSocks.client.Get();
  EXPECT_EQ(viaSocks.Body(), "ok");
  SetProxySettingsInForce(TProxySettings());
  EXPECT_EQ(LoggedRequests(origin).size(), 2u);
}
