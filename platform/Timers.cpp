#include "platform/Timers.h"

#include "platform/Application.h"
#include "platform/SysUtils.h"
#include "platform/UtilWindow.h"

namespace {
// Posted to the timer's window when a setting changed in another thread.
const UINT kUpdateTimer = WM_APP + 0x3F02;
const UINT_PTR kTimerId = 1;
RegisterComponentClass<TTimer> registerTimer;
}  // namespace

void TTimer::Publish(TPublisher<TTimer>& p)
{
  p.Property(L"Enabled", &TTimer::Enabled, &TTimer::SetEnabled).Default(true);
  p.Property(L"Interval", &TTimer::Interval, &TTimer::SetInterval).Default(1000);
  p.Property(L"OnTimer", &TTimer::OnTimer, &TTimer::SetOnTimer);
}

TTimer::TTimer(TComponent* owner) : TComponent(owner), ownerThread_(GetCurrentThreadId())
{
  window_ = AllocateHWnd(TWndMethod(this, &TTimer::WndProc));
}

TTimer::~TTimer()
{
  enabled_ = false;
  if (GetCurrentThreadId() == ownerThread_) KillTimer(window_, kTimerId);
  DeallocateHWnd(window_);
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
    PostMessageW(window_, kUpdateTimer, 0, 0);
}

void TTimer::UpdateTimer()
{
  KillTimer(window_, kTimerId);
  if (interval_ != 0 && enabled_ && onTimer_) {
    if (!SetTimer(window_, kTimerId, interval_, nullptr)) throw EOutOfResources(L"Not enough timers available");
  }
}

void TTimer::WndProc(TMessage& msg)
{
  if (msg.Msg == WM_TIMER) {
    if (!enabled_) return;
    try {
      Timer();
    } catch (...) {
      Application->HandleException(this);
    }
  } else if (msg.Msg == kUpdateTimer) {
    UpdateTimer();
  } else {
    msg.Result = DefWindowProcW(window_, msg.Msg, msg.WParam, msg.LParam);
  }
}

void TTimer::Timer()
{
  if (onTimer_) onTimer_(this);
}
