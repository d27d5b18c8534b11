// Registry strings under a scratch key.
#include <gtest/gtest.h>

#include "platform/Registry.h"

TEST(Registry, CreatesReadsWritesAndDeletes)
{
  const std::wstring key = L"Software\\kestr-tests\\registry";
  TRegistry reg;
  reg.SetRootKey(HKEY_CURRENT_USER);
  reg.DeleteKey(key);
  EXPECT_FALSE(reg.OpenKey(key, false));
  ASSERT_TRUE(reg.OpenKey(key, true));
  reg.WriteString(L"name", L"岚鹊 value");
  reg.WriteString(L"empty", L"");
  EXPECT_TRUE(reg.ValueExists(L"name"));
  EXPECT_EQ(reg.ReadString(L"name"), L"岚鹊 value");
  EXPECT_EQ(reg.ReadString(L"empty"), L"");
  EXPECT_THROW(reg.ReadString(L"missing"), ERegistryException);
  EXPECT_TRUE(reg.DeleteValue(L"name"));
  EXPECT_FALSE(reg.ValueExists(L"name"));
  reg.CloseKey();
  EXPECT_TRUE(reg.KeyExists(L"\\" + key));
  EXPECT_TRUE(reg.DeleteKey(key));
  EXPECT_FALSE(reg.KeyExists(key));
}
