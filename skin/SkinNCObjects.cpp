// Frame and caption objects.
#include "skin/SkinNCObjects.h"

#include <memory>

TNCObject::~TNCObject()
{
  // The form must never point at a freed object.
  if (IsHot()) form_->SetHotObject(nullptr);
}

void TNCObject::MouseDown()
{
  if (!form_) return;
  TNCObject* hot = form_->HotObject();
  if (hot && hot != this) hot->MouseLeave();
  if (!Shown) return;
  form_->SetHotObject(this);
  State = StatePressed;
  Paint();
}

void TNCObject::MouseUp()
{
  if (!Shown) return;
  State = StateHot;
  Paint();
}

void TNCObject::MouseMove()
{
  if (!form_) return;
  TNCObject* hot = form_->HotObject();
  if (hot == this) return;
  if (hot) hot->MouseLeave();
  if (!Shown) return;
  form_->SetHotObject(this);
  State = StateHot;
  Paint();
}

void TNCObject::MouseLeave()
{
  // A hidden object stops being hot as well, so that nothing keeps
  // pointing at it.
  if (IsHot()) form_->SetHotObject(nullptr);
  if (!Shown) return;
  State = StateNormal;
  Paint();
}

void TWinSysButton::Paint()
{
  if (Form()) Form()->PaintSysButton(this);
}

TBitmap& FormWorkBitmap()
{
  static std::unique_ptr<TBitmap> bitmap;
  if (!bitmap) {
    bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(pf24bit);
    SetStretchBltMode(bitmap->Canvas()->Handle(), COLORONCOLOR);
  }
  return *bitmap;
}
