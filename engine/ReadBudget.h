// What the records read from the task list file may hold. A tag a block
// lacks takes the value the block before it gave, so every later record
// copies that value: without a bound a small text could ask for any amount
// of memory.
#pragma once

#include <cstddef>

class TReadBudget {
public:
  // A text written by the program itself never needs more than a few times
  // its own length (an address is held about a dozen times by its record);
  // the budget leaves room for that and a little more.
  explicit TReadBudget(size_t textLength);

  // Counts characters more; raises EOutOfResources once past the bound.
  void Spend(size_t characters);

private:
  size_t left_;
};
