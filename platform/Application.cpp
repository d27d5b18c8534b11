#include "platform/Application.h"

#include "platform/Guard.h"
#include "platform/SysUtils.h"
#include "platform/Threads.h"

TApplication* Application = new TApplication(nullptr);

TApplication::TApplication(TComponent* owner) : TComponent(owner) {}

bool TApplication::ProcessMessage(MSG& msg)
{
  if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (msg.message == WM_QUIT) {
    terminated_ = true;
    return true;
  }
  if (!IsPreProcessMessage(msg)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

void TApplication::ProcessMessages()
{
  MSG msg;
  while (ProcessMessage(msg)) {
  }
  CheckSynchronize();
}

void TApplication::HandleMessage()
{
  MSG msg;
  if (!ProcessMessage(msg)) Idle(msg);
}

void TApplication::Idle(const MSG&)
{
  bool done = CheckSynchronize();
  if (OnIdle) {
    try {
      OnIdle(this);
    } catch (...) {
      HandleException(this);
    }
  }
  if (!done && !terminated_) {
    if (IsMainThread()) {
      // Wakes for a message or for a call queued by Synchronize.
      HANDLE sync = SyncEvent();
      MsgWaitForMultipleObjectsEx(1, &sync, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    } else {
      WaitMessage();
    }
  }
}

void TApplication::Run()
{
  while (!terminated_) HandleMessage();
}

void TApplication::Terminate()
{
  PostQuitMessage(0);
}

void TApplication::HandleException(TObject* sender)
{
  std::exception_ptr error = std::current_exception();
  if (!error) return;
  try {
    if (OnException) {
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        OnException(sender, e);
        return;
      } catch (...) {
        Exception unknown(L"Unknown exception");
        OnException(sender, unknown);
        return;
      }
    }
    ReportBackgroundError(error);
  } catch (...) {
    ReportBackgroundError(std::current_exception());
  }
}
