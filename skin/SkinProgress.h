// The progress-bar skinner: the bar composed from the skin's Progress
// element (background frame 1, the done part frame 2), or, for a skin whose
// Progress style is 1, a row of Progress.Chunk images over the Progress
// background. Vertical bars fill from the bottom.
#pragma once

#include "platform/Win.h"

#include <memory>

#include "platform/Graphics.h"
#include "skin/SkinControl.h"

class TSkinProgress : public TSkinControl {
  KESTR_CLASS(TSkinProgress, TSkinControl)
public:
  explicit TSkinProgress(TComponent* owner);
  ~TSkinProgress() override;

  bool BeforeMessage(TMessage& msg) override;
  void DrawSkin(HDC dc, const RECT& rect) override;

  // The length of the done part along a bar of the given length.
  int DoneLength(int length) const;

private:
  bool HasImage() const;
  std::unique_ptr<TBitmap> work_;
};
