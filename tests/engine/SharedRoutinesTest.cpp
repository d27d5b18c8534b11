// Percent-coding, code-page conversions and byte sizes.
#include <gtest/gtest.h>

#include "engine/ByteSize.h"
#include "engine/CodePage.h"
#include "engine/UrlCodec.h"
#include "platform/SysUtils.h"

// Round trip on each case: "-._" stay as they are, while "~", "/" and every byte of a GBK
// character are percent-escaped with uppercase hex.
TEST(UrlCodec, EncodesAndDecodes)
{
  struct Case {
    const char* plain;
    const char* encoded;
  } cases[] = {
      {"a b~", "a%20b%7E"},
      {"-._", "-._"},
      {"/", "%2F"},
      {"", ""},
      {"\xE1\xB0", "%E1%B0"},  // a GBK character becomes two escapes
      {"http://h/p?x=1&y=+", "http%3A%2F%2Fh%2Fp%3Fx%3D1%26y%3D%2B"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UrlEncode(c.plain), c.encoded);
    EXPECT_EQ(UrlDecode(c.encoded), c.plain);
  }
  // Decoding also takes "+" as a space and lowercase hex, which encoding never produces.
  EXPECT_EQ(UrlDecode("a+b%41%6a"), "a bAj");
  // Each truncated or non-hex escape must throw EConvertError with this message; if it doesn't
  // throw, ADD_FAILURE names the input.
  for (const char* bad : {"%4", "%G1", "%%41", "%", "abc%"}) {
    try {
      UrlDecode(bad);
      ADD_FAILURE() << bad;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), L"Invalid hex digit in URL") << bad;
    }
  }
}

TEST(CodePage, ConvertsByTheNamedCodePage)
{
  EXPECT_EQ(AnsiToWideCP("\xE1\xB0\xC8\xB5", 936), L"岚鹊");
  EXPECT_EQ(WideToAnsiCP(L"岚鹊", 936), "\xE1\xB0\xC8\xB5");
  EXPECT_EQ(AnsiToWideCP("", 936), L"");
  EXPECT_EQ(WideToAnsiCP(L"caf\u00e9", 1252), "caf\xE9");
  // An unknown code page yields an empty string instead of an exception.
  EXPECT_EQ(AnsiToWideCP("abc", 12345), L"");  // no such code page
}

TEST(ByteSize, UnitBoundaries)
{
  // Below 1024 bytes the count is shown as is; otherwise it has two decimals. 1048575 / 1024 =
  // 1023.999 rounds to "1024.00 KB", and GB is the largest unit.
  struct Case {
    int64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0B"},
      {-1, "-1B"},
      {1023, "1023B"},
      {1024, "1.00 KB"},
      {1048575, "1024.00 KB"},
      {1048576, "1.00 MB"},
      {1073741823, "1024.00 MB"},
      {1073741824, "1.00 GB"},
      {int64_t(5) * 1024 * 1073741824, "5120.00 GB"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatByteSize(c.bytes), c.text) << c.bytes;
}

TEST(ByteSize, UsesTheGivenDecimalSeparator)
{
  EXPECT_EQ(FormatByteSize(1536, ','), "1,50 KB");
  EXPECT_EQ(FormatByteSize(1000, ','), "1000B");
}

// The sizes every list and dialog shows take the decimal separator the user
// set. Alone: it changes the prefix's regional settings for the time it runs.
TEST(ByteSizeAlone, UsesTheUsersDecimalSeparator)
{
  char saved[8] = {};
  ASSERT_GT(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved, sizeof saved), 0);
  ASSERT_TRUE(SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, ","));
  const std::string shown = FormatByteSize(1536);
  // The separator is restored before any expectation runs, so a failing check cannot leave the
  // user's setting changed.
  SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved);
  EXPECT_EQ(shown, "1,50 KB");
  // With the saved separator back, the output follows it again, so the separator is read on each
  // call.
  EXPECT_EQ(FormatByteSize(1536), std::string("1") + saved + "50 KB");
}
