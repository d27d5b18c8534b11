/*
 * Sets the process-wide platform flags at start-up, then supplies the lowest Unicode helpers:
 * resource-string loading, length-prefixed zero-terminated UTF-16 buffers, a UTF-7 codec,
 * code-page dispatch, and keyboard and mapping queries. A static object with init_priority 200
 * runs InitUnicodePlatform and then InitDefaultCodePage, and both read the version through
 * PlatformVersion. Error paths load their message through WideLoadResString from records whose
 * identifier is the address of a literal. UTF7Encode and UTF7Decode carry bits in a 32-bit
 * accumulator, six per Base64 character and sixteen per UTF-16 unit.
 */
#include "widgets/UniSystem.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include "widgets/UniWindows.h"

// Start-up values hold until the initialiser below has run: they are what
// every supported platform gives.
std::atomic<bool> UnicodePlatform{true};
std::atomic<bool> WindowsXPOrLater{true};
std::atomic<unsigned> DefaultCodePage{CP_THREAD_ACP};

namespace {

// RtlGetVersion is looked up by name in ntdll and used when it is found and returns 0; otherwise
// GetVersionExW fills the same structure.
OSVERSIONINFOW PlatformVersion()
{
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  // RtlGetVersion tells the truth where GetVersionEx may be shimmed.
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  auto rtlGetVersion = reinterpret_cast<RtlGetVersionFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  if (!rtlGetVersion || rtlGetVersion(&info) != 0) GetVersionExW(&info);
  return info;
}

// The flags are set before any other unit's initialisers may need them.
struct UnicodeStartup {
  UnicodeStartup()
  {
    InitUnicodePlatform();
    InitDefaultCodePage();
  }
};
// init_priority(200) makes this object run ahead of dynamic initialisers with a larger priority
// number or none, so their start-up code reads the set flags rather than the defaults.
UnicodeStartup unicodeStartup __attribute__((init_priority(200)));

}  // namespace

void InitUnicodePlatform()
{
  OSVERSIONINFOW v = PlatformVersion();
  UnicodePlatform = v.dwPlatformId == VER_PLATFORM_WIN32_NT;
  // Major 5 with minor 0 gives false, 5.1 and 5.2 give true, and any major of 6 or above gives
  // true whatever the minor.
  WindowsXPOrLater = (v.dwMajorVersion == 5 && v.dwMinorVersion >= 1) || v.dwMajorVersion >= 6;
}

void InitDefaultCodePage()
{
  OSVERSIONINFOW v = PlatformVersion();
  if (v.dwPlatformId == VER_PLATFORM_WIN32_NT && v.dwMajorVersion >= 5)
    DefaultCodePage = CP_THREAD_ACP;
  else
    DefaultCodePage = CodePageFromLocale(GetThreadLocale());
}

// ---------------------------------------------------------------------------
// Resource strings

namespace {

HMODULE NoModule = nullptr;

TResStringRec LiteralRec(const char* text)
{
  return TResStringRec{&NoModule, reinterpret_cast<uintptr_t>(text)};
}

}  // namespace

const TResStringRec SUniBufferOverflow = LiteralRec("Buffer overflow");
const TResStringRec SUniInvalidUTF7 = LiteralRec("Invalid UTF7");
const TResStringRec SUniUnableToCreateDir = LiteralRec("Unable to create directory");

std::wstring WideLoadResString(const TResStringRec* rec)
{
  if (!rec) return {};
  // String-table identifiers fit in 16 bits, so a value of 65536 or more is taken as the address
  // of a narrow literal.
  if (rec->Identifier >= 65536) {
    const char* text = reinterpret_cast<const char*>(rec->Identifier);
    size_t n = std::strlen(text);
    // The length test needs at least one byte after the three-byte UTF-8 signature, so a literal
    // that is only the signature goes through the ANSI conversion.
    if (n > 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) return UTF8Decode(std::string_view(text + 3, n - 3));
    return StringToWide(std::string_view(text, n));
  }
  HMODULE module = rec->Module ? *rec->Module : nullptr;
  std::vector<wchar_t> buffer(4097);
  int n = WideLoadString(module, static_cast<UINT>(rec->Identifier), buffer.data(), 4097);
  return n > 0 ? std::wstring(buffer.data(), static_cast<size_t>(n)) : std::wstring();
}

// ---------------------------------------------------------------------------
// Zero-terminated UTF-16 buffers

wchar_t* WideBufAlloc(size_t units)
{
  // The byte count 2 * units + 4 must fit the 32-bit size word, and this bound keeps it at or
  // below UINT32_MAX. For 10 units the block is 24 bytes, the word holds 24 and the caller gets
  // the address four bytes in.
  if (units > (UINT32_MAX - 4) / 2) throw EUniInternalError(WideLoadResString(&SUniBufferOverflow));
  size_t bytes = units * 2 + 4;
  auto* block = static_cast<uint32_t*>(std::malloc(bytes));
  if (!block) throw EOutOfResources(L"Out of memory");
  *block = static_cast<uint32_t>(bytes);
  return reinterpret_cast<wchar_t*>(block + 1);
}

void WideBufFree(wchar_t* buffer)
{
  if (buffer) std::free(reinterpret_cast<uint32_t*>(buffer) - 1);
}

uint32_t WideBufBlockSize(const wchar_t* buffer)
{
  return reinterpret_cast<const uint32_t*>(buffer)[-1];
}

wchar_t* WideBufMove(wchar_t* dest, const wchar_t* source, size_t units)
{
  if (units) std::memmove(dest, source, units * sizeof(wchar_t));
  return dest;
}

wchar_t* WideBufNew(const wchar_t* source)
{
  if (!source) return nullptr;
  size_t n = WideBufLength(source) + 1;
  return WideBufMove(WideBufAlloc(n), source, n);
}

size_t WideBufLength(const wchar_t* buffer)
{
  if (!buffer) return 0;
  const wchar_t* p = buffer;
  while (*p) ++p;
  return static_cast<size_t>(p - buffer);
}

wchar_t* WideBufEnd(wchar_t* buffer)
{
  return buffer + WideBufLength(buffer);
}

wchar_t* WideBufCopyN(wchar_t* dest, const wchar_t* source, size_t maxUnits)
{
  size_t i = 0;
  for (; i < maxUnits && source[i]; ++i) dest[i] = source[i];
  dest[i] = L'\0';
  return dest;
}

wchar_t* WideBufCopyString(wchar_t* dest, std::wstring_view s)
{
  size_t i = 0;
  // An embedded U+0000 in s ends the copy there; dest must hold s.size() + 1 units.
  for (; i < s.size() && s[i]; ++i) dest[i] = s[i];
  dest[i] = L'\0';
  return dest;
}

const wchar_t* WideBufScan(const wchar_t* buffer, wchar_t c)
{
  for (const wchar_t* p = buffer; *p; ++p)
    if (*p == c) return p;
  return nullptr;
}

const wchar_t* WideLastCharPtr(const std::wstring& s)
{
  return s.empty() ? nullptr : s.data() + s.size() - 1;
}

std::wstring WideCopyN(const wchar_t* buffer, int count)
{
  if (!buffer) return {};
  if (count < 0) return std::wstring(buffer);
  // A shorter text ends at its terminator, never past it.
  return std::wstring(buffer, wcsnlen(buffer, static_cast<size_t>(count)));
}

void StrSwapByteOrder(wchar_t* buffer)
{
  // Example: 0x0041 becomes 0x4100. Each unit is tested before it is swapped, so a zero unit ends
  // the pass.
  for (wchar_t* p = buffer; *p; ++p) *p = static_cast<wchar_t>(((*p & 0xFF) << 8) | ((*p >> 8) & 0xFF));
}

// ---------------------------------------------------------------------------
// UTF-8 and UTF-7

namespace {

const char Base64Chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool IsBase64Char(unsigned c)
{
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

int Base64Value(unsigned c)
{
  if (c >= 'A' && c <= 'Z') return static_cast<int>(c - 'A');
  if (c >= 'a' && c <= 'z') return static_cast<int>(c - 'a' + 26);
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0' + 52);
  return c == '+' ? 62 : 63;
}

// Written as themselves: the direct set and the optional direct set.
bool IsDirectChar(unsigned c)
{
  if (c >= 128) return false;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  static constexpr std::string_view direct = "'(),-./:? \t\r\n!\"#$%&*;<=>@[]^_`{|}";
  return direct.find(static_cast<char>(c)) != std::string_view::npos;
}

[[noreturn]] void RaiseInvalidUTF7()
{
  throw EUniGeneralError(WideLoadResString(&SUniInvalidUTF7));
}

}  // namespace

std::string UTF7Encode(std::wstring_view s)
{
  // The budget is seven output bytes per input unit; the checks after each character and at the
  // end raise the overflow error when the output grows past it.
  const size_t space = s.size() * 7;
  std::string out;
  out.reserve(space);
  bool inRun = false;
  uint32_t bits = 0;
  int bitCount = 0;
  // endRun writes the pending bits left-aligned as one last Base64 character and closes the run
  // before a direct character.
  auto endRun = [&](unsigned next) {
    if (bitCount > 0) out += Base64Chars[(bits << (6 - bitCount)) & 63];
    bits = 0;
    bitCount = 0;
    inRun = false;
    // A hyphen only where the next character would otherwise join the run.
    if (IsBase64Char(next) || next == '-') out += '-';
  };
  for (wchar_t ch : s) {
    unsigned c = ch;
    // A '+' is written as "+-" so that a decoder does not read it as the start of a run.
    if (c == '+' || IsDirectChar(c)) {
      if (inRun) endRun(c);
      if (c == '+')
        out += "+-";
      else
        out += static_cast<char>(c);
    } else {
      if (!inRun) {
        out += '+';
        inRun = true;
      }
      // At most five bits are left over from earlier units, so shifting in 16 fits the 32-bit
      // accumulator. Example: U+00A3 opening a run writes '+', then 'A' and 'K' for its upper
      // twelve bits, leaving 3 in four bits; before a following 'a', endRun writes 'M' (3 shifted
      // left by two) and '-', giving "+AKM-a".
      bits = (bits << 16) | c;
      bitCount += 16;
      while (bitCount >= 6) {
        bitCount -= 6;
        out += Base64Chars[(bits >> bitCount) & 63];
      }
      bits &= (1u << bitCount) - 1;
    }
    if (out.size() > space) throw EUniInternalError(WideLoadResString(&SUniBufferOverflow));
  }
  // A run at the end of the text is not closed.
  if (inRun && bitCount > 0) out += Base64Chars[(bits << (6 - bitCount)) & 63];
  if (out.size() > space) throw EUniInternalError(WideLoadResString(&SUniBufferOverflow));
  return out;
}

std::wstring UTF7Decode(std::string_view s)
{
  std::wstring out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned c = static_cast<unsigned char>(s[i]);
    // A byte above 127 raises the error.
    if (c > 127) RaiseInvalidUTF7();
    ++i;
    if (c != '+') {
      out += static_cast<wchar_t>(c);
      continue;
    }
    if (i < s.size() && s[i] == '-') {
      out += L'+';
      ++i;
      continue;
    }
    uint32_t bits = 0;
    int bitCount = 0;
    bool yielded = false;
    // Each Base64 character adds six bits, and every sixteen bits become one UTF-16 unit. Decoding
    // "+AKM-": A, K and M give 0, 10 and 12, 18 bits in all, so the unit 652 >> 2 = 0xA3 is
    // written and the two spare bits are zero.
    while (i < s.size() && IsBase64Char(static_cast<unsigned char>(s[i]))) {
      bits = (bits << 6) | static_cast<uint32_t>(Base64Value(static_cast<unsigned char>(s[i++])));
      bitCount += 6;
      if (bitCount >= 16) {
        bitCount -= 16;
        out += static_cast<wchar_t>((bits >> bitCount) & 0xFFFF);
        bits &= (1u << bitCount) - 1;
        yielded = true;
      }
    }
    // A run that yields no unit, such as '+' followed by a non-Base64 character or by the end of
    // input, raises the error, as does one that leaves non-zero spare bits.
    if (!yielded || bits != 0) RaiseInvalidUTF7();
    // A '-' that closes the run is dropped; any other following character is read as direct text
    // in the next pass.
    if (i < s.size() && s[i] == '-') ++i;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Code pages

std::wstring StringToWideStringEx(std::string_view s, unsigned codePage)
{
  switch (codePage) {
    case CP_UTF7:
      return UTF7Decode(s);
    case CP_UTF8:
      return UTF8Decode(s);
    default:
      return StringToWide(s, codePage ? codePage : CP_ACP);
  }
}

std::string WideStringToStringEx(std::wstring_view s, unsigned codePage)
{
  switch (codePage) {
    case CP_UTF7:
      return UTF7Encode(s);
    case CP_UTF8:
      return UTF8Encode(s);
    default:
      return WideToString(s, codePage ? codePage : CP_ACP);
  }
}

unsigned CodePageFromLocale(LCID locale)
{
  char buffer[6] = {};
  GetLocaleInfoA(locale, LOCALE_IDEFAULTANSICODEPAGE, buffer, sizeof buffer);
  int cp;
  // A value that does not parse as a non-negative integer falls back to GetACP().
  if (TryStrToInt(std::string_view(buffer), cp) && cp >= 0) return static_cast<unsigned>(cp);
  return GetACP();
}

unsigned KeyboardCodePage()
{
  auto layout = reinterpret_cast<uintptr_t>(GetKeyboardLayout(0));
  // The low word of a keyboard layout handle is its language identifier, which is used here as the
  // locale.
  return CodePageFromLocale(static_cast<LCID>(layout & 0xFFFF));
}

wchar_t KeyboardCharToWide(wchar_t c)
{
  if (c >= 256) return c;
  char byte = static_cast<char>(c);
  wchar_t result = c;
  MultiByteToWideChar(KeyboardCodePage(), MB_USEGLYPHCHARS, &byte, 1, &result, 1);
  return result;
}

bool IsWideCharMappable(wchar_t c)
{
  char buffer[8];
  BOOL usedDefault = FALSE;
  WideCharToMultiByte(DefaultCodePage, 0, &c, 1, buffer, sizeof buffer, nullptr, &usedDefault);
  return !usedDefault;
}
