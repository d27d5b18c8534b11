// Helpers for the browser host tests: a form that owns a browser, the
// host's interfaces as the browser asks for them, the browser's new-window
// event, a keyboard state, and a small late-bound object with named
// properties.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "platform/ComObj.h"
#include "platform/Forms.h"
#include "tests/support/Owned.h"
#include "widgets/WebBrowserControl.h"

#include <exdispid.h>

namespace kestr::test {

using FormPtr = std::unique_ptr<TForm, FreeDeleter>;

inline FormPtr MakeBrowserForm()
{
  FormPtr form(new TForm(nullptr));
  form->SetBounds(20, 20, 420, 320);
  return form;
}

// The site's interface I as the browser would query it.
template <typename I>
ComPtr<I> HostInterface(IUnknown* site, REFIID iid)
{
  ComPtr<I> result;
  EXPECT_EQ(site->QueryInterface(iid, result.PutVoid()), S_OK);
  return result;
}

// What a browser control's handler answered to a page's request for a new
// window: the browser to open it in (the event's reference), and whether
// it cancelled.
struct NewWindowAnswer {
  ComPtr<IDispatch> target;
  bool cancelled = false;
};

// A page's request for a new window as the browser fires it at the
// control's event sink: the target and the cancel switch passed by
// reference.
inline NewWindowAnswer FireNewWindow(TEWB* browser)
{
  IDispatch* target = nullptr;
  VARIANT_BOOL cancel = VARIANT_FALSE;
  VARIANT args[2];
  V_VT(&args[1]) = VT_DISPATCH | VT_BYREF;
  V_DISPATCHREF(&args[1]) = &target;
  V_VT(&args[0]) = VT_BOOL | VT_BYREF;
  V_BOOLREF(&args[0]) = &cancel;
  DISPPARAMS params{args, nullptr, 2, 0};
  browser->InvokeEvent(DISPID_NEWWINDOW2, &params);
  return {ComPtr<IDispatch>::Attach(target), cancel != VARIANT_FALSE};
}

// Sets the thread's keyboard state for the modifier keys (GetKeyState
// answers from it) and clears it again on destruction.
class KeyboardState {
public:
  KeyboardState(bool ctrl, bool shift, bool alt)
  {
    BYTE keys[256] = {};
    if (ctrl) keys[VK_CONTROL] = keys[VK_LCONTROL] = 0x80;
    if (shift) keys[VK_SHIFT] = keys[VK_LSHIFT] = 0x80;
    if (alt) keys[VK_MENU] = keys[VK_LMENU] = 0x80;
    SetKeyboardState(keys);
  }
  ~KeyboardState()
  {
    BYTE keys[256] = {};
    SetKeyboardState(keys);
  }
};

// An IDispatch object with named properties (ids from 1 in order of
// addition); unknown names fail GetIDsOfNames.
class FakeDispatch : public IDispatch {
public:
  static ComPtr<FakeDispatch> Make() { return ComPtr<FakeDispatch>::Attach(new FakeDispatch); }
  void Set(const std::wstring& name, const VARIANT& value)
  {
    auto it = ids_.find(name);
    DISPID id = it != ids_.end() ? it->second : static_cast<DISPID>(ids_.size() + 1);
    ids_[name] = id;
    values_[id] = OleVariant(value);
  }
  void SetText(const std::wstring& name, const std::wstring& text) { Set(name, OleVariant(text).Get()); }
  void SetObject(const std::wstring& name, IDispatch* object)
  {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_DISPATCH;
    V_DISPATCH(&v) = object;
    Set(name, v);  // copied (AddRef)
  }
  LONG Refs() const { return refs_; }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override
  {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDispatch) *out = static_cast<IDispatch*>(this);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override
  {
    LONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  STDMETHODIMP GetTypeInfoCount(UINT* count) override
  {
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
  {
    if (count != 1) return E_INVALIDARG;
    auto it = ids_.find(names[0]);
    if (it == ids_.end()) {
      ids[0] = DISPID_UNKNOWN;
      return DISP_E_UNKNOWNNAME;
    }
    ids[0] = it->second;
    return S_OK;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override
  {
    auto it = values_.find(id);
    if (it == values_.end() || !(flags & DISPATCH_PROPERTYGET) || !result) return DISP_E_MEMBERNOTFOUND;
    return VariantCopy(result, &it->second.Get());
  }

private:
  FakeDispatch() = default;
  virtual ~FakeDispatch() = default;
  LONG refs_ = 1;
  std::map<std::wstring, DISPID> ids_;
  std::map<DISPID, OleVariant> values_;
};

}  // namespace kestr::test
