// Address texts, the resolvers and the error texts.
#include <gtest/gtest.h>

#include <functional>

#include "net/NetSocketAddress.h"
#include "net/NetSocketErrors.h"

namespace {
std::string MessageOf(const std::function<void()>& f)
{
  try {
    f();
  } catch (const ESocketException& e) {
    return e.what();
  }
  return "(no exception)";
}
}  // namespace

TEST(Address, DottedIP)
{
  struct Case {
    const char* text;
    bool dotted;
  } cases[] = {
      {"10.0.0.1", true},   {"  10.0.0.1  ", true},       {"255.255.255.255", true}, {"0.0.0.0", true},
      {"10.0.0", false},    {".1.2.3.4", false},          {"1.2.3.4.5", false},      {"1.2.3.256", false},
      {"1..2.3", false},    {"1.2.3.a", false},           {"1.2.3.", false},         {"", false},
      {"1.2.3.4 x", false}, {"99999999999.1.1.1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(NetSocketIsDottedIP(c.text), c.dotted) << c.text;
}

TEST(Address, Atoi)
{
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"", 0},   {"80", 80}, {"  443", 443},   {"8080abc", 8080},
               {"-5", 0}, {"abc", 0}, {"99999", 99999}, {"99999999999999", 2147483647}};
  for (const auto& c : cases) EXPECT_EQ(NetSocketAtoi(c.text), c.value) << c.text;
}

TEST(Address, ResolvePortAndProto)
{
  EXPECT_EQ(NetSocketResolvePort("80", "tcp"), 80);
  EXPECT_EQ(NetSocketResolvePort("8080abc", "tcp"), 8080);  // digits up to the first non-digit
  EXPECT_EQ(NetSocketResolvePort("0", "tcp"), 0);
  EXPECT_EQ(NetSocketResolvePort("65535", "tcp"), 65535);
  EXPECT_EQ(NetSocketResolvePort("http", "tcp"), 80);  // the service database
  EXPECT_EQ(MessageOf([] { NetSocketResolvePort("65536", "tcp"); }), "Winsock Resolve Port: Invalid Port.");
  EXPECT_EQ(MessageOf([] { NetSocketResolvePort("99999", "tcp"); }), "Winsock Resolve Port: Invalid Port.");
  EXPECT_EQ(MessageOf([] { NetSocketResolvePort("", "tcp"); }), "Winsock Resolve Port: Invalid Port.");
  EXPECT_EQ(MessageOf([] { NetSocketResolvePort(std::string(32, '1'), "tcp"); }),
            "Winsock Resolve Port: Invalid Port.");
  EXPECT_EQ(MessageOf([] { NetSocketResolvePort("80", ""); }), "Winsock Resolve Port: Invalid Proto.");
  EXPECT_EQ(MessageOf([] {
              NetSocketResolvePort("no-such-service", "tcp");
            }).rfind("Winsock Resolve Port: Cannot convert port 'no-such-service' - ", 0),
            0u);

  struct Case {
    const char* text;
    int proto;
  } cases[] = {{"tcp", 6}, {"UDP", 17}, {" Raw ", 255}, {"17", 17}, {"6x", 6}, {"icmp", 1}};
  for (const auto& c : cases) EXPECT_EQ(NetSocketResolveProto(c.text), c.proto) << c.text;
  EXPECT_EQ(MessageOf([] { NetSocketResolveProto(""); }), "Winsock Resolve Proto: Invalid Protocol.");
  EXPECT_EQ(MessageOf([] {
              NetSocketResolveProto("no-such-proto");
            }).rfind("Winsock Resolve Proto: Cannot convert protocol 'no-such-proto' - ", 0),
            0u);
}

TEST(Address, ResolveHost)
{
  EXPECT_EQ(NetSocketResolveHost("127.0.0.1"), 0x0100007Fu);
  EXPECT_EQ(NetSocketResolveHost("localhost"), 0x0100007Fu);
  EXPECT_EQ(NetSocketResolveHost("255.255.255.255"), 0xFFFFFFFFu);
  std::string longName(257, 'a');
  EXPECT_EQ(MessageOf([&] { NetSocketResolveHost(longName); }),
            "Winsock Resolve Host: '" + longName + "' Invalid Hostname.");
  EXPECT_EQ(MessageOf([] { NetSocketResolveHost(""); }), "Winsock Resolve Host: '' Invalid Hostname.");
  EXPECT_FALSE(LocalHostName().empty());
}

TEST(Address, ErrorTexts)
{
  EXPECT_EQ(NetSocketErrorDesc(0), "No Error");
  EXPECT_EQ(NetSocketErrorDesc(10035), "Operation would block");
  EXPECT_EQ(NetSocketErrorDesc(10061), "Connection refused");
  EXPECT_EQ(NetSocketErrorDesc(11004), "No Data");
  EXPECT_EQ(NetSocketErrorDesc(12345), "Not a WinSock error");
}
