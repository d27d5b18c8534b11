#include <gtest/gtest.h>

#include <random>
#include <variant>
#include <vector>

#include "skin/WinConvert.h"
#include "tests/skin/SkinFixtures.h"
#include "tools/skinpack/LzhEncoder.h"

using skinpack::LzhEncoder;

namespace {

struct Copy {
  int length, back;
};
using Token = std::variant<uint8_t, Copy>;

// What the tokens mean, by the plain LZSS rule: a copy repeats bytes from
// `back` bytes behind, over the blanks that precede the data.
std::string Expand(const std::vector<Token>& tokens)
{
  std::string view(lzh::RingStart, ' ');
  for (const auto& t : tokens) {
    if (auto* b = std::get_if<uint8_t>(&t)) {
      view += char(*b);
    } else {
      auto c = std::get<Copy>(t);
      for (int k = 0; k < c.length; ++k) view += view[view.size() - size_t(c.back)];
    }
  }
  return view.substr(lzh::RingStart);
}

std::string Encode(const std::vector<Token>& tokens, uint64_t* symbols = nullptr)
{
  LzhEncoder e;
  for (const auto& t : tokens) {
    if (auto* b = std::get_if<uint8_t>(&t))
      e.Literal(*b);
    else
      e.Match(std::get<Copy>(t).length, std::get<Copy>(t).back);
  }
  if (symbols) *symbols = e.SymbolCount();
  return e.Finish();
}

std::string Decode(std::string_view body, uint32_t size)
{
  TMemoryStream in, out;
  skintest::SetBytes(in, body);
  TLZH lzh(&in, &out);
  lzh.Decode(size);
  return skintest::StreamBytes(out);
}

void ExpectRoundTrip(const std::vector<Token>& tokens)
{
  std::string expected = Expand(tokens);
  EXPECT_TRUE(skintest::SameBytes(Decode(Encode(tokens), uint32_t(expected.size())), expected));
}

}  // namespace

TEST(Lzh, EmptyBodyWithSizeZeroGivesNothing)
{
  EXPECT_EQ(Decode("", 0), "");
}

TEST(Lzh, LiteralsOnly)
{
  std::vector<Token> tokens;
  for (int round = 0; round < 3; ++round)
    for (int b = 0; b < 256; ++b) tokens.push_back(uint8_t(round == 1 ? 255 - b : b));
  ExpectRoundTrip(tokens);
}

TEST(Lzh, LongAndOverlappingMatches)
{
  // "abc" repeated by copies that overlap what they produce, the longest
  // length, the shortest, and copies of copies.
  std::vector<Token> tokens{uint8_t('a'), uint8_t('b'), uint8_t('c'), Copy{60, 3},  Copy{60, 3},
                            Copy{3, 1},   uint8_t('x'), Copy{60, 1},  Copy{59, 70}, Copy{4, 125}};
  ExpectRoundTrip(tokens);

  // The output stops at exactly the unpacked size, inside a copy.
  std::string all = Expand(tokens);
  EXPECT_TRUE(skintest::SameBytes(Decode(Encode(tokens), 100), all.substr(0, 100)));
}

TEST(Lzh, MatchesReachTheLeadingBlanksAndTheFarEndOfTheWindow)
{
  std::vector<Token> tokens{Copy{60, lzh::RingStart}, Copy{3, 1}, uint8_t('#'), Copy{20, 4000}};
  // Enough distinct bytes that the window is full of data, then copies from
  // exactly 4096 bytes back: the oldest byte the ring still holds.
  for (int i = 0; i < 5000; ++i) tokens.push_back(uint8_t((i * 7 + i / 251) & 0xFF));
  tokens.push_back(Copy{60, 4096});
  tokens.push_back(Copy{17, 4096});
  tokens.push_back(Copy{60, 4095});
  std::string expected = Expand(tokens);
  ASSERT_EQ(expected.substr(0, 63), std::string(63, ' '));
  EXPECT_TRUE(skintest::SameBytes(expected.substr(expected.size() - 137, 60),
                                  expected.substr(expected.size() - 137 - 4096, 60)));
  EXPECT_TRUE(skintest::SameBytes(Decode(Encode(tokens), uint32_t(expected.size())), expected));
}

TEST(Lzh, TreeIsRebuiltPastTheFrequencyLimit)
{
  // Skewed symbols so the tree takes an uneven shape, several times past the
  // root frequency at which it is halved and rebuilt.
  std::mt19937 rng(12345);
  std::geometric_distribution<int> skew(0.05);
  std::vector<Token> tokens;
  size_t produced = 0;
  while (tokens.size() < 4 * lzh::MaxFreq) {
    int pick = skew(rng);
    if (pick % 5 == 4 && produced >= 100) {
      int length = 3 + pick % 58;
      int back = 1 + int(rng() % std::min<size_t>(produced, 4096));
      tokens.push_back(Copy{length, back});
      produced += size_t(length);
    } else {
      tokens.push_back(uint8_t(pick & 0xFF));
      ++produced;
    }
  }
  uint64_t symbols = 0;
  std::string body = Encode(tokens, &symbols);
  EXPECT_GT(symbols, 3u * lzh::MaxFreq);
  std::string expected = Expand(tokens);
  EXPECT_TRUE(skintest::SameBytes(Decode(body, uint32_t(expected.size())), expected));
}

TEST(Lzh, DataEndingEarlyIsAnError)
{
  std::string data = skintest::MakeBmp(64, 64, 3);
  std::string body = skinpack::LzhCompress(data);
  ASSERT_TRUE(skintest::SameBytes(Decode(body, uint32_t(data.size())), data));

  for (size_t keep : {size_t(0), size_t(1), body.size() / 2, body.size() - 2}) {
    try {
      Decode(body.substr(0, keep), uint32_t(data.size()));
      ADD_FAILURE() << "no error with " << keep << " bytes";
    } catch (const ElzhException& e) {
      EXPECT_NE(e.Message().find(L"ends after"), std::wstring::npos) << keep;
    }
  }
  // An unpacked size larger than the data yields.
  EXPECT_THROW(Decode(body, uint32_t(data.size() + 100)), ElzhException);
}

TEST(Lzh, CompressorRoundTrips)
{
  std::mt19937 rng(7);
  std::string noise(100000, '\0');
  for (auto& c : noise) c = char(rng());
  const std::string cases[] = {
      "",
      "x",
      std::string(10000, ' '),  // all of it copies of the leading blanks
      "abcabcabcabcabcabc",
      skintest::MakeBmp(300, 300, 5),
      noise,
  };
  for (const auto& data : cases) {
    std::string body = skinpack::LzhCompress(data);
    EXPECT_TRUE(skintest::SameBytes(Decode(body, uint32_t(data.size())), data)) << data.size();
  }
  EXPECT_LT(skinpack::LzhCompress(cases[4]).size(), cases[4].size() / 4);
}

TEST(Lzh, AHandWorkedStreamWithEveryDistanceCode)
{
  // 64 pairs: the byte 0x40 + k, then a copy of 3 bytes from 63 * (k + 1) + 1
  // bytes back, whose distance (back - 1) has k for its upper 6 bits and
  // 63 - k for its lower 6; every copy lands in the ring's leading blanks.
  //
  // The bytes below were worked out from the description of the format, not
  // by our coder. Each symbol is the path from the root to its leaf in the
  // adaptive tree, 1 where the path takes a node's second child: at the
  // start symbol s is leaf s and node j (314 .. 626) has the children
  // 2 * (j - 314) and 2 * (j - 314) + 1, so 0x40 is 111001100; after every
  // symbol its count goes up by one and the tree is reordered by count. A
  // copy of 3 is symbol 256 (10001100 once 0x40 was counted). The upper 6
  // bits of a distance take a fixed code: 3 bits for 0, 4 for 1-3, 5 for
  // 4-11, 6 for 12-23, 7 for 24-47, 8 for 48-63, handed out in increasing
  // order (000, 0010, 0011, 0100, 01010 ... 11111111); the lower 6 bits
  // follow as they are. So the stream starts 111001100 10001100 000 111111
  // and the last byte is padded with zero bits.
  static const uint8_t stream[] = {
      0xE6, 0x46, 0x0F, 0xF9, 0xB8, 0x85, 0xF7, 0x3B, 0x01, 0xFB, 0xCF, 0xC0, 0x9E, 0x74, 0x2E, 0x57,
      0x7D, 0x1B, 0x97, 0xD7, 0x4A, 0xE6, 0x73, 0xD3, 0xB9, 0xBC, 0x75, 0x2A, 0xED, 0xFA, 0xB5, 0x7E,
      0xDD, 0x6A, 0xC3, 0x5E, 0xBD, 0x63, 0xA7, 0x62, 0xB2, 0x67, 0xD9, 0xAC, 0xB9, 0x76, 0xAB, 0x36,
      0x3D, 0xBA, 0xCF, 0x87, 0x72, 0x68, 0xBF, 0xBB, 0x34, 0xDD, 0xDE, 0x9A, 0xAD, 0xEF, 0xCD, 0x76,
      0x78, 0x26, 0xCA, 0xFC, 0x33, 0x6D, 0x5E, 0x29, 0xBA, 0x9F, 0x1C, 0xDF, 0x47, 0x92, 0x70, 0x4F,
      0xE5, 0x9C, 0x33, 0x79, 0xA7, 0x14, 0xBE, 0x79, 0xC7, 0x27, 0xA2, 0x72, 0x47, 0xE9, 0x9C, 0xB1,
      0x7A, 0xA7, 0x34, 0x3E, 0xB9, 0xCF, 0x07, 0xB1, 0xE8, 0x7F, 0xDA, 0xF4, 0xBD, 0xEE, 0x7A, 0x9D,
      0xF7, 0xBD, 0x6E, 0x7C, 0x1E, 0xC6, 0xFE, 0x2F, 0x6B, 0x5F, 0x27, 0xB9, 0x9F, 0x9B, 0xDE, 0xC7,
      0xD1, 0xF0, 0x5F, 0xEA, 0xF8, 0xAD, 0xF6, 0x7C, 0x95, 0xFB, 0xBE, 0x6A, 0x7E, 0x1F, 0x44, 0xFF,
      0x2F, 0xAA, 0x5F, 0xA7, 0xD9, 0x1F, 0xDB, 0xEE, 0x87, 0xF1, 0xF8, 0x1F, 0xFD, 0x7E, 0x27, 0x7F,
      0x9F, 0x91, 0xBF, 0xF7, 0xE6, 0x60, 0x03, 0xF4, 0x2C, 0x05, 0xFA, 0x94, 0x04, 0xFD, 0x89, 0x03,
      0x7E, 0xE4, 0x02, 0x3F, 0x81, 0xC1, 0x5F, 0xC8, 0xC0, 0xCF, 0xE8, 0x50, 0x77, 0xF6, 0x20, 0x43,
      0xFC, 0x0C, 0x25, 0xFE, 0x84, 0x14, 0xFF, 0x81, 0x0B, 0x7F, 0xE0, 0x00,
  };
  const std::string bytes(reinterpret_cast<const char*>(stream), sizeof stream);
  std::vector<Token> tokens;
  std::string text;
  for (int k = 0; k < 64; ++k) {
    tokens.push_back(uint8_t(0x40 + k));
    tokens.push_back(Copy{3, 63 * (k + 1) + 1});
    text += char(0x40 + k) + std::string("   ");
  }
  ASSERT_EQ(Expand(tokens), text);

  EXPECT_TRUE(skintest::SameBytes(Decode(bytes, uint32_t(text.size())), text));
  EXPECT_TRUE(skintest::SameBytes(Encode(tokens), bytes));
}
