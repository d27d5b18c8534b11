// What reading a DirIzaz page costs at its worst. Two modes:
//   page_read read URL      reads the page as the add-task dialog does and
//                           prints the result and the seconds it took
//   page_read text          times the page reader's text work on a 1 MB
//                           page of escaped slashes and on a 2 MB title of
//                           escaped apostrophes
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/BenchClock.h"
#include "engine/DirizazPage.h"
#include "platform/Strings.h"
#include "platform/Win.h"

namespace {

int Read(const std::string& url)
{
  std::string title;
  TStringList labels, addresses;
  const double start = NowMs();
  const bool ok = ParseDirizazPage(url, title, labels, addresses);
  const double seconds = (NowMs() - start) / 1000.0;
  std::printf("result %s seconds %.1f\n", ok ? "true" : "false", seconds);
  return 0;
}

// A watch page whose one format entry is `size` bytes of escaped slashes.
std::string SlashPage(size_t size)
{
  std::string entry = "22";
  while (entry.size() < size) entry += "\\/1";
  return "<title>DirIzaz - x</title>\"fmt_list\": \"" + entry +
         "\", \"url_encoded_fmt_stream_map\": \"url=u\\u0026quality=hd\"";
}

int Text()
{
  const std::string page = SlashPage(1 << 20);
  TStringList labels, addresses;
  double start = NowMs();
  ReadDirizazFormats(page, labels, addresses);
  std::printf("formats of a 1 MiB page of escaped slashes: %.3f s\n", (NowMs() - start) / 1000.0);

  std::string title;
  while (title.size() < (2u << 20)) title += "&#39;";
  const std::string titled = "<title>DirIzaz -" + title + "</title>";
  start = NowMs();
  const std::string found = DirizazPageTitle(titled);
  std::printf("a 2 MiB title of escaped apostrophes: %.3f s (%zu characters)\n", (NowMs() - start) / 1000.0,
              found.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc == 3 && std::strcmp(argv[1], "read") == 0) return Read(argv[2]);
  if (argc == 2 && std::strcmp(argv[1], "text") == 0) return Text();
  std::fprintf(stderr, "usage: page_read read URL | page_read text\n");
  return 2;
}
