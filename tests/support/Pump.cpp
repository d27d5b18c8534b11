/*
 * Runs the thread's messages in waits that end early when input arrives or the sync event is
 * signalled. PumpUntil re-checks its condition between waits of at most 50 ms.
 */
#include "tests/support/Pump.h"

#include "platform/Application.h"
#include "platform/Threads.h"

namespace kestr::test {

namespace {
void PumpOnce(DWORD waitMs)
{
  HANDLE sync = SyncEvent();
  // The wait ends when input arrives or the sync event is set, so queued Synchronize calls run
  // promptly instead of after the full wait.
  MsgWaitForMultipleObjectsEx(1, &sync, waitMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  Application->ProcessMessages();
}
}  // namespace

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs)
{
  DWORD start = GetTickCount();
  for (;;) {
    if (done()) return true;
    // Unsigned subtraction keeps elapsed correct even if GetTickCount wraps around.
    DWORD elapsed = GetTickCount() - start;
    // At the deadline, done is checked one last time rather than returning false outright.
    if (elapsed >= timeoutMs) return done();
    PumpOnce(timeoutMs - elapsed < 50 ? timeoutMs - elapsed : 50);
  }
}

void PumpFor(DWORD ms)
{
  DWORD start = GetTickCount();
  for (DWORD elapsed; (elapsed = GetTickCount() - start) < ms;) PumpOnce(ms - elapsed);
}

}  // namespace kestr::test
