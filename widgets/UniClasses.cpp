/*
 * Provides UTF-16 string lists, their streaming in layouts, and their file input and output.
 * TWideStrings builds every operation from a few primitives that subclasses supply (GetCount, Get,
 * Insert, Delete, GetObject and PutObject). TUniStringList stores the items in a vector with its
 * own growth rule. TUniStrings adds BOM-aware loading and an ANSI view through
 * TAnsiStringsForWideStringsAdapter. Bulk changes run inside UpdateScope, whose nested
 * BeginUpdate/EndUpdate pairs reach SetUpdateState only at the outermost level. Saving to a file
 * writes a temporary file and then moves it over the target.
 */
#include "widgets/UniClasses.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <initializer_list>

#include "platform/Filer.h"
#include "widgets/UniSysUtils.h"

namespace {

HMODULE NoModule = nullptr;

// Stores the text's address as the identifier, so the text must outlive the record. The literals
// below have static storage.
TResStringRec Literal(const char* text)
{
  return TResStringRec{&NoModule, reinterpret_cast<uintptr_t>(text)};
}

// The message with each "%s" replaced by the next argument.
std::wstring FormatStrings(const TResStringRec& message, std::initializer_list<std::wstring> args)
{
  // Only "%s" is replaced, in order. A "%s" left over after the arguments run out stays as it is,
  // extra arguments are ignored, and "%d" is untouched. For example, SUniFOpenError with {path,
  // message} gives Cannot open file "path". message.
  std::wstring text = WideLoadResString(&message), result;
  auto arg = args.begin();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'%' && i + 1 < text.size() && text[i + 1] == L's' && arg != args.end()) {
      result += *arg++;
      ++i;
    } else {
      result += text[i];
    }
  }
  return result;
}

int CompareWithFlags(std::wstring_view a, std::wstring_view b, DWORD flags)
{
  // CompareStringW returns CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN (1, 2, 3), so
  // subtracting CSTR_EQUAL gives -1, 0 or 1. If the call fails it returns 0, giving -2, which
  // reads as less.
  int r = CompareStringW(LOCALE_USER_DEFAULT, flags, a.data(), static_cast<int>(a.size()), b.data(),
                         static_cast<int>(b.size()));
  return r - CSTR_EQUAL;
}

wchar_t WidenChar(char c)
{
  // The character is converted in DefaultCodePage. If that does not give exactly one UTF-16 unit,
  // the byte's value is used unchanged, zero-extended.
  std::wstring w = StringToWideStringEx(std::string_view(&c, 1), DefaultCodePage);
  return w.size() == 1 ? w[0] : static_cast<wchar_t>(static_cast<unsigned char>(c));
}

char NarrowChar(wchar_t c)
{
  // A character that does not narrow to exactly one byte becomes '?'.
  std::string s = WideStringToStringEx(std::wstring_view(&c, 1), DefaultCodePage);
  return s.size() == 1 ? s[0] : '?';
}

// BeginUpdate / EndUpdate for one scope. While an exception passes, what
// the closing update raises is dropped so that the first one travels on.
template <typename List>
class UpdateScope {
public:
  // Records how many exceptions are in flight at construction, so the destructor can tell whether
  // it runs while an exception raised inside the scope unwinds.
  explicit UpdateScope(List& list) : list_(list), exceptions_(std::uncaught_exceptions()) { list_.BeginUpdate(); }
  ~UpdateScope() noexcept(false)
  {
    // A throw from a destructor during unwinding would call std::terminate, so EndUpdate's
    // exception is swallowed here.
    if (std::uncaught_exceptions() > exceptions_) {
      try {
        list_.EndUpdate();
      } catch (...) {
      }
    } else {
      // On a normal exit, EndUpdate's exception propagates, which the noexcept(false) destructor
      // allows.
      list_.EndUpdate();
    }
  }
  UpdateScope(const UpdateScope&) = delete;
  UpdateScope& operator=(const UpdateScope&) = delete;

private:
  List& list_;
  int exceptions_;
};

}  // namespace

// The "%d" messages are formatted by Error, and the "%s" messages by FormatStrings.
const TResStringRec SUniListIndexError = Literal("List index out of bounds (%d)");
const TResStringRec SUniSortedListError = Literal("Operation not allowed on sorted list");
const TResStringRec SUniDuplicateString = Literal("String list does not allow duplicates");
const TResStringRec SUniListCapacityError = Literal("List capacity out of bounds (%d)");
const TResStringRec SUniFCreateError = Literal("Cannot create file \"%s\". %s");
const TResStringRec SUniFOpenError = Literal("Cannot open file \"%s\". %s");

int WideCompareText(std::wstring_view a, std::wstring_view b)
{
  // Case-insensitive comparison in the user's default locale. WideCompareStr below uses the same
  // locale but respects case.
  return CompareWithFlags(a, b, NORM_IGNORECASE);
}

int WideCompareStr(std::wstring_view a, std::wstring_view b)
{
  return CompareWithFlags(a, b, 0);
}

// ---------------------------------------------------------------------------
// TWideStrings

void TWideStrings::Assign(TPersistent* source)
{
  if (auto* wide = dynamic_cast<TWideStrings*>(source)) {
    // Self-assignment must return early: Clear would otherwise empty the source before AddStrings
    // copies it.
    if (wide == this) return;
    UpdateScope scope(*this);
    Clear();
    // defined_ is copied together with the characters, so a separator the source never set stays
    // unset here and still takes its lazy default.
    defined_ = wide->defined_;
    delimiter_ = wide->delimiter_;
    quoteChar_ = wide->quoteChar_;
    nameValueSeparator_ = wide->nameValueSeparator_;
    AddStrings(*wide);
    return;
  }
  if (auto* ansi = dynamic_cast<TStrings*>(source)) {
    UpdateScope scope(*this);
    Clear();
    // The ANSI list's delimiter and quote character are widened in DefaultCodePage.
    SetDelimiter(WidenChar(ansi->Delimiter()));
    SetQuoteChar(WidenChar(ansi->QuoteChar()));
    SetNameValueSeparator(L'=');  // the framework's lists always use "="
    AddStrings(*ansi);
    return;
  }
  TPersistent::Assign(source);
}

void TWideStrings::AssignTo(TPersistent* dest)
{
  if (auto* wide = dynamic_cast<TWideStrings*>(dest)) {
    // A wide destination does all the work in its own Assign, including the self-assignment check.
    wide->Assign(this);
    return;
  }
  if (auto* ansi = dynamic_cast<TStrings*>(dest)) {
    UpdateScope scope(*ansi);
    ansi->Clear();
    ansi->SetDelimiter(NarrowChar(Delimiter()));
    ansi->SetQuoteChar(NarrowChar(QuoteChar()));
    // Each string is narrowed in DefaultCodePage and keeps its object.
    for (int i = 0; i < GetCount(); ++i) ansi->AddObject(WideStringToStringEx(Get(i), DefaultCodePage), GetObject(i));
    return;
  }
  TPersistent::AssignTo(dest);
}

void TWideStrings::DefineProperties(TFiler& filer)
{
  bool hasData;
  // When there is an ancestor, the list is written only if its strings differ from the ancestor's.
  // Equals ignores objects. With no ancestor, the list is written only when it is non-empty.
  if (auto* ancestor = dynamic_cast<TWideStrings*>(filer.Ancestor()))
    hasData = !Equals(*ancestor);
  else
    hasData = GetCount() > 0;
  filer.DefineProperty(
      L"Strings", [this](TReader& reader) { ReadStringsValue(reader); },
      [this](TWriter& writer) {
        writer.WriteListBegin();
        for (int i = 0; i < GetCount(); ++i) writer.WriteWideString(Get(i));
        writer.WriteListEnd();
      },
      hasData);
}

void TWideStrings::ReadStringsValue(TReader& reader)
{
  // A single string value is taken as the whole text and split into lines. A list value gives one
  // item per entry.
  if (reader.NextValue() != vaList) {
    ReadStoredText(reader.ReadWideString());
    return;
  }
  reader.ReadListBegin();
  std::vector<std::wstring> values;
  while (!reader.EndOfList()) values.push_back(reader.ReadWideString());
  reader.ReadListEnd();
  // All values are read first and then replace the contents in one update.
  ReadStoredList(values);
}

void TWideStrings::ReadStoredText(const std::wstring& text)
{
  SetTextStr(text);
}

void TWideStrings::ReadStoredList(const std::vector<std::wstring>& values)
{
  UpdateScope scope(*this);
  Clear();
  for (const auto& v : values) Add(v);
}

TObject* TWideStrings::GetObject(int) const
{
  // The base keeps no objects: GetObject is null and PutObject ignores its value. A subclass that
  // stores objects must override both.
  return nullptr;
}

std::wstring TWideStrings::GetTextStr() const
{
  // Every line, the last included, ends with CRLF. So "a" and "b" give "a\r\nb\r\n", and an empty
  // list gives empty text.
  std::wstring text;
  for (int i = 0; i < GetCount(); ++i) {
    text += Get(i);
    text += L"\r\n";
  }
  return text;
}

void TWideStrings::Put(int index, const std::wstring& s)
{
  // Replaces the item by deleting it and inserting again at the same index, carrying its object
  // over.
  TObject* object = GetObject(index);
  Delete(index);
  InsertObject(index, s, object);
}

void TWideStrings::PutObject(int, TObject*) {}

void TWideStrings::SetCapacity(int) {}

void TWideStrings::SetTextStr(std::wstring_view text)
{
  UpdateScope scope(*this);
  Clear();
  ForEachTextLine(text, [this](std::wstring_view line) { Add(std::wstring(line)); });
}

int TWideStrings::CompareStrings(std::wstring_view a, std::wstring_view b) const
{
  return WideCompareText(a, b);
}

int TWideStrings::Add(const std::wstring& s)
{
  // Appends through Insert at the current count, so a subclass only needs to supply Insert.
  int index = GetCount();
  Insert(index, s);
  return index;
}

int TWideStrings::AddObject(const std::wstring& s, TObject* object)
{
  int index = Add(s);
  PutObject(index, object);
  return index;
}

void TWideStrings::AddStrings(const TStrings& strings)
{
  // Each ANSI string is widened in DefaultCodePage and keeps its object.
  UpdateScope scope(*this);
  for (int i = 0; i < strings.GetCount(); ++i)
    AddObject(StringToWideStringEx(strings.Get(i), DefaultCodePage), strings.GetObject(i));
}

void TWideStrings::AddStrings(const TWideStrings& strings)
{
  UpdateScope scope(*this);
  for (int i = 0; i < strings.GetCount(); ++i) AddObject(strings.Get(i), strings.GetObject(i));
}

void TWideStrings::Exchange(int index1, int index2)
{
  UpdateScope scope(*this);
  // The first item's string and object are saved before Put and PutObject overwrite them.
  std::wstring s = Get(index1);
  TObject* o = GetObject(index1);
  Put(index1, Get(index2));
  PutObject(index1, GetObject(index2));
  Put(index2, s);
  PutObject(index2, o);
}

wchar_t* TWideStrings::GetText() const
{
  return WideBufNew(GetTextStr().c_str());
}

int TWideStrings::IndexOf(std::wstring_view s) const
{
  for (int i = 0; i < GetCount(); ++i)
    if (CompareStrings(Get(i), s) == 0) return i;
  return -1;
}

int TWideStrings::IndexOfName(std::wstring_view name) const
{
  const wchar_t separator = NameValueSeparator();
  for (int i = 0; i < GetCount(); ++i) {
    std::wstring s = Get(i);
    // Only the text before the first separator is compared. Items without a separator never match,
    // so in the base "Key=Value" matches the name "key".
    size_t p = s.find(separator);
    if (p != std::wstring::npos && CompareStrings(std::wstring_view(s).substr(0, p), name) == 0) return i;
  }
  return -1;
}

int TWideStrings::IndexOfObject(const TObject* object) const
{
  for (int i = 0; i < GetCount(); ++i)
    if (GetObject(i) == object) return i;
  return -1;
}

void TWideStrings::InsertObject(int index, const std::wstring& s, TObject* object)
{
  Insert(index, s);
  PutObject(index, object);
}

void TWideStrings::LoadFromFile(const std::wstring& fileName)
{
  // fmShareDenyWrite lets other processes read the file while this one reads it.
  TUniFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TWideStrings::LoadFromStream(TStream& stream)
{
  // The rest of the stream is read as raw UTF-16 with no BOM handling. An odd last byte is left
  // unread: 7 bytes give 3 characters. More than INT32_MAX bytes raises EReadError.
  int64_t n = stream.Size() - stream.Position();
  if (n > INT32_MAX) throw EReadError(L"Stream read error");
  std::wstring text(n > 0 ? static_cast<size_t>(n / 2) : 0, L'\0');
  if (!text.empty()) stream.ReadBuffer(text.data(), static_cast<int64_t>(text.size() * 2));
  SetTextStr(text);
}

void TWideStrings::Move(int curIndex, int newIndex)
{
  // Equal indices return before any check or update.
  if (curIndex == newIndex) return;
  // Checked before the item is taken out: a bad target must not lose it.
  if (newIndex < 0 || newIndex >= GetCount()) Error(SUniListIndexError, newIndex);
  UpdateScope scope(*this);
  std::wstring s = Get(curIndex);
  TObject* o = GetObject(curIndex);
  Delete(curIndex);
  InsertObject(newIndex, s, o);
}

void TWideStrings::SaveToFile(const std::wstring& fileName) const
{
  // Writes through SaveFileReplacing, so a failed write leaves any existing file as it was.
  SaveFileReplacing(fileName, [this](TStream& stream) { SaveToStream(stream); });
}

void SaveFileReplacing(const std::wstring& fileName, const std::function<void(TStream&)>& write)
{
  // For example "list.txt.4120-0.tmp". The atomic counter keeps the names of concurrent saves in
  // one process apart.
  static std::atomic<unsigned> counter{0};
  const std::wstring temp =
      fileName + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++) + L".tmp";
  try {
    {
      // The inner scope closes the stream before the move. FlushFileBuffers puts the data on disk
      // before the file replaces the target.
      TUniFileStream stream(temp, fmCreate);
      write(stream);
      if (!FlushFileBuffers(stream.Handle())) RaiseLastOSError();
    }
    // MOVEFILE_REPLACE_EXISTING overwrites the target. MOVEFILE_WRITE_THROUGH makes the call
    // return only once the move is on disk.
    if (!MoveFileExW(temp.c_str(), fileName.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      // The error code is read at once, because building the message makes further calls.
      DWORD error = GetLastError();
      throw EWideFCreateError(
          FormatStrings(SUniFCreateError, {WideExpandFileName(fileName), WideSysErrorMessage(error)}));
    }
  } catch (...) {
    // On any failure the temporary file is removed and the first exception travels on. The result
    // of DeleteFileW is ignored.
    DeleteFileW(temp.c_str());
    throw;
  }
}

void TWideStrings::SaveToStream(TStream& stream) const
{
  std::wstring text = GetTextStr();
  // No BOM is written. TUniStrings overrides this to add one.
  stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size() * sizeof(wchar_t)));
}

void TWideStrings::SetText(const wchar_t* buffer)
{
  // A null buffer empties the list.
  SetTextStr(buffer ? std::wstring_view(buffer) : std::wstring_view());
}

void TWideStrings::BeginUpdate()
{
  // SetUpdateState is called only at the outermost level. Begin, Begin, End, End gives one call
  // with true and one with false.
  if (updateCount_ == 0) SetUpdateState(true);
  ++updateCount_;
}

void TWideStrings::EndUpdate()
{
  // An unmatched EndUpdate at zero is ignored and never goes negative.
  if (updateCount_ <= 0) return;
  if (--updateCount_ == 0) SetUpdateState(false);
}

bool TWideStrings::Equals(const TWideStrings& other) const
{
  // Strings are compared exactly, case included, whatever CompareStrings does. Objects are
  // ignored.
  if (GetCount() != other.GetCount()) return false;
  for (int i = 0; i < GetCount(); ++i)
    if (Get(i) != other.Get(i)) return false;
  return true;
}

wchar_t TWideStrings::Delimiter() const
{
  // The default is lazy: the first read of an unset delimiter fixes ',' and marks it as defined.
  // QuoteChar and NameValueSeparator below do the same.
  if (!(defined_ & sdDelimiter)) {
    delimiter_ = L',';
    defined_ |= sdDelimiter;
  }
  return delimiter_;
}

void TWideStrings::SetDelimiter(wchar_t c)
{
  delimiter_ = c;
  defined_ |= sdDelimiter;
}

wchar_t TWideStrings::QuoteChar() const
{
  if (!(defined_ & sdQuoteChar)) {
    quoteChar_ = L'"';
    defined_ |= sdQuoteChar;
  }
  return quoteChar_;
}

void TWideStrings::SetQuoteChar(wchar_t c)
{
  quoteChar_ = c;
  defined_ |= sdQuoteChar;
}

wchar_t TWideStrings::NameValueSeparator() const
{
  if (!(defined_ & sdNameValueSeparator)) {
    nameValueSeparator_ = L'=';
    defined_ |= sdNameValueSeparator;
  }
  return nameValueSeparator_;
}

void TWideStrings::SetNameValueSeparator(wchar_t c)
{
  nameValueSeparator_ = c;
  defined_ |= sdNameValueSeparator;
}

void TWideStrings::Error(const TResStringRec& message, int value) const
{
  // Always throws EStringListError, with the value formatted into the message.
  throw EStringListError(Format(WideLoadResString(&message).c_str(), value));
}

// ---------------------------------------------------------------------------
// TUniStrings

TUniStrings::TUniStrings() : ansiStrings_(new TAnsiStringsForWideStringsAdapter(this)) {}

TUniStrings::~TUniStrings()
{
  delete ansiStrings_;
}

void TUniStrings::DefineProperties(TFiler& filer)
{
  TWideStrings::DefineProperties(filer);
  // Read only: there is no writer and stored is false, so the list is always written under
  // "Strings" by the base.
  filer.DefineProperty(
      L"WideStrings", [this](TReader& reader) { ReadStringsValue(reader); }, nullptr, false);
  // Values of these two are bytes in their encoding; an ancestor's are skipped.
  auto readEncoded = [this](TReader& reader, std::wstring (*decode)(std::string_view)) {
    // A value from an ancestor is skipped without changing the list.
    if (reader.ReadingAncestor()) {
      reader.SkipValue();
      return;
    }
    reader.ReadListBegin();
    std::vector<std::wstring> values;
    while (!reader.EndOfList())
      values.push_back(reader.NextValue() == vaString ? decode(reader.ReadString()) : reader.ReadWideString());
    reader.ReadListEnd();
    ReadStoredList(values);
  };
  filer.DefineProperty(
      L"WideStringsW", [readEncoded](TReader& reader) { readEncoded(reader, UTF8Decode); }, nullptr, false);
  filer.DefineProperty(
      L"WideStrings_UTF7", [readEncoded](TReader& reader) { readEncoded(reader, UTF7Decode); }, nullptr, false);
}

void TUniStrings::LoadFromFile(const std::wstring& fileName)
{
  TUniFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  DetectStreamCharSet(stream);
  // Detection moves past a BOM, so the position goes back to 0 and LoadFromStream detects it
  // again.
  stream.SetPosition(0);
  LoadFromStream(stream);
}

void TUniStrings::LoadFromStream(TStream& stream)
{
  LoadFromStreamWithBOM(stream, true);
}

void TUniStrings::SaveToStream(TStream& stream) const
{
  SaveToStreamWithBOM(stream, true);
}

void TUniStrings::LoadFromStreamWithBOM(TStream& stream, bool detectBOM)
{
  UpdateScope scope(*this);
  // Detection consumes the BOM. Without detection, the rest of the stream is taken as
  // little-endian UTF-16.
  TStreamCharSet charSet = detectBOM ? DetectStreamCharSet(stream) : csUnicode;
  int64_t n = stream.Size() - stream.Position();
  if (n < 0) n = 0;
  if (n > INT32_MAX) throw EReadError(L"Stream read error");
  std::string bytes(static_cast<size_t>(n), '\0');
  if (n > 0) stream.ReadBuffer(bytes.data(), n);
  std::wstring text;
  switch (charSet) {
    case csUnicode:
    case csUnicodeSwapped:
      // An odd last byte is no part of the text.
      text.assign(bytes.size() / 2, L'\0');
      if (!text.empty()) std::memcpy(text.data(), bytes.data(), text.size() * 2);
      if (charSet == csUnicodeSwapped) StrSwapByteOrder(text.data());
      break;
    case csUtf8:
      text = UTF8Decode(bytes);
      break;
    case csAnsi:
      text = StringToWide(bytes);
      break;
  }
  SetTextStr(text);
}

void TUniStrings::SaveToStreamWithBOM(TStream& stream, bool writeBOM) const
{
  std::wstring text = GetTextStr();
  // Bytes FF FE come first, so LoadFromStreamWithBOM reads the file back as csUnicode.
  if (writeBOM) stream.WriteBuffer("\xFF\xFE", 2);
  stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size() * sizeof(wchar_t)));
}

void TUniStrings::SetAnsiStrings(TStrings* value)
{
  // Assigning through the adapter replaces the wide contents with the source's strings, widened in
  // the adapter's code page.
  ansiStrings_->Assign(value);
}

// ---------------------------------------------------------------------------
// TUniStringList

TUniStringList::~TUniStringList()
{
  // Freeing the list tells nobody.
  OnChange = nullptr;
  OnChanging = nullptr;
}

void TUniStringList::SetCapacity(int capacity)
{
  // A capacity below the count raises SUniListCapacityError. After a Clear, 0 is allowed.
  if (capacity < GetCount()) Error(SUniListCapacityError, capacity);
  // When shrinking, shrink_to_fit may leave the vector larger than asked. capacity_ still records
  // the requested value, and that value drives Grow.
  if (static_cast<size_t>(capacity) < items_.capacity())
    items_.shrink_to_fit();
  else
    items_.reserve(static_cast<size_t>(capacity));
  capacity_ = capacity;
}

void TUniStringList::Grow()
{
  // Above 64 the list grows by a quarter, above 8 by 16, otherwise by 4. Starting from 0 this
  // gives 4, 8, 12, 28, 44, 60, 76, 95.
  int delta = capacity_ > 64 ? capacity_ / 4 : (capacity_ > 8 ? 16 : 4);
  SetCapacity(capacity_ + delta);
}

int TUniStringList::CompareStrings(std::wstring_view a, std::wstring_view b) const
{
  return CaseSensitive() ? WideCompareStr(a, b) : WideCompareText(a, b);
}

void TUniStringList::Clear()
{
  // An empty list returns without any Changing or Changed notification.
  if (items_.empty()) return;
  Changing();
  items_.clear();
  SetCapacity(0);
  Changed();
}

void TUniStringList::Delete(int index)
{
  // The index is checked before Changing, so a bad index raises before anyone is notified.
  CheckIndex(index);
  Changing();
  items_.erase(items_.begin() + index);
  Changed();
}

int TUniStringList::IndexOfName(std::wstring_view name) const
{
  // On a sorted list, Find looks up "name" followed by the separator. The index it gives counts
  // only if it is in range and that item starts with the key: with "a=1" and "b=2", the name "b"
  // gives 1.
  if (!Sorted()) return TUniStrings::IndexOfName(name);
  std::wstring key = std::wstring(name) + NameValueSeparator();
  int index;
  Find(key, index);
  if (index < 0 || index >= GetCount()) return -1;
  std::wstring_view item = items_[static_cast<size_t>(index)].text;
  return CompareStrings(item.substr(0, key.size()), key) == 0 ? index : -1;
}

void TUniStringList::InsertItem(int index, const std::wstring& s, TObject* object)
{
  // Grows before inserting when the list is full, so capacity_ stays at or above the count.
  if (GetCount() == capacity_) Grow();
  TStringListOf::InsertItem(index, s, object);
}

// ---------------------------------------------------------------------------
// TAnsiStringsForWideStringsAdapter

unsigned TAnsiStringsForWideStringsAdapter::EffectiveCodePage() const
{
  // A code page of 0 means DefaultCodePage, read anew on each conversion.
  return codePage_ ? codePage_ : DefaultCodePage.load();
}

std::wstring TAnsiStringsForWideStringsAdapter::Widen(std::string_view s) const
{
  return StringToWideStringEx(s, EffectiveCodePage());
}

std::string TAnsiStringsForWideStringsAdapter::Narrow(std::wstring_view s) const
{
  return WideStringToStringEx(s, EffectiveCodePage());
}

std::string TAnsiStringsForWideStringsAdapter::Get(int index) const
{
  // Every read narrows the wide item and every write widens its argument, so the wide list stays
  // the only storage.
  return Narrow(wide_->Get(index));
}

void TAnsiStringsForWideStringsAdapter::Put(int index, const std::string& s)
{
  wide_->Put(index, Widen(s));
}

void TAnsiStringsForWideStringsAdapter::Insert(int index, const std::string& s)
{
  wide_->Insert(index, Widen(s));
}

void TAnsiStringsForWideStringsAdapter::LoadFromStream(TStream& stream)
{
  int64_t n = stream.Size() - stream.Position();
  if (n > INT32_MAX) throw EReadError(L"Stream read error");
  // The whole rest of the stream is taken as bytes in the effective code page and replaces the
  // wide contents.
  std::string bytes(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  wide_->SetTextStr(Widen(bytes));
}

void TAnsiStringsForWideStringsAdapter::SaveToStream(TStream& stream) const
{
  std::string text = Narrow(wide_->GetTextStr());
  if (!text.empty()) stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

void TAnsiStringsForWideStringsAdapter::SetUpdateState(bool updating)
{
  // Forwards to the wide list's counted BeginUpdate/EndUpdate.
  if (updating)
    wide_->BeginUpdate();
  else
    wide_->EndUpdate();
}

// ---------------------------------------------------------------------------
// TUniFileStream

TUniFileStream::TUniFileStream(const std::wstring& fileName, uint16_t mode) : THandleStream(INVALID_HANDLE_VALUE)
{
  // Only the exact value fmCreate creates the file. Any other mode opens an existing one.
  if (mode == fmCreate) {
    handle_ = WideFileCreate(fileName);
    if (handle_ == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      throw EWideFCreateError(
          FormatStrings(SUniFCreateError, {WideExpandFileName(fileName), WideSysErrorMessage(error)}));
    }
  } else {
    handle_ = WideFileOpen(fileName, mode);
    if (handle_ == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      throw EWideFOpenError(FormatStrings(SUniFOpenError, {WideExpandFileName(fileName), WideSysErrorMessage(error)}));
    }
  }
}

TUniFileStream::~TUniFileStream()
{
  // Closes the handle only if it is neither invalid nor null.
  if (handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr) CloseHandle(handle_);
}

// ---------------------------------------------------------------------------

TStreamCharSet DetectStreamCharSet(TStream& stream)
{
  int64_t left = stream.Size() - stream.Position();
  // Fewer than 2 bytes left gives csAnsi without moving the position.
  if (left < 2) return csAnsi;
  unsigned char b[3];
  stream.ReadBuffer(b, 2);
  // A UTF-16 BOM leaves the position just past its 2 bytes.
  if (b[0] == 0xFF && b[1] == 0xFE) return csUnicode;
  if (b[0] == 0xFE && b[1] == 0xFF) return csUnicodeSwapped;
  // Rewinds, then tests for a 3-byte UTF-8 BOM. A match leaves the position past the BOM, and no
  // match rewinds again, so csAnsi always leaves the position where it started.
  stream.Seek(-2, soCurrent);
  if (left >= 3) {
    stream.ReadBuffer(b, 3);
    if (b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return csUtf8;
    stream.Seek(-3, soCurrent);
  }
  return csAnsi;
}
