/*
 * Parses dotted IPv4 text and decimal numbers by hand, and turns host, port and protocol texts
 * into numbers. Each resolver first checks the length of its input, then tries the literal form,
 * and only then falls back to a Winsock database lookup. A TWinsockUse object is kept alive for
 * the duration of each lookup call. Every failure raises ESocketException carrying the text it was
 * given. Failed lookups also carry the Winsock error text and code.
 */
#include "net/NetSocketAddress.h"

#include <climits>
#include <cstring>

#include "net/NetSocketErrors.h"

namespace {

bool IsDigit(char c)
{
  return c >= '0' && c <= '9';
}

std::string LastErrorText()
{
  // The code is read once, so the description and the number in the message describe the same
  // error.
  int code = Winsock::WSAGetLastError();
  return NetSocketErrorDesc(code) + " (#" + std::to_string(code) + ")";
}

}  // namespace

bool NetSocketIsDottedIP(std::string_view text)
{
  size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  // Each of the four parts needs a dot before it (parts two to four) and at least one digit.
  // Leading zeros are accepted, so "010" counts as 10. "1.2.3" fails at the missing fourth dot;
  // "1.2.3.4.5" fails at the final i == n test.
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i >= n || text[i] != '.') return false;
      ++i;
    }
    if (i >= n || !IsDigit(text[i])) return false;
    int value = 0;
    while (i < n && IsDigit(text[i])) {
      value = value * 10 + (text[i] - '0');
      // Checked after every digit, so a long digit run stops early; "256" fails at its third
      // digit.
      if (value > 255) return false;
      ++i;
    }
  }
  while (i < n && text[i] == ' ') ++i;
  return i == n;
}

int NetSocketAtoi(std::string_view text)
{
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  // long long holds at most INT_MAX * 10 + 9 before the check below, so the accumulation itself
  // cannot overflow.
  long long value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    value = value * 10 + (text[i] - '0');
    // For example "99999999999" gives INT_MAX, which NetSocketResolvePort then rejects as above
    // 65535.
    if (value > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(value);
}

uint32_t NetSocketResolveHost(const std::string& host)
{
  if (host.empty() || host.size() >= 257)
    throw ESocketException("Winsock Resolve Host: '" + host + "' Invalid Hostname.");
  TWinsockUse use;
  if (NetSocketIsDottedIP(host)) {
    uint32_t addr = Winsock::inet_addr(host.c_str());
    // inet_addr also returns INADDR_NONE for the broadcast address, so that one text is let
    // through. Trim is needed because the dotted test accepts blanks around it.
    if (addr == Winsock::INADDR_NONE && Trim(host) != "255.255.255.255")
      throw ESocketException("Winsock Resolve Host: '" + host + "' Invalid IP address.");
    return addr;
  }
  Winsock::THostEnt* entry = Winsock::gethostbyname(host.c_str());
  // Only entries with 4-byte addresses and at least one address are accepted; anything else raises
  // with the last Winsock error.
  if (!entry || entry->h_length != 4 || !entry->h_addr_list || !entry->h_addr_list[0])
    throw ESocketException("Winsock Resolve Host: Cannot convert host address '" + host + "' - " + LastErrorText());
  uint32_t addr;
  // The first listed address is used. It is copied byte by byte, stays in network order, and needs
  // no alignment.
  std::memcpy(&addr, entry->h_addr_list[0], 4);
  return addr;
}

uint16_t NetSocketResolvePort(const std::string& port, const std::string& proto)
{
  if (port.empty() || port.size() >= 32) throw ESocketException("Winsock Resolve Port: Invalid Port.");
  if (proto.empty() || proto.size() >= 32) throw ESocketException("Winsock Resolve Port: Invalid Proto.");
  // Only the first character decides the path, so "80abc" gives 80 because NetSocketAtoi stops at
  // the first non-digit. Other texts go to the service database, trimmed.
  if (IsDigit(port[0])) {
    int value = NetSocketAtoi(port);
    if (value > 65535) throw ESocketException("Winsock Resolve Port: Invalid Port.");
    // Always in 0..65535 here, since NetSocketAtoi parses no sign.
    return static_cast<uint16_t>(value);
  }
  TWinsockUse use;
  Winsock::TServEnt* entry = Winsock::getservbyname(Trim(port).c_str(), Trim(proto).c_str());
  if (!entry) throw ESocketException("Winsock Resolve Port: Cannot convert port '" + port + "' - " + LastErrorText());
  // The service entry holds the port in network order; it is returned in host order, so Connect
  // and Listen apply htons again.
  return Winsock::ntohs(static_cast<uint16_t>(entry->s_port));
}

int NetSocketResolveProto(const std::string& proto)
{
  if (proto.empty() || proto.size() >= 32) throw ESocketException("Winsock Resolve Proto: Invalid Protocol.");
  // A number is taken as is, with no range check: "6" gives 6 and "1x" gives 1.
  if (IsDigit(proto[0])) return NetSocketAtoi(proto);
  std::string name = LowerCase(Trim(proto));
  // The three common names are answered without a lookup, ignoring case and surrounding blanks.
  if (name == "tcp") return Winsock::IPPROTO_TCP;
  if (name == "udp") return Winsock::IPPROTO_UDP;
  if (name == "raw") return Winsock::IPPROTO_RAW;
  TWinsockUse use;
  Winsock::TProtoEnt* entry = Winsock::getprotobyname(name.c_str());
  if (!entry)
    throw ESocketException("Winsock Resolve Proto: Cannot convert protocol '" + proto + "' - " + LastErrorText());
  return entry->p_proto;
}

std::string LocalHostName()
{
  char name[64] = {};
  if (NetSocket_gethostname(name, sizeof name) != 0) throw ESocketException("Winsock Get Host Name failed");
  // Forcing the last byte to 0 makes the string end inside the buffer even when the call filled
  // all 64 bytes.
  name[sizeof name - 1] = 0;
  return name;
}
