// Narrow string lists: TStrings (abstract) and TStringList, holding text in
// the ANSI code page, each string with an optional object.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Events.h"
#include "platform/Objects.h"
#include "platform/StringListOf.h"

class TStream;

class TStrings : public TPersistent {
  KESTR_CLASS(TStrings, TPersistent)
public:
  // The storage every list provides.
  virtual std::string Get(int index) const = 0;
  virtual int GetCount() const = 0;
  virtual TObject* GetObject(int index) const;
  virtual void Put(int index, const std::string& s);
  virtual void PutObject(int index, TObject* object);
  virtual void Insert(int index, const std::string& s) = 0;
  virtual void InsertObject(int index, const std::string& s, TObject* object);
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;

  virtual int Add(const std::string& s);
  virtual int AddObject(const std::string& s, TObject* object);
  virtual void AddStrings(const TStrings& strings);
  virtual int IndexOf(std::string_view s) const;
  virtual int IndexOfObject(const TObject* object) const;
  virtual void Exchange(int index1, int index2);
  virtual void Move(int curIndex, int newIndex);
  void Append(const std::string& s) { Add(s); }
  int Count() const { return GetCount(); }
  std::string operator[](int index) const { return Get(index); }
  bool Equals(const TStrings& other) const;

  // name=value lines.
  int IndexOfName(std::string_view name) const;
  std::string Names(int index) const;
  std::string Values(std::string_view name) const;
  void SetValue(std::string_view name, const std::string& value);
  std::string ValueFromIndex(int index) const;

  // Lines joined by CR LF / split at CR, LF or CR LF.
  virtual std::string GetTextStr() const;
  virtual void SetTextStr(std::string_view text);
  std::string Text() const { return GetTextStr(); }
  void SetText(std::string_view text) { SetTextStr(text); }

  // Delimited text: entries quoted with QuoteChar when they hold blanks, the
  // delimiter or the quote; on reading, blanks also separate entries.
  char Delimiter() const { return delimiter_; }
  void SetDelimiter(char c) { delimiter_ = c; }
  char QuoteChar() const { return quoteChar_; }
  void SetQuoteChar(char c) { quoteChar_ = c; }
  std::string DelimitedText() const;
  void SetDelimitedText(std::string_view text);
  std::string CommaText() const;
  void SetCommaText(std::string_view text);

  virtual void LoadFromFile(const std::wstring& fileName);
  virtual void LoadFromStream(TStream& stream);
  virtual void SaveToFile(const std::wstring& fileName) const;
  virtual void SaveToStream(TStream& stream) const;

  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }

  void Assign(TPersistent* source) override;
  // Layouts store the lines as "Strings = ( 'a' 'b' )".
  void DefineProperties(TFiler& filer) override;

protected:
  // Called when updates begin (true) and end (false).
  virtual void SetUpdateState(bool /*updating*/) {}
  [[noreturn]] void Error(const wchar_t* format, int value) const;

private:
  int updateCount_ = 0;
  char delimiter_ = ',';
  char quoteChar_ = '"';
};

class TStringList : public TStringListOf<TStringList, TStrings, char> {
  KESTR_CLASS(TStringList, TStrings)
public:
  using TStringListSortCompare = TCompare;

  TStringList() = default;
  ~TStringList() override;

  void Delete(int index) override;
  void Clear() override;

  // When set, the list frees the objects it holds.
  bool OwnsObjects() const { return ownsObjects_; }
  void SetOwnsObjects(bool on) { ownsObjects_ = on; }

protected:
  int CompareStrings(std::string_view a, std::string_view b) const override;

private:
  friend TStringListOf;
  static const wchar_t* IndexErrorMessage() { return L"List index out of bounds (%d)"; }
  static const wchar_t* SortedListMessage() { return L"Operation not allowed on sorted list"; }
  static const wchar_t* DuplicateMessage() { return L"String list does not allow duplicates"; }

  bool ownsObjects_ = false;
};
