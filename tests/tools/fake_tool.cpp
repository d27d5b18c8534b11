// A stand-in for the console tools the converter and the merger run. Copied
// under the tool's name (ffmpeg.exe, flvbind.exe, mp4box.exe), it appends
// its command line to "<its own path>.log", prints what the real tool would
// on its error output and writes the output file the command line names:
//   ffmpeg.exe:  the last quoted path (the input is the quoted path after -i)
//   flvbind.exe: the first quoted path after the program
//   mp4box.exe:  the quoted path after -v
// Beside itself, "<name>.hold" makes it write a partial output and then
// keep printing progress until it is ended (at most 30 s), and "<name>.fail"
// makes it fail without output.
#include "platform/Win.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string OwnPath()
{
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return path;
}

bool Exists(const std::string& path)
{
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void Append(const std::string& path, const std::string& text)
{
  FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) return;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

void Write(const std::string& path, const std::string& text)
{
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

std::vector<std::string> Quoted(const std::string& line)
{
  std::vector<std::string> result;
  size_t at = 0;
  while ((at = line.find('"', at)) != std::string::npos) {
    size_t end = line.find('"', at + 1);
    if (end == std::string::npos) break;
    result.push_back(line.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return result;
}

void Say(const char* text)
{
  std::fputs(text, stderr);
  std::fflush(stderr);
}

std::string ProgressLine(int hundredths)
{
  char line[160];
  std::snprintf(line, sizeof line, "frame=  %d fps= 25 q=2.0 size=  %dkB time=%d.%02d bitrate= 327.7kbits/s    \r",
                hundredths / 4, hundredths, hundredths / 100, hundredths % 100);
  return line;
}

void Progress(int hundredths)
{
  Say(ProgressLine(hundredths).c_str());
}

}  // namespace

int main()
{
  const std::string self = OwnPath();
  const std::string line = GetCommandLineA();
  Append(self + ".log", line + "\n");
  std::string name = self.substr(self.find_last_of("\\/") + 1);
  for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  const std::vector<std::string> paths = Quoted(line);
  const bool hold = Exists(self.substr(0, self.size() - 4) + ".hold");
  if (Exists(self.substr(0, self.size() - 4) + ".fail")) {
    Say("Error while opening input: no such file\n");
    return 1;
  }

  std::string output;
  if (name == "ffmpeg.exe") {
    if (paths.size() >= 3) output = paths.back();
    Say("ffmpeg stand-in\nInput #0, flv, from 'input':\n  Duration: 00:00:10.00, start: 0.000000, bitrate: 512 kb/s\n");
  } else if (name == "flvbind.exe") {
    if (paths.size() >= 2) output = paths[1];
  } else if (name == "mp4box.exe") {
    size_t v = line.find(" -v ");
    if (v != std::string::npos) {
      std::vector<std::string> after = Quoted(line.substr(v));
      if (!after.empty()) output = after[0];
    }
  }
  if (hold) {
    if (!output.empty()) Write(output, "partial");
    for (int i = 0; i < 600; ++i) {
      Progress(100 + i % 100);
      Sleep(50);
    }
    return 2;
  }
  if (name == "ffmpeg.exe") {
    // All at once, as a busy pipe delivers it: the reader gets lines cut
    // anywhere and several in one piece.
    std::string burst;
    for (int t = 50; t <= 750; t += 50) burst += ProgressLine(t);
    Say(burst.c_str());
    Say("\nvideo:100kB audio:20kB global headers:0kB muxing overhead 1.0%\n");
  }
  if (!output.empty()) Write(output, "made by " + name + "\n" + line + "\n");
  return 0;
}
