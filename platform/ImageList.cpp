/*
 * Wraps a common-controls image list whose handle is made lazily from the width, height and mask
 * setting, and destroyed when any of these changes, which empties the list. Each add, replace,
 * delete, clear or colour change ends in Changed, which fires OnChange. Bitmaps go in as 24-bit
 * copies, and disabled images are greyed by hand through their mask.
 */
#include "platform/ImageList.h"

#include "platform/ResourceStream.h"

namespace {

// Images go to the list in 24 bits: a 32-bit image whose fourth bytes are
// not all zero would be blended by them instead of masked.
void Copy24(TBitmap* image, TBitmap& copy)
{
  copy.Assign(image);
  copy.SetPixelFormat(pf24bit);
}

COLORREF ListColor(TColor color)
{
  // clNone maps to the list's own CLR_NONE rather than to a colour value, so the list keeps no
  // background.
  return color == clNone ? CLR_NONE : static_cast<COLORREF>(ColorToRGB(color));
}

}  // namespace

void TImageList::Publish(TPublisher<TImageList>& p)
{
  p.Property(L"BkColor", &TImageList::BkColor, &TImageList::SetBkColor).Idents(ColorIdents()).Default(clNone);
  p.Property(L"Height", &TImageList::Height, &TImageList::SetHeight).Default(16);
  p.Property(L"Masked", &TImageList::Masked, &TImageList::SetMasked).Default(true);
  p.Property(L"Width", &TImageList::Width, &TImageList::SetWidth).Default(16);
}

TImageList::TImageList(TComponent* owner) : TComponent(owner) {}

TImageList::~TImageList()
{
  if (handle_) ImageList_Destroy(handle_);
}

HIMAGELIST TImageList::Handle()
{
  if (!handle_) {
    // Starts with room for no images and grows by four at a time; the saved background colour is
    // applied to each new handle.
    handle_ = ImageList_Create(width_, height_, ILC_COLOR32 | (masked_ ? ILC_MASK : 0), 0, 4);
    if (!handle_) throw EOutOfResources(L"Out of system resources");
    ImageList_SetBkColor(handle_, ListColor(bkColor_));
  }
  return handle_;
}

void TImageList::Recreate()
{
  // The images go with the old handle; a new, empty one is made on the next Handle call.
  if (handle_) ImageList_Destroy(handle_);
  handle_ = nullptr;
  Changed();
}

void TImageList::Changed()
{
  if (OnChange) OnChange(this);
}

void TImageList::SetSize(int width, int height)
{
  // An unchanged size returns before validation, so it neither throws nor empties the list.
  if (width == width_ && height == height_) return;
  if (width <= 0 || height <= 0) throw EInvalidOperation(L"Invalid image size");
  width_ = width;
  height_ = height;
  Recreate();
}

void TImageList::SetMasked(bool masked)
{
  if (masked == masked_) return;
  masked_ = masked;
  Recreate();
}

void TImageList::SetBkColor(TColor color)
{
  bkColor_ = color;
  if (handle_) ImageList_SetBkColor(handle_, ListColor(color));
  Changed();
}

int TImageList::Count()
{
  // Reports zero without creating a handle, so CheckIndex rejects any index on a list never used.
  return handle_ ? ImageList_GetImageCount(handle_) : 0;
}

void TImageList::CheckIndex(int index)
{
  if (index < 0 || index >= Count()) throw EInvalidOperation(L"Invalid ImageList Index");
}

int TImageList::Add(TBitmap* image, TBitmap* mask)
{
  if (!image) throw EInvalidOperation(L"Unable to insert an image");
  TBitmap copy;
  Copy24(image, copy);
  int i = ImageList_Add(Handle(), copy.Handle(), mask ? mask->Handle() : nullptr);
  if (i < 0) throw EInvalidOperation(L"Unable to insert an image");
  Changed();
  return i;
}

int TImageList::AddMasked(TBitmap* image, TColor maskColor)
{
  if (!image) throw EInvalidOperation(L"Unable to insert an image");
  TBitmap copy;  // the list paints the masked pixels of what it is given black
  Copy24(image, copy);
  int i = ImageList_AddMasked(Handle(), copy.Handle(), static_cast<COLORREF>(ColorToRGB(maskColor)));
  if (i < 0) throw EInvalidOperation(L"Unable to insert an image");
  Changed();
  return i;
}

int TImageList::AddIcon(TIcon* icon)
{
  if (!icon || !icon->Handle()) throw EInvalidOperation(L"Unable to insert an image");
  int i = ImageList_ReplaceIcon(Handle(), -1, icon->Handle());
  if (i < 0) throw EInvalidOperation(L"Unable to insert an image");
  Changed();
  return i;
}

void TImageList::Replace(int index, TBitmap* image, TBitmap* mask)
{
  CheckIndex(index);
  TBitmap copy;
  Copy24(image, copy);
  if (!ImageList_Replace(handle_, index, copy.Handle(), mask ? mask->Handle() : nullptr))
    throw EInvalidOperation(L"Unable to replace an image");
  Changed();
}

void TImageList::ReplaceMasked(int index, TBitmap* image, TColor maskColor)
{
  CheckIndex(index);
  // Through a one-image list, which makes the mask from the colour.
  TImageList one(nullptr);
  // Sized like this list so the strip is cut the same way; the swap below leaves the old image in
  // the temporary list, which destroys it on return.
  one.SetSize(width_, height_);
  one.AddMasked(image, maskColor);
  ImageList_Copy(handle_, index, one.Handle(), 0, ILCF_SWAP);
  Changed();
}

void TImageList::Delete(int index)
{
  CheckIndex(index);
  ImageList_Remove(handle_, index);
  Changed();
}

void TImageList::Clear()
{
  // Index -1 removes every image; the handle and its settings stay.
  if (handle_) ImageList_Remove(handle_, -1);
  Changed();
}

bool TImageList::ResourceLoad(HINSTANCE instance, const std::wstring& name, TColor maskColor)
{
  if (!TResourceStream::Exists(instance, name, MAKEINTRESOURCEW(2) /* RT_BITMAP */)) return false;
  TBitmap strip;
  // Loaded before Clear, so a load that throws leaves the current images in place.
  strip.LoadFromResourceName(instance, name);
  Clear();
  AddMasked(&strip, maskColor);
  return true;
}

void TImageList::Draw(TCanvas* canvas, int x, int y, int index, bool enabled)
{
  if (!canvas || index < 0 || index >= Count()) return;
  if (enabled) {
    ImageList_Draw(handle_, index, canvas->Handle(), x, y, bkColor_ == clNone ? ILD_TRANSPARENT : ILD_NORMAL);
    return;
  }
  // Greyed and washed out, the transparent parts left alone.
  TBitmap image(width_, height_, pf24bit), mask(width_, height_, pf1bit);
  ImageList_Draw(handle_, index, image.Canvas()->Handle(), 0, 0, ILD_TRANSPARENT);
  ImageList_Draw(handle_, index, mask.Canvas()->Handle(), 0, 0, ILD_MASK);
  for (int row = 0; row < height_; ++row) {
    auto* p = static_cast<uint8_t*>(image.ScanLine(row));
    auto* m = static_cast<uint8_t*>(mask.ScanLine(row));
    for (int col = 0; col < width_; ++col) {
      // Mask rows pack eight pixels per byte, leftmost in the high bit: column 10 is bit 5 of byte
      // 1.
      bool transparent = (m[col / 8] >> (7 - col % 8)) & 1;
      // Opaque pixels get half their average brightness plus 128: black (sum 0) gives 128, white
      // (sum 765) gives 128 + 127 = 255. Transparent ones become 0, so the OR below leaves the
      // canvas there.
      uint8_t grey = transparent ? 0 : static_cast<uint8_t>(128 + (p[col * 3] + p[col * 3 + 1] + p[col * 3 + 2]) / 6);
      p[col * 3] = p[col * 3 + 1] = p[col * 3 + 2] = grey;
    }
  }
  HDC dc = canvas->Handle();
  COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
  COLORREF oldBk = ::SetBkColor(dc, RGB(255, 255, 255));
  // With black text and white background, the mask's 1 bits copy as white and its 0 bits as black,
  // so AND clears the opaque area and keeps the rest; the grey image is then ORed into the cleared
  // area.
  BitBlt(dc, x, y, width_, height_, mask.Canvas()->Handle(), 0, 0, SRCAND);
  BitBlt(dc, x, y, width_, height_, image.Canvas()->Handle(), 0, 0, SRCPAINT);
  SetTextColor(dc, oldText);
  ::SetBkColor(dc, oldBk);
}

void TImageList::GetBitmap(int index, TBitmap* image)
{
  CheckIndex(index);
  image->Assign(nullptr);
  image->SetPixelFormat(pf24bit);
  image->SetSize(width_, height_);
  TCanvas* c = image->Canvas();
  c->Brush()->SetColor(bkColor_ == clNone ? clWhite : bkColor_);
  RECT r{0, 0, width_, height_};
  c->FillRect(r);
  ImageList_Draw(handle_, index, c->Handle(), 0, 0, ILD_TRANSPARENT);
}

void TImageList::GetIcon(int index, TIcon* icon)
{
  CheckIndex(index);
  icon->SetHandle(ImageList_GetIcon(handle_, index, ILD_NORMAL));
}

void TImageList::Assign(TPersistent* source)
{
  auto* other = dynamic_cast<TImageList*>(source);
  if (!other) {
    TComponent::Assign(source);
    return;
  }
  // Self-assignment returns early; otherwise destroying the handle first would lose the images to
  // be copied.
  if (other == this) return;
  if (handle_) ImageList_Destroy(handle_);
  handle_ = nullptr;
  width_ = other->width_;
  height_ = other->height_;
  masked_ = other->masked_;
  bkColor_ = other->bkColor_;
  // A source without a handle leaves this one to be made lazily, empty, with the copied settings.
  if (other->handle_) handle_ = ImageList_Duplicate(other->handle_);
  Changed();
}
