/*
 * Parses INI text into a list of significant lines plus an index of section headers, then answers
 * lookups by scanning those lines. Parse reads the rest of a stream and passes it to ParseText,
 * which rebuilds both vectors. Each section records the position of its header in lines_, so
 * ReadString starts just past that header and stops at the next one. ReadInteger builds on
 * ReadString, and ReadSections lists the names in the recorded order.
 */
#include "skin/SkinIni.h"

#include "platform/SysUtils.h"
#include "skin/SkinRead.h"

namespace {

bool IsHeader(std::string_view line)
{
  // The size check keeps front() and back() off an empty view. "[]" still counts as a header, with
  // an empty name.
  return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

// Key (trimmed, lower-cased) and value (trimmed) of a line; no "=" gives the
// empty key.
void SplitLine(std::string_view line, std::string& key, std::string& value)
{
  // Only the first "=" splits the line, so "a=b=c" gives key "a" and value "b=c".
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) {
    key.clear();
    value.clear();
    return;
  }
  key = SkinLowerCase(Trim(line.substr(0, eq)));
  value = Trim(line.substr(eq + 1));
}

}  // namespace

void TQuickIni::Parse(TStream& stream)
{
  // Reading starts at the current position rather than at the start, so a caller that has already
  // consumed part of the stream parses only the remainder.
  int64_t position = stream.Position();
  int64_t size = stream.Size();
  std::string text;
  if (size > position) {
    text.resize(static_cast<size_t>(size - position));
    // The second resize trims the buffer to what Read returned, so a short read leaves none of the
    // zero padding from the first resize.
    text.resize(static_cast<size_t>(stream.Read(text.data(), static_cast<int64_t>(text.size()))));
  }
  ParseText(text);
}

void TQuickIni::ParseText(std::string_view text)
{
  // Both vectors are rebuilt from scratch, so a second Parse keeps nothing from the first.
  lines_.clear();
  sections_.clear();
  // With no NUL, find returns npos and substr(0, npos) keeps the whole text.
  text = text.substr(0, text.find('\0'));
  size_t pos = 0;
  while (pos < text.size()) {
    size_t start = pos;
    while (pos < text.size() && text[pos] != '\r' && text[pos] != '\n') ++pos;
    std::string line = Trim(text.substr(start, pos - start));
    // A CR and then an LF are each consumed at most once. "\r\n" is one break, while "\n\r" yields
    // an empty line between the two, which is then dropped.
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
    // Comments are recognised only at the start of the trimmed line; a ";" later in a line stays
    // part of its value.
    if (line.empty() || line[0] == ';') continue;
    // Taken before the push, lines_.size() is the index the header is about to get. "[ Colours ]"
    // gives the name "Colours".
    if (IsHeader(line)) sections_.push_back({Trim(std::string_view(line).substr(1, line.size() - 2)), lines_.size()});
    lines_.push_back(std::move(line));
  }
}

void TQuickIni::ReadSections(TStrings& strings) const
{
  strings.BeginUpdate();
  try {
    strings.Clear();
    for (const auto& s : sections_) strings.Add(s.name);
  } catch (...) {
    strings.EndUpdate();
    throw;
  }
  strings.EndUpdate();
}

int TQuickIni::FindSection(std::string_view section) const
{
  std::string wanted = Trim(section);
  // The first match wins, so a section name that appears twice is only ever found at its first
  // copy.
  for (size_t i = 0; i < sections_.size(); ++i)
    if (SameText(sections_[i].name, wanted)) return static_cast<int>(i);
  return -1;
}

std::string TQuickIni::ReadString(std::string_view section, std::string_view key, std::string_view def) const
{
  int s = FindSection(section);
  if (s < 0) return std::string(def);
  std::string wanted = SkinLowerCase(key);
  std::string lineKey, value;
  // The scan stops at the next header, so a key is never read from a later section. A line without
  // "=" gets the empty key.
  for (size_t i = sections_[static_cast<size_t>(s)].line + 1; i < lines_.size() && !IsHeader(lines_[i]); ++i) {
    SplitLine(lines_[i], lineKey, value);
    // Only the first line with the key counts, even when its value is empty.
    if (lineKey == wanted) return value.empty() ? std::string(def) : value;
  }
  return std::string(def);
}

int TQuickIni::ReadInteger(std::string_view section, std::string_view key, int def) const
{
  std::string s = ReadString(section, key, "");
  // A "0x" prefix is rewritten as "$" so that TryStrToInt64 reads it as hexadecimal. A bare "0x"
  // (size 2) is left alone and fails.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s = "$" + s.substr(2);
  int64_t v;
  if (!TryStrToInt64(s, v)) return def;
  // Hexadecimal spells all 32 bits ($FFFFFFFF is -1); decimal must fit.
  if (!s.empty() && s[0] == '$' && v >= 0 && v <= 0xFFFFFFFFll) return static_cast<int32_t>(static_cast<uint32_t>(v));
  // For example, "3000000000" parses but exceeds INT32_MAX, so def comes back, whereas "$B2D05E00"
  // would be accepted as a negative value.
  if (v < INT32_MIN || v > INT32_MAX) return def;
  return static_cast<int>(v);
}
