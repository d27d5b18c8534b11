/*
 * Sends every TSimpleTimer's WM_TIMER to one hidden window per process, owned by a shared handler.
 * The first timer creates the handler and the last Release deletes it. Each timer is filed in the
 * handler's map under a unique non-zero id, and WndProc looks a message's id up there before
 * calling Tick. A static finalizer detaches and frees a handler still alive when the program ends.
 */
#include "widgets/SimpleTimer.h"

#include "platform/UtilWindow.h"

namespace {
// Null until the first Acquire and again after the last Release.
TSimpleTimerHandler* handler = nullptr;
}  // namespace

// A handler still alive when the program ends goes with it.
struct TSimpleTimerHandlerFinal {
  ~TSimpleTimerHandlerFinal()
  {
    TSimpleTimerHandler* h = handler;
    handler = nullptr;
    if (!h) return;
    // Nulling each timer's handler_ turns a later Release or Stop into a no-op instead of a use of
    // the deleted handler.
    h->DetachAll();
    delete h;
  }
};

namespace {
TSimpleTimerHandlerFinal finalizer;
}  // namespace

// ---------------------------------------------------------------------------

TSimpleTimerHandler::TSimpleTimerHandler()
{
  window_ = AllocateHWnd(TWndMethod(this, &TSimpleTimerHandler::WndProc));
}

TSimpleTimerHandler::~TSimpleTimerHandler()
{
  if (window_) DeallocateHWnd(window_);
}

void TSimpleTimerHandler::DetachAll()
{
  for (auto& [id, timer] : timers_) timer->handler_ = nullptr;
}

TSimpleTimerHandler* TSimpleTimerHandler::Current()
{
  return handler;
}

TSimpleTimerHandler* TSimpleTimerHandler::Acquire(TSimpleTimer* timer)
{
  if (!handler) handler = new TSimpleTimerHandler;
  TSimpleTimerHandler* h = handler;
  ++h->refCount_;
  // Skips 0 and ids still in use, so a wrapped counter never reuses a live timer's id: with 1
  // taken, a wrap goes 0 and then 1 to 2.
  do {
    ++h->lastId_;
  } while (h->lastId_ == 0 || h->timers_.contains(h->lastId_));
  timer->id_ = h->lastId_;
  h->timers_[timer->id_] = timer;
  return h;
}

void TSimpleTimerHandler::Release(TSimpleTimer* timer)
{
  TSimpleTimerHandler* h = timer->handler_;
  timer->handler_ = nullptr;
  if (!h) return;
  h->timers_.erase(timer->id_);
  // Only the last live timer deletes the handler and, with it, the window.
  if (--h->refCount_ > 0) return;
  if (handler == h) handler = nullptr;
  delete h;
}

void TSimpleTimerHandler::WndProc(TMessage& msg)
{
  if (msg.Msg == WM_TIMER) {
    auto it = timers_.find(static_cast<UINT_PTR>(msg.WParam));
    // Not one of ours (or one that is gone): nothing to do.
    if (it != timers_.end()) it->second->Tick();
    return;
  }
  msg.Result = DefWindowProcW(window_, msg.Msg, msg.WParam, msg.LParam);
}

// ---------------------------------------------------------------------------

TSimpleTimer::TSimpleTimer()
{
  handler_ = TSimpleTimerHandler::Acquire(this);
}

TSimpleTimer::TSimpleTimer(uint32_t interval, const TNotifyEvent& callBack, void* userData)
    : interval_(interval), callBack_(callBack), userData_(userData)
{
  handler_ = TSimpleTimerHandler::Acquire(this);
}

TSimpleTimer::~TSimpleTimer()
{
  // Killed before Release, while handler_ still gives the window the system timer runs on.
  if (enabled_) Stop(true);
  TSimpleTimerHandler::Release(this);
}

bool TSimpleTimer::Start()
{
  if (interval_ == 0 || !handler_) return false;
  if (enabled_) Stop(false);
  if (!SetTimer(handler_->window_, id_, interval_, nullptr)) return false;
  enabled_ = true;
  ++handler_->runningCount_;
  return true;
}

bool TSimpleTimer::Stop(bool disable)
{
  if (disable) enabled_ = false;
  if (!handler_ || !KillTimer(handler_->window_, id_)) return false;
  // Guards the count from wrapping below zero.
  if (handler_->runningCount_ > 0) --handler_->runningCount_;
  return true;
}

void TSimpleTimer::SetEnabled(bool value)
{
  if (value)
    Start();
  else
    Stop(true);
}

void TSimpleTimer::SetInterval(uint32_t value)
{
  if (value == interval_) return;
  interval_ = value;
  if (!enabled_) return;
  if (value != 0)
    Start();
  else
    Stop(false);
}

void TSimpleTimer::SetCallBack(const TNotifyEvent& callBack)
{
  callBack_ = callBack;
  if (!callBack_ && enabled_) Stop(false);
}

void TSimpleTimer::Tick()
{
  // Stops before the callback, so the callback may call Start to run it again.
  if (autoDisable_) Stop(true);
  // A copy: the callback may free its timer.
  TNotifyEvent callBack = callBack_;
  if (callBack) callBack(this);
}
