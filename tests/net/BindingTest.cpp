// The run-time binding to Windows Sockets: loading on first use, the use
// count, unloading with the last socket, overrides.
#include <gtest/gtest.h>

#include "net/NetSocket.h"
#include "tests/net/SocketTestUtil.h"

using namespace kestr::test;

namespace {
bool ClassRegistered()
{
  WNDCLASSW wc;
  return GetClassInfoW(GetModuleHandleW(nullptr), L"XSocketWindowClass", &wc) != 0;
}
}  // namespace

TEST(Binding, LoadedWhileSocketsLiveAndAgainForANewOne)
{
  ASSERT_EQ(WinsockUseCount(), 0);
  auto* a = new TCustomNetSocket(nullptr);
  auto* b = new TCustomNetSocket(nullptr);
  EXPECT_EQ(WinsockUseCount(), 2);
  a->SetAddr("127.0.0.1");
  a->SetPort(std::to_string(UnusedPort()));
  a->Connect();  // loads and starts the library
  EXPECT_TRUE(WinsockLoaded());
  EXPECT_EQ(WinsockData().wVersion, 0x0101);
  EXPECT_FALSE(SetWinsockReqVerLow(2));  // not while loaded
  a->Free();
  EXPECT_TRUE(WinsockLoaded());
  EXPECT_TRUE(ClassRegistered());
  b->Free();
  EXPECT_EQ(WinsockUseCount(), 0);
  EXPECT_FALSE(WinsockLoaded());
  EXPECT_FALSE(ClassRegistered());

  TCustomNetSocket c(nullptr);
  EXPECT_TRUE(ClassRegistered());
  c.SetProto("udp");
  c.SetAddr("127.0.0.1");
  c.SetPort("0");
  c.Listen();
  EXPECT_TRUE(WinsockLoaded());
  EXPECT_EQ(c.State(), wsConnected);
  EXPECT_NE(c.GetXPort(), "0");
}

TEST(Binding, ErrorsAndOverrides)
{
  TWinsockUse use;
  try {
    LoadWinsock("NoSuchEntryPoint");
    FAIL();
  } catch (const ESocketException& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Procedure NoSuchEntryPoint not found in wsock32.dll - ", 0), 0u) << e.what();
  }
  EXPECT_EQ(Winsock::htons(0x1234), 0x3412);

  ScopedOverrides o;
  o.table.htons = [](Winsock::u_short) WINAPI -> Winsock::u_short { return 7; };
  o.Install();
  EXPECT_EQ(Winsock::htons(0x1234), 7);
  EXPECT_EQ(Winsock::Direct::htons(0x1234), 0x3412);
  Winsock::SetOverrides(nullptr);
  EXPECT_EQ(Winsock::htons(0x1234), 0x3412);

  // The counted routines hold the library through their call.
  char name[64] = {};
  EXPECT_EQ(NetSocket_gethostname(name, sizeof name), 0);
  EXPECT_EQ(NetSocket_inet_ntoa(Winsock::TInAddr{0x0100007F}), "127.0.0.1");
  EXPECT_EQ(WinsockUseCount(), 1);
}
