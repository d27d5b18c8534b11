// One HTTP transfer of the download worker: the HEAD probe, the ranged GET
// into the partial file, its events and watchdog, and the checks that tell
// a finished file from a broken transfer.
#include <algorithm>
#include <cstring>

#include "engine/CodePage.h"
#include "engine/Download.h"
#include "engine/ProxyBlock.h"
#include "engine/ServerSettings.h"
#include "engine/SpeedLimiter.h"
#include "engine/Tasks.h"
#include "engine/TextRoutines.h"
#include "platform/SysUtils.h"
#include "platform/Timers.h"
#include "widgets/UniClasses.h"
#include "widgets/UniSysUtils.h"

namespace {

constexpr unsigned CP936 = 936;
constexpr const char* DefaultAgent = "Mozilla/5.0 (Windows NT 6.1;rv:10.0.1) Gecko/20100101 Firefox/10.0.1";
// Sent as the referrer of every request.
constexpr const char* HomePage = "http://www.dirizaz.com/";
// Body bytes held in memory before they are appended to the partial file.
constexpr int64_t FlushThreshold = 100000;
// A reply announcing less than this is taken for an error page, at most
// MaxShortReplies times per worker.
constexpr int64_t ShortReplySize = 100000;
constexpr int MaxShortReplies = 3;

bool CreateEmpty(const std::wstring& path)
{
  HANDLE h = WideFileCreate(path);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

bool CanOpenForWriting(const std::wstring& path)
{
  HANDLE h = WideFileOpen(path, fmOpenReadWrite | fmShareDenyWrite);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

// The extension of a file name (with its dot); empty when it has none.
std::wstring FileExt(const std::wstring& name)
{
  size_t at = name.find_last_of(L".\\:");
  return at != std::wstring::npos && name[at] == L'.' ? name.substr(at) : std::wstring();
}

// The total of a "Content-Range: bytes */N" line; -1 when there is none.
int64_t RangeTotal(TStringList& headers)
{
  for (int i = 0; i < headers.Count(); ++i) {
    std::string line = headers[i];
    if (LowerCase(line).rfind("content-range:", 0) != 0) continue;
    size_t slash = line.rfind('/');
    if (slash == std::string::npos) return -1;
    std::string total = Trim(std::string_view(line).substr(slash + 1));
    if (total.empty() || total.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::strtoll(total.c_str(), nullptr, 10);
  }
  return -1;
}

}  // namespace

void TDownload::ConfigureClient(THttpClient& client)
{
  ApplyProxyBlock(client);
  client.SetAgent(Trim(UserAgent).empty() ? std::string(DefaultAgent) : UserAgent);
  client.SetReference(HomePage);
}

void TDownload::ProbeContentType()
{
  try {
    TOwned<THttpClient> probe(new THttpClient(nullptr));
    TMemoryStream body;
    probe->SetResponseStream(&body);
    probe->SetMultiThreaded(true);
    ConfigureClient(*probe);
    probe->OnRequestDone = THttpRequestDone(this, &TDownload::ProbeHeaderEnd);
    probe->SetURL(Trim(CurrentAddress));
    probe->Head();
  } catch (...) {
    // ProbeSize keeps its value.
  }
}

void TDownload::ProbeHeaderEnd(TObject* sender, THttpRequest, int error)
{
  auto* probe = static_cast<THttpClient*>(sender);
  // Only an answer about the resource itself gives its size: the length of
  // an error page or of a failed request would cut the download short.
  int status = probe->StatusCode();
  if (error == 0 && status >= 200 && status < 300 && probe->ContentLength() >= 0) ProbeSize = probe->ContentLength();
}

int32_t TDownload::DownloadOnce(const std::string& address, const std::wstring& targetPath)
{
  FreeTransfer();
  TargetPath = targetPath;
  const std::wstring part = targetPath + L".bc";
  Rmusic& task = Tasks[TaskIndex];
  if (task.StopFlag != 0) {
    Stopping = true;
    return DownloadStopped;
  }
  if (WideFileExists(targetPath)) {
    WideDeleteFile(part);
    task.State = StateDone;
    return DownloadDone;
  }
  const bool noResume = Trim(NoResume) == "1";
  if (WideFileExists(part)) {
    if (noResume) {
      WideDeleteFile(part);
      CreateEmpty(part);
    } else if (!CanOpenForWriting(part)) {
      Sleep(DownloadTimings.reopenPause);
      if (!CanOpenForWriting(part)) {
        WideDeleteFile(part);
        CreateEmpty(part);
      }
    }
  } else {
    CreateEmpty(part);
  }
  if (!WideFileExists(part)) return DownloadCannotCreate;

  try {
    PartStream.reset(new TUniFileStream(part, fmOpenWrite | fmShareDenyWrite));
    StallTimer.reset(new TTimer(nullptr));
    StallTimer->SetInterval(1000);
    StallTimer->SetOnTimer(TNotifyEvent(this, &TDownload::StallTimerTick));
    StallTicks = 0;
    StallMark = -10;
    StallTimer->SetEnabled(true);
    AwaitingBody = true;
    BodyIsMedia = false;
    WriteFailed = false;
    Stalled = false;
    SkipBytes = 0;

    ResumeOffset = std::max<int64_t>(0, PartStream->Size());
    TotalSize = -1;
    Position = ResumeOffset + 1;
    TransferFailed = false;
    TransferAddress = address;

    BodyBuffer.reset(new TMemoryStream);
    GetClient = new THttpClient(nullptr);
    GetClient->SetResponseStream(BodyBuffer.get());
    if (noResume) {
      GetClient->SetContentRangeBegin("");
      GetClient->SetContentRangeEnd("");
    } else {
      GetClient->SetContentRangeBegin(IntToStr(ResumeOffset));
      GetClient->SetContentRangeEnd(ProbeSize > 0 ? IntToStr(ProbeSize - 1) : std::string());
    }
    GetClient->OnDocBegin = TNotifyEvent(this, &TDownload::HttpHeaderEnd);
    GetClient->OnDocData = THttpDataEvent(this, &TDownload::HttpDocData);
    GetClient->OnDocEnd = TNotifyEvent(this, &TDownload::HttpNoOp);
    GetClient->SetNoCache(false);
    GetClient->SetFollowRelocation(true);
    GetClient->SetMultiThreaded(true);
    GetClient->SetAccept("*/*");
    // The stall rule watches this transfer; the client's own time limits
    // would end it sooner, with another status.
    GetClient->SetConnectTimeLimit(0);
    GetClient->SetHeadTimeLimit(0);
    GetClient->SetSilenceTimeLimit(0);
    ConfigureClient(*GetClient);
    GetClient->SetURL(address);

    try {
      GetClient->Get();
    } catch (const EHttpException&) {
      // The abort of a stalled transfer is no answer of the server's: the
      // status shown stays the watchdog's.
      if (Stalled) {
        FreeTransfer();
        return static_cast<int32_t>(std::min<int64_t>(ResumeOffset, INT32_MAX));
      }
      StatusCode = GetClient->StatusCode();
      if (StatusCode == 416) return RangeNotSatisfiable(part);
      if (!Stopping && !TransferFailed) Synchronize([this] { SyncStatusCode(); });
      FreeTransfer();
      return static_cast<int32_t>(std::min<int64_t>(ResumeOffset, INT32_MAX));
    }

    StatusCode = GetClient->StatusCode();
    if (TotalSize < ShortReplySize && ShortReplies < MaxShortReplies) {
      TransferFailed = true;
      ++ShortReplies;
    }
    StallTimer->SetEnabled(false);
    StallTicks = 0;
    if (TransferFailed || AwaitingBody) {
      // A reply refused as too short may be an error page: it does not go
      // into the partial file.
      BodyIsMedia = false;
      FreeTransfer();
      return static_cast<int32_t>(std::min<int64_t>(ResumeOffset, INT32_MAX));
    }
    if (StatusCode == 200 || StatusCode == 206) {
      if (!Stopping) Synchronize([this] { SyncStatusCode(); });
      return CheckSizes(part);
    }
    if (StatusCode == 416) return RangeNotSatisfiable(part);
    if (!Stopping && !TransferFailed) Synchronize([this] { SyncStatusCode(); });
    FreeTransfer();
    return static_cast<int32_t>(std::min<int64_t>(ResumeOffset, INT32_MAX));
  } catch (...) {
    FreeTransfer();
    throw;
  }
}

int32_t TDownload::CheckSizes(const std::wstring& part)
{
  if (std::llabs(ProbeSize - Position) > 100) {
    FreeTransfer();
    return DownloadRepeat;
  }
  if (ProbeSize > TotalSize) TotalSize = ProbeSize;
  if (std::llabs(TotalSize - Position) >= 100) {
    FlushBody();
    Synchronize([this] { SyncProgress(); });
    FreeTransfer();
    return DownloadBroken;
  }
  return FinishTransfer(part);
}

int32_t TDownload::FinishTransfer(const std::wstring& part)
{
  FreeTransfer();
  if (WriteFailed || !NameFinishedFile(part)) return static_cast<int32_t>(std::min<int64_t>(ResumeOffset, INT32_MAX));
  TotalSize = Position.load();
  Synchronize([this] { SyncProgress(); });
  Synchronize([this] { SyncStatusCode(); });
  return DownloadDone;
}

int32_t TDownload::RangeNotSatisfiable(const std::wstring& part)
{
  // The partial file is the whole resource only when it holds as many
  // bytes as the server (or the probe) says the resource has.
  int64_t total = GetClient ? RangeTotal(GetClient->ResponseHeaders()) : -1;
  if (total < 0 && ProbeSize > 0) total = ProbeSize;
  FreeTransfer();
  if ((total >= 0 && total != ResumeOffset) || !NameFinishedFile(part)) {
    if (!Stopping) Synchronize([this] { SyncStatusCode(); });
    return static_cast<int32_t>(std::min<int64_t>(ResumeOffset, INT32_MAX));
  }
  TotalSize = Position.load();
  return DownloadDone;
}

bool TDownload::NameFinishedFile(const std::wstring& part)
{
  if (!WideRenameFile(part, TargetPath)) return false;
  const TServerSettings settings = ServerSettings();
  const std::string ext = WideToAnsiCP(FileExt(TargetPath), CP936);
  Rmusic& task = Tasks[TaskIndex];
  if (ExtensionInList(settings.ServerTagF, ext)) {
    if (WideRenameFile(TargetPath, WideChangeFileExt(TargetPath, L".flv"))) task.Ext = L".flv";
  } else if (ExtensionInList(settings.ServerTagP, ext)) {
    if (WideRenameFile(TargetPath, WideChangeFileExt(TargetPath, L".mp4"))) task.Ext = L".mp4";
  }
  return true;
}

void TDownload::FlushBody()
{
  if (!BodyBuffer || !PartStream) return;
  int64_t size = BodyBuffer->Size();
  if (size > 0 && BodyIsMedia && !WriteFailed) {
    int64_t end = PartStream->Seek(0, soEnd);
    try {
      PartStream->WriteBuffer(BodyBuffer->Memory(), size);
    } catch (...) {
      // Nothing half written stays: the file ends where it ended, and this
      // transfer writes no more.
      WriteFailed = true;
      BodyIsMedia = false;
      TransferFailed = true;
      try {
        PartStream->SetSize(end);
      } catch (...) {
      }
    }
  }
  BodyBuffer->Clear();
}

void TDownload::FreeTransfer()
{
  if (StallTimer) StallTimer->SetEnabled(false);
  if (GetClient) {
    GetClient->SetResponseStream(nullptr);
    GetClient->Free();
    GetClient = nullptr;
  }
  StallTimer.reset();
  // What arrived of the file stays in it: the next transfer resumes after it.
  try {
    FlushBody();
  } catch (...) {
  }
  PartStream.reset();
  BodyBuffer.reset();
}

void TDownload::HttpHeaderEnd(TObject*)
{
  Rmusic& task = Tasks[TaskIndex];
  try {
    AwaitingBody = false;
    const int status = GetClient->StatusCode();
    BodyIsMedia = status == 200 || status == 206;
    // A server that ignores the byte range sends the file from its start:
    // the bytes the partial file holds already are skipped, not appended
    // a second time.
    if (status == 200 && ResumeOffset > 0 && Trim(NoResume) != "1") {
      SkipBytes = ResumeOffset;
      TotalSize = 1 + GetClient->ContentLength();
    } else {
      TotalSize = Position + GetClient->ContentLength();
    }
    task.TotalSize = std::max<int64_t>(ProbeSize, TotalSize);
    task.DoneSize = Position.load();
    task.LastDoneSize = Position.load();
    if (task.StopFlag != 0) Stopping = true;
    Synchronize([this] { SyncProgress(); });
    StatusCode = status;
    static const char* const documents[] = {".html", ".htm", ".HTML", ".HTM", ".asp",
                                            ".ASP",  ".php", ".PHP",  ".jsp", ".JSP"};
    const std::string ext = UrlFileExt(TransferAddress);
    for (const char* d : documents) {
      if (ext == d) {
        TransferFailed = true;
        BodyIsMedia = false;
        GetClient->Abort();
        break;
      }
    }
  } catch (...) {
    task.StopFlag = -1;
    TransferFailed = true;
  }
}

void TDownload::HttpDocData(TObject*, const char*, int len)
{
  Rmusic& task = Tasks[TaskIndex];
  // The chunk is the buffer's tail. What is not the file's never stays in
  // the buffer, whatever comes next.
  if (!BodyIsMedia) {
    BodyBuffer->Clear();
    len = 0;
  } else if (SkipBytes > 0) {
    int64_t drop = std::min<int64_t>(SkipBytes, len);
    SkipBytes -= drop;
    int64_t keep = len - drop;
    char* memory = static_cast<char*>(BodyBuffer->Memory());
    std::memmove(memory, memory + BodyBuffer->Size() - keep, static_cast<size_t>(keep));
    BodyBuffer->SetSize(keep);
    BodyBuffer->Seek(0, soEnd);
    len = static_cast<int>(keep);
  }
  if (task.StopFlag != 0) {
    Stopping = true;
    task.RestartBlocked = -1;
    if (StallTimer) StallTimer->SetEnabled(false);
    FlushBody();
    GetClient->Abort();
    return;
  }
  if (len == 0) return;
  if (BodyBuffer->Size() > FlushThreshold) {
    try {
      FlushBody();
    } catch (...) {
    }
  }
  if (WriteFailed) {
    GetClient->Abort();
    return;
  }
  int32_t pause = SpeedLimiterStep();
  if (pause > 0) Sleep(pause);
  StallTicks = 0;
  Position += len;
  ResumeOffset += len;
  task.TotalSize = std::max<int64_t>(TotalSize, ProbeSize);
  task.DoneSize = Position.load();
}

void TDownload::HttpNoOp(TObject*) {}

void TDownload::StallTimerTick(TObject*)
{
  if (!GetClient) return;
  if (StopAsked()) {
    Stopping = true;
    GetClient->Abort();
  }
  if (Position == StallMark) {
    ++StallTicks;
  } else {
    StallTicks = 0;
    StallMark = Position;
  }
  if (StallTicks > DownloadTimings.stallSeconds) {
    StallTicks = 0;
    StatusCode = 405;
    Stalled = true;
    if (!Stopping && !TransferFailed && !AwaitingBody) {
      Synchronize([this] { SyncStatusCode(); });
      if (StallTimer) StallTimer->SetEnabled(false);
    }
    GetClient->Abort();
  }
}
