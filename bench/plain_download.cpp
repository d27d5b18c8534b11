// The anchor of the download bench: the plainest Winsock download there is.
// One blocking socket, one HTTP/1.0 GET, recv of 1 MiB at a time, the body
// written straight to the file:
//   plain_download HOST PORT PATH FILE
// prints "plain BYTES bytes SECONDS s". It calls Winsock through the
// program's binding, which only forwards each call. Not a test.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "net/WinsockBinding.h"

namespace {

constexpr int kReadSize = 1 << 20;

bool WriteAll(HANDLE file, const char* data, int len)
{
  while (len > 0) {
    DWORD written = 0;
    if (!WriteFile(file, data, static_cast<DWORD>(len), &written, nullptr) || written == 0) return false;
    data += written;
    len -= static_cast<int>(written);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc < 5) {
    std::fprintf(stderr, "usage: plain_download HOST PORT PATH FILE\n");
    return 2;
  }
  using namespace Winsock;
  WinsockAddUse();
  const double start = NowMs();
  TSocket s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  TSockAddrIn to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<u_short>(std::atoi(argv[2])));
  to.sin_addr.S_addr = inet_addr(argv[1]);
  if (s == INVALID_SOCKET || connect(s, reinterpret_cast<TSockAddr*>(&to), sizeof to) != 0) {
    std::fprintf(stderr, "plain_download: cannot connect (%d)\n", WSAGetLastError());
    return 1;
  }
  const std::string request = std::string("GET ") + argv[3] + " HTTP/1.0\r\nHost: " + argv[1] + "\r\n\r\n";
  if (send(s, request.data(), static_cast<int>(request.size()), 0) != static_cast<int>(request.size())) return 1;
  HANDLE file = CreateFileA(argv[4], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;

  std::vector<char> block(kReadSize);
  std::string head;
  bool inBody = false;
  long long body = 0;
  for (;;) {
    const int n = recv(s, block.data(), kReadSize, 0);
    if (n < 0) {
      std::fprintf(stderr, "plain_download: recv failed (%d)\n", WSAGetLastError());
      return 1;
    }
    if (n == 0) break;
    const char* at = block.data();
    int len = n;
    if (!inBody) {
      head.append(at, len);
      const size_t end = head.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      inBody = true;
      at = head.data() + end + 4;
      len = static_cast<int>(head.size() - end - 4);
    }
    if (!WriteAll(file, at, len)) return 1;
    body += len;
  }
  CloseHandle(file);
  closesocket(s);
  const double seconds = (NowMs() - start) / 1000.0;
  std::printf("plain %lld bytes %.3f s\n", body, seconds);
  WinsockReleaseUse();
  return 0;
}
