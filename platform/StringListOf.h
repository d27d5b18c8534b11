// What the narrow and the wide string lists do alike over their own character
// type: items of text and object kept in order, the halving search of a
// sorted list and the place it gives a new string, the quick sort, and change
// events that an update gathers into one pair.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Events.h"
#include "platform/Objects.h"

enum class TDuplicates { dupIgnore, dupAccept, dupError };

// Self is the list class; it supplies its messages (IndexErrorMessage(),
// SortedListMessage(), DuplicateMessage()) and overrides CompareStrings.
// Base is the list interface it implements with strings of Char.
template <class Self, class Base, typename Char>
class TStringListOf : public Base {
public:
  using String = std::basic_string<Char>;
  using View = std::basic_string_view<Char>;
  using TCompare = std::function<int(Self& list, int index1, int index2)>;

  String Get(int index) const override;
  int GetCount() const override { return static_cast<int>(items_.size()); }
  TObject* GetObject(int index) const override;
  void Put(int index, const String& s) override;
  void PutObject(int index, TObject* object) override;
  void Insert(int index, const String& s) override { InsertObject(index, s, nullptr); }
  void InsertObject(int index, const String& s, TObject* object) override;
  int Add(const String& s) override { return AddObject(s, nullptr); }
  int AddObject(const String& s, TObject* object) override;
  int IndexOf(View s) const override;
  void Exchange(int index1, int index2) override;
  // <0, 0, >0 by the list's own order.
  virtual int CompareStrings(View a, View b) const = 0;

  // Halving search (a sorted list): true and the index when found (the first
  // of equal items where duplicates are accepted), else false and the index
  // where s would go.
  virtual bool Find(View s, int& index) const;
  virtual void Sort();
  // Quick sort (not stable) of an unsorted list with two or more items.
  virtual void CustomSort(const TCompare& compare);

  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates d) { duplicates_ = d; }
  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool on);
  bool Updating() const { return updating_; }

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

protected:
  struct Item {
    String text;
    TObject* object = nullptr;
  };

  void SetUpdateState(bool updating) override;
  virtual void Changed();
  virtual void Changing();
  virtual void InsertItem(int index, const String& s, TObject* object);
  void CheckIndex(int index) const;

  std::vector<Item> items_;

private:
  void QuickSort(int left, int right, const TCompare& compare);
  void ExchangeItems(int index1, int index2) { std::swap(items_[Slot(index1)], items_[Slot(index2)]); }
  static size_t Slot(int index) { return static_cast<size_t>(index); }
  Self& AsSelf() { return static_cast<Self&>(*this); }

  bool updating_ = false;
  bool sorted_ = false;
  bool caseSensitive_ = false;
  TDuplicates duplicates_ = TDuplicates::dupIgnore;
};

// ---------------------------------------------------------------------------

template <class Self, class Base, typename Char>
void TStringListOf<Self, Base, Char>::CheckIndex(int index) const
{
  if (index < 0 || index >= GetCount()) this->Error(Self::IndexErrorMessage(), index);
}

template <class Self, class Base, typename Char>
auto TStringListOf<Self, Base, Char>::Get(int index) const -> String
{
  CheckIndex(index);
  return items_[Slot(index)].text;
}

template <class Self, class Base, typename Char>
TObject* TStringListOf<Self, Base, Char>::GetObject(int index) const
{
  CheckIndex(index);
  return items_[Slot(index)].object;
}

template <class Self, class Base, typename Char>
void TStringListOf<Self, Base, Char>::Put(int index, const String& s)
{
  if (sorted_) throw EStringListError(Self::SortedListMessage());
  CheckIndex(index);
  Changing();
  items_[Slot(index)].text = s;
  Changed();
}

template <class Self, class Base, typename Char>
void TStringListOf<Self, Base, Char>::PutObject(int index, TObject* object)
{
  CheckIndex(index);
  Changing();
  items_[Slot(index)].object = object;
  Changed();
}

template <class Self, class Base, typename Char>
void TStringListOf<Self, Base, Char>::InsertObject(int index, const String& s, TObject* object)
{
  if (sorted_) throw EStringListError(Self::SortedListMessage());
  if (index < 0 || index > GetCount()) this->Error(Self::IndexErrorMessage(), index);
  InsertItem(index, s, object);
}

template <class Self, class Base, typename Char>
void TStringListOf<Self, Base, Char>::InsertItem(int index, const String& s, TObject* object)
{
  Changing();
  items_.insert(items_.begin() + index, Item{s, object});
  Changed();
}

template <class Self, class Base, typename Char>
int TStringListOf<Self, Base, Char>::AddObject(const String& s, TObject* object)
{
  int index;
  if (!sorted_) {
    index = GetCount();
  } else if (Find(s, index)) {
    switch (duplicates_) {
      case TDuplicates::dupIgnore:
        return index;
      case TDuplicates::dupError:
        throw EStringListError(Self::DuplicateMessage());
      case TDuplicates::dupAccept:
        break;
    }
  }
  InsertItem(index, s, object);
  return index;
}

template <class Self, class Base, typename Char>
int TStringListOf<Self, Base, Char>::IndexOf(View s) const
{
  int index;
  if (sorted_) return Find(s, index) ? index : -1;
  for (index = 0; index < GetCount(); ++index)
    if (CompareStrings(items_[Slot(index)].text, s) == 0) return index;
  return -1;
}

template <class Self, class Base, typename Char>
void TStringListOf<Self, Base, Char>::Exchange(int index1, int index2)
{
  CheckIndex(index1);
  CheckIndex(index2);
  Changing();
  ExchangeItems(index1, index2);
  Changed();
}

template <class Self, class Base, typename Char>
bool TStringListOf<Self, Base, Char>::Find(View s, int& index) const
{
  bool found = false;
  int lo = 0, hi = GetCount() - 1;
  while (lo <= hi) {
    int mid = (lo + hi) >> 1;
    int c = CompareStrings(items_[Slot(mid)].text, s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        if (duplicates_ != TDuplicates::dupAccept) lo = mid;
      }
    }
  }
  index = lo;
  return found;
}

template <class Self, class Base, typename Char>
void TStringListOf<Self, Base, Char>::Sort()
{
  CustomSort([](Self& self, int a, int b) {
    TStringListOf& list = self;
    return list.CompareStrings(list.items_[Slot(a)].text, list.items_[Slot(b)].text);
  });
}

template <class Self, class Base, typename Char>
void TStringListOf<Self, Base, Char>::CustomSort(const TCompare& compare)
{
  if (sorted_ || GetCount() < 2) return;
  Changing();
  QuickSort(0, GetCount() - 1, compare);
  Changed();
}

template <class Self, class Base, typename Char>
void TStringListOf<Self, Base, Char>::QuickSort(int left, int right, const TCompare& compare)
{
  int i, j;
  do {
    i = left;
    j = right;
    int pivot = (left + right) >> 1;
    do {
      // The bounds keep a comparison that contradicts itself inside the list.
      while (i < right && compare(AsSelf(), i, pivot) < 0) ++i;
      while (j > left && compare(AsSelf(), j, pivot) > 0) --j;
      if (i <= j) {
        if (i != j) ExchangeItems(i, j);
        if (pivot == i)
          pivot = j;
        else if (pivot == j)
          pivot = i;
        ++i;
        --j;
      }
    } while (i <= j);
    if (left < j) QuickSort(left, j, compare);
    left = i;
  } while (i < right);
}

template <class Self, class Base, typename Char>
void TStringListOf<Self, Base, Char>::SetSorted(bool sorted)
{
  if (sorted_ == sorted) return;
  if (sorted) Sort();
  sorted_ = sorted;
}

template <class Self, class Base, typename Char>
void TStringListOf<Self, Base, Char>::SetCaseSensitive(bool on)
{
  if (caseSensitive_ == on) return;
  caseSensitive_ = on;
  // A sorted list must follow its new order, or Find goes wrong.
  if (sorted_) {
    sorted_ = false;
    Sort();
    sorted_ = true;
  }
}

template <class Self, class Base, typename Char>
void TStringListOf<Self, Base, Char>::SetUpdateState(bool updating)
{
  // One OnChanging as the update begins and one OnChange as it ends.
  if (updating) {
    Changing();
    updating_ = true;
  } else {
    updating_ = false;
    Changed();
  }
}

template <class Self, class Base, typename Char>
void TStringListOf<Self, Base, Char>::Changed()
{
  if (!updating_ && OnChange) OnChange(this);
}

template <class Self, class Base, typename Char>
void TStringListOf<Self, Base, Char>::Changing()
{
  if (!updating_ && OnChanging) OnChanging(this);
}
