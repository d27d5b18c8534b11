// Opening the menu bar's submenus: the submenu under its item, moving
// along the bar with the arrow keys and the mouse while one is open, and a
// bar that goes while its submenu shows. Real menus: keys posted to the
// form drive them (each submenu's keys are posted as it opens), a timer
// closes any menu a failing test would leave open.
#include <gtest/gtest.h>

#include "platform/Application.h"
#include "tests/skin/SkinMenuFixtures.h"

using namespace skintest;
using kestr::test::PumpFor;
using kestr::test::PumpUntil;

namespace {

// Ends any menu still open after a few seconds.
class MenuFailsafe {
public:
  MenuFailsafe() : timer_(SetTimer(nullptr, 0, 4000, Fire)) {}
  ~MenuFailsafe() { KillTimer(nullptr, timer_); }
  MenuFailsafe(const MenuFailsafe&) = delete;
  MenuFailsafe& operator=(const MenuFailsafe&) = delete;

private:
  static void CALLBACK Fire(HWND, UINT, UINT_PTR, DWORD) { EndMenu(); }
  UINT_PTR timer_;
};

struct Bar {
  MenuForm f;
  MenuOwned<TSkinData> skin{MakeMenuSkin()};
  std::unique_ptr<TTestFrameHost> host;
  TSkinMenu* bar = nullptr;
  // The keys for each submenu in the order they open; the last gets Escape
  // when the script runs out.
  std::vector<std::vector<WPARAM>> script;
  Bar()
  {
    host = std::make_unique<TTestFrameHost>(f.form->Handle(), f.form.get());
    bar = host->AttachBar(skin.get());
    bar->ReadMenu();
    // Keys posted from inside the menu loop, after the submenu opened.
    host->onOpen = [this](HMENU) { PostMessageW(f.form->Handle(), WM_APP, 0, 0); };
    host->onApp = [this] {
      const size_t n = host->opened.size() - 1;
      const std::vector<WPARAM> keys = n < script.size() ? script[n] : std::vector<WPARAM>{VK_ESCAPE};
      for (WPARAM key : keys) PostMessageW(f.form->Handle(), WM_KEYDOWN, key, 0);
    };
  }
  // Opens bar item `index` and runs the menus until `menus` have opened
  // and all have closed.
  void Run(int index, size_t menus)
  {
    MenuFailsafe failsafe;
    bar->PopupItem(bar->Items(index));
    PumpUntil([&] { return host->opened.size() >= menus && !TSkinMenu::Tracking(); }, 6000);
    PumpFor(50);
  }
};

}  // namespace

TEST(SkinMenuBarOnDesktop, AnItemShowsItsSubmenuUnderItWithTheFirstItemSelected)
{
  Bar b;
  TestMenu& m = b.f.menu;
  int fileClicks = 0, openClicks = 0;
  m.file->OnClick = TNotifyEvent::From([&](TObject*) { ++fileClicks; });
  m.open->OnClick = TNotifyEvent::From([&](TObject*) { ++openClicks; });
  RECT shown{};
  b.host->onApp = [&] {
    if (HWND menu = OpenMenuWindow()) GetWindowRect(menu, &shown);
    // Enter alone: the hook already moved the selection to the first item.
    PostMessageW(b.f.form->Handle(), WM_KEYDOWN, VK_RETURN, 0);
  };
  MenuFailsafe failsafe;
  EXPECT_EQ(b.bar->PopupItem(b.bar->Items(0)), 1);
  PumpFor(50);
  EXPECT_EQ(fileClicks, 1);
  EXPECT_EQ(openClicks, 1);
  EXPECT_EQ(b.host->opened, std::vector<HMENU>{m.file->Handle()});
  EXPECT_EQ(b.host->menuModes, (std::vector<bool>{true, false}));
  EXPECT_EQ(b.host->popupNext, 1);
  EXPECT_FALSE(TSkinMenu::Tracking());
  EXPECT_EQ(TSkinMenu::OpenIndex(), -1);

  RECT wr{};
  GetWindowRect(b.f.form->Handle(), &wr);
  const RECT item = b.bar->Items(0)->Rect;
  EXPECT_EQ(shown.left, wr.left + item.left);
  EXPECT_EQ(shown.top, wr.top + item.bottom);

  // Its items were made owner-drawn for the skin's drawing.
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_FTYPE;
  GetMenuItemInfoW(m.file->Handle(), 0, TRUE, &info);
  EXPECT_TRUE(info.fType & MFT_OWNERDRAW);
}

TEST(SkinMenuBarOnDesktop, ArrowKeysMoveAlongTheBar)
{
  struct Case {
    const char* name;
    int start;
    std::vector<std::vector<WPARAM>> script;
    std::vector<int> opened;
  };
  const Case cases[] = {
      {"right on the last item's submenu opens the first", 3, {{VK_RIGHT}}, {3, 0}},
      {"left on the first opens the last", 0, {{VK_LEFT}}, {0, 3}},
      {"right on an item with children opens it", 0, {{VK_DOWN, VK_RIGHT, VK_ESCAPE, VK_ESCAPE}}, {0}},
      {"right again from inside it moves on", 0, {{VK_DOWN, VK_RIGHT, VK_RIGHT}}, {0, 1}},
      {"left inside a nested submenu only closes it", 0, {{VK_DOWN, VK_RIGHT, VK_LEFT, VK_ESCAPE}}, {0}},
      {"along two items", 3, {{VK_RIGHT}, {VK_RIGHT}}, {3, 0, 1}},
      // Moving never runs the command of an item without a submenu.
      {"past an item without a submenu", 1, {{VK_RIGHT}}, {1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bar b;
    b.script = c.script;
    b.Run(c.start, c.opened.size());
    EXPECT_EQ(b.host->OpenedIndexes(), c.opened);
    // Each move is a press on the next item.
    EXPECT_EQ(b.host->presses, std::vector<int>(c.opened.begin() + 1, c.opened.end()));
    EXPECT_FALSE(TSkinMenu::Tracking());
    EXPECT_EQ(OpenMenuWindow(), nullptr);
  }
}

TEST(SkinMenuBarOnDesktop, APressOnAnotherItemWhileASubmenuShowsSwitchesToIt)
{
  Bar b;
  b.host->onApp = [&] {
    if (b.host->opened.size() == 1)
      EXPECT_EQ(b.bar->PopupItem(b.bar->Items(1)), 0);
    else
      PostMessageW(b.f.form->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
  };
  b.Run(0, 2);
  EXPECT_EQ(b.host->OpenedIndexes(), (std::vector<int>{0, 1}));
}

TEST(SkinMenuBarOnDesktop, MovingTheMouseAlongTheBarSwitchesToTheItemUnderIt)
{
  Bar b;
  RECT wr{};
  GetWindowRect(b.f.form->Handle(), &wr);
  SetCursorPos(wr.left + 200, wr.bottom - 20);
  const RECT help = b.bar->Items(3)->Rect;
  b.host->onApp = [&] {
    if (b.host->opened.size() == 1) {
      SetCursorPos(wr.left + (help.left + help.right) / 2, wr.top + (help.top + help.bottom) / 2);
      PostMessageW(b.f.form->Handle(), WM_MOUSEMOVE, 0, 0);
    } else {
      PostMessageW(b.f.form->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
    }
  };
  b.Run(0, 2);
  SetCursorPos(wr.left + 200, wr.bottom - 20);
  EXPECT_EQ(b.host->OpenedIndexes(), (std::vector<int>{0, 3}));
}

TEST(SkinMenuBarOnDesktop, ADisabledItemShowsNoSubmenu)
{
  Bar b;
  b.bar->Items(1)->Enabled = false;
  b.host->onOpen = nullptr;
  EXPECT_EQ(b.bar->PopupItem(b.bar->Items(1)), 1);
  EXPECT_EQ(b.host->opened, std::vector<HMENU>{b.f.menu.edit->Handle()});
  EXPECT_EQ(b.host->menuModes, (std::vector<bool>{true, false}));
  EXPECT_FALSE(TSkinMenu::Tracking());
}

TEST(SkinMenuBarOnDesktop, ABarFreedWhileItsSubmenuShowsIsNotUsedAgain)
{
  Bar b;
  TSkinMenu* bar = b.bar;
  b.host->onApp = [&] { b.host.reset(); };
  MenuFailsafe failsafe;
  EXPECT_EQ(bar->PopupItem(bar->Items(0)), 1);
  PumpFor(50);
  EXPECT_FALSE(TSkinMenu::Tracking());
  EXPECT_EQ(TSkinMenu::TrackedBar(), nullptr);
  EXPECT_EQ(OpenMenuWindow(), nullptr);
}
