// TUniListView: the list view of the task lists and the message log, with
// TUniListItems, TUniListItem (wide caption and TWideSubItems) and
// TUniListColumns / TUniListColumn.
//
// Item interface of the task engine and the windows (all texts UTF-16):
//   TUniListItem* row = view->Items()->Add();        // or Insert(index)
//   row->SetCaption(L"1");
//   row->SubItems()->Add(L"名称");  ...                // one per column after the first
//   row->SetImageIndex(RowImageWaiting);
//   view->Items()->Item(i)->SubItems()->Put(7, RowDownloading);
// A sub-item the row lacks shows as empty; Put beyond the count is an
// EListError. Items must be used on the thread that made the view.
#pragma once

#include "platform/ListView.h"
#include "widgets/UniClasses.h"
#include "widgets/UniComCtrls.h"

class TUniListItem;
class TUniCustomListView;

// The sub-item texts of a TUniListItem: a wide string list over the item's
// own sub-items (texts and objects), so the view shows every change.
class TWideSubItems : public TUniStrings {
  KESTR_CLASS(TWideSubItems, TUniStrings)
public:
  explicit TWideSubItems(TUniListItem* owner);

  TUniListItem* OwnerItem() const { return owner_; }

  std::wstring Get(int index) const override;
  int GetCount() const override;
  TObject* GetObject(int index) const override;
  void Put(int index, const std::wstring& s) override;
  void PutObject(int index, TObject* object) override;
  int AddObject(const std::wstring& s, TObject* object) override;
  void Insert(int index, const std::wstring& s) override;
  void InsertObject(int index, const std::wstring& s, TObject* object) override;
  void Delete(int index) override;
  void Clear() override;

protected:
  void SetUpdateState(bool updating) override;

private:
  TListSubItems* Store() const;
  TUniListItem* owner_;
};

class TUniListItem : public TListItem {
  KESTR_CLASS(TUniListItem, TListItem)
public:
  explicit TUniListItem(TListItems* owner);
  ~TUniListItem() override;

  TUniCustomListView* ListView() const;
  TWideSubItems* SubItems();

private:
  std::unique_ptr<TWideSubItems> wideSubItems_;
};

class TUniListItems : public TListItems {
  KESTR_CLASS(TUniListItems, TListItems)
public:
  explicit TUniListItems(TCustomListView* owner) : TListItems(owner) {}

  TUniListItem* Item(int index) const { return static_cast<TUniListItem*>(TListItems::Item(index)); }
  TUniListItem* operator[](int index) const { return Item(index); }
  TUniListItem* Add() { return static_cast<TUniListItem*>(TListItems::Add()); }
  TUniListItem* Insert(int index) { return static_cast<TUniListItem*>(TListItems::Insert(index)); }
  // item must be a TUniListItem (EUniInternalError otherwise).
  TUniListItem* AddItem(TListItem* item, int index = -1) override;
};

class TUniListColumn : public TListColumn {
  KESTR_CLASS(TUniListColumn, TListColumn)
public:
  explicit TUniListColumn(TCollection* collection) : TListColumn(collection) {}
  void DefineProperties(TFiler& filer) override;
};

class TUniListColumns : public TListColumns {
  KESTR_CLASS(TUniListColumns, TListColumns)
public:
  explicit TUniListColumns(TCustomListView* owner)
      : TListColumns(owner, TUniListColumn::StaticClassInfo(), FactoryOf<TUniListColumn>())
  {
  }
  TUniListColumn* Items(int index) const { return static_cast<TUniListColumn*>(TListColumns::Items(index)); }
  TUniListColumn* Add() { return static_cast<TUniListColumn*>(TListColumns::Add()); }
  TUniListColumn* Insert(int index) { return static_cast<TUniListColumn*>(TListColumns::Insert(index)); }
};

class TUniCustomListView : public TUniComCtl<TCustomListView> {
  KESTR_CLASS(TUniCustomListView, TUniComCtl<TCustomListView>)
public:
  explicit TUniCustomListView(TComponent* owner) : TUniComCtl<TCustomListView>(owner) {}

  TUniListItems* Items() { return static_cast<TUniListItems*>(TCustomListView::Items()); }
  TUniListColumns* Columns() { return static_cast<TUniListColumns*>(TCustomListView::Columns()); }
  TUniListColumn* Column(int index) { return Columns()->Items(index); }
  TUniListItem* Selected() { return static_cast<TUniListItem*>(TCustomListView::Selected()); }
  TUniListItem* ItemFocused() { return static_cast<TUniListItem*>(TCustomListView::ItemFocused()); }
  TUniListItem* GetItemAt(int x, int y) { return static_cast<TUniListItem*>(TCustomListView::GetItemAt(x, y)); }
  TUniListItem* TopItem() { return static_cast<TUniListItem*>(TCustomListView::TopItem()); }

protected:
  void CreateWindowHandle(const TCreateParams& params) override;
  // Draws the selection of a list without the focus in the selection's
  // own colours: the control's faint grey hides it (a "select all" from a
  // button seems to do nothing).
  void WndProc(TMessage& msg) override;
  // Of the class OnCreateItemClass chooses, which must descend from
  // TUniListItem (EUniInternalError "Internal Error:
  // OnCreateItemClass.ItemClass must inherit from TUniListItem.").
  TListItem* CreateListItem() override;
  TListItems* CreateListItems() override;
  TListColumns* CreateListColumns() override;
  TListItemClass DefaultItemClass() const override { return ListItemClassOf<TUniListItem>(); }
  DWORD ExtendedStyle() const override;
};

class TUniListView : public TUniCustomListView {
  KESTR_CLASS(TUniListView, TUniCustomListView)
public:
  explicit TUniListView(TComponent* owner) : TUniCustomListView(owner) {}
};

// The unit's classes are registered for layouts once it is linked; a unit
// that includes this header links it.
int LinkUniListView();
inline const int kLinkUniListView = LinkUniListView();
