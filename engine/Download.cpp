#include "engine/Download.h"

#include <mmsystem.h>

#include <algorithm>
#include <mutex>

#include "engine/CodePage.h"
#include "engine/ServerSettings.h"
#include "engine/HttpText.h"
#include "engine/ServiceRoot.h"
#include "engine/TaskFileName.h"
#include "engine/Tasks.h"
#include "engine/TextRoutines.h"
#include "platform/LateBoundCalls.h"
#include "platform/SysUtils.h"
#include "platform/Timers.h"
#include "widgets/UniClasses.h"
#include "widgets/UniSysUtils.h"

TDownloadTimings DownloadTimings;
BOOL (*PlaySoundCall)(LPCSTR sound, HMODULE module, DWORD flags) = late::PlaySoundA;

namespace {

constexpr unsigned CP936 = 936;
// A partial file smaller than this is started again when the worker
// switches to another address.
constexpr int64_t KeepPartialFrom = 1000000;
// Immediate repeats in a row that bring no byte before the transfer counts
// as broken.
constexpr int MaxIdleRepeats = 5;
// Error answers in a row, with no progress, that end the forced download.
constexpr int MaxForcedRefusals = 3;
// Transfers in a row that got no word from an address's server before its
// further lines are passed over. A server busy once answers the next time;
// one that never answers costs this many waits, not one per line.
constexpr int MaxSilentTries = 2;
// The most of a task's name a log line shows: enough to tell tasks apart,
// and a name from outside cannot fill the line.
constexpr size_t MaxLoggedNameLength = 40;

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

// The longest extension a file name in an address's query is taken to have
// (".rmvb", ".flvx").
constexpr size_t MaxQueryExtLength = 5;

// The extension of a name (with its dot): from its last "." after any "/",
// "\" or ":"; empty when it has none.
std::string_view NameExt(std::string_view name)
{
  const size_t at = name.find_last_of(".\\:/");
  return at != std::string_view::npos && name[at] == '.' ? name.substr(at) : std::string_view();
}

// Whether a value of a query is a file's name with the extension ext: a
// name before the dot, and after it a few letters and digits, a letter
// among them (so that "1.5" is a number).
bool CarriesAFileName(std::string_view value, std::string_view ext)
{
  if (ext.size() < 2 || ext.size() > MaxQueryExtLength + 1 || ext.size() == value.size()) return false;
  const char before = value[value.size() - ext.size() - 1];
  if (before == '/' || before == '\\' || before == ':') return false;
  bool letter = false;
  for (char c : ext.substr(1)) {
    const bool isLetter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!isLetter && (c < '0' || c > '9')) return false;
    letter = letter || isLetter;
  }
  return letter;
}

// The name of the task a log line is about: its title, else its file
// name, with controls made blanks and cut to MaxLoggedNameLength.
std::wstring LoggedName(const Rmusic& task)
{
  const std::wstring title = task.Title.Get();
  std::wstring_view name = TrimmedView(title);
  const std::wstring fileName = name.empty() ? task.FileName.Get() : std::wstring();
  if (name.empty()) name = TrimmedView(fileName);
  if (name.size() <= MaxLoggedNameLength) return ControlsAsBlanks(name);
  return TrimRight(ControlsAsBlanks(CutToField(name, MaxLoggedNameLength))) + L"...";
}

// The line of a partial file that cannot be made: which file, and why.
std::wstring CannotCreateText(const std::wstring& path, const std::wstring& cause)
{
  return L"无法创建文件 " + path + L": " + cause;
}

// Text up to the first zero byte, trimmed.
std::string ZeroEnded(std::string_view bytes)
{
  return Trim(bytes.substr(0, std::min(bytes.find('\0'), bytes.size())));
}

}  // namespace

void SetDownloadHost(const TDownloadHost& host)
{
  std::lock_guard guard(hostLock);
  Host() = host;
}

bool NamesAPage(std::string_view ext)
{
  const std::string lower = LowerCase(ext);
  for (const char* page : {".html", ".htm", ".asp", ".php", ".jsp"})
    if (lower == page) return true;
  return false;
}

std::string UrlFileExt(std::string_view address)
{
  // The fragment is the reader's, never part of a file name; and the host
  // never names a file: the name is looked for in the path alone.
  address = address.substr(0, address.find('#'));
  const size_t scheme = address.find("://");
  size_t host = std::string_view::npos;
  if (scheme != std::string_view::npos && scheme < address.find_first_of("/?")) host = scheme + 3;
  if (address.starts_with("//")) host = 2;  // "//cdn.example.net/a.mp4": a host without a scheme
  if (host != std::string_view::npos) {
    const size_t path = address.find_first_of("/?", host);
    address = path == std::string_view::npos ? std::string_view() : address.substr(path);
  }
  // A dot in the query is no extension of the path, and a path whose last
  // part has no dot has none (not the host's domain).
  const size_t query = address.find('?');
  std::string ext = Trim(NameExt(address.substr(0, query)));
  // A dot alone names no type, and would end the file's name.
  if (ext == ".") ext.clear();
  if (query != std::string_view::npos && (ext.empty() || NamesAPage(ext))) {
    std::string_view rest = address.substr(query + 1);
    while (!rest.empty()) {
      const size_t amp = rest.find('&');
      std::string_view value = rest.substr(0, amp);
      rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
      // The value, or the whole of a part with no "=".
      const std::string name = Trim(value.substr(value.find('=') + 1));
      const std::string_view named = NameExt(name);
      if (CarriesAFileName(name, named)) ext = named;
    }
  }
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
  WorkerRun = task.WorkerRun;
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

void StartDownloadWorker(int slot)
{
  Rmusic& task = Tasks[slot];
  auto* worker =
      new TDownload(slot, task.UrlTries.Get(), task.SpareList.Get(), task.FileName.Get(),
                    WideToAnsiCP(task.CurrentUrl.Get(), CP936), task.WorkerMode, WideToAnsiCP(task.TagR.Get(), CP936),
                    WideToAnsiCP(task.NoResume.Get(), CP936));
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
    // failed task with its line in the log, not one that seems to run.
    try {
      Message("下载出现意外错误,任务失败", 1);
    } catch (...) {
    }
    try {
      SetOutcome(StateFailed);
    } catch (...) {
    }
  }
  if (Failed) RemoveEmptyPartialFiles();
  // The flags are cleared by the destructor, the worker's very last step:
  // a worker started for the task after that cannot have its flag cleared
  // by this one.
}

bool TDownload::StopAsked()
{
  const Rmusic& task = Tasks[TaskIndex];
  return task.StopFlag != 0 || Stopping || task.WorkerRun != WorkerRun;
}

void TDownload::SetOutcome(const wchar_t* outcome)
{
  SetWorkerOutcome(Tasks[TaskIndex], WorkerRun, outcome);
}

void TDownload::GiveUp(const std::string& text)
{
  GiveUp(AnsiToWideCP(text, CP936));
}

void TDownload::GiveUp(const std::wstring& text)
{
  Message(text, 3);
  // A worker that ends without the file leaves the task failed: a row that
  // stays "下载中" with no worker would hold its place among the tasks at
  // once for good.
  SetOutcome(StateFailed);
  Failed = true;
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

DWORD TDownload::CreatePartialFile(const std::wstring& part)
{
  HANDLE h = WideFileCreate(part);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(h);
  MadePartialFiles.insert(part);
  return 0;
}

void TDownload::RemoveEmptyPartialFiles()
{
  for (const std::wstring& part : MadePartialFiles) {
    // Held alone from the size check to the delete: nothing can write to it
    // in between.
    HANDLE h = CreateFileW(part.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) continue;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(h, &size) && size.QuadPart == 0) {
      FILE_DISPOSITION_INFO gone{TRUE};
      SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof(gone));
    }
    CloseHandle(h);
  }
  MadePartialFiles.clear();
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
  if (PassedOver(line)) return false;
  const bool switching = line != CurrentAddress;
  CurrentAddress = line;

  ProbeContentType();
  // What an answer of the address before asked of the next transfer holds
  // no more.
  AskWholeNext = false;

  Rmusic& task = Tasks[TaskIndex];
  const TServerSettings settings = ServerSettings();
  Ext = L".flv";
  if (ExtensionInList(settings.ServerTagE, ".flv")) {
    // The extension of the address now worked on (the last transfer's
    // address may be another one, and its partial file would be left).
    std::string ext = LowerCase(UrlFileExt(CurrentAddress));
    if (!ExtensionInList(settings.ServerTagE, Trim(ext))) GiveUp("不支持下载这种类型的文件(" + ext + ")");
    Ext = AnsiToWideCP(ext, CP936);
  }
  task.Ext = Ext;
  if (Ext.size() > MaxFileExtLength) {
    GiveUp("无法创建文件,可能地址已经过期,请点击重新解析按钮");
  }
  AimAt(Ext);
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
      // No HTTP transfer tells this one's end.
      Transfer = TTransfer();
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
    CountSilence(CurrentAddress);
    if (result == DownloadDone) {
      TypeAndName();
      Synchronize([this] { SyncCompleted(); });
      return true;
    }
    CheckStop();
    if (result == DownloadCannotCreate) {
      GiveUp(CannotCreateText(TargetPath + PartialFileSuffix,
                              SysErrorMessage(CreateError) + L" (" + std::to_wstring(CreateError) + L")"));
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
        // A body that broke off came with the server's answer (the tool's
        // road tells nothing of the kind).
        const std::string cause =
            Transfer.answerStatus > 0 ? "下载过程中出现错误(" + IntToStr(Transfer.answerStatus) + ")" : FailureCause();
        Message(cause + ",正在重新建立连接...", 3);
      }
    } else if (result >= 0) {
      CheckStop();
      if (TotalSize > 5000) {
        if (ResumeOffset > BestBytes) {
          BestBytes = ResumeOffset;
          BestAddress = CurrentAddress;
        }
        Message("下载过程中出现异常(" + IntToStr(BestBytes) + "),切换下一个地址", 3);
      } else {
        Message(FailureCause() + ",正在自动切换下一个地址", 3);
      }
    } else if (result == DownloadRefused) {
      // Told once, with its reason, by the road that refused it.
      RefusedAddresses.insert(CurrentAddress);
    } else {
      Message(FailureCause() + ",正在自动切换下一个地址", 3);
    }
    if (task.Source.Get() == L"优酷") RefreshKValue();
    CheckStop();
    if (nextAddress) return false;
  }
}

bool TDownload::PassedOver(const std::string& address) const
{
  const auto silent = SilentTries.find(address);
  return (silent != SilentTries.end() && silent->second >= MaxSilentTries) || RefusedAddresses.count(address) > 0;
}

void TDownload::CountSilence(const std::string& address)
{
  if (TransferGotNoAnswer())
    ++SilentTries[address];
  else if (Transfer.answerStatus > 0 || !Transfer.awaitingBody)
    SilentTries.erase(address);
}

void TDownload::ForcedDownload()
{
  Message("下载失败多次,将采用最佳下载地址进行强行下载...", 3);
  // Nothing was probed of this address: no other's size may bound it, nor
  // another's answer shape its first request.
  ProbeSize = 0;
  AskWholeNext = false;
  AimAt(AnsiToWideCP(LowerCase(UrlFileExt(BestAddress)), CP936));
  int tries = 1;
  int refusals = 0;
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
    const bool progress = result > BestBytes;
    if (progress) {
      BestBytes = result;
      tries = 1;
    } else {
      ++tries;
    }
    // A server that keeps answering with an error says the file is not to
    // be had there: asking again at once will not change its mind. One that
    // keeps silent costs the watchdog's wait on every try.
    const bool silent = TransferGotNoAnswer();
    refusals = progress || (Transfer.answerStatus < 400 && !silent) ? 0 : refusals + 1;
    if (refusals >= MaxForcedRefusals) {
      const std::string why = silent ? "服务器没有响应" : "服务器拒绝了请求(" + IntToStr(Transfer.answerStatus) + ")";
      Message("强行下载：" + std::string(" ") + why + ",退出,建议稍后再试", 1);
      return;
    }
  }
  Message("强行下载：" + std::string(" 尝试了99次仍然失败,退出,建议稍后再试"), 1);
}

void TDownload::AimAt(const std::wstring& ext)
{
  TargetPath = Folder + FileName + ext;
  // Told before anything is made: a device name would take the bytes and
  // be found as if the file were there already.
  for (const std::wstring& path : {TargetPath, TargetPath + PartialFileSuffix})
    if (const std::wstring fault = PathFault(path); !fault.empty()) GiveUp(CannotCreateText(path, fault));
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
  Message(AnsiToWideCP(text, CP936), kind);
}

void TDownload::Message(const std::wstring& text, int kind)
{
  MessageText = text;
  MessageKind = kind;
  if (kind == 1) Failed = true;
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
  // Lines of several downloads stand side by side: each names its task.
  if (host.AddLogLine) {
    const std::wstring name = LoggedName(Tasks[TaskIndex]);
    host.AddLogLine((name.empty() ? name : name + L": ") + MessageText, MessageKind);
  }
  if (MessageKind == 1) SetOutcome(StateFailed);
}

void TDownload::SyncProgress()
{
  Rmusic& task = Tasks[TaskIndex];
  // A size nothing told leaves the one shown.
  if (TotalSize >= 0) task.TotalSize = TotalSize.load();
  task.DoneSize = Position.load();
}

void TDownload::SyncCompleted()
{
  if (TotalSize == Position && TotalSize >= 0) SetOutcome(StateDone);
  TDownloadHost host = CurrentHost();
  if (host.SuccessSound && host.SuccessSound()) {
    std::string sound = InstallDir() + "\\success.wav";
    PlaySoundCall(sound.c_str(), nullptr, SND_FILENAME | SND_ASYNC);
  }
}
