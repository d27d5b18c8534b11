// Names that no file could have as they stand, as a list file saved by an
// earlier run may hold them, each with the file its task is given: every
// one a name that Windows and Wine can make, and no mended name the same as
// another task's (without regard to case).
#pragma once

#include <string>
#include <vector>

#include "engine/Tasks.h"

namespace kestr::test {

struct HostileName {
  const char* what;
  std::wstring title, id, source;
  std::wstring folder;  // below the list's save folder; empty: the save folder
  bool idInName, sourceInName;
  // What loading gives: the base name, the title (empty: as it was) and the
  // folder below the save folder.
  std::wstring fileName, keptTitle, keptFolder;
};

inline std::wstring Repeated(const std::wstring& text, int times)
{
  std::wstring out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// In task order: a pair that collides stands one after the other.
inline std::vector<HostileName> HostileNames()
{
  const std::wstring han(90, L'\u4E2D');  // 270 bytes of UTF-8
  const std::wstring emoji = Repeated(L"\U0001F600", 130);
  const std::wstring accented(200, L'\u00E9');
  const std::wstring longFolder(300, L'd');
  return {
      {"a device name", L"NUL", L"", L"", L"", false, false, L"_NUL", L"", L""},
      {"in any case", L"con", L"", L"", L"", false, false, L"_con", L"", L""},
      {"with an extension", L"Aux.mp4", L"", L"", L"", false, false, L"_Aux.mp4", L"", L""},
      {"with two", L"PRN.a.b", L"", L"", L"", false, false, L"_PRN.a.b", L"", L""},
      {"a serial port", L"COM1", L"", L"", L"", false, false, L"_COM1", L"", L""},
      {"another", L"com9.flv", L"", L"", L"", false, false, L"_com9.flv", L"", L""},
      {"a printer port", L"LPT1", L"", L"", L"", false, false, L"_LPT1", L"", L""},
      {"another", L"lpt9.x", L"", L"", L"", false, false, L"_lpt9.x", L"", L""},
      {"the console's input", L"CONIN$", L"", L"", L"", false, false, L"_CONIN$", L"", L""},
      {"its output", L"conout$.txt", L"", L"", L"", false, false, L"_conout$.txt", L"", L""},
      {"a blank before the extension", L"NUL .flv", L"", L"", L"", false, false, L"_NUL .flv", L"", L""},
      {"a superscript digit", L"COM\u00B9", L"", L"", L"", false, false, L"_COM\u00B9", L"", L""},
      {"an id that is one", L"t", L"CON", L"S", L"", true, true, L"_CON.S-t", L"", L""},
      {"Chinese past 255 bytes", han + L"A", L"", L"", L"", false, false, han.substr(0, 82), han.substr(0, 82), L""},
      {"the same after the cut", han + L"B", L"", L"", L"", false, false, han.substr(0, 81) + L"(1)",
       han.substr(0, 81) + L"(1)", L""},
      {"Latin past the room", std::wstring(247, L'a'), L"", L"", L"", false, false, std::wstring(246, L'a'),
       std::wstring(246, L'a'), L""},
      {"accented Latin", accented, L"", L"", L"", false, false, accented.substr(0, 123), accented.substr(0, 123), L""},
      {"emoji", emoji, L"", L"", L"", false, false, emoji.substr(0, 122), emoji.substr(0, 122), L""},
      {"a long id", L"t", std::wstring(300, L'i'), L"", L"", true, false, std::wstring(122, L'i') + L"-t", L"", L""},
      {"a long source", L"t2", L"", std::wstring(300, L'\u6E90'), L"", false, true,
       std::wstring(40, L'\u6E90') + L"-t2", L"", L""},
      {"a lone high surrogate", L"a\xD800" L"b", L"", L"", L"", false, false, L"a_b", L"", L""},
      {"a lone low surrogate", L"\xDC00" L"x", L"", L"", L"", false, false, L"_x", L"", L""},
      {"a device name once more, but for case", L"CON", L"", L"", L"", false, false, L"CON(1)", L"CON(1)", L""},
      // A name that can be made is kept, and a mended one gives way to it.
      {"a name a later task keeps", L"aux", L"", L"", L"", false, false, L"aux(1)", L"aux(1)", L""},
      {"that task", L"_aux", L"", L"", L"", false, false, L"_aux", L"", L""},
      {"a device folder", L"f1", L"", L"", L"CON", false, false, L"f1", L"", L"_CON"},
      {"a folder ending in a dot and a blank", L"f2", L"", L"", L"a. ", false, false, L"f2", L"", L"a"},
      {"a long folder", L"f3", L"", L"", longFolder, false, false, L"f3", L"", longFolder.substr(0, 255)},
      {"a folder with a lone surrogate", L"f4", L"", L"", L"x\xD800", false, false, L"f4", L"", L"x_"},
  };
}

// A task as an earlier run saved it, named by its title, id and source as
// its flags say, with one address.
inline Rmusic NamedTask(const std::wstring& title, const std::wstring& id, const std::wstring& source, bool idInName,
                        bool sourceInName, const std::wstring& folder, const std::wstring& address)
{
  Rmusic r;
  r.Title = title;
  r.Id = id;
  r.Source = source;
  r.IdInName = idInName ? -1 : 0;
  r.SourceInName = sourceInName ? -1 : 0;
  r.Folder = folder;
  r.Url = address;
  r.Live = -1;
  return r;
}

// The task of a hostile name, in its folder below save.
inline Rmusic HostileTask(const HostileName& n, const std::wstring& save, const std::wstring& address)
{
  return NamedTask(n.title, n.id, n.source, n.idInName, n.sourceInName,
                   save + L"\\" + (n.folder.empty() ? n.folder : n.folder + L"\\"), address);
}

}  // namespace kestr::test
