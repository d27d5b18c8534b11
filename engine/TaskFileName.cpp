#include "engine/TaskFileName.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/SysUtils.h"
#include "widgets/UniSysUtils.h"

namespace {

// The room of the id and source in a base name that is too long: what is
// left goes to the title, which tells tasks apart.
constexpr size_t PrefixRoom = BaseNameLimit / 2;

bool IsSeparator(wchar_t c)
{
  return c == L'\\' || c == L'/';
}

bool IsHighSurrogate(wchar_t c)
{
  return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(wchar_t c)
{
  return c >= 0xDC00 && c <= 0xDFFF;
}

// Whether text[i] is half of a surrogate pair without its other half.
bool IsLoneSurrogate(std::wstring_view text, size_t i)
{
  const wchar_t c = text[i];
  if (IsHighSurrogate(c)) return i + 1 >= text.size() || !IsLowSurrogate(text[i + 1]);
  if (IsLowSurrogate(c)) return i == 0 || !IsHighSurrogate(text[i - 1]);
  return false;
}

// What no name may hold besides the separators (and a control character).
bool IsForbidden(wchar_t c)
{
  return c < 0x20 || std::wstring_view(L"\\/:*?\"<>|").find(c) != std::wstring_view::npos;
}

size_t Utf8Bytes(std::wstring_view text)
{
  size_t bytes = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c < 0x80)
      bytes += 1;
    else if (c < 0x800)
      bytes += 2;
    else if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
      bytes += 4, ++i;
    else
      bytes += 3;
  }
  return bytes;
}

bool Fits(std::wstring_view name, size_t units, size_t bytes)
{
  return name.size() <= units && Utf8Bytes(name) <= bytes;
}

// The longest start of the text within both bounds; a surrogate pair is
// kept or dropped whole.
std::wstring CutName(std::wstring_view text, size_t units, size_t bytes)
{
  size_t end = 0, used = 0;
  while (end < text.size()) {
    const bool pair = IsHighSurrogate(text[end]) && end + 1 < text.size() && IsLowSurrogate(text[end + 1]);
    const size_t step = pair ? 2 : 1;
    const size_t cost = Utf8Bytes(text.substr(end, step));
    if (end + step > units || used + cost > bytes) break;
    end += step;
    used += cost;
  }
  return std::wstring(text.substr(0, end));
}

// A part of a name (id, source, title, a folder's name): what no name may
// hold becomes "_" (a lone surrogate too), a control a blank.
std::wstring NamePartOf(std::wstring_view text)
{
  std::wstring part(text);
  for (size_t i = 0; i < part.size(); ++i) {
    if (part[i] < 0x20)
      part[i] = L' ';
    else if (IsForbidden(part[i]) || IsLoneSurrogate(text, i))
      part[i] = L'_';
  }
  return part;
}

// Windows takes these as devices, whatever follows the first dot: "NUL.flv"
// is the null device. COM and LPT count a superscript 1 to 3 as a digit too.
bool IsDeviceName(std::wstring_view name)
{
  std::wstring_view head = name.substr(0, name.find(L'.'));
  while (!head.empty() && head.back() == L' ') head.remove_suffix(1);
  for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"})
    if (SameText(head, device)) return true;
  if (head.size() != 4) return false;
  const bool port = SameText(head.substr(0, 3), L"COM") || SameText(head.substr(0, 3), L"LPT");
  const wchar_t n = head[3];
  return port && ((n >= L'1' && n <= L'9') || n == L'\u00B9' || n == L'\u00B2' || n == L'\u00B3');
}

bool EndsInDotOrBlank(std::wstring_view name)
{
  return !name.empty() && (name.back() == L'.' || name.back() == L' ');
}

// "." and ".." lead to a folder: never mended, never a fault.
bool IsStep(std::wstring_view name)
{
  return name == L"." || name == L"..";
}

// The part of a path that names no folder of its own: a drive ("C:" and its
// separator), a share ("\\server\share\", "\\?\C:\" alike), or a leading
// separator.
size_t RootLength(std::wstring_view path)
{
  if (path.size() >= 2 && path[1] == L':') return path.size() > 2 && IsSeparator(path[2]) ? 3 : 2;
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    size_t at = 2;
    for (int names = 0; names < 2; ++names) {
      while (at < path.size() && !IsSeparator(path[at])) ++at;
      if (at == path.size()) return at;
      ++at;
    }
    return at;
  }
  return !path.empty() && IsSeparator(path[0]) ? 1 : 0;
}

// Calls name(start, length) for each name of the path after its root.
template <typename F>
void ForEachName(std::wstring_view path, F&& name)
{
  size_t start = RootLength(path);
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    name(start, end - start);
    start = end + 1;
  }
}

// A folder's name that can be made: its parts mended, cut to the bounds,
// without trailing dots and blanks (which Windows drops: the same folder),
// and a device name behind "_".
std::wstring SoundFolderName(std::wstring_view name)
{
  auto trimmed = [](std::wstring text) {
    while (EndsInDotOrBlank(text)) text.pop_back();
    return text.empty() ? std::wstring(L"_") : text;
  };
  std::wstring sound = trimmed(CutName(NamePartOf(name), NameUnitLimit, NameByteLimit));
  if (IsDeviceName(sound)) sound = trimmed(L"_" + CutName(sound, NameUnitLimit - 1, NameByteLimit - 1));
  return sound;
}

// The id and source part of a base name, as the task's flags put them in
// (without the "-" before the title).
std::wstring PrefixOf(const Rmusic& task)
{
  std::wstring prefix;
  if (task.IdInName != 0) prefix = NamePartOf(task.Id.Get());
  if (task.SourceInName != 0) {
    const std::wstring source = NamePartOf(task.Source.Get());
    prefix += prefix.empty() ? source : L"." + source;
  }
  return prefix;
}

std::wstring Joined(const std::wstring& prefix, const std::wstring& title)
{
  return prefix.empty() ? title : prefix + L"-" + title;
}

// The prefix as it stands when the whole is too long.
std::wstring CutPrefix(const std::wstring& prefix)
{
  return CutName(prefix, PrefixRoom - 1, PrefixRoom - 1);
}

// The title (with the suffix) as the task keeps it: unchanged when the name
// fits, else its part cut to the room the cut prefix leaves.
std::wstring FittedTitle(const std::wstring& prefix, const std::wstring& title, const std::wstring& suffix)
{
  const std::wstring part = NamePartOf(title);
  if (Fits(Joined(prefix, part + suffix), BaseNameLimit, BaseNameLimit)) return title + suffix;
  const std::wstring before = prefix.empty() ? prefix : CutPrefix(prefix) + L"-";
  const size_t units = BaseNameLimit - before.size() - suffix.size();
  const size_t bytes = BaseNameLimit - Utf8Bytes(before) - Utf8Bytes(suffix);
  return CutName(part, units, bytes) + suffix;
}

// The base name of a prefix and a fitted title: the whole, or with the
// prefix cut when the whole is too long; a device name behind "_".
std::wstring BaseName(const std::wstring& prefix, const std::wstring& title)
{
  const std::wstring part = NamePartOf(title);
  std::wstring base = Joined(prefix, part);
  if (!Fits(base, BaseNameLimit, BaseNameLimit)) base = CutName(Joined(CutPrefix(prefix), part), BaseNameLimit, BaseNameLimit);
  if (IsDeviceName(base)) base = L"_" + CutName(base, BaseNameLimit - 1, BaseNameLimit - 1);
  return base;
}

// What the rule makes of a task's fields, before any number.
struct TNaming {
  std::wstring folder;  // the folder, every name in it one that can be made
  std::wstring prefix;  // the id and source part
  std::wstring title;   // the title as the task keeps it
  std::wstring base;    // the file's base name
};

TNaming NamingOf(const Rmusic& task, std::wstring folder)
{
  TNaming n;
  n.folder = std::move(folder);
  n.prefix = PrefixOf(task);
  n.title = task.Title.Get();
  // Most names can be made as they stand.
  n.base = Joined(n.prefix, NamePartOf(n.title));
  if (Fits(n.base, BaseNameLimit, BaseNameLimit) && !IsDeviceName(n.base)) return n;
  n.title = FittedTitle(n.prefix, n.title, {});
  n.base = BaseName(n.prefix, n.title);
  return n;
}

bool HasLoneSurrogate(std::wstring_view text)
{
  for (size_t i = 0; i < text.size(); ++i)
    if (IsLoneSurrogate(text, i)) return true;
  return false;
}

// Room for the number a mended name may get: "(" and ")" around as many
// digits as the most slots of the task array have.
constexpr size_t DigitsOf(size_t n)
{
  return n < 10 ? 1 : 1 + DigitsOf(n / 10);
}
constexpr size_t NumberRoom = DigitsOf(TTaskArray::MaxSlots) + 2;

// Upper-cased, with one separator.
std::wstring UpperCased(std::wstring_view name)
{
  std::wstring text = WideUpperCase(name);
  for (wchar_t& c : text)
    if (c == L'/') c = L'\\';
  return text;
}

}  // namespace

std::wstring NameFault(std::wstring_view name)
{
  for (size_t i = 0; i < name.size(); ++i) {
    if (IsLoneSurrogate(name, i)) return L"名称含有无效的 Unicode 字符";
    if (IsForbidden(name[i])) return L"名称含有文件名不能使用的字符";
  }
  if (IsStep(name)) return {};
  if (IsDeviceName(name)) return L"名称是系统保留的设备名";
  if (EndsInDotOrBlank(name)) return L"名称以点或空格结尾";
  if (!Fits(name, NameUnitLimit, NameByteLimit))
    return Format(L"名称超过 %u 个字符或 %u 字节", unsigned(NameUnitLimit), unsigned(NameByteLimit));
  return {};
}

std::wstring PathFault(std::wstring_view path)
{
  std::wstring fault;
  ForEachName(path, [&](size_t start, size_t length) {
    if (fault.empty() && length > 0) fault = NameFault(path.substr(start, length));
  });
  return fault;
}

std::wstring SoundFolder(std::wstring_view folder)
{
  if (PathFault(folder).empty()) return std::wstring(folder);
  std::wstring sound(folder.substr(0, RootLength(folder)));
  ForEachName(folder, [&](size_t start, size_t length) {
    const std::wstring_view name = folder.substr(start, length);
    sound += name.empty() || IsStep(name) ? std::wstring(name) : SoundFolderName(name);
    if (start + length < folder.size()) sound += folder[start + length];
  });
  return sound;
}

const std::wstring& TTaskFileNames::FolderOf(const std::wstring& folder)
{
  // The tasks of a list share a few folders: each is looked at once in a
  // row.
  if (folder != folder_.given) {
    folder_.given = folder;
    folder_.sound = SoundFolder(folder);
    // The folder by a hash of its letters (FNV-1a): a key is never longer
    // than a name, however long the folder. Two folders of one hash count
    // as one, which may only number a name that was free.
    uint64_t hash = 14695981039346656037ull;
    for (wchar_t c : UpperCased(folder_.sound)) hash = (hash ^ c) * 1099511628211ull;
    folder_.hash = std::to_wstring(hash) + L"|";
  }
  return folder_.sound;
}

std::wstring TTaskFileNames::Key(const std::wstring& folder, const std::wstring& fileName)
{
  if (!byFolder_) return UpperCased(fileName);
  if (folder != folder_.sound) FolderOf(folder);
  return folder_.hash + UpperCased(fileName);
}

void TTaskFileNames::Take(const Rmusic& task)
{
  taken_.insert(Key(task.Folder.Get(), task.FileName.Get()));
}

void TTaskFileNames::Set(Rmusic& task, const std::wstring& folder, const std::wstring& title, const std::wstring& base)
{
  if (folder != task.Folder.Get()) task.Folder = folder;
  if (title != task.Title.Get()) task.Title = title;
  task.FileName = base;
}

void TTaskFileNames::Name(Rmusic& task)
{
  const TNaming n = NamingOf(task, FolderOf(task.Folder.Get()));
  std::wstring title = n.title, base = n.base, key = Key(n.folder, base);
  if (taken_.contains(key)) {
    // As the titles of replies are numbered: "(n)" after the plain title.
    // The numbers tried before for this name are taken still.
    int& next = walks_.try_emplace(key, 1).first->second;
    std::wstring numbered;
    do {
      title = FittedTitle(n.prefix, n.title, L"(" + std::to_wstring(next++) + L")");
      base = BaseName(n.prefix, title);
      numbered = Key(n.folder, base);
    } while (taken_.contains(numbered));
    key = std::move(numbered);
  }
  Set(task, n.folder, title, base);
  taken_.insert(std::move(key));
}

bool TTaskFileNames::Keep(Rmusic& task)
{
  const std::wstring& given = task.Folder.Get();
  const TNaming n = NamingOf(task, FolderOf(given));
  // The name as it was made before this rule: a list of an earlier run
  // that holds it keeps it, and its file.
  const bool sound = n.folder == given && n.base == Joined(n.prefix, n.title) && n.title == task.Title.Get() &&
                     !(task.IdInName != 0 && HasLoneSurrogate(task.Id.Get())) &&
                     !(task.SourceInName != 0 && HasLoneSurrogate(task.Source.Get()));
  if (sound) {
    task.FileName = n.base;
    taken_.insert(Key(n.folder, n.base));
    return true;
  }
  // What the list counts for the task is what it may become.
  Set(task, n.folder, n.title + std::wstring(NumberRoom, L'0'), n.base);
  return false;
}

void TTaskFileNames::NameKept(Rmusic& task)
{
  std::wstring title = task.Title.Get();
  title.resize(title.size() - std::min(title.size(), NumberRoom));
  task.Title = title;
  Name(task);
}
