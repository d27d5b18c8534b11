/*
 * Wraps the system progress bar. Min, Max, Step and Position are kept in fields and sent to the
 * window only when it exists, and CreateWnd sends them again each time the window is made. While
 * the control is loading, the setters only store their values, and Loaded checks and applies them
 * once. Position is read back from the window, so steps the bar takes itself are seen.
 */
#include "platform/ProgressBar.h"

#include <algorithm>

namespace {

// Namespace-scope object whose construction registers TProgressBar as the program starts.
RegisterComponentClass<TProgressBar> registerProgressBar;

}  // namespace

void TProgressBar::Publish(TPublisher<TProgressBar>& p)
{
  p.Property(L"Min", &TProgressBar::Min, &TProgressBar::SetMin).Default(0);
  p.Property(L"Max", &TProgressBar::Max, &TProgressBar::SetMax).Default(100);
  p.Property(L"Orientation", &TProgressBar::Orientation, &TProgressBar::SetOrientation).Default(pbHorizontal);
  p.Property(L"Position", &TProgressBar::Position, &TProgressBar::SetPosition).Default(0);
  p.Property(L"Smooth", &TProgressBar::Smooth, &TProgressBar::SetSmooth).Default(false);
  p.Property(L"Step", &TProgressBar::Step, &TProgressBar::SetStep).Default(10);
}

// The progress class must be loaded before any window of it is created; the default size is 150 by
// 16.
TProgressBar::TProgressBar(TComponent* owner) : TWinControl(owner)
{
  EnsureCommonControlClasses(ICC_PROGRESS_CLASS);
  SetBounds(0, 0, 150, 16);
}

void TProgressBar::CreateParams(TCreateParams& params)
{
  TWinControl::CreateParams(params);
  CreateSubClass(params, PROGRESS_CLASSW);
  if (smooth_) params.Style |= PBS_SMOOTH;
  if (orientation_ == pbVertical) params.Style |= PBS_VERTICAL;
}

// Setters called without a window only store their values, so the new window gets all of them
// here.
void TProgressBar::CreateWnd()
{
  TWinControl::CreateWnd();
  SendMessageW(Handle(), PBM_SETRANGE32, static_cast<WPARAM>(min_), static_cast<LPARAM>(max_));
  SendMessageW(Handle(), PBM_SETSTEP, static_cast<WPARAM>(step_), 0);
  SendMessageW(Handle(), PBM_SETPOS, static_cast<WPARAM>(position_), 0);
}

// Saves the live position before the window goes, so a RecreateWnd from SetSmooth or
// SetOrientation keeps it.
void TProgressBar::DestroyWnd()
{
  if (HandleAllocated()) position_ = Position();
  TWinControl::DestroyWnd();
}

// While loading there is no order check and no clamping; Loaded does both once Min and Max are
// known.
void TProgressBar::SetRange(int min, int max)
{
  CheckThread();
  if (HasState(csLoading)) {
    // A layout may give Min and Max in either order (see Loaded).
    min_ = min;
    max_ = max;
    return;
  }
  if (max < min) throw EInvalidOperation(L"TProgressBar property out of range");
  min_ = min;
  max_ = max;
  // Example: position 80 with a new range of 0..50 becomes 50.
  position_ = std::clamp(Position(), min_, max_);
  if (HandleAllocated()) {
    SendMessageW(Handle(), PBM_SETRANGE32, static_cast<WPARAM>(min_), static_cast<LPARAM>(max_));
    SendMessageW(Handle(), PBM_SETPOS, static_cast<WPARAM>(position_), 0);
  }
}

int TProgressBar::Position() const
{
  CheckThread();
  // Caches the window's value in the mutable field so the position survives the window's
  // destruction.
  if (HandleAllocated())
    position_ = static_cast<int>(SendMessageW(const_cast<TProgressBar*>(this)->Handle(), PBM_GETPOS, 0, 0));
  return position_;
}

void TProgressBar::Loaded()
{
  TWinControl::Loaded();
  // A Max below Min is raised to it, so Min 50 with Max 20 becomes 50..50 instead of raising;
  // SetRange then clamps a position stored while loading.
  max_ = std::max(max_, min_);
  SetRange(min_, max_);
}

void TProgressBar::SetPosition(int value)
{
  CheckThread();
  if (HasState(csLoading)) {
    position_ = value;
    return;
  }
  position_ = std::clamp(value, min_, max_);
  if (HandleAllocated()) SendMessageW(Handle(), PBM_SETPOS, static_cast<WPARAM>(position_), 0);
}

void TProgressBar::SetStep(int value)
{
  CheckThread();
  step_ = value;
  if (HandleAllocated()) SendMessageW(Handle(), PBM_SETSTEP, static_cast<WPARAM>(value), 0);
}

void TProgressBar::SetSmooth(bool value)
{
  if (smooth_ == value) return;
  smooth_ = value;
  RecreateWnd();
}

void TProgressBar::SetOrientation(TProgressBarOrientation value)
{
  if (orientation_ == value) return;
  orientation_ = value;
  RecreateWnd();
}

void TProgressBar::StepIt()
{
  CheckThread();
  int next = Position() + step_;
  // Wraps past Max. With Min 0, Max 100, Step 10 and Position 95, next is 105, which wraps to 5. A
  // larger overshoot or a negative step is then clamped by SetPosition.
  if (next > max_) next = min_ + (next - max_);
  SetPosition(next);
}

void TProgressBar::StepBy(int delta)
{
  CheckThread();
  // No wrapping here; the sum is clamped to Min..Max.
  SetPosition(Position() + delta);
}
