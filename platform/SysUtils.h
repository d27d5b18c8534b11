// Exceptions and the small text and number helpers every unit uses.
// Wide text is UTF-16 (std::wstring); narrow text is the ANSI code page
// (936 on the machines the program is made for).
#pragma once

#include "platform/Win.h"

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

// ---------------------------------------------------------------------------
// Exceptions

class Exception : public std::exception {
public:
  explicit Exception(std::wstring message);
  // A narrow message in the ANSI code page.
  explicit Exception(const std::string& ansiMessage);
  explicit Exception(const char* ansiMessage) : Exception(std::string(ansiMessage)) {}
  explicit Exception(const wchar_t* message) : Exception(std::wstring(message)) {}

  const std::wstring& Message() const { return message_; }
  void SetMessage(std::wstring message);
  // The message in the ANSI code page.
  const char* what() const noexcept override { return ansi_.c_str(); }
  virtual const wchar_t* ClassName() const { return L"Exception"; }

private:
  std::wstring message_;
  std::string ansi_;
};

#define KESTR_EXCEPTION(Name, Base)                                 \
  class Name : public Base {                                        \
  public:                                                           \
    using Base::Base;                                               \
    const wchar_t* ClassName() const override { return L"" #Name; } \
  }

KESTR_EXCEPTION(EAbort, Exception);
KESTR_EXCEPTION(EConvertError, Exception);
KESTR_EXCEPTION(EListError, Exception);
KESTR_EXCEPTION(EStringListError, Exception);
KESTR_EXCEPTION(EStreamError, Exception);
KESTR_EXCEPTION(EFCreateError, EStreamError);
KESTR_EXCEPTION(EFOpenError, EStreamError);
KESTR_EXCEPTION(EReadError, EStreamError);
KESTR_EXCEPTION(EWriteError, EStreamError);
KESTR_EXCEPTION(EInvalidOperation, Exception);
KESTR_EXCEPTION(EInvalidPointer, Exception);
KESTR_EXCEPTION(EComponentError, Exception);
KESTR_EXCEPTION(EOutOfResources, Exception);
KESTR_EXCEPTION(EResNotFound, Exception);
KESTR_EXCEPTION(EThread, Exception);
KESTR_EXCEPTION(ERegistryException, Exception);

// A failed system call, with the system's error code.
class EOSError : public Exception {
public:
  EOSError(std::wstring message, uint32_t errorCode) : Exception(std::move(message)), errorCode_(errorCode) {}
  uint32_t ErrorCode() const { return errorCode_; }
  const wchar_t* ClassName() const override { return L"EOSError"; }

private:
  uint32_t errorCode_;
};

// Raises EOSError for GetLastError() ("System Error.  Code: %d.\n%s").
[[noreturn]] void RaiseLastOSError();
[[noreturn]] void RaiseLastOSError(uint32_t errorCode);

// ---------------------------------------------------------------------------
// Code-page conversions (the ANSI code page unless one is named).

std::wstring StringToWide(std::string_view text, unsigned codePage = 0);
std::string WideToString(std::wstring_view text, unsigned codePage = 0);
// UTF-16 to UTF-8 and back; bytes that are not UTF-8 become U+FFFD.
std::string UTF8Encode(std::wstring_view text);
std::wstring UTF8Decode(std::string_view text);

// ---------------------------------------------------------------------------
// Text

// Blanks and control characters (up to U+0020) removed at both ends / one end.
std::string Trim(std::string_view s);
std::wstring Trim(std::wstring_view s);
std::string TrimLeft(std::string_view s);
std::wstring TrimLeft(std::wstring_view s);
std::string TrimRight(std::string_view s);
std::wstring TrimRight(std::wstring_view s);
// The same, as a view into s (no copy).
std::wstring_view TrimmedView(std::wstring_view s);
std::wstring_view TrimmedLeftView(std::wstring_view s);

// Text from outside (a server's words, a title, a name) as it may be shown:
// every control character (C0, DEL, C1, and the line and paragraph
// separators) becomes a blank, so that it cannot start a line of its own or
// move the caret in a box or a log line. Narrow text is code page 936, whose
// trail bytes are never control bytes.
std::string ControlsAsBlanks(std::string_view s);
std::wstring ControlsAsBlanks(std::wstring_view s);

// Cuts text to at most maxUnits UTF-16 units without splitting a surrogate
// pair (a character outside the BMP is dropped whole).
std::wstring CutToField(std::wstring_view text, size_t maxUnits);

// ASCII letters only, the rest unchanged.
std::string UpperCase(std::string_view s);
std::wstring UpperCase(std::wstring_view s);
std::string LowerCase(std::string_view s);
std::wstring LowerCase(std::wstring_view s);
// Case-insensitive for ASCII letters: <0, 0, >0.
int CompareText(std::string_view a, std::string_view b);
int CompareText(std::wstring_view a, std::wstring_view b);
bool SameText(std::string_view a, std::string_view b);
bool SameText(std::wstring_view a, std::wstring_view b);
// By the user's locale (CharUpperBuff / CharLowerBuff).
std::string AnsiUpperCase(std::string_view s);
std::string AnsiLowerCase(std::string_view s);

// printf-style formatting. In both forms %s takes a narrow string and %ls a
// wide one, as in C.
std::string Format(const char* format, ...);
std::wstring Format(const wchar_t* format, ...);

// ---------------------------------------------------------------------------
// Numbers

std::string IntToStr(int64_t value);
std::wstring IntToStrW(int64_t value);
std::string IntToHex(uint64_t value, int digits);
// Decimal, or hexadecimal after "$" or "0x"; blanks around are not allowed.
// EConvertError "'%s' is not a valid integer value" on anything else.
int StrToInt(std::string_view s);
int StrToInt(std::wstring_view s);
int64_t StrToInt64(std::string_view s);
int64_t StrToInt64(std::wstring_view s);
bool TryStrToInt(std::string_view s, int& value);
bool TryStrToInt(std::wstring_view s, int& value);
bool TryStrToInt64(std::string_view s, int64_t& value);
bool TryStrToInt64(std::wstring_view s, int64_t& value);
int StrToIntDef(std::string_view s, int fallback);
int StrToIntDef(std::wstring_view s, int fallback);
int64_t StrToInt64Def(std::string_view s, int64_t fallback);
int64_t StrToInt64Def(std::wstring_view s, int64_t fallback);

// ---------------------------------------------------------------------------
// System

// The system's text for an error code, without trailing line breaks.
std::wstring SysErrorMessage(uint32_t errorCode);
