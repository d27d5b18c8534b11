/*
 * Items join and leave a collection only through InsertItem and RemoveItem, which keep the item's
 * collection_ and the collection's items_ in step. Item ids come from nextId_, which only grows.
 * Changes reach the virtual Update through Changed and ItemChanged, which are held back while
 * updateCount_ is above zero; Notify reports each join, extraction and deletion whatever the
 * count.
 */
#include "platform/Collections.h"

#include <algorithm>

TCollectionItem::TCollectionItem(TCollection* collection)
{
  // Joining here gives the item its id and a place at the end, with cnAdded but no change report.
  SetCollection(collection);
}

TCollectionItem::~TCollectionItem()
{
  if (collection_) collection_->RemoveItem(this);
}

void TCollectionItem::SetCollection(TCollection* collection)
{
  if (collection == collection_) return;
  // Leaving the old collection first means an item never sits in two lists; with nil it only
  // leaves.
  if (collection_) collection_->RemoveItem(this);
  if (collection) collection->InsertItem(this);
}

int TCollectionItem::Index() const
{
  if (!collection_) return -1;
  auto& items = collection_->items_;
  // A linear search; an item in a collection is always found in its items_.
  return static_cast<int>(std::find(items.begin(), items.end(), this) - items.begin());
}

void TCollectionItem::SetIndex(int index)
{
  int current = Index();
  if (current < 0 || index == current) return;
  auto& items = collection_->items_;
  // Out-of-range targets move to an end: with 3 items, SetIndex(10) from 0 clamps to 2, the last
  // place.
  index = std::clamp(index, 0, static_cast<int>(items.size()) - 1);
  items.erase(items.begin() + current);
  items.insert(items.begin() + index, this);
  // The order of every item changed, so the report names no item.
  Changed(true);
}

std::wstring TCollectionItem::DisplayName() const
{
  return ClassName();
}

void TCollectionItem::Changed(bool allItems)
{
  if (collection_) collection_->ItemChanged(allItems ? nullptr : this);
}

TCollection::TCollection(TPersistent* owner, const TClassInfo& itemClass, TItemFactory factory)
    : owner_(owner), itemClass_(itemClass), factory_(std::move(factory))
{
}

TCollection::~TCollection()
{
  // Raising the count without lowering it keeps RemoveItem's Changed from calling Update for each
  // item freed.
  ++updateCount_;  // no change reports while going
  while (!items_.empty()) {
    TCollectionItem* item = items_.back();
    RemoveItem(item);
    item->Free();
  }
}

TCollectionItem* TCollection::Items(int index) const
{
  if (index < 0 || index >= Count()) throw EListError(Format(L"List index out of bounds (%d)", index));
  return items_[static_cast<size_t>(index)];
}

TCollectionItem* TCollection::Add()
{
  TCollectionItem* item = factory_(this);
  // A wrong class is freed, and its destructor takes it back out of the collection before the
  // throw.
  if (!item->ClassInfo().InheritsFrom(itemClass_)) {
    item->Free();
    throw EInvalidOperation(L"Collection items must be of class " + std::wstring(itemClass_.name));
  }
  // Covers a factory whose item did not join this collection in its constructor.
  if (item->collection_ != this) item->SetCollection(this);
  Changed();
  return item;
}

TCollectionItem* TCollection::Insert(int index)
{
  TCollectionItem* item = Add();
  // Two reports follow: Add's Changed, then SetIndex's whole-collection change.
  item->SetIndex(index);
  return item;
}

void TCollection::Delete(int index)
{
  TCollectionItem* item = Items(index);
  // cnDeleting comes before RemoveItem's cnExtracting; only deletions send both.
  Notify(item, TCollectionNotification::cnDeleting);
  RemoveItem(item);
  item->Free();
}

void TCollection::Clear()
{
  if (items_.empty()) return;
  // Held so that the whole clear gives one Update, at EndUpdate.
  BeginUpdate();
  try {
    while (!items_.empty()) Delete(Count() - 1);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

TCollectionItem* TCollection::FindItemID(int id) const
{
  for (TCollectionItem* item : items_)
    if (item->id_ == id) return item;
  return nullptr;
}

void TCollection::BeginUpdate()
{
  ++updateCount_;
}

void TCollection::EndUpdate()
{
  // An EndUpdate without a BeginUpdate is ignored; only reaching zero reports.
  if (updateCount_ > 0 && --updateCount_ == 0) Changed();
}

void TCollection::Assign(TPersistent* source)
{
  auto* other = dynamic_cast<TCollection*>(source);
  if (!other) {
    TPersistent::Assign(source);
    return;
  }
  // Clear and every Add are folded into one report at the end.
  BeginUpdate();
  try {
    Clear();
    for (TCollectionItem* item : other->items_) Add()->Assign(item);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TCollection::Changed()
{
  if (updateCount_ == 0) Update(nullptr);
}

void TCollection::InsertItem(TCollectionItem* item)
{
  // Runs inside the item's constructor: its class is not known yet.
  items_.push_back(item);
  item->collection_ = this;
  item->id_ = nextId_++;
  Notify(item, TCollectionNotification::cnAdded);
}

void TCollection::RemoveItem(TCollectionItem* item)
{
  Notify(item, TCollectionNotification::cnExtracting);
  items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
  item->collection_ = nullptr;
  Changed();
}

void TCollection::ItemChanged(TCollectionItem* item)
{
  if (updateCount_ == 0) Update(item);
}
