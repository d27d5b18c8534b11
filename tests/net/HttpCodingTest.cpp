// The coding registry, the Accept-Encoding value and the decoder chain.
#include <gtest/gtest.h>

#include "net/HttpCoding.h"

namespace {

// Test codings: each marks what passes through it, so the order of the
// chain shows in the output.
class THttpContentCodingUpper : public THttpContentCoding {
  // Upper-cases each byte it is handed and marks completion with "<U>", so its place in the chain
  // shows in the output.
  KESTR_CLASS(THttpContentCodingUpper, THttpContentCoding)
public:
  using THttpContentCoding::THttpContentCoding;
  void WriteBuffer(const char* data, int len) override
  {
    std::string s(data, len);
    for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    output_(s.data(), static_cast<int>(s.size()));
  }
  void Complete() override { output_("<U>", 3); }
};

class THttpContentCodingBrackets : public THttpContentCoding {
  KESTR_CLASS(THttpContentCodingBrackets, THttpContentCoding)
public:
  using THttpContentCoding::THttpContentCoding;
  // Wraps each write in brackets and marks completion with "<B>".
  void WriteBuffer(const char* data, int len) override
  {
    std::string s = "[" + std::string(data, len) + "]";
    output_(s.data(), static_cast<int>(s.size()));
  }
  void Complete() override { output_("<B>", 3); }
};

// Its name lacks the expected prefix, so Coding() raises.
class TBadlyNamedCoding : public THttpContentCoding {
  KESTR_CLASS(TBadlyNamedCoding, THttpContentCoding)
public:
  using THttpContentCoding::THttpContentCoding;
};

// Longer than the prefix, and without it.
class TOtherwiseNamedContentCodingClass : public THttpContentCoding {
  KESTR_CLASS(TOtherwiseNamedContentCodingClass, THttpContentCoding)
public:
  using THttpContentCoding::THttpContentCoding;
};

struct Sink {
  TMemoryStream stream;
  TStream* streamVar = &stream;
  std::string seen;
  // The handler writes into whatever streamVar points at and also hands each piece to the callback
  // that fills seen.
  THttpCodingHandler handler{&streamVar, [this](const char* d, int n) { seen.append(d, n); }};

  std::string Stored()
  {
    // Returns the stream's whole content as a string.
    return std::string(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
  }
};

// Registers the two test codings for one test.
struct ScopedCodings {
  ScopedCodings()
  {
    // The qualities 1.0 and 0.5 are what the Accept-Encoding values below print as "q=1" and
    // "q=0.5".
    RegisterContentCoding(HttpCodingClass<THttpContentCodingUpper>(), 1.0f);
    RegisterContentCoding(HttpCodingClass<THttpContentCodingBrackets>(), 0.5f);
  }
  ~ScopedCodings()
  {
    // Unregistering restores the default registry for later tests, which the check after the scope
    // relies on.
    UnregisterContentCoding(HttpCodingClass<THttpContentCodingUpper>());
    UnregisterContentCoding(HttpCodingClass<THttpContentCodingBrackets>());
  }
};

}  // namespace

TEST(HttpCoding, NamesComeFromTheClass)
{
  // The name is the class name after its prefix, so "Upper" keeps its case, while the built-in
  // classes give "identity" and "*".
  EXPECT_EQ(HttpCodingClass<THttpCCodIdentity>().Coding(), "identity");
  EXPECT_EQ(HttpCodingClass<THttpCCodStar>().Coding(), "*");
  EXPECT_EQ(HttpCodingClass<THttpContentCodingUpper>().Coding(), "Upper");
  EXPECT_THROW(HttpCodingClass<TBadlyNamedCoding>().Coding(), EHttpContentCodingException);
  EXPECT_THROW(HttpCodingClass<TOtherwiseNamedContentCodingClass>().Coding(), EHttpContentCodingException);
}

TEST(HttpCoding, AcceptEncodingOfTheDefaultRegistry)
{
  Sink s;
  s.handler.SetUseQuality(true);
  EXPECT_EQ(s.handler.GetAcceptEncoding(), "") << "not enabled";
  s.handler.SetEnabled(true);
  s.handler.SetUseQuality(false);
  EXPECT_EQ(s.handler.GetAcceptEncoding(), "") << "qualities of 0 are not listed";
  s.handler.SetUseQuality(true);
  // The default registry holds identity and * at quality 0, and they are listed only when
  // qualities are used.
  EXPECT_EQ(s.handler.GetAcceptEncoding(), "identity;q=0, *;q=0");
  // Disables the second item, which leaves only one active coding.
  s.handler.Item(1).SetEnabled(false);
  s.handler.SetUseQuality(false);
  s.handler.SetUseQuality(true);  // a change of UseQuality recomputes the value
  EXPECT_EQ(s.handler.GetAcceptEncoding(), "") << "qualities only with two active codings";
}

TEST(HttpCoding, AcceptEncodingListsRegisteredCodings)
{
  {
    ScopedCodings codings;
    Sink s;
    s.handler.SetEnabled(true);
    // Without qualities, only the registered codings are listed, in the order they were
    // registered.
    EXPECT_EQ(s.handler.GetAcceptEncoding(), "Upper, Brackets");
    s.handler.SetUseQuality(true);
    EXPECT_EQ(s.handler.GetAcceptEncoding(), "identity;q=0, *;q=0, Upper;q=1, Brackets;q=0.5");
    EXPECT_EQ(s.handler.GetAcceptEncoding(), "identity;q=0, *;q=0, Upper;q=1, Brackets;q=0.5") << "asked again";
  }
  // Unregistered, a coding is offered no more.
  Sink after;
  after.handler.SetEnabled(true);
  after.handler.SetUseQuality(true);
  EXPECT_EQ(after.handler.GetAcceptEncoding(), "identity;q=0, *;q=0");
}

TEST(HttpCoding, DecodersChainInReverseOrder)
{
  ScopedCodings codings;
  Sink s;
  s.handler.SetEnabled(true);
  // Applied upper first, then brackets: undone brackets first.
  ASSERT_TRUE(s.handler.PrepareDecoders("upper, BRACKETS"));
  EXPECT_EQ(s.handler.DecoderCount(), 2);
  s.handler.WriteBuffer("ab", 2);
  s.handler.Complete();
  // Names match regardless of case. "ab" passes through Brackets to become "[ab]", then through
  // Upper to become "[AB]". On Complete, Brackets emits "<B>", which Upper passes on unchanged,
  // and then Upper emits "<U>".
  EXPECT_EQ(s.seen, "[AB]<B><U>");
  EXPECT_EQ(s.Stored(), s.seen) << "the stream gets what the client is handed";
}

TEST(HttpCoding, UnknownOrDisabledCodingsPassTheBodyUnchanged)
{
  Sink s;
  s.handler.SetEnabled(true);
  // identity adds no decoder and succeeds. An unknown coding such as gzip fails and leaves no
  // decoders, so the body passes through as is.
  EXPECT_TRUE(s.handler.PrepareDecoders("identity"));
  s.handler.WriteBuffer("abc", 3);
  EXPECT_FALSE(s.handler.PrepareDecoders("identity, gzip"));
  EXPECT_EQ(s.handler.DecoderCount(), 0);
  s.handler.WriteBuffer("def", 3);
  // While disabled, the handler accepts "upper" but decodes nothing, so "ghi" stays lower-case.
  s.handler.SetEnabled(false);
  ScopedCodings codings;
  EXPECT_TRUE(s.handler.PrepareDecoders("upper"));
  s.handler.WriteBuffer("ghi", 3);
  EXPECT_EQ(s.seen, "abcdefghi");

  TStream* none = nullptr;
  std::string seen;
  // With a null stream, the data still reaches the callback.
  THttpCodingHandler noStream(&none, [&](const char* d, int n) { seen.append(d, n); });
  noStream.WriteBuffer("x", 1);
  EXPECT_EQ(seen, "x");
}
