// Columns, items and sub-items of the list view.
#include <algorithm>

#include "platform/ListView.h"

namespace {

// Throws EListError with the offending index in its message.
[[noreturn]] void IndexError(int index)
{
  throw EListError(Format(L"List index out of bounds (%d)", index));
}

// While alive, the view's window notifications reach no event.
struct QuietWindow {
  // Counts rather than sets a flag, so nested guards work. The destructor restores the count even
  // when an exception leaves the scope.
  explicit QuietWindow(int& counter) : counter_(counter) { ++counter_; }
  ~QuietWindow() { --counter_; }
  int& counter_;
};

}  // namespace

// ---------------------------------------------------------------------------
// TListColumn

void TListColumn::Publish(TPublisher<TListColumn>& p)
{
  p.Property(L"Alignment", &TListColumn::Alignment, &TListColumn::SetAlignment).Default(taLeftJustify);
  p.Property(L"Caption", &TListColumn::Caption, &TListColumn::SetCaption);
  p.Property(L"ImageIndex", &TListColumn::ImageIndex, &TListColumn::SetImageIndex).Default(-1);
  p.Property(L"MaxWidth", &TListColumn::MaxWidth, &TListColumn::SetMaxWidth).Default(0);
  p.Property(L"MinWidth", &TListColumn::MinWidth, &TListColumn::SetMinWidth).Default(0);
  p.Property(L"Tag", &TListColumn::Tag, &TListColumn::SetTag).Default(0);
  p.Property(L"Width", &TListColumn::Width, &TListColumn::SetWidth).Default(50);
}

TListColumn::TListColumn(TCollection* collection) : TCollectionItem(collection) {}

TCustomListView* TListColumn::ListView() const
{
  // The view is reached through the owning collection; the result is null when the column is not
  // in a TListColumns.
  auto* columns = dynamic_cast<TListColumns*>(Collection());
  return columns ? columns->ListView() : nullptr;
}

void TListColumn::SetCaption(const std::wstring& value)
{
  if (caption_ == value) return;
  caption_ = value;
  Changed(false);
}

int TListColumn::Width() const
{
  TCustomListView* view = ListView();
  int index = Index();
  // In report style with a window, the live width is read from the control for columns the window
  // has, so a width the user dragged is seen. Otherwise width_ is returned.
  if (view && view->HandleAllocated() && view->ViewStyle() == vsReport && index < view->windowColumns_)
    return static_cast<int>(SendMessageW(view->Handle(), LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(index), 0));
  return width_;
}

void TListColumn::SetWidth(int value)
{
  // A negative width passes through unclamped. Otherwise the value is capped at maxWidth_ when
  // that is above 0, then raised to minWidth_, so the minimum wins: min 30, max 20, value 50 gives
  // 20, then 30.
  if (value >= 0) {
    if (maxWidth_ > 0) value = std::min(value, maxWidth_);
    value = std::max(value, minWidth_);
  }
  width_ = value;
  // There is no equality check, so every call raises Changed.
  Changed(false);
}

void TListColumn::SetAlignment(TAlignment value)
{
  if (alignment_ == value) return;
  alignment_ = value;
  Changed(false);
}

void TListColumn::SetImageIndex(int value)
{
  if (imageIndex_ == value) return;
  imageIndex_ = value;
  Changed(false);
}

void TListColumn::SetMinWidth(int value)
{
  // Negative values become 0. The width is raised only when it is non-negative and below the new
  // minimum.
  minWidth_ = std::max(value, 0);
  if (width_ >= 0 && width_ < minWidth_) SetWidth(minWidth_);
}

void TListColumn::SetMaxWidth(int value)
{
  maxWidth_ = std::max(value, 0);
  // 0 means no maximum.
  if (maxWidth_ > 0 && width_ > maxWidth_) SetWidth(maxWidth_);
}

std::wstring TListColumn::DisplayName() const
{
  return caption_.empty() ? TCollectionItem::DisplayName() : caption_;
}

void TListColumn::Assign(TPersistent* source)
{
  auto* other = dynamic_cast<TListColumn*>(source);
  if (!other) {
    TCollectionItem::Assign(source);
    return;
  }
  caption_ = other->caption_;
  // Width() rather than width_, so the source's live window width is copied. Fields are set
  // directly without clamping, and a single Changed follows.
  width_ = other->Width();
  alignment_ = other->alignment_;
  imageIndex_ = other->imageIndex_;
  minWidth_ = other->minWidth_;
  maxWidth_ = other->maxWidth_;
  tag_ = other->tag_;
  Changed(false);
}

// ---------------------------------------------------------------------------
// TListColumns

TListColumns::TListColumns(TCustomListView* owner)
    : TListColumns(owner, TListColumn::StaticClassInfo(), FactoryOf<TListColumn>())
{
}

TListColumns::TListColumns(TCustomListView* owner, const TClassInfo& itemClass, TItemFactory factory)
    : TCollection(owner, itemClass, std::move(factory)), view_(owner)
{
}

void TListColumns::Update(TCollectionItem* item)
{
  // A null item means all columns changed; otherwise only that item's column is updated.
  if (!view_) return;
  view_->CheckThread();
  if (item)
    view_->UpdateColumn(item->Index());
  else
    view_->UpdateColumns();
}

// ---------------------------------------------------------------------------
// TListSubItems

int TListSubItems::Count() const
{
  owner_->CheckThread();
  return static_cast<int>(entries_.size());
}

void TListSubItems::CheckIndex(int index) const
{
  owner_->CheckThread();
  if (index < 0 || index >= static_cast<int>(entries_.size())) IndexError(index);
}

std::wstring TListSubItems::Get(int index) const
{
  CheckIndex(index);
  return entries_[static_cast<size_t>(index)].text;
}

void TListSubItems::Put(int index, const std::wstring& text)
{
  CheckIndex(index);
  // Setting the same text raises no notice.
  if (entries_[static_cast<size_t>(index)].text == text) return;
  entries_[static_cast<size_t>(index)].text = text;
  Changed();
}

TObject* TListSubItems::Objects(int index) const
{
  CheckIndex(index);
  return entries_[static_cast<size_t>(index)].object;
}

void TListSubItems::PutObject(int index, TObject* object)
{
  CheckIndex(index);
  // Setting an object raises no change notice, unlike Put.
  entries_[static_cast<size_t>(index)].object = object;
}

int TListSubItems::AddObject(const std::wstring& text, TObject* object)
{
  owner_->CheckThread();
  int index = static_cast<int>(entries_.size());
  InsertObject(index, text, object);
  return index;
}

void TListSubItems::InsertObject(int index, const std::wstring& text, TObject* object)
{
  owner_->CheckThread();
  if (index < 0 || index > static_cast<int>(entries_.size())) IndexError(index);
  entries_.insert(entries_.begin() + index, Entry{text, object});
  // Images are stored per sub-item index. A -1 is inserted so that later images stay with their
  // sub-items. An index past the end of the images needs nothing, since missing entries read as
  // -1.
  if (static_cast<size_t>(index) < owner_->subItemImages_.size())
    owner_->subItemImages_.insert(owner_->subItemImages_.begin() + index, -1);
  Changed();
}

void TListSubItems::Delete(int index)
{
  CheckIndex(index);
  entries_.erase(entries_.begin() + index);
  // The images shift down with the sub-items, just as they shift up on insert.
  if (static_cast<size_t>(index) < owner_->subItemImages_.size())
    owner_->subItemImages_.erase(owner_->subItemImages_.begin() + index);
  Changed();
}

void TListSubItems::Clear()
{
  owner_->CheckThread();
  if (entries_.empty()) return;
  entries_.clear();
  owner_->subItemImages_.clear();
  Changed();
}

int TListSubItems::IndexOf(std::wstring_view text) const
{
  owner_->CheckThread();
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].text == text) return static_cast<int>(i);
  return -1;
}

void TListSubItems::BeginUpdate()
{
  owner_->CheckThread();
  ++updateCount_;
}

void TListSubItems::EndUpdate()
{
  owner_->CheckThread();
  // An EndUpdate at count 0 is ignored. Only the outermost one sends a single ctText, and only
  // when something changed in between.
  if (updateCount_ == 0 || --updateCount_ > 0) return;
  if (changedInUpdate_) {
    changedInUpdate_ = false;
    owner_->Changed(ctText);
  }
}

void TListSubItems::Changed()
{
  if (updateCount_ > 0) {
    changedInUpdate_ = true;
    return;
  }
  owner_->Changed(ctText);
}

void TListSubItems::Assign(TPersistent* source)
{
  auto* other = dynamic_cast<TListSubItems*>(source);
  if (!other) {
    TPersistent::Assign(source);
    return;
  }
  owner_->CheckThread();
  if (other == this) return;
  // Copies texts and objects only; sub-item images are left to TListItem::Assign. There is no
  // equality check, so a notice always follows.
  entries_ = other->entries_;
  Changed();
}

// ---------------------------------------------------------------------------
// TListItem

TListItem::TListItem(TListItems* owner) : owner_(owner), subItems_(std::make_unique<TListSubItems>(this)) {}

TListItem::~TListItem()
{
  // Freed directly while in the list: it leaves it first.
  if (inList_ && owner_ && !deleting_) {
    // deleting_ stops this path from running again and makes FromWindow ignore the item.
    // TListItems sets deleting_ before its own Free calls, so those skip the unlink here.
    deleting_ = true;
    int index = owner_->IndexOf(this);
    // Unlinking removes the item's window row and its slot in the list, so the list holds no
    // pointer to a freed item.
    if (index >= 0) owner_->Unlink(index);
  }
}

TCustomListView* TListItem::ListView() const
{
  return owner_ ? owner_->Owner() : nullptr;
}

void TListItem::CheckThread() const
{
  if (TCustomListView* view = ListView()) view->CheckThread();
}

int TListItem::Index() const
{
  CheckThread();
  // -1 for an item that is not in a list.
  if (!inList_ || !owner_) return -1;
  const auto& items = owner_->items_;
  // The cached index is checked first, which is constant time while the item has not moved.
  // Otherwise a linear search runs and refreshes the cache.
  if (indexHint_ >= 0 && static_cast<size_t>(indexHint_) < items.size() &&
      items[static_cast<size_t>(indexHint_)] == this)
    return indexHint_;
  auto it = std::find(items.begin(), items.end(), this);
  indexHint_ = it == items.end() ? -1 : static_cast<int>(it - items.begin());
  return indexHint_;
}

HWND TListItem::ViewWindow() const
{
  TCustomListView* view = ListView();
  return view && view->HandleAllocated() ? view->Handle() : nullptr;
}

int TListItem::WindowIndex() const
{
  // Items are inserted into items_ and the window, and deleted from both, at the same indexes, so
  // an item's list index is also its window row.
  if (!inList_ || !ViewWindow()) return -1;
  return Index();
}

const std::wstring& TListItem::Caption() const
{
  CheckThread();
  return caption_;
}

void TListItem::SetCaption(const std::wstring& value)
{
  CheckThread();
  if (caption_ == value) return;
  caption_ = value;
  Changed(ctText);
  // A caption change may move the item when the view sorts automatically.
  if (inList_)
    if (TCustomListView* view = ListView()) view->SortIfAuto();
}

TListSubItems* TListItem::SubItems()
{
  CheckThread();
  return subItems_.get();
}

const TListSubItems* TListItem::SubItems() const
{
  CheckThread();
  return subItems_.get();
}

int TListItem::SubItemCount() const
{
  return subItems_->Count();
}

std::wstring TListItem::SubItemText(int index) const
{
  // An out-of-range index gives empty text instead of throwing, unlike Get.
  if (index < 0 || index >= SubItemCount()) return std::wstring();
  return subItems_->Get(index);
}

int TListItem::SubItemImage(int index) const
{
  CheckThread();
  // A missing image entry reads as -1.
  if (index < 0 || static_cast<size_t>(index) >= subItemImages_.size()) return -1;
  return subItemImages_[static_cast<size_t>(index)];
}

void TListItem::SetSubItemImage(int index, int image)
{
  CheckThread();
  // The sub-item must exist. The images vector is grown with -1 up to the index.
  if (index < 0 || index >= SubItemCount()) IndexError(index);
  if (subItemImages_.size() <= static_cast<size_t>(index)) subItemImages_.resize(static_cast<size_t>(index) + 1, -1);
  subItemImages_[static_cast<size_t>(index)] = image;
  Changed(ctImage);
}

void TListItem::SetImageIndex(int value)
{
  CheckThread();
  if (imageIndex_ == value) return;
  imageIndex_ = value;
  Changed(ctImage);
}

void TListItem::SetIndent(int value)
{
  CheckThread();
  if (indent_ == value) return;
  indent_ = value;
  Changed(ctImage);
}

void TListItem::SetStateIndex(int value)
{
  CheckThread();
  if (stateIndex_ == value) return;
  stateIndex_ = value;
  int index = WindowIndex();
  TCustomListView* view = ListView();
  // With checkboxes the state image shows the check mark, so stateIndex_ is only stored and not
  // sent to the window.
  if (index >= 0 && !view->Checkboxes()) {
    LVITEMW it{};
    it.stateMask = LVIS_STATEIMAGEMASK;
    it.state = StateImageMask();
    SendMessageW(ViewWindow(), LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&it));
  }
}

void TListItem::SetOverlayIndex(int value)
{
  CheckThread();
  if (overlayIndex_ == value) return;
  overlayIndex_ = value;
  int index = WindowIndex();
  if (index >= 0) {
    LVITEMW it{};
    it.stateMask = LVIS_OVERLAYMASK;
    // The window numbers overlays from 1, so overlay 0 is sent as 1; -1 clears the overlay.
    it.state = value >= 0 ? INDEXTOOVERLAYMASK(static_cast<UINT>(value) + 1) : 0;
    SendMessageW(ViewWindow(), LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&it));
  }
}

UINT TListItem::StateImageMask() const
{
  TCustomListView* view = ListView();
  // With checkboxes, state image 1 means unchecked and 2 means checked. Otherwise stateIndex_ + 1
  // is used, with 0 meaning no image.
  if (view && view->Checkboxes()) return INDEXTOSTATEIMAGEMASK(checked_ ? 2u : 1u);
  return stateIndex_ >= 0 ? INDEXTOSTATEIMAGEMASK(static_cast<UINT>(stateIndex_) + 1) : 0;
}

bool TListItem::Checked() const
{
  CheckThread();
  int index = WindowIndex();
  if (index >= 0 && ListView()->Checkboxes()) {
    auto state = static_cast<UINT>(
        SendMessageW(ViewWindow(), LVM_GETITEMSTATE, static_cast<WPARAM>(index), LVIS_STATEIMAGEMASK));
    // The state image index sits in bits 12 to 15, and 2 means checked.
    return (state >> 12) == 2;
  }
  return checked_;
}

void TListItem::SetChecked(bool value)
{
  CheckThread();
  // checked_ is kept whether or not a window exists, so the value is known again once a window is
  // made.
  checked_ = value;
  int index = WindowIndex();
  if (index >= 0 && ListView()->Checkboxes()) {
    LVITEMW it{};
    it.stateMask = LVIS_STATEIMAGEMASK;
    it.state = StateImageMask();
    SendMessageW(ViewWindow(), LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&it));
  }
}

bool TListItem::Selected() const
{
  CheckThread();
  int index = WindowIndex();
  if (index >= 0)
    return (SendMessageW(ViewWindow(), LVM_GETITEMSTATE, static_cast<WPARAM>(index), LVIS_SELECTED) & LVIS_SELECTED) !=
           0;
  return selected_;
}

void TListItem::SetSelected(bool value)
{
  CheckThread();
  TCustomListView* view = ListView();
  // Without a window the control keeps a single selection itself.
  if (value && inList_ && view && !view->MultiSelect() && !ViewWindow())
    for (TListItem* other : owner_->items_) other->selected_ = false;
  selected_ = value;
  int index = WindowIndex();
  if (index >= 0) {
    LVITEMW it{};
    it.stateMask = LVIS_SELECTED;
    it.state = value ? LVIS_SELECTED : 0;
    SendMessageW(ViewWindow(), LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&it));
  }
}

bool TListItem::Focused() const
{
  CheckThread();
  int index = WindowIndex();
  if (index >= 0)
    return (SendMessageW(ViewWindow(), LVM_GETITEMSTATE, static_cast<WPARAM>(index), LVIS_FOCUSED) & LVIS_FOCUSED) != 0;
  return focused_;
}

void TListItem::SetFocused(bool value)
{
  CheckThread();
  if (value && inList_) {
    // One item of a list has the focus.
    if (!ViewWindow())
      for (TListItem* other : owner_->items_) other->focused_ = false;
  }
  focused_ = value;
  int index = WindowIndex();
  if (index >= 0) {
    LVITEMW it{};
    it.stateMask = LVIS_FOCUSED;
    it.state = value ? LVIS_FOCUSED : 0;
    SendMessageW(ViewWindow(), LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&it));
  }
}

// Pushes all stored state flags in one message. It runs after a row is inserted and after Assign.
void TListItem::ApplyState(HWND window, int index)
{
  LVITEMW it{};
  it.stateMask = LVIS_SELECTED | LVIS_FOCUSED | LVIS_STATEIMAGEMASK | LVIS_OVERLAYMASK;
  it.state = (selected_ ? LVIS_SELECTED : 0) | (focused_ ? LVIS_FOCUSED : 0) | StateImageMask() |
             (overlayIndex_ >= 0 ? INDEXTOOVERLAYMASK(static_cast<UINT>(overlayIndex_) + 1) : 0);
  SendMessageW(window, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&it));
}

// Copies the window's selection and focus, and the check only when checkboxes are on, back into
// the fields. The overlay is not read.
void TListItem::SaveState(HWND window, int index)
{
  auto state = static_cast<UINT>(SendMessageW(window, LVM_GETITEMSTATE, static_cast<WPARAM>(index),
                                              LVIS_SELECTED | LVIS_FOCUSED | LVIS_STATEIMAGEMASK));
  selected_ = (state & LVIS_SELECTED) != 0;
  focused_ = (state & LVIS_FOCUSED) != 0;
  if (ListView()->Checkboxes()) checked_ = ((state & LVIS_STATEIMAGEMASK) >> 12) == 2;
}

void TListItem::Delete()
{
  CheckThread();
  if (!inList_) return;
  int index = Index();
  // owner_->Delete runs OnDeletion and then frees this item, so nothing may touch this object
  // after the call.
  if (index >= 0) owner_->Delete(index);
}

void TListItem::MakeVisible(bool partialOK)
{
  CheckThread();
  int index = WindowIndex();
  if (index >= 0) SendMessageW(ViewWindow(), LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), partialOK ? TRUE : FALSE);
}

RECT TListItem::DisplayRect(TDisplayCode code) const
{
  CheckThread();
  RECT r{};
  int index = WindowIndex();
  if (index < 0) return r;
  static const int codes[] = {LVIR_BOUNDS, LVIR_ICON, LVIR_LABEL, LVIR_SELECTBOUNDS};
  // LVM_GETITEMRECT takes the LVIR code in left on input. The table is indexed in TDisplayCode
  // order, and a failed call gives an empty rect.
  r.left = codes[code];
  if (!SendMessageW(ViewWindow(), LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r)))
    r = RECT{};
  return r;
}

void TListItem::Update()
{
  CheckThread();
  int index = WindowIndex();
  if (index >= 0) SendMessageW(ViewWindow(), LVM_UPDATE, static_cast<WPARAM>(index), 0);
}

void TListItem::Changed(TItemChange change)
{
  int index = WindowIndex();
  TCustomListView* view = ListView();
  if (index >= 0) {
    // Only text changes go through the view's EnsureSubItemTexts for this row before the redraw.
    if (change == ctText) view->EnsureSubItemTexts(this, index);
    SendMessageW(ViewWindow(), LVM_UPDATE, static_cast<WPARAM>(index), 0);
  }
  // The view is told about the change whenever the item is listed, even without a window.
  if (inList_ && view) view->ItemChanged(this, change);
}

void TListItem::Assign(TPersistent* source)
{
  auto* other = dynamic_cast<TListItem*>(source);
  if (!other) {
    TPersistent::Assign(source);
    return;
  }
  CheckThread();
  if (other == this) return;
  // Fields are copied directly, with one Changed(ctText) afterwards. Selection and focus are not
  // copied. The check goes through SetChecked so that it reaches the window, and ApplyState then
  // pushes the overlay and state images.
  caption_ = other->Caption();
  data_ = other->data_;
  imageIndex_ = other->imageIndex_;
  indent_ = other->indent_;
  overlayIndex_ = other->overlayIndex_;
  stateIndex_ = other->stateIndex_;
  subItemImages_ = other->subItemImages_;
  // The update bracket merges the sub-item copy into one notice.
  subItems_->BeginUpdate();
  subItems_->Assign(other->subItems_.get());
  subItems_->EndUpdate();
  Changed(ctText);
  SetChecked(other->Checked());
  int index = WindowIndex();
  if (index >= 0) ApplyState(ViewWindow(), index);
  if (inList_)
    if (TCustomListView* view = ListView()) view->SortIfAuto();
}

// ---------------------------------------------------------------------------
// TListItems

TListItems::~TListItems()
{
  // Flags are set before Free so that each item's destructor does not unlink from this list as it
  // is torn down. No OnDeletion runs and no window message is sent.
  for (TListItem* item : items_) {
    item->inList_ = false;
    item->deleting_ = true;
    item->Free();
  }
  items_.clear();
}

void TListItems::CheckThread() const
{
  if (owner_) owner_->CheckThread();
}

int TListItems::Count() const
{
  CheckThread();
  return static_cast<int>(items_.size());
}

TListItem* TListItems::Item(int index) const
{
  CheckThread();
  if (index < 0 || index >= static_cast<int>(items_.size())) IndexError(index);
  return items_[static_cast<size_t>(index)];
}

TListItem* TListItems::Add()
{
  // -1 appends at the end.
  return AddItem(nullptr, -1);
}

TListItem* TListItems::Insert(int index)
{
  CheckThread();
  if (index < 0 || index > static_cast<int>(items_.size())) IndexError(index);
  return AddItem(nullptr, index);
}

TListItem* TListItems::AddItem(TListItem* item, int index)
{
  CheckThread();
  int count = static_cast<int>(items_.size());
  if (index < 0) index = count;
  if (index > count) IndexError(index);
  // made owns a newly created item only until it is in the list. If the window insert throws, the
  // item is freed. An item passed in by the caller is never owned here.
  std::unique_ptr<TListItem, void (*)(TListItem*)> made(nullptr, [](TListItem* i) { i->Free(); });
  if (!item) {
    item = owner_->CreateListItem();
    made.reset(item);
  } else if (item->owner_ != this || item->inList_) {
    throw EInvalidOperation(L"A list item joins only the list it was made for, once");
  }
  items_.insert(items_.begin() + index, item);
  item->inList_ = true;
  // Setting the hint lets the new item's Index() answer at once.
  item->indexHint_ = index;
  if (owner_->HandleAllocated()) {
    try {
      InsertIntoWindow(item, index);
    } catch (...) {
      // A failed window insert takes the item back out of items_ before rethrowing, so the list
      // matches the window.
      items_.erase(items_.begin() + index);
      item->inList_ = false;
      throw;
    }
  }
  made.release();
  if (owner_->OnInsert) owner_->OnInsert(owner_, item);
  // OnInsert runs before any sort, so after the sort the returned item may sit at a different
  // index.
  owner_->SortIfAuto();
  return item;
}

void TListItems::InsertIntoWindow(TListItem* item, int index)
{
  HWND window = owner_->Handle();
  // The guard keeps notifications caused by LVM_INSERTITEMW from reaching events.
  QuietWindow quiet(owner_->quietWindow_);
  LVITEMW it{};
  it.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_INDENT;
  it.iItem = index;
  // Text, image and indent are callbacks, so the window asks for them when it draws instead of
  // holding copies. lParam carries the item pointer, which FromWindow checks.
  it.pszText = LPSTR_TEXTCALLBACKW;
  it.iImage = I_IMAGECALLBACK;
  it.iIndent = I_INDENTCALLBACK;
  it.lParam = reinterpret_cast<LPARAM>(item);
  // LVM_INSERTITEMW returns -1 on failure.
  if (SendMessageW(window, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)) < 0)
    throw EOutOfResources(L"The list view refused an item");
  item->windowSubItems_ = 0;
  owner_->EnsureSubItemTexts(item, index);
  item->ApplyState(window, index);
}

void TListItems::Delete(int index)
{
  TListItem* item = Item(index);
  // The handler runs while the item is still listed.
  if (owner_->OnDeletion) owner_->OnDeletion(owner_, item);
  // The handler may have moved things: find the item again.
  index = IndexOf(item);
  // When the handler removed the item itself, nothing more is done here.
  if (index < 0) return;
  // Set before Unlink and Free so that the destructor does not unlink a second time.
  item->deleting_ = true;
  Unlink(index);
  item->Free();
}

// Removes the item quietly from the window and from items_ without freeing it; the caller frees
// it, or the item's destructor is the caller.
void TListItems::Unlink(int index)
{
  TListItem* item = items_[static_cast<size_t>(index)];
  if (owner_->HandleAllocated()) {
    QuietWindow quiet(owner_->quietWindow_);
    SendMessageW(owner_->Handle(), LVM_DELETEITEM, static_cast<WPARAM>(index), 0);
  }
  items_.erase(items_.begin() + index);
  item->inList_ = false;
}

void TListItems::Clear()
{
  CheckThread();
  if (items_.empty()) return;
  // Redraw stays off while items go. The try block makes sure EndUpdate runs even when a handler
  // throws.
  BeginUpdate();
  try {
    if (owner_->OnDeletion)
      for (TListItem* item : std::vector<TListItem*>(items_)) owner_->OnDeletion(owner_, item);
    if (owner_->HandleAllocated()) {
      QuietWindow quiet(owner_->quietWindow_);
      SendMessageW(owner_->Handle(), LVM_DELETEALLITEMS, 0, 0);
    }
    std::vector<TListItem*> gone;
    // items_ is emptied before any Free, so code run during the frees sees an empty list.
    gone.swap(items_);
    for (TListItem* item : gone) {
      item->deleting_ = true;
      item->inList_ = false;
      item->Free();
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TListItems::BeginUpdate()
{
  CheckThread();
  // Only the outermost BeginUpdate turns redraw off.
  if (updateCount_++ == 0 && owner_->HandleAllocated()) SendMessageW(owner_->Handle(), WM_SETREDRAW, FALSE, 0);
}

void TListItems::EndUpdate()
{
  CheckThread();
  // An unbalanced EndUpdate is ignored. The last one turns redraw back on, repaints the whole
  // window, and then tells the view.
  if (updateCount_ == 0 || --updateCount_ > 0) return;
  if (owner_->HandleAllocated()) {
    SendMessageW(owner_->Handle(), WM_SETREDRAW, TRUE, 0);
    InvalidateRect(owner_->Handle(), nullptr, TRUE);
  }
  owner_->ItemsEndUpdate();
}

int TListItems::IndexOf(const TListItem* item) const
{
  CheckThread();
  // -1 for null, for an item of another list, or for an item that is not listed.
  if (!item || item->owner_ != this || !item->inList_) return -1;
  return item->Index();
}

void TListItems::Assign(TPersistent* source)
{
  auto* other = dynamic_cast<TListItems*>(source);
  if (!other) {
    TPersistent::Assign(source);
    return;
  }
  CheckThread();
  if (other == this) return;
  BeginUpdate();
  try {
    Clear();
    // Each copy is added and then assigned, so it may be re-sorted as it is filled in.
    for (TListItem* item : other->items_) Add()->Assign(item);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

TListItem* TListItems::FromWindow(int index, LPARAM reference) const
{
  TListItem* found = nullptr;
  // The row index is trusted when its item carries the same pointer, or when no pointer was given.
  // Otherwise the whole list is searched by pointer.
  if (index >= 0 && static_cast<size_t>(index) < items_.size() &&
      (!reference || reinterpret_cast<LPARAM>(items_[static_cast<size_t>(index)]) == reference)) {
    found = items_[static_cast<size_t>(index)];
  } else if (reference) {
    for (TListItem* item : items_)
      if (reinterpret_cast<LPARAM>(item) == reference) found = item;
  }
  // An item that is being deleted yields null.
  return found && !found->deleting_ ? found : nullptr;
}
