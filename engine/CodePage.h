// Conversions between narrow text of a named code page and UTF-16; a failed
// conversion gives an empty result.
#pragma once

#include <string>
#include <string_view>

std::wstring AnsiToWideCP(std::string_view text, unsigned codePage);
std::string WideToAnsiCP(std::wstring_view text, unsigned codePage);
