// A stand-in for the RTMP download tool: logs its process id and command
// line next to itself, then each argument as it reads them ("arg N: ..."),
// writes an FLV file of whole tags to the --flv path (appending with -e)
// and prints progress lines as the real tool does. By
// the play path: "fail" makes it print an error instead, "quit" makes it stop
// after two of its five tags with exit code 2 and no error text, "silent"
// makes it print nothing and wait for a minute, "short" makes it end with
// exit code 0 after its first tag, which it announces as 20 kB and 1.5 % of
// the file, and "nototal" makes it announce no total.
#include <cstdio>
#include <string>

#include "platform/Win.h"

namespace {

std::string Be(unsigned value, int bytes)
{
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>(value >> (8 * i) & 0xFF);
  return out;
}

std::string Tag(unsigned size)
{
  std::string tag = "\x09" + Be(size, 3) + std::string(7, '\0') + std::string(size, 'v');
  return tag + Be(static_cast<unsigned>(tag.size()), 4);
}

}  // namespace

int main(int argc, char** argv)
{
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string log = std::string(self) + ".log";
  if (FILE* f = std::fopen(log.c_str(), "ab")) {
    std::fprintf(f, "pid=%lu %s\n", GetCurrentProcessId(), GetCommandLineA());
    for (int i = 1; i < argc; ++i) std::fprintf(f, "arg %d: %s\n", i, argv[i]);
    std::fclose(f);
  }
  std::string out, playPath;
  bool resume = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--flv" && i + 1 < argc) out = argv[++i];
    if (a == "--playpath" && i + 1 < argc) playPath = argv[++i];
    if (a == "-e") resume = true;
  }
  if (playPath.find("fail") != std::string::npos) {
    std::printf("ERROR: RTMP_Connect0, failed to connect socket\n");
    return 1;
  }
  if (playPath.find("silent") != std::string::npos) {
    Sleep(60000);
    return 3;
  }
  const bool quit = playPath.find("quit") != std::string::npos;
  const bool cutShort = playPath.find("short") != std::string::npos;
  const bool noTotal = playPath.find("nototal") != std::string::npos;
  FILE* file = std::fopen(out.c_str(), resume ? "ab" : "wb");
  if (!file) return 2;
  if (!resume) std::fwrite("FLV\x01\x05\0\0\0\x09\0\0\0\0", 1, 13, file);
  // Five tags of 4000 bytes: 20 kB in all.
  for (int i = 1; i <= 5; ++i) {
    std::string tag = Tag(4000 - 15);
    std::fwrite(tag.data(), 1, tag.size(), file);
    std::fflush(file);
    if (cutShort)
      std::printf("\r20.000 kB / 0.50 sec (1.5)");
    else if (noTotal)
      std::printf("\r%.3f kB / %.2f sec", i * 4.0, i * 0.5);
    else
      std::printf("\r%.3f kB / %.2f sec (%.1f)", i * 4.0, i * 0.5, i * 20.0);
    std::fflush(stdout);
    if (cutShort) {
      std::fclose(file);
      return 0;
    }
    if (quit && i == 2) {
      std::fclose(file);
      return 2;
    }
    Sleep(20);
  }
  std::fclose(file);
  std::printf("\nDownload complete\n");
  return 0;
}
