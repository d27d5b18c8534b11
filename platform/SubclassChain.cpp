/*
 * Puts handlers in front of a TControl's WindowProc or a window's procedure and lets them be
 * removed in any order. Each hook counts nested calls in depth_, and a Leave guard in Proc deletes
 * a hook flagged freeing_ once its outermost call returns. A control hook that cannot restore is
 * handed to a TProcHookKeeper component of the control, which orphans it when destroyed. A window
 * hook that cannot restore keeps passing messages and frees itself after WM_NCDESTROY or once it
 * finds itself first again. Atomic counters track the live hooks of each kind.
 */
#include "platform/SubclassChain.h"

#include <atomic>
#include <vector>

#include "platform/ObjectInstance.h"
#include "platform/SysUtils.h"

// ---------------------------------------------------------------------------
// Hooks that stay in a control's chain after their owner let go: kept by a
// component of the control, so that they go with it.

class TProcHookKeeper : public TComponent {
  KESTR_CLASS(TProcHookKeeper, TComponent)
public:
  using TComponent::TComponent;
  ~TProcHookKeeper() override
  {
    // Each kept hook has its handler cleared and is freed now, or after its current call returns.
    for (TControlProcHook* hook : hooks_) hook->Orphan();
  }

  static TProcHookKeeper* Of(TControl* control)
  {
    // One keeper per control: an existing one is reused, else a new one is made with the control
    // as its owner.
    for (int i = 0; i < control->ComponentCount(); ++i)
      if (auto* keeper = dynamic_cast<TProcHookKeeper*>(control->Components(i))) return keeper;
    return new TProcHookKeeper(control);
  }

  void Keep(TControlProcHook* hook) { hooks_.push_back(hook); }

private:
  std::vector<TControlProcHook*> hooks_;
};

namespace {
std::atomic<int> liveControlHooks{0};
std::atomic<int> liveWindowHooks{0};
}  // namespace

// ---------------------------------------------------------------------------

TControlProcHook::TControlProcHook(TControl* control, const TWndMethod& handler)
    : control_(control), handler_(handler), previous_(control->WindowProc)
{
  ++liveControlHooks;
}

TControlProcHook::~TControlProcHook()
{
  --liveControlHooks;
}

int TControlProcHook::LiveCount()
{
  return liveControlHooks;
}

TControlProcHook* TControlProcHook::Install(TControl* control, const TWndMethod& handler)
{
  auto* hook = new TControlProcHook(control, handler);
  // previous_ was taken from WindowProc in the constructor, before this replaces it with the
  // hook's own Proc.
  control->WindowProc = hook->Self();
  return hook;
}

void TControlProcHook::Proc(TMessage& msg)
{
  ++depth_;
  struct Leave {
    TControlProcHook* hook;
    ~Leave()
    {
      // The guard runs on return and on exception; a hook removed while handling, at depth 1, is
      // deleted when depth drops to 0.
      if (--hook->depth_ == 0 && hook->freeing_) delete hook;
    }
  } leave{this};
  // A copy: the handler may let go of the hook while it runs.
  TWndMethod handler = handler_ ? handler_ : previous_;
  handler(msg);
}

void TControlProcHook::Remove()
{
  handler_ = TWndMethod();
  // Inside the control's last destructor its WindowProc is already gone,
  // and nothing calls the hook any more.
  const bool whole = control_->ClassInfo().InheritsFrom(TControl::StaticClassInfo());
  if (!whole) {
    FreeWhenIdle();
    return;
  }
  // Only a hook that is still first can put its predecessor back without cutting off a later one.
  if (control_->WindowProc == Self()) {
    control_->WindowProc = previous_;
    FreeWhenIdle();
    return;
  }
  // The hook stays in the chain passing messages on and goes when the keeper is destroyed.
  TProcHookKeeper::Of(control_)->Keep(this);
}

void TControlProcHook::Orphan()
{
  handler_ = TWndMethod();
  FreeWhenIdle();
}

void TControlProcHook::FreeWhenIdle()
{
  if (depth_ == 0)
    delete this;
  else
    freeing_ = true;
}

// ---------------------------------------------------------------------------

TWindowProcHook::TWindowProcHook(HWND window, const TWndMethod& handler)
    : window_(window), unicode_(IsWindowUnicode(window) != FALSE), handler_(handler)
{
  ++liveWindowHooks;
}

TWindowProcHook::~TWindowProcHook()
{
  if (stub_) FreeObjectInstance(stub_);
  --liveWindowHooks;
}

int TWindowProcHook::LiveCount()
{
  return liveWindowHooks;
}

TWindowProcHook* TWindowProcHook::Install(HWND window, const TWndMethod& handler)
{
  if (!window || !IsWindow(window)) throw EInvalidOperation(L"Cannot subclass a window that does not exist");
  auto* hook = new TWindowProcHook(window, handler);
  hook->stub_ = MakeObjectInstance(TWndMethod(hook, &TWindowProcHook::Proc));
  const auto stub = reinterpret_cast<LONG_PTR>(hook->stub_);
  // SetWindowLongPtr also returns 0 on failure, so the error is cleared first to tell a failure
  // apart through GetLastError.
  SetLastError(0);
  const LONG_PTR previous =
      hook->unicode_ ? SetWindowLongPtrW(window, GWLP_WNDPROC, stub) : SetWindowLongPtrA(window, GWLP_WNDPROC, stub);
  if (!previous) {
    const DWORD error = GetLastError();
    // The half-made hook is deleted, which frees its stub, before the error is raised.
    delete hook;
    RaiseLastOSError(error ? error : ERROR_INVALID_WINDOW_HANDLE);
  }
  hook->previous_ = reinterpret_cast<WNDPROC>(previous);
  return hook;
}

void TWindowProcHook::CallPrevious(TMessage& msg) const
{
  // Calling with the functions that match the window's character set keeps messages from being
  // converted.
  msg.Result = unicode_ ? CallWindowProcW(previous_, window_, msg.Msg, msg.WParam, msg.LParam)
                        : CallWindowProcA(previous_, window_, msg.Msg, msg.WParam, msg.LParam);
}

bool TWindowProcHook::IsFirst() const
{
  const LONG_PTR current =
      unicode_ ? GetWindowLongPtrW(window_, GWLP_WNDPROC) : GetWindowLongPtrA(window_, GWLP_WNDPROC);
  // First means the window's current procedure is this hook's stub.
  return reinterpret_cast<WNDPROC>(current) == stub_;
}

void TWindowProcHook::Restore()
{
  const auto previous = reinterpret_cast<LONG_PTR>(previous_);
  if (unicode_)
    SetWindowLongPtrW(window_, GWLP_WNDPROC, previous);
  else
    SetWindowLongPtrA(window_, GWLP_WNDPROC, previous);
}

void TWindowProcHook::Proc(TMessage& msg)
{
  ++depth_;
  struct Leave {
    TWindowProcHook* hook;
    ~Leave()
    {
      // Only the outermost call restores or deletes.
      if (--hook->depth_ > 0) return;
      // A hook that passes messages on leaves as soon as it is first again.
      if (hook->removed_ && !hook->gone_ && !hook->freeing_ && hook->IsFirst()) {
        hook->Restore();
        hook->freeing_ = true;
      }
      if (hook->freeing_ || (hook->removed_ && hook->gone_)) delete hook;
    }
  } leave{this};
  // After WM_NCDESTROY a removed hook deletes itself without restoring, because the window is
  // going.
  if (msg.Msg == WM_NCDESTROY) gone_ = true;
  // A copy, since the handler may call Remove while it runs.
  TWndMethod handler = handler_;
  if (handler)
    handler(msg);
  else
    CallPrevious(msg);
}

void TWindowProcHook::Remove()
{
  handler_ = TWndMethod();
  removed_ = true;
  // A destroyed window has no procedure to put back.
  if (gone_ || !IsWindow(window_)) {
    FreeWhenIdle();
    return;
  }
  // When it is not first, Proc's guard restores it later once it is first again, or it goes with
  // the window.
  if (IsFirst()) {
    Restore();
    FreeWhenIdle();
  }
  // Otherwise it passes messages on until the window goes.
}

void TWindowProcHook::FreeWhenIdle()
{
  if (depth_ == 0)
    delete this;
  else
    freeing_ = true;
}
