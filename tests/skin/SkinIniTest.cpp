#include <gtest/gtest.h>

#include "skin/SkinIni.h"
#include "tests/skin/SkinFixtures.h"

namespace {

const char* const kIni =
    "; a comment\r\n"
    "\r\n"
    "  [Colours]  \r\n"
    "ButtonFace = 227 238 253\r\n"
    "Rightwidth=7\n"
    "Twice=\r\n"
    "twice=second\r"
    "Frame=first\r\n"
    "frame=second\r\n"
    "   ;indented comment\r\n"
    "NoEquals\r\n"
    "Empty=\r\n"
    "[Numbers]\r\n"
    "hex=0x1F\r\n"
    "dollar=$1F\r\n"
    "upperhex=0X1f\r\n"
    "bare=0x\r\n"
    "junk=12abc\r\n"
    "neg=-3\r\n"
    "allbits=$FFFFFFFF\r\n"
    "toobig=4294967296\r\n"
    "spaced= 42 \r\n"
    "[ Later ]\r\n"
    "ButtonFace=1 2 3\r\n"
    "[Colours]\r\n"
    "Extra=in the second Colours section\r\n";

}  // namespace

TEST(QuickIni, KeysAndSectionsCompareWithoutCaseAndValuesAreTrimmed)
{
  TQuickIni ini;
  TMemoryStream s;
  skintest::SetBytes(s, std::string("junk before") + kIni);
  s.SetPosition(11);  // parsing starts at the stream's position
  ini.Parse(s);

  EXPECT_EQ(ini.ReadString("colours", "BUTTONFACE", "d"), "227 238 253");
  EXPECT_EQ(ini.ReadString("COLOURS", "RightWidth", "d"), "7");
  EXPECT_EQ(ini.ReadString("Later", "ButtonFace", "d"), "1 2 3");  // blanks inside the brackets
  // A key that stands after a later header is not in the earlier section.
  EXPECT_EQ(ini.ReadString("Colours", "hex", "d"), "d");
  // Of two sections with one name, the first is read.
  EXPECT_EQ(ini.ReadString("Colours", "Extra", "d"), "d");
  EXPECT_EQ(ini.ReadString("Missing", "ButtonFace", "d"), "d");
  EXPECT_EQ(ini.ReadString("Colours", "Missing", "d"), "d");
}

TEST(QuickIni, TheFirstLineOfAKeyWinsEvenWhenEmpty)
{
  TQuickIni ini;
  ini.ParseText(kIni);
  EXPECT_EQ(ini.ReadString("Colours", "twice", "default"), "default");
  EXPECT_EQ(ini.ReadString("Colours", "frame", "default"), "first");
  EXPECT_EQ(ini.ReadString("Colours", "empty", "default"), "default");
  EXPECT_EQ(ini.ReadString("Colours", "", "default"), "default");  // the line without "="
}

TEST(QuickIni, ReadIntegerTakesDecimalAndHexadecimal)
{
  TQuickIni ini;
  ini.ParseText(kIni);
  const struct {
    const char* key;
    int expected;
  } cases[] = {
      {"hex", 31}, {"dollar", 31},  {"upperhex", 31}, {"bare", -5},   {"junk", -5},
      {"neg", -3}, {"allbits", -1}, {"toobig", -5},   {"spaced", 42}, {"missing", -5},
  };
  for (const auto& c : cases) EXPECT_EQ(ini.ReadInteger("Numbers", c.key, -5), c.expected) << c.key;
}

TEST(QuickIni, LinesSectionsAndLineBreaks)
{
  TQuickIni ini;
  ini.ParseText(kIni);
  TStringList sections;
  sections.Add("stale");
  ini.ReadSections(sections);
  EXPECT_EQ(sections.Text(), "Colours\r\nNumbers\r\nLater\r\nColours\r\n");
  // Comments and blank lines are not kept; the rest is trimmed.
  EXPECT_EQ(ini.Lines().size(), 23u);
  EXPECT_EQ(ini.Lines()[0], "[Colours]");

  // Lone CR, lone LF and CR LF all end a line; a NUL byte ends the text.
  const char text[] = "[S]\ra=1\nb=2\r\n\r\rc=3\0[S2]\r\nd=4";
  TQuickIni breaks;
  breaks.ParseText(std::string_view(text, sizeof text - 1));
  EXPECT_EQ(breaks.Lines().size(), 4u);
  EXPECT_EQ(breaks.ReadString("S", "c", ""), "3");
  EXPECT_EQ(breaks.ReadString("S2", "d", "none"), "none");

  // Parsing again replaces everything; an empty text leaves nothing.
  ini.ParseText("");
  EXPECT_EQ(ini.ReadString("Colours", "ButtonFace", "d"), "d");
  ini.ReadSections(sections);
  EXPECT_EQ(sections.Count(), 0);
}

TEST(QuickIni, AStreamIsReadFromWhereItStands)
{
  TMemoryStream s;
  skintest::SetBytes(s, "[Skipped]\r\nkey=before\r\n[Read]\r\nkey=after\r\n");
  s.SetPosition(23);  // at "[Read]"
  TQuickIni ini;
  ini.Parse(s);
  EXPECT_EQ(ini.ReadString("Read", "key", ""), "after");
  EXPECT_EQ(ini.ReadString("Skipped", "key", "none"), "none");
}
