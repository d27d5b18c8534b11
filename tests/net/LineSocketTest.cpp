// Line mode: lines gathered across reads, the line limit, switching modes
// inside and outside the handler, editing and echo, the last line on close.
#include <gtest/gtest.h>

#include "net/SyncNetSocket.h"
#include "tests/net/EchoServer.h"
#include "tests/net/SocketTestUtil.h"

using namespace kestr::test;

namespace {

// A client in line mode connected to an in-process server socket; the test
// feeds bytes from the server side, one read at a time.
struct LinePair {
  EchoServer server;
  TNetSocket client{nullptr};
  // Lines (or raw pieces) the client's handler took, and "closed <error>".
  std::vector<std::string> taken;
  int64_t fed = 0;

  LinePair()
  {
    server.echo = false;
    client.SetLineMode(true);
    client.OnDataAvailable = TDataAvailable::From([this](TObject*, int) { taken.push_back(client.ReceiveStr()); });
    client.OnSessionClosed =
        TSessionClosed::From([this](TObject*, int e) { taken.push_back("closed " + std::to_string(e)); });
    client.SetAddr("127.0.0.1");
    client.SetPort(std::to_string(server.Port()));
    client.Connect();
    EXPECT_TRUE(PumpUntil([&] { return client.State() == wsConnected && server.Last(); }));
  }
  // Sends bytes from the server and waits until the client has read them:
  // taken through Receive or held, or until `done` when bytes are dropped or
  // edited away.
  void Feed(const std::string& bytes, const std::function<bool()>& done = {})
  {
    server.Last()->SendStr(bytes);
    fed += bytes.size();
    if (done)
      EXPECT_TRUE(PumpUntil(done));
    else
      EXPECT_TRUE(PumpUntil([&] { return client.ReadCount() + client.HeldCount() >= fed; }));
  }
};

using Lines = std::vector<std::string>;

}  // namespace

TEST(LineMode, LinesGatheredAcrossReadsAndTheLastLineOnClose)
{
  LinePair p;
  p.Feed("hel");
  EXPECT_EQ(p.taken, Lines{});
  EXPECT_EQ(p.client.HeldCount(), 3);
  // The line end comes split between two reads.
  p.Feed("lo\r");
  EXPECT_EQ(p.taken, Lines{});
  p.Feed("\nwor");
  EXPECT_EQ(p.taken, Lines{"hello\r\n"});
  // One line, its end and one more character: one event; the character waits.
  p.Feed("ld\r\nX");
  EXPECT_EQ(p.taken, (Lines{"hello\r\n", "world\r\n"}));
  EXPECT_EQ(p.client.HeldCount(), 1);
  EXPECT_EQ(p.client.ReadCount(), 14);
  // The peer goes: what is held comes as a last line before the close.
  p.server.Last()->Close();
  ASSERT_TRUE(PumpUntil([&] { return p.client.State() == wsClosed; }));
  EXPECT_EQ(p.taken, (Lines{"hello\r\n", "world\r\n", "X", "closed 0"}));
  EXPECT_EQ(p.client.HeldCount(), 0);
}

TEST(LineMode, SeveralLinesInOneReadAndAnotherLineEnd)
{
  LinePair p;
  p.client.SetLineEnd("\n");
  p.Feed("a\nbb\n\nccc\n");
  EXPECT_EQ(p.taken, (Lines{"a\n", "bb\n", "\n", "ccc\n"}));
  // A line end of several bytes split in the middle.
  p.client.SetLineEnd("<END>");
  p.Feed("x<EN");
  p.Feed("D>y<E");
  p.Feed("ND>");
  EXPECT_EQ(p.taken, (Lines{"a\n", "bb\n", "\n", "ccc\n", "x<END>", "y<END>"}));
}

TEST(LineMode, LineLimitExceeded)
{
  LinePair p;
  p.client.SetLineLimit(10);
  std::vector<int> exceeded;
  bool clear = true;
  p.client.OnLineLimitExceeded = TLineLimitExceeded::From([&](TObject*, int count, bool& clearData) {
    exceeded.push_back(count);
    EXPECT_TRUE(clearData);
    clearData = clear;
  });
  p.Feed("0123456789");  // exactly the limit
  EXPECT_EQ(exceeded, std::vector<int>{});
  p.server.Last()->SendStr("A");  // one more: over it, and discarded
  ASSERT_TRUE(PumpUntil([&] { return !exceeded.empty(); }));
  EXPECT_EQ(exceeded, std::vector<int>{11});
  EXPECT_EQ(p.client.HeldCount(), 0);
  p.fed = p.client.ReadCount();
  p.Feed("ok\r\n");
  EXPECT_EQ(p.taken, Lines{"ok\r\n"});

  // Kept when the handler says so; the line then comes whole.
  clear = false;
  exceeded.clear();
  p.Feed("abcdefghijk");
  EXPECT_EQ(exceeded, std::vector<int>{11});
  p.Feed("\r\n");
  EXPECT_EQ(p.taken, (Lines{"ok\r\n", "abcdefghijk\r\n"}));
}

TEST(LineMode, SwitchedOffInsideTheHandlerTheRestComesRaw)
{
  LinePair p;
  std::string raw;
  p.client.OnDataAvailable = TDataAvailable::From([&](TObject*, int) {
    if (p.client.LineMode()) {
      p.taken.push_back(p.client.ReceiveStr());
      p.client.SetLineMode(false);
      return;
    }
    char buf[100];
    for (int n; (n = p.client.Receive(buf, sizeof buf)) > 0;) raw.append(buf, n);
  });
  p.Feed("one\r\ntwo\r\nthr");
  EXPECT_EQ(p.taken, Lines{"one\r\n"});
  EXPECT_EQ(raw, "two\r\nthr");
  p.Feed("ee\r\n");
  EXPECT_EQ(raw, "two\r\nthree\r\n");
  EXPECT_EQ(p.client.ReadCount(), p.fed);
}

TEST(LineMode, HeldDataIsDeliveredAgainWhenTheModeChanges)
{
  LinePair p;
  int rawCalls = 0;
  p.client.OnDataAvailable = TDataAvailable::From([&](TObject*, int) {
    if (!p.client.LineMode()) {
      ++rawCalls;  // takes nothing: the bytes stay held
      return;
    }
    p.taken.push_back(p.client.ReceiveStr());
    p.client.SetLineMode(false);
  });
  p.Feed("one\r\ntwo\r\nthree\r\n");
  PumpFor(50);
  EXPECT_EQ(p.taken, Lines{"one\r\n"});
  EXPECT_EQ(p.client.HeldCount(), 12);
  // A raw handler that takes nothing is not offered the bytes forever.
  EXPECT_GE(rawCalls, 1);
  EXPECT_LE(rawCalls, 3);

  p.client.OnDataAvailable = TDataAvailable::From([&](TObject*, int) { p.taken.push_back(p.client.ReceiveStr()); });
  p.client.SetLineMode(true);
  ASSERT_TRUE(PumpUntil([&] { return p.taken.size() == 3; }));
  EXPECT_EQ(p.taken, (Lines{"one\r\n", "two\r\n", "three\r\n"}));

  // A handler that does not take its line drops it, without looping.
  p.client.OnDataAvailable = TDataAvailable::From([&](TObject*, int) { ++rawCalls; });
  rawCalls = 0;
  p.Feed("a\r\nb\r\n", [&] { return rawCalls >= 2; });
  PumpFor(50);
  EXPECT_EQ(rawCalls, 2);
  EXPECT_EQ(p.client.HeldCount(), 0);
}

TEST(LineMode, HandlerThatPumpsMessagesKeepsTheLinesInOrder)
{
  LinePair p;
  bool waited = false;
  p.client.OnDataAvailable = TDataAvailable::From([&](TObject*, int) {
    if (!waited) {
      // More arrives while the first line is being handled.
      waited = true;
      p.server.Last()->SendStr("two\r\nthr");
      EXPECT_TRUE(PumpUntil([&] { return p.client.HeldCount() == 13; }));
    }
    p.taken.push_back(p.client.ReceiveStr());
  });
  p.Feed("one\r\n", [&] { return p.taken.size() == 2; });
  EXPECT_EQ(p.taken, (Lines{"one\r\n", "two\r\n"}));
  EXPECT_EQ(p.client.HeldCount(), 3);
}

TEST(LineMode, EditAndEcho)
{
  LinePair p;
  p.client.SetLineEdit(true);
  p.client.SetLineEcho(true);
  const std::string echo1 = "ab\b \bc      d\r\n", echo2 = "xy", echo3 = "\b \b\b \bz\r\n";
  auto echoed = [&](size_t n) { return [&p, n] { return p.server.received.size() >= n; }; };
  p.Feed("ab\bc\td\r\n", echoed(echo1.size()));
  EXPECT_EQ(p.taken, Lines{"ac      d\r\n"});
  // A backspace reaches bytes held from an earlier read.
  p.Feed("xy", echoed(echo1.size() + echo2.size()));
  p.Feed("\b\bz\r\n", echoed(echo1.size() + echo2.size() + echo3.size()));
  EXPECT_EQ(p.taken, (Lines{"ac      d\r\n", "z\r\n"}));
  EXPECT_EQ(p.server.received, echo1 + echo2 + echo3);

  // Echo alone sends the bytes back as they came.
  p.client.SetLineEdit(false);
  p.server.received.clear();
  p.Feed("r\tw\b\r\n", echoed(6));
  EXPECT_EQ(p.taken.back(), "r\tw\b\r\n");
  EXPECT_EQ(p.server.received, "r\tw\b\r\n");
}

TEST(LineMode, SendLine)
{
  LinePair p;
  EXPECT_EQ(p.client.SendLine("hello"), 7);
  EXPECT_EQ(p.client.SendLine(""), 0);
  p.client.SetLineEnd("\n");
  EXPECT_EQ(p.client.SendLine("x"), 2);
  ASSERT_TRUE(PumpUntil([&] { return p.server.received.size() >= 9; }));
  EXPECT_EQ(p.server.received, "hello\r\nx\n");
}

TEST(LineMode, ReceiveGivesOneLineAtATimeAndRawCountsTheHeldBytes)
{
  LinePair p;
  p.client.OnDataAvailable = TDataAvailable::From([&](TObject*, int) {
    if (!p.client.LineMode()) return;  // raw bytes stay held
    char buf[100];
    int n = p.client.Receive(buf, sizeof buf);
    p.taken.push_back(std::string(buf, n > 0 ? n : 0));
    if (p.taken.size() == 2) p.client.SetLineMode(false);
  });
  p.Feed("one\r\ntwo\r\n" + std::string(300, 'x'));
  EXPECT_EQ(p.taken, (Lines{"one\r\n", "two\r\n"}));
  EXPECT_EQ(p.client.GetRcvdCount(), 300);
  EXPECT_EQ(p.client.ReceiveStr(), std::string(300, 'x'));
}
