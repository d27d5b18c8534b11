// The push-button skinners: plain buttons (framework controls or bare
// "Button" windows), buttons with a glyph, speed buttons (graphic controls
// without a window) and buttons with a drop-down arrow. Each draws the
// skin's Buttons element in a work bitmap of its own and copies it to the
// screen in one piece; a skin without a Buttons picture leaves the buttons
// to draw themselves.
//
// Frames of the Buttons element: 1 normal, 2 pressed, 3 disabled, 4 hot,
// 5 focused or default.
#pragma once

#include "platform/Win.h"

#include <memory>
#include <string>

#include "platform/Graphics.h"
#include "platform/ImageList.h"
#include "skin/SkinControl.h"

class TSkinButton : public TSkinControl {
  KESTR_CLASS(TSkinButton, TSkinControl)
public:
  // The Tag that makes a button show its parent's background.
  static constexpr int TransparentTag = 5555;

  explicit TSkinButton(TComponent* owner);
  ~TSkinButton() override;

  // Inherited; then the class flag for control classes beginning with "trz"
  // or "tel" (their mouse-down is not forwarded), and the transparent rule.
  void SubclassControl(ISkinFormHost* form, TSkinData* skinData, bool applyColor, TCanvas* canvas) override;
  // The mouse-down never reaches the control's own handling: it becomes
  // MouseDown, and the button-up after it the click (Click, or WM_COMMAND
  // to a bare window's parent).
  bool BeforeMessage(TMessage& msg) override;
  void AfterMessage(TMessage& msg) override;
  void DrawSkin(HDC dc, const RECT& rect) override;

  // Disabled wins over everything, pressed over hot, hot over focused.
  static int ButtonFrame(bool pressed, bool hot, bool focused, bool isDefault, bool enabled);
  bool Transparent() const { return transparent_; }
  bool MultiLine() const { return multiLine_; }
  TBitmap* WorkBitmap() const { return work_.get(); }

protected:
  // The skin has a push-button picture.
  bool HasButtonImage() const;
  // The skin's text colour of a state frame when it gives one (1 normal,
  // 4 hot, 2 pressed); clBtnShadow when disabled; else normal.
  TColor StateTextColor(int frame, TColor normal) const;
  // Sizes the work bitmap to rect, paints the background (the parent's for
  // a transparent button, else the face) and, with frame above 0, that
  // Buttons frame; nil for an empty rectangle.
  TCanvas* PrepareWork(const RECT& rect, int frame);
  // The control's font, or a bare window's WM_GETFONT in the skin's
  // ButtonText colour.
  void SelectFont(TCanvas* canvas);
  // Copies the work bitmap to dc at rect.
  void PutWork(HDC dc, const RECT& rect);
  // Focus and enabled state of the window (or control), read at each draw.
  void ReadWindowState();
  void Click();

  std::unique_ptr<TBitmap> work_;
  bool multiLine_ = false;
  bool transparent_ = false;
  bool redrawLock_ = false;
};

// A button with a glyph (or an image of an image list) beside its caption.
class TSkinBitButton : public TSkinButton {
  KESTR_CLASS(TSkinBitButton, TSkinButton)
public:
  explicit TSkinBitButton(TComponent* owner) : TSkinButton(owner) {}

  void DrawSkin(HDC dc, const RECT& rect) override;

  // The published graphic drawn instead of Glyph (PNG buttons: "PngImage");
  // such a button has no Default rule.
  const std::wstring& GlyphProperty() const { return glyphProperty_; }
  void SetGlyphProperty(const std::wstring& name) { glyphProperty_ = name; }

protected:
  // What the control publishes for its glyph.
  struct TButtonGlyph {
    TGraphic* graphic = nullptr;
    TImageList* images = nullptr;
    int numGlyphs = 1;
    int imageIndex = -1;
    int disabledIndex = -1;
    int width = 0;
    int height = 0;
    bool fromImages = false;
  };
  TButtonGlyph ReadGlyph() const;
  // Glyph cell (1 up, 2 disabled, 3 pressed, 4 down) and caption laid out
  // in area by Layout, Margin, Spacing and Alignment.
  void DrawGlyphAndCaption(TCanvas* canvas, const RECT& area, const TButtonGlyph& glyph, int glyphCell);

  std::wstring glyphProperty_;
};

// A speed button: a graphic control drawn on its parent's window.
class TSkinSpeedButton : public TSkinBitButton {
  KESTR_CLASS(TSkinSpeedButton, TSkinBitButton)
public:
  explicit TSkinSpeedButton(TComponent* owner) : TSkinBitButton(owner) {}
  ~TSkinSpeedButton() override;

  // Attaches to the owner control: redraws go to it (Invalidate), its
  // WindowProc gets the skinner in front.
  void SubclassSpeedButton(ISkinFormHost* form, TSkinData* skinData, TCanvas* canvas);
  void SubclassControl(ISkinFormHost* form, TSkinData* skinData, bool applyColor, TCanvas* canvas) override;
  bool BeforeMessage(TMessage& msg) override;
  void AfterMessage(TMessage& msg) override;
  // Draws at once on the parent's window (dc 0) or on dc.
  void PaintWindow(HDC dc) override;
  void DrawSkin(HDC dc, const RECT& rect) override;

private:
  bool painting_ = false;
};

// A button with a drop-down arrow at its right.
class TSkinMenuButton : public TSkinButton {
  KESTR_CLASS(TSkinMenuButton, TSkinButton)
public:
  explicit TSkinMenuButton(TComponent* owner) : TSkinButton(owner) {}

  void DrawSkin(HDC dc, const RECT& rect) override;
};
