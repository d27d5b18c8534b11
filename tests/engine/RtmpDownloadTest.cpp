// Partial RTMP files cut back to their last whole FLV tag or MP4 box.
#include <gtest/gtest.h>

#include "engine/RtmpDownload.h"
#include "tests/support/TempFolder.h"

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
