#include "platform/Timers.h"

#include <mutex>
#include <unordered_map>

#include "platform/Application.h"
#include "platform/Sync.h"
#include "platform/SysUtils.h"
#include "platform/UtilWindow.h"

namespace {
// Posted to the timers' window when a setting changed in another thread, or
// when a timer went in another thread (wParam: the timer's id).
const UINT kUpdateTimer = WM_APP + 0x3F02;
// Posted when the last timer of the thread went in another thread.
const UINT kRetireHost = WM_APP + 0x3F03;
// Ids are never reused, so that a late message finds no other timer.
std::atomic<UINT_PTR> nextTimerId{1};
RegisterComponentClass<TTimer> registerTimer;
}  // namespace

// What a timer shares with its thread's window; kept by a running tick, so
// that a timer freed during its own tick (or from another thread, which
// waits for the tick to end) leaves nothing dangling.
struct TTimerSlot {
  TTimer* timer;
  TCriticalSection lock;
};

// The one window all timers of a thread share, made with the thread's first
// timer and gone with its last: a window costs a few dozen requests to the
// Wine server, and one form holds many timers.
struct TTimerHost {
  HWND window = nullptr;
  std::mutex lock;  // guards slots
  std::unordered_map<UINT_PTR, std::shared_ptr<TTimerSlot>> slots;

  static TTimerHost* OfThisThread();
  void Add(TTimer* timer);
  void Remove(TTimer* timer);
  void WndProc(TMessage& msg);
  std::shared_ptr<TTimerSlot> Find(UINT_PTR id);
  void Retire();
};

namespace {
thread_local TTimerHost* threadHost = nullptr;
}

TTimerHost* TTimerHost::OfThisThread()
{
  if (!threadHost) {
    auto* host = new TTimerHost;
    host->window = AllocateHWnd(TWndMethod(host, &TTimerHost::WndProc));
    threadHost = host;
  }
  return threadHost;
}

void TTimerHost::Add(TTimer* timer)
{
  timer->id_ = nextTimerId++;
  timer->slot_ = std::make_shared<TTimerSlot>();
  timer->slot_->timer = timer;
  std::lock_guard guard(lock);
  slots.emplace(timer->id_, timer->slot_);
}

std::shared_ptr<TTimerSlot> TTimerHost::Find(UINT_PTR id)
{
  std::lock_guard guard(lock);
  auto it = slots.find(id);
  return it == slots.end() ? nullptr : it->second;
}

void TTimerHost::Remove(TTimer* timer)
{
  bool last;
  HWND target;
  {
    std::lock_guard guard(lock);
    slots.erase(timer->id_);
    last = slots.empty();
    target = window;
  }
  // A tick of this timer running in another thread ends first.
  {
    std::lock_guard guard(timer->slot_->lock);
    timer->slot_->timer = nullptr;
  }
  if (GetCurrentThreadId() == timer->ownerThread_) {
    if (timer->armed_) KillTimer(window, timer->id_);
    if (last) Retire();
  } else {
    // The host may go at any moment now: only its window is named.
    PostMessageW(target, kUpdateTimer, timer->id_, 0);
    if (last) PostMessageW(target, kRetireHost, 0, 0);
  }
}

// In the owning thread, once no timer is left.
void TTimerHost::Retire()
{
  {
    std::lock_guard guard(lock);
    if (!slots.empty()) return;
  }
  if (threadHost == this) threadHost = nullptr;
  DeallocateHWnd(window);
  delete this;
}

void TTimerHost::WndProc(TMessage& msg)
{
  if (msg.Msg == WM_TIMER || msg.Msg == kUpdateTimer) {
    const UINT_PTR id = msg.WParam;
    std::shared_ptr<TTimerSlot> slot = Find(id);
    if (!slot) {
      // The timer is gone; its system timer goes too.
      KillTimer(window, id);
      return;
    }
    std::lock_guard guard(slot->lock);
    TTimer* timer = slot->timer;
    if (!timer) return;
    if (msg.Msg == kUpdateTimer) {
      timer->UpdateTimer();
      return;
    }
    if (!timer->enabled_) return;
    try {
      timer->Timer();
    } catch (...) {
      Application->HandleException(timer);
    }
  } else if (msg.Msg == kRetireHost) {
    Retire();
  } else {
    msg.Result = DefWindowProcW(window, msg.Msg, msg.WParam, msg.LParam);
  }
}

void TTimer::Publish(TPublisher<TTimer>& p)
{
  p.Property(L"Enabled", &TTimer::Enabled, &TTimer::SetEnabled).Default(true);
  p.Property(L"Interval", &TTimer::Interval, &TTimer::SetInterval).Default(1000);
  p.Property(L"OnTimer", &TTimer::OnTimer, &TTimer::SetOnTimer);
}

TTimer::TTimer(TComponent* owner) : TComponent(owner), ownerThread_(GetCurrentThreadId())
{
  host_ = TTimerHost::OfThisThread();
  host_->Add(this);
}

TTimer::~TTimer()
{
  enabled_ = false;
  host_->Remove(this);
}

void TTimer::SetEnabled(bool value)
{
  if (enabled_.exchange(value) != value) Changed();
}

void TTimer::SetInterval(uint32_t value)
{
  if (interval_.exchange(value) != value) Changed();
}

void TTimer::SetOnTimer(const TNotifyEvent& handler)
{
  onTimer_ = handler;
  Changed();
}

void TTimer::Changed()
{
  if (GetCurrentThreadId() == ownerThread_)
    UpdateTimer();
  else
    PostMessageW(host_->window, kUpdateTimer, id_, 0);
}

void TTimer::UpdateTimer()
{
  if (interval_ != 0 && enabled_ && onTimer_) {
    // Setting it again restarts it at the new interval.
    if (!SetTimer(host_->window, id_, interval_, nullptr)) throw EOutOfResources(L"Not enough timers available");
    armed_ = true;
  } else if (armed_) {
    KillTimer(host_->window, id_);
    armed_ = false;
  }
}

void TTimer::Timer()
{
  if (onTimer_) onTimer_(this);
}
