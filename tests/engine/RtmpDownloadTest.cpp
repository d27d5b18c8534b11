// Partial RTMP files cut back to their last whole FLV tag or MP4 box; the
// tool's command line as the worker starts it.
#include <gtest/gtest.h>

#include "engine/CodePage.h"
#include "engine/Download.h"
#include "engine/RtmpDownload.h"
#include "engine/Tasks.h"
#include "platform/SysUtils.h"
#include "tests/engine/WorkerTest.h"
#include "tests/support/TempFolder.h"
#include "tests/tools/ArgsBack.h"

using namespace kestr::test;

namespace {

std::string Be(uint32_t value, int bytes)
{
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>(value >> (8 * i) & 0xFF);
  return out;
}

// An FLV tag with its data and the previous-tag-size field after it.
std::string FlvTag(uint32_t dataSize)
{
  std::string tag = "\x09" + Be(dataSize, 3) + std::string(7, '\0') + std::string(dataSize, 'd');
  return tag + Be(static_cast<uint32_t>(tag.size()), 4);
}

std::string Box(const std::string& type, uint32_t size)
{
  return Be(size, 4) + type + std::string(size - 8, 'b');
}

}  // namespace

TEST(RtmpDownload, FlvFilesLoseTheirCutLastTag)
{
  TempFolder folder;
  const std::string head = std::string("FLV\x01\x05\0\0\0\x09", 9) + std::string(4, '\0');
  const std::string whole = head + FlvTag(10) + FlvTag(20);
  struct Case {
    std::string file, expected;
  } cases[] = {
      {whole, whole},
      {whole + FlvTag(30).substr(0, 15), whole},  // data cut
      {whole + FlvTag(30).substr(0, 2), whole},   // head cut
      {head + FlvTag(10) + FlvTag(20).substr(0, 30), head + FlvTag(10)},
      {head, head},
  };
  for (const Case& c : cases) {
    WriteFileBytes(folder / L"p.flv.bc", c.file);
    EXPECT_TRUE(FixRtmpFlv(folder / L"p.flv.bc"));
    EXPECT_EQ(ReadFileBytes(folder / L"p.flv.bc"), c.expected) << c.file.size();
  }
}

TEST(RtmpDownload, Mp4FilesLoseTheirCutLastBox)
{
  TempFolder folder;
  const std::string whole = Box("ftyp", 16) + Box("moov", 24);
  struct Case {
    std::string file, expected;
  } cases[] = {
      {whole, whole},
      {whole + Box("mdat", 100).substr(0, 40), whole},
      {whole + Box("mdat", 100).substr(0, 5), whole},
      // Size 0 (to the end) and 1 (64-bit size) end the walk; so does a
      // size that would not move on.
      {whole + Be(0, 4) + "mdat" + "rest", whole + Be(0, 4) + "mdat" + "rest"},
      {whole + Be(1, 4) + "mdat" + Be(0, 4) + Be(5000, 4), whole + Be(1, 4) + "mdat" + Be(0, 4) + Be(5000, 4)},
      {Be(4, 4) + "free" + "xxxx", Be(4, 4) + "free" + "xxxx"},
  };
  for (const Case& c : cases) {
    WriteFileBytes(folder / L"p.mp4.bc", c.file);
    EXPECT_TRUE(FixRtmpMp4(folder / L"p.mp4.bc"));
    EXPECT_EQ(ReadFileBytes(folder / L"p.mp4.bc"), c.expected) << c.file.size();
  }
  EXPECT_TRUE(TruncateFileTail(folder / L"p.mp4.bc", 4));
  EXPECT_EQ(ReadFileBytes(folder / L"p.mp4.bc"), Be(4, 4) + "free");
}

namespace {

// The worker's RTMP road with a tool that only writes back what it was
// given. (Alone: the program's start-up ends processes of the tool's name.)
class RtmpCommandLineAlone : public WorkerTest {
protected:
  void SetUp() override
  {
    WorkerTest::SetUp();
    DownloadTimings.toolEndPause = 0;
    ASSERT_TRUE(CopyFileW(ArgsBackTool().c_str(), tool.c_str(), FALSE));
    SetRtmpToolFolder(WideToString(toolFolder.Path()) + "\\");
  }
  void TearDown() override
  {
    SetRtmpToolFolder("");
    WorkerTest::TearDown();
  }

  // Runs a task of the lines into folder\fileName to its end.
  int DownloadInto(const std::vector<std::string>& lines, const std::wstring& folder, const std::wstring& fileName)
  {
    DeleteFileW((tool + L".args").c_str());
    Rmusic r;
    r.Title = whose;
    r.FileName = fileName;
    r.Folder = folder + L"\\";
    r.Live = -1;
    auto tries = std::make_shared<TStringList>();
    for (const std::string& line : lines) tries->Add(line);
    r.UrlTries = tries;
    const int slot = Tasks.Append(r);
    Download(slot);
    return slot;
  }

  TempFolder toolFolder, folder;
  const std::wstring tool = toolFolder / L"kestr_downtool.exe";
};

const wchar_t Refused[] = L",无法完整传给下载组件,跳过此地址";

}  // namespace

TEST_F(RtmpCommandLineAlone, EveryArgumentReachesTheToolAsItself)
{
  // 乗, 盶 and 誠 end in the byte of a backslash in code page 936; 한, ğ and
  // 😀 are in no code page 936.
  struct Case {
    std::string address;  // code page 936
    std::wstring subfolder, fileName;
  } cases[] = {
      {"rtmp://h/\x81\x5c\" --flv C:\\x\\evil.flv", L"a", L"clip"},
      {"rtmp://h/app/mp4:v.mp4/\x81\x5c", L"b", L"clip"},
      {"rtmp://h/\xb1\x5c\\\"\xd5\x5c\\\\", L"c", L"clip"},
      {"rtmp://h/app/mp4:v.mp4", L"한 ğ", L"😀乗"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const std::wstring target = folder / c.subfolder;
    const int slot = DownloadInto({c.address}, target, c.fileName);
    const std::wstring address = AnsiToWideCP(c.address, 936);
    const std::string playPath = c.address.find("mp4:") == std::string::npos ? "mp4:.mp4" : "mp4:v.mp4";
    EXPECT_EQ(ArgsWrittenBack(tool),
              (std::vector<std::wstring>{tool, L"-r", address, L"--playpath", StringToWide(playPath), L"--flv",
                                         target + L"\\" + c.fileName + Tasks[slot].Ext.Get() + L".bc"}));
  }
  EXPECT_EQ(LinesHolding(Refused), 0);
}

TEST_F(RtmpCommandLineAlone, AnAddressThatCannotPassWholeIsRefusedOnceWithItsReason)
{
  struct Case {
    std::string address;
    std::wstring reason;
  } cases[] = {
      // The line would end at the NUL.
      {"rtmp://h/app" + std::string(1, '\0') + "/mp4:v.mp4", L"rtmp地址或保存路径含有空字符"},
      {"rtmp://h/app/mp4:v.mp4/\x81", L"rtmp地址含有无法转换的字符"},  // not code page 936 text
      // Longer than any command line may be.
      {"rtmp://h/app/mp4:v.mp4?" + std::string(32767, 'a'), L"rtmp地址或保存路径太长,超出命令行的长度"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address.substr(0, 30));
    log.clear();
    // Ten lines of the address, as a task's list holds them: no connection
    // is tried on any, and the refusal is final.
    const int slot = DownloadInto(std::vector<std::string>(10, c.address), folder.Path(), L"clip");
    EXPECT_TRUE(Logged(c.reason + Refused));
    EXPECT_EQ(LinesHolding(Refused), 1);
    EXPECT_EQ(LinesHolding(L"无法与目标建立连接"), 0);
    EXPECT_TRUE(Logged(L"下载全部失败： 可能暂时没有可用下载地址,建议稍后再试", 1));
    EXPECT_TRUE(ArgsWrittenBack(tool).empty());
    EXPECT_EQ(Tasks[slot].State.Get(), StateFailed);
  }

  // The task's next address is still reached.
  log.clear();
  const std::string refused = "rtmp://h/app/mp4:v.mp4/\x81", next = "rtmp://h/app/mp4:next.mp4";
  DownloadInto({refused, refused, refused, next}, folder.Path(), L"clip");
  EXPECT_EQ(LinesHolding(Refused), 1);
  const std::vector<std::wstring> args = ArgsWrittenBack(tool);
  ASSERT_GE(args.size(), 3u);
  EXPECT_EQ(args[2], StringToWide(next));
}
