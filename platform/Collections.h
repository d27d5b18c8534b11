// Collections: an owned, ordered list of items of one class (list-view
// columns, status panels, ...), stored in layouts as "Prop = < item ... end >".
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Objects.h"

class TCollection;

enum class TCollectionNotification { cnAdded, cnExtracting, cnDeleting };

class TCollectionItem : public TPersistent {
  KESTR_CLASS(TCollectionItem, TPersistent)
public:
  // Joins the collection (when given) at its end.
  explicit TCollectionItem(TCollection* collection);
  // Leaves its collection.
  ~TCollectionItem() override;

  TCollection* Collection() const { return collection_; }
  // Moves the item to another collection (nil: out of any).
  void SetCollection(TCollection* collection);
  int Index() const;
  void SetIndex(int index);
  // Unique within the collection, never reused.
  int ID() const { return id_; }
  virtual std::wstring DisplayName() const;

protected:
  // Tells the collection this item (or, with allItems, every item) changed.
  void Changed(bool allItems);

private:
  friend class TCollection;
  TCollection* collection_ = nullptr;
  int id_ = 0;
};

class TCollection : public TPersistent {
  KESTR_CLASS(TCollection, TPersistent)
public:
  using TItemFactory = std::function<TCollectionItem*(TCollection*)>;
  template <typename Item>
  static TItemFactory FactoryOf()
  {
    return [](TCollection* c) -> TCollectionItem* { return new Item(c); };
  }

  TCollection(TPersistent* owner, const TClassInfo& itemClass, TItemFactory factory);
  // Frees every item.
  ~TCollection() override;

  TPersistent* Owner() const { return owner_; }
  const TClassInfo& ItemClass() const { return itemClass_; }
  int Count() const { return static_cast<int>(items_.size()); }
  // EListError "List index out of bounds (%d)" outside 0..Count-1.
  TCollectionItem* Items(int index) const;
  TCollectionItem* Add();
  TCollectionItem* Insert(int index);
  void Delete(int index);
  void Clear();
  TCollectionItem* FindItemID(int id) const;

  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }

  // From another collection: the same number of items, each assigned.
  void Assign(TPersistent* source) override;

protected:
  // An item changed (nil: the whole collection); outside updates only.
  virtual void Update(TCollectionItem* /*item*/) {}
  virtual void Notify(TCollectionItem* /*item*/, TCollectionNotification /*action*/) {}
  void Changed();

private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* item);
  void RemoveItem(TCollectionItem* item);
  void ItemChanged(TCollectionItem* item);

  TPersistent* owner_;
  const TClassInfo& itemClass_;
  TItemFactory factory_;
  std::vector<TCollectionItem*> items_;
  int nextId_ = 0;
  int updateCount_ = 0;
};
