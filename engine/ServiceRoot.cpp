#include "engine/ServiceRoot.h"

#include "platform/Win.h"

#include "engine/Tasks.h"
#include "platform/SysUtils.h"

std::string ServiceRoot()
{
  std::wstring root = ServiceSiteRoot;
  // Read on every call, so that a test may point it elsewhere at run time.
  wchar_t buffer[1024];
  DWORD n = GetEnvironmentVariableW(L"KESTR_SERVICE_ROOT", buffer, static_cast<DWORD>(std::size(buffer)));
  if (n > 0 && n < std::size(buffer)) {
    std::wstring value = Trim(std::wstring(buffer, n));
    if (!value.empty()) root = value;
  }
  while (!root.empty() && root.back() == L'/') root.pop_back();
  return WideToString(root);
}
