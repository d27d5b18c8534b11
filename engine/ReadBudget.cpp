#include "engine/ReadBudget.h"

#include <limits>

#include "platform/SysUtils.h"

namespace {

constexpr size_t CopiesPerCharacter = 16;
constexpr size_t SpareCharacters = size_t(1) << 20;

}  // namespace

TReadBudget::TReadBudget(size_t textLength)
{
  const size_t most = (std::numeric_limits<size_t>::max() - SpareCharacters) / CopiesPerCharacter;
  left_ = (textLength < most ? textLength : most) * CopiesPerCharacter + SpareCharacters;
}

void TReadBudget::Spend(size_t characters)
{
  if (characters > left_) throw EOutOfResources(L"The text asks for more memory than its length allows");
  left_ -= characters;
}
