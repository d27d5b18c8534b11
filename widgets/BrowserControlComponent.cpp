/*
 * Browser support component. It loads URLMON on first use to set or query process-wide internet
 * feature controls. It shares one thread-level mouse hook, counted by reference, among the mouse
 * wheel fixes. On a wheel message over a browser window, the hook can move focus to the window
 * under the cursor and swallow the message. TBrowserControl owns one TMouseWheelFix and one
 * TFocusControl. In design mode it reads the current feature states; otherwise it applies a
 * non-empty feature set whenever one is assigned.
 */
#include "widgets/BrowserControlComponent.h"

#include <urlmon.h>

#include <utility>

#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/Guard.h"
#include "widgets/BrowserFocusControl.h"

namespace {

RegisterComponentClass<TBrowserControl> registerBrowserControl;

// URLMON.DLL, loaded once on first use.
struct UrlMon {
  bool tried = false;
  HMODULE module = nullptr;
  HRESULT(WINAPI* setFeature)(INTERNETFEATURELIST, DWORD, BOOL) = nullptr;
  HRESULT(WINAPI* isFeature)(INTERNETFEATURELIST, DWORD) = nullptr;

  // tried is set before the load, so a failed load is not retried until Free clears it.
  void Load()
  {
    if (tried) return;
    tried = true;
    module = LoadLibraryW(L"URLMON.DLL");
    if (!module) return;
    // The cast goes through a plain function pointer type to turn GetProcAddress's result into the
    // typed signature. A missing export leaves the pointer null.
    setFeature = reinterpret_cast<decltype(setFeature)>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "CoInternetSetFeatureEnabled")));
    isFeature = reinterpret_cast<decltype(isFeature)>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "CoInternetIsFeatureEnabled")));
  }
  void Free()
  {
    // Clearing tried lets the next call load the library again.
    if (module) FreeLibrary(module);
    module = nullptr;
    setFeature = nullptr;
    isFeature = nullptr;
    tried = false;
  }
} urlMon;

// The single hook object for the thread. Acquire creates it, and the last ReleaseRef deletes it
// and clears this pointer.
TEWBMouseHook* mouseHookInstance = nullptr;

// The nearest ancestor of window (from its parent up) of class
// "Shell Embedding".
HWND ShellEmbeddingOf(HWND window)
{
  // The search starts at the parent, so `window` itself never counts, even when its class is
  // "Shell Embedding".
  for (HWND w = GetParent(window); w; w = GetParent(w)) {
    wchar_t name[32] = {};
    GetClassNameW(w, name, 32);
    if (std::wstring(name) == L"Shell Embedding") return w;
  }
  return nullptr;
}

std::wstring ClassOf(HWND window)
{
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

}  // namespace

HRESULT SetInternetFeature(int feature, bool enabled)
{
  urlMon.Load();
  // E_NOTIMPL covers both a missing DLL and a missing export.
  if (!urlMon.setFeature) return E_NOTIMPL;
  return urlMon.setFeature(static_cast<INTERNETFEATURELIST>(feature), SET_FEATURE_ON_PROCESS, enabled ? TRUE : FALSE);
}

HRESULT IsInternetFeatureEnabled(int feature)
{
  urlMon.Load();
  if (!urlMon.isFeature) return E_NOTIMPL;
  // Only S_OK means enabled; the constructor below tests for exactly that value.
  return urlMon.isFeature(static_cast<INTERNETFEATURELIST>(feature), GET_FEATURE_FROM_PROCESS);
}

void FreeBrowserLibraries()
{
  urlMon.Free();
}

// ---------------------------------------------------------------------------
// TEWBMouseHook

TEWBMouseHook::TEWBMouseHook()
{
  // The hook is installed for the current thread only, with no module handle.
  hook_ = SetWindowsHookExW(WH_MOUSE, &TEWBMouseHook::HookEntry, nullptr, GetCurrentThreadId());
}

TEWBMouseHook::~TEWBMouseHook()
{
  if (hook_) UnhookWindowsHookEx(hook_);
}

TEWBMouseHook* TEWBMouseHook::Acquire(const TMouseWheelEvent& onMouseWheel, bool activeFormOnly)
{
  // Each Acquire overwrites OnMouseWheel and ActiveFormOnly with the newest caller's values, and
  // every holder shares them.
  if (!mouseHookInstance) mouseHookInstance = new TEWBMouseHook;
  ++mouseHookInstance->refs_;
  mouseHookInstance->OnMouseWheel = onMouseWheel;
  mouseHookInstance->ActiveFormOnly = activeFormOnly;
  return mouseHookInstance;
}

void TEWBMouseHook::ReleaseRef()
{
  if (--refs_ > 0) return;
  if (mouseHookInstance == this) mouseHookInstance = nullptr;
  delete this;
}

TEWBMouseHook* TEWBMouseHook::Instance()
{
  return mouseHookInstance;
}

LRESULT CALLBACK TEWBMouseHook::HookEntry(int code, WPARAM wParam, LPARAM lParam)
{
  TEWBMouseHook* self = mouseHookInstance;
  if (!self) return CallNextHookEx(nullptr, code, wParam, lParam);
  // Any failure inside HandleMouse is caught by Guarded, which returns 0 in that case.
  return Guarded([&] { return self->HandleMouse(code, wParam, lParam); }, LRESULT(0));
}

LRESULT TEWBMouseHook::HandleMouse(int code, WPARAM wParam, LPARAM lParam)
{
  if (code == HC_ACTION && wParam == WM_MOUSEWHEEL && lParam) {
    auto* record = reinterpret_cast<MOUSEHOOKSTRUCT*>(lParam);
    POINT point = record->pt;
    HWND under = WindowFromPoint(point);
    bool handled = false;
    // The handler can set handled to stop the focus move.
    if (OnMouseWheel) OnMouseWheel(this, point, under, record, handled);
    if (ActiveFormOnly) {
      TControl* control = FindDragTarget(point, true);
      TCustomForm* form = control ? GetParentForm(control) : nullptr;
      // With ActiveFormOnly set, this replaces the handler's answer whenever a form is found under
      // the point: the message counts as handled exactly when that form is not the active form.
      if (form) handled = Screen && form != Screen->ActiveCustomForm();
    }
    HWND focused = GetFocus();
    if (!handled && under && focused) {
      HWND underHost = ShellEmbeddingOf(under);
      HWND focusedHost = ShellEmbeddingOf(focused);
      // Focus moves when the window under the cursor lies inside a browser and either focus is
      // outside that browser or focus sits on its "Shell DocObject View".
      if (underHost && (underHost != focusedHost || ClassOf(focused) == L"Shell DocObject View")) {
        ::SetFocus(under);
        // A nonzero return keeps the message from the target window, and the next hook is not
        // called.
        return 2;
      }
    }
  }
  return CallNextHookEx(hook_, code, wParam, lParam);
}

// ---------------------------------------------------------------------------
// The fixes

void TMouseWheelFix::Publish(TPublisher<TMouseWheelFix>& p)
{
  p.Property(L"Active", &TMouseWheelFix::Active, &TMouseWheelFix::SetActive).Default(true);
  p.Property(L"ActiveFormOnly", &TMouseWheelFix::ActiveFormOnly, &TMouseWheelFix::SetActiveFormOnly).Default(false);
}

TMouseWheelFix::~TMouseWheelFix()
{
  // The pointer is cleared before the release, so it never points at a hook that may already be
  // deleted.
  if (hook_) std::exchange(hook_, nullptr)->ReleaseRef();
}

void TMouseWheelFix::SetActive(bool value)
{
  active_ = value;
  // In design mode only the flag is stored and no hook is acquired.
  if (owner_ && owner_->Designing()) return;
  if (value && !hook_) {
    hook_ = TEWBMouseHook::Acquire(owner_ ? owner_->OnMouseWheel : TMouseWheelEvent(), activeFormOnly_);
  } else if (!value && hook_) {
    std::exchange(hook_, nullptr)->ReleaseRef();
  }
}

void TMouseWheelFix::SetActiveFormOnly(bool value)
{
  activeFormOnly_ = value;
  // The hook is shared, so this setting also changes the behaviour for every other holder.
  if (hook_) hook_->ActiveFormOnly = value;
}

void TFocusControl::Publish(TPublisher<TFocusControl>& p)
{
  p.Property(L"Active", &TFocusControl::Active, &TFocusControl::SetActive).Default(true);
}

TFocusControl::~TFocusControl()
{
  if (focus_) std::exchange(focus_, nullptr)->ReleaseRef();
}

void TFocusControl::SetActive(bool value)
{
  active_ = value;
  if (owner_ && owner_->Designing()) return;
  if (value && !focus_) {
    focus_ = TEWBFocusControl::Acquire();
  } else if (!value && focus_) {
    std::exchange(focus_, nullptr)->ReleaseRef();
  }
}

// ---------------------------------------------------------------------------
// TBrowserControl

void TBrowserControl::Publish(TPublisher<TBrowserControl>& p)
{
  p.Property(L"MouseWheelFix", &TBrowserControl::MouseWheelFix, nullptr);
  p.Property(L"FocusControl", &TBrowserControl::FocusControl, nullptr);
  p.Property(L"InternetFeatures", &TBrowserControl::InternetFeatures, &TBrowserControl::SetInternetFeatures)
      .Default(TInternetFeatures{});
  p.Property(L"OnMouseWheel", &TBrowserControl::OnMouseWheel);
}

TBrowserControl::TBrowserControl(TComponent* owner) : TComponent(owner)
{
  mouseWheelFix_ = new TMouseWheelFix(this);
  focusControl_ = new TFocusControl(this);
  // At design time the property starts from the process's current feature states.
  if (Designing()) {
    for (int i = 0; i < EntryCount; ++i)
      if (IsInternetFeatureEnabled(i) == S_OK) features_.Include(static_cast<TInternetFeatureList>(i));
  }
}

TBrowserControl::~TBrowserControl()
{
  if (!Designing()) {
    mouseWheelFix_->SetActive(false);
    focusControl_->SetActive(false);
  }
  delete mouseWheelFix_;
  delete focusControl_;
}

void TBrowserControl::Loaded()
{
  TComponent::Loaded();
  // The hook copied OnMouseWheel when the fix was activated. After loading, the handler is copied
  // again so the hook uses the loaded value.
  if (TEWBMouseHook* hook = mouseWheelFix_->HookObject()) hook->OnMouseWheel = OnMouseWheel;
}

void TBrowserControl::SetInternetFeatures(TInternetFeatures value)
{
  features_ = value;
  // An empty set leaves every feature unchanged instead of switching them all off.
  if (value.Empty()) return;
  // Every index from 0 to EntryCount - 1 is set on or off to match the set.
  for (int i = 0; i < EntryCount; ++i) SetInternetFeature(i, value.Contains(static_cast<TInternetFeatureList>(i)));
}
