/*
 * Tests the NTLM message builders and the type 2 parser against known NTLMv1 responses and
 * hand-built challenge messages. Small helpers read and write little-endian 16- and 32-bit fields
 * in byte strings, turn wide text into UTF-16LE bytes and build attribute entries. Type2 assembles
 * a challenge from these with the security-buffer layout the parser reads, and Field reads such a
 * buffer back out of a decoded message. The parser tests then patch single fields of a good
 * message to show which damage drops which field while the challenge survives, and which input
 * makes the whole message invalid.
 */
#include <gtest/gtest.h>

#include "net/MimeUtil.h"
#include "net/NetNtlmMsgs.h"

namespace {

// The fixed 8-byte server challenge shared by the response tests and the hand-built type 2
// messages.
const TNtlmChallenge kChallenge = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};

// Same digit table as the crypto tests, for the 24-byte response type.
std::string Hex(const TNtlmResponse& bytes)
{
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Little-endian: the byte at at is the low half; s.at throws std::out_of_range when at + 1 is past
// the end.
uint32_t U16(const std::string& s, size_t at)
{
  return uint8_t(s.at(at)) | uint8_t(s.at(at + 1)) << 8;
}

// Two 16-bit reads, the second shifted up; bytes 01 02 03 04 give 0x04030201.
uint32_t U32(const std::string& s, size_t at)
{
  return U16(s, at) | U16(s, at + 2) << 16;
}

// Writes only the low 16 bits of v, low byte first; higher bits are dropped.
void PutU16(std::string& s, size_t at, uint32_t v)
{
  s.at(at) = char(v);
  s.at(at + 1) = char(v >> 8);
}

void PutU32(std::string& s, size_t at, uint32_t v)
{
  PutU16(s, at, v);
  PutU16(s, at + 2, v >> 16);
}

// Splits each wchar_t into two bytes, low first; char(c >> 8) keeps only bits 8 to 15, so any bits
// above 16 are lost.
std::string Utf16(const std::wstring& text)
{
  std::string out;
  for (wchar_t c : text) {
    out += char(c & 0xFF);
    out += char(c >> 8);
  }
  return out;
}

// A 2-byte type, a 2-byte length and the value; Attr(0, "") is the 4-byte end marker of an
// attribute list.
std::string Attr(uint16_t type, const std::string& value)
{
  std::string out(4, '\0');
  PutU16(out, 0, type);
  PutU16(out, 2, uint32_t(value.size()));
  return out + value;
}

// A challenge message: 48-byte header, target name, target information.
std::string Type2(const std::string& name = Utf16(L"KESTR"),
                  const std::string& info = Attr(2, Utf16(L"DOM")) + Attr(1, Utf16(L"PC")) + Attr(0, ""))
{
  // The signature's trailing NUL needs the explicit length 8, or the string would stop at
  // "NTLMSSP".
  std::string msg("NTLMSSP\0", 8);
  msg.resize(48, '\0');
  // The message type 2 sits at offset 8.
  PutU32(msg, 8, 2);
  // The target name's security buffer: length, maximum length, and offset 48, right behind the
  // header.
  PutU16(msg, 12, uint32_t(name.size()));
  PutU16(msg, 14, uint32_t(name.size()));
  PutU32(msg, 16, 48);
  // The flags at offset 20, which the flag tests patch.
  PutU32(msg, 20, 0x00810205);
  // The challenge fills bytes 24 to 31.
  for (int i = 0; i < 8; ++i) msg[24 + i] = char(kChallenge[i]);
  // The target information buffer at 40 to 47 points behind the name: with the default 10-byte
  // "KESTR" its offset is 58.
  PutU16(msg, 40, uint32_t(info.size()));
  PutU16(msg, 42, uint32_t(info.size()));
  PutU32(msg, 44, uint32_t(48 + name.size()));
  return msg + name + info;
}

// The bytes of a security buffer of a decoded message.
std::string Field(const std::string& msg, size_t at)
{
  // A security buffer at at holds length, maximum length and a 32-bit offset; the bytes read are
  // length bytes from that offset, and substr throws if the offset lies past the end.
  return msg.substr(U32(msg, at + 4), U16(msg, at));
}

}  // namespace

TEST(NtlmResponses, MatchMicrosoftsNtlmV1Vectors)
{
  // User "User", password "Password", server challenge 0123456789abcdef.
  EXPECT_EQ(Hex(NtlmLmResponse("Password", kChallenge)), "98f0c4d0369b4567fea66138811999832e6e9354604419db");
  // Each response is 24 bytes, so 48 hex digits.
  EXPECT_EQ(Hex(NtlmNtResponse("Password", kChallenge)), "6735bf6d1f9e8fd1349db357e055478bb3ca9f0a9375bbcb");
  // The LM password is upper-cased first.
  EXPECT_EQ(NtlmLmResponse("PASSWORD", kChallenge), NtlmLmResponse("password", kChallenge));
  // ... and cut at 14 characters.
  EXPECT_EQ(NtlmLmResponse("abcdefghijklmn", kChallenge), NtlmLmResponse("abcdefghijklmnXYZ", kChallenge));
}

TEST(NtlmResponses, HashTheNonAsciiPasswordAsUtf16)
{
  // Computed independently (tests/servers/ntlmpeer.py) from UTF-16 "密码";
  // widening its code-page bytes one by one would give 4c3626426afd4847...
  EXPECT_EQ(Hex(NtlmNtResponse("密码", kChallenge)), "3a3096687592c104a47423473a0ba1914ae1051feb672176");
  // The LM response of the same password is pinned too, so any change in how non-ASCII text is
  // upper-cased or converted for it shows here.
  EXPECT_EQ(Hex(NtlmLmResponse("密码", kChallenge)), "7bdf49490f2dec13456cd0c3d31039835f3231384d879388");
}

// With empty names, the negotiate message is 32 bytes and carries neither domain nor workstation
// flags.
TEST(NtlmMessage1, IsThe32ByteNegotiateMessage)
{
  EXPECT_EQ(NtlmMessage1("", ""), "TlRMTVNTUAABAAAAB4IAAAAAAAAAAAAAAAAAAAAAAAA=");

  std::string msg = Base64Decode(NtlmMessage1("ws", "dom"));
  // Naming both adds 0x1000 and 0x2000 to the base 0x8207; the names go out upper-cased.
  EXPECT_EQ(U32(msg, 12), 0x8207u | 0x1000 | 0x2000);
  EXPECT_EQ(U32(msg, 28), 32u);  // workstation first
  EXPECT_EQ(Field(msg, 24), "WS");
  EXPECT_EQ(Field(msg, 16), "DOM");
  // 32-byte header, "WS" at 32 and 33, "DOM" from 34: 32 + 2 + 3 = 37 bytes.
  EXPECT_EQ(msg.size(), 37u);

  msg = Base64Decode(NtlmMessage1("", "dom"));
  // With only a domain, 0x1000 alone is added, the domain moves to offset 32 and the empty
  // workstation buffer keeps offset 0.
  EXPECT_EQ(U32(msg, 12), 0x8207u | 0x1000);
  EXPECT_EQ(U32(msg, 20), 32u);
  EXPECT_EQ(U32(msg, 28), 0u);
}

// NtlmMessage3 takes domain, host, user, the parsed challenge and the password; the test pins a
// 64-byte header followed by the empty domain, "u" and "H" in UTF-16, and the two 24-byte
// responses: 64 + 2 + 2 + 24 + 24 = 116.
TEST(NtlmMessage3, LaysOutDomainUserHostAndResponses)
{
  TNTLM_Msg2_Info info;
  info.Valid = true;
  info.Challenge = kChallenge;
  std::string msg = Base64Decode(NtlmMessage3("", "H", "u", info, "Password"));
  ASSERT_EQ(msg.size(), 116u);
  EXPECT_EQ(msg.substr(0, 12), std::string("NTLMSSP\0\3\0\0\0", 12));
  struct {
    size_t at;
    uint32_t length, offset;
  } buffers[] = {{12, 24, 68}, {20, 24, 92}, {28, 0, 64}, {36, 2, 64}, {44, 2, 66}, {52, 0, 0}};
  for (const auto& b : buffers) {
    EXPECT_EQ(U16(msg, b.at), b.length) << b.at;
    EXPECT_EQ(U16(msg, b.at + 2), b.length) << b.at;
    EXPECT_EQ(U32(msg, b.at + 4), b.offset) << b.at;
  }
  // The flags field of the authenticate message.
  EXPECT_EQ(U32(msg, 60), 0x8205u);
  EXPECT_EQ(Field(msg, 36), std::string("u\0", 2));
  EXPECT_EQ(Field(msg, 44), std::string("H\0", 2));
  EXPECT_EQ(Field(msg, 12), msg.substr(68, 24));
  TNtlmResponse lm{}, nt{};
  // Copies the LM response, bytes 68 to 91, and the NT response, bytes 92 to the end, to compare
  // them with the standalone functions.
  std::copy(msg.begin() + 68, msg.begin() + 92, lm.begin());
  std::copy(msg.begin() + 92, msg.end(), nt.begin());
  EXPECT_EQ(lm, NtlmLmResponse("Password", kChallenge));
  EXPECT_EQ(nt, NtlmNtResponse("Password", kChallenge));
}

// Only the name fields are checked here, so the challenge info is left at its defaults.
TEST(NtlmMessage3, SendsNonAsciiNamesAsUtf16)
{
  TNTLM_Msg2_Info info;
  std::string msg = Base64Decode(NtlmMessage3("域", "主机", "用户", info, "x"));
  EXPECT_EQ(Field(msg, 28), Utf16(L"域"));
  EXPECT_EQ(Field(msg, 36), Utf16(L"用户"));
  EXPECT_EQ(Field(msg, 44), Utf16(L"主机"));
}

// The target name becomes Domain, attribute type 2 NetBiosDomain and attribute type 1
// NetBiosComputer.
TEST(NtlmParseMessage2, ReadsChallengeTargetAndAttributes)
{
  // The parser takes the base64 text, not the decoded bytes.
  TNTLM_Msg2_Info info = NtlmParseMessage2(Base64Encode(Type2()));
  EXPECT_TRUE(info.Valid);
  EXPECT_EQ(info.Challenge, kChallenge);
  EXPECT_EQ(info.Domain, "KESTR");
  EXPECT_EQ(info.NetBiosDomain, "DOM");
  EXPECT_EQ(info.NetBiosComputer, "PC");

  // Non-ASCII names come out in the narrow code page; other attribute types
  // are skipped.
  info =
      NtlmParseMessage2(Base64Encode(Type2(Utf16(L"域"), Attr(3, "\1\2\3") + Attr(1, Utf16(L"电脑")) + Attr(0, ""))));
  // The unknown type 3 entry is stepped over, and with no type 2 entry NetBiosDomain stays empty.
  EXPECT_TRUE(info.Valid);
  EXPECT_EQ(info.Domain, "域");
  EXPECT_EQ(info.NetBiosComputer, "电脑");
  EXPECT_EQ(info.NetBiosDomain, "");

  // As the header of the server's reply carries it: after "NTLM ".
  EXPECT_TRUE(NtlmParseMessage2(Base64Encode(Type2()) + "  ").Valid);
}

TEST(NtlmParseMessage2, AcceptsSparseButConsistentMessages)
{
  // The short form without target information: the challenge is all we need.
  TNTLM_Msg2_Info info = NtlmParseMessage2(Base64Encode(Type2("", "").substr(0, 32)));
  EXPECT_TRUE(info.Valid);
  EXPECT_EQ(info.Challenge, kChallenge);
  // An attribute list that fills its buffer without the end marker.
  info = NtlmParseMessage2(Base64Encode(Type2(Utf16(L"T"), Attr(1, Utf16(L"PC")))));
  EXPECT_TRUE(info.Valid);
  EXPECT_EQ(info.NetBiosComputer, "PC");
  // Empty buffers with stray offsets point nowhere and harm nothing.
  std::string msg = Type2("", "");
  // Both offsets point far outside the message, but their lengths are zero, so nothing is read
  // from them.
  PutU32(msg, 16, 0xFFFFFFFF);
  PutU32(msg, 44, 0xFFFFFFFF);
  EXPECT_TRUE(NtlmParseMessage2(Base64Encode(msg)).Valid);
}

TEST(NtlmParseMessage2, ReadsSquidsChallenge)
{
  // squid's ntlm_fake_auth, as captured: a 40-byte header, flags OEM without
  // target information, an 8-bit target name ("WORKGROUP") right behind the
  // header while its buffer's offset points far outside the message.
  const char* squid = "TlRMTVNTUAACAAAACQAJAK6qqqoGgggAsxEXOjMmkfoAAAAAAAA6AFdPUktHUk9VUA==";
  // Passed without any "NTLM " prefix, as the bare base64 value.
  TNTLM_Msg2_Info info = NtlmParseMessage2(squid);
  EXPECT_TRUE(info.Valid);
  EXPECT_EQ(info.Challenge, (TNtlmChallenge{0xb3, 0x11, 0x17, 0x3a, 0x33, 0x26, 0x91, 0xfa}));
  EXPECT_EQ(info.Domain, "");
  EXPECT_EQ(info.NetBiosDomain, "");
  EXPECT_EQ(info.NetBiosComputer, "");

  // The same name where its offset says: 8-bit text as it stands.
  std::string msg = Base64Decode(squid);
  // Points the name's offset at 40, where its bytes lie; with the OEM flags they come out
  // unchanged.
  PutU32(msg, 16, 40);
  info = NtlmParseMessage2(Base64Encode(msg));
  EXPECT_TRUE(info.Valid);
  EXPECT_EQ(info.Domain, "WORKGROUP");
}

TEST(NtlmParseMessage2, HonoursTheFlags)
{
  // Without the Unicode flag the name is 8-bit text.
  std::string oem = Type2("KESTR");
  // Differs from Type2's 0x00810205 in the two lowest bits; "KESTR" is passed as 5 plain bytes to
  // match.
  PutU32(oem, 20, 0x00810206);
  EXPECT_EQ(NtlmParseMessage2(Base64Encode(oem)).Domain, "KESTR");
  // Without the target-information flag bytes 40-47 are not a buffer.
  std::string noInfo = Type2();
  // Clears 0x00800000 from the default flags, so the valid buffer still stored at 40 to 47 must be
  // ignored.
  PutU32(noInfo, 20, 0x00010205);
  TNTLM_Msg2_Info info = NtlmParseMessage2(Base64Encode(noInfo));
  EXPECT_TRUE(info.Valid);
  EXPECT_EQ(info.Domain, "KESTR");
  EXPECT_EQ(info.NetBiosDomain, "");
  EXPECT_EQ(info.NetBiosComputer, "");
}

TEST(NtlmParseMessage2, LeavesOutWhatLiesOutsideTheMessage)
{
  // Each damage costs only the field it touches: the challenge, which is
  // all the reply needs, stays.
  const std::string good = Type2();
  // The info buffer's offset, 58 with the default 10-byte name; the info itself is 22 bytes, so
  // the message is 80.
  const size_t infoAt = U32(good, 44);
  // Copies good and writes value at at, as 32 bits when wide, else as 16 bits; the 16-bit patches
  // at 12 and 40 change only the length, not the maximum length.
  auto patched = [&](size_t at, uint32_t value, bool wide) {
    std::string msg = good;
    wide ? PutU32(msg, at, value) : PutU16(msg, at, value);
    return msg;
  };
  struct Case {
    const char* what;
    std::string msg;
    const char* domain;
    const char* netBiosDomain;
    const char* computer;
  };
  // Worked cases: offset 0xFFFFFFFE plus the 10-byte name wraps to 8 in 32 bits, and 0xFFFFFFF0
  // plus 22 wraps to 6, so a plain sum would look in range; with the info length cut to 80 - 58 -
  // 6 = 16, the 10-byte domain entry fits but the computer entry, whose value would end at 18,
  // does not; a length of 9 cannot be UTF-16; the truncated message keeps the name but the 22-byte
  // info from 58 needs 80 bytes and only 79 remain.
  const Case cases[] = {
      {"name offset at the end", patched(16, uint32_t(good.size()), true), "", "DOM", "PC"},
      {"name longer than the message", patched(12, uint32_t(good.size()), false), "", "DOM", "PC"},
      {"name offset wraps around", patched(16, 0xFFFFFFFE, true), "", "DOM", "PC"},
      {"name of odd length", patched(12, 9, false), "", "DOM", "PC"},
      {"info offset past the end", patched(44, uint32_t(good.size()) - 4, true), "KESTR", "", ""},
      {"info offset wraps around", patched(44, 0xFFFFFFF0, true), "KESTR", "", ""},
      {"info longer than the message", patched(40, 0xFFFF, false), "KESTR", "", ""},
      {"attribute past its buffer", patched(40, uint32_t(good.size() - infoAt - 6), false), "KESTR", "DOM", ""},
      {"attribute head cut", patched(40, 2, false), "KESTR", "", ""},
      {"attribute length past the end", patched(uint32_t(infoAt) + 2, 0xFFFF, false), "KESTR", "", ""},
      {"computer name of odd length", Type2(Utf16(L"T"), Attr(2, Utf16(L"D")) + Attr(1, "abc") + Attr(0, "")), "T",
       "D", ""},
      {"truncated", good.substr(0, good.size() - 1), "KESTR", "", ""},
  };
  for (const Case& c : cases) {
    TNTLM_Msg2_Info info = NtlmParseMessage2(Base64Encode(c.msg));
    EXPECT_TRUE(info.Valid) << c.what;
    EXPECT_EQ(info.Challenge, kChallenge) << c.what;
    EXPECT_EQ(info.Domain, c.domain) << c.what;
    EXPECT_EQ(info.NetBiosDomain, c.netBiosDomain) << c.what;
    EXPECT_EQ(info.NetBiosComputer, c.computer) << c.what;
  }
}

// A message is refused when empty, shorter than 32 bytes, with a wrong signature, or of type 3; so
// is text that is empty, not base64, or another scheme's header.
TEST(NtlmParseMessage2, RejectsWhatCannotCarryAChallenge)
{
  const std::string good = Type2();
  std::string type3 = good;
  PutU32(type3, 8, 3);
  for (const std::string& msg : {std::string(), good.substr(0, 31), "X" + good.substr(1), type3})
    EXPECT_FALSE(NtlmParseMessage2(Base64Encode(msg)).Valid) << msg.size();
  EXPECT_FALSE(NtlmParseMessage2("").Valid);
  EXPECT_FALSE(NtlmParseMessage2("not*base64").Valid);
  EXPECT_FALSE(NtlmParseMessage2("Basic realm=\"x\"").Valid);
}

// Every prefix shorter than 32 bytes is invalid, every longer one valid with the right challenge,
// and none throws.
TEST(NtlmParseMessage2, NeverFailsOnAnyPrefixOfAChallenge)
{
  const std::string good = Type2();
  for (size_t n = 0; n < good.size(); ++n) {
    TNTLM_Msg2_Info info;
    EXPECT_NO_THROW(info = NtlmParseMessage2(Base64Encode(good.substr(0, n)))) << n;
    EXPECT_EQ(info.Valid, n >= 32) << n;
    if (info.Valid) {
      EXPECT_EQ(info.Challenge, kChallenge) << n;
    }
  }
}
