// The skinned system menu by each of its roads (a right click on the
// caption, Alt+Space, a click on the icon button), opened again and again,
// and its items acting on the window; a quick second opening that closes
// only when the icon was clicked twice.
#include <gtest/gtest.h>

#include <functional>

#include "tests/skin/SkinFormFixtures.h"

using namespace skintest;
using kestr::test::PumpFor;
using kestr::test::PumpUntil;

namespace {

constexpr UINT kGetMenuOfWindow = 0x01E1;  // MN_GETHMENU

// What a thread timer saw while the menu loop ran, and the keys it then
// posted to the menu on the screen.
struct MenuWatch {
  TSkinForm* form = nullptr;
  UINT choose = 0;  // the system command of the item to choose; 0: Escape
  int items = -1;   // the items of the menu seen on the screen; -1: none seen

  static inline MenuWatch* current = nullptr;

  static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD)
  {
    KillTimer(nullptr, id);
    MenuWatch* w = current;
    HWND shown = FindWindowW(L"#32768", nullptr);
    if (!w || !shown || !IsWindowVisible(shown)) return;
    auto menu = reinterpret_cast<HMENU>(SendMessageW(shown, kGetMenuOfWindow, 0, 0));
    w->items = menu ? GetMenuItemCount(menu) : 0;
    int downs = 0;
    if (w->choose != 0 && w->form->SystemMenu()) {
      TMenuItem* items = w->form->SystemMenu()->Items();
      for (int i = 0; i < items->Count(); ++i) {
        TMenuItem* item = items->Items(i);
        if (item->Caption() == L"-") continue;
        ++downs;
        if ((static_cast<UINT>(item->Tag()) & 0xFFF0) == w->choose) break;
      }
    }
    for (int i = 0; i < downs; ++i) PostMessageW(shown, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(shown, WM_KEYDOWN, w->choose ? VK_RETURN : VK_ESCAPE, 0);
  }

  // Opens the menu by a road; answers the items seen on the screen.
  int Open(const std::function<void()>& road)
  {
    items = -1;
    current = this;
    SetTimer(nullptr, 0, 100, Tick);
    road();
    PumpFor(150);
    current = nullptr;
    return items;
  }
};

enum class Road { RightClick, AltSpace, IconButton };

const char* Name(Road r)
{
  switch (r) {
    case Road::RightClick: return "a right click on the caption";
    case Road::AltSpace: return "Alt+Space";
    case Road::IconButton: return "a click on the icon button";
  }
  return "?";
}

TWinSysButton* ButtonOfAction(TSkinForm* form, int action)
{
  for (int i = 0; i < form->SysButtonCount(); ++i)
    if (form->SysButtons(i)->Element()->Action == action) return form->SysButtons(i);
  return nullptr;
}

// The road taken as the window's own messages: the press on the caption,
// the key as the system delivers it with Alt held, the icon pressed and
// released.
void Take(Road road, HWND window, TSkinForm* form)
{
  switch (road) {
    case Road::RightClick:
      SendMessageW(window, WM_NCRBUTTONDOWN, HTCAPTION, ScreenLParam(window, WindowWidth(window) / 2, 13));
      return;
    case Road::AltSpace:
      SendMessageW(window, WM_SYSCHAR, VK_SPACE, static_cast<LPARAM>(0x20000000 | (0x39 << 16) | 1));
      return;
    case Road::IconButton: {
      TWinSysButton* icon = ButtonOfAction(form, 3);
      ASSERT_NE(icon, nullptr);
      const LPARAM at = ScreenLParam(window, icon->Rect.left + 2, icon->Rect.top + 2);
      SendMessageW(window, WM_NCLBUTTONDOWN, HTCAPTION, at);
      SendMessageW(window, WM_NCLBUTTONUP, HTCAPTION, at);
      return;
    }
  }
}

// Makes the maximise button the hot caption object, as the mouse over it does.
void HoverMaximise(HWND window)
{
  SendMessageW(window, WM_NCMOUSEMOVE, HTCAPTION, ScreenLParam(window, WindowWidth(window) - kMaxX + 8, 13));
}

struct ShownForm {
  MenuOwned<TForm> form;
  ShownForm()
  {
    form.reset(new TForm(nullptr));
    form->SetBounds(60, 60, 400, 300);
    form->SetCaption(L"System menu");
    form->Show();
    SetForegroundWindow(form->Handle());
    PumpFor(30);
  }
};

// Past the double-click time: the next opening is a new one.
void WaitOutDoubleClick()
{
  PumpFor(GetDoubleClickTime() + 150);
}

}  // namespace

TEST(SkinSystemMenuOnDesktop, EveryRoadOpensTheMenuEachTimeAndItsItemsAct)
{
  auto skin = MakeFrameSkin({.withMenuBar = false});
  ManagerScope scope(skin.get());
  const struct {
    Road road;
    UINT choose;  // chosen at the third opening; 0: closed with Escape
    bool maximisedBefore;
    Outcome outcome;
  } cases[] = {
      {Road::RightClick, 0, false, Outcome::Unchanged},
      {Road::AltSpace, 0, false, Outcome::Unchanged},
      {Road::IconButton, 0, false, Outcome::Unchanged},
      {Road::RightClick, SC_MINIMIZE, false, Outcome::Minimised},
      {Road::AltSpace, SC_MAXIMIZE, false, Outcome::Maximised},
      {Road::IconButton, SC_RESTORE, true, Outcome::Restored},
      {Road::RightClick, SC_CLOSE, false, Outcome::Closed},
      {Road::IconButton, SC_MAXIMIZE, false, Outcome::Maximised},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(Name(c.road)) + ", then item " + std::to_string(c.choose));
    ShownForm shown;
    const HWND h = shown.form->Handle();
    TSkinForm* form = scope.Skin(h);
    ASSERT_NE(form, nullptr);
    if (c.maximisedBefore) {
      MaximiseAndSettle(h);
      if (HasFatalFailure()) return;
    }
    MenuWatch watch;
    watch.form = form;
    for (int opening = 1; opening <= 3; ++opening) {
      SCOPED_TRACE("opening " + std::to_string(opening));
      watch.choose = opening == 3 ? c.choose : 0;
      EXPECT_GT(watch.Open([&] { Take(c.road, h, form); }), 0) << "the menu shows its items";
      if (opening < 3) {
        EXPECT_TRUE(IsWindowVisible(h));
        WaitOutDoubleClick();
      }
    }
    EXPECT_STREQ(Name(OutcomeOf(h, c.maximisedBefore)), Name(c.outcome));
  }
}

TEST(SkinSystemMenuOnDesktop, OnlyTheIconClickedTwiceClosesTheWindow)
{
  auto skin = MakeFrameSkin({.withMenuBar = false});
  ManagerScope scope(skin.get());
  const struct {
    Road road;
    bool overMaximise;  // the maximise button hot before the second opening
    Outcome outcome;
  } cases[] = {
      {Road::IconButton, false, Outcome::Closed},
      {Road::RightClick, true, Outcome::Unchanged},
      {Road::AltSpace, true, Outcome::Unchanged},
      {Road::RightClick, false, Outcome::Unchanged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(Name(c.road)) + (c.overMaximise ? " with Maximise hot" : ""));
    ShownForm shown;
    const HWND h = shown.form->Handle();
    TSkinForm* form = scope.Skin(h);
    ASSERT_NE(form, nullptr);
    MenuWatch watch;
    watch.form = form;
    ASSERT_GT(watch.Open([&] { Take(c.road, h, form); }), 0);
    // Within the double-click time of that opening.
    if (c.overMaximise) {
      HoverMaximise(h);
      ASSERT_NE(dynamic_cast<TWinSysButton*>(form->HotObject()), nullptr);
    }
    watch.Open([&] { Take(c.road, h, form); });
    EXPECT_STREQ(Name(OutcomeOf(h, false)), Name(c.outcome));
  }
}
