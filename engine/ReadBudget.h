// What the records made from an outside text (a parse service reply; the
// task list file is bounded by its own bound, counted with the same sizes:
// ListedTaskBytes) may take in memory. A tag a block lacks takes the value
// the block before it gave, so every later record copies that value, and an
// unresolved task reserves 49 slots more: without a bound a small text could
// ask for any amount of memory. The budget counts what the records and
// slots take, not the characters of the text.
#pragma once

#include <cstddef>

class TReadBudget {
public:
  explicit TReadBudget(size_t limitBytes);

  // Counts bytes more; raises EOutOfResources once past the limit.
  void Spend(size_t bytes);

private:
  size_t left_;
};

// A record in its slot with its lists, before any value.
size_t RecordBytes();
// A value of so many characters (a narrow one may take two bytes a
// character in code page 936, as a wide one does).
size_t ValueBytes(size_t characters);
// One media address as its record holds it: ten attempts and the address
// list (narrow entries), Url and CurrentUrl (wide).
size_t AddressBytes(size_t characters);
