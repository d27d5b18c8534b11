/*
 * Converts between bytes and Base64 text. Encoding packs each three bytes into four alphabet
 * characters and pads a short last group with "=". Decoding gathers six bits per character and
 * emits three bytes for every four characters. TryBase64Decode does the checking, and Base64Decode
 * and EncodeLine build on it and on the encoder.
 */
#include "net/MimeUtil.h"

#include <cstdint>

#include "platform/SysUtils.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kAlphabet: maps a character to its 6-bit value, or -1 for any other character.
int DecodeChar(char c)
{
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string Base64Encode(std::string_view data)
{
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    uint32_t v = uint32_t(uint8_t(data[i])) << 16 | uint32_t(uint8_t(data[i + 1])) << 8 | uint8_t(data[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // A short last group still gives four characters. For one leftover byte 'M' (0x4D), v is
  // 0x4D0000, which gives indexes 19 and 16, so the output is "TQ==".
  size_t rest = data.size() - i;
  if (rest) {
    uint32_t v = uint32_t(uint8_t(data[i])) << 16;
    if (rest == 2) v |= uint32_t(uint8_t(data[i + 1])) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

bool TryBase64Decode(std::string_view text, std::string& out)
{
  out.clear();
  out.reserve(text.size() / 4 * 3);
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    int v = DecodeChar(c);
    if (v < 0) return false;
    bits = bits << 6 | uint32_t(v);
    if (++count == 4) {
      out += char(bits >> 16);
      out += char(bits >> 8);
      out += char(bits);
      bits = 0;
      count = 0;
    }
  }
  // One character holds only 6 bits, not a whole byte. Two characters hold 12 bits, so their top 8
  // are bits >> 4. Three characters hold 18 bits, giving bits >> 10 and bits >> 2, and the 2 spare
  // low bits are dropped.
  if (count == 1) return false;
  if (count == 2) out += char(bits >> 4);
  if (count == 3) {
    out += char(bits >> 10);
    out += char(bits >> 2);
  }
  return true;
}

std::string Base64Decode(std::string_view text)
{
  std::string out;
  if (!TryBase64Decode(text, out)) throw EConvertError("Invalid Base64 text");
  return out;
}

std::string EncodeLine(int mode, std::string_view text)
{
  if (mode == mimeBase64) return Base64Encode(text);
  return std::string(text);
}
