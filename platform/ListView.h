// The list view: the system's list view ("SysListView32") with its items,
// sub-items, columns, selection, focus, image lists, custom and owner
// drawing and sorting.
//
// The items live in the control (TListItems, in the window's order): the
// window holds only a reference to each item and asks for its texts and
// images when it shows them (the text callback, LVN_GETDISPINFOW). So the
// texts are UTF-16 whatever the code page, take no room in the window, and
// survive the window's re-creation; selection, focus and check marks are
// kept in the items while there is no window.
//
// The control belongs to the thread that made it: its items, sub-items and
// columns refuse any other thread (see TOwnerThread).
#pragma once

#include "platform/Win.h"

#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Collections.h"
#include "platform/CommonControls.h"
#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/ImageList.h"
#include "platform/ListControl.h"
#include "platform/Menus.h"

class TCustomListView;
class TListItems;
class TListItem;

KESTR_ENUM(TViewStyle, vsIcon, vsSmallIcon, vsList, vsReport)
KESTR_ENUM(TSortType, stNone, stData, stText, stBoth)
KESTR_ENUM(TItemChange, ctText, ctImage, ctState)
KESTR_ENUM(TDisplayCode, drBounds, drIcon, drLabel, drSelectBounds)
KESTR_ENUM(TCustomDrawStateItem, cdsSelected, cdsGrayed, cdsDisabled, cdsChecked, cdsFocused, cdsDefault, cdsHot,
           cdsMarked, cdsIndeterminate)
using TCustomDrawState = TSet<TCustomDrawStateItem>;

// Column widths that ask the view to fit the column to its texts / header.
constexpr int ColumnTextWidth = LVSCW_AUTOSIZE;
constexpr int ColumnHeaderWidth = LVSCW_AUTOSIZE_USEHEADER;

// ---------------------------------------------------------------------------
// Columns (report view)

class TListColumn : public TCollectionItem {
  KESTR_CLASS(TListColumn, TCollectionItem)
public:
  static void Publish(TPublisher<TListColumn>& p);
  explicit TListColumn(TCollection* collection);

  const std::wstring& Caption() const { return caption_; }
  void SetCaption(const std::wstring& value);
  // The window's width while the view shows the column (the user may have
  // dragged it), else the width set.
  int Width() const;
  void SetWidth(int value);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int value);
  int MinWidth() const { return minWidth_; }
  void SetMinWidth(int value);
  int MaxWidth() const { return maxWidth_; }
  void SetMaxWidth(int value);
  int Tag() const { return tag_; }
  void SetTag(int value) { tag_ = value; }

  // The view of the columns; nil outside one.
  TCustomListView* ListView() const;
  std::wstring DisplayName() const override;
  void Assign(TPersistent* source) override;

private:
  friend class TCustomListView;
  std::wstring caption_;
  int width_ = 50;
  TAlignment alignment_ = taLeftJustify;
  int imageIndex_ = -1;
  int minWidth_ = 0;
  int maxWidth_ = 0;
  int tag_ = 0;
};

class TListColumns : public TCollection {
  KESTR_CLASS(TListColumns, TCollection)
public:
  explicit TListColumns(TCustomListView* owner);
  TListColumns(TCustomListView* owner, const TClassInfo& itemClass, TItemFactory factory);

  TCustomListView* ListView() const { return view_; }
  // EListError outside 0..Count-1.
  TListColumn* Items(int index) const { return static_cast<TListColumn*>(TCollection::Items(index)); }
  TListColumn* Add() { return static_cast<TListColumn*>(TCollection::Add()); }
  TListColumn* Insert(int index) { return static_cast<TListColumn*>(TCollection::Insert(index)); }

protected:
  // The window's columns follow.
  void Update(TCollectionItem* item) override;

private:
  TCustomListView* view_;
};

// ---------------------------------------------------------------------------
// Items

// The sub-item texts of an item (the columns after the first), each with an
// optional object. Index errors are EListError "List index out of bounds".
class TListSubItems : public TPersistent {
  KESTR_CLASS(TListSubItems, TPersistent)
public:
  explicit TListSubItems(TListItem* owner) : owner_(owner) {}

  TListItem* Owner() const { return owner_; }
  int Count() const;
  std::wstring Get(int index) const;
  std::wstring operator[](int index) const { return Get(index); }
  void Put(int index, const std::wstring& text);
  TObject* Objects(int index) const;
  void PutObject(int index, TObject* object);
  int Add(const std::wstring& text) { return AddObject(text, nullptr); }
  int AddObject(const std::wstring& text, TObject* object);
  // index may be Count() (appends).
  void Insert(int index, const std::wstring& text) { InsertObject(index, text, nullptr); }
  void InsertObject(int index, const std::wstring& text, TObject* object);
  void Delete(int index);
  void Clear();
  int IndexOf(std::wstring_view text) const;
  // The view hears of the changes at the last EndUpdate.
  void BeginUpdate();
  void EndUpdate();
  // From other sub-items: texts and objects.
  void Assign(TPersistent* source) override;

private:
  struct Entry {
    std::wstring text;
    TObject* object = nullptr;
  };
  void CheckIndex(int index) const;
  void Changed();

  TListItem* owner_;
  std::vector<Entry> entries_;
  int updateCount_ = 0;
  bool changedInUpdate_ = false;
};

class TListItem : public TPersistent {
  KESTR_CLASS(TListItem, TPersistent)
public:
  // An item of owner's view; it joins the list through owner's Add,
  // Insert or AddItem.
  explicit TListItem(TListItems* owner);
  ~TListItem() override;

  TListItems* Owner() const { return owner_; }
  TCustomListView* ListView() const;
  // The position in the list; -1 while not in it.
  int Index() const;

  const std::wstring& Caption() const;
  void SetCaption(const std::wstring& value);
  TListSubItems* SubItems();
  const TListSubItems* SubItems() const;
  // What the view shows in the columns after the first (a descendant that
  // keeps its texts elsewhere answers here).
  virtual int SubItemCount() const;
  // Empty outside 0..SubItemCount()-1.
  virtual std::wstring SubItemText(int index) const;
  // Image of the sub-item's column (shown when the view asks for sub-item
  // images); -1 none.
  int SubItemImage(int index) const;
  void SetSubItemImage(int index, int image);

  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int value);
  // The state image (StateImages) when the view has no check boxes; -1 none.
  int StateIndex() const { return stateIndex_; }
  void SetStateIndex(int value);
  int OverlayIndex() const { return overlayIndex_; }
  void SetOverlayIndex(int value);
  int Indent() const { return indent_; }
  void SetIndent(int value);
  void* Data() const { return data_; }
  void SetData(void* value) { data_ = value; }
  // The check box (views with Checkboxes).
  bool Checked() const;
  void SetChecked(bool value);
  bool Selected() const;
  void SetSelected(bool value);
  bool Focused() const;
  void SetFocused(bool value);

  // Leaves the list and frees the item.
  void Delete();
  void MakeVisible(bool partialOK);
  // In the view's client coordinates; empty without a window.
  RECT DisplayRect(TDisplayCode code) const;
  // Shows the item again (texts and images are asked anew).
  void Update();

  // From another item: caption, data, images, indent, sub-items (texts,
  // objects and images) and check mark.
  void Assign(TPersistent* source) override;

protected:
  // The index in the view's window, -1 when the item is not shown in one.
  int WindowIndex() const;
  HWND ViewWindow() const;
  void CheckThread() const;
  // A text, image or the sub-items changed: the window shows it again and
  // the view hears of it.
  void Changed(TItemChange change);

private:
  friend class TListItems;
  friend class TListSubItems;
  friend class TCustomListView;
  // Selection, focus and check mark into / out of the window.
  void ApplyState(HWND window, int index);
  void SaveState(HWND window, int index);
  UINT StateImageMask() const;

  TListItems* owner_;
  bool inList_ = false;
  bool deleting_ = false;
  // Where the item stood when last looked up (checked before use).
  mutable int indexHint_ = -1;
  // Sub-items the window already asks the texts of.
  int windowSubItems_ = 0;
  std::wstring caption_;
  std::unique_ptr<TListSubItems> subItems_;
  std::vector<int> subItemImages_;
  int imageIndex_ = -1;
  int stateIndex_ = -1;
  int overlayIndex_ = -1;
  int indent_ = 0;
  void* data_ = nullptr;
  bool checked_ = false;
  bool selected_ = false;
  bool focused_ = false;
};

// Which class a view makes its items of: the class and how to make one.
struct TListItemClass {
  const TClassInfo* info = nullptr;
  TListItem* (*create)(TListItems* owner) = nullptr;
};
template <typename T>
TListItemClass ListItemClassOf()
{
  return TListItemClass{&T::StaticClassInfo(), [](TListItems* owner) -> TListItem* { return new T(owner); }};
}

class TListItems : public TPersistent {
  KESTR_CLASS(TListItems, TPersistent)
public:
  explicit TListItems(TCustomListView* owner) : owner_(owner) {}
  ~TListItems() override;

  TCustomListView* Owner() const { return owner_; }
  int Count() const;
  // EListError "List index out of bounds (%d)" outside 0..Count-1.
  TListItem* Item(int index) const;
  TListItem* operator[](int index) const { return Item(index); }
  TListItem* Add();
  // index 0..Count; EListError otherwise.
  TListItem* Insert(int index);
  // Puts item (one made for this list and in no list yet; nil: a new one)
  // at index (-1 appends) and returns it.
  virtual TListItem* AddItem(TListItem* item, int index = -1);
  void Delete(int index);
  void Clear();
  // The window is not redrawn until the last EndUpdate (which also sorts a
  // view that sorts itself).
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }
  int IndexOf(const TListItem* item) const;
  // From other items: as many items, each assigned.
  void Assign(TPersistent* source) override;

protected:
  void CheckThread() const;

private:
  friend class TListItem;
  friend class TCustomListView;
  // The item of a window notification: by index, checked against the
  // reference the window keeps; nil when it names no item of the list.
  TListItem* FromWindow(int index, LPARAM reference) const;
  void InsertIntoWindow(TListItem* item, int index);
  // Takes the item at index out of the list and the window (not freed).
  void Unlink(int index);

  TCustomListView* owner_;
  std::vector<TListItem*> items_;
  int updateCount_ = 0;
};

// ---------------------------------------------------------------------------
// The view

using TLVChangeEvent = Closure<void(TObject* sender, TListItem* item, TItemChange change)>;
using TLVChangingEvent = Closure<void(TObject* sender, TListItem* item, TItemChange change, bool& allowChange)>;
using TLVSelectItemEvent = Closure<void(TObject* sender, TListItem* item, bool selected)>;
using TLVDeletedEvent = Closure<void(TObject* sender, TListItem* item)>;
using TLVColumnClickEvent = Closure<void(TObject* sender, TListColumn* column)>;
using TLVCompareEvent = Closure<void(TObject* sender, TListItem* item1, TListItem* item2, int data, int& compare)>;
using TLVCustomDrawEvent = Closure<void(TCustomListView* sender, const RECT& rect, bool& defaultDraw)>;
using TLVCustomDrawItemEvent =
    Closure<void(TCustomListView* sender, TListItem* item, TCustomDrawState state, bool& defaultDraw)>;
using TLVCustomDrawSubItemEvent =
    Closure<void(TCustomListView* sender, TListItem* item, int subItem, TCustomDrawState state, bool& defaultDraw)>;
using TLVDrawItemEvent = Closure<void(TCustomListView* sender, TListItem* item, RECT rect, TOwnerDrawState state)>;
using TLVEditingEvent = Closure<void(TObject* sender, TListItem* item, bool& allowEdit)>;
using TLVEditedEvent = Closure<void(TObject* sender, TListItem* item, std::wstring& text)>;
using TLVInfoTipEvent = Closure<void(TObject* sender, TListItem* item, std::wstring& infoTip)>;
using TLVCreateItemClassEvent = Closure<void(TCustomListView* sender, TListItemClass& itemClass)>;

class TCustomListView : public TWinControl, public IListItemTarget {
  KESTR_CLASS(TCustomListView, TWinControl)
public:
  static void Publish(TPublisher<TCustomListView>& p);

  explicit TCustomListView(TComponent* owner);
  ~TCustomListView() override;

  // Made on first use (descendants choose their classes).
  TListItems* Items();
  TListColumns* Columns();
  TListColumn* Column(int index) { return Columns()->Items(index); }

  TViewStyle ViewStyle() const { return viewStyle_; }
  void SetViewStyle(TViewStyle value);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle value);
  // Labels cannot be edited in place.
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  bool MultiSelect() const { return multiSelect_; }
  void SetMultiSelect(bool value);
  // The selection is not shown while the view has no focus.
  bool HideSelection() const { return hideSelection_; }
  void SetHideSelection(bool value);
  // The whole row shows as selected (report view).
  bool RowSelect() const { return rowSelect_; }
  void SetRowSelect(bool value);
  bool GridLines() const { return gridLines_; }
  void SetGridLines(bool value);
  bool Checkboxes() const { return checkboxes_; }
  void SetCheckboxes(bool value);
  bool HotTrack() const { return hotTrack_; }
  void SetHotTrack(bool value);
  bool ShowColumnHeaders() const { return showColumnHeaders_; }
  void SetShowColumnHeaders(bool value);
  // Column headers can be clicked (OnColumnClick).
  bool ColumnClick() const { return columnClick_; }
  void SetColumnClick(bool value);
  // Report view rows drawn by DrawItem / OnDrawItem.
  bool OwnerDraw() const { return ownerDraw_; }
  void SetOwnerDraw(bool value);
  // stText and stBoth keep the items sorted by caption as they are added
  // and renamed.
  TSortType SortType() const { return sortType_; }
  void SetSortType(TSortType value);

  TImageList* SmallImages() const { return smallImages_; }
  void SetSmallImages(TImageList* value);
  TImageList* LargeImages() const { return largeImages_; }
  void SetLargeImages(TImageList* value);
  TImageList* StateImages() const { return stateImages_; }
  void SetStateImages(TImageList* value);

  // -- Selection and focus
  // The first selected item; nil when none. Setting selects only that one.
  TListItem* Selected();
  void SetSelected(TListItem* item);
  int SelCount();
  TListItem* ItemFocused();
  void SetItemFocused(TListItem* item);
  // The index of the focused item (the current row); -1 when none.
  // Setting selects and focuses only that item (-1 clears the selection).
  int ItemIndex();
  void SetItemIndex(int index);
  void SelectAll();
  void ClearSelection();

  // -- Where things are (a window is needed; nil / 0 without one)
  TListItem* GetItemAt(int x, int y);
  TListItem* TopItem();
  int VisibleRowCount();
  void Scroll(int dx, int dy);

  // -- Sorting: the items and the window's rows in order of OnCompare, or
  // of lstrcmpW of the captions without it; equal items keep their order.
  bool AlphaSort();
  bool CustomSort(const std::function<int(TListItem* a, TListItem* b)>& compare);

  // Appends an item with that caption whose Data is object.
  void AddItem(const std::wstring& caption, TObject* object) override;
  // Every selected item's caption and data into destination.
  virtual void CopySelection(IListItemTarget* destination);

  // The canvas of custom and owner drawing (valid inside those events).
  TCanvas* Canvas() { return &canvas_; }

  void Loaded() override;

  TLVChangeEvent OnChange;
  TLVChangingEvent OnChanging;
  TLVSelectItemEvent OnSelectItem;
  TLVDeletedEvent OnDeletion;
  TLVDeletedEvent OnInsert;
  TLVColumnClickEvent OnColumnClick;
  TLVCompareEvent OnCompare;
  TLVCustomDrawEvent OnCustomDraw;
  TLVCustomDrawItemEvent OnCustomDrawItem;
  TLVCustomDrawSubItemEvent OnCustomDrawSubItem;
  TLVDrawItemEvent OnDrawItem;
  TLVEditingEvent OnEditing;
  TLVEditedEvent OnEdited;
  TLVInfoTipEvent OnInfoTip;
  TLVCreateItemClassEvent OnCreateItemClass;

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void Dispatch(TMessage& msg) override;
  TBasicActionLink* CreateActionLink() override;
  void Notification(TComponent* component, TOperation operation) override;

  // The item made by Items.Add/Insert: of the class OnCreateItemClass
  // chooses (TListItem by default).
  virtual TListItem* CreateListItem();
  virtual TListItems* CreateListItems();
  virtual TListColumns* CreateListColumns();
  // The class of new items before OnCreateItemClass.
  virtual TListItemClass DefaultItemClass() const { return ListItemClassOf<TListItem>(); }
  // The LVS_EX_* styles the properties ask for.
  virtual DWORD ExtendedStyle() const;
  // Owner drawing of one row: OnDrawItem, else the caption on the brush.
  virtual void DrawItem(TListItem* item, RECT rect, TOwnerDrawState state);
  // <0, 0, >0: OnCompare, else lstrcmpW of the captions.
  virtual int CompareItems(TListItem* a, TListItem* b, int data);
  virtual bool CanChange(TListItem* item, TItemChange change);
  virtual void Change(TListItem* item, TItemChange change);
  virtual void ColumnClicked(TListColumn* column);
  // The item a window notification names (see TListItems).
  TListItem* NotifiedItem(int index, LPARAM reference);
  void CheckThread() const { ownerThread_.Check(L"List view"); }

  // Notification handlers (CN_NOTIFY).
  void CNNotify(TMessage& msg);
  void GetDispInfo(NMLVDISPINFOW& info);
  LRESULT CustomDraw(NMLVCUSTOMDRAW& draw);

private:
  friend class TListItems;
  friend class TListItem;
  friend class TListColumns;
  friend class TListColumn;
  void ItemChanged(TListItem* item, TItemChange change);
  void ItemsEndUpdate();
  // The window asks for the texts of every sub-item the item has (up to the
  // columns it shows).
  void EnsureSubItemTexts(TListItem* item, int index);
  // The window's columns from Columns.
  void UpdateColumns();
  void UpdateColumn(int index);
  void SaveColumnWidths();
  void ApplyImageLists();
  void ApplyExtendedStyle();
  void ApplyColors();
  void SetStyleBit(DWORD bit, bool on);
  void SetImageList(TImageList*& field, TImageList* value, int which);
  bool SortBy(const std::function<int(TListItem* a, TListItem* b)>& compare);
  // The window's order from the items' (their positions after a sort).
  static int CALLBACK CompareByPosition(LPARAM a, LPARAM b, LPARAM);
  void SortIfAuto();

  TOwnerThread ownerThread_;
  std::unique_ptr<TListItems> items_;
  std::unique_ptr<TListColumns> columns_;
  int windowColumns_ = 0;
  TViewStyle viewStyle_ = vsIcon;
  TBorderStyle borderStyle_ = bsSingle;
  bool readOnly_ = false;
  bool multiSelect_ = false;
  bool hideSelection_ = true;
  bool rowSelect_ = false;
  bool gridLines_ = false;
  bool checkboxes_ = false;
  bool hotTrack_ = false;
  bool showColumnHeaders_ = true;
  bool columnClick_ = true;
  bool ownerDraw_ = false;
  TSortType sortType_ = stNone;
  TImageList* smallImages_ = nullptr;
  TImageList* largeImages_ = nullptr;
  TImageList* stateImages_ = nullptr;
  TCanvas canvas_;
  // Window notifications of the view's own doing (re-inserting items)
  // reach no event.
  int quietWindow_ = 0;
  bool sortPending_ = false;
};

class TListView : public TCustomListView {
  KESTR_CLASS(TListView, TCustomListView)
public:
  explicit TListView(TComponent* owner) : TCustomListView(owner) {}
};
