// Splitting a URL into its parts, with "./" and "../" resolved against a
// base path; resolving a reference against a base address; and the small
// text helpers the HTTP client shares.
#pragma once

#include <string>
#include <string_view>

// Splits url into scheme, user, password, host, port and path. Path is in
// and out: its incoming value is the base a "./" or "../" URL is resolved
// against, and such a URL sets only Path. Outputs the URL does not name
// keep their values, so callers clear them (and apply their own defaults)
// first. Never fails.
void SplitUrl(std::string_view url, std::string& proto, std::string& user, std::string& pass, std::string& host,
              std::string& port, std::string& path);

// The address a reference (absolute, or relative to `base`) names, resolved
// as RFC 3986 section 5.2 says, its fragment kept. `base` is an absolute
// address. A reference that names the base's own scheme with no host
// ("http:page") is read as relative, as browsers do.
std::string ResolveReference(std::string_view base, std::string_view reference);

// The scheme an address names, in lower case; empty for a reference
// without one.
std::string UrlScheme(std::string_view url);

// The scheme an address as a person gives it names ("ftp://h/x", a typo
// such as "htp:/x"), in lower case; empty when it names none. A host and
// port ("h:8080/x") and a user and password ("u:p@h/x") written without a
// scheme name none.
std::string AddressScheme(std::string_view address);

// The 1-based position of the n-th occurrence of sub in text, each
// occurrence counted once; a negative n counts from the end (-1 = the
// last). 0 when there are fewer than |n| occurrences, or for n = 0.
int PosNth(std::string_view sub, std::string_view text, int n);

bool IsHexDigit(char c);
// 0-15 for a hexadecimal digit of either case; -1 for anything else.
int HexDigitValue(char c);
