#include "engine/Download.h"

#include <mmsystem.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "engine/ProxyBlock.h"
#include "engine/ServerSettings.h"
#include "engine/CodePage.h"
#include "engine/HttpText.h"
#include "engine/Scheduler.h"
#include "engine/ServiceRoot.h"
#include "engine/Tasks.h"
#include "engine/TextRoutines.h"
#include "platform/SysUtils.h"
#include "platform/Timers.h"
#include "widgets/UniClasses.h"
#include "widgets/UniSysUtils.h"

std::atomic<int64_t> SpeedLimit{0};
std::atomic<int32_t> SpeedDelay{100};
TDownloadTimings DownloadTimings;

namespace {

constexpr unsigned CP936 = 936;
constexpr const char* DefaultAgent = "Mozilla/5.0 (Windows NT 6.1;rv:10.0.1) Gecko/20100101 Firefox/10.0.1";
// Sent as the referrer of every request.
constexpr const char* HomePage = "http://www.dirizaz.com/";
// A partial file smaller than this is started again when the worker
// switches to another address.
constexpr int64_t KeepPartialFrom = 1000000;
// Body bytes held in memory before they are appended to the partial file.
constexpr int64_t FlushThreshold = 100000;
// A reply announcing less than this is taken for an error page, at most
// MaxShortReplies times per worker.
constexpr int64_t ShortReplySize = 100000;
constexpr int MaxShortReplies = 3;
// Immediate repeats in a row that bring no byte before the transfer counts
// as broken.
constexpr int MaxIdleRepeats = 5;

std::mutex hostLock;
TDownloadHost& Host()
{
  static TDownloadHost host;
  return host;
}

TDownloadHost CurrentHost()
{
  std::lock_guard guard(hostLock);
  return Host();
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
  return text.substr(0, prefix.size()) == prefix;
}

int64_t FileSizeOf(const std::wstring& path)
{
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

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

// Text up to the first zero byte, trimmed.
std::string ZeroEnded(std::string_view bytes)
{
  return Trim(bytes.substr(0, std::min(bytes.find('\0'), bytes.size())));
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

int32_t SpeedLimiterStep()
{
  int64_t limit = SpeedLimit;
  if (limit <= 0) return 0;
  int64_t total = TotalSpeed;
  // One adjustment per wrap of the progress tick's counter, by whichever
  // worker gets there first.
  int32_t zero = 0;
  if (SpeedTickCount.compare_exchange_strong(zero, 5)) {
    if (limit + 7000 < total) {
      SpeedDelay += 10;
    } else if (total + 7000 < limit) {
      int32_t delay = SpeedDelay;
      while (!SpeedDelay.compare_exchange_weak(delay, std::max(0, delay - 10))) {
      }
    }
  }
  int32_t delay = SpeedDelay;
  return delay > 0 && total > 0 ? delay : 0;
}

void SetDownloadHost(const TDownloadHost& host)
{
  std::lock_guard guard(hostLock);
  Host() = host;
}

std::string UrlFileExt(std::string_view address)
{
  // The query is cut off first (a dot in it is no extension), and a "/"
  // also ends the search: an address whose last part has no dot has no
  // extension (not the host's domain).
  address = address.substr(0, address.find('?'));
  size_t at = address.find_last_of(".\\:/");
  std::string ext;
  if (at != std::string_view::npos && address[at] == '.') ext = address.substr(at);
  ext = Trim(ext);
  return ext.empty() ? ".flv" : ext;
}

std::wstring MediaExtByMagic(std::string_view head)
{
  static const char* const brands[] = {"ftypisom", "ftypmp42", "ftyp3gp4", "ftypMSNV", "ftyp3gp6",
                                       "ftyp3gr6", "ftyp3gs6", "ftyp3gp5", "ftypM4A",  "ftypM4V",
                                       "ftypmmp4", "ftypavc1", "ftypmp4"};
  if (head.size() < 20) return L"";
  std::wstring ext;
  if (ZeroEnded(head.substr(0, 3)) == "FLV") ext = L".flv";
  std::string brand = ZeroEnded(head.substr(4, 16));
  for (const char* b : brands)
    if (brand == b) ext = L".mp4";
  return ext.empty() ? L".webm" : ext;
}

// ---------------------------------------------------------------------------
// The worker

TDownload::TDownload(int taskIndex, std::shared_ptr<TStringList> addressList, std::shared_ptr<TStringList> spareList,
                     const std::wstring& fileName, const std::string& currentAddress, int workerMode,
                     const std::string& tagR, const std::string& noResume)
    : TaskIndex(taskIndex), SpareList(std::move(spareList)), WorkerMode(workerMode), TagR(tagR)
{
  SetFreeOnTerminate(true);
  Rmusic& task = Tasks[TaskIndex];
  if (addressList) AddressList.AddStrings(*addressList);
  // Kept wide: the partial file must carry the name the task rows look for.
  FileName = fileName;
  CurrentAddress = currentAddress;
  NoResume = noResume;
  UserAgent = WideToAnsiCP(task.UserAgent.Get(), CP936);
  Folder = task.Folder.Get();
  Stopping = false;
  task.ThreadExists = -1;
}

TDownload::~TDownload()
{
  FreeTransfer();
  if (Tasks.IsSlot(TaskIndex)) {
    Tasks[TaskIndex].RestartBlocked = 0;
    Tasks[TaskIndex].ThreadExists = 0;
  }
}

void StartDownloadWorker(int slot, const std::string& label)
{
  Rmusic& task = Tasks[slot];
  auto* worker =
      new TDownload(slot, task.UrlTries.Get(), task.SpareList.Get(), task.FileName.Get(),
                    WideToAnsiCP(task.CurrentUrl.Get(), CP936), task.WorkerMode, WideToAnsiCP(task.TagR.Get(), CP936),
                    WideToAnsiCP(task.NoResume.Get(), CP936));
  worker->TaskLabel = label;
  worker->TaskSlot = slot;
  try {
    worker->Resume();
  } catch (...) {
    worker->Free();
    throw;
  }
}

void TDownload::Execute()
{
  try {
    Run();
  } catch (const Stop&) {
  } catch (...) {
    // Nothing leaves the thread; a worker that failed unexpectedly leaves a
    // failed task, not one that seems to run.
    try {
      Tasks[TaskIndex].State = StateFailed;
    } catch (...) {
    }
  }
  // The flags are cleared by the destructor, the worker's very last step:
  // a worker started for the task after that cannot have its flag cleared
  // by this one.
}

bool TDownload::StopAsked()
{
  return Tasks[TaskIndex].StopFlag != 0 || Stopping;
}

void TDownload::GiveUp(const std::string& text)
{
  Message(text, 3);
  // A worker that ends without the file leaves the task failed: a row that
  // stays "下载中" with no worker would hold its place among the tasks at
  // once for good.
  Tasks[TaskIndex].State = StateFailed;
  throw Stop{};
}

void TDownload::CheckStop()
{
  if (StopAsked()) throw Stop{};
}

void TDownload::PublishAddresses()
{
  auto copy = std::make_shared<TStringList>();
  copy->AddStrings(AddressList);
  Tasks[TaskIndex].UrlTries = copy;
}

void TDownload::Run()
{
  BestBytes = 0;
  ShortReplies = 0;
  CheckStop();
  if (!CurrentAddress.empty()) {
    AddressList.Add(CurrentAddress);
    AddressList.Add(CurrentAddress);
    PublishAddresses();
  }
  const int count = AddressList.Count();
  for (int k = 0; k < count; ++k)
    if (TryAddress(AddressList[k])) return;
  CheckStop();
  if (BestBytes > 1)
    ForcedDownload();
  else
    Message("下载全部失败：" + std::string(" 可能暂时没有可用下载地址,建议稍后再试"), 1);
}

int32_t TDownload::GuardedDownloadOnce(const std::string& address)
{
  try {
    return DownloadOnce(address, TargetPath);
  } catch (...) {
    FreeTransfer();
    return DownloadRaised;
  }
}

bool TDownload::TryAddress(const std::string& line)
{
  CheckStop();
  try {
    if (!Folder.empty()) WideForceDirectories(Folder);
  } catch (...) {
  }
  if (Trim(line).empty()) return false;
  const bool switching = line != CurrentAddress;
  CurrentAddress = line;

  ProbeContentType();

  Rmusic& task = Tasks[TaskIndex];
  const TServerSettings settings = ServerSettings();
  Ext = L".flv";
  if (ExtensionInList(settings.ServerTagE, ".flv")) {
    // The extension of the address now worked on (the last transfer's
    // address may be another one, and its partial file would be left).
    std::string ext = LowerCase(UrlFileExt(CurrentAddress));
    if (!ExtensionInList(settings.ServerTagE, Trim(ext))) {
      task.State = StateFailed;
      throw Stop{};
    }
    Ext = AnsiToWideCP(ext, CP936);
  }
  task.Ext = Ext;
  if (Ext.size() > 6) {
    GiveUp("无法创建文件,可能地址已经过期,请点击重新解析按钮");
  }
  TargetPath = Folder + FileName + Ext;
  if (switching) {
    const std::wstring part = TargetPath + L".bc";
    int64_t size = FileSizeOf(part);
    if (size >= 0 && size < KeepPartialFrom) WideDeleteFile(part);
    WideDeleteFile(TargetPath + L".html.bc");
    WideDeleteFile(WideChangeFileExt(TargetPath, L".html") + L".bc");
  }

  int tries = 1;
  TotalSize = 0;
  for (;;) {
    CheckStop();
    int32_t result;
    if (StartsWith(CurrentAddress, "rtmp")) {
      try {
        result = RtmpRoad();
      } catch (const Stop&) {
        throw;
      } catch (...) {
        result = DownloadRaised;
      }
    } else {
      result = GuardedDownloadOnce(CurrentAddress);
    }
    // The body ended away from the probed size: at once again, resuming.
    // Repeats that bring nothing at all count as a broken transfer.
    int idle = 0;
    while (result == DownloadRepeat) {
      CheckStop();
      int64_t before = ResumeOffset;
      result = GuardedDownloadOnce(CurrentAddress);
      if (result == DownloadRepeat && ResumeOffset <= before && ++idle >= MaxIdleRepeats) result = DownloadBroken;
    }
    if (result == DownloadDone) {
      TypeAndName();
      Synchronize([this] { SyncCompleted(); });
      return true;
    }
    CheckStop();
    if (result == DownloadCannotCreate) {
      GiveUp("无法创建文件");
    }
    bool nextAddress = true;
    if (result == DownloadBroken) {
      if (tries < 3) {
        if (std::llabs(TotalSize - Position) < 10000) {
          Message("正在校验文件...请稍候" + IntToStr(StatusCode), 3);
        } else {
          Message("下载过程中出现错误，等待5秒后重试..." + IntToStr(StatusCode), 3);
          Sleep(DownloadTimings.retryPause);
        }
        ++tries;
        nextAddress = false;
      } else {
        Message("无法与目标建立连接,正在重新建立连接...", 3);
      }
    } else if (result >= 0) {
      CheckStop();
      if (TotalSize > 5000) {
        if (ResumeOffset > BestBytes) {
          BestBytes = ResumeOffset;
          BestAddress = TransferAddress;
        }
        Message("下载过程中出现异常(" + IntToStr(BestBytes) + "),切换下一个地址", 3);
      } else {
        Message("无法与目标建立连接,正在自动切换下一个地址", 3);
      }
    } else {
      Message("无法与目标建立连接,正在自动切换下一个地址", 3);
    }
    if (task.Source.Get() == L"优酷") RefreshKValue();
    CheckStop();
    if (nextAddress) return false;
  }
}

void TDownload::ForcedDownload()
{
  Message("下载失败多次,将采用最佳下载地址进行强行下载...", 3);
  TransferAddress = BestAddress;
  TargetPath = Folder + FileName + AnsiToWideCP(LowerCase(UrlFileExt(BestAddress)), CP936);
  int tries = 1;
  while (tries < 100) {
    CheckStop();
    int32_t result = GuardedDownloadOnce(BestAddress);
    if (result == DownloadDone) {
      TypeAndName();
      Synchronize([this] { SyncCompleted(); });
      return;
    }
    Message("强行下载过程中出现错误，正尝试重新建立连接...", 3);
    // Only a try that got further starts the count again: a peer that
    // keeps failing at the same byte must not be tried for ever.
    if (result > BestBytes) {
      BestBytes = result;
      tries = 1;
    } else {
      ++tries;
    }
  }
  Message("强行下载：" + std::string(" 尝试了99次仍然失败,退出,建议稍后再试"), 1);
}

void TDownload::RefreshKValue()
{
  const std::string old = ExtractKValue(CurrentAddress);
  if (old.empty()) return;
  std::string fresh;
  if (!HttpGetTextViaProxy(ServiceRoot() + "/util/youku_k_value.txt", fresh)) return;
  fresh = Trim(fresh);
  if (fresh.empty()) return;
  const std::string from = "K=" + old, to = "K=" + fresh;
  for (int i = 0; i < AddressList.Count(); ++i) {
    std::string line = AddressList[i];
    for (size_t at = 0; (at = line.find(from, at)) != std::string::npos; at += to.size()) line.replace(at, from.size(), to);
    AddressList.Put(i, line);
  }
  PublishAddresses();
}

// ---------------------------------------------------------------------------
// One transfer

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

void TDownload::TypeAndName()
{
  try {
    std::string head(20, '\0');
    int64_t got = 0;
    {
      TUniFileStream check(TargetPath, fmOpenRead | fmShareDenyNone);
      got = check.Read(head.data(), 20);
    }
    // Too short to tell: the file keeps its name.
    if (got < 20) return;
    const std::wstring ext = MediaExtByMagic(head);
    const std::wstring name = WideChangeFileExt(TargetPath, ext);
    if (name == TargetPath || WideRenameFile(TargetPath, name)) Tasks[TaskIndex].Ext = ext;
  } catch (...) {
  }
}

// ---------------------------------------------------------------------------
// Reports

void TDownload::Message(const std::string& text, int kind)
{
  MessageText = text;
  MessageKind = kind;
  Synchronize([this] { SyncMessage(); });
}

void TDownload::SyncStatusCode()
{
  Tasks[TaskIndex].HttpStatus = IntToStrW(StatusCode);
}

void TDownload::SyncMessage()
{
  if (Trim(MessageText).empty()) return;
  TDownloadHost host = CurrentHost();
  if (host.AddLogLine) host.AddLogLine(AnsiToWideCP(MessageText, CP936), MessageKind);
  if (MessageKind == 1) Tasks[TaskIndex].State = StateFailed;
}

void TDownload::SyncProgress()
{
  Rmusic& task = Tasks[TaskIndex];
  task.TotalSize = TotalSize.load();
  task.DoneSize = Position.load();
}

void TDownload::SyncCompleted()
{
  if (TotalSize == Position && TotalSize > 0) Tasks[TaskIndex].State = StateDone;
  TDownloadHost host = CurrentHost();
  if (host.SuccessSound && host.SuccessSound()) {
    std::string sound = InstallDir() + "\\success.wav";
    PlaySoundA(sound.c_str(), nullptr, SND_FILENAME | SND_ASYNC);
  }
}
