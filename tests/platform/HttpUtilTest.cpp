// Form-style coding of web text, and UTF-8 text.
#include <gtest/gtest.h>

#include "platform/HttpUtil.h"
#include "platform/SysUtils.h"

TEST(HttpUtil, EncodesAndDecodesFormText)
{
  struct Case {
    const char* plain;
    const char* encoded;
  } cases[] = {
      {"", ""},
      {"a b", "a+b"},
      {"Az09-._~", "Az09-._~"},
      {"http://h/p?x=1&y=+,@", "http%3A%2F%2Fh%2Fp%3Fx%3D1%26y%3D%2B%2C%40"},
      {"\xB9\x5C", "%B9%5C"},  // a GBK character: two escapes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HTTPEncode(c.plain), c.encoded) << c.plain;
    EXPECT_EQ(HTTPDecode(c.encoded), c.plain) << c.encoded;
  }
  EXPECT_EQ(HTTPDecode("a%2cb%2C+c"), "a,b, c");
  for (const char* bad : {"%", "%4", "abc%", "%G1", "%4x", "%%41"}) EXPECT_THROW(HTTPDecode(bad), EConvertError) << bad;
}

TEST(HttpUtil, Utf8Text)
{
  EXPECT_EQ(UTF8Decode("a\xE8\xA7\x86\xE9\xA2\x91"), L"a\x89C6\x9891");
  EXPECT_EQ(UTF8Encode(L"a\x89C6\x9891"), "a\xE8\xA7\x86\xE9\xA2\x91");
  EXPECT_EQ(UTF8Decode(""), L"");
  // Bytes that are not UTF-8 do not stop the rest of the text.
  std::wstring mixed = UTF8Decode("a\xFF" "b");
  EXPECT_EQ(mixed.front(), L'a');
  EXPECT_EQ(mixed.back(), L'b');
}
