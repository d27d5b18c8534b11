/*
 * Registers common-control classes only when some requested flag has not already succeeded, using
 * a process-wide bitmask, and in debug builds refuses use of an object from any thread but its
 * maker.
 */
#include "platform/CommonControls.h"

#include <atomic>

#include "platform/SysUtils.h"

void EnsureCommonControlClasses(DWORD classes)
{
  static std::atomic<DWORD> registered{0};
  if ((registered.load() & classes) == classes) return;
  INITCOMMONCONTROLSEX init{sizeof(init), classes};
  if (InitCommonControlsEx(&init)) registered.fetch_or(classes);
}

void TOwnerThread::Check([[maybe_unused]] const wchar_t* what) const
{
#ifndef NDEBUG
  if (!IsCurrent()) throw EInvalidOperation(std::wstring(what) + L" used outside the thread that owns it");
#endif
}
