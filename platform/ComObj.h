// COM support for controls that host OLE objects: the OLE error classes,
// a small owning interface pointer, variant helpers, late-bound property
// access through IDispatch, and the once-per-process OLE start.
#pragma once

#include "platform/Win.h"

#include <ole2.h>
#include <oleauto.h>

#include <cstdint>
#include <string>
#include <utility>

#include "platform/LateBoundCalls.h"
#include "platform/SysUtils.h"

// A failed OLE operation that is not a system error ("'%s' is not supported.").
KESTR_EXCEPTION(EOleError, Exception);

// A call that answered a failure code; the message is the system's text.
class EOleSysError : public EOleError {
public:
  explicit EOleSysError(HRESULT code);
  EOleSysError(std::wstring message, HRESULT code) : EOleError(std::move(message)), errorCode_(code) {}
  HRESULT ErrorCode() const { return errorCode_; }
  const wchar_t* ClassName() const override { return L"EOleSysError"; }

private:
  HRESULT errorCode_;
};

// Raises EOleSysError when code is a failure; gives it back otherwise.
HRESULT OleCheck(HRESULT code);

// Initialises OLE on the calling thread once; true when this call did it
// (false also when OLE was running already).
bool OleInitializeOnce();

// An owning interface pointer: Release on reset and destruction.
template <typename T>
class ComPtr {
public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes a new reference (AddRef).
  explicit ComPtr(T* p) : p_(p)
  {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept
  {
    std::swap(p_, other.p_);
    return *this;
  }
  ~ComPtr() { Reset(); }

  // Adopts a reference the caller already holds.
  static ComPtr Attach(T* p)
  {
    ComPtr c;
    c.p_ = p;
    return c;
  }
  T* Detach() { return std::exchange(p_, nullptr); }
  void Reset()
  {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out-parameters: releases what was held first.
  T** Put()
  {
    Reset();
    return &p_;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }

  // Another interface of the same object (empty when it has none).
  template <typename U>
  ComPtr<U> As(REFIID iid) const
  {
    ComPtr<U> u;
    if (p_) p_->QueryInterface(iid, u.PutVoid());
    return u;
  }

private:
  T* p_ = nullptr;
};

// A VARIANT that clears itself.
class OleVariant {
public:
  OleVariant() { late::VariantInit(&v_); }
  OleVariant(const VARIANT& v);
  OleVariant(const OleVariant& other) : OleVariant(other.v_) {}
  OleVariant& operator=(const OleVariant& other);
  explicit OleVariant(bool b);
  explicit OleVariant(int i);
  explicit OleVariant(const std::wstring& s);
  ~OleVariant() { late::VariantClear(&v_); }

  VARIANT* Ptr() { return &v_; }
  const VARIANT& Get() const { return v_; }
  VARIANT& Get() { return v_; }

private:
  VARIANT v_;
};

// Values out of a variant (a by-reference variant is followed). Text
// converts whatever the system can convert to text; empty on failure.
std::wstring VariantToText(const VARIANT& v);
int VariantToInt(const VARIANT& v, int fallback = 0);
bool VariantToBool(const VARIANT& v, bool fallback = false);
// The variant a by-reference variant points at (itself otherwise).
const VARIANT& VariantDeref(const VARIANT& v);
// A newly allocated task-memory copy of text (CoTaskMemAlloc).
wchar_t* CoTaskStrDup(const std::wstring& text);

// Late-bound properties. By dispatch identifier or by name; a refused
// call raises EOleSysError, a name the object does not know EOleError
// "'name' is not supported.".
OleVariant GetDispatchProperty(IDispatch* object, DISPID id);
void SetDispatchProperty(IDispatch* object, DISPID id, const VARIANT& value);
DISPID GetDispatchId(IDispatch* object, const std::wstring& name);
OleVariant GetDispatchProperty(IDispatch* object, const std::wstring& name);
