// Memory and file streams.
#include <gtest/gtest.h>

#include <string>

#include "platform/Streams.h"
#include "tests/support/TempFolder.h"

using kestr::test::TempFolder;

TEST(Streams, MemoryStreamGrowsAndKeepsItsBytes)
{
  // The stream must grow many times: 20000 one-byte writes, then one 100000-byte block. The string
  // expected mirrors every write, so the comparison covers all 120000 bytes.
  TMemoryStream stream;
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    // Letters cycle a to z so that neighbouring bytes differ. A byte copied to the wrong place
    // during growth then shows up as a wrong letter.
    char c = static_cast<char>('a' + i % 26);
    stream.WriteBuffer(&c, 1);
    expected += c;
  }
  std::string big(100000, 'z');
  stream.WriteBuffer(big.data(), static_cast<int64_t>(big.size()));
  expected += big;
  ASSERT_EQ(stream.Size(), static_cast<int64_t>(expected.size()));
  EXPECT_EQ(std::string(static_cast<char*>(stream.Memory()), expected.size()), expected);

  // Overwrite in the middle, then read back from several positions.
  stream.SetPosition(5);
  // Writing two bytes at position 5 overwrites bytes 5 and 6. The write ends inside the data, so
  // the size stays 120000.
  stream.WriteBuffer("XY", 2);
  expected.replace(5, 2, "XY");
  EXPECT_EQ(stream.Size(), static_cast<int64_t>(expected.size()));
  char buf[8] = {};
  stream.SetPosition(4);
  EXPECT_EQ(stream.Read(buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), expected.substr(4, 4));
  // Two bytes before the end, Read of 8 returns just 2 and the next Read returns 0. ReadBuffer
  // must read its whole count, so one missing byte throws EReadError.
  stream.Seek(-2, soEnd);
  EXPECT_EQ(stream.Read(buf, 8), 2);  // only what is left
  EXPECT_EQ(stream.Read(buf, 8), 0);
  EXPECT_THROW(stream.ReadBuffer(buf, 1), EReadError);

  // A position before the start reads nothing (and touches no memory).
  stream.Seek(-10, soBeginning);
  EXPECT_EQ(stream.Read(buf, 4), 0);
  EXPECT_EQ(stream.Write("x", 1), 0);

  // SetSize shrinks the data to 3 bytes, and the position must not stay past the new end.
  stream.SetSize(3);
  EXPECT_EQ(stream.Size(), 3);
  EXPECT_LE(stream.Position(), 3);
  stream.Clear();
  EXPECT_EQ(stream.Size(), 0);
}

// Rewind empties the stream to size 0 and position 0. Refilling 150000 bytes must still give the
// same Memory pointer, so the buffer is kept rather than released.
TEST(Streams, RewoundMemoryStreamRefillsTheSameMemory)
{
  TMemoryStream stream;
  const std::string chunk(150000, 'a');
  stream.WriteBuffer(chunk.data(), static_cast<int64_t>(chunk.size()));
  void* memory = stream.Memory();
  stream.Rewind();
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_EQ(stream.Position(), 0);
  char c;
  EXPECT_EQ(stream.Read(&c, 1), 0);
  stream.WriteBuffer("bc", 2);
  stream.WriteBuffer(chunk.data(), static_cast<int64_t>(chunk.size()) - 2);
  EXPECT_EQ(stream.Memory(), memory);
  EXPECT_EQ(stream.Size(), static_cast<int64_t>(chunk.size()));
  // The bytes "bca" are the two new bytes followed by the chunk's first byte. This shows the
  // rewound stream is written from offset 0.
  EXPECT_EQ(std::string(static_cast<char*>(stream.Memory()), 3), "bca");
}

TEST(Streams, FileStreamRoundTripAndErrors)
{
  TempFolder folder;
  // The Chinese file name checks that wide names reach the file system unchanged.
  std::wstring name = folder / L"\u4E2D\u6587.bin";
  {
    // The inner scope destroys the writer before LoadFromFile reads the file.
    TFileStream out(name, fmCreate);
    out.WriteBuffer("hello world", 11);
  }
  TMemoryStream memory;
  memory.LoadFromFile(name);
  EXPECT_EQ(std::string(static_cast<char*>(memory.Memory()), 11), "hello world");
  {
    TFileStream in(name, fmOpenRead | fmShareDenyWrite);
    EXPECT_EQ(in.Size(), 11);
    in.SetPosition(6);
    char buf[5];
    in.ReadBuffer(buf, 5);
    EXPECT_EQ(std::string(buf, 5), "world");
    // The file is open here with fmShareDenyWrite, so a second open for writing fails while in
    // exists.
    EXPECT_THROW(TFileStream(name, fmOpenWrite), EFOpenError);  // shared for reading only
  }
  try {
    TFileStream missing(folder / L"missing", fmOpenRead);
    FAIL() << "no exception";
  } catch (const EFOpenError& e) {
    EXPECT_NE(e.Message().find(L"missing"), std::wstring::npos);
  }
  // A path through directories that do not exist gives EFCreateError, a different exception from
  // the EFOpenError of a missing file.
  EXPECT_THROW(TFileStream(folder / L"no\\such\\dir", fmCreate), EFCreateError);
}
