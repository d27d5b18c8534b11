#include "tests/support/RawConnection.h"

#include "platform/Win.h"

#include <cstdlib>
#include <stdexcept>

#include "platform/SysUtils.h"

namespace kestr::test {
namespace {

// Winsock bound by name at run time: test programs import no socket library.
struct Calls {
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

  static const Calls& Get()
  {
    static const Calls calls = [] {
      Calls c;
      HMODULE lib = LoadLibraryW(L"ws2_32.dll");
      if (!lib) throw std::runtime_error("ws2_32.dll not found");
      char data[512];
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

struct SockAddrIn {
  short family;
  unsigned short port;
  unsigned long addr;
  char zero[8];
};

constexpr int kSolSocket = 0xFFFF;
constexpr int kSoRcvTimeo = 0x1006;

}  // namespace

RawConnection::RawConnection(int port)
{
  const Calls& ws = Calls::Get();
  socket_ = ws.socket(2, 1, 6);
  DWORD timeout = 10000;
  ws.setsockopt(socket_, kSolSocket, kSoRcvTimeo, reinterpret_cast<const char*>(&timeout), sizeof timeout);
  SockAddrIn addr{2, static_cast<unsigned short>(((port & 0xFF) << 8) | ((port >> 8) & 0xFF)), 0x0100007F, {}};
  connected_ = ws.connect(socket_, &addr, sizeof addr) == 0;
}

RawConnection::~RawConnection()
{
  Calls::Get().close(socket_);
}

bool RawConnection::Send(const std::string& bytes)
{
  return Calls::Get().send(socket_, bytes.data(), static_cast<int>(bytes.size()), 0) == static_cast<int>(bytes.size());
}

bool RawConnection::Fill()
{
  char buf[4096];
  int n = Calls::Get().recv(socket_, buf, sizeof buf, 0);
  if (n <= 0) return false;
  pending_.append(buf, n);
  return true;
}

std::string RawConnection::ReadResponse()
{
  size_t end;
  while ((end = pending_.find("\r\n\r\n")) == std::string::npos)
    if (!Fill()) return {};
  std::string head = pending_.substr(0, end + 4);
  std::string length = HeaderValue(head, "Content-Length");
  size_t total = end + 4;
  if (length.empty()) {
    while (Fill()) {
    }
    total = pending_.size();
  } else {
    total += std::strtoul(length.c_str(), nullptr, 10);
    while (pending_.size() < total)
      if (!Fill()) return {};
  }
  std::string response = pending_.substr(0, total);
  pending_.erase(0, total);
  return response;
}

std::string HeaderValue(const std::string& response, const std::string& name, int n)
{
  std::string head = response.substr(0, response.find("\r\n\r\n"));
  size_t pos = head.find("\r\n");
  while (pos != std::string::npos) {
    size_t start = pos + 2;
    size_t stop = head.find("\r\n", start);
    std::string line = head.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
    size_t colon = line.find(':');
    if (colon != std::string::npos && SameText(line.substr(0, colon), name) && n-- == 0)
      return Trim(line.substr(colon + 1));
    pos = stop;
  }
  return {};
}

int StatusOf(const std::string& response)
{
  if (response.compare(0, 5, "HTTP/") != 0) return 0;
  size_t space = response.find(' ');
  return space == std::string::npos ? 0 : std::atoi(response.c_str() + space + 1);
}

}  // namespace kestr::test
