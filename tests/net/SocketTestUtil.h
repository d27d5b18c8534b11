// Helpers of the socket tests: an event recorder, scoped Winsock overrides.
#pragma once

#include <string>
#include <vector>

#include "net/NetSocket.h"
#include "tests/support/Pump.h"

namespace kestr::test {

// Records the events of one socket, in order, as short texts
// ("connected 0", "data", "sent", "closed 0", "dns 0", "error"), and keeps
// what its data handler read.
struct SocketRecorder {
  std::vector<std::string> events;
  std::string received;
  bool readData = true;
  int closedCount = 0;

  explicit SocketRecorder(TCustomNetSocket& s)
  {
    s.OnSessionConnected = TSessionConnected::From([this](TObject*, int e) { Add("connected", e); });
    s.OnSessionClosed = TSessionClosed::From([this](TObject*, int e) {
      ++closedCount;
      Add("closed", e);
    });
    s.OnDataSent = TDataSent::From([this](TObject*, int e) { Add("sent", e); });
    s.OnDnsLookupDone = TDnsLookupDone::From([this](TObject*, int e) { Add("dns", e); });
    s.OnError = TNotifyEvent::From([this](TObject*) { events.push_back("error"); });
    s.OnDataAvailable = TDataAvailable::From([this, &s](TObject*, int) {
      if (!readData) return;
      char buf[8192];
      int n;
      while ((n = s.Receive(buf, sizeof buf)) > 0) received.append(buf, n);
    });
  }
  void Add(const char* what, int error) { events.push_back(std::string(what) + " " + std::to_string(error)); }
  bool Has(const std::string& e) const
  {
    for (const auto& x : events)
      if (x == e) return true;
    return false;
  }
  int Count(const std::string& prefix) const
  {
    int n = 0;
    for (const auto& x : events)
      if (x.rfind(prefix, 0) == 0) ++n;
    return n;
  }
};

// Installs Winsock overrides for one scope.
struct ScopedOverrides {
  Winsock::TApiTable table;
  ScopedOverrides() = default;
  void Install() { Winsock::SetOverrides(&table); }
  ~ScopedOverrides() { Winsock::SetOverrides(nullptr); }
};

// A loopback port nobody listens on.
inline int UnusedPort()
{
  TWinsockUse use;
  TSocket s = Winsock::socket(Winsock::AF_INET, Winsock::SOCK_STREAM, Winsock::IPPROTO_TCP);
  Winsock::TSockAddrIn a{};
  a.sin_family = Winsock::AF_INET;
  a.sin_addr.S_addr = Winsock::inet_addr("127.0.0.1");
  Winsock::bind(s, reinterpret_cast<Winsock::TSockAddr*>(&a), sizeof a);
  int len = sizeof a;
  Winsock::getsockname(s, reinterpret_cast<Winsock::TSockAddr*>(&a), &len);
  Winsock::closesocket(s);
  return Winsock::ntohs(a.sin_port);
}

}  // namespace kestr::test
