/*
 * Draws an up-down control as two halves, each with its own state, into an off-screen 24-bit
 * bitmap that is then copied to the screen at once. Mouse messages set the hot and pressed bits in
 * mouseState_ and repaint. HalfState then gives those states only to the half under the cursor.
 * DrawHalf picks a frame of the skin's up-down element by arrow and state, or else draws a system
 * push button with a small drawn arrow. Inside an edit, the drawing area is pulled in so that the
 * edit's border stays showing.
 */
#include "skin/SkinUpDown.h"

#include <commctrl.h>

#include <algorithm>

#include "skin/SkinDraw.h"
#include "skin/SkinPaintUtil.h"

using namespace skinpaint;

TSkinUpDown::TSkinUpDown(TComponent* owner) : TSkinControl(owner), work_(std::make_unique<TBitmap>()) {}

TSkinUpDown::~TSkinUpDown()
{
  RestoreProc();
}

bool TSkinUpDown::IsHorizontal() const
{
  return horizontal_ || (handle_ && (GetWindowLongAW(GWL_STYLE) & UDS_HORZ) != 0);
}

bool TSkinUpDown::BeforeMessage(TMessage& msg)
{
  switch (msg.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // CallOldProc may end this skinner. The token is read after it, and no member is touched if
      // it reports false.
      const auto life = LifeToken();
      CallOldProc(msg);
      if (!*life) return false;
      mouseState_ |= MousePressed;
      PaintWindow(nullptr);
      return false;
    }
    case WM_LBUTTONUP: {
      const auto life = LifeToken();
      // The pressed bit is cleared before the old procedure runs, so any paint that procedure
      // causes already shows the release.
      mouseState_ &= static_cast<uint8_t>(~MousePressed);
      CallOldProc(msg);
      if (*life) PaintWindow(nullptr);
      return false;
    }
    case WM_PAINT:
      PaintHandler(msg);
      return false;
    case WM_ERASEBKGND:
      if (!control_ && handle_) {
        if (HDC dc = reinterpret_cast<HDC>(msg.WParam)) {
          RECT client;
          GetClientRect(handle_, &client);
          FillSolid(dc, client, clWhite);
        }
      }
      // A Result of 1 reports the background as erased, so no default erase happens, with or
      // without the white fill.
      msg.Result = 1;
      return false;
  }
  return TSkinControl::BeforeMessage(msg);
}

void TSkinUpDown::AfterMessage(TMessage& msg)
{
  switch (msg.Msg) {
    case WM_MOUSEMOVE:
      // Each half lights up on its own.
      mouseState_ |= MouseHot;
      PaintWindow(nullptr);
      // Leave tracking is requested on each move, so that a later WM_MOUSELEAVE clears the hot
      // bit.
      if (handle_) SkinTrackMouseLeave(handle_);
      break;
    case WM_MOUSELEAVE:
      mouseState_ &= static_cast<uint8_t>(~MouseHot);
      PaintWindow(nullptr);
      break;
    default:
      TSkinControl::AfterMessage(msg);
  }
}

int TSkinUpDown::HalfUnderPointer() const
{
  POINT p;
  RECT client;
  // The pointer is read live, not from a message, so HalfState works from any paint.
  if (!handle_ || !GetCursorPos(&p) || !ScreenToClient(handle_, &p) || !GetClientRect(handle_, &client)) return -1;
  if (!PtInRect(&client, p)) return -1;
  // The split is at half the width: with a client 17 wide, x 0..7 is half 0 and x 8..16 is half 1.
  if (IsHorizontal()) return p.x < client.right / 2 ? 0 : 1;
  return p.y < client.bottom / 2 ? 0 : 1;
}

int TSkinUpDown::HalfState(int half)
{
  if (handle_ && (GetWindowLongAW(GWL_STYLE) & WS_DISABLED)) return StateDisabled;
  // A disabled style wins first. Otherwise the hot or pressed look goes only to the half under the
  // pointer. With the pointer outside, -1 matches neither half, so the state is StateNormal.
  if ((mouseState_ & (MouseHot | MousePressed)) && HalfUnderPointer() == half) {
    if (IsPressed()) return StatePressed;
    if (IsHot()) return StateHot;
  }
  return StateNormal;
}

void TSkinUpDown::DrawHalf(HDC dc, const RECT& rect, int arrow, int state)
{
  const bool horz = IsHorizontal();
  TDataSkinBorder* element = nullptr;
  if (skinData_) element = horz ? skinData_->UpDownHorz() : skinData_->UpDownVert();
  if (element && element->Present()) {
    // States run from 1 to 4, so arrow 0 uses frames 1 to 4 and arrow 1 uses frames 5 to 8. For
    // example, the second arrow pressed is frame 1*4+2 = 6. Frames is at least 1.
    const int frames = std::max(1, element->Frame);
    const int frame = arrow * 4 + state;
    DrawSkinElement(dc, rect, *element, frames, frame);
    TBitmap* glyphs = element->Bitmap2();
    if (glyphs && !glyphs->Empty()) {
      // Each glyph cell is the bitmap width divided by frames, for example 160 pixels over 8
      // frames gives 20-pixel cells, centred in the half.
      const int cw = glyphs->Width() / frames;
      const int ch = glyphs->Height();
      if (cw > 0) DrawSkinGlyph(dc, CentredRect(rect, cw, ch), glyphs, frames, frame, true);
    }
    return;
  }
  RECT face = rect;
  UINT flags = DFCS_BUTTONPUSH;
  if (state == StatePressed) flags |= DFCS_PUSHED;
  if (state == StateDisabled) flags |= DFCS_INACTIVE;
  DrawFrameControl(dc, &face, DFC_BUTTON, flags);
  // A small arrow of three lines in the middle of the half.
  const TColor ink = state == StateDisabled ? clBtnShadow : clBtnText;
  const int cx = rect.left + Width(rect) / 2;
  const int cy = rect.top + Height(rect) / 2;
  // Each arrow has three lines of 1, 3 and 5 pixels. For a vertical arrow 0 the 1-pixel row sits
  // at cy-1 and the 5-pixel row at cy+1, so it points up. Arrow 1 reverses this, and horizontal
  // arrows do the same in columns.
  for (int i = 0; i < 3; ++i) {
    if (horz) {
      const int x = arrow == 0 ? cx - 1 + i : cx + 1 - i;
      FillSolid(dc, RECT{x, cy - i, x + 1, cy + i + 1}, ink);
    } else {
      const int y = arrow == 0 ? cy - 1 + i : cy + 1 - i;
      FillSolid(dc, RECT{cx - i, y, cx + i + 1, y + 1}, ink);
    }
  }
}

void TSkinUpDown::DrawSkin(HDC dc, const RECT& rect)
{
  RECT r = rect;
  // The whole client area is whitened first. Then r is kept 3 pixels inside the parent's window
  // rectangle, measured from this control's own window origin: parent top 100 and own top 98 give
  // r.top of at least 5.
  if (insideEdit_ && handle_) {
    RECT client;
    GetClientRect(handle_, &client);
    FillSolid(dc, client, clWhite);
    // The edit's border stays visible: keep clear of its top, bottom and
    // right edges.
    RECT mine;
    RECT parent;
    if (HWND p = GetParent(handle_); p && GetWindowRect(handle_, &mine) && GetWindowRect(p, &parent)) {
      r.top = std::max<LONG>(r.top, parent.top - mine.top + 3);
      r.bottom = std::min<LONG>(r.bottom, parent.bottom - mine.top - 3);
      r.right = std::min<LONG>(r.right, parent.right - mine.left - 3);
    }
  }
  const int w = Width(r);
  const int h = Height(r);
  // A rectangle clamped to nothing draws nothing.
  if (w <= 0 || h <= 0) return;
  // The work bitmap is reused and resized on each paint. Both halves are drawn there and copied
  // with one BitBlt.
  work_->SetPixelFormat(pf24bit);
  work_->SetSize(w, h);
  HDC work = work_->Canvas()->Handle();
  FillFace(work, RECT{0, 0, w, h});
  RECT first{0, 0, w, h};
  RECT second = first;
  // Odd sizes give the extra pixel to the second half: h 21 gives rows 0-9 to the first half and
  // rows 10-20 to the second.
  if (IsHorizontal()) {
    first.right = w / 2;
    second.left = w / 2;
  } else {
    first.bottom = h / 2;
    second.top = h / 2;
  }
  DrawHalf(work, first, 0, HalfState(0));
  DrawHalf(work, second, 1, HalfState(1));
  BitBlt(dc, r.left, r.top, w, h, work, 0, 0, SRCCOPY);
}
