// What the repair of a resumed RTMP download's partial FLV file costs on
// large files: MB megabytes (default 1400) of tags of 16 MB with a cut last
// tag, and the same size of zeros (tags of 15 bytes: the most tag heads a
// byte of file can hold). The files are sparse, so only the walk's own
// reads cost. For each it prints the result, the length kept, the seconds
// and the process's peak working set (MB) before and after.
//   rtmp_repair [MB] [FOLDER]
// Not a test: it prints figures.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/BenchClock.h"
#include "engine/RtmpDownload.h"
#include "platform/Win.h"

#include <psapi.h>

namespace {

double PeakMB()
{
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters.PeakWorkingSetSize / 1048576.0;
}

void WriteAt(HANDLE file, int64_t at, const std::string& bytes)
{
  LARGE_INTEGER to;
  to.QuadPart = at;
  DWORD written = 0;
  SetFilePointerEx(file, to, nullptr, FILE_BEGIN);
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// An FLV header, then tags of dataSize bytes (0: no heads written, the
// zeros are the heads) up to `size` bytes in all.
void MakeFile(const std::wstring& name, int64_t size, uint32_t dataSize)
{
  HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  WriteAt(file, 0, std::string("FLV\x01\x05\0\0\0\x09\0\0\0\0", 13));
  if (dataSize > 0) {
    const std::string head = std::string("\x09") + static_cast<char>(dataSize >> 16) +
                             static_cast<char>(dataSize >> 8 & 0xFF) + static_cast<char>(dataSize & 0xFF);
    for (int64_t at = 13; at < size; at += dataSize + 15) WriteAt(file, at, head);
  }
  LARGE_INTEGER end;
  end.QuadPart = size;
  SetFilePointerEx(file, end, nullptr, FILE_BEGIN);
  SetEndOfFile(file);
  CloseHandle(file);
}

int64_t SizeOf(const std::wstring& name)
{
  WIN32_FILE_ATTRIBUTE_DATA data{};
  GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data);
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace

int main(int argc, char** argv)
{
  const int64_t size = (argc > 1 ? std::atoll(argv[1]) : 1400) * 1000000 + 1000;
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring folder = temp;
  if (argc > 2) folder = std::wstring(argv[2], argv[2] + std::char_traits<char>::length(argv[2])) + L"\\";
  const std::wstring name = folder + L"rtmp_repair_bench.flv.bc";
  struct Case {
    const char* name;
    uint32_t dataSize;
  } cases[] = {{"tags of 16 MB", 16'000'000}, {"zeros (tags of 15 bytes)", 0}};
  for (const Case& c : cases) {
    MakeFile(name, size, c.dataSize);
    const double before = PeakMB();
    const double start = NowMs();
    const bool repaired = FixRtmpFlv(name);
    const double ms = NowMs() - start;
    std::printf("%-26s file %lld bytes: repaired %d, kept %lld, %.3f s, peak working set MB %.1f -> %.1f\n", c.name,
                static_cast<long long>(size), repaired, static_cast<long long>(SizeOf(name)), ms / 1000, before,
                PeakMB());
    std::fflush(stdout);
    DeleteFileW(name.c_str());
  }
  return 0;
}
