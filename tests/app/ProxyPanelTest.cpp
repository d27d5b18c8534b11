// The main window's proxy panel taking the system's own proxy.
#include "app/ProxyDialog.h"
#include "engine/ProxyBlock.h"
#include "tests/app/InternetSettings.h"
#include "tests/app/MainWindowFixture.h"

using namespace kestr::test;

namespace {

// The panel's "禁用代理" is in force at once; its "使用IE代理" puts the
// system's HTTP proxy in force and stores it at once, and without one says so
// and changes nothing.
TEST_F(MainWindowOnDesktop, TheProxyPanelsSwitchAndSystemProxyAreInForceAtOnce)
{
  // Seeded with the proxy off and socks5 on, so the "禁用代理" box and box 7 both start ticked, as the
  // two asserts below check.
  SavedKey proxy(ProxyRegistryKey);
  WriteValues(ProxyRegistryKey,
              {{L"Proxy", L"10.6.6.6"}, {L"ProxyPort", L"1080"}, {L"useProxy", L"false"}, {L"socks5", L"true"}});
  InternetSettings system;
  StartWindow();
  ASSERT_TRUE(UniForm1->UniCheckBox6->Checked());
  ASSERT_TRUE(UniForm1->UniCheckBox7->Checked());
  // Static so that the captureless lambda below can reach it.
  static std::vector<std::wstring> boxes;
  boxes.clear();
  // Each message box is recorded as caption|text|flags and answered with OK; 64 is
  // MB_ICONINFORMATION.
  WideMessageBoxCall = [](HWND, const wchar_t* text, const wchar_t* caption, UINT flags) -> int {
    boxes.push_back(std::wstring(caption) + L"|" + text + L"|" + std::to_wstring(flags));
    return IDOK;
  };

  // "禁用代理" unticked and ticked again: in force at once, unsaved.
  Press(UniForm1->UniCheckBox6);
  // Unticking "禁用代理" turns the proxy on in force at once and enables the address edit and box 7.
  EXPECT_EQ(ProxySettingsInForce().CfgUseProxy, L"true");
  EXPECT_TRUE(UniForm1->UniEdit1->Enabled());
  EXPECT_TRUE(UniForm1->UniCheckBox7->Enabled());
  Press(UniForm1->UniCheckBox6);
  EXPECT_EQ(ProxySettingsInForce().CfgUseProxy, L"false");
  EXPECT_FALSE(UniForm1->UniEdit1->Enabled());
  EXPECT_FALSE(UniForm1->UniCheckBox7->Enabled());
  // The registry still holds false: the toggling above changed only the settings in force.
  EXPECT_EQ(ReadValue(ProxyRegistryKey, L"useProxy"), L"false");

  // With no system proxy the button only says so; the box, the edit, the stored value and the
  // settings in force keep what they had.
  system.Set(false, L"");
  Press(UniForm1->UniButton2);  // "使用IE代理"
  EXPECT_EQ(boxes, std::vector<std::wstring>{L"代理设置|您的IE没有启用代理设置|64"});
  EXPECT_TRUE(UniForm1->UniCheckBox6->Checked());
  EXPECT_EQ(UniForm1->UniEdit1->Text(), L"10.6.6.6");
  EXPECT_EQ(ReadValue(ProxyRegistryKey, L"Proxy"), L"10.6.6.6");
  EXPECT_EQ(ProxySettingsInForce().CfgUseProxy, L"false");

  boxes.clear();
  system.Set(true, L"http=127.0.0.7:3128;https=127.0.0.7:3129");
  Press(UniForm1->UniButton2);
  EXPECT_EQ(boxes, std::vector<std::wstring>{L"代理设置|已经加载并启用了IE的代理设置|64"});
  EXPECT_EQ(UniForm1->UniEdit1->Text(), L"127.0.0.7");
  EXPECT_EQ(UniForm1->UniEdit2->Text(), L"3128");
  EXPECT_FALSE(UniForm1->UniCheckBox6->Checked());
  EXPECT_FALSE(UniForm1->UniCheckBox7->Checked());
  EXPECT_TRUE(UniForm1->UniCheckBox7->Enabled());
  EXPECT_TRUE(UniForm1->UniEdit1->Enabled());
  EXPECT_EQ(ReadValue(ProxyRegistryKey, L"Proxy"), L"127.0.0.7");
  EXPECT_EQ(ReadValue(ProxyRegistryKey, L"ProxyPort"), L"3128");
  // Stored at once: proxy on and socks5 off, overwriting the seeded values.
  EXPECT_EQ(ReadValue(ProxyRegistryKey, L"useProxy"), L"true");
  EXPECT_EQ(ReadValue(ProxyRegistryKey, L"socks5"), L"false");
  const TProxySettings s = ProxySettingsInForce();
  EXPECT_EQ(s.CfgProxy + L":" + s.CfgProxyPort, L"127.0.0.7:3128");
  EXPECT_EQ(s.CfgUseProxy, L"true");
  EXPECT_EQ(s.CfgSocks5, L"false");
  // Puts default-constructed settings back in force before the test ends.
  SetProxySettingsInForce(TProxySettings());
}

}  // namespace
