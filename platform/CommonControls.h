// What the wrappers of the system's common controls (list view, tab
// control, status bar, progress bar) share: registering the system classes
// they wrap, and the rule that such a control is used only by the thread
// that made it.
#pragma once

#include "platform/Win.h"

#include <commctrl.h>

// Registers the common-control window classes named by classes (ICC_*
// flags), once per process for each set.
void EnsureCommonControlClasses(DWORD classes);

// The thread that made an object. The controls take no locks: another
// thread that used them would race with the GUI thread, so such a call is
// refused (threads change controls through Synchronize).
class TOwnerThread {
public:
  TOwnerThread() : id_(GetCurrentThreadId()) {}
  DWORD Id() const { return id_; }
  bool IsCurrent() const { return GetCurrentThreadId() == id_; }
  // EInvalidOperation "<what> used outside the thread that owns it" on any
  // other thread; a no-op in builds with NDEBUG.
  void Check(const wchar_t* what) const;

private:
  DWORD id_;
};
