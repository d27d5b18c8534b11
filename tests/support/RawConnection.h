// One held TCP connection to a local test server, for step-by-step HTTP
// exchanges where each request depends on the previous answer (ExchangeRaw
// sends once and reads until the peer closes).
#pragma once

#include <string>

#include "tests/support/LoopbackSocket.h"

namespace kestr::test {

class RawConnection {
public:
  // Connects to 127.0.0.1:port; Connected() tells whether it worked.
  explicit RawConnection(int port);

  bool Connected() const { return socket_.Connected(); }
  bool Send(const std::string& bytes) { return socket_.Send(bytes); }
  // Reads one HTTP response: the head, then a body of its Content-Length (or
  // up to the close when it has none). Empty when the peer closed first or
  // nothing came within 10 s.
  std::string ReadResponse();

private:
  bool Fill();

  LoopbackSocket socket_;
  std::string pending_;
};

// A header field's value in an HTTP response head ("" when absent); the name
// is matched without regard to case, and the n-th occurrence is taken.
std::string HeaderValue(const std::string& response, const std::string& name, int n = 0);
// The status code of an HTTP response (0 when there is none).
int StatusOf(const std::string& response);

}  // namespace kestr::test
