// TQuickIni: the small INI reader the skin data component queries section
// by section. Text is code page 936; section and key names compare without
// regard to ASCII case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Objects.h"
#include "platform/Streams.h"
#include "platform/Strings.h"

class TQuickIni : public TObject {
  KESTR_CLASS(TQuickIni, TObject)
public:
  // Reads the text from the stream's position to its end and replaces what
  // was parsed before. Lines end at CR, LF or CR LF; a NUL byte ends the
  // text. Lines are trimmed; blank lines and ";" comments are dropped.
  void Parse(TStream& stream);
  void ParseText(std::string_view text);

  // Strings := the section names, brackets and blanks removed, in file order.
  void ReadSections(TStrings& strings) const;
  // The value of the first line whose key is Key in the first section named
  // Section; Default when there is none or its value is empty.
  std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
  // The value as an integer: decimal, or hexadecimal after "$" or "0x";
  // Default when missing or not a number.
  int ReadInteger(std::string_view section, std::string_view key, int def) const;

  // The significant lines, trimmed, in file order.
  const std::vector<std::string>& Lines() const { return lines_; }

private:
  struct Section {
    std::string name;  // inside the brackets, trimmed
    size_t line;       // index of its header in lines_
  };
  int FindSection(std::string_view section) const;

  std::vector<std::string> lines_;
  std::vector<Section> sections_;
};
