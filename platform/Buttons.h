// Buttons with a glyph: TSpeedButton (drawn on its parent, with groups of
// buttons that stay down) and TBitBtn (a push button it draws itself). Both
// lay out glyph and caption with TButtonGlyph: the glyph bitmap holds
// NumGlyphs images side by side (up, disabled, down, down and exclusive),
// cut on first use into an image list with one image per button state.
#pragma once

#include "platform/Win.h"

#include <memory>
#include <string>

#include "platform/ImageList.h"
#include "platform/StdCtrls.h"

KESTR_ENUM(TButtonLayout, blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom)
KESTR_ENUM(TButtonState, bsUp, bsDisabled, bsDown, bsExclusive)

// Where a glyph button last put its glyph and caption (client coordinates).
struct TGlyphLayout {
  POINT glyph{};
  RECT text{};
};

class TButtonGlyph {
public:
  TButtonGlyph();
  ~TButtonGlyph();
  TButtonGlyph(const TButtonGlyph&) = delete;
  TButtonGlyph& operator=(const TButtonGlyph&) = delete;

  TBitmap* Glyph() { return &original_; }
  // A copy of value (nil: no glyph).
  void SetGlyph(TBitmap* value);
  int NumGlyphs() const { return numGlyphs_; }
  // 1 to 4; other values are ignored.
  void SetNumGlyphs(int value);
  // One image's size; 0 by 0 without a glyph.
  SIZE GlyphSize();
  // The images made so far (nil before the first).
  TImageList* ImageList() { return images_.get(); }
  // The image of state in ImageList, made when it is missing; -1 without a
  // glyph. The down state shows the up image when NumGlyphs is below 3; a
  // disabled image is made embossed from the up image when the glyph has
  // none of its own.
  int GlyphStateIndex(TButtonState state);

  // Places glyph and caption in client, moved by offset (the caption too
  // only without themes). Layout and its margin (-1: centred) and spacing
  // (-1: the free room shared out) follow the framework's rules; divisions
  // truncate toward zero. A DT_RIGHT in biDiFlags swaps left and right.
  void CalcButtonLayout(TCanvas* canvas, const RECT& client, POINT offset, const std::wstring& caption,
                        TButtonLayout layout, int margin, int spacing, bool wordWrap, UINT biDiFlags, POINT& glyphPos,
                        RECT& textBounds);
  // The state's image at pos; transparent (or exclusive) buttons let the
  // background show through, others fill it with clBtnFace.
  void DrawButtonGlyph(TCanvas* canvas, POINT pos, TButtonState state, bool transparent);
  // The caption centred in textBounds; "&" marks the hot key. Disabled:
  // embossed (clBtnHighlight one pixel right and down, then clBtnShadow).
  static void DrawButtonText(TCanvas* canvas, const std::wstring& caption, RECT textBounds, TButtonState state,
                             UINT biDiFlags, bool wordWrap);
  // Layout, glyph, caption; the text bounds.
  RECT Draw(TCanvas* canvas, const RECT& client, POINT offset, const std::wstring& caption, TButtonLayout layout,
            int margin, int spacing, TButtonState state, bool transparent, UINT biDiFlags, bool wordWrap);
  const TGlyphLayout& LastLayout() const { return lastLayout_; }

  // The glyph or NumGlyphs changed.
  TNotifyEvent OnChange;

private:
  void GlyphChanged(TObject*);
  void Invalidate();
  void MakeDisabledImage(TBitmap& cell, TBitmap& out);

  TBitmap original_;
  int numGlyphs_ = 1;
  std::unique_ptr<TImageList> images_;
  int indexes_[4] = {-1, -1, -1, -1};
  TGlyphLayout lastLayout_;
};

// The pattern an exclusive speed button is filled with: an 8 by 8 checker
// of two colours.
void FillPatternRect(TCanvas* canvas, const RECT& rect, TColor color1, TColor color2);

// ---------------------------------------------------------------------------

// A button drawn on its parent. With a GroupIndex it stays down when
// clicked, and pressing one button of a group lets the others up
// (AllowAllUp: a down button may be clicked up again). Flat buttons show
// their edge only under the mouse.
class TSpeedButton : public TGraphicControl {
  KESTR_CLASS(TSpeedButton, TGraphicControl)
public:
  static void Publish(TPublisher<TSpeedButton>& p);
  explicit TSpeedButton(TComponent* owner);
  ~TSpeedButton() override;
  void Dispatch(TMessage& msg) override;
  void Click() override;

  bool AllowAllUp() const { return allowAllUp_; }
  void SetAllowAllUp(bool value);
  int GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int value);
  bool Down() const { return down_; }
  void SetDown(bool value);
  bool Flat() const { return flat_; }
  void SetFlat(bool value);
  TBitmap* Glyph() { return glyph_->Glyph(); }
  void SetGlyph(TBitmap* value) { glyph_->SetGlyph(value); }
  int NumGlyphs() const { return glyph_->NumGlyphs(); }
  void SetNumGlyphs(int value) { glyph_->SetNumGlyphs(value); }
  TButtonLayout Layout() const { return layout_; }
  void SetLayout(TButtonLayout value);
  int Margin() const { return margin_; }
  void SetMargin(int value);
  int Spacing() const { return spacing_; }
  void SetSpacing(int value);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);

  TButtonState State() const { return state_; }
  bool MouseInControl() const { return mouseInControl_; }
  TButtonGlyph& ButtonGlyph() { return *glyph_; }

protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  TBasicActionLink* CreateActionLink() override;
  void ActionChange(TObject* sender, bool checkDefaults) override;
  // The hot key (accel: whether the typed character is it) clicks.
  void CMDialogChar(TMessage& msg, bool accel);

private:
  void GlyphChanged(TObject*) { Invalidate(); }
  void UpdateExclusive();
  void ButtonPressed(TSpeedButton* sender);

  std::unique_ptr<TButtonGlyph> glyph_;
  TButtonState state_ = bsUp;
  bool allowAllUp_ = false;
  int groupIndex_ = 0;
  bool down_ = false;
  bool dragging_ = false;
  bool flat_ = false;
  TButtonLayout layout_ = blGlyphLeft;
  int margin_ = -1;
  int spacing_ = 4;
  bool transparent_ = true;
  bool mouseInControl_ = false;
};

// ---------------------------------------------------------------------------

// A push button with a glyph, drawn by the control (owner-drawn "BUTTON").
class TBitBtn : public TButton {
  KESTR_CLASS(TBitBtn, TButton)
public:
  static void Publish(TPublisher<TBitBtn>& p);
  explicit TBitBtn(TComponent* owner);
  ~TBitBtn() override;
  void Dispatch(TMessage& msg) override;

  TBitmap* Glyph() { return glyph_->Glyph(); }
  void SetGlyph(TBitmap* value) { glyph_->SetGlyph(value); }
  int NumGlyphs() const { return glyph_->NumGlyphs(); }
  void SetNumGlyphs(int value) { glyph_->SetNumGlyphs(value); }
  TButtonLayout Layout() const { return layout_; }
  void SetLayout(TButtonLayout value);
  int Margin() const { return margin_; }
  void SetMargin(int value);
  int Spacing() const { return spacing_; }
  void SetSpacing(int value);

  bool MouseInControl() const { return mouseInControl_; }
  TButtonGlyph& ButtonGlyph() { return *glyph_; }

protected:
  void CreateParams(TCreateParams& params) override;
  // An owner-drawn button cannot take the default style: it draws it.
  void SetButtonStyle(bool isDefault) override;
  // Draws the button for WM_DRAWITEM.
  virtual void DrawItem(const DRAWITEMSTRUCT& item);

private:
  void GlyphChanged(TObject*) { Invalidate(); }

  std::unique_ptr<TButtonGlyph> glyph_;
  TCanvas canvas_;
  TButtonLayout layout_ = blGlyphLeft;
  int margin_ = -1;
  int spacing_ = 4;
  bool isFocused_ = false;
  bool mouseInControl_ = false;
};

extern const int kButtonsUnit;
[[gnu::used]] static const int* const buttonsUnitLink = &kButtonsUnit;
