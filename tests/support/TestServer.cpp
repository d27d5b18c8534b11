#include "tests/support/TestServer.h"

#include "platform/Win.h"

#include <atomic>
#include <cstdio>
#include <stdexcept>

namespace kestr::test {
namespace {

// The control connection uses Winsock bound by name at run time: test
// programs must not import the socket libraries statically either.
struct WinsockCalls {
  using StartupFn = int(WINAPI*)(WORD, void*);
  using SocketFn = uintptr_t(WINAPI*)(int, int, int);
  using ConnectFn = int(WINAPI*)(uintptr_t, const void*, int);
  using CloseFn = int(WINAPI*)(uintptr_t);
  using SendFn = int(WINAPI*)(uintptr_t, const char*, int, int);
  using RecvFn = int(WINAPI*)(uintptr_t, char*, int, int);
  StartupFn startup = nullptr;
  SendFn send = nullptr;
  RecvFn recv = nullptr;
  SocketFn socket = nullptr;
  ConnectFn connect = nullptr;
  CloseFn close = nullptr;

  template <typename T>
  static T Proc(HMODULE lib, const char* name)
  {
    return reinterpret_cast<T>(reinterpret_cast<void (*)()>(GetProcAddress(lib, name)));
  }

  static const WinsockCalls& Get()
  {
    static const WinsockCalls calls = [] {
      WinsockCalls c;
      HMODULE lib = LoadLibraryW(L"ws2_32.dll");
      if (!lib) throw std::runtime_error("ws2_32.dll not found");
      c.startup = Proc<StartupFn>(lib, "WSAStartup");
      c.socket = Proc<SocketFn>(lib, "socket");
      c.connect = Proc<ConnectFn>(lib, "connect");
      c.close = Proc<CloseFn>(lib, "closesocket");
      c.send = Proc<SendFn>(lib, "send");
      c.recv = Proc<RecvFn>(lib, "recv");
      char data[512];
      c.startup(0x0202, data);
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

SockAddrIn Loopback(int port)
{
  return SockAddrIn{2, static_cast<unsigned short>(((port & 0xFF) << 8) | ((port >> 8) & 0xFF)), 0x0100007F, {}};
}

std::wstring Widen(const std::string& s)
{
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::wstring QuoteArg(const std::wstring& arg)
{
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  for (wchar_t c : arg) {
    if (c == L'"') out += L'\\';
    out += c;
  }
  return out + L"\"";
}

}  // namespace

std::string ExchangeRaw(int port, const std::string& request)
{
  const auto& ws = WinsockCalls::Get();
  uintptr_t s = ws.socket(2, 1, 6);
  SockAddrIn addr = Loopback(port);
  std::string reply;
  if (ws.connect(s, &addr, sizeof addr) == 0) {
    ws.send(s, request.data(), static_cast<int>(request.size()), 0);
    char buf[4096];
    for (int n; (n = ws.recv(s, buf, sizeof buf, 0)) > 0;) reply.append(buf, n);
  }
  ws.close(s);
  return reply;
}

std::wstring UnixToWinPath(const std::string& path)
{
  std::wstring w = L"Z:" + Widen(path);
  for (auto& c : w)
    if (c == L'/') c = L'\\';
  return w;
}

std::string ServersDir()
{
  return std::string(KESTR_SOURCE_DIR) + "/tests/servers";
}

std::string MakeTempDir()
{
  static std::atomic<int> counter{0};
  char name[96];
  std::snprintf(name, sizeof name, "/tmp/kestr-test-%lu-%lu-%d", GetCurrentProcessId(), GetTickCount(), counter++);
  CreateDirectoryW(UnixToWinPath(name).c_str(), nullptr);
  return name;
}

std::string ReadWholeFile(const std::string& unixPath)
{
  HANDLE file = CreateFileW(UnixToWinPath(unixPath).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  std::string bytes;
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char buf[65536];
  DWORD got = 0;
  while (ReadFile(file, buf, sizeof buf, &got, nullptr) && got) bytes.append(buf, got);
  CloseHandle(file);
  return bytes;
}

void WriteWholeFile(const std::string& unixPath, const std::string& bytes)
{
  HANDLE file = CreateFileW(UnixToWinPath(unixPath).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot write " + unixPath);
  DWORD put = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
  CloseHandle(file);
}

std::vector<std::string> TestServer::HttpArgs(const std::string& root, const std::string& scriptJson)
{
  std::vector<std::string> args{"{servers}/httpserver.py", "--port", "{port}", "--log", "{dir}/requests.log"};
  if (!root.empty()) {
    args.push_back("--root");
    args.push_back(root);
  }
  if (!scriptJson.empty()) {
    std::string file = MakeTempDir() + "/script.json";
    WriteWholeFile(file, scriptJson);
    args.push_back("--script");
    args.push_back(file);
  }
  return args;
}

TestServer::TestServer(const std::vector<std::string>& args, bool waitForPort, StopBy stopBy)
{
  std::string ready = MakeTempDir() + "/ready";
  std::wstring cmd = QuoteArg(UnixToWinPath(ServersDir() + "/launch.py")) + L" " + QuoteArg(Widen(ready));
  if (!waitForPort) cmd += L" --no-wait";
  if (stopBy == StopBy::Kill) cmd += L" --kill";
  cmd += L" --";
  for (const auto& a : args) cmd += L" " + QuoteArg(Widen(a));

  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    throw std::runtime_error("cannot start the test server launcher");
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);

  std::string line;
  for (int i = 0; i < 2000 && line.empty(); ++i) {
    Sleep(10);
    std::string text = ReadWholeFile(ready);
    if (!text.empty() && text.back() == '\n') line = text.substr(0, text.size() - 1);
  }
  if (line.empty()) throw std::runtime_error("test server did not start");
  if (line.rfind("error", 0) == 0) throw std::runtime_error("test server: " + line);
  int control = 0;
  char dir[512] = {};
  if (std::sscanf(line.c_str(), "%d %d %d %511s", &port_, &port2_, &control, dir) != 4)
    throw std::runtime_error("test server: bad ready line " + line);
  dir_ = dir;

  const auto& ws = WinsockCalls::Get();
  control_ = ws.socket(2, 1, 6);
  SockAddrIn addr = Loopback(control);
  if (ws.connect(control_, &addr, sizeof addr) != 0)
    throw std::runtime_error("cannot reach the test server's control port");
}

TestServer::~TestServer()
{
  // Closing the control connection stops the server; wait until its port is
  // free so the next test never meets a half-stopped server.
  WinsockCalls::Get().close(control_);
  for (int i = 0; i < 300 && GetFileAttributesW(WinDir().c_str()) != INVALID_FILE_ATTRIBUTES; ++i) Sleep(10);
}

std::wstring TestServer::WinDir() const
{
  return UnixToWinPath(dir_);
}

std::string TestServer::ReadFile(const std::string& name) const
{
  return ReadWholeFile(dir_ + "/" + name);
}

void TestServer::WriteFile(const std::string& name, const std::string& bytes) const
{
  WriteWholeFile(dir_ + "/" + name, bytes);
}

}  // namespace kestr::test
