// TDownload: the thread that downloads one task. It walks the task's media
// addresses; for each it probes the resource with HEAD, downloads it with a
// resumable GET into the partial file (the target name + ".bc"), retries and
// switches addresses on failure, falls back to a forced download of the
// address that got furthest, and on success types the file by its first
// bytes, gives it its final name and reports completion. Addresses that
// begin with "rtmp" go to the external RTMP tool (RtmpDownload.cpp); one
// HTTP transfer is in DownloadTransfer.cpp.
//
// What the user sees of the task changes through synchronised calls to the
// main thread; the stop and busy flags and the progress counters of the task
// record are written directly.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ResumePlan.h"
#include "engine/SpeedLimiter.h"
#include "net/HttpClient.h"
#include "platform/Strings.h"
#include "platform/Threads.h"
#include "platform/Win.h"

class TTimer;
class TMemoryStream;
class TUniFileStream;

// Owns a framework object and frees it (BeforeDestruction, then delete).
template <typename T>
struct TFreeObject {
  void operator()(T* object) const
  {
    if (object) object->Free();
  }
};
template <typename T>
using TOwned = std::unique_ptr<T, TFreeObject<T>>;

// What the workers use of the main window; the main window sets it at
// start-up. Both run on the main thread.
struct TDownloadHost {
  // A line of the message log with the current time; image = the kind.
  std::function<void(const std::wstring& text, int image)> AddLogLine;
  // Whether the success sound is on.
  std::function<bool()> SuccessSound;
};
void SetDownloadHost(const TDownloadHost& host);

// Waits of the worker, in milliseconds (tests shorten them).
struct TDownloadTimings {
  int retryPause = 5000;   // before another try of a broken transfer
  int reopenPause = 3000;  // before opening a busy partial file again
  int toolEndPause = 1000;  // after the RTMP tool ended
  int toolSilenceMs = 120000;  // an RTMP tool that prints nothing this long is ended
  int stallSeconds = 60;   // seconds without data before a GET is given up
  // A request whose answer has not begun after this long shows on the task's
  // row: servers answer within a second or two, and the watchdog waits a
  // minute before it gives the request up.
  int noAnswerNoteMs = 10000;
};
extern TDownloadTimings DownloadTimings;

// The system call that plays the success sound (PlaySoundA); tests put
// their own in place to hear what was asked.
extern BOOL (*PlaySoundCall)(LPCSTR sound, HMODULE module, DWORD flags);

// Body bytes a worker holds in memory before it appends them to the partial
// file, for the cache size setting (MB): 100,000 over the setting, which
// counts from 0 to 5.
int64_t FlushSizeFor(int cacheSizeMB);

// The extension of an address (with its dot): that of the last part of its
// path, trimmed (never the host's, nor anything after a "#"); but a page's
// address (".php" and the like) or a path with no extension gives way to a
// file name carried in the query ("get.php?f=a.flv" is ".flv"). A number in
// the query ("?start=1.5") names no file. ".flv" when there is none.
std::string UrlFileExt(std::string_view address);
// Whether an extension (any case) is that of a web page rather than a file.
bool NamesAPage(std::string_view ext);
// The extension a finished file takes by its first 20 bytes: ".flv" for an
// FLV header, ".mp4" for the known "ftyp" brands, else ".webm".
std::wstring MediaExtByMagic(std::string_view head);

// Results of one transfer (DownloadOnce); zero or more: the transfer failed
// with that many bytes in the partial file.
enum : int32_t {
  DownloadDone = -100,
  DownloadBroken = -99,
  DownloadRepeat = -98,
  DownloadStopped = -101,
  // The address cannot be handed to the RTMP tool as it is: no line of it
  // is tried again, and the next address is.
  DownloadRefused = -102,
  DownloadCannotCreate = -911,
  DownloadRaised = 1308,
};

class TDownload : public TThread {
  KESTR_CLASS(TDownload, TThread)
public:
  // Made suspended and freed when it ends; sets the task's ThreadExists.
  // The address list is the task's own: lines the worker adds stay in it.
  TDownload(int taskIndex, std::shared_ptr<TStringList> addressList, std::shared_ptr<TStringList> spareList,
            const std::wstring& fileName, const std::string& currentAddress, int workerMode, const std::string& tagR,
            const std::string& noResume);
  // Clears the task's RestartBlocked and ThreadExists.
  ~TDownload() override;

  // One HTTP transfer of address into targetPath's partial file.
  int32_t DownloadOnce(const std::string& address, const std::wstring& targetPath);

protected:
  void Execute() override;

private:
  struct Stop {};  // ends the thread at once

  // --- The walk
  void Run();
  // Ends the thread when the task or the worker was told to stop.
  void CheckStop();
  // Sets the task's state to how this worker ended it, unless the task is
  // no longer this worker's (SetWorkerOutcome).
  void SetOutcome(const wchar_t* outcome);
  // Logs text and ends the thread with the task failed.
  [[noreturn]] void GiveUp(const std::string& text);
  [[noreturn]] void GiveUp(const std::wstring& text);
  // TargetPath := the task's folder, file name and ext; a path that cannot
  // be made fails the task at once, naming the file and the cause.
  void AimAt(const std::wstring& ext);
  // The task or the worker was told to stop, or the user took the task from
  // this worker (TakeFromWorker).
  bool StopAsked();
  // One address of the list; true when the file is done.
  bool TryAddress(const std::string& line);
  // Whether the address's further lines are passed over: its server stayed
  // silent too often in a row, or the RTMP tool cannot be given it.
  bool PassedOver(const std::string& address) const;
  // Counts the last transfer of the address: silent, answered (the count
  // starts again), or neither (no connection: the count stays).
  void CountSilence(const std::string& address);
  void ForcedDownload();
  // Puts a fresh key value from the service's key-value file into every
  // address of the list (addresses of one site carry a key that expires).
  void RefreshKValue();
  // Publishes the worker's copy of the address list to the task.
  void PublishAddresses();
  // Makes the partial file, empty, and notes it as this worker's own; the
  // system's error when it cannot, else 0.
  DWORD CreatePartialFile(const std::wstring& part);
  // Once the task failed: the partial files this worker made that never got
  // a byte go. One that holds bytes stays, as does any the worker found.
  void RemoveEmptyPartialFiles();

  // --- One transfer
  // Probes CurrentAddress with HEAD: ProbeSize is what it tells.
  void ProbeContentType();
  void ProbeHeaderEnd(TObject* sender, THttpRequest rqType, int error);
  void HttpHeaderEnd(TObject* sender);
  void HttpDocData(TObject* sender, const char* data, int len);
  void HttpNoOp(TObject* sender);
  void StallTimerTick(TObject* sender);
  // Appends what BodyBuffer holds to the partial file and empties it.
  void FlushBody();
  // Frees what the transfer holds; ResumeOffset becomes the partial file's
  // size.
  void FreeTransfer();
  // FreeTransfer, then the bytes in the partial file as a result.
  int32_t EndTransfer();
  int32_t ClampedResumeOffset() const;
  void ConfigureClient(THttpClient& client);
  // The request is about to go out (a connection was made); a resumed one
  // carries the version the partial file holds.
  void SendingRequest(TObject* sender, const std::string& method, TStrings* headers);
  // An answer's head has ended (its status is the server's), and a
  // relocation leaves the answers before it behind.
  void AnswerHeadEnded(TObject* sender);
  void Relocated(TObject* sender);
  // What the task's row shows of the request out now: AwaitAnswer as a
  // request starts (fresh: its wait counts from now; else a wait already
  // counting goes on), StopAwaitingAnswer once its answer's head came or no
  // request is out.
  void AwaitAnswer(bool fresh);
  void StopAwaitingAnswer();
  // The last transfer ran out of time without a word from the server.
  bool TransferGotNoAnswer() const;
  // What ended the last transfer, for the log: the server's status, its
  // silence, or no connection at all.
  std::string FailureCause() const;
  // whole: the body arrived as long as promised, or to a clean close.
  int32_t CheckSizes(const std::wstring& partName, bool whole);
  int32_t FinishTransfer(const std::wstring& partName);
  // A 416 answer: the partial file may already hold the whole resource.
  int32_t RangeNotSatisfiable(const std::wstring& partName);
  // An answer whose body was of no use: the partial file starts over (for
  // reason), or the next transfer asks without a range.
  int32_t Replanned(TBodyAction action, TDropReason reason);
  // Whether the reply may still be refused as too short (then nothing of it
  // may touch the partial file yet).
  bool MayBeRefusedAsShort() const;
  // Carries the plan out on the partial file (cuts it where the plan says);
  // bytes may be written from then on. False when the file cannot be cut.
  bool Commit();
  // Cuts the partial file to nothing and says why in the log.
  bool EmptyPartialFile(TDropReason reason);
  void ForgetValidator();
  // Drops the bytes of the chunk at the buffer's tail that are not to be
  // written; returns how many stay.
  int64_t TakeChunk(int64_t len);
  // The total the task shows: -1 while nothing tells it.
  int64_t ShownTotal() const;
  // Gives the finished partial file its name; false when it cannot.
  bool NameFinishedFile(const std::wstring& partName);
  // One transfer, an exception counted as DownloadRaised.
  int32_t GuardedDownloadOnce(const std::string& address);
  // Types and names a finished file.
  void TypeAndName();

  // --- The RTMP road (RtmpDownload.cpp)
  int32_t RtmpRoad();
  int32_t DownloadRtmp(const std::wstring& toolCommand, const std::wstring& targetPath);
  int RunToolCaptured(const std::wstring& command, int showMode, DWORD& processId, std::string& output);

  // --- Reports on the main thread
  void Message(const std::string& text, int kind);
  void Message(const std::wstring& text, int kind);
  void SyncStatusCode();
  void SyncMessage();
  void SyncProgress();
  void SyncCompleted();

  // What one transfer has asked and learnt. Made afresh at the start of
  // every transfer: nothing of one address or try reaches the next.
  struct TTransfer {
    // The address asked.
    std::string address;
    // The request was sent and no head has come back yet.
    bool awaitingBody = true;
    // The transfer is to be counted as failed.
    bool failed = false;
    // Whether the body now arriving belongs to the file (a 200 or 206 reply
    // that was not rejected): an error page never goes into a partial file.
    bool bodyIsMedia = false;
    // The plan is carried out on the partial file.
    bool committed = false;
    // Writing to the partial file failed.
    bool writeFailed = false;
    // The watchdog gave the transfer up: its status stays 405.
    bool stalled = false;
    // The request went out: a connection was made.
    bool requestSent = false;
    // The status of the answer's head; 0 while none came (since the last
    // relocation).
    int32_t answerStatus = 0;
    // Watchdog seconds without progress, and the position last seen.
    int32_t stallTicks = 0;
    int64_t stallMark = -10;
    // Body bytes held before they are written (by the cache size setting).
    int64_t flushSize = 100000;
    // Bytes at the start of the body that repeat what the partial file holds.
    int64_t skipBytes = 0;
    // What was asked, and where the body goes.
    TResumeRequest request;
    TBodyPlan plan;
    // StartOver or AskWithoutRange once the answer is dropped (Refuse: none).
    TBodyAction replan = TBodyAction::Refuse;
    TValidator answerValidator;
    std::string ifRange;
  };

  int32_t TaskIndex;
  // The task's WorkerRun when this worker started.
  uint32_t WorkerRun = 0;
  TOwned<TUniFileStream> PartStream;
  TOwned<TMemoryStream> BodyBuffer;
  std::wstring TargetPath;
  std::wstring Ext = L".flv";
  TOwned<TTimer> StallTimer;
  std::wstring FileName;
  // The task's folder, ending in "\".
  std::wstring Folder;
  // The length of the partial file once what arrived is written.
  std::atomic<int64_t> Position{0};
  TStringList AddressList;
  std::shared_ptr<TStringList> SpareList;
  std::string CurrentAddress;
  // UTF-16: the target path may hold characters of no code page.
  std::wstring ToolCommand;
  // The size of the resource as the current answer tells it; -1 while
  // nothing tells it.
  std::atomic<int64_t> TotalSize{0};
  // The length of the partial file before the transfer, and after it.
  int64_t ResumeOffset = 0;
  // Wide: a line may name a file whose name no code page holds.
  std::wstring MessageText;
  int32_t MessageKind = 3;
  std::string BestAddress;
  int64_t BestBytes = 0;
  int32_t StatusCode = 0;
  std::string NoResume;
  std::string UserAgent;
  std::atomic<bool> Stopping{false};
  int32_t ShortReplies = 0;
  // Why the partial file could not be made (the system's error).
  DWORD CreateError = 0;
  // The size the HEAD probe of the address now worked on gave; 0 when it
  // gave none. Set afresh for every address.
  int64_t ProbeSize = 0;
  THttpClient* GetClient = nullptr;
  bool ToolSucceeded = false;
  int32_t WorkerMode;
  std::string TagR;
  TTransfer Transfer;
  // The version of the resource the partial file holds, as the answers of
  // this worker's transfers told it, with the file and the address it is
  // known for.
  TValidator Validator;
  std::string ValidatorAddress;
  std::wstring ValidatorPart;
  // The next transfer asks for the whole resource (no Range), once.
  bool AskWholeNext = false;
  // Per address, the transfers in a row whose server let them run out of
  // time without a word. One may be a busy moment; after MaxSilentTries
  // asking again would most likely only wait as long once more.
  std::map<std::string, int> SilentTries;
  // Addresses the RTMP tool's command line cannot carry: every line of
  // them would be refused alike.
  std::set<std::string> RefusedAddresses;
  // The partial files this worker made.
  std::set<std::wstring> MadePartialFiles;
  // The worker ended the task failed.
  bool Failed = false;
};

// Makes the worker of the task in slot as the scheduler does, with the
// task's fields, and starts it.
void StartDownloadWorker(int slot);
