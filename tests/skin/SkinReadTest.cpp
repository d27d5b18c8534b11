#include <gtest/gtest.h>

#include <vector>

#include "skin/SkinIni.h"
#include "skin/SkinRead.h"
#include "tests/skin/SkinFixtures.h"
#include "tools/skinpack/SkinPack.h"

using skintest::MakeBmp;
using skintest::SetBytes;
using skintest::StreamBytes;

namespace {

const char* const kIni = "[Personality]\r\nLeft=Left.bmp\r\n\r\n[Colours]\r\nButtonFace = 227 238 253\r\n";

std::vector<skinpack::Entry> SampleEntries()
{
  return {{"Buttons.bmp", MakeBmp(80, 20, 1)},
          {"left.bmp", MakeBmp(4, 30, 2)},
          {"\x81\x41.BMP", MakeBmp(3, 3, 3)},  // a double-byte name whose second byte is 'A'
          {"skin.ini", kIni}};
}

bool Load(TSkinReader& reader, std::string_view package)
{
  TMemoryStream s;
  SetBytes(s, package);
  s.Seek(0, soEnd);  // the reader starts from the beginning wherever the stream stands
  return reader.LoadFromStream(s);
}

// The unpacked layout with every field chosen by the test.
std::string RawPackage(uint32_t version, uint32_t nameLength, std::string_view names,
                       const std::vector<uint32_t>& sizes, std::string_view bodies, size_t extra = 48)
{
  std::string out;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
  };
  u32(version), u32(nameLength), u32(0), u32(0);
  out.append(extra, '\0');
  out += names;
  for (uint32_t s : sizes) u32(s);
  out += bodies;
  return out;
}

std::vector<std::wstring> shownMessages;
void CaptureMessage(const std::wstring& text)
{
  shownMessages.push_back(text);
}

struct MessageCapture {
  MessageCapture() : previous(SetSkinMessageProc(CaptureMessage)) { shownMessages.clear(); }
  ~MessageCapture() { SetSkinMessageProc(previous); }
  TSkinMessageProc previous;
};

}  // namespace

TEST(SkinReader, PackerOutputLoadsEntryByEntry)
{
  auto entries = SampleEntries();
  for (uint32_t version : {20000u, 30000u, 40000u, 50000u}) {
    TSkinReader reader;
    ASSERT_TRUE(Load(reader, skinpack::MakeSkinPackage(entries, version))) << version;
    EXPECT_EQ(reader.Version(), version);
    ASSERT_EQ(reader.Count(), 4);
    EXPECT_EQ(reader.Names()[0], "buttons.bmp");
    EXPECT_EQ(reader.Names()[2], "\x81\x41.bmp");
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(reader.EntrySize(i), entries[size_t(i)].bytes.size());
      EXPECT_TRUE(skintest::SameBytes(reader.EntryBytes(i), entries[size_t(i)].bytes));
    }
  }
}

TEST(SkinReader, EntriesAreFoundByLowerCasedName)
{
  TSkinReader reader;
  ASSERT_TRUE(Load(reader, skinpack::MakeSkinPackage(SampleEntries())));
  TMemoryStream target;
  SetBytes(target, "left over");

  EXPECT_TRUE(reader.ExtractEntry("BUTTONS.BMP", target));
  EXPECT_EQ(target.Position(), 0);
  EXPECT_TRUE(skintest::SameBytes(StreamBytes(target), SampleEntries()[0].bytes));
  EXPECT_TRUE(reader.ExtractEntry("\x81\x41.bmp", target));
  EXPECT_EQ(StreamBytes(target), SampleEntries()[2].bytes);

  EXPECT_FALSE(reader.ExtractEntry("missing.bmp", target));
  EXPECT_EQ(target.Size(), 0);
  EXPECT_FALSE(reader.ExtractEntry("buttons", target));  // whole names only
  EXPECT_EQ(reader.IndexOfEntry("Left.BMP"), 1);

  // The substring search is case-sensitive against the lowered names.
  std::string found = "unchanged";
  EXPECT_FALSE(reader.FindEntry(".INI", target, found));
  EXPECT_EQ(target.Size(), 0);
  EXPECT_EQ(found, "unchanged");
  EXPECT_TRUE(reader.FindEntry(".ini", target, found));
  EXPECT_EQ(found, "skin.ini");
  EXPECT_EQ(target.Position(), 0);
  // Of several entries that hold the text, the first in the package.
  std::string firstBitmap;
  TMemoryStream bitmap;
  EXPECT_TRUE(reader.FindEntry(".bmp", bitmap, firstBitmap));
  EXPECT_EQ(firstBitmap, "buttons.bmp");
  EXPECT_EQ(StreamBytes(bitmap), SampleEntries()[0].bytes);

  // What the skin data component does next with it.
  TQuickIni ini;
  ini.Parse(target);
  EXPECT_EQ(ini.ReadString("colours", "BUTTONFACE", ""), "227 238 253");
  EXPECT_EQ(ini.ReadString("Personality", "left", ""), "Left.bmp");
}

TEST(SkinReader, OldVersionIsShownAndLoadsNothing)
{
  MessageCapture capture;
  TSkinReader reader;
  ASSERT_TRUE(Load(reader, skinpack::MakeSkinPackage(SampleEntries())));

  std::string names = "a.bmp";
  EXPECT_FALSE(Load(reader, skinpack::Compress(RawPackage(10000, uint32_t(names.size()), names, {1}, "x", 0))));
  ASSERT_EQ(shownMessages.size(), 1u);
  EXPECT_EQ(shownMessages[0], L"This is Older Skin File\rPlease update to new version !");
  EXPECT_EQ(reader.LastError(), shownMessages[0]);
  EXPECT_EQ(reader.Count(), 4);  // the earlier package is still there
  EXPECT_EQ(reader.Version(), 50000u);
}

TEST(SkinReader, DamagedPackagesAreRefusedWithAReason)
{
  MessageCapture capture;
  std::string good = skinpack::MakeSkinPackage(SampleEntries());
  const std::string names = "a.bmp\r\nb.bmp";
  const uint32_t nl = uint32_t(names.size());
  std::string tooManyNames;
  for (int i = 0; i < 1002; ++i) tooManyNames += "e" + std::to_string(i) + ".bmp\r\n";
  std::string hugeSize = good;
  hugeSize[3] = char(0x7F);

  const struct {
    const char* what;
    std::string package;
    const wchar_t* reason;
  } cases[] = {
      {"empty", "", L"empty or cut short"},
      {"size field cut", good.substr(0, 3), L"empty or cut short"},
      {"body cut", good.substr(0, good.size() / 2), L"damaged (The compressed data ends after"},
      {"body missing", good.substr(0, 4), L"ends after 0 of"},
      {"absurd unpacked size", hugeSize, L"more than the"},
      {"header cut", skinpack::Compress("0123456789"), L"header is cut short"},
      {"name list past end", skinpack::Compress(RawPackage(50000, 1000, names, {1, 1}, "xy")), L"name list"},
      {"size table past end", skinpack::Compress(RawPackage(50000, nl, names, {1}, "")), L"size table"},
      {"entry past end", skinpack::Compress(RawPackage(50000, nl, names, {1, 2}, "xy")),
       L"need 3 bytes but it holds 2"},
      {"entry size wraps", skinpack::Compress(RawPackage(50000, nl, names, {0xFFFFFFFF, 0xFFFFFFFF}, "xy")),
       L"need 8589934590 bytes"},
      {"too many entries", skinpack::Compress(RawPackage(50000, uint32_t(tooManyNames.size()), tooManyNames, {}, "")),
       L"more than the 1001 entries"},
      {"millions of empty names", skinpack::Compress(RawPackage(50000, 1 << 22, std::string(1 << 22, '\n'), {}, "")),
       L"more than the 1001 entries"},
  };
  for (const auto& c : cases) {
    TSkinReader reader;
    ASSERT_TRUE(Load(reader, good));
    EXPECT_FALSE(Load(reader, c.package)) << c.what;
    EXPECT_NE(reader.LastError().find(c.reason), std::wstring::npos)
        << c.what << ": " << WideToString(reader.LastError());
    // Nothing of the damaged package is taken.
    EXPECT_EQ(reader.Count(), 4) << c.what;
    EXPECT_TRUE(skintest::SameBytes(reader.EntryBytes(0), SampleEntries()[0].bytes)) << c.what;
  }
  EXPECT_TRUE(shownMessages.empty());
}

TEST(SkinReader, EdgeLayoutsStillLoad)
{
  // No entries at all; a trailing line break in the names; bytes after the
  // last entry; empty entries.
  const struct {
    std::string names;
    std::vector<uint32_t> sizes;
    std::string bodies;
    int count;
  } cases[] = {
      {"", {}, "", 0},
      {"a.bmp\r\nb.ini\r\n", {2, 0}, "xy", 2},
      {"a.bmp", {1}, "xyz", 1},
  };
  for (const auto& c : cases) {
    TSkinReader reader;
    ASSERT_TRUE(
        Load(reader, skinpack::Compress(RawPackage(50000, uint32_t(c.names.size()), c.names, c.sizes, c.bodies))))
        << WideToString(reader.LastError());
    EXPECT_EQ(reader.Count(), c.count);
    TMemoryStream target;
    std::string found;
    EXPECT_EQ(reader.FindEntry(".ini", target, found), c.count == 2);
    EXPECT_EQ(target.Size(), 0);
  }

  // As many entries as a package can hold.
  std::vector<skinpack::Entry> most;
  for (int i = 0; i < TSkinReader::MaxEntries; ++i) most.push_back({"e" + std::to_string(i) + ".bmp", "BM"});
  TSkinReader reader;
  ASSERT_TRUE(Load(reader, skinpack::MakeSkinPackage(most))) << WideToString(reader.LastError());
  EXPECT_EQ(reader.Count(), TSkinReader::MaxEntries);
  EXPECT_EQ(reader.IndexOfEntry("e1000.bmp"), 1000);
}

TEST(SkinReader, AHandWorkedPackageReadsAndPacksToTheSameBytes)
{
  // A 1 x 1 bitmap and an INI text in a version 50000 package.
  const std::string bitmap(
      "BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\x18\0\0\0\0\0\x04\0\0\0"
      "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\xff\0\0\0",
      58);
  const std::string ini = "[Buttons]\r\nBitmap=dot.bmp\r\n[Colours]\r\nButtonFace = 227 238 253\r\n";

  // Worked out from the description of the format, not by our packer. The
  // unpacked package is 211 bytes: 50 C3 00 00 (version 50000), 11 00 00 00
  // (17 bytes of names), two reserved words and the 48-byte extra block, all
  // zeros; "dot.bmp\r\nskin.ini"; the sizes 3A 00 00 00 and 40 00 00 00; the
  // bitmap; the INI. The package is that size, D3 00 00 00, then the code
  // stream. The stream takes a literal byte wherever fewer than 3 bytes
  // repeat within the 4096 behind (the ring's leading blanks count), else a
  // copy of the longest repeat, at most 60 bytes, from the nearest place of
  // equally long ones. That gives 78 literals and 14 copies (length/back):
  // 58/1 (the zeros), 3/21, 3/4, 4/10, 4/1, 3/4, 3/4, 9/4, 5/24, 19/79,
  // 3/4, 9/101 (the INI's "dot.bmp\r\n" from the names), 5/27, 5/37. Each
  // symbol (a byte, or 256 + length - 3 for a copy) is written as the path
  // from the root to its leaf in the adaptive tree, 1 where the path takes
  // a node's second child: at the start symbol s is leaf s and node j (314
  // .. 626) has the children 2 * (j - 314) and 2 * (j - 314) + 1, so the
  // first byte, 0x50, is leaf 80 under the nodes 354, 491, 559, 593, 610,
  // 619, 623, 625 and the root: 111011100. After every symbol its count goes
  // up by one and the tree is reordered by count. A copy's distance
  // (back - 1) follows its symbol: the upper 6 bits in the fixed code of
  // 3 bits for 0, 4 for 1-3, 5 for 4-11, 6 for 12-23, 7 for 24-47, 8 for
  // 48-63, handed out in increasing order (000, 0010, 0011, 0100, 01010 ...),
  // then the lower 6 bits. The last byte is padded with zero bits.
  static const uint8_t handWorked[] = {
      0xD3, 0x00, 0x00, 0x00, 0xEE, 0x27, 0xE3, 0x30, 0xF3, 0xB8, 0x31, 0x80, 0x0F, 0x87, 0xEC, 0x03,
      0x75, 0xEE, 0xFC, 0xFF, 0x33, 0x39, 0x6F, 0xFF, 0xDF, 0xEB, 0xFA, 0xBB, 0xB3, 0xB2, 0xAF, 0xC6,
      0x8C, 0x0A, 0x73, 0x2B, 0x80, 0x7C, 0xEE, 0xCC, 0x68, 0x26, 0xA8, 0x01, 0xC2, 0xA6, 0x03, 0xDA,
      0x54, 0x01, 0xE3, 0x64, 0x80, 0x7A, 0x48, 0xE0, 0xBE, 0x42, 0xEC, 0x47, 0x45, 0xCA, 0x03, 0xF3,
      0xD6, 0x00, 0xDE, 0x47, 0xBD, 0x9B, 0x6B, 0xE9, 0xB7, 0xB6, 0x93, 0x62, 0x75, 0xCF, 0xB6, 0xE3,
      0x93, 0x48, 0x52, 0x4F, 0x73, 0xE3, 0x7E, 0x24, 0xCC, 0xFF, 0xA8, 0x83, 0x4E, 0x84, 0x9D, 0x29,
      0x5F, 0x7F, 0xC7, 0x59, 0x28, 0xDF, 0xBE, 0x88, 0xE1, 0xB5, 0x69, 0xBF, 0xE2, 0x43, 0x85, 0xC1,
      0x82, 0x76, 0xE0,
  };
  const std::string package(reinterpret_cast<const char*>(handWorked), sizeof handWorked);

  TMemoryStream source, unpacked;
  SetBytes(source, package);
  TSkinReader::Unpack(source, unpacked);
  EXPECT_TRUE(skintest::SameBytes(StreamBytes(unpacked),
                                  RawPackage(50000, 17, "dot.bmp\r\nskin.ini", {58, 64}, bitmap + ini)));

  TSkinReader reader;
  ASSERT_TRUE(Load(reader, package)) << WideToString(reader.LastError());
  EXPECT_EQ(reader.Version(), 50000u);
  EXPECT_EQ(reader.Names().Text(), "dot.bmp\r\nskin.ini\r\n");
  TMemoryStream entry;
  std::string found;
  ASSERT_TRUE(reader.FindEntry(".ini", entry, found));
  EXPECT_EQ(StreamBytes(entry), ini);
  TQuickIni quick;
  quick.Parse(entry);
  EXPECT_EQ(quick.ReadString("colours", "BUTTONFACE", ""), "227 238 253");
  ASSERT_TRUE(reader.ExtractEntry(quick.ReadString("Buttons", "Bitmap", ""), entry));
  EXPECT_TRUE(skintest::SameBytes(StreamBytes(entry), bitmap));

  EXPECT_TRUE(skintest::SameBytes(skinpack::MakeSkinPackage({{"dot.bmp", bitmap}, {"skin.ini", ini}}), package));
}
