// Checked integer parsing and the text helpers most callers lean on.
#include <gtest/gtest.h>

#include "platform/SysUtils.h"

TEST(SysUtils, StrToIntEdges)
{
  struct Case {
    const char* text;
    bool valid;
    int value;
  };
  const Case cases[] = {
      {"0", true, 0},
      {"-0", true, 0},
      {"+42", true, 42},
      {"2147483647", true, INT32_MAX},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"99999999999999999999999", false, 0},
      {"$7FFFFFFF", true, INT32_MAX},
      {"0x1f", true, 31},
      {"-$10", true, -16},
      {"", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"0x", false, 0},
      {" 1", false, 0},
      {"1 ", false, 0},
      {"1a", false, 0},
      {"--1", false, 0},
      {"+-1", false, 0},
      {"12.5", false, 0},
  };
  for (const auto& c : cases) {
    int value = -7;
    EXPECT_EQ(TryStrToInt(std::string_view(c.text), value), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(value, c.value) << c.text;
      EXPECT_EQ(StrToInt(std::string_view(c.text)), c.value) << c.text;
      EXPECT_EQ(StrToInt(StringToWide(c.text)), c.value) << c.text;
    } else {
      EXPECT_EQ(value, -7) << c.text;  // untouched on failure
      EXPECT_THROW(StrToInt(std::string_view(c.text)), EConvertError) << c.text;
      EXPECT_EQ(StrToIntDef(std::string_view(c.text), 5), 5) << c.text;
    }
  }
  try {
    StrToInt(std::wstring_view(L"x1"));
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), L"'x1' is not a valid integer value");
  }
  EXPECT_EQ(StrToInt64(std::string_view("9223372036854775807")), INT64_MAX);
  EXPECT_EQ(StrToInt64(std::string_view("-9223372036854775808")), INT64_MIN);
  EXPECT_THROW(StrToInt64(std::string_view("9223372036854775808")), EConvertError);
  EXPECT_EQ(StrToInt64Def(std::wstring_view(L"-9223372036854775809"), 1), 1);
}

TEST(SysUtils, TextHelpers)
{
  EXPECT_EQ(Trim(std::wstring_view(L"\t a b \r\n")), L"a b");
  EXPECT_EQ(Trim(std::string_view("   ")), "");
  EXPECT_EQ(TrimLeft(std::string_view(" a ")), "a ");
  EXPECT_EQ(TrimRight(std::string_view(" a ")), " a");
  // The views trim as the copies do, and point into the text.
  for (std::wstring_view text : {L"\t a b \r\n", L"   ", L"", L"x", L" \x01x\x20", L"\x7Fa\u3000"}) {
    EXPECT_EQ(TrimmedView(text), Trim(text));
    EXPECT_EQ(TrimmedLeftView(text), TrimLeft(text));
    EXPECT_TRUE(TrimmedView(text).empty() || TrimmedView(text).data() >= text.data());
  }
  EXPECT_EQ(CompareText(std::string_view("abc"), std::string_view("ABD")), -1);
  EXPECT_EQ(CompareText(std::wstring_view(L"ab"), std::wstring_view(L"AB")), 0);
  EXPECT_LT(CompareText(std::string_view("ab"), std::string_view("abc")), 0);
  EXPECT_TRUE(SameText(std::wstring_view(L"Content-Length"), std::wstring_view(L"content-length")));
  EXPECT_EQ(Format("%s=%d", "a", 5), "a=5");
  EXPECT_EQ(Format(L"%ls %s %d", L"\u4E2D", "x", -3), L"\u4E2D x -3");
  std::wstring big(1000, L'x');
  EXPECT_EQ(Format(L"[%ls]", big.c_str()).size(), 1002u);  // grows past its first buffer
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  EXPECT_EQ(WideToString(StringToWide("\xD6\xD0", 936), 936), "\xD6\xD0");
}

TEST(SysUtils, ControlsAsBlanksKeepsTheTextButNoControl)
{
  // CR, LF, TAB, ESC, BEL, NUL, DEL, a C1 control and the line and paragraph
  // separators each become one blank; letters, Chinese and length stay.
  const std::wstring wide(L"a\r\n\t\x1B\x07\x7F\x85\u2028\u2029\u4E2D" L"\0z", 13);
  EXPECT_EQ(ControlsAsBlanks(std::wstring_view(wide)), L"a         \u4E2D z");
  // Code page 936: lead bytes from 0x81 and trail bytes are not controls.
  const std::string narrow("x\r\x1B\xD6\xD0\x81\x40\x7Fy\0", 10);
  EXPECT_EQ(ControlsAsBlanks(std::string_view(narrow)), "x  \xD6\xD0\x81\x40 y ");
}
