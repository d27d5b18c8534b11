// The Uni glyph buttons, TUniSpeedButton and TUniBitBtn, and the routines
// that lay out and draw a glyph button's glyph and wide caption. The glyph
// data stay the framework's (TButtonGlyph); the routines reach them through
// IUniGlyphButton, which both buttons implement.
#pragma once

#include "platform/Win.h"

#include <string>

#include "platform/Buttons.h"
#include "widgets/UniStdCtrls.h"

class IUniGlyphButton {
public:
  virtual TButtonGlyph& ButtonGlyph() = 0;

protected:
  ~IUniGlyphButton() = default;
};

// The routines below take any control; one without IUniGlyphButton raises
// EUniInternalError "Internal Error: Control does not support
// IUniGlyphButton.".

// Glyph position and caption bounds in client, moved by offset (the caption
// only without themes); see TButtonGlyph::CalcButtonLayout.
void CalcButtonLayout(TControl* control, TCanvas* canvas, const RECT& client, POINT offset, const std::wstring& caption,
                      TButtonLayout layout, int margin, int spacing, bool wordWrap, UINT biDiFlags, POINT& glyphPos,
                      RECT& textBounds);
void DrawButtonGlyph(TControl* control, TCanvas* canvas, POINT glyphPos, TButtonState state, bool transparent);
// The caption in textBounds; embossed when disabled.
void DrawGlyphButtonText(TCanvas* canvas, const std::wstring& caption, const RECT& textBounds, TButtonState state,
                         UINT biDiFlags, bool wordWrap);
// Layout, glyph and caption; the caption's bounds.
RECT DrawGlyphButton(TControl* control, TCanvas* canvas, const RECT& client, POINT offset, const std::wstring& caption,
                     TButtonLayout layout, int margin, int spacing, TButtonState state, bool transparent,
                     UINT biDiFlags, bool wordWrap);

class TUniSpeedButton : public TUniControlPattern<TSpeedButton>, public IUniGlyphButton {
  KESTR_CLASS(TUniSpeedButton, TSpeedButton)
public:
  explicit TUniSpeedButton(TComponent* owner) : TUniControlPattern<TSpeedButton>(owner) {}
  void Dispatch(TMessage& msg) override;
  TButtonGlyph& ButtonGlyph() override { return TSpeedButton::ButtonGlyph(); }
};

class TUniBitBtn : public TUniControlPattern<TBitBtn>, public IUniGlyphButton {
  KESTR_CLASS(TUniBitBtn, TBitBtn)
public:
  explicit TUniBitBtn(TComponent* owner) : TUniControlPattern<TBitBtn>(owner) {}
  void Dispatch(TMessage& msg) override;
  TButtonGlyph& ButtonGlyph() override { return TBitBtn::ButtonGlyph(); }

protected:
  void CreateWindowHandle(const TCreateParams& params) override;
};

extern const int kUniButtonsUnit;
[[gnu::used]] static const int* const uniButtonsUnitLink = &kUniButtonsUnit;
