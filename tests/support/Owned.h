// Framework objects that tests own: they go with Free(), not delete.
#pragma once

#include <memory>

#include "platform/Objects.h"

namespace kestr::test {

struct FreeDeleter {
  void operator()(TObject* o) const
  {
    if (o) o->Free();
  }
};
template <typename T>
using Owned = std::unique_ptr<T, FreeDeleter>;

}  // namespace kestr::test
