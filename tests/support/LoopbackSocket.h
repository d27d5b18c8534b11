// A TCP connection from a test to a server on 127.0.0.1, closed when the
// object goes away.
#pragma once

#include <cstdint>
#include <string>

namespace kestr::test {

class LoopbackSocket {
public:
  // Connects to 127.0.0.1:port; a read waits at most receiveTimeoutMs
  // (0: as long as it takes). Connected() tells whether it worked.
  explicit LoopbackSocket(int port, unsigned long receiveTimeoutMs = 0);
  ~LoopbackSocket();
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;

  bool Connected() const { return connected_; }
  // True when every byte was sent.
  bool Send(const std::string& bytes);
  // Appends what one read brings to `into`; false when the peer closed, the
  // read failed or the timeout passed.
  bool ReceiveInto(std::string& into);

private:
  uintptr_t socket_;
  bool connected_ = false;
};

}  // namespace kestr::test
