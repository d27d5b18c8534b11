#include "engine/Tasks.h"

#include <new>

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

}  // namespace

int TTaskArray::Append(const Rmusic& record)
{
  std::lock_guard guard(growLock_);
  int slot = count_.load(std::memory_order_relaxed);
  if (SlotsFor(record) > MaxSlots - slot) throw EOutOfResources(L"Too many tasks");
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
  return slot;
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
}

void TTaskArray::Reset()
{
  std::lock_guard guard(growLock_);
  int count = count_.exchange(0);
  for (int i = 0; i < count; ++i) Slot(i)->~Rmusic();
  for (auto& chunk : chunks_) {
    Rmusic* memory = chunk.exchange(nullptr);
    if (memory) ::operator delete(memory);
  }
}
