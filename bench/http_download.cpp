// Downloads one address into a file with THttpClient and prints the
// throughput: http_download URL FILE. The client runs as the download
// worker runs it (MultiThreaded, body straight into a file stream). With
// KESTR_BENCH_NOFILE set the body is not stored (to tell the file's share).
#include <cstdio>
#include <cstdlib>

#include "bench/BenchClock.h"
#include "net/HttpClient.h"
#include "platform/Win.h"

int main(int argc, char** argv)
{
  if (argc < 3) {
    std::fprintf(stderr, "usage: http_download URL FILE\n");
    return 2;
  }
  const std::string url = argv[1];
  try {
    TFileStream file(StringToWide(argv[2]), fmCreate);
    THttpClient client(nullptr);
    client.SetMultiThreaded(true);
    client.SetResponseStream(&file);
    client.SetURL(url);
    long long pieces = 0;
    client.OnDocData = THttpDataEvent::From([&](TObject*, const char*, int) { ++pieces; });
    const bool noFile = getenv("KESTR_BENCH_NOFILE") != nullptr;
    if (noFile) client.SetResponseStream(nullptr);
    const double start = NowMs();
    client.Get();
    const double seconds = (NowMs() - start) / 1000.0;
    const double mib = double(client.RcvdCount()) / (1024.0 * 1024.0);
    std::printf("kestr %lld bytes %.3f s %.1f MiB/s status %d pieces %lld%s\n",
                static_cast<long long>(client.RcvdCount()), seconds, mib / seconds, client.StatusCode(), pieces,
                client.BodyIncomplete() ? " incomplete" : "");
    return client.StatusCode() == 200 && !client.BodyIncomplete() ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "http_download: %s\n", e.what());
    return 1;
  }
}
