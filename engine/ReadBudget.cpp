#include "engine/ReadBudget.h"

#include <limits>
#include <string>

#include "engine/Tasks.h"
#include "platform/SysUtils.h"

namespace {

constexpr size_t Most = std::numeric_limits<size_t>::max() / 32;

// An entry of a narrow string list: the string and its object.
constexpr size_t ListEntryBytes = sizeof(std::string) + sizeof(void*);
// The lists a record owns (attempts, spare, addresses, speed samples), each
// made with its shared control block (a table pointer and two counts).
constexpr size_t RecordLists = 4;
constexpr size_t ListBytes = sizeof(TStringList) + 3 * sizeof(void*);

size_t Capped(size_t characters)
{
  return characters < Most ? characters : Most;
}

}  // namespace

TReadBudget::TReadBudget(size_t limitBytes) : left_(limitBytes) {}

void TReadBudget::Spend(size_t bytes)
{
  if (bytes > left_) throw EOutOfResources(L"The text asks for more memory than its records may take");
  left_ -= bytes;
}

size_t RecordBytes()
{
  return sizeof(Rmusic) + RecordLists * ListBytes;
}

size_t ValueBytes(size_t characters)
{
  return 2 * Capped(characters);
}

size_t AddressBytes(size_t characters)
{
  return 11 * (ListEntryBytes + ValueBytes(characters)) + 2 * ValueBytes(characters);
}
