#include "engine/RtmpDownload.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/CodePage.h"
#include "engine/DataFolders.h"
#include "engine/Download.h"
#include "engine/DownloadFile.h"
#include "engine/Tasks.h"
#include "engine/TextRoutines.h"
#include "net/HttpClient.h"
#include "platform/ChildProcess.h"
#include "platform/SysUtils.h"
#include "platform/Threads.h"
#include "widgets/UniClasses.h"
#include "widgets/UniSysUtils.h"

namespace {

constexpr unsigned CP936 = 936;
// How often a running tool's output and the stop flags are looked at.
constexpr DWORD ToolPollMs = 50;
constexpr size_t MaxKeptToolOutput = 64 * 1024;
// Appended to the tool's command line when a partial file is resumed.
constexpr const wchar_t* ResumeSwitch = L" -e";

std::mutex folderLock;
std::timed_mutex toolFetchLock;
std::string& FolderOverride()
{
  static std::string folder;
  return folder;
}

// The most of a partial file held at once while its tags or boxes are
// walked: the walk reads their heads, never the whole file.
constexpr int64_t RepairWindow = 64 * 1024;

// The heads of a file's tags or boxes, read through a window that moves on
// as the walk does.
class THeadReader {
public:
  explicit THeadReader(const std::wstring& fileName)
      : file_(fileName, fmOpenRead | fmShareDenyWrite), size_(file_.Size())
  {
  }
  int64_t Size() const { return size_; }
  // The big-endian number in the count bytes at `at`; false when the file
  // ends before them.
  bool BigEndian(int64_t at, int count, uint32_t& value)
  {
    if (at < 0 || at + count > size_) return false;
    if (at < start_ || at + count > start_ + static_cast<int64_t>(window_.size())) {
      window_.resize(static_cast<size_t>(std::min(RepairWindow, size_ - at)));
      file_.SetPosition(at);
      file_.ReadBuffer(window_.data(), static_cast<int64_t>(window_.size()));
      start_ = at;
    }
    value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | window_[static_cast<size_t>(at - start_ + i)];
    return true;
  }

private:
  TUniFileStream file_;
  int64_t size_;
  int64_t start_ = 0;
  std::vector<unsigned char> window_;
};

// Cuts the file to its first `length` bytes when it is longer; false when
// it cannot.
bool CutFileAt(const std::wstring& fileName, int64_t size, int64_t length)
{
  return length >= size || TruncateFileTail(fileName, size - length);
}

// The UTF-16 form of code page 936 text; false when the text does not come
// back from it byte for byte (it would reach the tool changed).
bool WideOf936(const std::string& text, std::wstring& wide)
{
  wide = AnsiToWideCP(text, CP936);
  return WideToAnsiCP(wide, CP936) == text;
}

std::string ZeroEnded(const std::string& bytes)
{
  return Trim(bytes.substr(0, bytes.find('\0')));
}

}  // namespace

std::string RtmpToolFolder()
{
  std::lock_guard guard(folderLock);
  return FolderOverride().empty() ? std::string("C:\\kestr\\") : FolderOverride();
}

void SetRtmpToolFolder(const std::string& folder)
{
  std::lock_guard guard(folderLock);
  FolderOverride() = folder;
}

std::string RtmpToolPath()
{
  return RtmpToolFolder() + "kestr_downtool.exe";
}

bool FetchRtmpTool(const std::function<bool()>& giveUp)
{
  const std::wstring tool = StringToWide(RtmpToolPath());
  std::unique_lock fetching(toolFetchLock, std::defer_lock);
  while (!fetching.try_lock_for(std::chrono::milliseconds(ToolPollMs)))
    if (IsMainThread() || (giveUp && giveUp())) return WideFileExists(tool);
  if (WideFileExists(tool)) return true;
  CreateDirectoryA(RtmpToolFolder().c_str(), nullptr);

  // A watchdog on a thread of its own: the fetch's wait serves only its
  // client, so nothing on this thread could end it.
  std::mutex clientLock;
  THttpClient* client = nullptr;
  std::atomic<ULONGLONG> lastHeard{GetTickCount64()};
  std::atomic<bool> over{false};
  std::thread watchdog([&] {
    const ULONGLONG limit = static_cast<ULONGLONG>(DownloadTimings.stallSeconds) * 1000;
    while (!over) {
      Sleep(ToolPollMs);
      std::lock_guard guard(clientLock);
      if (client && ((giveUp && giveUp()) || GetTickCount64() - lastHeard > limit)) {
        client->Abort();
        client = nullptr;
      }
    }
  });
  const bool fetched =
      DownloadFileWatched(StringToWide(UpdateFolderAddress("kestr_downtool.exe")), tool, "", [&](THttpClient* watched) {
        std::lock_guard guard(clientLock);
        client = watched;
        lastHeard = GetTickCount64();
        if (watched)
          watched->OnDocData = THttpDataEvent::From([&](TObject*, const char*, int) { lastHeard = GetTickCount64(); });
      });
  over = true;
  watchdog.join();
  return fetched && WideFileExists(tool);
}

bool TruncateFileTail(const std::wstring& fileName, int64_t n)
{
  if (n <= 0) return true;
  // Cut in place: the bytes that stay are never out of the file.
  try {
    TUniFileStream file(fileName, fmOpenReadWrite | fmShareDenyWrite);
    int64_t size = file.Size();
    file.SetSize(std::max<int64_t>(0, size - n));
    return true;
  } catch (...) {
    return false;
  }
}

bool FixRtmpFlv(const std::wstring& fileName)
{
  int64_t size = 0, keep = 0;
  try {
    THeadReader file(fileName);
    size = keep = file.Size();
    // p: the last byte of a previous-tag-size field; the next tag follows it.
    for (int64_t p = 12; p < size;) {
      uint32_t dataSize = 0;
      // A tag whose head is not whole is as incomplete as one whose data is not.
      const int64_t next = file.BigEndian(p + 2, 3, dataSize) ? p + dataSize + 15 : size;
      if (next >= size) {
        keep = p + 1;
        break;
      }
      p = next;
    }
  } catch (...) {
    return false;
  }
  return CutFileAt(fileName, size, keep);
}

bool FixRtmpMp4(const std::wstring& fileName)
{
  int64_t size = 0, keep = 0;
  try {
    THeadReader file(fileName);
    size = keep = file.Size();
    for (int64_t at = 0; at < size;) {
      uint32_t boxSize = 0;
      // A box whose size field is cut off is cut off too.
      if (at + 8 > size || !file.BigEndian(at, 4, boxSize)) {
        keep = at;
        break;
      }
      // 0: up to the end of the file; 1: a 64-bit size follows. Neither is
      // walked; nor is a size that would not move on.
      if (boxSize < 8) break;
      if (at + boxSize > size) {
        keep = at;
        break;
      }
      at += boxSize;
    }
  } catch (...) {
    return false;
  }
  return CutFileAt(fileName, size, keep);
}

// ---------------------------------------------------------------------------
// The worker's RTMP steps

int32_t TDownload::RtmpRoad()
{
  const std::string playPath = ExtractFirstBetween(CurrentAddress, "mp4:", ".mp4");
  const std::string tool = RtmpToolPath();
  // Every argument quoted on UTF-16: nothing in an address can end its
  // quoting and add arguments of its own. (The program's name is read up to
  // its closing quote, and a path holds no quote.)
  std::wstring address, play;
  const bool whole = WideOf936(CurrentAddress, address) && WideOf936("mp4:" + playPath + ".mp4", play);
  ToolCommand = L"\"" + StringToWide(tool) + L"\" -r " + QuotedArgument(address) + L" --playpath " +
                QuotedArgument(play) + L"  --flv " + QuotedArgument(TargetPath + L".bc");
  // Cut or changed on its way, an argument would send the tool elsewhere.
  // No later line of the address can do better: it is told once, and why.
  const std::wstring longest = ToolCommand + ResumeSwitch;
  if (!whole || !PassesWhole(longest)) {
    const char* why = "rtmp地址或保存路径太长,超出命令行的长度";
    if (!whole)
      why = "rtmp地址含有无法转换的字符";
    else if (longest.find(L'\0') != std::wstring::npos)
      why = "rtmp地址或保存路径含有空字符";
    Message(std::string(why) + ",无法完整传给下载组件,跳过此地址", 3);
    return DownloadRefused;
  }
  CreateDirectoryA(RtmpToolFolder().c_str(), nullptr);
  if (!WideFileExists(StringToWide(tool))) {
    Message("正在更新rtmp下载组件......请稍候", 3);
    const bool fetched = FetchRtmpTool([this] { return StopAsked() || Tasks[TaskIndex].RtmpStop != 0; });
    Message(fetched ? "更新rtmp下载组件成功,即将开始下载" : "更新rtmp下载组件失败", 3);
    // A pause during the fetch is a pause, not a missing tool.
    CheckStop();
  }
  if (WideFileExists(StringToWide(tool))) {
    try {
      return DownloadRtmp(ToolCommand, TargetPath);
    } catch (...) {
      return DownloadRaised;
    }
  }
  GiveUp("找不到rtmp下载模块,请安装最新版岚鹊");
}

int32_t TDownload::DownloadRtmp(const std::wstring& toolCommand, const std::wstring& targetPath)
{
  const std::wstring part = targetPath + L".bc";
  std::wstring command = toolCommand;
  if (WideFileExists(part)) {
    std::string head(20, '\0');
    int64_t got = 0;
    {
      TUniFileStream file(part, fmOpenRead | fmShareDenyNone);
      got = file.Read(head.data(), 20);
    }
    head.resize(static_cast<size_t>(std::max<int64_t>(0, got)));
    bool repaired = true;
    if (ZeroEnded(head.substr(0, 3)) == "FLV")
      repaired = FixRtmpFlv(part);
    else if (head.size() > 4 && ZeroEnded(head.substr(4, 16)) == "ftypisom")
      repaired = FixRtmpMp4(part);
    // Resumed onto a torn last tag, the file would be broken for good; it
    // stays as it is for a later try.
    if (!repaired) {
      Message("无法修复已下载的部分文件,稍后重试", 3);
      return DownloadBroken;
    }
    command += ResumeSwitch;
  } else {
    CreatePartialFile(part);
  }
  ToolSucceeded = true;
  // Only what this run's tool announces counts: sizes left from an earlier
  // run say nothing about it.
  TotalSize = 0;
  Position = 0;
  DWORD processId = 0;
  std::string output;
  // A tool that could not start (-1) or ended with an error code has not
  // fetched the file, whatever it printed.
  if (RunToolCaptured(command, SW_HIDE, processId, output) != 0) ToolSucceeded = false;
  Sleep(DownloadTimings.toolEndPause);

  Rmusic& task = Tasks[TaskIndex];
  if (ToolSucceeded && task.RtmpStop == 0 && !StopAsked() && TotalSize > 1000) {
    task.TotalSize = TotalSize.load();
    task.DoneSize = TotalSize.load();
    Position = TotalSize.load();
    const std::wstring named = WideChangeFileExt(targetPath, L".mp4");
    if (!WideRenameFile(part, named)) return DownloadBroken;
    // The file is typed by its first bytes under the name it now has (the
    // address's extension may have been another); the worker reports the
    // completion once it is named.
    TargetPath = named;
    return DownloadDone;
  }
  return DownloadBroken;
}

int TDownload::RunToolCaptured(const std::wstring& command, int showMode, DWORD& processId, std::string& output)
{
  TChildProcess tool;
  TChildProcess::TStartInfo how;
  how.showMode = static_cast<WORD>(showMode);
  how.folder = WideToString(ProgramFolder());
  how.captureOutput = true;
  if (!tool.Start(command, how)) return -1;
  processId = tool.Id();
  output.clear();

  Rmusic& task = Tasks[TaskIndex];
  // Output is polled, so that a pause or a silent tool is noticed whatever
  // the tool prints.
  ULONGLONG lastHeard = GetTickCount64();
  bool cut = false;  // ended by us
  std::string chunk;
  for (;;) {
    if (task.RtmpStop != 0 || StopAsked()) {
      cut = true;
      break;
    }
    const bool ended = tool.Wait(0);
    if (tool.ReadOutput(chunk, 256) == TChildProcess::TRead::Data) {
      lastHeard = GetTickCount64();
      chunk.resize(chunk.find('\0') == std::string::npos ? chunk.size() : chunk.find('\0'));
      output += chunk;
      // The tail is enough for anyone who reads it; a chatty tool must not
      // fill the memory.
      if (output.size() > MaxKeptToolOutput) output.erase(0, output.size() - MaxKeptToolOutput / 2);
      if (OutputHasError(chunk)) {
        ToolSucceeded = false;
        cut = true;
        break;
      }
      // Unreadable and absurd numbers are skipped.
      const double kilobytes = ParseRtmpKilobytes(chunk);
      if (kilobytes >= 0) {
        task.DoneSize = Position = std::llround(kilobytes * 1000);
        const double total = ParseRtmpTotal(chunk, kilobytes);
        if (total >= kilobytes) task.TotalSize = TotalSize = std::llround(total * 1000);
      }
      continue;
    }
    // Everything an ended tool wrote is read by now.
    if (ended) break;
    if (GetTickCount64() - lastHeard >= static_cast<ULONGLONG>(DownloadTimings.toolSilenceMs)) {
      ToolSucceeded = false;
      cut = true;
      break;
    }
    tool.Wait(ToolPollMs);
  }
  if (cut) {
    tool.End();
  } else if (TotalSize - Position > 1000000) {
    ToolSucceeded = false;
  }
  return static_cast<int>(tool.ExitCode());
}
