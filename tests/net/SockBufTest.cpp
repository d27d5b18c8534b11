// Send-queue chunks.
#include <gtest/gtest.h>

#include <string>

#include "net/SockBuf.h"

TEST(SockBuf, CapacityWriteRemoveAndPeek)
{
  // Zero and negative sizes fall back to 1514 bytes.
  for (int size : {0, -5}) EXPECT_EQ(TBuffer(size).BufSize(), 1514) << size;

  TBuffer b(1460);
  std::string data(2000, 'x');
  // Write takes only what fits and returns the count; a full chunk takes 0.
  EXPECT_EQ(b.Write(data.data(), 2000), 1460);
  EXPECT_EQ(b.Write(data.data(), 2000), 0);
  int len = 0;
  EXPECT_NE(b.Peek(len), nullptr);
  EXPECT_EQ(len, 1460);

  EXPECT_EQ(b.Remove(1000), 1000);
  b.Peek(len);
  EXPECT_EQ(len, 460);
  EXPECT_EQ(b.Remove(5000), 460);  // more than held: what is held
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.RdCount(), 0);
  EXPECT_EQ(b.WrCount(), 0);
  EXPECT_EQ(b.Peek(len), nullptr);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(b.Write("ab", 2), 2);  // an emptied chunk starts over
}

TEST(SockBuf, ResizingNeverLosesWrittenBytes)
{
  TBuffer b(16);
  b.Write("0123456789", 10);
  b.Remove(3);
  b.SetBufSize(4);  // below the data held: kept whole
  // Asking for 4 after 10 bytes written and 3 removed leaves the size at 10, not 7; growing keeps
  // the unread bytes readable.
  EXPECT_EQ(b.BufSize(), 10);
  int len = 0;
  const char* p = b.Peek(len);
  EXPECT_EQ(std::string(p, len), "3456789");
  b.SetBufSize(64);
  p = b.Peek(len);
  EXPECT_EQ(std::string(p, len), "3456789");
  EXPECT_EQ(b.Write("abc", 3), 3);
  p = b.Peek(len);
  EXPECT_EQ(std::string(p, len), "3456789abc");
}
