// The list-view skinners: the scroll-bar overlays of a list view and its
// column header, each item drawn from the skin's Headerbar element (frame 1
// normal, 2 under the pointer).
#pragma once

#include "platform/Win.h"

#include <memory>
#include <vector>

#include "platform/Graphics.h"
#include "skin/SkinScrollbar.h"

// The header of a report list view.
class TSkinHeader : public TSkinControl {
  KESTR_CLASS(TSkinHeader, TSkinControl)
public:
  explicit TSkinHeader(TComponent* owner);
  ~TSkinHeader() override;

  void SubclassControl(ISkinFormHost* form, TSkinData* skinData, bool applyColor, TCanvas* canvas) override;
  void SubclassWindow(HWND window, TSkinData* skinData, ISkinFormHost* form, TCanvas* canvas) override;
  bool BeforeMessage(TMessage& msg) override;
  void AfterMessage(TMessage& msg) override;
  void DrawSkin(HDC dc, const RECT& rect) override;

  // The item under the pointer; -1 none.
  int HotItem() const { return hotItem_; }
  // The item rectangles of the last paint, each 3 pixels in at either side.
  const std::vector<RECT>& ItemRects() const { return itemRects_; }

private:
  void SetHotItem(int item);

  std::unique_ptr<TBitmap> work_;
  std::unique_ptr<TBitmap> item_;
  std::vector<RECT> itemRects_;
  int hotItem_ = -1;
};

// A list view: the scroll-bar overlays, and its header skinned.
class TSkinListView : public TSkinScrollbar {
  KESTR_CLASS(TSkinListView, TSkinScrollbar)
public:
  explicit TSkinListView(TComponent* owner) : TSkinScrollbar(owner) {}

  void SubclassScrollControl(TWinControl* control, TSkinData* skinData, ISkinFormHost* form, TCanvas* canvas) override;
  // Inherited; the header skinner is detached and freed with it.
  void Unsubclass() override;

  TSkinHeader* Header() const { return header_; }

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  TSkinHeader* header_ = nullptr;
};
