// TThread: a worker thread object, and the queue of calls that worker
// threads hand to the main thread (Synchronize).
#pragma once

#include "platform/Win.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>

#include "platform/Events.h"
#include "platform/Objects.h"

using TThreadMethod = Closure<void()>;

// The thread that started the program (the one that runs the message loop).
DWORD MainThreadID();
bool IsMainThread();

// Runs the calls queued by Synchronize. Does nothing outside the main
// thread. Waits up to timeoutMs for a first call when none is queued.
// Returns whether it ran any. Every message loop of the main thread calls
// it (TApplication, and the hidden window that wakes the main thread).
bool CheckSynchronize(DWORD timeoutMs = 0);

// Set whenever calls are waiting for the main thread; waits of the main
// thread that must not block those calls include it in their handles.
HANDLE SyncEvent();

class TThread : public TObject {
  KESTR_CLASS(TThread, TObject)
public:
  // The thread is made suspended: Start (or Resume) runs Execute.
  TThread();
  ~TThread() override;
  // Terminates and waits for a thread still running, while the derived
  // object is whole.
  void BeforeDestruction() override;

  void Start();
  // Starts a thread that was never started; nothing for a running one.
  void Resume() { Start(); }
  // Asks Execute to stop (it polls Terminated).
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }
  // Waits for the end of the thread and returns ReturnValue. On the main
  // thread the wait still serves Synchronize and sent messages, so a thread
  // that synchronises while being waited for cannot deadlock.
  uint32_t WaitFor();

  bool FreeOnTerminate() const { return freeOnTerminate_; }
  void SetFreeOnTerminate(bool value) { freeOnTerminate_ = value; }
  int ReturnValue() const { return returnValue_; }
  bool Started() const { return started_; }
  bool Finished() const { return finished_; }
  HANDLE Handle() const { return handle_; }
  DWORD ThreadID() const { return threadId_; }
  // The exception that ended Execute, if one did.
  std::exception_ptr FatalException() const { return fatalException_; }

  // Runs method on the main thread and waits for it; directly when called
  // on the main thread. An exception of method is raised again in the
  // calling thread (it never reaches the main thread's loop).
  static void Synchronize(TThread* thread, const std::function<void()>& method);

  // Fired on the main thread (synchronised) after Execute has returned.
  TNotifyEvent OnTerminate;

protected:
  virtual void Execute() = 0;
  // Fires OnTerminate through Synchronize.
  virtual void DoTerminate();
  void Synchronize(const std::function<void()>& method) { Synchronize(this, method); }
  void SetReturnValue(int value) { returnValue_ = value; }

private:
  static unsigned __stdcall ThreadProc(void* self);
  void WaitForEnd();

  HANDLE handle_ = nullptr;
  DWORD threadId_ = 0;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> started_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> freeOnTerminate_{false};
  std::atomic<int> returnValue_{0};
  std::exception_ptr fatalException_;
};
