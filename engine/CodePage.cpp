/*
 * Converts between narrow text in a given code page and UTF-16: one call sizes the output, and a
 * second call fills a buffer of exactly that size.
 */
#include "engine/CodePage.h"

#include "platform/Win.h"

std::wstring AnsiToWideCP(std::string_view text, unsigned codePage)
{
  // Empty input returns early because the Windows conversion calls fail on a zero length.
  if (text.empty()) return {};
  int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<size_t>(n), L'\0');
  if (MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n) != n) return {};
  return out;
}

std::string WideToAnsiCP(std::wstring_view text, unsigned codePage)
{
  if (text.empty()) return {};
  int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  if (WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr) !=
      n)
    return {};
  return out;
}
