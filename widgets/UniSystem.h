// The lowest layer of the Unicode support: the process-wide platform flags,
// zero-terminated UTF-16 buffers, conversions between UTF-16 and code pages,
// UTF-8 and UTF-7, and wide resource strings.
#pragma once

#include "platform/Win.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/SysUtils.h"

// ---------------------------------------------------------------------------
// Process-wide flags. They are set by this unit's start-up initialiser before
// any window exists and only read afterwards; tests may switch
// UnicodePlatform to drive the ANSI paths.

// True on the NT family: every wrapper then calls the W function.
extern std::atomic<bool> UnicodePlatform;
// Windows XP (5.1) or later.
extern std::atomic<bool> WindowsXPOrLater;
// The code page of the ANSI adapter of string lists and IsWideCharMappable:
// CP_THREAD_ACP on NT 5 or later, else the thread locale's ANSI code page.
extern std::atomic<unsigned> DefaultCodePage;

// The start-up steps, in their order; run by the initialiser, callable again.
void InitUnicodePlatform();
void InitDefaultCodePage();

// ---------------------------------------------------------------------------
// Exceptions: bad input (invalid UTF-7, an empty directory name) and
// conditions that input cannot cause (buffer overflow, broken lists).

KESTR_EXCEPTION(EUniGeneralError, Exception);
KESTR_EXCEPTION(EUniInternalError, Exception);

// ---------------------------------------------------------------------------
// Resource strings: a string-table entry of a module, or (an identifier of
// 65536 or more) the address of a narrow literal.

struct TResStringRec {
  HMODULE* Module;
  uintptr_t Identifier;
};

// The string of a record: empty for nil; a literal starting with EF BB BF is
// UTF-8, any other literal is ANSI; a table entry is read wide (at most 4096
// units).
std::wstring WideLoadResString(const TResStringRec* rec);

// The messages of this layer.
extern const TResStringRec SUniBufferOverflow;     // "Buffer overflow"
extern const TResStringRec SUniInvalidUTF7;        // "Invalid UTF7"
extern const TResStringRec SUniUnableToCreateDir;  // "Unable to create directory"

// ---------------------------------------------------------------------------
// Zero-terminated UTF-16 buffers. WideBufAlloc stores the block's byte size
// (2 * units + 4) in a 32-bit word right before the first character.

wchar_t* WideBufAlloc(size_t units);
// Frees a buffer from WideBufAlloc or WideBufNew; nil is allowed.
void WideBufFree(wchar_t* buffer);
// The byte size word of a WideBufAlloc buffer.
uint32_t WideBufBlockSize(const wchar_t* buffer);
// Copies units characters; the two areas may overlap.
wchar_t* WideBufMove(wchar_t* dest, const wchar_t* source, size_t units);
// A WideBufAlloc copy including the terminator; nil for nil.
wchar_t* WideBufNew(const wchar_t* source);
size_t WideBufLength(const wchar_t* buffer);
wchar_t* WideBufEnd(wchar_t* buffer);
// Copies up to maxUnits units or up to a U+0000 and always terminates (dest
// holds maxUnits + 1 units).
wchar_t* WideBufCopyN(wchar_t* dest, const wchar_t* source, size_t maxUnits);
wchar_t* WideBufCopyString(wchar_t* dest, std::wstring_view s);
// The first occurrence of c, nil when the terminator comes first.
const wchar_t* WideBufScan(const wchar_t* buffer, wchar_t c);
// The last unit of s, nil for an empty string.
const wchar_t* WideLastCharPtr(const std::wstring& s);
// The first count units of buffer, or all of it up to U+0000 for count -1.
std::wstring WideCopyN(const wchar_t* buffer, int count);

// Swaps the two bytes of every unit up to the first U+0000.
void StrSwapByteOrder(wchar_t* buffer);

// ---------------------------------------------------------------------------
// Conversions.

// UTF-7 with every optional direct character written directly. Decoding
// raises EUniGeneralError "Invalid UTF7" on malformed input.
std::string UTF7Encode(std::wstring_view s);
std::wstring UTF7Decode(std::string_view s);

// Code page 65000 is UTF-7, 65001 UTF-8, 0 the ANSI code page.
std::wstring StringToWideStringEx(std::string_view s, unsigned codePage);
std::string WideStringToStringEx(std::wstring_view s, unsigned codePage);

// The default ANSI code page of a locale; GetACP() when it has none.
unsigned CodePageFromLocale(LCID locale);
// The ANSI code page of the current keyboard layout's language.
unsigned KeyboardCodePage();
// A character code below 256 from the keyboard, in the keyboard's code
// page, as UTF-16; larger codes are already UTF-16.
wchar_t KeyboardCharToWide(wchar_t c);

// Whether c converts to DefaultCodePage without the default character.
bool IsWideCharMappable(wchar_t c);
