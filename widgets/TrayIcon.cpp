#include "widgets/TrayIcon.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/Application.h"
#include "platform/Forms.h"
#include "platform/ImageList.h"
#include "platform/Menus.h"
#include "platform/SubclassChain.h"
#include "platform/SysUtils.h"
#include "platform/UtilWindow.h"
#include "widgets/SimpleTimer.h"

namespace {

// The flags of every shell call: callback message, icon and tip.
constexpr UINT kBaseFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
constexpr size_t kTipUnits = std::size(NOTIFYICONDATAW{}.szTip) - 1;
constexpr size_t kInfoUnits = std::size(NOTIFYICONDATAW{}.szInfo) - 1;
constexpr size_t kTitleUnits = std::size(NOTIFYICONDATAW{}.szInfoTitle) - 1;

TTrayIconHandler* handler = nullptr;

// Sent to every top-level window when the taskbar is made again (the shell
// restarted): icons must be added anew.
const UINT WM_TASKBARCREATED = RegisterWindowMessageW(L"TaskbarCreated");
// The notification area's window, whose process holds the icons. Wine's
// desktop process, which holds it, sends no "TaskbarCreated" when it comes
// back: the handler looks for it every so often instead.
constexpr wchar_t kShellWindowClass[] = L"Shell_TrayWnd";
constexpr uint32_t kShellWatchMs = 2000;

// The desktop the program's windows are on, by name.
std::wstring DesktopName()
{
  wchar_t name[256]{};
  GetUserObjectInformationW(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, name, sizeof(name) - sizeof(wchar_t),
                            nullptr);
  return name;
}
const std::wstring kDesktopName = DesktopName();

BOOL CALLBACK FindShellAmong(HWND window, LPARAM found)
{
  wchar_t name[std::size(kShellWindowClass) + 1]{};
  if (GetClassNameW(window, name, static_cast<int>(std::size(name))) == 0 || std::wcscmp(name, kShellWindowClass) != 0)
    return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

// When Wine's desktop process ends, the next one makes the desktop window
// anew, and a thread that began before looks for windows among the
// children of the old one: the new notification area is found among the
// desktop's windows instead. Nil when there is none.
HWND ShellWindowOfTheDesktop()
{
  HWND found = nullptr;
  if (HDESK desktop = OpenDesktopW(kDesktopName.c_str(), 0, FALSE, DESKTOP_READOBJECTS | DESKTOP_ENUMERATE)) {
    EnumDesktopWindows(desktop, FindShellAmong, reinterpret_cast<LPARAM>(&found));
    CloseDesktop(desktop);
  }
  return found;
}

HWND FindShellWindow()
{
  if (HWND shell = FindWindowW(kShellWindowClass, nullptr)) return shell;
  return ShellWindowOfTheDesktop();
}

// Runs call on a thread made for it and moved onto the desktop, where it
// reaches a notification area made since the program began (on Windows,
// the same desktop).
template <typename F>
auto OnTheDesktopNow(F&& call)
{
  decltype(call()) result{};
  HDESK now = OpenDesktopW(kDesktopName.c_str(), 0, FALSE,
                           DESKTOP_READOBJECTS | DESKTOP_WRITEOBJECTS | DESKTOP_ENUMERATE);
  if (!now) return result;
  try {
    std::thread([&] {
      if (SetThreadDesktop(now)) result = call();
    }).join();
  } catch (const std::system_error&) {
    // No thread to be had: the call is not made.
  }
  CloseDesktop(now);
  return result;
}

BOOL CallShell(DWORD message, NOTIFYICONDATAW* data)
{
  if (Shell_NotifyIconW(message, data)) return TRUE;
  // A thread is made only for a notification area this one cannot see:
  // one made while Wine's desktop has no process keeps Wine from making it
  // again.
  if (FindWindowW(kShellWindowClass, nullptr) || !ShellWindowOfTheDesktop()) return FALSE;
  return OnTheDesktopNow([&] { return Shell_NotifyIconW(message, data); });
}

template <size_t N>
void CopyField(wchar_t (&field)[N], std::wstring_view text)
{
  const std::wstring cut = CutToField(text, N - 1);
  std::fill(std::begin(field), std::end(field), L'\0');
  std::copy(cut.begin(), cut.end(), field);
}

// A menu of this thread on the screen (the system's menu windows are of
// the class "#32768").
bool IsShownMenu(HWND window)
{
  wchar_t name[8]{};
  return window && IsWindowVisible(window) && GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId() &&
         GetClassNameW(window, name, static_cast<int>(std::size(name))) > 0 && std::wcscmp(name, L"#32768") == 0;
}

BOOL CALLBACK FindShownMenu(HWND window, LPARAM found)
{
  if (!IsShownMenu(window)) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

// Under Wine (whose ntdll names its version) the windows are on an X
// display.
bool OnAnXDisplay()
{
  static const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  return wine;
}

}  // namespace

BOOL (*ShellNotifyIconCall)(DWORD message, NOTIFYICONDATAW* data) = CallShell;

// ---------------------------------------------------------------------------
// TTrayIconHandler

struct TTrayIconHandlerFinal {
  ~TTrayIconHandlerFinal()
  {
    TTrayIconHandler* h = handler;
    handler = nullptr;
    if (!h) return;
    h->DetachAll();
    delete h;
  }
};

namespace {
TTrayIconHandlerFinal finalizer;
}  // namespace

TTrayIconHandler::TTrayIconHandler()
{
  window_ = AllocateHWnd(TWndMethod(this, &TTrayIconHandler::WndProc));
  NoteShell();
  shellWatch_ = std::make_unique<TSimpleTimer>(kShellWatchMs, TNotifyEvent(this, &TTrayIconHandler::WatchShellTick));
  shellWatch_->SetEnabled(true);
}

TTrayIconHandler::~TTrayIconHandler()
{
  if (window_) DeallocateHWnd(window_);
}

void TTrayIconHandler::DetachAll()
{
  for (auto& [id, icon] : icons_) icon->handler_ = nullptr;
}

void TTrayIconHandler::NoteShell()
{
  shell_ = FindShellWindow();
}

void TTrayIconHandler::WatchShellTick(TObject*)
{
  // The same window still there: nothing changed (and nothing is looked for).
  if (shell_ && IsWindow(shell_)) return;
  const HWND before = shell_;
  NoteShell();
  if (shell_ == before) return;
  // An icon's handler may free icons: each is looked up afresh.
  std::vector<UINT> ids;
  for (const auto& [id, icon] : icons_) ids.push_back(id);
  for (UINT id : ids) {
    auto it = icons_.find(id);
    if (it == icons_.end()) continue;
    if (shell_)
      it->second->AddAgain();
    else
      it->second->ShellGone();
  }
}

TTrayIconHandler* TTrayIconHandler::Current()
{
  return handler;
}

TTrayIconHandler* TTrayIconHandler::Acquire(TTrayIcon* icon)
{
  if (!handler) handler = new TTrayIconHandler;
  TTrayIconHandler* h = handler;
  ++h->refCount_;
  do {
    ++h->lastId_;
  } while (h->lastId_ == 0 || h->icons_.contains(h->lastId_));
  icon->data_.uID = h->lastId_;
  h->icons_[h->lastId_] = icon;
  return h;
}

void TTrayIconHandler::Release(TTrayIcon* icon)
{
  TTrayIconHandler* h = icon->handler_;
  icon->handler_ = nullptr;
  if (!h) return;
  h->icons_.erase(icon->data_.uID);
  if (--h->refCount_ > 0) return;
  if (handler == h) handler = nullptr;
  delete h;
}

void TTrayIconHandler::WndProc(TMessage& msg)
{
  switch (msg.Msg) {
    case WM_TRAYNOTIFY: {
      auto it = icons_.find(static_cast<UINT>(msg.WParam));
      // An icon that is gone (or a number that never was one) is ignored.
      if (it != icons_.end()) it->second->HandleCallback(static_cast<UINT>(msg.LParam));
      return;
    }
    case WM_TIMER: {
      // A loaded icon's shell calls, once: its timer bears its number. A
      // form still being made may take messages in its OnCreate; the calls
      // wait for the next tick after it.
      if (FormBeingMade()) return;
      KillTimer(window_, msg.WParam);
      auto it = icons_.find(static_cast<UINT>(msg.WParam));
      if (it != icons_.end()) it->second->TellShellLoadedState();
      return;
    }
    case WM_DESTROY:
    case WM_CLOSE:
    case WM_QUERYENDSESSION:
    case WM_QUIT:
    case WM_ENDSESSION:
    case WM_NCDESTROY:
      msg.Result = 1;
      return;
  }
  msg.Result = DefWindowProcW(window_, msg.Msg, msg.WParam, msg.LParam);
}

// ---------------------------------------------------------------------------
// TTrayIcon

RegisterComponentClass<TTrayIcon> registerTrayIcon;

void TTrayIcon::Publish(TPublisher<TTrayIcon>& p)
{
  p.Property(L"DesignPreview", &TTrayIcon::DesignPreview, &TTrayIcon::SetDesignPreview).Default(false);
  p.Property(L"IconList", &TTrayIcon::IconList, &TTrayIcon::SetIconList);
  p.Property(L"CycleIcons", &TTrayIcon::CycleIcons, &TTrayIcon::SetCycleIcons).Default(false);
  p.Property(L"CycleInterval", &TTrayIcon::CycleInterval, &TTrayIcon::SetCycleInterval);
  p.Property(L"Enabled", &TTrayIcon::Enabled, &TTrayIcon::SetEnabled).Default(true);
  p.Property(L"Hint", &TTrayIcon::Hint, &TTrayIcon::SetHint);
  p.Property(L"ShowHint", &TTrayIcon::ShowHint, &TTrayIcon::SetShowHint).Default(true);
  p.Property(L"Icon", &TTrayIcon::Icon, &TTrayIcon::SetIcon);
  p.Property(L"IconVisible", &TTrayIcon::IconVisible, &TTrayIcon::SetIconVisible).Default(false);
  p.Property(L"IconIndex", &TTrayIcon::IconIndex, &TTrayIcon::SetIconIndex);
  p.Property(L"PopupMenu", &TTrayIcon::PopupMenu, &TTrayIcon::SetPopupMenu);
  p.Property(L"LeftPopup", &TTrayIcon::LeftPopup, &TTrayIcon::SetLeftPopup).Default(false);
  p.Property(L"WantEnterExitEvents", &TTrayIcon::WantEnterExitEvents, &TTrayIcon::SetWantEnterExitEvents)
      .Default(false);
  p.Property(L"MinimizeToTray", &TTrayIcon::MinimizeToTray, &TTrayIcon::SetMinimizeToTray).Default(false);
  p.Property(L"OnClick", &TTrayIcon::OnClick);
  p.Property(L"OnDblClick", &TTrayIcon::OnDblClick);
  p.Property(L"OnMouseDown", &TTrayIcon::OnMouseDown);
  p.Property(L"OnMouseUp", &TTrayIcon::OnMouseUp);
  p.Property(L"OnMouseMove", &TTrayIcon::OnMouseMove);
  p.Property(L"OnMouseEnter", &TTrayIcon::OnMouseEnter);
  p.Property(L"OnMouseExit", &TTrayIcon::OnMouseExit);
  p.Property(L"OnCycle", &TTrayIcon::OnCycle);
  p.Property(L"OnBalloonHintShow", &TTrayIcon::OnBalloonHintShow);
  p.Property(L"OnBalloonHintHide", &TTrayIcon::OnBalloonHintHide);
  p.Property(L"OnBalloonHintTimeout", &TTrayIcon::OnBalloonHintTimeout);
  p.Property(L"OnBalloonHintClick", &TTrayIcon::OnBalloonHintClick);
  p.Property(L"OnMinimizeToTray", &TTrayIcon::OnMinimizeToTray);
  p.Property(L"OnStartup", &TTrayIcon::OnStartup);
}

TTrayIcon::TTrayIcon(TComponent* owner) : TComponent(owner)
{
  // The record first: acquiring the handler gives it the icon's number.
  data_.cbSize = NOTIFYICONDATAW_V2_SIZE;
  data_.uFlags = kBaseFlags;
  data_.uCallbackMessage = WM_TRAYNOTIFY;
  handler_ = TTrayIconHandler::Acquire(this);
  data_.hWnd = handler_->Window();

  icon_ = std::make_unique<TIcon>();
  icon_->OnChange = TNotifyEvent(this, &TTrayIcon::IconChanged);
  cycleTimer_ = std::make_unique<TSimpleTimer>();
  cycleTimer_->SetCallBack(TNotifyEvent(this, &TTrayIcon::CycleTimerTick));
  clickTimer_ = std::make_unique<TSimpleTimer>();
  clickTimer_->SetCallBack(TNotifyEvent(this, &TTrayIcon::ClickTimerTick));
  exitTimer_ = std::make_unique<TSimpleTimer>(20, TNotifyEvent(this, &TTrayIcon::ExitTimerTick));
  menuKeysTimer_ = std::make_unique<TSimpleTimer>(50, TNotifyEvent(this, &TTrayIcon::MenuKeysTick));

  if (Application) {
    Application->HookMainWindow(TWindowHook(this, &TTrayIcon::HookAppProc));
    appHooked_ = true;
  }
  if (TWinControl* form = OwnerControl())
    formHook_ = TControlProcHook::Install(form, TWndMethod(this, &TTrayIcon::HookFormProc));
}

TTrayIcon::~TTrayIcon()
{
  SetIconVisible(false);
  cycleTimer_.reset();
  clickTimer_.reset();
  exitTimer_.reset();
  menuKeysTimer_.reset();
  if (appHooked_ && Application) Application->UnhookMainWindow(TWindowHook(this, &TTrayIcon::HookAppProc));
  if (TControlProcHook* hook = formHook_) {
    formHook_ = nullptr;
    hook->Remove();
  }
  icon_.reset();
  if (handler_ && handler_->Window()) KillTimer(handler_->Window(), data_.uID);
  TTrayIconHandler::Release(this);
}

TWinControl* TTrayIcon::OwnerControl() const
{
  return dynamic_cast<TWinControl*>(Owner());
}

void TTrayIcon::Loaded()
{
  TComponent::Loaded();
  if (OwnerControl() && !AskStartup()) {
    if (Application) Application->SetShowMainForm(false);
    HideMainForm();
  }
  // Each shell call is a round trip to the notification area's process;
  // the first screen does not wait for them. A timer's message comes only
  // once nothing is left to paint or to handle, and not before the form
  // that holds the icon is made.
  shellWaiting_ = handler_ && handler_->Window() &&
                  SetTimer(handler_->Window(), data_.uID, USER_TIMER_MINIMUM, nullptr);
  if (!shellWaiting_) TellShellLoadedState();
}

void TTrayIcon::TellShellLoadedState()
{
  // An icon shown meanwhile (sent to the tray) is in the shell already.
  // Otherwise the shell has never had it: there is nothing to change before
  // the add, which carries the icon and tip of the moment.
  const bool waiting = shellWaiting_;
  shellWaiting_ = false;
  if (waiting && iconVisible_) ShowIcon();
  const bool cycle = cycleIcons_;
  cycleIcons_ = !cycle;
  SetCycleIcons(cycle);
  const bool enterExit = wantEnterExitEvents_;
  wantEnterExitEvents_ = !enterExit;
  SetWantEnterExitEvents(enterExit);
  data_.uVersion = iconVersion_ == 1 ? NOTIFYICON_VERSION : 0;
  Notify(NIM_SETVERSION);
}

bool TTrayIcon::AskStartup()
{
  bool show = true;
  if (OnStartup) OnStartup(this, show);
  return show;
}

bool TTrayIcon::LoadDefaultIcon()
{
  return true;
}

// -- The shell

void TTrayIcon::InitIconData()
{
  HICON icon = icon_->Empty() ? nullptr : icon_->Handle();
  if (!icon && LoadDefaultIcon()) {
    // Without an icon of its own: the program's, at the tray's size.
    icon = Application ? Application->SmallIcon() : nullptr;
    if (!icon) icon = LoadIconW(nullptr, IDI_APPLICATION);
  }
  data_.hIcon = icon;
  if (!hint_.empty() && showHint_)
    CopyField(data_.szTip, hint_);
  else
    std::fill(std::begin(data_.szTip), std::end(data_.szTip), L'\0');
}

bool TTrayIcon::Notify(DWORD message)
{
  if (!handler_) return false;
  InitIconData();
  return ShellNotifyIconCall(message, &data_) != FALSE;
}

bool TTrayIcon::ShowIcon()
{
  iconVisible_ = true;
  shellWaiting_ = false;
  if (!Notify(NIM_ADD)) return false;
  // A new icon starts with the classic behaviour.
  if (iconVersion_ == 1) {
    data_.uVersion = NOTIFYICON_VERSION;
    Notify(NIM_SETVERSION);
  }
  return true;
}

bool TTrayIcon::HideIcon()
{
  iconVisible_ = false;
  // An icon the shell has not heard of yet is not there to delete or
  // change: the shell would answer no, after a round trip.
  if (shellWaiting_) return false;
  return Notify(NIM_DELETE);
}

bool TTrayIcon::ModifyIcon()
{
  if (shellWaiting_) return false;
  return Notify(NIM_MODIFY);
}

void TTrayIcon::SetIconVersion(int value)
{
  if (value == iconVersion_) return;
  iconVersion_ = value;
  if (Loading()) return;
  data_.uVersion = value == 1 ? NOTIFYICON_VERSION : 0;
  Notify(NIM_SETVERSION);
}

bool TTrayIcon::HideBalloon()
{
  data_.uFlags = kBaseFlags | NIF_INFO;
  data_.szInfo[0] = L'\0';
  const bool ok = ModifyIcon();
  data_.uFlags = kBaseFlags;
  return ok;
}

bool TTrayIcon::ShowBalloon(const std::wstring& title, const std::wstring& text, unsigned timeoutSeconds,
                            TBalloonHintIcon iconType)
{
  HideBalloon();
  data_.uFlags = kBaseFlags | NIF_INFO;
  CopyField(data_.szInfo, text);
  CopyField(data_.szInfoTitle, title);
  data_.uTimeout = timeoutSeconds * 1000;
  data_.dwInfoFlags = static_cast<DWORD>(iconType);
  const bool ok = ModifyIcon();
  data_.uFlags = kBaseFlags;
  return ok;
}

// -- Properties

void TTrayIcon::SetIconVisible(bool value)
{
  if (Loading()) {
    iconVisible_ = value;
    return;
  }
  if (value)
    ShowIcon();
  else if (iconVisible_)
    HideIcon();
}

void TTrayIcon::SetHint(const std::wstring& value)
{
  hint_ = value;
  if (!Loading()) ModifyIcon();
}

void TTrayIcon::SetShowHint(bool value)
{
  showHint_ = value;
  if (!Loading()) ModifyIcon();
}

void TTrayIcon::SetIcon(TIcon* value)
{
  icon_->Assign(value);
}

void TTrayIcon::IconChanged(TObject*)
{
  if (!Loading()) ModifyIcon();
}

void TTrayIcon::SetIconIndex(int value)
{
  const int last = iconList_ ? iconList_->Count() - 1 : 0;
  iconIndex_ = std::clamp(value, 0, std::max(last, 0));
  if (!Loading()) ModifyIcon();
}

void TTrayIcon::SetIconList(TImageList* value)
{
  if (iconList_ == value) return;
  if (iconList_) iconList_->RemoveFreeNotification(this);
  iconList_ = value;
  if (iconList_) iconList_->FreeNotification(this);
  if (!Loading()) SetIconIndex(iconIndex_);
}

void TTrayIcon::SetPopupMenu(TPopupMenu* value)
{
  if (popupMenu_ == value) return;
  if (popupMenu_) popupMenu_->RemoveFreeNotification(this);
  popupMenu_ = value;
  if (popupMenu_) popupMenu_->FreeNotification(this);
}

void TTrayIcon::SetCycleIcons(bool value)
{
  cycleIcons_ = value;
  if (Loading()) return;
  if (value) {
    SetIconIndex(0);
    cycleTimer_->SetInterval(cycleInterval_);
    // With an interval of 0 the timer does not run.
    cycleTimer_->SetEnabled(true);
  } else {
    cycleTimer_->SetEnabled(false);
  }
}

void TTrayIcon::SetWantEnterExitEvents(bool value)
{
  wantEnterExitEvents_ = value;
  if (Loading()) return;
  exitTimer_->SetEnabled(value);
}

void TTrayIcon::Notification(TComponent* component, TOperation operation)
{
  TComponent::Notification(component, operation);
  if (operation != TOperation::opRemove) return;
  if (component == iconList_) {
    iconList_ = nullptr;
    SetIconIndex(0);
  }
  if (component == popupMenu_) popupMenu_ = nullptr;
}

// -- The shell's callbacks

TShiftState TTrayIcon::ShiftNow(TShiftStateItem button) const
{
  TShiftState shift;
  if (GetAsyncKeyState(VK_SHIFT) < 0) shift.Include(ssShift);
  if (GetAsyncKeyState(VK_MENU) < 0) shift.Include(ssAlt);
  if (GetAsyncKeyState(VK_CONTROL) < 0) shift.Include(ssCtrl);
  shift.Include(button);
  return shift;
}

void TTrayIcon::HandleCallback(UINT event)
{
  if (!enabled_) return;
  // A handler may free the icon (and its form): nothing is touched after.
  const std::weak_ptr<bool> alive = life_;
  POINT p{};
  GetCursorPos(&p);
  const bool autoPopup = popupMenu_ && popupMenu_->AutoPopup();
  switch (event) {
    case WM_MOUSEMOVE: {
      if (wantEnterExitEvents_ && cursorOutside_) {
        MouseEnter();
        if (alive.expired()) return;
        cursorOutside_ = false;
      }
      TShiftState shift;
      if (GetAsyncKeyState(VK_SHIFT) < 0) shift.Include(ssShift);
      if (GetAsyncKeyState(VK_MENU) < 0) shift.Include(ssAlt);
      if (GetAsyncKeyState(VK_CONTROL) < 0) shift.Include(ssCtrl);
      MouseMove(shift, p.x, p.y);
      if (alive.expired()) return;
      lastMouse_ = p;
      break;
    }
    case WM_LBUTTONDOWN:
      if (OnDblClick) {
        clickTimer_->SetInterval(GetDoubleClickTime());
        clickTimer_->SetEnabled(true);
      }
      MouseDown(mbLeft, ShiftNow(ssLeft), p.x, p.y);
      if (alive.expired()) return;
      leftPressed_ = true;
      if (leftPopup_ && autoPopup) PopupAtCursor();
      break;
    case WM_LBUTTONUP:
      if (leftPressed_) {
        clickWaiting_ = true;
        if (!clickTimer_->Enabled()) {
          clickWaiting_ = false;
          dblClickSeen_ = false;
          leftPressed_ = false;
          Click();
          if (alive.expired()) return;
        }
      }
      leftPressed_ = false;
      MouseUp(mbLeft, ShiftNow(ssLeft), p.x, p.y);
      break;
    case WM_LBUTTONDBLCLK:
      clickWaiting_ = false;
      dblClickSeen_ = true;
      DblClick();
      if (alive.expired()) return;
      if (autoPopup && popupMenu_ && !leftPopup_) ClickDefaultItem();
      break;
    case WM_RBUTTONDOWN:
      MouseDown(mbRight, ShiftNow(ssRight), p.x, p.y);
      if (alive.expired()) return;
      if (autoPopup && popupMenu_) PopupAtCursor();
      break;
    case WM_RBUTTONUP:
      if (iconVersion_ == 0) MouseUp(mbRight, ShiftNow(ssRight), p.x, p.y);
      break;
    case WM_CONTEXTMENU:
    case NIN_SELECT:
    case NIN_KEYSELECT:
      if (iconVersion_ == 1) MouseUp(mbRight, ShiftNow(ssRight), p.x, p.y);
      break;
    case WM_MBUTTONDOWN:
      MouseDown(mbMiddle, ShiftNow(ssMiddle), p.x, p.y);
      break;
    case WM_MBUTTONUP:
      MouseUp(mbMiddle, ShiftNow(ssMiddle), p.x, p.y);
      break;
    case NIN_BALLOONSHOW:
      if (OnBalloonHintShow) OnBalloonHintShow(this);
      break;
    case NIN_BALLOONHIDE:
      if (OnBalloonHintHide) OnBalloonHintHide(this);
      break;
    case NIN_BALLOONTIMEOUT:
      if (OnBalloonHintTimeout) OnBalloonHintTimeout(this);
      break;
    case NIN_BALLOONUSERCLICK:
      if (OnBalloonHintClick) OnBalloonHintClick(this);
      break;
  }
}

void TTrayIcon::ClickDefaultItem()
{
  TMenuItem* items = popupMenu_->Items();
  for (int i = 0; i < items->Count(); ++i) {
    if (items->Items(i)->Default()) {
      items->Items(i)->Click();
      return;
    }
  }
}

void TTrayIcon::PopupAtCursor()
{
  if (!popupMenu_) return;
  // A balloon still up would lie over the menu.
  HideBalloon();
  // The menu hears the keys (Escape) and ends at a click elsewhere only
  // while a window of this thread is the foreground one: the owner's,
  // shown or sent to the tray, else the application's.
  if (HWND front = ForegroundTarget()) SetForegroundWindow(front);
  const std::weak_ptr<bool> pumped = life_;
  if (Application) Application->ProcessMessages();
  if (pumped.expired() || !popupMenu_) return;
  POINT p{};
  GetCursorPos(&p);
  const std::weak_ptr<bool> alive = life_;
  popupMenu_->SetPopupComponent(this);
  {
    // On an X display the click on the icon gave the keyboard to the
    // notification area, and a window of ours made the foreground one does
    // not always take it back: the menu itself is, while it shows (on
    // Windows the foreground owner is enough). Stopped however the menu
    // ends, unless the icon went with it.
    struct TMenuKeys {
      std::weak_ptr<bool> alive;
      TSimpleTimer* timer;
      ~TMenuKeys()
      {
        if (!alive.expired()) timer->SetEnabled(false);
      }
    } keys{alive, menuKeysTimer_.get()};
    if (OnAnXDisplay()) keys.timer->SetEnabled(true);
    popupMenu_->Popup(p.x, p.y);
  }
  if (alive.expired()) return;
  // A message to it after the menu, as the system asks: without one a menu
  // shown again may close as it opens.
  if (HWND front = ForegroundTarget()) PostMessageW(front, WM_NULL, 0, 0);
}

HWND TTrayIcon::ForegroundTarget() const
{
  if (TWinControl* owner = OwnerControl())
    if (owner->HandleAllocated()) return owner->Handle();
  return Application && Application->HandleAllocated() ? Application->Handle() : nullptr;
}

// -- Timers

void TTrayIcon::MenuKeysTick(TObject*)
{
  // On an X display the keys go to the window that holds the display's
  // input focus, and the click on the icon gave it to the notification
  // area: while it shows, the menu itself is the foreground window, which
  // takes the focus. The display ignores a focus request stamped before the
  // notification area's own, and each process stamps by its own reckoning
  // of the display's clock: a menu the system already holds for the
  // foreground one asks for the focus again on every tick, with a later
  // stamp each time.
  HWND front = GetForegroundWindow();
  if (IsShownMenu(front)) {
    SetFocus(nullptr);
    SetFocus(front);
    return;
  }
  HWND menu = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindShownMenu, reinterpret_cast<LPARAM>(&menu));
  if (menu) SetForegroundWindow(menu);
}

void TTrayIcon::ClickTimerTick(TObject*)
{
  clickTimer_->SetEnabled(false);
  const bool click = !dblClickSeen_ && clickWaiting_;
  if (click) clickWaiting_ = false;
  dblClickSeen_ = false;
  if (click) Click();
}

void TTrayIcon::CycleTimerTick(TObject*)
{
  if (!iconList_) return;
  const int count = iconList_->Count();
  if (count == 0) return;
  if (iconIndex_ >= count) iconIndex_ = 0;
  iconList_->GetIcon(iconIndex_, icon_.get());
  const int next = iconIndex_ + 1 < count ? iconIndex_ + 1 : 0;
  DoCycle(next);
  SetIconIndex(next);
}

void TTrayIcon::ExitTimerTick(TObject*)
{
  if (cursorOutside_) return;
  POINT p{};
  GetCursorPos(&p);
  if (p.x != lastMouse_.x || p.y != lastMouse_.y) {
    cursorOutside_ = true;
    MouseExit();
  }
}

// -- Event triggers

void TTrayIcon::Click()
{
  if (OnClick) OnClick(this);
}

void TTrayIcon::DblClick()
{
  if (OnDblClick) OnDblClick(this);
}

void TTrayIcon::DoCycle(int nextIndex)
{
  if (OnCycle) OnCycle(this, nextIndex);
}

void TTrayIcon::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TTrayIcon::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TTrayIcon::MouseMove(TShiftState shift, int x, int y)
{
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TTrayIcon::MouseEnter()
{
  if (OnMouseEnter) OnMouseEnter(this);
}

void TTrayIcon::MouseExit()
{
  if (OnMouseExit) OnMouseExit(this);
}

// -- Minimising to the tray

void TTrayIcon::HookFormProc(TMessage& msg)
{
  switch (msg.Msg) {
    case WM_SYSCOMMAND:
      if ((msg.WParam & 0xFFF0) == SC_MINIMIZE && MinimizeOwnerToTray()) {
        msg.Result = 1;
        return;
      }
      break;
    case WM_SHOWWINDOW:
      if (msg.WParam == 0 && msg.LParam == SW_PARENTCLOSING && !(Application && Application->Terminated()) &&
          MinimizeOwnerToTray()) {
        msg.Result = 1;
        return;
      }
      if (msg.WParam == 1) mainFormInTray_ = false;
      if (msg.WParam == 1 && msg.LParam == 0) {
        if (Application) SetForegroundWindow(Application->Handle());
        if (TWinControl* owner = OwnerControl())
          if (owner->HandleAllocated()) SetForegroundWindow(owner->Handle());
      }
      break;
  }
  if (formHook_) formHook_->CallPrevious(msg);
}

bool TTrayIcon::MinimizeOwnerToTray()
{
  // With no icon in the notification area nothing would bring the window
  // back: it minimises as a normal window.
  if (!minimizeToTray_ || !IconInShell()) return false;
  if (OnMinimizeToTray) OnMinimizeToTray(this);
  DoMinimizeToTray();
  return true;
}

void TTrayIcon::DoMinimizeToTray()
{
  HideMainForm();
  mainFormInTray_ = true;
  if (!iconVisible_) SetIconVisible(true);
}

bool TTrayIcon::HookAppProc(TMessage& msg)
{
  if (msg.Msg == WM_SIZE) {
    if (msg.WParam == SIZE_MINIMIZED && minimizeToTray_ && IconInShell()) DoMinimizeToTray();
  } else if (msg.Msg == WM_SYSCOMMAND) {
    if ((msg.WParam & 0xFFF0) == SC_RESTORE && Application) {
      if (TCustomForm* main = Application->MainForm()) {
        if (main->WindowState() == wsMinimized) main->SetWindowState(wsNormal);
        main->Show();
      }
    }
  } else if (msg.Msg == WM_WINDOWPOSCHANGED) {
    if (firstShowPending_) {
      firstShowPending_ = false;
      TCustomForm* main = Application ? Application->MainForm() : nullptr;
      if (main && main->FormStyle() == fsMDIForm && !AskStartup()) ShowWindow(Application->Handle(), SW_HIDE);
    }
  } else if (msg.Msg == WM_TASKBARCREATED && WM_TASKBARCREATED != 0) {
    // The watch need not add it once more.
    if (handler_) handler_->NoteShell();
    AddAgain();
  }
  return false;
}

void TTrayIcon::AddAgain()
{
  // An icon still waiting to be told to the shell is added then.
  if (iconVisible_ && !shellWaiting_) ShowIcon();
}

bool TTrayIcon::IconInShell()
{
  if (iconVisible_ && !shellWaiting_ && ModifyIcon()) return true;
  return ShowIcon();
}

void TTrayIcon::ShellGone()
{
  if (!mainFormInTray_ || !Application) return;
  mainFormInTray_ = false;
  TCustomForm* main = Application->MainForm();
  if (!main || main->Visible()) return;
  main->Show();
  Application->Minimize();
}

void TTrayIcon::RestoreMainForm()
{
  mainFormInTray_ = false;
  if (!OwnerControl() || !Application) return;
  TCustomForm* main = Application->MainForm();
  if (!main) return;
  Application->Restore();
  if (main->WindowState() == wsMinimized) main->SetWindowState(wsNormal);
  main->Show();
  SetForegroundWindow(Application->Handle());
}

void TTrayIcon::HideMainForm()
{
  if (!Application) return;
  if (TCustomForm* main = Application->MainForm()) main->Hide();
  if (Application->HandleAllocated() && IsWindowVisible(Application->Handle()))
    ShowWindow(Application->Handle(), SW_HIDE);
}
