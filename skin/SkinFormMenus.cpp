// The form skinner's system menu: a popup menu built from the window's
// system menu (with the skin's glyphs), opened from the caption.
#include "skin/SkinForm.h"

#include "platform/Guard.h"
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
    systemMenu_->SetOwnerDraw(skinData_->SkinControls().Contains(xcSystemMenu));
  }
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
  if (IsNTBefore5()) {
    add(L" Restore ", GlyphRestore, GlyphRestore, true);
    if (borderIcons_ & IconMaximize) add(L" Maximize ", GlyphMaximize, GlyphMaximize, true);
    if (borderIcons_ & IconMinimize) add(L" Minimize ", GlyphMinimize, GlyphMinimize, true);
    add(L"-", 100, -1, true);
    TMenuItem* close = add(L" Close ", GlyphClose, GlyphClose, true);
    close->SetShortCut(static_cast<TShortCut>(scAlt | VK_F4));
    return;
  }
  HMENU menu = GetSystemMenu(handle_, FALSE);
  const int count = menu ? GetMenuItemCount(menu) : 0;
  for (int i = 0; i < count; ++i) {
    wchar_t text[81] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STATE | MIIM_ID | MIIM_STRING | MIIM_FTYPE;
    info.dwTypeData = text;
    info.cch = 80;
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) continue;
    std::wstring caption = text;
    if (caption.empty() || (info.fType & MFT_SEPARATOR)) caption = L"-";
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
    if ((info.fState & 3) == 3) enabled = false;
    TMenuItem* item = add(caption, static_cast<intptr_t>(info.wID), image, enabled);
    if (info.fState & MFS_CHECKED) item->SetChecked(true);
  }
}

void TSkinForm::SystemMenuClick(TObject* sender)
{
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!item || !handle_) return;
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
        if (timer_) timer_->SetEnabled(false);
        PostMessageW(handle_, WM_CLOSE, 0, 0);
        break;
      default:
        break;
    }
    return;
  }
  PostMessageW(handle_, WM_SYSCOMMAND, static_cast<WPARAM>(item->Tag()), 0);
}

void TSkinForm::PopupSystemMenu(POINT screen)
{
  TSkinManage* m = SkinManager();
  if (m && m->ModuleId() != 0) return;
  const DWORD now = GetTickCount();
  if (!systemMenuOpened_ || doubleClickTime_ < 0 || now - lastSystemMenu_ > static_cast<DWORD>(doubleClickTime_)) {
    if (m) m->SetMenuSource(TSkinManage::MenuFromSystem);
    lastSystemMenu_ = now;
    systemMenuOpened_ = true;
    BuildSystemMenu();
    auto life = life_;
    systemMenu_->Popup(screen.x, screen.y);
    if (!*life) return;
    return;
  }
  // A second opening within the double-click time: the icon was clicked
  // twice.
  if (hot_) {
    if (timer_) timer_->SetEnabled(false);
    PostMessageW(handle_, WM_CLOSE, 0, 0);
  }
}
