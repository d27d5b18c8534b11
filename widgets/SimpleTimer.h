// Lightweight timers that all deliver WM_TIMER to one hidden window shared
// by the process: made with the first timer, destroyed with the last.
// Main thread only.
#pragma once

#include "platform/Win.h"

#include <cstdint>
#include <map>

#include "platform/Events.h"
#include "platform/Messages.h"
#include "platform/Objects.h"

class TSimpleTimer;

// The shared window and the timers it serves. One per process while any
// TSimpleTimer exists.
class TSimpleTimerHandler : public TObject {
  KESTR_CLASS(TSimpleTimerHandler, TObject)
public:
  // The handler alive now; nil while no timer exists.
  static TSimpleTimerHandler* Current();

  HWND Window() const { return window_; }
  // Timer objects alive.
  uint32_t RefCount() const { return refCount_; }
  // Timers whose system timer runs.
  uint32_t RunningCount() const { return runningCount_; }

private:
  friend class TSimpleTimer;
  friend struct TSimpleTimerHandlerFinal;
  TSimpleTimerHandler();
  ~TSimpleTimerHandler() override;
  static TSimpleTimerHandler* Acquire(TSimpleTimer* timer);
  static void Release(TSimpleTimer* timer);
  void WndProc(TMessage& msg);
  // The program ends: the objects left forget the handler.
  void DetachAll();

  HWND window_ = nullptr;
  uint32_t refCount_ = 0;
  uint32_t runningCount_ = 0;
  // Timer ids are numbers of our own: WM_TIMER is answered only for a
  // timer still alive, whatever id a message carries.
  std::map<UINT_PTR, TSimpleTimer*> timers_;
  UINT_PTR lastId_ = 0;
};

class TSimpleTimer : public TObject {
  KESTR_CLASS(TSimpleTimer, TObject)
public:
  // Interval 1000 ms, no callback, stopped.
  TSimpleTimer();
  TSimpleTimer(uint32_t interval, const TNotifyEvent& callBack, void* userData = nullptr);
  ~TSimpleTimer() override;

  // The id the system timer runs under (unique among live timers).
  UINT_PTR Id() const { return id_; }

  bool Enabled() const { return enabled_; }
  // True starts; false stops.
  void SetEnabled(bool value);
  // Milliseconds. A new value restarts an enabled timer; 0 stops it (it
  // stays Enabled and runs again with the next non-zero value).
  uint32_t Interval() const { return interval_; }
  void SetInterval(uint32_t value);
  // Stops after the first tick.
  bool AutoDisable() const { return autoDisable_; }
  void SetAutoDisable(bool value) { autoDisable_ = value; }
  const TNotifyEvent& CallBack() const { return callBack_; }
  // No callback stops an enabled timer (it stays Enabled).
  void SetCallBack(const TNotifyEvent& callBack);
  void* UserData() const { return userData_; }
  void SetUserData(void* value) { userData_ = value; }

  // Starts (restarts) the system timer; false for an interval of 0 or when
  // the system has no timer left.
  bool Start();
  // Stops the system timer; disable also clears Enabled.
  bool Stop(bool disable);

private:
  friend class TSimpleTimerHandler;
  void Tick();

  TSimpleTimerHandler* handler_ = nullptr;
  UINT_PTR id_ = 0;
  bool enabled_ = false;
  uint32_t interval_ = 1000;
  bool autoDisable_ = false;
  TNotifyEvent callBack_;
  void* userData_ = nullptr;
};
