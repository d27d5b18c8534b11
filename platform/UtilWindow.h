// Hidden utility windows: message-only windows made in the calling thread
// whose window procedure is a closure. Sockets, timers and clients use them
// to receive their notifications in the thread that owns them.
#pragma once

#include "platform/Win.h"

#include "platform/Messages.h"

// Makes a message-only window in the calling thread; every message goes to
// method. An exception from method never leaves the window procedure: it is
// reported as a background error and the message answers 0.
HWND AllocateHWnd(const TWndMethod& method);

// Destroys a window made by AllocateHWnd. From another thread than its own,
// the window stops calling its method at once and is destroyed by its own
// thread when that thread next handles messages.
void DeallocateHWnd(HWND window);
