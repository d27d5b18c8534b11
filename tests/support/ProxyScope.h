// Puts proxy settings in force for one test, and the defaults back after.
#pragma once

#include <string>

#include "engine/ProxyBlock.h"
#include "tests/net/HttpTestUtil.h"
#include "tests/support/TestServer.h"

namespace kestr::test {

struct ProxyScope {
  explicit ProxyScope(const TProxySettings& s) { SetProxySettingsInForce(s); }
  ~ProxyScope() { SetProxySettingsInForce(TProxySettings()); }
  ProxyScope(const ProxyScope&) = delete;
  ProxyScope& operator=(const ProxyScope&) = delete;
};

// An HTTP proxy on 127.0.0.1 where nothing listens: a fetch that goes
// through it fails, one that goes past it reaches its server.
inline TProxySettings ProxyThatIsNotThere()
{
  int closedPort;
  {
    TestServer gone(ScriptedServer({}));
    closedPort = gone.Port();
  }
  TProxySettings s;
  s.CfgUseProxy = L"true";
  s.CfgProxy = L"127.0.0.1";
  s.CfgProxyPort = std::to_wstring(closedPort);
  return s;
}

}  // namespace kestr::test
