/*
 * Keeps bytes that were read but not yet used in pending_. ReadResponse splits exactly one
 * response off the front and leaves any following bytes for the next call. The free functions
 * parse a response's head.
 */
#include "tests/support/RawConnection.h"

#include <cstdlib>

#include "platform/SysUtils.h"

namespace kestr::test {

// Reads give up after 10 000 ms, which ReadResponse reports as an empty result.
RawConnection::RawConnection(int port) : socket_(port, 10000) {}

bool RawConnection::Fill()
{
  return socket_.ReceiveInto(pending_);
}

std::string RawConnection::ReadResponse()
{
  size_t end;
  while ((end = pending_.find("\r\n\r\n")) == std::string::npos)
    if (!Fill()) return {};
  std::string head = pending_.substr(0, end + 4);
  std::string length = HeaderValue(head, "Content-Length");
  size_t total = end + 4;
  // Without a Content-Length, the body runs until the peer closes or a read times out.
  if (length.empty()) {
    while (Fill()) {
    }
    total = pending_.size();
  } else {
    // The body length is added after the head. For a blank line found at 96, the head is 100
    // bytes; with Content-Length 20, total is 120.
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
  // Starts after the first line break, so the status line is never taken for a header.
  size_t pos = head.find("\r\n");
  while (pos != std::string::npos) {
    size_t start = pos + 2;
    size_t stop = head.find("\r\n", start);
    std::string line = head.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
    size_t colon = line.find(':');
    // n counts down over matching fields, so n = 1 returns the second field with that name.
    if (colon != std::string::npos && SameText(line.substr(0, colon), name) && n-- == 0)
      return Trim(line.substr(colon + 1));
    pos = stop;
  }
  return {};
}

int StatusOf(const std::string& response)
{
  // Anything that does not begin with "HTTP/" yields 0; otherwise the number after the first space
  // is read.
  if (response.compare(0, 5, "HTTP/") != 0) return 0;
  size_t space = response.find(' ');
  return space == std::string::npos ? 0 : std::atoi(response.c_str() + space + 1);
}

}  // namespace kestr::test
