// The packer's command line, run in-process on folders of generated files.
#include <gtest/gtest.h>

#include <sstream>

#include "skin/SkinIni.h"
#include "skin/SkinRead.h"
#include "tests/skin/SkinFixtures.h"
#include "tests/support/TestServer.h"
#include "tools/skinpack/SkinPack.h"

using namespace kestr::test;
using skintest::MakeBmp;

namespace {

// The exit code and both text streams of one run, so a test can check the code and search the
// messages for a reason.
struct PackRun {
  int code;
  std::string out, err;
};

std::string WinPath(const std::string& unixPath)
{
  return WideToString(UnixToWinPath(unixPath));
}

// Runs the packer's command-line entry in this process, with string streams standing in for
// standard output and error; the arguments are passed as given.
PackRun Pack(std::vector<std::string> args)
{
  std::ostringstream out, err;
  int code = skinpack::RunSkinPack(args, out, err);
  return {code, out.str(), err.str()};
}

// True when the path's attributes can be read, that is when a file or folder stands there.
bool Exists(const std::string& unixPath)
{
  return GetFileAttributesW(UnixToWinPath(unixPath).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Opens the package for reading with writers shut out and returns whatever the reader's stream
// load reports.
bool LoadFile(TSkinReader& reader, const std::string& unixPath)
{
  TFileStream file(UnixToWinPath(unixPath), fmOpenRead | fmShareDenyWrite);
  return reader.LoadFromStream(file);
}

}  // namespace

TEST(SkinPack, PacksAFolderThatTheReaderLoads)
{
  std::string dir = MakeTempDir();
  std::string src = dir + "/src";
  CreateDirectoryW(UnixToWinPath(src).c_str(), nullptr);
  const std::string noisy = MakeBmp(160, 120, 9, true);  // many symbols: the coding tree is rebuilt
  WriteWholeFile(src + "/b.bmp", MakeBmp(40, 30, 1));
  // An upper-case name; the reader later lists it as "a.bmp", ahead of "b.bmp", so names are
  // stored lower-cased and sorted after lowering.
  WriteWholeFile(src + "/A.BMP", MakeBmp(17, 5, 2));
  WriteWholeFile(src + "/noise.bmp", noisy);
  // The INI names its bitmap as "A.bmp" and gives TopHeight in hex; both are looked up later,
  // case-blind, and 0x10 must read back as 16.
  WriteWholeFile(src + "/skin.ini", "[Buttons]\r\nBitmap=A.bmp\r\nTopHeight=0x10\r\n");
  WriteWholeFile(src + "/notes.txt", "not part of the skin");

  std::string out = dir + "/test.skn";
  WriteWholeFile(out, "an older package");  // replaced
  PackRun run = Pack({WinPath(src), WinPath(out)});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.err.find("skipping notes.txt"), std::string::npos);
  // Three bitmaps and the INI; notes.txt is neither and is not counted.
  EXPECT_NE(run.out.find("4 entries"), std::string::npos);
  // The run must leave no temporary file beside the package it wrote.
  EXPECT_FALSE(Exists(out + ".tmp"));

  TSkinReader reader;
  ASSERT_TRUE(LoadFile(reader, out)) << WideToString(reader.LastError());
  // No --version option was given, so this is the packer's default version.
  EXPECT_EQ(reader.Version(), 50000u);
  // Bitmaps in byte order of their names, the INI last.
  EXPECT_EQ(reader.Names().Text(), "a.bmp\r\nb.bmp\r\nnoise.bmp\r\nskin.ini\r\n");
  // Index 2 is noise.bmp in the sorted order; its bytes must come back unchanged through the
  // rebuilt coding tree.
  EXPECT_TRUE(skintest::SameBytes(reader.EntryBytes(2), noisy));

  // The skin data component's road: INI first, then bitmaps by the names it gives.
  TMemoryStream entry;
  std::string found;
  ASSERT_TRUE(reader.FindEntry(".ini", entry, found));
  TQuickIni ini;
  ini.Parse(entry);
  EXPECT_EQ(ini.ReadInteger("buttons", "topheight", 0), 16);
  // "A.bmp" from the INI finds the entry stored as "a.bmp".
  ASSERT_TRUE(reader.ExtractEntry(ini.ReadString("Buttons", "Bitmap", ""), entry));
  EXPECT_TRUE(skintest::SameBytes(skintest::StreamBytes(entry), MakeBmp(17, 5, 2)));
}

TEST(SkinPack, VersionOption)
{
  std::string dir = MakeTempDir();
  WriteWholeFile(dir + "/x.bmp", MakeBmp(2, 2, 0));
  WriteWholeFile(dir + "/x.ini", "");
  PackRun run = Pack({"--version", "30000", WinPath(dir), WinPath(dir + "/v.skn")});
  ASSERT_EQ(run.code, 0) << run.err;
  TSkinReader reader;
  ASSERT_TRUE(LoadFile(reader, dir + "/v.skn"));
  EXPECT_EQ(reader.Version(), 30000u);

  // Bad arguments end with code 2, while an unusable folder ends with code 1; 12345 is not a
  // version the packer accepts.
  EXPECT_EQ(Pack({"--version", "12345", WinPath(dir), WinPath(dir + "/w.skn")}).code, 2);
  EXPECT_EQ(Pack({"--version"}).code, 2);
  EXPECT_EQ(Pack({WinPath(dir)}).code, 2);
  EXPECT_EQ(Pack({"--bogus", WinPath(dir), WinPath(dir + "/w.skn")}).code, 2);
  EXPECT_EQ(Pack({"--help"}).code, 0);
  // None of the refused runs may have created the output package.
  EXPECT_FALSE(Exists(dir + "/w.skn"));
}

TEST(SkinPack, UnusableFoldersAreRefusedAndWriteNothing)
{
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    const char* reason;
  } cases[] = {
      {"no ini", {{"a.bmp", MakeBmp(2, 2, 0)}}, "exactly one .ini file, it holds 0"},
      {"two inis", {{"a.ini", ""}, {"b.ini", ""}}, "it holds 2"},
      {"not a bitmap", {{"a.bmp", "GIF89a......."}, {"a.ini", ""}}, "a.bmp is not a bitmap file"},
      {"marked ini", {{"a.ini", "\xEF\xBB\xBF[S]\r\n"}}, "byte-order mark"},
  };
  for (const auto& c : cases) {
    std::string dir = MakeTempDir();
    for (const auto& [name, bytes] : c.files) WriteWholeFile(dir + "/" + name, bytes);
    std::string out = dir + "/out.skn";
    // Each case gets its own fresh folder, so files from one case never reach another.
    PackRun run = Pack({WinPath(dir), WinPath(out)});
    EXPECT_EQ(run.code, 1) << c.what;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.what << ": " << run.err;
    EXPECT_FALSE(Exists(out)) << c.what;
    EXPECT_FALSE(Exists(out + ".tmp")) << c.what;
  }
  // The source folder is never created.
  PackRun run = Pack({WinPath(MakeTempDir() + "/missing"), WinPath(MakeTempDir() + "/out.skn")});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("is not a folder"), std::string::npos);
}
