// Narrow string lists: TStrings (abstract) and TStringList, holding text in
// the ANSI code page, each string with an optional object.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Events.h"
#include "platform/Objects.h"

class TStream;

enum class TDuplicates { dupIgnore, dupAccept, dupError };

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

class TStringList : public TStrings {
  KESTR_CLASS(TStringList, TStrings)
public:
  using TStringListSortCompare = std::function<int(TStringList& list, int index1, int index2)>;

  TStringList() = default;
  ~TStringList() override;

  std::string Get(int index) const override;
  int GetCount() const override { return static_cast<int>(items_.size()); }
  TObject* GetObject(int index) const override;
  void Put(int index, const std::string& s) override;
  void PutObject(int index, TObject* object) override;
  void Insert(int index, const std::string& s) override;
  void InsertObject(int index, const std::string& s, TObject* object) override;
  void Delete(int index) override;
  void Clear() override;
  int Add(const std::string& s) override;
  int AddObject(const std::string& s, TObject* object) override;
  int IndexOf(std::string_view s) const override;
  void Exchange(int index1, int index2) override;

  // Binary search in a sorted list: true and the index when found, else
  // false and the index where the string would go.
  virtual bool Find(std::string_view s, int& index) const;
  virtual void Sort();
  virtual void CustomSort(const TStringListSortCompare& compare);

  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates d) { duplicates_ = d; }
  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool on);
  // When set, the list frees the objects it holds.
  bool OwnsObjects() const { return ownsObjects_; }
  void SetOwnsObjects(bool on) { ownsObjects_ = on; }

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

protected:
  void SetUpdateState(bool updating) override;
  virtual void Changed();
  virtual void Changing();
  virtual int CompareStrings(std::string_view a, std::string_view b) const;

private:
  struct Item {
    std::string text;
    TObject* object = nullptr;
  };
  void CheckIndex(int index) const;
  void InsertItem(int index, const std::string& s, TObject* object);

  std::vector<Item> items_;
  bool sorted_ = false;
  bool caseSensitive_ = false;
  bool ownsObjects_ = false;
  bool updating_ = false;
  TDuplicates duplicates_ = TDuplicates::dupIgnore;
};
