// Skin elements: one image of the skin (its state cells side by side, or one
// above the other for frame tops and bottoms) with the margins of its
// nine-part cut and how it is drawn. TSkinData (skin/SkinData.h) makes them
// from the skin package; the skinners draw them with skin/SkinDraw.h.
#pragma once

#include <memory>
#include <string>

#include "platform/Graphics.h"
#include "platform/Objects.h"

// A text colour that was not given.
constexpr int SkinNoColour = -1;

class TDataSkinObject : public TObject {
  KESTR_CLASS(TDataSkinObject, TObject)
public:
  // name: the INI section the element came from.
  explicit TDataSkinObject(std::string name);
  ~TDataSkinObject() override;

  // The element's image, never nil (empty when the skin has none).
  TBitmap* Bitmap() const { return bitmap_.get(); }
  // The skin has this element with a picture.
  bool Present() const { return !bitmap_->Empty(); }
  const std::string& Name() const { return name_; }

  // Size of one of Frame cells: cells side by side (or one above the other
  // when vertical); 0 when there are none.
  int CellWidth(bool vertical = false) const;
  int CellHeight(bool vertical = false) const;

  // Margins of the nine-part cut, in pixels.
  int LeftWidth = 0;
  int TopHeight = 0;
  int RightWidth = 0;
  int BottomHeight = 0;
  int Trans = 0;  // 1: magenta is transparent
  int Tile = 0;   // 0 stretch, 1 tile (frame parts: 1 stretch, else tile)
  int Frame = 0;  // the number of state cells in Bitmap
  int Style = 0;
  int NormalColour = SkinNoColour;
  int MouseOverColour = SkinNoColour;
  int PressedColour = SkinNoColour;
  TColor NormalColour2 = clBtnText;
  TColor MouseOverColour2 = clBtnText;
  TColor PressedColour2 = clBtnText;

private:
  std::unique_ptr<TBitmap> bitmap_;
  std::string name_;
};

// An element with a second image: the glyphs of the up-down arrows, the
// pane border of the tabs, the mirrored combo button.
class TDataSkinBorder : public TDataSkinObject {
  KESTR_CLASS(TDataSkinBorder, TDataSkinObject)
public:
  explicit TDataSkinBorder(std::string name);
  ~TDataSkinBorder() override;
  TBitmap* Bitmap2() const { return bitmap2_.get(); }

private:
  std::unique_ptr<TBitmap> bitmap2_;
};

// The caption: Bitmap is the text background image; LeftWidth, TopHeight
// and RightWidth hold the text shift, vertical shift and right clip.
class TDataSkinTitle : public TDataSkinObject {
  KESTR_CLASS(TDataSkinTitle, TDataSkinObject)
public:
  explicit TDataSkinTitle(std::string name);

  int TextShift() const { return LeftWidth; }
  int TextShiftVert() const { return TopHeight; }
  int TextRightClip() const { return RightWidth; }

  int TextAlignment = 0;  // 0 left, 1 centre, 2 right
  int Textbackground = 0;
  int FontHeight = 14;
  int TXTBackleft = 0;
  int TXTBackRight = 0;
  TColor ActiveText = clNone;  // clNone: not given
  TColor InActiveText = clNone;
};

// Push buttons, with the check-box and radio-button images.
class TDataSkinButton : public TDataSkinObject {
  KESTR_CLASS(TDataSkinButton, TDataSkinObject)
public:
  explicit TDataSkinButton(std::string name);
  ~TDataSkinButton() override;

  TBitmap* CheckButton() const { return check_.get(); }
  TBitmap* RadioButton() const { return radio_.get(); }
  int RadioButtonFrame = 0;
  int CheckButtonFrame = 0;
  // Whether the skin gave each second text colour.
  bool HasNormalColour2 = false;
  bool HasMouseOverColour2 = false;
  bool HasPressedColour2 = false;

  // Resets every field and image (before the skin is read again).
  void Clear();

private:
  std::unique_ptr<TBitmap> check_;
  std::unique_ptr<TBitmap> radio_;
};

// A caption button: what it does, where it sits and when it shows.
class TDataSkinSysButton : public TDataSkinObject {
  KESTR_CLASS(TDataSkinSysButton, TDataSkinObject)
public:
  explicit TDataSkinSysButton(std::string name);

  int Action = 0;  // 0 close, 1 maximise, 2 minimise, 3 system menu, 7..9 MDI child buttons
  int Align = 0;   // 0 from the left, 1 from the right, 2/3 beside the caption text, 100 menu bar
  int Xcoord = 0;
  int Ycoord = 0;
  int CombineOp = -1;
  int Visibility = 0;
  int Visibility1 = 0;
};

// The group box label background.
class TDataSkinBoxLabel : public TDataSkinObject {
  KESTR_CLASS(TDataSkinBoxLabel, TDataSkinObject)
public:
  explicit TDataSkinBoxLabel(std::string name);

  int BackgroundLeftShift = 0;
  int BackgroundRightShift = 0;
  int BackgroundAlignment = 0;
};
