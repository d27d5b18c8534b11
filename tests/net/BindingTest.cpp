// The run-time binding to Windows Sockets: loading on first use, the use
// count, unloading with the last socket, overrides.
#include <gtest/gtest.h>

#include <functional>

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
  // The use count must start at zero, so a socket left by an earlier test would fail here before
  // it could skew the counts below.
  ASSERT_EQ(WinsockUseCount(), 0);
  auto* a = new TCustomNetSocket(nullptr);
  auto* b = new TCustomNetSocket(nullptr);
  // Each constructed socket adds one use at once, although the library itself is loaded only on
  // the first Connect.
  EXPECT_EQ(WinsockUseCount(), 2);
  a->SetAddr("127.0.0.1");
  a->SetPort(std::to_string(UnusedPort()));
  a->Connect();  // loads and starts the library
  EXPECT_TRUE(WinsockLoaded());
  EXPECT_EQ(WinsockData().wVersion, 0x0101);
  // Asking for a different version is refused with false while the library is loaded.
  EXPECT_FALSE(SetWinsockReqVerLow(2));  // not while loaded
  a->Free();
  EXPECT_TRUE(WinsockLoaded());
  EXPECT_TRUE(ClassRegistered());
  // With b still counted, this unload request leaves the library and the window class in place.
  UnloadWinsock();  // b still uses it
  EXPECT_TRUE(WinsockLoaded());
  // Freeing the last socket drops the count to zero, which unloads the library and unregisters the
  // window class.
  b->Free();
  EXPECT_EQ(WinsockUseCount(), 0);
  EXPECT_FALSE(WinsockLoaded());
  EXPECT_FALSE(ClassRegistered());

  TCustomNetSocket c(nullptr);
  // A new socket registers the window class again at construction.
  EXPECT_TRUE(ClassRegistered());
  c.SetProto("udp");
  c.SetAddr("127.0.0.1");
  c.SetPort("0");
  c.Listen();
  EXPECT_TRUE(WinsockLoaded());
  EXPECT_EQ(c.State(), wsConnected);
  // Port "0" lets the system pick a free port, and GetXPort reports the picked one.
  EXPECT_NE(c.GetXPort(), "0");
}

TEST(Binding, ErrorsAndOverrides)
{
  // The use held here is why the count is still 1 at the end, after the counted routines have
  // released their own.
  TWinsockUse use;
  try {
    LoadWinsock("NoSuchEntryPoint");
    FAIL();
  } catch (const ESocketException& e) {
    // rfind with position 0 matches only at the start, so this checks the message's prefix.
    EXPECT_EQ(std::string(e.what()).rfind("Procedure NoSuchEntryPoint not found in wsock32.dll - ", 0), 0u) << e.what();
  }
  // On a little-endian host htons swaps the bytes, turning 0x1234 into 0x3412.
  EXPECT_EQ(Winsock::htons(0x1234), 0x3412);

  ScopedOverrides o;
  o.table.htons = [](Winsock::u_short) WINAPI -> Winsock::u_short { return 7; };
  o.Install();
  EXPECT_EQ(Winsock::htons(0x1234), 7);
  // Direct bypasses the installed table, so it still gives the real byte swap.
  EXPECT_EQ(Winsock::Direct::htons(0x1234), 0x3412);
  Winsock::SetOverrides(nullptr);
  EXPECT_EQ(Winsock::htons(0x1234), 0x3412);

  // The counted routines hold the library through their call.
  char name[64] = {};
  EXPECT_EQ(NetSocket_gethostname(name, sizeof name), 0);
  EXPECT_EQ(NetSocket_inet_ntoa(Winsock::TInAddr{0x0100007F}), "127.0.0.1");
  EXPECT_EQ(WinsockUseCount(), 1);
}

TEST(Binding, CountedRoutinesHoldTheLibraryThroughTheirCall)
{
  // Each records the use count seen inside the library's call.
  static int seen;
  ScopedOverrides o;
  o.table.gethostname = [](char* name, int len) WINAPI {
    seen = WinsockUseCount();
    return Winsock::Direct::gethostname(name, len);
  };
  o.table.getsockopt = [](TSocket s, int level, int name, char* value, int* len) WINAPI {
    seen = WinsockUseCount();
    return Winsock::Direct::getsockopt(s, level, name, value, len);
  };
  o.table.WSAIoctl = [](TSocket s, DWORD code, void* in, DWORD inLen, void* out, DWORD outLen, DWORD* returned,
                        void* overlapped, void* completion) WINAPI {
    seen = WinsockUseCount();
    return Winsock::Direct::WSAIoctl(s, code, in, inLen, out, outLen, returned, overlapped, completion);
  };
  o.table.inet_ntoa = [](Winsock::TInAddr in) WINAPI {
    seen = WinsockUseCount();
    return Winsock::Direct::inet_ntoa(in);
  };
  o.Install();
  ASSERT_EQ(WinsockUseCount(), 0);
  const std::function<void()> calls[] = {
      [] {
        char name[64];
        NetSocket_gethostname(name, sizeof name);
      },
      [] {
        int value = 0, len = sizeof value;
        NetSocket_getsockopt(Winsock::INVALID_SOCKET, Winsock::SOL_SOCKET, Winsock::SO_SNDBUF,
                             reinterpret_cast<char*>(&value), &len);
      },
      [] {
        DWORD returned = 0;
        NetSocket_WSAIoctl(Winsock::INVALID_SOCKET, 0, nullptr, 0, nullptr, 0, &returned, nullptr, nullptr);
      },
      [] { EXPECT_EQ(NetSocket_inet_ntoa(Winsock::TInAddr{0x0100007F}), "127.0.0.1"); },
  };
  for (size_t i = 0; i < std::size(calls); ++i) {
    // Resetting seen to -1 makes a call that never reaches its override fail the check.
    seen = -1;
    calls[i]();
    EXPECT_EQ(seen, 1) << i;
    // Released again: with no socket left the library goes.
    EXPECT_EQ(WinsockUseCount(), 0) << i;
    EXPECT_FALSE(WinsockLoaded()) << i;
  }
}
