// Platform flags, UTF-16 buffers, UTF-7/UTF-8 and code-page conversions,
// resource strings. Tests named *CodePage* run again under code page 1252.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "widgets/UniSystem.h"
#include "widgets/UniWindows.h"

namespace {

// Switches the platform flag for one test.
struct ScopedUnicodePlatform {
  explicit ScopedUnicodePlatform(bool on) : saved(UnicodePlatform) { UnicodePlatform = on; }
  ~ScopedUnicodePlatform() { UnicodePlatform = saved; }
  bool saved;
};

BOOL CALLBACK CollectBlock(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param)
{
  if (IS_INTRESOURCE(name))
    reinterpret_cast<std::vector<UINT>*>(param)->push_back(static_cast<UINT>(reinterpret_cast<uintptr_t>(name)));
  return TRUE;
}

}  // namespace

TEST(UniSystem, TheStartupStepsSetThePlatformFlags)
{
  // The flags start with what every supported platform gives: each step
  // must find its value itself, from the wrong one.
  UnicodePlatform = false;
  WindowsXPOrLater = false;
  DefaultCodePage = CP_UTF8;
  InitUnicodePlatform();
  EXPECT_TRUE(UnicodePlatform) << "an NT-family platform";
  EXPECT_TRUE(WindowsXPOrLater);
  EXPECT_EQ(DefaultCodePage, unsigned(CP_UTF8)) << "a step of its own";
  InitDefaultCodePage();
  EXPECT_EQ(DefaultCodePage, unsigned(CP_THREAD_ACP)) << "NT 5 or later";
}

TEST(UniSystem, WideBuffers)
{
  wchar_t* buffer = WideBufAlloc(5);
  EXPECT_EQ(WideBufBlockSize(buffer), 5u * 2 + 4);
  WideBufCopyN(buffer, L"abcdefgh", 5);
  EXPECT_STREQ(buffer, L"abcde");  // cut at max units, terminated
  EXPECT_EQ(WideBufLength(buffer), 5u);
  EXPECT_EQ(WideBufEnd(buffer), buffer + 5);
  EXPECT_EQ(WideBufScan(buffer, L'c'), buffer + 2);
  EXPECT_EQ(WideBufScan(buffer, L'z'), nullptr);
  WideBufCopyString(buffer, std::wstring(L"ab\0cd", 5));
  EXPECT_STREQ(buffer, L"ab");  // stops at U+0000
  EXPECT_EQ(WideBufScan(buffer, L'c'), nullptr);

  wchar_t* copy = WideBufNew(L"xyz");
  EXPECT_STREQ(copy, L"xyz");
  EXPECT_EQ(WideBufBlockSize(copy), 4u * 2 + 4);
  EXPECT_EQ(WideBufNew(nullptr), nullptr);

  wchar_t overlap[] = L"123456";
  WideBufMove(overlap + 1, overlap, 4);
  EXPECT_STREQ(overlap, L"112346");

  EXPECT_EQ(WideCopyN(L"hello", 3), L"hel");
  EXPECT_EQ(WideCopyN(L"hello", -1), L"hello");
  // A text shorter than the count ends at its terminator.
  const wchar_t shorter[] = {L'h', L'i', 0, L'x', L'y'};
  EXPECT_EQ(WideCopyN(shorter, 5), L"hi");
  EXPECT_EQ(WideCopyN(L"", 3), L"");
  std::wstring s = L"ab";
  EXPECT_EQ(WideLastCharPtr(s), s.data() + 1);
  EXPECT_EQ(WideLastCharPtr(std::wstring()), nullptr);

  wchar_t swapped[] = {0x4E2D, 0x0041, 0, 0x1234};
  StrSwapByteOrder(swapped);
  EXPECT_EQ(swapped[0], 0x2D4E);
  EXPECT_EQ(swapped[1], 0x4100);
  EXPECT_EQ(swapped[3], 0x1234);  // beyond the terminator: untouched

  WideBufFree(buffer);
  WideBufFree(copy);
  WideBufFree(nullptr);
}

TEST(UniSystem, UTF7EncodeAndDecode)
{
  struct Case {
    const wchar_t* text;
    const char* utf7;
  };
  const Case cases[] = {
      {L"", ""},
      {L"a+b", "a+-b"},                          // a plus sign starts no run
      {L"+", "+-"},                              //
      {L"Hi Mom -\u263A-!", "Hi Mom -+Jjo--!"},  // closed: a hyphen follows
      {L"A\u2262\u0391.", "A+ImIDkQ."},          // not closed before a full stop
      {L"\u65E5\u672C\u8A9E", "+ZeVnLIqe"},      // not closed at the end
      {L"\u00E9a", "+AOk-a"},                    // closed: a Base64 letter follows
      {L"\u00E9+", "+AOk-+-"},                   //
      {L"~\\", "+AH4AXA"},                       // not in the direct sets
      {L"!\"#$%&*;<=>@[]^_`{|}", "!\"#$%&*;<=>@[]^_`{|}"},
      {L"\t\r\n '(),-./:?", "\t\r\n '(),-./:?"},
      {L"\U0001F600", "+2D3eAA"},  // a surrogate pair is two units
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UTF7Encode(c.text), c.utf7) << c.utf7;
    EXPECT_EQ(UTF7Decode(c.utf7), c.text) << c.utf7;
  }
  // Other spellings that decode too.
  EXPECT_EQ(UTF7Decode("+AOkA"), L"\u00E9");    // zero bits left over
  EXPECT_EQ(UTF7Decode("+AOk-"), L"\u00E9");    // the closing hyphen is consumed
  EXPECT_EQ(UTF7Decode("+AOk--"), L"\u00E9-");  // only one
  EXPECT_EQ(UTF7Decode("~\\"), L"~\\");

  for (const char* bad : {"+", "+!", "+-+", "+A-", "+AOl", "caf\xE9", "+AOk\xE9"}) {
    EXPECT_THROW(UTF7Decode(bad), EUniGeneralError) << bad;
  }
  try {
    UTF7Decode("+");
  } catch (const EUniGeneralError& e) {
    EXPECT_EQ(e.Message(), L"Invalid UTF7");
    EXPECT_STREQ(e.what(), "Invalid UTF7");
  }
}

TEST(UniSystem, UTF8RoundTrip)
{
  std::wstring text = L"a\u00E9\u4E2D\U0001F600";
  EXPECT_EQ(UTF8Encode(text), "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
  EXPECT_EQ(UTF8Decode(UTF8Encode(text)), text);
  EXPECT_EQ(StringToWideStringEx("\xC3\xA9", CP_UTF8), L"\u00E9");
  EXPECT_EQ(StringToWideStringEx("+AOk", CP_UTF7), L"\u00E9");
  EXPECT_EQ(WideStringToStringEx(L"\u00E9", CP_UTF7), "+AOk");
}

TEST(UniSystem, ResourceStringsFromLiterals)
{
  EXPECT_EQ(WideLoadResString(nullptr), L"");
  EXPECT_EQ(WideLoadResString(&SUniBufferOverflow), L"Buffer overflow");
  static const char utf8[] = "\xEF\xBB\xBF\xE4\xB8\xAD\xE6\x96\x87";
  TResStringRec rec{nullptr, reinterpret_cast<uintptr_t>(utf8)};
  EXPECT_EQ(WideLoadResString(&rec), L"\u4E2D\u6587");
  // The mark alone is not longer than 3 bytes: read as ANSI text.
  static const char markOnly[] = "\xEF\xBB\xBF";
  rec.Identifier = reinterpret_cast<uintptr_t>(markOnly);
  EXPECT_EQ(WideLoadResString(&rec).size(), StringToWide(markOnly).size());
}

// The own string-table reader of the ANSI path agrees with LoadStringW on a
// system library's tables.
TEST(UniSystem, StringTableReaderMatchesLoadStringW)
{
  HMODULE module = LoadLibraryExW(L"comdlg32.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  std::vector<UINT> blocks;
  EnumResourceNamesW(module, MAKEINTRESOURCEW(6), CollectBlock, reinterpret_cast<LONG_PTR>(&blocks));
  ASSERT_FALSE(blocks.empty());

  int compared = 0;
  UINT sample = 0;
  for (UINT block : blocks) {
    for (UINT id = (block - 1) * 16; id < block * 16; ++id) {
      wchar_t wide[1024] = {}, own[1024] = {};
      int n = LoadStringW(module, id, wide, 1024);
      ScopedUnicodePlatform ansi(false);
      ASSERT_EQ(WideLoadString(module, id, own, 1024), n) << id;
      EXPECT_STREQ(own, wide) << id;
      if (n > 3 && n < 1023) {
        wchar_t small[4];
        EXPECT_EQ(WideLoadString(module, id, small, 4), 3);
        EXPECT_EQ(std::wstring(small), std::wstring(wide, 3));
        EXPECT_EQ(WideLoadString(module, id, nullptr, 0), n);  // the entry's length
        sample = id;
      }
      compared += n > 0;
    }
  }
  EXPECT_GT(compared, 5);
  {
    ScopedUnicodePlatform ansi(false);
    wchar_t buffer[8];
    EXPECT_EQ(WideLoadString(module, 0xFFF0, buffer, 8), 0);  // no such block
  }
  // A resource string record names its module and identifier.
  TResStringRec rec{&module, sample};
  wchar_t expected[1024];
  LoadStringW(module, sample, expected, 1024);
  EXPECT_EQ(WideLoadResString(&rec), expected);
  FreeLibrary(module);
}

// ---------------------------------------------------------------------------
// The ANSI code page in force: 936 normally, 1252 in the second run.

TEST(UniCodePage, ConversionsFollowTheNamedOrAnsiCodePage)
{
  const unsigned acp = GetACP();
  const char* locale = std::getenv("KESTR_LOCALE");
  ASSERT_EQ(acp, locale && std::strstr(locale, "en_US") ? 1252u : 936u);

  // Named code pages do not depend on the locale.
  EXPECT_EQ(StringToWideStringEx("\xD6\xD0\xCE\xC4", 936), L"\u4E2D\u6587");
  EXPECT_EQ(WideStringToStringEx(L"\u4E2D\u6587", 936), "\xD6\xD0\xCE\xC4");
  EXPECT_EQ(StringToWideStringEx("caf\xE9", 1252), L"caf\u00E9");
  EXPECT_EQ(WideStringToStringEx(L"\u4E2D", 1252), "?");
  EXPECT_EQ(CodePageFromLocale(0x0804), 936u);
  EXPECT_EQ(CodePageFromLocale(0x0409), 1252u);
  EXPECT_EQ(CodePageFromLocale(0x0411), 932u);
  // A locale the system does not know gives no number: the ANSI code page.
  EXPECT_EQ(CodePageFromLocale(0xFFFF), acp);

  // Code page 0 and the default code page are the ANSI code page.
  EXPECT_EQ(StringToWideStringEx("\xD6\xD0", 0), acp == 936 ? L"\u4E2D" : L"\u00D6\u00D0");
  EXPECT_EQ(WideStringToStringEx(L"\u00E9", 0), acp == 936 ? "\xA8\xA6" : "\xE9");
  EXPECT_TRUE(IsWideCharMappable(L'a'));
  EXPECT_TRUE(IsWideCharMappable(L'\u00E9'));  // in both
  EXPECT_EQ(IsWideCharMappable(L'\u4E2D'), acp == 936);
  EXPECT_EQ(IsWideCharMappable(L'\u00C4'), acp == 1252);

  // A narrow literal of a resource string is ANSI text.
  static const char gbk[] = "\xD6\xD0\xCE\xC4";
  TResStringRec rec{nullptr, reinterpret_cast<uintptr_t>(gbk)};
  EXPECT_EQ(WideLoadResString(&rec), StringToWideStringEx(gbk, acp));

  EXPECT_EQ(KeyboardCharToWide(L'A'), L'A');
  // A byte the keyboard's code page gives as another character (the euro
  // sign in both code pages).
  EXPECT_EQ(KeyboardCharToWide(0x80), L'\u20AC');
  EXPECT_EQ(KeyboardCharToWide(L'\u4E2D'), L'\u4E2D');  // above 255: already UTF-16
}
