// The skinned menu bar.
#include "skin/SkinMenuBar.h"

#include <algorithm>

#include "platform/Application.h"
#include "platform/Forms.h"
#include "platform/Guard.h"
#include "skin/SkinDraw.h"

namespace {

int Width(const RECT& r)
{
  return r.right - r.left;
}
int Height(const RECT& r)
{
  return r.bottom - r.top;
}

struct TVersion {
  bool nt;
  int major;
  int minor;
};

TVersion SystemVersion()
{
  // GetVersion packs the whole version into one value: the high bit is clear on NT systems, and
  // the low word holds the major version in its low byte and the minor version in its high byte.
  const DWORD v = GetVersion();
  return TVersion{(v & 0x80000000u) == 0, static_cast<int>(LOBYTE(LOWORD(v))), static_cast<int>(HIBYTE(LOWORD(v)))};
}

bool IsWindowsNT4()
{
  const TVersion v = SystemVersion();
  return v.nt && v.major == 4;
}

TMenuBarSource& MenuBarSource()
{
  // Decided once, on the first call, from the system's version; the function returns a reference
  // to this static, so SetMenuBarSource overwrites the same value for every later ReadMenu.
  // Example: NT 4.0 or a non-NT 4.0 gives MainMenu; a non-NT 4.10 or any NT 5 or later gives
  // WindowMenu.
  static TMenuBarSource source = [] {
    const TVersion v = SystemVersion();
    return (v.nt && v.major < 5) || (v.major == 4 && v.minor == 0) ? TMenuBarSource::MainMenu
                                                                   : TMenuBarSource::WindowMenu;
  }();
  return source;
}

// The screen's menu font, normal style.
void UseMenuFont(TCanvas* canvas)
{
  // Without the framework's Screen object, the font comes from the system's non-client metrics; if
  // that query fails, the canvas keeps the font it had.
  if (Screen) {
    canvas->Font()->Assign(Screen->MenuFont());
  } else {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
      canvas->Font()->SetLogFont(metrics.lfMenuFont);
  }
  // The style is reset so that a bold or italic menu font draws in normal style on the bar.
  canvas->Font()->SetStyle(TFontStyles());
}

// The caption's width in the canvas's font; 0 for none.
int CaptionWidth(TCanvas* canvas, const std::wstring& caption)
{
  if (caption.empty()) return 0;
  RECT r{0, 0, 0, 0};
  // With DT_CALCRECT, DrawText only measures: it widens the zero rectangle to the text's extent
  // and draws nothing.
  canvas->DrawText(r, caption, DT_CALCRECT | DT_NOCLIP);
  return Width(r);
}

// The width of a bar item: its caption and 5 pixels on each side; an item
// without a caption takes no room.
int ItemWidth(TCanvas* canvas, const std::wstring& caption)
{
  const int w = CaptionWidth(canvas, caption);
  // Example: a caption 40 pixels wide gives an item 50 pixels wide; an empty caption gives 0, so
  // the item takes no room in the layout.
  return w > 0 ? w + 10 : 0;
}

// The caption centred in rect (a pixel above the middle), transparent.
void DrawBarCaption(TCanvas* canvas, const RECT& rect, const std::wstring& caption, TColor color)
{
  if (caption.empty()) return;
  canvas->Brush()->SetStyle(bsClear);
  canvas->Font()->SetColor(color);
  RECT box = rect;
  // First pass only measures the box; the two offsets then move it to the origin and centre it in
  // rect. Example: rect (10,0)-(110,20) and a 40x14 box give left 10+30=40 and top 0+3-1=2.
  canvas->DrawText(box, caption, DT_CENTER | DT_CALCRECT | DT_NOCLIP | DT_EXPANDTABS);
  OffsetRect(&box, -box.left, -box.top);
  OffsetRect(&box, rect.left + (Width(rect) - Width(box)) / 2, rect.top + (Height(rect) - Height(box)) / 2 - 1);
  // Transparent background mode lets the skinned bar show between the letters.
  SetBkMode(canvas->Handle(), TRANSPARENT);
  canvas->DrawText(box, caption, DT_CENTER | DT_EXPANDTABS);
}

// A canvas drawing on a device context it does not own.
class TDCCanvas {
public:
  explicit TDCCanvas(HDC dc) { canvas_.SetHandle(dc); }
  // The handle is detached before the canvas goes, so the canvas never frees or keeps a device
  // context it does not own.
  ~TDCCanvas() { canvas_.SetHandle(nullptr); }
  TDCCanvas(const TDCCanvas&) = delete;
  TDCCanvas& operator=(const TDCCanvas&) = delete;
  TCanvas* operator->() { return &canvas_; }
  TCanvas* Get() { return &canvas_; }

private:
  TCanvas canvas_;
};

class TWindowDC {
public:
  // GetWindowDC covers the whole window, non-client area included, which is where the bar lies;
  // the context is released only if it was obtained.
  explicit TWindowDC(HWND window) : window_(window), dc_(GetWindowDC(window)) {}
  ~TWindowDC()
  {
    if (dc_) ReleaseDC(window_, dc_);
  }
  TWindowDC(const TWindowDC&) = delete;
  TWindowDC& operator=(const TWindowDC&) = delete;
  HDC Get() const { return dc_; }

private:
  HWND window_;
  HDC dc_;
};

// p is relative to the window's top-left corner (not the client area); a failed GetWindowRect
// leaves the rectangle zero, and p is then returned unchanged.
POINT WindowToScreen(HWND window, POINT p)
{
  RECT wr{};
  GetWindowRect(window, &wr);
  return POINT{wr.left + p.x, wr.top + p.y};
}

// ---------------------------------------------------------------------------
// Tracking of an open submenu of a bar (one at a time in the process).

struct TMenuTracking {
  HHOOK hook = nullptr;
  TSkinMenu* bar = nullptr;
  HWND window = nullptr;
  int openIndex = -1;
  HMENU openSubmenu = nullptr;
  bool rightToLeft = false;
  POINT lastCursor{};
  bool firstMessage = true;
  // The bar item to open once the open submenu has closed; -1 for none.
  int target = -1;
};

// One process-wide record: TTrackingScope fills it when a submenu opens and resets it to the
// defaults when the submenu closes.
TMenuTracking g_tracking;

bool IsMenuWindow(HWND window)
{
  wchar_t name[16] = {};
  // Menu windows have the system class "#32768"; the 16-character buffer holds that name with room
  // to spare.
  return GetClassNameW(window, name, 16) > 0 && wcscmp(name, L"#32768") == 0;
}

BOOL CALLBACK CountMenuWindow(HWND window, LPARAM counter)
{
  // Only visible menu windows count; returning TRUE keeps the enumeration going.
  if (IsWindowVisible(window) && IsMenuWindow(window)) ++*reinterpret_cast<int*>(counter);
  return TRUE;
}

// How many menus of this thread are open: the tracked submenu and the
// submenus opened from it.
int OpenMenuLevels()
{
  int count = 0;
  // EnumThreadWindows visits the thread's non-child windows, which is where menu windows live.
  EnumThreadWindows(GetCurrentThreadId(), CountMenuWindow, reinterpret_cast<LPARAM>(&count));
  return count;
}

// The highlighted item of a menu; false when none is.
bool HighlightedItem(HMENU menu, MENUITEMINFOW& info)
{
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    // The structure is reset for each item because GetMenuItemInfoW fills it in place; on true,
    // info holds the highlighted item's state and submenu.
    info = MENUITEMINFOW{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STATE | MIIM_SUBMENU;
    if (GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info) && (info.fState & MFS_HILITE)) return true;
  }
  return false;
}

// Whether the selection in the open menus is an item with children. The
// selection is read from the menus: WM_MENUSELECT is sent to the window,
// so the message-filter hook never sees it.
bool SelectionHasChildren()
{
  // Walks down from the tracked submenu through the highlighted item of each open level. Example:
  // with two menu windows open, a highlighted item holding submenu S leads into S; if S's
  // highlighted item has no submenu, the result is false.
  HMENU menu = g_tracking.openSubmenu;
  // At least one level is read, even when no visible menu window is found.
  const int levels = std::max(OpenMenuLevels(), 1);
  MENUITEMINFOW info{};
  for (int level = 1; menu; ++level) {
    if (!HighlightedItem(menu, info)) return false;
    // The deepest open level decides: a highlighted item with children there means Right opens
    // that child instead of moving along the bar.
    if (level >= levels || !info.hSubMenu) return info.hSubMenu != nullptr;
    menu = info.hSubMenu;
  }
  return false;
}

// Whether moving along the bar may open the item: moving must never run
// the command of an item without a submenu.
bool CanSwitchTo(const TMenuBtn* item)
{
  return item && item->Shown && !item->Caption.empty() && item->Submenu;
}

// The next (step 1) or previous (step -1) bar item with a submenu, round
// the ends; -1 when there is none but the open one.
int NeighbourItem(TSkinMenu* bar, int from, int step)
{
  const int count = bar->Count();
  // Starting at i = 1 and stopping before count skips the open item itself, so each other item is
  // tried once.
  for (int i = 1; i < count; ++i) {
    // The double modulo keeps the index in range for a negative step. Example: count 5, from 0,
    // step -1: (-1 % 5 + 5) % 5 = 4.
    const int index = ((from + step * i) % count + count) % count;
    if (CanSwitchTo(bar->Items(index))) return index;
  }
  return -1;
}

// Closes the open submenu; the target opens when it has closed.
void SwitchTo(int target)
{
  // The target is stored before EndMenu; PopupItem reads it once TrackPopupMenu has returned, then
  // presses that item.
  g_tracking.target = target;
  EndMenu();
}

void FollowMessage(MSG& msg)
{
  TSkinMenu* bar = g_tracking.bar;
  if (!bar) return;
  // Runs only for the first message the hook sees after the submenu opens.
  if (g_tracking.firstMessage) {
    // The submenu opens with its first item selected, as from a native bar.
    g_tracking.firstMessage = false;
    PostMessageW(msg.hwnd ? msg.hwnd : g_tracking.window, WM_KEYDOWN, VK_DOWN, 0);
  }
  int target = -1;
  switch (msg.message) {
    case WM_KEYDOWN:
      if (msg.wParam == VK_RIGHT) {
        // Right moves along the bar only when the selection has no submenu to open.
        if (!SelectionHasChildren()) target = NeighbourItem(bar, g_tracking.openIndex, 1);
      } else if (msg.wParam == VK_LEFT) {
        // Left moves along the bar only from the top level; deeper down, it closes the nested
        // submenu as usual.
        if (OpenMenuLevels() <= 1) target = NeighbourItem(bar, g_tracking.openIndex, -1);
      }
      break;
    case WM_SYSKEYDOWN:
      // Alt pressed while the submenu shows takes the form out of menu mode.
      if (msg.wParam == VK_MENU && bar->Form()) bar->Form()->SetMenuMode(false);
      break;
    case WM_MOUSEMOVE: {
      POINT p{};
      GetCursorPos(&p);
      // Mouse-move messages that repeat without a real move are ignored, and the cursor position
      // taken when the tracking started counts as seen.
      if (p.x == g_tracking.lastCursor.x && p.y == g_tracking.lastCursor.y) break;
      g_tracking.lastCursor = p;
      RECT wr{};
      GetWindowRect(g_tracking.window, &wr);
      // ItemAt expects window coordinates, so the screen position is made relative to the window's
      // top-left corner.
      TMenuBtn* item = bar->ItemAt(POINT{p.x - wr.left, p.y - wr.top});
      if (CanSwitchTo(item)) target = item->Index;
      break;
    }
  }
  // The switch only goes to another item, and only once: while a target is pending, later messages
  // do not call EndMenu again.
  if (target >= 0 && target != g_tracking.openIndex && g_tracking.target < 0) SwitchTo(target);
}

LRESULT CALLBACK MenuFilterProc(int code, WPARAM wParam, LPARAM lParam)
{
  MSG* msg = reinterpret_cast<MSG*>(lParam);
  // In a right-to-left menu the arrows point the other way along the bar.
  if (code >= 0 && msg && g_tracking.bar && g_tracking.rightToLeft && msg->message == WM_KEYDOWN) {
    if (msg->wParam == VK_LEFT)
      msg->wParam = VK_RIGHT;
    else if (msg->wParam == VK_RIGHT)
      msg->wParam = VK_LEFT;
  }
  const LRESULT result = CallNextHookEx(g_tracking.hook, code, wParam, lParam);
  // The message is followed only if no later hook handled it (result 0) and it comes from the menu
  // loop (MSGF_MENU).
  if (result != 0 || code != MSGF_MENU || !msg) return result;
  GuardedVoid([msg] { FollowMessage(*msg); });
  return result;
}

// The hook and the tracking state for one open submenu; both go whatever
// happens while the menu shows.
class TTrackingScope {
public:
  TTrackingScope(TSkinMenu* bar, HWND window, int index, HMENU submenu, bool rightToLeft)
  {
    // Starts from a fresh record, so nothing of an earlier submenu survives: no pending target,
    // and firstMessage is set again.
    g_tracking = TMenuTracking{};
    g_tracking.bar = bar;
    g_tracking.window = window;
    g_tracking.openIndex = index;
    g_tracking.openSubmenu = submenu;
    g_tracking.rightToLeft = rightToLeft;
    // The starting cursor position keeps FollowMessage from treating the cursor's current place as
    // a move.
    GetCursorPos(&g_tracking.lastCursor);
    // A thread hook on message filters sees the messages of the menu loop that TrackPopupMenu
    // runs; if hooking fails, hook stays null and Tracking() reports false.
    g_tracking.hook = SetWindowsHookExW(WH_MSGFILTER, MenuFilterProc, nullptr, GetCurrentThreadId());
  }
  ~TTrackingScope()
  {
    if (g_tracking.hook) UnhookWindowsHookEx(g_tracking.hook);
    // Resetting after unhooking leaves target at -1 and bar at nil, so Tracking(), TrackedBar()
    // and OpenIndex() report no open submenu.
    g_tracking = TMenuTracking{};
  }
  TTrackingScope(const TTrackingScope&) = delete;
  TTrackingScope& operator=(const TTrackingScope&) = delete;
};

}  // namespace

void SetMenuBarSource(TMenuBarSource source)
{
  MenuBarSource() = source;
}

TMenuBarSource GetMenuBarSource()
{
  return MenuBarSource();
}

// ---------------------------------------------------------------------------

void TMenuBtn::Paint()
{
  if (!Form()) return;
  HWND window = Form()->FrameWindow();
  // Nothing to paint on once the frame window is gone.
  if (!window || !IsWindow(window)) return;
  TWindowDC dc(window);
  if (dc.Get()) PaintOn(dc.Get());
}

void TMenuBtn::PaintOn(HDC dc)
{
  // Hidden items have an empty rectangle and paint nothing.
  if (IsRectEmpty(&Rect)) return;
  TBitmap* background = bar_->Background();
  const RECT& band = bar_->BarRect();
  // The background bitmap is in band coordinates, so the item's rectangle is shifted by the band's
  // origin. Example: Rect.left 40 with band.left 4 copies from x 36.
  if (!background->Empty())
    BitBlt(dc, Rect.left, Rect.top, Width(Rect), Height(Rect), background->Canvas()->Handle(), Rect.left - band.left,
           Rect.top - band.top, SRCCOPY);
  TSkinData* sd = bar_->SkinData();
  if (!sd) return;
  if (State == StatePressed || State == StateHot) {
    // The brush is made and deleted for each painting; the frame marks a hot or pressed item.
    HBRUSH brush = CreateSolidBrush(ColorToRGB(sd->Colors.ButtonHilight));
    FrameRect(dc, &Rect, brush);
    DeleteObject(brush);
  }
  TDCCanvas canvas(dc);
  UseMenuFont(canvas.Get());
  DrawBarCaption(canvas.Get(), Rect, Caption, Enabled ? sd->Colors.MenuBarText : sd->Colors.ButtonShadow);
}

// ---------------------------------------------------------------------------

TSkinMenu::TSkinMenu(TComponent* owner, ISkinFrameHost* form, TSkinData* skinData)
    : TComponent(owner),
      form_(form),
      skinData_(skinData),
      background_(std::make_unique<TBitmap>()),
      life_(std::make_shared<bool>(true))
{
  // The bar's background is kept in a 24-bit bitmap.
  background_->SetPixelFormat(pf24bit);
  // Registers for free notification, so Notification clears skinData_ when the skin data goes.
  if (skinData_) skinData_->FreeNotification(this);
}

TSkinMenu::~TSkinMenu()
{
  *life_ = false;
  // If this bar's submenu is open, FollowMessage is stopped from touching the bar, and EndMenu
  // ends the menu loop.
  if (g_tracking.bar == this) {
    g_tracking.bar = nullptr;
    EndMenu();
  }
  ClearItems();
}

void TSkinMenu::ForgetForm()
{
  form_ = nullptr;
  // The items are told as well, so no part of the bar calls the form skinner any more.
  for (auto& item : items_) item->ForgetForm();
}

bool TSkinMenu::Tracking()
{
  // True only between a TTrackingScope's constructor and destructor, and only if the hook was set.
  return g_tracking.hook != nullptr;
}

TSkinMenu* TSkinMenu::TrackedBar()
{
  return g_tracking.bar;
}

int TSkinMenu::OpenIndex()
{
  return g_tracking.openIndex;
}

void TSkinMenu::Notification(TComponent* component, TOperation operation)
{
  TComponent::Notification(component, operation);
  if (operation != TOperation::opRemove) return;
  // Each freed object this bar watches is forgotten, so no dangling pointer stays in skinData_,
  // mainMenu_ or an item.
  if (component == skinData_) skinData_ = nullptr;
  if (component == mainMenu_) mainMenu_ = nullptr;
  for (auto& item : items_)
    if (item->Item == component) item->Item = nullptr;
}

void TSkinMenu::Watch(TMenuItem* item)
{
  if (item) item->FreeNotification(this);
}

void TSkinMenu::ClearItems()
{
  // The free notifications of the watched items are removed before the items go.
  for (auto& item : items_)
    if (item->Item) RemoveFreeNotification(item->Item);
  // Each item stops being the form's hot object as it goes.
  items_.clear();
}

bool TSkinMenu::MenuRightToLeft() const
{
  return mainMenu_ && mainMenu_->IsRightToLeft();
}

void TSkinMenu::ReadMenu()
{
  if (!form_) return;
  HWND window = form_->FrameWindow();
  // The handle is replaced only while the window still shows a menu; once the bar has taken the
  // menu off the window, GetMenu returns nil and the handle read before is kept.
  if (HMENU menu = window ? GetMenu(window) : nullptr) menuHandle_ = menu;
  TMainMenu* mainMenu = nullptr;
  // A form control that is not a form, or a form without a main menu, leaves the bar as it was; a
  // bare window (no form control) reads on with no main menu.
  if (TControl* control = form_->FormControl()) {
    auto* form = dynamic_cast<TCustomForm*>(control);
    mainMenu = form ? form->Menu() : nullptr;
    if (!mainMenu) return;
  }
  // Moves the free notification from the old main menu to the new one.
  if (mainMenu != mainMenu_) {
    if (mainMenu_) RemoveFreeNotification(mainMenu_);
    mainMenu_ = mainMenu;
    if (mainMenu_) mainMenu_->FreeNotification(this);
  }
  ClearItems();
  if (MenuBarSource() == TMenuBarSource::MainMenu)
    ReadFromMainMenu();
  else
    ReadFromWindowMenu(false);
  LayoutItems();
}

void TSkinMenu::ReadMDIMenu()
{
  if (!form_) return;
  HWND window = form_->FrameWindow();
  if (HMENU menu = window ? GetMenu(window) : nullptr) menuHandle_ = menu;
  ClearItems();
  ReadFromWindowMenu(true);
  LayoutItems();
}

void TSkinMenu::ReadFromMainMenu()
{
  if (!mainMenu_) return;
  TMenuItem* root = mainMenu_->Items();
  // One item per top-level item, index for index; an item has a submenu handle only when it has
  // children.
  for (int i = 0; i < root->Count(); ++i) {
    TMenuItem* source = root->Items(i);
    auto item = std::make_unique<TMenuBtn>(form_, this);
    item->Index = i;
    item->Shown = source->Visible();
    item->Enabled = source->Enabled();
    item->Command = source->Command();
    item->Caption = source->Caption();
    item->Item = source;
    item->Submenu = source->Count() > 0 ? source->Handle() : nullptr;
    Watch(source);
    items_.push_back(std::move(item));
  }
  // The native menu is taken off the window so that only the skinned bar shows.
  if (HWND window = form_->FrameWindow()) SetMenu(window, nullptr);
}

void TSkinMenu::ReadFromWindowMenu(bool mdiSetMenu)
{
  const int count = menuHandle_ ? GetMenuItemCount(menuHandle_) : -1;
  // No menu, or an empty one, leaves the item list empty and the window's menu in place.
  if (count <= 0) return;
  // An action updated below may rebuild the native menu: its count is
  // asked each time.
  for (int i = 0; i < GetMenuItemCount(menuHandle_); ++i) {
    // The buffer holds one character more than cch admits, and it starts zeroed, so the caption
    // always ends in a terminator.
    wchar_t text[81] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_FTYPE | MIIM_STRING;
    info.dwTypeData = text;
    info.cch = 80;
    auto item = std::make_unique<TMenuBtn>(form_, this);
    item->Index = i;
    item->Shown = true;
    // If the query fails, the item keeps its defaults: enabled, command 0, no submenu, empty
    // caption.
    if (GetMenuItemInfoW(menuHandle_, static_cast<UINT>(i), TRUE, &info)) {
      item->Enabled = (info.fState & (MFS_GRAYED | MFS_DISABLED)) == 0;
      item->Command = info.wID;
      item->Submenu = info.hSubMenu;
      item->Caption = text;
    }
    // The framework's item with the same command, looked up in the main menu; in the MDI case it
    // is used only for an item without text.
    TMenuItem* source = mainMenu_ ? mainMenu_->FindItem(item->Command, TFindItemKind::fkCommand) : nullptr;
    if (source && (!mdiSetMenu || item->Caption.empty())) {
      // The action is updated first so that the caption and the enabled state taken next are
      // current.
      if (!mdiSetMenu && source->Action()) source->Action()->Update();
      item->Caption = source->Caption();
      item->Enabled = source->Enabled();
      if (mdiSetMenu) item->Command = source->Command();
      item->Item = source;
      item->Submenu = source->Count() > 0 ? source->Handle() : nullptr;
      Watch(source);
    }
    items_.push_back(std::move(item));
  }
  if (HWND window = form_->FrameWindow()) SetMenu(window, nullptr);
}

int TSkinMenu::FirstOffset(int bandWidth) const
{
  TDataSkinObject* element = skinData_ ? skinData_->MenuBar() : nullptr;
  // Without a present menu-bar element, the first item starts 6 pixels in; otherwise it starts
  // after the element's left edge plus 4, or its right edge plus 8 in a right-to-left bar, and 12
  // if that would not fit in the band. Example: LeftWidth 10 gives 14.
  if (!element || !element->Present()) return 6;
  const int offset = MenuRightToLeft() ? element->RightWidth + 8 : element->LeftWidth + 4;
  return offset > bandWidth ? 12 : offset;
}

void TSkinMenu::LayoutItems()
{
  if (!form_) return;
  HWND window = form_->FrameWindow();
  RECT wr{};
  if (!window || !GetWindowRect(window, &wr)) return;
  // The band in window coordinates: inside the side frames, from the bottom of the caption down by
  // the menu bar's height.
  const RECT band{form_->LeftFrameWidth(), form_->CaptionHeight(), Width(wr) - form_->RightFrameWidth(),
                  form_->CaptionHeight() + form_->MenuBarHeight()};
  // A 1x1 bitmap gives a canvas for measuring captions only.
  TBitmap measure(1, 1, pf24bit);
  UseMenuFont(measure.Canvas());
  const bool rtl = MenuRightToLeft();
  int x = FirstOffset(Width(band));
  // In a right-to-left bar, x counts from the band's right edge and moves leftward.
  if (rtl) x = Width(band) - x;
  const int height = Height(band) - 1;
  for (auto& item : items_) {
    if (!item->Shown) {
      item->Rect = RECT{};
      continue;
    }
    const int w = ItemWidth(measure.Canvas(), item->Caption);
    if (rtl) {
      // Example: band.left 4, x 200, w 50 gives the rectangle from 154 to 204; x becomes 150 for
      // the next item.
      item->Rect = RECT{band.left + x - w, band.top, band.left + x, band.top + height};
      x -= w;
    } else {
      item->Rect = RECT{band.left + x, band.top, band.left + x + w, band.top + height};
      x += w;
    }
  }
}

TMenuBtn* TSkinMenu::ItemAt(POINT point) const
{
  for (auto& item : items_)
    if (!item->Caption.empty() && PtInRect(&item->Rect, point)) return item.get();
  return nullptr;
}

TMenuBtn* TSkinMenu::ItemByMnemonic(wchar_t key) const
{
  for (auto& item : items_)
    if (item->Shown && item->Enabled && IsAccel(key, item->Caption)) return item.get();
  return nullptr;
}

void TSkinMenu::PressItem(const TMenuBtn* item) const
{
  if (!item || !form_) return;
  HWND window = form_->FrameWindow();
  // The point lies one pixel inside the item's top-left corner, converted to screen coordinates.
  const POINT at = WindowToScreen(window, POINT{item->Rect.left + 1, item->Rect.top + 1});
  // The coordinates are packed as 16-bit words into lParam.
  PostMessageW(window, WM_NCLBUTTONDOWN, 1, MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y)));
}

int TSkinMenu::PopupItem(TMenuBtn* item)
{
  if (!item || !form_) return 0;
  // While a submenu is open, nothing is posted or shown here; only a press on another item of the
  // tracked bar sets a target, and only if none is pending.
  if (Tracking()) {
    // A press the menu loop passed on to the window: the open submenu
    // closes, and another item of this bar opens after it.
    if (g_tracking.bar == this && g_tracking.target < 0) {
      if (item->Index != g_tracking.openIndex) g_tracking.target = item->Index;
      EndMenu();
    }
    return 0;
  }
  HWND window = form_->FrameWindow();
  // A disabled item sends nothing: a bare window would act on the command.
  if (item->Enabled) PostMessageW(window, WM_COMMAND, item->Command, 0);
  // An item without a submenu ends here, with 0.
  if (!item->Submenu) return 0;

  // What the tracking needs, taken now: the item may go while the menu
  // shows (a changed menu is read again).
  const HMENU submenu = item->Submenu;
  const bool enabled = item->Enabled;
  const int index = item->Index;
  const RECT rect = item->Rect;
  const bool rtlWindow = form_->RightToLeft();
  RECT wr{};
  GetWindowRect(window, &wr);
  // The submenu and its children become owner-drawn, except on NT 4.
  if (!IsWindowsNT4()) SetMenuOwnerDraw(submenu);
  form_->SetMenuMode(true);
  // The menu opens under the item's bottom-left corner, or bottom-right in a right-to-left window,
  // in screen coordinates.
  POINT at{wr.left + (rtlWindow ? rect.right : rect.left), wr.top + rect.bottom};
  // TPM_NONOTIFY keeps TrackPopupMenu from sending notification messages to the window while the
  // menu is shown.
  UINT flags = TPM_RIGHTBUTTON | TPM_NONOTIFY;
  if (rtlWindow) flags |= TPM_RIGHTALIGN;
  form_->MenuBarPopupNext();
  form_->SetOpenSubmenu(submenu);

  const std::shared_ptr<bool> alive = life_;
  int target = -1;
  {
    // The scope's destructor unhooks and resets g_tracking, so the pending target is read inside
    // the block.
    TTrackingScope tracking(this, window, index, submenu, MenuRightToLeft());
    // For a disabled item no menu shows: the target stays -1 and the result is still 1.
    if (enabled) TrackPopupMenu(submenu, flags, at.x, at.y, 0, window, nullptr);
    target = g_tracking.target;
  }
  // If the bar was freed while the menu showed, its members are not touched.
  if (!*alive) return 1;
  if (form_) form_->SetMenuMode(false);
  // The target is checked against the current count, since the items may have been read again
  // meanwhile.
  if (target >= 0 && target < Count()) PressItem(Items(target));
  return 1;
}

void TSkinMenu::Paint(HDC dc, const RECT& band)
{
  const int w = Width(band);
  const int h = Height(band);
  if (!skinData_ || !form_ || w <= 0 || h <= 0) return;
  // The bar is painted into the form skinner's shared work bitmap, sized to the band.
  TBitmap& work = FormWorkBitmap();
  work.SetSize(w, h);
  HDC wdc = work.Canvas()->Handle();
  const RECT whole{0, 0, w, h};
  const bool rtl = MenuRightToLeft();
  TDataSkinObject* element = skinData_->MenuBar();
  if (element && element->Present()) {
    // The element's cell is chosen by whether the form is active (1) or not (2).
    const int cell = form_->FormActive() ? 1 : 2;
    if (element->Tile == 1)
      DrawSkinElement(wdc, whole, element->Bitmap(), true, true, false, 2, cell, ElementMargins(*element));
    else
      DrawSkinElementRepeat(wdc, whole, element->Bitmap(), true, false, 2, cell, ElementMargins(*element));
  } else {
    HBRUSH brush = CreateSolidBrush(ColorToRGB(skinData_->Colors.Menubar));
    ::FillRect(wdc, &whole, brush);
    DeleteObject(brush);
  }
  const int offset = FirstOffset(w);
  // The background is kept before the captions are drawn, so TMenuBtn::PaintOn can repaint a
  // single item over a clean band.
  barRect_ = band;
  background_->Assign(&work);

  TCanvas* canvas = work.Canvas();
  UseMenuFont(canvas);
  const bool mdiMaximized = form_->IsMDIChildMaximized();
  // The MDI child buttons a maximised child puts on the bar.
  std::vector<TWinSysButton*> mdiButtons;
  if (mdiMaximized)
    for (int i = 0; i < form_->SysButtonCount(); ++i) {
      TWinSysButton* b = form_->SysButtons(i);
      if (b && b->Element() && b->Element()->Visibility == 100 && b->Element()->Present()) mdiButtons.push_back(b);
    }
  int x = rtl ? w - offset : offset;
  if (rtl)
    for (TWinSysButton* b : mdiButtons) x = std::min<int>(x, b->Rect.left - form_->LeftFrameWidth() - 5);
  for (auto& item : items_) {
    if (!item->Shown) {
      item->Rect = RECT{};
      continue;
    }
    const int iw = ItemWidth(canvas, item->Caption);
    // Captions are drawn in bitmap coordinates; the item's rectangle is stored in window
    // coordinates by adding the band's origin.
    const RECT cell = rtl ? RECT{x - iw, 0, x, h - 1} : RECT{x, 0, x + iw, h - 1};
    DrawBarCaption(canvas, cell, item->Caption, item->Enabled ? skinData_->Colors.MenuBarText : clBtnShadow);
    item->Rect = RECT{band.left + cell.left, band.top, band.left + cell.right, band.bottom - 1};
    x += rtl ? -iw : iw;
  }
  if (mdiMaximized) {
    for (TWinSysButton* b : mdiButtons) {
      RECT r = b->Rect;
      // System-button rectangles are in window coordinates; they are shifted by the frame width
      // and caption height into the band's bitmap.
      OffsetRect(&r, -form_->LeftFrameWidth(), -form_->CaptionHeight());
      DrawSkinGlyph(wdc, r, b->Element()->Bitmap(), std::max(b->Element()->Frame, 1), 1, true);
    }
    form_->SwitchMenuActiveOn();
  }
  // The finished band goes to the device context in one copy.
  BitBlt(dc, band.left, band.top, w, h, wdc, 0, 0, SRCCOPY);
}

void TSkinMenu::DialogChar(TMessage& msg)
{
  if (!form_) return;
  const std::shared_ptr<bool> alive = life_;
  form_->CallSavedControlProc(msg);
  // The handler stops if the bar was freed during the framework's procedure, or if the form has
  // gone, or if the procedure already handled the key.
  if (!*alive || !form_ || msg.Result != 0) return;
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  auto down = [&](int key) { return (keys[key] & 0x80) != 0; };
  // Only Alt counts: Shift, Ctrl or any held mouse button stop the hot-key lookup.
  const bool altOnly = down(VK_MENU) && !down(VK_SHIFT) && !down(VK_CONTROL) && !down(VK_LBUTTON) &&
                       !down(VK_RBUTTON) && !down(VK_MBUTTON);
  if (altOnly) {
    if (TMenuBtn* item = ItemByMnemonic(static_cast<wchar_t>(msg.WParam))) {
      PressItem(item);
      msg.Result = 1;
      return;
    }
  }
  TControl* control = form_->FormControl();
  TControl* next = nullptr;
  // An MDI child hands the key on to its frame; any other form hands it to the main form, unless
  // it is the main form or is shown modally.
  if (form_->IsMDIChild()) {
    next = form_->MDIFrameControl();
  } else {
    auto* form = dynamic_cast<TCustomForm*>(control);
    TCustomForm* mainForm = Application ? Application->MainForm() : nullptr;
    if (mainForm && control != mainForm && !(form && form->Modal())) next = mainForm;
  }
  if (next && next != control) next->Perform(CM_DIALOGCHAR, msg.WParam, msg.LParam);
  msg.Result = 0;
}

void TSkinMenu::MenuBarItemMessage(TMessage& msg)
{
  // The coordinates are read as signed shorts so that negative values keep their sign.
  const POINT p{static_cast<short>(LOWORD(msg.LParam)), static_cast<short>(HIWORD(msg.LParam))};
  if (TMenuBtn* item = ItemAt(p)) PopupItem(item);
  msg.Result = 0;
}

// ---------------------------------------------------------------------------

namespace {

void SetMenuOwnerDrawLevel(HMENU menu, int depth)
{
  // A menu cannot hold itself, but a broken one must not recurse forever.
  if (!menu || depth > 32) return;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_SUBMENU;
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) continue;
    // Items already owner-drawn keep their type; only their submenus are visited.
    if (!(info.fType & MFT_OWNERDRAW)) {
      // Only the type changes: the item keeps its text and its data.
      MENUITEMINFOW type{};
      type.cbSize = sizeof(type);
      type.fMask = MIIM_FTYPE;
      type.fType = info.fType | MFT_OWNERDRAW;
      SetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &type);
    }
    // Submenus are handled after their item, so the whole tree is covered depth first.
    if (info.hSubMenu) SetMenuOwnerDrawLevel(info.hSubMenu, depth + 1);
  }
}

}  // namespace

void SetMenuOwnerDraw(HMENU menu)
{
  SetMenuOwnerDrawLevel(menu, 0);
}
