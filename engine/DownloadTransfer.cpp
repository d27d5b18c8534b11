// One HTTP transfer of the download worker: the HEAD probe, the ranged GET
// into the partial file, its events and watchdog, and the checks that tell
// a finished file from a broken transfer.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "engine/CodePage.h"
#include "engine/Download.h"
#include "engine/ProxyBlock.h"
#include "engine/ResumePlan.h"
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
// A reply announcing less than this is taken for an error page, at most
// MaxShortReplies times per worker.
constexpr int64_t ShortReplySize = 100000;
constexpr int MaxShortReplies = 3;
// The held body goes to the file in writes of at most this: under Wine a
// single write of 3 MiB took several times as long per byte as 1 MiB ones.
constexpr int64_t WriteBlockSize = 1 << 20;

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

}  // namespace

void TDownload::ConfigureClient(THttpClient& client)
{
  ApplyProxyBlock(client);
  client.SetAgent(Trim(UserAgent).empty() ? std::string(DefaultAgent) : UserAgent);
  client.SetReference(HomePage);
}

void TDownload::ProbeContentType()
{
  // Another address's size must never bound this one's transfers.
  ProbeSize = 0;
  try {
    TOwned<THttpClient> probe(new THttpClient(nullptr));
    TMemoryStream body;
    probe->SetResponseStream(&body);
    probe->SetMultiThreaded(true);
    ConfigureClient(*probe);
    probe->OnRequestDone = THttpRequestDone(this, &TDownload::ProbeHeaderEnd);
    // A server silent to the probe keeps the task waiting as long as one
    // silent to the download.
    probe->OnBeforeHeaderSend =
        THttpBeforeHeaderSendEvent::From([this](TObject*, const std::string&, TStrings*) { AwaitAnswer(false); });
    probe->OnHeaderEnd = TNotifyEvent::From([this](TObject*) { StopAwaitingAnswer(); });
    probe->OnLocationChange = TNotifyEvent::From([this](TObject*) { AwaitAnswer(true); });
    probe->SetURL(Trim(CurrentAddress));
    AwaitAnswer(true);
    probe->Head();
  } catch (...) {
    // No size then: the transfers go by their answers alone.
  }
  StopAwaitingAnswer();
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
  Transfer = TTransfer();
  Transfer.address = address;
  TargetPath = targetPath;
  const std::wstring part = targetPath + L".bc";
  if (Tasks[TaskIndex].StopFlag != 0) {
    Stopping = true;
    return DownloadStopped;
  }
  if (WideFileExists(targetPath)) {
    WideDeleteFile(part);
    SetOutcome(StateDone);
    return DownloadDone;
  }
  const bool noResume = Trim(NoResume) == "1";
  CreateError = ERROR_FILE_NOT_FOUND;
  if (WideFileExists(part)) {
    if (noResume) {
      WideDeleteFile(part);
      CreateError = CreatePartialFile(part);
    } else if (!CanOpenForWriting(part)) {
      Sleep(DownloadTimings.reopenPause);
      if (!CanOpenForWriting(part)) {
        WideDeleteFile(part);
        CreateError = CreatePartialFile(part);
      }
    }
  } else {
    CreateError = CreatePartialFile(part);
  }
  if (!WideFileExists(part)) return DownloadCannotCreate;

  try {
    PartStream.reset(new TUniFileStream(part, fmOpenWrite | fmShareDenyWrite));
    StallTimer.reset(new TTimer(nullptr));
    StallTimer->SetInterval(1000);
    StallTimer->SetOnTimer(TNotifyEvent(this, &TDownload::StallTimerTick));
    StallTimer->SetEnabled(true);
    Transfer.flushSize = FlushSizeFor(CacheSizeMB);

    ResumeOffset = std::max<int64_t>(0, PartStream->Size());
    TotalSize = -1;
    Position = ResumeOffset;

    // A version is known only for the file and the address it was learned
    // from.
    if (ValidatorPart != part || ResumeOffset == 0) ForgetValidator();
    Transfer.request.held = ResumeOffset;
    Transfer.request.ranged = !noResume && !AskWholeNext;
    AskWholeNext = false;
    if (ValidatorAddress == address) Transfer.request.validator = Validator;
    if (Transfer.request.ranged && Transfer.request.held > 0) Transfer.ifRange = Transfer.request.validator.IfRange();
    Transfer.request.ifRange = !Transfer.ifRange.empty();

    BodyBuffer.reset(new TMemoryStream);
    GetClient = new THttpClient(nullptr);
    GetClient->SetResponseStream(BodyBuffer.get());
    if (Transfer.request.ranged) {
      GetClient->SetContentRangeBegin(IntToStr(ResumeOffset));
      GetClient->SetContentRangeEnd(ProbeSize > 0 ? IntToStr(ProbeSize - 1) : std::string());
    } else {
      GetClient->SetContentRangeBegin("");
      GetClient->SetContentRangeEnd("");
    }
    GetClient->OnBeforeHeaderSend = THttpBeforeHeaderSendEvent(this, &TDownload::SendingRequest);
    GetClient->OnHeaderEnd = TNotifyEvent(this, &TDownload::AnswerHeadEnded);
    GetClient->OnLocationChange = TNotifyEvent(this, &TDownload::Relocated);
    GetClient->OnDocBegin = TNotifyEvent(this, &TDownload::HttpHeaderEnd);
    GetClient->OnDocData = THttpDataEvent(this, &TDownload::HttpDocData);
    GetClient->OnDocEnd = TNotifyEvent(this, &TDownload::HttpNoOp);
    GetClient->SetNoCache(false);
    GetClient->SetFollowRelocation(true);
    GetClient->SetMultiThreaded(true);
    GetClient->SetAccept("*/*");
    GetClient->SetBodyReadSize(SpeedLimitedReadSize(THttpClient::kBodyBlockSize));
    // The stall rule watches this transfer; the client's own time limits
    // would end it sooner, with another status.
    GetClient->SetConnectTimeLimit(0);
    GetClient->SetHeadTimeLimit(0);
    GetClient->SetSilenceTimeLimit(0);
    ConfigureClient(*GetClient);
    GetClient->SetURL(address);

    try {
      AwaitAnswer(true);
      GetClient->Get();
    } catch (const EHttpException&) {
      if (Transfer.replan != TBodyAction::Refuse) return Replanned(Transfer.replan, Transfer.plan.reason);
      // The abort of a stalled transfer is no answer of the server's: the
      // status shown stays the watchdog's.
      if (Transfer.stalled) return EndTransfer();
      StatusCode = GetClient->StatusCode();
      if (StatusCode == 416) return RangeNotSatisfiable(part);
      if (!Stopping && !Transfer.failed) Synchronize([this] { SyncStatusCode(); });
      return EndTransfer();
    }
    if (Transfer.replan != TBodyAction::Refuse) return Replanned(Transfer.replan, Transfer.plan.reason);

    StatusCode = GetClient->StatusCode();
    // Whether the body came whole: to its promised length or last chunk, or,
    // when nothing was promised, to a clean close.
    const bool whole = !GetClient->BodyIncomplete() && GetClient->RequestDoneError() == 0;
    if (Transfer.bodyIsMedia && MayBeRefusedAsShort()) {
      Transfer.failed = true;
      ++ShortReplies;
    }
    StallTimer->SetEnabled(false);
    Transfer.stallTicks = 0;
    if (Transfer.failed || Transfer.awaitingBody) {
      // A refused reply (it may be an error page) leaves the partial file
      // as it was.
      if (!Transfer.committed) Transfer.bodyIsMedia = false;
      return EndTransfer();
    }
    if (Transfer.bodyIsMedia) {
      if (!Stopping) Synchronize([this] { SyncStatusCode(); });
      if (!Commit()) return EndTransfer();
      return CheckSizes(part, whole);
    }
    if (StatusCode == 416) return RangeNotSatisfiable(part);
    if (!Stopping) Synchronize([this] { SyncStatusCode(); });
    return EndTransfer();
  } catch (...) {
    FreeTransfer();
    throw;
  }
}

void TDownload::SendingRequest(TObject*, const std::string&, TStrings* headers)
{
  Transfer.requestSent = true;
  AwaitAnswer(false);
  if (!Transfer.ifRange.empty()) headers->Add("If-Range: " + Transfer.ifRange);
}

void TDownload::AnswerHeadEnded(TObject*)
{
  StopAwaitingAnswer();
  if (GetClient && GetClient->StatusCode() > 0) Transfer.answerStatus = GetClient->StatusCode();
}

void TDownload::Relocated(TObject*)
{
  Transfer.answerStatus = 0;
  AwaitAnswer(true);
}

void TDownload::AwaitAnswer(bool fresh)
{
  if (!Tasks.IsSlot(TaskIndex)) return;
  SharedAtomic<int64_t>& since = Tasks[TaskIndex].AnswerAwaitedSince;
  // 0 stands for no wait.
  if (fresh || since == 0) since = std::max<int64_t>(1, static_cast<int64_t>(GetTickCount64()));
}

void TDownload::StopAwaitingAnswer()
{
  if (Tasks.IsSlot(TaskIndex)) Tasks[TaskIndex].AnswerAwaitedSince = 0;
}

bool TDownload::TransferGotNoAnswer() const
{
  return Transfer.stalled && Transfer.answerStatus == 0;
}

std::string TDownload::FailureCause() const
{
  if (Transfer.answerStatus > 0) return "服务器返回" + IntToStr(Transfer.answerStatus);
  if (Transfer.requestSent) return "服务器没有响应";
  // Through a proxy the connection that could not be made was the proxy's.
  const TProxyPlan proxy = PlanProxyBlock(ProxySettingsInForce());
  if (proxy.route != TProxyRoute::Direct)
    return "无法通过代理服务器 " + ControlsAsBlanks(proxy.host + ":" + proxy.port) + " 连接";
  return "无法与目标建立连接";
}

int32_t TDownload::Replanned(TBodyAction action, TDropReason reason)
{
  if (StallTimer) StallTimer->SetEnabled(false);
  if (!Stopping) Synchronize([this] { SyncStatusCode(); });
  if (action == TBodyAction::StartOver) {
    if (!EmptyPartialFile(reason)) return EndTransfer();
  } else {
    AskWholeNext = true;
  }
  EndTransfer();
  return DownloadRepeat;
}

int32_t TDownload::CheckSizes(const std::wstring& part, bool whole)
{
  const int64_t bytes = Position;
  if (ProbeSize > 0 && std::llabs(ProbeSize - bytes) > 100) {
    EndTransfer();
    return DownloadRepeat;
  }
  int64_t total = TotalSize;
  if (ProbeSize > 0 && ProbeSize > total) total = ProbeSize;
  // Nothing told the length: a body that came whole is the resource.
  if (total < 0 && whole) total = bytes;
  TotalSize = total;
  if (!whole || total != bytes) {
    FlushBody();
    Synchronize([this] { SyncProgress(); });
    EndTransfer();
    return DownloadBroken;
  }
  return FinishTransfer(part);
}

int32_t TDownload::FinishTransfer(const std::wstring& part)
{
  FreeTransfer();
  if (Transfer.writeFailed || !NameFinishedFile(part)) return ClampedResumeOffset();
  ForgetValidator();
  TotalSize = Position.load();
  Synchronize([this] { SyncProgress(); });
  Synchronize([this] { SyncStatusCode(); });
  return DownloadDone;
}

int32_t TDownload::RangeNotSatisfiable(const std::wstring& part)
{
  const int64_t total = GetClient ? ReadContentRange(GetClient->ResponseHeaders()).total : -1;
  switch (PlanRangeRefused(Transfer.request.held, Transfer.request.ranged, total, ProbeSize)) {
    case TRangeRefusal::Finished:
      FreeTransfer();
      if (!NameFinishedFile(part)) break;
      ForgetValidator();
      Position = Transfer.request.held;
      TotalSize = Transfer.request.held;
      return DownloadDone;
    case TRangeRefusal::StartOver:
      return Replanned(TBodyAction::StartOver, TDropReason::TooLong);
    case TRangeRefusal::AskWithoutRange:
      return Replanned(TBodyAction::AskWithoutRange, TDropReason::None);
    case TRangeRefusal::Fail:
      break;
  }
  if (!Stopping) Synchronize([this] { SyncStatusCode(); });
  return EndTransfer();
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

bool TDownload::MayBeRefusedAsShort() const
{
  if (ShortReplies >= MaxShortReplies) return false;
  return (TotalSize >= 0 ? TotalSize.load() : Position.load()) < ShortReplySize;
}

bool TDownload::Commit()
{
  if (Transfer.committed) return !Transfer.writeFailed;
  Transfer.committed = true;
  if (Transfer.plan.keep < Transfer.request.held && !EmptyPartialFile(Transfer.plan.reason)) return false;
  // The version the file's bytes are of, for the If-Range of the next
  // transfer from this address.
  if (!Transfer.answerValidator.Empty()) {
    Validator = Transfer.answerValidator;
    ValidatorAddress = Transfer.address;
    ValidatorPart = TargetPath + L".bc";
  }
  return true;
}

bool TDownload::EmptyPartialFile(TDropReason reason)
{
  const int64_t dropped = Transfer.request.held;
  try {
    PartStream->SetSize(0);
  } catch (...) {
    Transfer.writeFailed = true;
    Transfer.failed = true;
    Transfer.bodyIsMedia = false;
    return false;
  }
  ForgetValidator();
  const std::string bytes = "删除已下载的" + IntToStr(dropped) + "字节,从头下载";
  switch (reason) {
    case TDropReason::Changed:
      Message("服务器上的文件已经改变," + bytes, 3);
      break;
    case TDropReason::TooLong:
      Message("已下载的部分比服务器上的文件还大," + bytes, 3);
      break;
    default:
      Message("服务器没有从断点续传," + bytes, 3);
      break;
  }
  return true;
}

void TDownload::ForgetValidator()
{
  Validator = TValidator();
  ValidatorAddress.clear();
  ValidatorPart.clear();
}

int64_t TDownload::TakeChunk(int64_t len)
{
  const int64_t drop = std::min(Transfer.skipBytes, len);
  Transfer.skipBytes -= drop;
  int64_t keep = len - drop;
  // Never past the end of the part the answer named.
  if (Transfer.plan.end >= 0) keep = std::min(keep, std::max<int64_t>(0, Transfer.plan.end - Position));
  if (keep == len) return len;
  char* memory = static_cast<char*>(BodyBuffer->Memory());
  const int64_t start = BodyBuffer->Size() - len;
  std::memmove(memory + start, memory + start + drop, static_cast<size_t>(keep));
  BodyBuffer->SetSize(start + keep);
  BodyBuffer->Seek(0, soEnd);
  return keep;
}

int64_t TDownload::ShownTotal() const
{
  int64_t total = std::max<int64_t>(TotalSize, ProbeSize);
  return total > 0 ? total : -1;
}

void TDownload::FlushBody()
{
  if (!BodyBuffer || !PartStream) return;
  int64_t size = BodyBuffer->Size();
  if (size > 0 && Transfer.bodyIsMedia && Transfer.committed && !Transfer.writeFailed) {
    int64_t end = PartStream->Seek(0, soEnd);
    try {
      const char* held = static_cast<const char*>(BodyBuffer->Memory());
      for (int64_t done = 0; done < size; done += WriteBlockSize)
        PartStream->WriteBuffer(held + done, std::min(size - done, WriteBlockSize));
    } catch (...) {
      // Nothing half written stays: the file ends where it ended, and this
      // transfer writes no more.
      Transfer.writeFailed = true;
      Transfer.bodyIsMedia = false;
      Transfer.failed = true;
      try {
        PartStream->SetSize(end);
      } catch (...) {
      }
    }
  }
  // The next chunks reuse the memory.
  BodyBuffer->Rewind();
}

void TDownload::FreeTransfer()
{
  StopAwaitingAnswer();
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
  if (PartStream) {
    try {
      ResumeOffset = PartStream->Size();
    } catch (...) {
    }
  }
  PartStream.reset();
  BodyBuffer.reset();
}

int32_t TDownload::EndTransfer()
{
  FreeTransfer();
  return ClampedResumeOffset();
}

int32_t TDownload::ClampedResumeOffset() const
{
  return static_cast<int32_t>(std::min<int64_t>(ResumeOffset, INT32_MAX));
}

void TDownload::HttpHeaderEnd(TObject*)
{
  Rmusic& task = Tasks[TaskIndex];
  try {
    Transfer.awaitingBody = false;
    StatusCode = GetClient->StatusCode();
    Transfer.answerStatus = StatusCode;
    // Where the body goes is decided here, from the head alone.
    TStringList& headers = GetClient->ResponseHeaders();
    TAnswerHead answer;
    answer.status = StatusCode;
    answer.contentLength = GetClient->ContentLength();
    answer.range = ReadContentRange(headers);
    answer.validator.etag = HeaderValue(headers, "etag");
    answer.validator.lastModified = HeaderValue(headers, "last-modified");
    Transfer.answerValidator = answer.validator;
    Transfer.plan = PlanBody(Transfer.request, answer);
    Transfer.bodyIsMedia = Transfer.plan.action == TBodyAction::Place;
    if (Transfer.bodyIsMedia) {
      Transfer.skipBytes = Transfer.plan.skip;
      Position = Transfer.plan.keep;
      TotalSize = Transfer.plan.total;
      task.TotalSize = ShownTotal();
    } else {
      // An error page's length is not the file's: the size shown stays.
      TotalSize = -1;
    }
    task.DoneSize = Position.load();
    task.LastDoneSize = Position.load();
    if (task.StopFlag != 0) Stopping = true;
    Synchronize([this] { SyncProgress(); });
    if (Transfer.plan.action == TBodyAction::StartOver || Transfer.plan.action == TBodyAction::AskWithoutRange) {
      // The body is of no use: what follows is decided once it is dropped.
      Transfer.replan = Transfer.plan.action;
      GetClient->Abort();
      return;
    }
    const std::string ext = UrlFileExt(Transfer.address);
    if (NamesAPage(ext)) {
      Transfer.failed = true;
      Transfer.bodyIsMedia = false;
      GetClient->Abort();
      Message("下载地址是网页(" + ext + "),不是视频文件", 3);
    }
  } catch (...) {
    // The transfer fails as any other does, and the worker goes on: a row
    // left "下载中" with no worker would hold its place for good.
    Transfer.failed = true;
    Transfer.bodyIsMedia = false;
    try {
      GetClient->Abort();
    } catch (...) {
    }
  }
}

void TDownload::HttpDocData(TObject*, const char*, int len)
{
  Rmusic& task = Tasks[TaskIndex];
  // The chunk is the buffer's tail. What is not the file's never stays in
  // the buffer, whatever comes next.
  int64_t taken = 0;
  if (Transfer.bodyIsMedia) {
    taken = TakeChunk(len);
  } else {
    BodyBuffer->Rewind();
  }
  if (task.StopFlag != 0) {
    Stopping = true;
    task.RestartBlocked = -1;
    if (StallTimer) StallTimer->SetEnabled(false);
    FlushBody();
    GetClient->Abort();
    return;
  }
  if (taken == 0) return;
  Transfer.stallTicks = 0;
  Position += taken;
  // Nothing touches the file while the reply may yet be refused as short.
  if (!Transfer.committed && !MayBeRefusedAsShort()) Commit();
  if (Transfer.committed && BodyBuffer->Size() > Transfer.flushSize) {
    try {
      FlushBody();
    } catch (...) {
    }
  }
  if (Transfer.writeFailed) {
    GetClient->Abort();
    return;
  }
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  int32_t pause = SpeedLimiterStep(len, std::chrono::duration_cast<std::chrono::microseconds>(now).count());
  if (pause > 0) Sleep(pause);
  // A limit set or lifted meanwhile takes effect from the next read.
  GetClient->SetBodyReadSize(SpeedLimitedReadSize(THttpClient::kBodyBlockSize));
  task.TotalSize = ShownTotal();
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
  if (Position == Transfer.stallMark) {
    ++Transfer.stallTicks;
  } else {
    Transfer.stallTicks = 0;
    Transfer.stallMark = Position;
  }
  if (Transfer.stallTicks > DownloadTimings.stallSeconds) {
    Transfer.stallTicks = 0;
    StatusCode = 405;
    Transfer.stalled = true;
    // Also when no answer came at all: the task then shows that its server
    // does not answer.
    if (!Stopping && !Transfer.failed) {
      Synchronize([this] { SyncStatusCode(); });
      if (StallTimer) StallTimer->SetEnabled(false);
    }
    GetClient->Abort();
  }
}

int64_t FlushSizeFor(int cacheSizeMB)
{
  // The cache box offers 0 to 5 MB; anything else read from elsewhere is
  // held to that.
  return static_cast<int64_t>(std::clamp(cacheSizeMB, 0, 5)) * 1000000 + 100000;
}
