// Starts a local test server (tests/servers/launch.py) from a test running
// under Wine, and stops it when the object goes away.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kestr::test {

class LoopbackSocket;

class TestServer {
public:
  // How the server is stopped: SIGTERM, or SIGKILL for a server whose
  // orderly shutdown takes seconds (its whole process group goes).
  enum class StopBy { Term, Kill };

  // args: the server command line as the Linux side sees it. Placeholders
  // {port}, {port2}, {dir}, {servers} and "@template" are filled in by the
  // launcher. waitForPort: return only once {port} accepts connections.
  explicit TestServer(const std::vector<std::string>& args, bool waitForPort = true, StopBy stopBy = StopBy::Term);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int Port() const { return port_; }
  int Port2() const { return port2_; }
  // The server's own folder, as a Linux path and as a Windows path.
  const std::string& Dir() const { return dir_; }
  std::wstring WinDir() const;
  // Contents of a file in the server's folder (empty when missing).
  std::string ReadFile(const std::string& name) const;
  // Writes a file into the server's folder.
  void WriteFile(const std::string& name, const std::string& bytes) const;

  // The scriptable HTTP server of tests/servers, serving `root` (a Linux
  // path; may be empty) with the JSON script (may be empty), logging request
  // heads to {dir}/requests.log.
  static std::vector<std::string> HttpArgs(const std::string& root = {}, const std::string& scriptJson = {});

private:
  int port_ = 0;
  int port2_ = 0;
  std::string dir_;
  // Closing it stops the server.
  std::unique_ptr<LoopbackSocket> control_;
};

// Sends raw bytes to 127.0.0.1:port and returns everything the peer sends
// back until it closes (a plain blocking Winsock exchange, for checking servers).
std::string ExchangeRaw(int port, const std::string& request);

// Linux path <-> Windows path on Wine's Z: drive.
std::wstring UnixToWinPath(const std::string& path);
// The source tree's tests/servers folder (Linux path).
std::string ServersDir();
// A fresh empty folder for one test (Linux path), removed by nobody: under /tmp.
std::string MakeTempDir();
// Whole-file helpers on Linux paths.
std::string ReadWholeFile(const std::string& unixPath);
void WriteWholeFile(const std::string& unixPath, const std::string& bytes);

}  // namespace kestr::test
