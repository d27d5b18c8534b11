// A list of images of one size over a common-controls image list (32-bit
// colour with a mask): glyphs of menus and tool buttons, row images of list
// views, icons of the notification area.
#pragma once

#include "platform/Win.h"

#include <commctrl.h>

#include <string>

#include "platform/Graphics.h"

class TImageList : public TComponent {
  KESTR_CLASS(TImageList, TComponent)
public:
  static void Publish(TPublisher<TImageList>& p);

  explicit TImageList(TComponent* owner);
  ~TImageList() override;

  // Made on first use.
  HIMAGELIST Handle();
  bool HandleAllocated() const { return handle_ != nullptr; }

  int Width() const { return width_; }
  int Height() const { return height_; }
  // A new size empties the list.
  void SetWidth(int width) { SetSize(width, height_); }
  void SetHeight(int height) { SetSize(width_, height); }
  void SetSize(int width, int height);
  // Whether images carry a mask (transparent parts); changing it empties the list.
  bool Masked() const { return masked_; }
  void SetMasked(bool masked);
  // The background images are drawn on (clNone: transparent).
  TColor BkColor() const { return bkColor_; }
  void SetBkColor(TColor color);

  int Count();
  // Each adds as many images as fit the width (a strip); returns the index
  // of the first. EInvalidOperation "Unable to insert an image" on failure.
  int Add(TBitmap* image, TBitmap* mask);
  int AddMasked(TBitmap* image, TColor maskColor);
  int AddIcon(TIcon* icon);
  void Replace(int index, TBitmap* image, TBitmap* mask);
  void ReplaceMasked(int index, TBitmap* image, TColor maskColor);
  void Delete(int index);
  void Clear();
  // The images of a BITMAP resource strip, the mask colour transparent
  // (instance nil: the executable); false when there is no such resource.
  bool ResourceLoad(HINSTANCE instance, const std::wstring& name, TColor maskColor);

  // A disabled image is drawn greyed.
  void Draw(TCanvas* canvas, int x, int y, int index, bool enabled = true);
  // The image on the background colour (white for clNone), 32 bits.
  void GetBitmap(int index, TBitmap* image);
  void GetIcon(int index, TIcon* icon);

  // From another image list: its size, settings and images.
  void Assign(TPersistent* source) override;

  TNotifyEvent OnChange;

private:
  void Recreate();
  void Changed();
  void CheckIndex(int index);
  HIMAGELIST handle_ = nullptr;
  int width_ = 16;
  int height_ = 16;
  bool masked_ = true;
  TColor bkColor_ = clNone;
};
