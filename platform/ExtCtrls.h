// Panels and images: TCustomPanel / TPanel (a container with bevels and a
// centred caption, in a window class "TPanel") and TImage (a picture drawn
// on its parent, stretched, centred or at its own size).
#pragma once

#include <memory>

#include "platform/StdCtrls.h"

KESTR_ENUM(TBevelCut, bvNone, bvLowered, bvRaised, bvSpace)

// Draws a frame width pixels wide inside rect (top and left in topColor,
// bottom and right in bottomColor) and shrinks rect by it.
void Frame3D(TCanvas* canvas, RECT& rect, TColor topColor, TColor bottomColor, int width);

class TCustomPanel : public TCustomControl {
  KESTR_CLASS(TCustomPanel, TCustomControl)
public:
  explicit TCustomPanel(TComponent* owner);
  void Dispatch(TMessage& msg) override;
  // Children sit inside the border and the bevels.
  void AlignControls(TControl* control, RECT& rect) override;

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  TBevelCut BevelInner() const { return bevelInner_; }
  void SetBevelInner(TBevelCut value);
  TBevelCut BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TBevelCut value);
  int BevelWidth() const { return bevelWidth_; }
  void SetBevelWidth(int value);
  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int value);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle value);
  // Repaint the whole panel when it is resized.
  bool FullRepaint() const { return fullRepaint_; }
  void SetFullRepaint(bool value) { fullRepaint_ = value; }
  // Kept for skinners that switch it off while they colour the panel.
  bool ParentBackground() const { return parentBackground_; }
  void SetParentBackground(bool value);

protected:
  void CreateParams(TCreateParams& params) override;
  void Paint() override;
  // The border and bevels; then the caption, centred vertically, drawn by
  // DrawCaption.
  void PaintPanel();
  virtual void DrawCaption(RECT rect, UINT flags);

private:
  TAlignment alignment_ = taCenter;
  TBevelCut bevelInner_ = bvNone;
  TBevelCut bevelOuter_ = bvRaised;
  int bevelWidth_ = 1;
  int borderWidth_ = 0;
  TBorderStyle borderStyle_ = bsNone;
  bool fullRepaint_ = true;
  bool parentBackground_ = false;
};

template <typename T>
void PublishPanel(TPublisher<T>& p)
{
  p.Property(L"Caption", &TControl::Caption, &TControl::SetCaption).Stored(&TControl::IsCaptionStored);
  p.Property(L"Alignment", &TCustomPanel::Alignment, &TCustomPanel::SetAlignment).Default(taCenter);
  p.Property(L"BevelInner", &TCustomPanel::BevelInner, &TCustomPanel::SetBevelInner).Default(bvNone);
  p.Property(L"BevelOuter", &TCustomPanel::BevelOuter, &TCustomPanel::SetBevelOuter).Default(bvRaised);
  p.Property(L"BevelWidth", &TCustomPanel::BevelWidth, &TCustomPanel::SetBevelWidth).Default(1);
  p.Property(L"BorderWidth", &TCustomPanel::BorderWidth, &TCustomPanel::SetBorderWidth).Default(0);
  p.Property(L"BorderStyle", &TCustomPanel::BorderStyle, &TCustomPanel::SetBorderStyle).Default(bsNone);
  p.Property(L"FullRepaint", &TCustomPanel::FullRepaint, &TCustomPanel::SetFullRepaint).Default(true);
  p.Property(L"ParentBackground", &TCustomPanel::ParentBackground, &TCustomPanel::SetParentBackground).Default(false);
  p.Property(L"TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(false);
  PublishColorAndFont(p);
  PublishMouseEvents(p);
  p.Property(L"OnEnter", &TWinControl::OnEnter);
  p.Property(L"OnExit", &TWinControl::OnExit);
  p.Property(L"OnResize", &TControl::OnResize);
}

class TPanel : public TCustomPanel {
  KESTR_CLASS(TPanel, TCustomPanel)
public:
  static void Publish(TPublisher<TPanel>& p) { PublishPanel(p); }
  explicit TPanel(TComponent* owner) : TCustomPanel(owner) {}
};

// ---------------------------------------------------------------------------

class TImage : public TGraphicControl {
  KESTR_CLASS(TImage, TGraphicControl)
public:
  static void Publish(TPublisher<TImage>& p);
  explicit TImage(TComponent* owner);
  ~TImage() override;

  TPicture* Picture() { return picture_.get(); }
  void SetPicture(TPicture* value) { picture_->Assign(value); }
  // The canvas of the picture's bitmap (an empty picture gets a bitmap of
  // the control's size); EInvalidOperation for another kind of picture.
  TCanvas* Canvas();
  // Where the picture is drawn in the control.
  RECT DestRect();

  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool value);
  bool Center() const { return center_; }
  void SetCenter(bool value);
  bool Proportional() const { return proportional_; }
  void SetProportional(bool value);
  bool Stretch() const { return stretch_; }
  void SetStretch(bool value);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);

protected:
  void Paint() override;
  virtual void PictureChanged(TObject* sender);
  // Puts picture in place of the one the image has, keeping what the old
  // one notified.
  void ReplacePicture(TPicture* picture);

private:
  std::unique_ptr<TPicture> picture_;
  bool autoSize_ = false;
  bool center_ = false;
  bool proportional_ = false;
  bool stretch_ = false;
  bool transparent_ = false;
};

template <typename T>
void PublishImage(TPublisher<T>& p)
{
  p.Property(L"Picture", &TImage::Picture, &TImage::SetPicture);
  p.Property(L"AutoSize", &TImage::AutoSize, &TImage::SetAutoSize).Default(false);
  p.Property(L"Center", &TImage::Center, &TImage::SetCenter).Default(false);
  p.Property(L"Proportional", &TImage::Proportional, &TImage::SetProportional).Default(false);
  p.Property(L"Stretch", &TImage::Stretch, &TImage::SetStretch).Default(false);
  p.Property(L"Transparent", &TImage::Transparent, &TImage::SetTransparent).Default(false);
  PublishMouseEvents(p);
}

extern const int kExtCtrlsUnit;
[[gnu::used]] static const int* const extCtrlsUnitLink = &kExtCtrlsUnit;
