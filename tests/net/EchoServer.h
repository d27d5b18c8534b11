// An in-process loopback server for the socket tests: it accepts every
// connection into a socket of its own and, unless told otherwise, echoes
// what it receives. Its events run in the test's message loop.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "net/SyncNetSocket.h"

namespace kestr::test {

struct EchoServer {
  TNetSocket listener{nullptr};
  std::vector<std::unique_ptr<TNetSocket>> clients;
  // What the accepted sockets received, in order of arrival.
  std::string received;
  bool echo = true;
  int closedEvents = 0;

  EchoServer()
  {
    listener.SetAddr("127.0.0.1");
    listener.SetPort("0");
    listener.OnSessionAvailable = TSessionAvailable::From([this](TObject*, int) {
      auto client = std::make_unique<TNetSocket>(nullptr);
      TNetSocket* c = client.get();
      c->OnDataAvailable = TDataAvailable::From([this, c](TObject*, int) {
        char buf[4096];
        int n;
        while ((n = c->Receive(buf, sizeof buf)) > 0) {
          received.append(buf, n);
          if (echo) c->Send(buf, n);
        }
      });
      c->OnSessionClosed = TSessionClosed::From([this](TObject*, int) { ++closedEvents; });
      c->Dup(listener.Accept());
      clients.push_back(std::move(client));
    });
    listener.Listen();
  }
  int Port() { return std::stoi(listener.GetXPort()); }
  // The socket of the last accepted connection (nil before one came).
  TNetSocket* Last() { return clients.empty() ? nullptr : clients.back().get(); }
};

}  // namespace kestr::test
