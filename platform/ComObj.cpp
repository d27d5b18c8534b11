/*
 * Turns HRESULT failures into exceptions and wraps VARIANTs, so that conversions and late-bound
 * IDispatch property calls neither leak variants nor let failures pass unseen.
 */
#include "platform/ComObj.h"

#include <cwchar>

EOleSysError::EOleSysError(HRESULT code) : EOleError(SysErrorMessage(static_cast<uint32_t>(code))), errorCode_(code)
{
  // With no system text the code is shown in hex: 0x80004005 gives "OLE error 80004005".
  if (Message().empty()) SetMessage(Format(L"OLE error %.8X", static_cast<unsigned>(code)));
}

HRESULT OleCheck(HRESULT code)
{
  // Only failure codes throw; success codes such as S_FALSE come back to the caller.
  if (FAILED(code)) throw EOleSysError(code);
  return code;
}

bool OleInitializeOnce()
{
  thread_local bool tried = false;
  if (tried) return false;
  tried = true;
  // A second call on the same thread returns false without trying; S_FALSE (already initialised)
  // also gives false.
  return OleInitialize(nullptr) == S_OK;
}

// ---------------------------------------------------------------------------

OleVariant::OleVariant(const VARIANT& v)
{
  late::VariantInit(&v_);
  late::VariantCopy(&v_, const_cast<VARIANT*>(&v));
}

OleVariant& OleVariant::operator=(const OleVariant& other)
{
  // VariantCopy clears the destination before copying, so copying onto itself would clear the
  // source too.
  if (this != &other) late::VariantCopy(&v_, const_cast<VARIANT*>(&other.v_));
  return *this;
}

OleVariant::OleVariant(bool b)
{
  late::VariantInit(&v_);
  V_VT(&v_) = VT_BOOL;
  V_BOOL(&v_) = b ? VARIANT_TRUE : VARIANT_FALSE;
}

OleVariant::OleVariant(int i)
{
  late::VariantInit(&v_);
  V_VT(&v_) = VT_I4;
  V_I4(&v_) = i;
}

OleVariant::OleVariant(const std::wstring& s)
{
  late::VariantInit(&v_);
  V_VT(&v_) = VT_BSTR;
  V_BSTR(&v_) = late::SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
}

const VARIANT& VariantDeref(const VARIANT& v)
{
  // Only one level is followed, and a by-reference variant with a null pointer is returned as it
  // is.
  if (V_VT(&v) == (VT_VARIANT | VT_BYREF) && V_VARIANTREF(&v)) return *V_VARIANTREF(&v);
  return v;
}

std::wstring VariantToText(const VARIANT& value)
{
  const VARIANT& v = VariantDeref(value);
  // SysStringLen keeps embedded NULs; a null BSTR reads as empty.
  if (V_VT(&v) == VT_BSTR) return V_BSTR(&v) ? std::wstring(V_BSTR(&v), late::SysStringLen(V_BSTR(&v))) : std::wstring();
  if (V_VT(&v) == (VT_BSTR | VT_BYREF))
    return V_BSTRREF(&v) && *V_BSTRREF(&v) ? std::wstring(*V_BSTRREF(&v), late::SysStringLen(*V_BSTRREF(&v)))
                                           : std::wstring();
  if (V_VT(&v) == VT_EMPTY || V_VT(&v) == VT_NULL) return {};
  VARIANT text;
  late::VariantInit(&text);
  std::wstring result;
  // VARIANT_ALPHABOOL makes booleans read "True" or "False" rather than numbers.
  if (SUCCEEDED(late::VariantChangeType(&text, const_cast<VARIANT*>(&v), VARIANT_ALPHABOOL, VT_BSTR)) && V_BSTR(&text))
    result.assign(V_BSTR(&text), late::SysStringLen(V_BSTR(&text)));
  late::VariantClear(&text);
  return result;
}

int VariantToInt(const VARIANT& value, int fallback)
{
  const VARIANT& v = VariantDeref(value);
  VARIANT n;
  late::VariantInit(&n);
  int result = fallback;
  // Any failed conversion, such as text that is no number or a value past the VT_I4 range, leaves
  // the fallback.
  if (SUCCEEDED(late::VariantChangeType(&n, const_cast<VARIANT*>(&v), 0, VT_I4))) result = V_I4(&n);
  late::VariantClear(&n);
  return result;
}

bool VariantToBool(const VARIANT& value, bool fallback)
{
  const VARIANT& v = VariantDeref(value);
  // A by-reference bool with a null pointer gives false, not the fallback.
  if (V_VT(&v) == (VT_BOOL | VT_BYREF)) return V_BOOLREF(&v) && *V_BOOLREF(&v) != VARIANT_FALSE;
  VARIANT b;
  late::VariantInit(&b);
  bool result = fallback;
  if (SUCCEEDED(late::VariantChangeType(&b, const_cast<VARIANT*>(&v), 0, VT_BOOL))) result = V_BOOL(&b) != VARIANT_FALSE;
  late::VariantClear(&b);
  return result;
}

wchar_t* CoTaskStrDup(const std::wstring& text)
{
  // The count includes the closing NUL: "ab" needs 3 units, 6 bytes. The caller frees the copy
  // with CoTaskMemFree.
  size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
  if (!copy) throw EOleSysError(E_OUTOFMEMORY);
  std::wmemcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// ---------------------------------------------------------------------------

OleVariant GetDispatchProperty(IDispatch* object, DISPID id)
{
  if (!object) throw EOleSysError(E_POINTER);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  OleVariant result;
  OleCheck(
      object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, result.Ptr(), nullptr, nullptr));
  return result;
}

void SetDispatchProperty(IDispatch* object, DISPID id, const VARIANT& value)
{
  if (!object) throw EOleSysError(E_POINTER);
  // A shallow copy of the struct, never cleared here, so ownership of any BSTR or interface stays
  // with value.
  VARIANT arg = value;  // the callee only reads it
  // A property put takes its value as the named argument DISPID_PROPERTYPUT.
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{&arg, &named, 1, 1};
  OleCheck(object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr));
}

DISPID GetDispatchId(IDispatch* object, const std::wstring& name)
{
  if (!object) throw EOleSysError(E_POINTER);
  // GetIDsOfNames takes non-const strings, so the name is copied rather than cast.
  std::wstring copy = name;
  LPOLESTR names[1] = {copy.data()};
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id)))
    throw EOleError(Format(L"'%ls' is not supported.", name.c_str()));
  return id;
}

OleVariant GetDispatchProperty(IDispatch* object, const std::wstring& name)
{
  // Two calls on the object: the name is resolved first, and its failure raises EOleError before
  // any Invoke.
  return GetDispatchProperty(object, GetDispatchId(object, name));
}
