/*
 * Registers TUniListView and builds it from Uni parts: TUniListItems, TUniListColumns, and items
 * that descend from TUniListItem, each of which owns a TWideSubItems. That list keeps no texts of
 * its own and forwards every call to the item's base TListSubItems, so the view sees each change.
 * The view's window uses the common-controls list view class, and custom draw recolours unfocused
 * selections.
 */
#include "widgets/UniListView.h"

#include <commctrl.h>

namespace {

RegisterComponentClass<TUniListView> registerUniListView;

}  // namespace

// Returns 0; the header's inline constant calls it, which links this unit and the registration
// above.
int LinkUniListView()
{
  return 0;
}

// ---------------------------------------------------------------------------
// TWideSubItems

TWideSubItems::TWideSubItems(TUniListItem* owner) : owner_(owner) {}

TListSubItems* TWideSubItems::Store() const
{
  // Calls the base TListItem::SubItems explicitly, because TUniListItem's own SubItems returns
  // this wrapper.
  return owner_->TListItem::SubItems();
}

std::wstring TWideSubItems::Get(int index) const
{
  return Store()->Get(index);
}

int TWideSubItems::GetCount() const
{
  return Store()->Count();
}

TObject* TWideSubItems::GetObject(int index) const
{
  return Store()->Objects(index);
}

void TWideSubItems::Put(int index, const std::wstring& s)
{
  Store()->Put(index, s);
}

void TWideSubItems::PutObject(int index, TObject* object)
{
  Store()->PutObject(index, object);
}

int TWideSubItems::AddObject(const std::wstring& s, TObject* object)
{
  return Store()->AddObject(s, object);
}

void TWideSubItems::Insert(int index, const std::wstring& s)
{
  Store()->Insert(index, s);
}

void TWideSubItems::InsertObject(int index, const std::wstring& s, TObject* object)
{
  Store()->InsertObject(index, s, object);
}

void TWideSubItems::Delete(int index)
{
  Store()->Delete(index);
}

void TWideSubItems::Clear()
{
  Store()->Clear();
}

void TWideSubItems::SetUpdateState(bool updating)
{
  // Beginning or ending an update of this list becomes BeginUpdate or EndUpdate on the item's
  // store.
  if (updating)
    Store()->BeginUpdate();
  else
    Store()->EndUpdate();
}

// ---------------------------------------------------------------------------
// TUniListItem, TUniListItems, TUniListColumn

TUniListItem::TUniListItem(TListItems* owner) : TListItem(owner), wideSubItems_(std::make_unique<TWideSubItems>(this))
{
}

TUniListItem::~TUniListItem() = default;

TUniCustomListView* TUniListItem::ListView() const
{
  return dynamic_cast<TUniCustomListView*>(TListItem::ListView());
}

TWideSubItems* TUniListItem::SubItems()
{
  CheckThread();
  return wideSubItems_.get();
}

TUniListItem* TUniListItems::AddItem(TListItem* item, int index)
{
  // A null item skips the check and goes on to TListItems::AddItem.
  if (item && !item->Is<TUniListItem>())
    throw EUniInternalError(L"Internal Error: the items of a TUniListView are TUniListItems.");
  return static_cast<TUniListItem*>(TListItems::AddItem(item, index));
}

void TUniListColumn::DefineProperties(TFiler& filer)
{
  TListColumn::DefineProperties(filer);
  DefineWideProperties(filer, this);
}

// ---------------------------------------------------------------------------
// TUniCustomListView

void TUniCustomListView::CreateWindowHandle(const TCreateParams& params)
{
  CreateUnicodeHandle_ComCtl(this, params, WC_LISTVIEWW);
}

TListItem* TUniCustomListView::CreateListItem()
{
  TListItemClass cls = DefaultItemClass();
  if (OnCreateItemClass) OnCreateItemClass(this, cls);
  // Rejects a class that has no class info, no factory, or another ancestry; a handler may only
  // substitute a TUniListItem descendant.
  if (!cls.info || !cls.create || !cls.info->InheritsFrom(TUniListItem::StaticClassInfo()))
    throw EUniInternalError(L"Internal Error: OnCreateItemClass.ItemClass must inherit from TUniListItem.");
  // The item is made in the base items collection, which CreateListItems made a TUniListItems.
  return cls.create(TCustomListView::Items());
}

TListItems* TUniCustomListView::CreateListItems()
{
  return new TUniListItems(this);
}

TListColumns* TUniCustomListView::CreateListColumns()
{
  return new TUniListColumns(this);
}

DWORD TUniCustomListView::ExtendedStyle() const
{
  DWORD style = TCustomListView::ExtendedStyle();
  // Views with check boxes also show sub-item images and info tips.
  if (Checkboxes()) style |= LVS_EX_SUBITEMIMAGES | LVS_EX_INFOTIP;
  return style;
}

void TUniCustomListView::WndProc(TMessage& msg)
{
  TUniComCtl<TCustomListView>::WndProc(msg);
  // The base handler runs first; only its NM_CUSTOMDRAW results are adjusted, and not when it
  // already asked to skip default drawing.
  if (msg.Msg != CN_NOTIFY || reinterpret_cast<NMHDR*>(msg.LParam)->code != NM_CUSTOMDRAW) return;
  if (msg.Result & CDRF_SKIPDEFAULT) return;
  auto& draw = *reinterpret_cast<NMLVCUSTOMDRAW*>(msg.LParam);
  switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      // Asking for item notifications is what makes the item and sub-item stages below arrive.
      msg.Result |= CDRF_NOTIFYITEMDRAW;
      break;
    case CDDS_ITEMPREPAINT:
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
      // For example, a selected row while a button has the focus gets recoloured; when the list
      // itself has the focus, the control's own colours stay.
      if (!(draw.nmcd.uItemState & CDIS_SELECTED) || GetFocus() == Handle()) break;
      // Not marked selected, or the control paints over these colours.
      draw.nmcd.uItemState &= ~CDIS_SELECTED;
      draw.clrText = GetSysColor(COLOR_HIGHLIGHTTEXT);
      draw.clrTextBk = GetSysColor(COLOR_HIGHLIGHT);
      msg.Result |= CDRF_NEWFONT;
      break;
  }
}
