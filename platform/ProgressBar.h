// The progress bar over the system's progress bar ("msctls_progress32").
#pragma once

#include "platform/Win.h"

#include <commctrl.h>

#include "platform/CommonControls.h"
#include "platform/Controls.h"

KESTR_ENUM(TProgressBarOrientation, pbHorizontal, pbVertical)

class TProgressBar : public TWinControl {
  KESTR_CLASS(TProgressBar, TWinControl)
public:
  static void Publish(TPublisher<TProgressBar>& p);

  explicit TProgressBar(TComponent* owner);

  int Min() const { return min_; }
  // A Min above Max (or Max below Min) raises EInvalidOperation
  // "TProgressBar property out of range" and changes nothing.
  void SetMin(int value) { SetRange(value, max_); }
  int Max() const { return max_; }
  void SetMax(int value) { SetRange(min_, value); }
  void SetRange(int min, int max);
  // Kept within Min..Max.
  int Position() const;
  void SetPosition(int value);
  int Step() const { return step_; }
  void SetStep(int value);
  // One solid bar instead of blocks (the window is made again).
  bool Smooth() const { return smooth_; }
  void SetSmooth(bool value);
  TProgressBarOrientation Orientation() const { return orientation_; }
  void SetOrientation(TProgressBarOrientation value);

  // Position += Step, round to Min past Max (as the system bar does).
  void StepIt();
  void StepBy(int delta);

  void Loaded() override;

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void CheckThread() const { ownerThread_.Check(L"Progress bar"); }

private:
  TOwnerThread ownerThread_;
  int min_ = 0;
  int max_ = 100;
  mutable int position_ = 0;
  int step_ = 10;
  bool smooth_ = false;
  TProgressBarOrientation orientation_ = pbHorizontal;
};
