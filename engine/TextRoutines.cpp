/*
 * Finds the text between two markers in narrow text and reads progress numbers out of console
 * lines printed by a converter and by an RTMP tool. Every marker search goes through
 * FindOnCharBoundary, which walks the text character by character in the system code page, so a
 * marker never matches the trail byte of a double-byte character. The parsers lower-case the line
 * and check that their marker appears after its first character. They then cut the value out with
 * ExtractFirstBetween and convert it with TryStrToInt or strtod, returning -1 or 0 for lines they
 * cannot use. No state is kept between calls.
 */
#include "engine/TextRoutines.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/SysUtils.h"

namespace {

// 0-based index of the first `pattern` at or after `from` that starts on a
// character boundary of the system code page; npos when none.
size_t FindOnCharBoundary(std::string_view text, std::string_view pattern, size_t from)
{
  // An empty pattern finds nothing, instead of matching at every index.
  if (pattern.empty()) return std::string_view::npos;
  // The walk starts at 0 rather than at `from`, because only a walk from the start knows where
  // characters begin; with a lead byte at index 1, indices 1 and 3 are tested and never 2.
  size_t i = 0;
  while (i < text.size()) {
    // compare clips its count at the end of the text, so a tail shorter than the pattern never
    // equals it.
    if (i >= from && text.compare(i, pattern.size(), pattern) == 0) return i;
    // A lead byte in the last position steps by one, so the loop still ends.
    bool lead = IsDBCSLeadByte(static_cast<BYTE>(text[i])) && i + 1 < text.size();
    i += lead ? 2 : 1;
  }
  return std::string_view::npos;
}

// "time=" style tests: the marker occurs, and not as the very first thing.
bool OccursAfterStart(std::string_view text, std::string_view marker)
{
  size_t p = FindOnCharBoundary(text, marker, 0);
  // A marker at index 0 counts as absent, the same as no marker.
  return p != std::string_view::npos && p >= 1;
}

// Always returns at least one part: "a::b" gives {"a", "", "b"}, and "" gives {""}.
std::vector<std::string> Split(const std::string& text, char delimiter)
{
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t p = text.find(delimiter, start);
    parts.push_back(text.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) return parts;
    start = p + 1;
  }
}

std::string RemoveAll(std::string text, std::string_view what)
{
  // Searching again from the start after each erase also removes copies that an erase joins
  // together: removing "=" from "a==b" gives "ab".
  for (size_t p; (p = text.find(what)) != std::string::npos;) text.erase(p, what.size());
  return text;
}

bool ReadFloat(const std::string& text, double& value)
{
  // An empty string is rejected before strtod, which would read it as 0.
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  // The whole string must be consumed and in range: "12kb" fails at the end check, and a value
  // beyond the range of double fails on ERANGE.
  return errno == 0 && end == text.c_str() + text.size();
}

// No file of this many kilobytes (a petabyte) comes out of a tool: larger
// numbers, "inf" and "nan" are noise, not progress.
constexpr double MaxToolKilobytes = 1e12;

bool ReadKilobytes(const std::string& text, double& value)
{
  // NaN and infinity are rejected by isfinite, negative values and values above MaxToolKilobytes
  // by the bounds.
  return ReadFloat(text, value) && std::isfinite(value) && value >= 0 && value <= MaxToolKilobytes;
}

bool IsRtmpProgressLine(const std::string& lower)
{
  // Lines containing "info" or "language" never count, even when they also carry "sec" and "kb"
  // after their first character.
  return lower.find("info") == std::string::npos && lower.find("language") == std::string::npos &&
         OccursAfterStart(lower, "sec") && OccursAfterStart(lower, "kb");
}

}  // namespace

void ExtractBetween(std::string_view text, std::string_view start, std::string_view end, std::string& result,
                    int& position)
{
  // Converts the 1-based position to an index: 0 and 1 both start at index 0, and 5 starts at
  // index 4.
  size_t from = position > 1 ? static_cast<size_t>(position - 1) : 0;
  size_t s = FindOnCharBoundary(text, start, from);
  // The end marker is searched for only after the whole start marker, so the two never overlap.
  size_t e = s == std::string_view::npos ? s : FindOnCharBoundary(text, end, s + start.size());
  if (e == std::string_view::npos) {
    result.clear();
    position = 0;
    return;
  }
  // For "a[b]c" with markers "[" and "]": s is 1 and e is 3, so the result is "b" and the position
  // becomes 5, the 1-based place of "c", where the next call resumes.
  result = Trim(text.substr(s + start.size(), e - s - start.size()));
  position = static_cast<int>(e + end.size()) + 1;
}

std::string ExtractFirstBetween(std::string_view text, std::string_view start, std::string_view end)
{
  std::string result;
  // A position of 1 searches from the start of the text.
  int position = 1;
  ExtractBetween(text, start, end, result, position);
  return result;
}

std::string ExtractKValue(std::string_view address)
{
  return ExtractFirstBetween(address, "K=", ".");
}

bool OutputHasError(std::string_view text)
{
  // Compares the lower-cased text, so "ERROR" and "Error" both count.
  return LowerCase(text).find("error") != std::string::npos;
}

int ParseFfmpegTime(std::string_view text)
{
  if (!OccursAfterStart(text, "time=")) return -1;
  // The value runs to the next blank, and any "=" left inside it is removed.
  std::string value = RemoveAll(ExtractFirstBetween(LowerCase(text), "time=", " "), "=");
  // Newer converters print hours:minutes:seconds.hundredths.
  std::vector<std::string> clock = Split(value, ':');
  // More than hours, minutes and seconds is unreadable and gives 0.
  if (clock.size() > 3) return 0;
  std::vector<std::string> parts = Split(clock.back(), '.');
  // The last field must be seconds and hundredths separated by exactly one dot.
  if (parts.size() != 2) return 0;
  int seconds = 0, hundredths = 0;
  if (!TryStrToInt(parts[0], seconds) || !TryStrToInt(parts[1], hundredths)) return -1;
  int64_t total = static_cast<int64_t>(seconds) * 100 + hundredths;
  int64_t scale = 6000;
  // Walks the fields before the seconds from right to left. For "00:01:02.50", total starts at
  // 250; minutes add 1 × 6000 and hours 0 × 360000, giving 6250 hundredths.
  for (size_t i = clock.size() - 1; i-- > 0; scale *= 60) {
    int unit = 0;
    if (!TryStrToInt(clock[i], unit)) return -1;
    total += unit * scale;
  }
  // A sum outside 0 .. INT32_MAX gives -1.
  return total > INT32_MAX || total < 0 ? -1 : static_cast<int>(total);
}

int ParseFfmpegDuration(std::string_view text)
{
  std::string lower = LowerCase(text);
  if (!OccursAfterStart(lower, "duration:")) return -1;
  // For "Duration: 00:01:02.50, start", the cut gives "00:01:02.50" (already trimmed), and the dot
  // becomes a colon, so the next split sees four fields.
  std::string value = RemoveAll(ExtractFirstBetween(lower, "duration:", ","), ": ");
  for (auto& c : value)
    if (c == '.') c = ':';
  std::vector<std::string> parts = Split(value, ':');
  // Exactly four fields are needed; "00:01:02:50" gives 0 + 6000 + 200 + 50 = 6250.
  if (parts.size() != 4) return 0;
  int h, m, s, hs;
  if (!TryStrToInt(parts[0], h) || !TryStrToInt(parts[1], m) || !TryStrToInt(parts[2], s) || !TryStrToInt(parts[3], hs))
    return 0;
  int64_t total = int64_t(h) * 360000 + int64_t(m) * 6000 + int64_t(s) * 100 + hs;
  // Overflow gives 0 here, not -1.
  return total > INT32_MAX || total < 0 ? 0 : static_cast<int>(total);
}

double ParseRtmpKilobytes(std::string_view text)
{
  std::string lower = LowerCase(text);
  if (!IsRtmpProgressLine(lower)) return -1.0;
  double value;
  // The number runs from the carriage return to "kb", trimmed; it must be the whole field and pass
  // ReadKilobytes.
  return ReadKilobytes(ExtractFirstBetween(lower, "\r", "kb"), value) ? value : -1.0;
}

double ParseRtmpTotal(std::string_view text, double kilobytes)
{
  std::string lower = LowerCase(text);
  if (!IsRtmpProgressLine(lower)) return -1.0;
  double percent;
  // The text in the first parentheses, with any further "(" removed, must be a plain number.
  if (!ReadFloat(RemoveAll(ExtractFirstBetween(lower, "(", ")"), "("), percent)) return -1.0;
  double fraction = percent * 0.01;
  // Above 100 % the total would be smaller than what has arrived.
  if (fraction == 0 || !(fraction > 0.01) || !(percent <= 100)) return -1.0;
  // Also rejects NaN.
  if (!(kilobytes >= 0)) return -1.0;
  // 500 kilobytes at 25 percent gives a fraction of 0.25 and a total of 2000.
  const double total = kilobytes / fraction;
  return total <= MaxToolKilobytes ? total : -1.0;
}
