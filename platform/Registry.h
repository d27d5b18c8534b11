// Registry access over the W functions: one open key at a time under a
// chosen root, strings read and written as REG_SZ.
#pragma once

#include <string>

#include "platform/Objects.h"

class TRegistry : public TObject {
  KESTR_CLASS(TRegistry, TObject)
public:
  explicit TRegistry(REGSAM access = KEY_ALL_ACCESS) : access_(access) {}
  ~TRegistry() override { CloseKey(); }

  HKEY RootKey() const { return root_; }
  void SetRootKey(HKEY root);
  HKEY CurrentKey() const { return current_; }

  // Opens key (relative to the root), creating it when canCreate; false
  // when it cannot.
  bool OpenKey(const std::wstring& key, bool canCreate);
  bool OpenKeyReadOnly(const std::wstring& key);
  void CloseKey();
  bool KeyExists(const std::wstring& key) const;
  bool DeleteKey(const std::wstring& key);

  bool ValueExists(const std::wstring& name) const;
  bool DeleteValue(const std::wstring& name);
  // ERegistryException when the value is missing or not a string.
  std::wstring ReadString(const std::wstring& name) const;
  // ERegistryException when the value cannot be written.
  void WriteString(const std::wstring& name, const std::wstring& value);

private:
  HKEY root_ = HKEY_CURRENT_USER;
  HKEY current_ = nullptr;
  REGSAM access_;
};
