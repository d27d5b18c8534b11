/*
 * Starts a Linux-side test server from a Windows test by running tests/servers/launch.py with
 * CreateProcessW, then polling a ready file until the launcher writes one line holding both server
 * ports, a control port and the server's folder. The constructor keeps a socket open to that
 * control port. The destructor drops the socket, which stops the server, and then waits for the
 * server's folder to vanish. The free helpers map Linux paths to Wine Z: paths, and this file
 * reads, writes and creates files through those paths.
 */
#include "tests/support/TestServer.h"

#include "platform/Win.h"
#include "tests/support/LoopbackSocket.h"
#include "tests/support/TempFolder.h"

#include <atomic>
#include <cstdio>
#include <stdexcept>

namespace kestr::test {
namespace {

// The first call only measures the UTF-16 length and the second fills a string of that size; empty
// input gives n = 0 and an empty result.
std::wstring Widen(const std::string& s)
{
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// A non-empty argument with no blank, tab or quote passes bare; any other, the empty one included,
// is wrapped in quotes with a backslash before each quote, so a"b becomes "a\"b".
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
  LoopbackSocket peer(port);
  std::string reply;
  if (peer.Connected()) {
    peer.Send(request);
    while (peer.ReceiveInto(reply)) {
    }
  }
  return reply;
}

// "/tmp/a" becomes "Z:\tmp\a".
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
  // Process id and tick count can repeat within one tick, so the process-wide atomic counter keeps
  // each call's name different.
  static std::atomic<int> counter{0};
  char name[96];
  std::snprintf(name, sizeof name, "/tmp/kestr-test-%lu-%lu-%d", GetCurrentProcessId(), GetTickCount(), counter++);
  CreateDirectoryW(UnixToWinPath(name).c_str(), nullptr);
  return name;
}

std::string ReadWholeFile(const std::string& unixPath)
{
  return ReadFileBytes(UnixToWinPath(unixPath));
}

void WriteWholeFile(const std::string& unixPath, const std::string& bytes)
{
  WriteFileBytes(UnixToWinPath(unixPath), bytes);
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
  // Only the launcher becomes a Windows path, since CreateProcessW starts it; the ready path and
  // the server arguments stay Linux paths for the launcher to use.
  std::wstring cmd = QuoteArg(UnixToWinPath(ServersDir() + "/launch.py")) + L" " + QuoteArg(Widen(ready));
  if (!waitForPort) cmd += L" --no-wait";
  if (stopBy == StopBy::Kill) cmd += L" --kill";
  cmd += L" --";
  for (const auto& a : args) cmd += L" " + QuoteArg(Widen(a));

  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // cmd.data() is passed because CreateProcessW may write into its command-line buffer.
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    throw std::runtime_error("cannot start the test server launcher");
  // A Linux program started this way gives no process, and a thread
  // "handle" that is no handle of ours: closing that value would close
  // whatever handle of the test holds it (seen: the registry's root key).
  if (pi.hProcess) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }

  std::string line;
  // At most 2000 polls 10 ms apart, about 20 s; the text counts only once it ends in a newline, so
  // a line still being written is skipped.
  for (int i = 0; i < 2000 && line.empty(); ++i) {
    Sleep(10);
    std::string text = ReadWholeFile(ready);
    if (!text.empty() && text.back() == '\n') line = text.substr(0, text.size() - 1);
  }
  if (line.empty()) throw std::runtime_error("test server did not start");
  if (line.rfind("error", 0) == 0) throw std::runtime_error("test server: " + line);
  int control = 0;
  char dir[512] = {};
  // Needs four blank-separated fields, e.g. "8080 8081 9000 /tmp/k" gives port_ 8080, port2_ 8081
  // and control 9000; the folder may hold no blank and at most 511 characters.
  if (std::sscanf(line.c_str(), "%d %d %d %511s", &port_, &port2_, &control, dir) != 4)
    throw std::runtime_error("test server: bad ready line " + line);
  dir_ = dir;

  control_ = std::make_unique<LoopbackSocket>(control);
  if (!control_->Connected())
    throw std::runtime_error("cannot reach the test server's control port");
}

TestServer::~TestServer()
{
  // Closing the control connection stops the server; wait until its port is
  // free so the next test never meets a half-stopped server.
  control_.reset();
  // Up to 300 checks 10 ms apart, about 3 s; the destructor returns even if the folder is still
  // there.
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
