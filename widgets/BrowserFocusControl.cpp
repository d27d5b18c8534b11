/*
 * Keeps keyboard focus with an embedded browser. A hook on the application's main window watches
 * position-changing and activation messages. When the active form's active control is one of two
 * browser classes, matched by class name, and that control lacks the real keyboard focus, the hook
 * posts it WM_BROWSERTAKEFOCUS. TEWBFocusControl owns the hook and is shared by reference count
 * through a file-level pointer.
 */
#include "widgets/BrowserFocusControl.h"

#include "platform/Application.h"
#include "platform/Forms.h"

namespace {

// Shared by Acquire, ReleaseRef and Instance; it is null until the first Acquire and becomes null
// again after the last release.
TEWBFocusControl* focusInstance = nullptr;

// Whether the control's class is one of the browsers that take the focus
// back (by its own class, not a descendant's).
bool IsFocusKeepingBrowser(TWinControl* control)
{
  std::wstring name = control->ClassName();
  return name == L"THostedBrowser" || name == L"TEWBCore";
}

}  // namespace

TAppHookWindow::TAppHookWindow()
{
  if (Application) {
    Application->HookMainWindow(TWindowHook(this, &TAppHookWindow::HookProc));
    hooked_ = true;
  }
}

TAppHookWindow::~TAppHookWindow()
{
  if (hooked_ && Application) Application->UnhookMainWindow(TWindowHook(this, &TAppHookWindow::HookProc));
}

bool TAppHookWindow::HookProc(TMessage& msg)
{
  if (msg.Msg != WM_WINDOWPOSCHANGING && msg.Msg != CM_ACTIVATE) return false;
  if (!Screen) return false;
  TCustomForm* form = Screen->ActiveCustomForm();
  if (!form || !form->HandleAllocated()) return false;
  HWND active = GetActiveWindow();
  if (form->FormStyle() == fsMDIChild) {
    if (!IsChild(active, form->Handle())) return false;
  } else {
    // A non-MDI form must itself be the active window, and nothing is posted once the application
    // is terminating.
    if ((Application && Application->Terminated()) || active != form->Handle()) return false;
  }
  if (!form->CanFocus()) return false;
  TWinControl* control = form->ActiveControl();
  if (!control || !IsFocusKeepingBrowser(control) || !control->HandleAllocated()) return false;
  if (control->Handle() != GetFocus()) PostMessageW(control->Handle(), WM_BROWSERTAKEFOCUS, 0, 0);
  return false;
}

// ---------------------------------------------------------------------------

TEWBFocusControl::TEWBFocusControl()
{
  hookWindow_ = new TAppHookWindow;
}

TEWBFocusControl::~TEWBFocusControl()
{
  delete hookWindow_;
}

TEWBFocusControl* TEWBFocusControl::Acquire()
{
  if (!focusInstance) focusInstance = new TEWBFocusControl;
  ++focusInstance->refs_;
  return focusInstance;
}

void TEWBFocusControl::ReleaseRef()
{
  if (--refs_ > 0) return;
  if (focusInstance == this) focusInstance = nullptr;
  delete this;
}

TEWBFocusControl* TEWBFocusControl::Instance()
{
  return focusInstance;
}
