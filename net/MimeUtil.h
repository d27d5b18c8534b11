// Base64 with the standard alphabet and "=" padding, as used by HTTP
// authentication headers.
#pragma once

#include <string>
#include <string_view>

// Encodings EncodeLine knows.
enum : int { mimeNone = 0, mimeBase64 = 1 };

std::string Base64Encode(std::string_view data);

// Decodes Base64 text. Blanks and line breaks are skipped; the text ends at
// the first "=". Returns false (and leaves `out` undefined) for any other
// character outside the alphabet or a dangling single character.
bool TryBase64Decode(std::string_view text, std::string& out);
// The same, raising EConvertError "Invalid Base64 text" on bad input.
std::string Base64Decode(std::string_view text);

// One line of text in the given encoding: mimeBase64 gives the Base64 text
// (the form of Basic credentials); any other mode gives the text unchanged.
std::string EncodeLine(int mode, std::string_view text);
