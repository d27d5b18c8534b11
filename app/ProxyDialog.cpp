/*
 * Reads the system proxy list and splits out one scheme's entry, writes the dialog's trimmed edits
 * under a key of HKEY_LOCAL_MACHINE and then puts the same values in force, and drives the proxy
 * dialog. On activation the editors come from the registry, but the disable switch comes from the
 * settings in force. Ticking that switch changes the setting in force at once, without a save, and
 * SetProxyInUse mirrors it into the main window. A successful save pushes the stored values to the
 * main window's panel.
 */
#include "app/ProxyDialog.h"

#include <wininet.h>

#include <algorithm>
#include <cstring>

#include "app/MainWindowLink.h"
#include "engine/ProxyBlock.h"
#include "platform/Registry.h"
#include "platform/LateBoundCalls.h"
#include "platform/SysUtils.h"

TUniForm6* UniForm6 = nullptr;

namespace {

RegisterComponentClass<TUniForm6> registerForm;

std::wstring& KeyPath()
{
  // Starts as ProxyRegistryKey; both the save and the dialog's activation open whatever
  // SetProxySettingsKey last put here.
  static std::wstring key = ProxyRegistryKey;
  return key;
}

std::wstring ReadOrEmpty(const TRegistry& reg, const wchar_t* name)
{
  // A missing value and a failed read both come back empty, so the editors show a blank rather
  // than failing.
  if (!reg.ValueExists(name)) return std::wstring();
  try {
    return reg.ReadString(name);
  } catch (const ERegistryException&) {
    return std::wstring();
  }
}

// Whether requests go through the proxy ("useProxy" neither "false" nor blank).
bool ProxyInUse(const TProxySettings& settings)
{
  const std::wstring use = Trim(settings.CfgUseProxy);
  return use != L"false" && !use.empty();
}

// A message with the application's title, as plain messages show.
void PlainMessage(const wchar_t* text)
{
  WideMessageBox(text, Application->Title().c_str(), MB_OK);
}

}  // namespace

std::string ReadIEProxy()
{
  alignas(INTERNET_PROXY_INFO) char buffer[4096] = {};
  DWORD size = sizeof(buffer);
  // A null handle asks for the system-wide setting; any failure, a too-small buffer included,
  // reads as no proxy.
  if (!late::InternetQueryOptionA(nullptr, INTERNET_OPTION_PROXY, buffer, &size)) return std::string();
  const auto* info = reinterpret_cast<const INTERNET_PROXY_INFO*>(buffer);
  // Any access type other than a named proxy, or a null list, reads as no proxy.
  if (info->dwAccessType != INTERNET_OPEN_TYPE_PROXY || !info->lpszProxy) return std::string();
  // The list text lies inside the buffer; never read past it.
  const char* text = reinterpret_cast<const char*>(info->lpszProxy);
  if (text >= buffer && text < buffer + sizeof(buffer)) return std::string(text, strnlen(text, buffer + sizeof(buffer) - text));
  return std::string(text);
}

void SplitProxyList(std::string text, std::string_view scheme, std::string& host, int& port)
{
  host.clear();
  port = 0;
  std::string entry, bare;
  bool found = false;
  for (size_t at = 0; at < text.size() && !found;) {
    const size_t end = std::min(text.find_first_of("; \t\r\n", at), text.size());
    const std::string_view token = std::string_view(text).substr(at, end - at);
    at = end + 1;
    const size_t equals = token.find('=');
    if (equals == std::string_view::npos) {
      // Empty tokens from doubled separators have no "=" and leave bare empty, so the first
      // non-empty bare entry is the one kept.
      if (bare.empty()) bare = token;
    } else if (SameText(token.substr(0, equals), scheme)) {
      // Example: "ftp=f:21;http=h:8080" with scheme "http" gives entry "h:8080", so host "h" and
      // port 8080; "socks=s:1080" alone finds nothing and, with no bare entry, leaves entry empty.
      entry = token.substr(equals + 1);
      found = true;
    }
  }
  if (!found) entry = bare;
  const size_t colon = entry.find(':');
  if (colon == std::string::npos) return;
  // Read as the editors read a port: "0x50", "$50" and "+80" are none.
  port = ProxyPortNumber(StringToWide(entry.substr(colon + 1)));
  // The host is kept even when the port part is no port, so "h:x" yields host "h" with port 0.
  host = entry.substr(0, colon);
}

void SplitIEProxy(std::string_view scheme, std::string& host, int& port)
{
  SplitProxyList(ReadIEProxy(), scheme, host, port);
}

TSystemProxy SystemProxyForEditors(std::wstring& host, std::wstring& port)
{
  const std::string list = ReadIEProxy();
  if (Trim(list).empty()) return TSystemProxy::None;
  std::string narrowHost;
  int number = 0;
  SplitProxyList(list, "http", narrowHost, number);
  // Both a host and a non-zero port are needed; "h:x", or a list naming only other schemes, is
  // NoHttpProxy, and the out-parameters stay untouched.
  if (narrowHost.empty() || number == 0) return TSystemProxy::NoHttpProxy;
  host = StringToWide(narrowHost);
  port = std::to_wstring(number);
  return TSystemProxy::Found;
}

std::wstring ProxySettingsKey()
{
  return KeyPath();
}

void SetProxySettingsKey(const std::wstring& key)
{
  KeyPath() = key;
}

TProxyStore StoreProxySettings(const TProxyEditorState& state)
{
  const std::wstring host = Trim(state.host), port = Trim(state.port), user = Trim(state.username),
                     password = Trim(state.password);
  if (host.empty() && port.empty() && user.empty() && password.empty()) return TProxyStore::NothingToStore;
  std::wstring storedPort;
  if (!port.empty()) {
    const int number = ProxyPortNumber(port);
    // A filled-in port is checked and normalised even while the proxy is disabled: "8080" is
    // stored as 8080 written back in decimal, while "abc" is BadPort.
    if (number == 0) return TProxyStore::BadPort;
    storedPort = std::to_wstring(number);
  } else if (!host.empty() && !state.disabled) {
    return TProxyStore::BadPort;
  }
  try {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // Opened with creation allowed, so a missing key is made; a false return means it could be
    // neither opened nor made.
    if (!reg.OpenKey(KeyPath(), true)) return TProxyStore::Failed;
    reg.WriteString(ProxyRegProxy, host);
    reg.WriteString(ProxyRegPort, storedPort);
    reg.WriteString(ProxyRegUsername, user);
    reg.WriteString(ProxyRegPassword, password);
    reg.WriteString(ProxyRegUseProxy, state.disabled ? L"false" : L"true");
    reg.WriteString(ProxyRegSocks5, state.socks5 ? L"true" : L"false");
  } catch (const std::exception&) {
    return TProxyStore::Failed;
  }
  // In force exactly as stored: one value everywhere.
  TProxySettings s;
  s.CfgProxy = host;
  s.CfgProxyPort = storedPort;
  s.CfgProxyUsername = user;
  s.CfgProxyPassword = password;
  s.CfgSocks5 = state.socks5 ? L"true" : L"false";
  s.CfgUseProxy = state.disabled ? L"false" : L"true";
  SetProxySettingsInForce(s);
  return TProxyStore::Stored;
}

void RefuseProxyPort(TWinControl* portEdit)
{
  WideMessageBox(ProxyPortRefusedText, ProxyCaption, MB_ICONWARNING);
  if (portEdit->CanFocus()) portEdit->SetFocus();
}

void SetProxyInUse(bool inUse)
{
  // Only the in-use switch changes; the host, port and credentials in force stay as they were.
  TProxySettings s = ProxySettingsInForce();
  s.CfgUseProxy = inUse ? L"true" : L"false";
  SetProxySettingsInForce(s);
  // Every "禁用代理" switch shows the setting in force: the user never
  // sees one window say "no proxy" while requests go through one.
  MainWindowLink().SetProxyPanelDisabled(!inUse);
  if (UniForm6 && UniForm6->UniCheckBox1) UniForm6->UniCheckBox1->SetCheckedProp(!inUse);
}

std::wstring ProxyInForceLabel()
{
  const TProxySettings s = ProxySettingsInForce();
  // The host and port appear as held in force, e.g. "当前代理:h:8080"; a blank or "false" in-use value
  // shows the disabled text instead.
  return ProxyInUse(s) ? L"当前代理:" + s.CfgProxy + L":" + s.CfgProxyPort : std::wstring(L"当前代理:禁用代理");
}

void TUniForm6::Publish(TPublisher<TUniForm6>& p)
{
  p.Field(L"UniCheckBox1", &TUniForm6::UniCheckBox1);
  p.Field(L"UniCheckBox2", &TUniForm6::UniCheckBox2);
  p.Field(L"UniEdit1", &TUniForm6::UniEdit1);
  p.Field(L"UniEdit2", &TUniForm6::UniEdit2);
  p.Field(L"UniEdit3", &TUniForm6::UniEdit3);
  p.Field(L"UniEdit4", &TUniForm6::UniEdit4);
  p.Field(L"UniLabel1", &TUniForm6::UniLabel1);
  p.Field(L"UniLabel2", &TUniForm6::UniLabel2);
  p.Field(L"UniLabel3", &TUniForm6::UniLabel3);
  p.Field(L"UniLabel4", &TUniForm6::UniLabel4);
  p.Field(L"UniButton1", &TUniForm6::UniButton1);
  p.Field(L"UniButton2", &TUniForm6::UniButton2);
  p.Field(L"UniButton3", &TUniForm6::UniButton3);
  p.Method(L"UniFormActivate", &TUniForm6::UniFormActivate);
  p.Method(L"UniCheckBox1Click", &TUniForm6::UniCheckBox1Click);
  p.Method(L"UniButton1Click", &TUniForm6::UniButton1Click);
  p.Method(L"UniButton2Click", &TUniForm6::UniButton2Click);
  p.Method(L"UniButton3Click", &TUniForm6::UniButton3Click);
}

TProxyEditorState TUniForm6::EditorState() const
{
  TProxyEditorState state;
  state.host = UniEdit1->Text();
  state.port = UniEdit2->Text();
  state.username = UniEdit3->Text();
  state.password = UniEdit4->Text();
  state.disabled = UniCheckBox1->Checked();
  state.socks5 = UniCheckBox2->Checked();
  return state;
}

void TUniForm6::SetEditorsEnabled(bool enabled)
{
  for (TControl* c : std::initializer_list<TControl*>{UniEdit1, UniEdit2, UniEdit3, UniEdit4, UniLabel1, UniLabel2,
                                                      UniLabel3, UniLabel4})
    c->SetEnabled(enabled);
}

void TUniForm6::UniFormActivate(TObject*)
{
  try {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // With creation allowed, a missing key is made; if even that fails, the throw reaches the
    // handler below, which ends the program.
    if (!reg.OpenKey(KeyPath(), true)) throw ERegistryException(L"Failed to open " + KeyPath());
    UniEdit1->SetText(ReadOrEmpty(reg, ProxyRegProxy));
    UniEdit2->SetText(ReadOrEmpty(reg, ProxyRegPort));
    UniEdit3->SetText(ReadOrEmpty(reg, ProxyRegUsername));
    UniEdit4->SetText(ReadOrEmpty(reg, ProxyRegPassword));
    const std::wstring socks5 = ReadOrEmpty(reg, ProxyRegSocks5);
    // Ticked unless the stored value is "false" or blank, so a missing value leaves SOCKS5 off.
    UniCheckBox2->SetCheckedProp(!(socks5 == L"false" || Trim(socks5).empty()));
    // The switch shows whether the proxy is in use now: the main window's
    // switch may have turned it on or off without a save.
    UniCheckBox1->SetCheckedProp(!ProxyInUse(ProxySettingsInForce()));
    // Called directly so the editors' enabled state matches the switch; it also runs SetProxyInUse
    // with the value just read, which sets that value in force again and updates the main window's
    // switch.
    UniCheckBox1Click(UniCheckBox1);
  } catch (const std::exception&) {
    PlainMessage(RegistryWriteFailedText);
    EndProgram();
  }
}

void TUniForm6::UniCheckBox1Click(TObject*)
{
  const bool disabled = UniCheckBox1->Checked();
  SetEditorsEnabled(!disabled);
  UniCheckBox2->SetEnabled(!disabled);
  SetProxyInUse(!disabled);
}

void TUniForm6::UniButton1Click(TObject*)
{
  const TProxyEditorState state = EditorState();
  switch (StoreProxySettings(state)) {
    case TProxyStore::NothingToStore:
      Close();
      return;
    case TProxyStore::Failed:
      WideMessageBox(RegistryWriteFailedText, RegistryWriteFailedCaption, MB_ICONERROR);
      EndProgram();
      return;
    case TProxyStore::BadPort:
      // Nothing stored: the dialog stays open for the port to be mended.
      RefuseProxyPort(UniEdit2);
      return;
    case TProxyStore::Stored: {
      // Read back from the settings in force, because those hold the trimmed, normalised values
      // rather than the raw edits: " 8080 " arrives as "8080".
      const TProxySettings stored = ProxySettingsInForce();
      WideMessageBox(ProxySavedText, ProxyCaption, MB_ICONINFORMATION);
      // The panel shows what was stored, its switch included, so that its
      // own save never writes the old state back.
      MainWindowLink().SetProxyPanel(stored.CfgProxy, stored.CfgProxyPort, stored.CfgProxyUsername,
                                     stored.CfgProxyPassword, state.socks5, state.disabled);
      Close();
      return;
    }
  }
}

void TUniForm6::UniButton2Click(TObject*)
{
  Close();
}

void TUniForm6::UniButton3Click(TObject*)
{
  std::wstring host, port;
  switch (SystemProxyForEditors(host, port)) {
    case TSystemProxy::None:
      PlainMessage(NoSystemProxyText);
      return;
    case TSystemProxy::NoHttpProxy:
      PlainMessage(NoSystemHttpProxyText);
      return;
    case TSystemProxy::Found:
      break;
  }
  SetEditorsEnabled(true);
  UniCheckBox1->SetCheckedProp(false);
  UniCheckBox2->SetCheckedProp(false);
  // The system proxy taken is its HTTP entry, so SOCKS5 is cleared and greyed until the disable
  // switch is clicked again.
  UniCheckBox2->SetEnabled(false);
  // This puts the proxy in use at once with the host and port already in force; the ones filled in
  // below reach it only when saved.
  SetProxyInUse(true);
  UniEdit1->SetText(host);
  UniEdit2->SetText(port);
}
