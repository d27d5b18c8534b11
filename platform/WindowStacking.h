// Keeps the order of the windows on the X display in step with their
// z-order.
//
// Under Wine with unmanaged X windows (the prefix's Managed=N, with or
// without a window manager) nothing but Wine orders the windows on the
// display, and activating a window, or moving the keyboard focus within it,
// raises it above all others there, stay-on-top windows included, while the
// z-order keeps those above it: a click on the main window would hide a
// stay-on-top dialog that Windows shows in front. After each activation and
// each move of the focus the stay-on-top windows the z-order has above the
// active one are raised again on the display, lowest first.
#pragma once

#include "platform/Win.h"

// Watches the calling thread's activations and focus moves; each posts
// StackingMessage() to `notifyWindow`, whose handler calls
// RestackAboveActiveWindow. One keeper per process, on the main thread.
void StartStackingKeeper(HWND notifyWindow);
void StopStackingKeeper();
UINT StackingMessage();

// Raises again, lowest first, the visible stay-on-top windows of the
// calling thread that the z-order has above its active window. The z-order
// itself ends as it was.
void RestackAboveActiveWindow();
