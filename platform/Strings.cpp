/*
 * Implements the narrow string lists: TStrings builds every general operation on the abstract
 * storage calls (Get, GetCount, Insert, Delete, Clear) and its object hooks, and TStringList adds
 * deletion, clearing and locale comparison over the template's items. Name=value lines, CR LF
 * text, delimited and comma text, streams and files all work through Add, Put and Delete. Bulk
 * changes sit between BeginUpdate and EndUpdate, whose counter calls SetUpdateState only for the
 * outermost pair. Each bulk routine ends the update in its catch before rethrowing, so the counter
 * stays balanced.
 */
#include "platform/Strings.h"

#include "platform/Win.h"

#include <algorithm>

#include "platform/Filer.h"
#include "platform/Streams.h"

namespace {

bool IsBlankChar(char c)
{
  // Only codes 1 through 32 count as blank, whether char is signed or not; NUL is left out so
  // SetDelimitedText's loop can stop on it.
  return c >= 1 && static_cast<unsigned char>(c) <= ' ';
}

// Doubles each quote inside, so with '"' the text a"b becomes "a""b".
std::string QuotedStr(std::string_view s, char quote)
{
  std::string r(1, quote);
  for (char c : s) {
    r += c;
    if (c == quote) r += c;
  }
  r += quote;
  return r;
}

// Reads a quoted string starting at text[pos] (the quote); doubled quotes
// stand for one. Moves pos past the closing quote.
std::string ExtractQuoted(std::string_view text, size_t& pos, char quote)
{
  std::string r;
  ++pos;
  while (pos < text.size()) {
    char c = text[pos++];
    if (c == quote) {
      if (pos < text.size() && text[pos] == quote) {
        r += quote;
        ++pos;
      } else {
        return r;
      }
    } else {
      r += c;
    }
  }
  // Without a closing quote, the text read up to the end is returned.
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------
// TStrings

TObject* TStrings::GetObject(int) const
{
  // The base list keeps no objects, so this gives null unless a descendant overrides it.
  return nullptr;
}

void TStrings::Put(int index, const std::string& s)
{
  // Put is done as delete and reinsert, and the item keeps the object it had.
  TObject* object = GetObject(index);
  Delete(index);
  InsertObject(index, s, object);
}

void TStrings::PutObject(int, TObject*) {}

void TStrings::InsertObject(int index, const std::string& s, TObject* object)
{
  Insert(index, s);
  // The base PutObject ignores the object, so only lists that store objects keep it.
  PutObject(index, object);
}

int TStrings::Add(const std::string& s)
{
  int index = GetCount();
  Insert(index, s);
  return index;
}

int TStrings::AddObject(const std::string& s, TObject* object)
{
  int index = Add(s);
  PutObject(index, object);
  return index;
}

void TStrings::AddStrings(const TStrings& strings)
{
  // One update around the loop means the target fires its events once; a sorted TStringList target
  // places each item with Find and may skip or reject duplicates.
  BeginUpdate();
  try {
    for (int i = 0; i < strings.GetCount(); ++i) AddObject(strings.Get(i), strings.GetObject(i));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

int TStrings::IndexOf(std::string_view s) const
{
  // Compares whole null-terminated strings without case in the user's locale, so an embedded NUL
  // ends the comparison.
  for (int i = 0; i < GetCount(); ++i)
    if (CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, Get(i).c_str(), -1, std::string(s).c_str(), -1) ==
        CSTR_EQUAL)
      return i;
  return -1;
}

int TStrings::IndexOfObject(const TObject* object) const
{
  for (int i = 0; i < GetCount(); ++i)
    if (GetObject(i) == object) return i;
  return -1;
}

void TStrings::Exchange(int index1, int index2)
{
  // TStringList replaces this with its own Exchange, so this swap through Put and PutObject serves
  // other descendants.
  BeginUpdate();
  try {
    std::string s = Get(index1);
    TObject* o = GetObject(index1);
    Put(index1, Get(index2));
    PutObject(index1, GetObject(index2));
    Put(index2, s);
    PutObject(index2, o);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::Move(int curIndex, int newIndex)
{
  if (curIndex == newIndex) return;
  // Checked before the item is taken out: a bad target must not lose it.
  if (newIndex < 0 || newIndex >= GetCount()) Error(L"List index out of bounds (%d)", newIndex);
  BeginUpdate();
  try {
    std::string s = Get(curIndex);
    TObject* o = GetObject(curIndex);
    // The item is taken out before it goes back in, so newIndex counts positions after removal:
    // moving 0 to 2 in a,b,c gives b,c,a.
    Delete(curIndex);
    InsertObject(newIndex, s, o);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

bool TStrings::Equals(const TStrings& other) const
{
  // Only the text is compared, with case; objects are ignored.
  if (GetCount() != other.GetCount()) return false;
  for (int i = 0; i < GetCount(); ++i)
    if (Get(i) != other.Get(i)) return false;
  return true;
}

int TStrings::IndexOfName(std::string_view name) const
{
  for (int i = 0; i < GetCount(); ++i) {
    std::string s = Get(i);
    size_t p = s.find('=');
    // The name is the text before the first '='; lines without '=' never match.
    if (p != std::string::npos && CompareText(std::string_view(s).substr(0, p), name) == 0) return i;
  }
  return -1;
}

std::string TStrings::Names(int index) const
{
  std::string s = Get(index);
  size_t p = s.find('=');
  // For "a=b=c", Names gives "a" and ValueFromIndex gives "b=c".
  return p == std::string::npos ? std::string() : s.substr(0, p);
}

std::string TStrings::Values(std::string_view name) const
{
  int i = IndexOfName(name);
  return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStrings::SetValue(std::string_view name, const std::string& value)
{
  int i = IndexOfName(name);
  // An empty value deletes the line. A new name is added through Add, which puts it in its place
  // on a sorted list; an existing line is replaced through Put.
  if (!value.empty()) {
    if (i < 0)
      Add(std::string(name) + "=" + value);
    else
      Put(i, std::string(name) + "=" + value);
  } else if (i >= 0) {
    Delete(i);
  }
}

std::string TStrings::ValueFromIndex(int index) const
{
  std::string s = Get(index);
  size_t p = s.find('=');
  return p == std::string::npos ? std::string() : s.substr(p + 1);
}

std::string TStrings::GetTextStr() const
{
  std::string r;
  for (int i = 0; i < GetCount(); ++i) {
    r += Get(i);
    // Each line, including the last, gets CR LF, so an empty list gives empty text and one line
    // "a" gives "a\r\n".
    r += "\r\n";
  }
  return r;
}

void TStrings::SetTextStr(std::string_view text)
{
  BeginUpdate();
  try {
    Clear();
    size_t pos = 0;
    // "a\r\nb" gives a and b, "a\n\nb" gives a, an empty line and b, and a break at the very end
    // adds no empty line.
    while (pos < text.size()) {
      size_t start = pos;
      while (pos < text.size() && text[pos] != '\r' && text[pos] != '\n') ++pos;
      Add(std::string(text.substr(start, pos - start)));
      if (pos < text.size() && text[pos] == '\r') ++pos;
      if (pos < text.size() && text[pos] == '\n') ++pos;
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

std::string TStrings::DelimitedText() const
{
  int count = GetCount();
  // One empty item is written as two quotes; empty text would read back as no items at all.
  if (count == 1 && Get(0).empty()) return std::string(2, quoteChar_);
  std::string r;
  for (int i = 0; i < count; ++i) {
    std::string s = Get(i);
    bool quote = std::any_of(s.begin(), s.end(), [&](char c) {
      // Items with codes up to 32, the quote or the delimiter are quoted: a, b c and x,y give a,"b
      // c","x,y". Bytes above 127 are not quoted.
      return static_cast<unsigned char>(c) <= ' ' || c == quoteChar_ || c == delimiter_;
    });
    if (i) r += delimiter_;
    r += quote ? QuotedStr(s, quoteChar_) : s;
  }
  return r;
}

void TStrings::SetDelimitedText(std::string_view text)
{
  BeginUpdate();
  try {
    Clear();
    size_t p = 0;
    auto skipBlanks = [&] {
      while (p < text.size() && IsBlankChar(text[p])) ++p;
    };
    skipBlanks();
    // Parsing stops at a NUL. An unquoted entry ends at a blank or the delimiter, so "a b,c" gives
    // a, b and c.
    while (p < text.size() && text[p] != '\0') {
      std::string s;
      if (text[p] == quoteChar_) {
        s = ExtractQuoted(text, p, quoteChar_);
      } else {
        size_t start = p;
        while (p < text.size() && static_cast<unsigned char>(text[p]) > ' ' && text[p] != delimiter_) ++p;
        s = std::string(text.substr(start, p - start));
      }
      Add(s);
      skipBlanks();
      if (p < text.size() && text[p] == delimiter_) {
        // A delimiter at the end adds an empty entry: "a," gives a and an empty item. Between two
        // delimiters, as in "a,,b", the next pass reads an empty entry.
        if (p + 1 >= text.size() || text[p + 1] == '\0') Add(std::string());
        do {
          ++p;
        } while (p < text.size() && IsBlankChar(text[p]));
      }
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

std::string TStrings::CommaText() const
{
  // The comma and double quote are set on the object itself for DelimitedText and then put back.
  auto* self = const_cast<TStrings*>(this);
  char d = delimiter_, q = quoteChar_;
  self->delimiter_ = ',';
  self->quoteChar_ = '"';
  std::string r = DelimitedText();
  self->delimiter_ = d;
  self->quoteChar_ = q;
  return r;
}

void TStrings::SetCommaText(std::string_view text)
{
  char d = delimiter_, q = quoteChar_;
  delimiter_ = ',';
  quoteChar_ = '"';
  try {
    SetDelimitedText(text);
  } catch (...) {
    // The caller's delimiter and quote come back on failure as well.
    delimiter_ = d;
    quoteChar_ = q;
    throw;
  }
  delimiter_ = d;
  quoteChar_ = q;
}

void TStrings::LoadFromFile(const std::wstring& fileName)
{
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TStrings::LoadFromStream(TStream& stream)
{
  // Reads from the current position to the end and gives the bytes to SetTextStr unconverted; an
  // empty rest clears the list.
  int64_t left = stream.Size() - stream.Position();
  std::string bytes(static_cast<size_t>(left > 0 ? left : 0), '\0');
  if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  SetTextStr(bytes);
}

void TStrings::SaveToFile(const std::wstring& fileName) const
{
  TFileStream stream(fileName, fmCreate);
  SaveToStream(stream);
}

void TStrings::SaveToStream(TStream& stream) const
{
  std::string text = GetTextStr();
  // An empty list writes nothing.
  if (!text.empty()) stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

void TStrings::BeginUpdate()
{
  // Nested calls count up, so two BeginUpdate and two EndUpdate calls reach SetUpdateState once
  // each; for a TStringList that means one OnChanging and one OnChange.
  if (updateCount_++ == 0) SetUpdateState(true);
}

void TStrings::EndUpdate()
{
  if (--updateCount_ == 0) SetUpdateState(false);
}

void TStrings::Assign(TPersistent* source)
{
  if (auto* strings = dynamic_cast<TStrings*>(source)) {
    BeginUpdate();
    try {
      Clear();
      // The delimiter and quote are copied with the lines; sorting and duplicate settings are not.
      delimiter_ = strings->delimiter_;
      quoteChar_ = strings->quoteChar_;
      AddStrings(*strings);
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
    return;
  }
  // Sources that are not string lists go to TPersistent::Assign.
  TPersistent::Assign(source);
}

void TStrings::Error(const wchar_t* format, int value) const
{
  throw EStringListError(Format(format, value));
}

// ---------------------------------------------------------------------------
// TStringList

TStringList::~TStringList()
{
  // Free is called on each non-null object only when the list owns its objects.
  if (ownsObjects_)
    for (auto& item : items_)
      if (item.object) item.object->Free();
}

void TStringList::Delete(int index)
{
  CheckIndex(index);
  Changing();
  // The object is taken before the item is erased and freed after it, so the list no longer holds
  // it when it goes; OnChange comes last.
  TObject* object = items_[static_cast<size_t>(index)].object;
  items_.erase(items_.begin() + index);
  if (ownsObjects_ && object) object->Free();
  Changed();
}

void TStringList::Clear()
{
  if (items_.empty()) return;
  Changing();
  // Swapping first leaves the list already empty while the owned objects are freed.
  std::vector<Item> old;
  old.swap(items_);
  if (ownsObjects_)
    for (auto& item : old)
      if (item.object) item.object->Free();
  Changed();
}

int TStringList::CompareStrings(std::string_view a, std::string_view b) const
{
  int r = CompareStringA(LOCALE_USER_DEFAULT, CaseSensitive() ? 0 : NORM_IGNORECASE, a.data(),
                         static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()));
  // CompareStringA returns CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN (1, 2, 3), so
  // subtracting CSTR_EQUAL gives -1, 0 or 1. Explicit lengths mean embedded NULs are compared too.
  return r - CSTR_EQUAL;
}

void TStrings::DefineProperties(TFiler& filer)
{
  // The last argument makes the writer store the property only when the list has lines.
  filer.DefineProperty(
      L"Strings",
      [this](TReader& reader) {
        // Read whole before the list changes.
        std::vector<std::string> lines;
        reader.ReadListBegin();
        while (!reader.EndOfList()) lines.push_back(reader.ReadString());
        reader.ReadListEnd();
        BeginUpdate();
        try {
          Clear();
          for (const std::string& line : lines) Add(line);
        } catch (...) {
          EndUpdate();
          throw;
        }
        EndUpdate();
      },
      [this](TWriter& writer) {
        writer.WriteListBegin();
        for (int i = 0; i < Count(); ++i) writer.WriteString(Get(i));
        writer.WriteListEnd();
      },
      Count() > 0);
}
