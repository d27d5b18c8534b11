// The status-bar skinner: the whole bar is composed in a work bitmap on the
// skin's face colour (panel frames from the StatusBarEdges element, panel
// texts, the size grip from ExtraImages) and copied in one piece. It serves
// framework status bars (their panels) and bare "msctls_statusbar32"
// windows (the parts the window holds).
#pragma once

#include "platform/Win.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/Graphics.h"
#include "skin/SkinControl.h"

class TSkinStatusBar : public TSkinControl {
  KESTR_CLASS(TSkinStatusBar, TSkinControl)
public:
  // Panel bevels as frames of StatusBarEdges.
  static constexpr int BevelLowered = 1;
  static constexpr int BevelRaised = 2;
  static constexpr int BevelNone = 3;

  explicit TSkinStatusBar(TComponent* owner);
  ~TSkinStatusBar() override;

  bool BeforeMessage(TMessage& msg) override;
  void DrawSkin(HDC dc, const RECT& rect) override;

  // One panel as the skinner draws it.
  struct TPanelInfo {
    std::wstring text;
    UINT alignment = DT_LEFT;  // DT_LEFT, DT_CENTER or DT_RIGHT
    int bevel = BevelLowered;
    bool ownerDraw = false;
  };
  // The panels of the bar; empty when it shows one simple text.
  std::vector<TPanelInfo> ReadPanels();
  // The simple text and whether the bar shows it.
  bool ShowsSimpleText();
  std::wstring SimpleText();

private:
  void DrawBevel(HDC dc, const RECT& rect, int bevel);
  void DrawOwnerPanels(HDC dc);

  std::unique_ptr<TBitmap> work_;
};
