/*
 * Hosts the browser's OLE object in place inside a windowed control and turns its events into
 * published handler properties. TEWB creates the object lazily: OleObject, DefaultInterface, Site
 * and CreateWnd all call CreateControl, which builds the object, gives it a TOleControlSite and
 * advises a TEventSink on DWebBrowserEvents2. The site answers the object's container questions by
 * calling back into the control through SiteCall, and the sink routes each event to InvokeEvent.
 * DestroyControl undoes these steps and is called from BeforeDestruction, from the destructor and
 * from a failed CreateControl. When the control's window is re-created, the browser window is
 * parked under the application's window so the page survives.
 */
#include "widgets/WebBrowserControl.h"

#include <exdispid.h>

#include <utility>

#include "platform/Application.h"
#include "platform/Guard.h"

namespace {

RegisterComponentClass<TWebBrowser> registerWebBrowser;

// Runs a site method for a live control; a gone control or an exception
// answers E_UNEXPECTED.
template <typename F>
HRESULT SiteCall(TEWB* control, F&& body)
{
  if (!control) return E_UNEXPECTED;
  return Guarded([&]() -> HRESULT { return body(control); }, E_UNEXPECTED);
}

// The index-th argument as the method declares it (DISPPARAMS holds them
// last first); an empty variant when the browser sent fewer.
VARIANT& Arg(DISPPARAMS* params, UINT index)
{
  // The shared empty variant is reinitialised on every call, so a caller always receives VT_EMPTY
  // when the argument is absent.
  static VARIANT empty;
  late::VariantInit(&empty);
  if (!params || index >= params->cArgs) return empty;
  // DISPPARAMS stores arguments in reverse: with seven arguments, index 0 is rgvarg[6] and index 6
  // is rgvarg[0].
  return params->rgvarg[params->cArgs - 1 - index];
}

IDispatch* ArgDispatch(DISPPARAMS* params, UINT index)
{
  const VARIANT& v = VariantDeref(Arg(params, index));
  if (V_VT(&v) == VT_DISPATCH) return V_DISPATCH(&v);
  // A by-reference dispatch argument is followed once; a null reference gives nil.
  if (V_VT(&v) == (VT_DISPATCH | VT_BYREF) && V_DISPATCHREF(&v)) return *V_DISPATCHREF(&v);
  return nullptr;
}

bool ArgBool(DISPPARAMS* params, UINT index)
{
  return VariantToBool(Arg(params, index));
}

// Writes back a by-reference Boolean (a Cancel flag).
void SetArgBool(DISPPARAMS* params, UINT index, bool value)
{
  VARIANT& v = Arg(params, index);
  // Only a VT_BOOL | VT_BYREF argument with a target is written, so an absent argument, which is
  // the empty variant, is left untouched.
  if (V_VT(&v) == (VT_BOOL | VT_BYREF) && V_BOOLREF(&v)) *V_BOOLREF(&v) = value ? VARIANT_TRUE : VARIANT_FALSE;
}

void SetBool(VARIANT* result, bool value)
{
  // The old content of result is cleared before it is overwritten.
  late::VariantClear(result);
  V_VT(result) = VT_BOOL;
  V_BOOL(result) = value ? VARIANT_TRUE : VARIANT_FALSE;
}

void SetInt(VARIANT* result, int value)
{
  late::VariantClear(result);
  V_VT(result) = VT_I4;
  V_I4(result) = value;
}

}  // namespace

// ---------------------------------------------------------------------------
// TOleControlSite

STDMETHODIMP TOleControlSite::QueryInterface(REFIID iid, void** out)
{
  if (!out) return E_POINTER;
  *out = FindInterface(iid);
  if (!*out) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

void* TOleControlSite::FindInterface(REFIID iid)
{
  // IUnknown is always answered with the IOleClientSite pointer, so identity comparisons between
  // the site's interfaces agree.
  if (iid == IID_IUnknown || iid == IID_IOleClientSite) return static_cast<IOleClientSite*>(this);
  // IOleWindow and IOleInPlaceSite share one pointer because IOleInPlaceSite derives from
  // IOleWindow.
  if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite) return static_cast<IOleInPlaceSite*>(this);
  if (iid == IID_IOleControlSite) return static_cast<IOleControlSite*>(this);
  if (iid == IID_IDispatch) return static_cast<IDispatch*>(this);
  return nullptr;
}

STDMETHODIMP_(ULONG) TOleControlSite::AddRef()
{
  return static_cast<ULONG>(++refs_);
}

STDMETHODIMP_(ULONG) TOleControlSite::Release()
{
  LONG left = --refs_;
  // The object deletes itself when the last reference goes, so no member may be touched after
  // that.
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

STDMETHODIMP TOleControlSite::SaveObject()
{
  return S_OK;
}

STDMETHODIMP TOleControlSite::GetMoniker(DWORD, DWORD, IMoniker** moniker)
{
  if (moniker) *moniker = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP TOleControlSite::GetContainer(IOleContainer** container)
{
  if (container) *container = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP TOleControlSite::ShowObject()
{
  return S_OK;
}

STDMETHODIMP TOleControlSite::OnShowWindow(BOOL)
{
  return S_OK;
}

STDMETHODIMP TOleControlSite::RequestNewObjectLayout()
{
  return E_NOTIMPL;
}

STDMETHODIMP TOleControlSite::GetWindow(HWND* window)
{
  if (!window) return E_POINTER;
  *window = nullptr;
  // *window is cleared first, so a nil control leaves it nil; a control without a container window
  // answers E_FAIL.
  return SiteCall(control_, [&](TEWB* c) -> HRESULT {
    *window = c->ContainerWindow();
    return *window ? S_OK : E_FAIL;
  });
}

STDMETHODIMP TOleControlSite::ContextSensitiveHelp(BOOL)
{
  return S_OK;
}

STDMETHODIMP TOleControlSite::CanInPlaceActivate()
{
  // In-place activation is allowed only while a control is attached.
  return control_ ? S_OK : S_FALSE;
}

STDMETHODIMP TOleControlSite::OnInPlaceActivate()
{
  return S_OK;
}

STDMETHODIMP TOleControlSite::OnUIActivate()
{
  return S_OK;
}

STDMETHODIMP TOleControlSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT posRect,
                                               LPRECT clipRect, LPOLEINPLACEFRAMEINFO frameInfo)
{
  if (frame) *frame = nullptr;
  if (doc) *doc = nullptr;
  return SiteCall(control_, [&](TEWB* c) -> HRESULT {
    HWND container = c->ContainerWindow();
    // posRect is the control's bounds; clipRect starts as the bounds and becomes the container's
    // client area when there is a container.
    RECT bounds = c->BoundsRect();
    if (posRect) *posRect = bounds;
    if (clipRect) {
      *clipRect = bounds;
      if (container) GetClientRect(container, clipRect);
    }
    if (frameInfo) {
      frameInfo->fMDIApp = FALSE;
      // The frame window is the root ancestor of the container, and no accelerators are offered.
      frameInfo->hwndFrame = container ? GetAncestor(container, GA_ROOT) : nullptr;
      frameInfo->haccel = nullptr;
      frameInfo->cAccelEntries = 0;
    }
    return S_OK;
  });
}

STDMETHODIMP TOleControlSite::Scroll(SIZE)
{
  return E_NOTIMPL;
}

STDMETHODIMP TOleControlSite::OnUIDeactivate(BOOL)
{
  return S_OK;
}

STDMETHODIMP TOleControlSite::OnInPlaceDeactivate()
{
  return S_OK;
}

STDMETHODIMP TOleControlSite::DiscardUndoState()
{
  return S_OK;
}

STDMETHODIMP TOleControlSite::DeactivateAndUndo()
{
  return S_OK;
}

STDMETHODIMP TOleControlSite::OnPosRectChange(LPCRECT)
{
  // The requested rectangle is ignored, and the control's own bounds are passed to SetBounds.
  return SiteCall(control_, [&](TEWB* c) -> HRESULT {
    RECT r = c->BoundsRect();
    c->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
    return S_OK;
  });
}

STDMETHODIMP TOleControlSite::OnControlInfoChanged()
{
  return S_OK;
}

STDMETHODIMP TOleControlSite::LockInPlaceActive(BOOL)
{
  return S_OK;
}

STDMETHODIMP TOleControlSite::GetExtendedControl(IDispatch** control)
{
  if (control) *control = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP TOleControlSite::TransformCoords(POINTL*, POINTF*, DWORD)
{
  return E_NOTIMPL;
}

STDMETHODIMP TOleControlSite::TranslateAccelerator(MSG*, DWORD)
{
  return S_FALSE;
}

STDMETHODIMP TOleControlSite::OnFocus(BOOL)
{
  return S_OK;
}

STDMETHODIMP TOleControlSite::ShowPropertyFrame()
{
  return E_NOTIMPL;
}

STDMETHODIMP TOleControlSite::GetTypeInfoCount(UINT* count)
{
  // The site's dispatch methods forward to the control's Ambient* methods.
  return SiteCall(control_, [&](TEWB* c) { return c->AmbientGetTypeInfoCount(count); });
}

STDMETHODIMP TOleControlSite::GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info)
{
  return SiteCall(control_, [&](TEWB* c) { return c->AmbientGetTypeInfo(index, lcid, info); });
}

STDMETHODIMP TOleControlSite::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids)
{
  return SiteCall(control_, [&](TEWB* c) { return c->AmbientGetIDsOfNames(iid, names, count, lcid, ids); });
}

STDMETHODIMP TOleControlSite::Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* excepInfo, UINT* argErr)
{
  return SiteCall(control_,
                  [&](TEWB* c) { return c->AmbientInvoke(id, iid, lcid, flags, params, result, excepInfo, argErr); });
}

// ---------------------------------------------------------------------------
// The event sink: DWebBrowserEvents2 to the control.

class TEWB::TEventSink : public IDispatch {
public:
  // The sink holds a plain pointer to the control, which Detach clears; Invoke then reaches
  // nothing.
  explicit TEventSink(TEWB* control) : control_(control) {}
  void Detach() { control_ = nullptr; }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override
  {
    if (!out) return E_POINTER;
    *out = nullptr;
    // It also answers DIID_DWebBrowserEvents2, so the connection point accepts the sink for that
    // interface.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID_DWebBrowserEvents2) *out = this;
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs_); }
  STDMETHODIMP_(ULONG) Release() override
  {
    LONG left = --refs_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override
  {
    if (count) *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override
  {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override
  {
    // The control pointer is read once, the handler runs inside GuardedVoid, and the browser
    // always gets S_OK.
    if (TEWB* c = control_) GuardedVoid([&] { c->InvokeEvent(id, params); });
    return S_OK;
  }

private:
  // The destructor is private, so only Release deletes the sink.
  virtual ~TEventSink() = default;
  // The count starts at 1; that reference belongs to the control's sink_ and is dropped in
  // DestroyControl.
  std::atomic<LONG> refs_{1};
  TEWB* control_;
};

// ---------------------------------------------------------------------------
// TEWB

void TEWB::Publish(TPublisher<TEWB>& p)
{
  p.Property(L"OnBeforeNavigate2", &TEWB::OnBeforeNavigate2);
  p.Property(L"OnNewWindow2", &TEWB::OnNewWindow2);
  p.Property(L"OnTitleChange", &TEWB::OnTitleChange);
  p.Property(L"OnStatusTextChange", &TEWB::OnStatusTextChange);
  p.Property(L"OnNavigateComplete2", &TEWB::OnNavigateComplete2);
  p.Property(L"OnDocumentComplete", &TEWB::OnDocumentComplete);
  p.Property(L"OnNavigateError", &TEWB::OnNavigateError);
  p.Property(L"OnCommandStateChange", &TEWB::OnCommandStateChange);
  p.Property(L"OnDownloadBegin", &TEWB::OnDownloadBegin);
  p.Property(L"OnDownloadComplete", &TEWB::OnDownloadComplete);
}

TEWB::TEWB(TComponent* owner) : TWinControl(owner)
{
  SetTabStop(true);
  width_ = 100;
  height_ = 50;
}

TEWB::~TEWB()
{
  // Deleted without Free: still let go of the browser.
  DestroyControl();
}

void TEWB::BeforeDestruction()
{
  // csDestroying is set before the base call, so DestroyWnd destroys the browser window rather
  // than parking it, and CreateControl refuses to build a new object.
  SetState(csDestroying, true);
  TWinControl::BeforeDestruction();
  DestroyControl();
}

TOleControlSite* TEWB::CreateSite()
{
  return new TOleControlSite(this);
}

void TEWB::CreateControl()
{
  // An existing object is kept, so repeated accessor calls create it only once.
  if (oleObject_) return;
  if (HasState(csDestroying)) throw EInvalidOperation(L"The browser control is being destroyed");
  OleInitializeOnce();
  ComPtr<IOleObject> object;
  OleCheck(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject, object.PutVoid()));
  try {
    // From here a failure leaves partial state, which the catch hands to DestroyControl before
    // rethrowing.
    oleObject_ = object;
    site_ = CreateSite();
    OleCheck(object->SetClientSite(site_));
    browser_ = object.As<IWebBrowser2>(IID_IWebBrowser2);
    // The browser interface is required; without it creation fails with E_NOINTERFACE.
    if (!browser_) throw EOleSysError(E_NOINTERFACE);
    auto points = object.As<IConnectionPointContainer>(IID_IConnectionPointContainer);
    // Events are optional, and without a connection point there is no sink. A failed Advise drops
    // eventPoint_ so DestroyControl does not call Unadvise with an unset cookie; sink_ is still
    // released there.
    if (points && SUCCEEDED(points->FindConnectionPoint(DIID_DWebBrowserEvents2, eventPoint_.Put()))) {
      sink_ = new TEventSink(this);
      if (FAILED(eventPoint_->Advise(sink_, &eventCookie_))) eventPoint_.Reset();
    }
  } catch (...) {
    DestroyControl();
    throw;
  }
}

void TEWB::DestroyControl()
{
  // Every member is reset as it is released, so a second call, as the destructor makes after
  // BeforeDestruction, finds nothing left to do.
  if (eventPoint_) eventPoint_->Unadvise(eventCookie_);
  eventPoint_.Reset();
  eventCookie_ = 0;
  if (sink_) {
    // The sink is cut off from the control before its reference is dropped, so an event that
    // arrives late through a reference the browser still holds reaches nothing.
    sink_->Detach();
    std::exchange(sink_, nullptr)->Release();
  }
  if (handle_) DetachWindow();
  if (inPlace_) inPlace_->InPlaceDeactivate();
  inPlace_.Reset();
  browser_.Reset();
  if (oleObject_) {
    // oleObject_ is emptied before Close, and the client site is then cleared so the object stops
    // holding the site.
    ComPtr<IOleObject> object = std::move(oleObject_);
    object->Close(OLECLOSE_NOSAVE);
    object->SetClientSite(nullptr);
  }
  // The object took its window with it; a parked one it left is ours.
  if (parked_ && IsWindow(parked_)) DestroyWindow(parked_);
  parked_ = nullptr;
  // The site is released last, after the object has dropped it as its client site.
  if (site_) {
    site_->Detach();
    std::exchange(site_, nullptr)->Release();
  }
}

IOleObject* TEWB::OleObject()
{
  CreateControl();
  return oleObject_.Get();
}

IWebBrowser2* TEWB::DefaultInterface()
{
  CreateControl();
  return browser_.Get();
}

TOleControlSite* TEWB::Site()
{
  CreateControl();
  return site_;
}

HWND TEWB::ContainerWindow()
{
  if (!parent_) return nullptr;
  return parent_->Handle();
}

// -- Window

void TEWB::AttachWindow(HWND window)
{
  handle_ = window;
  // The previous window procedure is saved in defWndProc_ and ObjectInstance() is installed in its
  // place, so the control receives the browser window's messages.
  BindWindowToControl(window, this);
  defWndProc_ = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ObjectInstance()));
}

HWND TEWB::DetachWindow()
{
  HWND window = std::exchange(handle_, nullptr);
  if (!window) return nullptr;
  // A window that is already destroyed is only unbound from the control.
  if (!IsWindow(window)) {
    UnbindWindowFromControl(window);
    return nullptr;
  }
  // The saved procedure is put back only while ObjectInstance() is still installed; a procedure
  // installed after it is left in place.
  if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)) == ObjectInstance())
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(defWndProc_));
  UnbindWindowFromControl(window);
  return window;
}

void TEWB::CreateWnd()
{
  if (handle_) return;
  HWND container = ContainerWindow();
  if (handle_) return;  // making the parent's window made this one
  if (!container) throw EInvalidOperation(Format(L"Control '%ls' has no parent window", Name().c_str()));
  // A parked window is reused only while the object is still active in place (inPlace_ is set);
  // otherwise it is dropped and the object is activated anew.
  if (parked_ && IsWindow(parked_) && inPlace_) {
    // The page that was shown survives the window's re-creation.
    HWND window = std::exchange(parked_, nullptr);
    ::SetParent(window, container);
    AttachWindow(window);
  } else {
    parked_ = nullptr;
    CreateControl();
    RECT bounds = BoundsRect();
    // In-place activation, with the container as parent and the control's bounds, gives the object
    // its window, which IOleInPlaceObject then reports.
    OleCheck(oleObject_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site_, 0, container, &bounds));
    inPlace_ = oleObject_.As<IOleInPlaceObject>(IID_IOleInPlaceObject);
    HWND window = nullptr;
    if (!inPlace_ || FAILED(inPlace_->GetWindow(&window)) || !window)
      throw EOleError(L"The browser control has no window");
    AttachWindow(window);
  }
  PlaceObject();
  // SW_SHOWNA shows the window without activating it; an invisible control hides it.
  ShowWindow(handle_, visible_ ? SW_SHOWNA : SW_HIDE);
}

void TEWB::DestroyWnd()
{
  // Parking needs a window, an active object and the Application object, and it is skipped while
  // the control is being destroyed; in every other case the base destroys the window.
  if (!HasState(csDestroying) && handle_ && inPlace_ && Application) {
    // Kept under the application's hidden window until the control has a
    // window again, so that the page is not lost.
    HWND window = DetachWindow();
    if (window) {
      ::SetParent(window, Application->Handle());
      parked_ = window;
    }
    return;
  }
  TWinControl::DestroyWnd();
}

void TEWB::DestroyWindowHandle()
{
  // Detaches the window without destroying it, then deactivates the object in place and drops
  // inPlace_.
  DetachWindow();
  if (inPlace_) inPlace_->InPlaceDeactivate();
  inPlace_.Reset();
}

void TEWB::PlaceObject()
{
  if (!inPlace_ || !handle_) return;
  RECT bounds = BoundsRect();
  RECT clip = bounds;
  // The clip rectangle is the client area of the window's current parent, or the bounds when there
  // is no parent.
  if (HWND container = GetParent(handle_)) GetClientRect(container, &clip);
  inPlace_->SetObjectRects(&bounds, &clip);
}

void TEWB::SetBounds(int left, int top, int width, int height)
{
  // The change test compares against the stored bounds before the base call, so a call with
  // unchanged bounds skips PlaceObject.
  bool changed = left != left_ || top != top_ || width != width_ || height != height_;
  TWinControl::SetBounds(left, top, width, height);
  if (changed) PlaceObject();
}

// -- Navigation

void TEWB::Navigate(const std::wstring& url)
{
  OleVariant empty;
  // The BSTR is freed before OleCheck, so a failed navigation that throws does not leak it; the
  // other four arguments are empty variants.
  BSTR address = late::SysAllocStringLen(url.data(), static_cast<UINT>(url.size()));
  HRESULT hr = DefaultInterface()->Navigate(address, empty.Ptr(), empty.Ptr(), empty.Ptr(), empty.Ptr());
  late::SysFreeString(address);
  OleCheck(hr);
}

void TEWB::Refresh()
{
  OleCheck(DefaultInterface()->Refresh());
}

void TEWB::GoBack()
{
  OleCheck(DefaultInterface()->GoBack());
}

void TEWB::GoForward()
{
  OleCheck(DefaultInterface()->GoForward());
}

void TEWB::GoHome()
{
  OleCheck(DefaultInterface()->GoHome());
}

void TEWB::Stop()
{
  OleCheck(DefaultInterface()->Stop());
}

std::wstring TEWB::LocationURL()
{
  BSTR text = nullptr;
  OleCheck(DefaultInterface()->get_LocationURL(&text));
  // A null BSTR gives an empty string; the length comes from SysStringLen, so embedded U+0000
  // units are kept.
  std::wstring result = text ? std::wstring(text, late::SysStringLen(text)) : std::wstring();
  late::SysFreeString(text);
  return result;
}

std::wstring TEWB::LocationName()
{
  BSTR text = nullptr;
  OleCheck(DefaultInterface()->get_LocationName(&text));
  std::wstring result = text ? std::wstring(text, late::SysStringLen(text)) : std::wstring();
  late::SysFreeString(text);
  return result;
}

bool TEWB::Busy()
{
  VARIANT_BOOL busy = VARIANT_FALSE;
  OleCheck(DefaultInterface()->get_Busy(&busy));
  return busy != VARIANT_FALSE;
}

ComPtr<IDispatch> TEWB::Document()
{
  ComPtr<IDispatch> document;
  // A failure gives an empty pointer rather than an exception.
  if (FAILED(DefaultInterface()->get_Document(document.Put()))) document.Reset();
  return document;
}

ComPtr<IDispatch> TEWB::AutomationObject()
{
  OleVariant v = GetProperty(kDispIdApplication);
  const VARIANT& value = v.Get();
  // Only a VT_DISPATCH value gives an object; any other type gives an empty pointer.
  if (V_VT(&value) == VT_DISPATCH) return ComPtr<IDispatch>(V_DISPATCH(&value));
  return ComPtr<IDispatch>();
}

OleVariant TEWB::GetProperty(DISPID id)
{
  return GetDispatchProperty(DefaultInterface(), id);
}

void TEWB::SetProperty(DISPID id, const VARIANT& value)
{
  SetDispatchProperty(DefaultInterface(), id, value);
}

void TEWB::SetBoolProperty(DISPID id, bool value)
{
  OleVariant v(value);
  SetProperty(id, v.Get());
}

void TEWB::AmbientPropertyChanged(DISPID id)
{
  if (!oleObject_) return;
  // Only an object that exposes IOleControl is told; before creation nothing is sent.
  if (auto control = oleObject_.As<IOleControl>(IID_IOleControl)) control->OnAmbientPropertyChange(id);
}

// -- The framework's answers to the site

HRESULT TEWB::AmbientGetTypeInfoCount(UINT* count)
{
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT TEWB::AmbientGetTypeInfo(UINT, LCID, ITypeInfo** info)
{
  if (info) *info = nullptr;
  return E_NOTIMPL;
}

HRESULT TEWB::AmbientGetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*)
{
  return E_NOTIMPL;
}

HRESULT TEWB::AmbientInvoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*)
{
  // Only property gets with a result slot are answered; anything else, and any unlisted DISPID,
  // answers DISP_E_MEMBERNOTFOUND.
  if (!(flags & DISPATCH_PROPERTYGET) || !result) return DISP_E_MEMBERNOTFOUND;
  switch (id) {
    case DISPID_AMBIENT_USERMODE:
    case DISPID_AMBIENT_MESSAGEREFLECT:
    case DISPID_AMBIENT_SUPPORTSMNEMONICS:
    case DISPID_AMBIENT_AUTOCLIP:
      SetBool(result, true);
      return S_OK;
    case DISPID_AMBIENT_UIDEAD:
    case DISPID_AMBIENT_SHOWGRABHANDLES:
    case DISPID_AMBIENT_SHOWHATCHING:
    case DISPID_AMBIENT_DISPLAYASDEFAULT:
      SetBool(result, false);
      return S_OK;
    case DISPID_AMBIENT_LOCALEID:
      SetInt(result, static_cast<int>(GetUserDefaultLCID()));
      return S_OK;
    case DISPID_AMBIENT_BACKCOLOR:
      // The background colour is the control's Color converted by ColorToRGB, passed as a 32-bit
      // integer.
      SetInt(result, static_cast<int>(ColorToRGB(Color())));
      return S_OK;
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}

void TEWB::InvokeEvent(DISPID id, DISPPARAMS* params)
{
  switch (id) {
    case DISPID_BEFORENAVIGATE2:
      if (OnBeforeNavigate2) {
        // Cancel, argument 6, is read before the handler runs and written back after it, so the
        // handler may change it.
        bool cancel = ArgBool(params, 6);
        OnBeforeNavigate2(this, ArgDispatch(params, 0), VariantToText(Arg(params, 1)), VariantToInt(Arg(params, 2)),
                          VariantToText(Arg(params, 3)), VariantDeref(Arg(params, 4)), VariantToText(Arg(params, 5)),
                          cancel);
        SetArgBool(params, 6, cancel);
      }
      break;
    case DISPID_NEWWINDOW2:
      if (OnNewWindow2) {
        VARIANT& target = Arg(params, 0);
        // The new-window slot is by reference. A handler may put another object in disp, which is
        // then stored with a reference added while the old one is released.
        IDispatch** slot = V_VT(&target) == (VT_DISPATCH | VT_BYREF) ? V_DISPATCHREF(&target) : nullptr;
        IDispatch* disp = slot ? *slot : nullptr;
        bool cancel = ArgBool(params, 1);
        OnNewWindow2(this, disp, cancel);
        if (slot && disp != *slot) {
          if (disp) disp->AddRef();
          if (*slot) (*slot)->Release();
          *slot = disp;
        }
        SetArgBool(params, 1, cancel);
      }
      break;
    case DISPID_TITLECHANGE:
      if (OnTitleChange) OnTitleChange(this, VariantToText(Arg(params, 0)));
      break;
    case DISPID_STATUSTEXTCHANGE:
      if (OnStatusTextChange) OnStatusTextChange(this, VariantToText(Arg(params, 0)));
      break;
    case DISPID_NAVIGATECOMPLETE2:
      if (OnNavigateComplete2) OnNavigateComplete2(this, ArgDispatch(params, 0), VariantToText(Arg(params, 1)));
      break;
    case DISPID_DOCUMENTCOMPLETE:
      if (OnDocumentComplete) OnDocumentComplete(this, ArgDispatch(params, 0), VariantToText(Arg(params, 1)));
      break;
    case DISPID_NAVIGATEERROR:
      if (OnNavigateError) {
        bool cancel = ArgBool(params, 4);
        // The arguments are the frame, the URL, the target frame name, the status code and Cancel.
        OnNavigateError(this, ArgDispatch(params, 0), VariantToText(Arg(params, 1)), VariantToText(Arg(params, 2)),
                        VariantToInt(Arg(params, 3)), cancel);
        SetArgBool(params, 4, cancel);
      }
      break;
    case DISPID_COMMANDSTATECHANGE:
      if (OnCommandStateChange) OnCommandStateChange(this, VariantToInt(Arg(params, 0)), ArgBool(params, 1));
      break;
    case DISPID_DOWNLOADBEGIN:
      if (OnDownloadBegin) OnDownloadBegin(this);
      break;
    case DISPID_DOWNLOADCOMPLETE:
      if (OnDownloadComplete) OnDownloadComplete(this);
      break;
    default:
      break;
  }
}
