// Writes back the arguments CommandLineToArgvW makes of its own command line:
// into "<its own path>.args", each in UTF-16 and followed by a NUL unit (no
// argument can hold one), its own name first. A file already there is left
// as it is: it tells the first run of several. Prints nothing; exits with 0.
// Copied under a tool's name it shows what that tool is given.
#include "platform/Win.h"

#include <shellapi.h>

#include <string>

int main()
{
  std::wstring self(32768, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!args) return 1;
  std::wstring all;
  for (int i = 0; i < count; ++i) {
    all += args[i];
    all += L'\0';
  }
  LocalFree(args);
  HANDLE file =
      CreateFileW((self + L".args").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_EXISTS ? 0 : 1;
  DWORD written = 0;
  const DWORD size = static_cast<DWORD>(all.size() * sizeof(wchar_t));
  const bool ok = WriteFile(file, all.data(), size, &written, nullptr) && written == size;
  CloseHandle(file);
  return ok ? 0 : 1;
}
