/*
 * Registers the panel and image classes and draws sunken or raised 3D frames, which the panel and
 * image controls use when painting. Panel setters store a value, re-lay out the child controls
 * inside the frame and repaint. Paint draws the outer bevel, the border band and the inner bevel,
 * shrinking one rectangle as it goes, then fills what is left and centres the caption in it. Each
 * image setter calls PictureChanged, which is also the picture's change handler; it resizes the
 * control, syncs transparency, sets or clears csOpaque and repaints.
 */
#include "platform/ExtCtrls.h"

const int kExtCtrlsUnit = 0;

namespace {

RegisterComponentClass<TPanel> registerPanel;
RegisterComponentClass<TImage> registerImage;

// bvLowered gives a shadow top and a highlight bottom; every other value gets the reverse.
void BevelColors(TBevelCut bevel, TColor& top, TColor& bottom)
{
  top = bevel == bvLowered ? clBtnShadow : clBtnHighlight;
  bottom = bevel == bvLowered ? clBtnHighlight : clBtnShadow;
}

}  // namespace

// Draws width nested one-pixel rings and returns rect inset by width on each side. Example:
// 0,0,100,50 with width 2 becomes 2,2,98,48. A width of zero or less draws nothing and leaves rect
// unchanged.
void Frame3D(TCanvas* canvas, RECT& rect, TColor topColor, TColor bottomColor, int width)
{
  canvas->Pen()->SetWidth(1);
  canvas->Pen()->SetStyle(psSolid);
  // Makes right and bottom inclusive pixel coordinates for Polyline; they are restored after the
  // loop.
  --rect.bottom;
  --rect.right;
  for (; width > 0; --width) {
    POINT topLeft{rect.left, rect.top}, topRight{rect.right, rect.top};
    POINT bottomLeft{rect.left, rect.bottom}, bottomRight{rect.right, rect.bottom};
    canvas->Pen()->SetColor(topColor);
    canvas->Polyline({bottomLeft, topLeft, topRight});
    canvas->Pen()->SetColor(bottomColor);
    // Ends the bottom stroke one pixel past the left edge, so the bottom-left corner pixel is
    // drawn even if the end point of a polyline is not.
    --bottomLeft.x;
    canvas->Polyline({topRight, bottomRight, bottomLeft});
    InflateRect(&rect, -1, -1);
  }
  ++rect.bottom;
  ++rect.right;
}

// ---------------------------------------------------------------------------
// TCustomPanel

TCustomPanel::TCustomPanel(TComponent* owner) : TCustomControl(owner)
{
  // Assigned rather than OR-ed, replacing the inherited style set.
  controlStyle_ =
      csAcceptsControls | csCaptureMouse | csClickEvents | csSetCaption | csOpaque | csDoubleClicks | csReplicatable;
  SetBounds(0, 0, 185, 41);
  SetColor(clBtnFace);
}

void TCustomPanel::CreateParams(TCreateParams& params)
{
  TCustomControl::CreateParams(params);
  // Because this is a window style, a change of border style takes effect only when the window is
  // recreated, as SetBorderStyle does.
  if (borderStyle_ == bsSingle) params.ExStyle |= WS_EX_CLIENTEDGE;
  // Removing these class styles stops every resize from repainting the whole window; the WM_SIZE
  // case below repaints only when fullRepaint_ is set.
  params.WindowClass.style &= ~static_cast<UINT>(CS_HREDRAW | CS_VREDRAW);
}

void TCustomPanel::Dispatch(TMessage& msg)
{
  switch (msg.Msg) {
    case WM_SIZE:
      TCustomControl::Dispatch(msg);
      if (fullRepaint_) Invalidate();
      return;
    case CM_TEXTCHANGED:
      Invalidate();
      return;
  }
  TCustomControl::Dispatch(msg);
}

void TCustomPanel::AlignControls(TControl* control, RECT& rect)
{
  // The inset matches the frames PaintPanel draws. Example: borderWidth 2, bevelWidth 1 and both
  // bevels on give an inset of 4.
  int bevel = borderWidth_;
  if (bevelOuter_ != bvNone) bevel += bevelWidth_;
  if (bevelInner_ != bvNone) bevel += bevelWidth_;
  InflateRect(&rect, -bevel, -bevel);
  TCustomControl::AlignControls(control, rect);
}

void TCustomPanel::Paint()
{
  PaintPanel();
}

void TCustomPanel::PaintPanel()
{
  TCanvas* canvas = Canvas();
  RECT rect = ClientRect();
  TColor top, bottom;
  if (bevelOuter_ != bvNone) {
    BevelColors(bevelOuter_, top, bottom);
    Frame3D(canvas, rect, top, bottom, bevelWidth_);
  }
  // The border band is drawn in the panel colour between the two bevels.
  Frame3D(canvas, rect, Color(), Color(), borderWidth_);
  if (bevelInner_ != bvNone) {
    BevelColors(bevelInner_, top, bottom);
    Frame3D(canvas, rect, top, bottom, bevelWidth_);
  }
  canvas->Brush()->SetColor(Color());
  canvas->Brush()->SetStyle(bsSolid);
  canvas->FillRect(rect);
  // With a clear brush, the caption is drawn without filling behind its text.
  canvas->Brush()->SetStyle(bsClear);
  canvas->Font()->Assign(Font());
  int fontHeight = canvas->TextHeight(L"W");
  // Centres one text line. Example: a rect of 4..37 and a font height of 13 give top 14 and bottom
  // 27.
  rect.top = (rect.bottom + rect.top - fontHeight) / 2;
  rect.bottom = rect.top + fontHeight;
  DrawCaption(rect,
              DT_EXPANDTABS | DT_VCENTER | AlignmentToDrawTextFlag(alignment_) | DrawTextBiDiModeFlagsReadingOnly());
}

void TCustomPanel::DrawCaption(RECT rect, UINT flags)
{
  Canvas()->DrawText(rect, Caption(), flags);
}

void TCustomPanel::SetAlignment(TAlignment value)
{
  alignment_ = value;
  Invalidate();
}

void TCustomPanel::SetBevelInner(TBevelCut value)
{
  bevelInner_ = value;
  Realign();
  Invalidate();
}

void TCustomPanel::SetBevelOuter(TBevelCut value)
{
  bevelOuter_ = value;
  Realign();
  Invalidate();
}

void TCustomPanel::SetBevelWidth(int value)
{
  // The bevel width is held at 1 or more; the border width below is held at 0 or more.
  bevelWidth_ = std::max(value, 1);
  Realign();
  Invalidate();
}

void TCustomPanel::SetBorderWidth(int value)
{
  borderWidth_ = std::max(value, 0);
  Realign();
  Invalidate();
}

void TCustomPanel::SetBorderStyle(TBorderStyle value)
{
  // Returns early so an unchanged value does not recreate the window.
  if (borderStyle_ == value) return;
  borderStyle_ = value;
  RecreateWnd();
}

void TCustomPanel::SetParentBackground(bool value)
{
  parentBackground_ = value;
  Invalidate();
}

// ---------------------------------------------------------------------------
// TImage

void TImage::Publish(TPublisher<TImage>& p)
{
  PublishImage(p);
}

TImage::TImage(TComponent* owner) : TGraphicControl(owner)
{
  controlStyle_ |= csReplicatable;
  picture_ = std::make_unique<TPicture>();
  // Any change to the picture runs PictureChanged, which resizes and repaints the control.
  picture_->OnChange = TNotifyEvent(this, &TImage::PictureChanged);
  SetBounds(0, 0, 105, 105);
}

TImage::~TImage() = default;

void TImage::ReplacePicture(TPicture* picture)
{
  // Takes ownership of picture, which must not be null. It copies the current content and change
  // handler into it, and the old picture is destroyed when it is replaced.
  std::unique_ptr<TPicture> replacement(picture);
  replacement->Assign(picture_.get());
  replacement->OnChange = picture_->OnChange;
  picture_ = std::move(replacement);
}

TCanvas* TImage::Canvas()
{
  // An empty picture gets a bitmap of the control's size, at least 1x1, so there is something to
  // draw on.
  if (!picture_->Graphic()) {
    TBitmap bitmap(std::max(width_, 1), std::max(height_, 1));
    picture_->SetGraphic(&bitmap);
  }
  auto* bitmap = dynamic_cast<TBitmap*>(picture_->Graphic());
  // Only a bitmap has a canvas to return.
  if (!bitmap) throw EInvalidOperation(L"Can only modify an image if it contains a bitmap");
  return bitmap->Canvas();
}

RECT TImage::DestRect()
{
  int w = picture_->Width(), h = picture_->Height();
  int cw = width_, ch = height_;
  // Scaling happens when stretch_ is set, or when proportional_ is set and the picture is larger
  // than the control. A smaller picture under proportional_ alone keeps its natural size.
  if (stretch_ || (proportional_ && (w > cw || h > ch))) {
    if (proportional_ && w > 0 && h > 0) {
      double aspect = static_cast<double>(w) / h;
      // Example: a 200x100 picture in a 100x100 control has aspect 2, giving 100x50. A 100x200
      // picture in a 100x50 control takes the other branch and gives 25x50.
      if (w > h) {
        w = cw;
        h = static_cast<int>(cw / aspect);
        if (h > ch) {
          h = ch;
          w = static_cast<int>(ch * aspect);
        }
      } else {
        h = ch;
        w = static_cast<int>(ch * aspect);
        if (w > cw) {
          w = cw;
          h = static_cast<int>(cw / aspect);
        }
      }
    } else {
      // Stretching without proportional_, or a picture with a zero side, fills the whole control.
      w = cw;
      h = ch;
    }
  }
  RECT r{0, 0, w, h};
  // Offsets by half the space left over; this is negative when the picture is larger than the
  // control.
  if (center_) OffsetRect(&r, (cw - w) / 2, (ch - h) / 2);
  return r;
}

void TImage::Paint()
{
  // Names TGraphicControl::Canvas because TImage::Canvas returns the bitmap's canvas, not the
  // control's.
  if (TGraphic* graphic = picture_->Graphic(); graphic && !graphic->Empty())
    TGraphicControl::Canvas()->StretchDraw(DestRect(), graphic);
}

void TImage::PictureChanged(TObject*)
{
  // Auto-size applies only when both sides of the picture are positive.
  if (autoSize_ && picture_->Width() > 0 && picture_->Height() > 0)
    SetBounds(left_, top_, picture_->Width(), picture_->Height());
  TGraphic* graphic = picture_->Graphic();
  bool opaque = false;
  if (graphic) {
    // Icons are left as they are; other graphics follow the control's transparent_ setting.
    if (!graphic->Is<TIcon>() && graphic->Transparent() != transparent_) graphic->SetTransparent(transparent_);
    RECT d = DestRect();
    // csOpaque is set only when the picture is not transparent and its destination covers the
    // whole control.
    opaque = !graphic->Transparent() && d.left <= 0 && d.top <= 0 && d.right >= width_ && d.bottom >= height_;
  }
  if (opaque)
    controlStyle_ |= csOpaque;
  else
    controlStyle_ &= ~static_cast<uint32_t>(csOpaque);
  Invalidate();
}

void TImage::SetAutoSize(bool value)
{
  autoSize_ = value;
  // Each setter recomputes the size, opacity and paint through PictureChanged.
  PictureChanged(this);
}

void TImage::SetCenter(bool value)
{
  center_ = value;
  PictureChanged(this);
}

void TImage::SetProportional(bool value)
{
  proportional_ = value;
  PictureChanged(this);
}

void TImage::SetStretch(bool value)
{
  stretch_ = value;
  PictureChanged(this);
}

void TImage::SetTransparent(bool value)
{
  transparent_ = value;
  PictureChanged(this);
}
