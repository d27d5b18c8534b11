/*
 * Checks the base64 codec and EncodeLine against fixed vectors, the full byte range and malformed
 * input. Every bad input is tried both through TryBase64Decode, which must report failure, and
 * Base64Decode, which must throw.
 */
#include <gtest/gtest.h>

#include "net/MimeUtil.h"
#include "platform/SysUtils.h"

TEST(Base64, EncodesAndDecodesTheRfc4648Vectors)
{
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"abc", "YWJj"},
  };
  for (const auto& [plain, coded] : cases) {
    EXPECT_EQ(Base64Encode(plain), coded) << plain;
    EXPECT_EQ(Base64Decode(coded), plain) << coded;
  }
}

TEST(Base64, RoundTripsEveryByteValue)
{
  std::string all;
  for (int i = 0; i < 256; ++i) all += char(i);
  // Cutting 0, 1 or 2 bytes gives lengths 256, 255 and 254, whose remainders mod 3 (1, 0 and 2)
  // cover two, no and one padding characters.
  for (size_t cut = 0; cut < 3; ++cut) {
    std::string data = all.substr(cut);
    std::string coded = Base64Encode(data);
    EXPECT_EQ(coded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    EXPECT_EQ(Base64Decode(coded), data);
  }
}

TEST(Base64, DecodingSkipsBlanksStopsAtPaddingAndRefusesGarbage)
{
  EXPECT_EQ(Base64Decode(" Zm9v\r\nYmFy "), "foobar");
  EXPECT_EQ(Base64Decode("Zm8="), "fo");
  EXPECT_EQ(Base64Decode("Zm8"), "fo");  // padding may be left out
  EXPECT_EQ(Base64Decode("Zm8=ignored"), "fo");

  std::string out;
  // A lone "Z", or the trailing "Y" of "Zm9vY", is a single leftover character that cannot
  // complete a byte; "-" and "_" lie outside the standard alphabet.
  for (const char* bad : {"Zm9v!", "Z", "Zm9vY", "Zm\x80v", "Zm-_"}) {
    EXPECT_FALSE(TryBase64Decode(bad, out)) << bad;
    EXPECT_THROW(Base64Decode(bad), EConvertError) << bad;
  }
}

TEST(EncodeLine, GivesBase64OfBasicCredentialsInModeOne)
{
  EXPECT_EQ(EncodeLine(mimeBase64, "Aladdin:open sesame"), "QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  // A raw mode of 1 also yields base64, tying the number to mimeBase64.
  EXPECT_EQ(EncodeLine(1, "u:p"), "dTpw");
  EXPECT_EQ(EncodeLine(mimeNone, "as is"), "as is");
}
