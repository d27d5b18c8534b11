// Calls into system DLLs that the first screen never makes. Each DLL is
// loaded at the first call into it, not when the program starts: loading
// wininet, urlmon, winmm and oleaut32 (and what they load) costs the start
// several hundred requests to the Wine server. A function that cannot be bound
// fails as the system's own does when it fails (nothing done, last error
// ERROR_PROC_NOT_FOUND).
#pragma once

#include "platform/Win.h"

#include <oleauto.h>
#include <urlmon.h>
#include <wininet.h>

namespace late {

HINTERNET InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR proxyBypass, DWORD flags);
HINTERNET InternetConnectA(HINTERNET internet, LPCSTR server, INTERNET_PORT port, LPCSTR user, LPCSTR password,
                           DWORD service, DWORD flags, DWORD_PTR context);
BOOL InternetCloseHandle(HINTERNET handle);
BOOL InternetQueryOptionA(HINTERNET internet, DWORD option, LPVOID buffer, LPDWORD bufferLength);
BOOL InternetSetOptionA(HINTERNET internet, DWORD option, LPVOID buffer, DWORD bufferLength);

HRESULT CoInternetCreateSecurityManager(IServiceProvider* provider, IInternetSecurityManager** manager,
                                        DWORD reserved);
HRESULT CoInternetCreateZoneManager(IServiceProvider* provider, IInternetZoneManager** manager, DWORD reserved);

BOOL PlaySoundA(LPCSTR sound, HMODULE module, DWORD flags);

// A BSTR or VARIANT call that cannot be bound does nothing: no string is
// made (null), nothing is freed or copied (DISP_E_TYPEMISMATCH).
BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
void VariantInit(VARIANTARG* value);
HRESULT VariantClear(VARIANTARG* value);
HRESULT VariantCopy(VARIANTARG* target, VARIANTARG* source);
HRESULT VariantChangeType(VARIANTARG* target, VARIANTARG* source, USHORT flags, VARTYPE type);

}  // namespace late
