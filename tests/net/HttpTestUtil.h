// Helpers of the HTTP client tests: scripts for tests/servers/httpserver.py
// written as C++ values, and a client with its events recorded.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <cstdio>
#include <cstdint>
#include <cstdlib>

#include "net/HttpClient.h"
#include "net/NetLogger.h"
#include "net/WinsockBinding.h"
#include "platform/SysUtils.h"
#include "tests/support/TestServer.h"

namespace kestr::test {

// A media body of n printable bytes (the scripted server sends Latin-1
// text), starting with `head`.
inline std::string Media(size_t n, const std::string& head = "FLV\x01")
{
  std::string data = head;
  for (int i = 0; data.size() < n; ++i) data += Format("%07d\n", i);
  data.resize(n);
  return data;
}

// An answer's head with a length, ending the connection after the body.
inline std::string Header(int status, int64_t length, const std::string& extra = "")
{
  const char* reason = status == 200 ? "OK" : status == 206 ? "Partial Content" : "Not Found";
  return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Length: " + std::to_string(length) +
         "\r\n" + extra + "Connection: close\r\n\r\n";
}

// --- Scripts: {"routes": {path: [step, ...]}}

inline std::string JsonString(const std::string& s)
{
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\')
      out += std::string("\\") + static_cast<char>(c);
    else if (c < 0x20 || c >= 0x7F)
      out += Format("\\u%04x", c);
    else
      out += static_cast<char>(c);
  }
  return out + "\"";
}

inline std::string Send(const std::string& bytes)
{
  return "{\"send\": " + JsonString(bytes) + "}";
}
inline std::string Pause(double seconds)
{
  return Format("{\"sleep\": %g}", seconds);
}
// Holds the answer until the test writes a file of that name into the
// server's root folder.
inline std::string WaitFor(const std::string& name)
{
  return "{\"wait_for\": " + JsonString(name) + "}";
}
// The answer made from a file of the server's root folder, with the
// options given (JSON members).
inline std::string Serve(const std::string& file, const std::string& options = "")
{
  return "{\"serve\": {\"file\": " + JsonString(file) + (options.empty() ? "" : ", " + options) + "}}";
}
inline std::string CloseNow()
{
  return "{\"close\": true}";
}
inline std::string Keep()
{
  return "{\"keep\": true}";
}

using Steps = std::vector<std::string>;

inline std::string StepList(const Steps& steps)
{
  std::string out = "[";
  for (size_t i = 0; i < steps.size(); ++i) out += (i ? ", " : "") + steps[i];
  return out + "]";
}

// One route: a path and its steps.
struct Route {
  Route(std::string p, Steps s, std::vector<Steps> m = {}) : path(std::move(p)), steps(std::move(s)), more(std::move(m))
  {
  }
  std::string path;
  Steps steps;
  // Further answers for the second, third... request of the path.
  std::vector<Steps> more;
};

inline std::string Script(const std::vector<Route>& routes)
{
  std::string out = "{\"routes\": {";
  for (size_t i = 0; i < routes.size(); ++i) {
    out += (i ? ", " : "") + JsonString(routes[i].path) + ": ";
    if (routes[i].more.empty()) {
      out += StepList(routes[i].steps);
    } else {
      out += "[" + StepList(routes[i].steps);
      for (const Steps& s : routes[i].more) out += ", " + StepList(s);
      out += "]";
    }
  }
  return out + "}}";
}

// A scripted server (and a file root, when given).
inline std::vector<std::string> ScriptedServer(const std::vector<Route>& routes, const std::string& root = {})
{
  return TestServer::HttpArgs(root, Script(routes));
}

inline std::string UrlOf(const TestServer& server, const std::string& path)
{
  return "http://127.0.0.1:" + std::to_string(server.Port()) + path;
}

// The request heads the server logged, one string each (lines joined by "\n").
inline std::vector<std::string> LoggedRequests(const TestServer& server)
{
  std::vector<std::string> heads;
  std::string text = server.ReadFile("requests.log");
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find("\r\n\r\n", at);
    if (end == std::string::npos) break;
    std::string head = text.substr(at, end - at);
    std::string joined;
    for (char c : head)
      if (c != '\r') joined += c;
    heads.push_back(joined);
    at = end + 4;
  }
  return heads;
}

// Whether this machine's resolver says "no such host" (11001) of a name
// under ".invalid", which never exists. A machine with no name server to
// ask says "try again" instead, and a test of what the program does with
// that answer has nothing to test there.
inline bool ResolverDeniesInvalidNames()
{
  TWinsockUse use;
  if (Winsock::gethostbyname("kestr-resolver-check.invalid")) return false;
  return Winsock::WSAGetLastError() == 11001;
}

// The time limits of clients made meanwhile, shortened to `ms` each.
struct ShortTimeLimits {
  explicit ShortTimeLimits(int ms) { HttpDefaultTimeLimits = {ms, ms, ms}; }
  ~ShortTimeLimits() { HttpDefaultTimeLimits = saved; }
  ShortTimeLimits(const ShortTimeLimits&) = delete;
  ShortTimeLimits& operator=(const ShortTimeLimits&) = delete;
  THttpTimeLimits saved = HttpDefaultTimeLimits;
};

// --- A client with a memory stream and its events as short texts.
struct RecordedClient {
  THttpClient client{nullptr};
  TMemoryStream body;
  std::vector<std::string> events;
  int docDataCalls = 0;

  TNetLogger logger{nullptr};
  RecordedClient()
  {
    if (getenv("KESTR_HTTP_TRACE")) {
      logger.SetLogOptions(loDestEvent | loProtSpecInfo | loProtSpecDump | loWsockInfo | loProtSpecErr);
      logger.SetOnNetLogEvent(
          TNetLogEvent::From([](TObject*, TLogOption, const std::string& m) { printf("LOG %s\n", m.c_str()); }));
      client.SetNetLogger(&logger);
    }
    client.SetResponseStream(&body);
    client.OnDocBegin = TNotifyEvent::From([this](TObject*) { events.push_back("docbegin"); });
    client.OnDocEnd = TNotifyEvent::From([this](TObject*) { events.push_back("docend"); });
    client.OnDocData = THttpDataEvent::From([this](TObject*, const char*, int) { ++docDataCalls; });
    client.OnLocationChange = TNotifyEvent::From([this](TObject*) { events.push_back("location"); });
    client.OnRequestDone = THttpRequestDone::From(
        [this](TObject*, THttpRequest, int error) { events.push_back("done " + std::to_string(error)); });
  }

  std::string Body() { return std::string(static_cast<const char*>(body.Memory()), static_cast<size_t>(body.Size())); }
  int Count(const std::string& event) const
  {
    int n = 0;
    for (const auto& e : events) n += e == event;
    return n;
  }
  // Get, with an EHttpException turned into its code (0 when none).
  int TryGet()
  {
    try {
      client.Get();
      return 0;
    } catch (const EHttpException& e) {
      return e.ErrorCode();
    }
  }
};

}  // namespace kestr::test
