// The task record Rmusic and the program-wide task array Tasks.
//
// A task's identity is its slot number for the whole run: slots are never
// removed or moved, a task that goes away keeps its slot with Live = 0.
// Records are shared by the main thread, the parse thread and the download
// workers, so they live in stable storage (a slot never moves when the array
// grows), their numbers are atomics and their strings and lists are read
// and written whole under a lock of their own.
#pragma once

#include "platform/Win.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Strings.h"
#include "platform/SysUtils.h"

// ---------------------------------------------------------------------------
// Shared values

// A value read and written whole under its own lock; copies take a snapshot.
template <typename T>
class SharedValue {
public:
  SharedValue() = default;
  SharedValue(T value) : value_(std::move(value)) {}
  SharedValue(const SharedValue& other) : value_(other.Get()) {}
  SharedValue& operator=(const SharedValue& other)
  {
    if (this != &other) Set(other.Get());
    return *this;
  }
  SharedValue& operator=(T value)
  {
    Set(std::move(value));
    return *this;
  }

  T Get() const
  {
    AcquireSRWLockShared(&lock_);
    T copy = value_;
    ReleaseSRWLockShared(&lock_);
    return copy;
  }
  void Set(T value)
  {
    AcquireSRWLockExclusive(&lock_);
    std::swap(value_, value);
    ReleaseSRWLockExclusive(&lock_);
    // The old value is released outside the lock.
  }
  operator T() const { return Get(); }
  // Lets f change the value in place under the lock: what f reads and what
  // it writes are one step, with no write of another thread between.
  template <typename F>
  auto Update(F&& f)
  {
    struct Held {
      SRWLOCK* lock;
      ~Held() { ReleaseSRWLockExclusive(lock); }
    };
    AcquireSRWLockExclusive(&lock_);
    Held held{&lock_};
    return f(value_);
  }
  // What f gives of the value, read in place under the lock.
  template <typename F>
  auto Read(F&& f) const
  {
    struct Held {
      SRWLOCK* lock;
      ~Held() { ReleaseSRWLockShared(lock); }
    };
    AcquireSRWLockShared(&lock_);
    Held held{&lock_};
    return f(static_cast<const T&>(value_));
  }

private:
  mutable SRWLOCK lock_ = SRWLOCK_INIT;
  T value_{};
};

// A shared wide or narrow string.
template <typename S>
class SharedText : public SharedValue<S> {
public:
  using View = std::basic_string_view<typename S::value_type>;
  using SharedValue<S>::SharedValue;
  using SharedValue<S>::operator=;
  SharedText& operator=(const typename S::value_type* text)
  {
    this->Set(S(text));
    return *this;
  }
  bool empty() const { return size() == 0; }
  size_t size() const
  {
    return this->Read([](const S& s) { return s.size(); });
  }
  friend bool operator==(const SharedText& a, View b)
  {
    return a.Read([b](const S& s) { return s == b; });
  }
};

using SharedWide = SharedText<std::wstring>;
using SharedNarrow = SharedText<std::string>;

// An atomic number that can be copied with its record (each copy a load and
// a store: every value is written whole).
template <typename T>
class SharedAtomic : public std::atomic<T> {
public:
  SharedAtomic(T value = T()) : std::atomic<T>(value) {}
  SharedAtomic(const SharedAtomic& other) : std::atomic<T>(other.load()) {}
  SharedAtomic& operator=(const SharedAtomic& other)
  {
    this->store(other.load());
    return *this;
  }
  using std::atomic<T>::operator=;
};

// A narrow string list owned by the record; copies of a record share it.
using SharedList = SharedValue<std::shared_ptr<TStringList>>;

// ---------------------------------------------------------------------------
// The task record

// The most of a title from outside (a watch page, a parse reply) that is
// kept, in UTF-16 units: what rows and boxes show. The file name it gives
// is kept within what file systems take by TTaskFileNames
// (engine/TaskFileName.h).
inline constexpr size_t TitleLimit = 64;

struct Rmusic {
  SharedAtomic<int32_t> Index{0};  // own slot number in Tasks
  SharedWide FileName;             // base name of the file, no folder or extension
  SharedWide Title;                // display name (<N>)
  SharedWide Source;               // site name (<P>)
  SharedList UrlTries{NewList()};  // every address ten times: the worker's attempts
  SharedList SpareList{NewList()};
  SharedList UrlList{NewList()};  // every address once (<U>)
  SharedWide Url;                 // first address, or a sentinel, or "http://"
  SharedWide Id;                  // <X>
  SharedWide TagF;                // <F>
  SharedWide PageUrl;             // <DF>: the page the task came from
  SharedWide Ext;                 // extension of the file on disk
  SharedWide TagB;                // <B>
  SharedWide CurrentUrl;          // address being downloaded
  SharedWide State;               // record state text (<COM>)
  SharedWide TagBOM;              // <BOM>
  SharedAtomic<int64_t> TotalSize{-1};
  SharedAtomic<int64_t> DoneSize{-1};
  SharedAtomic<int64_t> LastDoneSize{0};
  SharedAtomic<int32_t> Live{0};  // -1 a real task, 0 a placeholder or a removed task
  SharedAtomic<int32_t> WorkFlag{0};
  SharedAtomic<int32_t> StopFlag{0};  // -1 asks the running worker to stop
  SharedWide HttpStatus;
  SharedAtomic<int32_t> WorkerMode{0};
  SharedNarrow TagI;     // <I>
  SharedWide TagR;       // <R>
  SharedWide Folder;     // <S>, ends in "\"
  SharedWide NoResume;   // <T>: "1" sends no byte range
  SharedWide UserAgent;  // <A>
  SharedList SpeedSamples{NewList()};
  SharedAtomic<int32_t> RestartBlocked{0};
  SharedAtomic<int32_t> ThreadExists{0};
  // Which run of the task its workers belong to: a restore from the trash
  // or a re-parse begins the next (TakeFromWorker), so that a worker started
  // before it knows the task is no longer its own.
  SharedAtomic<uint32_t> WorkerRun{0};
  SharedAtomic<int64_t> AnswerAwaitedSince{0};  // GetTickCount64 since a request awaits its answer; 0 none
  SharedNarrow TagC;                          // <C>
  SharedNarrow TagUE;                         // <UE>
  SharedNarrow TagUS;                         // <US>
  SharedNarrow TagSUF;                        // <SUF>
  SharedNarrow TagExplode;                    // <EXPLODE>
  SharedAtomic<int32_t> TagExplodeId{10000};  // <EXPLODEID>
  SharedAtomic<int32_t> RtmpStop{0};
  SharedAtomic<int32_t> IdInName{-1};      // <IDF>
  SharedAtomic<int32_t> SourceInName{-1};  // <ARF>

  static std::shared_ptr<TStringList> NewList() { return std::make_shared<TStringList>(); }
};

// ---------------------------------------------------------------------------
// Sentinel addresses and state texts

// The parse service's site root as built in. Requests may be pointed
// elsewhere; the sentinels stay these so that saved lists keep their meaning.
inline const std::wstring ServiceSiteRoot = L"http://service.dirizaz.com";
// A task whose media addresses the parse service is still to find.
inline const std::wstring UnresolvedUrl = ServiceSiteRoot + L"/nil";
// A slot reserved for the results of an unresolved task's parse.
inline const std::wstring PlaceholderUrl = ServiceSiteRoot + L"/null2";
// Slots an unresolved task reserves right before its own.
inline constexpr int PlaceholderSlots = 49;

// Row state texts (the "状态" column of every task list).
inline constexpr wchar_t RowWaiting[] = L"等待";
inline constexpr wchar_t RowParsing[] = L"解析中";
inline constexpr wchar_t RowDownloading[] = L"下载中";
inline constexpr wchar_t RowDownloaded[] = L"下载完毕";
inline constexpr wchar_t RowPaused[] = L"暂停";
inline constexpr wchar_t RowStopped[] = L"停止";
inline constexpr wchar_t RowFailed[] = L"失败";
inline constexpr wchar_t RowDeleted[] = L"删除";

// Record state texts (State): how threads and windows ask the progress tick
// to move rows.
inline constexpr wchar_t StateDone[] = L"完成";
inline constexpr wchar_t StateDownloaded[] = L"下载完毕";
inline constexpr wchar_t StateFailed[] = L"失败";
inline constexpr wchar_t StateDeleted[] = L"删除";
inline constexpr wchar_t StateRestored[] = L"恢复";
inline constexpr wchar_t StateWaiting[] = L"等待";
inline constexpr wchar_t StatePaused[] = L"暂停";
inline constexpr wchar_t StateStopped[] = L"停止";

// The user took the task from the worker that may still run for it and
// clears the stop that worker was asked for (a restore from the trash after
// a delete, a re-parse after its pause): that worker stops at its next test,
// and nothing it ends with is written over the task, whatever the progress
// tick did with the row meanwhile. The task waits for it to end, then a
// worker of its own starts.
void TakeFromWorker(Rmusic& task);

// Sets the state a download worker of the given run ended its task with
// (StateDone or StateFailed), unless the task is on its way to the trash
// (StateDeleted) or the user took it from that worker since (TakeFromWorker):
// what the user did wins, and a whole file stays on disk either way. The run
// and the state are read and the state written in one step, so a command of
// the main thread cannot fall between. Gives whether it was set.
bool SetWorkerOutcome(Rmusic& task, uint32_t run, const wchar_t* outcome);

// TagBOM of a task added from a DirIzaz page, whose TagB keeps the page.
inline constexpr wchar_t DirizazTaskMark[] = L"未处理";

// The ten columns of a task row; the last ("ID" again) is hidden and holds
// the slot number in decimal.
inline constexpr const wchar_t* TaskRowColumns[10] = {L"ID",     L"名称",     L"来源",     L"大小", L"已完成",
                                                      L"百分比", L"下载速度", L"下载地址", L"状态", L"ID"};
inline constexpr int TaskRowSlotColumn = 9;
// Images of task rows.
enum TaskRowImage { RowImageWaiting = 0, RowImageDownloaded = 1, RowImageFailed = 2, RowImageDownloading = 3 };

// The slot named by a row's hidden column, or -1 when the text names no
// slot of Tasks.
int SlotFromRowText(std::wstring_view text);

// ---------------------------------------------------------------------------
// The task array

// The bound on the task list: the most memory its tasks may take once a
// start has loaded them (each task's slot, values and addresses, and the
// slots an unresolved task reserves: ListedTaskBytes). Every road that adds
// tasks keeps within it, so whatever a run holds and saves, the next start
// loads whole; a start loads no more than it. An eighth of the program's
// address space: some 6,700 unresolved tasks, or 100,000 of one address.
inline constexpr size_t TaskListMemoryLimit = size_t(256) << 20;

// A task refused because the list has no room for it.
KESTR_EXCEPTION(ETaskListFull, EOutOfResources);

class TTaskArray {
public:
  TTaskArray() = default;
  ~TTaskArray();
  TTaskArray(const TTaskArray&) = delete;
  TTaskArray& operator=(const TTaskArray&) = delete;

  // TaskCount: the slots in use.
  int Count() const { return count_.load(std::memory_order_acquire); }
  bool IsSlot(int index) const { return index >= 0 && index < Count(); }
  // EListError for a slot that is not in use.
  Rmusic& operator[](int index);
  const Rmusic& operator[](int index) const;

  // The most slots the array can hold: a list at its bound takes far fewer,
  // the rest is room for the slots a run's removed tasks keep.
  static constexpr int MaxSlots = 8192 << 7;

  // Places a new task at the end: an unresolved one (Url = UnresolvedUrl)
  // after 49 placeholder slots reserved for its parse results (Url =
  // PlaceholderUrl, Id = the slot number, Live = 0, nothing else), any other
  // in one slot. Sets Index of every slot it fills; returns the task's slot.
  // ETaskListFull, before anything is reserved, when a live task would take
  // the list past TaskListMemoryLimit, or the slots past MaxSlots.
  int Append(const Rmusic& record);

  // Makes tasks of the list in slots that are there already (a parse's
  // results in the slots reserved before their task): runs `place` when the
  // list with `bytes` more stays within TaskListMemoryLimit; ETaskListFull,
  // and `place` not run, otherwise. One add at a time.
  void Grow(size_t bytes, const std::function<void()>& place);

  // What the tasks of the list (the live ones) take once loaded,
  // counted high: added up as tasks come, and counted afresh from the slots
  // when an add would pass the bound, so that the tasks gone since free
  // their room.
  size_t ListedBytes() const { return listed_.load(std::memory_order_acquire); }

  // Replaces every slot by the tasks build appends to a fresh array. All or
  // nothing: when build raises (memory runs out, a bound of its own), the
  // array stays as it was. Only at start-up: no other thread may hold a
  // record.
  void Replace(const std::function<void(TTaskArray& fresh)>& build);

  // Drops every slot. Only at start-up (or in tests): no other thread may
  // hold a record.
  void Reset();

private:
  static constexpr int ChunkBits = 7;
  static constexpr int ChunkSize = 1 << ChunkBits;
  static constexpr int MaxChunks = MaxSlots >> ChunkBits;

  Rmusic* Slot(int index) const;
  void Construct(int index, const Rmusic& record);
  // ETaskListFull unless `bytes` more fit the bound; under growLock_.
  void Admit(size_t bytes);

  std::atomic<Rmusic*> chunks_[MaxChunks] = {};
  std::atomic<int> count_{0};
  std::atomic<size_t> listed_{0};
  std::mutex growLock_;
};

// What a task takes in memory once a start has loaded it from the list
// file: its slot and lists, every text the file keeps (the name parts twice,
// for the file name; the state as long as the longest state text, which it
// may become), each address with its ten attempts, and for an unresolved
// task the 49 slots it reserves. Never less for a task of a run than for the
// same task loaded back.
size_t ListedTaskBytes(const Rmusic& task);

// Every task the program knows.
extern TTaskArray Tasks;
inline int TaskCount()
{
  return Tasks.Count();
}
