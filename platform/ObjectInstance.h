// Window procedures bound to an object: MakeObjectInstance returns a real
// WNDPROC (a small machine-code stub) that calls a closure. Controls use
// one each for their windows; code that subclasses a window it does not own
// (skinners, the tray icon) uses them to install its own handler.
#pragma once

#include "platform/Win.h"

#include "platform/Messages.h"

// The stub lives until FreeObjectInstance. An exception from method never
// leaves the window procedure: it is reported as a background error and
// the message answers what method left in Result (0 by default).
WNDPROC MakeObjectInstance(const TWndMethod& method);
void FreeObjectInstance(WNDPROC instance);
