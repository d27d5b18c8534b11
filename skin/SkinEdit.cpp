/*
 * Skins edit windows that have a border. DrawSkin paints a ring in the skin's shadow colour with
 * two white rings inside it, and first tries to hand a spin or up-down child window to a
 * TSkinUpDown owned by this skinner. AfterMessage redraws a two-ring border for WM_PRINTCLIENT. It
 * also turns a SKIN_EDITPAINT carrying SKIN_MAGIC into a WM_PAINT for the window's previous
 * procedure. Notification clears spin_ when that skinner is freed.
 */
#include "skin/SkinEdit.h"

#include "platform/SysUtils.h"
#include "skin/SkinPaintUtil.h"
#include "skin/SkinUpDown.h"

using namespace skinpaint;

TSkinEdit::~TSkinEdit()
{
  RestoreProc();
}

void TSkinEdit::Notification(TComponent* component, TOperation operation)
{
  TSkinControl::Notification(component, operation);
  if (operation == TOperation::opRemove && component == spin_) spin_ = nullptr;
}

void TSkinEdit::AfterMessage(TMessage& msg)
{
  switch (msg.Msg) {
    case WM_PRINTCLIENT: {
      if (!handle_) break;
      HDC dc = reinterpret_cast<HDC>(msg.WParam);
      // A null DC in WParam falls back to the window DC, which is released afterwards.
      if (dc) {
        PrintBorder(dc);
      } else if ((dc = GetWindowDC(handle_))) {
        PrintBorder(dc);
        ReleaseDC(handle_, dc);
      }
      break;
    }
    case SKIN_EDITPAINT:
      if (msg.LParam == SKIN_MAGIC && msg.WParam) {
        TMessage paint{};
        paint.Msg = WM_PAINT;
        paint.WParam = msg.WParam;
        CallOldProc(paint);
        // The result is set only when the message carried SKIN_MAGIC and a DC.
        msg.Result = SKIN_MAGIC;
      }
      break;
    default:
      TSkinControl::AfterMessage(msg);
  }
}

void TSkinEdit::PrintBorder(HDC dc)
{
  RECT window;
  RECT client;
  if (!GetWindowRect(handle_, &window) || !GetClientRect(handle_, &client)) return;
  OffsetRect(&window, -window.left, -window.top);
  // No border is redrawn when the window is not at least 2 pixels wider and taller than its client
  // area.
  if (Width(client) >= Width(window) - 2 || Height(client) >= Height(window) - 2) return;
  RECT inner = window;
  InflateRect(&inner, -1, -1);
  ::FrameRect(dc, &inner, static_cast<HBRUSH>(GetCurrentObject(dc, OBJ_BRUSH)));
  FrameSolid(dc, window, skinData_ ? skinData_->Colors.ButtonShadow : clBtnShadow);
}

void TSkinEdit::SkinSpinChild()
{
  // The search stops once spin_ is set, so only the first matching child is ever taken.
  if (spin_ || !handle_ || !skinData_ || !skinData_->SkinControls().Contains(xcSpin)) return;
  for (HWND child = GetWindow(handle_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    const std::wstring cls = LowerCase(GetWindowClassName(child));
    if (cls != L"msctls_updown32" && cls.find(L"spin") == std::wstring::npos &&
        cls.find(L"updown") == std::wstring::npos)
      continue;
    // Owned by this skinner, so that it goes with it.
    auto* spin = new TSkinUpDown(this);
    spin->SetInsideEdit(true);
    spin->SubclassWindow(child, skinData_, form_, canvas_);
    spin_ = spin;
    break;
  }
}

void TSkinEdit::DrawSkin(HDC dc, const RECT& rect)
{
  SkinSpinChild();
  RECT client;
  if (!handle_ || !GetClientRect(handle_, &client)) return;
  // Only an edit with a border gets one.
  if (Width(client) == Width(rect) || Height(client) == Height(rect)) return;
  FrameSolid(dc, rect, skinData_ ? skinData_->Colors.ButtonShadow : clBtnShadow);
  RECT inner = rect;
  InflateRect(&inner, -1, -1);
  FrameSolid(dc, inner, clWhite);
  InflateRect(&inner, -1, -1);
  FrameSolid(dc, inner, clWhite);
}
