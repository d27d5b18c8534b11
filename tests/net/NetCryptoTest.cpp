// DES and MD4 against published vectors.
#include <gtest/gtest.h>

#include "net/NetDES.h"
#include "net/NetMD4.h"

namespace {

// Renders each byte as two lowercase hex digits, high nibble first, so an N-byte array gives 2N
// characters; 0x85 becomes digits[8] then digits[5], "85".
template <size_t N>
std::string Hex(const std::array<uint8_t, N>& bytes)
{
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Parses the first 2N characters of hex, two per byte, through std::stoi in base 16; hex must hold
// at least 2N characters, and a pair that does not start with a hex digit makes std::stoi throw.
template <size_t N>
std::array<uint8_t, N> Bytes(const char* hex)
{
  std::array<uint8_t, N> out{};
  for (size_t i = 0; i < N; ++i) out[i] = uint8_t(std::stoi(std::string(hex + 2 * i, 2), nullptr, 16));
  return out;
}

}  // namespace

TEST(DES, EncryptsTheClassicVector)
{
  // DesEncrypt takes the key first and the plaintext block second and returns an 8-byte block,
  // compared here as 16 hex digits.
  EXPECT_EQ(Hex(DesEncrypt(Bytes<8>("133457799bbcdff1"), Bytes<8>("0123456789abcdef"))), "85e813540f0ab405");
  // Parity bits do not matter: the same key with every low bit flipped.
  EXPECT_EQ(Hex(DesEncrypt(Bytes<8>("123556789abddef0"), Bytes<8>("0123456789abcdef"))), "85e813540f0ab405");
  // The all-zero key on the all-zero block (a known-answer value).
  EXPECT_EQ(Hex(DesEncrypt(Bytes<8>("0000000000000000"), Bytes<8>("0000000000000000"))), "8ca64de9c1b123a7");
}

// Checks that DesSpreadKey puts each 7-bit group of the 56-bit key into the top seven bits of a
// byte and picks the lowest bit for odd parity, and that a 7-byte key given straight to DesEncrypt
// encrypts like the spread 8-byte key.
TEST(DES, SpreadsSevenKeyBytesOverTheHighBits)
{
  // The classic key's 56 bits without its parity bits.
  TDesKey7 key = Bytes<7>("12695bc9b7b7f8");
  TDesBlock spread = DesSpreadKey(key);
  TDesBlock classic = Bytes<8>("133457799bbcdff1");
  for (int i = 0; i < 8; ++i) {
    // Masking with 0xFE compares only the seven key bits and leaves the parity bit out.
    EXPECT_EQ(spread[i] & 0xFE, classic[i] & 0xFE) << i;
    // An odd count of set bits in every byte shows the low bit was chosen to make odd parity.
    EXPECT_EQ(__builtin_popcount(spread[i]) % 2, 1) << "odd parity " << i;
  }
  EXPECT_EQ(Hex(DesEncrypt(key, Bytes<8>("0123456789abcdef"))), "85e813540f0ab405");
  // The first half of the LM hash of an empty password.
  EXPECT_EQ(Hex(DesEncrypt(TDesKey7{}, TDesBlock{'K', 'G', 'S', '!', '@', '#', '$', '%'})), "aad3b435b51404ee");
}

TEST(MD4, DigestsTheRfc1320Vectors)
{
  const std::pair<std::string, const char*> cases[] = {
      {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
      {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
      {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
      {"message digest", "d9130a8164549fe818874806e1c7014b"},
      {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "043f8582f241db351ce627e153e7f0e4"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "e33b4ddc9c38f2199c3e7b164fcc0536"},
  };
  // Streaming the input text into the failure message shows which case failed.
  for (const auto& [text, digest] : cases) EXPECT_EQ(Hex(MD4Digest(text)), digest) << text;
}

// Feeding 200 bytes in pieces of several sizes must give the one-shot digest; steps 55, 56, 63, 64
// and 65 straddle the 64-byte block and the point where the padding and length no longer fit into
// the current block.
TEST(MD4, PiecewiseUpdatesGiveTheWholeDigest)
{
  std::string text(200, 'x');
  // char(i * 7) wraps modulo 256, giving varied bytes, including a zero byte at i = 0.
  for (size_t i = 0; i < text.size(); ++i) text[i] = char(i * 7);
  for (size_t step : {1, 3, 55, 56, 63, 64, 65}) {
    TMD4Context md4;
    md4.Init();
    // The last piece may be shorter than step, as substr stops at the end; with step 64, 200 = 3 *
    // 64 + 8 leaves a final 8-byte piece.
    for (size_t at = 0; at < text.size(); at += step) md4.Update(std::string_view(text).substr(at, step));
    EXPECT_EQ(md4.Final(), MD4Digest(text)) << step;
  }
}

// Update and Final throw EMD4Error until Init has been called, and a context that has run Final
// refuses Update until Init runs again.
TEST(MD4, RefusesUseBeforeInit)
{
  TMD4Context md4;
  try {
    md4.Update("abc");
    FAIL() << "no exception";
  } catch (const EMD4Error& e) {
    EXPECT_STREQ(e.what(), "MD4 not initialized");
  }
  // The refused Update left no usable state behind: Final is refused as well.
  EXPECT_THROW(md4.Final(), EMD4Error);
  md4.Init();
  md4.Update("abc");
  EXPECT_EQ(Hex(md4.Final()), "a448017aaf21d8525fc10ae87aa6729d");
  EXPECT_THROW(md4.Update("more"), EMD4Error);  // a finished digest needs Init again
}
