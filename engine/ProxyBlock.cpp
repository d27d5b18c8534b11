#include "engine/ProxyBlock.h"

#include <mutex>

#include "net/HttpClient.h"
#include "platform/SysUtils.h"

namespace {

std::mutex settingsLock;
TProxySettings& Settings()
{
  static TProxySettings settings;
  return settings;
}

}  // namespace

TProxySettings ProxySettingsInForce()
{
  std::lock_guard guard(settingsLock);
  return Settings();
}

void SetProxySettingsInForce(const TProxySettings& settings)
{
  std::lock_guard guard(settingsLock);
  Settings() = settings;
}

TProxyPlan PlanProxyBlock(const TProxySettings& s)
{
  TProxyPlan plan;
  if (s.CfgUseProxy != L"true" || Trim(s.CfgProxy).empty() || Trim(s.CfgProxyPort).empty()) return plan;
  plan.host = WideToString(s.CfgProxy);
  plan.port = WideToString(s.CfgProxyPort);
  if (s.CfgSocks5 == L"false") {
    plan.route = TProxyRoute::HttpProxy;
    plan.username = WideToString(s.CfgProxyUsername);
    plan.password = WideToString(s.CfgProxyPassword);
    return plan;
  }
  plan.route = TProxyRoute::Socks5;
  if (!s.CfgProxyUsername.empty()) {
    plan.socksAuthentication = true;
    plan.username = WideToString(s.CfgProxyUsername);
    plan.password = WideToString(s.CfgProxyPassword);
  }
  return plan;
}

void ApplyProxyBlock(THttpClient& client, const TProxySettings& settings)
{
  const TProxyPlan plan = PlanProxyBlock(settings);
  switch (plan.route) {
    case TProxyRoute::Direct:
      return;
    case TProxyRoute::HttpProxy:
      client.SetProxy(plan.host);
      client.SetProxyPort(plan.port);
      client.SetProxyUsername(plan.username);
      client.SetProxyPassword(plan.password);
      return;
    case TProxyRoute::Socks5:
      client.SetSocksLevel("5");
      client.SetSocksServer(plan.host);
      client.SetSocksPort(plan.port);
      client.SetSocksAuthentication(plan.socksAuthentication ? socksAuthenticateUsercode : socksNoAuthentication);
      client.SetSocksUsercode(plan.username);
      client.SetSocksPassword(plan.password);
      return;
  }
}

void ApplyProxyBlock(THttpClient& client)
{
  ApplyProxyBlock(client, ProxySettingsInForce());
}
