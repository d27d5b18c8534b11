// Percent-encoding of address text, byte by byte (narrow text).
#pragma once

#include <string>
#include <string_view>

// Letters, digits, "-", "." and "_" stay; a blank becomes "%20"; every other
// byte becomes "%" and two upper-case hexadecimal digits.
std::string UrlEncode(std::string_view text);
// "%XX" becomes the byte, "+" a blank. EConvertError "Invalid hex digit in
// URL" for a "%" without two hexadecimal digits after it.
std::string UrlDecode(std::string_view text);
