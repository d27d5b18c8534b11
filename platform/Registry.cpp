/*
 * Holds one root and at most one open key, both as registry handles. Key names are taken relative
 * to the root. Opening a new key closes the previous one only after the new open succeeds. Value
 * calls act on the current key and fail or raise when none is open, while key-existence and
 * deletion calls act from the root.
 */
#include "platform/Registry.h"

#include <vector>

namespace {

std::wstring Relative(const std::wstring& key)
{
  // Strips leading backslashes, so "\\Software\\X" becomes "Software\\X"; a name made only of
  // backslashes gives an empty name.
  size_t start = key.find_first_not_of(L'\\');
  return start == std::wstring::npos ? std::wstring() : key.substr(start);
}

}  // namespace

void TRegistry::SetRootKey(HKEY root)
{
  CloseKey();
  root_ = root;
}

bool TRegistry::OpenKey(const std::wstring& key, bool canCreate)
{
  HKEY opened = nullptr;
  LONG result;
  if (canCreate)
    result = RegCreateKeyExW(root_, Relative(key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access_, nullptr,
                             &opened, nullptr);
  else
    result = RegOpenKeyExW(root_, Relative(key).c_str(), 0, access_, &opened);
  // On failure the previous current key stays open.
  if (result != ERROR_SUCCESS) return false;
  CloseKey();
  current_ = opened;
  return true;
}

bool TRegistry::OpenKeyReadOnly(const std::wstring& key)
{
  HKEY opened = nullptr;
  // Always uses KEY_READ, whatever access the constructor was given.
  if (RegOpenKeyExW(root_, Relative(key).c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  CloseKey();
  current_ = opened;
  return true;
}

void TRegistry::CloseKey()
{
  if (current_) RegCloseKey(current_);
  current_ = nullptr;
}

// Relative to the root, not the current key; the key is opened only to test it.
bool TRegistry::KeyExists(const std::wstring& key) const
{
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root_, Relative(key).c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  RegCloseKey(opened);
  return true;
}

bool TRegistry::DeleteKey(const std::wstring& key)
{
  // Removes the key with all its subkeys and values.
  return RegDeleteTreeW(root_, Relative(key).c_str()) == ERROR_SUCCESS;
}

bool TRegistry::ValueExists(const std::wstring& name) const
{
  // False when no key is open.
  return current_ && RegQueryValueExW(current_, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool TRegistry::DeleteValue(const std::wstring& name)
{
  return current_ && RegDeleteValueW(current_, name.c_str()) == ERROR_SUCCESS;
}

std::wstring TRegistry::ReadString(const std::wstring& name) const
{
  // Most values are short: one question reads them; a longer one is asked
  // for again at its size.
  std::vector<wchar_t> buf(128, L'\0');
  DWORD type = 0;
  DWORD bytes = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
  LONG result = current_ ? RegQueryValueExW(current_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf.data()),
                                            &bytes)
                         : ERROR_INVALID_HANDLE;
  // ERROR_MORE_DATA leaves the needed byte count in bytes; one extra character leaves room for a
  // terminator. Example: 300 bytes gives 151 characters.
  if (result == ERROR_MORE_DATA && (type == REG_SZ || type == REG_EXPAND_SZ)) {
    buf.assign(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
    result = RegQueryValueExW(current_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &bytes);
    if (result != ERROR_SUCCESS) throw ERegistryException(L"Failed to get data for '" + name + L"'");
  }
  // No open key (ERROR_INVALID_HANDLE), a missing value and a non-string type all end here.
  if ((result != ERROR_SUCCESS && result != ERROR_MORE_DATA) || (type != REG_SZ && type != REG_EXPAND_SZ))
    throw ERegistryException(L"Invalid data type for '" + name + L"'");
  // The stored text may or may not carry its terminator.
  return std::wstring(buf.data(), wcsnlen(buf.data(), bytes / sizeof(wchar_t)));
}

void TRegistry::WriteString(const std::wstring& name, const std::wstring& value)
{
  // The byte count includes the terminator, so "abc" is stored as 8 bytes.
  if (!current_ || RegSetValueExW(current_, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                  static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS)
    throw ERegistryException(L"Failed to set data for '" + name + L"'");
}
