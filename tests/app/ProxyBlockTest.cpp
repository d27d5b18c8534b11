// The rule that turns the proxy settings into a client's route.
#include <gtest/gtest.h>

#include "app/ProxyBlock.h"

// The proxy fields are filled first, so only the switches and the blanked fields decide each
// route.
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

  // With SOCKS5 on and a user name set, the plan asks for SOCKS authentication.
  s.CfgSocks5 = L"true";
  TProxyPlan socks = PlanProxyBlock(s);
  EXPECT_EQ(socks.route, TProxyRoute::Socks5);
  EXPECT_TRUE(socks.socksAuthentication);
  EXPECT_EQ(socks.username, "user");

  s.CfgUseProxy = L"true";
  // Without a user name, there is no authentication, and both credentials come back empty even
  // though the password is still set.
  s.CfgProxyUsername.clear();
  socks = PlanProxyBlock(s);
  EXPECT_FALSE(socks.socksAuthentication);
  EXPECT_EQ(socks.username, "");
  EXPECT_EQ(socks.password, "");

  // A blank host or an empty port falls back to a direct connection.
  s.CfgProxy = L" ";  // a blank host: no proxy at all
  EXPECT_EQ(PlanProxyBlock(s).route, TProxyRoute::Direct);
  s.CfgProxy = L"proxy.local";
  s.CfgProxyPort = L"";
  EXPECT_EQ(PlanProxyBlock(s).route, TProxyRoute::Direct);
}

TEST(ProxyBlock, SettingsInForceAreReplacedWhole)
{
  TProxySettings defaults;
  EXPECT_EQ(defaults.CfgProxy, L"127.0.0.1");
  EXPECT_EQ(defaults.CfgProxyPort, L"8580");
  EXPECT_EQ(defaults.CfgUseProxy, L"false");
  EXPECT_EQ(defaults.CfgSocks5, L"false");

  TProxySettings changed;
  changed.CfgProxy = L"代理.example";
  SetProxySettingsInForce(changed);
  // The whole struct is compared, then the defaults are put back so later tests start from them.
  EXPECT_EQ(ProxySettingsInForce(), changed);
  SetProxySettingsInForce(defaults);
}
