// The track-bar skinner: through the track bar's custom drawing it draws
// the channel from the skin's Track (or TRACKVERT) element and the thumb
// from Trackbar.ThumbHorz (or Trackbar.ThumbVert); the tics stay the
// system's. The system's channel is always skipped, so a skin without
// channel images shows none.
#pragma once

#include "platform/Win.h"

#include <commctrl.h>

#include "skin/SkinControl.h"

class TSkinTrackBar : public TSkinControl {
  KESTR_CLASS(TSkinTrackBar, TSkinControl)
public:
  explicit TSkinTrackBar(TComponent* owner) : TSkinControl(owner) {}

  // NM_CUSTOMDRAW of the track bar, reflected (CN_NOTIFY) or passed on
  // (WM_NOTIFY), is answered here.
  bool BeforeMessage(TMessage& msg) override;
  // The track bar takes the focus and gives it back, so that it repaints.
  void ApplyColor() override;

  // The answer to one custom-draw stage.
  LRESULT CustomDraw(const NMCUSTOMDRAW& draw);

private:
  bool Vertical() const;
  void DrawChannel(HDC dc);
  void DrawThumb(HDC dc);
};
