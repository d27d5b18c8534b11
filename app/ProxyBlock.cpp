/*
 * Keeps one process-wide proxy settings set behind a mutex, copied out and replaced whole, and
 * turns a set into a plan of route, host, port and credentials.
 */
#include "app/ProxyBlock.h"

#include <mutex>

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
  // The compare is exact: "True" or " true" leaves the plan as constructed, and so does a blank
  // host or port.
  if (s.CfgUseProxy != L"true" || Trim(s.CfgProxy).empty() || Trim(s.CfgProxyPort).empty()) return plan;
  plan.host = WideToString(s.CfgProxy);
  plan.port = WideToString(s.CfgProxyPort);
  // Only an exact "false" picks HTTP; any other value, blank included, picks SOCKS5.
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
