// Address texts: dotted addresses, decimal numbers, and the resolvers that
// turn host, port and protocol texts into numbers. The resolvers raise
// ESocketException with the reason.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "net/WinsockBinding.h"

// True for four decimal numbers of at most 255 separated by three dots,
// after leading blanks and before trailing ones, and nothing else.
bool NetSocketIsDottedIP(std::string_view text);

// Leading blanks skipped, then decimal digits up to the first non-digit; no
// sign; "" gives 0. Saturates at the largest int instead of wrapping, so an
// oversized number never looks like a small one.
int NetSocketAtoi(std::string_view text);

// An IPv4 address in network order: dotted text, or a host name looked up
// with the blocking resolver.
uint32_t NetSocketResolveHost(const std::string& host);
// A port number in host order (0 to 65535): digits, or a service name of
// the protocol.
uint16_t NetSocketResolvePort(const std::string& port, const std::string& proto);
// A protocol number: digits, "tcp", "udp", "raw" or a protocol name.
int NetSocketResolveProto(const std::string& proto);
// The name of this machine.
std::string LocalHostName();
