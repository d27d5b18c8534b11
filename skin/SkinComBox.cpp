/*
 * Skins combo boxes and date-time pickers. A combo box skinner draws its button from the skin's
 * ComboButton element in one of four ways chosen by the element's Style, and tracks press and hot
 * state from its own messages and from those of a hooked edit child. A drop-down list gets its own
 * TComboxScrollBar skinner, which draws the vertical bar and runs a modal loop while its thumb is
 * dragged. A date-time picker skinner places a child TArrowButton window over the picker's arrow;
 * the window forwards clicks to the picker and is freed on Unsubclass. Both skinners hook their
 * extra windows only on the first attach.
 */
#include "skin/SkinComBox.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/Guard.h"
#include "platform/SubclassChain.h"
#include "skin/SkinDraw.h"
#include "skin/SkinPaintUtil.h"

using namespace skinpaint;

namespace {

// Window class of the arrow windows; registered once, by the first TArrowButton constructor that
// succeeds.
constexpr wchar_t kArrowClass[] = L"TArrowButton";
// Sent by the system when a themed frame repaints its non-client parts.
constexpr UINT WM_NCUAHDRAWFRAME = 0x1AE;

}  // namespace

// Draws only for windows with WS_BORDER, a client edge or a static edge; a null window reads as
// style 0, so nothing is drawn. The outer ring uses the skin's ButtonShadow (clBtnShadow without
// skin data) and the inner ring is white; for rect 0,0,100,20 the white ring is 1,1,99,19.
void DrawEditBorder(HDC dc, HWND window, const RECT& rect, TSkinData* skinData)
{
  const LONG style = window ? GetWindowLongW(window, GWL_STYLE) : 0;
  const LONG exStyle = window ? GetWindowLongW(window, GWL_EXSTYLE) : 0;
  if (!(style & WS_BORDER) && !(exStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE))) return;
  FrameSolid(dc, rect, skinData ? skinData->Colors.ButtonShadow : clBtnShadow);
  RECT inner = rect;
  InflateRect(&inner, -1, -1);
  FrameSolid(dc, inner, clWhite);
}

// ---------------------------------------------------------------------------
// TComboxScrollBar

TComboxScrollBar::TComboxScrollBar(TComponent* owner)
    : TSkinControl(owner), arrowSize_(GetSystemMetrics(SM_CXHSCROLL))
{
}

TComboxScrollBar::~TComboxScrollBar()
{
  // Puts back the list's window procedure before the skinner goes.
  RestoreProc();
}

// Fails when there is no handle, the system gives no bar info, or the bar is invisible, off screen
// or empty. The bar comes in screen coordinates and is shifted by the window origin: a bar at
// 500,200 in a window at 300,100 becomes 200,100. While dragging, the stored thumb ends replace
// the system's, so the drawn thumb follows the pointer.
bool TComboxScrollBar::ReadBar(RECT& bar, TScrollBarLook& look) const
{
  SCROLLBARINFO info{};
  info.cbSize = sizeof info;
  if (!handle_ || !SkinGetScrollBarInfo(handle_, OBJID_VSCROLL, &info)) return false;
  if (info.rgstate[0] & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN)) return false;
  RECT window;
  if (!GetWindowRect(handle_, &window)) return false;
  bar = info.rcScrollBar;
  if (IsRectEmpty(&bar)) return false;
  OffsetRect(&bar, -window.left, -window.top);
  look.vertical = true;
  look.arrowSize = arrowSize_;
  look.thumbStart = dragging_ ? thumbStart_ : info.xyThumbTop;
  look.thumbEnd = dragging_ ? thumbEnd_ : info.xyThumbBottom;
  look.hotPart = dragging_ ? TWScrollbar::PartThumb : -1;
  look.mouseDown = dragging_;
  return true;
}

bool TComboxScrollBar::BeforeMessage(TMessage& msg)
{
  // Returns false for the two cases handled here; everything else goes to
  // TSkinControl::BeforeMessage.
  switch (msg.Msg) {
    case WM_NCMOUSEMOVE:
      // The system's hot tracking of the bar is not drawn.
      if (msg.WParam == HTHSCROLL || msg.WParam == HTVSCROLL) return false;
      break;
    case WM_NCLBUTTONDOWN:
      if (msg.WParam == HTVSCROLL) {
        SCROLLBARINFO info{};
        info.cbSize = sizeof info;
        const POINT p{LParamX(msg.LParam), LParamY(msg.LParam)};
        if (SkinGetScrollBarInfo(handle_, OBJID_VSCROLL, &info)) {
          // The click is measured from the bar's top, the same base as xyThumbTop and
          // xyThumbBottom: bar top 200, click at 250, thumb 40..70 gives 50, so the thumb drag
          // starts.
          const int along = p.y - info.rcScrollBar.top;
          if (along >= info.xyThumbTop && along < info.xyThumbBottom) {
            DragThumb(p);
            msg.Result = 0;
            return false;
          }
        }
      }
      break;
  }
  return TSkinControl::BeforeMessage(msg);
}

void TComboxScrollBar::AfterMessage(TMessage& msg)
{
  // Scrolls and non-client draws repaint the system bar, so the skinned one is drawn again
  // afterwards.
  switch (msg.Msg) {
    case WM_NCPAINT:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_NCUAHDRAWFRAME:
      PaintWindow(nullptr);
      break;
    default:
      TSkinControl::AfterMessage(msg);
  }
}

// Runs its own message loop until the button goes up, capture is lost or the list goes. Worked
// example: bar length 200 and line buttons of 17 give track 17..183; a 30-pixel thumb leaves span
// 136. With nMin 0, nMax 99 and page 10, dragging the thumb from 17 to 85 gives MulDiv(68, 89,
// 136) = 45.
void TComboxScrollBar::DragThumb(POINT screen)
{
  SCROLLBARINFO info{};
  info.cbSize = sizeof info;
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  if (!SkinGetScrollBarInfo(handle_, OBJID_VSCROLL, &info) || !GetScrollInfo(handle_, SB_VERT, &si)) return;
  const int length = Height(info.rcScrollBar);
  trackStart_ = info.dxyLineButton;
  trackEnd_ = length - info.dxyLineButton;
  thumbStart_ = info.xyThumbTop;
  thumbEnd_ = info.xyThumbBottom;
  origin_ = screen.y;
  const int pressStart = thumbStart_;
  const int thumb = thumbEnd_ - thumbStart_;
  // At least 1, so MulDiv never divides by zero when the thumb fills the track.
  const int span = std::max(trackEnd_ - trackStart_ - thumb, 1);
  const int page = static_cast<int>(si.nPage);
  int position = si.nPos;
  HWND list = handle_;
  // Checked after each dispatch: a dispatched message can free this skinner, and then the loop
  // returns without touching members.
  const auto life = LifeToken();
  dragging_ = true;
  // Capture keeps pointer moves coming to the list when they leave it.
  SetCapture(list);
  PaintWindow(nullptr);
  for (;;) {
    MSG m;
    if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      // The drag ends when the list loses the pointer or goes.
      if (!IsWindow(list) || GetCapture() != list) break;
      WaitMessage();
      continue;
    }
    // The quit is posted again so the outer message loop still ends.
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    if (m.message == WM_MOUSEMOVE || m.message == WM_NCMOUSEMOVE) {
      DispatchMessageW(&m);
      if (!*life || !IsWindow(list)) return;
      POINT p{LParamX(m.lParam), LParamY(m.lParam)};
      // Client-area moves come in client coordinates and non-client moves in screen ones; origin_
      // is a screen position.
      if (m.message == WM_MOUSEMOVE) ClientToScreen(m.hwnd, &p);
      int start = pressStart + p.y - origin_;
      // Keeps the whole thumb inside the track, between the two arrow buttons.
      start = std::max(trackStart_, std::min(start, trackEnd_ - thumb));
      thumbStart_ = start;
      thumbEnd_ = start + thumb;
      position = si.nMin + MulDiv(start - trackStart_, si.nMax - si.nMin - page, span);
      // Caps at the last position where a full page still fits.
      position = std::min(position, si.nMax - page + 1);
      PaintWindow(nullptr);
      continue;
    }
    if (m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP) {
      // The list scrolls only once, to the final position, at button-up.
      SendMessageW(list, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, position), 0);
      PostMessageW(list, WM_VSCROLL, SB_ENDSCROLL, 0);
      break;
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
    if (!*life) return;
  }
  // Reached only when the loop ends by break; the early returns above leave the state as it is
  // because the skinner or the list may be gone.
  dragging_ = false;
  if (GetCapture() == list) ReleaseCapture();
  if (IsWindow(list)) PaintWindow(nullptr);
}

void TComboxScrollBar::DrawSkin(HDC dc, const RECT&)
{
  RECT bar;
  TScrollBarLook look;
  if (ReadBar(bar, look)) DrawSkinScrollBar(dc, bar, look, skinData_);
}

// ---------------------------------------------------------------------------
// TSkinComBox

TSkinComBox::TSkinComBox(TComponent* owner) : TSkinControl(owner)
{
  info_.cbSize = sizeof info_;
}

TSkinComBox::~TSkinComBox()
{
  // The edit hook and the list skinner go before the combo's own procedure is restored.
  ReleaseEdit();
  ReleaseList();
  RestoreProc();
}

void TSkinComBox::Notification(TComponent* component, TOperation operation)
{
  TSkinControl::Notification(component, operation);
  // Clears the pointer when the list skinner is freed elsewhere, so ReleaseList does not use it.
  if (operation == TOperation::opRemove && component == listSkinner_) listSkinner_ = nullptr;
}

void TSkinComBox::SubclassControl(ISkinFormHost* form, TSkinData* skinData, bool applyColor, TCanvas* canvas)
{
  // AttachCommon runs only on the first successful attach, so a repeated call adds no second hook
  // or list skinner.
  const bool was = attached_;
  TSkinControl::SubclassControl(form, skinData, applyColor, canvas);
  if (!was && attached_) AttachCommon(true);
}

void TSkinComBox::SubclassWindow(HWND window, TSkinData* skinData, ISkinFormHost* form, TCanvas* canvas)
{
  const bool was = attached_;
  TSkinControl::SubclassWindow(window, skinData, form, canvas);
  // A bare window passes false: its list gets no skinner, but its edit is still hooked.
  if (!was && attached_) AttachCommon(false);
}

void TSkinComBox::AttachCommon(bool framework)
{
  if (!handle_) return;
  style_ = GetWindowLongAW(GWL_STYLE);
  exStyle_ = GetWindowLongAW(GWL_EXSTYLE);
  info_ = COMBOBOXINFO{};
  info_.cbSize = sizeof info_;
  const bool haveInfo = SkinGetComboBoxInfo(handle_, &info_);
  // The low two style bits give the combo type. A CBS_SIMPLE list is always shown; it gets a
  // TSkinScrollbarH only when it is a child window, and there is no edit hook.
  if ((style_ & 3) == CBS_SIMPLE) {
    if (haveInfo) list_ = info_.hwndList;
    if (framework && list_ && !IsTopLevelWindow(list_) && (GetWindowLongW(list_, GWL_STYLE) & WS_CHILD)) {
      auto* skinner = new TSkinScrollbarH(this);
      skinner->SubclassWindow(list_, skinData_, form_, canvas_);
      listSkinner_ = skinner;
    }
    return;
  }
  if (framework && haveInfo && info_.hwndList) {
    list_ = info_.hwndList;
    auto* skinner = new TComboxScrollBar(this);
    skinner->SubclassWindow(list_, skinData_, form_, canvas_);
    listSkinner_ = skinner;
  }
  // Presses in the edit show on the button too; the combo is drawn again
  // after the edit painted itself.
  if (HWND edit = GetWindow(handle_, GW_CHILD); edit && edit != list_) {
    edit_ = edit;
    editHook_ = TWindowProcHook::Install(edit, TWndMethod(this, &TSkinComBox::EditMessage));
  }
}

// The edit's previous procedure runs first, so the combo is drawn over the result. The life token
// covers a skinner freed inside that call, and active_ false means skinning is switched off.
void TSkinComBox::EditMessage(TMessage& msg)
{
  TWindowProcHook* hook = editHook_;
  if (!hook) return;
  const auto life = LifeToken();
  hook->CallPrevious(msg);
  if (!*life || !active_) return;
  GuardedVoid([&] {
    switch (msg.Msg) {
      case WM_PAINT:
        PaintWindow(nullptr);
        break;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        mouseState_ |= MousePressed;
        Redraw();
        break;
      case WM_LBUTTONUP:
        mouseState_ &= static_cast<uint8_t>(~MousePressed);
        Redraw();
        break;
    }
  });
}

void TSkinComBox::ReleaseEdit()
{
  if (TWindowProcHook* hook = editHook_) {
    // Cleared before Remove, so any message that arrives meanwhile finds no hook and EditMessage
    // returns at once.
    editHook_ = nullptr;
    hook->Remove();
  }
  edit_ = nullptr;
}

void TSkinComBox::ReleaseList()
{
  if (TSkinControl* skinner = listSkinner_) {
    // Cleared first, so the remove notification sent by Free finds nothing left to clear.
    listSkinner_ = nullptr;
    skinner->Detach();
    skinner->Free();
  }
}

void TSkinComBox::Unsubclass()
{
  TSkinControl::Unsubclass();
  ReleaseEdit();
  // When the window is already destroyed, the list skinner is kept here and freed by the
  // destructor.
  if (attachState_ != StateDestroyed) ReleaseList();
}

// Frame numbers follow the skin's state frames: 3 disabled, 2 pressed, 4 hot, otherwise 1. Focus
// on the combo or on its edit also gives 4, so a focused combo without the pointer over it draws
// frame 4.
int TSkinComBox::State() const
{
  const bool disabled = handle_ && (GetWindowLongW(handle_, GWL_STYLE) & WS_DISABLED);
  if (disabled) return 3;
  if (IsPressed()) return 2;
  if (IsHot()) return 4;
  HWND focus = GetFocus();
  if (focus && (focus == handle_ || (edit_ && focus == edit_))) return 4;
  return 1;
}

void TSkinComBox::AfterMessage(TMessage& msg)
{
  switch (msg.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      mouseState_ |= MousePressed;
      Redraw();
      break;
    case WM_LBUTTONUP:
      mouseState_ &= static_cast<uint8_t>(~MousePressed);
      Redraw();
      break;
    case CM_MOUSELEAVE:
    case WM_MOUSELEAVE:
      if (IsHot()) {
        mouseState_ &= static_cast<uint8_t>(~MouseHot);
        Redraw();
      }
      break;
    case CN_COMMAND:
      if (HIWORD(msg.WParam) == CBN_DROPDOWN) droppedDown_ = true;
      if (HIWORD(msg.WParam) == CBN_CLOSEUP) droppedDown_ = false;
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // Focus changes end here and do not reach TSkinControl::AfterMessage.
      break;
    case WM_DRAWITEM:
    case WM_NCPAINT:
      Redraw();
      break;
    case WM_MOUSEMOVE: {
      const POINT p{LParamX(msg.LParam), LParamY(msg.LParam)};
      const bool enabled = handle_ && !(GetWindowLongW(handle_, GWL_STYLE) & WS_DISABLED);
      // buttonRect_ is written only by DrawSkin's flat branch, so hot tracking follows the button
      // drawn there last.
      const bool inside = PtInRect(&buttonRect_, p) != FALSE;
      if (inside && enabled && !IsHot()) {
        mouseState_ |= MouseHot;
        Redraw();
      } else if (!inside && IsHot()) {
        mouseState_ &= static_cast<uint8_t>(~MouseHot);
        Redraw();
      }
      // Asks for WM_MOUSELEAVE, so the hot state is cleared once the pointer leaves the window.
      if (inside && handle_) SkinTrackMouseLeave(handle_);
      break;
    }
    default:
      TSkinControl::AfterMessage(msg);
  }
}

void TSkinComBox::DrawSkin(HDC dc, const RECT& rect)
{
  TDataSkinBorder* button = skinData_ ? skinData_->ComboButton() : nullptr;
  // A skin without a ComboButton picture leaves the combo to draw itself.
  if (!button || !button->Present() || !handle_) return;
  style_ = GetWindowLongW(handle_, GWL_STYLE);
  exStyle_ = GetWindowLongW(handle_, GWL_EXSTYLE);
  info_ = COMBOBOXINFO{};
  info_.cbSize = sizeof info_;
  const bool haveInfo = SkinGetComboBoxInfo(handle_, &info_);
  // A button the system reports as invisible is not drawn.
  if (haveInfo && (info_.stateButton & STATE_SYSTEM_INVISIBLE)) return;
  const int state = State();
  const int bw = GetSystemMetrics(SM_CXHSCROLL);
  const bool left = (exStyle_ & WS_EX_LEFTSCROLLBAR) != 0;
  // At least one frame, so the cell-width divisions below stay valid.
  const int frames = std::max(button->Frame, 1);

  if (button->Style == 1) {
    // Flat: the face brush of the device context around, the button cell.
    auto brush = static_cast<HBRUSH>(GetCurrentObject(dc, OBJ_BRUSH));
    RECT inner = rect;
    InflateRect(&inner, -1, -1);
    ::FrameRect(dc, &inner, brush);
    const int thumb = GetSystemMetrics(SM_CYVTHUMB);
    RECT area = left ? RECT{inner.left, inner.top, inner.left + thumb, inner.bottom}
                     : RECT{inner.right - thumb, inner.top, inner.right, inner.bottom};
    ::FillRect(dc, &area, brush);
    FrameSolid(dc, rect, skinData_->Colors.ButtonShadow);
    // One cell of the strip: a 64-pixel strip of 4 frames gives 16-pixel cells. The height is
    // capped at the inner height and centred, so an 18-pixel inner area with a 14-pixel bitmap
    // starts 2 pixels down.
    const int cw = button->Bitmap()->Width() / frames;
    const int ch = std::min(button->Bitmap()->Height(), Height(inner));
    const int top = inner.top + (Height(inner) - ch) / 2;
    buttonRect_ = left ? RECT{inner.left, top, inner.left + cw, top + ch}
                       : RECT{inner.right - cw, top, inner.right, top + ch};
    // Bitmap2 is the picture for left-scrollbar layouts.
    DrawSkinGlyph(dc, buttonRect_, left ? button->Bitmap2() : button->Bitmap(), frames, state, true);
    return;
  }

  // Edit-like combos get the edit border, plus the arrow glyph in the system's own button
  // rectangle when the skin has one.
  if (editLike_) {
    DrawEditBorder(dc, handle_, rect, skinData_);
    TDataSkinObject* arrow = skinData_->ComboxArrow();
    if (haveInfo && arrow && arrow->Present()) {
      RECT b = info_.rcButton;
      FillFace(dc, b);
      DrawSkinGlyph(dc, b, arrow->Bitmap(), std::max(arrow->Frame, 1), state, true);
    }
    return;
  }

  if (button->Style != 2) {
    const int saved = SaveDC(dc);
    // The item area is clipped out so the sunken edge does not paint over the selected text.
    if (haveInfo) ExcludeClipRect(dc, info_.rcItem.left, info_.rcItem.top, info_.rcItem.right, info_.rcItem.bottom);
    if (TDataSkinObject* sunk = skinData_->SunkEdge(); sunk && sunk->Present())
      DrawSkinElement(dc, rect, *sunk, std::max(sunk->Frame, 1), state);
    // Inset by 2 and one scroll-bar width wide: a 120-pixel-wide box with bw 17 gets its button at
    // 101..118.
    const RECT b = left ? RECT{rect.left + 2, rect.top + 2, rect.left + bw + 2, rect.bottom - 2}
                        : RECT{rect.right - bw - 2, rect.top + 2, rect.right - 2, rect.bottom - 2};
    DrawSkinElement(dc, b, left ? button->Bitmap2() : button->Bitmap(), false, button->Tile == 1, true, frames, state,
                    ElementMargins(*button));
    if (TDataSkinObject* glyphs = skinData_->ExtraImages(); glyphs && glyphs->Present()) {
      const int gf = std::max(glyphs->Frame, 1);
      const int gw = glyphs->Bitmap()->Width() / gf;
      const int gh = glyphs->Bitmap()->Height();
      DrawSkinGlyph(dc, CentredRect(b, gw, gh), glyphs->Bitmap(), gf, state, true);
    }
    // Also drops the item-area clip made above.
    RestoreDC(dc, saved);
    return;
  }

  // One cell of the made strip over the whole box: sunken edge and button,
  // the edit showing through its transparent middle.
  const TDataSkinObject* element = button;
  // With a left scrollbar, the sunken-edge element replaces the button strip when the skin has
  // one.
  if (left) {
    if (TDataSkinObject* sunk = skinData_->SunkEdge(); sunk && sunk->Present()) element = sunk;
  }
  DrawSkinElement(dc, rect, element->Bitmap(), false, element->Tile == 1, true, std::max(element->Frame, 1), state,
                  ElementMargins(*element));
}

// ---------------------------------------------------------------------------
// TArrowButton

TArrowButton::TArrowButton(TComponent* owner, TSkinControl* skinner, HWND picker)
    : TComponent(owner), skinner_(skinner), picker_(picker)
{
  // Registration is tried until it succeeds; a class that already exists counts as success.
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &TArrowButton::WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = kArrowClass;
    registered = RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }
  // Created at zero size as a child of the picker; Place gives it its size. The user data ties the
  // window to this object for WindowProc.
  window_ = CreateWindowExW(0, kArrowClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0, picker, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  if (window_) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  Place();
}

TArrowButton::~TArrowButton()
{
  if (window_) {
    // Cleared first, so messages sent during DestroyWindow go to DefWindowProcW and not to this
    // object.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    if (IsWindow(window_)) DestroyWindow(window_);
  }
}

// Width is one scroll-bar width and height the picker's height minus 4: a 120x24 picker with w 17
// gives x 99 (or 2 with a left scrollbar), height 20.
void TArrowButton::Place()
{
  RECT r;
  if (!window_ || !GetWindowRect(picker_, &r)) return;
  const int w = GetSystemMetrics(SM_CXHSCROLL);
  const int h = Height(r) - 4;
  const bool left = (GetWindowLongW(picker_, GWL_EXSTYLE) & WS_EX_LEFTSCROLLBAR) != 0;
  const int x = left ? 2 : Width(r) - w - 4;
  SetWindowPos(window_, HWND_TOP, x, 0, w, h, SWP_NOACTIVATE);
}

void TArrowButton::Repaint()
{
  if (!window_) return;
  // Invalidated without erase and painted at once.
  InvalidateRect(window_, nullptr, FALSE);
  UpdateWindow(window_);
}

void TArrowButton::Paint(HDC dc)
{
  RECT r;
  GetClientRect(window_, &r);
  TSkinData* sd = skinner_ ? skinner_->SkinData() : nullptr;
  FillSolid(dc, r, sd ? sd->Colors.ButtonFace : clBtnFace);
  TDataSkinObject* arrow = sd ? sd->ComboxArrow() : nullptr;
  // Frame 4 while hot, otherwise 1.
  if (arrow && arrow->Present()) DrawSkinGlyph(dc, r, arrow->Bitmap(), std::max(arrow->Frame, 1), hot_ ? 4 : 1, true);
}

LRESULT CALLBACK TArrowButton::WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
  auto* self = reinterpret_cast<TArrowButton*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages that arrive before the user data is set get default handling.
  if (!self) return DefWindowProcW(window, msg, wParam, lParam);
  return Guarded([&] { return self->HandleMessage(msg, wParam, lParam); }, LRESULT(0));
}

LRESULT TArrowButton::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
  switch (msg) {
    case WM_ERASEBKGND:
      // No erase is needed, since Paint fills the whole client area.
      return 1;
    case WM_PAINT: {
      // A device context passed in wParam is drawn on directly, without BeginPaint.
      if (HDC given = reinterpret_cast<HDC>(wParam)) {
        Paint(given);
        return 0;
      }
      PAINTSTRUCT ps;
      if (HDC dc = BeginPaint(window_, &ps)) {
        Paint(dc);
        EndPaint(window_, &ps);
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      if (!hot_ && IsWindowEnabled(picker_)) {
        hot_ = true;
        Repaint();
      }
      SkinTrackMouseLeave(window_);
      return 0;
    case WM_MOUSELEAVE:
      if (hot_ && IsWindowEnabled(picker_)) {
        hot_ = false;
        Repaint();
      }
      return 0;
    case WM_LBUTTONDOWN: {
      // The picker opens its calendar on its own arrow.
      POINT p{LParamX(lParam), LParamY(lParam)};
      // The point is mapped into the picker, so the posted click lands on the picker's own arrow.
      MapWindowPoints(window_, picker_, &p, 1);
      PostMessageW(picker_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
      PostMessageW(picker_, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
      return 0;
    }
    case WM_LBUTTONUP:
      // Gives the picker focus after the click.
      SetFocus(picker_);
      return 0;
  }
  return DefWindowProcW(window_, msg, wParam, lParam);
}

// ---------------------------------------------------------------------------
// TSkinDateTime

TSkinDateTime::~TSkinDateTime()
{
  // Restores the picker's window procedure.
  RestoreProc();
}

void TSkinDateTime::Notification(TComponent* component, TOperation operation)
{
  TSkinControl::Notification(component, operation);
  // Clears the pointer when the arrow is freed elsewhere, so Unsubclass does not free it again.
  if (operation == TOperation::opRemove && component == arrow_) arrow_ = nullptr;
}

void TSkinDateTime::SubclassControl(ISkinFormHost* form, TSkinData* skinData, bool applyColor, TCanvas* canvas)
{
  const bool was = attached_;
  TSkinControl::SubclassControl(form, skinData, applyColor, canvas);
  if (!was && attached_) MakeArrow();
}

void TSkinDateTime::SubclassWindow(HWND window, TSkinData* skinData, ISkinFormHost* form, TCanvas* canvas)
{
  const bool was = attached_;
  TSkinControl::SubclassWindow(window, skinData, form, canvas);
  if (!was && attached_) MakeArrow();
}

// Adds WS_CLIPCHILDREN so the picker's painting leaves the arrow window alone, and records that it
// did, so Unsubclass removes only a flag added here.
void TSkinDateTime::MakeArrow()
{
  if (!handle_ || arrow_) return;
  const LONG style = GetWindowLongW(handle_, GWL_STYLE);
  if (!(style & WS_CLIPCHILDREN)) {
    SetWindowLongW(handle_, GWL_STYLE, style | WS_CLIPCHILDREN);
    clipChildrenAdded_ = true;
  }
  arrow_ = new TArrowButton(this, this, handle_);
}

void TSkinDateTime::Unsubclass()
{
  TSkinControl::Unsubclass();
  // With the window destroyed, nothing more is undone here.
  if (attachState_ == StateDestroyed) return;
  if (arrow_) arrow_->Free();
  arrow_ = nullptr;
  if (clipChildrenAdded_ && handle_ && IsWindow(handle_)) {
    SetWindowLongW(handle_, GWL_STYLE, GetWindowLongW(handle_, GWL_STYLE) & ~WS_CLIPCHILDREN);
    clipChildrenAdded_ = false;
    // Repaints the picker so its own arrow shows again.
    InvalidateRect(handle_, nullptr, TRUE);
  }
}

void TSkinDateTime::SwitchChanged()
{
  // SW_SHOWNA shows the arrow without activating it; it is hidden while skinning is off.
  if (arrow_ && arrow_->Handle()) ShowWindow(arrow_->Handle(), active_ ? SW_SHOWNA : SW_HIDE);
}

void TSkinDateTime::AfterMessage(TMessage& msg)
{
  // On resize the arrow is moved and repainted, and the message does not reach
  // TSkinControl::AfterMessage.
  if (msg.Msg == WM_SIZE) {
    if (arrow_) {
      arrow_->Place();
      arrow_->Repaint();
    }
    return;
  }
  TSkinControl::AfterMessage(msg);
}

void TSkinDateTime::DrawSkin(HDC dc, const RECT& rect)
{
  // The arrow is placed again on each draw, so it follows size and layout changes.
  if (arrow_) arrow_->Place();
  DrawEditBorder(dc, handle_, rect, skinData_);
}

// The form skinner makes skinners by class name.
namespace {
// One registration object per skinner class.
RegisterComponentClass<TSkinComBox> registerSkinComBox;
RegisterComponentClass<TComboxScrollBar> registerComboxScrollBar;
RegisterComponentClass<TSkinDateTime> registerSkinDateTime;
}  // namespace
