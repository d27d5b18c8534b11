// The system's own proxy setting, as a test sets it.
#pragma once

#include "platform/Win.h"

#include <map>
#include <string>
#include <vector>

namespace kestr::test {

// The system's proxy as the Internet settings of the user hold it, put
// back afterwards.
class InternetSettings {
public:
  // Opens or creates the per-user Internet Settings key with full access, then snapshots both
  // proxy values before any Set call can change them.
  InternetSettings()
  {
    RegCreateKeyExW(HKEY_CURRENT_USER, Key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
    hadEnable_ = Read(L"ProxyEnable", enable_);
    hadServer_ = Read(L"ProxyServer", server_);
  }
  ~InternetSettings()
  {
    // Each value goes back with the type recorded by Read, or is deleted when it was absent at
    // construction, so a value a test added is not left behind.
    Restore(L"ProxyEnable", hadEnable_, enable_);
    Restore(L"ProxyServer", hadServer_, server_);
    RegCloseKey(key_);
  }
  void Set(bool enabled, const std::wstring& server)
  {
    DWORD on = enabled ? 1 : 0;
    RegSetValueExW(key_, L"ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), sizeof(on));
    // The byte count includes the terminating null: "h:8" gives (3 + 1) * 2 = 8 bytes.
    RegSetValueExW(key_, L"ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(server.c_str()),
                   static_cast<DWORD>((server.size() + 1) * sizeof(wchar_t)));
  }

private:
  static constexpr const wchar_t* Key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  // First queries only the size, then reads into a buffer sizeof(DWORD) larger and shrinks it to
  // the size the second query reports; the value's type is kept for Restore, and false means the
  // value was absent.
  bool Read(const wchar_t* name, std::vector<BYTE>& data)
  {
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key_, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    data.resize(size + sizeof(DWORD));
    types_[name] = type;
    return RegQueryValueExW(key_, name, nullptr, &type, data.data(), &size) == ERROR_SUCCESS &&
           (data.resize(size), true);
  }
  void Restore(const wchar_t* name, bool had, const std::vector<BYTE>& data)
  {
    if (had)
      RegSetValueExW(key_, name, 0, types_[name], data.data(), static_cast<DWORD>(data.size()));
    else
      RegDeleteValueW(key_, name);
  }
  HKEY key_ = nullptr;
  bool hadEnable_ = false, hadServer_ = false;
  std::vector<BYTE> enable_, server_;
  std::map<std::wstring, DWORD> types_;
};

}  // namespace kestr::test
