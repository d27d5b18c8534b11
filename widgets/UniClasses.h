// UTF-16 string lists and wide-named file streams: TWideStrings (abstract),
// TUniStrings (byte-order-mark load and save, an ANSI view), the concrete
// TUniStringList every text file of the program goes through, the ANSI
// adapter over the framework's TStrings, TUniFileStream and
// DetectStreamCharSet.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Events.h"
#include "platform/Objects.h"
#include "platform/Streams.h"
#include "platform/StringListOf.h"
#include "platform/Strings.h"
#include "widgets/UniSystem.h"

class TFiler;
class TReader;
class TAnsiStringsForWideStringsAdapter;

KESTR_EXCEPTION(EWideFCreateError, EFCreateError);
KESTR_EXCEPTION(EWideFOpenError, EFOpenError);

// Messages of the lists and the file stream.
extern const TResStringRec SUniListIndexError;     // "List index out of bounds (%d)"
extern const TResStringRec SUniSortedListError;    // "Operation not allowed on sorted list"
extern const TResStringRec SUniDuplicateString;    // "String list does not allow duplicates"
extern const TResStringRec SUniListCapacityError;  // "List capacity out of bounds (%d)"
extern const TResStringRec SUniFCreateError;       // "Cannot create file "%s". %s"
extern const TResStringRec SUniFOpenError;         // "Cannot open file "%s". %s"

// Locale-aware comparison (the user's default locale): <0, 0, >0.
int WideCompareText(std::wstring_view a, std::wstring_view b);  // ignoring case
int WideCompareStr(std::wstring_view a, std::wstring_view b);

// Calls fn(std::wstring_view line) for each line of text, split as
// TWideStrings::SetTextStr splits it: at CR, LF, CR LF or U+2028 (a break
// of each kind in that order ends one line), up to the first NUL.
template <typename Fn>
void ForEachTextLine(std::wstring_view text, Fn&& fn)
{
  auto isBreak = [](wchar_t c) { return c == L'\r' || c == L'\n' || c == L'\u2028'; };
  size_t p = 0;
  const size_t n = text.size();
  while (p < n && text[p] != L'\0') {
    size_t start = p;
    while (p < n && text[p] != L'\0' && !isBreak(text[p])) ++p;
    fn(text.substr(start, p - start));
    if (p < n && text[p] == L'\r') ++p;
    if (p < n && text[p] == L'\n') ++p;
    if (p < n && text[p] == L'\u2028') ++p;
  }
}

// ---------------------------------------------------------------------------

class TWideStrings : public TPersistent {
  KESTR_CLASS(TWideStrings, TPersistent)
public:
  // Flags of Defined().
  enum : uint8_t { sdDelimiter = 1, sdQuoteChar = 2, sdNameValueSeparator = 4 };

  TWideStrings() = default;

  void Assign(TPersistent* source) override;
  // Stored form "Strings": the items as a list of UTF-16 values.
  void DefineProperties(TFiler& filer) override;

  virtual std::wstring Get(int index) const = 0;
  virtual int GetCapacity() const { return GetCount(); }
  virtual int GetCount() const = 0;
  virtual TObject* GetObject(int index) const;
  // Every item followed by CR LF.
  virtual std::wstring GetTextStr() const;
  virtual void Put(int index, const std::wstring& s);
  virtual void PutObject(int index, TObject* object);
  virtual void SetCapacity(int capacity);
  // Lines end at CR LF, CR, LF or U+2028; the text ends at U+0000.
  virtual void SetTextStr(std::wstring_view text);
  virtual int CompareStrings(std::wstring_view a, std::wstring_view b) const;
  virtual int Add(const std::wstring& s);
  virtual int AddObject(const std::wstring& s, TObject* object);
  // ANSI strings are widened from the default code page.
  virtual void AddStrings(const TStrings& strings);
  virtual void AddStrings(const TWideStrings& strings);
  virtual void Clear() = 0;
  virtual void Delete(int index) = 0;
  virtual void Exchange(int index1, int index2);
  // A WideBufNew copy of the text; the caller frees it with WideBufFree.
  virtual wchar_t* GetText() const;
  virtual int IndexOf(std::wstring_view s) const;
  virtual int IndexOfName(std::wstring_view name) const;
  virtual int IndexOfObject(const TObject* object) const;
  virtual void Insert(int index, const std::wstring& s) = 0;
  virtual void InsertObject(int index, const std::wstring& s, TObject* object);
  virtual void LoadFromFile(const std::wstring& fileName);
  // The remaining bytes as UTF-16LE, no mark test.
  virtual void LoadFromStream(TStream& stream);
  virtual void Move(int curIndex, int newIndex);
  // Written to a temporary file in the same folder that then replaces the
  // file: a failed save raises and leaves the previous file as it was.
  virtual void SaveToFile(const std::wstring& fileName) const;
  // The text as UTF-16LE, no mark.
  virtual void SaveToStream(TStream& stream) const;
  virtual void SetText(const wchar_t* buffer);

  int Count() const { return GetCount(); }
  int Capacity() const { return GetCapacity(); }
  std::wstring operator[](int index) const { return Get(index); }
  std::wstring Text() const { return GetTextStr(); }

  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }
  // Same count and every string equal unit for unit.
  bool Equals(const TWideStrings& other) const;

  // The three characters take their defaults ("," '"' "=") when first read.
  uint8_t Defined() const { return defined_; }
  wchar_t Delimiter() const;
  void SetDelimiter(wchar_t c);
  wchar_t QuoteChar() const;
  void SetQuoteChar(wchar_t c);
  wchar_t NameValueSeparator() const;
  void SetNameValueSeparator(wchar_t c);

  // Reading the stored forms: a whole text, or a list of values.
  void ReadStoredText(const std::wstring& text);
  void ReadStoredList(const std::vector<std::wstring>& values);

protected:
  void AssignTo(TPersistent* dest) override;
  virtual void SetUpdateState(bool /*updating*/) {}
  // EStringListError with the message formatted with value.
  [[noreturn]] void Error(const TResStringRec& message, int value) const;
  // Reads "Strings" (one string value or a list of values).
  void ReadStringsValue(TReader& reader);

private:
  int updateCount_ = 0;
  mutable uint8_t defined_ = 0;
  mutable wchar_t delimiter_ = L',';
  mutable wchar_t quoteChar_ = L'"';
  mutable wchar_t nameValueSeparator_ = L'=';
};

// ---------------------------------------------------------------------------

class TUniStrings : public TWideStrings {
  KESTR_CLASS(TUniStrings, TWideStrings)
public:
  TUniStrings();
  ~TUniStrings() override;

  // Also reads the older forms "WideStrings" (as "Strings"), "WideStringsW"
  // (UTF-8 values) and "WideStrings_UTF7" (UTF-7 values); never writes them.
  void DefineProperties(TFiler& filer) override;

  // Detects a byte-order mark (DetectStreamCharSet), then loads.
  void LoadFromFile(const std::wstring& fileName) override;
  void LoadFromStream(TStream& stream) override;
  // FF FE, then the text as UTF-16LE.
  void SaveToStream(TStream& stream) const override;

  // detectBOM: UTF-16LE/BE or UTF-8 by their marks, else the ANSI code page;
  // without it UTF-16LE. The list changes only once everything was read.
  void LoadFromStreamWithBOM(TStream& stream, bool detectBOM);
  void SaveToStreamWithBOM(TStream& stream, bool writeBOM) const;

  // An ANSI view of this list; assigning an ANSI list replaces the contents.
  TAnsiStringsForWideStringsAdapter* AnsiStrings() const { return ansiStrings_; }
  void SetAnsiStrings(TStrings* value);

private:
  TAnsiStringsForWideStringsAdapter* ansiStrings_;
};

// ---------------------------------------------------------------------------

class TUniStringList : public TStringListOf<TUniStringList, TUniStrings, wchar_t> {
  KESTR_CLASS(TUniStringList, TUniStrings)
public:
  using TCompareProc = TCompare;

  TUniStringList() = default;
  ~TUniStringList() override;

  int GetCapacity() const override { return capacity_; }
  void SetCapacity(int capacity) override;
  int CompareStrings(std::wstring_view a, std::wstring_view b) const override;
  void Clear() override;
  void Delete(int index) override;
  int IndexOfName(std::wstring_view name) const override;

protected:
  void InsertItem(int index, const std::wstring& s, TObject* object) override;

private:
  friend TStringListOf;
  static const TResStringRec& IndexErrorMessage() { return SUniListIndexError; }
  static std::wstring SortedListMessage() { return WideLoadResString(&SUniSortedListError); }
  static std::wstring DuplicateMessage() { return WideLoadResString(&SUniDuplicateString); }
  void Grow();

  int capacity_ = 0;
};

// ---------------------------------------------------------------------------

// The framework's ANSI list interface over a wide list (not owned): strings
// are converted with codePage (0: the default code page).
class TAnsiStringsForWideStringsAdapter : public TStrings {
  KESTR_CLASS(TAnsiStringsForWideStringsAdapter, TStrings)
public:
  explicit TAnsiStringsForWideStringsAdapter(TWideStrings* wide, unsigned codePage = 0)
      : wide_(wide), codePage_(codePage)
  {
  }
  unsigned CodePage() const { return codePage_; }

  std::string Get(int index) const override;
  int GetCount() const override { return wide_->GetCount(); }
  TObject* GetObject(int index) const override { return wide_->GetObject(index); }
  void Put(int index, const std::string& s) override;
  void PutObject(int index, TObject* object) override { wide_->PutObject(index, object); }
  void Insert(int index, const std::string& s) override;
  void Delete(int index) override { wide_->Delete(index); }
  void Clear() override { wide_->Clear(); }
  // The remaining bytes as ANSI text in the code page.
  void LoadFromStream(TStream& stream) override;
  // The wide text converted, no mark.
  void SaveToStream(TStream& stream) const override;

protected:
  void SetUpdateState(bool updating) override;

private:
  unsigned EffectiveCodePage() const;
  std::wstring Widen(std::string_view s) const;
  std::string Narrow(std::wstring_view s) const;

  TWideStrings* wide_;
  unsigned codePage_;
};

// ---------------------------------------------------------------------------

// Writes a file through a temporary file in the same folder that then
// replaces it in one step: a write that fails part-way leaves the old file as
// it was. EWideFCreateError when the file cannot be written.
void SaveFileReplacing(const std::wstring& fileName, const std::function<void(TStream&)>& write);

// A file opened by its wide name. mode: fmCreate (65535) creates the file
// anew (read/write, no sharing); anything else opens an existing file with
// the access of its low two bits and the sharing of bits 4..7. Raises
// EWideFCreateError / EWideFOpenError with the full name and the reason.
class TUniFileStream : public THandleStream {
  KESTR_CLASS(TUniFileStream, THandleStream)
public:
  TUniFileStream(const std::wstring& fileName, uint16_t mode);
  ~TUniFileStream() override;
};

// Character sets found by DetectStreamCharSet.
enum TStreamCharSet { csAnsi = 0, csUnicode = 1, csUnicodeSwapped = 2, csUtf8 = 3 };

// Looks for a byte-order mark at the stream's position: stays after a mark
// it found, else where it was.
TStreamCharSet DetectStreamCharSet(TStream& stream);
