// A skin with a menu bar and a menu background, a form with a main menu,
// and a stand-in for the form skinner that owns frame objects and a menu
// bar (the ISkinFrameHost the later form skinner provides).
#pragma once

#include "platform/Win.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Forms.h"
#include "platform/Menus.h"
#include "platform/SubclassChain.h"
#include "skin/SkinData.h"
#include "skin/SkinMenuBar.h"
#include "skin/SkinMessages.h"
#include "skin/SkinNCObjects.h"
#include "tests/skin/SkinPixels.h"
#include "tests/support/Pump.h"
#include "tools/skinpack/SkinPack.h"

namespace skintest {

struct MenuFreeDeleter {
  void operator()(TObject* o) const
  {
    if (o) o->Free();
  }
};
template <typename T>
using MenuOwned = std::unique_ptr<T, MenuFreeDeleter>;

// Colours of the test skin.
constexpr TColor kBarActive = RGB(20, 140, 20);
constexpr TColor kBarInactive = RGB(140, 20, 20);
constexpr TColor kMenubar = RGB(40, 50, 60);
constexpr TColor kBarText = RGB(250, 250, 0);
constexpr TColor kHilight = RGB(0, 250, 250);
constexpr TColor kShadow = RGB(150, 0, 150);
constexpr TColor kBgEdge = RGB(210, 0, 0);
constexpr TColor kBgCentre = RGB(0, 0, 210);

// A 24-bit bitmap file painted by paint(bitmap).
inline std::string BmpFile(int w, int h, const std::function<void(TBitmap&)>& paint)
{
  TBitmap b(w, h, pf24bit);
  paint(b);
  TMemoryStream s;
  b.SaveToStream(s);
  return std::string(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

struct MenuSkinOptions {
  bool menuBar = true;
  bool menuBackground = true;
  int tileMenu = 1;
  int menuMargin = 2;  // TileLeftMenu and TileRightMenu
};

// menubar.bmp: two cells one above the other (active, inactive);
// menubg.bmp: a 9 x 9 picture with a 3-pixel edge and 3-pixel margins.
inline MenuOwned<TSkinData> MakeMenuSkin(const MenuSkinOptions& o = {})
{
  std::vector<skinpack::Entry> entries;
  std::string ini =
      "[Colours]\r\nMenubar=40 50 60\r\nMenuBarText=250 250 0\r\nButtonHilight=0 250 250\r\n"
      "ButtonShadow=150 0 150\r\nMenuText=0 0 0\r\n";
  if (o.menuBar) {
    entries.push_back({"menubar.bmp", BmpFile(8, 20, [](TBitmap& b) {
                         FillRect(b, RECT{0, 0, 8, 10}, kBarActive);
                         FillRect(b, RECT{0, 10, 8, 20}, kBarInactive);
                       })});
    ini += "[Personality]\r\nmenuBar=menubar.bmp\r\nTileMenu=" + std::to_string(o.tileMenu) +
           "\r\nTileLeftMenu=" + std::to_string(o.menuMargin) + "\r\nTileRightMenu=" + std::to_string(o.menuMargin) +
           "\r\n";
  }
  if (o.menuBackground) {
    entries.push_back({"menubg.bmp", BmpFile(9, 9, [](TBitmap& b) {
                         Fill(b, kBgEdge);
                         FillRect(b, RECT{3, 3, 6, 6}, kBgCentre);
                       })});
    ini += "[MenuBackground]\r\nImage=menubg.bmp\r\nLeftWidth=3\r\nTopHeight=3\r\nRightWidth=3\r\nBottomHeight=3\r\n";
  }
  entries.push_back({"skin.ini", ini});
  MenuOwned<TSkinData> sd(new TSkinData(nullptr));
  const std::string package = skinpack::MakeSkinPackage(entries);
  sd->SkinStream()->Clear();
  sd->SkinStream()->WriteBuffer(package.data(), static_cast<int64_t>(package.size()));
  sd->SkinStream()->SetPosition(0);
  EXPECT_TRUE(sd->LoadSkin());
  return sd;
}

inline TMenuItem* AddMenuItem(TComponent* owner, TMenuItem* parent, const std::wstring& caption)
{
  auto* item = new TMenuItem(owner);
  item->SetCaption(caption);
  parent->Add(item);
  return item;
}

// &File (&Open, &Sub (&Deep)), &Edit (&Copy), &Go, &Help (&About)
struct TestMenu {
  TMainMenu* menu = nullptr;
  TMenuItem *file = nullptr, *open = nullptr, *sub = nullptr, *deep = nullptr;
  TMenuItem *edit = nullptr, *copy = nullptr, *go = nullptr, *help = nullptr, *about = nullptr;
};

inline TestMenu BuildTestMenu(TComponent* owner)
{
  TestMenu m;
  m.menu = new TMainMenu(owner);
  TMenuItem* root = m.menu->Items();
  m.file = AddMenuItem(owner, root, L"&File");
  m.open = AddMenuItem(owner, m.file, L"&Open");
  m.sub = AddMenuItem(owner, m.file, L"&Sub");
  m.deep = AddMenuItem(owner, m.sub, L"&Deep");
  m.edit = AddMenuItem(owner, root, L"&Edit");
  m.copy = AddMenuItem(owner, m.edit, L"&Copy");
  m.go = AddMenuItem(owner, root, L"&Go");
  m.help = AddMenuItem(owner, root, L"&Help");
  m.about = AddMenuItem(owner, m.help, L"&About");
  return m;
}

// A shown form with the test menu on its bar.
struct MenuForm {
  MenuOwned<TForm> form;
  TestMenu menu;
  explicit MenuForm(int width = 420, int height = 300)
  {
    form.reset(new TForm(nullptr));
    form->SetBounds(80, 80, width, height);
    menu = BuildTestMenu(form.get());
    form->SetMenu(menu.menu);
    form->Show();
    kestr::test::PumpFor(30);
  }
};

// The form skinner as the frame objects and the menu bar see it. With a
// menu bar (AttachBar) it routes what the form skinner would: a non-client
// press on a bar item (MouseDown, then PopupItem), SKIN_MENUBARITEM, and
// the form control's CM_DIALOGCHAR.
class TTestFrameHost : public TComponent, public ISkinFrameHost {
public:
  TTestFrameHost(HWND window, TControl* control) : TComponent(nullptr), window_(window), control_(control) {}
  ~TTestFrameHost() override
  {
    if (controlHook_) controlHook_->Remove();
    if (windowHook_) windowHook_->Remove();
    // Frame objects go while the host is whole.
    sysButtons.clear();
    if (bar) bar->Free();
  }

  TSkinMenu* AttachBar(TSkinData* skinData)
  {
    bar = new TSkinMenu(this, this, skinData);
    bar->FreeNotification(this);
    windowHook_ = TWindowProcHook::Install(window_, TWndMethod(this, &TTestFrameHost::WindowProc));
    if (control_) controlHook_ = TControlProcHook::Install(control_, TWndMethod(this, &TTestFrameHost::ControlProc));
    return bar;
  }

  // -- ISkinFrameHost
  HWND FrameWindow() const override { return window_; }
  TControl* FormControl() const override { return control_; }
  bool FormActive() const override { return active; }
  bool RightToLeft() const override { return rightToLeft; }
  bool IsMDIChild() const override { return mdiChild; }
  bool IsMDIChildMaximized() override { return mdiChildMaximized; }
  int LeftFrameWidth() const override { return leftFrame; }
  int RightFrameWidth() const override { return rightFrame; }
  int CaptionHeight() const override { return captionHeight; }
  int MenuBarHeight() const override { return menuBarHeight; }
  TNCObject* HotObject() const override { return hot; }
  void SetHotObject(TNCObject* object) override { hot = object; }
  int SysButtonCount() const override { return static_cast<int>(sysButtons.size()); }
  TWinSysButton* SysButtons(int index) const override { return sysButtons.at(static_cast<size_t>(index)).get(); }
  void PaintSysButton(TWinSysButton* button) override { paintedButtons.push_back(button); }
  void SetMenuMode(bool on) override { menuModes.push_back(on); }
  void SetOpenSubmenu(HMENU submenu) override
  {
    opened.push_back(submenu);
    if (onOpen) onOpen(submenu);
  }
  void CallSavedControlProc(TMessage& msg) override
  {
    if (savedProcAnswer) {
      msg.Result = savedProcAnswer;
      return;
    }
    if (controlHook_) controlHook_->CallPrevious(msg);
  }
  void MenuBarPopupNext() override { ++popupNext; }
  void SwitchMenuActiveOn() override { ++menuActiveOn; }
  TControl* MDIFrameControl() const override { return mdiFrame; }

  // -- Settings
  bool active = true;
  bool rightToLeft = false;
  bool mdiChild = false;
  bool mdiChildMaximized = false;
  int leftFrame = 4;
  int rightFrame = 4;
  int captionHeight = 24;
  int menuBarHeight = 20;
  TControl* mdiFrame = nullptr;
  LRESULT savedProcAnswer = 0;
  // A press on a bar item opens it (else it is only recorded).
  bool popupOnPress = true;
  std::function<void(HMENU)> onOpen;
  // Runs when the window gets WM_APP (also inside a menu's loop).
  std::function<void()> onApp;

  // -- What happened
  TSkinMenu* bar = nullptr;
  TNCObject* hot = nullptr;
  std::vector<std::unique_ptr<TWinSysButton>> sysButtons;
  std::vector<TWinSysButton*> paintedButtons;
  std::vector<bool> menuModes;
  std::vector<HMENU> opened;
  std::vector<int> presses;
  int popupNext = 0;
  int menuActiveOn = 0;

  // The bar index of each opened submenu.
  std::vector<int> OpenedIndexes() const
  {
    std::vector<int> out;
    for (HMENU m : opened) {
      int index = -1;
      for (int i = 0; bar && i < bar->Count(); ++i)
        if (bar->Items(i)->Submenu == m) index = i;
      out.push_back(index);
    }
    return out;
  }

protected:
  void Notification(TComponent* component, TOperation operation) override
  {
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component == bar) bar = nullptr;
  }

private:
  void WindowProc(TMessage& msg)
  {
    if (msg.Msg == WM_NCLBUTTONDOWN && bar) {
      RECT wr{};
      GetWindowRect(window_, &wr);
      const POINT p{static_cast<short>(LOWORD(msg.LParam)) - wr.left, static_cast<short>(HIWORD(msg.LParam)) - wr.top};
      if (TMenuBtn* item = bar->ItemAt(p)) {
        presses.push_back(item->Index);
        item->MouseDown();
        if (popupOnPress) bar->PopupItem(item);
        msg.Result = 0;
        return;
      }
    }
    if (msg.Msg == SKIN_MENUBARITEM && bar) {
      bar->MenuBarItemMessage(msg);
      return;
    }
    if (msg.Msg == WM_APP && onApp) {
      auto run = onApp;
      run();
      return;
    }
    windowHook_->CallPrevious(msg);
  }

  void ControlProc(TMessage& msg)
  {
    if (msg.Msg == CM_DIALOGCHAR && bar) {
      bar->DialogChar(msg);
      return;
    }
    controlHook_->CallPrevious(msg);
  }

  HWND window_;
  TControl* control_;
  TWindowProcHook* windowHook_ = nullptr;
  TControlProcHook* controlHook_ = nullptr;
};

// Holds this thread's keyboard state with the given keys down.
class HeldKeys {
public:
  explicit HeldKeys(std::initializer_list<int> keys)
  {
    GetKeyboardState(saved_);
    BYTE state[256];
    memcpy(state, saved_, sizeof(state));
    for (int k : keys) state[k] = 0x80;
    SetKeyboardState(state);
  }
  ~HeldKeys() { SetKeyboardState(saved_); }
  HeldKeys(const HeldKeys&) = delete;
  HeldKeys& operator=(const HeldKeys&) = delete;

private:
  BYTE saved_[256];
};

inline BOOL CALLBACK FindMenuWindow(HWND window, LPARAM found)
{
  wchar_t name[16] = {};
  if (IsWindowVisible(window) && GetClassNameW(window, name, 16) && wcscmp(name, L"#32768") == 0) {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

// The popup menu window (#32768) this thread shows, or nullptr.
inline HWND OpenMenuWindow()
{
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindMenuWindow, reinterpret_cast<LPARAM>(&found));
  return found;
}

// Whether rect of the bitmap holds a pixel of the colour.
inline bool HasColor(TBitmap& b, const RECT& r, TColor c)
{
  for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, b.Height()); ++y)
    for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, b.Width()); ++x)
      if (Px(b, x, y) == c) return true;
  return false;
}

}  // namespace skintest
