/*
 * Turns a byte count into two-decimal GB, MB or KB text in the largest unit it reaches, with the
 * locale's decimal separator; smaller counts print as bytes.
 */
#include "engine/ByteSize.h"

#include "platform/SysUtils.h"

namespace {

// The decimal separator of the user's locale.
char DecimalSeparator()
{
  char buf[4] = {};
  // The returned length includes the terminating null, so a value above 1 means at least one
  // character came back.
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buf, sizeof buf) > 1 && buf[0]) return buf[0];
  return '.';
}

std::string TwoDecimals(double value, const char* unit, char separator)
{
  std::string text = Format("%.2f ", value) + unit;
  if (separator != '.') {
    size_t dot = text.find('.');
    if (dot != std::string::npos) text[dot] = separator;
  }
  return text;
}

}  // namespace

std::string FormatByteSize(int64_t bytes)
{
  return FormatByteSize(bytes, DecimalSeparator());
}

std::string FormatByteSize(int64_t bytes, char separator)
{
  // 1536 bytes reaches only KB, so 1.5 prints as "1.50 KB"; a negative count passes no test and
  // prints as bytes.
  if (bytes / 1073741824 >= 1) return TwoDecimals(static_cast<double>(bytes) / 1073741824.0, "GB", separator);
  if (bytes / 1048576 >= 1) return TwoDecimals(static_cast<double>(bytes) / 1048576.0, "MB", separator);
  if (bytes / 1024 >= 1) return TwoDecimals(static_cast<double>(bytes) / 1024.0, "KB", separator);
  return IntToStr(bytes) + "B";
}
