// Name lookups of a socket: asynchronous, immediate for dotted addresses,
// cancelled, reverse.
#include <gtest/gtest.h>

#include "net/NetSocket.h"
#include "tests/net/SocketTestUtil.h"

using namespace kestr::test;

TEST(SocketLookup, NameAndDottedAddress)
{
  TCustomNetSocket s(nullptr);
  SocketRecorder rec(s);
  s.DnsLookup("localhost");
  EXPECT_TRUE(rec.events.empty());  // answered later, from the message loop
  ASSERT_TRUE(PumpUntil([&] { return !rec.events.empty(); }));
  EXPECT_EQ(rec.events, std::vector<std::string>{"dns 0"});
  EXPECT_EQ(s.DnsResult(), "127.0.0.1");
  ASSERT_GE(s.DnsResultList().Count(), 1);
  EXPECT_EQ(s.DnsResultList()[0], "127.0.0.1");

  rec.events.clear();
  s.DnsLookup("127.0.0.2");
  EXPECT_EQ(rec.events, std::vector<std::string>{"dns 0"});  // before DnsLookup returned
  EXPECT_EQ(s.DnsResult(), "127.0.0.2");

  rec.events.clear();
  s.DnsLookup("");
  EXPECT_EQ(rec.events, (std::vector<std::string>{"error", "dns 10022"}));
}

TEST(SocketLookup, CancelledLookupReportsInterruptedAndNothingMore)
{
  TCustomNetSocket s(nullptr);
  SocketRecorder rec(s);
  s.DnsLookup("localhost");
  s.CancelDnsLookup();
  EXPECT_EQ(rec.events, std::vector<std::string>{"dns 10004"});
  PumpFor(300);  // a late reply of the cancelled request is ignored
  EXPECT_EQ(rec.events, std::vector<std::string>{"dns 10004"});

  // Destroying a socket with a lookup pending reports nothing.
  auto* t = new TCustomNetSocket(nullptr);
  int events = 0;
  t->OnDnsLookupDone = TDnsLookupDone::From([&](TObject*, int) { ++events; });
  t->DnsLookup("localhost");
  t->Free();
  PumpFor(100);
  EXPECT_EQ(events, 0);

  // The next lookup on the same socket works normally.
  rec.events.clear();
  s.DnsLookup("localhost");
  ASSERT_TRUE(PumpUntil([&] { return !rec.events.empty(); }));
  EXPECT_EQ(rec.events, std::vector<std::string>{"dns 0"});
}

TEST(SocketLookup, ReverseLookups)
{
  TCustomNetSocket s(nullptr);
  SocketRecorder rec(s);
  s.ReverseDnsLookupSync("127.0.0.1");
  EXPECT_EQ(rec.events, std::vector<std::string>{"dns 0"});
  EXPECT_FALSE(s.DnsResult().empty());
  std::string syncName = s.DnsResult();

  rec.events.clear();
  s.ReverseDnsLookup("127.0.0.1");
  ASSERT_TRUE(PumpUntil([&] { return !rec.events.empty(); }));
  EXPECT_EQ(rec.events, std::vector<std::string>{"dns 0"});
  EXPECT_EQ(s.DnsResult(), syncName);

  rec.events.clear();
  s.ReverseDnsLookup(std::string(257, '1'));
  EXPECT_EQ(rec.events, (std::vector<std::string>{"error", "dns 10022"}));
}
