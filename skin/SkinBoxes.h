// Skinners of boxes and containers: group boxes, panels and other plain
// containers, check boxes and radio buttons (the skin's box glyphs), check
// boxes and radio buttons of other class libraries that take a glyph strip
// through their properties, static boxes and bevel windows, size grips and
// tab sheets.
#pragma once

#include "platform/Win.h"

#include <memory>

#include "platform/Graphics.h"
#include "skin/SkinControl.h"

// A group box: a rounded frame in the skin's shadow colour with the caption
// cutting its top edge. A framework group box is painted whole by the
// skinner; a bare one ("Button" with BS_GROUPBOX) is painted over after the
// system drew it.
class TSkinGroupBox : public TSkinControl {
  KESTR_CLASS(TSkinGroupBox, TSkinControl)
public:
  explicit TSkinGroupBox(TComponent* owner) : TSkinControl(owner) {}

  // Inherited; the class flag marks a framework control.
  void SubclassControl(ISkinFormHost* form, TSkinData* skinData, bool applyColor, TCanvas* canvas) override;
  bool BeforeMessage(TMessage& msg) override;
  void DrawSkin(HDC dc, const RECT& rect) override;
};

// A panel or other container: it only takes the skin's face colour while
// attached; its messages are left alone.
class TSkinBox : public TSkinControl {
  KESTR_CLASS(TSkinBox, TSkinControl)
public:
  explicit TSkinBox(TComponent* owner) : TSkinControl(owner) {}

  void SubclassControl(ISkinFormHost* form, TSkinData* skinData, bool applyColor, TCanvas* canvas) override;
  void Unsubclass() override;
  void AfterMessage(TMessage&) override {}
};

// What check boxes and radio buttons share: the box glyph from a strip of
// the skin's Buttons element beside the caption. A framework control is
// painted whole (box and caption); a bare one gets the box drawn over the
// system's own. Tag 5555 or the skin's xoTransparent show the parent's
// background behind a framework control.
class TSkinCheckControl : public TSkinControl {
  KESTR_CLASS(TSkinCheckControl, TSkinControl)
public:
  static constexpr int TransparentTag = 5555;

  explicit TSkinCheckControl(TComponent* owner) : TSkinControl(owner) {}

  void SubclassControl(ISkinFormHost* form, TSkinData* skinData, bool applyColor, TCanvas* canvas) override;
  bool BeforeMessage(TMessage& msg) override;
  void AfterMessage(TMessage& msg) override;
  void DrawSkin(HDC dc, const RECT& rect) override;

  bool Transparent() const { return transparent_; }
  // The strip cell the box shows now (from 1); 0 without a glyph strip.
  int GlyphFrame();

protected:
  virtual TBitmap* GlyphStrip() const = 0;
  virtual int GlyphFrameCount() const = 0;
  // The state cell before the strip's own numbering (see the classes).
  virtual int GlyphState() = 0;
  // Reads focus and enabled state of the window (or control).
  void ReadWindowState();

  bool transparent_ = false;
};

// A check box. Cells: 1 unchecked, 2 checked, 3 unchecked disabled,
// 4 checked disabled or indeterminate; a strip of 12 cells has four per
// state (normal, hot, pressed, disabled) for unchecked, checked and
// indeterminate boxes.
class TSkinCheckBox : public TSkinCheckControl {
  KESTR_CLASS(TSkinCheckBox, TSkinCheckControl)
public:
  explicit TSkinCheckBox(TComponent* owner) : TSkinCheckControl(owner) {}

  void AfterMessage(TMessage& msg) override;
  // The last BM_SETCHECK value + 1; 0 before any.
  int DataCheckState() const { return dataCheckState_; }

protected:
  TBitmap* GlyphStrip() const override;
  int GlyphFrameCount() const override;
  int GlyphState() override;

private:
  int dataCheckState_ = 0;
};

// A radio button. Cells: 1 off, 2 on, 3 off disabled, 4 on disabled; a
// strip of 8 cells has four per state.
class TSkinRadioButton : public TSkinCheckControl {
  KESTR_CLASS(TSkinRadioButton, TSkinCheckControl)
public:
  explicit TSkinRadioButton(TComponent* owner) : TSkinCheckControl(owner) {}

protected:
  TBitmap* GlyphStrip() const override;
  int GlyphFrameCount() const override;
  int GlyphState() override;
};

// A static box, bevel or tree window: erased and coloured with the skin's
// face.
class TSkinBoxH : public TSkinControl {
  KESTR_CLASS(TSkinBoxH, TSkinControl)
public:
  explicit TSkinBoxH(TComponent* owner) : TSkinControl(owner) {}
  bool BeforeMessage(TMessage& msg) override;
};

// A size grip: plain face colour.
class TSkinSizer : public TSkinControl {
  KESTR_CLASS(TSkinSizer, TSkinControl)
public:
  explicit TSkinSizer(TComponent* owner) : TSkinControl(owner) {}
  void DrawSkin(HDC dc, const RECT& rect) override;
};

// A tab sheet: the face colour behind its graphic children.
class TSkinTabSheet : public TSkinControl {
  KESTR_CLASS(TSkinTabSheet, TSkinControl)
public:
  explicit TSkinTabSheet(TComponent* owner) : TSkinControl(owner) {}
  bool BeforeMessage(TMessage& msg) override;
  void DrawSkin(HDC dc, const RECT& rect) override;
};

// A check box or radio button of another class library that draws itself
// from a glyph strip it publishes: the skinner builds the strip from the
// skin's box glyphs and hands it over. It never takes the window procedure.
class TSkinObjImage : public TSkinControl {
  KESTR_CLASS(TSkinObjImage, TSkinControl)
public:
  // Glyph kinds.
  static constexpr int KindCheckBox = 1;     // CustomGlyphs, nine cells
  static constexpr int KindRadioButton = 2;  // CustomGlyphs, six cells
  static constexpr int KindGlyphCheck = 3;   // Properties.Glyph, six cells

  explicit TSkinObjImage(TComponent* owner);
  ~TSkinObjImage() override;

  int Kind() const { return kind_; }
  void SetKind(int kind) { kind_ = kind; }

  void SubclassControl(ISkinFormHost* form, TSkinData* skinData, bool applyColor, TCanvas* canvas) override;
  void Unsubclass() override;
  void ApplyColor() override;

  // The strip last built (empty when the skin has no glyphs for the kind).
  TBitmap* Strip() const { return strip_.get(); }

private:
  void BuildGlyphs();

  int kind_ = 0;
  std::unique_ptr<TBitmap> strip_;
};
