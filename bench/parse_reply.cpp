// How long the parse service's reply parser takes on replies made to cost:
// BLOCKS blocks that all carry the same title of TITLE characters (default
// 1; equal titles are what numbering pays for), parsed with no tasks in the
// list.
//   parse_reply [TITLE [BLOCKS...]]
// prints one line per size: "blocks N reply-bytes B results R ms T".
// Not a test: it prints figures.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "engine/ParseReply.h"
#include "platform/Win.h"

int main(int argc, char** argv)
{
  const int titleLength = argc > 1 ? std::atoi(argv[1]) : 1;
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {500, 1000, 2000, 20000};
  const std::string block = "<$>\r\n<N>" + std::string(titleLength, 't') + "\r\n<P>S\r\n<U>http://m/1\r\n<&>\r\n";
  for (int blocks : sizes) {
    std::string reply;
    for (int i = 0; i < blocks; ++i) reply += block;
    const double start = NowMs();
    ParseReplyToTasks(reply);
    std::printf("blocks %d reply-bytes %zu results %d ms %.1f\n", blocks, reply.size(), ParseResultCount,
                NowMs() - start);
    std::fflush(stdout);
  }
  return 0;
}
