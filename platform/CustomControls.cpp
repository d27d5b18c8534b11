// The canvas over a control's window, and the two classes that paint
// themselves on it: TGraphicControl and TCustomControl.
#include <algorithm>
#include <vector>

#include "platform/Controls.h"

namespace {

// Canvases holding a device context made on demand; released when the
// message being handled ends.
std::vector<TControlCanvas*>& LiveCanvases()
{
  // A function-local static, so the list is built on first use.
  static std::vector<TControlCanvas*> list;
  return list;
}

}  // namespace

TControlCanvas::~TControlCanvas()
{
  FreeHandle();
}

void TControlCanvas::CreateHandle()
{
  TWinControl* window = dynamic_cast<TWinControl*>(control_);
  int dx = 0, dy = 0;
  // A control without its own window borrows its parent's window and paints at its own Left/Top
  // offset.
  if (!window) {
    window = control_->Parent();
    dx = control_->Left();
    dy = control_->Top();
  }
  if (!window) throw EInvalidOperation(L"Control has no parent window");
  window_ = window->Handle();
  dc_ = GetDCEx(window_, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS);
  if (!dc_) RaiseLastOSError();
  // For a control at (10,20) sized 50x30, the origin moves to (10,20) and drawing is clipped to
  // 0..50 by 0..30 in the control's own coordinates.
  if (dx || dy) {
    SetViewportOrgEx(dc_, dx, dy, nullptr);
    IntersectClipRect(dc_, 0, 0, control_->Width(), control_->Height());
  }
  SetHandle(dc_);
  LiveCanvases().push_back(this);
}

void TControlCanvas::FreeHandle()
{
  if (!dc_) return;
  HDC dc = dc_;
  // dc_ is cleared before release, so a second call returns at the check above.
  dc_ = nullptr;
  SetHandle(nullptr);
  ReleaseDC(window_, dc);
  auto& list = LiveCanvases();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void TControlCanvas::FreeDeviceContexts()
{
  auto& list = LiveCanvases();
  // Walks backwards because FreeHandle erases the current entry; only later entries, already
  // visited, shift down.
  for (size_t i = list.size(); i-- > 0;) {
    TControlCanvas* c = list[i];
    // A locked canvas is skipped and keeps its device context.
    if (!c->TryLock()) continue;
    c->FreeHandle();
    c->Unlock();
  }
}

// ---------------------------------------------------------------------------

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner)
{
  canvas_ = std::make_unique<TControlCanvas>(this);
}

TGraphicControl::~TGraphicControl() = default;

void TGraphicControl::Dispatch(TMessage& msg)
{
  // A WM_PAINT carrying a DC in WParam is painted onto that DC; anything else goes to the base
  // class.
  if (msg.Msg == WM_PAINT && msg.WParam) {
    canvas_->Lock();
    try {
      canvas_->SetHandle(reinterpret_cast<HDC>(msg.WParam));
      Paint();
    } catch (...) {
      // The handle is detached on both the throwing and the normal path, so the canvas never keeps
      // the borrowed DC once Paint ends.
      canvas_->SetHandle(nullptr);
      canvas_->Unlock();
      throw;
    }
    canvas_->SetHandle(nullptr);
    canvas_->Unlock();
    return;
  }
  TControl::Dispatch(msg);
}

// ---------------------------------------------------------------------------

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner)
{
  canvas_ = std::make_unique<TControlCanvas>(this);
  controlState_ |= csCustomPaint;
}

TCustomControl::~TCustomControl() = default;

void TCustomControl::PaintWindow(HDC dc)
{
  canvas_->Lock();
  try {
    canvas_->SetHandle(dc);
    Paint();
  } catch (...) {
    canvas_->SetHandle(nullptr);
    canvas_->Unlock();
    throw;
  }
  canvas_->SetHandle(nullptr);
  canvas_->Unlock();
}
