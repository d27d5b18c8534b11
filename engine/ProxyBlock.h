// The proxy settings in force and the one rule (the proxy block) by which
// every HTTP client of the program is configured from them.
#pragma once

#include <string>
#include <string_view>

// The six settings, UTF-16 text as the proxy editors and the registry hold
// them; the defaults are what the program uses until start-up loads them.
struct TProxySettings {
  std::wstring CfgProxy = L"127.0.0.1";
  std::wstring CfgProxyPort = L"8580";
  std::wstring CfgProxyUsername;
  std::wstring CfgProxyPassword;
  std::wstring CfgUseProxy = L"false";  // "true" = through the proxy
  std::wstring CfgSocks5 = L"false";    // "false" = HTTP proxy, else SOCKS5

  bool operator==(const TProxySettings&) const = default;
};

// A proxy port as the settings take it: a whole number from 1 to 65535 in
// decimal digits, blanks around it allowed; 0 for anything else. The one
// reading of a port, for the editors, the start-up and the proxy block
// alike (a socket given the text itself would read "80abc" as 80 and
// "0x50" as 0).
int ProxyPortNumber(std::wstring_view text);

// A consistent copy of the settings in force (workers read them while the
// editors change them).
TProxySettings ProxySettingsInForce();
void SetProxySettingsInForce(const TProxySettings& settings);

// Registry key under HKEY_LOCAL_MACHINE and its values (REG_SZ).
inline constexpr const wchar_t* ProxyRegistryKey = L"Software\\quenosoft\\dirizazProxy";
inline constexpr const wchar_t* ProxyRegProxy = L"Proxy";
inline constexpr const wchar_t* ProxyRegPort = L"ProxyPort";
inline constexpr const wchar_t* ProxyRegUsername = L"ProxyUsername";
inline constexpr const wchar_t* ProxyRegPassword = L"ProxyPassword";
inline constexpr const wchar_t* ProxyRegUseProxy = L"useProxy";
inline constexpr const wchar_t* ProxyRegSocks5 = L"socks5";

// What the proxy block sets on a client, as narrow text (system code page),
// the values passed as they stand but the port, which goes as its number: a
// port that is none (ProxyPortNumber) leaves the client direct, as an empty
// one does.
enum class TProxyRoute { Direct, HttpProxy, Socks5 };
struct TProxyPlan {
  TProxyRoute route = TProxyRoute::Direct;
  std::string host, port, username, password;
  bool socksAuthentication = false;  // SOCKS5 with user code and password
};
TProxyPlan PlanProxyBlock(const TProxySettings& settings);

// Configures a new client (before its URL is set) from the settings: an
// HTTP proxy with its credentials, SOCKS5 with or without a user code, or
// nothing for a direct connection. The second form reads the settings in
// force.
class THttpClient;
void ApplyProxyBlock(THttpClient& client, const TProxySettings& settings);
void ApplyProxyBlock(THttpClient& client);
