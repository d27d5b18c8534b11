// A window message as the framework's handlers see it, and the closure type
// of a handler that receives one (a window procedure bound to an object).
#pragma once

#include "platform/Win.h"

#include "platform/Events.h"

struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};

// Handles one message; sets Result, and calls DefWindowProc itself for
// messages it does not handle.
using TWndMethod = Closure<void(TMessage&)>;
