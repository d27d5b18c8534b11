// The system's web-browser control (Shell.Explorer) as a windowed control:
// TEWB creates the browser object on first use, is its OLE container (the
// client site below), in-place activates it when the control's window is
// made (the control's window is the browser's own "Shell Embedding"
// window, subclassed by the framework), offers navigation and late-bound
// properties, and hands the browser's DWebBrowserEvents2 events to
// closures. TWebBrowser is the plain browser a layout places.
//
// Lifetime: the control holds one reference to its client site; the site
// only points back at the control and is told when the control goes, so a
// call the browser makes afterwards answers E_UNEXPECTED instead of
// touching a freed control.
#pragma once

#include "platform/Win.h"

#include <exdisp.h>
#include <ole2.h>
#include <olectl.h>

#include <atomic>
#include <string>

#include "platform/ComObj.h"
#include "platform/Controls.h"

class TEWB;

// The control site every hosted browser has: IOleClientSite,
// IOleInPlaceSite, IOleControlSite and the ambient-property IDispatch.
// Descendants add interfaces by overriding FindInterface; every method
// is guarded (no exception reaches the browser).
class TOleControlSite : public IOleClientSite, public IOleInPlaceSite, public IOleControlSite, public IDispatch {
public:
  explicit TOleControlSite(TEWB* control) : control_(control) {}
  TOleControlSite(const TOleControlSite&) = delete;
  TOleControlSite& operator=(const TOleControlSite&) = delete;

  // The control is going: later calls answer E_UNEXPECTED.
  void Detach() { control_ = nullptr; }
  TEWB* Control() const { return control_; }
  LONG RefCount() const { return refs_; }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IOleClientSite
  STDMETHODIMP SaveObject() override;
  STDMETHODIMP GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
  STDMETHODIMP GetContainer(IOleContainer** container) override;
  STDMETHODIMP ShowObject() override;
  STDMETHODIMP OnShowWindow(BOOL show) override;
  STDMETHODIMP RequestNewObjectLayout() override;

  // IOleWindow, IOleInPlaceSite
  STDMETHODIMP GetWindow(HWND* window) override;
  STDMETHODIMP ContextSensitiveHelp(BOOL enterMode) override;
  STDMETHODIMP CanInPlaceActivate() override;
  STDMETHODIMP OnInPlaceActivate() override;
  STDMETHODIMP OnUIActivate() override;
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT posRect, LPRECT clipRect,
                                LPOLEINPLACEFRAMEINFO frameInfo) override;
  STDMETHODIMP Scroll(SIZE extent) override;
  STDMETHODIMP OnUIDeactivate(BOOL undoable) override;
  STDMETHODIMP OnInPlaceDeactivate() override;
  STDMETHODIMP DiscardUndoState() override;
  STDMETHODIMP DeactivateAndUndo() override;
  STDMETHODIMP OnPosRectChange(LPCRECT posRect) override;

  // IOleControlSite
  STDMETHODIMP OnControlInfoChanged() override;
  STDMETHODIMP LockInPlaceActive(BOOL lock) override;
  STDMETHODIMP GetExtendedControl(IDispatch** control) override;
  STDMETHODIMP TransformCoords(POINTL* himetric, POINTF* container, DWORD flags) override;
  STDMETHODIMP TranslateAccelerator(MSG* msg, DWORD modifiers) override;
  STDMETHODIMP OnFocus(BOOL gotFocus) override;
  STDMETHODIMP ShowPropertyFrame() override;

  // IDispatch: the ambient properties (answered by the control)
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* excepInfo, UINT* argErr) override;

protected:
  virtual ~TOleControlSite() = default;
  // The interface pointer for iid, or nil (no reference taken).
  virtual void* FindInterface(REFIID iid);

private:
  std::atomic<LONG> refs_{1};
  TEWB* control_;
};

// ---------------------------------------------------------------------------
// The browser's events

using TEWBBeforeNavigate2Event = Closure<void(TObject* sender, IDispatch* disp, const std::wstring& url, int flags,
                                              const std::wstring& targetFrameName, const VARIANT& postData,
                                              const std::wstring& headers, bool& cancel)>;
// The handler may set disp to the browser that is to show the new window;
// the control takes its own reference for the browser.
using TEWBNewWindow2Event = Closure<void(TObject* sender, IDispatch*& disp, bool& cancel)>;
using TEWBTextEvent = Closure<void(TObject* sender, const std::wstring& text)>;
using TEWBNavigateCompleteEvent = Closure<void(TObject* sender, IDispatch* disp, const std::wstring& url)>;
using TEWBNavigateErrorEvent = Closure<void(TObject* sender, IDispatch* disp, const std::wstring& url,
                                            const std::wstring& frame, int statusCode, bool& cancel)>;
using TEWBCommandStateChangeEvent = Closure<void(TObject* sender, int command, bool enable)>;

// Dispatch identifiers of the browser's properties used by name here.
constexpr DISPID kDispIdApplication = 200;
constexpr DISPID kDispIdDocument = 203;
constexpr DISPID kDispIdSilent = 551;
constexpr DISPID kDispIdRegisterAsBrowser = 552;
constexpr DISPID kDispIdRegisterAsDropTarget = 553;

class TEWB : public TWinControl {
  KESTR_CLASS(TEWB, TWinControl)
public:
  static void Publish(TPublisher<TEWB>& p);

  explicit TEWB(TComponent* owner);
  ~TEWB() override;
  // Closes the browser while the whole control still answers its calls.
  void BeforeDestruction() override;

  // -- The browser object (made on first use; EOleSysError when the
  // system cannot make it)
  IWebBrowser2* DefaultInterface();
  IOleObject* OleObject();
  bool ControlCreated() const { return static_cast<bool>(oleObject_); }
  // The client site the browser was given (made with the object).
  TOleControlSite* Site();
  // The browser window kept while the control has no window of its own.
  HWND ParkedWindow() const { return parked_; }

  // -- Navigation; refusals raise EOleSysError.
  void Navigate(const std::wstring& url);
  void Refresh();
  void GoBack();
  void GoForward();
  void GoHome();
  void Stop();
  std::wstring LocationURL();
  std::wstring LocationName();
  bool Busy();
  // The current document and the browser's automation object (dispatch
  // identifiers 203 and 200); empty when there is none.
  ComPtr<IDispatch> Document();
  ComPtr<IDispatch> AutomationObject();

  // -- Late-bound properties of the browser (EOleSysError on refusal).
  OleVariant GetProperty(DISPID id);
  void SetProperty(DISPID id, const VARIANT& value);
  bool GetBoolProperty(DISPID id) { return VariantToBool(GetProperty(id).Get()); }
  void SetBoolProperty(DISPID id, bool value);

  // Tells the browser that an ambient property changed, so that it asks
  // again (IOleControl::OnAmbientPropertyChange); nothing before the
  // object exists.
  void AmbientPropertyChanged(DISPID id);

  void SetBounds(int left, int top, int width, int height) override;

  // -- Events of the browser
  TEWBBeforeNavigate2Event OnBeforeNavigate2;
  TEWBNewWindow2Event OnNewWindow2;
  TEWBTextEvent OnTitleChange;
  TEWBTextEvent OnStatusTextChange;
  TEWBNavigateCompleteEvent OnNavigateComplete2;
  TEWBNavigateCompleteEvent OnDocumentComplete;
  TEWBNavigateErrorEvent OnNavigateError;
  TEWBCommandStateChangeEvent OnCommandStateChange;
  TNotifyEvent OnDownloadBegin;
  TNotifyEvent OnDownloadComplete;

  // -- What the site asks the control (the framework's own answers).
  virtual HRESULT AmbientGetTypeInfoCount(UINT* count);
  virtual HRESULT AmbientGetTypeInfo(UINT index, LCID lcid, ITypeInfo** info);
  virtual HRESULT AmbientGetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids);
  virtual HRESULT AmbientInvoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                                EXCEPINFO* excepInfo, UINT* argErr);
  // An event of DWebBrowserEvents2 (arguments as the browser sent them).
  virtual void InvokeEvent(DISPID id, DISPPARAMS* params);
  // Where the site places the browser: the parent's window, the control's
  // rectangle in it and the parent's client area.
  HWND ContainerWindow();

protected:
  // The client site object (one reference for the control).
  virtual TOleControlSite* CreateSite();
  void CreateWnd() override;
  void DestroyWnd() override;
  void DestroyWindowHandle() override;

private:
  class TEventSink;
  void CreateControl();
  void DestroyControl();
  void AttachWindow(HWND window);
  HWND DetachWindow();
  void PlaceObject();

  ComPtr<IOleObject> oleObject_;
  ComPtr<IWebBrowser2> browser_;
  ComPtr<IOleInPlaceObject> inPlace_;
  TOleControlSite* site_ = nullptr;
  TEventSink* sink_ = nullptr;
  ComPtr<IConnectionPoint> eventPoint_;
  DWORD eventCookie_ = 0;
  HWND parked_ = nullptr;
  bool creating_ = false;
};

// The plain browser placed by layouts.
class TWebBrowser : public TEWB {
  KESTR_CLASS(TWebBrowser, TEWB)
public:
  explicit TWebBrowser(TComponent* owner) : TEWB(owner) {}
};
