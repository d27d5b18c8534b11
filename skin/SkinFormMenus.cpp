// The form skinner's system menu: a popup menu built from the window's
// system menu (with the skin's glyphs), opened from the caption.
#include "skin/SkinForm.h"

#include <algorithm>
#include <functional>

#include "platform/Forms.h"
#include "platform/Guard.h"
#include "skin/SkinDraw.h"
#include "skin/SkinMenu.h"
#include "skin/SkinMenuBar.h"
#include "skin/SkinPaintUtil.h"
#include "skin/SkinDlg.h"

namespace {

constexpr int SystemMenuTag = 33333;

int MajorVersion()
{
  return static_cast<int>(LOBYTE(LOWORD(GetVersion())));
}

bool IsNTBefore5()
{
  return (GetVersion() & 0x80000000u) == 0 && MajorVersion() < 5;
}

// Images of the skin's menu glyphs.
constexpr int GlyphRestore = 0;
constexpr int GlyphMaximize = 1;
constexpr int GlyphMinimize = 2;
constexpr int GlyphClose = 3;

}  // namespace

// The popup is made once, owned by the skinner, with a free notification so the skinner hears if
// it is destroyed elsewhere. Its items are cleared and rebuilt on every call, so enabled states
// follow the window as it is at that moment.
void TSkinForm::BuildSystemMenu()
{
  if (!systemMenu_) {
    systemMenu_ = new TPopupMenu(this);
    systemMenu_->FreeNotification(this);
    systemMenu_->SetTag(SystemMenuTag);
  }
  systemMenu_->Items()->Clear();
  if (skinData_) {
    systemMenu_->SetImages(skinData_->MenuGlyphs());
    // Owner drawing is on only when the skin lists the system menu among its skinned controls. In
    // that case the finished items are hooked to the skin's drawing below.
    systemMenu_->SetOwnerDraw(skinData_->SkinControls().Contains(xcSystemMenu));
  }
  // The window state is read again here because the enabled flags below depend on it.
  ReadWindowState();
  const bool maximized = windowState_ == WindowMaximized;
  const bool minimized = windowState_ == WindowMinimized;
  auto add = [&](const std::wstring& caption, intptr_t tag, int image, bool enabled) {
    auto* item = new TMenuItem(systemMenu_);
    item->SetCaption(caption);
    item->SetTag(tag);
    item->SetImageIndex(image);
    item->SetEnabled(enabled);
    item->OnClick = TNotifyEvent(this, &TSkinForm::SystemMenuClick);
    systemMenu_->Items()->Add(item);
    return item;
  };
  // On NT before version 5 the menu is a fixed list rather than a copy of the window's system
  // menu. Each tag equals its glyph index, which is what SystemMenuClick switches on.
  if (IsNTBefore5()) {
    add(L" Restore ", GlyphRestore, GlyphRestore, true);
    if (borderIcons_ & IconMaximize) add(L" Maximize ", GlyphMaximize, GlyphMaximize, true);
    if (borderIcons_ & IconMinimize) add(L" Minimize ", GlyphMinimize, GlyphMinimize, true);
    add(L"-", 100, -1, true);
    TMenuItem* close = add(L" Close ", GlyphClose, GlyphClose, true);
    close->SetShortCut(static_cast<TShortCut>(scAlt | VK_F4));
    if (systemMenu_->OwnerDraw()) HookMenuItems(systemMenu_->Items());
    return;
  }
  // Passing FALSE reads the window's current system menu without resetting it. A window with no
  // system menu yields zero items.
  HMENU menu = GetSystemMenu(handle_, FALSE);
  const int count = menu ? GetMenuItemCount(menu) : 0;
  for (int i = 0; i < count; ++i) {
    wchar_t text[81] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STATE | MIIM_ID | MIIM_STRING | MIIM_FTYPE;
    info.dwTypeData = text;
    // 80 characters fit in the 81-character buffer with room for the terminator. Longer texts are
    // cut.
    info.cch = 80;
    // An item that cannot be read is skipped, so it does not appear in the popup.
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) continue;
    std::wstring caption = text;
    // Separators and items without text both become "-", which the drawing code treats as a
    // separator line.
    if (caption.empty() || (info.fType & MFT_SEPARATOR)) caption = L"-";
    // The low four bits of a system command are masked off before comparing with the SC_
    // constants. The unmasked id is still kept as the tag.
    const UINT id = info.wID & 0xFFF0;
    int image = -1;
    bool enabled = (info.fState & MFS_DISABLED) != MFS_DISABLED;
    switch (id) {
      case SC_SIZE:
      case SC_MOVE:
        enabled = !maximized;
        break;
      case SC_MINIMIZE:
        image = GlyphMinimize;
        enabled = !minimized && (borderIcons_ & IconMinimize);
        break;
      case SC_MAXIMIZE:
        image = GlyphMaximize;
        enabled = !maximized && (borderIcons_ & IconMaximize);
        break;
      case SC_CLOSE:
        image = GlyphClose;
        break;
      case SC_RESTORE:
        image = GlyphRestore;
        enabled = maximized || minimized;
        break;
      default:
        break;
    }
    // The system menu's own greyed state wins over the switch. For example, an SC_RESTORE item on
    // a maximized window stays disabled if the system menu greys it.
    if ((info.fState & 3) == 3) enabled = false;
    // The tag keeps the full command id, and SystemMenuClick posts it back unchanged.
    TMenuItem* item = add(caption, static_cast<intptr_t>(info.wID), image, enabled);
    if (info.fState & MFS_CHECKED) item->SetChecked(true);
  }
  if (systemMenu_->OwnerDraw()) HookMenuItems(systemMenu_->Items());
}

void TSkinForm::SystemMenuClick(TObject* sender)
{
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!item || !handle_) return;
  // In the fixed menu the Maximize and Minimize items toggle. On a maximized window, Maximize
  // posts SC_RESTORE; on a minimized one, Minimize does.
  if (IsNTBefore5()) {
    ReadWindowState();
    switch (item->Tag()) {
      case GlyphRestore:
        PostMessageW(handle_, WM_SYSCOMMAND, SC_RESTORE, 0);
        break;
      case GlyphMaximize:
        PostMessageW(handle_, WM_SYSCOMMAND, windowState_ == WindowMaximized ? SC_RESTORE : SC_MAXIMIZE, 0);
        break;
      case GlyphMinimize:
        PostMessageW(handle_, WM_SYSCOMMAND, windowState_ == WindowMinimized ? SC_RESTORE : SC_MINIMIZE, 0);
        break;
      case GlyphClose:
        // The timer is stopped before the close is posted, so it does not fire on a closing
        // window.
        if (timer_) timer_->SetEnabled(false);
        PostMessageW(handle_, WM_CLOSE, 0, 0);
        break;
      default:
        break;
    }
    return;
  }
  // Outside the fixed-menu case the tag is the command id copied from the system menu.
  PostMessageW(handle_, WM_SYSCOMMAND, static_cast<WPARAM>(item->Tag()), 0);
}

void TSkinForm::PopupSystemMenu(POINT screen)
{
  TSkinManage* m = SkinManager();
  // The popup opens only when there is no manager or the manager's ModuleId is zero.
  if (m && m->ModuleId() != 0) return;
  const DWORD now = GetTickCount();
  // The unsigned subtraction stays correct across tick-count wrap. A negative double-click time
  // disables the close path entirely. Example: time 500, first opening at tick 1000, second at
  // 1300. The gap is 300, which is within 500, so the second opening reaches the close branch.
  // systemMenuOpened_ is never cleared here, so every later opening is compared with the last one.
  if (!systemMenuOpened_ || doubleClickTime_ < 0 || now - lastSystemMenu_ > static_cast<DWORD>(doubleClickTime_)) {
    if (m) m->SetMenuSource(TSkinManage::MenuFromSystem);
    lastSystemMenu_ = now;
    systemMenuOpened_ = true;
    BuildSystemMenu();
    systemMenu_->Popup(screen.x, screen.y);
    return;
  }
  // A second opening within the double-click time closes the window only
  // when the icon was clicked twice; a quick second right click on the
  // caption or Alt+Space closes nothing.
  auto* button = dynamic_cast<TWinSysButton*>(hot_);
  if (button && (button->Element()->Action == 3 || button->Element()->Action == 11)) {
    if (timer_) timer_->SetEnabled(false);
    PostMessageW(handle_, WM_CLOSE, 0, 0);
  }
}

// ---------------------------------------------------------------------------
// Owner-drawn menu items (the bar's submenus, the form's menus)

namespace {

void UseMenuFont(TCanvas* canvas)
{
  // Screen's menu font is used when available, otherwise the system's non-client menu font. If
  // that query fails too, the canvas keeps its current font.
  if (Screen) {
    canvas->Font()->Assign(Screen->MenuFont());
  } else {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
      canvas->Font()->SetLogFont(metrics.lfMenuFont);
  }
}

// What the item drawing needs of a menu item.
struct TItemView {
  std::wstring caption;
  bool enabled = true;
  bool checked = false;
  bool isDefault = false;
  int imageIndex = -1;
  TImageList* images = nullptr;
  TShortCut shortCut = 0;
  bool rightToLeft = false;
};

TItemView ViewOf(TMenuItem* item)
{
  TItemView v;
  // The wide caption property is preferred. The plain Caption is the fallback when it is empty.
  v.caption = TSkinControl::GetWideStrProp(item, L"Caption");
  if (v.caption.empty()) v.caption = item->Caption();
  v.enabled = item->Enabled();
  v.checked = item->Checked();
  v.isDefault = item->Default();
  v.imageIndex = item->ImageIndex();
  v.images = item->GetImageList();
  v.shortCut = item->ShortCut();
  TMenu* menu = item->GetParentMenu();
  // Only items of a main menu whose BiDiMode is not left-to-right are drawn right-to-left. Popup
  // menu items are always drawn left-to-right.
  v.rightToLeft = menu && dynamic_cast<TMainMenu*>(menu) && menu->BiDiMode() != bdLeftToRight;
  return v;
}

// The item's text in the menu, by command (wide).
std::wstring MenuText(HMENU menu, UINT id)
{
  wchar_t text[81] = {};
  // A null menu or an id the menu lacks gives an empty string.
  if (!menu || GetMenuStringW(menu, id, text, 80, MF_BYCOMMAND) <= 0) return L"";
  return text;
}

// A framework-like view of a Windows menu item.
TItemView WindowsItemView(HMENU menu, UINT id)
{
  TItemView v;
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STATE | MIIM_FTYPE;
  // The result is not checked. The zeroed info then reads as enabled and unchecked.
  GetMenuItemInfoW(menu, id, FALSE, &info);
  v.caption = MenuText(menu, id);
  // An item without text becomes "-", drawn as an etched line.
  if (v.caption.empty()) v.caption = L"-";
  // The item counts as enabled only when neither grey bit is set.
  v.enabled = (info.fState & 3) == 0;
  v.checked = (info.fState & MFS_CHECKED) != 0;
  return v;
}

std::wstring ShortCutCaption(TShortCut shortCut)
{
  return ShortCutToText(shortCut);
}

}  // namespace

void TSkinForm::OwnerDrawMessage(TMessage& msg)
{
  // Measure and draw structures both arrive in LParam; only the one matching the message is
  // dereferenced.
  const bool measure = msg.Msg == WM_MEASUREITEM;
  auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(msg.LParam);
  auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(msg.LParam);
  const UINT type = measure ? mis->CtlType : dis->CtlType;
  // Messages for other controls, and messages arriving when the window had no menu or no skin is
  // set, go to the window's previous procedure untouched.
  if (type != ODT_MENU || !hadMenu_ || !skinData_) {
    CallOldProc(msg);
    return;
  }
  TSkinManage* m = SkinManager();
  // For menu items, hwndItem carries the menu handle. It is handed to the manager before drawing.
  if (!measure && m) m->HandMenuToPopup(reinterpret_cast<HMENU>(dis->hwndItem));
  const UINT id = measure ? mis->itemID : dis->itemID;
  TMenuItem* item = nullptr;
  if (control_) {
    TMainMenu* main = menuBar_ ? menuBar_->MainMenu() : nullptr;
    if (!main)
      if (auto* form = dynamic_cast<TCustomForm*>(control_)) main = form->Menu();
    if (main) item = main->FindItem(id, TFindItemKind::fkCommand);
    // Command ids from 1 to 4095 that the framework menu does not know belong to someone else and
    // pass through. Ids outside that range, such as system commands, are drawn here as Windows
    // items.
    if (!item && id >= 1 && id <= 4095) {
      CallOldProc(msg);
      return;
    }
  }
  // The measure structure carries no menu handle, so the open submenu is used, or the bar's menu
  // when none is open.
  HMENU source = measure ? (openSubmenu_ ? openSubmenu_ : menuHandle_) : reinterpret_cast<HMENU>(dis->hwndItem);
  TDataSkinObject* element = skinData_->MenuItem();
  if (measure) {
    HDC dc = GetWindowDC(handle_);
    {
      skinpaint::DCCanvas canvas(dc);
      UseMenuFont(&canvas);
      if (item) {
        int w = static_cast<int>(mis->itemWidth), h = static_cast<int>(mis->itemHeight);
        // The item's own measure handler is cleared for the call, so MeasureItem returns the
        // framework size without it. The handler is restored right after.
        const TMenuMeasureItemEvent own = item->OnMeasureItem;
        item->OnMeasureItem = TMenuMeasureItemEvent();
        item->MeasureItem(&canvas, w, h);
        item->OnMeasureItem = own;
        if (element) w += element->LeftWidth;
        TMenu* parent = item->GetParentMenu();
        const bool popupMenu = dynamic_cast<TPopupMenu*>(parent) != nullptr;
        // Example: a popup-menu item measured at 60 wide, with LeftWidth 4 and an image list,
        // becomes 60 + 4 + 12 = 76. In a main menu with images the extra is 10 instead of 12. With
        // no image list it is 35.
        w += parent && parent->Images() ? (popupMenu ? 12 : 10) : 35;
        mis->itemWidth = static_cast<UINT>(std::max(w, 0));
        mis->itemHeight = static_cast<UINT>(std::max(h, 0));
      } else {
        const std::wstring text = MenuText(source, id);
        int w = canvas.TextWidth(text) + 26;
        if (element) w += element->LeftWidth;
        // Height rules: an empty text (a separator) gets 8. Otherwise the supplied height plus 4,
        // never below 8. If the supplied height is 0, the height of "Wg" plus 4 is used, so 13
        // gives 17. On non-NT Windows, the high bit of GetVersion, a further 4 is added.
        int h = text.empty() ? 8 : static_cast<int>(mis->itemHeight) + 4;
        if (h < 8) h = 8;
        if (!text.empty() && static_cast<int>(mis->itemHeight) == 0) h = canvas.TextHeight(L"Wg") + 4;
        if ((GetVersion() & 0x80000000u) != 0) h += 4;
        mis->itemWidth = static_cast<UINT>(w);
        mis->itemHeight = static_cast<UINT>(h);
      }
    }
    // The inner block has already destroyed the canvas, so the device context is released only
    // after the canvas is done with it.
    ReleaseDC(handle_, dc);
    // A result of 1 tells Windows the item was measured here.
    msg.Result = 1;
    return;
  }
  const TItemView view = item ? ViewOf(item) : WindowsItemView(source, id);
  const bool selected = (dis->itemState & ODS_SELECTED) != 0;
  DrawMenuItemSkinned(dis->hDC, dis->rcItem, view.caption, selected, item != nullptr, source,
                      [&](TCanvas* canvas, const RECT& rect) {
                        DrawMenuItemContent(canvas, rect, selected, view.caption, view.enabled, view.checked,
                                            view.isDefault, view.imageIndex, view.images, view.shortCut,
                                            view.rightToLeft);
                      });
  msg.Result = 1;
}

void TSkinForm::HookMenuItems(TMenuItem* parent)
{
  if (!parent) return;
  const TAdvancedMenuDrawItemEvent draw(this, &TSkinForm::PopupItemDraw);
  const TMenuMeasureItemEvent measure(this, &TSkinForm::PopupItemMeasure);
  for (int i = 0; i < parent->Count(); ++i) {
    TMenuItem* item = parent->Items(i);
    // An item that already has any draw or measure handler of its own is left as it is. Its
    // children are still visited.
    if (!item->OnAdvancedDrawItem && !item->OnDrawItem && !item->OnMeasureItem) {
      item->OnAdvancedDrawItem = draw;
      item->OnMeasureItem = measure;
    }
    HookMenuItems(item);
  }
}

void TSkinForm::UnhookMenuItems(TMenuItem* parent)
{
  if (!parent) return;
  const TAdvancedMenuDrawItemEvent draw(this, &TSkinForm::PopupItemDraw);
  const TMenuMeasureItemEvent measure(this, &TSkinForm::PopupItemMeasure);
  for (int i = 0; i < parent->Count(); ++i) {
    TMenuItem* item = parent->Items(i);
    // Only handlers equal to the ones installed by HookMenuItems are removed, so the program's own
    // handlers stay.
    if (item->OnAdvancedDrawItem == draw) item->OnAdvancedDrawItem = nullptr;
    if (item->OnMeasureItem == measure) item->OnMeasureItem = nullptr;
    UnhookMenuItems(item);
  }
}

void TSkinForm::PopupItemMeasure(TObject* sender, TCanvas*, int& width, int&)
{
  // The framework has measured the item: room for the skin's item margin
  // and the image column.
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!item || !skinData_) return;
  if (TDataSkinObject* element = skinData_->MenuItem()) width += element->LeftWidth;
  TMenu* menu = item->GetParentMenu();
  // The height is untouched. Unlike OwnerDrawMessage, a menu with images always gets 12.
  width += menu && menu->Images() ? 12 : 35;
}

void TSkinForm::PopupItemDraw(TObject* sender, TCanvas* canvas, RECT rect, TOwnerDrawState state)
{
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!item) return;
  if (!skinData_) {
    // The skin went while the menu stayed hooked: the framework's drawing.
    const TAdvancedMenuDrawItemEvent own = item->OnAdvancedDrawItem;
    item->OnAdvancedDrawItem = nullptr;
    item->AdvancedDrawItem(canvas, rect, state, false);
    item->OnAdvancedDrawItem = own;
    return;
  }
  // The manager receives the handle of the item's parent menu, as OwnerDrawMessage does with
  // hwndItem.
  HMENU menu = item->Parent() ? item->Parent()->Handle() : nullptr;
  if (TSkinManage* m = SkinManager()) m->HandMenuToPopup(menu);
  const TItemView view = ViewOf(item);
  const bool selected = state.Contains(odSelected);
  DrawMenuItemSkinned(canvas->Handle(), rect, view.caption, selected, true, menu,
                      [&](TCanvas* work, const RECT& r) {
                        DrawMenuItemContent(work, r, selected, view.caption, view.enabled, view.checked,
                                            view.isDefault, view.imageIndex, view.images, view.shortCut,
                                            view.rightToLeft);
                      });
}

void TSkinForm::DrawMenuItemSkinned(HDC dc, const RECT& itemRect, const std::wstring& caption, bool selected,
                                    bool frameworkItem, HMENU menu,
                                    const std::function<void(TCanvas*, const RECT&)>& content)
{
  // The item is composed off-screen at origin (0,0) and copied to dc in one BitBlt. An empty
  // rectangle draws nothing.
  const int w = itemRect.right - itemRect.left, h = itemRect.bottom - itemRect.top;
  if (w <= 0 || h <= 0) return;
  TBitmap work(w, h, pf24bit);
  TCanvas* canvas = work.Canvas();
  UseMenuFont(canvas);
  HDC wdc = canvas->Handle();
  const RECT all{0, 0, w, h};
  TDataSkinObject* element = skinData_->MenuItem();
  if (element) {
    TSkinManage* m = SkinManager();
    TSkinPopMenu* popup = m ? m->PopupForMenu(menu) : nullptr;
    TBitmap* bg = popup ? popup->WorkBitmap() : nullptr;
    if (bg && !bg->Empty())
      BitBlt(wdc, 0, 0, w, h, bg->Canvas()->Handle(), itemRect.left + 3, itemRect.top + 3, SRCCOPY);
    else
      skinpaint::FillSolid(wdc, all, skinData_->Colors.Menu);
    // A framework separator gets only the background and the skin's separator strip, with no
    // content. A Windows separator goes through the content drawing, which draws an etched line.
    if (frameworkItem && caption == L"-") {
      BitBlt(dc, itemRect.left, itemRect.top, w, h, wdc, 0, 0, SRCCOPY);
      DrawMenuSeparator(dc, itemRect);
      return;
    }
    // The element bitmap is split into five cells, as DrawMenuSeparator also assumes. Cell 4 is
    // used when selected, cell 1 otherwise.
    DrawSkinElement(wdc, all, *element, 5, selected ? 4 : 1);
  } else {
    skinpaint::FillSolid(wdc, all, selected ? skinData_->Colors.Hilight : skinData_->Colors.Menu);
  }
  content(canvas, all);
  BitBlt(dc, itemRect.left, itemRect.top, w, h, wdc, 0, 0, SRCCOPY);
}

void TSkinForm::DrawMenuSeparator(HDC dc, const RECT& rect)
{
  TDataSkinObject* e = skinData_->MenuItem();
  if (!e || e->Bitmap()->Empty()) return;
  TBitmap* b = e->Bitmap();
  // Example: a strip 100 wide gives 20-pixel cells, so the second cell starts at x = 20. With
  // LeftWidth 4 and RightWidth 4, the edges are copied at 4 pixels each, and the middle 12 source
  // pixels stretch to fill w - 8.
  const int cellW = b->Width() / 5, bh = b->Height();
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (cellW <= 0 || w <= 0 || h <= 0) return;
  const int sx = cellW;  // cell 2
  // When the strip is taller than the item, its bottom h rows are used.
  const int srcTop = bh > h ? bh - h : 0;
  const int srcH = bh > h ? h : bh;
  TBitmap part(w, h, pf24bit);
  HDC pdc = part.Canvas()->Handle();
  HDC bdc = b->Canvas()->Handle();
  SetStretchBltMode(pdc, COLORONCOLOR);
  // rw is clamped so that lw + rw never exceeds a cell.
  const int lw = std::min(e->LeftWidth, cellW), rw = std::min(e->RightWidth, cellW - lw);
  StretchBlt(pdc, 0, 0, lw, h, bdc, sx, srcTop, lw, srcH, SRCCOPY);
  StretchBlt(pdc, w - rw, 0, rw, h, bdc, sx + cellW - rw, srcTop, rw, srcH, SRCCOPY);
  // The source width is kept at least 1, so a cell taken up entirely by its edges still stretches
  // something.
  StretchBlt(pdc, lw, 0, std::max(w - lw - rw, 0), h, bdc, sx + lw, srcTop, std::max(cellW - lw - rw, 1), srcH,
             SRCCOPY);
  TransparentCopy(dc, rect.left, rect.top, w, h, pdc, 0, 0);
}

void TSkinForm::DrawMenuItemContent(TCanvas* canvas, const RECT& rect, bool selected, const std::wstring& caption,
                                    bool enabled, bool checked, bool isDefault, int imageIndex, TImageList* images,
                                    TShortCut shortCut, bool rightToLeft)
{
  TDataSkinObject* element = skinData_->MenuItem();
  const int lw = element ? element->LeftWidth : 0;
  // The image box is the image list's width, 16 without a list, and at least 16 when checked. In
  // right-to-left mode it is mirrored to the right edge.
  int size = images ? images->Width() : 16;
  if (checked) size = std::max(size, 16);
  const bool line = caption == L"-";
  RECT box{rect.left + 1 + lw, rect.top + 1, rect.left + 1 + lw + size, rect.top + 1 + size};
  if (rightToLeft) box = RECT{rect.right - 1 - lw - size, rect.top + 1, rect.right - 1 - lw, rect.top + 1 + size};
  HDC dc = canvas->Handle();
  if (!line) {
    const bool hasImage = images && imageIndex >= 0 && imageIndex < images->Count();
    if (hasImage) {
      int y = rect.top + (rect.bottom - rect.top - images->Height()) / 2;
      if (checked) {
        // A sunken, patterned box behind the image.
        WORD pattern[8];
        for (int i = 0; i < 8; ++i) pattern[i] = (i % 2) ? 0x55 : 0xAA;
        HBITMAP bits = CreateBitmap(8, 8, 1, 1, pattern);
        HBRUSH brush = CreatePatternBrush(bits);
        // A monochrome pattern brush paints with the DC's text and background colours. That is why
        // both are set around FillRect and then put back.
        const COLORREF oldText = SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(clBtnFace)));
        const COLORREF oldBk = SetBkColor(dc, static_cast<COLORREF>(ColorToRGB(clBtnHighlight)));
        FillRect(dc, &box, brush);
        SetTextColor(dc, oldText);
        SetBkColor(dc, oldBk);
        DeleteObject(brush);
        DeleteObject(bits);
        // On a checked item the image is centred in the 16-pixel box rather than in the row.
        y = rect.top + (16 - images->Height()) / 2 + 1;
      }
      images->Draw(canvas, box.left, y, imageIndex, enabled);
      if (checked) {
        RECT edge = box;
        DrawEdge(dc, &edge, BDR_SUNKENOUTER, BF_RECT);
      }
    } else if (checked) {
      HBITMAP check = LoadBitmapW(nullptr, MAKEINTRESOURCEW(32760));  // OBM_CHECK
      if (check) {
        BITMAP bm{};
        GetObjectW(check, sizeof bm, &bm);
        TBitmap glyph(bm.bmWidth, bm.bmHeight, pf24bit);
        HDC gdc = glyph.Canvas()->Handle();
        HDC src = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(src, check);
        // The monochrome check mark in the text colour on the key colour.
        SetTextColor(gdc, static_cast<COLORREF>(ColorToRGB(clBtnText)));
        SetBkColor(gdc, static_cast<COLORREF>(ColorToRGB(clFuchsia)));
        BitBlt(gdc, 0, 0, bm.bmWidth, bm.bmHeight, src, 0, 0, SRCCOPY);
        SelectObject(src, old);
        DeleteDC(src);
        DeleteObject(check);
        // The mark is centred in the box, offset one pixel to match the box's inset.
        const int x = box.left + (size - bm.bmWidth) / 2 + 1, y = box.top + (size - bm.bmHeight) / 2 + 1;
        TransparentCopy(dc, x, y, bm.bmWidth, bm.bmHeight, gdc, 0, 0);
      }
    }
  }
  // The caption.
  skinpaint::BrushStyleScope clear(canvas, bsClear);
  SetBkMode(dc, TRANSPARENT);
  TFontStyles style = canvas->Font()->Style();
  if (isDefault) style.Include(fsBold);
  canvas->Font()->SetStyle(style);
  TColor color;
  if (enabled)
    color = selected ? skinData_->Colors.HilightText : skinData_->Colors.MenuText;
  else
    color = skinData_->Colors.ButtonShadow == skinData_->Colors.MenuText ? clBtnShadow : skinData_->Colors.ButtonShadow;
  canvas->Font()->SetColor(color);
  // The text area starts 3 pixels past the image box, on whichever side it lies.
  RECT text = rightToLeft ? RECT{rect.left + 1, rect.top, box.left - 3, rect.bottom}
                          : RECT{box.right + 3, rect.top, rect.right - 1, rect.bottom};
  if (line) {
    RECT edge{text.left, text.top + 4, text.right, text.bottom};
    DrawEdge(dc, &edge, EDGE_ETCHED, BF_TOP);
    return;
  }
  // An empty or lone "&" caption is measured with a trailing space, so the measured rectangle
  // still has a line's height.
  const std::wstring measured = caption.empty() || caption == L"&" ? caption + L" " : caption;
  RECT r = text;
  canvas->DrawText(r, measured, DT_CALCRECT | DT_NOCLIP | DT_EXPANDTABS | DT_SINGLELINE);
  const int th = r.bottom - r.top;
  // The text is centred vertically. Example: an item 20 high with text 13 high starts 3 pixels
  // down.
  r.top = rect.top + (rect.bottom - rect.top - th) / 2;
  r.bottom = r.top + th;
  UINT flags = DT_EXPANDTABS | DT_SINGLELINE;
  if (rightToLeft) {
    r.left = text.left;
    r.right = text.right;
    flags |= DT_RIGHT | DT_RTLREADING;
  }
  canvas->DrawText(r, caption, flags);
  if (shortCut != 0) {
    const std::wstring sc = ShortCutCaption(shortCut);
    if (rightToLeft) {
      RECT s{rect.left + 11, r.top, r.left, r.bottom};
      canvas->DrawText(s, sc, DT_SINGLELINE | DT_LEFT);
    } else {
      // Left-to-right shortcuts are right-aligned between the caption's end and 11 pixels from the
      // item's right edge.
      RECT s{r.right, r.top, rect.right - 11, r.bottom};
      canvas->DrawText(s, sc, DT_SINGLELINE | DT_RIGHT);
    }
  }
}
