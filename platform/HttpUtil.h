// Form-style coding of web text (query values and posted fields), byte by
// byte on narrow text.
#pragma once

#include <string>
#include <string_view>

// Letters, digits, "-", ".", "_" and "~" stay; a blank becomes "+"; every
// other byte becomes "%" and two upper-case hexadecimal digits.
std::string HTTPEncode(std::string_view text);
// "+" becomes a blank and "%" with two hexadecimal digits that byte.
// EConvertError for a "%" not followed by two hexadecimal digits.
std::string HTTPDecode(std::string_view text);
