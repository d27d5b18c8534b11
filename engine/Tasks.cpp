#include "engine/Tasks.h"

#include <algorithm>
#include <new>

#include "engine/ReadBudget.h"
#include "platform/SysUtils.h"

TTaskArray Tasks;

int SlotFromRowText(std::wstring_view text)
{
  std::wstring digits = Trim(text);
  if (digits.empty() || digits.size() > 9) return -1;
  int slot = 0;
  for (wchar_t c : digits) {
    if (c < L'0' || c > L'9') return -1;
    slot = slot * 10 + (c - L'0');
  }
  return Tasks.IsSlot(slot) ? slot : -1;
}

void TakeFromWorker(Rmusic& task)
{
  // An outcome set just before this is overwritten by the command's own
  // state, which follows.
  task.WorkerRun.fetch_add(1);
}

bool SetWorkerOutcome(Rmusic& task, uint32_t run, const wchar_t* outcome)
{
  return task.State.Update([&task, run, outcome](std::wstring& state) {
    // A restored task ("恢复") was taken from the workers before it.
    if (task.WorkerRun != run || state == StateDeleted) return false;
    state = outcome;
    return true;
  });
}

TTaskArray::~TTaskArray()
{
  Reset();
}

Rmusic* TTaskArray::Slot(int index) const
{
  Rmusic* chunk = chunks_[index >> ChunkBits].load(std::memory_order_acquire);
  return chunk + (index & (ChunkSize - 1));
}

Rmusic& TTaskArray::operator[](int index)
{
  if (!IsSlot(index)) throw EListError(Format(L"List index out of bounds (%d)", index));
  return *Slot(index);
}

const Rmusic& TTaskArray::operator[](int index) const
{
  if (!IsSlot(index)) throw EListError(Format(L"List index out of bounds (%d)", index));
  return *Slot(index);
}

void TTaskArray::Construct(int index, const Rmusic& record)
{
  int chunk = index >> ChunkBits;
  if (chunk >= MaxChunks) throw EOutOfResources(L"Too many tasks");
  if (!chunks_[chunk].load(std::memory_order_relaxed)) {
    void* memory = ::operator new(sizeof(Rmusic) * ChunkSize);
    chunks_[chunk].store(static_cast<Rmusic*>(memory), std::memory_order_release);
  }
  new (Slot(index)) Rmusic(record);
}

namespace {

int SlotsFor(const Rmusic& record)
{
  return record.Url == UnresolvedUrl ? PlaceholderSlots + 1 : 1;
}

// A task of the list. Those without an address are not saved, but a list
// loaded from a file made elsewhere may hold them: they count too.
bool Listed(const Rmusic& record)
{
  return record.Live != 0;
}

bool Fits(size_t listed, size_t bytes)
{
  return listed <= TaskListMemoryLimit && bytes <= TaskListMemoryLimit - listed;
}

// The longest state text a run gives a task.
constexpr size_t StateTextRoom = std::max({std::size(StateDone), std::size(StateDownloaded), std::size(StateFailed),
                                           std::size(StateDeleted), std::size(StateRestored), std::size(StateWaiting),
                                           std::size(StatePaused), std::size(StateStopped)}) -
                                 1;

}  // namespace

size_t ListedTaskBytes(const Rmusic& task)
{
  // The file name joins the name parts with two characters.
  size_t characters = 2 * (task.Title.size() + task.Source.size() + task.Id.size()) + 2;
  for (const SharedWide* text : {&task.TagF, &task.UserAgent, &task.Folder, &task.TagR, &task.NoResume, &task.TagB,
                                 &task.PageUrl, &task.TagBOM})
    characters += text->size();
  for (const SharedNarrow* text : {&task.TagI, &task.TagC, &task.TagUS, &task.TagUE, &task.TagSUF, &task.TagExplode})
    characters += text->size();
  characters += std::max(task.State.size(), StateTextRoom);
  size_t bytes = RecordBytes() + ValueBytes(characters);

  // The file keeps one address, Url; a task of a run may hold more, one
  // loaded from a file made elsewhere as many as the file gave. The first
  // counts as long as Url when that is longer (a fresh address of a
  // re-parse).
  const std::shared_ptr<TStringList> addresses = task.UrlList.Get();
  const int count = addresses ? addresses->Count() : 0;
  const size_t url = task.Url.size();
  bytes += AddressBytes(count > 0 ? std::max(url, addresses->Get(0).size()) : url);
  for (int i = 1; i < count; ++i) bytes += AddressBytes(addresses->Get(i).size());
  if (task.Url == UnresolvedUrl) bytes += PlaceholderSlots * sizeof(Rmusic);
  return bytes;
}

void TTaskArray::Admit(size_t bytes)
{
  size_t listed = listed_.load(std::memory_order_relaxed);
  if (!Fits(listed, bytes)) {
    // Tasks removed since free their room.
    listed = 0;
    const int count = Count();
    for (int i = 0; i < count; ++i)
      if (Listed(*Slot(i))) listed += ListedTaskBytes(*Slot(i));
    listed_.store(listed, std::memory_order_release);
  }
  if (!Fits(listed, bytes)) throw ETaskListFull(L"The task list is full");
}

int TTaskArray::Append(const Rmusic& record)
{
  std::lock_guard guard(growLock_);
  int slot = count_.load(std::memory_order_relaxed);
  if (SlotsFor(record) > MaxSlots - slot) throw ETaskListFull(L"Too many tasks");
  const size_t bytes = Listed(record) ? ListedTaskBytes(record) : 0;
  Admit(bytes);
  int filled = 0;
  try {
    if (record.Url == UnresolvedUrl) {
      // A placeholder holds nothing of the task: its slot only waits for a
      // parse result. The copies share the one placeholder's empty lists.
      Rmusic placeholder;
      placeholder.Url = PlaceholderUrl;
      placeholder.Live = 0;
      for (; filled < PlaceholderSlots; ++filled) {
        Construct(slot, placeholder);
        Slot(slot)->Id = std::to_wstring(slot);
        Slot(slot)->Index = slot;
        ++slot;
      }
    }
    Construct(slot, record);
    Slot(slot)->Index = slot;
    ++filled;
  } catch (...) {
    // Nothing half made stays behind the count.
    for (int i = 0; i < filled; ++i) Slot(slot - filled + i)->~Rmusic();
    throw;
  }
  // Readers see the new slots only once they are whole.
  count_.store(slot + 1, std::memory_order_release);
  listed_.fetch_add(bytes, std::memory_order_acq_rel);
  return slot;
}

void TTaskArray::Grow(size_t bytes, const std::function<void()>& place)
{
  std::lock_guard guard(growLock_);
  Admit(bytes);
  // Counted first: a place that fails half way leaves the count above what
  // is there, never below.
  listed_.fetch_add(bytes, std::memory_order_acq_rel);
  place();
}

void TTaskArray::Replace(const std::function<void(TTaskArray& fresh)>& build)
{
  // Built aside, then swapped in whole; the old slots go with the staging array.
  auto staged = std::make_unique<TTaskArray>();
  build(*staged);
  std::scoped_lock guard(growLock_, staged->growLock_);
  for (int i = 0; i < MaxChunks; ++i) {
    Rmusic* mine = chunks_[i].load(std::memory_order_relaxed);
    chunks_[i].store(staged->chunks_[i].load(std::memory_order_relaxed), std::memory_order_release);
    staged->chunks_[i].store(mine, std::memory_order_relaxed);
  }
  const int old = count_.load(std::memory_order_relaxed);
  count_.store(staged->count_.load(std::memory_order_relaxed), std::memory_order_release);
  staged->count_.store(old, std::memory_order_relaxed);
  listed_.store(staged->listed_.exchange(listed_.load()), std::memory_order_release);
}

void TTaskArray::Reset()
{
  std::lock_guard guard(growLock_);
  int count = count_.exchange(0);
  listed_ = 0;
  for (int i = 0; i < count; ++i) Slot(i)->~Rmusic();
  for (auto& chunk : chunks_) {
    Rmusic* memory = chunk.exchange(nullptr);
    if (memory) ::operator delete(memory);
  }
}
