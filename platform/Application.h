// The application object: the main thread's message loop. Kept small here;
// the forms layer adds its hidden window, hints and modal bookkeeping by
// overriding the hooks below.
#pragma once

#include "platform/Win.h"

#include <atomic>
#include <exception>

#include "platform/Events.h"
#include "platform/Objects.h"

using TExceptionEvent = Closure<void(TObject* sender, const std::exception& e)>;

class TApplication : public TComponent {
  KESTR_CLASS(TApplication, TComponent)
public:
  explicit TApplication(TComponent* owner);

  // Handles every message waiting in the calling thread's queue, then (on
  // the main thread) the calls queued by Synchronize. WM_QUIT sets
  // Terminated instead of being dispatched.
  virtual void ProcessMessages();
  // Handles one message, or waits for one when none is waiting.
  virtual void HandleMessage();
  // The message loop: HandleMessage until Terminated.
  virtual void Run();
  // Ends Run (posts WM_QUIT to the calling thread).
  virtual void Terminate();
  bool Terminated() const { return terminated_; }

  // Called with an exception caught at a boundary (inside a catch block):
  // OnException when assigned, else the background-error handler. Never
  // raises.
  virtual void HandleException(TObject* sender);

  TExceptionEvent OnException;
  // Fired when the loop has nothing to do, before it waits.
  TNotifyEvent OnIdle;

protected:
  // Takes one message from the queue and handles it; false when none was
  // waiting.
  virtual bool ProcessMessage(MSG& msg);
  // A chance to handle a message before it is translated and dispatched
  // (dialog keys, hints, OnMessage); true when it was handled.
  virtual bool IsPreProcessMessage(MSG&) { return false; }
  // Nothing to do: run synchronised calls, OnIdle, and wait for a message.
  virtual void Idle(const MSG& msg);

  std::atomic<bool> terminated_{false};
};

// The program's application object, made at start-up on the main thread.
extern TApplication* Application;
