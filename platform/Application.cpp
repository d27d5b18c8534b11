/*
 * Runs the program's message loop and owns a hidden popup application window. That window's
 * procedure is replaced by an object-instance thunk that calls MainWndProc. Run calls
 * HandleMessage repeatedly. ProcessMessage removes one message and pre-processes it on the main
 * thread (OnMessage, hint cancelling, key messages sent to controls as CN_ messages) before
 * dispatching. When the queue is empty, Idle tracks the mouse, runs queued synchronised calls,
 * fires OnIdle, updates the visible forms' actions, then blocks. Hints use one timer whose mode
 * records whether it will show or hide a hint: mouse messages start it through HintMouseMessage,
 * WM_TIMER calls ActivateHint or CancelHint, and ActivateHint may start the hide timer. The file
 * also tracks the main form, the modal nesting level, and forms being loaded.
 */
#include "platform/Application.h"

#include <windowsx.h>

#include <algorithm>

#include "platform/ActionBase.h"
#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/Guard.h"
#include "platform/LayoutReader.h"
#include "platform/Menus.h"
#include "platform/ObjectInstance.h"
#include "platform/SysUtils.h"
#include "platform/Threads.h"
#include "platform/WindowStacking.h"

// Created during static initialisation with no owner; its window is made later, by Initialize or
// the first call to Handle.
TApplication* Application = new TApplication(nullptr);

namespace {

const UINT_PTR kHintTimer = 1;
// A hintTimerMode_ of 0 means no hint timer is running.
enum { kHintShow = 1, kHintHide = 2 };

// The nearest ancestor (or the window itself) that is a control's window.
HWND NearestControlWindow(HWND window)
{
  // Walks up the parent chain until FindControl recognises a window; returns null if none does.
  HWND w = window;
  while (w && !FindControl(w)) w = GetParent(w);
  return w;
}

// The hint of a control, or of the nearest parent that has one.
std::wstring HintOf(TControl* control)
{
  // Climbs parents until one has a non-empty hint; returns an empty string if none has one.
  while (control) {
    if (!control->Hint().empty()) return control->Hint();
    control = control->Parent();
  }
  return std::wstring();
}

}  // namespace

TApplication::TApplication(TComponent* owner) : TComponent(owner)
{
  hintWindowClass_ = &THintWindow::StaticClassInfo();
}

TApplication::~TApplication()
{
  // The stacking keeper is stopped before the window it watches is destroyed.
  if (handle_) StopStackingKeeper();
  if (handle_ && IsWindow(handle_)) DestroyWindow(handle_);
  FreeObjectInstance(objectInstance_);
  if (icon_) DestroyIcon(icon_);
  if (smallIcon_) DestroyIcon(smallIcon_);
}

void TApplication::Initialize()
{
  // On other threads this does nothing, because the window may only be made on the main thread.
  if (IsMainThread()) Handle();
}

// ---------------------------------------------------------------------------
// The loop

bool TApplication::ProcessMessage(MSG& msg)
{
  // Returns false when the queue is empty, which ends ProcessMessages and sends HandleMessage to
  // Idle. WM_QUIT only sets terminated_ and is never dispatched.
  if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (msg.message == WM_QUIT) {
    terminated_ = true;
    return true;
  }
  if (!IsPreProcessMessage(msg)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

bool TApplication::IsPreProcessMessage(MSG& msg)
{
  // Only the main thread's loop serves the windows; other threads that
  // pump (network waits) just dispatch.
  if (!IsMainThread()) return false;
  bool handled = false;
  if (OnMessage) {
    try {
      OnMessage(msg, handled);
    } catch (...) {
      HandleException(this);
    }
  }
  if (handled) return true;
  // IsHintMsg always returns false, so its result is ignored; only the key check can consume the
  // message.
  IsHintMsg(msg);
  return IsKeyMsg(msg);
}

bool TApplication::IsHintMsg(MSG& msg)
{
  if (!hintActive_) return false;
  UINT m = msg.message;
  // Keys, activation changes, commands, mouse button and wheel messages, and non-client moves
  // cancel a showing hint; a plain WM_MOUSEMOVE does not.
  if ((m >= WM_KEYFIRST && m <= WM_KEYLAST) || m == CM_ACTIVATE || m == CM_DEACTIVATE || m == CM_APPKEYDOWN ||
      m == CM_APPSYSCOMMAND || m == WM_COMMAND || (m > WM_MOUSEMOVE && m <= WM_MOUSELAST) || m == WM_NCMOUSEMOVE)
    CancelHint();
  return false;
}

bool TApplication::IsKeyMsg(MSG& msg)
{
  if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST) return false;
  // With mouse capture, keys go to the capture window only if it is a control. Otherwise they go
  // to the nearest control window at or above msg.hwnd.
  HWND window = GetCapture();
  if (!window) {
    window = NearestControlWindow(msg.hwnd);
  } else if (!FindControl(window)) {
    return false;
  }
  if (!window) return false;
  LRESULT r = 0;
  // A nonzero reply to the CN_BASE-offset message means the control consumed the key, so it is
  // neither translated nor dispatched.
  GuardedVoid([&] { r = SendMessageW(window, CN_BASE + msg.message, msg.wParam, msg.lParam); });
  return r != 0;
}

void TApplication::ProcessMessages()
{
  MSG msg;
  while (ProcessMessage(msg)) {
  }
  // Queued synchronised calls run once the queue is drained.
  CheckSynchronize();
}

void TApplication::HandleMessage()
{
  MSG msg;
  // Idle runs only when no message was waiting.
  if (!ProcessMessage(msg)) Idle(msg);
}

void TApplication::Idle(const MSG&)
{
  if (IsMainThread()) {
    try {
      DoMouseIdle();
    } catch (...) {
      HandleException(this);
    }
  }
  // When synchronised calls were run, Idle returns without blocking, so the loop polls again.
  bool done = CheckSynchronize();
  if (OnIdle) {
    try {
      OnIdle(this);
    } catch (...) {
      HandleException(this);
    }
  }
  if (IsMainThread()) {
    try {
      DoActionIdle();
    } catch (...) {
      HandleException(this);
    }
  }
  if (!done && !terminated_) {
    if (IsMainThread()) {
      // Wakes for a message or for a call queued by Synchronize.
      HANDLE sync = SyncEvent();
      // MWMO_INPUTAVAILABLE makes the wait return for input already in the queue, not just input
      // newly arrived.
      MsgWaitForMultipleObjectsEx(1, &sync, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    } else {
      WaitMessage();
    }
  }
}

void TApplication::Run()
{
  if (mainForm_ && showMainForm_ && IsMainThread()) {
    try {
      // A main form whose WindowState is minimised minimises the whole application instead of
      // being shown.
      if (mainForm_->WindowState() == wsMinimized)
        Minimize();
      else
        mainForm_->SetVisible(true);
    } catch (...) {
      HandleException(this);
    }
  }
  while (!terminated_) HandleMessage();
}

void TApplication::Terminate()
{
  // Only posts WM_QUIT; Run ends after ProcessMessage sets terminated_, not immediately.
  PostQuitMessage(0);
}

void TApplication::HandleException(TObject* sender)
{
  // Must be called from inside a catch block; otherwise there is no current exception and it does
  // nothing.
  std::exception_ptr error = std::current_exception();
  if (!error) return;
  try {
    if (OnException) {
      try {
        // Rethrowing recovers the exception's type. Exceptions not derived from std::exception
        // reach OnException as an Exception reading "Unknown exception".
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        OnException(sender, e);
        return;
      } catch (...) {
        Exception unknown(L"Unknown exception");
        OnException(sender, unknown);
        return;
      }
    }
    ReportBackgroundError(error);
  } catch (...) {
    // Anything thrown by OnException itself goes to ReportBackgroundError instead of escaping.
    ReportBackgroundError(std::current_exception());
  }
}

// ---------------------------------------------------------------------------
// The application window

HWND TApplication::Handle()
{
  // Other threads get null until the main thread has created the window.
  if (!handle_ && IsMainThread()) CreateHandle();
  return handle_;
}

HICON TApplication::Icon()
{
  if (!iconsLoaded_) {
    // Not shared: a shared icon is one size, whatever size is asked later.
    iconsLoaded_ = true;
    // iconsLoaded_ is set first, so a failed load is not retried and the icons stay null. The
    // destructor frees these unshared icons.
    HINSTANCE instance = GetModuleHandleW(nullptr);
    auto load = [instance](int cx, int cy) {
      return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kProgramIconId), IMAGE_ICON, cx, cy, 0));
    };
    icon_ = load(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
    smallIcon_ = load(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
  }
  return icon_;
}

HICON TApplication::SmallIcon()
{
  Icon();
  return smallIcon_;
}

void TApplication::CreateHandle()
{
  static const wchar_t kClass[] = L"TApplication";
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  // The class is registered once per process; later calls reuse the registration.
  if (!GetClassInfoExW(instance, kClass, &cls)) {
    cls.lpfnWndProc = DefWindowProcW;
    cls.hInstance = instance;
    cls.hIcon = Icon();
    cls.hIconSm = SmallIcon();
    if (!cls.hIcon) cls.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512) /* IDI_APPLICATION */);
    cls.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
    cls.lpszClassName = kClass;
    if (!RegisterClassExW(&cls)) RaiseLastOSError();
  }
  // A zero-size popup at the screen centre, with no owner.
  HWND window = CreateWindowExW(
      0, kClass, title_.c_str(), WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
      GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr, nullptr, instance, nullptr);
  if (!window) RaiseLastOSError();
  // The thunk is made once and reused. Subclassing after creation means messages sent during
  // CreateWindowExW go to DefWindowProcW, and handle_ is set first so WndProc can use it.
  if (!objectInstance_) objectInstance_ = MakeObjectInstance(TWndMethod(this, &TApplication::MainWndProc));
  handle_ = window;
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(objectInstance_));
  StartStackingKeeper(window);
}

void TApplication::MainWndProc(TMessage& msg)
{
  try {
    // Runs over a copy of the hooks so a hook may hook or unhook during the call. A hook returning
    // true consumes the message, and WndProc is not called.
    for (const TWindowHook& hook : std::vector<TWindowHook>(hooks_))
      if (hook(msg)) return;
    WndProc(msg);
  } catch (...) {
    HandleException(this);
  }
}

void TApplication::WndProc(TMessage& msg)
{
  auto defaultProc = [&] { msg.Result = DefWindowProcW(handle_, msg.Msg, msg.WParam, msg.LParam); };
  // StackingMessage() is not a constant, so it is tested before the switch.
  if (msg.Msg == StackingMessage()) {
    RestackAboveActiveWindow();
    return;
  }
  switch (msg.Msg) {
    case WM_SYSCOMMAND:
      // The low four bits of WM_SYSCOMMAND's wParam are used by the system, so they are masked
      // before matching.
      switch (msg.WParam & 0xFFF0) {
        case SC_MINIMIZE:
          Minimize();
          return;
        case SC_RESTORE:
          Restore();
          return;
      }
      defaultProc();
      return;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
      // Minimised with no taskbar, the program's window is its button: a
      // click brings it back, as the button's would (the system would start
      // dragging the icon instead).
      if (IsIconic(handle_)) {
        SendMessageW(handle_, WM_SYSCOMMAND, SC_RESTORE, 0);
        return;
      }
      defaultProc();
      return;
    case WM_CLOSE:
      // Closing the application window goes through the main form's Close; without a main form it
      // is ignored.
      if (mainForm_) mainForm_->Close();
      return;
    case WM_TIMER:
      if (msg.WParam == kHintTimer) {
        // The mode is read before StopHintTimer resets it to 0.
        int mode = hintTimerMode_;
        StopHintTimer();
        if (mode == kHintShow) {
          POINT p;
          GetCursorPos(&p);
          ActivateHint(p);
        } else if (mode == kHintHide) {
          CancelHint();
        }
        return;
      }
      defaultProc();
      return;
    case WM_ACTIVATEAPP:
      defaultProc();
      active_ = msg.WParam != 0;
      // The handlers run later through the posted CM_ACTIVATE or CM_DEACTIVATE, after the
      // activation message has returned.
      PostMessageW(handle_, active_ ? CM_ACTIVATE : CM_DEACTIVATE, 0, 0);
      return;
    case WM_SETFOCUS:
      // Posting defers the focus handoff in CM_ENTER until the window has actually received focus.
      PostMessageW(handle_, CM_ENTER, 0, 0);
      defaultProc();
      return;
    case CM_ENTER:
      // The application window has no use for the focus: give it to the
      // form that had it.
      if (!IsIconic(handle_) && GetFocus() == handle_ && Screen) {
        if (TCustomForm* f = Screen->ActiveCustomForm(); f && f->HandleAllocated() && IsWindowVisible(f->Handle()))
          ::SetFocus(f->Handle());
      }
      return;
    case CM_ACTIVATE:
      if (OnActivate) OnActivate(this);
      return;
    case CM_DEACTIVATE:
      CancelHint();
      if (OnDeactivate) OnDeactivate(this);
      return;
    case WM_QUERYENDSESSION:
      // A result of 1 lets the session end; with no main form it always does.
      msg.Result = !mainForm_ || mainForm_->CloseQuery() ? 1 : 0;
      return;
    case WM_ENDSESSION:
      if (msg.WParam) Terminate();
      return;
    case CM_ACTIONEXECUTE:
    case CM_ACTIONUPDATE:
      // The action pointer travels in lParam; 1 tells SendToApplication that a form handled it.
      msg.Result = DispatchAction(msg.Msg, reinterpret_cast<TBasicAction*>(msg.LParam)) ? 1 : 0;
      return;
    default:
      defaultProc();
  }
}

void TApplication::HookMainWindow(const TWindowHook& hook)
{
  // A hook already present is not added again.
  if (std::find(hooks_.begin(), hooks_.end(), hook) == hooks_.end()) hooks_.push_back(hook);
}

void TApplication::UnhookMainWindow(const TWindowHook& hook)
{
  hooks_.erase(std::remove(hooks_.begin(), hooks_.end(), hook), hooks_.end());
}

void TApplication::SetTitle(const std::wstring& value)
{
  // An unchanged value is skipped unless a window exists and the value is non-empty; in that case
  // the window text is still compared, and set if it differs.
  if (value == title_ && (!handle_ || value.empty())) return;
  title_ = value;
  if (handle_) {
    // An unchanged title is not sent again.
    int n = GetWindowTextLengthW(handle_);
    // The buffer has room for the terminator and is then cut to the character count GetWindowTextW
    // copied.
    std::wstring current(static_cast<size_t>(n) + 1, L'\0');
    current.resize(static_cast<size_t>(GetWindowTextW(handle_, current.data(), n + 1)));
    if (current != value) SetWindowTextW(handle_, value.c_str());
  }
}

void TApplication::UpdateVisible()
{
  if (!handle_) return;
  const UINT flags = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
  if (Screen) {
    for (int i = 0; i < Screen->CustomFormCount(); ++i) {
      TCustomForm* f = Screen->CustomForms(i);
      // The window is shown while any visible top-level form (one with no parent) exists, and
      // hidden otherwise.
      if (f->Visible() && !f->Parent()) {
        SetWindowPos(handle_, nullptr, 0, 0, 0, 0, flags | SWP_SHOWWINDOW);
        return;
      }
    }
  }
  SetWindowPos(handle_, nullptr, 0, 0, 0, 0, flags | SWP_HIDEWINDOW);
}

void TApplication::Minimize()
{
  HWND window = Handle();
  if (!window || IsIconic(window)) return;
  // Activating before minimising makes the application window the one the system minimises and
  // later restores.
  SetActiveWindow(window);
  ShowWindow(window, SW_MINIMIZE);
  // The forms it owns go with it (not every window manager does this), and
  // those the main form owns with the main form.
  ShowOwnedPopups(window, FALSE);
  if (mainForm_ && mainForm_->HandleAllocated()) ShowOwnedPopups(mainForm_->Handle(), FALSE);
  if (OnMinimize) OnMinimize(this);
}

void TApplication::Restore()
{
  HWND window = Handle();
  if (!window || !IsIconic(window)) return;
  SetActiveWindow(window);
  ShowWindow(window, SW_RESTORE);
  ShowOwnedPopups(window, TRUE);
  if (mainForm_ && mainForm_->HandleAllocated()) ShowOwnedPopups(mainForm_->Handle(), TRUE);
  if (Screen && Screen->ActiveControl() && Screen->ActiveControl()->HandleAllocated())
    ::SetFocus(Screen->ActiveControl()->Handle());
  if (OnRestore) OnRestore(this);
}

void TApplication::BringToFront()
{
  HWND window = Handle();
  if (!window) return;
  HWND popup = GetLastActivePopup(window);
  if (popup && IsWindowVisible(popup) && IsWindowEnabled(popup)) SetForegroundWindow(popup);
}

// ---------------------------------------------------------------------------
// Forms and modal bookkeeping

namespace {
// Counts nested InitializeNewForm calls, so forms loading other forms keep FormBeingMade true
// until the outermost one ends.
int formsBeingMade = 0;
}  // namespace

bool FormBeingMade()
{
  return formsBeingMade > 0;
}

void InitializeNewForm(TCustomForm* form)
{
  struct Making {
    // The guard's destructor decrements the counter even when LoadLayout throws.
    Making() { ++formsBeingMade; }
    ~Making() { --formsBeingMade; }
  } making;
  // creating_ is cleared on both the normal and the exception path.
  form->creating_ = true;
  try {
    LoadLayout(form, form->LayoutRootClass());
  } catch (...) {
    form->creating_ = false;
    throw;
  }
  form->creating_ = false;
  form->DoCreate();
  // Showing requested while the layout loaded is deferred until after DoCreate.
  if (form->visibleAfterCreate_) {
    form->visibleAfterCreate_ = false;
    form->SetVisible(true);
  }
}

void RegisterNewForm(TApplication* app, TCustomForm* form)
{
  // The first form registered becomes the main form, and its window handle is created first.
  if (!app->MainForm()) {
    form->HandleNeeded();
    app->SetMainForm(form);
  }
}

void TApplication::SetMainForm(TCustomForm* form)
{
  mainForm_ = form;
  // FreeNotification lets Notification clear mainForm_ when the form is destroyed.
  if (form) form->FreeNotification(this);
}

void TApplication::Notification(TComponent* component, TOperation operation)
{
  TComponent::Notification(component, operation);
  if (operation == TOperation::opRemove && component == mainForm_) mainForm_ = nullptr;
}

int TApplication::MessageBox(const std::wstring& text, const std::wstring& caption, UINT flags)
{
  HWND active = GetActiveWindow();
  // The box is owned by the active window, or by the application window when none is active.
  HWND owner = active ? active : Handle();
  auto windows = DisableTaskWindows(nullptr);
  TFocusState focus = SaveFocusState();
  // The destructor re-enables the task windows, reactivates the previous window and restores focus
  // after MessageBoxW returns. windows is a reference to the local declared just above, which
  // outlives it.
  struct Restore {
    const std::vector<HWND>& windows;
    HWND active;
    TFocusState focus;
    ~Restore()
    {
      EnableTaskWindows(windows);
      if (active) SetActiveWindow(active);
      RestoreFocusState(focus);
    }
  } restore{windows, active, focus};
  return MessageBoxW(owner, text.c_str(), caption.c_str(), flags);
}

void TApplication::ModalStarted()
{
  ++modalLevel_;
  // Only the outermost modal start fires OnModalBegin; nested ones just raise the level.
  if (modalLevel_ == 1 && OnModalBegin) OnModalBegin(this);
}

void TApplication::ModalFinished()
{
  // The level never goes below 0, but OnModalEnd fires on every call that leaves it at 0,
  // including a call made when it was already 0.
  if (modalLevel_ > 0) --modalLevel_;
  if (modalLevel_ == 0 && OnModalEnd) OnModalEnd(this);
}

// ---------------------------------------------------------------------------
// Hints and the mouse

void TApplication::SetHint(const std::wstring& value)
{
  if (hint_ == value) return;
  hint_ = value;
  // A handler takes the hint, and the hint is then not broadcast.
  if (OnHint) {
    OnHint(this);
    return;
  }
  // Without a handler the hint goes to whatever shows hints (status bars).
  THintAction action(nullptr);
  action.SetHint(value);
  action.Execute();
}

void TApplication::SetShowHint(bool value)
{
  if (showHint_ == value) return;
  showHint_ = value;
  if (!value) {
    CancelHint();
    if (hintWindow_) {
      // hintWindow_ is cleared before Free, so any callback during destruction sees no hint
      // window.
      THintWindow* w = hintWindow_;
      hintWindow_ = nullptr;
      w->Free();
    }
  }
}

void TApplication::StartHintTimer(int ms, int mode)
{
  StopHintTimer();
  if (!Handle()) return;
  // Delays are at least 1 ms. The mode is recorded only if the timer was created, so StopHintTimer
  // never kills a timer that does not exist.
  if (SetTimer(handle_, kHintTimer, static_cast<UINT>(std::max(ms, 1)), nullptr)) hintTimerMode_ = mode;
}

void TApplication::StopHintTimer()
{
  if (hintTimerMode_ && handle_) KillTimer(handle_, kHintTimer);
  hintTimerMode_ = 0;
}

void TApplication::HintMouseMessage(TControl* control, TMessage& msg)
{
  if (!showHint_ || !IsMainThread()) return;
  // lParam holds client coordinates; GET_X_LPARAM keeps negative values for multi-monitor
  // positions.
  POINT p{GET_X_LPARAM(msg.LParam), GET_Y_LPARAM(msg.LParam)};
  POINT screen;
  try {
    screen = control->ClientToScreen(p);
  } catch (const EInvalidOperation&) {
    return;
  }
  TControl* target = FindDragTarget(screen, true);
  while (target && !target->ShowHint()) target = target->Parent();
  if (!target) {
    CancelHint();
    return;
  }
  // The timer restarts only when the target changes or the cursor leaves the last hint's
  // rectangle. The short pause applies when a hint is already showing, and the control may change
  // either pause through CM_HINTSHOWPAUSE.
  if (target != hintControl_ || !PtInRect(&hintCursorRect_, screen)) {
    bool wasActive = hintActive_;
    int pause = wasActive ? hintShortPause_ : hintPause_;
    target->Perform(CM_HINTSHOWPAUSE, wasActive ? 1 : 0, reinterpret_cast<LPARAM>(&pause));
    hintControl_ = target;
    if (wasActive) HideHint();
    StartHintTimer(pause, kHintShow);
  }
}

bool TApplication::ActivateHint(POINT cursorPos)
{
  StopHintTimer();
  if (!showHint_ || !hintControl_) return false;
  TControl* control = hintControl_;
  THintInfo info;
  info.HintControl = control;
  info.HintWindowClass = hintWindowClass_;
  info.HintPos = cursorPos;
  // The hint goes below the cursor: for a 32-pixel-high cursor, 16 + 4 = 20 pixels lower.
  info.HintPos.y += GetSystemMetrics(SM_CYCURSOR) / 2 + 4;
  info.HintMaxWidth = Screen ? Screen->Width() : GetSystemMetrics(SM_CXSCREEN);
  info.HintColor = hintColor_;
  RECT client = control->ClientRect();
  POINT origin;
  try {
    origin = control->ClientToScreen(POINT{0, 0});
  } catch (const EInvalidOperation&) {
    return false;
  }
  // The cursor rectangle is the control's client area in screen coordinates.
  info.CursorRect = RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
  info.CursorPos = control->ScreenToClient(cursorPos);
  info.HideTimeout = hintHidePause_;
  info.HintStr = GetShortHint(HintOf(control));
  // A nonzero reply to CM_HINTSHOW suppresses the hint; OnShowHint may still veto a hint the
  // control allowed.
  bool canShow = control->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)) == 0;
  if (canShow) info.HintStr = HintWithShortCut(control, info.HintStr);
  if (canShow && OnShowHint) OnShowHint(info.HintStr, canShow, info);
  // Stored even when nothing is shown, so moves inside the rectangle do not restart the show
  // timer.
  hintCursorRect_ = info.CursorRect;
  if (!canShow || !control->ShowHint() || info.HintStr.empty()) {
    HideHint();
    return false;
  }
  const TClassInfo* cls = info.HintWindowClass ? info.HintWindowClass : &THintWindow::StaticClassInfo();
  // The window is recreated only when the requested class differs. It falls back to THintWindow's
  // factory, and if creation fails it returns false, leaving the old window in place.
  if (!hintWindow_ || &hintWindow_->ClassInfo() != cls) {
    TComponentFactory make = FindComponentFactory(cls->name);
    if (!make) make = FindComponentFactory(L"THintWindow");
    auto* w = dynamic_cast<THintWindow*>(make ? make(this) : nullptr);
    if (!w) return false;
    if (hintWindow_) hintWindow_->Free();
    hintWindow_ = w;
  }
  RECT r = hintWindow_->CalcHintRect(info.HintMaxWidth, info.HintStr, info.HintData);
  OffsetRect(&r, info.HintPos.x, info.HintPos.y);
  hintWindow_->SetColor(info.HintColor);
  hintWindow_->ActivateHintData(r, info.HintStr, info.HintData);
  hintActive_ = true;
  // A positive hide timeout replaces the finished show timer with a hide timer.
  if (info.HideTimeout > 0) StartHintTimer(info.HideTimeout, kHintHide);
  return true;
}

std::wstring TApplication::HintWithShortCut(TControl* control, const std::wstring& hint) const
{
  if (!hintShortCuts_ || hint.empty() || !control) return hint;
  auto* action = dynamic_cast<TCustomAction*>(control->Action());
  if (!action || action->ShortCut() == scNone) return hint;
  std::wstring keys = ShortCutToText(action->ShortCut());
  // For a hint "Open" and shortcut text K, the result is "Open (K)". Empty shortcut text leaves
  // the hint unchanged.
  return keys.empty() ? hint : hint + L" (" + keys + L")";
}

void TApplication::HideHint()
{
  if (hintWindow_ && hintWindow_->HandleAllocated() && IsWindowVisible(hintWindow_->Handle()))
    ShowWindow(hintWindow_->Handle(), SW_HIDE);
  hintActive_ = false;
}

void TApplication::CancelHint()
{
  StopHintTimer();
  HideHint();
  hintControl_ = nullptr;
  hintCursorRect_ = RECT{};
}

void TApplication::ControlDestroyed(TControl* control)
{
  if (!control) return;
  if (mouseControl_ == control) mouseControl_ = nullptr;
  if (hintControl_ == control) CancelHint();
  // The hint window is a control, so its destruction only clears the pointer here.
  if (static_cast<TControl*>(hintWindow_) == control) hintWindow_ = nullptr;
}

void TApplication::DoMouseIdle()
{
  POINT p;
  TControl* control = nullptr;
  if (GetCursorPos(&p)) control = FindDragTarget(p, true);
  TControl* capture = GetCaptureControl();
  if (mouseControl_ != control) {
    // Leave and enter go to a control only when nothing has the mouse captured, or when that
    // control holds the capture.
    if ((mouseControl_ && !capture) || (capture && mouseControl_ == capture)) mouseControl_->Perform(CM_MOUSELEAVE);
    mouseControl_ = control;
    if ((mouseControl_ && !capture) || (capture && mouseControl_ == capture)) mouseControl_->Perform(CM_MOUSEENTER);
  }
  if (showHint_ && !mouseControl_) CancelHint();
  // Called on every idle pass; SetHint ignores an unchanged value, so the hint is broadcast only
  // when it changes.
  SetHint(GetLongHint(HintOf(control)));
}

// ---------------------------------------------------------------------------
// Actions

bool TApplication::ExecuteAction(TBasicAction* action)
{
  bool handled = false;
  // The handler reports through handled; with no handler the action is not handled.
  if (OnActionExecute) OnActionExecute(action, handled);
  return handled;
}

bool TApplication::UpdateAction(TBasicAction* action)
{
  bool handled = false;
  if (OnActionUpdate) OnActionUpdate(action, handled);
  return handled;
}

bool TApplication::DispatchAction(UINT msg, TBasicAction* action)
{
  if (!action || !Screen) return false;
  TCustomForm* form = Screen->ActiveCustomForm();
  // The active form is tried first, then the main form if it is a different form; a reply of 1
  // means handled.
  if (form && form->Perform(msg, 0, reinterpret_cast<LPARAM>(action)) == 1) return true;
  return mainForm_ && mainForm_ != form && mainForm_->Perform(msg, 0, reinterpret_cast<LPARAM>(action)) == 1;
}

void TApplication::DoActionIdle()
{
  if (!Screen) return;
  for (int i = 0; i < Screen->CustomFormCount(); ++i) {
    TCustomForm* f = Screen->CustomForms(i);
    // Only forms that have a handle and are visible and enabled update their actions on each idle
    // pass.
    if (f->HandleAllocated() && IsWindowVisible(f->Handle()) && IsWindowEnabled(f->Handle())) f->UpdateActions();
  }
}
