// Items of popup menus (the form's menus, the notification-area menu and the
// skinned system menu) drawn from the skin's MenuItem element: the way the
// framework's popup list draws them, and on the screen.
#include <gtest/gtest.h>

#include "platform/Menus.h"
#include "skin/SkinMenu.h"
#include "tests/skin/SkinFormFixtures.h"

using namespace skintest;
using kestr::test::PumpFor;
using kestr::test::PumpUntil;

namespace {

// Cells of the MenuItem element: normal, separator, (unused), selected,
// (unused); the separator cell is a line on the key colour.
constexpr TColor kItemNormal = RGB(20, 120, 40);
constexpr TColor kItemLine = RGB(40, 20, 120);
constexpr TColor kItemSelected = RGB(160, 60, 10);
constexpr TColor kItemUnused = RGB(90, 90, 90);
constexpr TColor kMenuBg = RGB(250, 240, 200);
constexpr int kCell = 20;
constexpr int kItemLeft = 4;
// Colours the frame skin gives the menus.
constexpr TColor kMenuColour = RGB(255, 255, 255);
constexpr TColor kMenuHilight = RGB(0, 0, 128);
constexpr TColor kHilightText = RGB(255, 255, 255);
constexpr TColor kMenuShadow = RGB(150, 0, 150);
constexpr TColor kPaper = RGB(1, 2, 3);

MenuOwned<TSkinData> MakeItemSkin(bool withMenuItem)
{
  FrameSkinOptions o{.withMenuBar = false};
  o.moreEntries.push_back({"menubg.bmp", BmpFile(9, 9, [](TBitmap& b) { Fill(b, kMenuBg); })});
  o.moreIni = "[MenuBackground]\r\nImage=menubg.bmp\r\nLeftWidth=3\r\nTopHeight=3\r\nRightWidth=3\r\nBottomHeight=3\r\n";
  if (withMenuItem) {
    o.moreEntries.push_back({"menuitem.bmp", BmpFile(kCell * 5, kCell, [](TBitmap& b) {
                               Fill(b, kItemUnused);
                               FillRect(b, RECT{0, 0, kCell, kCell}, kItemNormal);
                               FillRect(b, RECT{kCell, 0, kCell * 2, kCell}, clFuchsia);
                               FillRect(b, RECT{kCell, 16, kCell * 2, 18}, kItemLine);
                               FillRect(b, RECT{kCell * 3, 0, kCell * 4, kCell}, kItemSelected);
                             })});
    o.moreIni +=
        "[MenuItem]\r\nImage=menuitem.bmp\r\nLeftWidth=4\r\nRightWidth=4\r\nTopHeight=3\r\nBottomHeight=3\r\n"
        "Trans=0\r\n";
  }
  return MakeFrameSkin(o);
}

// A shown form with a popup menu of its own, as the program's lists and
// its notification-area icon have.
struct FormWithPopup {
  MenuOwned<TForm> form;
  TPopupMenu* popup = nullptr;
  TMenuItem *open = nullptr, *line = nullptr, *gone = nullptr, *wrap = nullptr;

  FormWithPopup()
  {
    form.reset(new TForm(nullptr));
    form->SetBounds(60, 60, 400, 300);
    form->SetCaption(L"Menus");
    popup = new TPopupMenu(form.get());
    open = AddMenuItem(form.get(), popup->Items(), L"&Open");
    line = AddMenuItem(form.get(), popup->Items(), L"-");
    gone = AddMenuItem(form.get(), popup->Items(), L"&Gone");
    gone->SetEnabled(false);
    wrap = AddMenuItem(form.get(), popup->Items(), L"&Wrap");
    wrap->SetChecked(true);
    form->Show();
    SetForegroundWindow(form->Handle());
    PumpFor(30);
  }
  HWND Handle() const { return form->Handle(); }
};

// The item drawn as the framework's popup list draws it (160 pixels wide,
// its height) on a bitmap of a colour no skin uses.
std::unique_ptr<TBitmap> DrawThroughFramework(TMenuItem* item, bool selected, int height = 22)
{
  auto b = std::make_unique<TBitmap>(160, height, pf24bit);
  Fill(*b, kPaper);
  DRAWITEMSTRUCT draw{};
  draw.CtlType = ODT_MENU;
  draw.itemID = item->Command();
  draw.itemAction = ODA_DRAWENTIRE;
  draw.itemState = selected ? ODS_SELECTED : 0;
  draw.hwndItem = reinterpret_cast<HWND>(item->Parent()->Handle());
  draw.hDC = b->Canvas()->Handle();
  draw.rcItem = RECT{0, 0, 160, height};
  DrawMenuItem(item, draw);
  return b;
}

int MeasuredWidth(TMenuItem* item)
{
  MEASUREITEMSTRUCT measure{};
  measure.CtlType = ODT_MENU;
  measure.itemID = item->Command();
  MeasureMenuItem(item, measure);
  return static_cast<int>(measure.itemWidth);
}

const RECT kWhole{0, 0, 160, 22};
// Past the caption, left of the item's right margin: only background there.
constexpr int kBackX = 150, kBackY = 11;

}  // namespace

TEST(SkinMenuItemOnDesktop, PopupMenuItemsAreDrawnFromTheSkinsMenuItem)
{
  auto skin = MakeItemSkin(true);
  ManagerScope scope(skin.get());
  FormWithPopup shown;
  const int plainWidth = MeasuredWidth(shown.open);
  ASSERT_NE(scope.Skin(shown.Handle()), nullptr);
  ASSERT_TRUE(shown.popup->OwnerDraw());

  const struct {
    TMenuItem* item;
    bool selected;
    TColor background;  // at kBackX, kBackY
    TColor ink;         // somewhere in the item
    RECT inkArea;
    const char* what;
  } cases[] = {
      {shown.open, false, kItemNormal, RGB(0, 0, 0), kWhole, "normal: cell 1, MenuText"},
      {shown.open, true, kItemSelected, kHilightText, kWhole, "selected: cell 4, HilightText"},
      {shown.gone, false, kItemNormal, kMenuShadow, kWhole, "disabled: ButtonShadow text"},
      {shown.gone, true, kItemSelected, kMenuShadow, kWhole, "disabled and selected"},
      {shown.wrap, false, kItemNormal, static_cast<TColor>(ColorToRGB(clBtnText)),
       RECT{1 + kItemLeft, 1, 17 + kItemLeft, 17}, "checked: the check mark in the image box"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto b = DrawThroughFramework(c.item, c.selected);
    EXPECT_EQ(Px(*b, kBackX, kBackY), c.background);
    EXPECT_EQ(Px(*b, 0, 0), c.background) << "the cell's corner";
    EXPECT_TRUE(HasColor(*b, c.inkArea, c.ink));
    EXPECT_FALSE(HasColor(*b, kWhole, kPaper)) << "the whole item is drawn";
  }

  // A separator: the menu's colour (no menu window is open), then the line
  // from the bottom rows of cell 2, its key colour left out.
  auto line = DrawThroughFramework(shown.line, false, 8);
  EXPECT_EQ(Px(*line, 80, 4), kItemLine);
  EXPECT_EQ(Px(*line, 80, 5), kItemLine);
  EXPECT_EQ(Px(*line, 80, 1), kMenuColour);
  EXPECT_FALSE(HasColor(*line, RECT{0, 0, 160, 8}, clFuchsia));

  // Measured by the framework, then widened for the item's margin and the
  // image column.
  EXPECT_EQ(MeasuredWidth(shown.open), plainWidth + kItemLeft + 35);

  // Unskinned, the items draw themselves again.
  scope.manager->SetCurrentSkinData(skin.get());
  scope.manager->QueueSkinAction(2, 10);
  ASSERT_TRUE(PumpUntil([&] { return scope.manager->FormCount() == 0; }, 3000));
  EXPECT_FALSE(shown.open->OnAdvancedDrawItem);
  EXPECT_FALSE(shown.open->OnMeasureItem);
  EXPECT_EQ(MeasuredWidth(shown.open), plainWidth);
  EXPECT_NE(Px(*DrawThroughFramework(shown.open, false), kBackX, kBackY), kItemNormal);
}

TEST(SkinMenuItemOnDesktop, ItemsTheProgramDrawsItselfAreLeftToIt)
{
  auto skin = MakeItemSkin(true);
  ManagerScope scope(skin.get());
  FormWithPopup shown;
  int drawn = 0;
  shown.open->OnAdvancedDrawItem =
      TAdvancedMenuDrawItemEvent::From([&](TObject*, TCanvas*, RECT, TOwnerDrawState) { ++drawn; });
  ASSERT_NE(scope.Skin(shown.Handle()), nullptr);
  auto b = DrawThroughFramework(shown.open, false);
  EXPECT_EQ(drawn, 1);
  EXPECT_EQ(Px(*b, kBackX, kBackY), kPaper);
  EXPECT_EQ(Px(*DrawThroughFramework(shown.gone, false), kBackX, kBackY), kItemNormal);
}

TEST(SkinMenuItemOnDesktop, WithoutAMenuItemElementItemsAreDrawnInTheSkinsColours)
{
  auto skin = MakeItemSkin(false);
  ManagerScope scope(skin.get());
  FormWithPopup shown;
  ASSERT_NE(scope.Skin(shown.Handle()), nullptr);
  auto normal = DrawThroughFramework(shown.open, false);
  EXPECT_EQ(Px(*normal, kBackX, kBackY), kMenuColour);
  EXPECT_TRUE(HasColor(*normal, kWhole, RGB(0, 0, 0)));
  auto selected = DrawThroughFramework(shown.open, true);
  EXPECT_EQ(Px(*selected, kBackX, kBackY), kMenuHilight);
  EXPECT_TRUE(HasColor(*selected, kWhole, kHilightText));
  EXPECT_TRUE(HasColor(*DrawThroughFramework(shown.gone, false), kWhole, kMenuShadow));
}

TEST(SkinMenuItemOnDesktop, TheSkinnedSystemMenuIsDrawnFromTheSkin)
{
  auto skin = MakeItemSkin(true);
  ManagerScope scope(skin.get());
  FormWithPopup shown;
  TSkinForm* form = scope.Skin(shown.Handle());
  ASSERT_NE(form, nullptr);
  form->BuildSystemMenu();
  TPopupMenu* menu = form->SystemMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->OwnerDraw());
  TMenuItem* close = nullptr;
  for (int i = 0; i < menu->Items()->Count(); ++i)
    if ((menu->Items()->Items(i)->Tag() & 0xFFF0) == SC_CLOSE) close = menu->Items()->Items(i);
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(Px(*DrawThroughFramework(close, false), kBackX, kBackY), kItemNormal);
  EXPECT_EQ(Px(*DrawThroughFramework(close, true), kBackX, kBackY), kItemSelected);
}

namespace {

HHOOK g_filter = nullptr;
std::unique_ptr<TBitmap> g_seen;
DWORD g_opened = 0;

// While the menu is open: after a moment (a timer keeps its loop turning)
// the picture the display shows of it is taken, and the menu is closed.
LRESULT CALLBACK LookAtTheOpenMenu(int code, WPARAM wParam, LPARAM lParam)
{
  if (code == MSGF_MENU && !g_seen) {
    if (!g_opened) {
      g_opened = GetTickCount();
      SetTimer(nullptr, 0, 20, nullptr);
    }
    HWND menu = OpenMenuWindow();
    if (menu && GetTickCount() - g_opened >= 300) {
      RECT r{};
      GetWindowRect(menu, &r);
      g_seen = std::make_unique<TBitmap>(r.right - r.left, r.bottom - r.top, pf24bit);
      HDC screen = GetDC(nullptr);
      BitBlt(g_seen->Canvas()->Handle(), 0, 0, r.right - r.left, r.bottom - r.top, screen, r.left, r.top, SRCCOPY);
      ReleaseDC(nullptr, screen);
    }
    if (g_seen || GetTickCount() - g_opened > 5000) EndMenu();
  }
  return CallNextHookEx(g_filter, code, wParam, lParam);
}

}  // namespace

TEST(SkinMenuItemOnDesktop, AnOpenPopupMenuShowsTheSkinsItems)
{
  auto skin = MakeItemSkin(true);
  ManagerScope scope(skin.get());
  FormWithPopup shown;
  ASSERT_NE(scope.Skin(shown.Handle()), nullptr);
  // The manager's hook skins the menu window when it is made.
  scope.manager->InstallHook();
  g_filter = SetWindowsHookExW(WH_MSGFILTER, LookAtTheOpenMenu, nullptr, GetCurrentThreadId());
  g_opened = 0;
  shown.popup->Popup(200, 200);
  UnhookWindowsHookEx(g_filter);
  PumpFor(20);
  ASSERT_TRUE(g_seen);
  const RECT all{0, 0, g_seen->Width(), g_seen->Height()};
  EXPECT_TRUE(HasColor(*g_seen, all, kItemNormal)) << "the items' cell";
  EXPECT_TRUE(HasColor(*g_seen, all, kItemLine)) << "the separator";
  EXPECT_TRUE(HasColor(*g_seen, all, kMenuShadow)) << "the disabled item's text";
  EXPECT_EQ(Px(*g_seen, 0, 0), kMenuBg) << "the skin's menu frame";
  g_seen.reset();
}

// The items of a skinned form's own menu, measured when the system asks the
// form, are widened by the skin's item margin.
TEST(SkinMenuItemOnDesktop, TheFormsMenuItemsAreWidenedByTheSkinsItemMargin)
{
  auto measured = [](bool withMenuItem) {
    auto skin = MakeItemSkin(withMenuItem);
    ManagerScope scope(skin.get());
    MenuForm f;
    EXPECT_NE(scope.Skin(f.form->Handle()), nullptr);
    MEASUREITEMSTRUCT m{};
    m.CtlType = ODT_MENU;
    m.itemID = f.menu.open->Command();
    SendMessageW(f.form->Handle(), WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&m));
    return static_cast<int>(m.itemWidth);
  };
  const int plain = measured(false);
  EXPECT_GT(plain, 35);
  EXPECT_EQ(measured(true), plain + kItemLeft);
}
