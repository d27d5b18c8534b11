// The browser host's client site (internal to the browser units): the
// framework's control site plus every interface the browser asks its host
// about, each answered by TCustomHostedBrowser. A site whose control has
// gone answers E_UNEXPECTED; no exception leaves a method.
#pragma once

#include "platform/Guard.h"
#include "widgets/BrowserCore.h"

// Opens the HTML Help library on first use; called is false without it.
HWND CallHtmlHelpA(HWND window, const char* file, UINT command, DWORD_PTR data, bool& called);

// Runs a host method for a live control; a gone control or an exception
// answers E_UNEXPECTED.
template <typename F>
inline HRESULT HostCall(TCustomHostedBrowser* control, F&& body)
{
  // A null control means the site has outlived its browser, so the body is never run with it.
  if (!control) return E_UNEXPECTED;
  // Wrapping the body keeps any exception from crossing the COM boundary into the browser engine.
  return Guarded([&]() -> HRESULT { return body(control); }, E_UNEXPECTED);
}

// Each method checks its out-pointers before anything else, with E_POINTER or, in Authenticate,
// E_INVALIDARG. It then clears them and passes the work through HostCall to the control's method
// or event. With no event assigned, it answers that method's own fixed default, such as S_FALSE,
// S_OK, E_FAIL or E_NOTIMPL.
class THostSite : public TOleControlSite,
                  public IAuthenticate,
                  public IZoomEvents,
                  public IHostBehaviorInit,
                  public IHTMLOMWindowServices,
                  public IDownloadManager,
                  public IProtectFocus,
                  public INewWindowManager,
                  public IServiceProvider,
                  public IOleCommandTarget,
                  public IDropTarget,
                  public IDocHostUIHandler2,
                  public IDocHostShowUI {
public:
  explicit THostSite(TCustomHostedBrowser* control) : TOleControlSite(control) {}

  // HostCall turns a null result here into E_UNEXPECTED.
  TCustomHostedBrowser* Host() const { return static_cast<TCustomHostedBrowser*>(Control()); }

  // Every inherited interface resolves its IUnknown to the framework site, so the object keeps one
  // identity and one reference count.
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return TOleControlSite::QueryInterface(iid, out); }
  STDMETHODIMP_(ULONG) AddRef() override { return TOleControlSite::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return TOleControlSite::Release(); }

  // The ambient IDispatch is the framework site's.
  STDMETHODIMP GetTypeInfoCount(UINT* count) override { return TOleControlSite::GetTypeInfoCount(count); }
  STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override
  {
    return TOleControlSite::GetTypeInfo(index, lcid, info);
  }
  STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override
  {
    return TOleControlSite::GetIDsOfNames(iid, names, count, lcid, ids);
  }
  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* excepInfo, UINT* argErr) override
  {
    return TOleControlSite::Invoke(id, iid, lcid, flags, params, result, excepInfo, argErr);
  }
  // Both IOleControlSite and IDocHostUIHandler have a TranslateAccelerator.
  STDMETHODIMP TranslateAccelerator(MSG* msg, DWORD modifiers) override
  {
    // This two-argument overload belongs to the control site and goes to the framework; the
    // three-argument one further down serves IDocHostUIHandler.
    return TOleControlSite::TranslateAccelerator(msg, modifiers);
  }

  // -- IDocHostUIHandler(2)
  STDMETHODIMP ShowContextMenu(DWORD kind, POINT* point, IUnknown* commandTarget, IDispatch* object) override
  {
    // The control alone decides, and its HRESULT reaches the engine unchanged.
    return HostCall(Host(), [&](auto* c) { return c->ShowContextMenu(kind, point, commandTarget, object); });
  }
  STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override
  {
    // Checked outside HostCall, so a null pointer answers E_POINTER even when the control has
    // gone.
    if (!info) return E_POINTER;
    return HostCall(Host(), [&](auto* c) -> HRESULT {
      // The defaults go in first, then OnGetHostInfo may change any field, then CompleteHostInfo
      // fills host CSS and namespace only where they are still null, so a handler's own strings
      // win.
      info->cbSize = sizeof(DOCHOSTUIINFO);
      info->dwFlags = c->HostUIFlags();
      info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
      info->pchHostCss = nullptr;
      info->pchHostNS = nullptr;
      if (c->OnGetHostInfo) c->OnGetHostInfo(c, *info);
      c->CompleteHostInfo(*info);
      return S_OK;
    });
  }
  STDMETHODIMP ShowUI(DWORD kind, IOleInPlaceActiveObject* activeObject, IOleCommandTarget* commandTarget,
                      IOleInPlaceFrame* frame, IOleInPlaceUIWindow* document) override
  {
    return HostCall(Host(), [&](auto* c) -> HRESULT {
      // S_FALSE leaves the engine's own menus and toolbars in place unless OnShowUI sets another
      // result.
      HRESULT result = S_FALSE;
      if (c->OnShowUI) c->OnShowUI(c, kind, activeObject, commandTarget, frame, document, result);
      return result;
    });
  }
  STDMETHODIMP HideUI() override
  {
    return HostCall(Host(), [&](auto* c) -> HRESULT {
      HRESULT result = S_FALSE;
      if (c->OnHideUI) c->OnHideUI(c, result);
      return result;
    });
  }
  STDMETHODIMP UpdateUI() override
  {
    return HostCall(Host(), [&](auto* c) -> HRESULT {
      HRESULT result = S_FALSE;
      if (c->OnUpdateUI) c->OnUpdateUI(c, result);
      return result;
    });
  }
  STDMETHODIMP EnableModeless(BOOL enable) override
  {
    return HostCall(Host(), [&](auto* c) -> HRESULT {
      // The BOOL becomes a bool for the event, and the answer is S_OK with or without a handler.
      if (c->OnEnableModeless) c->OnEnableModeless(c, enable != FALSE);
      return S_OK;
    });
  }
  STDMETHODIMP OnDocWindowActivate(BOOL activate) override
  {
    return HostCall(Host(), [&](auto* c) -> HRESULT {
      if (c->OnOnDocWindowActivate) c->OnOnDocWindowActivate(c, activate != FALSE);
      return S_OK;
    });
  }
  STDMETHODIMP OnFrameWindowActivate(BOOL activate) override
  {
    return HostCall(Host(), [&](auto* c) -> HRESULT {
      if (c->OnOnFrameWindowActivate) c->OnOnFrameWindowActivate(c, activate != FALSE);
      return S_OK;
    });
  }
  STDMETHODIMP ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frameWindow) override
  {
    return HostCall(Host(), [&](auto* c) -> HRESULT {
      if (c->OnResizeBorder) c->OnResizeBorder(c, border, window, frameWindow != FALSE);
      return S_OK;
    });
  }
  STDMETHODIMP TranslateAccelerator(LPMSG msg, const GUID* group, DWORD command) override
  {
    return HostCall(Host(), [&](auto* c) -> HRESULT {
      // A shortcut that FilterCtrlShortcut takes is reported handled before OnTranslateAccelerator
      // sees it. Otherwise S_FALSE lets the engine process the key unless the event sets handled.
      if (msg && c->FilterCtrlShortcut(*msg)) return S_OK;
      bool handled = false;
      if (c->OnTranslateAccelerator) c->OnTranslateAccelerator(c, msg, group, command, handled);
      return handled ? S_OK : S_FALSE;
    });
  }
  // Both registry-path queries share KeyPath; the flag tells which of the two is asking.
  STDMETHODIMP GetOptionKeyPath(LPOLESTR* key, DWORD) override { return KeyPath(key, false); }
  STDMETHODIMP GetOverrideKeyPath(LPOLESTR* key, DWORD) override { return KeyPath(key, true); }
  STDMETHODIMP GetDropTarget(IDropTarget*, IDropTarget** target) override
  {
    // Cleared before HostCall, so an E_UNEXPECTED answer or an exception still leaves no stale
    // interface in the caller's variable.
    if (!target) return E_POINTER;
    *target = nullptr;
    return HostCall(Host(), [&](auto* c) { return c->GetDropTarget(target); });
  }
  STDMETHODIMP GetExternal(IDispatch** external) override
  {
    if (!external) return E_POINTER;
    *external = nullptr;
    return HostCall(Host(), [&](auto* c) -> HRESULT {
      IDispatch* answer = nullptr;
      // The event hands back a pointer without a reference, so AddRef gives the caller the
      // reference a COM out-parameter carries. A null answer is S_FALSE with *external left null.
      if (c->OnGetExternal) c->OnGetExternal(c, answer);
      if (!answer) return S_FALSE;
      answer->AddRef();
      *external = answer;
      return S_OK;
    });
  }
  STDMETHODIMP TranslateUrl(DWORD translate, LPWSTR url, LPWSTR* translated) override
  {
    if (!translated) return E_POINTER;
    *translated = nullptr;
    return HostCall(Host(), [&](auto* c) -> HRESULT {
      std::wstring answer;
      // A null url reaches the handler as empty text. An empty answer means no translation, giving
      // S_FALSE with *translated still null.
      if (c->OnTranslateUrl) c->OnTranslateUrl(c, translate, url ? std::wstring(url) : std::wstring(), answer);
      if (answer.empty()) return S_FALSE;
      *translated = CoTaskStrDup(answer);
      return S_OK;
    });
  }
  STDMETHODIMP FilterDataObject(IDataObject* data, IDataObject** replacement) override
  {
    if (!replacement) return E_POINTER;
    *replacement = nullptr;
    return HostCall(Host(), [&](auto* c) -> HRESULT {
      IDataObject* answer = nullptr;
      // As in GetExternal, the handler's pointer gains a reference before it is returned, and no
      // answer gives S_FALSE.
      if (c->OnFilterDataObject) c->OnFilterDataObject(c, data, answer);
      if (!answer) return S_FALSE;
      answer->AddRef();
      *replacement = answer;
      return S_OK;
    });
  }

  // -- IDocHostShowUI
  STDMETHODIMP ShowMessage(HWND window, LPOLESTR text, LPOLESTR caption, DWORD type, LPOLESTR helpFile,
                           DWORD helpContext, LRESULT* result) override
  {
    return HostCall(Host(), [&](auto* c) -> HRESULT {
      // Without a handler, S_FALSE lets the engine show its own message box. The handler's LRESULT
      // is written only when the caller supplied somewhere to put it.
      if (!c->OnShowMessage) return S_FALSE;
      LRESULT answer = 0;
      HRESULT hr = c->OnShowMessage(c, window, text, caption, type, helpFile, helpContext, answer);
      if (result) *result = answer;
      return hr;
    });
  }
  STDMETHODIMP ShowHelp(HWND window, LPOLESTR helpFile, UINT command, DWORD data, POINT mousePos,
                        IDispatch* hit) override
  {
    return HostCall(Host(), [&](auto* c) -> HRESULT {
      // A handler takes over entirely. Otherwise the control's HelpFile is opened with HTML Help
      // only when the engine named no help file. S_FALSE results when HelpFile is empty or the
      // library could not be called.
      if (c->OnShowHelpRequest) return c->OnShowHelpRequest(c, window, helpFile, command, data, mousePos, hit);
      if ((!helpFile || !*helpFile) && !c->HelpFile.empty()) {
        bool called = false;
        CallHtmlHelpA(window, c->HelpFile.c_str(), command, data, called);
        if (called) return S_OK;
      }
      return S_FALSE;
    });
  }

  // -- IOleCommandTarget
  STDMETHODIMP QueryStatus(const GUID*, ULONG, OLECMD*, OLECMDTEXT*) override { return S_OK; }
  STDMETHODIMP Exec(const GUID* group, DWORD command, DWORD option, VARIANT* in, VARIANT* out) override
  {
    // The control's own Exec decides which command groups and ids the host handles.
    return HostCall(Host(), [&](auto* c) { return c->Exec(group, command, option, in, out); });
  }

  // -- IServiceProvider
  STDMETHODIMP QueryService(REFGUID service, REFIID iid, void** out) override
  {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Which services the host offers is decided by the control's QueryService.
    return HostCall(Host(), [&](auto* c) { return c->QueryService(service, iid, out); });
  }

  // -- IDropTarget
  STDMETHODIMP DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override
  {
    return HostCall(Host(), [&](auto* c) -> HRESULT {
      // The effect starts as DROPEFFECT_NONE, so without a handler nothing is accepted, while the
      // call itself still succeeds with S_OK.
      if (effect) *effect = DROPEFFECT_NONE;
      HRESULT result = S_OK;
      if (c->OnDragEnter) c->OnDragEnter(c, data, keyState, point, effect, result);
      return result;
    });
  }
  STDMETHODIMP DragOver(DWORD keyState, POINTL point, DWORD* effect) override
  {
    return HostCall(Host(), [&](auto* c) -> HRESULT {
      // Same default as DragEnter: refused unless OnDragOver2 sets an effect.
      if (effect) *effect = DROPEFFECT_NONE;
      HRESULT result = S_OK;
      if (c->OnDragOver2) c->OnDragOver2(c, keyState, point, effect, result);
      return result;
    });
  }
  STDMETHODIMP DragLeave() override
  {
    return HostCall(Host(), [&](auto* c) -> HRESULT {
      if (c->OnDragLeave) c->OnDragLeave(c);
      return S_OK;
    });
  }
  STDMETHODIMP Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override
  {
    return HostCall(Host(), [&](auto* c) -> HRESULT {
      if (effect) *effect = DROPEFFECT_NONE;
      HRESULT result = S_OK;
      if (c->OnDropEvent) c->OnDropEvent(c, data, keyState, point, effect, result);
      return result;
    });
  }

  // -- INewWindowManager
  STDMETHODIMP EvaluateNewWindow(LPCWSTR url, LPCWSTR name, LPCWSTR urlContext, LPCWSTR features, BOOL replace,
                                 DWORD flags, DWORD userActionTime) override
  {
    return HostCall(Host(), [&](auto* c) -> HRESULT {
      // E_FAIL without a handler hands the new-window decision back to the engine's own rules;
      // Text turns null strings into empty ones.
      HRESULT result = E_FAIL;
      if (c->OnEvaluateNewWindow)
        c->OnEvaluateNewWindow(c, Text(url), Text(name), Text(urlContext), Text(features), replace != FALSE, flags,
                               userActionTime, result);
      return result;
    });
  }

  // -- IDownloadManager
  STDMETHODIMP Download(IMoniker* moniker, IBindCtx* bindContext, DWORD bindVerb, LONG bindFlags, BINDINFO* bindInfo,
                        LPCOLESTR headers, LPCOLESTR redirect, UINT codePage) override
  {
    return HostCall(Host(), [&](auto* c) -> HRESULT {
      // E_NOTIMPL without a handler lets the engine fall back to its own download handling.
      HRESULT result = E_NOTIMPL;
      if (c->OnFileDownload)
        c->OnFileDownload(c, moniker, bindContext, bindVerb, bindFlags, bindInfo, headers, redirect, codePage, result);
      return result;
    });
  }

  // -- IAuthenticate
  STDMETHODIMP Authenticate(HWND* window, LPWSTR* userName, LPWSTR* password) override
  {
    // All three out-pointers are required here, and all three are nulled before the control is
    // asked.
    if (!window || !userName || !password) return E_INVALIDARG;
    *window = nullptr;
    *userName = nullptr;
    *password = nullptr;
    return HostCall(Host(), [&](auto* c) -> HRESULT {
      // The window offered is the control's own handle when it has one, else null; the handler may
      // replace it.
      HWND w = c->HandleAllocated() ? c->Handle() : nullptr;
      std::wstring user, pass;
      HRESULT result = S_OK;
      if (c->OnAuthenticate) c->OnAuthenticate(c, w, user, pass, result);
      *window = w;
      // Credentials go back only as a pair: if either text is empty, both out-pointers stay null
      // while the handler's result is still returned.
      if (!user.empty() && !pass.empty()) {
        *userName = CoTaskStrDup(user);
        *password = CoTaskStrDup(pass);
      }
      return result;
    });
  }

  // -- IProtectFocus
  STDMETHODIMP AllowFocusChange(BOOL* allow) override
  {
    if (!allow) return E_POINTER;
    return HostCall(Host(), [&](auto* c) -> HRESULT {
      // The answer starts from the control's allowFocus_ field, which OnAllowFocusChange may
      // override; once the body runs, the call returns S_OK.
      bool answer = c->allowFocus_;
      if (c->OnAllowFocusChange) c->OnAllowFocusChange(c, answer);
      *allow = answer ? TRUE : FALSE;
      return S_OK;
    });
  }

  // -- IZoomEvents
  STDMETHODIMP OnZoomPercentChanged(ULONG percent) override
  {
    return HostCall(Host(), [&](auto* c) -> HRESULT {
      // S_FALSE when no handler is assigned; otherwise the handler's HRESULT is returned as it is.
      return c->OnZoomPercentChange ? c->OnZoomPercentChange(c, percent) : S_FALSE;
    });
  }

  // -- IHostBehaviorInit
  STDMETHODIMP PopulateNamespaceTable() override
  {
    return HostCall(Host(), [&](auto* c) -> HRESULT {
      if (c->OnPopulateNSTable) c->OnPopulateNSTable(c);
      return S_OK;
    });
  }

  // -- IHTMLOMWindowServices
  STDMETHODIMP moveTo(LONG x, LONG y) override { return Window(true, false, x, y, &TCustomHostedBrowser::OnMove); }
  // The four window-services calls differ only in two flags and the event. moveTo is an absolute
  // move, moveBy a relative move, resizeTo an absolute size and resizeBy a relative size.
  STDMETHODIMP moveBy(LONG x, LONG y) override { return Window(true, true, x, y, &TCustomHostedBrowser::OnMoveBy); }
  STDMETHODIMP resizeTo(LONG x, LONG y) override { return Window(false, false, x, y, &TCustomHostedBrowser::OnResize); }
  STDMETHODIMP resizeBy(LONG x, LONG y) override
  {
    return Window(false, true, x, y, &TCustomHostedBrowser::OnResizeBy);
  }

protected:
  // Each extra interface id is mapped to its own base subobject, so the pointer handed out has the
  // right layout. Both IDocHostUIHandler ids share the IDocHostUIHandler2 subobject, which extends
  // the first. Every other id goes to the framework site.
  void* FindInterface(REFIID iid) override
  {
    if (iid == IID_IAuthenticate) return static_cast<IAuthenticate*>(this);
    if (iid == IID_IZoomEvents) return static_cast<IZoomEvents*>(this);
    if (iid == IID_IHostBehaviorInit) return static_cast<IHostBehaviorInit*>(this);
    if (iid == IID_IHTMLOMWindowServices) return static_cast<IHTMLOMWindowServices*>(this);
    if (iid == IID_IDownloadManager) return static_cast<IDownloadManager*>(this);
    if (iid == IID_IProtectFocus) return static_cast<IProtectFocus*>(this);
    if (iid == IID_INewWindowManager) return static_cast<INewWindowManager*>(this);
    if (iid == IID_IServiceProvider) return static_cast<IServiceProvider*>(this);
    if (iid == IID_IOleCommandTarget) return static_cast<IOleCommandTarget*>(this);
    if (iid == IID_IDropTarget) return static_cast<IDropTarget*>(this);
    if (iid == IID_IDocHostUIHandler || iid == IID_IDocHostUIHandler2) return static_cast<IDocHostUIHandler2*>(this);
    if (iid == IID_IDocHostShowUI) return static_cast<IDocHostShowUI*>(this);
    return TOleControlSite::FindInterface(iid);
  }

private:
  // A null wide string becomes empty text, so events never receive null.
  static std::wstring Text(LPCWSTR s) { return s ? std::wstring(s) : std::wstring(); }

  HRESULT KeyPath(LPOLESTR* key, bool override)
  {
    if (!key) return E_POINTER;
    *key = nullptr;
    return HostCall(Host(), [&](auto* c) -> HRESULT {
      // The path is offered through only one query: with OverrideOptionKeyPath true only
      // GetOverrideKeyPath returns it, and with false only GetOptionKeyPath does. An empty path
      // answers S_FALSE to both.
      if (c->OptionKeyPath.empty() || c->OverrideOptionKeyPath != override) return S_FALSE;
      *key = CoTaskStrDup(StringToWide(c->OptionKeyPath));
      return S_OK;
    });
  }

  // event points to the event member to fire, so one body serves all four window calls.
  HRESULT Window(bool move, bool relative, LONG x, LONG y, TWindowPointEvent TCustomHostedBrowser::*event)
  {
    return HostCall(Host(), [&](auto* c) -> HRESULT {
      // With FloatingHosting, the parent form is moved or resized first. Then the matching event
      // fires with the raw x and y, and the answer is S_OK either way.
      if (c->FloatingHosting) c->MoveParentForm(move, relative, x, y);
      if (c->*event) (c->*event)(c, x, y);
      return S_OK;
    });
  }
};
