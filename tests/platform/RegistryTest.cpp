// Registry strings under a scratch key.
#include <gtest/gtest.h>

#include <vector>

#include "platform/Registry.h"

TEST(Registry, CreatesReadsWritesAndDeletes)
{
  // Scratch key under HKEY_CURRENT_USER; deleting it first keeps leftovers from an earlier run
  // from affecting the open-without-create check.
  const std::wstring key = L"Software\\kestr-tests\\registry";
  TRegistry reg;
  reg.SetRootKey(HKEY_CURRENT_USER);
  reg.DeleteKey(key);
  // With false the key is only opened, not created, so a missing key fails.
  EXPECT_FALSE(reg.OpenKey(key, false));
  ASSERT_TRUE(reg.OpenKey(key, true));
  reg.WriteString(L"name", L"岚鹊 value");
  reg.WriteString(L"empty", L"");
  EXPECT_TRUE(reg.ValueExists(L"name"));
  EXPECT_EQ(reg.ReadString(L"name"), L"岚鹊 value");
  EXPECT_EQ(reg.ReadString(L"empty"), L"");
  // A missing value throws instead of reading as empty.
  EXPECT_THROW(reg.ReadString(L"missing"), ERegistryException);
  // Short, long, and stored without a terminator; a number is no string.
  for (size_t length : {127u, 128u, 129u, 5000u}) {
    const std::wstring text(length, L'鹊');
    reg.WriteString(L"long", text);
    EXPECT_EQ(reg.ReadString(L"long"), text) << length;
  }
  const std::wstring bare(128, L'x');
  // Written directly with a byte count that leaves out the terminating null; ReadString must
  // return exactly the 128 characters.
  ASSERT_EQ(RegSetValueExW(reg.CurrentKey(), L"bare", 0, REG_SZ, reinterpret_cast<const BYTE*>(bare.data()),
                           static_cast<DWORD>(bare.size() * sizeof(wchar_t))),
            ERROR_SUCCESS);
  EXPECT_EQ(reg.ReadString(L"bare"), bare);
  const DWORD number = 7;
  ASSERT_EQ(RegSetValueExW(reg.CurrentKey(), L"number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                           sizeof number),
            ERROR_SUCCESS);
  // Non-string types, DWORD here and binary below, throw instead of being converted.
  EXPECT_THROW(reg.ReadString(L"number"), ERegistryException);
  const std::vector<BYTE> blob(1000, 1);
  ASSERT_EQ(RegSetValueExW(reg.CurrentKey(), L"blob", 0, REG_BINARY, blob.data(), static_cast<DWORD>(blob.size())),
            ERROR_SUCCESS);
  EXPECT_THROW(reg.ReadString(L"blob"), ERegistryException);
  EXPECT_TRUE(reg.DeleteValue(L"name"));
  EXPECT_FALSE(reg.ValueExists(L"name"));
  reg.CloseKey();
  // KeyExists accepts the path both with a leading backslash and without one.
  EXPECT_TRUE(reg.KeyExists(L"\\" + key));
  EXPECT_TRUE(reg.DeleteKey(key));
  EXPECT_FALSE(reg.KeyExists(key));
}
