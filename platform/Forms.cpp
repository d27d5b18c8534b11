/*
 * Top-level forms of the control library: their frame styles, menu, showing and hiding, modal
 * loop, closing, focus and activation, layered look and icons, plus the screen that tracks every
 * form and a hint window. Each form registers with the global Screen when built and leaves it when
 * destroyed; Screen keeps its list in most-recently-focused order, which NextActiveForm walks to
 * pick who takes activation when the active form hides. Showing a top-level form goes through
 * CM_VISIBLECHANGED into CMShowingChanged, which runs OnShow or OnHide, positions on the first
 * show, reattaches the owner window and updates the application's taskbar state before ShowWindow.
 * Focus arriving in a control goes through SetFocusedControl, which posts CM_DEACTIVATE and
 * CM_ACTIVATE and sends CM_EXIT and CM_ENTER along the parent chains. ShowModal disables the
 * thread's other windows, pumps messages until modalResult_ is set and the close query passes,
 * then restores windows, activation and focus in that order.
 */
#include "platform/Forms.h"

#include <algorithm>
#include <optional>

#include "platform/ActionBase.h"
#include "platform/LayoutReader.h"
#include "platform/Menus.h"

// Made at static initialisation with no owner; every form constructor registers with it, and the
// code in this file tests it for null before each use.
TScreen* Screen = new TScreen(nullptr);

namespace {

// A static object whose construction registers TForm as a component class.
RegisterComponentClass<TForm> registerForm;

// The window styles of a form's frame.
void FrameStyles(TFormBorderStyle border, TBorderIcons icons, DWORD& style, DWORD& exStyle)
{
  // The bits are OR'ed into the caller's values, so the caller starts them from what it wants kept
  // (ClientRect starts from 0). For example bsSizeable with system menu, minimize and maximize
  // gives WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX and no
  // extended bits.
  switch (border) {
    case bsNone:
      style |= WS_POPUP;
      break;
    case bsSingle:
    case bsToolWindow:
      style |= WS_CAPTION | WS_BORDER;
      break;
    case bsSizeable:
    case bsSizeToolWin:
      style |= WS_CAPTION | WS_THICKFRAME;
      break;
    case bsDialog:
      style |= WS_POPUP | WS_CAPTION;
      exStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
      break;
  }
  // Only single, sizeable and borderless frames take minimize and maximize boxes, and only
  // together with the system menu; dialog and tool frames get at most the system menu.
  if (border == bsSingle || border == bsSizeable || border == bsNone) {
    if (icons.Contains(biSystemMenu)) {
      style |= WS_SYSMENU;
      if (icons.Contains(biMinimize)) style |= WS_MINIMIZEBOX;
      if (icons.Contains(biMaximize)) style |= WS_MAXIMIZEBOX;
    }
  } else if (border == bsDialog || border == bsToolWindow || border == bsSizeToolWin) {
    if (icons.Contains(biSystemMenu)) style |= WS_SYSMENU;
  }
  if (border == bsToolWindow || border == bsSizeToolWin) exStyle |= WS_EX_TOOLWINDOW;
  // The help button only where no minimize or maximize box was set: bsDialog with biSystemMenu and
  // biHelp gets WS_EX_CONTEXTHELP, bsSizeable with biMinimize and biHelp does not.
  if (icons.Contains(biHelp) && !(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX))) exStyle |= WS_EX_CONTEXTHELP;
}

// How many TProgramEnd scopes are open: the program is ending, and what
// is hidden meanwhile activates nothing.
int programEnding = 0;

// The form that takes the keyboard when `leaving`, the active window, goes:
// the form active most recently before it that a person can still use, else
// the main form. The application window, which the system would choose as
// the owner of every form, never shows and would take the keys nowhere.
TCustomForm* NextActiveForm(TCustomForm* leaving)
{
  // A candidate is a top-level form with a window, not being destroyed, visible, enabled and not
  // minimised, and never the form that is leaving.
  auto usable = [leaving](TCustomForm* f) {
    if (!f || f == leaving || f->Parent() || f->HasState(csDestroying) || !f->HandleAllocated()) return false;
    HWND h = f->Handle();
    return IsWindowVisible(h) && IsWindowEnabled(h) && !IsIconic(h);
  };
  // SetFocusedForm rotates each focused form to the front of this list, so the first usable one is
  // the most recently focused.
  if (Screen) {
    for (int i = 0; i < Screen->CustomFormCount(); ++i)
      if (usable(Screen->CustomForms(i))) return Screen->CustomForms(i);
  }
  // Null when even the main form cannot take the activation, in which case the caller activates
  // nothing.
  TCustomForm* main = Application ? Application->MainForm() : nullptr;
  return usable(main) ? main : nullptr;
}

// The list's first element is the window to spare; every other visible, enabled window is disabled
// and recorded, so EnableTaskWindows re-enables only the windows this changed. Returning TRUE
// keeps the enumeration going.
BOOL CALLBACK DisableWindow(HWND window, LPARAM data)
{
  auto* list = reinterpret_cast<std::vector<HWND>*>(data);
  if (window != list->front() && IsWindowVisible(window) && IsWindowEnabled(window)) {
    list->push_back(window);
    EnableWindow(window, FALSE);
  }
  return TRUE;
}

}  // namespace

// ---------------------------------------------------------------------------
// Modal helpers

std::vector<HWND> DisableTaskWindows(HWND keep)
{
  // The spared window rides as the list's front for the callback to compare against; with keep
  // null no real window matches, so every visible, enabled window of the thread is disabled.
  std::vector<HWND> list{keep};
  EnumThreadWindows(GetCurrentThreadId(), DisableWindow, reinterpret_cast<LPARAM>(&list));
  // Drops the spared window, leaving only those that were disabled.
  list.erase(list.begin());
  return list;
}

void EnableTaskWindows(const std::vector<HWND>& windows)
{
  // Windows destroyed while disabled are skipped.
  for (HWND w : windows)
    if (IsWindow(w)) EnableWindow(w, TRUE);
}

TFocusState SaveFocusState()
{
  // Records the focused window and the active form; RestoreFocusState uses only the window.
  return TFocusState{GetFocus(), Screen ? Screen->ActiveCustomForm() : nullptr};
}

void RestoreFocusState(const TFocusState& state)
{
  HWND f = state.focus;
  // Focus returns only to a live, visible, enabled window of this thread, and only if it has moved
  // away.
  if (f && IsWindow(f) && IsWindowVisible(f) && IsWindowEnabled(f) && GetFocus() != f &&
      GetWindowThreadProcessId(f, nullptr) == GetCurrentThreadId())
    ::SetFocus(f);
}

TProgramEnd::TProgramEnd()
{
  // A counter rather than a flag, so nested scopes end only when the outermost closes;
  // PassActivationOn tests it for being above zero.
  ++programEnding;
}

TProgramEnd::~TProgramEnd()
{
  --programEnding;
}

// ---------------------------------------------------------------------------
// TCustomForm

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner)
{
  // A form holds child controls and paints itself; it starts hidden at 0,0 with a 320 by 240 size.
  controlStyle_ = csAcceptsControls | csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks;
  controlState_ |= csCustomPaint;
  visible_ = false;
  parentFont_ = false;
  parentShowHint_ = false;
  left_ = 0;
  top_ = 0;
  width_ = 320;
  height_ = 240;
  SetColor(clBtnFace);
  icon_ = std::make_unique<TIcon>();
  // A change of icon is sent to the window at once if there is one.
  icon_->OnChange = TNotifyEvent(this, &TCustomForm::IconChanged);
  canvas_ = std::make_unique<TControlCanvas>(this);
  // BeforeDestruction and the destructor both remove it again; RemoveForm does nothing for a form
  // not in the list, so the second call is harmless.
  if (Screen) Screen->AddForm(this);
}

TCustomForm::~TCustomForm()
{
  if (Screen) Screen->RemoveForm(this);
}

void TCustomForm::BeforeDestruction()
{
  // Set first, so NextActiveForm and OwnerWindow pass over this form while it hides.
  SetState(csDestroying, true);
  // A visible form hands on the activation before it hides, so the system does not activate the
  // application window.
  if (handle_ && IsWindowVisible(handle_)) {
    PassActivationOn();
    ShowWindow(handle_, SW_HIDE);
    visible_ = false;
    if (Application) Application->UpdateVisible();
  }
  // An exception from OnDestroy goes to the application's handler and does not stop the
  // destruction.
  try {
    DoDestroy();
  } catch (...) {
    if (Application) Application->HandleException(this);
  }
  // Leaves the screen's list before the base class tears the control down, so no later focus
  // change finds it.
  if (Screen) Screen->RemoveForm(this);
  TWinControl::BeforeDestruction();
}

const TClassInfo& TCustomForm::LayoutRootClass() const
{
  // Layouts of any form class are read against TForm's published properties.
  return TForm::StaticClassInfo();
}

void TCustomForm::CreateParams(TCreateParams& params)
{
  TWinControl::CreateParams(params);
  // Drops the child-control styles the base class gives: a form without a parent is a top-level
  // window.
  params.Style &= ~(WS_CHILD | WS_GROUP | WS_TABSTOP | WS_VISIBLE | WS_CLIPSIBLINGS);
  params.ExStyle &= ~WS_EX_CONTROLPARENT;
  params.Style |= WS_CLIPCHILDREN;
  // Owned by the main form's window: the system keeps every other form
  // above it, and Wine raises them on the display with it.
  if (!parent_) params.WndParent = OwnerWindow();
  // Replaces the class style rather than adding to it; the class icon is the program's.
  params.WindowClass.style = CS_DBLCLKS;
  params.WindowClass.hIcon = Application ? Application->Icon() : nullptr;
  params.SmallIcon = Application ? Application->SmallIcon() : nullptr;
  FrameStyles(borderStyle_, borderIcons_, params.Style, params.ExStyle);
  // Stay-on-top is set at creation here; SetFormStyle changes it later in place.
  if (formStyle_ == fsStayOnTop) params.ExStyle |= WS_EX_TOPMOST;
  // The layered style must be there before UpdateLayeredAttributes can set alpha or a colour key.
  if (alphaBlend_ || transparentColor_) params.ExStyle |= WS_EX_LAYERED;
  // poDefault lets the system choose both position and size; poDefaultPosOnly and
  // poDefaultSizeOnly each leave one of them as designed.
  if (position_ == poDefault || position_ == poDefaultPosOnly) params.X = params.Y = CW_USEDEFAULT;
  if (position_ == poDefault || position_ == poDefaultSizeOnly) params.Width = params.Height = CW_USEDEFAULT;
}

RECT TCustomForm::ClientRect()
{
  // With a window, the system's own client area is used.
  if (handle_) return TWinControl::ClientRect();
  // Without a window yet: what the frame of its styles leaves.
  DWORD style = 0, exStyle = 0;
  FrameStyles(borderStyle_, borderIcons_, style, exStyle);
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, style, menu_ ? TRUE : FALSE, exStyle);
  // The frame's width and height come off the form's size: if the frame took 16 pixels across and
  // 39 down, a 320 by 240 form would have a 304 by 201 client area. A form smaller than its frame
  // gets 0.
  int w = width_ - (frame.right - frame.left), h = height_ - (frame.bottom - frame.top);
  return RECT{0, 0, std::max(w, 0), std::max(h, 0)};
}

void TCustomForm::CreateWnd()
{
  TWinControl::CreateWnd();
  // The base class may fail to make a window; nothing more is set up then.
  if (!handle_) return;
  // The class already carries the program's icons, which WM_GETICON answers
  // with: only an icon of the form's own is sent.
  if (!icon_->Empty()) SetWindowIcons();
  // A remade window has lost its layered attributes; they are set again.
  if (alphaBlend_ || transparentColor_) UpdateLayeredAttributes();
  // The menu is attached to each new window, since SetMenu only attaches when a window exists.
  if (menu_) {
    menu_->SetWindowHandle(handle_);
    ::SetMenu(handle_, menu_->Handle());
  }
  // A window made again while the form shows is shown again.
  if (visible_ && !creating_ && (controlState_ & csRecreating))
    ShowWindow(handle_, windowState_ == wsMaximized   ? SW_SHOWMAXIMIZED
                        : windowState_ == wsMinimized ? SW_SHOWMINNOACTIVE
                                                      : SW_SHOWNA);
}

void TCustomForm::DestroyWindowHandle()
{
  // The system destroys the windows an owner owns with it: the forms keep
  // theirs.
  ReleaseOwnedForms();
  // The menu outlives the window: a window destroys the menu it holds.
  if (menu_ && handle_) {
    ::SetMenu(handle_, nullptr);
    menu_->SetWindowHandle(nullptr);
  }
  TWinControl::DestroyWindowHandle();
}

// FreeNotification makes Notification clear menu_ when the menu is destroyed first.
void TCustomForm::SetMenu(TMainMenu* menu)
{
  if (menu_ == menu) return;
  if (menu_) {
    // The old menu stops notifying this form and forgets its window.
    menu_->RemoveFreeNotification(this);
    menu_->SetWindowHandle(nullptr);
  }
  menu_ = menu;
  if (menu) menu->FreeNotification(this);
  // Without a window the menu is attached later, in CreateWnd.
  if (!handle_) return;
  if (menu) menu->SetWindowHandle(handle_);
  ::SetMenu(handle_, menu ? menu->Handle() : nullptr);
}

bool TCustomForm::MenuMessage(TMessage& msg)
{
  // True means the message was handled and Dispatch goes no further.
  switch (msg.Msg) {
    case WM_COMMAND:
      // From a menu: no control window, notification code 0.
      return msg.LParam == 0 && HIWORD(msg.WParam) == 0 && menu_ && menu_->DispatchCommand(LOWORD(msg.WParam));
    // Lets the menu update a popup before it opens.
    case WM_INITMENUPOPUP:
      return menu_ && menu_->DispatchPopup(reinterpret_cast<HMENU>(msg.WParam));
    // Puts the selected item's long hint on the application, or an empty hint when no item is
    // found; handled whenever the form has a menu.
    case WM_MENUSELECT: {
      if (!menu_) return false;
      TMenuItem* item = FindMenuSelectItem(menu_, msg.WParam, msg.LParam);
      if (Application) Application->SetHint(item ? GetLongHint(item->Hint()) : std::wstring());
      return true;
    }
    // Only owner-drawn menu items that the menu finds by command id are measured here; any other
    // item goes on to the base class.
    case WM_MEASUREITEM: {
      auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(msg.LParam);
      if (!menu_ || !measure || measure->CtlType != ODT_MENU) return false;
      TMenuItem* item = menu_->FindItem(measure->itemID, TFindItemKind::fkCommand);
      if (!item) return false;
      MeasureMenuItem(item, *measure);
      msg.Result = TRUE;
      return true;
    }
    case WM_DRAWITEM: {
      auto* draw = reinterpret_cast<DRAWITEMSTRUCT*>(msg.LParam);
      if (!menu_ || !draw || draw->CtlType != ODT_MENU) return false;
      TMenuItem* item = menu_->FindItem(draw->itemID, TFindItemKind::fkCommand);
      if (!item) return false;
      DrawMenuItem(item, *draw);
      msg.Result = TRUE;
      return true;
    }
    // The menu may have a new handle: it is attached again if the window holds another, and the
    // bar is redrawn.
    case CM_MENUCHANGED:
      if (menu_ && handle_) {
        if (GetMenu(handle_) != menu_->Handle()) ::SetMenu(handle_, menu_->Handle());
        DrawMenuBar(handle_);
      }
      return true;
  }
  return false;
}

void TCustomForm::Loaded()
{
  // Client sizes read during loading are applied only now, when border and menu are known; -1
  // means none was read.
  TWinControl::Loaded();
  if (loadingClientWidth_ >= 0) SetClientWidth(loadingClientWidth_);
  if (loadingClientHeight_ >= 0) SetClientHeight(loadingClientHeight_);
  loadingClientWidth_ = loadingClientHeight_ = -1;
}

void TCustomForm::SetClientWidthProp(int value)
{
  // While loading, the value is kept for Loaded rather than applied against a frame not yet final.
  if (HasState(csLoading))
    loadingClientWidth_ = value;
  else
    SetClientWidth(value);
}

void TCustomForm::SetClientHeightProp(int value)
{
  if (HasState(csLoading))
    loadingClientHeight_ = value;
  else
    SetClientHeight(value);
}

// -- Messages

void TCustomForm::Dispatch(TMessage& msg)
{
  // Menu messages come first, so those the menu handles never reach the base class.
  if (MenuMessage(msg)) return;
  switch (msg.Msg) {
    case WM_ACTIVATE:
      WMActivate(msg);
      return;
    case WM_CLOSE:
      WMClose(msg);
      return;
    case WM_SYSCOMMAND:
      WMSysCommand(msg);
      return;
    // Nonzero lets the session end; OnCloseQuery can refuse.
    case WM_QUERYENDSESSION:
      msg.Result = CloseQuery() ? 1 : 0;
      return;
    case WM_GETICON:
      WMGetIcon(msg);
      return;
    // Records the state the user chose, so WindowState and a later show follow it; other size
    // codes leave it as it was.
    case WM_SIZE:
      switch (msg.WParam) {
        case SIZE_MAXIMIZED:
          windowState_ = wsMaximized;
          break;
        case SIZE_MINIMIZED:
          windowState_ = wsMinimized;
          break;
        case SIZE_RESTORED:
          windowState_ = wsNormal;
          break;
      }
      TWinControl::Dispatch(msg);
      return;
    // A form placed in a parent behaves as a control; a top-level one shows and hides through
    // CMShowingChanged.
    case CM_VISIBLECHANGED:
      if (parent_) {
        TWinControl::Dispatch(msg);
      } else {
        CMShowingChanged(msg);
      }
      return;
    // Posted by Release: the form frees itself only once the messages queued before it are
    // handled.
    case CM_RELEASE:
      Free();
      return;
    // Both are posted by SetFocusedControl when the focus moves between forms.
    case CM_ACTIVATE:
      Activate();
      return;
    case CM_DEACTIVATE:
      Deactivate();
      return;
    case CM_DIALOGKEY:
      CMDialogKey(msg);
      return;
    // 1 tells the sender the shortcut was taken.
    case CM_ISSHORTCUT:
      msg.Result = IsShortCut(msg) ? 1 : 0;
      return;
    case CM_ACTIONEXECUTE:
      CMActionExecute(msg);
      return;
    case CM_ACTIONUPDATE:
      CMActionUpdate(msg);
      return;
    default:
      TWinControl::Dispatch(msg);
  }
}

void TCustomForm::WMActivate(TMessage& msg)
{
  // The focus goes where the form says (SetActive), not where the system
  // would put it.
  SetActive(LOWORD(msg.WParam) != WA_INACTIVE);
}

void TCustomForm::WMClose(TMessage&)
{
  Close();
}

void TCustomForm::WMSysCommand(TMessage& msg)
{
  // The low four bits of a system command are used by the system, so they are masked off before
  // comparing.
  if ((msg.WParam & 0xFFF0) == SC_MINIMIZE && Application && Application->MainForm() == this) {
    // Minimising the main form minimises the program (through the
    // application window, whose hooks see it).
    msg.Result = SendMessageW(Application->Handle(), WM_SYSCOMMAND, msg.WParam, msg.LParam);
    return;
  }
  // Every other system command gets the default handling.
  TWinControl::Dispatch(msg);
}

void TCustomForm::SetActive(bool value)
{
  active_ = value;
  if (!value) return;
  if (!activeControl_) {
    // With no control chosen yet, the first that FindNextControl yields becomes the active one.
    if (TWinControl* first = FindNextControl(nullptr, true, true, false)) activeControl_ = first;
  }
  SetWindowFocus();
}

void TCustomForm::SetWindowFocus()
{
  HWND h = nullptr;
  // When the active control cannot take the focus, the form's own window takes it.
  if (activeControl_ && activeControl_->CanFocus())
    h = activeControl_->Handle();
  else if (handle_)
    h = handle_;
  if (h) ::SetFocus(h);
}

void TCustomForm::Activate()
{
  // Only the handler runs; the call arrives posted from SetFocusedControl.
  if (OnActivate) OnActivate(this);
}

void TCustomForm::Deactivate()
{
  if (OnDeactivate) OnDeactivate(this);
}

// -- Showing

bool TCustomForm::Showing() const
{
  // A top-level form shows whenever its visible flag is set, whatever any parent would say.
  if (parent_) return TWinControl::Showing();
  return visible_;
}

void TCustomForm::Show()
{
  SetVisible(true);
  // Once visible, the window is raised to the top of the z-order without moving or sizing.
  if (handle_) SetWindowPos(handle_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void TCustomForm::Hide()
{
  SetVisible(false);
}

void TCustomForm::CMShowingChanged(TMessage&)
{
  // While the form is being created, the wish to show is kept and the form stays hidden until
  // OnCreate has run.
  if (creating_) {
    // Shown once OnCreate has run.
    visibleAfterCreate_ = visible_;
    visible_ = false;
    return;
  }
  if (visible_) {
    try {
      DoShow();
    } catch (...) {
      Application->HandleException(this);
    }
    // Makes the window if there is none yet, before it is positioned.
    Handle();
    // The position rule is applied on the first show only; later shows leave the form where it was
    // moved.
    if (firstShow_) {
      firstShow_ = false;
      ApplyPosition();
    }
    int cmd = SW_SHOWNORMAL;
    if (windowState_ == wsMaximized)
      cmd = SW_SHOWMAXIMIZED;
    else if (windowState_ == wsMinimized)
      cmd = SW_SHOWMINIMIZED;
    // The taskbar button comes first: shown after the form, it would move the
    // form above it again and make every child window's display context be
    // worked out anew.
    if (Application) Application->UpdateVisible();
    // The owner is set again before showing, in case the main form's window was made after this
    // one.
    TakeOwner();
    ShowWindow(handle_, cmd);
  } else {
    try {
      // OnHide exceptions are reported, and the form still hides.
      DoHide();
    } catch (...) {
      Application->HandleException(this);
    }
    if (handle_) {
      // Activation is handed on before hiding; hidden first, the system would pick the application
      // window.
      PassActivationOn();
      ShowWindow(handle_, SW_HIDE);
    }
    if (Application) Application->UpdateVisible();
  }
}

HWND TCustomForm::OwnerWindow()
{
  // The main form's window, if this is another form and the main form is alive with a window;
  // otherwise the application window, or null without an application.
  TCustomForm* main = Application ? Application->MainForm() : nullptr;
  if (main && main != this && main->HandleAllocated() && !main->HasState(csDestroying)) return main->Handle();
  return Application ? Application->Handle() : nullptr;
}

void TCustomForm::TakeOwner()
{
  // Forms with a parent, and forms with no window yet, keep their owner as it is.
  if (parent_ || !handle_) return;
  // The main form's window may have come after this one's.
  const HWND owner = OwnerWindow();
  // For a top-level window this index sets the owner, not the parent.
  if (GetWindow(handle_, GW_OWNER) != owner)
    SetWindowLongPtrW(handle_, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
}

void TCustomForm::ReleaseOwnedForms()
{
  // Only the main form, with a window, does this. A dialog owned by the main form's window is
  // handed to the application window before that window goes, so it survives; TakeOwner moves it
  // back on its next show.
  if (!handle_ || !Screen || !Application || Application->MainForm() != this) return;
  for (int i = 0; i < Screen->CustomFormCount(); ++i) {
    TCustomForm* f = Screen->CustomForms(i);
    // Each other form whose window this form's window owns.
    if (f != this && f->handle_ && GetWindow(f->handle_, GW_OWNER) == handle_)
      SetWindowLongPtrW(f->handle_, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(Application->Handle()));
  }
}

void TCustomForm::PassActivationOn()
{
  // Only the active form hands on: one hidden in the background leaves the
  // activation where it is. A modal form gives it back itself once the
  // windows it disabled are enabled again.
  if (!handle_ || modal_ || GetActiveWindow() != handle_) return;
  // At the program's end nothing is activated any more. The system itself
  // activates the next window below the one it hides (a dialog left open
  // under a stay-on-top one): none of ours is below a form at the bottom.
  if (programEnding > 0 || (Application && Application->Terminated())) {
    SetWindowPos(handle_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return;
  }
  // Activated before this one hides: hidden first, the system would activate
  // the owner of every form, the application window.
  if (TCustomForm* next = NextActiveForm(this)) SetActiveWindow(next->Handle());
}

void TCustomForm::ApplyPosition()
{
  // Without a screen object, the whole primary screen stands for the work area.
  RECT area =
      Screen ? Screen->WorkAreaRect() : RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  TCustomForm* around = nullptr;
  // poScreenCenter and poDesktopCenter both centre on the work area; any other position leaves the
  // bounds as they are.
  switch (position_) {
    case poScreenCenter:
    case poDesktopCenter:
      break;
    case poMainFormCenter:
      around = Application ? Application->MainForm() : nullptr;
      break;
    case poOwnerFormCenter:
      // The owning component if it is a form, else the main form.
      around = dynamic_cast<TCustomForm*>(Owner());
      if (!around && Application) around = Application->MainForm();
      break;
    default:
      return;
  }
  // Centring on itself or on a hidden form falls back to the work area.
  if (around == this || (around && !around->Visible())) around = nullptr;
  if (around) area = around->BoundsRect();
  // Centres in the chosen area: a work area of 0,0,1920,1040 and a 320 by 240 form give x 800 and
  // y 400. A result below zero becomes 0, so a 2000-pixel-wide form starts at x 0.
  int x = area.left + (area.right - area.left - width_) / 2;
  int y = area.top + (area.bottom - area.top - height_) / 2;
  SetBounds(std::max(x, 0), std::max(y, 0), width_, height_);
}

int TCustomForm::ShowModal()
{
  // Only a hidden, enabled form that is not already modal can go modal.
  if (Visible() || !Enabled() || modal_) throw EInvalidOperation(L"Cannot make a visible window modal");
  // Ends any mouse capture, so a drag in another window does not go on under the modal form.
  if (HWND capture = GetCapture()) SendMessageW(capture, WM_CANCELMODE, 0, 0);
  ReleaseCapture();
  // Paired with ModalFinished inside finish, which runs on both the normal and the exception path.
  Application->ModalStarted();
  modal_ = true;
  // The window active before the modal form, to be activated again afterwards.
  HWND activeWindow = GetActiveWindow();
  TFocusState focus = SaveFocusState();
  // The form is still hidden here, so the callback skips it along with the rest that are not
  // visible; every visible, enabled window of the thread is disabled.
  std::vector<HWND> windows = DisableTaskWindows(nullptr);
  // Windows are enabled before the old window is activated, since a disabled window cannot be;
  // modal_ is cleared only after focus is back.
  auto finish = [&] {
    EnableTaskWindows(windows);
    if (activeWindow && IsWindow(activeWindow)) SetActiveWindow(activeWindow);
    RestoreFocusState(focus);
    modal_ = false;
    Application->ModalFinished();
  };
  try {
    Show();
    try {
      // mrNone keeps the loop running; a button or Close sets another value.
      modalResult_ = mrNone;
      do {
        Application->HandleMessage();
        // Program termination ends the loop with mrCancel without asking OnCloseQuery.
        if (Application->Terminated()) {
          modalResult_ = mrCancel;
        } else if (modalResult_ != mrNone) {
          // OnCloseQuery may keep the form open.
          TCloseAction action = caNone;
          // A refused close query, or OnClose setting caNone, sets the result back to mrNone and
          // the loop goes on; any other action ends it with the result kept.
          if (CloseQuery()) {
            action = caHide;
            DoClose(action);
          }
          if (action == caNone) modalResult_ = mrNone;
        }
      } while (modalResult_ == mrNone);
      // If another window took the activation meanwhile, finish leaves it there.
      if (GetActiveWindow() != handle_) activeWindow = nullptr;
    } catch (...) {
      // The form is hidden before the exception goes on to the outer handler, which runs finish.
      Hide();
      throw;
    }
    Hide();
  } catch (...) {
    finish();
    throw;
  }
  finish();
  // The value that ended the loop, such as mrCancel from Close or termination.
  return modalResult_;
}

bool TCustomForm::CloseQuery()
{
  bool canClose = true;
  // Closing is allowed unless OnCloseQuery sets the flag to false.
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TCustomForm::Close()
{
  // A modal form only sets mrCancel; the modal loop then asks OnCloseQuery and runs OnClose.
  if (modal_) {
    modalResult_ = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  // Closing the main form ends the program whatever action OnClose picks, unless it picks caNone;
  // while OnClose runs, forms hidden in it activate nothing.
  const bool ending = Application && Application->MainForm() == this;
  {
    std::optional<TProgramEnd> scope;
    if (ending) scope.emplace();
    DoClose(action);
  }
  // caNone keeps the form open.
  if (action == caNone) return;
  if (ending)
    Application->Terminate();
  else if (action == caHide)
    Hide();
  else if (action == caMinimize)
    SetWindowState(wsMinimized);
  else
    Release();
}

void TCustomForm::Release()
{
  // Posted, so the form outlives the handler that called this; Handle() makes a window first if
  // there is none.
  PostMessageW(Handle(), CM_RELEASE, 0, 0);
}

void TCustomForm::DoClose(TCloseAction& action)
{
  if (OnClose) OnClose(this, action);
}

void TCustomForm::DoCreate()
{
  if (OnCreate) OnCreate(this);
}

void TCustomForm::DoDestroy()
{
  if (OnDestroy) OnDestroy(this);
}

void TCustomForm::DoShow()
{
  if (OnShow) OnShow(this);
}

void TCustomForm::DoHide()
{
  if (OnHide) OnHide(this);
}

TWindowState TCustomForm::WindowState() const
{
  return windowState_;
}

void TCustomForm::SetWindowState(TWindowState value)
{
  if (windowState_ == value) return;
  windowState_ = value;
  // Applied at once only to a shown top-level form; otherwise CMShowingChanged uses the stored
  // state at the next show.
  if (handle_ && visible_ && !parent_) {
    int cmd = value == wsMaximized ? SW_MAXIMIZE : value == wsMinimized ? SW_MINIMIZE : SW_RESTORE;
    ShowWindow(handle_, cmd);
  }
}

// -- Focus

void TCustomForm::SetActiveControl(TWinControl* control)
{
  if (activeControl_ == control) return;
  // The control must belong to this form and not be the form itself; outside loading it must also
  // be able to take the focus.
  if (control && (control == this || GetParentForm(control) != this || (!HasState(csLoading) && !control->CanFocus())))
    throw EInvalidOperation(L"Cannot focus a disabled or invisible window");
  activeControl_ = control;
  // While loading the choice is only stored; it takes effect when the form is activated.
  if (HasState(csLoading)) return;
  // Focus moves only in an active form; an inactive one focuses the control through SetActive when
  // it is activated.
  if (active_) SetWindowFocus();
}

void TCustomForm::FocusControl(TWinControl* control)
{
  bool wasActive = active_;
  SetActiveControl(control);
  // An inactive form is also focused, which puts the focus on the chosen control.
  if (!wasActive) SetFocus();
}

void TCustomForm::SetFocus()
{
  // An active form already holds the focus; nothing is done.
  if (active_) return;
  if (!CanFocus()) throw EInvalidOperation(L"Cannot focus a disabled or invisible window");
  SetWindowFocus();
}

bool TCustomForm::CanFocus()
{
  // Only the form's own visible and enabled flags count.
  return visible_ && enabled_;
}

void TCustomForm::DefocusControl(TWinControl* control, bool removing)
{
  if (!control) return;
  // When a control is removed, the chain of focused controls is cut back to its parent, so later
  // focus changes walk from a control still in the form.
  if (removing && control->ContainsControl(focusedControl_)) focusedControl_ = control->Parent();
  if (control->ContainsControl(activeControl_)) {
    activeControl_ = nullptr;
    // The form's window takes the keys from the control that goes, unless the form is inactive or
    // being destroyed.
    if (active_ && handle_ && !HasState(csDestroying)) ::SetFocus(handle_);
  }
  // The screen keeps this form as the active one but forgets the control.
  if (Screen && control->ContainsControl(Screen->ActiveControl())) Screen->SetFocusedForm(this, nullptr);
}

void TCustomForm::SetFocusedControl(TWinControl* control)
{
  // Controls of other forms are ignored; csFocusing stops a re-entry when CM_ENTER or CM_EXIT
  // handlers focus the same control again.
  if (control && control != this && GetParentForm(control) != this) return;
  if (control && (control->ControlState() & csFocusing)) return;
  // Focusing the form itself leaves no active control.
  activeControl_ = control != this ? control : nullptr;
  TCustomForm* previous = Screen ? Screen->ActiveCustomForm() : nullptr;
  // Also moves this form to the front of the screen's list.
  if (Screen) Screen->SetFocusedForm(this, control);
  if (!control) return;
  control->SetControlState(csFocusing, true);
  try {
    // The focus coming in from another form (or from none) activates this
    // one; the form it left hears first. A return from another program or
    // from a message box finds the focus in the same form: no activation.
    // Posted: handlers that let messages in must not run inside the
    // system's activation, while the click that activated is still being
    // delivered.
    if (previous != this) {
      if (previous && previous->HandleAllocated()) PostMessageW(previous->Handle(), CM_DEACTIVATE, 0, 0);
      if (HandleAllocated()) PostMessageW(Handle(), CM_ACTIVATE, 0, 0);
    }
    // The chain of focused controls starts from the form.
    if (!focusedControl_) focusedControl_ = this;
    if (focusedControl_ != control) {
      // Leave the controls that do not contain the new one, innermost
      // first, then enter those that do, outermost first.
      while (focusedControl_ && !focusedControl_->ContainsControl(control)) {
        TWinControl* leaving = focusedControl_;
        focusedControl_ = focusedControl_->Parent();
        leaving->Perform(CM_EXIT);
      }
      while (focusedControl_ && focusedControl_ != control) {
        TWinControl* next = control;
        while (next->Parent() != focusedControl_) next = next->Parent();
        focusedControl_ = next;
        next->Perform(CM_ENTER);
      }
      Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(control));
    }
  } catch (...) {
    // The guard is cleared on both paths so the control can be focused again.
    control->SetControlState(csFocusing, false);
    throw;
  }
  control->SetControlState(csFocusing, false);
}

// -- Keys and actions

void TCustomForm::CMDialogKey(TMessage& msg)
{
  // GetKeyState is negative while a key is down: these keys are handled only without Alt.
  if (GetKeyState(VK_MENU) >= 0) {
    switch (msg.WParam) {
      case VK_TAB:
        if (GetKeyState(VK_CONTROL) >= 0) {
          // Tab without Ctrl moves forward, Shift+Tab backward.
          SelectNext(activeControl_, GetKeyState(VK_SHIFT) >= 0, true);
          msg.Result = 1;
          return;
        }
        break;
      case VK_LEFT:
      case VK_RIGHT:
      case VK_UP:
      case VK_DOWN:
        // Arrow keys move among the active control's siblings, right and down going forward;
        // without an active control the key is neither handled nor passed to the base class.
        if (activeControl_ && activeControl_->Parent()) {
          activeControl_->Parent()->SelectNext(activeControl_, msg.WParam == VK_RIGHT || msg.WParam == VK_DOWN, false);
          msg.Result = 1;
        }
        return;
    }
  }
  // Alt combinations and any other key go to the base class.
  TWinControl::Dispatch(msg);
}

bool TCustomForm::IsShortCut(TMessage& msg)
{
  bool handled = false;
  // OnShortCut decides first; the main menu is asked only if it is attached to a window.
  if (OnShortCut) OnShortCut(msg, handled);
  if (!handled && menu_ && menu_->WindowHandle()) handled = menu_->IsShortCut(msg);
  return handled;
}

void TCustomForm::CMActionExecute(TMessage& msg)
{
  // The action comes in LParam. The active control, then the form, then every visible control
  // depth first is offered it; the first that executes it stops the search and sets the result to
  // 1.
  auto* action = reinterpret_cast<TBasicAction*>(msg.LParam);
  std::function<bool(TWinControl*)> traverse = [&](TWinControl* container) {
    for (int i = 0; i < container->ControlCount(); ++i) {
      TControl* c = container->Controls(i);
      if (c->Visible() && c->ExecuteAction(action)) return true;
      if (auto* w = dynamic_cast<TWinControl*>(c); w && traverse(w)) return true;
    }
    return false;
  };
  if ((activeControl_ && activeControl_->ExecuteAction(action)) || ExecuteAction(action) || traverse(this))
    msg.Result = 1;
}

void TCustomForm::CMActionUpdate(TMessage& msg)
{
  // The same search as for executing, asking each control to update the action instead.
  auto* action = reinterpret_cast<TBasicAction*>(msg.LParam);
  std::function<bool(TWinControl*)> traverse = [&](TWinControl* container) {
    for (int i = 0; i < container->ControlCount(); ++i) {
      TControl* c = container->Controls(i);
      if (c->Visible() && c->UpdateAction(action)) return true;
      if (auto* w = dynamic_cast<TWinControl*>(c); w && traverse(w)) return true;
    }
    return false;
  };
  if ((activeControl_ && activeControl_->UpdateAction(action)) || UpdateAction(action) || traverse(this))
    msg.Result = 1;
}

void TCustomForm::UpdateActions()
{
  // A form not showing updates nothing; containers not showing are skipped with everything in
  // them.
  if (!Showing()) return;
  InitiateAction();
  std::function<void(TWinControl*)> traverse = [&](TWinControl* container) {
    if (!container->Showing()) return;
    for (int i = 0; i < container->ControlCount(); ++i) {
      TControl* c = container->Controls(i);
      if (c->Visible()) c->InitiateAction();
      if (auto* w = dynamic_cast<TWinControl*>(c)) traverse(w);
    }
  };
  traverse(this);
}

// -- Look

void TCustomForm::PaintWindow(HDC dc)
{
  // The canvas holds the paint context only while Paint runs, and is locked meanwhile; both paths
  // release it, so it never keeps a context after the paint.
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

void TCustomForm::Paint()
{
  if (OnPaint) OnPaint(this);
}

void TCustomForm::SetBorderStyle(TFormBorderStyle value)
{
  if (borderStyle_ == value) return;
  borderStyle_ = value;
  // Frame styles are chosen in CreateParams, so a change takes a new window.
  if (handle_) RecreateWnd();
}

void TCustomForm::SetBorderIcons(TBorderIcons value)
{
  if (borderIcons_ == value) return;
  borderIcons_ = value;
  if (handle_) RecreateWnd();
}

void TCustomForm::SetFormStyle(TFormStyle value)
{
  if (formStyle_ == value) return;
  if (value == fsMDIChild || value == fsMDIForm) throw EInvalidOperation(L"MDI forms are not supported");
  formStyle_ = value;
  // Topmost is switched in place, without moving, sizing or activating.
  if (handle_)
    SetWindowPos(handle_, value == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TCustomForm::IconChanged(TObject*)
{
  // Without a window the icon is sent when CreateWnd makes one.
  if (handle_) SetWindowIcons();
}

void TCustomForm::SetWindowIcons()
{
  // Without an icon of its own the window holds none and WM_GETICON answers
  // with the program's.
  HICON own = icon_->Empty() ? nullptr : icon_->Handle();
  // A null icon clears both sizes, so WMGetIcon answers with the program's.
  SendMessageW(handle_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(own));
  SendMessageW(handle_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(own));
}

void TCustomForm::WMGetIcon(TMessage& msg)
{
  // The base answer stands if the window holds an icon; only an empty answer is filled in.
  TWinControl::Dispatch(msg);
  // A form without an icon of its own shows the program's, so its caption,
  // its taskbar button and Alt+Tab never show a blank or foreign picture.
  if (msg.Result || !icon_->Empty() || !Application) return;
  // Any request other than ICON_BIG gets the small icon.
  HICON icon = msg.WParam == ICON_BIG ? Application->Icon() : Application->SmallIcon();
  msg.Result = reinterpret_cast<LRESULT>(icon);
}

void TCustomForm::SetAlphaBlend(bool value)
{
  if (alphaBlend_ == value) return;
  alphaBlend_ = value;
  // Each setter applies at once; without a window, CreateParams and CreateWnd apply the stored
  // values.
  UpdateLayeredAttributes();
}

void TCustomForm::SetAlphaBlendValue(uint8_t value)
{
  if (alphaBlendValue_ == value) return;
  alphaBlendValue_ = value;
  UpdateLayeredAttributes();
}

void TCustomForm::SetTransparentColor(bool value)
{
  if (transparentColor_ == value) return;
  transparentColor_ = value;
  UpdateLayeredAttributes();
}

void TCustomForm::SetTransparentColorValue(TColor value)
{
  if (transparentColorValue_ == value) return;
  transparentColorValue_ = value;
  UpdateLayeredAttributes();
}

void TCustomForm::UpdateLayeredAttributes()
{
  // Only a top-level form with a window is changed here.
  if (!handle_ || parent_) return;
  LONG ex = GetWindowLongW(handle_, GWL_EXSTYLE);
  if (alphaBlend_ || transparentColor_) {
    SetWindowLongW(handle_, GWL_EXSTYLE, ex | WS_EX_LAYERED);
    // Only the features switched on are applied: AlphaBlend with value 128 and no transparent
    // colour sets LWA_ALPHA alone, and the colour key is ignored.
    DWORD flags = (alphaBlend_ ? LWA_ALPHA : 0) | (transparentColor_ ? LWA_COLORKEY : 0);
    SetLayeredWindowAttributes(handle_, static_cast<COLORREF>(ColorToRGB(transparentColorValue_)), alphaBlendValue_,
                               flags);
  } else if (ex & WS_EX_LAYERED) {
    // Without the layered style the window must be repainted, frame and children included.
    SetWindowLongW(handle_, GWL_EXSTYLE, ex & ~WS_EX_LAYERED);
    RedrawWindow(handle_, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
  }
}

void TCustomForm::Notification(TComponent* component, TOperation operation)
{
  TWinControl::Notification(component, operation);
  // The menu being destroyed is detached from the window without being used again.
  if (operation == TOperation::opRemove && component == menu_) {
    if (handle_) ::SetMenu(handle_, nullptr);
    menu_ = nullptr;
  }
}

// ---------------------------------------------------------------------------
// TForm

void TForm::Publish(TPublisher<TForm>& p)
{
  p.Property(L"Caption", &TForm::Caption, &TForm::SetCaption);
  // ClientWidth and ClientHeight are read through the setters that defer to Loaded while loading,
  // and are marked not stored.
  p.Property(L"ClientWidth", &TForm::ClientWidth, &TForm::SetClientWidthProp).Stored(false);
  p.Property(L"ClientHeight", &TForm::ClientHeight, &TForm::SetClientHeightProp).Stored(false);
  p.Property(L"Color", &TForm::Color, &TForm::SetColor).Default(clBtnFace).Idents(ColorIdents());
  p.Property(L"Font", &TForm::Font, &TForm::SetFont);
  p.Property(L"ParentFont", &TForm::ParentFont, &TForm::SetParentFont).Default(false);
  p.Property(L"BorderStyle", &TForm::BorderStyle, &TForm::SetBorderStyle).Default(bsSizeable);
  p.Property(L"BorderIcons", &TForm::BorderIcons, &TForm::SetBorderIcons)
      .Default(TBorderIcons{biSystemMenu, biMinimize, biMaximize});
  p.Property(L"FormStyle", &TForm::FormStyle, &TForm::SetFormStyle).Default(fsNormal);
  p.Property(L"Position", &TForm::Position, &TForm::SetPosition).Default(poDesigned);
  p.Property(L"WindowState", &TForm::WindowState, &TForm::SetWindowState).Default(wsNormal);
  p.Property(L"KeyPreview", &TForm::KeyPreview, &TForm::SetKeyPreview).Default(false);
  p.Property(L"Menu", &TForm::Menu, &TForm::SetMenu);
  p.Property(L"ActiveControl", &TForm::ActiveControl, &TForm::SetActiveControl);
  p.Property(L"Icon", &TForm::Icon, &TForm::SetIcon);
  p.Property(L"AlphaBlend", &TForm::AlphaBlend, &TForm::SetAlphaBlend).Default(false);
  p.Property(L"AlphaBlendValue", &TForm::AlphaBlendValue, &TForm::SetAlphaBlendValue).Default(255);
  p.Property(L"TransparentColor", &TForm::TransparentColor, &TForm::SetTransparentColor).Default(false);
  p.Property(L"TransparentColorValue", &TForm::TransparentColorValue, &TForm::SetTransparentColorValue)
      .Default(clBlack)
      .Idents(ColorIdents());
  p.Property(L"OnCreate", &TForm::OnCreate);
  p.Property(L"OnDestroy", &TForm::OnDestroy);
  p.Property(L"OnShow", &TForm::OnShow);
  p.Property(L"OnHide", &TForm::OnHide);
  p.Property(L"OnClose", &TForm::OnClose);
  p.Property(L"OnCloseQuery", &TForm::OnCloseQuery);
  p.Property(L"OnActivate", &TForm::OnActivate);
  p.Property(L"OnDeactivate", &TForm::OnDeactivate);
  p.Property(L"OnPaint", &TForm::OnPaint);
  p.Property(L"OnResize", &TForm::OnResize);
  p.Property(L"OnClick", &TForm::OnClick);
  p.Property(L"OnDblClick", &TForm::OnDblClick);
  p.Property(L"OnMouseDown", &TForm::OnMouseDown);
  p.Property(L"OnMouseUp", &TForm::OnMouseUp);
  p.Property(L"OnMouseMove", &TForm::OnMouseMove);
  p.Property(L"OnKeyDown", &TForm::OnKeyDown);
  p.Property(L"OnKeyUp", &TForm::OnKeyUp);
  p.Property(L"OnKeyPress", &TForm::OnKeyPress);
  p.Property(L"OnShortCut", &TForm::OnShortCut);
}

// ---------------------------------------------------------------------------
// TScreen

TScreen::TScreen(TComponent* owner) : TComponent(owner)
{
  // The fonts start as plain TFont objects and take the system's status, menu and icon-title fonts
  // when the queries succeed; a failed query leaves the defaults.
  hintFont_ = std::make_unique<TFont>();
  menuFont_ = std::make_unique<TFont>();
  iconFont_ = std::make_unique<TFont>();
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
    hintFont_->SetLogFont(metrics.lfStatusFont);
    menuFont_->SetLogFont(metrics.lfMenuFont);
  }
  LOGFONTW icon{};
  if (SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof(icon), &icon, 0)) iconFont_->SetLogFont(icon);
  hintFont_->SetColor(clInfoText);
  menuFont_->SetColor(clMenuText);
}

TScreen::~TScreen() = default;

TForm* TScreen::Forms(int index) const
{
  // at() throws for an index out of range; a form that is not a TForm gives null.
  return dynamic_cast<TForm*>(forms_.at(static_cast<size_t>(index)));
}

TForm* TScreen::ActiveForm() const
{
  // Null when the active form is not a TForm, as well as when there is none.
  return dynamic_cast<TForm*>(activeForm_);
}

int TScreen::Width() const
{
  return GetSystemMetrics(SM_CXSCREEN);
}

int TScreen::Height() const
{
  return GetSystemMetrics(SM_CYSCREEN);
}

RECT TScreen::DesktopRect() const
{
  // The virtual screen spans every monitor and may start at negative coordinates.
  int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
  return RECT{x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN), y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

RECT TScreen::WorkAreaRect() const
{
  // Without a work area from the system, the whole primary screen is returned.
  RECT r{0, 0, Width(), Height()};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
  return r;
}

int TScreen::PixelsPerInch() const
{
  return ScreenPixelsPerInch();
}

void TScreen::SetCursor(TCursor value)
{
  if (cursor_ == value) return;
  cursor_ = value;
  // For crDefault the window under the mouse is made to pick its cursor again, through a hit test
  // and WM_SETCURSOR; only windows of this thread are asked, and otherwise the arrow is set.
  if (value == crDefault) {
    // The window under the mouse chooses again.
    POINT p;
    GetCursorPos(&p);
    HWND window = WindowFromPoint(p);
    if (window && GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) {
      LRESULT code = SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
      // WM_SETCURSOR carries the hit-test code in its low word and the mouse message in its high
      // word.
      SendMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(code, WM_MOUSEMOVE));
      return;
    }
  }
  ::SetCursor(Cursors(value));
}

HCURSOR TScreen::Cursors(TCursor cursor) const
{
  const wchar_t* id = nullptr;
  // crNone hides the cursor; any value not listed gets the arrow, crDefault included.
  switch (cursor) {
    case crNone:
      return nullptr;
    case crCross:
      id = IDC_CROSS;
      break;
    case crIBeam:
      id = IDC_IBEAM;
      break;
    case crSizeNESW:
      id = IDC_SIZENESW;
      break;
    case crSizeNS:
      id = IDC_SIZENS;
      break;
    case crSizeNWSE:
      id = IDC_SIZENWSE;
      break;
    case crSizeWE:
      id = IDC_SIZEWE;
      break;
    case crUpArrow:
      id = IDC_UPARROW;
      break;
    case crHourGlass:
      id = IDC_WAIT;
      break;
    case crNo:
      id = IDC_NO;
      break;
    case crAppStart:
      id = IDC_APPSTARTING;
      break;
    case crHelp:
      id = IDC_HELP;
      break;
    case crHandPoint:
      id = IDC_HAND;
      break;
    case crSizeAll:
      id = IDC_SIZEALL;
      break;
    default:
      id = IDC_ARROW;
  }
  return LoadCursorW(nullptr, id);
}

void TScreen::AddForm(TCustomForm* form)
{
  // A form already in the list is not added twice.
  if (std::find(forms_.begin(), forms_.end(), form) == forms_.end()) forms_.push_back(form);
}

void TScreen::RemoveForm(TCustomForm* form)
{
  // Removes every copy and does nothing for an absent form; if it was active, the screen's active
  // form and control are cleared and the handler told.
  forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
  if (activeForm_ == form) {
    activeForm_ = nullptr;
    activeControl_ = nullptr;
    if (OnActiveFormChange) OnActiveFormChange(this);
  }
}

void TScreen::SetFocusedForm(TCustomForm* form, TWinControl* control)
{
  // Changes are found before assigning, so each handler runs only on a real change.
  bool formChanged = activeForm_ != form;
  bool controlChanged = activeControl_ != control;
  activeForm_ = form;
  activeControl_ = control;
  if (form) {
    auto it = std::find(forms_.begin(), forms_.end(), form);
    // Moves the form to the front keeping the others' order: with A, B, C and C focused the list
    // becomes C, A, B.
    if (it != forms_.end()) std::rotate(forms_.begin(), it, it + 1);
  }
  if (formChanged && OnActiveFormChange) OnActiveFormChange(this);
  if (controlChanged && OnActiveControlChange) OnActiveControlChange(this);
}

// ---------------------------------------------------------------------------
// THintWindow

namespace {
// A static object whose construction registers THintWindow as a component class.
RegisterComponentClass<THintWindow> registerHintWindow;
}  // namespace

THintWindow::THintWindow(TComponent* owner) : TCustomControl(owner)
{
  // Starts hidden in the screen's hint font on the info colour; the clear brush lets text draw
  // without filling its own box.
  visible_ = false;
  parentFont_ = false;
  SetColor(clInfoBk);
  if (Screen) Font()->Assign(Screen->HintFont());
  Canvas()->Font()->Assign(Font());
  Canvas()->Brush()->SetStyle(bsClear);
}

void THintWindow::CreateParams(TCreateParams& params)
{
  TCustomControl::CreateParams(params);
  // The styles are replaced, not added to: a bordered popup that stays on top as a tool window,
  // owned by the application window.
  params.Style = WS_POPUP | WS_BORDER;
  params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  if (UseRightToLeftReading()) params.ExStyle |= WS_EX_RTLREADING;
  // CS_SAVEBITS lets the system restore what lay beneath when the hint hides.
  params.WindowClass.style |= CS_SAVEBITS;
  params.WndParent = Application ? Application->Handle() : nullptr;
}

void THintWindow::Dispatch(TMessage& msg)
{
  switch (msg.Msg) {
    case WM_NCHITTEST:
      // Mouse input goes to the window beneath, so the hint never takes a click.
      msg.Result = HTTRANSPARENT;
      return;
    case CM_TEXTCHANGED:
      TCustomControl::Dispatch(msg);
      // Outside activation the window fits its text.
      if (!activating_) {
        std::wstring text = Caption();
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, Font()->Handle());
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        SetBounds(left_, top_, size.cx + 6, size.cy + 6);
      }
      return;
    case CM_FONTCHANGED:
      // The canvas font follows the control's font.
      Canvas()->Font()->Assign(Font());
      TCustomControl::Dispatch(msg);
      return;
    default:
      TCustomControl::Dispatch(msg);
  }
}

RECT THintWindow::CalcHintRect(int maxWidth, const std::wstring& hint, void*)
{
  // DT_CALCRECT wraps within maxWidth and sets the rectangle to the text's extent: two lines at
  // most 150 wide and 16 high give 0,0,150,32, returned as 0,0,156,34.
  RECT r{0, 0, maxWidth, 0};
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, Font()->Handle());
  DrawTextW(dc, hint.c_str(), -1, &r,
            DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX | DrawTextBiDiModeFlagsReadingOnly());
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  r.right += 6;
  r.bottom += 2;
  return r;
}

void THintWindow::ActivateHint(RECT rect, const std::wstring& hint)
{
  // While set, CM_TEXTCHANGED does not resize the window to the text, so the given rectangle
  // stands.
  activating_ = true;
  try {
    SetCaption(hint);
    RECT area =
        Screen ? Screen->DesktopRect() : RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    int w = rect.right - rect.left, h = rect.bottom - rect.top;
    // Moves the hint back inside the desktop: left 1850 with width 120 on a desktop ending at 1920
    // becomes 1800. Then it never starts left of or above the desktop.
    if (rect.top + h > area.bottom) rect.top = area.bottom - h;
    if (rect.left + w > area.right) rect.left = area.right - w;
    rect.left = std::max(rect.left, area.left);
    rect.top = std::max(rect.top, area.top);
    SetBounds(rect.left, rect.top, w, h);
    // Shown topmost without activation, so the focus stays where it was.
    SetWindowPos(Handle(), HWND_TOPMOST, rect.left, rect.top, w, h, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    Invalidate();
  } catch (...) {
    activating_ = false;
    throw;
  }
  activating_ = false;
}

void THintWindow::ActivateHintData(RECT rect, const std::wstring& hint, void*)
{
  // The extra data is ignored.
  ActivateHint(rect, hint);
}

void THintWindow::Paint()
{
  // Text is inset 2 pixels from the top left, in the screen's hint font colour read again at each
  // paint.
  RECT r = ClientRect();
  r.left += 2;
  r.top += 2;
  TCanvas* c = Canvas();
  c->Font()->SetColor(Screen ? Screen->HintFont()->Color() : clInfoText);
  std::wstring text = Caption();
  c->DrawText(r, text, DT_LEFT | DT_NOPREFIX | DT_WORDBREAK | DrawTextBiDiModeFlagsReadingOnly());
}
