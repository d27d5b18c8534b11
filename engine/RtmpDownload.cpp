#include "engine/RtmpDownload.h"

#include <cmath>
#include <mutex>
#include <vector>

#include "engine/DataFolders.h"
#include "engine/CodePage.h"
#include "engine/Download.h"
#include "engine/Tasks.h"
#include "engine/TextRoutines.h"
#include "platform/SysUtils.h"
#include "widgets/UniClasses.h"
#include "widgets/UniSysUtils.h"

namespace {

constexpr unsigned CP936 = 936;

std::mutex folderLock;
std::string& FolderOverride()
{
  static std::string folder;
  return folder;
}

bool ReadWhole(const std::wstring& fileName, std::vector<unsigned char>& bytes)
{
  try {
    TUniFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    int64_t size = file.Size();
    bytes.resize(static_cast<size_t>(size));
    if (size > 0) file.ReadBuffer(bytes.data(), size);
    return true;
  } catch (...) {
    return false;
  }
}

uint32_t BigEndian(const std::vector<unsigned char>& b, size_t at, int count)
{
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | b[at + i];
  return value;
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
  std::vector<unsigned char> bytes;
  if (!ReadWhole(fileName, bytes)) return false;
  const size_t size = bytes.size();
  // p: the last byte of a previous-tag-size field; the next tag follows it.
  size_t p = 12;
  while (p < size) {
    // A tag whose head is not whole is as incomplete as one whose data is not.
    if (p + 4 >= size) return TruncateFileTail(fileName, static_cast<int64_t>(size - 1 - p));
    size_t next = p + BigEndian(bytes, p + 2, 3) + 15;
    if (next >= size) return TruncateFileTail(fileName, static_cast<int64_t>(size - 1 - p));
    p = next;
  }
  return true;
}

bool FixRtmpMp4(const std::wstring& fileName)
{
  std::vector<unsigned char> bytes;
  if (!ReadWhole(fileName, bytes)) return false;
  const size_t size = bytes.size();
  size_t at = 0;
  while (at < size) {
    // A box whose size field is cut off is cut off too.
    if (at + 8 > size) return TruncateFileTail(fileName, static_cast<int64_t>(size - at));
    uint32_t boxSize = BigEndian(bytes, at, 4);
    // 0: up to the end of the file; 1: a 64-bit size follows. Neither is
    // walked; nor is a size that would not move on.
    if (boxSize < 8) return true;
    if (at + boxSize > size) return TruncateFileTail(fileName, static_cast<int64_t>(size - at));
    at += boxSize;
  }
  return true;
}

// ---------------------------------------------------------------------------
// The worker's RTMP steps

int32_t TDownload::RtmpRoad()
{
  const std::string playPath = ExtractFirstBetween(CurrentAddress, "mp4:", ".mp4");
  const std::string tool = RtmpToolPath();
  CreateDirectoryA(RtmpToolFolder().c_str(), nullptr);
  if (!WideFileExists(StringToWide(tool))) {
    // The tool comes with the other auxiliary tools of the update folder;
    // the worker does not fetch it itself.
    Message("正在更新rtmp下载组件......请稍候", 3);
    Message("更新rtmp下载组件失败", 3);
  }
  ToolCommand = "\"" + tool + "\" -r \"" + CurrentAddress + "\" --playpath \"mp4:" + playPath +
                ".mp4\"  --flv \"" + WideToAnsiCP(TargetPath, CP936) + ".bc\"";
  if (WideFileExists(StringToWide(tool))) {
    try {
      return DownloadRtmp(ToolCommand, TargetPath);
    } catch (...) {
      return DownloadRaised;
    }
  }
  GiveUp("找不到rtmp下载模块,请安装最新版岚鹊");
}

int32_t TDownload::DownloadRtmp(const std::string& toolCommand, const std::wstring& targetPath)
{
  const std::wstring part = targetPath + L".bc";
  std::string command = toolCommand;
  if (WideFileExists(part)) {
    std::string head(20, '\0');
    int64_t got = 0;
    {
      TUniFileStream file(part, fmOpenRead | fmShareDenyNone);
      got = file.Read(head.data(), 20);
    }
    head.resize(static_cast<size_t>(std::max<int64_t>(0, got)));
    if (ZeroEnded(head.substr(0, 3)) == "FLV")
      FixRtmpFlv(part);
    else if (head.size() > 4 && ZeroEnded(head.substr(4, 16)) == "ftypisom")
      FixRtmpMp4(part);
    command += " -e";
  } else {
    HANDLE h = WideFileCreate(part);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  ToolSucceeded = true;
  DWORD processId = 0;
  std::string output;
  RunToolCaptured(command, SW_HIDE, processId, output);
  Sleep(DownloadTimings.toolEndPause);

  Rmusic& task = Tasks[TaskIndex];
  if (ToolSucceeded && task.RtmpStop == 0 && task.TotalSize > 1000) {
    task.DoneSize = task.TotalSize.load();
    TotalSize = task.TotalSize.load();
    Position = task.TotalSize.load();
    if (!WideRenameFile(part, WideChangeFileExt(targetPath, L".mp4"))) return DownloadBroken;
    Synchronize([this] { SyncCompleted(); });
    return DownloadDone;
  }
  return DownloadBroken;
}

int TDownload::RunToolCaptured(const std::string& command, int showMode, DWORD& processId, std::string& output)
{
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return -1;
  // Only the write end goes to the child.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
  si.wShowWindow = static_cast<WORD>(showMode);
  si.hStdOutput = writeEnd;
  si.hStdError = writeEnd;
  PROCESS_INFORMATION pi{};
  std::vector<char> line(command.begin(), command.end());
  line.push_back('\0');
  const std::string folder = WideToString(ProgramFolder());
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &si, &pi)) {
    CloseHandle(readEnd);
    CloseHandle(writeEnd);
    return -1;
  }
  CloseHandle(writeEnd);
  processId = pi.dwProcessId;
  output.clear();

  Rmusic& task = Tasks[TaskIndex];
  DWORD exitCode = 0;
  bool endedEarly = false;
  char buffer[257];
  DWORD got = 0;
  while (ReadFile(readEnd, buffer, 256, &got, nullptr) && got > 0) {
    buffer[got] = '\0';
    const std::string chunk(buffer);
    output += chunk;
    if (task.RtmpStop != 0) {
      GetExitCodeProcess(pi.hProcess, &exitCode);
      endedEarly = true;
      break;
    }
    if (OutputHasError(chunk)) {
      ToolSucceeded = false;
      endedEarly = true;
      break;
    }
    // Unreadable numbers are skipped.
    double kilobytes = ParseRtmpKilobytes(chunk);
    double total = ParseRtmpTotal(chunk, kilobytes);
    if (kilobytes >= 0) {
      task.TotalSize = TotalSize = std::llround(total * 1000);
      task.DoneSize = Position = std::llround(kilobytes * 1000);
    }
  }
  if (!endedEarly) {
    WaitForSingleObject(pi.hProcess, INFINITE);
    GetExitCodeProcess(pi.hProcess, &exitCode);
    if (TotalSize - Position > 1000000) ToolSucceeded = false;
  }
  // A tool left running is ended through our own handle: its id may already
  // name another process once it has exited.
  if (endedEarly) TerminateProcess(pi.hProcess, 1);
  CloseHandle(readEnd);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int>(exitCode);
}
