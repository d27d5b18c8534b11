// TTimer: a window timer bound to the thread that made it (layouts may hold
// one: Enabled, Interval, OnTimer). Its OnTimer
// fires in that thread's message loop. Enabled and Interval may be changed
// from any thread: the change is carried out by the owning thread, and a
// disabled timer never fires again, even before that. The timers of one
// thread share one hidden window.
#pragma once

#include "platform/Win.h"

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/Events.h"
#include "platform/Messages.h"
#include "platform/Objects.h"

struct TTimerHost;
struct TTimerSlot;

class TTimer : public TComponent {
  KESTR_CLASS(TTimer, TComponent)
public:
  static void Publish(TPublisher<TTimer>& p);
  explicit TTimer(TComponent* owner);
  ~TTimer() override;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  // Milliseconds; 0 stops the timer.
  uint32_t Interval() const { return interval_; }
  void SetInterval(uint32_t value);
  // Assign in the owning thread.
  void SetOnTimer(const TNotifyEvent& handler);
  const TNotifyEvent& OnTimer() const { return onTimer_; }
  DWORD OwnerThreadID() const { return ownerThread_; }

protected:
  virtual void Timer();

private:
  friend struct TTimerHost;
  void UpdateTimer();
  void Changed();

  TTimerHost* host_ = nullptr;
  std::shared_ptr<TTimerSlot> slot_;
  UINT_PTR id_ = 0;
  // Owning thread only: a system timer runs.
  bool armed_ = false;
  DWORD ownerThread_ = 0;
  std::atomic<bool> enabled_{true};
  std::atomic<uint32_t> interval_{1000};
  TNotifyEvent onTimer_;
};
