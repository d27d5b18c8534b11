/*
 * Wraps functions from wininet, urlmon, winmm and oleaut32 so that each DLL is loaded, and each
 * function looked up, only when its wrapper is first called. Each wrapper keeps the looked-up
 * pointer in a function-local static, so the lookup runs once and later calls go straight through.
 * A failed lookup is kept as null for the rest of the process. CallBound turns a null pointer into
 * that function's failure value and sets last error ERROR_PROC_NOT_FOUND. VariantInit is done here
 * without the DLL, and VariantClear skips the DLL for VT_EMPTY values.
 */
#include "platform/LateBoundCalls.h"

#include <mmsystem.h>

namespace {

// The DLL stays loaded for the rest of the process, as an import would.
template <typename Fn>
Fn* Bind(const wchar_t* dll, const char* name)
{
  // Every Bind call takes its own reference on the DLL, and none is released. Wrappers that share
  // a DLL each add one reference, which keeps the module, and so the returned pointer, valid.
  HMODULE module = LoadLibraryW(dll);
  // A missing DLL yields null here. CallBound then replaces whatever last error LoadLibraryW left
  // with ERROR_PROC_NOT_FOUND on every call.
  if (!module) return nullptr;
  // GetProcAddress gives a generic function pointer, or null for a missing export. It is cast to
  // void (*)() first and then to the exact signature Fn taken from the system declaration.
  return reinterpret_cast<Fn*>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Calls FN, or answers FAILED (last error ERROR_PROC_NOT_FOUND) when it
// could not be bound.
template <typename Fn, typename Result, typename... Args>
Result CallBound(Fn* fn, Result failed, Args... args)
{
  // Null means the DLL or the export was missing at the first call. Because the pointer is a
  // static, every later call fails the same way.
  if (!fn) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return failed;
  }
  return fn(args...);
}

}  // namespace

namespace late {

HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR proxyBypass, DWORD flags)
{
  // The static is initialised on the first call only, and C++ makes that initialisation run once
  // even if two threads call at the same time. HINTERNET{} is the null handle the system function
  // returns on failure.
  static auto* const fn = Bind<decltype(::InternetOpenA)>(L"wininet.dll", "InternetOpenA");
  return CallBound(fn, HINTERNET{}, agent, accessType, proxy, proxyBypass, flags);
}

HINTERNET InternetConnectA(HINTERNET internet, LPCSTR server, INTERNET_PORT port, LPCSTR user, LPCSTR password,
                           DWORD service, DWORD flags, DWORD_PTR context)
{
  static auto* const fn = Bind<decltype(::InternetConnectA)>(L"wininet.dll", "InternetConnectA");
  return CallBound(fn, HINTERNET{}, internet, server, port, user, password, service, flags, context);
}

BOOL InternetCloseHandle(HINTERNET handle)
{
  static auto* const fn = Bind<decltype(::InternetCloseHandle)>(L"wininet.dll", "InternetCloseHandle");
  return CallBound(fn, FALSE, handle);
}

BOOL InternetQueryOptionA(HINTERNET internet, DWORD option, LPVOID buffer, LPDWORD bufferLength)
{
  static auto* const fn = Bind<decltype(::InternetQueryOptionA)>(L"wininet.dll", "InternetQueryOptionA");
  return CallBound(fn, FALSE, internet, option, buffer, bufferLength);
}

BOOL InternetSetOptionA(HINTERNET internet, DWORD option, LPVOID buffer, DWORD bufferLength)
{
  static auto* const fn = Bind<decltype(::InternetSetOptionA)>(L"wininet.dll", "InternetSetOptionA");
  return CallBound(fn, FALSE, internet, option, buffer, bufferLength);
}

HRESULT CoInternetCreateSecurityManager(IServiceProvider* provider, IInternetSecurityManager** manager,
                                        DWORD reserved)
{
  static auto* const fn =
      Bind<decltype(::CoInternetCreateSecurityManager)>(L"urlmon.dll", "CoInternetCreateSecurityManager");
  // The HRESULT functions report failure in their result, so the failure value carries
  // ERROR_PROC_NOT_FOUND as an HRESULT. Last error is set as well.
  return CallBound(fn, HRESULT{HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND)}, provider, manager, reserved);
}

HRESULT CoInternetCreateZoneManager(IServiceProvider* provider, IInternetZoneManager** manager, DWORD reserved)
{
  static auto* const fn = Bind<decltype(::CoInternetCreateZoneManager)>(L"urlmon.dll", "CoInternetCreateZoneManager");
  return CallBound(fn, HRESULT{HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND)}, provider, manager, reserved);
}

BOOL PlaySoundA(LPCSTR sound, HMODULE module, DWORD flags)
{
  static auto* const fn = Bind<decltype(::PlaySoundA)>(L"winmm.dll", "PlaySoundA");
  return CallBound(fn, FALSE, sound, module, flags);
}

BSTR SysAllocString(const OLECHAR* text)
{
  static auto* const fn = Bind<decltype(::SysAllocString)>(L"oleaut32.dll", "SysAllocString");
  return CallBound(fn, BSTR{}, text);
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length)
{
  static auto* const fn = Bind<decltype(::SysAllocStringLen)>(L"oleaut32.dll", "SysAllocStringLen");
  return CallBound(fn, BSTR{}, text, length);
}

void SysFreeString(BSTR text)
{
  static auto* const fn = Bind<decltype(::SysFreeString)>(L"oleaut32.dll", "SysFreeString");
  // With no failure value to return, an unbound SysFreeString does nothing and leaves last error
  // as it was.
  if (fn) fn(text);
}

UINT SysStringLen(BSTR text)
{
  static auto* const fn = Bind<decltype(::SysStringLen)>(L"oleaut32.dll", "SysStringLen");
  // 0 is also what the system returns for a null BSTR.
  return CallBound(fn, UINT{0}, text);
}

void VariantInit(VARIANTARG* value)
{
  // All the system's does; done here, a value made and never used needs no
  // DLL.
  value->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANTARG* value)
{
  // An empty value holds nothing to free.
  if (value->vt == VT_EMPTY) return S_OK;
  // Only non-empty values reach this point, so code that only initialises and clears values never
  // loads oleaut32.
  static auto* const fn = Bind<decltype(::VariantClear)>(L"oleaut32.dll", "VariantClear");
  // When unbound, the value is left untouched and DISP_E_TYPEMISMATCH is returned.
  return CallBound(fn, HRESULT{DISP_E_TYPEMISMATCH}, value);
}

HRESULT VariantCopy(VARIANTARG* target, VARIANTARG* source)
{
  static auto* const fn = Bind<decltype(::VariantCopy)>(L"oleaut32.dll", "VariantCopy");
  return CallBound(fn, HRESULT{DISP_E_TYPEMISMATCH}, target, source);
}

HRESULT VariantChangeType(VARIANTARG* target, VARIANTARG* source, USHORT flags, VARTYPE type)
{
  static auto* const fn = Bind<decltype(::VariantChangeType)>(L"oleaut32.dll", "VariantChangeType");
  return CallBound(fn, HRESULT{DISP_E_TYPEMISMATCH}, target, source, flags, type);
}

}  // namespace late
