// Proxy settings: the proxy dialog, the store of the six settings that the
// dialog and the main window's proxy panel share, and the system's own
// proxy setting ("使用IE代理").
#pragma once

#include <string>
#include <string_view>

#include "widgets/UniForms.h"
#include "widgets/UniStdCtrls.h"

// The system proxy list text, or empty when the system connects directly.
std::string ReadIEProxy();
// host and port of scheme's entry in the system proxy (see SplitProxyList);
// port 0 when there is none.
void SplitIEProxy(std::string_view scheme, std::string& host, int& port);
// From a proxy list text: entries "scheme=host:port" or a bare "host:port"
// (which serves every scheme), apart by ";" or blanks. The entry of scheme
// (any case) is taken, else the first bare one, else none: a list of other
// schemes only ("socks=...") gives no host. host is what stands before the
// entry's first ":" and port what follows as ProxyPortNumber
// (engine/ProxyBlock.h) reads it (0 when it is no port).
void SplitProxyList(std::string text, std::string_view scheme, std::string& host, int& port);

// The system's HTTP proxy as the editors show it (host, decimal port).
enum class TSystemProxy {
  None,         // the system connects directly
  NoHttpProxy,  // it has a proxy list, but no HTTP proxy with a host and port
  Found,
};
TSystemProxy SystemProxyForEditors(std::wstring& host, std::wstring& port);

// What the proxy editors hold.
struct TProxyEditorState {
  std::wstring host, port, username, password;
  bool disabled = true;  // "禁用代理" ticked
  bool socks5 = false;
};

// The registry key the settings are kept in, under HKEY_LOCAL_MACHINE
// (tests point it elsewhere).
std::wstring ProxySettingsKey();
void SetProxySettingsKey(const std::wstring& key);

enum class TProxyStore { NothingToStore, Stored, Failed, BadPort };
// Writes the trimmed edits (the port as its number) and both switches to
// the registry, then puts the same values in force. Four blank edits store
// nothing. A port that is not one stores nothing either (BadPort): one that
// is filled in must be a port even while "禁用代理" is ticked, since
// unticking the switch puts it in force at once, unsaved; an empty one is
// refused only where it is needed, for a host the proxy is to be used with.
TProxyStore StoreProxySettings(const TProxyEditorState& state);
// Tells the user the port was refused and puts the caret in its edit.
void RefuseProxyPort(TWinControl* portEdit);
// What the disable switch does at once, before any save: the setting in
// force, and every window's switch showing it.
void SetProxyInUse(bool inUse);
// "当前代理:" and the proxy in force (host:port, or "禁用代理").
std::wstring ProxyInForceLabel();

class TUniForm6 : public TUniForm {
  KESTR_CLASS(TUniForm6, TUniForm)
public:
  static void Publish(TPublisher<TUniForm6>& p);
  explicit TUniForm6(TComponent* owner) : TUniForm(owner) {}

  TProxyEditorState EditorState() const;

  void UniFormActivate(TObject* sender);
  void UniCheckBox1Click(TObject* sender);
  void UniButton1Click(TObject* sender);
  void UniButton2Click(TObject* sender);
  void UniButton3Click(TObject* sender);

  TUniCheckBox* UniCheckBox1 = nullptr;  // "禁用代理设置"
  TUniCheckBox* UniCheckBox2 = nullptr;  // "启用SOCKS5代理  (测试)"
  TUniEdit* UniEdit1 = nullptr;          // proxy server
  TUniEdit* UniEdit2 = nullptr;          // port
  TUniEdit* UniEdit3 = nullptr;          // user name
  TUniEdit* UniEdit4 = nullptr;          // password
  TUniLabel* UniLabel1 = nullptr;
  TUniLabel* UniLabel2 = nullptr;
  TUniLabel* UniLabel3 = nullptr;
  TUniLabel* UniLabel4 = nullptr;
  TUniButton* UniButton1 = nullptr;  // "保存设置"
  TUniButton* UniButton2 = nullptr;  // "关闭"
  TUniButton* UniButton3 = nullptr;  // "使用IE代理"

private:
  void SetEditorsEnabled(bool enabled);
};

extern TUniForm6* UniForm6;

// The messages of the proxy editors.
inline constexpr wchar_t ProxyCaption[] = L"代理设置";
inline constexpr wchar_t ProxySavedText[] = L"代理设置保存成功";
inline constexpr wchar_t ProxyPortRefusedText[] = L"代理端口必须是1到65535之间的整数,代理设置未保存";
inline constexpr wchar_t NoSystemProxyText[] = L"您的IE没有启用代理设置";
// The system's proxy list names no HTTP proxy (only SOCKS, say).
inline constexpr wchar_t NoSystemHttpProxyText[] = L"您的IE代理设置中没有可用的HTTP代理,代理设置未改变";
inline constexpr wchar_t RegistryWriteFailedText[] = L"保存设置失败,请确定您当前帐户是否拥有注册表写权限";
inline constexpr wchar_t RegistryWriteFailedCaption[] = L"代替设置";
// The panel's message once it took and stored the system proxy.
inline constexpr wchar_t SystemProxyTakenText[] = L"已经加载并启用了IE的代理设置";
