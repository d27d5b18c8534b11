/*
 * Skins scroll bars by laying a child window of its own class, an overlay, over each real bar, on
 * the target's parent and just in front of the target in z-order. TWScrollbar reads the real bar's
 * place and thumb and draws it with DrawSkinScrollBar. For a window's own bars these come from the
 * system's bar info, and for a scroll-bar control from SCROLLINFO. It passes mouse presses on to
 * the real bar, so the real bar's own handling does the scrolling. Three skinners own the
 * overlays: TSkinScrollbar for framework controls, TSkinScrollbarH for bare windows and
 * TSkinScControl for scroll-bar controls. They place, repaint and hide the overlays as their
 * window's messages pass.
 */
#include "skin/SkinScrollbar.h"

#include <algorithm>
#include <initializer_list>

#include "platform/Guard.h"
#include "platform/SysUtils.h"
#include "platform/TypInfo.h"
#include "skin/SkinDraw.h"
#include "skin/SkinPaintUtil.h"

using namespace skinpaint;

namespace {

constexpr wchar_t kOverlayClass[] = L"TWScrollbar";

int MinThumb()
{
  return 8;
}

// A slice of the bar along its length; from and to are offsets from its top end (vertical) or left
// end.
RECT AlongRect(const RECT& bar, bool vertical, int from, int to)
{
  return vertical ? RECT{bar.left, bar.top + from, bar.right, bar.top + to}
                  : RECT{bar.left + from, bar.top, bar.left + to, bar.bottom};
}

void MoveOverlay(HWND overlay, HWND target, const RECT& inParent)
{
  // Inserted after the window just in front of the target, which puts the overlay directly above
  // the target. With nothing in front it goes to the top.
  HWND before = GetWindow(target, GW_HWNDPREV);
  SetWindowPos(overlay, before ? before : HWND_TOP, inParent.left, inParent.top, Width(inParent), Height(inParent),
               SWP_NOACTIVATE | SWP_SHOWWINDOW);
  InvalidateRect(overlay, nullptr, FALSE);
}

}  // namespace

// ---------------------------------------------------------------------------
// Painting a bar

void DrawSkinScrollBar(HDC dc, const RECT& rect, const TScrollBarLook& look, TSkinData* skinData)
{
  const int w = Width(rect);
  const int h = Height(rect);
  if (w <= 0 || h <= 0) return;
  const bool vertical = look.vertical;
  const int length = vertical ? h : w;
  TBitmap work(w, h, pf24bit);
  HDC wdc = work.Canvas()->Handle();
  const RECT bar{0, 0, w, h};
  FillSolid(wdc, bar, skinData ? skinData->Colors.ButtonFace : clBtnFace);
  if (!skinData) return;

  if (TDataSkinObject* track = vertical ? skinData->VertScroll() : skinData->HorzScroll(); track && track->Present())
    DrawSkinElement(wdc, bar, *track, std::max(track->Frame, 1), 1);

  // Arrows shrink to half the bar when two would not fit. Example: a 30-pixel bar with 17-pixel
  // arrows gets 15-pixel arrows.
  const int arrow = 2 * look.arrowSize > length ? length / 2 : look.arrowSize;
  TDataSkinObject* strip = skinData->Scrollbar();
  const bool haveStrip = strip && strip->Present();
  if (haveStrip) {
    // The Scrollbar strip has 23 frames. The first arrow starts at frame 9 (vertical) or 1, the
    // second at 13 or 5. Being hot adds 3 and being pressed adds 1, so a pressed first arrow on a
    // vertical bar uses frame 10.
    const int bases[2] = {vertical ? 9 : 1, vertical ? 13 : 5};
    const RECT arrows[2] = {AlongRect(bar, vertical, 0, arrow), AlongRect(bar, vertical, length - arrow, length)};
    for (int i = 0; i < 2; ++i) {
      int frame = bases[i];
      if (look.hotPart == i) frame += look.mouseDown ? 1 : 3;
      DrawSkinGlyph(wdc, arrows[i], strip->Bitmap(), 23, frame, true);
    }
  }

  const int thumbLength = look.thumbEnd - look.thumbStart;
  // The thumb is drawn only when it has length and lies wholly between the possibly shrunk arrows.
  if (thumbLength > 0 && look.thumbStart >= arrow && look.thumbEnd <= length - arrow) {
    int step = 0;
    // Step 0 is normal, 1 pressed and 2 hot; it picks the thumb element's frame and the grip
    // glyph.
    if (look.hotPart == TWScrollbar::PartThumb) step = look.mouseDown ? 1 : 2;
    const RECT thumb = AlongRect(bar, vertical, look.thumbStart, look.thumbEnd);
    TDataSkinObject* element = vertical ? skinData->VertScrollThumb() : skinData->HorzScrollThumb();
    if (element && element->Present()) {
      const int frames = std::max(element->Frame, 1);
      // The frame is capped at the element's frame count, so a single-frame thumb shows frame 1 in
      // every state.
      DrawSkinElement(wdc, thumb, *element, frames, std::min(1 + step, frames));
    }
    if (haveStrip) {
      // The grip glyph is one 23rd of the strip. It is centred on the thumb only while its length
      // along the bar is below the thumb length plus 2.
      const int cw = strip->Bitmap()->Width() / 23;
      const int ch = strip->Bitmap()->Height();
      const int glyphLength = vertical ? ch : cw;
      if (cw > 0 && glyphLength < thumbLength + 2)
        DrawSkinGlyph(wdc, CentredRect(thumb, cw, ch), strip->Bitmap(), 23, (vertical ? 20 : 17) + step, true);
    }
  }
  // Everything is composed off-screen and copied in one BitBlt.
  BitBlt(dc, rect.left, rect.top, w, h, wdc, 0, 0, SRCCOPY);
}

// ---------------------------------------------------------------------------
// TWScrollbar

TWScrollbar::TWScrollbar(TComponent* owner, TSkinControl* skinner, int source)
    : TComponent(owner), skinner_(skinner), source_(source), arrowSize_(GetSystemMetrics(SM_CXHSCROLL))
{
  // A scroll-bar control's direction is decided again in Attach.
  vertical_ = source == SourceVert;
}

TWScrollbar::~TWScrollbar()
{
  // USERDATA is cleared first, so messages raised by DestroyWindow find no object and go to
  // DefWindowProcW.
  if (window_) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    if (IsWindow(window_)) DestroyWindow(window_);
  }
}

void TWScrollbar::MakeWindow(HWND parent)
{
  // The class is registered once per process. A class already registered counts as success; after
  // any other failure registration is tried again on the next call.
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &TWScrollbar::WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = kOverlayClass;
    registered = RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }
  // Created hidden and with no size; Place gives it its rectangle and shows it.
  window_ = CreateWindowExW(WS_EX_TOOLWINDOW, kOverlayClass, L"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0, parent,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
  if (window_) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

void TWScrollbar::Attach(HWND target, TControl* targetControl)
{
  target_ = target;
  targetControl_ = targetControl;
  if (source_ == SourceControl) {
    // A Kind property decides when present, and any value but sbhorizontal means vertical. Without
    // it the SBS_VERT style decides.
    const std::wstring kind = LowerCase(TSkinControl::GetPropText(targetControl, L"Kind"));
    if (!kind.empty())
      vertical_ = kind != L"sbhorizontal";
    else
      vertical_ = target && (GetWindowLongW(target, GWL_STYLE) & SBS_VERT) != 0;
  }
  // Made once, as a sibling of the target, so it can cover the target's own bar area.
  if (!window_ && target) {
    HWND parent = GetParent(target);
    if (parent) MakeWindow(parent);
  }
  Place();
}

bool TWScrollbar::ReadBar(RECT& screen)
{
  if (!target_ || !IsWindow(target_)) return false;
  if (!(GetWindowLongW(target_, GWL_STYLE) & WS_VISIBLE)) return false;
  if (source_ == SourceControl) {
    if (!GetWindowRect(target_, &screen)) return false;
    // A control bar is the control's whole window rectangle, and its thumb is computed by
    // ControlThumb.
    length_ = vertical_ ? Height(screen) : Width(screen);
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    // A failed query counts as an empty range at 0.
    if (!GetScrollInfo(target_, SB_CTL, &si)) si = SCROLLINFO{};
    ControlThumb(length_, arrowSize_, si.nMin, si.nMax, static_cast<int>(si.nPage), si.nPos, thumbStart_, thumbEnd_);
    return !IsRectEmpty(&screen);
  }
  SCROLLBARINFO info{};
  info.cbSize = sizeof info;
  if (!SkinGetScrollBarInfo(target_, source_ == SourceVert ? OBJID_VSCROLL : OBJID_HSCROLL, &info)) return false;
  // rgstate[0] describes the whole bar; a hidden or off-screen bar gives nothing to cover.
  if (info.rgstate[0] & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN)) return false;
  screen = info.rcScrollBar;
  if (IsRectEmpty(&screen)) return false;
  length_ = vertical_ ? Height(screen) : Width(screen);
  // The system gives the thumb in pixels from the bar's start, which is the same measure HitTest
  // uses.
  thumbStart_ = info.xyThumbTop;
  thumbEnd_ = info.xyThumbBottom;
  return true;
}

void TWScrollbar::Place()
{
  if (!window_) return;
  RECT screen;
  if (!ReadBar(screen)) {
    Hide();
    return;
  }
  HWND parent = GetParent(window_);
  // From screen to the parent's client coordinates, because the overlay is a child of that parent.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&screen), 2);
  shown_ = true;
  MoveOverlay(window_, target_, screen);
}

void TWScrollbar::Hide()
{
  shown_ = false;
  if (window_ && IsWindow(window_)) ShowWindow(window_, SW_HIDE);
}

void TWScrollbar::Repaint()
{
  // Only a shown overlay repaints. The bar is read again so the thumb is current, and the overlay
  // hides if the bar is gone.
  if (!window_ || !shown_) return;
  RECT screen;
  if (!ReadBar(screen)) {
    Hide();
    return;
  }
  InvalidateRect(window_, nullptr, FALSE);
  UpdateWindow(window_);
}

void TWScrollbar::SetEnabled(bool on)
{
  if (window_) EnableWindow(window_, on);
}

void TWScrollbar::ControlThumb(int length, int arrow, int min, int max, int page, int pos, int& start, int& end)
{
  // Example: length 200, arrow 17, range 0..100, page 10, pos 50 gives thumb MulDiv(166, 9, 100) =
  // 15, start 17 + 83 = 100 and end 115. An empty range becomes a large divisor, so MulDiv never
  // divides by zero.
  int range = max - min;
  if (range == 0) range = 9999999;
  int thumb;
  if (page > 0) {
    thumb = MulDiv(length - 2 * arrow, page - 1, range);
    // A thumb under 8 pixels is raised to 8, and its start is measured over a track shortened by
    // those 8.
    if (thumb < MinThumb()) {
      thumb = MinThumb();
      start = arrow + MulDiv(length - 2 * arrow - MinThumb(), pos - min, range);
    } else {
      start = arrow + MulDiv(length - 2 * arrow, pos - min, range);
    }
  } else {
    thumb = arrow;
    start = arrow + MulDiv(length - 3 * arrow, pos - min, range);
  }
  // At the minimum the thumb sits right against the first arrow, whatever the rounding above gave.
  if (pos == min) start = arrow;
  end = start + thumb;
}

int TWScrollbar::HitTest(int p) const
{
  // The parts follow one another along the bar, and p is measured from the overlay's start.
  if (p < arrowSize_) return PartFirstArrow;
  if (p < thumbStart_) return PartPageBefore;
  if (p < thumbEnd_) return PartThumb;
  if (p < length_ - arrowSize_) return PartPageAfter;
  return PartSecondArrow;
}

int TWScrollbar::AlongBar(POINT screen) const
{
  return vertical_ ? screen.y : screen.x;
}

TScrollBarLook TWScrollbar::Look() const
{
  TScrollBarLook look;
  look.vertical = vertical_;
  look.arrowSize = arrowSize_;
  look.thumbStart = thumbStart_;
  look.thumbEnd = thumbEnd_;
  look.hotPart = hotPart_;
  look.mouseDown = mouseDown_;
  // While a window bar's thumb is pressed, the drawn thumb follows the cursor: its start at the
  // press plus how far the cursor has moved, kept between the arrows. Example: pressed at 300 with
  // the thumb at 40, and the cursor now at 320, draws the thumb from 60.
  if (mouseDown_ && hotPart_ == PartThumb && source_ != SourceControl) {
    POINT p;
    if (GetCursorPos(&p)) {
      const int thumb = thumbEnd_ - thumbStart_;
      int start = pressThumb_ + AlongBar(p) - pressPointer_;
      start = std::max(arrowSize_, std::min(start, length_ - arrowSize_ - thumb));
      look.thumbStart = start;
      look.thumbEnd = start + thumb;
    }
  }
  return look;
}

void TWScrollbar::Paint(HDC dc)
{
  RECT client;
  GetClientRect(window_, &client);
  DrawSkinScrollBar(dc, client, Look(), skinner_ ? skinner_->SkinData() : nullptr);
}

LPARAM TWScrollbar::TargetPoint(LPARAM lParam) const
{
  POINT p{LParamX(lParam), LParamY(lParam)};
  // The overlay covers the control's window, so its client points are passed on unchanged.
  // Non-client mouse messages take screen coordinates.
  if (source_ != SourceControl) ClientToScreen(window_, &p);
  return MAKELPARAM(p.x, p.y);
}

LRESULT CALLBACK TWScrollbar::WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
  // A zero means the overlay is not linked yet or its object has gone.
  auto* self = reinterpret_cast<TWScrollbar*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, msg, wParam, lParam);
  return Guarded([&] { return self->HandleMessage(msg, wParam, lParam); }, LRESULT(0));
}

LRESULT TWScrollbar::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
  const int along = vertical_ ? LParamY(lParam) : LParamX(lParam);
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT: {
      // WM_PRINTCLIENT, or a WM_PAINT that carries a DC, is painted into the given DC without
      // BeginPaint.
      if (HDC given = reinterpret_cast<HDC>(wParam)) {
        Paint(given);
        return 0;
      }
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window_, &ps);
      if (dc) {
        Paint(dc);
        EndPaint(window_, &ps);
      }
      return 0;
    }
    case WM_MOUSEMOVE: {
      const int part = HitTest(along);
      // The overlay repaints only when the part under the mouse changes.
      if (part != hotPart_) {
        hotPart_ = part;
        InvalidateRect(window_, nullptr, FALSE);
        UpdateWindow(window_);
      }
      // Leave tracking is armed again on every move, so WM_MOUSELEAVE keeps arriving.
      SkinTrackMouseLeave(window_);
      return 0;
    }
    case WM_MOUSELEAVE:
      // During a press the pressed part stays hot even when the mouse leaves.
      if (!mouseDown_) {
        hotPart_ = -1;
        InvalidateRect(window_, nullptr, FALSE);
        UpdateWindow(window_);
      }
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      RECT screen;
      // The bar is read again so HitTest and pressThumb_ use the current thumb.
      if (!ReadBar(screen)) return 0;
      hotPart_ = HitTest(along);
      const LPARAM point = TargetPoint(lParam);
      POINT cursor{LParamX(lParam), LParamY(lParam)};
      ClientToScreen(window_, &cursor);
      pressThumb_ = thumbStart_;
      pressPointer_ = AlongBar(cursor);
      mouseDown_ = true;
      InvalidateRect(window_, nullptr, FALSE);
      UpdateWindow(window_);
      // Capture is released before the real bar gets the press, so the real bar's own tracking can
      // take the mouse.
      ReleaseCapture();
      HWND self = window_;
      const auto life = std::make_shared<bool>(true);
      // SendMessageW returns only after the target has handled the press, which for a window's bar
      // includes the system's scroll loop.
      if (source_ == SourceControl)
        SendMessageW(target_, WM_LBUTTONDOWN, MK_LBUTTON, point);
      else
        SendMessageW(target_, WM_NCLBUTTONDOWN, source_ == SourceVert ? HTVSCROLL : HTHSCROLL, point);
      // The real bar's scroll loop ran; the overlay may be gone with it.
      if (!IsWindow(self) || GetWindowLongPtrW(self, GWLP_USERDATA) != reinterpret_cast<LONG_PTR>(this)) return 0;
      // The press is over: the state is cleared and the overlay repainted with the bar's new
      // thumb.
      mouseDown_ = false;
      ReleaseCapture();
      Repaint();
      return 0;
    }
    case WM_LBUTTONUP: {
      const LPARAM point = TargetPoint(lParam);
      mouseDown_ = false;
      ReleaseCapture();
      if (source_ == SourceControl)
        PostMessageW(target_, WM_LBUTTONUP, MK_LBUTTON, point);
      else
        PostMessageW(target_, WM_NCLBUTTONUP, source_ == SourceVert ? HTVSCROLL : HTHSCROLL, point);
      // Only a control bar repaints here; window bars repaint from their skinner's WM_HSCROLL and
      // WM_VSCROLL handling.
      if (source_ == SourceControl) Repaint();
      return 0;
    }
  }
  return DefWindowProcW(window_, msg, wParam, lParam);
}

void FillScrollCorner(HDC dc, HWND window, TWScrollbar* horz, TWScrollbar* vert, TColor face)
{
  // The corner is filled only when both bars are shown.
  if (!horz || !vert || !horz->Shown() || !vert->Shown()) return;
  RECT h;
  RECT v;
  RECT w;
  if (!GetWindowRect(horz->Handle(), &h) || !GetWindowRect(vert->Handle(), &v) || !GetWindowRect(window, &w)) return;
  // The corner takes the vertical bar's columns and the horizontal bar's rows, then is made
  // relative to the window's top-left for the window DC.
  RECT corner{v.left, h.top, v.right, h.bottom};
  OffsetRect(&corner, -w.left, -w.top);
  FillSolid(dc, corner, face);
}

// Shows the overlays again (placed on their bars) or hides them.
static void FollowSwitch(bool active, std::initializer_list<TWScrollbar*> bars)
{
  for (TWScrollbar* bar : bars) {
    if (!bar) continue;
    if (active)
      bar->Place();
    else
      bar->Hide();
  }
}

// ---------------------------------------------------------------------------
// TSkinScrollbar

void TSkinScrollbar::SwitchChanged()
{
  // Overlays come back only when the skinner is on and its control is visible.
  FollowSwitch(active_ && (!control_ || control_->Visible()), {horz_, vert_});
}

TSkinScrollbar::~TSkinScrollbar()
{
  RestoreProc();
}

void TSkinScrollbar::Notification(TComponent* component, TOperation operation)
{
  TSkinControl::Notification(component, operation);
  if (operation != TOperation::opRemove) return;
  // Freed overlays are forgotten so later messages never reach them.
  if (component == horz_) horz_ = nullptr;
  if (component == vert_) vert_ = nullptr;
}

void TSkinScrollbar::SubclassControl(ISkinFormHost* form, TSkinData* skinData, bool, TCanvas* canvas)
{
  if (auto* control = dynamic_cast<TWinControl*>(Owner())) SubclassScrollControl(control, skinData, form, canvas);
}

void TSkinScrollbar::SubclassScrollControl(TWinControl* control, TSkinData* skinData, ISkinFormHost* form,
                                           TCanvas* canvas)
{
  // A second call does nothing while attached.
  if (attached_ || !control) return;
  UseSkinData(skinData);
  form_ = form;
  canvas_ = canvas;
  control_ = control;
  handle_ = control->Handle();
  unicode_ = IsWindowUnicode(handle_) != FALSE;
  enabled_ = control->Enabled();
  if (form_) form_->AddSkinner(this);

  border_ = LowerCase(GetPropText(control, L"BorderStyle")) != L"bsnone";
  // TImageScrollBox and classFlag_ never get the drawn border, whatever their BorderStyle.
  if (control->ClassName() == L"TImageScrollBox" || classFlag_) border_ = false;

  // An integer FixedColor is saved and set to the skin's button face; Unsubclass puts the saved
  // value back.
  if (const TPropInfo* p = GetPropInfo(control, L"FixedColor"); p && p->kind == TTypeKind::tkInteger) {
    savedFixedColor_ = GetIntProp(control, L"FixedColor");
    fixedColorSaved_ = true;
    applyColor_ = true;
    if (skinData_) SetPropText(control, L"FixedColor", IntToStrW(static_cast<int64_t>(skinData_->Colors.ButtonFace)));
  }

  horz_ = new TWScrollbar(this, this, TWScrollbar::SourceHorz);
  vert_ = new TWScrollbar(this, this, TWScrollbar::SourceVert);
  // Each overlay hides itself through Place when its bar is absent, so a control with one bar
  // shows one overlay.
  horz_->Attach(handle_, control);
  vert_->Attach(handle_, control);
  if (!control->Visible()) {
    horz_->Hide();
    vert_->Hide();
  }
  HookControl(control);
  // SWP_FRAMECHANGED makes the window recalculate and repaint its frame, so the skinned border is
  // drawn at once.
  if (border_) SetWindowPos(handle_, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  attached_ = true;
  attachState_ = StateAttached;
}

void TSkinScrollbar::ApplyColor()
{
  if (fixedColorSaved_ && skinData_ && control_ && !control_->HasState(csDestroying))
    SetPropText(control_, L"FixedColor", IntToStrW(static_cast<int64_t>(skinData_->Colors.ButtonFace)));
  Redraw();
}

void TSkinScrollbar::Unsubclass()
{
  // Restored only while the control lives, and only once, since the flag is cleared.
  if (fixedColorSaved_ && control_ && !control_->HasState(csDestroying)) {
    fixedColorSaved_ = false;
    SetPropText(control_, L"FixedColor", IntToStrW(savedFixedColor_));
  }
  TSkinControl::Unsubclass();
  // For a destroyed window the overlays are only hidden; they stay owned by this skinner as
  // components.
  if (attachState_ == StateDestroyed) {
    // The window goes: its overlays must not stay behind on the parent.
    if (horz_) horz_->Hide();
    if (vert_) vert_->Hide();
    return;
  }
  if (horz_) horz_->Free();
  if (vert_) vert_->Free();
  horz_ = vert_ = nullptr;
  // The system's own frame comes back.
  if (border_ && handle_ && IsWindow(handle_))
    SetWindowPos(handle_, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TSkinScrollbar::DrawBorder(HDC dc)
{
  RECT r;
  if (!handle_ || !GetWindowRect(handle_, &r)) return;
  // The frame is made relative to the window: a shadow-coloured outer line, then a face-coloured
  // line just inside it.
  OffsetRect(&r, -r.left, -r.top);
  FrameSolid(dc, r, skinData_ ? skinData_->Colors.ButtonShadow : clBtnShadow);
  InflateRect(&r, -1, -1);
  FrameSolid(dc, r, skinData_ ? skinData_->Colors.ButtonFace : clBtnFace);
}

bool TSkinScrollbar::BeforeMessage(TMessage& msg)
{
  if (msg.Msg == WM_NCPAINT && border_) {
    // The old procedure may free this skinner; after the call the token says whether members can
    // still be used.
    const auto life = LifeToken();
    CallOldProc(msg);
    if (!*life) return false;
    if (HDC dc = GetWindowDC(handle_)) {
      // Any exception from drawing is dropped so the window DC is always released.
      try {
        DrawBorder(dc);
      } catch (...) {
      }
      ReleaseDC(handle_, dc);
    }
    return false;
  }
  return TSkinControl::BeforeMessage(msg);
}

void TSkinScrollbar::AfterMessage(TMessage& msg)
{
  switch (msg.Msg) {
    // Wheel scrolling moves the thumb without a scroll-bar click, so both overlays repaint.
    case WM_MOUSEWHEEL:
      if (horz_) horz_->Repaint();
      if (vert_) vert_->Repaint();
      break;
    case WM_SIZE:
    case WM_WINDOWPOSCHANGED:
      resized_ = true;
      if (horz_) horz_->Place();
      if (vert_) vert_->Place();
      break;
    case WM_HSCROLL:
    case WM_VSCROLL:
      // The scroll code in LOWORD(wParam) becomes the overlay's hot part.
      if (TWScrollbar* bar = msg.Msg == WM_HSCROLL ? horz_ : vert_) {
        bar->SetHotPart(LOWORD(msg.WParam));
        bar->Repaint();
      }
      break;
    case CM_VISIBLECHANGED:
      for (TWScrollbar* bar : {horz_, vert_}) {
        if (!bar) continue;
        if (control_ && control_->Visible())
          bar->Place();
        else
          bar->Hide();
      }
      break;
    case CM_ENABLEDCHANGED:
      for (TWScrollbar* bar : {horz_, vert_})
        if (bar && control_) bar->SetEnabled(control_->Enabled());
      TSkinControl::AfterMessage(msg);
      break;
    case CM_RECREATEWND:
      // The window is being made again with a new handle. The form is asked, by a posted message,
      // to give the new window a new scroll-bar skinner.
      if (form_ && form_->FormHandle())
        PostMessageW(form_->FormHandle(), SKIN_RESKINSCROLLBAR, reinterpret_cast<WPARAM>(handle_), 0);
      break;
    case SKIN_SCROLLBORDER:
      // The magic answer tells the sender the border was drawn.
      if (msg.LParam == SKIN_MAGIC) {
        if (HDC dc = reinterpret_cast<HDC>(msg.WParam)) DrawBorder(dc);
        msg.Result = SKIN_MAGIC;
      }
      break;
    default:
      TSkinControl::AfterMessage(msg);
  }
}

void TSkinScrollbar::DrawSkin(HDC dc, const RECT&)
{
  // Shown overlays repaint. A hidden overlay is placed again when the style says its bar exists
  // now.
  const LONG style = handle_ ? GetWindowLongW(handle_, GWL_STYLE) : 0;
  if (horz_) {
    if (horz_->Shown())
      horz_->Repaint();
    else if (style & WS_HSCROLL)
      horz_->Place();
  }
  if (vert_) {
    if (vert_->Shown())
      vert_->Repaint();
    else if (style & WS_VSCROLL)
      vert_->Place();
  }
  FillScrollCorner(dc, handle_, horz_, vert_, skinData_ ? skinData_->Colors.ButtonFace : clBtnFace);
}

// ---------------------------------------------------------------------------
// TSkinScrollbarH

TSkinScrollbarH::~TSkinScrollbarH()
{
  RestoreProc();
}

void TSkinScrollbarH::Notification(TComponent* component, TOperation operation)
{
  TSkinControl::Notification(component, operation);
  if (operation != TOperation::opRemove) return;
  if (component == horz_) horz_ = nullptr;
  if (component == vert_) vert_ = nullptr;
}

void TSkinScrollbarH::SubclassWindow(HWND window, TSkinData* skinData, ISkinFormHost* form, TCanvas* canvas)
{
  if (attached_ || !window) return;
  handle_ = window;
  UseSkinData(skinData);
  form_ = form;
  canvas_ = canvas;
  enabled_ = true;
  if (form_) form_->AddSkinner(this);
  horz_ = new TWScrollbar(this, this, TWScrollbar::SourceHorz);
  vert_ = new TWScrollbar(this, this, TWScrollbar::SourceVert);
  horz_->Attach(window, nullptr);
  vert_->Attach(window, nullptr);
  HookWindow(window);
  attached_ = true;
  attachState_ = StateAttached;
}

void TSkinScrollbarH::Unsubclass()
{
  TSkinControl::Unsubclass();
  if (attachState_ == StateDestroyed) {
    if (horz_) horz_->Hide();
    if (vert_) vert_->Hide();
    return;
  }
  if (horz_) horz_->Free();
  if (vert_) vert_->Free();
  horz_ = vert_ = nullptr;
}

void TSkinScrollbarH::AfterMessage(TMessage& msg)
{
  // A hidden window's bars are gone: so are both overlays.
  if (handle_ && !IsWindowVisible(handle_)) {
    if (horz_) horz_->Hide();
    if (vert_) vert_->Hide();
  }
  switch (msg.Msg) {
    case WM_SIZE:
    case WM_NCPAINT:
      // placing_ stops re-entry, since placing and redrawing can cause WM_NCPAINT or WM_SIZE
      // again.
      if (placing_) break;
      placing_ = true;
      if (horz_) horz_->Place();
      if (vert_) vert_->Place();
      Redraw();
      placing_ = false;
      break;
    case WM_HSCROLL:
    case WM_VSCROLL:
      if (TWScrollbar* bar = msg.Msg == WM_HSCROLL ? horz_ : vert_) {
        bar->SetHotPart(LOWORD(msg.WParam));
        bar->Repaint();
      }
      break;
    default:
      TSkinControl::AfterMessage(msg);
  }
}

void TSkinScrollbarH::DrawSkin(HDC dc, const RECT&)
{
  if (horz_ && horz_->Shown()) horz_->Repaint();
  if (vert_ && vert_->Shown()) vert_->Repaint();
  FillScrollCorner(dc, handle_, horz_, vert_, skinData_ ? skinData_->Colors.ButtonFace : clBtnFace);
}

void TSkinScrollbarH::SwitchChanged()
{
  // A bare window has no framework visibility to consult; only the switch counts.
  FollowSwitch(active_, {horz_, vert_});
}

// ---------------------------------------------------------------------------
// TSkinScControl

void TSkinScControl::SwitchChanged()
{
  // The overlay comes back only when the skinner is on and its control is visible.
  FollowSwitch(active_ && (!control_ || control_->Visible()), {bar_});
}

TSkinScControl::~TSkinScControl()
{
  RestoreProc();
}

void TSkinScControl::Notification(TComponent* component, TOperation operation)
{
  TSkinControl::Notification(component, operation);
  if (operation == TOperation::opRemove && component == bar_) bar_ = nullptr;
}

void TSkinScControl::SubclassControl(ISkinFormHost* form, TSkinData* skinData, bool, TCanvas* canvas)
{
  canvas_ = canvas;
  // The canvas is kept even when the owner is not a windowed control.
  if (auto* control = dynamic_cast<TWinControl*>(Owner())) SubclassScrollBar(control, skinData, form);
}

void TSkinScControl::SubclassScrollBar(TWinControl* control, TSkinData* skinData, ISkinFormHost* form)
{
  if (attached_ || !control) return;
  UseSkinData(skinData);
  form_ = form;
  control_ = control;
  handle_ = control->Handle();
  unicode_ = IsWindowUnicode(handle_) != FALSE;
  enabled_ = control->Enabled();
  if (form_) form_->AddSkinner(this);
  bar_ = new TWScrollbar(this, this, TWScrollbar::SourceControl);
  bar_->Attach(handle_, control);
  if (!control->Visible()) bar_->Hide();
  HookControl(control);
  attached_ = true;
  attachState_ = StateAttached;
}

void TSkinScControl::Unsubclass()
{
  TSkinControl::Unsubclass();
  if (attachState_ == StateDestroyed) {
    if (bar_) bar_->Hide();
    return;
  }
  if (bar_) bar_->Free();
  bar_ = nullptr;
}

void TSkinScControl::AfterMessage(TMessage& msg)
{
  switch (msg.Msg) {
    // Each of these changes the control's range or position, so the overlay reads SCROLLINFO
    // again.
    case SBM_SETSCROLLINFO:
    case SBM_SETPOS:
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW:
    case CN_VSCROLL:
    case CN_HSCROLL:
      if (bar_) bar_->Repaint();
      break;
    case CM_VISIBLECHANGED:
      if (!bar_) break;
      if (control_ && control_->Visible())
        bar_->Place();
      else
        bar_->Hide();
      break;
    case WM_WINDOWPOSCHANGED:
      if (bar_) bar_->Place();
      break;
    case WM_NCPAINT:
      // The control's handle may have changed since the last paint; the overlay is pointed at the
      // current one before it is placed.
      if (auto* w = dynamic_cast<TWinControl*>(control_); w && w->HandleAllocated()) {
        handle_ = w->Handle();
        if (bar_) bar_->SetTarget(handle_);
      }
      if (bar_) bar_->Place();
      break;
    default:
      TSkinControl::AfterMessage(msg);
  }
}

void TSkinScControl::DrawSkin(HDC, const RECT&)
{
  if (bar_) bar_->Repaint();
}

// The form skinner makes skinners by class name.
namespace {
// Registered by class so the form skinner can make these skinners by name.
RegisterComponentClass<TSkinScrollbar> registerSkinScrollbar;
RegisterComponentClass<TSkinScrollbarH> registerSkinScrollbarH;
RegisterComponentClass<TSkinScControl> registerSkinScControl;
}  // namespace
