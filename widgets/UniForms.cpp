/*
 * Makes forms in their Unicode window class and answers their hint display with
 * UniControlHintShow. A single TUniApplication passes the wide title and hint through to
 * Application. WideMessageBox picks an owner, may move the application window to the owner's
 * monitor, disables the task windows and saves the focus, then shows the box through
 * WideMessageBoxCall. A local guard undoes each of those steps in its destructor. The box call and
 * the monitor lookup both go through replaceable function pointers that start at the two helpers
 * here.
 */
#include "widgets/UniForms.h"

#include "platform/Threads.h"

namespace {

RegisterComponentClass<TUniForm> registerUniForm;

int CallMessageBoxW(HWND owner, const wchar_t* text, const wchar_t* caption, UINT flags)
{
  return MessageBoxW(owner, text, caption, flags);
}

TWindowMonitor NearestMonitor(HWND window)
{
  TWindowMonitor m;
  m.monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  // A null monitor or a failed info query gives an empty TWindowMonitor, and its null monitor
  // keeps WideMessageBox from moving the application window.
  if (!m.monitor || !GetMonitorInfoW(m.monitor, &info)) return {};
  m.rect = info.rcMonitor;
  return m;
}

}  // namespace

int (*WideMessageBoxCall)(HWND, const wchar_t*, const wchar_t*, UINT) = CallMessageBoxW;
TWindowMonitor (*WideMessageBoxMonitorCall)(HWND) = NearestMonitor;

// ---------------------------------------------------------------------------
// TUniForm

const TClassInfo& TUniForm::LayoutRootClass() const
{
  return TUniForm::StaticClassInfo();
}

void TUniForm::DefineProperties(TFiler& filer)
{
  TForm::DefineProperties(filer);
  DefineWideProperties(filer, this);
}

void TUniForm::CreateWindowHandle(const TCreateParams& params)
{
  TCreateParams p = params;
  // The window is made without the layered style; switching AlphaBlend or TransparentColor off and
  // on again applies that setting to the window just made.
  p.ExStyle &= ~static_cast<DWORD>(WS_EX_LAYERED);
  CreateUnicodeHandle(this, p, L"");
  if (AlphaBlend()) {
    SetAlphaBlend(false);
    SetAlphaBlend(true);
  } else if (TransparentColor()) {
    SetTransparentColor(false);
    SetTransparentColor(true);
  }
}

void TUniForm::Dispatch(TMessage& msg)
{
  // A CM_HINTSHOW that carries hint data is answered here and never reaches TForm.
  if (msg.Msg == CM_HINTSHOW && msg.LParam) {
    UniControlHintShow(this, *reinterpret_cast<THintInfo*>(msg.LParam));
    msg.Result = 0;
    return;
  }
  TForm::Dispatch(msg);
}

void TUniForm::DefaultHandler(TMessage& msg)
{
  TForm::DefaultHandler(msg);
  if (msg.Msg == WM_DESTROY) Perform(UniControlsDestroyWindowMessage());
}

// ---------------------------------------------------------------------------
// TUniApplication

TUniApplication& UniApplication()
{
  static TUniApplication* app = new TUniApplication(nullptr);  // lives to the end of the process
  return *app;
}

std::wstring TUniApplication::Title() const
{
  return Application->Title();
}

void TUniApplication::SetTitle(const std::wstring& value)
{
  Application->SetTitle(value);
}

std::wstring TUniApplication::Hint() const
{
  return Application->Hint();
}

void TUniApplication::SetHint(const std::wstring& value)
{
  Application->SetHint(value);
}

// ---------------------------------------------------------------------------
// WideMessageBox

int WideMessageBox(const wchar_t* text, const wchar_t* caption, UINT flags)
{
  HWND app = Application->Handle();
  HWND owner = GetActiveWindow();
  if (!owner && app) owner = GetLastActivePopup(app);
  if (!owner) owner = app;

  const TWindowMonitor boxMonitor = WideMessageBoxMonitorCall(owner);
  const TWindowMonitor appMonitor = app ? WideMessageBoxMonitorCall(app) : TWindowMonitor{};
  const UINT moveFlags = SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE;  // 0x1D
  RECT appRect{};
  bool moved = false;
  // For example, an owner on a monitor from left 1920 to right 3840 and top 0 to bottom 1080 moves
  // the application window's top-left corner to (2880, 540); its old rectangle is kept for the
  // restore.
  if (app && boxMonitor.monitor && boxMonitor.monitor != appMonitor.monitor && GetWindowRect(app, &appRect)) {
    const RECT& m = boxMonitor.rect;
    SetWindowPos(app, nullptr, m.left + (m.right - m.left) / 2, m.top + (m.bottom - m.top) / 2, 0, 0, moveFlags);
    moved = true;
  }
  if (Application->UseRightToLeftReading()) flags |= MB_RTLREADING;

  // Undone on every path, also when the box raises.
  struct Restore {
    HWND app, owner;
    bool moved;
    RECT appRect;
    std::vector<HWND> windows;
    TFocusState focus;
    ~Restore()
    {
      if (moved)
        SetWindowPos(app, nullptr, appRect.left, appRect.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
      EnableTaskWindows(windows);
      if (owner && IsWindow(owner)) SetActiveWindow(owner);
      RestoreFocusState(focus);
      Application->ModalFinished();
    }
  } restore{app, owner, moved, appRect, {}, {}};
  Application->ModalStarted();
  restore.windows = DisableTaskWindows(nullptr);
  restore.focus = SaveFocusState();
  return WideMessageBoxCall(owner, text, caption, flags);
}
