// The proxy dialog, the store it shares with the main window's panel, and
// the system's own proxy setting.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "engine/HttpText.h"
#include "engine/ProxyBlock.h"
#include "app/ProxyDialog.h"
#include "platform/Registry.h"
#include "tests/app/AppTestUtil.h"
#include "tests/app/InternetSettings.h"
#include "tests/support/Pump.h"

using namespace kestr::test;

namespace {

// Shows the dialog as the program does: the system activates its window,
// and the activation loads it.
void ShowForReal(TCustomForm* dialog)
{
  dialog->Show();
  PumpUntil([&] { return GetActiveWindow() == dialog->Handle(); }, 3000);
  PumpFor(30);
}

// Types into an edit as the keyboard does, over what it held.
void TypeInto(TWinControl* edit, const std::wstring& text)
{
  SendMessageW(edit->Handle(), EM_SETSEL, 0, -1);
  SendMessageW(edit->Handle(), WM_CHAR, L'\b', 1);
  for (wchar_t c : text) SendMessageW(edit->Handle(), WM_CHAR, c, 1);
}

TEST(SystemProxy, ListEntriesAndBareAddressesGiveHostAndPort)
{
  struct Case {
    const char* list;
    const char* host;
    int port;
  } cases[] = {
      {"http=10.0.0.1:3128;https=10.0.0.1:3129", "10.0.0.1", 3128},
      {"https=10.0.0.2:3129;http=10.0.0.1:3128", "10.0.0.1", 3128},
      {"10.0.0.1:3128", "10.0.0.1", 3128},
      {"HTTP=10.0.0.3:80 https=10.0.0.3:443", "10.0.0.3", 80},  // any case, blanks apart
      {" socks=10.0.0.1:1080 ; http=10.0.0.4:8080 ", "10.0.0.4", 8080},
      {"socks=10.0.0.5:1080;10.0.0.6:3128", "10.0.0.6", 3128},  // a bare entry serves every scheme
      // No HTTP entry: no HTTP proxy, never the SOCKS one read as one.
      {"socks=10.0.0.1:1080", "", 0},
      {"https=10.0.0.1:3129;ftp=10.0.0.1:21", "", 0},
      {"xhttp=10.0.0.7:1", "", 0},
      {"proxy.local:abc", "proxy.local", 0},
      // A port read as the editors read one: decimal digits, nothing else.
      {"proxy.local:0x50", "proxy.local", 0},
      {"proxy.local:$50", "proxy.local", 0},
      {"proxy.local:+80", "proxy.local", 0},
      {"proxy.local:65536", "proxy.local", 0},
      {"proxy.local", "", 0},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    std::string host = "stale";
    int port = -1;
    SplitProxyList(c.list, "http", host, port);
    EXPECT_EQ(host, c.host) << c.list;
    EXPECT_EQ(port, c.port) << c.list;
  }
}

// A registry key of the test's own in place of the program's, removed
// afterwards, and the settings in force put back.
class ProxyDialogOnDesktop : public testing::Test {
protected:
  void SetUp() override
  {
    key = L"Software\\quenosoft\\kestrTest" + std::to_wstring(GetCurrentProcessId());
    SetProxySettingsKey(key);
    saved = ProxySettingsInForce();
    savedBox = WideMessageBoxCall;
    boxes().clear();
    WideMessageBoxCall = [](HWND, const wchar_t* text, const wchar_t* caption, UINT flags) -> int {
      boxes().push_back(std::wstring(caption) + L"|" + text + L"|" + std::to_wstring(flags));
      return IDOK;
    };
  }
  void TearDown() override
  {
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
    SetProxySettingsKey(ProxyRegistryKey);
    SetProxySettingsInForce(saved);
    WideMessageBoxCall = savedBox;
  }
  static std::vector<std::wstring>& boxes()
  {
    static std::vector<std::wstring> list;
    return list;
  }
  void Write(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> values)
  {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(key, true));
    for (auto [name, value] : values) reg.WriteString(name, value);
  }
  std::wstring Read(const wchar_t* name)
  {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(key, false) || !reg.ValueExists(name)) return L"<none>";
    return reg.ReadString(name);
  }

  std::wstring key;
  TProxySettings saved;
  decltype(WideMessageBoxCall) savedBox = nullptr;
  FakeMainWindow main;
};

TEST_F(ProxyDialogOnDesktop, IsReadFromItsLayout)
{
  auto dialog = MakeForm<TUniForm6>();
  EXPECT_EQ(dialog->Caption(), L"代理设置");
  EXPECT_EQ(dialog->FormStyle(), fsStayOnTop);
  EXPECT_EQ(dialog->UniCheckBox1->Caption(), L"禁用代理设置");
  EXPECT_TRUE(dialog->UniCheckBox1->Checked());
  EXPECT_EQ(dialog->UniCheckBox2->Caption(), L"启用SOCKS5代理  (测试)");
  EXPECT_FALSE(dialog->UniCheckBox2->Enabled());
  const wchar_t* labels[] = {L"代理服务器:", L"代理端口:", L"用户名:", L"密码:"};
  TUniLabel* controls[] = {dialog->UniLabel1, dialog->UniLabel2, dialog->UniLabel3, dialog->UniLabel4};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(controls[i]->Caption(), labels[i]);
    EXPECT_FALSE(controls[i]->Enabled());
  }
  EXPECT_FALSE(dialog->UniEdit1->Enabled());
  EXPECT_EQ(dialog->UniButton1->Caption(), L"保存设置");
  EXPECT_EQ(dialog->UniButton2->Caption(), L"关闭");
  EXPECT_EQ(dialog->UniButton3->Caption(), L"使用IE代理");
}

TEST_F(ProxyDialogOnDesktop, SettingsMakeTheRoundTripThroughTheRegistry)
{
  Write({{L"Proxy", L"127.0.0.2"},
         {L"ProxyPort", L"3128"},
         {L"ProxyUsername", L"user"},
         {L"ProxyPassword", L"secret"},
         {L"useProxy", L"true"},
         {L"socks5", L"true"}});
  TProxySettings inForce;  // as start-up read them
  inForce.CfgUseProxy = L"true";
  SetProxySettingsInForce(inForce);
  auto dialog = MakeForm<TUniForm6>();
  ShowForReal(dialog.get());
  EXPECT_EQ(dialog->UniEdit1->Text(), L"127.0.0.2");
  EXPECT_EQ(dialog->UniEdit2->Text(), L"3128");
  EXPECT_EQ(dialog->UniEdit3->Text(), L"user");
  EXPECT_EQ(dialog->UniEdit4->Text(), L"secret");
  EXPECT_FALSE(dialog->UniCheckBox1->Checked());
  EXPECT_TRUE(dialog->UniCheckBox2->Checked());
  EXPECT_TRUE(dialog->UniCheckBox2->Enabled());
  EXPECT_TRUE(dialog->UniEdit1->Enabled());
  EXPECT_EQ(ProxySettingsInForce().CfgUseProxy, L"true");

  // Edited and saved: trimmed into the registry, as typed into force.
  dialog->UniEdit1->SetText(L" 127.0.0.3 ");
  dialog->UniEdit2->SetText(L"8080");
  dialog->UniEdit3->SetText(L"");
  dialog->UniEdit4->SetText(L"");
  dialog->UniCheckBox2->SetCheckedProp(false);
  Press(dialog->UniButton1);
  EXPECT_EQ(Read(L"Proxy"), L"127.0.0.3");
  EXPECT_EQ(Read(L"ProxyPort"), L"8080");
  EXPECT_EQ(Read(L"ProxyUsername"), L"");
  EXPECT_EQ(Read(L"ProxyPassword"), L"");
  EXPECT_EQ(Read(L"useProxy"), L"true");
  EXPECT_EQ(Read(L"socks5"), L"false");
  // In force as stored: one trimmed value everywhere.
  TProxySettings s = ProxySettingsInForce();
  EXPECT_EQ(s.CfgProxy, L"127.0.0.3");
  EXPECT_EQ(s.CfgProxyPort, L"8080");
  EXPECT_EQ(s.CfgSocks5, L"false");
  EXPECT_EQ(s.CfgUseProxy, L"true");
  EXPECT_EQ(main.panel, (std::vector<std::wstring>{L"127.0.0.3", L"8080", L"", L"", L"false", L"in use"}));
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0], L"代理设置|代理设置保存成功|64");

  // Read back by a new dialog.
  dialog->Hide();
  auto again = MakeForm<TUniForm6>();
  ShowForReal(again.get());
  EXPECT_EQ(again->UniEdit1->Text(), L"127.0.0.3");
  EXPECT_FALSE(again->UniCheckBox2->Checked());

  // The disable switch stops the proxy at once, before any save.
  again->UniCheckBox1->SetCheckedProp(true);
  EXPECT_EQ(ProxySettingsInForce().CfgUseProxy, L"false");
  EXPECT_FALSE(again->UniEdit1->Enabled());
  EXPECT_FALSE(again->UniCheckBox2->Enabled());
  EXPECT_EQ(Read(L"useProxy"), L"true");
}

TEST_F(ProxyDialogOnDesktop, BlankEditsStoreNothing)
{
  Write({{L"useProxy", L"true"}, {L"socks5", L"true"}});
  auto dialog = MakeForm<TUniForm6>();
  ShowForReal(dialog.get());
  EXPECT_EQ(dialog->UniEdit1->Text(), L"");  // missing values read as empty
  dialog->UniEdit1->SetText(L"  ");
  dialog->UniCheckBox1->SetCheckedProp(true);
  Press(dialog->UniButton1);
  EXPECT_EQ(Read(L"useProxy"), L"true");
  EXPECT_EQ(Read(L"socks5"), L"true");
  EXPECT_EQ(Read(L"Proxy"), L"<none>");
  EXPECT_TRUE(boxes().empty());
  EXPECT_TRUE(main.panel.empty());
}

TEST_F(ProxyDialogOnDesktop, TakesTheSystemProxy)
{
  InternetSettings system;
  auto dialog = MakeForm<TUniForm6>();
  ShowForReal(dialog.get());  // an empty key: proxy disabled

  system.Set(false, L"");
  EXPECT_EQ(ReadIEProxy(), "");
  Press(dialog->UniButton3);
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_NE(boxes()[0].find(L"|您的IE没有启用代理设置|"), std::wstring::npos);
  EXPECT_TRUE(dialog->UniCheckBox1->Checked());

  system.Set(true, L"http=127.0.0.5:3128;https=127.0.0.5:3129");
  std::string host;
  int port = 0;
  SplitIEProxy("http", host, port);
  EXPECT_EQ(host, "127.0.0.5");
  EXPECT_EQ(port, 3128);
  std::wstring wideHost, widePort;
  ASSERT_EQ(SystemProxyForEditors(wideHost, widePort), TSystemProxy::Found);
  EXPECT_EQ(wideHost + L":" + widePort, L"127.0.0.5:3128");
  Press(dialog->UniButton3);
  EXPECT_EQ(dialog->UniEdit1->Text(), L"127.0.0.5");
  EXPECT_EQ(dialog->UniEdit2->Text(), L"3128");
  EXPECT_FALSE(dialog->UniCheckBox1->Checked());
  EXPECT_FALSE(dialog->UniCheckBox2->Checked());
  EXPECT_FALSE(dialog->UniCheckBox2->Enabled());
  EXPECT_TRUE(dialog->UniEdit1->Enabled());
  EXPECT_EQ(ProxySettingsInForce().CfgUseProxy, L"true");
  EXPECT_EQ(Read(L"Proxy"), L"<none>");  // stored only by the save button
  Press(dialog->UniButton2);  // "关闭"
  EXPECT_FALSE(dialog->Visible());
  EXPECT_EQ(Read(L"Proxy"), L"<none>");
}

TEST_F(ProxyDialogOnDesktop, ASystemListWithoutAnHttpProxyChangesNothing)
{
  InternetSettings system;
  auto dialog = MakeForm<TUniForm6>();
  ShowForReal(dialog.get());  // an empty key: proxy disabled
  const TProxySettings before = ProxySettingsInForce();
  for (const wchar_t* list : {L"socks=127.0.0.6:1080", L"http=127.0.0.6", L"http=:3128", L"http=127.0.0.6:65536",
                              L"http=127.0.0.6:0", L"127.0.0.6:-3128", L"http=127.0.0.6:0x50", L"127.0.0.6:$50",
                              L"http=127.0.0.6:+80"}) {
    SCOPED_TRACE(std::wstring(list).size());
    system.Set(true, list);
    std::wstring host = L"stale", port = L"stale";
    EXPECT_EQ(SystemProxyForEditors(host, port), TSystemProxy::NoHttpProxy);
    boxes().clear();
    Press(dialog->UniButton3);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find(L"|您的IE代理设置中没有可用的HTTP代理,代理设置未改变|"), std::wstring::npos);
    EXPECT_EQ(dialog->UniEdit1->Text(), L"");
    EXPECT_TRUE(dialog->UniCheckBox1->Checked());
    EXPECT_EQ(ProxySettingsInForce().CfgUseProxy, before.CfgUseProxy);
    EXPECT_EQ(ProxySettingsInForce().CfgProxy, before.CfgProxy);
  }
  EXPECT_EQ(Read(L"Proxy"), L"<none>");
}

// A port that is no port is never stored: a socket given one fails every
// request. One that is filled in must be a port even while the proxy is
// switched off (switched on again it is in force at once, unsaved); an
// empty one is needed only for a host the proxy is to be used with.
TEST_F(ProxyDialogOnDesktop, APortThatIsNoPortIsRefusedAndTheDialogStaysOpen)
{
  const std::wstring refused = L"代理设置|代理端口必须是1到65535之间的整数,代理设置未保存|48";
  struct Case {
    const wchar_t* host;
    const wchar_t* port;
    bool switchedOff;       // "禁用代理设置" ticked before the save
    const wchar_t* stored;  // the port stored, nullptr: refused
  } cases[] = {
      {L"10.0.0.1", L"abc", false, nullptr},
      {L"10.0.0.1", L"858022899", false, nullptr},
      {L"10.0.0.1", L"65536", false, nullptr},
      {L"10.0.0.1", L"0", false, nullptr},
      {L"10.0.0.1", L"-80", false, nullptr},
      {L"10.0.0.1", L"80 80", false, nullptr},
      {L"10.0.0.1", L"", false, nullptr},    // a proxy in use needs its port
      {L"10.0.0.1", L"abc", true, nullptr},  // switched off, still no port
      {L"", L"99999", true, nullptr},
      {L"10.0.0.1", L"", true, L""},  // switched off: none needed
      {L"", L"", false, L""},         // no host: none needed (the user name below)
      {L"10.0.0.1", L" 65535 ", false, L"65535"},
      {L"10.0.0.1", L"1", false, L"1"},
      {L"10.0.0.1", L"0080", false, L"80"},   // stored as the number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::wstring(c.host) + L"|" + c.port + (c.switchedOff ? L"|off" : L"|on"));
    Write({{L"Proxy", L"127.0.0.9"}, {L"ProxyPort", L"3128"}, {L"useProxy", L"true"}, {L"socks5", L"false"}});
    TProxySettings inForce;
    inForce.CfgProxy = L"127.0.0.9";
    inForce.CfgProxyPort = L"3128";
    inForce.CfgUseProxy = L"true";
    SetProxySettingsInForce(inForce);
    boxes().clear();
    main.panel.clear();
    auto dialog = MakeForm<TUniForm6>();
    ShowForReal(dialog.get());
    ASSERT_FALSE(dialog->UniCheckBox1->Checked());
    TypeInto(dialog->UniEdit1, c.host);
    TypeInto(dialog->UniEdit2, c.port);
    TypeInto(dialog->UniEdit3, L"user");
    if (c.switchedOff) Press(dialog->UniCheckBox1);
    Press(dialog->UniButton1);  // "保存设置"
    ASSERT_EQ(boxes().size(), 1u);
    if (!c.stored) {
      EXPECT_EQ(boxes()[0], refused);
      EXPECT_TRUE(dialog->Visible());
      EXPECT_EQ(Read(L"Proxy"), L"127.0.0.9");
      EXPECT_EQ(Read(L"ProxyPort"), L"3128");
      EXPECT_EQ(Read(L"ProxyUsername"), L"<none>");
      EXPECT_EQ(ProxySettingsInForce().CfgProxyPort, L"3128");
      EXPECT_TRUE(main.panel.empty());
    } else {
      EXPECT_EQ(boxes()[0], L"代理设置|代理设置保存成功|64");
      EXPECT_FALSE(dialog->Visible());
      EXPECT_EQ(Read(L"ProxyPort"), c.stored);
      EXPECT_EQ(ProxySettingsInForce().CfgProxyPort, c.stored);
      EXPECT_EQ(ProxySettingsInForce().CfgUseProxy, c.switchedOff ? L"false" : L"true");
      ASSERT_EQ(main.panel.size(), 6u);
      EXPECT_EQ(main.panel[1], c.stored);
    }
  }
}

// The dialog opens showing what is stored, and its switch says whether the
// proxy is in use now; shown again it loads again.
TEST_F(ProxyDialogOnDesktop, OpensShowingTheStoredProxyAndTheSwitchInForce)
{
  Write({{L"Proxy", L"127.0.0.8"},
         {L"ProxyPort", L"3128"},
         {L"ProxyUsername", L"user"},
         {L"ProxyPassword", L"secret"},
         {L"useProxy", L"false"},
         {L"socks5", L"false"}});
  TProxySettings inForce;  // as start-up read them
  inForce.CfgProxy = L"127.0.0.8";
  inForce.CfgProxyPort = L"3128";
  inForce.CfgProxyUsername = L"user";
  inForce.CfgProxyPassword = L"secret";
  SetProxySettingsInForce(inForce);
  auto dialog = MakeForm<TUniForm6>();
  ShowForReal(dialog.get());
  EXPECT_EQ(dialog->UniEdit1->Text(), L"127.0.0.8");
  EXPECT_EQ(dialog->UniEdit2->Text(), L"3128");
  EXPECT_EQ(dialog->UniEdit3->Text(), L"user");
  EXPECT_TRUE(dialog->UniCheckBox1->Checked());
  EXPECT_FALSE(dialog->UniEdit1->Enabled());

  // Unticked in the dialog: in force at once, and the panel's switch says so.
  SendMessageW(dialog->UniCheckBox1->Handle(), BM_CLICK, 0, 0);
  EXPECT_FALSE(dialog->UniCheckBox1->Checked());
  EXPECT_EQ(ProxySettingsInForce().CfgUseProxy, L"true");
  ASSERT_FALSE(main.panelDisabled.empty());
  EXPECT_FALSE(main.panelDisabled.back());
  EXPECT_EQ(ProxyInForceLabel(), L"当前代理:127.0.0.8:3128");
  dialog->Hide();

  // The main window's switch ticked again while the dialog is hidden, a
  // value typed into the dialog and left unsaved: opened again, the dialog
  // shows the store and the switch in force.
  dialog->UniEdit1->SetText(L"typed, not saved");
  SetProxyInUse(false);
  EXPECT_EQ(ProxyInForceLabel(), L"当前代理:禁用代理");
  auto other = MakeForm<TUniForm6>();
  ShowForReal(other.get());
  ShowForReal(dialog.get());
  EXPECT_EQ(dialog->UniEdit1->Text(), L"127.0.0.8");
  EXPECT_TRUE(dialog->UniCheckBox1->Checked());
  EXPECT_EQ(ProxySettingsInForce().CfgUseProxy, L"false");
}

// Saved with "启用SOCKS5代理" ticked, the very next request speaks SOCKS 5 to
// the proxy: the address it asks for has a name only that proxy resolves.
TEST_F(ProxyDialogOnDesktop, SavedWithSocks5TickedTheNextRequestGoesThroughSocks5)
{
  TestServer origin(TestServer::HttpArgs(
      {}, R"({"routes": {"/doc": [{"send": "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"}]}})"));
  TestServer socks({"{servers}/sockspeer.py", "{port}", "--forward", "origin.test=" + std::to_string(origin.Port())});
  const std::wstring port = std::to_wstring(socks.Port());
  // An HTTP proxy in force on the same address, as start-up read it.
  Write({{L"Proxy", L"127.0.0.1"}, {L"ProxyPort", port.c_str()}, {L"useProxy", L"true"}, {L"socks5", L"false"}});
  TProxySettings inForce;
  inForce.CfgProxy = L"127.0.0.1";
  inForce.CfgProxyPort = port;
  inForce.CfgUseProxy = L"true";
  inForce.CfgSocks5 = L"false";
  SetProxySettingsInForce(inForce);

  auto dialog = MakeForm<TUniForm6>();
  ShowForReal(dialog.get());
  ASSERT_FALSE(dialog->UniCheckBox2->Checked());
  Press(dialog->UniCheckBox2);
  ASSERT_TRUE(dialog->UniCheckBox2->Checked());
  Press(dialog->UniButton1);  // "保存设置"
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0], L"代理设置|代理设置保存成功|64");
  EXPECT_EQ(Read(L"socks5"), L"true");
  EXPECT_EQ(main.panel, (std::vector<std::wstring>{L"127.0.0.1", port, L"", L"", L"true", L"in use"}));

  std::string text;
  EXPECT_TRUE(HttpGetTextViaProxy("http://origin.test/doc", text));
  EXPECT_EQ(text, "ok");
  EXPECT_EQ(socks.ReadFile("requests.log").rfind("greeting 05", 0), 0u) << socks.ReadFile("requests.log");
}

}  // namespace
