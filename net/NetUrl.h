// Splitting a URL into its parts, with "./" and "../" resolved against a
// base path, and the small text helpers the HTTP client shares.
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

// The 1-based position of the n-th occurrence of sub in text, each
// occurrence counted once; a negative n counts from the end (-1 = the
// last). 0 when there are fewer than |n| occurrences, or for n = 0.
int PosNth(std::string_view sub, std::string_view text, int n);

bool IsHexDigit(char c);
// 0-15 for a hexadecimal digit of either case; -1 for anything else.
int HexDigitValue(char c);
