// TWinControl: window life, message routing, children, focus, keyboard,
// alignment and painting of the children that are not windows.
#include <windowsx.h>

#include <algorithm>
#include <climits>

#include "platform/ActionBase.h"
#include "platform/ActnList.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/Guard.h"
#include "platform/Menus.h"
#include "platform/ObjectInstance.h"

namespace {

// One slot for every control: CreateWindowInClass sets it just before CreateWindowExW, and
// InitWndProc reads and clears it on the new window's first message, which arrives inside that
// call.
TWinControl* creationControl = nullptr;

// True for a control that is a TWinControl and so can have a window of its own. The others are
// graphic children: PaintHandler and PaintControls paint them, and ControlAtPos and
// IsControlMouseMsg route the mouse to them.
bool IsWindowed(const TControl* c)
{
  return dynamic_cast<const TWinControl*>(c) != nullptr;
}

}  // namespace

// The first window procedure of every window class the framework
// registers: binds the new window to the control being made and hands the
// window (this message included) to the control's own procedure.
LRESULT CALLBACK InitWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
  // With no control being made, the window is not bound and its procedure stays this one, so each
  // of its messages takes the default handling here.
  TWinControl* control = creationControl;
  if (!control) return DefWindowProcW(window, msg, wParam, lParam);
  // Cleared before anything else runs, so that a window made while this one handles its first
  // message is not bound to the same control.
  creationControl = nullptr;
  control->handle_ = window;
  BindWindowToControl(window, control);
  // From now on the window's messages go straight to the object instance made in the constructor,
  // and so to MainWndProc, skipping this procedure.
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(control->objectInstance_));
  // CreateWindowInClass passes no ID, so a child window starts with ID 0. Giving it its own handle
  // as its ID lets WM_MEASUREITEM, which names its sender only by ID, find the child through
  // GetDlgItem.
  if ((GetWindowLongW(window, GWL_STYLE) & WS_CHILD) && GetWindowLongPtrW(window, GWLP_ID) == 0)
    SetWindowLongPtrW(window, GWLP_ID, reinterpret_cast<LONG_PTR>(window));
  // The message that triggered the binding is not lost: the control handles it as it will every
  // later one.
  return CallWindowProcW(control->objectInstance_, window, msg, wParam, lParam);
}

// Non-null only from the moment CreateWindowInClass sets the marker until the new window's first
// message takes it.
TWinControl* TWinControl::CreationControl()
{
  return creationControl;
}

void TWinControl::Publish(TPublisher<TWinControl>& p)
{
  // TabOrder is stored with -1 as its default, the value TabOrder() gives a control outside any
  // parent's tab list.
  p.Property(L"TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder).Default(-1);
  p.Property(L"TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(false);
}

TWinControl::TWinControl(TComponent* owner) : TControl(owner)
{
  // A window procedure bound to this object's MainWndProc. InitWndProc installs it on each window
  // this control makes, and it is freed only in the destructor, after the window is gone.
  objectInstance_ = MakeObjectInstance(TWndMethod(this, &TWinControl::MainWndProc));
  // The brush starts in the control's colour. CM_COLORCHANGED keeps the two in step, and it paints
  // the background in WMEraseBkgnd and in the CN_CTLCOLOR* answers.
  brush_.SetColor(color_);
}

TWinControl::~TWinControl()
{
  if (handle_) {
    // Deleted without Free: the window still goes, its messages reaching
    // only this part of the object.
    SetState(csDestroying, true);
    DestroyWindowHandleSafely();
  }
  // Children are removed before each is freed. RemoveControl clears the child's parent_, so the
  // child's own destructor does not try to leave this list while the list is being emptied.
  while (!controls_.empty()) {
    TControl* c = controls_.back();
    RemoveControl(c);
    c->Free();
  }
  // Leaves the parent's controls_ and, through RemoveControl, its tabList_, so the parent keeps no
  // dangling pointer.
  if (parent_) parent_->RemoveControl(this);
  // Freed last, because the window's messages reach this object through the instance until
  // DestroyWindow returns.
  FreeObjectInstance(objectInstance_);
}

void TWinControl::BeforeDestruction()
{
  // Marked first. With csDestroying set, AlignAll only records that alignment is needed,
  // RemoveControl sends no CM_CONTROLLISTCHANGE and does no Realign, and DestroyWnd does not save
  // the window's text.
  SetState(csDestroying, true);
  if (GetParentForm(this) && parent_) {
    // The form is told to drop this control as its focus holder before its window and children go.
    if (TCustomForm* form = GetParentForm(this)) form->DefocusControl(this, true);
  }
  // One DestroyWindow also takes the child windows of the children, which are removed and freed
  // below.
  if (handle_) DestroyWindowHandleSafely();
  // Children go with their parent, whoever owns them.
  while (!controls_.empty()) {
    TControl* c = controls_.back();
    RemoveControl(c);
    c->Free();
  }
  // The base runs only once the window and all the children are gone.
  TControl::BeforeDestruction();
}

void TWinControl::DestroyWindowHandleSafely()
{
  // Called from destruction paths, so a failure is reported through Application rather than
  // thrown; with no Application it is dropped.
  try {
    DestroyWindowHandle();
  } catch (...) {
    if (Application) Application->HandleException(this);
  }
  // Cleared on both paths, so that nothing later uses a handle that may already be dead.
  handle_ = nullptr;
}

// ---------------------------------------------------------------------------
// Window life

namespace {
// Above zero while a window makes its children's windows.
int childrenBeingMade = 0;

// The control or a parent of it is hidden.
bool InHiddenPart(const TControl* control)
{
  // Starts at the control itself and walks every parent, so one hidden ancestor is enough.
  for (const TControl* c = control; c; c = c->Parent())
    if (!c->Visible()) return true;
  return false;
}
}  // namespace

HWND TWinControl::Handle()
{
  // Reading the handle makes the window on demand, together with any parent windows that are still
  // missing.
  if (!handle_) CreateHandle();
  return handle_;
}

void TWinControl::CreateHandle()
{
  if (handle_) return;
  // The parent's window first: making it makes this one too, so that
  // CreateWnd (and what an override does after it) runs once.
  if (parent_ && !parent_->handle_) {
    // The parent's CreateHandle makes its visible children's windows. A hidden child comes back
    // here still without a window and goes on to make its own.
    parent_->CreateHandle();
    if (handle_) return;
  }
  // Made after its parent's window, not with it: the form hears of it once
  // the window and its children are made, if it was in a hidden part.
  const bool late = parent_ && parent_->handle_ && childrenBeingMade == 0;
  // Taken before CreateWnd, while the control's state is as the caller left it.
  const bool hidden = InHiddenPart(this);
  CreateWnd();
  if (!handle_) return;
  if (parent_) TakeStackingPlace();
  // A hidden child's window is made when it shows or is asked for: a window
  // need not pay at its start for the sheets and panels it keeps hidden.
  ++childrenBeingMade;
  try {
    // Iterates over a copy: making a child's window runs alignment and handlers that may insert or
    // remove controls.
    for (TControl* c : std::vector<TControl*>(controls_))
      if (auto* w = dynamic_cast<TWinControl*>(c); w && !w->handle_ && w->visible_) w->CreateHandle();
  } catch (...) {
    --childrenBeingMade;
    throw;
  }
  --childrenBeingMade;
  if (late && hidden) TellFormOfLateWindow();
}

void TWinControl::TellFormOfLateWindow()
{
  // Only a form that already has a window is told. Calling Handle() on a form without one would
  // make its window just to deliver this message.
  if (TCustomForm* form = GetParentForm(this); form && form->HandleAllocated())
    SendMessageW(form->Handle(), CM_CHILDWINDOWMADE, 0, 0);
}

// A window made after its siblings goes where it would have gone had it
// been made with them: below the one before it in the list of children.
void TWinControl::TakeStackingPlace()
{
  // Example: siblings A (window), B (graphic), this, D (window). Then before is A and later is
  // true, so this window is placed right after A. With no windowed sibling before it, it goes to
  // HWND_TOP.
  const auto& siblings = parent_->controls_;
  auto self = std::find(siblings.begin(), siblings.end(), this);
  // A control missing from its parent's list has no place to take.
  if (self == siblings.end()) return;
  HWND before = nullptr;
  for (auto it = siblings.begin(); it != self; ++it)
    if (auto* w = dynamic_cast<TWinControl*>(*it); w && w->handle_) before = w->handle_;
  bool later = false;
  for (auto it = std::next(self); it != siblings.end() && !later; ++it)
    if (auto* w = dynamic_cast<TWinControl*>(*it); w && w->handle_) later = true;
  // Made last of all, it is already in its place.
  if (!later) return;
  SetWindowPos(handle_, before ? before : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TWinControl::DestroyHandle()
{
  if (!handle_) return;
  // Windowed children first, depth first, over a copy of the list: each DestroyWnd then saves its
  // own text before the system would take the child windows along with this one.
  for (TWinControl* w : std::vector<TWinControl*>(tabList_)) w->DestroyHandle();
  DestroyWnd();
}

void TWinControl::CreateParams(TCreateParams& params)
{
  // Reset to defaults, so that an override calling this base and then adding flags never inherits
  // stale values.
  params = TCreateParams();
  params.Caption = text_;
  // The defaults describe a child window. A control with no parent window and this style is
  // refused by CreateWnd.
  params.Style = WS_CHILD | WS_CLIPSIBLINGS;
  // A container clips its children out of its own painting, and WS_EX_CONTROLPARENT lets dialog
  // navigation step into its children.
  if (controlStyle_ & csAcceptsControls) {
    params.Style |= WS_CLIPCHILDREN;
    params.ExStyle |= WS_EX_CONTROLPARENT;
  }
  if (!enabled_) params.Style |= WS_DISABLED;
  if (tabStop_) params.Style |= WS_TABSTOP;
  if (visible_) params.Style |= WS_VISIBLE;
  if (UseRightToLeftReading()) params.ExStyle |= WS_EX_RTLREADING;
  params.X = left_;
  params.Y = top_;
  params.Width = width_;
  params.Height = height_;
  if (parent_) params.WndParent = parent_->Handle();
  params.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  // The procedure to which unhandled messages go. CreateSubClass may replace it with a system
  // class's procedure; CreateWnd keeps it in defWndProc_, while the class registered always starts
  // at InitWndProc.
  params.WindowClass.lpfnWndProc = DefWindowProcW;
  // The arrow is the system's shared cursor: asked for once, not for every
  // window made.
  static const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  params.WindowClass.hCursor = arrow;
  params.WindowClass.hbrBackground = nullptr;
  params.WindowClass.hInstance = GetModuleHandleW(nullptr);
  // Each control type registers one class under its own class name.
  params.WinClassName = ClassName();
}

void TWinControl::CreateSubClass(TCreateParams& params, const wchar_t* systemClass)
{
  WNDCLASSW sys{};
  // Looked up first among the system classes, then among this module's own.
  if (!GetClassInfoW(nullptr, systemClass, &sys) && !GetClassInfoW(GetModuleHandleW(nullptr), systemClass, &sys))
    RaiseLastOSError();
  // CS_GLOBALCLASS is dropped, so that the copy registered under the framework's class name stays
  // local to this module.
  params.WindowClass.style = sys.style & ~CS_GLOBALCLASS;
  // The system class's procedure becomes the one this control's DefaultHandler passes messages to,
  // so the control behaves as that class.
  params.WindowClass.lpfnWndProc = sys.lpfnWndProc;
  params.WindowClass.cbClsExtra = sys.cbClsExtra;
  params.WindowClass.cbWndExtra = sys.cbWndExtra;
  params.WindowClass.hIcon = sys.hIcon;
  params.WindowClass.hCursor = sys.hCursor;
  params.WindowClass.hbrBackground = sys.hbrBackground;
}

void TWinControl::RegisterWindowClass(const TCreateParams& params, const std::wstring& className)
{
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW existing{};
  if (GetClassInfoW(instance, className.c_str(), &existing)) {
    // Already registered through here, so it is reused. A class of that name with any other
    // procedure is unregistered and registered again; UnregisterClassW fails while windows of the
    // class exist, and the failure is raised.
    if (existing.lpfnWndProc == InitWndProc) return;
    if (!UnregisterClassW(className.c_str(), instance)) RaiseLastOSError();
  }
  const WNDCLASSW& base = params.WindowClass;
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.style = base.style;
  // Every framework class enters at InitWndProc, whatever procedure the parameters name.
  cls.lpfnWndProc = InitWndProc;
  cls.cbClsExtra = base.cbClsExtra;
  cls.cbWndExtra = base.cbWndExtra;
  cls.hInstance = instance;
  cls.hIcon = base.hIcon;
  cls.hCursor = base.hCursor;
  cls.hbrBackground = base.hbrBackground;
  cls.lpszMenuName = base.lpszMenuName;
  cls.lpszClassName = className.c_str();
  cls.hIconSm = params.SmallIcon;
  if (!RegisterClassExW(&cls)) RaiseLastOSError();
}

void TWinControl::CreateWindowInClass(const TCreateParams& params, const std::wstring& className)
{
  // Cleared on every path: a refused window must not leave the marker
  // pointing at this control for the next window made.
  struct ClearMarker {
    ~ClearMarker() { creationControl = nullptr; }
  } clear;
  // Set just before the call, because the window's first message arrives inside CreateWindowExW,
  // and InitWndProc takes the control from the marker there.
  creationControl = this;
  HWND window =
      CreateWindowExW(params.ExStyle, className.c_str(), params.Caption.c_str(), params.Style, params.X, params.Y,
                      params.Width, params.Height, params.WndParent, nullptr, GetModuleHandleW(nullptr), params.Param);
  if (!window) {
    // The error is read before anything else can overwrite it.
    DWORD error = GetLastError();
    handle_ = nullptr;
    RaiseLastOSError(error);
  }
  // InitWndProc has already stored the same handle; this covers a class whose first message did
  // not reach it.
  handle_ = window;
}

void TWinControl::CreateWindowHandle(const TCreateParams& params)
{
  RegisterWindowClass(params, params.WinClassName);
  CreateWindowInClass(params, params.WinClassName);
}

void TWinControl::CreateWnd()
{
  TCreateParams params;
  // CreateParams asks for the parent's Handle(), and making the parent's window can make this one
  // through the parent's child loop.
  CreateParams(params);
  // Making the parent's window may have made this one already.
  if (handle_) return;
  // A child style with no parent window cannot be created; the exception names the control.
  if (!params.WndParent && (params.Style & WS_CHILD))
    throw EInvalidOperation(Format(L"Control '%ls' has no parent window", Name().c_str()));
  // Kept so that DefaultHandler can pass unhandled messages to the class's real procedure instead
  // of InitWndProc.
  defWndProc_ = params.WindowClass.lpfnWndProc ? params.WindowClass.lpfnWndProc : DefWindowProcW;
  // csCreating spans the creation call only, and is cleared on the failing path as well.
  controlState_ |= csCreating;
  try {
    CreateWindowHandle(params);
  } catch (...) {
    controlState_ &= ~csCreating;
    throw;
  }
  controlState_ &= ~csCreating;
  if (!handle_) RaiseLastOSError();
  // The window gets the font object's handle; CM_FONTCHANGED sends it again when the font changes.
  SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font_->Handle()), 0);
  // Reads back the bounds the system actually gave, then lays out the children in the real client
  // area.
  UpdateBounds();
  AlignAll();
}

void TWinControl::DestroyWnd()
{
  // The window's text lives on in the control until the next window.
  if (!HasState(csDestroying)) text_ = Text();
  TControlCanvas::FreeDeviceContexts();
  DestroyWindowHandle();
}

void TWinControl::DestroyWindowHandle()
{
  // While the flag is set, WMWindowPosChanged skips UpdateBounds, so the moves the system makes
  // while tearing the window down do not overwrite the bounds kept for the next window.
  controlState_ |= csDestroyingHandle;
  HWND window = handle_;
  BOOL ok = DestroyWindow(window);
  controlState_ &= ~csDestroyingHandle;
  // Gone without its last message reaching the control: no stale binding.
  if (!IsWindow(window)) UnbindWindowFromControl(window);
  handle_ = nullptr;
  // Raised only when the window survived; handle_ is already cleared either way.
  if (!ok && IsWindow(window)) RaiseLastOSError();
}

void TWinControl::RecreateWnd()
{
  if (!handle_) return;
  // Taken before the window goes: a destroyed window cannot report focus.
  bool wasFocused = Focused();
  // csRecreating spans both the destruction and the re-creation, and is cleared even when either
  // throws.
  controlState_ |= csRecreating;
  try {
    DestroyHandle();
    CreateHandle();
  } catch (...) {
    controlState_ &= ~csRecreating;
    throw;
  }
  controlState_ &= ~csRecreating;
  // Focus goes back to the new window only if the old one had it.
  if (wasFocused && handle_) ::SetFocus(handle_);
}

// ---------------------------------------------------------------------------
// Messages

void TWinControl::MainWndProc(TMessage& msg)
{
  // Each message of the window passes here. An exception never returns into the system's dispatch:
  // it goes to Application, or without one to ReportBackgroundError.
  try {
    WindowProc(msg);
  } catch (...) {
    if (Application)
      Application->HandleException(this);
    else
      ReportBackgroundError(std::current_exception());
  }
  // Runs after each message, including one that threw.
  TControlCanvas::FreeDeviceContexts();
}

void TWinControl::WndProc(TMessage& msg)
{
  switch (msg.Msg) {
    case WM_SETFOCUS:
      // Runs whenever the window gains focus, including focus set by the system or by the user
      // clicking, so the form always knows its focused control.
      if (TCustomForm* form = GetParentForm(this)) form->SetFocusedControl(this);
      break;
    case WM_NCHITTEST:
      // The base answers first. A transparent answer is turned into HTCLIENT over a graphic child,
      // so that the window receives the mouse on that child's behalf.
      TControl::WndProc(msg);
      if (msg.Result == HTTRANSPARENT) {
        POINT p = ScreenToClient(POINT{GET_X_LPARAM(msg.LParam), GET_Y_LPARAM(msg.LParam)});
        if (ControlAtPos(p, false)) msg.Result = HTCLIENT;
      }
      return;
    case WM_MOUSEMOVE:
      // Leave tracking is asked for once per entry. WM_MOUSELEAVE clears the flag so the next move
      // asks again, and a failed request is retried on the next move.
      if (!trackingMouse_ && handle_) {
        TRACKMOUSEEVENT t{sizeof(t), TME_LEAVE, handle_, 0};
        trackingMouse_ = TrackMouseEvent(&t) != FALSE;
      }
      break;
    case WM_MOUSELEAVE:
      trackingMouse_ = false;
      break;
    case WM_CANCELMODE:
      // A graphic child holding the capture through this window is told to cancel its mouse mode.
      if (CaptureIsChild()) GetCaptureControl()->Perform(WM_CANCELMODE);
      break;
    case WM_NCPAINT:
      // A child with nothing outside its client area has no frame to paint:
      // the system's own handling would take a window DC to paint nothing
      // (under Wine a DC costs some fifteen requests to its server, and
      // every child hears this as its form shows).
      if (parent_ && !HasNonClientArea()) {
        msg.Result = 0;
        return;
      }
      break;
  }
  // Wheel messages are left out because their lParam holds screen coordinates, while the others
  // give client coordinates that can be mapped into a child.
  if (msg.Msg >= WM_MOUSEFIRST && msg.Msg <= WM_MOUSELAST && msg.Msg != WM_MOUSEWHEEL && msg.Msg != WM_MOUSEHWHEEL) {
    if (IsControlMouseMsg(msg)) {
      // A result of 0 from the child still gives the window its default handling of the message.
      if (msg.Result == 0 && handle_) DefWindowProcW(handle_, msg.Msg, msg.WParam, msg.LParam);
      return;
    }
  }
  TControl::WndProc(msg);
}

bool TWinControl::HasNonClientArea() const
{
  RECT window{}, client{};
  // Without a window, or when the rectangles cannot be read, the control counts as having a frame,
  // so WM_NCPAINT goes its usual way.
  if (!handle_ || !GetWindowRect(handle_, &window) || !GetClientRect(handle_, &client)) return true;
  // The client rectangle starts at 0,0, so right and bottom are its size. Example: window 100x30
  // and client 96x26 means a frame exists.
  return window.right - window.left != client.right || window.bottom - window.top != client.bottom;
}

bool TWinControl::CaptureIsChild()
{
  TControl* c = GetCaptureControl();
  // True only when this window holds the capture for a direct graphic child other than itself.
  return handle_ && GetCapture() == handle_ && c && c != this && c->Parent() == this;
}

bool TWinControl::IsControlMouseMsg(TMessage& msg)
{
  TControl* control = nullptr;
  // A child capturing through this window gets every mouse message, even outside its bounds;
  // otherwise the topmost enabled graphic child under the point gets it.
  if (handle_ && GetCapture() == handle_) {
    TControl* c = GetCaptureControl();
    if (c && c != this && c->Parent() == this) control = c;
  } else {
    control = ControlAtPos(POINT{GET_X_LPARAM(msg.LParam), GET_Y_LPARAM(msg.LParam)}, false);
  }
  if (!control) return false;
  int x = GET_X_LPARAM(msg.LParam) - control->Left();
  int y = GET_Y_LPARAM(msg.LParam) - control->Top();
  // Example: a click at 50,20 on a child whose left and top are 40,10 reaches it as 10,10. The
  // WORD casts keep negative offsets as 16-bit values, which GET_X_LPARAM and GET_Y_LPARAM turn
  // back into negatives.
  msg.Result = control->Perform(msg.Msg, msg.WParam, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
  return true;
}

void TWinControl::Dispatch(TMessage& msg)
{
  switch (msg.Msg) {
    case WM_PAINT:
      WMPaint(msg);
      return;
    case WM_ERASEBKGND:
      WMEraseBkgnd(msg);
      return;
    case WM_SIZE:
      WMSize(msg);
      return;
    case WM_WINDOWPOSCHANGED:
      WMWindowPosChanged(msg);
      return;
    case WM_SETCURSOR:
      WMSetCursor(msg);
      return;
    case WM_NCDESTROY:
      WMNCDestroy(msg);
      return;
    case WM_CONTEXTMENU:
      // A child without a window of its own under the mouse asks first.
      if (msg.Result == 0 && !(GET_X_LPARAM(msg.LParam) == -1 && GET_Y_LPARAM(msg.LParam) == -1)) {
        POINT p = ScreenToClient(POINT{GET_X_LPARAM(msg.LParam), GET_Y_LPARAM(msg.LParam)});
        // The child receives the screen position unchanged; a nonzero answer means it handled the
        // menu.
        if (TControl* child = ControlAtPos(p, false)) msg.Result = child->Perform(WM_CONTEXTMENU, 0, msg.LParam);
        if (msg.Result != 0) return;
      }
      TControl::Dispatch(msg);
      return;
    case WM_COMMAND:
      // A command sent by a child window comes back to that child's control as CN_BASE plus the
      // message. When no other control owns the handle in lParam, the base dispatch handles it.
      if (!DoControlMsg(reinterpret_cast<HWND>(msg.LParam), msg)) TControl::Dispatch(msg);
      return;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(msg.LParam);
      if (!header || !DoControlMsg(header->hwndFrom, msg)) TControl::Dispatch(msg);
      return;
    }
    case WM_DRAWITEM: {
      auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(msg.LParam);
      // Owner-drawn menu items belong to no child control, so they go to the base.
      if (!item || item->CtlType == ODT_MENU || !DoControlMsg(item->hwndItem, msg)) TControl::Dispatch(msg);
      return;
    }
    case WM_MEASUREITEM: {
      auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(msg.LParam);
      HWND child =
          item && item->CtlType != ODT_MENU && handle_ ? GetDlgItem(handle_, static_cast<int>(item->CtlID)) : nullptr;
      if (!child || !DoControlMsg(child, msg)) TControl::Dispatch(msg);
      return;
    }
    case WM_DELETEITEM: {
      auto* item = reinterpret_cast<DELETEITEMSTRUCT*>(msg.LParam);
      if (!item || !DoControlMsg(item->hwndItem, msg)) TControl::Dispatch(msg);
      return;
    }
    case WM_COMPAREITEM: {
      auto* item = reinterpret_cast<COMPAREITEMSTRUCT*>(msg.LParam);
      if (!item || !DoControlMsg(item->hwndItem, msg)) TControl::Dispatch(msg);
      return;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CHARTOITEM:
    case WM_VKEYTOITEM:
      // Scroll messages with lParam 0 come from the window's own scroll bars, not from a child
      // control.
      if (!msg.LParam || !DoControlMsg(reinterpret_cast<HWND>(msg.LParam), msg)) TControl::Dispatch(msg);
      return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // DoKeyDown returns true when the key was consumed, and then the base never sees it.
      if (!DoKeyDown(msg)) TControl::Dispatch(msg);
      return;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (!DoKeyUp(msg)) TControl::Dispatch(msg);
      return;
    case WM_CHAR:
      if (!DoKeyPress(msg)) TControl::Dispatch(msg);
      return;
    case CN_KEYDOWN:
    case CN_SYSKEYDOWN:
      CNKeyDown(msg);
      return;
    case CN_CHAR:
      CNChar(msg);
      return;
    case CN_SYSCHAR:
      // Alt+Space opens the system menu, so it is not offered to the form as a dialog character.
      if (msg.WParam != VK_SPACE)
        if (TCustomForm* form = GetParentForm(this)) msg.Result = form->Perform(CM_DIALOGCHAR, msg.WParam, msg.LParam);
      return;
    case CM_DIALOGKEY:
    case CM_DIALOGCHAR:
    case CM_FOCUSCHANGED:
      // Goes to the children in turn until one answers nonzero.
      Broadcast(msg);
      return;
    case CM_ENTER:
      DoEnter();
      return;
    case CM_EXIT:
      DoExit();
      return;
    case CM_VISIBLECHANGED:
      // A control being hidden first gives up focus, so the form does not keep it as the focused
      // control.
      if (!visible_ && parent_)
        if (TCustomForm* form = GetParentForm(this)) form->DefocusControl(this, false);
      // Shows or hides the window, or makes it on first showing.
      ApplyShowing();
      return;
    case CM_ENABLEDCHANGED:
      if (!enabled_ && parent_)
        if (TCustomForm* form = GetParentForm(this)) form->DefocusControl(this, false);
      if (handle_) EnableWindow(handle_, enabled_);
      TControl::Dispatch(msg);
      return;
    case CM_FONTCHANGED:
      TControl::Dispatch(msg);
      // The window gets the new font before the children hear that their parent's font changed.
      if (handle_) SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font_->Handle()), 0);
      NotifyControls(CM_PARENTFONTCHANGED);
      return;
    case CM_COLORCHANGED:
      brush_.SetColor(color_);
      TControl::Dispatch(msg);
      NotifyControls(CM_PARENTCOLORCHANGED);
      return;
    case CM_SHOWHINTCHANGED:
      NotifyControls(CM_PARENTSHOWHINTCHANGED);
      return;
    default:
      TControl::Dispatch(msg);
  }
}

void TWinControl::DefaultHandler(TMessage& msg)
{
  // Without a window there is no class procedure to call, so the base handles the message.
  if (!handle_) {
    TControl::DefaultHandler(msg);
    return;
  }
  if (msg.Msg >= WM_CTLCOLORMSGBOX && msg.Msg <= WM_CTLCOLORSTATIC) {
    // A child window asking its parent for colours is answered by the child's own control through
    // the reflected CN_CTLCOLOR* message, so each control picks its own colours.
    if (TWinControl* child = FindControl(reinterpret_cast<HWND>(msg.LParam))) {
      msg.Result = child->Perform(CN_BASE + msg.Msg, msg.WParam, msg.LParam);
      return;
    }
  } else if (msg.Msg >= CN_CTLCOLORMSGBOX && msg.Msg <= CN_CTLCOLORSTATIC) {
    // On the child's side: its text and background take the font and brush colours, and the brush
    // handle returned is what the system paints the background with.
    auto dc = reinterpret_cast<HDC>(msg.WParam);
    ::SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(font_->Color())));
    ::SetBkColor(dc, static_cast<COLORREF>(ColorToRGB(brush_.Color())));
    msg.Result = reinterpret_cast<LRESULT>(brush_.Handle());
    return;
  }
  // Everything else goes to the class's own procedure saved in CreateWnd.
  msg.Result = CallWindowProcW(defWndProc_, handle_, msg.Msg, msg.WParam, msg.LParam);
}

bool TWinControl::DoControlMsg(HWND control, TMessage& msg)
{
  TWinControl* c = FindControl(control);
  // A window's own handle is not reflected back to itself, so the caller falls back to the base
  // dispatch.
  if (!c || c == this) return false;
  msg.Result = c->Perform(CN_BASE + msg.Msg, msg.WParam, msg.LParam);
  return true;
}

void TWinControl::WMNCDestroy(TMessage& msg)
{
  // The handle is kept for the default handler, which needs it, and is unbound and cleared only
  // after that.
  HWND window = handle_;
  DefaultHandler(msg);
  UnbindWindowFromControl(window);
  handle_ = nullptr;
  trackingMouse_ = false;
}

void TWinControl::WMSize(TMessage& msg)
{
  // The bounds are read from the window first, so that the children are aligned in the new client
  // area and the Resize event sees the new size.
  UpdateBounds();
  DefaultHandler(msg);
  AlignAll();
  if (!HasState(csLoading)) Resize();
}

void TWinControl::WMWindowPosChanged(TMessage& msg)
{
  if (!(controlState_ & csDestroyingHandle)) UpdateBounds();
  DefaultHandler(msg);
}

void TWinControl::UpdateBounds()
{
  if (!handle_) return;
  RECT r;
  // A minimized window's rectangle is its icon, so the restored rectangle is read from its
  // placement.
  if (IsIconic(handle_)) {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof(wp);
    GetWindowPlacement(handle_, &wp);
    r = wp.rcNormalPosition;
  } else {
    GetWindowRect(handle_, &r);
    if (GetWindowLongW(handle_, GWL_STYLE) & WS_CHILD) {
      // A child's screen rectangle is turned into its parent's client coordinates; the two corners
      // are mapped as two points.
      if (HWND p = GetParent(handle_)) MapWindowPoints(HWND_DESKTOP, p, reinterpret_cast<POINT*>(&r), 2);
    }
  }
  int w = r.right - r.left, h = r.bottom - r.top;
  // Anchor rules are recomputed only when something actually moved.
  if (r.left != left_ || r.top != top_ || w != width_ || h != height_) {
    left_ = r.left;
    top_ = r.top;
    width_ = w;
    height_ = h;
    UpdateAnchorRules();
  }
}

void TWinControl::WMSetCursor(TMessage& msg)
{
  // The short cast keeps negative hit-test codes negative. Only this window's own client area is
  // handled here; other windows and non-client parts take the default handling.
  if (reinterpret_cast<HWND>(msg.WParam) == handle_ && static_cast<short>(LOWORD(msg.LParam)) == HTCLIENT) {
    // A screen-wide cursor wins. Otherwise the graphic child under the pointer chooses, then the
    // control's own cursor.
    TCursor cursor = Screen ? Screen->Cursor() : crDefault;
    if (cursor == crDefault) {
      POINT p;
      GetCursorPos(&p);
      TControl* c = ControlAtPos(ScreenToClient(p), false);
      if (c) cursor = c->Cursor();
      if (cursor == crDefault) cursor = cursor_;
    }
    // A cursor left at crDefault falls through to the default handler, which shows the class
    // cursor.
    if (cursor != crDefault && Screen) {
      ::SetCursor(Screen->Cursors(cursor));
      msg.Result = 1;
      return;
    }
  }
  DefaultHandler(msg);
}

// ---------------------------------------------------------------------------
// Painting

void TWinControl::WMEraseBkgnd(TMessage& msg)
{
  RECT r = ClientRect();
  // The whole client area is filled with the control's brush, and a result of 1 tells the system
  // the background is erased.
  FillRect(reinterpret_cast<HDC>(msg.WParam), &r, brush_.Handle());
  msg.Result = 1;
}

void TWinControl::WMPaint(TMessage& msg)
{
  // The class's own painting is used unless the control paints itself or has graphic children that
  // must be drawn over the window.
  bool graphicChildren = std::any_of(controls_.begin(), controls_.end(), [](TControl* c) { return !IsWindowed(c); });
  if (!(controlState_ & csCustomPaint) && !graphicChildren)
    DefaultHandler(msg);
  else
    PaintHandler(msg);
}

void TWinControl::PaintHandler(TMessage& msg)
{
  PAINTSTRUCT ps{};
  auto dc = reinterpret_cast<HDC>(msg.WParam);
  // A DC in wParam, as from PaintWindow, is painted into directly. Only a DC taken through
  // BeginPaint is released with EndPaint.
  bool own = !dc;
  if (own) dc = BeginPaint(handle_, &ps);
  try {
    int save = SaveDC(dc);
    // Starts as SIMPLEREGION, so a window with no opaque graphic children always paints itself.
    int clip = SIMPLEREGION;
    for (TControl* c : controls_) {
      // A visible opaque graphic child covers every pixel of its bounds, so the window need not
      // paint under it.
      if (IsWindowed(c) || !c->Visible() || !(c->ControlStyle() & csOpaque)) continue;
      clip = ExcludeClipRect(dc, c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height());
      // NULLREGION means the opaque children cover the whole area: the loop stops and the window's
      // own painting is skipped.
      if (clip == NULLREGION) break;
    }
    if (clip != NULLREGION) PaintWindow(dc);
    // The exclusions are undone before the children paint, so that each child paints its own area.
    RestoreDC(dc, save);
    PaintControls(dc, nullptr);
  } catch (...) {
    // The paint is ended on the failing path too, or the update region would stay pending.
    if (own) EndPaint(handle_, &ps);
    throw;
  }
  if (own) EndPaint(handle_, &ps);
}

void TWinControl::PaintWindow(HDC dc)
{
  TMessage m{WM_PAINT, reinterpret_cast<WPARAM>(dc), 0, 0};
  // The window's own content, drawn by its class procedure into the given DC.
  DefaultHandler(m);
}

void TWinControl::PaintControls(HDC dc, TControl* first)
{
  size_t start = 0;
  if (first) {
    auto it = std::find(controls_.begin(), controls_.end(), first);
    // Painting starts at first when it is a child; when it is not, every child is painted.
    if (it != controls_.end()) start = static_cast<size_t>(it - controls_.begin());
  }
  for (size_t i = start; i < controls_.size(); ++i) {
    TControl* c = controls_[i];
    // Later children are painted after earlier ones, so they appear on top, matching the reverse
    // order ControlAtPos tests them in.
    if (IsWindowed(c) || !c->Visible()) continue;
    RECT r = c->BoundsRect();
    // A child outside the DC's clip area is skipped without being asked to paint.
    if (!RectVisible(dc, &r)) continue;
    int save = SaveDC(dc);
    POINT old;
    // The child paints in its own coordinates. Example: a 30x20 child at 40,10 draws into 0..30
    // and 0..20, which land on 40..70 and 10..30, clipped to that box.
    OffsetViewportOrgEx(dc, c->Left(), c->Top(), &old);
    IntersectClipRect(dc, 0, 0, c->Width(), c->Height());
    c->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
    RestoreDC(dc, save);
  }
}

void TWinControl::Invalidate()
{
  // The background is erased only for a control that is not opaque.
  if (handle_) InvalidateRect(handle_, nullptr, !(controlStyle_ & csOpaque));
}

void TWinControl::Update()
{
  if (handle_) UpdateWindow(handle_);
}

// ---------------------------------------------------------------------------
// Children

void TWinControl::InsertControl(TControl* control)
{
  // A new child goes to the end of controls_, so it paints last and is hit first.
  control->parent_ = this;
  controls_.push_back(control);
  auto* w = dynamic_cast<TWinControl*>(control);
  // A windowed child goes to the end of the tab order.
  if (w) tabList_.push_back(w);
  control->Perform(CM_PARENTCOLORCHANGED);
  control->Perform(CM_PARENTFONTCHANGED);
  control->Perform(CM_PARENTSHOWHINTCHANGED);
  control->UpdateAnchorRules();
  // lParam 1 marks an insertion; RemoveControl sends 0.
  Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(control), 1);
  // The child's window is made at once when this control already has one. A child still loading
  // gets its window in Loaded.
  if (w && handle_ && !w->HasState(csLoading)) w->CreateHandle();
  // A graphic child has no window that would paint itself, so its area is repainted.
  if (!w) control->Invalidate();
  Realign();
}

void TWinControl::RemoveControl(TControl* control)
{
  auto it = std::find(controls_.begin(), controls_.end(), control);
  // A control that is not a child is left alone.
  if (it == controls_.end()) return;
  auto wit = std::find_if(tabList_.begin(), tabList_.end(),
                          [control](TWinControl* w) { return static_cast<TControl*>(w) == control; });
  if (wit != tabList_.end()) {
    TWinControl* w = *wit;
    // Focus moves off the child, unless this control is itself being destroyed.
    if (!HasState(csDestroying))
      if (TCustomForm* form = GetParentForm(this)) form->DefocusControl(w, true);
    // The child's window lives inside this one, so it is destroyed here, unless the child is being
    // destroyed and takes care of its own window.
    if (w->handle_ && !w->HasState(csDestroying)) w->DestroyHandle();
    tabList_.erase(wit);
  } else if (handle_) {
    // A graphic child's area is repainted so that it disappears.
    control->InvalidateControl(control->Visible(), false);
  }
  // Searched again: the focus change and DestroyHandle can change the list, so the iterator found
  // at the top may no longer be valid.
  controls_.erase(std::find(controls_.begin(), controls_.end(), control));
  control->parent_ = nullptr;
  // A parent being destroyed skips the notice and the realignment.
  if (!HasState(csDestroying)) {
    Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(control), 0);
    Realign();
  }
}

bool TWinControl::ContainsControl(TControl* control) const
{
  while (control && control != this) control = control->Parent();
  // True for the control itself too; false for null or for a control outside this one.
  return control != nullptr;
}

TControl* TWinControl::ControlAtPos(POINT p, bool allowDisabled, bool allowWinControls)
{
  // Searched from the end, so the topmost painted child wins when children overlap.
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    TControl* c = *it;
    if (!allowWinControls && IsWindowed(c)) continue;
    if (!c->Visible() || (!allowDisabled && !c->Enabled())) continue;
    RECT r = c->BoundsRect();
    if (!PtInRect(&r, p)) continue;
    // p is in this control's client coordinates; the child is asked in its own coordinates, and a
    // zero answer lets the point pass through to children below.
    if (c->Perform(CM_HITTEST, 0, MAKELPARAM(static_cast<WORD>(p.x - c->Left()), static_cast<WORD>(p.y - c->Top()))) !=
        0)
      return c;
  }
  return nullptr;
}

void TWinControl::Broadcast(TMessage& msg)
{
  // Iterates over a copy, skipping any child removed while the message was going round; the first
  // nonzero Result ends the broadcast.
  for (TControl* c : std::vector<TControl*>(controls_)) {
    if (std::find(controls_.begin(), controls_.end(), c) == controls_.end()) continue;
    c->WindowProc(msg);
    if (msg.Result != 0) return;
  }
}

void TWinControl::NotifyControls(UINT msg)
{
  // lParam carries this control, the parent whose property changed.
  TMessage m{msg, 0, reinterpret_cast<LPARAM>(this), 0};
  Broadcast(m);
}

void TWinControl::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root)
{
  // Only when this control is the root are its owned components listed too; children are listed
  // only when root owns them.
  if (root == this) TComponent::GetChildren(proc, root);
  for (TControl* c : std::vector<TControl*>(controls_))
    if (c->Owner() == root) proc(c);
}

// ---------------------------------------------------------------------------
// Focus and tab order

bool TWinControl::CanFocus()
{
  TCustomForm* form = GetParentForm(this);
  if (!form) return false;
  // Every control from this one up to the form must be visible and enabled, and so must the form;
  // a control outside any form can never take focus.
  for (TWinControl* c = this; c && c != static_cast<TWinControl*>(form); c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return form->Visible() && form->Enabled();
}

bool TWinControl::Focused()
{
  return handle_ && GetFocus() == handle_;
}

void TWinControl::SetFocus()
{
  // Through the form, which keeps track of focus; without a form the window takes focus directly,
  // and Handle() may make it first.
  if (TCustomForm* form = GetParentForm(this))
    form->FocusControl(this);
  else
    ::SetFocus(Handle());
}

void TWinControl::SetTabStop(bool value)
{
  if (tabStop_ == value) return;
  tabStop_ = value;
  if (handle_) {
    LONG style = GetWindowLongW(handle_, GWL_STYLE);
    // A live window has its style changed in place; a later window gets it from CreateParams.
    SetWindowLongW(handle_, GWL_STYLE, value ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP));
  }
  Perform(CM_TABSTOPCHANGED);
}

int TWinControl::TabOrder() const
{
  if (!parent_) return -1;
  auto& list = parent_->tabList_;
  auto it = std::find(list.begin(), list.end(), this);
  // The position in the parent's tab list, or -1 when there is no parent or the control is not in
  // that list.
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TWinControl::SetTabOrder(int value)
{
  if (HasState(csLoading)) {
    // While loading, the order is only stored; Loaded applies it through FixupTabList once every
    // sibling exists.
    loadingTabOrder_ = value;
    return;
  }
  if (!parent_) return;
  auto& list = parent_->tabList_;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  list.erase(it);
  // Negative goes to the end, and a value past the end is clamped. Example: with 4 other controls,
  // 10 gives position 4.
  size_t pos = value < 0 ? list.size() : std::min(static_cast<size_t>(value), list.size());
  list.insert(list.begin() + static_cast<long>(pos), this);
}

void TWinControl::FixupTabList()
{
  std::stable_sort(tabList_.begin(), tabList_.end(), [](TWinControl* a, TWinControl* b) {
    // An unset order counts as INT_MAX, so such controls follow the ones with orders and keep
    // their insertion order. Example: A(-1), B(1), C(0) sort to C, B, A.
    int ka = a->loadingTabOrder_ < 0 ? INT_MAX : a->loadingTabOrder_;
    int kb = b->loadingTabOrder_ < 0 ? INT_MAX : b->loadingTabOrder_;
    return ka < kb;
  });
  // Reset so that the stored orders are not applied again on a later fixup.
  for (TWinControl* w : tabList_) w->loadingTabOrder_ = -1;
}

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list)
{
  // Depth first: each control is followed by all of its descendants in tab order.
  for (TWinControl* w : tabList_) {
    list.push_back(w);
    w->GetTabOrderList(list);
  }
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool goForward, bool checkTabStop, bool checkParent)
{
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  if (list.empty()) return nullptr;
  auto found = std::find(list.begin(), list.end(), current);
  // When current is absent, the first step lands on the first control going forward (start at the
  // last, wrap to 0) or on the last going back.
  size_t start = found != list.end() ? static_cast<size_t>(found - list.begin()) : (goForward ? list.size() - 1 : 0);
  size_t i = start;
  do {
    if (goForward) {
      i = (i + 1) % list.size();
    } else {
      i = (i == 0 ? list.size() : i) - 1;
    }
    TWinControl* c = list[i];
    if (c->CanFocus() && (!checkTabStop || c->TabStop()) && (!checkParent || c->Parent() == this)) return c;
  } while (i != start);
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool goForward, bool checkTabStop)
{
  // When tab stops are not checked, only direct children qualify.
  if (TWinControl* next = FindNextControl(current, goForward, checkTabStop, !checkTabStop)) next->SetFocus();
}

void TWinControl::DoEnter()
{
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit()
{
  if (OnExit) OnExit(this);
}

// ---------------------------------------------------------------------------
// Keyboard

bool TWinControl::DoKeyDown(TMessage& msg)
{
  TCustomForm* form = GetParentForm(this);
  // With key preview on, the form sees the key first, and a key it consumes ends here; the form
  // never previews its own keys.
  if (form && static_cast<TWinControl*>(form) != this && form->KeyPreview() &&
      static_cast<TWinControl*>(form)->DoKeyDown(msg))
    return true;
  if (!(controlStyle_ & csNoStdEvents)) {
    auto key = static_cast<WORD>(msg.WParam);
    // The handler may change the key; the new value is written back for the base handler, and 0
    // means consumed.
    KeyDown(key, KeyDataToShiftState(msg.LParam));
    msg.WParam = key;
    if (key == 0) return true;
  }
  return false;
}

bool TWinControl::DoKeyUp(TMessage& msg)
{
  TCustomForm* form = GetParentForm(this);
  if (form && static_cast<TWinControl*>(form) != this && form->KeyPreview() &&
      static_cast<TWinControl*>(form)->DoKeyUp(msg))
    return true;
  if (!(controlStyle_ & csNoStdEvents)) {
    auto key = static_cast<WORD>(msg.WParam);
    KeyUp(key, KeyDataToShiftState(msg.LParam));
    msg.WParam = key;
    if (key == 0) return true;
  }
  return false;
}

bool TWinControl::DoKeyPress(TMessage& msg)
{
  TCustomForm* form = GetParentForm(this);
  if (form && static_cast<TWinControl*>(form) != this && form->KeyPreview() &&
      static_cast<TWinControl*>(form)->DoKeyPress(msg))
    return true;
  if (!(controlStyle_ & csNoStdEvents)) {
    auto ch = static_cast<wchar_t>(msg.WParam);
    KeyPress(ch);
    msg.WParam = ch;
    if (ch == 0) return true;
  }
  return false;
}

void TWinControl::KeyDown(WORD& key, TShiftState shift)
{
  if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TWinControl::KeyUp(WORD& key, TShiftState shift)
{
  if (OnKeyUp) OnKeyUp(this, key, shift);
}

void TWinControl::KeyPress(wchar_t& key)
{
  if (OnKeyPress) OnKeyPress(this, key);
}

void TWinControl::CNKeyDown(TMessage& msg)
{
  // Assumed handled. The key goes in turn to the pop-up menus, the form's shortcuts and
  // CM_CHILDKEY, and the first taker ends the search.
  msg.Result = 1;
  // The pop-up menus of the control and its parents, then the form's.
  for (TControl* c = this; c; c = c->Parent())
    if (c->PopupMenu() && c->PopupMenu()->IsShortCut(msg)) return;
  TCustomForm* form = GetParentForm(this);
  if (form && form->Perform(CM_ISSHORTCUT, msg.WParam, msg.LParam) != 0) return;
  if (Perform(CM_CHILDKEY, msg.WParam, reinterpret_cast<LPARAM>(this)) != 0) return;
  UINT mask = 0;
  // The dialog code bit the control would need in order to keep this key for itself.
  switch (msg.WParam) {
    case VK_TAB:
      mask = DLGC_WANTTAB;
      break;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
      mask = DLGC_WANTARROWS;
      break;
    case VK_RETURN:
    case VK_EXECUTE:
    case VK_ESCAPE:
    case VK_CANCEL:
      mask = DLGC_WANTALLKEYS;
      break;
  }
  // Example: Tab in a control whose dialog code lacks DLGC_WANTTAB goes to the form as a dialog
  // key, which may move focus.
  if (mask && form && Perform(CM_WANTSPECIALKEY, msg.WParam, msg.LParam) == 0 && (Perform(WM_GETDLGCODE) & mask) == 0 &&
      form->Perform(CM_DIALOGKEY, msg.WParam, msg.LParam) != 0)
    return;
  // Nobody took it: the key goes on to the window as usual.
  msg.Result = 0;
}

void TWinControl::CNChar(TMessage& msg)
{
  msg.Result = 1;
  TCustomForm* form = GetParentForm(this);
  // A character the control does not take through DLGC_WANTCHARS is offered to the form, for
  // instance for accelerator characters.
  if (form && (Perform(WM_GETDLGCODE) & DLGC_WANTCHARS) == 0 &&
      form->Perform(CM_DIALOGCHAR, msg.WParam, msg.LParam) != 0)
    return;
  msg.Result = 0;
}

// ---------------------------------------------------------------------------
// Position, showing and alignment

void TWinControl::SetBounds(int left, int top, int width, int height)
{
  // Nothing happens when nothing changed.
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  if (handle_ && !IsIconic(handle_)) {
    // A live window is moved; the new bounds come back through WM_WINDOWPOSCHANGED and WM_SIZE,
    // which call UpdateBounds.
    SetWindowPos(handle_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    // Without a window, or when it is minimized, the fields are set directly; a minimized window
    // gets the bounds as its restored position.
    bool sized = width != width_ || height != height_;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    if (handle_) {
      WINDOWPLACEMENT wp{};
      wp.length = sizeof(wp);
      GetWindowPlacement(handle_, &wp);
      wp.rcNormalPosition = RECT{left, top, left + width, top + height};
      SetWindowPlacement(handle_, &wp);
    }
    // Children are realigned and Resize runs only when the size changed, and not while loading.
    if (sized && !HasState(csLoading)) {
      AlignAll();
      Resize();
    }
  }
  UpdateAnchorRules();
  RequestAlign();
}

RECT TWinControl::ClientRect()
{
  // With a window the system's client rectangle is used; without one the base computes it.
  if (handle_) {
    RECT r;
    GetClientRect(handle_, &r);
    return r;
  }
  return TControl::ClientRect();
}

POINT TWinControl::ClientOrigin()
{
  if (handle_) {
    POINT p{0, 0};
    ::ClientToScreen(handle_, &p);
    return p;
  }
  // A control with no parent and no window reports its own position.
  if (!parent_) return POINT{left_, top_};
  return TControl::ClientOrigin();
}

bool TWinControl::Showing() const
{
  // A control with no parent reports false here.
  return visible_ && parent_ && parent_->Showing();
}

void TWinControl::ApplyShowing()
{
  if (!handle_) {
    // Shown for the first time: its window is made now, and the form hears
    // that a window joined it, once (under a hidden parent the making told
    // it already).
    if (!visible_ || !parent_ || !parent_->handle_) return;
    CreateHandle();
    if (handle_ && !InHiddenPart(this)) TellFormOfLateWindow();
    return;
  }
  // An existing window is only shown or hidden: it does not move, resize, change stacking order or
  // activate.
  SetWindowPos(handle_, nullptr, 0, 0, 0, 0,
               SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | (visible_ ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

void TWinControl::EnableAlign()
{
  // Never goes below zero. When it reaches zero, any alignment put off while it was raised runs
  // now.
  if (alignLevel_ > 0) --alignLevel_;
  if (alignLevel_ == 0 && (controlState_ & csAlignmentNeeded)) Realign();
}

void TWinControl::Realign()
{
  AlignAll();
}

void TWinControl::AlignAll()
{
  // Put off while alignment is disabled or while loading or destroying; the flag records that it
  // is still owed.
  if (alignLevel_ > 0 || HasState(csLoading | csDestroying)) {
    controlState_ |= csAlignmentNeeded;
    return;
  }
  controlState_ &= ~csAlignmentNeeded;
  RECT r = ClientRect();
  // Raised while the children are placed, so an alignment set off by their moves is recorded
  // instead of running inside this one.
  ++alignLevel_;
  try {
    AlignControls(nullptr, r);
  } catch (...) {
    --alignLevel_;
    throw;
  }
  --alignLevel_;
}

void TWinControl::AlignControls(TControl*, RECT& rect)
{
  // The size of the area being laid out, that is the client area passed in by AlignAll.
  POINT parentSize{rect.right - rect.left, rect.bottom - rect.top};
  std::vector<TControl*> list(controls_);
  // Anchored controls keep their distances to the anchored edges.
  for (TControl* c : list) {
    // Only unaligned controls whose anchors differ from the plain left and top are adjusted here.
    if (c->align_ != alNone || c->anchors_ == TAnchors{akLeft, akTop}) continue;
    // Skipped until a parent size has been recorded, since the centring case divides by it.
    if (c->originalParentSize_.x == 0 || c->originalParentSize_.y == 0) continue;
    int left = c->left_, top = c->top_, width = c->width_, height = c->height_;
    if (c->anchors_.Contains(akRight)) {
      // Example: originalParentSize_.x 200, anchorRules_.x 160, parent now 300 wide. Anchored both
      // sides, width becomes 300 - (200 - 160) = 260; anchored right only, left becomes 160 + 100
      // = 260.
      if (c->anchors_.Contains(akLeft))
        width = parentSize.x - (c->originalParentSize_.x - c->anchorRules_.x);
      else
        left = c->anchorRules_.x + (parentSize.x - c->originalParentSize_.x);
    } else if (!c->anchors_.Contains(akLeft)) {
      // Anchored neither side: the control is centred on the scaled position. Example: rule 100
      // with 200 growing to 300 gives left = 150 - width/2.
      left = MulDiv(c->anchorRules_.x, parentSize.x, c->originalParentSize_.x) - width / 2;
    }
    if (c->anchors_.Contains(akBottom)) {
      if (c->anchors_.Contains(akTop))
        height = parentSize.y - (c->originalParentSize_.y - c->anchorRules_.y);
      else
        top = c->anchorRules_.y + (parentSize.y - c->originalParentSize_.y);
    } else if (!c->anchors_.Contains(akTop)) {
      top = MulDiv(c->anchorRules_.y, parentSize.y, c->originalParentSize_.y) - height / 2;
    }
    c->UpdateBoundsFromAlign(left, top, width, height);
  }
  // Aligned controls take the edges in turn, in the order they stand.
  auto place = [&](TAlign align) {
    std::vector<TControl*> some;
    for (TControl* c : list)
      if (c->align_ == align && c->visible_) some.push_back(c);
    // Sorted so that controls keep their visual order: tops by top edge, bottoms with the lowest
    // bottom edge first, and likewise for left and right. Ties keep list order.
    std::stable_sort(some.begin(), some.end(), [align](TControl* a, TControl* b) {
      switch (align) {
        case alTop:
          return a->top_ < b->top_;
        case alBottom:
          return a->top_ + a->height_ > b->top_ + b->height_;
        case alLeft:
          return a->left_ < b->left_;
        case alRight:
          return a->left_ + a->width_ > b->left_ + b->width_;
        default:
          return false;
      }
    });
    for (TControl* c : some) {
      // Width and height come from what is left of the area before each control is placed.
      int w = rect.right - rect.left, h = rect.bottom - rect.top;
      switch (align) {
        case alTop:
          // Example: two top controls 30 and 20 high land at 0 and 30, and the remaining area then
          // starts at 50.
          c->UpdateBoundsFromAlign(rect.left, rect.top, w, c->height_);
          rect.top += c->height_;
          break;
        case alBottom:
          c->UpdateBoundsFromAlign(rect.left, rect.bottom - c->height_, w, c->height_);
          rect.bottom -= c->height_;
          break;
        case alLeft:
          c->UpdateBoundsFromAlign(rect.left, rect.top, c->width_, h);
          rect.left += c->width_;
          break;
        case alRight:
          c->UpdateBoundsFromAlign(rect.right - c->width_, rect.top, c->width_, h);
          rect.right -= c->width_;
          break;
        case alClient:
          // A client-aligned control fills what is left; several of them all get the same area.
          c->UpdateBoundsFromAlign(rect.left, rect.top, w, h);
          break;
        default:
          break;
      }
    }
  };
  // Top and bottom go first and so span the full width; left and right then fit between them, and
  // client fills the rest.
  for (TAlign a : {alTop, alBottom, alLeft, alRight, alClient}) place(a);
}

void TWinControl::Loaded()
{
  // The streamed tab orders are applied first, now that all siblings are loaded.
  FixupTabList();
  TControl::Loaded();
  // The window InsertControl put off while loading is made here, once the parent has one.
  if (parent_ && parent_->HandleAllocated() && !handle_) CreateHandle();
  // Runs the alignment that AlignAll recorded as owed while loading.
  AlignAll();
}

void TWinControl::Notification(TComponent* component, TOperation operation)
{
  TControl::Notification(component, operation);
}

TBasicActionLink* TWinControl::CreateActionLink()
{
  return new TWinControlActionLink(this);
}
