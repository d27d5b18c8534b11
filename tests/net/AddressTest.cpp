// Address texts, the resolvers and the error texts.
#include <gtest/gtest.h>

#include <functional>

#include "net/NetSocketAddress.h"
#include "net/NetSocketErrors.h"

namespace {
// Runs f and returns the text of the ESocketException it throws, so each resolver's failure can be
// compared as a plain string. Any other exception type is not caught and fails the test.
std::string MessageOf(const std::function<void()>& f)
{
  try {
    f();
  } catch (const ESocketException& e) {
    return e.what();
  }
  // Reached only when f returned without throwing; this text then differs from every expected
  // error message.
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

// Leading spaces are skipped, then digits are read up to the first non-digit. A sign or no digits
// gives 0, and a value past int range stops at 2147483647 rather than wrapping.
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
  // Numeric ports take the same digit prefix as NetSocketAtoi and are accepted from 0 to 65535.
  EXPECT_EQ(NetSocketResolvePort("80", "tcp"), 80);
  EXPECT_EQ(NetSocketResolvePort("8080abc", "tcp"), 8080);  // digits up to the first non-digit
  EXPECT_EQ(NetSocketResolvePort("0", "tcp"), 0);
  EXPECT_EQ(NetSocketResolvePort("65535", "tcp"), 65535);
  // "http" starts with no digit, so it is looked up by name; 80 comes from the system's service
  // database.
  EXPECT_EQ(NetSocketResolvePort("http", "tcp"), 80);  // the service database
  // 65536, 99999, an empty text and a 32-digit text (which reads as 2147483647) all raise the same
  // Invalid Port message.
  EXPECT_EQ(MessageOf([] { NetSocketResolvePort("65536", "tcp"); }), "Winsock Resolve Port: Invalid Port.");
  EXPECT_EQ(MessageOf([] { NetSocketResolvePort("99999", "tcp"); }), "Winsock Resolve Port: Invalid Port.");
  EXPECT_EQ(MessageOf([] { NetSocketResolvePort("", "tcp"); }), "Winsock Resolve Port: Invalid Port.");
  EXPECT_EQ(MessageOf([] { NetSocketResolvePort(std::string(32, '1'), "tcp"); }),
            "Winsock Resolve Port: Invalid Port.");
  // An empty protocol is rejected even though the port itself is valid.
  EXPECT_EQ(MessageOf([] { NetSocketResolvePort("80", ""); }), "Winsock Resolve Port: Invalid Proto.");
  // Only the prefix is compared, since the text after " - " is the system's error description.
  EXPECT_EQ(MessageOf([] {
              NetSocketResolvePort("no-such-service", "tcp");
            }).rfind("Winsock Resolve Port: Cannot convert port 'no-such-service' - ", 0),
            0u);

  // Protocol names match regardless of case and surrounding spaces. Numeric texts take their digit
  // prefix, so "6x" gives 6, and "icmp" is looked up by name.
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
  // A 257-character name is refused, and so is the empty name; both messages quote the name
  // between the quote marks.
  std::string longName(257, 'a');
  EXPECT_EQ(MessageOf([&] { NetSocketResolveHost(longName); }),
            "Winsock Resolve Host: '" + longName + "' Invalid Hostname.");
  EXPECT_EQ(MessageOf([] { NetSocketResolveHost(""); }), "Winsock Resolve Host: '' Invalid Hostname.");
  // Only checks that the machine reports some name, since its value differs per host.
  EXPECT_FALSE(LocalHostName().empty());
}

// Besides every code in the table, the codes beside it (-1, 10001, 10072, 11005) are checked to
// show that gaps and out-of-range codes fall back to "Not a WinSock error".
TEST(Address, ErrorTexts)
{
  // Every text of the table, and what lies beside it.
  const std::pair<int, const char*> texts[] = {
      {0, "No Error"},
      {10004, "Interrupted system call"},
      {10009, "Bad file number"},
      {10013, "Permission denied"},
      {10014, "Bad address"},
      {10022, "Invalid argument"},
      {10024, "Too many open files"},
      {10035, "Operation would block"},
      {10036, "Operation now in progress"},
      {10037, "Operation already in progress"},
      {10038, "Socket operation on non-socket"},
      {10039, "Destination address required"},
      {10040, "Message too long"},
      {10041, "Protocol wrong type for socket"},
      {10042, "Protocol not available"},
      {10043, "Protocol not supported"},
      {10044, "Socket type not supported"},
      {10045, "Operation not supported on socket"},
      {10046, "Protocol family not supported"},
      {10047, "Address family not supported by protocol family"},
      {10048, "Address already in use"},
      {10049, "Address not available"},
      {10050, "Network is down"},
      {10051, "Network is unreachable"},
      {10052, "Network dropped connection on reset"},
      {10053, "Connection aborted"},
      {10054, "Connection reset by peer"},
      {10055, "No buffer space available"},
      {10056, "Socket is already connected"},
      {10057, "Socket is not connected"},
      {10058, "Can't send after socket shutdown"},
      {10059, "Too many references: can't splice"},
      {10060, "Connection timed out"},
      {10061, "Connection refused"},
      {10062, "Too many levels of symbolic links"},
      {10063, "File name too long"},
      {10064, "Host is down"},
      {10065, "No route to host"},
      {10066, "Directory not empty"},
      {10067, "Too many processes"},
      {10068, "Too many users"},
      {10069, "Disc quota exceeded"},
      {10070, "Stale NFS file handle"},
      {10071, "Too many levels of remote in path"},
      {10091, "Network sub-system is unusable"},
      {10092, "WinSock DLL cannot support this application"},
      {10093, "WinSock not initialized"},
      {11001, "Host not found"},
      {11002, "Non-authoritative host not found"},
      {11003, "Non-recoverable error"},
      {11004, "No Data"},
      {-1, "Not a WinSock error"},
      {10001, "Not a WinSock error"},
      {10072, "Not a WinSock error"},
      {11005, "Not a WinSock error"},
  };
  for (const auto& [code, text] : texts) EXPECT_EQ(NetSocketErrorDesc(code), text) << code;
}
