/*
 * Wraps native Win32 menus in a tree of TMenuItem components that build their HMENU handles on
 * demand and rebuild them when a property changes. Each item takes a unique command id from a
 * shared pool, and FindItem uses that id, the submenu handle or the shortcut to map WM_COMMAND,
 * popup, owner-draw and key messages back to the item. Setters call MenuChanged, which rebuilds
 * the direct parent's native menu and passes the change up to the owning TMenu, whose OnChange
 * (and CM_MENUCHANGED for a TMainMenu) tells the form. TMenuActionLink copies action values onto
 * an item only while the item still matches the action. Popup menus register in a process-wide
 * TPopupList whose hidden window owns tracked menus and routes their messages to the items.
 */
#include "platform/Menus.h"

#include <algorithm>

#include "platform/Application.h"
#include "platform/Forms.h"
#include "platform/ImageList.h"
#include "platform/ObjectInstance.h"

// Prefixes ShortCutToText puts before the key name, always in the order Shift, Ctrl, Alt; for
// example Ctrl+Alt with VK_DELETE gives "Ctrl+Alt+Del".
const wchar_t SmkcShift[] = L"Shift+";
const wchar_t SmkcCtrl[] = L"Ctrl+";
const wchar_t SmkcAlt[] = L"Alt+";

namespace {

// Namespace-scope objects, so their constructors run during static initialization, one for each of
// the three menu classes.
RegisterComponentClass<TMenuItem> registerMenuItem;
RegisterComponentClass<TMainMenu> registerMainMenu;
RegisterComponentClass<TPopupMenu> registerPopupMenu;

// Command identifiers in use; 0 is never one, and system commands start
// at 0xF000.
std::vector<bool>& CommandPool()
{
  // Slot 0 starts out marked as used, so UniqueCommand never returns 0. As a function-local
  // static, the pool is built on first call, even when that call comes during static
  // initialization.
  static std::vector<bool> pool(1, true);
  return pool;
}

// Hands out the lowest free id and marks it as used. For example, with the pool {true, true,
// false, true} it returns 2, and with no free slot it returns size() and appends a slot. The limit
// is checked before any slot is marked, so a failed call takes no id.
WORD UniqueCommand()
{
  auto& pool = CommandPool();
  auto it = std::find(pool.begin(), pool.end(), false);
  size_t id = static_cast<size_t>(it - pool.begin());
  if (id >= 0xF000) throw EMenuError(L"Too many menu items");
  if (it == pool.end())
    pool.push_back(true);
  else
    *it = true;
  return static_cast<WORD>(id);
}

// Id 0 and ids the pool never issued are ignored. A freed id goes back to the next UniqueCommand,
// so a new item can get the command id of a destroyed one.
void ReleaseCommand(WORD id)
{
  auto& pool = CommandPool();
  if (id != 0 && id < pool.size()) pool[id] = false;
}

// Pairs a virtual key with the short name shown in shortcut text.
struct KeyName {
  WORD key;
  const wchar_t* name;
};
// Searched in order by ShortCutKeyName before the F-key range.
constexpr KeyName kKeyNames[] = {
    {VK_BACK, L"BkSp"},  {VK_TAB, L"Tab"},     {VK_RETURN, L"Enter"}, {VK_ESCAPE, L"Esc"}, {VK_SPACE, L"Space"},
    {VK_PRIOR, L"PgUp"}, {VK_NEXT, L"PgDn"},   {VK_END, L"End"},      {VK_HOME, L"Home"},  {VK_LEFT, L"Left"},
    {VK_UP, L"Up"},      {VK_RIGHT, L"Right"}, {VK_DOWN, L"Down"},    {VK_INSERT, L"Ins"}, {VK_DELETE, L"Del"},
};

// The keyboard's own name of a key (e.g. "Num Lock"), empty when it has none.
std::wstring KeyboardKeyName(WORD key)
{
  // A result of 0 means the key has no scan code on this layout, and it then gets no name.
  UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
  if (!scan) return std::wstring();
  wchar_t name[64];
  // GetKeyNameTextW expects the scan code in bits 16 to 23 of its lParam, hence the shift. Names
  // longer than the 64-character buffer come back truncated.
  int n = GetKeyNameTextW(static_cast<LONG>(scan << 16), name, 64);
  return n > 0 ? std::wstring(name, static_cast<size_t>(n)) : std::wstring();
}

}  // namespace

// ---------------------------------------------------------------------------
// Shortcuts

TShortCut ShortCut(WORD key, TShiftState shift)
{
  // A shortcut keeps the key in its low byte (ShortCutToKey reads back shortCut & 0xFF), so a key
  // that does not fit gives 0. Zero means "no shortcut" throughout: NativeText, FindItem and
  // IsShortCut all skip it. For example, 'S' with ssCtrl gives 'S' | scCtrl.
  if (key & 0xFF00) return 0;
  TShortCut s = key;
  if (shift.Contains(ssShift)) s |= scShift;
  if (shift.Contains(ssCtrl)) s |= scCtrl;
  if (shift.Contains(ssAlt)) s |= scAlt;
  return s;
}

// Inverse of ShortCut. Only the low byte and the three modifier bits are read, and any other bits
// are dropped.
void ShortCutToKey(TShortCut shortCut, WORD& key, TShiftState& shift)
{
  key = shortCut & 0xFF;
  shift = TShiftState();
  if (shortCut & scShift) shift.Include(ssShift);
  if (shortCut & scCtrl) shift.Include(ssCtrl);
  if (shortCut & scAlt) shift.Include(ssAlt);
}

// Table names come first, then F1 to F24 as "F" plus the number: VK_F5 gives VK_F5 - VK_F1 + 1 =
// 5, so "F5". Any other key gives an empty string.
std::wstring ShortCutKeyName(WORD key)
{
  for (const KeyName& k : kKeyNames)
    if (k.key == key) return k.name;
  if (key >= VK_F1 && key <= VK_F24) return L"F" + std::to_wstring(key - VK_F1 + 1);
  return std::wstring();
}

// Builds the text shown after a tab in native menus and on the right of owner-drawn items.
std::wstring ShortCutToText(TShortCut shortCut)
{
  WORD key = shortCut & 0xFF;
  std::wstring name = ShortCutKeyName(key);
  // Fallbacks when the table has no name: digit and letter keys are their own characters, because
  // their virtual key codes equal those characters; VK_NUMPAD7 becomes "7"; anything else asks the
  // keyboard layout.
  if (name.empty()) {
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
      name = std::wstring(1, static_cast<wchar_t>(key));
    else if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9)
      name = std::wstring(1, static_cast<wchar_t>(L'0' + key - VK_NUMPAD0));
    else
      name = KeyboardKeyName(key);
  }
  // With no key name the modifiers are dropped as well, so the item shows no shortcut text at all.
  if (name.empty()) return std::wstring();
  std::wstring result;
  if (shortCut & scShift) result += SmkcShift;
  if (shortCut & scCtrl) result += SmkcCtrl;
  if (shortCut & scAlt) result += SmkcAlt;
  return result + name;
}

// ---------------------------------------------------------------------------
// Owner drawing

TOwnerDrawState OwnerDrawStateOf(UINT itemState)
{
  // Each ODS_ flag from a WM_DRAWITEM maps to its own state member, and bits not listed here are
  // dropped.
  TOwnerDrawState s;
  if (itemState & ODS_SELECTED) s.Include(odSelected);
  if (itemState & ODS_GRAYED) s.Include(odGrayed);
  if (itemState & ODS_DISABLED) s.Include(odDisabled);
  if (itemState & ODS_CHECKED) s.Include(odChecked);
  if (itemState & ODS_FOCUS) s.Include(odFocused);
  if (itemState & ODS_DEFAULT) s.Include(odDefault);
  if (itemState & ODS_HOTLIGHT) s.Include(odHotLight);
  if (itemState & ODS_INACTIVE) s.Include(odInactive);
  if (itemState & ODS_NOACCEL) s.Include(odNoAccel);
  if (itemState & ODS_NOFOCUSRECT) s.Include(odNoFocusRect);
  if (itemState & ODS_COMBOBOXEDIT) s.Include(odComboBoxEdit);
  return s;
}

// Both draws text and measures it; with DT_CALCRECT the text only sets the size of rect. The
// caller's canvas keeps any font style or colour changed here.
void DrawMenuItemText(TMenuItem* item, TCanvas* canvas, const std::wstring& text, RECT& rect, bool selected, UINT flags)
{
  TMenu* menu = item->GetParentMenu();
  // Right-to-left menus force right alignment and RTL reading order, whatever flags the caller
  // passed.
  if (menu && menu->IsRightToLeft()) flags |= DT_RIGHT | DT_RTLREADING;
  std::wstring t = text;
  bool measuring = (flags & DT_CALCRECT) != 0;
  // An empty caption or a lone "&" shows nothing, so when measuring a space is added to leave a
  // character to measure.
  if (measuring && (t.empty() || t == L"&")) t += L' ';
  // A clear brush lets the text sit on the background the caller already filled.
  canvas->Brush()->SetStyle(bsClear);
  if (item->Default()) canvas->Font()->SetStyle(canvas->Font()->Style() + TFontStyles{fsBold});
  // A disabled item is drawn embossed. When not selected, a highlight-coloured copy goes one pixel
  // down and right first, and then the text in shadow colour on top. When selected on a system
  // where highlight and shadow are the same colour, highlight text is used so it stays visible on
  // the selection bar.
  if (!item->Enabled() && !measuring) {
    if (!selected) {
      RECT r = rect;
      OffsetRect(&r, 1, 1);
      canvas->Font()->SetColor(clBtnHighlight);
      canvas->DrawText(r, t, flags);
    }
    if (selected && ColorToRGB(clHighlight) == ColorToRGB(clBtnShadow))
      canvas->Font()->SetColor(clBtnHighlight);
    else
      canvas->Font()->SetColor(clBtnShadow);
  }
  canvas->DrawText(rect, t, flags);
}

int MenuItemTextWidth(TMenuItem* item, TCanvas* canvas, const std::wstring& text)
{
  // DT_CALCRECT grows the zero rectangle from its origin, so right - left is the text width.
  RECT r{};
  DrawMenuItemText(item, canvas, text, r, false, DT_LEFT | DT_CALCRECT | DT_NOCLIP | DT_EXPANDTABS | DT_SINGLELINE);
  return r.right - r.left;
}

namespace {

// A canvas over a device context owned by the caller, in the menu font.
class TMenuCanvas : public TCanvas {
public:
  explicit TMenuCanvas(HDC dc) : saved_(SaveDC(dc)), dc_(dc)
  {
    if (Screen) Font()->Assign(Screen->MenuFont());
    SetHandle(dc);
  }
  ~TMenuCanvas() override
  {
    // Detaching the canvas before RestoreDC gives the DC back to its owner with the objects it had
    // on construction.
    SetHandle(nullptr);
    RestoreDC(dc_, saved_);
  }

private:
  int saved_;
  HDC dc_;
};

}  // namespace

// WM_MEASUREITEM supplies no DC, so measuring uses the screen DC. The inner scope destroys the
// canvas, which restores the DC, before ReleaseDC. Negative sizes from the item or its handler are
// clamped to 0 because the message fields are unsigned.
void MeasureMenuItem(TMenuItem* item, MEASUREITEMSTRUCT& measure)
{
  HDC dc = GetDC(nullptr);
  {
    TMenuCanvas canvas(dc);
    int width = static_cast<int>(measure.itemWidth), height = static_cast<int>(measure.itemHeight);
    item->MeasureItem(&canvas, width, height);
    measure.itemWidth = static_cast<UINT>(std::max(width, 0));
    measure.itemHeight = static_cast<UINT>(std::max(height, 0));
  }
  ReleaseDC(nullptr, dc);
}

// The bold font set here for the default item joins the bold that DrawMenuItemText adds, and
// adding it twice does no harm. Menu-bar items are told they are top-level, so they are drawn in
// bar style.
void DrawMenuItem(TMenuItem* item, const DRAWITEMSTRUCT& draw)
{
  TMenuCanvas canvas(draw.hDC);
  if (item->Default()) canvas.Font()->SetStyle(canvas.Font()->Style() + TFontStyles{fsBold});
  item->AdvancedDrawItem(&canvas, draw.rcItem, OwnerDrawStateOf(draw.itemState), item->IsTopLevelOfMainMenu());
}

// For WM_MENUSELECT, flags of 0xFFFF with a null menu mean the menu closed, and no item is
// returned. For a popup entry, LOWORD is the entry's position, so the submenu handle found at that
// position identifies the item. Any other entry is found by its command id.
TMenuItem* FindMenuSelectItem(const TMenu* menu, WPARAM wParam, LPARAM lParam)
{
  auto* native = reinterpret_cast<HMENU>(lParam);
  UINT flags = HIWORD(wParam);
  if (!menu || (flags == 0xFFFF && !native)) return nullptr;
  if (flags & MF_POPUP) {
    HMENU sub = native ? GetSubMenu(native, LOWORD(wParam)) : nullptr;
    return sub ? menu->FindItem(reinterpret_cast<UINT_PTR>(sub), TFindItemKind::fkHandle) : nullptr;
  }
  return menu->FindItem(LOWORD(wParam), TFindItemKind::fkCommand);
}

// ---------------------------------------------------------------------------
// TMenuActionLink

TMenuActionLink::TMenuActionLink(TMenuItem* client) : TActionLink(client), item_(client) {}

// Each Is*Linked holds only while the base link is active and the item's value still equals the
// action's. Once the item's own value differs, later action changes stop reaching it.
bool TMenuActionLink::IsAutoCheckLinked()
{
  return TActionLink::IsAutoCheckLinked() && item_->AutoCheck() == CustomAction()->AutoCheck();
}

bool TMenuActionLink::IsCaptionLinked()
{
  return TActionLink::IsCaptionLinked() && item_->Caption() == CustomAction()->Caption();
}

bool TMenuActionLink::IsCheckedLinked()
{
  return TActionLink::IsCheckedLinked() && item_->Checked() == CustomAction()->Checked();
}

bool TMenuActionLink::IsEnabledLinked()
{
  return TActionLink::IsEnabledLinked() && item_->Enabled() == CustomAction()->Enabled();
}

bool TMenuActionLink::IsHelpContextLinked()
{
  return TActionLink::IsHelpContextLinked() && item_->HelpContext() == CustomAction()->HelpContext();
}

bool TMenuActionLink::IsHintLinked()
{
  return TActionLink::IsHintLinked() && item_->Hint() == CustomAction()->Hint();
}

bool TMenuActionLink::IsImageIndexLinked()
{
  return TActionLink::IsImageIndexLinked() && item_->ImageIndex() == CustomAction()->ImageIndex();
}

bool TMenuActionLink::IsShortCutLinked()
{
  return TActionLink::IsShortCutLinked() && item_->ShortCut() == CustomAction()->ShortCut();
}

bool TMenuActionLink::IsVisibleLinked()
{
  return TActionLink::IsVisibleLinked() && item_->Visible() == CustomAction()->Visible();
}

bool TMenuActionLink::IsOnExecuteLinked()
{
  // The click handler counts as linked only while it is the same handler as the action's
  // OnExecute.
  return TActionLink::IsOnExecuteLinked() && item_->OnClick == Action()->OnExecute;
}

void TMenuActionLink::SetAutoCheck(bool value)
{
  // Each setter below forwards the action's new value only for a property that is still linked,
  // and each one uses the item's setter, so the native menu gets updated.
  if (IsAutoCheckLinked()) item_->SetAutoCheck(value);
}

void TMenuActionLink::SetCaption(const std::wstring& value)
{
  if (IsCaptionLinked()) item_->SetCaption(value);
}

void TMenuActionLink::SetChecked(bool value)
{
  if (IsCheckedLinked()) item_->SetChecked(value);
}

void TMenuActionLink::SetEnabled(bool value)
{
  if (IsEnabledLinked()) item_->SetEnabled(value);
}

void TMenuActionLink::SetHelpContext(int value)
{
  if (IsHelpContextLinked()) item_->SetHelpContext(value);
}

void TMenuActionLink::SetHint(const std::wstring& value)
{
  if (IsHintLinked()) item_->SetHint(value);
}

void TMenuActionLink::SetImageIndex(int value)
{
  if (IsImageIndexLinked()) item_->SetImageIndex(value);
}

void TMenuActionLink::SetShortCut(TShortCut value)
{
  if (IsShortCutLinked()) item_->SetShortCut(value);
}

void TMenuActionLink::SetVisible(bool value)
{
  if (IsVisibleLinked()) item_->SetVisible(value);
}

void TMenuActionLink::SetOnExecute(const TNotifyEvent& value)
{
  if (IsOnExecuteLinked()) item_->OnClick = value;
}

// ---------------------------------------------------------------------------
// TMenuItem

void TMenuItem::Publish(TPublisher<TMenuItem>& p)
{
  // Caption and Hint are stored only when IsCaptionStored or IsHintStored says they do not come
  // from a linked action. Bitmap is stored only when HasBitmap is true.
  p.Property(L"Action", &TMenuItem::Action, &TMenuItem::SetAction);
  p.Property(L"AutoCheck", &TMenuItem::AutoCheck, &TMenuItem::SetAutoCheck).Default(false);
  p.Property(L"Bitmap", &TMenuItem::Bitmap, &TMenuItem::SetBitmap).Stored(&TMenuItem::HasBitmap);
  p.Property(L"Caption", &TMenuItem::Caption, &TMenuItem::SetCaption).Stored(&TMenuItem::IsCaptionStored);
  p.Property(L"Checked", &TMenuItem::Checked, &TMenuItem::SetChecked).Default(false);
  p.Property(L"Default", &TMenuItem::Default, &TMenuItem::SetDefault).Default(false);
  p.Property(L"Enabled", &TMenuItem::Enabled, &TMenuItem::SetEnabled).Default(true);
  p.Property(L"GroupIndex", &TMenuItem::GroupIndex, &TMenuItem::SetGroupIndex).Default(0);
  p.Property(L"HelpContext", &TMenuItem::HelpContext, &TMenuItem::SetHelpContext).Default(0);
  p.Property(L"Hint", &TMenuItem::Hint, &TMenuItem::SetHint).Stored(&TMenuItem::IsHintStored);
  p.Property(L"ImageIndex", &TMenuItem::ImageIndex, &TMenuItem::SetImageIndex).Default(-1);
  p.Property(L"RadioItem", &TMenuItem::RadioItem, &TMenuItem::SetRadioItem).Default(false);
  p.Property(L"ShortCut", &TMenuItem::ShortCut, &TMenuItem::SetShortCut).Default(0);
  p.Property(L"Visible", &TMenuItem::Visible, &TMenuItem::SetVisible).Default(true);
  p.Property(L"OnClick", &TMenuItem::OnClick);
  p.Property(L"OnDrawItem", &TMenuItem::OnDrawItem);
  p.Property(L"OnAdvancedDrawItem", &TMenuItem::OnAdvancedDrawItem);
  p.Property(L"OnMeasureItem", &TMenuItem::OnMeasureItem);
}

// The command id taken here is freed in the destructor, and FindItem uses it to match WM_COMMAND
// and owner-draw messages to this item.
TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner), command_(UniqueCommand()) {}

void TMenuItem::BeforeDestruction()
{
  // Marking destroying first makes MenuChanged on this item return early while its children detach
  // themselves.
  SetState(csDestroying, true);
  actionLink_.reset();
  while (!items_.empty()) items_.back()->Free();
  if (parent_) parent_->Remove(this);
  TComponent::BeforeDestruction();
}

// When BeforeDestruction has already run, items_ is empty and parent_ is null, so only the handle
// and the command id are left to release.
TMenuItem::~TMenuItem()
{
  // Also when deleted directly rather than freed.
  SetState(csDestroying, true);
  actionLink_.reset();
  while (!items_.empty()) delete items_.back();
  if (parent_) parent_->Remove(this);
  DestroyHandle();
  ReleaseCommand(command_);
}

void TMenuItem::DestroyHandle()
{
  // DestroyMenu would also destroy any submenus still attached, and those handles belong to the
  // child items.
  if (!handle_) return;
  // The children's submenus stay theirs: take them out before the menu goes.
  while (GetMenuItemCount(handle_) > 0)
    if (!RemoveMenu(handle_, 0, MF_BYPOSITION)) break;
  DestroyMenu(handle_);
  handle_ = nullptr;
}

TMenuItem* TMenuItem::Items(int index) const
{
  // Valid indices run from 0 to Count() - 1, and any other index throws EMenuError.
  if (index < 0 || index >= Count()) throw EMenuError(Format(L"Menu index out of range (%d)", index));
  return items_[static_cast<size_t>(index)];
}

void TMenuItem::Add(TMenuItem* item)
{
  Insert(Count(), item);
}

void TMenuItem::Insert(int index, TMenuItem* item)
{
  // A null item is ignored. An item that already has a parent throws, and so does an index outside
  // 0 to Count(); index == Count() appends.
  if (!item) return;
  if (item->parent_) throw EMenuError(L"Menu inserted twice");
  if (index < 0 || index > Count()) throw EMenuError(Format(L"Menu index out of range (%d)", index));
  items_.insert(items_.begin() + index, item);
  item->parent_ = this;
  // A menu already made (one shown before and filled again) gets the item.
  if (handle_) RebuildHandle();
  MenuChanged(true);
}

// The item is only detached, not freed: the caller takes ownership. Items() checks the index
// before anything changes.
void TMenuItem::Delete(int index)
{
  TMenuItem* item = Items(index);
  items_.erase(items_.begin() + index);
  item->parent_ = nullptr;
  // Its submenu must not stay attached to this menu's native items.
  if (handle_) RebuildHandle();
  MenuChanged(true);
}

void TMenuItem::Remove(TMenuItem* item)
{
  int i = IndexOf(item);
  if (i < 0) throw EMenuError(L"Sub-menu is not in menu");
  Delete(i);
}

// Each Free detaches the child through its BeforeDestruction, so the vector empties itself.
void TMenuItem::Clear()
{
  while (!items_.empty()) items_.back()->Free();
}

int TMenuItem::IndexOf(const TMenuItem* item) const
{
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

TMenuItem* TMenuItem::Find(std::wstring_view caption) const
{
  // Removes accelerator markers: each '&' is dropped and the next character kept as is, so "&&"
  // becomes "&" and a trailing '&' vanishes.
  auto strip = [](std::wstring_view s) {
    std::wstring r;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == L'&') {
        if (i + 1 < s.size()) r += s[++i];
        continue;
      }
      r += s[i];
    }
    return r;
  };
  std::wstring wanted = strip(caption);
  // The comparison ignores both markers and case, so "file" finds "&File". The first match in
  // order is returned.
  for (TMenuItem* item : items_)
    if (CompareText(strip(item->caption_), wanted) == 0) return item;
  return nullptr;
}

// Only the hidden root item of a TMenu has menu_ set, so the walk returns that menu, or null for a
// tree not attached to one.
TMenu* TMenuItem::GetParentMenu() const
{
  const TMenuItem* item = this;
  while (item->parent_) item = item->parent_;
  return item->menu_;
}

bool TMenuItem::IsTopLevelOfMainMenu() const
{
  // True for items whose parent is the root of a TMainMenu, which are the entries on the menu bar.
  return parent_ && parent_->menu_ && parent_->menu_->Is<TMainMenu>();
}

TImageList* TMenuItem::GetImageList() const
{
  TMenu* menu = GetParentMenu();
  return menu ? menu->Images() : nullptr;
}

bool TMenuItem::IsOwnerDraw() const
{
  TMenu* menu = GetParentMenu();
  // Items are owner-drawn when their menu asks for it or has images, or when they have a bitmap of
  // their own.
  return (menu && (menu->OwnerDraw() || menu->Images())) || HasBitmap();
}

// Built on first use: the root of a TMenu asks its menu for the handle, and every other item makes
// a popup menu. It is then filled, and filling builds each child's submenu in turn through
// AppendTo.
HMENU TMenuItem::Handle()
{
  if (!handle_) {
    handle_ = menu_ ? menu_->CreateMenuHandle() : CreatePopupMenu();
    if (!handle_) RaiseLastOSError();
    RebuildHandle();
  }
  return handle_;
}

std::wstring TMenuItem::NativeText()
{
  std::wstring text = caption_;
  // Native menus right-align text after a tab. Only leaf items outside the menu bar show their
  // shortcut.
  if (shortCut_ != 0 && items_.empty() && !IsTopLevelOfMainMenu()) text += L"\t" + ShortCutText();
  return text;
}

// Empties the native menu and appends the visible children in order. Hidden items get no native
// entry, so native positions can differ from indices in items_.
void TMenuItem::RebuildHandle()
{
  if (!handle_) return;
  while (GetMenuItemCount(handle_) > 0)
    if (!RemoveMenu(handle_, 0, MF_BYPOSITION)) break;
  for (TMenuItem* item : items_)
    if (item->visible_) item->AppendTo(handle_);
}

// Describes this item as one native entry of menu and appends it at the end.
void TMenuItem::AppendTo(HMENU menu)
{
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_DATA | MIIM_SUBMENU;
  info.fType = IsLine() ? MFT_SEPARATOR : MFT_STRING;
  if (radioItem_) info.fType |= MFT_RADIOCHECK;
  if (IsOwnerDraw()) info.fType |= MFT_OWNERDRAW;
  if (checked_) info.fState |= MFS_CHECKED;
  if (!enabled_) info.fState |= MFS_GRAYED;
  if (default_) info.fState |= MFS_DEFAULT;
  info.wID = command_;
  // dwItemData carries the item pointer with the native entry.
  info.dwItemData = reinterpret_cast<ULONG_PTR>(this);
  // Handle() builds this item's submenu on demand, so appending an item also builds its whole
  // subtree.
  info.hSubMenu = items_.empty() ? nullptr : Handle();
  std::wstring text = NativeText();
  if (!IsLine()) {
    info.fMask |= MIIM_STRING;
    // text outlives the InsertMenuItemW call that reads it, because it is declared in this scope.
    info.dwTypeData = text.data();
  }
  InsertMenuItemW(menu, static_cast<UINT>(GetMenuItemCount(menu)), TRUE, &info);
}

// Changes are not reported while the item is locked, loading or being destroyed; Loaded sends one
// update once loading ends. A top-level root item reports straight to its menu.
void TMenuItem::MenuChanged(bool rebuild)
{
  if (menuChangeLocked_ || HasState(csLoading | csDestroying)) return;
  if (parent_)
    parent_->SubItemChanged(this, rebuild);
  else if (menu_)
    menu_->MenuChanged(menu_, nullptr, rebuild);
}

// Only the direct parent rebuilds; the ancestors get rebuild = false because their entries still
// point at the same submenu. For example, renaming File>Open rebuilds File's handle and the menu
// gets OnChange with rebuild false, while renaming File rebuilds the root and passes true.
void TMenuItem::SubItemChanged(TMenuItem* source, bool rebuild)
{
  if (rebuild && handle_) RebuildHandle();
  if (parent_)
    parent_->SubItemChanged(source, false);
  else if (menu_)
    menu_->MenuChanged(menu_, source, rebuild);
}

void TMenuItem::SetCaption(const std::wstring& value)
{
  if (caption_ == value) return;
  caption_ = value;
  MenuChanged(true);
}

// Hint, AutoCheck and GroupIndex are not part of the native entry, so their setters report no
// change.
void TMenuItem::SetHint(const std::wstring& value)
{
  hint_ = value;
}

void TMenuItem::SetChecked(bool value)
{
  if (checked_ == value) return;
  checked_ = value;
  // One checked radio item per group.
  if (value && radioItem_ && parent_)
    for (TMenuItem* sibling : parent_->items_)
      if (sibling != this && sibling->radioItem_ && sibling->groupIndex_ == groupIndex_ && sibling->checked_) {
        sibling->checked_ = false;
        if (sibling->actionLink_)
          if (auto* a = dynamic_cast<TCustomAction*>(sibling->Action())) a->SetChecked(false);
      }
  MenuChanged(true);
}

void TMenuItem::SetEnabled(bool value)
{
  if (enabled_ == value) return;
  enabled_ = value;
  MenuChanged(true);
}

void TMenuItem::SetVisible(bool value)
{
  if (visible_ == value) return;
  visible_ = value;
  MenuChanged(true);
}

void TMenuItem::SetDefault(bool value)
{
  if (default_ == value) return;
  // Every sibling, this one included, is cleared before this one is set, so a submenu has at most
  // one default item through this setter.
  if (value && parent_)
    for (TMenuItem* sibling : parent_->items_) sibling->default_ = false;
  default_ = value;
  MenuChanged(true);
}

void TMenuItem::SetRadioItem(bool value)
{
  if (radioItem_ == value) return;
  radioItem_ = value;
  MenuChanged(true);
}

void TMenuItem::SetAutoCheck(bool value)
{
  autoCheck_ = value;
}

// Changing the group does not uncheck items that now share a group.
void TMenuItem::SetGroupIndex(int value)
{
  groupIndex_ = value;
}

void TMenuItem::SetShortCut(TShortCut value)
{
  if (shortCut_ == value) return;
  shortCut_ = value;
  MenuChanged(true);
}

void TMenuItem::SetImageIndex(int value)
{
  if (imageIndex_ == value) return;
  imageIndex_ = value;
  MenuChanged(true);
}

TBitmap* TMenuItem::Bitmap()
{
  // Created empty on first access, so the getter never returns null.
  if (!bitmap_) bitmap_ = std::make_unique<TBitmap>();
  return bitmap_.get();
}

void TMenuItem::SetBitmap(TBitmap* value)
{
  // A non-null bitmap is copied into the item's own bitmap through Assign, and null discards it.
  if (value)
    Bitmap()->Assign(value);
  else
    bitmap_.reset();
  MenuChanged(true);
}

// -- Actions

TBasicAction* TMenuItem::Action() const
{
  return actionLink_ ? actionLink_->Action() : nullptr;
}

void TMenuItem::SetAction(TBasicAction* action)
{
  // A null action drops the link, but the item keeps the values it already copied.
  if (!action) {
    actionLink_.reset();
    return;
  }
  // The link is created once and then only pointed at the new action.
  if (!actionLink_) actionLink_.reset(CreateActionLink());
  actionLink_->SetAction(action);
  // The handler captures this item, which owns the link, so the link goes before the item does.
  actionLink_->OnChange = TNotifyEvent::From([this](TObject* sender) { ActionChange(sender, false); });
  // While loading, only properties still at their defaults take the action's values, so streamed
  // values survive. FreeNotification lets Notification drop the link when the action is freed.
  ActionChange(action, HasState(csLoading));
  action->FreeNotification(this);
}

TMenuActionLink* TMenuItem::CreateActionLink()
{
  return new TMenuActionLink(this);
}

// Only TCustomAction actions are applied. With checkDefaults, a property is copied only while it
// still has its default value: for example, a streamed caption "Save" is kept even when the
// action's caption is "Save As". Each setter fires its own MenuChanged.
void TMenuItem::ActionChange(TObject* sender, bool checkDefaults)
{
  auto* action = dynamic_cast<TCustomAction*>(sender);
  if (!action) return;
  if (!checkDefaults || !autoCheck_) SetAutoCheck(action->AutoCheck());
  if (!checkDefaults || caption_.empty()) SetCaption(action->Caption());
  if (!checkDefaults || !checked_) SetChecked(action->Checked());
  if (!checkDefaults || enabled_) SetEnabled(action->Enabled());
  if (!checkDefaults || helpContext_ == 0) SetHelpContext(action->HelpContext());
  if (!checkDefaults || hint_.empty()) SetHint(action->Hint());
  if (!checkDefaults || imageIndex_ == -1) SetImageIndex(action->ImageIndex());
  if (!checkDefaults || shortCut_ == 0) SetShortCut(action->ShortCut());
  if (!checkDefaults || visible_) SetVisible(action->Visible());
  if (!checkDefaults || !OnClick) OnClick = action->OnExecute;
}

bool TMenuItem::IsCaptionStored() const
{
  // The caption is stored only when there is no link or the link does not supply it. IsHintStored
  // works the same way for the hint.
  auto* link = dynamic_cast<TActionLink*>(actionLink_.get());
  return !link || !link->IsCaptionLinked();
}

bool TMenuItem::IsHintStored() const
{
  auto* link = dynamic_cast<TActionLink*>(actionLink_.get());
  return !link || !link->IsHintLinked();
}

void TMenuItem::Notification(TComponent* component, TOperation operation)
{
  TComponent::Notification(component, operation);
  // Drops the link when its action is freed, so Action() and Click no longer touch it.
  if (operation == TOperation::opRemove && component && actionLink_ && component == actionLink_->Action())
    actionLink_.reset();
}

void TMenuItem::Click()
{
  // Disabled items ignore clicks. AutoCheck toggles before any handler runs, so handlers see the
  // new state.
  if (!enabled_) return;
  if (autoCheck_) SetChecked(!checked_);
  TBasicAction* action = Action();
  // The item's own OnClick, if it differs from the action's OnExecute, takes precedence. Otherwise
  // the action is executed through its link.
  if (OnClick && (!action || !(OnClick == action->OnExecute)))
    OnClick(this);
  else if (actionLink_)
    actionLink_->Execute(this);
  else if (OnClick)
    OnClick(this);
}

void TMenuItem::InitiateAction()
{
  if (actionLink_) actionLink_->Update();
}

void TMenuItem::InitiateActions()
{
  // Only the direct children are updated, over a copy of the list, so an update that adds or
  // removes items does not upset the loop.
  for (TMenuItem* item : std::vector<TMenuItem*>(items_)) item->InitiateAction();
}

// -- Layouts

TComponent* TMenuItem::GetParentComponent() const
{
  // Top-level items report the TMenu rather than its hidden root item.
  if (parent_ && parent_->menu_) return parent_->menu_;
  return parent_;
}

void TMenuItem::SetParentComponent(TComponent* parent)
{
  // The item leaves its current parent first. A parent that is neither a menu nor a menu item
  // leaves it detached.
  if (parent_) parent_->Remove(this);
  if (auto* menu = dynamic_cast<TMenu*>(parent))
    menu->Items()->Add(this);
  else if (auto* item = dynamic_cast<TMenuItem*>(parent))
    item->Add(this);
}

void TMenuItem::GetChildren(const std::function<void(TComponent*)>& proc, TComponent*)
{
  for (TMenuItem* item : items_) proc(item);
}

void TMenuItem::Loaded()
{
  TComponent::Loaded();
  // The action is reapplied with defaults checked, so streamed values win over the action's.
  if (actionLink_) ActionChange(actionLink_->Action(), true);
  // The values read while loading reach the native menu now.
  if (parent_ && parent_->handle_) MenuChanged(true);
}

// -- Drawing

void TMenuItem::MeasureItem(TCanvas* canvas, int& width, int& height)
{
  // Sets the size for a WM_MEASUREITEM. A separator is 8 pixels high. The glyph column is the
  // image width, or else 16 in a submenu and 0 on the bar. OnMeasureItem can change the result
  // last.
  bool topLevel = IsTopLevelOfMainMenu();
  TImageList* images = GetImageList();
  if (IsLine()) {
    width = 0;
    height = 8;
  } else {
    int glyph = images ? images->Width() : (topLevel ? 0 : 16);
    int text = MenuItemTextWidth(this, canvas, caption_);
    // Glyph area (1 + its widening by 3), the text's margins (3 + 1), and
    // for a shortcut a gap of 16 and the 10 pixels it stops short of the
    // edge.
    width = 1 + glyph + 3 + 3 + text + 1;
    // For example, with glyph 16 and text 40 the base is 1+16+3+3+40+1 = 64, and a shortcut 35
    // wide makes it 64+16+35+10 = 125.
    if (shortCut_ != 0 && !topLevel && items_.empty())
      width += 16 + MenuItemTextWidth(this, canvas, ShortCutText()) + 10;
    else if (!topLevel)
      width += 8;
    RECT r{};
    DrawMenuItemText(this, canvas, caption_.empty() ? L" " : caption_, r, false,
                     DT_LEFT | DT_CALCRECT | DT_NOCLIP | DT_SINGLELINE);
    // The height is the text height plus 4, or more if needed for the image plus 3 (18 without
    // images in a submenu, 0 on the bar). A 16-pixel text over 16-pixel images gives max(20, 19) =
    // 20.
    height = std::max<int>(r.bottom - r.top + 4, images && !topLevel ? images->Height() + 3 : (topLevel ? 0 : 18));
  }
  if (OnMeasureItem) OnMeasureItem(this, canvas, width, height);
}

void TMenuItem::AdvancedDrawItem(TCanvas* canvas, RECT rect, TOwnerDrawState state, bool topLevel)
{
  TMenu* menu = GetParentMenu();
  // User handlers are called only when the menu is owner-draw or has images. Items owner-drawn
  // only for their own bitmap always use the default drawing.
  bool custom = menu && (menu->OwnerDraw() || menu->Images());
  if (custom && OnAdvancedDrawItem) {
    OnAdvancedDrawItem(this, canvas, rect, state);
  } else if (custom && OnDrawItem) {
    OnDrawItem(this, canvas, rect, state.Contains(odSelected));
  } else {
    DrawDefaultItem(canvas, rect, state, topLevel);
  }
}

// Gives the glyph column and reports through hasPicture whether anything is drawn in it. The box
// starts one pixel inside rect and is widened by 1 on the left and 2 on the right. For example,
// with 16x16 images and rect at (0,0) it is {0, 1, 19, 17}.
RECT TMenuItem::GlyphArea(const RECT& rect, bool topLevel, bool& hasPicture)
{
  TImageList* images = GetImageList();
  RECT g{rect.left + 1, rect.top + 1, rect.left + 1, rect.top + 1};
  bool validImage = images && imageIndex_ >= 0 && imageIndex_ < images->Count();
  hasPicture = false;
  // A checked item with images but no valid image still gets the image-sized box, where
  // DrawDefaultItem draws a check mark.
  if (images && (validImage || (checked_ && !HasBitmap()))) {
    g.right = g.left + images->Width();
    g.bottom = g.top + images->Height();
    hasPicture = true;
  } else if (HasBitmap()) {
    g.right = g.left + 16;
    g.bottom = g.top + 16;
    hasPicture = true;
  } else if (images && !topLevel) {
    g.right = g.left + images->Width();
    g.bottom = g.top + images->Height();
  } else if (!topLevel) {
    // Room for a check mark in menus without images, so that it does not
    // sit under the text and the texts of checked and other items align.
    g.right = g.left + 16;
    g.bottom = g.top + 16;
    hasPicture = checked_;
  }
  g.left -= 1;
  g.right += 2;
  return g;
}

namespace {

// A check mark (or a radio bullet) in colour, centred in r.
void DrawCheckMark(TCanvas* canvas, const RECT& r, bool radio, TColor color)
{
  // The check mark is three one-pixel polylines stacked a pixel apart, giving a three-pixel tick.
  // The radio bullet is a small ellipse around the centre.
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  HDC dc = canvas->Handle();
  HPEN pen = CreatePen(PS_SOLID, 1, ColorToRGB(color));
  HBRUSH brush = CreateSolidBrush(ColorToRGB(color));
  HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, brush);
  if (radio) {
    Ellipse(dc, cx - 3, cy - 3, cx + 3, cy + 3);
  } else {
    for (int i = 0; i < 3; ++i) {
      MoveToEx(dc, cx - 4, cy - 1 + i, nullptr);
      LineTo(dc, cx - 2, cy + 1 + i);
      LineTo(dc, cx + 3, cy - 4 + i);
    }
  }
  // The old objects are put back before the new ones are deleted, because GDI objects must not be
  // deleted while selected into a DC.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(brush);
}

}  // namespace

// The default drawing. Bar items get the bar colour, with a sunken edge when selected and a raised
// edge when hot. Submenu items are filled with the highlight colour when selected.
void TMenuItem::DrawDefaultItem(TCanvas* canvas, RECT rect, TOwnerDrawState state, bool topLevel)
{
  bool selected = state.Contains(odSelected);
  HDC dc = canvas->Handle();
  canvas->Brush()->SetStyle(bsSolid);
  if (topLevel) {
    canvas->Brush()->SetColor(clMenuBar);
    canvas->FillRect(rect);
    RECT edge = rect;
    if (selected)
      DrawEdge(dc, &edge, BDR_SUNKENOUTER, BF_RECT);
    else if (state.Contains(odHotLight))
      DrawEdge(dc, &edge, BDR_RAISEDINNER, BF_RECT);
  } else {
    canvas->Brush()->SetColor(selected ? clHighlight : clMenu);
    canvas->FillRect(rect);
  }
  // This font colour also colours the check mark below and is the colour the shortcut text starts
  // from.
  canvas->Font()->SetColor(selected && !topLevel ? clHighlightText : clMenuText);
  if (IsLine()) {
    RECT line = rect;
    // The etched line sits just above the middle: in an 8-pixel separator, line.top = top + 4 - 1.
    line.top += (rect.bottom - rect.top) / 2 - 1;
    DrawEdge(canvas->Handle(), &line, EDGE_ETCHED, BF_TOP);
    return;
  }

  bool hasPicture = false;
  RECT glyph = GlyphArea(rect, topLevel, hasPicture);
  if (hasPicture) {
    TImageList* images = GetImageList();
    bool validImage = images && imageIndex_ >= 0 && imageIndex_ < images->Count();
    RECT box = glyph;
    box.top = rect.top + 1;
    box.bottom = rect.bottom - 1;
    // A checked image or bitmap sits in a sunken box that spans the item's full height, which
    // replaces the check mark.
    if (checked_ && (validImage || HasBitmap())) {
      // A checked picture sits in a sunken box.
      canvas->Brush()->SetColor(selected ? clHighlight : clBtnHighlight);
      canvas->FillRect(box);
      DrawEdge(dc, &box, BDR_SUNKENOUTER, BF_RECT);
    }
    if (validImage) {
      // Centred vertically: in a 22-pixel item a 16-pixel image is drawn at top + 3. The image is
      // drawn disabled when the item is.
      images->Draw(canvas, glyph.left + 1, rect.top + (rect.bottom - rect.top - images->Height()) / 2, imageIndex_,
                   enabled_);
    } else if (HasBitmap()) {
      canvas->Draw(glyph.left + 1, rect.top + (rect.bottom - rect.top - bitmap_->Height()) / 2, bitmap_.get());
    } else if (checked_) {
      // A check mark with no image is drawn in the current text colour, or in shadow colour when
      // the item is disabled.
      DrawCheckMark(canvas, box, radioItem_, enabled_ ? canvas->Font()->Color() : clBtnShadow);
    }
  }
  DrawItemText(canvas, rect, glyph, state, topLevel);
}

// The caption goes beside the glyph (to its right, or to its left in right-to-left menus), inset 2
// pixels on the left and 1 on the right.
void TMenuItem::DrawItemText(TCanvas* canvas, const RECT& rect, const RECT& glyph, TOwnerDrawState state, bool topLevel)
{
  bool selected = state.Contains(odSelected);
  TMenu* menu = GetParentMenu();
  bool rightToLeft = menu && menu->IsRightToLeft();
  RECT text = rect;
  if (rightToLeft) {
    text.right = glyph.left - 1;
  } else {
    text.left = glyph.right + 1;
  }
  text.left += 2;
  text.right -= 1;
  if (selected && !topLevel) canvas->Brush()->SetColor(clHighlight);
  UINT style = DT_LEFT | DT_EXPANDTABS | DT_SINGLELINE;
  if (state.Contains(odNoAccel)) style |= DT_HIDEPREFIX;
  RECT measured = text;
  // Measured first so the caption can be centred vertically in the text box.
  DrawMenuItemText(this, canvas, caption_, measured, selected, style | DT_CALCRECT | DT_NOCLIP);
  // In right-to-left menus the measured box spans the whole text width, so the forced right
  // alignment puts the caption against the glyph.
  if (rightToLeft) {
    measured.left = text.left;
    measured.right = text.right;
  }
  // For example, a 22-pixel item with 16-pixel text gives shift = (22 - 16) / 2 = 3.
  int shift = ((text.bottom - text.top) - (measured.bottom - measured.top)) / 2;
  OffsetRect(&measured, 0, shift);
  // DrawMenuItemText may change the font colour for a disabled item, so the colour is saved here
  // and restored before the shortcut is drawn.
  TColor color = canvas->Font()->Color();
  RECT caption = measured;
  DrawMenuItemText(this, canvas, caption_, caption, selected, style);
  if (shortCut_ != 0 && !topLevel && items_.empty()) {
    canvas->Font()->SetColor(color);
    std::wstring shortCut = ShortCutText();
    RECT r = measured;
    // Right-to-left shortcuts start 10 pixels from the left edge at their measured width.
    // Otherwise they are right-aligned to end 10 pixels before the right edge.
    if (rightToLeft) {
      r.left = 10;
      r.right = 10 + MenuItemTextWidth(this, canvas, shortCut);
    } else {
      r.left = measured.right;
      r.right = rect.right - 10;
    }
    DrawMenuItemText(this, canvas, shortCut, r, selected, DT_RIGHT);
  }
}

// ---------------------------------------------------------------------------
// TMenu

void TMenu::Publish(TPublisher<TMenu>& p)
{
  p.Property(L"BiDiMode", &TMenu::BiDiMode, &TMenu::SetBiDiMode).Default(bdLeftToRight);
  p.Property(L"Images", &TMenu::Images, &TMenu::SetImages);
  p.Property(L"OwnerDraw", &TMenu::OwnerDraw, &TMenu::SetOwnerDraw).Default(false);
}

// The hidden root item has no owner, and its menu_ points back here; its children are the menu's
// top-level items.
TMenu::TMenu(TComponent* owner) : TComponent(owner), items_(new TMenuItem(nullptr))
{
  items_->menu_ = this;
}

TMenu::~TMenu()
{
  // Deleting the root deletes the whole tree, freeing every item's command id and handle.
  delete items_;
}

void TMenu::SetImages(TImageList* value)
{
  if (images_ == value) return;
  // The free notification moves from the old list to the new one, so Notification clears images_
  // when the list is freed. Owner-draw status depends on images, so every existing native menu is
  // rebuilt.
  if (images_) images_->RemoveFreeNotification(this);
  images_ = value;
  if (value) value->FreeNotification(this);
  RebuildAll();
}

void TMenu::SetOwnerDraw(bool value)
{
  if (ownerDraw_ == value) return;
  ownerDraw_ = value;
  RebuildAll();
}

void TMenu::RebuildAll()
{
  // Every native item may change its type (owner-drawn or not).
  std::function<void(TMenuItem*)> rebuild = [&](TMenuItem* item) {
    for (TMenuItem* child : item->items_) rebuild(child);
    if (item->handle_) item->RebuildHandle();
  };
  rebuild(items_);
  MenuChanged(this, nullptr, true);
}

void TMenu::SetBiDiMode(TBiDiMode value)
{
  if (biDiMode_ == value) return;
  biDiMode_ = value;
  MenuChanged(this, nullptr, true);
}

TMenuItem* TMenu::FindItem(UINT_PTR value, TFindItemKind kind) const
{
  // Depth-first and pre-order, so the first match in tree order wins.
  std::function<TMenuItem*(TMenuItem*)> find = [&](TMenuItem* item) -> TMenuItem* {
    switch (kind) {
      case TFindItemKind::fkCommand:
        // The root also holds a command id from its constructor, so it is skipped here.
        if (item != items_ && item->command_ == value) return item;
        break;
      case TFindItemKind::fkHandle:
        if (item->handle_ && reinterpret_cast<UINT_PTR>(item->handle_) == value) return item;
        break;
      case TFindItemKind::fkShortCut:
        // Zero means no shortcut, so items without one never match.
        if (item->shortCut_ != 0 && item->shortCut_ == value) return item;
        break;
    }
    for (TMenuItem* child : item->items_)
      if (TMenuItem* found = find(child)) return found;
    return nullptr;
  };
  return find(items_);
}

// Returns false when no item here has the command, so the caller can try other menus.
bool TMenu::DispatchCommand(WORD command)
{
  TMenuItem* item = FindItem(command, TFindItemKind::fkCommand);
  if (!item) return false;
  item->Click();
  return true;
}

// When a submenu is about to open, its children's actions are updated and the item that owns it
// gets Click, so OnClick fires on opening.
bool TMenu::DispatchPopup(HMENU submenu)
{
  TMenuItem* item = FindItem(reinterpret_cast<UINT_PTR>(submenu), TFindItemKind::fkHandle);
  if (!item) return false;
  item->InitiateActions();
  item->Click();
  return true;
}

bool TMenu::IsShortCut(TMessage& keyMessage)
{
  // Keys above 0xFF give shortcut 0, so they return false at once.
  TShortCut shortCut = ::ShortCut(static_cast<WORD>(keyMessage.WParam), KeyDataToShiftState(keyMessage.LParam));
  if (shortCut == 0) return false;
  TMenuItem* item = FindItem(shortCut, TFindItemKind::fkShortCut);
  if (!item) return false;
  // The parents first, top down, as if the user opened their submenus.
  std::vector<TMenuItem*> parents;
  // Collects the ancestors below the hidden root, nearest first. Iterating in reverse then runs
  // them from the top down.
  for (TMenuItem* p = item->Parent(); p && p != items_; p = p->Parent()) parents.push_back(p);
  for (auto it = parents.rbegin(); it != parents.rend(); ++it) {
    (*it)->InitiateAction();
    (*it)->Click();
  }
  // The action is updated before the Enabled check, so the item's enabled state comes from its
  // action. A disabled item returns false and the key is not consumed.
  item->InitiateAction();
  if (!item->Enabled()) return false;
  item->Click();
  return true;
}

void TMenu::GetChildren(const std::function<void(TComponent*)>& proc, TComponent*)
{
  for (TMenuItem* item : items_->items_) proc(item);
}

void TMenu::MenuChanged(TObject* sender, TMenuItem* source, bool rebuild)
{
  // No OnChange while loading or being destroyed.
  if (HasState(csLoading | csDestroying)) return;
  if (OnChange) OnChange(sender, source, rebuild);
}

void TMenu::Notification(TComponent* component, TOperation operation)
{
  TComponent::Notification(component, operation);
  if (operation == TOperation::opRemove && component == images_) SetImages(nullptr);
}

// ---------------------------------------------------------------------------
// TMainMenu

void TMainMenu::MenuChanged(TObject* sender, TMenuItem* source, bool rebuild)
{
  if (HasState(csLoading | csDestroying)) return;
  TMenu::MenuChanged(sender, source, rebuild);
  // The window is messaged only when its handle still names a live window.
  if (WindowHandle() && IsWindow(WindowHandle())) SendMessageW(WindowHandle(), CM_MENUCHANGED, 0, 0);
}

// ---------------------------------------------------------------------------
// TPopupMenu

void TPopupMenu::Publish(TPublisher<TPopupMenu>& p)
{
  p.Property(L"Alignment", &TPopupMenu::Alignment, &TPopupMenu::SetAlignment).Default(paLeft);
  p.Property(L"AutoPopup", &TPopupMenu::AutoPopup, &TPopupMenu::SetAutoPopup).Default(true);
  p.Property(L"TrackButton", &TPopupMenu::TrackButton, &TPopupMenu::SetTrackButton).Default(tbRightButton);
  p.Property(L"OnPopup", &TPopupMenu::OnPopup);
}

TPopupMenu::TPopupMenu(TComponent* owner) : TMenu(owner)
{
  // The global list only holds menus that are alive: the constructor adds each one and the
  // destructor removes it.
  PopupList().Add(this);
}

TPopupMenu::~TPopupMenu()
{
  PopupList().Remove(this);
}

void TPopupMenu::SetPopupComponent(TComponent* value)
{
  // The free notification follows the component, so Notification can clear popupComponent_ when
  // the component is freed.
  if (popupComponent_ == value) return;
  if (popupComponent_) popupComponent_->RemoveFreeNotification(this);
  popupComponent_ = value;
  if (value) value->FreeNotification(this);
}

void TPopupMenu::Notification(TComponent* component, TOperation operation)
{
  TMenu::Notification(component, operation);
  if (operation == TOperation::opRemove && component == popupComponent_) popupComponent_ = nullptr;
}

void TPopupMenu::DoPopup(TObject* sender)
{
  if (OnPopup) OnPopup(sender);
}

// Order matters: OnPopup runs before the native menu is built, so changes made in it show. Actions
// are then updated, and Handle() builds the menu lazily just before tracking.
void TPopupMenu::Popup(int x, int y)
{
  popupPoint_ = POINT{x, y};
  DoPopup(this);
  Items()->InitiateActions();
  UINT flags = TPM_LEFTALIGN;
  TPopupAlignment alignment = alignment_;
  // Right-to-left swaps left and right alignment, and centre stays centre.
  if (IsRightToLeft()) alignment = alignment == paLeft ? paRight : alignment == paRight ? paLeft : paCenter;
  if (alignment == paRight) flags = TPM_RIGHTALIGN;
  if (alignment == paCenter) flags = TPM_CENTERALIGN;
  flags |= trackButton_ == tbRightButton ? TPM_RIGHTBUTTON : TPM_LEFTBUTTON;
  // The hidden list window owns the tracked menu, so its WM_COMMAND, popup and owner-draw messages
  // reach TPopupList::WndProc.
  TrackPopupMenu(Items()->Handle(), flags, x, y, 0, PopupList().Window(), nullptr);
}

// ---------------------------------------------------------------------------
// TPopupList

TPopupList& PopupList()
{
  // The instance is never deleted, so popup menus destroyed during static destruction can still
  // call Remove.
  static TPopupList* list = new TPopupList();  // lives as long as the process
  return *list;
}

TPopupList::~TPopupList()
{
  if (window_) DestroyWindow(window_);
  if (instance_) FreeObjectInstance(instance_);
}

// Created on first use. The class is registered only if it is not already present in this module.
HWND TPopupList::Window()
{
  if (window_) return window_;
  static const wchar_t kClass[] = L"TPopupListWindow";
  HINSTANCE module = GetModuleHandleW(nullptr);
  WNDCLASSW cls{};
  if (!GetClassInfoW(module, kClass, &cls)) {
    cls.lpfnWndProc = DefWindowProcW;
    cls.hInstance = module;
    cls.lpszClassName = kClass;
    if (!RegisterClassW(&cls)) RaiseLastOSError();
  }
  // A hidden pop-up window (not a message-only one: it owns menus).
  window_ = CreateWindowExW(WS_EX_TOOLWINDOW, kClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, module, nullptr);
  if (!window_) RaiseLastOSError();
  // Messages before this point go to DefWindowProcW. From here on, the object instance routes the
  // window's messages to WndProc.
  instance_ = MakeObjectInstance(TWndMethod(this, &TPopupList::WndProc));
  SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(instance_));
  return window_;
}

void TPopupList::Add(TPopupMenu* menu)
{
  menus_.push_back(menu);
}

void TPopupList::Remove(TPopupMenu* menu)
{
  menus_.erase(std::remove(menus_.begin(), menus_.end(), menu), menus_.end());
}

TMenuItem* TPopupList::FindItem(UINT_PTR value, TFindItemKind kind) const
{
  for (TPopupMenu* menu : menus_)
    if (TMenuItem* item = menu->FindItem(value, kind)) return item;
  return nullptr;
}

void TPopupList::WndProc(TMessage& msg)
{
  // Each branch that handles a message returns. Anything unhandled falls through to the default
  // window procedure.
  switch (msg.Msg) {
    case WM_COMMAND:
      // Loops over a copy, because a click handler may create or destroy popup menus and so change
      // menus_.
      for (TPopupMenu* menu : std::vector<TPopupMenu*>(menus_))
        if (menu->DispatchCommand(LOWORD(msg.WParam))) return;
      break;
    case WM_INITMENUPOPUP:
      // wParam is the submenu about to open. The first menu that owns it handles the message.
      for (TPopupMenu* menu : std::vector<TPopupMenu*>(menus_))
        if (menu->DispatchPopup(reinterpret_cast<HMENU>(msg.WParam))) return;
      break;
    case WM_MENUSELECT: {
      TMenuItem* item = nullptr;
      for (TPopupMenu* menu : menus_)
        if ((item = FindMenuSelectItem(menu, msg.WParam, msg.LParam))) break;
      // The application hint follows the selected item, and it is cleared when nothing is selected
      // or the menu closes.
      if (Application) Application->SetHint(item ? GetLongHint(item->Hint()) : std::wstring());
      return;
    }
    case WM_MEASUREITEM: {
      auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(msg.LParam);
      // The itemID of a menu entry is its command id, which is unique across all menus through the
      // shared pool. Returning TRUE marks the message as handled.
      if (measure && measure->CtlType == ODT_MENU)
        if (TMenuItem* item = FindItem(measure->itemID, TFindItemKind::fkCommand)) {
          MeasureMenuItem(item, *measure);
          msg.Result = TRUE;
          return;
        }
      break;
    }
    case WM_DRAWITEM: {
      auto* draw = reinterpret_cast<DRAWITEMSTRUCT*>(msg.LParam);
      if (draw && draw->CtlType == ODT_MENU)
        if (TMenuItem* item = FindItem(draw->itemID, TFindItemKind::fkCommand)) {
          DrawMenuItem(item, *draw);
          msg.Result = TRUE;
          return;
        }
      break;
    }
  }
  msg.Result = DefWindowProcW(window_, msg.Msg, msg.WParam, msg.LParam);
}
