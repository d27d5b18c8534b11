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
