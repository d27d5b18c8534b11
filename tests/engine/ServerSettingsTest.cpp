// The server settings file: tag rules, encodings and the rewrite.
#include <gtest/gtest.h>

#include "engine/ServerSettings.h"
#include "tests/support/TempFolder.h"

using namespace kestr::test;

namespace {

class ServerSettingsTest : public testing::Test {
protected:
  void SetUp() override
  {
    SetServerSettings(TServerSettings());
    SetServerSettingsFileName(folder.Path() + L"\\getset.bak");
  }
  void TearDown() override
  {
    SetServerSettings(TServerSettings());
    SetServerSettingsFileName(L"");
  }
  TempFolder folder;
};

}  // namespace

TEST_F(ServerSettingsTest, TagsAnywhereInALineLaterLinesWin)
{
  LoadServerSettings(L"  note <L>1  \r\n\r\n<S>first\n<E>@@.flv@@ <Z>3\r\n<S>second\r\n<MM>mm <M>m\r\n");
  TServerSettings s = ServerSettings();
  EXPECT_EQ(s.ServerTagL, "1");
  EXPECT_EQ(s.ServerTagS, "second");
  // Two tags on a line: each takes the rest of the line after it.
  EXPECT_EQ(s.ServerTagE, "@@.flv@@ <Z>3");
  EXPECT_EQ(s.ServerTagZ, "3");
  EXPECT_EQ(s.ServerTagMM, "mm <M>m");
  EXPECT_EQ(s.ServerTagM, "m");
  // Not named in the file: defaults kept.
  EXPECT_EQ(s.ServerTagF, "@@.flx@@.flvx@@.hlv@@.fmv@@");
  EXPECT_EQ(s.ServerTagP, "@@");
}

TEST_F(ServerSettingsTest, TheFileIsRewrittenAsNarrowTextInEveryEncoding)
{
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"UTF-16 with BOM", std::string("\xFF\xFE<\0S\0>\0\x9A\x5C\r\0\n\0", 14)},  // "<S>岚" in UTF-16LE
      {"UTF-8 with BOM", "\xEF\xBB\xBF<S>\xE5\xB2\x9A\r\n"},
      {"GBK", "<S>\xE1\xB0\r\n"},
  };
  for (const auto& c : cases) {
    SetServerSettings(TServerSettings());
    WriteFileBytes(folder / L"getset.bak", c.bytes);
    LoadServerSettingsFile();
    EXPECT_EQ(ServerSettings().ServerTagS, "\xE1\xB0") << c.name;  // 岚 in code page 936
    EXPECT_EQ(ReadFileBytes(folder / L"getset.bak"), "<S>\xE1\xB0\r\n") << c.name;
  }
}

TEST_F(ServerSettingsTest, ExtensionMembershipIsDelimited)
{
  std::string list = ServerSettings().ServerTagE;
  EXPECT_TRUE(ExtensionInList(list, ".mp4"));
  EXPECT_TRUE(ExtensionInList(list, ".flv"));
  EXPECT_FALSE(ExtensionInList(list, ".mp"));
  EXPECT_FALSE(ExtensionInList(list, ".rmv"));
  EXPECT_FALSE(ExtensionInList(list, ""));
}

// Every tag of the file fills its own setting, read from the file as
// start-up reads it: a tag read into another's setting (<P> into <F>
// leaves files that should become ".mp4" as ".flv") shows as a wrong value.
TEST_F(ServerSettingsTest, EveryTagFillsItsOwnSetting)
{
  const struct Tag {
    const char* tag;
    std::string TServerSettings::*setting;
    const char* value;
  } tags[] = {
      {"<S>", &TServerSettings::ServerTagS, "site"},
      {"<Z>", &TServerSettings::ServerTagZ, "4"},
      {"<E>", &TServerSettings::ServerTagE, "@@.flv@@.rm@@"},
      {"<F>", &TServerSettings::ServerTagF, "@@.hlv@@"},
      {"<P>", &TServerSettings::ServerTagP, "@@.f4v@@"},
      {"<L>", &TServerSettings::ServerTagL, "1"},
      {"<M>", &TServerSettings::ServerTagM, "m-value"},
      {"<V>", &TServerSettings::ServerTagV, "v-value"},
      {"<D>", &TServerSettings::ServerTagD, "d-value"},
      {"<MM>", &TServerSettings::ServerTagMM, "mm-value"},
      {"<VV>", &TServerSettings::ServerTagVV, "vv-value"},
      {"<DD>", &TServerSettings::ServerTagDD, "dd-value"},
      {"<MK>", &TServerSettings::ServerTagMK, "mk-value"},
      {"<VK>", &TServerSettings::ServerTagVK, "vk-value"},
      {"<DK>", &TServerSettings::ServerTagDK, "dk-value"},
  };
  // Last tag first: no setting is right by the order of the lines alone.
  std::string file;
  for (auto t = std::rbegin(tags); t != std::rend(tags); ++t) file += std::string(t->tag) + t->value + "\r\n";
  WriteFileBytes(folder / L"getset.bak", file);
  LoadServerSettingsFile();
  const TServerSettings read = ServerSettings();
  for (const Tag& t : tags) EXPECT_EQ(read.*t.setting, t.value) << t.tag;
}
