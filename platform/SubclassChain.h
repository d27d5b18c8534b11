// Handlers put in front of a control's WindowProc or a window's procedure
// that can be taken out again in any order.
//
// Several parties subclass the same windows (control skinners, the form
// skinner, the tray icon on the main form). Each saves the handler it found
// and calls it on. Taking one out by simply putting its saved handler back
// is only right while nobody has come after it: otherwise the later party
// is cut off, or later restores a handler that no longer exists. A hook
// therefore restores only while it is still the first handler; when
// another came after it, it stays in the chain and passes every message on
// unchanged until the control (or window) goes.
//
// A hook may be removed from inside its own handler (a click that frees the
// form); it is then freed once its outermost call has returned.
#pragma once

#include "platform/Win.h"

#include "platform/Controls.h"
#include "platform/Messages.h"

// In front of a framework control's WindowProc.
class TControlProcHook {
public:
  // Puts handler in front of control->WindowProc.
  static TControlProcHook* Install(TControl* control, const TWndMethod& handler);

  TControl* Control() const { return control_; }
  // The handler that was in place when the hook was installed.
  const TWndMethod& Previous() const { return previous_; }
  void CallPrevious(TMessage& msg) const { previous_(msg); }

  // Takes the handler out: the previous one goes back when this hook is
  // still the control's WindowProc; otherwise the hook only passes messages
  // on from now on and is freed with the control. A control being destroyed
  // is not touched. The hook must not be used afterwards.
  void Remove();

  // Hooks alive now (for tests: nothing is left behind).
  static int LiveCount();

private:
  friend class TProcHookKeeper;
  TControlProcHook(TControl* control, const TWndMethod& handler);
  ~TControlProcHook();
  void Proc(TMessage& msg);
  TWndMethod Self() { return TWndMethod(this, &TControlProcHook::Proc); }
  // The keeper that held a passing hook is going with its control.
  void Orphan();
  void FreeWhenIdle();

  TControl* control_;
  TWndMethod handler_;
  TWndMethod previous_;
  int depth_ = 0;
  bool freeing_ = false;
};

// In front of a window's procedure (GWLP_WNDPROC), through an object
// instance. A Unicode window is subclassed and called with the W functions,
// any other with the A functions, so that it keeps its character set.
class TWindowProcHook {
public:
  static TWindowProcHook* Install(HWND window, const TWndMethod& handler);

  HWND Window() const { return window_; }
  bool Unicode() const { return unicode_; }
  WNDPROC Previous() const { return previous_; }
  // The window procedure this hook installed.
  WNDPROC Stub() const { return stub_; }
  void CallPrevious(TMessage& msg) const;

  // Takes the handler out: the previous procedure goes back when this hook
  // is still the window's procedure; otherwise the hook passes messages on
  // and frees itself when the window is destroyed (or when it finds itself
  // first again). The hook must not be used afterwards.
  void Remove();

  static int LiveCount();

private:
  TWindowProcHook(HWND window, const TWndMethod& handler);
  ~TWindowProcHook();
  void Proc(TMessage& msg);
  bool IsFirst() const;
  void Restore();
  void FreeWhenIdle();

  HWND window_;
  bool unicode_;
  WNDPROC stub_ = nullptr;
  WNDPROC previous_ = nullptr;
  TWndMethod handler_;
  int depth_ = 0;
  bool removed_ = false;
  bool gone_ = false;  // WM_NCDESTROY passed
  bool freeing_ = false;
};
