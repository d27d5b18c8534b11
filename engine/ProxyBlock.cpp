/*
 * Keeps one process-wide copy of the proxy settings behind a mutex, handing out whole copies so
 * that a reader never sees a set half written. PlanProxyBlock turns a set into a TProxyPlan, and
 * ApplyProxyBlock carries that plan out on a client. The plan is direct unless use-proxy is
 * exactly "true", the host is not blank and the port reads as 1 to 65535. It is an HTTP proxy when
 * socks5 is exactly "false", and SOCKS5 for any other text.
 */
#include "engine/ProxyBlock.h"

#include <mutex>

#include "net/HttpClient.h"
#include "platform/SysUtils.h"

namespace {

std::mutex settingsLock;
// The static is built on first use; callers reach it only while holding settingsLock.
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

int ProxyPortNumber(std::wstring_view text)
{
  const std::wstring digits = Trim(text);
  if (digits.empty()) return 0;
  int number = 0;
  for (wchar_t c : digits) {
    // Signs, blanks inside the number and hex prefixes all give 0, the value that means no port.
    if (c < L'0' || c > L'9') return 0;
    number = number * 10 + (c - L'0');
    // Checked after each digit, so the value never passes 655359 and cannot overflow; "65536"
    // gives 0.
    if (number > 65535) return 0;
  }
  return number;
}

TProxyPlan PlanProxyBlock(const TProxySettings& s)
{
  TProxyPlan plan;
  const int port = ProxyPortNumber(s.CfgProxyPort);
  // A port of "0" or "abc" leaves the plan direct, just as a blank host does.
  if (s.CfgUseProxy != L"true" || Trim(s.CfgProxy).empty() || port == 0) return plan;
  plan.host = WideToString(s.CfgProxy);
  // The port goes out as its number, not as typed: " 080 " becomes "80".
  plan.port = std::to_string(port);
  if (s.CfgSocks5 == L"false") {
    plan.route = TProxyRoute::HttpProxy;
    plan.username = WideToString(s.CfgProxyUsername);
    plan.password = WideToString(s.CfgProxyPassword);
    return plan;
  }
  plan.route = TProxyRoute::Socks5;
  // Only the user code decides authentication; a password without one is dropped.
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
