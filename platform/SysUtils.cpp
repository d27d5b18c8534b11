/*
 * Implements the exception base, code-page conversion, trimming, ASCII case mapping and
 * comparison, printf-style formatting and integer parsing. Each narrow/wide pair shares one
 * template in the anonymous namespace, built for char and wchar_t, so both forms behave alike; for
 * instance, Trim, TrimLeft and TrimRight all go through TrimView with different end flags. The
 * integer readers all go through TryParseInt64: the Try forms return its flag, the Def forms put
 * in a fallback, and the plain forms throw EConvertError. Exception keeps a wide message and an
 * ANSI copy in step, and what() hands out the ANSI copy.
 */
#include "platform/SysUtils.h"

#include "platform/Win.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <vector>

// message_ is declared before ansi_, so it is set first and ansi_ can be built from it; the
// parameter itself has already been moved from by then.
Exception::Exception(std::wstring message) : message_(std::move(message)), ansi_(WideToString(message_)) {}

Exception::Exception(const std::string& ansiMessage) : message_(StringToWide(ansiMessage)), ansi_(ansiMessage) {}

void Exception::SetMessage(std::wstring message)
{
  // Both copies are replaced together, so what() never returns text from an earlier message.
  message_ = std::move(message);
  ansi_ = WideToString(message_);
}

void RaiseLastOSError()
{
  RaiseLastOSError(GetLastError());
}

void RaiseLastOSError(uint32_t errorCode)
{
  // Code 0 has no system text, so a fixed message is used instead of looking one up.
  if (errorCode == 0) throw EOSError(L"A call to an OS function failed", 0);
  throw EOSError(
      Format(L"System Error.  Code: %u.\n%ls", static_cast<unsigned>(errorCode), SysErrorMessage(errorCode).c_str()),
      errorCode);
}

// Two passes: the first call, with no buffer, returns the number of UTF-16 units needed, and the
// second fills a string of exactly that size. A code page of 0 means the ANSI code page. When the
// text cannot be converted the size is 0 and the result is empty.
std::wstring StringToWide(std::string_view text, unsigned codePage)
{
  if (text.empty()) return {};
  UINT cp = codePage ? codePage : CP_ACP;
  int n = MultiByteToWideChar(cp, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(cp, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// Works like StringToWide: a size query, then conversion into a string of exactly that size, with
// no default character passed.
std::string WideToString(std::wstring_view text, unsigned codePage)
{
  if (text.empty()) return {};
  UINT cp = codePage ? codePage : CP_ACP;
  int n = WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string UTF8Encode(std::wstring_view text)
{
  return WideToString(text, CP_UTF8);
}

std::wstring UTF8Decode(std::string_view text)
{
  return StringToWide(text, CP_UTF8);
}

namespace {

template <typename Char>
bool IsBlank(Char c)
{
  // Units are read as unsigned, so a byte from 0x80 up is never blank; only units 0 to 0x20 are
  // trimmed.
  return static_cast<unsigned>(static_cast<std::make_unsigned_t<Char>>(c)) <= 0x20;
}

bool IsWideControl(wchar_t c)
{
  // C0 controls, DEL, C1 controls and the Unicode line and paragraph separators.
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029;
}

template <typename Char>
std::basic_string_view<Char> TrimView(std::basic_string_view<Char> s, bool left, bool right)
{
  // Example: "  ab " with both flags gives begin 2 and end 4, the view "ab"; all-blank input ends
  // with begin == end and an empty view.
  size_t begin = 0, end = s.size();
  if (left)
    while (begin < end && IsBlank(s[begin])) ++begin;
  if (right)
    while (end > begin && IsBlank(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

template <typename Char>
std::basic_string<Char> TrimImpl(std::basic_string_view<Char> s, bool left, bool right)
{
  return std::basic_string<Char>(TrimView(s, left, right));
}

template <typename Char>
Char AsciiUpper(Char c)
{
  // Only a to z change, so bytes of a multibyte character and non-ASCII wide letters pass through
  // untouched.
  return (c >= 'a' && c <= 'z') ? static_cast<Char>(c - 'a' + 'A') : c;
}

template <typename Char>
Char AsciiLower(Char c)
{
  return (c >= 'A' && c <= 'Z') ? static_cast<Char>(c - 'A' + 'a') : c;
}

template <typename Char>
int CompareTextImpl(std::basic_string_view<Char> a, std::basic_string_view<Char> b)
{
  // Units are compared as unsigned values after ASCII upper-casing; when one string is a prefix of
  // the other, the shorter sorts first. Example: "abc" against "ABD" stops at index 2 with C < D
  // and gives -1; "ab" against "AB" gives 0.
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto x = static_cast<std::make_unsigned_t<Char>>(AsciiUpper(a[i]));
    auto y = static_cast<std::make_unsigned_t<Char>>(AsciiUpper(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

template <typename Char>
bool TryParseInt64(std::basic_string_view<Char> s, int64_t& value)
{
  size_t i = 0;
  bool negative = false;
  // One sign is accepted and a hex prefix may follow it, so "-$FF" gives -255.
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Text with no digits, such as "", "-" or "0x", fails here.
  if (i >= s.size()) return false;
  uint64_t v = 0;
  // The magnitude may reach 2^63 for a negative number, so INT64_MIN can be read, but only 2^63-1
  // otherwise.
  const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
  for (; i < s.size(); ++i) {
    int d;
    Char c = s[i];
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    // Fails before multiplying whenever v*base+d would pass limit, so the unsigned total never
    // wraps. Example, positive decimal: with v = 922337203685477580 and d = 8, (limit-8)/10 is
    // 922337203685477579, v is larger and the parse fails; with d = 7 it passes and gives
    // INT64_MAX.
    if (v > (limit - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) return false;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  // The negation is done in unsigned arithmetic, so a magnitude of 2^63 becomes INT64_MIN without
  // overflowing a signed value.
  value = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}

template <typename Char>
bool TryParseInt(std::basic_string_view<Char> s, int& value)
{
  int64_t v;
  // Parsed at 64 bits and then range-checked, so "4294967296" fails instead of wrapping to 0.
  if (!TryParseInt64(s, v) || v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

[[noreturn]] void RaiseNotInteger(std::wstring_view s)
{
  throw EConvertError(L"'" + std::wstring(s) + L"' is not a valid integer value");
}

}  // namespace

std::string Trim(std::string_view s)
{
  return TrimImpl(s, true, true);
}
std::wstring Trim(std::wstring_view s)
{
  return TrimImpl(s, true, true);
}
std::string TrimLeft(std::string_view s)
{
  return TrimImpl(s, true, false);
}
std::wstring TrimLeft(std::wstring_view s)
{
  return TrimImpl(s, true, false);
}
std::wstring_view TrimmedView(std::wstring_view s)
{
  return TrimView(s, true, true);
}
std::wstring_view TrimmedLeftView(std::wstring_view s)
{
  return TrimView(s, true, false);
}
std::string TrimRight(std::string_view s)
{
  return TrimImpl(s, false, true);
}
std::wstring TrimRight(std::wstring_view s)
{
  return TrimImpl(s, false, true);
}

std::wstring CutToField(std::wstring_view text, size_t maxUnits)
{
  if (text.size() <= maxUnits) return std::wstring(text);
  // Example: maxUnits 3 on "ab" followed by one surrogate pair (four units) keeps only "ab",
  // because index 2 is the lead half and index 3 is its trail.
  size_t n = maxUnits;
  // Never keep the lead half of a pair whose trail half is cut off.
  if (n > 0 && IS_HIGH_SURROGATE(text[n - 1]) && IS_LOW_SURROGATE(text[n])) --n;
  return std::wstring(text.substr(0, n));
}

std::string ControlsAsBlanks(std::string_view s)
{
  // Bytes from 0x80 are lead and trail bytes of code page 936, not controls.
  std::string shown(s);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return shown;
}
std::wstring ControlsAsBlanks(std::wstring_view s)
{
  std::wstring shown(s);
  for (wchar_t& c : shown)
    if (IsWideControl(c)) c = L' ';
  return shown;
}

std::string UpperCase(std::string_view s)
{
  std::string r(s);
  for (auto& c : r) c = AsciiUpper(c);
  return r;
}

std::wstring UpperCase(std::wstring_view s)
{
  std::wstring r(s);
  for (auto& c : r) c = AsciiUpper(c);
  return r;
}

std::string LowerCase(std::string_view s)
{
  std::string r(s);
  for (auto& c : r) c = AsciiLower(c);
  return r;
}

std::wstring LowerCase(std::wstring_view s)
{
  std::wstring r(s);
  for (auto& c : r) c = AsciiLower(c);
  return r;
}

int CompareText(std::string_view a, std::string_view b)
{
  return CompareTextImpl(a, b);
}
int CompareText(std::wstring_view a, std::wstring_view b)
{
  return CompareTextImpl(a, b);
}
bool SameText(std::string_view a, std::string_view b)
{
  return CompareTextImpl(a, b) == 0;
}
bool SameText(std::wstring_view a, std::wstring_view b)
{
  return CompareTextImpl(a, b) == 0;
}

std::string AnsiUpperCase(std::string_view s)
{
  std::string r(s);
  // Skipped for empty text; the buffer is changed in place, with the string's length as the count.
  if (!r.empty()) CharUpperBuffA(r.data(), static_cast<DWORD>(r.size()));
  return r;
}

std::string AnsiLowerCase(std::string_view s)
{
  std::string r(s);
  if (!r.empty()) CharLowerBuffA(r.data(), static_cast<DWORD>(r.size()));
  return r;
}

std::string Format(const char* format, ...)
{
  va_list args;
  va_start(args, format);
  va_list copy;
  // The argument list is copied because a va_list cannot be used again once consumed: the copy
  // measures, and the original writes.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  // The size passed includes one unit for the terminator, which falls on the string's own
  // terminator slot; a negative count from a bad format gives an empty string.
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, args);
  va_end(args);
  return out;
}

std::wstring Format(const wchar_t* format, ...)
{
  // A too-small buffer gives vswprintf a negative result and no needed length, so the buffer grows
  // fourfold per try (256, 1024, and so on), and va_start runs again each time. After a try with
  // 16,777,216 units fails, one more try at 67,108,864 is made, and then the result is empty.
  std::vector<wchar_t> buf(256);
  for (;;) {
    va_list args;
    va_start(args, format);
    int n = std::vswprintf(buf.data(), buf.size(), format, args);
    va_end(args);
    if (n >= 0 && static_cast<size_t>(n) < buf.size()) return std::wstring(buf.data(), static_cast<size_t>(n));
    if (buf.size() > (1u << 24)) return {};
    buf.resize(buf.size() * 4);
  }
}

std::string IntToStr(int64_t value)
{
  return std::to_string(value);
}
std::wstring IntToStrW(int64_t value)
{
  return std::to_wstring(value);
}

std::string IntToHex(uint64_t value, int digits)
{
  std::string r;
  do {
    // Takes the low four bits per step, and the do-while keeps one digit for 0. Example: 255 with
    // digits 4 gives "FF" and then "00FF"; digits never shortens a longer result.
    r.insert(r.begin(), "0123456789ABCDEF"[value & 15]);
    value >>= 4;
  } while (value);
  while (static_cast<int>(r.size()) < digits) r.insert(r.begin(), '0');
  return r;
}

bool TryStrToInt(std::string_view s, int& value)
{
  return TryParseInt(s, value);
}
bool TryStrToInt(std::wstring_view s, int& value)
{
  return TryParseInt(s, value);
}
bool TryStrToInt64(std::string_view s, int64_t& value)
{
  return TryParseInt64(s, value);
}
bool TryStrToInt64(std::wstring_view s, int64_t& value)
{
  return TryParseInt64(s, value);
}

int StrToInt(std::string_view s)
{
  int v;
  // The narrow text is widened only for the exception's message.
  if (!TryParseInt(s, v)) RaiseNotInteger(StringToWide(s));
  return v;
}

int StrToInt(std::wstring_view s)
{
  int v;
  if (!TryParseInt(s, v)) RaiseNotInteger(s);
  return v;
}

int64_t StrToInt64(std::string_view s)
{
  int64_t v;
  if (!TryParseInt64(s, v)) RaiseNotInteger(StringToWide(s));
  return v;
}

int64_t StrToInt64(std::wstring_view s)
{
  int64_t v;
  if (!TryParseInt64(s, v)) RaiseNotInteger(s);
  return v;
}

int StrToIntDef(std::string_view s, int fallback)
{
  int v;
  return TryParseInt(s, v) ? v : fallback;
}

int StrToIntDef(std::wstring_view s, int fallback)
{
  int v;
  return TryParseInt(s, v) ? v : fallback;
}

int64_t StrToInt64Def(std::string_view s, int64_t fallback)
{
  int64_t v;
  return TryParseInt64(s, v) ? v : fallback;
}

int64_t StrToInt64Def(std::wstring_view s, int64_t fallback)
{
  int64_t v;
  return TryParseInt64(s, v) ? v : fallback;
}

std::wstring SysErrorMessage(uint32_t errorCode)
{
  wchar_t* text = nullptr;
  // The system allocates the buffer, which LocalFree releases below. Inserts are ignored, so
  // placeholders in the text come back as they stand. Language 0 leaves the choice of language to
  // the system.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, errorCode, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring result;
  if (n && text) result.assign(text, n);
  if (text) LocalFree(text);
  // TrimRight removes the trailing line break along with any other trailing blanks.
  return TrimRight(result);
}
