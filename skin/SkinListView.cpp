/*
 * Skins the column header of a report list view and ties it to the list-view skinner. TSkinHeader
 * paints every item off screen from the skin's Headerbar element and keeps the item rectangles
 * from that paint. On mouse moves it uses those rectangles to pick the hot item, repainting when
 * the hot item changes. TSkinListView creates a header skinner owned by itself once its scroll-bar
 * subclassing first attaches, and frees it on Unsubclass. The ownership notification clears the
 * pointer if the header skinner goes first. Both classes are registered so they can be created by
 * class name.
 */
#include "skin/SkinListView.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "skin/SkinDraw.h"
#include "skin/SkinPaintUtil.h"

using namespace skinpaint;

// ---------------------------------------------------------------------------
// TSkinHeader

TSkinHeader::TSkinHeader(TComponent* owner)
    : TSkinControl(owner), work_(std::make_unique<TBitmap>()), item_(std::make_unique<TBitmap>())
{
}

TSkinHeader::~TSkinHeader()
{
  RestoreProc();
}

void TSkinHeader::SubclassControl(ISkinFormHost* form, TSkinData* skinData, bool applyColor, TCanvas* canvas)
{
  TSkinControl::SubclassControl(form, skinData, applyColor, canvas);
  // Reset on every attach so a hot index from an earlier window never highlights an item of the
  // new one.
  hotItem_ = -1;
}

void TSkinHeader::SubclassWindow(HWND window, TSkinData* skinData, ISkinFormHost* form, TCanvas* canvas)
{
  TSkinControl::SubclassWindow(window, skinData, form, canvas);
  hotItem_ = -1;
}

void TSkinHeader::SetHotItem(int item)
{
  // Returning early on an unchanged item avoids a redraw on every mouse move within the same item.
  if (item == hotItem_) return;
  hotItem_ = item;
  Redraw();
}

bool TSkinHeader::BeforeMessage(TMessage& msg)
{
  switch (msg.Msg) {
    case WM_PAINT:
      PaintHandler(msg);
      return false;
    case WM_ERASEBKGND:
      // The erase is reported as done only when a Headerbar element exists; otherwise the message
      // falls through to the base class.
      if (skinData_ && skinData_->Headerbar() && skinData_->Headerbar()->Present()) {
        msg.Result = 1;
        return false;
      }
      break;
  }
  return TSkinControl::BeforeMessage(msg);
}

void TSkinHeader::AfterMessage(TMessage& msg)
{
  switch (msg.Msg) {
    case WM_MOUSEMOVE: {
      const POINT p{LParamX(msg.LParam), LParamY(msg.LParam)};
      // The rectangles come from the last paint. A point in the 3-pixel margins at item edges, or
      // past the last item, matches nothing and leaves hotItem_ as it was.
      for (size_t i = 0; i < itemRects_.size(); ++i) {
        if (PtInRect(&itemRects_[i], p)) {
          if (static_cast<int>(i) != hotItem_) SetHotItem(static_cast<int>(i));
          break;
        }
      }
      // Asks for a WM_MOUSELEAVE so the highlight is cleared when the pointer leaves the header.
      if (handle_) SkinTrackMouseLeave(handle_);
      break;
    }
    case WM_MOUSELEAVE:
      SetHotItem(-1);
      break;
    default:
      TSkinControl::AfterMessage(msg);
  }
}

void TSkinHeader::DrawSkin(HDC dc, const RECT& rect)
{
  TDataSkinObject* bar = skinData_ ? skinData_->Headerbar() : nullptr;
  if (!bar || !bar->Present() || !handle_) return;
  const int w = Width(rect);
  const int h = Height(rect);
  if (w <= 0 || h <= 0) return;
  // The frame count divides the picture into cells, so a zero or negative count is drawn as 1.
  const int frames = std::max(bar->Frame, 1);
  work_->SetPixelFormat(pf24bit);
  work_->SetSize(w, h);
  HDC wdc = work_->Canvas()->Handle();
  FillFace(wdc, RECT{0, 0, w, h});
  auto images = reinterpret_cast<HIMAGELIST>(SendMessageW(handle_, HDM_GETIMAGELIST, 0, 0));
  const int count = static_cast<int>(SendMessageW(handle_, HDM_GETITEMCOUNT, 0, 0));
  // Resized on every paint; a negative count from the message gives an empty vector.
  itemRects_.assign(static_cast<size_t>(std::max(count, 0)), RECT{});
  int right = 0;
  for (int i = 0; i < count; ++i) {
    RECT r;
    // An item whose rectangle cannot be read keeps RECT{}, is not drawn and does not move the
    // right edge.
    if (!SendMessageW(handle_, HDM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r))) continue;
    wchar_t text[201] = {};
    HDITEMW hd{};
    hd.mask = HDI_TEXT | HDI_FORMAT | HDI_IMAGE;
    hd.pszText = text;
    // 200 leaves room in the 201-element buffer for the terminator.
    hd.cchTextMax = 200;
    SendMessageW(handle_, HDM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&hd));
    const int iw = Width(r);
    const int ih = Height(r);
    if (iw > 0 && ih > 0) {
      item_->SetPixelFormat(pf24bit);
      item_->SetSize(iw, ih);
      TCanvas* canvas = item_->Canvas();
      FillFace(canvas->Handle(), RECT{0, 0, iw, ih});
      // Frame 2 is used for the hot item and frame 1 for every other item.
      DrawSkinElement(canvas->Handle(), RECT{0, 0, iw, ih}, *bar, frames, i == hotItem_ ? 2 : 1);
      if (text[0]) {
        canvas->Font()->SetHandle(WindowFont(handle_));
        canvas->Font()->SetColor(bar->NormalColour2);
        // Alignment is 0 for left, 1 for centre and 2 for right, taken from the justify bits of
        // the item format.
        int alignment = 0;
        if ((hd.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT) alignment = 2;
        if ((hd.fmt & HDF_JUSTIFYMASK) == HDF_CENTER) alignment = 1;
        // The image index is used only when the format flags name an image or owner drawing;
        // otherwise -1 draws the text alone.
        const int image = (hd.fmt & (HDF_IMAGE | HDF_OWNERDRAW)) ? hd.iImage : -1;
        DrawImageAndText(canvas, RECT{0, 0, iw, ih}, alignment, text, image, images);
      }
      BitBlt(wdc, r.left, r.top, iw, ih, canvas->Handle(), 0, 0, SRCCOPY);
    }
    // Stored 3 pixels in on each side, so a pointer right at a column divider counts as over
    // neither item.
    itemRects_[static_cast<size_t>(i)] = RECT{r.left + 3, r.top, r.right - 3, r.bottom};
    right = std::max<int>(right, r.right);
  }
  // Fills the space beyond the last item with frame 1. For example, items ending at 300 in a
  // 400-wide header get the area from 300 to 400 filled.
  if (right < w) DrawSkinElement(wdc, RECT{right, 0, w, h}, *bar, frames, 1);
  BitBlt(dc, rect.left, rect.top, w, h, wdc, 0, 0, SRCCOPY);
}

// ---------------------------------------------------------------------------
// TSkinListView

void TSkinListView::Notification(TComponent* component, TOperation operation)
{
  // The base class is forwarded first. Then header_ is dropped if the component being removed is
  // the header skinner, so no later call reaches it.
  TSkinScrollbar::Notification(component, operation);
  if (operation == TOperation::opRemove && component == header_) header_ = nullptr;
}

void TSkinListView::SubclassScrollControl(TWinControl* control, TSkinData* skinData, ISkinFormHost* form,
                                          TCanvas* canvas)
{
  // was stops a second header skinner from being created when the control is subclassed again.
  const bool was = attached_;
  TSkinScrollbar::SubclassScrollControl(control, skinData, form, canvas);
  if (was || !attached_ || !handle_) return;
  if (HWND header = reinterpret_cast<HWND>(SendMessageW(handle_, LVM_GETHEADER, 0, 0))) {
    // The list view is the owner, so Notification learns if the header skinner is freed elsewhere.
    header_ = new TSkinHeader(this);
    header_->SubclassWindow(header, skinData_, form_, canvas_);
  }
}

void TSkinListView::Unsubclass()
{
  TSkinScrollbar::Unsubclass();
  if (attachState_ == StateDestroyed) return;
  if (TSkinHeader* header = header_) {
    // header_ is cleared before Detach and Free, so it never points at an object that is being
    // freed.
    header_ = nullptr;
    header->Detach();
    header->Free();
  }
}

// The form skinner makes skinners by class name.
namespace {
RegisterComponentClass<TSkinHeader> registerSkinHeader;
RegisterComponentClass<TSkinListView> registerSkinListView;
}  // namespace
