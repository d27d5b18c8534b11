// The list view control: its window, notifications, drawing, selection and
// sorting.
#include <algorithm>

#include "platform/ActnList.h"
#include "platform/ListView.h"

namespace {

RegisterComponentClass<TListView> registerListView;

// Counts itself in for its lifetime: construction raises the shared counter and destruction lowers
// it, so nested guards stack. While quietWindow_ is above zero, CNNotify drops the state, column,
// edit, tip and click notifications and answers only display, drawing and delete-all requests.
struct QuietWindow {
  explicit QuietWindow(int& counter) : counter_(counter) { ++counter_; }
  ~QuietWindow() { --counter_; }
  int& counter_;
};

// The extended-style bits this control owns. ApplyExtendedStyle passes them as the mask, so any of
// them that ExtendedStyle leaves out is cleared, and bits outside the mask keep whatever the
// window already has.
constexpr DWORD kManagedExStyles = LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_TRACKSELECT |
                                   LVS_EX_INFOTIP | LVS_EX_SUBITEMIMAGES;

// Maps the window's CDIS_* item-state flags one by one onto the custom-draw set; flags not listed
// are dropped. For example, CDIS_SELECTED | CDIS_FOCUS gives {cdsSelected, cdsFocused}.
TCustomDrawState CustomDrawStateOf(UINT itemState)
{
  TCustomDrawState s;
  if (itemState & CDIS_SELECTED) s.Include(cdsSelected);
  if (itemState & CDIS_GRAYED) s.Include(cdsGrayed);
  if (itemState & CDIS_DISABLED) s.Include(cdsDisabled);
  if (itemState & CDIS_CHECKED) s.Include(cdsChecked);
  if (itemState & CDIS_FOCUS) s.Include(cdsFocused);
  if (itemState & CDIS_DEFAULT) s.Include(cdsDefault);
  if (itemState & CDIS_HOT) s.Include(cdsHot);
  if (itemState & CDIS_MARKED) s.Include(cdsMarked);
  if (itemState & CDIS_INDETERMINATE) s.Include(cdsIndeterminate);
  return s;
}

// Copies text into a notification's buffer of room units, cut to fit and
// always terminated; nothing for a missing or empty buffer.
void CopyToBuffer(const std::wstring& text, wchar_t* buffer, int room)
{
  if (!buffer || room <= 0) return;
  // Keeps one unit for the terminator. With room 4 and the text "Hello", n is 3 and the buffer
  // gets "Hel" followed by 0.
  size_t n = std::min(text.size(), static_cast<size_t>(room) - 1);
  std::copy_n(text.data(), n, buffer);
  buffer[n] = 0;
}

}  // namespace

// Registers the streamable properties and events with their defaults. Columns and Items have no
// setter, so they are changed through their collections. Items is also marked not stored.
void TCustomListView::Publish(TPublisher<TCustomListView>& p)
{
  p.Property(L"BorderStyle", &TCustomListView::BorderStyle, &TCustomListView::SetBorderStyle).Default(bsSingle);
  p.Property(L"Checkboxes", &TCustomListView::Checkboxes, &TCustomListView::SetCheckboxes).Default(false);
  p.Property(L"Color", &TControl::Color, &TControl::SetColor).Default(clWindow).Idents(ColorIdents());
  p.Property(L"ColumnClick", &TCustomListView::ColumnClick, &TCustomListView::SetColumnClick).Default(true);
  p.Property(L"Columns", &TCustomListView::Columns, nullptr);
  p.Property(L"Font", &TControl::Font, &TControl::SetFont);
  p.Property(L"GridLines", &TCustomListView::GridLines, &TCustomListView::SetGridLines).Default(false);
  p.Property(L"HideSelection", &TCustomListView::HideSelection, &TCustomListView::SetHideSelection).Default(true);
  p.Property(L"HotTrack", &TCustomListView::HotTrack, &TCustomListView::SetHotTrack).Default(false);
  p.Property(L"Items", &TCustomListView::Items, nullptr).Stored(false);
  p.Property(L"LargeImages", &TCustomListView::LargeImages, &TCustomListView::SetLargeImages);
  p.Property(L"MultiSelect", &TCustomListView::MultiSelect, &TCustomListView::SetMultiSelect).Default(false);
  p.Property(L"OwnerDraw", &TCustomListView::OwnerDraw, &TCustomListView::SetOwnerDraw).Default(false);
  p.Property(L"ParentColor", &TControl::ParentColor, &TControl::SetParentColor).Default(false);
  p.Property(L"ParentFont", &TControl::ParentFont, &TControl::SetParentFont).Default(true);
  p.Property(L"ReadOnly", &TCustomListView::ReadOnly, &TCustomListView::SetReadOnly).Default(false);
  p.Property(L"RowSelect", &TCustomListView::RowSelect, &TCustomListView::SetRowSelect).Default(false);
  p.Property(L"ShowColumnHeaders", &TCustomListView::ShowColumnHeaders, &TCustomListView::SetShowColumnHeaders)
      .Default(true);
  p.Property(L"SmallImages", &TCustomListView::SmallImages, &TCustomListView::SetSmallImages);
  p.Property(L"SortType", &TCustomListView::SortType, &TCustomListView::SetSortType).Default(stNone);
  p.Property(L"StateImages", &TCustomListView::StateImages, &TCustomListView::SetStateImages);
  p.Property(L"TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(true);
  p.Property(L"ViewStyle", &TCustomListView::ViewStyle, &TCustomListView::SetViewStyle).Default(vsIcon);
  p.Property(L"OnChange", &TCustomListView::OnChange);
  p.Property(L"OnChanging", &TCustomListView::OnChanging);
  p.Property(L"OnClick", &TControl::OnClick);
  p.Property(L"OnColumnClick", &TCustomListView::OnColumnClick);
  p.Property(L"OnCompare", &TCustomListView::OnCompare);
  p.Property(L"OnCreateItemClass", &TCustomListView::OnCreateItemClass);
  p.Property(L"OnCustomDraw", &TCustomListView::OnCustomDraw);
  p.Property(L"OnCustomDrawItem", &TCustomListView::OnCustomDrawItem);
  p.Property(L"OnCustomDrawSubItem", &TCustomListView::OnCustomDrawSubItem);
  p.Property(L"OnDblClick", &TControl::OnDblClick);
  p.Property(L"OnDeletion", &TCustomListView::OnDeletion);
  p.Property(L"OnDrawItem", &TCustomListView::OnDrawItem);
  p.Property(L"OnEdited", &TCustomListView::OnEdited);
  p.Property(L"OnEditing", &TCustomListView::OnEditing);
  p.Property(L"OnEnter", &TWinControl::OnEnter);
  p.Property(L"OnExit", &TWinControl::OnExit);
  p.Property(L"OnInfoTip", &TCustomListView::OnInfoTip);
  p.Property(L"OnInsert", &TCustomListView::OnInsert);
  p.Property(L"OnKeyDown", &TWinControl::OnKeyDown);
  p.Property(L"OnKeyPress", &TWinControl::OnKeyPress);
  p.Property(L"OnKeyUp", &TWinControl::OnKeyUp);
  p.Property(L"OnMouseDown", &TControl::OnMouseDown);
  p.Property(L"OnMouseMove", &TControl::OnMouseMove);
  p.Property(L"OnMouseUp", &TControl::OnMouseUp);
  p.Property(L"OnResize", &TControl::OnResize);
  p.Property(L"OnSelectItem", &TCustomListView::OnSelectItem);
}

TCustomListView::TCustomListView(TComponent* owner) : TWinControl(owner)
{
  // The list view window class must be registered before CreateParams names WC_LISTVIEWW.
  EnsureCommonControlClasses(ICC_LISTVIEW_CLASSES);
  // The system control runs its own mouse loop and reports clicks itself.
  SetControlStyle((ControlStyle() & ~static_cast<uint32_t>(csCaptureMouse | csClickEvents | csSetCaption)) |
                  csDoubleClicks);
  SetBounds(0, 0, 250, 150);
  SetTabStop(true);
}

// csDestroying is set before the handle goes. DestroyWnd then skips saving item and column state
// for a window that will not be rebuilt, and CNNotify ignores what the window sends while it dies.
TCustomListView::~TCustomListView()
{
  if (HandleAllocated()) {
    SetState(csDestroying, true);
    DestroyHandle();
  }
  items_.reset();
  columns_.reset();
}

// Creates the collection on first use through the overridable CreateListItems. Every later call
// returns the same object, owned by items_.
TListItems* TCustomListView::Items()
{
  CheckThread();
  if (!items_) items_.reset(CreateListItems());
  return items_.get();
}

// Lazily creates the column collection the same way as Items, through CreateListColumns.
TListColumns* TCustomListView::Columns()
{
  CheckThread();
  if (!columns_) columns_.reset(CreateListColumns());
  return columns_.get();
}

TListItems* TCustomListView::CreateListItems()
{
  return new TListItems(this);
}

TListColumns* TCustomListView::CreateListColumns()
{
  return new TListColumns(this);
}

// OnCreateItemClass may replace the default item class. The result must carry class info, a
// factory and descend from TListItem, or EInvalidOperation is thrown before anything is created.
TListItem* TCustomListView::CreateListItem()
{
  TListItemClass cls = DefaultItemClass();
  if (OnCreateItemClass) OnCreateItemClass(this, cls);
  if (!cls.info || !cls.create || !cls.info->InheritsFrom(TListItem::StaticClassInfo()))
    throw EInvalidOperation(L"The item class of a list view must inherit from TListItem");
  return cls.create(Items());
}

TBasicActionLink* TCustomListView::CreateActionLink()
{
  return new TListViewActionLink(this);
}

// ---------------------------------------------------------------------------
// Window

void TCustomListView::CreateParams(TCreateParams& params)
{
  TWinControl::CreateParams(params);
  CreateSubClass(params, WC_LISTVIEWW);
  // Indexed by viewStyle_, so TViewStyle must list icon, small icon, list and report in this
  // order.
  static const DWORD views[] = {LVS_ICON, LVS_SMALLICON, LVS_LIST, LVS_REPORT};
  params.Style |= views[viewStyle_] | LVS_SHAREIMAGELISTS;
  if (!hideSelection_) params.Style |= LVS_SHOWSELALWAYS;
  if (!multiSelect_) params.Style |= LVS_SINGLESEL;
  if (!readOnly_) params.Style |= LVS_EDITLABELS;
  if (!showColumnHeaders_) params.Style |= LVS_NOCOLUMNHEADER;
  if (!columnClick_) params.Style |= LVS_NOSORTHEADER;
  if (ownerDraw_) params.Style |= LVS_OWNERDRAWFIXED;
  if (borderStyle_ == bsSingle) params.ExStyle |= WS_EX_CLIENTEDGE;
  // Without CS_HREDRAW and CS_VREDRAW, a resize does not invalidate the whole client area.
  params.WindowClass.style &= ~static_cast<UINT>(CS_HREDRAW | CS_VREDRAW);
}

// Rebuilds the new window from the stored objects in this order: extended style, colours, image
// lists, columns, then rows. Each piece can use the one before it, and columns come before rows so
// the sub-item callbacks have columns to attach to.
void TCustomListView::CreateWnd()
{
  TWinControl::CreateWnd();
  HWND window = Handle();
  // Inserting rows and restoring their state makes the window send change notifications. The guard
  // keeps them from reaching OnChange and OnSelectItem.
  QuietWindow quiet(quietWindow_);
  // Notifications come as their wide (W) forms.
  SendMessageW(window, CCM_SETUNICODEFORMAT, TRUE, 0);
  // The columns and thousands of rows go in without the window laying out,
  // redrawing and measuring itself after each (each column alone moves its
  // header several times); an update under way keeps it so until its end.
  SendMessageW(window, WM_SETREDRAW, FALSE, 0);
  ApplyExtendedStyle();
  ApplyColors();
  ApplyImageLists();
  // A fresh window has no columns, so UpdateColumns inserts every column instead of updating stale
  // ones.
  windowColumns_ = 0;
  if (columns_) UpdateColumns();
  if (items_) {
    // Reserves room for all rows at once before they are inserted one by one at their list
    // positions.
    SendMessageW(window, LVM_SETITEMCOUNT, items_->items_.size(), 0);
    for (size_t i = 0; i < items_->items_.size(); ++i) items_->InsertIntoWindow(items_->items_[i], static_cast<int>(i));
  }
  if (!items_ || items_->updateCount_ == 0) SendMessageW(window, WM_SETREDRAW, TRUE, 0);
}

// Before a window is torn down for recreation, each item's state and the report-view column widths
// are copied back into the objects, so CreateWnd can put them into the new window.
void TCustomListView::DestroyWnd()
{
  if (HandleAllocated() && !HasState(csDestroying)) {
    HWND window = Handle();
    if (items_)
      for (size_t i = 0; i < items_->items_.size(); ++i) items_->items_[i]->SaveState(window, static_cast<int>(i));
    SaveColumnWidths();
  }
  // Deleting the rows while the handle goes makes the window notify; the guard keeps those
  // notifications from the event handlers.
  QuietWindow quiet(quietWindow_);
  TWinControl::DestroyWnd();
  // The next window starts with no columns.
  windowColumns_ = 0;
}

// Builds the wanted extended style from the fields. Info tips depend on whether OnInfoTip is
// assigned, so assigning it later takes effect only the next time ApplyExtendedStyle runs.
DWORD TCustomListView::ExtendedStyle() const
{
  DWORD style = 0;
  if (rowSelect_) style |= LVS_EX_FULLROWSELECT;
  if (gridLines_) style |= LVS_EX_GRIDLINES;
  if (checkboxes_) style |= LVS_EX_CHECKBOXES;
  if (hotTrack_) style |= LVS_EX_TRACKSELECT;
  if (OnInfoTip) style |= LVS_EX_INFOTIP;
  return style;
}

void TCustomListView::ApplyExtendedStyle()
{
  // For example, with only hotTrack_ set, LVS_EX_TRACKSELECT is set and the other managed bits are
  // cleared.
  if (HandleAllocated())
    SendMessageW(Handle(), LVM_SETEXTENDEDLISTVIEWSTYLE, kManagedExStyles, static_cast<LPARAM>(ExtendedStyle()));
}

void TCustomListView::ApplyColors()
{
  if (!HandleAllocated()) return;
  // The same colour goes to the background and the text background, so cells without text match
  // the control's colour.
  auto back = static_cast<LPARAM>(ColorToRGB(Color()));
  SendMessageW(Handle(), LVM_SETBKCOLOR, 0, back);
  SendMessageW(Handle(), LVM_SETTEXTBKCOLOR, 0, back);
  SendMessageW(Handle(), LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(ColorToRGB(Font()->Color())));
}

void TCustomListView::ApplyImageLists()
{
  if (!HandleAllocated()) return;
  // A null list clears that slot in the window.
  auto set = [this](TImageList* list, int which) {
    SendMessageW(Handle(), LVM_SETIMAGELIST, static_cast<WPARAM>(which),
                 reinterpret_cast<LPARAM>(list ? list->Handle() : nullptr));
  };
  set(largeImages_, LVSIL_NORMAL);
  set(smallImages_, LVSIL_SMALL);
  // Check boxes are the state images the window makes itself: without a
  // list of ours, they must not be taken away.
  if (stateImages_ || !checkboxes_) set(stateImages_, LVSIL_STATE);
}

// Turns one window style bit on or off, writing only when the value really changes. Without a
// window it does nothing, and CreateParams later builds the style from the stored fields.
void TCustomListView::SetStyleBit(DWORD bit, bool on)
{
  if (!HandleAllocated()) return;
  LONG style = GetWindowLongW(Handle(), GWL_STYLE);
  LONG next = on ? (style | static_cast<LONG>(bit)) : (style & ~static_cast<LONG>(bit));
  if (next != style) SetWindowLongW(Handle(), GWL_STYLE, next);
}

// ---------------------------------------------------------------------------
// Properties

void TCustomListView::SetViewStyle(TViewStyle value)
{
  if (viewStyle_ == value) return;
  // Leaving report view saves the dragged widths while the header still exists.
  if (viewStyle_ == vsReport) SaveColumnWidths();
  viewStyle_ = value;
  if (HandleAllocated()) {
    static const DWORD views[] = {LVS_ICON, LVS_SMALLICON, LVS_LIST, LVS_REPORT};
    LONG style = GetWindowLongW(Handle(), GWL_STYLE);
    // Only the view-type bits under LVS_TYPEMASK are replaced; every other style bit stays.
    SetWindowLongW(Handle(), GWL_STYLE, (style & ~static_cast<LONG>(LVS_TYPEMASK)) | static_cast<LONG>(views[value]));
    // Brings the header back in step with the column collection for the new view.
    UpdateColumns();
  }
}

void TCustomListView::SetBorderStyle(TBorderStyle value)
{
  // Every value other than bsNone counts as bsSingle. WS_EX_CLIENTEDGE is only set in
  // CreateParams, so a change rebuilds the window.
  if (value != bsNone) value = bsSingle;
  if (borderStyle_ == value) return;
  borderStyle_ = value;
  RecreateWnd();
}

// The field is always stored. The window bit is inverted, because LVS_EDITLABELS is what allows
// editing.
void TCustomListView::SetReadOnly(bool value)
{
  readOnly_ = value;
  SetStyleBit(LVS_EDITLABELS, !value);
}

void TCustomListView::SetMultiSelect(bool value)
{
  multiSelect_ = value;
  SetStyleBit(LVS_SINGLESEL, !value);
}

void TCustomListView::SetHideSelection(bool value)
{
  hideSelection_ = value;
  SetStyleBit(LVS_SHOWSELALWAYS, !value);
}

void TCustomListView::SetColumnClick(bool value)
{
  columnClick_ = value;
  SetStyleBit(LVS_NOSORTHEADER, !value);
}

// The header style is only written by CreateParams here, so the window is rebuilt.
void TCustomListView::SetShowColumnHeaders(bool value)
{
  if (showColumnHeaders_ == value) return;
  showColumnHeaders_ = value;
  RecreateWnd();
}

// LVS_OWNERDRAWFIXED is only set at creation here, so switching it rebuilds the window.
void TCustomListView::SetOwnerDraw(bool value)
{
  if (ownerDraw_ == value) return;
  ownerDraw_ = value;
  RecreateWnd();
}

void TCustomListView::SetRowSelect(bool value)
{
  rowSelect_ = value;
  ApplyExtendedStyle();
}

void TCustomListView::SetGridLines(bool value)
{
  gridLines_ = value;
  ApplyExtendedStyle();
}

void TCustomListView::SetHotTrack(bool value)
{
  hotTrack_ = value;
  ApplyExtendedStyle();
}

// Toggling check boxes changes the state images the window keeps for each row. So each row's state
// is read out first and written back afterwards, under a quiet guard so the restore does not look
// like user changes.
void TCustomListView::SetCheckboxes(bool value)
{
  if (checkboxes_ == value) return;
  HWND window = HandleAllocated() ? Handle() : nullptr;
  if (window && items_)
    for (size_t i = 0; i < items_->items_.size(); ++i) items_->items_[i]->SaveState(window, static_cast<int>(i));
  checkboxes_ = value;
  ApplyExtendedStyle();
  if (window && items_) {
    QuietWindow quiet(quietWindow_);
    for (size_t i = 0; i < items_->items_.size(); ++i) items_->items_[i]->ApplyState(window, static_cast<int>(i));
  }
}

// Only stText and stBoth sort; SortIfAuto checks that and may defer the sort.
void TCustomListView::SetSortType(TSortType value)
{
  if (sortType_ == value) return;
  sortType_ = value;
  SortIfAuto();
}

// Swaps the free-notification registration from the old list to the new one. If the list is
// destroyed, Notification then clears this field and the window's slot.
void TCustomListView::SetImageList(TImageList*& field, TImageList* value, int which)
{
  if (field == value) return;
  if (field) field->RemoveFreeNotification(this);
  field = value;
  if (value) value->FreeNotification(this);
  if (HandleAllocated())
    SendMessageW(Handle(), LVM_SETIMAGELIST, static_cast<WPARAM>(which),
                 reinterpret_cast<LPARAM>(value ? value->Handle() : nullptr));
}

void TCustomListView::SetSmallImages(TImageList* value)
{
  SetImageList(smallImages_, value, LVSIL_SMALL);
}

void TCustomListView::SetLargeImages(TImageList* value)
{
  SetImageList(largeImages_, value, LVSIL_NORMAL);
}

void TCustomListView::SetStateImages(TImageList* value)
{
  SetImageList(stateImages_, value, LVSIL_STATE);
}

// Each slot is checked on its own, so one list used in several slots is cleared from all of them.
void TCustomListView::Notification(TComponent* component, TOperation operation)
{
  TWinControl::Notification(component, operation);
  if (operation != TOperation::opRemove) return;
  if (component == smallImages_) SetSmallImages(nullptr);
  if (component == largeImages_) SetLargeImages(nullptr);
  if (component == stateImages_) SetStateImages(nullptr);
}

// Gives the automatic sort its chance once the streamed properties are in.
void TCustomListView::Loaded()
{
  TWinControl::Loaded();
  SortIfAuto();
}

// ---------------------------------------------------------------------------
// Columns

void TCustomListView::UpdateColumns()
{
  if (!HandleAllocated()) return;
  HWND window = Handle();
  TListColumns* columns = Columns();
  int count = columns->Count();
  // Widths the user dragged are kept.
  if (viewStyle_ == vsReport)
    for (int i = 0; i < std::min(windowColumns_, count); ++i)
      columns->Items(i)->width_ = static_cast<int>(SendMessageW(window, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(i), 0));
  int shown = windowColumns_;
  // Deletes from the highest index down, so lower indices stay valid. With 5 window columns and 3
  // stored, columns 4 and 3 go and windowColumns_ becomes 3.
  for (int i = windowColumns_ - 1; i >= count; --i) SendMessageW(window, LVM_DELETECOLUMN, static_cast<WPARAM>(i), 0);
  windowColumns_ = std::min(windowColumns_, count);
  for (int i = 0; i < count; ++i) {
    TListColumn* column = columns->Items(i);
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
    static const int formats[] = {LVCFMT_LEFT, LVCFMT_RIGHT, LVCFMT_CENTER};
    // Indexed by alignment_, so the alignment enum must list left, right, center in this order.
    c.fmt = formats[column->alignment_];
    if (column->imageIndex_ >= 0) {
      c.mask |= LVCF_IMAGE;
      c.fmt |= LVCFMT_IMAGE;
      c.iImage = column->imageIndex_;
    }
    // A negative stored width is inserted at 50 and then sent through LVM_SETCOLUMNWIDTH below,
    // where the window reads -1 and -2 as its autosize requests.
    c.cx = column->width_ >= 0 ? column->width_ : 50;
    c.pszText = const_cast<wchar_t*>(column->caption_.c_str());
    c.iSubItem = i;
    if (i < windowColumns_) {
      SendMessageW(window, LVM_SETCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&c));
    } else {
      // windowColumns_ only grows after a successful insert, so after a failure it still matches
      // the window.
      if (SendMessageW(window, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&c)) < 0)
        throw EOutOfResources(L"The list view refused a column");
      windowColumns_ = i + 1;
    }
    if (column->width_ < 0)
      SendMessageW(window, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(i), static_cast<LPARAM>(column->width_));
  }
  // New columns: the window asks for the texts of the sub-items they show.
  if (windowColumns_ > shown && items_) {
    QuietWindow quiet(quietWindow_);
    for (size_t i = 0; i < items_->items_.size(); ++i) {
      items_->items_[i]->windowSubItems_ = 0;
      EnsureSubItemTexts(items_->items_[i], static_cast<int>(i));
    }
  }
}

// An index the window does not have yet, or any out-of-range index, falls back to a full
// UpdateColumns. Otherwise text, format, image and then width are rewritten, negative width values
// included.
void TCustomListView::UpdateColumn(int index)
{
  if (!HandleAllocated()) return;
  if (index < 0 || index >= windowColumns_) {
    UpdateColumns();
    return;
  }
  TListColumn* column = Columns()->Items(index);
  LVCOLUMNW c{};
  c.mask = LVCF_TEXT | LVCF_FMT;
  static const int formats[] = {LVCFMT_LEFT, LVCFMT_RIGHT, LVCFMT_CENTER};
  c.fmt = formats[column->alignment_];
  if (column->imageIndex_ >= 0) {
    c.mask |= LVCF_IMAGE;
    c.fmt |= LVCFMT_IMAGE;
    c.iImage = column->imageIndex_;
  }
  c.pszText = const_cast<wchar_t*>(column->caption_.c_str());
  SendMessageW(Handle(), LVM_SETCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&c));
  SendMessageW(Handle(), LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(index), static_cast<LPARAM>(column->width_));
}

void TCustomListView::SaveColumnWidths()
{
  // Only report view has a header whose widths mean anything. The loop stops at the smaller of the
  // window's and the collection's counts.
  if (!HandleAllocated() || !columns_ || viewStyle_ != vsReport) return;
  for (int i = 0; i < std::min(windowColumns_, columns_->Count()); ++i)
    columns_->Items(i)->width_ =
        static_cast<int>(SendMessageW(Handle(), LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(i), 0));
}

// Registers LPSTR_TEXTCALLBACKW for the sub-items the window lacks, so it asks for their text
// through LVN_GETDISPINFOW. Column 0 shows the caption, so there is one sub-item fewer than
// columns.
void TCustomListView::EnsureSubItemTexts(TListItem* item, int index)
{
  // Example: 4 sub-items and 3 window columns give min(4, 2) = 2. With windowSubItems_ at 0,
  // sub-items 1 and 2 are registered.
  int wanted = std::min(item->SubItemCount(), std::max(windowColumns_ - 1, 0));
  if (item->windowSubItems_ >= wanted) return;
  QuietWindow quiet(quietWindow_);
  for (int k = item->windowSubItems_ + 1; k <= wanted; ++k) {
    LVITEMW it{};
    it.iSubItem = k;
    it.pszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(Handle(), LVM_SETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&it));
  }
  item->windowSubItems_ = wanted;
}

// ---------------------------------------------------------------------------
// Items

void TCustomListView::ItemChanged(TListItem* item, TItemChange change)
{
  Change(item, change);
}

// Runs the sort that SortIfAuto put off during the update. The flag is cleared first, so a nested
// end of update cannot sort twice.
void TCustomListView::ItemsEndUpdate()
{
  if (!sortPending_) return;
  sortPending_ = false;
  AlphaSort();
}

bool TCustomListView::CanChange(TListItem* item, TItemChange change)
{
  // Changes are allowed unless OnChanging sets the flag to false.
  bool allow = true;
  if (OnChanging) OnChanging(this, item, change, allow);
  return allow;
}

void TCustomListView::Change(TListItem* item, TItemChange change)
{
  if (OnChange) OnChange(this, item, change);
}

void TCustomListView::ColumnClicked(TListColumn* column)
{
  if (OnColumnClick) OnColumnClick(this, column);
}

// Finds the item behind a row index and row data from a notification. Without an item collection
// there is nothing to find, so null is returned.
TListItem* TCustomListView::NotifiedItem(int index, LPARAM reference)
{
  return items_ ? items_->FromWindow(index, reference) : nullptr;
}

void TCustomListView::AddItem(const std::wstring& caption, TObject* object)
{
  TListItem* item = Items()->Add();
  item->SetCaption(caption);
  item->SetData(object);
}

// A null destination is ignored. Each selected item's caption and data go across in list order.
void TCustomListView::CopySelection(IListItemTarget* destination)
{
  if (!destination) return;
  TListItems* items = Items();
  for (int i = 0; i < items->Count(); ++i) {
    TListItem* item = items->Item(i);
    if (item->Selected()) destination->AddItem(item->Caption(), static_cast<TObject*>(item->Data()));
  }
}

// ---------------------------------------------------------------------------
// Selection and focus

TListItem* TCustomListView::Selected()
{
  TListItems* items = Items();
  if (HandleAllocated()) {
    auto index = static_cast<int>(SendMessageW(Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    return index >= 0 ? items->FromWindow(index, 0) : nullptr;
  }
  for (TListItem* item : items->items_)
    if (item->selected_) return item;
  return nullptr;
}

// Only one item is selected afterwards; a null item just clears the selection. Focus is not
// touched.
void TCustomListView::SetSelected(TListItem* item)
{
  ClearSelection();
  if (item) item->SetSelected(true);
}

int TCustomListView::SelCount()
{
  TListItems* items = Items();
  if (HandleAllocated()) return static_cast<int>(SendMessageW(Handle(), LVM_GETSELECTEDCOUNT, 0, 0));
  return static_cast<int>(
      std::count_if(items->items_.begin(), items->items_.end(), [](TListItem* i) { return i->selected_; }));
}

// Same two paths as Selected, but for the focused row.
TListItem* TCustomListView::ItemFocused()
{
  TListItems* items = Items();
  if (HandleAllocated()) {
    auto index = static_cast<int>(SendMessageW(Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    return index >= 0 ? items->FromWindow(index, 0) : nullptr;
  }
  for (TListItem* item : items->items_)
    if (item->focused_) return item;
  return nullptr;
}

// A null item takes the focus away from whichever item has it; if none has it, nothing happens.
void TCustomListView::SetItemFocused(TListItem* item)
{
  if (item) {
    item->SetFocused(true);
  } else if (TListItem* focused = ItemFocused()) {
    focused->SetFocused(false);
  }
}

// Follows the focused item, not the selected one.
int TCustomListView::ItemIndex()
{
  TListItem* item = ItemFocused();
  return item ? item->Index() : -1;
}

// A negative index only clears the selection and leaves focus where it is. Otherwise the item
// becomes the single selected item and also gets the focus.
void TCustomListView::SetItemIndex(int index)
{
  if (index < 0) {
    ClearSelection();
    return;
  }
  TListItem* item = Items()->Item(index);
  ClearSelection();
  item->SetSelected(true);
  item->SetFocused(true);
}

void TCustomListView::SelectAll()
{
  // Loops over a copy of the list, so handlers fired by SetSelected cannot invalidate the loop.
  for (TListItem* item : std::vector<TListItem*>(Items()->items_))
    if (!item->Selected()) item->SetSelected(true);
}

void TCustomListView::ClearSelection()
{
  for (TListItem* item : std::vector<TListItem*>(Items()->items_))
    if (item->Selected()) item->SetSelected(false);
}

// x and y are client coordinates. A hit only counts when LVHT_ONITEM says the point is on the
// row's icon, label or state image.
TListItem* TCustomListView::GetItemAt(int x, int y)
{
  TListItems* items = Items();
  if (!HandleAllocated()) return nullptr;
  LVHITTESTINFO hit{};
  hit.pt = POINT{x, y};
  auto index = static_cast<int>(SendMessageW(Handle(), LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
  return index >= 0 && (hit.flags & LVHT_ONITEM) ? items->FromWindow(index, 0) : nullptr;
}

TListItem* TCustomListView::TopItem()
{
  TListItems* items = Items();
  if (!HandleAllocated()) return nullptr;
  // The index of the first visible row is mapped back to its item.
  return items->FromWindow(static_cast<int>(SendMessageW(Handle(), LVM_GETTOPINDEX, 0, 0)), 0);
}

int TCustomListView::VisibleRowCount()
{
  CheckThread();
  return HandleAllocated() ? static_cast<int>(SendMessageW(Handle(), LVM_GETCOUNTPERPAGE, 0, 0)) : 0;
}

// Passes dx and dy straight to LVM_SCROLL; does nothing without a window.
void TCustomListView::Scroll(int dx, int dy)
{
  CheckThread();
  if (HandleAllocated()) SendMessageW(Handle(), LVM_SCROLL, static_cast<WPARAM>(dx), static_cast<LPARAM>(dy));
}

// ---------------------------------------------------------------------------
// Sorting

int TCustomListView::CompareItems(TListItem* a, TListItem* b, int data)
{
  if (OnCompare) {
    int compare = 0;
    OnCompare(this, a, b, data, compare);
    return compare;
  }
  return lstrcmpW(a->Caption().c_str(), b->Caption().c_str());
}

bool TCustomListView::AlphaSort()
{
  return SortBy([this](TListItem* a, TListItem* b) { return CompareItems(a, b, 0); });
}

// An empty function falls back to the caption order of AlphaSort.
bool TCustomListView::CustomSort(const std::function<int(TListItem* a, TListItem* b)>& compare)
{
  if (!compare) return AlphaSort();
  return SortBy(compare);
}

// Sorts the stored list first and gives each item its new position in indexHint_. The window then
// reorders its rows by those hints. If the window refuses, false is returned, but the stored order
// has already changed.
bool TCustomListView::SortBy(const std::function<int(TListItem* a, TListItem* b)>& compare)
{
  TListItems* items = Items();
  auto& list = items->items_;
  // A stable merge stays within bounds whatever the comparison answers.
  std::stable_sort(list.begin(), list.end(), [&](TListItem* a, TListItem* b) { return compare(a, b) < 0; });
  // Example: captions b, a, c sort to a(0), b(1), c(2). The window's comparison of b with a gives
  // 1 - 0 = 1, so a comes first.
  for (size_t i = 0; i < list.size(); ++i) list[i]->indexHint_ = static_cast<int>(i);
  // With no rows or one row, the window's order cannot differ.
  if (HandleAllocated() && list.size() > 1) {
    // The window's rows take the items' new order.
    if (!SendMessageW(Handle(), LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(&TCustomListView::CompareByPosition)))
      return false;
  }
  return true;
}

// The window passes each row's item data, read here as the item. The difference of the two hints
// orders the rows by their position in the sorted list.
int CALLBACK TCustomListView::CompareByPosition(LPARAM a, LPARAM b, LPARAM)
{
  return reinterpret_cast<TListItem*>(a)->indexHint_ - reinterpret_cast<TListItem*>(b)->indexHint_;
}

// While loading or inside an items update, the sort is only flagged; ItemsEndUpdate runs it later.
void TCustomListView::SortIfAuto()
{
  if (sortType_ != stText && sortType_ != stBoth) return;
  if (HasState(csLoading) || (items_ && items_->updateCount_ > 0)) {
    sortPending_ = true;
    return;
  }
  AlphaSort();
}

// ---------------------------------------------------------------------------
// Messages

void TCustomListView::Dispatch(TMessage& msg)
{
  switch (msg.Msg) {
    case CN_NOTIFY:
      CNNotify(msg);
      return;
    case CN_DRAWITEM: {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(msg.LParam);
      // Owner-drawn rows: the canvas is attached to the window's DC only while DrawItem runs, and
      // detached on every path out, exceptions included.
      TListItem* item = dis ? NotifiedItem(static_cast<int>(dis->itemID), static_cast<LPARAM>(dis->itemData)) : nullptr;
      if (item) {
        canvas_.SetHandle(dis->hDC);
        try {
          canvas_.Font()->Assign(Font());
          canvas_.Brush()->SetColor(Color());
          DrawItem(item, dis->rcItem, OwnerDrawStateOf(dis->itemState));
        } catch (...) {
          canvas_.SetHandle(nullptr);
          throw;
        }
        canvas_.SetHandle(nullptr);
      }
      // The message is answered as handled even when no item matches.
      msg.Result = TRUE;
      return;
    }
    case WM_ERASEBKGND:
      // The control fills its background in its own colour.
      DefaultHandler(msg);
      return;
    case CM_COLORCHANGED:
    case CM_FONTCHANGED:
      // The base handler runs first, then the window gets the control's new colours and font
      // colour.
      TWinControl::Dispatch(msg);
      ApplyColors();
      return;
    default:
      TWinControl::Dispatch(msg);
  }
}

// Display text, custom draw and delete-all are answered in every state, because the window needs
// those answers to paint and clear itself. The other notifications are dropped while the control
// is quiet or being destroyed.
void TCustomListView::CNNotify(TMessage& msg)
{
  auto* header = reinterpret_cast<NMHDR*>(msg.LParam);
  msg.Result = 0;
  if (!header) return;
  switch (header->code) {
    case LVN_GETDISPINFOW:
      GetDispInfo(*reinterpret_cast<NMLVDISPINFOW*>(header));
      return;
    case NM_CUSTOMDRAW:
      msg.Result = CustomDraw(*reinterpret_cast<NMLVCUSTOMDRAW*>(header));
      return;
    case LVN_DELETEALLITEMS:
      // No LVN_DELETEITEM for each.
      msg.Result = TRUE;
      return;
  }
  if (quietWindow_ > 0 || HasState(csDestroying) || (ControlState() & csDestroyingHandle)) return;
  switch (header->code) {
    case LVN_ITEMCHANGING: {
      auto* nm = reinterpret_cast<NMLISTVIEW*>(header);
      // Only state changes are offered to OnChanging. Returning TRUE tells the window to refuse
      // the change.
      if (!(nm->uChanged & LVIF_STATE)) return;
      if (TListItem* item = NotifiedItem(nm->iItem, nm->lParam)) msg.Result = CanChange(item, ctState) ? FALSE : TRUE;
      return;
    }
    case LVN_ITEMCHANGED: {
      auto* nm = reinterpret_cast<NMLISTVIEW*>(header);
      if (!(nm->uChanged & LVIF_STATE)) return;
      TListItem* item = NotifiedItem(nm->iItem, nm->lParam);
      if (!item) return;
      Change(item, ctState);
      // OnChange sees every state change, but OnSelectItem only sees a change of the LVIS_SELECTED
      // bit. A row losing that bit reports false.
      if (((nm->uOldState ^ nm->uNewState) & LVIS_SELECTED) && OnSelectItem)
        OnSelectItem(this, item, (nm->uNewState & LVIS_SELECTED) != 0);
      return;
    }
    case LVN_COLUMNCLICK: {
      auto* nm = reinterpret_cast<NMLISTVIEW*>(header);
      // Clicks on a column that the collection does not hold are ignored.
      if (columns_ && nm->iSubItem >= 0 && nm->iSubItem < columns_->Count())
        ColumnClicked(columns_->Items(nm->iSubItem));
      return;
    }
    case LVN_BEGINLABELEDITW: {
      auto* nm = reinterpret_cast<NMLVDISPINFOW*>(header);
      TListItem* item = NotifiedItem(nm->item.iItem, nm->item.lParam);
      // Editing is refused with no item or when read-only. OnEditing can still refuse an edit that
      // would otherwise be allowed.
      bool allow = item && !readOnly_;
      if (allow && OnEditing) OnEditing(this, item, allow);
      msg.Result = allow ? FALSE : TRUE;
      return;
    }
    case LVN_ENDLABELEDITW: {
      auto* nm = reinterpret_cast<NMLVDISPINFOW*>(header);
      TListItem* item = NotifiedItem(nm->item.iItem, nm->item.lParam);
      // The window sends a null text when the edit is cancelled, so the caption stays. OnEdited
      // may change the text before it becomes the caption.
      if (item && nm->item.pszText) {
        std::wstring text = nm->item.pszText;
        if (OnEdited) OnEdited(this, item, text);
        item->SetCaption(text);
      }
      // The window keeps asking for the text (it stores none of its own).
      msg.Result = FALSE;
      return;
    }
    case LVN_GETINFOTIPW: {
      auto* tip = reinterpret_cast<NMLVGETINFOTIPW*>(header);
      TListItem* item = NotifiedItem(tip->iItem, tip->lParam);
      // Tips only for the item itself, not its sub-items. The handler starts from whatever the
      // window already put in the buffer.
      if (item && OnInfoTip && tip->iSubItem == 0) {
        std::wstring text = tip->pszText ? tip->pszText : L"";
        OnInfoTip(this, item, text);
        CopyToBuffer(text, tip->pszText, tip->cchTextMax);
      }
      return;
    }
    case NM_CLICK:
      Click();
      return;
    case NM_DBLCLK:
      DblClick();
      return;
  }
}

// Fills only the parts the window asked for in the mask. Rows the control cannot map are left
// alone.
void TCustomListView::GetDispInfo(NMLVDISPINFOW& info)
{
  LVITEMW& it = info.item;
  TListItem* item = NotifiedItem(it.iItem, it.lParam);
  if (!item) return;
  if (it.mask & LVIF_TEXT) {
    // Sub-item k shows SubItems[k - 1]; one the item lacks shows empty.
    std::wstring text = it.iSubItem == 0 ? item->Caption() : item->SubItemText(it.iSubItem - 1);
    CopyToBuffer(text, it.pszText, it.cchTextMax);
  }
  if (it.mask & LVIF_IMAGE) it.iImage = it.iSubItem == 0 ? item->ImageIndex() : item->SubItemImage(it.iSubItem - 1);
  if ((it.mask & LVIF_INDENT) && it.iSubItem == 0) it.iIndent = item->Indent();
}

// Answers each custom-draw stage. Per-item and per-sub-item notifications are only requested when
// a handler for them is assigned.
LRESULT TCustomListView::CustomDraw(NMLVCUSTOMDRAW& draw)
{
  NMCUSTOMDRAW& nm = draw.nmcd;
  // Runs one drawing event on the canvas; what it changed of the font and
  // colours goes back to the control.
  auto run = [&](const std::function<void(bool&)>& event) -> LRESULT {
    canvas_.SetHandle(nm.hdc);
    bool defaultDraw = true;
    // The font and brush colour are copied before the event, so what the handler changed can be
    // detected afterwards.
    TFont before;
    TColor brushBefore;
    try {
      canvas_.Font()->Assign(Font());
      canvas_.Brush()->SetColor(Color());
      before.Assign(canvas_.Font());
      brushBefore = canvas_.Brush()->Color();
      event(defaultDraw);
    } catch (...) {
      canvas_.SetHandle(nullptr);
      throw;
    }
    canvas_.SetHandle(nullptr);
    // A handler that cleared the flag has drawn the part itself, and the window skips its own
    // drawing.
    if (!defaultDraw) return CDRF_SKIPDEFAULT;
    TFont* after = canvas_.Font();
    bool fontChanged = after->Name() != before.Name() || after->Height() != before.Height() ||
                       after->Style() != before.Style() || after->Charset() != before.Charset();
    bool colorsChanged = after->Color() != before.Color() || canvas_.Brush()->Color() != brushBefore;
    // With nothing changed, the window draws with its own settings.
    if (!fontChanged && !colorsChanged) return CDRF_DODEFAULT;
    draw.clrText = static_cast<COLORREF>(ColorToRGB(after->Color()));
    draw.clrTextBk = static_cast<COLORREF>(ColorToRGB(canvas_.Brush()->Color()));
    // Only a changed font needs selecting into the DC. With CDRF_NEWFONT the window uses the DC's
    // font and the colours written into draw.
    if (fontChanged) SelectObject(nm.hdc, after->Handle());
    return CDRF_NEWFONT;
  };

  switch (nm.dwDrawStage) {
    case CDDS_PREPAINT: {
      if (OnCustomDraw) {
        LRESULT r = run([&](bool& def) { OnCustomDraw(this, nm.rc, def); });
        if (r == CDRF_SKIPDEFAULT) return r;
      }
      // Item-stage notifications are only requested when someone handles them.
      return (OnCustomDrawItem || OnCustomDrawSubItem) ? CDRF_NOTIFYITEMDRAW : CDRF_DODEFAULT;
    }
    case CDDS_ITEMPREPAINT: {
      TListItem* item = NotifiedItem(static_cast<int>(nm.dwItemSpec), nm.lItemlParam);
      if (!item) return CDRF_DODEFAULT;
      LRESULT r = CDRF_DODEFAULT;
      if (OnCustomDrawItem)
        r = run([&](bool& def) { OnCustomDrawItem(this, item, CustomDrawStateOf(nm.uItemState), def); });
      // Sub-item notifications are requested even without an item handler, but not when the item
      // handler took over drawing.
      if (r != CDRF_SKIPDEFAULT && OnCustomDrawSubItem) r |= CDRF_NOTIFYSUBITEMDRAW;
      return r;
    }
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
      TListItem* item = NotifiedItem(static_cast<int>(nm.dwItemSpec), nm.lItemlParam);
      if (!item || !OnCustomDrawSubItem) return CDRF_DODEFAULT;
      return run(
          [&](bool& def) { OnCustomDrawSubItem(this, item, draw.iSubItem, CustomDrawStateOf(nm.uItemState), def); });
    }
  }
  return CDRF_DODEFAULT;
}

// Without OnDrawItem, the row is filled with the current brush and the caption is written 2 pixels
// in from the left.
void TCustomListView::DrawItem(TListItem* item, RECT rect, TOwnerDrawState state)
{
  if (OnDrawItem) {
    OnDrawItem(this, item, rect, state);
    return;
  }
  canvas_.FillRect(rect);
  canvas_.TextOut(rect.left + 2, rect.top, item->Caption());
}
