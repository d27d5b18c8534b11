/*
 * Encoding maps each byte to itself, "+" or a %XX escape, and decoding walks the text the other
 * way, throwing on a malformed escape.
 */
#include "platform/HttpUtil.h"

#include "platform/SysUtils.h"

namespace {

int HexDigit(char c)
{
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsUnreserved(unsigned char c)
{
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::string HTTPEncode(std::string_view text)
{
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  // Room for the worst case, where every byte becomes three characters.
  out.reserve(text.size() * 3);
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (IsUnreserved(c)) {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      // High nibble first, then low: byte 0xE9 (233) gives "%E9".
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

std::string HTTPDecode(std::string_view text)
{
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c != '%') {
      out += c;
    } else {
      // Each digit is bounds-checked on its own, so a "%" with fewer than two characters after it
      // throws, and the position reported is one-based.
      int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
      int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
      if (high < 0 || low < 0)
        throw EConvertError(Format("Error decoding URL style (%%XX) encoded string at position %d", int(i) + 1));
      out += static_cast<char>(high * 16 + low);
      // Together with the loop's ++i, this moves past the "%" and both digits.
      i += 2;
    }
  }
  return out;
}
