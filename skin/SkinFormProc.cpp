// The form skinner's window procedure: the non-client area of a skinned
// window (frame, caption, caption buttons, menu bar), hit testing,
// activation, system commands, the first build and the MDI client.
#include "skin/SkinForm.h"

#include <algorithm>

#include "platform/Forms.h"
#include "platform/Guard.h"
#include "skin/SkinDlg.h"
#include "skin/SkinDraw.h"
#include "skin/SkinMenuBar.h"
#include "skin/SkinPaintUtil.h"
#include "platform/SubclassChain.h"

using skinpaint::Height;
using skinpaint::Width;

namespace {

// The system's own caption redraw of a themed window.
constexpr UINT WM_NCUAHDRAWCAPTION_ = 0xAE;

bool IsSystemCommand(UINT id)
{
  switch (id) {
    case SC_SIZE:
    // Returns true for each of the listed system command ids, and false for any other id.
    case SC_MOVE:
    case SC_MINIMIZE:
    case SC_MAXIMIZE:
    case SC_NEXTWINDOW:
    case SC_PREVWINDOW:
    case SC_CLOSE:
    case SC_RESTORE:
      return id < 0xFF00;
    default:
      return false;
  }
}

RECT WindowRectAtZero(HWND window)
{
  // The result is the window's own size with its origin at 0,0. For example, a window at
  // {100,50,600,450} gives {0,0,500,400}, which is the space the window DC draws in.
  RECT r{};
  GetWindowRect(window, &r);
  OffsetRect(&r, -r.left, -r.top);
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------
// The procedure

void TSkinForm::CallOldProc(TMessage& msg)
{
  // When a hook is installed, the message goes to the procedure that was in place before the skin.
  // Otherwise it goes to the default procedure in the window's character set, so text messages
  // keep their encoding.
  if (windowHook_) {
    windowHook_->CallPrevious(msg);
  } else {
    msg.Result = unicode_ ? DefWindowProcW(handle_, msg.Msg, msg.WParam, msg.LParam)
                          : DefWindowProcA(handle_, msg.Msg, msg.WParam, msg.LParam);
  }
}

void TSkinForm::FormSkinWndProc(TMessage& msg)
{
  // Stage 1: always.
  if (state_ == StateNew && msg.Msg == WM_NCPAINT) {
    // Before the first build, the non-client area is neither painted by the system nor by the
    // skin.
    msg.Result = 0;
    return;
  }
  // A bare window has no framework control behind it. Only bare windows get the skin's background
  // and control colours here.
  const bool bare = control_ == nullptr;
  switch (msg.Msg) {
    case WM_NCDESTROY: {
      state_ = StateRestoring;
      // The previous procedure, the character set and the life token are copied before Detach,
      // which tears down the hook and state they come from. StateDetached is written only if *life
      // still holds after the previous procedure has run.
      const WNDPROC previous = windowHook_ ? windowHook_->Previous() : nullptr;
      const bool unicode = unicode_;
      auto life = life_;
      Detach();
      if (previous)
        msg.Result = unicode ? CallWindowProcW(previous, handle_, msg.Msg, msg.WParam, msg.LParam)
                             : CallWindowProcA(previous, handle_, msg.Msg, msg.WParam, msg.LParam);
      if (*life) state_ = StateDetached;
      return;
    }
    case WM_ERASEBKGND:
      CallOldProc(msg);
      // The old procedure runs first. Then a bare window's whole client area is filled with the
      // skin's face brush, and the message reports the background as erased.
      if (bare && skinData_) {
        RECT r{};
        GetClientRect(handle_, &r);
        FillRect(reinterpret_cast<HDC>(msg.WParam), &r, skinData_->FaceBrush());
      }
      msg.Result = 1;
      return;
    case WM_CTLCOLORBTN:
      CallOldProc(msg);
      if (bare) SetBkMode(reinterpret_cast<HDC>(msg.WParam), TRANSPARENT);
      return;
    case WM_CTLCOLORSTATIC:
      CallOldProc(msg);
      if (bare && skinData_) {
        SetBkMode(reinterpret_cast<HDC>(msg.WParam), TRANSPARENT);
        // Returning the face brush makes static controls on a bare window paint their background
        // in the skin's colour, with their text drawn transparently.
        msg.Result = reinterpret_cast<LRESULT>(skinData_->FaceBrush());
      }
      return;
    case WM_NCUAHDRAWCAPTION_:
      msg.Result = 0;
      return;
    case WM_INITMENUPOPUP:
      // Tells the manager whether the popup about to open is the window's system menu or a menu
      // from the bar.
      if (TSkinManage* m = SkinManager())
        m->SetMenuSource(reinterpret_cast<HMENU>(msg.WParam) == GetSystemMenu(handle_, FALSE)
                             ? TSkinManage::MenuFromSystem
                             : TSkinManage::MenuFromBar);
      CallOldProc(msg);
      return;
    case WM_NCACTIVATE:
      if (state_ == StateNew && formKind_ != KindMDIChild) {
        // Nothing is drawn before the first build; the activation itself
        // goes ahead (an answer of 0 would keep the window from being
        // deactivated).
        active_ = msg.WParam != 0;
        msg.Result = 1;
        return;
      }
      // Without menuBarFlag_ the message is handled natively. With it, the message reaches stage
      // 2, which records active_, and stage 3, which paints the frame.
      if (!menuBarFlag_) {
        CallOldProc(msg);
        return;
      }
      break;
    case CM_CHILDWINDOWMADE:
      // Skinned now that it has a window; before the first build that build
      // does it.
      if (state_ != StateNew && control_) GuardedVoid([this] { Reskin(); });
      CallOldProc(msg);
      return;
    case SKIN_FIRSTBUILD:
      FirstBuild();
      msg.Result = 0;
      return;
    case SKIN_RESKINSCROLLBAR: {
      auto window = reinterpret_cast<HWND>(msg.WParam);
      // The skinner is replaced rather than reskinned. It is removed from the list and cut off
      // from the form, then detached and freed, each step guarded. A new skinner of the same kind
      // is then attached to the same control, so a list view keeps its list view skinner.
      if (TSkinControl* old = skinners_.FindByWindow(window)) {
        TControl* control = old->Control();
        const bool listView = old->InheritsFrom(L"TSkinListView");
        skinners_.Remove(old);
        old->ForgetForm();
        GuardedVoid([old] { old->Detach(); });
        GuardedVoid([old] { old->Free(); });
        if (control) AttachScrollbar(listView ? L"TSkinListView" : L"TSkinScrollbar", control);
      }
      msg.Result = 0;
      return;
    }
    case SKIN_QUERY:
      // Answers 1 to show the window is skinned, and posts SKIN_AFTERSKIN so the follow-up is
      // handled after the query returns.
      msg.Result = 1;
      PostMessageW(handle_, SKIN_AFTERSKIN, 0, SKIN_AFTERSKIN_LPARAM);
      return;
    default:
      // Every message that gets past this switch has menuBarFlag_ set. Without the flag, all
      // remaining messages go to the old procedure.
      if (!menuBarFlag_) {
        CallOldProc(msg);
        return;
      }
  }
  // Child windows other than MDI children get no skinned frame, so everything past this point is
  // for top-level windows and MDI children.
  if (child_ && formKind_ != KindMDIChild) {
    CallOldProc(msg);
    return;
  }

  // Stage 2.
  switch (msg.Msg) {
    case WM_COMMAND:
      // A menu command (lParam 0) that carries a system command id is posted back as
      // WM_SYSCOMMAND, so SysCommand and the system's own handling deal with it.
      if (IsSystemCommand(LOWORD(msg.WParam)) && msg.LParam == 0) {
        PostMessageW(handle_, WM_SYSCOMMAND, LOWORD(msg.WParam), 0);
        msg.Result = 0;
      } else {
        CallOldProc(msg);
      }
      return;
    case WM_WINDOWPOSCHANGED:
      ComputeFrame();
      CallOldProc(msg);
      return;
    case WM_SIZE: {
      // windowState_ is taken from the WM_SIZE reason. For an MDI child, the region is rebuilt
      // only while it is normal and the manager's menu is not active.
      windowState_ = msg.WParam == SIZE_MINIMIZED   ? WindowMinimized
                     : msg.WParam == SIZE_MAXIMIZED ? WindowMaximized
                                                    : WindowNormal;
      TSkinManage* m = SkinManager();
      const bool mdiOk = formKind_ != KindMDIChild || ((!m || !m->MenuActive()) && windowState_ == WindowNormal);
      if (windowState_ != WindowMinimized && mdiOk && (state_ == StateAttached || state_ == 3)) UpdateRegion();
      CallOldProc(msg);
      return;
    }
    case WM_ACTIVATE:
      // Both activation messages only record active_ here and fall through to stage 3, where
      // WM_NCACTIVATE is painted.
      active_ = LOWORD(msg.WParam) != WA_INACTIVE;
      break;
    case WM_GETMINMAXINFO:
      CallOldProc(msg);
      ComputeFrame();
      return;
    case WM_SETICON:
      CallOldProc(msg);
      // A new icon means a new caption bitmap. The frame is repainted only once the window is
      // attached.
      MakeCaptionIcon(iconBitmap_.get());
      if (state_ == StateAttached || state_ == 3) PaintFrame();
      return;
    case WM_SETTEXT:
      // The system draws its own caption when the text changes.
      CallOldProc(msg);
      if (state_ == StateAttached || state_ == 3) PaintFrame();
      return;
    case WM_NCACTIVATE:
      active_ = msg.WParam != 0;
      break;
    case WM_SYSCOMMAND:
      SysCommand(msg);
      return;
    case SKIN_MENUBARITEM:
      if (menuBar_)
        menuBar_->MenuBarItemMessage(msg);
      else
        msg.Result = 0;
      return;
    case CM_MENUCHANGED:
      // MenuDrawing is off while the old procedure handles the change, and back on afterwards.
      if (skinData_) skinData_->MenuDrawing = false;
      CallOldProc(msg);
      if (skinData_) skinData_->MenuDrawing = true;
      if (GetMenu(handle_) && !menuBar_ && formKind_ != KindMDIChild && skinData_) {
        // A menu given after the window was skinned: the bar is skinned
        // from now on (the native one would lie under the client area).
        menuHandle_ = GetMenu(handle_);
        hadMenu_ = true;
        menuBar_ = new TSkinMenu(this, this, skinData_);
        menuBar_->FreeNotification(this);
        menuBarHeight_ = GetSystemMetrics(SM_CYMENU);
        menuBar_->ReadMenu();
        menuHandle_ = menuBar_->MenuHandle();
        // SWP_FRAMECHANGED makes the system send WM_NCCALCSIZE again, so the client area shrinks
        // by the new bar's height.
        SetWindowPos(handle_, nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
      } else if (GetMenu(handle_) && menuBar_ && skinData_ && skinData_->MenuUpdate()) {
        menuBar_->ReadMenu();
        menuHandle_ = menuBar_->MenuHandle();
      }
      // Once the bar is skinned, the native menu is removed from the window, and the skin's bar
      // alone is drawn in its band.
      if (menuBar_ && GetMenu(handle_)) SetMenu(handle_, nullptr);
      if (state_ == StateAttached || state_ == 3) PaintFrame();
      return;
    default:
      break;
  }

  // Stage 3.
  const bool attached = state_ == StateAttached || state_ == 3;
  // A maximized MDI child shows no skinned frame. Its messages go to the old procedure below.
  const bool maximizedChild = formKind_ == KindMDIChild && windowState_ == WindowMaximized;
  // While the first build fits the window, its frame is the skin's already.
  if (msg.Msg == WM_NCCALCSIZE && state_ == StateBuilding && !maximizedChild) {
    NCCalcSize(msg);
    return;
  }
  if (!attached || maximizedChild) {
    CallOldProc(msg);
    return;
  }
  // Only attached windows reach this switch, which routes the non-client messages to the skin's
  // own handlers.
  switch (msg.Msg) {
    case WM_NCACTIVATE:
      NCActivate(msg);
      return;
    case WM_WINDOWPOSCHANGING:
      CallOldProc(msg);
      return;
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
      OwnerDrawMessage(msg);
      return;
    case WM_NCCALCSIZE:
      NCCalcSize(msg);
      return;
    case WM_NCHITTEST:
      HitTest(msg);
      return;
    case WM_NCPAINT:
      NCPaint(msg);
      return;
    case WM_NCMOUSEMOVE:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
      NCMouse(msg);
      return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      // A press in the client area is no press of a caption button.
      pressed_ = nullptr;
      CallOldProc(msg);
      return;
    case SKIN_REPAINTFRAME:
      PaintFrame();
      msg.Result = 0;
      return;
    default:
      CallOldProc(msg);
  }
}

void TSkinForm::ControlProc(TMessage& msg)
{
  // SKIN_AFTERSKIN carrying the marker lParam is answered with that same marker, and goes no
  // further down the chain.
  if (msg.Msg == SKIN_AFTERSKIN && msg.LParam == SKIN_AFTERSKIN_LPARAM) {
    msg.Result = SKIN_AFTERSKIN_LPARAM;
    return;
  }
  // Mnemonic keys go to the skinned menu bar while there is one, and not to the previous
  // procedure.
  if (msg.Msg == CM_DIALOGCHAR && menuBar_) {
    menuBar_->DialogChar(msg);
    return;
  }
  if (controlHook_) controlHook_->CallPrevious(msg);
}

void TSkinForm::CallSavedControlProc(TMessage& msg)
{
  // When there is no hook, the framework control's own WindowProc is used instead.
  if (controlHook_)
    controlHook_->CallPrevious(msg);
  else if (control_)
    control_->WindowProc(msg);
}

// ---------------------------------------------------------------------------
// First build

void TSkinForm::FirstBuild()
{
  // Order matters. The frame metrics come before skinning the children, and the life token is
  // checked after it, because skinning can end this object.
  building_ = true;
  systemMenuHandle_ = GetSystemMenu(handle_, FALSE);
  MakeCaptionIcon(iconBitmap_.get());
  ComputeFrame();
  auto life = life_;
  if (control_)
    GuardedVoid([this] { Reskin(); });
  else
    GuardedVoid([this] { SkinAllChildWindows(); });
  if (!*life) return;
  if (state_ == StateNew) {
    // A maximized MDI child gets no frame of its own. The MDI client is told instead, and it
    // redraws all its children when SKIN_MDIMAXIMIZED arrives.
    if (formKind_ == KindMDIChild) {
      if (windowState_ == WindowMaximized) {
        if (TSkinManage* m = SkinManager())
          if (m->MDIClient()) PostMessageW(m->MDIClient(), SKIN_MDIMAXIMIZED, reinterpret_cast<WPARAM>(handle_), 0);
      } else if (windowState_ == WindowNormal) {
        // StateBuilding lets WM_NCCALCSIZE use the skin's frame while AdjustFrameSize resizes the
        // window, even before the window counts as attached.
        state_ = StateBuilding;
        AdjustFrameSize(false);
        state_ = StateAttached;
        UpdateRegion();
      }
    } else if (!child_ && borderKind_ != BorderNone && windowState_ != WindowMinimized) {
      state_ = StateBuilding;
      AdjustFrameSize(false);
      state_ = StateAttached;
      // A maximized top-level window gets no region here. SWP_FRAMECHANGED makes the system
      // recalculate and redraw its frame instead.
      if (windowState_ == WindowNormal)
        UpdateRegion();
      else
        SetWindowPos(handle_, nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
  }
  // AfterSkin calls out to other code, so the life token is checked again before any member is
  // touched.
  AfterSkin();
  if (!*life) return;
  state_ = StateAttached;
  building_ = false;
  UpdateSysButtons();
  // The timer that tracks hot and pressed buttons starts only now that the caption buttons are
  // placed.
  if (timer_) timer_->SetEnabled(true);
  if (IsWindowVisible(handle_)) RedrawWindow(handle_, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE);
}

void TSkinForm::AfterSkin()
{
  // The message is sent, not posted, so ControlProc answers it before the OnAfterSkinForm callback
  // runs.
  SendMessageW(handle_, SKIN_AFTERSKIN, 0, SKIN_AFTERSKIN_LPARAM);
  if (skinData_ && skinData_->OnAfterSkinForm) skinData_->OnAfterSkinForm(control_, handle_, className_);
}

// ---------------------------------------------------------------------------
// Frame messages

void TSkinForm::NCCalcSize(TMessage& msg)
{
  // Maximized or minimized MDI children and frameless windows keep the system's answer. Every
  // other window gets the skin's frame widths.
  const bool skip = (formKind_ == KindMDIChild && windowState_ != WindowNormal) || borderKind_ == BorderNone;
  if (msg.WParam) {
    auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(msg.LParam);
    // The proposed window rectangle is saved before the old procedure overwrites it. For example,
    // window {100,100,500,400} with sides 4, caption 22, bar 19 and bottom 4 gives the client area
    // {104,141,496,396}.
    const RECT window = params->rgrc[0];
    CallOldProc(msg);
    if (skip) return;
    RECT& client = params->rgrc[0];
    client = window;
    client.left += leftWidth_;
    client.top += captionHeight_ + MenuBarHeight();
    client.right -= rightWidth_;
    client.bottom -= bottomHeight_;
    // A window smaller than its frame gets an empty client rectangle rather than an inverted one.
    if (client.right < client.left) client.right = client.left;
    if (client.bottom < client.top) client.bottom = client.top;
    params->rgrc[1] = client;
    // WVR_VALIDRECTS with rgrc[1] set to the new client area tells the system which pixels it may
    // keep.
    msg.Result = WVR_VALIDRECTS;
  } else {
    auto* rect = reinterpret_cast<RECT*>(msg.LParam);
    const RECT window = *rect;
    CallOldProc(msg);
    if (!skip) {
      // The same frame as with wParam true, so that the client size the
      // system reports agrees with the skin's.
      *rect = RECT{window.left + leftWidth_, window.top + captionHeight_ + MenuBarHeight(),
                   std::max(window.left + leftWidth_, window.right - rightWidth_),
                   std::max(window.top + captionHeight_ + MenuBarHeight(), window.bottom - bottomHeight_)};
    }
    msg.Result = 0;
  }
}

void TSkinForm::HitTest(TMessage& msg)
{
  // The system's own hit code is taken as a base. Only answers of nowhere or caption are refined
  // by the skin's layout.
  CallOldProc(msg);
  LRESULT hit = msg.Result;
  // The system's caption buttons are not there: the skin draws its own,
  // which the non-client mouse messages reach through the caption.
  if (hit == HTCLOSE || hit == HTMINBUTTON || hit == HTMAXBUTTON || hit == HTSYSMENU || hit == HTHELP ||
      hit == HTMENU)
    hit = HTCAPTION;
  if (hit != HTNOWHERE && hit != HTCAPTION) return;
  const POINT p = ScreenToWindow(POINT{static_cast<short>(LOWORD(msg.LParam)), static_cast<short>(HIWORD(msg.LParam))});
  // In window coordinates, any point below the top three pixels counts as caption. Points in the
  // band between the caption and the client area count as menu when a bar exists.
  if (p.y > 3) hit = HTCAPTION;
  if (menuBar_ && p.y >= captionHeight_ && p.y < captionHeight_ + MenuBarHeight()) hit = HTMENU;
  msg.Result = hit;
}

void TSkinForm::NCPaint(TMessage& msg)
{
  // Without IconTaskbar, WS_SYSMENU is removed from the style on every paint.
  if (!(borderIcons_ & IconTaskbar)) {
    const LONG style = GetWindowLongW(handle_, GWL_STYLE);
    if (style & WS_SYSMENU) SetWindowLongW(handle_, GWL_STYLE, style & ~WS_SYSMENU);
  }
  // With frame drawing switched off, the message is answered 0 and nothing is painted.
  if (!skinData_ || !skinData_->FrameDrawing) {
    msg.Result = 0;
    return;
  }
  const bool maximizedChild = formKind_ == KindMDIChild && windowState_ == WindowMaximized;
  if (maximizedChild || borderKind_ == BorderNone) {
    CallOldProc(msg);
    return;
  }
  PaintFrame();
  msg.Result = 0;
}

void TSkinForm::NCActivate(TMessage& msg)
{
  active_ = msg.WParam != 0;
  // The hover timer runs only while the window is active. On deactivation, the bare-window control
  // under the mouse is told the mouse has left.
  if (timer_) {
    timer_->SetEnabled(active_);
    if (!active_) ReleaseHovered();
  }
  // An MDI frame passes its activation on to its MDI client. An MDI child still lets the old
  // procedure see it.
  if (formKind_ == KindMDIFrame && mdiClient_) SendMessageW(mdiClient_, WM_NCACTIVATE, msg.WParam, msg.LParam);
  if (formKind_ == KindMDIChild) CallOldProc(msg);
  if (!(formKind_ == KindMDIChild && windowState_ == WindowMaximized)) PaintFrame();
  // Returning 1 lets the activation change go ahead, whatever was painted.
  msg.Result = 1;
}

void TSkinForm::ControlHovered(TSkinControl* skinner)
{
  // Only bare windows: a framework form's controls hear of the mouse
  // leaving from the framework.
  if (control_ || !skinner || hovered_ == skinner || !skinners_.Contains(skinner)) return;
  ReleaseHovered();
  hovered_ = skinner;
}

void TSkinForm::ReleaseHovered()
{
  if (!hovered_) return;
  TSkinControl* s = hovered_;
  hovered_ = nullptr;
  // The old hovered control is sent WM_MOUSELEAVE only if this form still owns its skinner and it
  // still has a window.
  if (skinners_.Contains(s) && s->Handle()) PostMessageW(s->Handle(), WM_MOUSELEAVE, 0, 0);
}

// ---------------------------------------------------------------------------
// Painting

void TSkinForm::PaintFramePart(HDC dc, int part, const RECT& rect)
{
  if (!skinData_ || Width(rect) <= 0 || Height(rect) <= 0) return;
  // Part numbers are 1 left, 2 right, 3 top and anything else bottom. Top and bottom pass true as
  // the fourth argument of DrawSkinElement.
  TDataSkinBorder* e = part == 1 ? skinData_->Left() : part == 2 ? skinData_->Right() : part == 3 ? skinData_->Top()
                                                                                                 : skinData_->Bottom();
  // A part without a bitmap is filled with the skin's button face colour.
  if (e->Bitmap()->Empty()) {
    skinpaint::FillSolid(dc, rect, skinData_->Colors.ButtonFace);
    return;
  }
  const int frames = std::max(e->Frame, 1);
  // The first cell is used while active, or when there is a single frame. The second cell is used
  // when inactive: for example, Frame 2 and inactive gives cell 2.
  const int cell = active_ || frames == 1 ? 1 : 2;
  DrawSkinElement(dc, rect, e->Bitmap(), part >= 3, e->Tile != 1, false, frames, cell, ElementMargins(*e));
}

void TSkinForm::PaintFrame(HDC dc)
{
  if (!(state_ == StateAttached || state_ == 3) || borderKind_ == BorderNone || !skinData_ || !handle_) return;
  if (formKind_ == KindMDIChild && windowState_ == WindowMaximized) return;
  HDC target = dc;
  // Without a DC from the caller, the window DC is taken here and released at the end.
  if (!target) target = GetWindowDC(handle_);
  if (!target) return;
  UpdateSysButtons();
  const RECT r = WindowRectAtZero(handle_);
  const int w = Width(r), h = Height(r);
  if (windowState_ != WindowMinimized) {
    // The sides and bottom are painted before the caption, because PaintCaption copies the caption
    // strip from this DC and so keeps the corners just drawn.
    PaintFramePart(target, 1, RECT{0, 0, leftWidth_, h});
    PaintFramePart(target, 2, RECT{w - rightWidth_, 0, w, h});
    PaintFramePart(target, 4, RECT{leftWidth_, h - bottomHeight_, w - rightWidth_, h});
  }
  PaintCaption(target, r);
  if (menuBar_ && windowState_ != WindowMinimized)
    menuBar_->Paint(target, RECT{leftWidth_, captionHeight_, w - rightWidth_, captionHeight_ + MenuBarHeight()});
  if (!dc) ReleaseDC(handle_, target);
}

void TSkinForm::PaintCaption(HDC dc, const RECT& windowRect)
{
  const int w = Width(windowRect), h = Height(windowRect);
  const bool minimized = windowState_ == WindowMinimized;
  TBitmap& bitmap = *frameBitmap_;
  bitmap.SetPixelFormat(pf24bit);
  RECT top{leftWidth_, 0, w - rightWidth_, captionHeight_};
  // Minimized, the caption bitmap covers the whole window on a button-face background, and the
  // caption part spans the full width. Otherwise the bitmap starts as a copy of the window's
  // current caption strip.
  if (minimized) {
    bitmap.SetSize(w, h);
    skinpaint::FillSolid(bitmap.Canvas()->Handle(), RECT{0, 0, w, h}, skinData_->Colors.ButtonFace);
    top = RECT{0, 0, w, captionHeight_};
  } else {
    bitmap.SetSize(w, captionHeight_);
    BitBlt(bitmap.Canvas()->Handle(), 0, 0, w, captionHeight_, dc, 0, 0, SRCCOPY);
  }
  HDC bdc = bitmap.Canvas()->Handle();
  PaintFramePart(bdc, 3, top);
  int textLeft = top.left, textRight = top.left;
  DrawCaptionText(bitmap.Canvas(), top, textLeft, textRight);
  // The text's ends are known only after it is drawn, and buttons aligned to the text are placed
  // from them.
  PlaceSysButtons(textLeft, textRight, w);
  for (auto& b : sysButtons_) {
    TDataSkinSysButton* e = b->Element();
    if (!b->Shown || e->Visibility == 100) continue;
    if (e->Action == 3 || e->Action == 11) {
      DrawCaptionIcon(bdc, POINT{b->Rect.left, b->Rect.top});
      continue;
    }
    if (e->Bitmap()->Empty()) continue;
    const int frames = std::max(e->Frame, 1);
    // A button under the mouse keeps its hot or pressed cell.
    int cell = active_ && b->Enabled ? (b->State == TNCObject::StateNormal ? 1 : b->State) : 4;
    if (cell > frames) cell = 1;
    PaintSysButtonOn(bdc, b.get(), cell);
  }
  // The whole caption is built off screen and copied to the window in one step.
  BitBlt(dc, 0, 0, bitmap.Width(), bitmap.Height(), bdc, 0, 0, SRCCOPY);
  SetBkMode(dc, OPAQUE);
}

void TSkinForm::DrawCaptionText(TCanvas* canvas, const RECT& rect, int& textLeft, int& textRight)
{
  // The caption is padded with a leading space and two trailing spaces.
  std::wstring text = L" " + GetWindowCaption(handle_) + L"  ";
  TDataSkinTitle* title = skinData_->Title();
  canvas->Font()->Assign(captionFont_.get());
  canvas->Font()->SetColor(active_ ? skinData_->Colors.TitleTextActive : skinData_->Colors.TitleTextNoActive);
  skinpaint::BrushStyleScope clear(canvas, bsClear);
  SetBkMode(canvas->Handle(), TRANSPARENT);
  UINT flags = DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
  if (rightToLeft_) flags |= DT_RIGHT | DT_RTLREADING;
  RECT measured{0, 0, 0, 0};
  // Measured whole: with the ellipsis a rectangle of no width holds "...".
  canvas->DrawText(measured, text, (flags & ~DT_END_ELLIPSIS) | DT_CALCRECT);
  // The text box width adds the title's back margins. The vertical position centres the measured
  // height, then adds half of TextShiftVert.
  const int textWidth = Width(measured) + title->TXTBackleft + title->TXTBackRight;
  const int textHeight = Height(measured);
  int reserved = 0;
  for (auto& b : sysButtons_) {
    TDataSkinSysButton* e = b->Element();
    // reserved is the largest Xcoord among shown buttons placed from the right edge (Align 1).
    // Right-to-left captions keep that width clear.
    if (b->Shown && e->Align == 1 && !e->Bitmap()->Empty()) reserved = std::max(reserved, e->Xcoord);
  }
  int left;
  if (!rightToLeft_) {
    switch (title->TextAlignment) {
      case 1:
        // Alignment 1 centres the text in the caption. For example, a width of 400 and a text
        // width of 100 give left = rect.left + 150. Alignment 2 puts it against the right clip,
        // and any other value puts it at TextShift from the left.
        left = rect.left + (Width(rect) - textWidth) / 2;
        break;
      case 2:
        left = rect.right - title->TextRightClip() - textWidth;
        break;
      default:
        left = rect.left + title->TextShift();
    }
  } else {
    switch (title->TextAlignment) {
      case 1:
        left = rect.left + reserved + (Width(rect) - reserved - textWidth) / 2;
        break;
      case 2:
        left = rect.left + title->TextShift();
        break;
      default:
        left = rect.right - reserved - textWidth;
    }
  }
  RECT box{left, rect.top + (Height(rect) - textHeight) / 2 + title->TextShiftVert() / 2, left + textWidth, 0};
  box.bottom = box.top + textHeight;
  // Left-to-right captions of non-popup windows are cut at TextRightClip. DT_END_ELLIPSIS then
  // shortens any text that no longer fits.
  if (!rightToLeft_ && !(GetWindowLongW(handle_, GWL_STYLE) & WS_POPUP))
    box.right = std::min<LONG>(box.right, rect.right - title->TextRightClip());
  textLeft = box.left;
  textRight = box.right;
  if (box.right > box.left) canvas->DrawText(box, text, flags);
}

void TSkinForm::PlaceSysButtons(int textLeft, int textRight, int windowWidth)
{
  for (auto& b : sysButtons_) {
    TDataSkinSysButton* e = b->Element();
    // A hidden button or one without a bitmap gets an empty rectangle, so neither SysButtonAt nor
    // painting finds it.
    if (!b->Shown || e->Bitmap()->Empty()) {
      b->Rect = RECT{};
      continue;
    }
    const int frames = std::max(e->Frame, 1);
    // One cell is the bitmap's width divided by its frames. For example, 84 pixels with 4 frames
    // gives cells 21 pixels wide.
    const int cw = e->Bitmap()->Width() / frames, ch = e->Bitmap()->Height();
    int x = e->Xcoord, y = e->Ycoord;
    switch (e->Align) {
      case 1:
        // Align 1 counts Xcoord from the window's right edge: width 500 with Xcoord 30 puts the
        // button at x = 470. Aligns 2/8 and 3/9 sit Xcoord away from the text's left or right end.
        x = windowWidth - e->Xcoord;
        break;
      case 2:
      case 8:
        x = textLeft - cw - e->Xcoord;
        break;
      case 3:
      case 9:
        x = textRight + e->Xcoord;
        break;
      case 100: {
        // Align 100 places the button in the menu bar band, from the right frame edge, and centres
        // it vertically in the bar's height.
        x = windowWidth - e->Xcoord - rightWidth_;
        if (skinData_->MenuBar()) x -= skinData_->MenuBar()->LeftWidth;
        y = captionHeight_ + (MenuBarHeight() - ch) / 2;
        break;
      }
      default:
        break;
    }
    b->Rect = RECT{x, y, x + cw, y + ch};
  }
}

void TSkinForm::PaintSysButtonOn(HDC dc, TWinSysButton* button, int cell)
{
  TDataSkinSysButton* e = button->Element();
  if (e->Action == 3 || e->Action == 11) {
    DrawCaptionIcon(dc, POINT{button->Rect.left, button->Rect.top});
    return;
  }
  if (e->Bitmap()->Empty()) return;
  DrawSkinGlyph(dc, button->Rect, e->Bitmap(), std::max(e->Frame, 1), cell, true);
}

void TSkinForm::PaintSysButton(TWinSysButton* button)
{
  if (!button || !handle_ || !button->Shown || !(state_ == StateAttached || state_ == 3)) return;
  TDataSkinSysButton* e = button->Element();
  const int frames = std::max(e->Frame, 1);
  // The cell starts as the button's state. Disabled buttons, and hot buttons with Visibility 100,
  // use cell 4.
  int cell = button->State;
  if (!button->Enabled) cell = 4;
  if (e->Visibility == 100 && button->State == TNCObject::StateHot) cell = 4;
  // A cell past the frame count is clamped to the last frame. A disabled button in a bitmap of
  // fewer than four frames uses cell 1 instead.
  if (cell > frames) cell = frames < 4 && !button->Enabled ? 1 : std::min(cell, frames);
  HDC dc = GetWindowDC(handle_);
  if (!dc) return;
  // The caption under the button first: the cells are drawn transparently.
  const RECT& r = button->Rect;
  // The background is repainted only when the caption bitmap already covers the button's
  // rectangle. Buttons with Visibility 100 get no background here.
  if (e->Visibility != 100 && frameBitmap_->Width() >= r.right && frameBitmap_->Height() >= r.bottom) {
    const RECT wr = WindowRectAtZero(handle_);
    TBitmap under(Width(wr), captionHeight_, pf24bit);
    PaintFramePart(under.Canvas()->Handle(), 3, RECT{leftWidth_, 0, Width(wr) - rightWidth_, captionHeight_});
    BitBlt(dc, r.left, r.top, Width(r), Height(r), under.Canvas()->Handle(), r.left, r.top, SRCCOPY);
  }
  PaintSysButtonOn(dc, button, cell);
  ReleaseDC(handle_, dc);
}

// ---------------------------------------------------------------------------
// Caption buttons

bool TSkinForm::IsSysButtonShown(const TDataSkinSysButton* e) const
{
  const bool maximized = windowState_ == WindowMaximized;
  const bool hasSysMenu = (borderIcons_ & IconSystemMenu) != 0;
  const bool hasMin = (borderIcons_ & IconMinimize) != 0;
  const bool hasMax = (borderIcons_ & IconMaximize) != 0;
  const bool hasHelp = (borderIcons_ & IconHelp) != 0;
  // TMessageForm is the one class name that never counts as having a dialog frame.
  const bool dialogFrame = borderKind_ == BorderDialog && className_ != L"TMessageForm";
  bool shown;
  const int v = e->Visibility;
  // Visibility is a code tested against maximised, active, the border icons, a dialog frame and,
  // for 1000 to 2000, an answer from the window itself. Unknown codes hide the button.
  if (v == 0) shown = true;
  else if (v == 1) shown = maximized;
  else if (v == 2) shown = !maximized;
  else if (v == 3) shown = active_;
  else if (v == 4) shown = !active_;
  else if (v == 6 || v == 8) shown = hasSysMenu && (hasMin || hasMax);
  else if (v == 7) shown = !hasMax;
  else if (v == 9) shown = !hasMin;
  else if (v == 10) shown = hasHelp && !hasMin && !hasMax;
  else if (v == 100) shown = const_cast<TSkinForm*>(this)->IsMDIChildMaximized() && menuBar_ != nullptr;
  else if (v == 200) shown = dialogFrame;
  else if (v >= 201 && v <= 999) shown = true;
  else if (v >= 1000 && v <= 2000) shown = SendMessageW(handle_, SKIN_CAPTIONBUTTONSHOWN, static_cast<WPARAM>(v), e->Action) >= 1;
  else shown = false;
  if (!shown) return false;
  // Visibility1 is a second code that must also pass. Here 0, 100 and 201 to 2000 always pass.
  const int v1 = e->Visibility1;
  bool shown1;
  if (v1 == 0 || v1 == 100 || (v1 >= 201 && v1 <= 2000)) shown1 = true;
  else if (v1 == 1) shown1 = maximized;
  else if (v1 == 2) shown1 = !maximized;
  else if (v1 == 3) shown1 = active_;
  else if (v1 == 4) shown1 = !active_;
  else if (v1 == 6 || v1 == 8) shown1 = hasMin || hasMax;
  else if (v1 == 7) shown1 = !hasMax;
  else if (v1 == 9) shown1 = !hasMin;
  else if (v1 == 10) shown1 = hasHelp;
  else if (v1 == 200) shown1 = dialogFrame;
  else shown1 = false;
  if (!shown1) return false;
  // The icon button shows on dialog frames too: the caption leaves room for
  // it on every window, and an empty gap there looked like a fault.
  return e->Action != 0 || hasSysMenu;
}

void TSkinForm::UpdateSysButtons()
{
  ReadWindowState();
  const bool hasSysMenu = (borderIcons_ & IconSystemMenu) != 0;
  for (auto& b : sysButtons_) {
    TDataSkinSysButton* e = b->Element();
    b->Shown = IsSysButtonShown(e);
    // Action 1 needs both IconMaximize and the system menu to be enabled, and action 2 needs both
    // IconMinimize and the system menu. Every other action is always enabled.
    if (e->Action == 1)
      b->Enabled = (borderIcons_ & IconMaximize) && hasSysMenu;
    else if (e->Action == 2)
      b->Enabled = (borderIcons_ & IconMinimize) && hasSysMenu;
    else
      b->Enabled = true;
    // A button that becomes hidden can no longer stay the hot one.
    if (!b->Shown && hot_ == b.get()) hot_ = nullptr;
  }
  if (handle_) {
    const RECT r = WindowRectAtZero(handle_);
    // Placement beside the text needs its ends: an approximation until the
    // next painting places them exactly.
    PlaceSysButtons(skinData_ ? skinData_->Title()->TextShift() : 0, Width(r) / 2, Width(r));
  }
}

TWinSysButton* TSkinForm::SysButtonAt(POINT p) const
{
  for (auto& b : sysButtons_) {
    // Buttons with a negative Action are never hit, even when shown. Buttons come before menu
    // items in ObjectAt.
    if (b->Shown && b->Element()->Action >= 0 && PtInRect(&b->Rect, p)) return b.get();
  }
  return nullptr;
}

TNCObject* TSkinForm::ObjectAt(POINT p) const
{
  if (TWinSysButton* b = SysButtonAt(p)) return b;
  if (menuBar_) return menuBar_->ItemAt(p);
  return nullptr;
}

POINT TSkinForm::ScreenToWindow(POINT screen) const
{
  POINT p = screen;
  // Client coordinates plus the frame widths give window coordinates, because NCCalcSize put the
  // client area at leftWidth_ and caption plus bar height. A minimized MDI child gets no offset.
  ScreenToClient(handle_, &p);
  if (formKind_ == KindMDIChild && windowState_ == WindowMinimized) return p;
  p.x += leftWidth_;
  p.y += captionHeight_ + MenuBarHeight();
  return p;
}

void TSkinForm::NCMouse(TMessage& msg)
{
  const POINT screen{static_cast<short>(LOWORD(msg.LParam)), static_cast<short>(HIWORD(msg.LParam))};
  const POINT p = ScreenToWindow(screen);
  TNCObject* object = ObjectAt(p);
  auto life = life_;
  switch (msg.Msg) {
    case WM_NCMOUSEMOVE:
      // An inactive window gives no hot feedback, and the system handles the move.
      if (!active_) {
        CallOldProc(msg);
        return;
      }
      if (!object) {
        if (hot_) hot_->MouseLeave();
        CallOldProc(msg);
        return;
      }
      object->MouseMove();
      if (object == pressed_ && object->IsHot() && object->State != TNCObject::StatePressed) {
        // Back on the button it went down on: it shows pressed again.
        object->State = TNCObject::StatePressed;
        object->Paint();
      }
      msg.Result = 0;
      return;
    case WM_NCLBUTTONDOWN:
      // pressed_ records only caption buttons. A menu item press opens its popup straight away.
      pressed_ = dynamic_cast<TWinSysButton*>(object);
      if (object) {
        if (!active_) SetForegroundWindow(handle_);
        object->MouseDown();
        if (auto* item = dynamic_cast<TMenuBtn*>(object))
          if (menuBar_) menuBar_->PopupItem(item);
        msg.Result = 0;
        return;
      }
      // On a maximized, active window, a press on the empty caption is passed on as HTMENU rather
      // than HTCAPTION.
      if (windowState_ == WindowMaximized && active_ && msg.WParam == HTCAPTION) msg.WParam = HTMENU;
      CallOldProc(msg);
      return;
    case WM_NCLBUTTONUP: {
      // A button acts only when the press began on it: pressing one and
      // sliding onto another does nothing.
      TWinSysButton* pressed = pressed_;
      pressed_ = nullptr;
      if (object) {
        if (auto* button = dynamic_cast<TWinSysButton*>(object)) {
          // The button acts only if it is both the hot one and the one pressed.
          if (button == hot_ && button == pressed) {
            button->MouseUp();
            ButtonAction(button, screen);
          }
        }
        msg.Result = 0;
        return;
      }
      CallOldProc(msg);
      return;
    }
    case WM_NCLBUTTONDBLCLK:
      doubleClicked_ = true;
      pressed_ = nullptr;
      if (object) {
        auto* button = dynamic_cast<TWinSysButton*>(object);
        // A double click on the icon button (Action 3 or 11) posts SC_CLOSE after stopping the
        // timer. Other buttons swallow the double click.
        if (button && (button->Element()->Action == 3 || button->Element()->Action == 11)) {
          if (timer_) timer_->SetEnabled(false);
          PostMessageW(handle_, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        msg.Result = 0;
        return;
      }
      // Only the caption maximises and restores: a double click on the
      // sizing border or an empty part of the menu band is the system's.
      if (windowState_ != WindowMinimized && msg.WParam != HTCAPTION) {
        CallOldProc(msg);
        return;
      }
      // A double click on the caption restores a maximized or minimized window. It maximizes a
      // normal one only if IconMaximize is set, and otherwise leaves the click to the system.
      if (windowState_ == WindowMaximized || windowState_ == WindowMinimized) {
        PostMessageW(handle_, WM_SYSCOMMAND, SC_RESTORE, 0);
        msg.Result = 0;
      } else if (borderIcons_ & IconMaximize) {
        PostMessageW(handle_, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        msg.Result = 0;
      } else {
        CallOldProc(msg);
      }
      return;
    case WM_NCRBUTTONDOWN:
      // A right click on the caption opens the skin's system menu, except on MDI children.
      if (msg.WParam == HTCAPTION && formKind_ != KindMDIChild) {
        PopupSystemMenu(screen);
        msg.Result = 0;
        return;
      }
      CallOldProc(msg);
      return;
    default:
      CallOldProc(msg);
  }
  (void)life;
}

void TSkinForm::ButtonAction(TWinSysButton* button, POINT screen)
{
  TDataSkinSysButton* e = button->Element();
  switch (e->Action) {
    case 0:
      // Action 0 closes the window, but only when it has a system menu.
      if (borderIcons_ & IconSystemMenu) {
        if (timer_) timer_->SetEnabled(false);
        PostMessageW(handle_, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      break;
    case 1:
    case 22:
      if (button->Enabled) {
        // windowState_ is set before the posted command arrives, so repaints in between already
        // draw the new state. Maximizing an MDI child also turns the manager's menu mode on.
        if (windowState_ == WindowMaximized) {
          windowState_ = WindowNormal;
          PostMessageW(handle_, WM_SYSCOMMAND, SC_RESTORE, 0);
        } else {
          if (formKind_ == KindMDIChild)
            if (TSkinManage* m = SkinManager()) m->SetMenuActive(true);
          windowState_ = WindowMaximized;
          PostMessageW(handle_, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        }
        if (hot_) hot_->MouseLeave();
        hot_ = nullptr;
      }
      break;
    case 2:
    case 23:
      if (button->Enabled) {
        if (windowState_ != WindowMinimized) {
          windowState_ = WindowMinimized;
          // Before minimizing, WS_SYSMENU is put back if the window had it when attached, since
          // NCPaint can strip it.
          if (styleAtAttach_ & WS_SYSMENU)
            SetWindowLongW(handle_, GWL_STYLE, GetWindowLongW(handle_, GWL_STYLE) | WS_SYSMENU);
          PostMessageW(handle_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        } else {
          PostMessageW(handle_, WM_SYSCOMMAND, SC_RESTORE, 0);
        }
      }
      break;
    case 3:
    case 11:
    case 12:
      // The system menu opens one pixel below and right of the cursor.
      PopupSystemMenu(POINT{screen.x + 1, screen.y + 1});
      break;
    case 4:
      PostMessageW(handle_, WM_SYSCOMMAND, SC_CONTEXTHELP, 0);
      break;
    case 7:
    case 60:
    case 8:
    case 61:
    case 9:
    case 62: {
      HWND client = mdiClient_;
      if (!client) break;
      auto child = reinterpret_cast<HWND>(SendMessageW(client, WM_MDIGETACTIVE, 0, 0));
      if (!child) break;
      // Actions 7/60, 8/61 and 9/62 send minimize, restore or close to the active MDI child, in
      // that order. They do nothing when there is no MDI client or no active child.
      const WPARAM command = (e->Action == 7 || e->Action == 60)   ? SC_MINIMIZE
                             : (e->Action == 8 || e->Action == 61) ? SC_RESTORE
                                                                   : SC_CLOSE;
      SendMessageW(child, WM_SYSCOMMAND, command, 0);
      break;
    }
    default:
      // Unknown actions are posted to the window as SKIN_CAPTIONACTION with the action number.
      PostMessageW(handle_, SKIN_CAPTIONACTION, static_cast<WPARAM>(e->Action), 0);
  }
}

void TSkinForm::SysCommand(TMessage& msg)
{
  // The low four bits of a system command are masked off before it is compared with the SC_
  // values.
  const UINT command = static_cast<UINT>(msg.WParam & 0xFFF0);
  if (command == SC_KEYMENU) {
    const int key = static_cast<int>(msg.LParam);
    // Alt+Space opens the skin's system menu at the client area's top-left corner on screen.
    if (key == ' ') {
      POINT origin{0, 0};
      ClientToScreen(handle_, &origin);
      PopupSystemMenu(origin);
      msg.Result = 0;
      return;
    }
    if (key != '-' && !GetCapture() && menuBar_ && menuBar_->Count() > 0) {
      // Key 0 selects the bar's first item. Any other key looks for the item with that mnemonic.
      // If no item matches, the message goes to the old procedure.
      TMenuBtn* item = key == 0 ? menuBar_->Items(0) : menuBar_->ItemByMnemonic(static_cast<wchar_t>(key));
      if (item) {
        menuBar_->PressItem(item);
        msg.Result = 1;
        return;
      }
    }
  } else if (command == SC_MINIMIZE) {
    // The state is recorded before the old procedure acts on the command. Restoring an MDI child
    // also ends the manager's menu mode.
    windowState_ = WindowMinimized;
  } else if (command == SC_MAXIMIZE) {
    windowState_ = WindowMaximized;
  } else if (command == SC_RESTORE) {
    windowState_ = WindowNormal;
    if (formKind_ == KindMDIChild)
      if (TSkinManage* m = SkinManager()) m->SetMenuActive(false);
  }
  CallOldProc(msg);
}

// ---------------------------------------------------------------------------
// Timer, MDI

void TSkinForm::FormTimerTimer(TObject*)
{
  if (!handle_) return;
  POINT cursor{};
  GetCursorPos(&cursor);
  // A press that ended away from the frame leaves no button waiting.
  if (pressed_ && !(GetAsyncKeyState(GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON) & 0x8000))
    pressed_ = nullptr;
  if (hot_) {
    const POINT p = ScreenToWindow(cursor);
    // The hot object loses its hover as soon as the cursor leaves its rectangle, in window
    // coordinates.
    if (!PtInRect(&hot_->Rect, p)) {
      TNCObject* hot = hot_;
      hot->MouseLeave();
      hot_ = nullptr;
    }
  }
  if (!control_ && hovered_) {
    RECT r{};
    // A hovered control is released when it is no longer owned, has no window rectangle, or no
    // longer has the cursor over it.
    if (!skinners_.Contains(hovered_) || !GetWindowRect(hovered_->Handle(), &r) || !PtInRect(&r, cursor))
      ReleaseHovered();
  }
}

bool TSkinForm::IsMDIChildMaximized()
{
  if (formKind_ != KindMDIFrame || !mdiClient_) return false;
  BOOL maximized = FALSE;
  // WM_MDIGETACTIVE fills the BOOL at lParam with whether the active child is maximized. The
  // result needs both an active child and that flag.
  const auto child = reinterpret_cast<HWND>(SendMessageW(mdiClient_, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maximized)));
  return child && maximized;
}

void TSkinForm::MenuBarPopupNext()
{
  if (TSkinManage* m = SkinManager()) m->SetMenuSource(TSkinManage::MenuFromBar);
}

void TSkinForm::SwitchMenuActiveOn()
{
  if (TSkinManage* m = SkinManager())
    if (!m->MenuActive()) m->SetMenuActive(true);
}

TControl* TSkinForm::MDIFrameControl() const
{
  TSkinManage* m = SkinManager();
  return m ? m->MDIFrame() : nullptr;
}

void TSkinForm::MDIClientProc(TMessage& msg)
{
  TWindowProcHook* hook = mdiClientHook_;
  auto pass = [&] {
    if (hook) hook->CallPrevious(msg);
  };
  TSkinManage* m = SkinManager();
  switch (msg.Msg) {
    case WM_NCDESTROY:
      // On WM_NCDESTROY the message goes down the chain first, and only then is the hook removed
      // and forgotten.
      pass();
      if (mdiClientHook_) {
        mdiClientHook_->Remove();
        mdiClientHook_ = nullptr;
      }
      return;
    case WM_NCCALCSIZE:
      // Unless the skin allows MDI scroll bars, the client loses its scroll bar styles before each
      // size calculation.
      if (menuBarFlag_ && skinData_ && !skinData_->Options().Contains(xoMDIScrollbar)) {
        const LONG style = GetWindowLongW(mdiClient_, GWL_STYLE);
        if (style & (WS_HSCROLL | WS_VSCROLL)) SetWindowLongW(mdiClient_, GWL_STYLE, style & ~(WS_HSCROLL | WS_VSCROLL));
      }
      pass();
      return;
    case WM_MDICREATE:
      if (skinData_) skinData_->SetMenuUpdate(false);
      pass();
      return;
    case WM_MDIDESTROY: {
      pass();
      // After a child is destroyed, menu mode follows whether the new active child is maximized.
      // With no child left, the saved MenuUpdate comes back and the bar reads its menu again.
      if (menuBarFlag_ && m) {
        BOOL maximized = FALSE;
        HWND active = reinterpret_cast<HWND>(
            SendMessageW(mdiClient_, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maximized)));
        m->SetMenuActive(active && maximized);
        if (!active && menuBar_ && skinData_) {
          skinData_->SetMenuUpdate(savedMenuUpdate_);
          menuBar_->ReadMenu();
        }
      }
      return;
    }
    case WM_MDITILE:
    case WM_MDICASCADE:
      // Tiling or cascading ends the manager's menu mode before the children are moved.
      if (menuBarFlag_ && m && m->MenuActive()) m->SetMenuActive(false);
      pass();
      return;
    case WM_MDISETMENU:
      pass();
      // After WM_MDISETMENU, the skinned bar reads the new MDI menu.
      if (menuBar_) menuBar_->ReadMDIMenu();
      return;
    case SKIN_MDIMAXIMIZED:
      RedrawWindow(mdiClient_, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
      msg.Result = 0;
      return;
    default:
      pass();
  }
}

// ---------------------------------------------------------------------------
// Region

namespace {

// The region of the pixels of bitmap that are not the key colour (each
// channel within tolerance above the key's), moved by offset.
HRGN RegionFromBitmap(TBitmap& bitmap, POINT offset, int tolerance, TColor key)
{
  // Each pixel is read as a 32-bit value, with blue in the low byte and red in bits 16 to 23.
  bitmap.SetPixelFormat(pf32bit);
  const COLORREF k = static_cast<COLORREF>(ColorToRGB(key));
  const int lr = GetRValue(k), lg = GetGValue(k), lb = GetBValue(k);
  // A pixel is transparent when each channel lies between the key's value and that value plus
  // tolerance, capped at 255. For example, key RGB(255,0,255) with tolerance 1 accepts green 0 or
  // 1 only.
  const int hr = std::min(lr + tolerance, 255), hg = std::min(lg + tolerance, 255), hb = std::min(lb + tolerance, 255);
  HRGN result = CreateRectRgn(0, 0, 0, 0);
  std::vector<RECT> rects;
  auto flush = [&] {
    if (rects.empty()) return;
    std::vector<char> data(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
    auto* header = reinterpret_cast<RGNDATAHEADER*>(data.data());
    header->dwSize = sizeof(RGNDATAHEADER);
    header->iType = RDH_RECTANGLES;
    header->nCount = static_cast<DWORD>(rects.size());
    header->nRgnSize = static_cast<DWORD>(rects.size() * sizeof(RECT));
    SetRect(&header->rcBound, 0, 0, 0, 0);
    memcpy(data.data() + sizeof(RGNDATAHEADER), rects.data(), rects.size() * sizeof(RECT));
    // The collected rectangles become one region, which is OR-ed into the result. The list is then
    // emptied.
    HRGN part = ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), reinterpret_cast<RGNDATA*>(data.data()));
    if (part) {
      CombineRgn(result, result, part, RGN_OR);
      DeleteObject(part);
    }
    rects.clear();
  };
  for (int y = 0; y < bitmap.Height(); ++y) {
    auto* row = static_cast<const uint32_t*>(bitmap.ScanLine(y));
    int x = 0;
    while (x < bitmap.Width()) {
      // Each row is split into runs: transparent pixels are skipped, and each opaque run becomes a
      // rectangle one pixel high. A flush after 2000 rectangles keeps each region block bounded.
      auto transparent = [&](int i) {
        const uint32_t px = row[i];
        const int b = px & 0xFF, g = (px >> 8) & 0xFF, r = (px >> 16) & 0xFF;
        return r >= lr && r <= hr && g >= lg && g <= hg && b >= lb && b <= hb;
      };
      while (x < bitmap.Width() && transparent(x)) ++x;
      const int start = x;
      while (x < bitmap.Width() && !transparent(x)) ++x;
      if (x > start) {
        rects.push_back(RECT{start + offset.x, y + offset.y, x + offset.x, y + 1 + offset.y});
        if (rects.size() >= 2000) flush();
      }
    }
  }
  flush();
  return result;
}

}  // namespace

void TSkinForm::UpdateRegion()
{
  // The region is built only for skinned, attached windows, and for MDI children only while they
  // are normal.
  if (state_ == StateDetached || !menuBarFlag_ || !skinData_ || !handle_) return;
  if (formKind_ == KindMDIChild && windowState_ != WindowNormal) return;
  const RECT wr = WindowRectAtZero(handle_);
  const int w = Width(wr), h = Height(wr);
  if (w <= 0 || h <= 0) return;
  // A top-level window whose size has not changed keeps its region.
  if (region_ && regionSize_.cx == w && regionSize_.cy == h && formKind_ != KindMDIChild && state_ != 3) return;
  if (region_) {
    DeleteObject(region_);
    region_ = nullptr;
  }
  TDataSkinBorder* parts[4] = {skinData_->Left(), skinData_->Right(), skinData_->Top(), skinData_->Bottom()};
  const bool anyTrans = std::any_of(std::begin(parts), std::end(parts), [](auto* e) { return e->Trans != 0; });
  HRGN region;
  // When no border part has Trans set, the region is the whole window rectangle.
  if (!anyTrans) {
    region = CreateRectRgn(0, 0, w, h);
  } else {
    region = CreateRectRgn(leftWidth_, captionHeight_, w - rightWidth_, h - bottomHeight_);
    if (borderKind_ != BorderNone) {
      const RECT rects[4] = {RECT{0, 0, leftWidth_, h}, RECT{w - rightWidth_, 0, w, h},
                             RECT{leftWidth_, 0, w - rightWidth_, captionHeight_},
                             RECT{leftWidth_, h - bottomHeight_, w - rightWidth_, h}};
      const int partIndex[4] = {1, 2, 3, 4};
      for (int i = 0; i < 4; ++i) {
        const RECT& r = rects[i];
        TDataSkinBorder* e = parts[i];
        HRGN piece;
        // A Trans 1 part at least 2x2 pixels is painted into a bitmap, and its fuchsia pixels are
        // cut out. Other parts are added as full rectangles.
        if (e->Trans == 1 && Width(r) >= 2 && Height(r) >= 2) {
          TBitmap b(Width(r), Height(r), pf24bit);
          PaintFramePart(b.Canvas()->Handle(), partIndex[i], RECT{0, 0, Width(r), Height(r)});
          piece = RegionFromBitmap(b, POINT{r.left, r.top}, 1, clFuchsia);
        } else {
          piece = CreateRectRgn(r.left, r.top, r.right, r.bottom);
        }
        CombineRgn(region, region, piece, RGN_OR);
        DeleteObject(piece);
      }
    }
  }
  // The window owns the region it is given; a copy stays here.
  region_ = CreateRectRgn(0, 0, 0, 0);
  CombineRgn(region_, region, nullptr, RGN_COPY);
  regionSize_ = SIZE{w, h};
  SetWindowRgn(handle_, region, TRUE);
}

void TSkinForm::ClearRegion()
{
  if (!region_) return;
  DeleteObject(region_);
  region_ = nullptr;
  // SetWindowRgn with no region removes the window's shape. Only MDI children are redrawn when
  // this happens.
  if (handle_ && IsWindow(handle_)) SetWindowRgn(handle_, nullptr, formKind_ == KindMDIChild);
}
