// Skin elements.
#include "skin/SkinElements.h"

#include <utility>

// Every element owns an image from construction, so Bitmap() is never null, only possibly empty.
TDataSkinObject::TDataSkinObject(std::string name) : bitmap_(std::make_unique<TBitmap>()), name_(std::move(name)) {}

TDataSkinObject::~TDataSkinObject() = default;

int TDataSkinObject::CellWidth(bool vertical) const
{
  // Vertical cells share the full width. Side by side, a 90-pixel image with Frame 3 gives 30, and
  // a Frame of 0 or less gives 0.
  if (vertical) return bitmap_->Width();
  return Frame > 0 ? bitmap_->Width() / Frame : 0;
}

int TDataSkinObject::CellHeight(bool vertical) const
{
  // Mirrors CellWidth: the height is divided by Frame only for vertical cells.
  if (!vertical) return bitmap_->Height();
  return Frame > 0 ? bitmap_->Height() / Frame : 0;
}

TDataSkinBorder::TDataSkinBorder(std::string name)
    : TDataSkinObject(std::move(name)), bitmap2_(std::make_unique<TBitmap>())
{
}

TDataSkinBorder::~TDataSkinBorder() = default;

TDataSkinTitle::TDataSkinTitle(std::string name) : TDataSkinObject(std::move(name)) {}

TDataSkinButton::TDataSkinButton(std::string name)
    : TDataSkinObject(std::move(name)), check_(std::make_unique<TBitmap>()), radio_(std::make_unique<TBitmap>())
{
}

TDataSkinButton::~TDataSkinButton() = default;

void TDataSkinButton::Clear()
{
  // The three images are assigned nil, and every field goes back to its declared default; the name
  // is kept.
  Bitmap()->Assign(nullptr);
  check_->Assign(nullptr);
  radio_->Assign(nullptr);
  LeftWidth = TopHeight = RightWidth = BottomHeight = 0;
  Trans = Tile = Frame = Style = 0;
  NormalColour = MouseOverColour = PressedColour = SkinNoColour;
  NormalColour2 = MouseOverColour2 = PressedColour2 = clBtnText;
  RadioButtonFrame = CheckButtonFrame = 0;
  HasNormalColour2 = HasMouseOverColour2 = HasPressedColour2 = false;
}

TDataSkinSysButton::TDataSkinSysButton(std::string name) : TDataSkinObject(std::move(name)) {}

TDataSkinBoxLabel::TDataSkinBoxLabel(std::string name) : TDataSkinObject(std::move(name)) {}
