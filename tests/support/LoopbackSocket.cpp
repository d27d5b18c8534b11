#include "tests/support/LoopbackSocket.h"

#include "platform/Win.h"

#include <stdexcept>

namespace kestr::test {
namespace {

// Winsock bound by name at run time: test programs import no socket library.
struct WinsockCalls {
  using StartupFn = int(WINAPI*)(WORD, void*);
  using SocketFn = uintptr_t(WINAPI*)(int, int, int);
  using ConnectFn = int(WINAPI*)(uintptr_t, const void*, int);
  using CloseFn = int(WINAPI*)(uintptr_t);
  using SendFn = int(WINAPI*)(uintptr_t, const char*, int, int);
  using RecvFn = int(WINAPI*)(uintptr_t, char*, int, int);
  using SetOptFn = int(WINAPI*)(uintptr_t, int, int, const char*, int);
  SocketFn socket = nullptr;
  ConnectFn connect = nullptr;
  CloseFn close = nullptr;
  SendFn send = nullptr;
  RecvFn recv = nullptr;
  SetOptFn setsockopt = nullptr;

  template <typename T>
  static T Proc(HMODULE lib, const char* name)
  {
    return reinterpret_cast<T>(reinterpret_cast<void (*)()>(GetProcAddress(lib, name)));
  }

  // The function-local static loads ws2_32.dll and starts Winsock on the first call only; later
  // calls reuse the same table. A missing library throws out of that first call.
  static const WinsockCalls& Get()
  {
    static const WinsockCalls calls = [] {
      WinsockCalls c;
      HMODULE lib = LoadLibraryW(L"ws2_32.dll");
      if (!lib) throw std::runtime_error("ws2_32.dll not found");
      // Scratch space for the structure WSAStartup fills in, which is never read.
      char data[512];
      // Asks for Winsock version 2.2.
      Proc<StartupFn>(lib, "WSAStartup")(0x0202, data);
      c.socket = Proc<SocketFn>(lib, "socket");
      c.connect = Proc<ConnectFn>(lib, "connect");
      c.close = Proc<CloseFn>(lib, "closesocket");
      c.send = Proc<SendFn>(lib, "send");
      c.recv = Proc<RecvFn>(lib, "recv");
      c.setsockopt = Proc<SetOptFn>(lib, "setsockopt");
      return c;
    }();
    return calls;
  }
};

// The IPv4 address layout connect expects: family, port and address in network byte order, then
// eight zero bytes.
struct SockAddrIn {
  short family;
  unsigned short port;
  unsigned long addr;
  char zero[8];
};

// Winsock's numeric values for IPv4, stream sockets, TCP, socket-level options and the
// receive-timeout option.
constexpr int kAfInet = 2;
constexpr int kSockStream = 1;
constexpr int kIpProtoTcp = 6;
constexpr int kSolSocket = 0xFFFF;
constexpr int kSoRcvTimeo = 0x1006;
constexpr unsigned long kLoopback = 0x0100007F;  // 127.0.0.1 in network order

}  // namespace

LoopbackSocket::LoopbackSocket(int port, unsigned long receiveTimeoutMs)
{
  const WinsockCalls& ws = WinsockCalls::Get();
  socket_ = ws.socket(kAfInet, kSockStream, kIpProtoTcp);
  // A zero timeout sets no option, so reads block until data arrives or the peer closes.
  if (receiveTimeoutMs) {
    DWORD timeout = receiveTimeoutMs;
    ws.setsockopt(socket_, kSolSocket, kSoRcvTimeo, reinterpret_cast<const char*>(&timeout), sizeof timeout);
  }
  // Swaps the port's two bytes into network order, so 8080 (0x1F90) becomes 0x901F.
  SockAddrIn addr{kAfInet, static_cast<unsigned short>(((port & 0xFF) << 8) | ((port >> 8) & 0xFF)), kLoopback, {}};
  // A failed connect only leaves connected_ false; the socket is kept, and the destructor still
  // closes it.
  connected_ = ws.connect(socket_, &addr, sizeof addr) == 0;
}

LoopbackSocket::~LoopbackSocket()
{
  WinsockCalls::Get().close(socket_);
}

bool LoopbackSocket::Send(const std::string& bytes)
{
  int size = static_cast<int>(bytes.size());
  // Makes a single send call; a partial send counts as failure and is not retried.
  return WinsockCalls::Get().send(socket_, bytes.data(), size, 0) == size;
}

bool LoopbackSocket::ReceiveInto(std::string& into)
{
  char buf[4096];
  int n = WinsockCalls::Get().recv(socket_, buf, sizeof buf, 0);
  // Zero means the peer closed, and a negative result means an error or the timeout. Nothing is
  // appended in either case.
  if (n <= 0) return false;
  into.append(buf, n);
  return true;
}

}  // namespace kestr::test
