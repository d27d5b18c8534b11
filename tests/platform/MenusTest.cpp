// Actions and their links, menus: shortcut texts, the native menu built
// from the items, commands, submenu updates, hints and shortcuts through a
// form, pop-up menus shown and closed by posted keys, owner drawing.
#include <gtest/gtest.h>

#include <memory>

#include "TestControls.h"
#include "platform/ActnList.h"
#include "platform/Application.h"
#include "platform/Forms.h"
#include "platform/Menus.h"
#include "tests/support/Owned.h"

using namespace kestr::test;

namespace {

using kestr::test::FreeDeleter;
using kestr::test::Owned;

TMenuItem* AddItem(TMenuItem* parent, const std::wstring& caption, TShortCut shortCut = 0)
{
  auto* item = new TMenuItem(parent->GetParentMenu() ? parent->GetParentMenu()->Owner() : nullptr);
  item->SetCaption(caption);
  item->SetShortCut(shortCut);
  parent->Add(item);
  return item;
}

std::wstring NativeText(HMENU menu, int position)
{
  wchar_t text[128] = {};
  GetMenuStringW(menu, static_cast<UINT>(position), text, 128, MF_BYPOSITION);
  return text;
}

MENUITEMINFOW NativeInfo(HMENU menu, int position)
{
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU;
  GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info);
  return info;
}

// Holds the keyboard state of this thread's modifier keys while it lives.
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

private:
  BYTE saved_[256];
};

}  // namespace

TEST(Menus, ShortCutTexts)
{
  struct Case {
    TShortCut shortCut;
    const wchar_t* text;
  } cases[] = {
      {static_cast<TShortCut>(scCtrl | 'S'), L"Ctrl+S"},
      {static_cast<TShortCut>(scShift | scCtrl | VK_DELETE), L"Shift+Ctrl+Del"},
      {static_cast<TShortCut>(scShift | scAlt | 'A'), L"Shift+Alt+A"},
      {static_cast<TShortCut>(scAlt | VK_RETURN), L"Alt+Enter"},
      {VK_F5, L"F5"},
      {VK_F12, L"F12"},
      {VK_NUMPAD3, L"3"},
      {static_cast<TShortCut>(scCtrl | '0'), L"Ctrl+0"},
      {VK_BACK, L"BkSp"},
      {0, L""},
  };
  for (const Case& c : cases) EXPECT_EQ(ShortCutToText(c.shortCut), c.text) << c.text;
  WORD key = 0;
  TShiftState shift;
  ShortCutToKey(ShortCut('S', TShiftState{ssCtrl, ssShift}), key, shift);
  EXPECT_EQ(key, 'S');
  EXPECT_EQ(shift, (TShiftState{ssCtrl, ssShift}));
}

TEST(Menus, NativeItemsFollowTheItems)
{
  Owned<TPopupMenu> menu(new TPopupMenu(nullptr));
  TMenuItem* open = AddItem(menu->Items(), L"&Open", static_cast<TShortCut>(scCtrl | 'O'));
  TMenuItem* line = AddItem(menu->Items(), L"-");
  TMenuItem* hidden = AddItem(menu->Items(), L"Hidden");
  hidden->SetVisible(false);
  TMenuItem* more = AddItem(menu->Items(), L"More");
  TMenuItem* sub = AddItem(more, L"Sub", static_cast<TShortCut>(scCtrl | 'U'));
  (void)line;

  HMENU h = menu->Handle();
  ASSERT_EQ(GetMenuItemCount(h), 3);  // the hidden one is left out
  EXPECT_EQ(NativeText(h, 0), L"&Open\tCtrl+O");
  EXPECT_EQ(NativeInfo(h, 0).wID, open->Command());
  EXPECT_TRUE(NativeInfo(h, 1).fType & MFT_SEPARATOR);
  EXPECT_EQ(NativeInfo(h, 2).hSubMenu, more->Handle());
  EXPECT_EQ(NativeText(more->Handle(), 0), L"Sub\tCtrl+U");

  // Changes reach the native items.
  open->SetEnabled(false);
  open->SetChecked(true);
  open->SetCaption(L"Open &again");
  EXPECT_TRUE(NativeInfo(h, 0).fState & MFS_GRAYED);
  EXPECT_TRUE(NativeInfo(h, 0).fState & MFS_CHECKED);
  EXPECT_EQ(NativeText(h, 0), L"Open &again\tCtrl+O");
  hidden->SetVisible(true);
  EXPECT_EQ(GetMenuItemCount(h), 4);

  // Every item has its own command; the menu finds items by each key.
  EXPECT_NE(open->Command(), sub->Command());
  EXPECT_EQ(menu->FindItem(sub->Command(), TFindItemKind::fkCommand), sub);
  EXPECT_EQ(menu->FindItem(reinterpret_cast<UINT_PTR>(more->Handle()), TFindItemKind::fkHandle), more);
  EXPECT_EQ(menu->FindItem(scCtrl | 'U', TFindItemKind::fkShortCut), sub);

  // An item freed leaves its parent and the native menu.
  sub->Free();
  EXPECT_EQ(more->Count(), 0);
  hidden->Free();
  EXPECT_EQ(GetMenuItemCount(h), 3);
}

TEST(Menus, ActionsGiveMenuItemsAndControlsTheirValues)
{
  Owned<TForm> form(new TForm(nullptr));
  auto* action = new TAction(form.get());
  int executed = 0;
  action->SetOnExecute(TNotifyEvent::From([&](TObject*) { ++executed; }));
  action->SetCaption(L"&Start");
  action->SetHint(L"Start|Starts the selected tasks");
  action->SetShortCut(static_cast<TShortCut>(scCtrl | 'T'));

  auto* menu = new TPopupMenu(form.get());
  TMenuItem* item = AddItem(menu->Items(), L"");
  item->SetAction(action);
  auto* panel = new TTestPanel(form.get());
  panel->SetParent(form.get());
  panel->SetAction(action);

  EXPECT_EQ(item->Caption(), L"&Start");
  EXPECT_EQ(item->ShortCut(), scCtrl | 'T');
  EXPECT_EQ(panel->Caption(), L"&Start");
  EXPECT_EQ(panel->Hint(), L"Start|Starts the selected tasks");
  EXPECT_TRUE(dynamic_cast<TControlActionLink*>(panel->ActionLink()) != nullptr);
  EXPECT_FALSE(panel->IsCaptionStored());

  action->SetCaption(L"Begin");
  action->SetEnabled(false);
  EXPECT_EQ(item->Caption(), L"Begin");
  EXPECT_FALSE(item->Enabled());
  EXPECT_EQ(panel->Caption(), L"Begin");
  EXPECT_FALSE(panel->Enabled());
  EXPECT_EQ(NativeText(menu->Handle(), 0), L"Begin\tCtrl+T");

  // A disabled action does nothing; an enabled one runs for the item and
  // for the control.
  item->SetEnabled(true);
  item->Click();
  EXPECT_EQ(executed, 0);
  action->SetEnabled(true);
  item->Click();
  panel->Click();
  EXPECT_EQ(executed, 2);

  // Updating before a submenu shows: the action's OnUpdate.
  action->OnUpdate = TNotifyEvent::From([&](TObject*) { action->SetChecked(true); });
  menu->Items()->InitiateActions();
  EXPECT_TRUE(item->Checked());

  // The action going leaves the clients without it.
  action->Free();
  EXPECT_EQ(item->Action(), nullptr);
  EXPECT_EQ(panel->Action(), nullptr);
}

TEST(Menus, AFormTurnsMenuMessagesIntoItems)
{
  Owned<TForm> form(new TForm(nullptr));
  auto* menu = new TMainMenu(form.get());
  TMenuItem* file = AddItem(menu->Items(), L"&File");
  TMenuItem* save = AddItem(file, L"&Save", static_cast<TShortCut>(scCtrl | 'S'));
  save->SetHint(L"Save|Saves the task list");
  TMenuItem* quit = AddItem(file, L"&Quit");
  std::vector<std::wstring> clicks;
  auto record = [&](const wchar_t* what) {
    return TNotifyEvent::From([&, what](TObject*) { clicks.push_back(what); });
  };
  file->OnClick = record(L"file");
  save->OnClick = record(L"save");
  quit->OnClick = record(L"quit");
  form->SetMenu(menu);
  HWND window = form->Handle();
  ASSERT_EQ(GetMenu(window), menu->Handle());
  // Top-level items show no shortcut; the bar's submenu is the item's.
  EXPECT_EQ(NativeText(menu->Handle(), 0), L"&File");
  EXPECT_EQ(NativeInfo(menu->Handle(), 0).hSubMenu, file->Handle());

  SendMessageW(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file->Handle()), 0);
  SendMessageW(window, WM_COMMAND, save->Command(), 0);
  EXPECT_EQ(clicks, (std::vector<std::wstring>{L"file", L"save"}));

  // The selected item's long hint is the application's (and the status
  // bar's); closing the menu clears it.
  SendMessageW(window, WM_MENUSELECT, MAKEWPARAM(save->Command(), MF_STRING), reinterpret_cast<LPARAM>(file->Handle()));
  EXPECT_EQ(Application->Hint(), L"Saves the task list");
  SendMessageW(window, WM_MENUSELECT, MAKEWPARAM(0, MF_POPUP), reinterpret_cast<LPARAM>(menu->Handle()));
  EXPECT_EQ(Application->Hint(), L"");
  SendMessageW(window, WM_MENUSELECT, MAKEWPARAM(1, 0), reinterpret_cast<LPARAM>(file->Handle()));
  EXPECT_EQ(Application->Hint(), L"");

  // Ctrl+S is the form's key; without Ctrl, or with the item disabled, not.
  clicks.clear();
  {
    HeldKeys ctrl{VK_CONTROL};
    EXPECT_EQ(form->Perform(CM_ISSHORTCUT, 'S', 0), 1);
    save->SetEnabled(false);
    EXPECT_EQ(form->Perform(CM_ISSHORTCUT, 'S', 0), 0);
    save->SetEnabled(true);
  }
  EXPECT_EQ(form->Perform(CM_ISSHORTCUT, 'S', 0), 0);
  EXPECT_EQ(clicks, (std::vector<std::wstring>{L"file", L"save", L"file"}));

  // The menu outlives the window; taking it away takes the bar away.
  form->RecreateWnd();
  EXPECT_EQ(GetMenu(form->Handle()), menu->Handle());
  EXPECT_TRUE(IsMenu(menu->Handle()));
  form->SetMenu(nullptr);
  EXPECT_EQ(GetMenu(form->Handle()), nullptr);
}

TEST(Menus, AControlsPopupMenuTakesItsShortcuts)
{
  Owned<TForm> form(new TForm(nullptr));
  auto* panel = new TTestPanel(form.get());
  panel->SetParent(form.get());
  auto* child = new TTestButton(form.get());
  child->SetParent(panel);
  auto* menu = new TPopupMenu(form.get());
  TMenuItem* copy = AddItem(menu->Items(), L"&Copy", static_cast<TShortCut>(scCtrl | 'C'));
  int copies = 0;
  copy->OnClick = TNotifyEvent::From([&](TObject*) { ++copies; });
  panel->SetPopupMenu(menu);
  child->HandleNeeded();
  HeldKeys ctrl{VK_CONTROL};
  // A key in a child reaches the parent's pop-up menu.
  EXPECT_EQ(child->Perform(CN_KEYDOWN, 'C', 0), 1);
  EXPECT_EQ(copies, 1);
  menu->Free();
  EXPECT_EQ(panel->PopupMenu(), nullptr);
  EXPECT_EQ(child->Perform(CN_KEYDOWN, 'C', 0), 0);
}

// Shows real menus: the keys posted before each one drive it and close it.
TEST(MenusOnDesktop, APopupMenuShowsAndReportsTheChosenItem)
{
  Owned<TForm> form(new TForm(nullptr));
  form->SetBounds(100, 100, 300, 200);
  auto* panel = new TTestPanel(form.get());
  panel->SetParent(form.get());
  panel->SetBounds(10, 10, 200, 100);
  auto* menu = new TPopupMenu(form.get());
  TMenuItem* first = AddItem(menu->Items(), L"&First");
  first->SetHint(L"First|The first command");
  TMenuItem* second = AddItem(menu->Items(), L"&Second");
  std::vector<std::wstring> events;
  menu->OnPopup = TNotifyEvent::From([&](TObject*) { events.push_back(L"popup"); });
  first->OnClick = TNotifyEvent::From([&](TObject*) { events.push_back(L"first"); });
  second->OnClick = TNotifyEvent::From([&](TObject*) { events.push_back(L"second"); });
  Application->OnHint = TNotifyEvent::From([&](TObject*) { events.push_back(L"hint " + Application->Hint()); });
  panel->SetPopupMenu(menu);
  form->Show();

  // A right click (WM_CONTEXTMENU): down to the first item, then Enter.
  HWND keys = PopupList().Window();
  PostMessageW(keys, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageW(keys, WM_KEYDOWN, VK_RETURN, 0);
  POINT at = panel->ClientToScreen(POINT{20, 20});
  SendMessageW(panel->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(panel->Handle()), MAKELPARAM(at.x, at.y));
  Application->ProcessMessages();
  EXPECT_EQ(menu->PopupComponent(), panel);
  EXPECT_EQ(menu->PopupPoint().x, at.x);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), L"popup");
  EXPECT_NE(std::find(events.begin(), events.end(), L"hint The first command"), events.end());
  EXPECT_EQ(events.back(), L"first");

  // Escape closes a menu without a command.
  events.clear();
  PostMessageW(keys, WM_KEYDOWN, VK_ESCAPE, 0);
  menu->Popup(at.x, at.y);
  Application->ProcessMessages();
  EXPECT_EQ(std::count(events.begin(), events.end(), L"first") + std::count(events.begin(), events.end(), L"second"),
            0);

  // Owner-drawn items are measured and drawn through the pop-up list's
  // window.
  int measured = 0, drawn = 0;
  menu->SetOwnerDraw(true);
  first->OnMeasureItem =
      Closure<void(TObject*, TCanvas*, int&, int&)>::From([&](TObject*, TCanvas*, int&, int&) { ++measured; });
  first->OnAdvancedDrawItem = Closure<void(TObject*, TCanvas*, RECT, TOwnerDrawState)>::From(
      [&](TObject*, TCanvas*, RECT, TOwnerDrawState) { ++drawn; });
  PostMessageW(keys, WM_KEYDOWN, VK_ESCAPE, 0);
  menu->Popup(at.x, at.y);
  Application->ProcessMessages();
  EXPECT_GT(measured, 0);
  EXPECT_GT(drawn, 0);

  // OnContextPopup may keep the menu away.
  events.clear();
  panel->OnContextPopup = Closure<void(TObject*, POINT, bool&)>::From([&](TObject*, POINT p, bool& handled) {
    events.push_back(L"context " + std::to_wstring(p.x));
    handled = true;
  });
  SendMessageW(panel->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(panel->Handle()), MAKELPARAM(at.x, at.y));
  EXPECT_EQ(events, (std::vector<std::wstring>{L"context 20"}));
  Application->OnHint = nullptr;
}

// A menu filled anew before each opening (as a system menu is) opens with
// the items of that filling, the third time as the first.
TEST(MenusOnDesktop, APopupMenuFilledAgainOpensWithItsNewItems)
{
  Owned<TForm> form(new TForm(nullptr));
  form->SetBounds(100, 100, 300, 200);
  form->Show();
  auto* menu = new TPopupMenu(form.get());
  std::vector<std::wstring> chosen;
  int filling = 0;
  menu->OnPopup = TNotifyEvent::From([&](TObject*) {
    menu->Items()->Clear();
    ++filling;
    for (int i = 0; i < 2; ++i) {
      std::wstring caption = L"Filling " + std::to_wstring(filling) + L" item " + std::to_wstring(i);
      TMenuItem* item = AddItem(menu->Items(), caption);
      item->OnClick = TNotifyEvent::From([&chosen, caption](TObject*) { chosen.push_back(caption); });
    }
  });
  HWND keys = PopupList().Window();
  POINT at = form->ClientToScreen(POINT{20, 20});
  for (int opening = 1; opening <= 3; ++opening) {
    SCOPED_TRACE(opening);
    PostMessageW(keys, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(keys, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(keys, WM_KEYDOWN, VK_RETURN, 0);
    menu->Popup(at.x, at.y);
    Application->ProcessMessages();
    EXPECT_EQ(GetMenuItemCount(menu->Items()->Handle()), 2);
    EXPECT_EQ(NativeText(menu->Items()->Handle(), 1), L"Filling " + std::to_wstring(opening) + L" item 1");
    ASSERT_EQ(chosen.size(), static_cast<size_t>(opening));
    EXPECT_EQ(chosen.back(), L"Filling " + std::to_wstring(opening) + L" item 1");
  }
  // A submenu made before it got items gets them as well.
  TMenuItem* more = AddItem(menu->Items(), L"More");
  HMENU sub = more->Handle();
  AddItem(more, L"Later");
  EXPECT_EQ(GetMenuItemCount(sub), 1);
  EXPECT_EQ(NativeText(sub, 0), L"Later");
}

namespace {

// An item drawn on a bitmap. Text may be smoothed, so pixels are told
// apart from the background (the top right corner) rather than by colour.
struct DrawnItem {
  std::unique_ptr<TBitmap> bitmap;
  RECT rect;
  TColor Pixel(int x, int y) { return bitmap->Canvas()->Pixel(x, y); }
  // The rightmost / bottommost column / row drawn on (-1: none).
  int Rightmost()
  {
    TColor back = Pixel(rect.right - 1, rect.top);
    for (int x = rect.right - 1; x >= rect.left; --x)
      for (int y = rect.top; y < rect.bottom; ++y)
        if (Pixel(x, y) != back) return x;
    return -1;
  }
  int Bottommost()
  {
    TColor back = Pixel(rect.right - 1, rect.top);
    for (int y = rect.bottom - 1; y >= rect.top; --y)
      for (int x = rect.left; x < rect.right; ++x)
        if (Pixel(x, y) != back) return y;
    return -1;
  }
};

DrawnItem Draw(TMenuItem* item, TOwnerDrawState state, bool topLevel)
{
  DrawnItem d;
  d.bitmap = std::make_unique<TBitmap>(200, 24, pf24bit);
  d.rect = RECT{0, 0, 200, 24};
  TCanvas* canvas = d.bitmap->Canvas();
  canvas->Font()->SetName(L"Tahoma");
  canvas->Font()->SetSize(9);
  item->AdvancedDrawItem(canvas, d.rect, state, topLevel);
  return d;
}

}  // namespace

TEST(Menus, OwnerDrawnItemsShowShortcutsTenPixelsBeforeTheEdge)
{
  Owned<TPopupMenu> menu(new TPopupMenu(nullptr));
  menu->SetOwnerDraw(true);
  TMenuItem* save = AddItem(menu->Items(), L"&Save", static_cast<TShortCut>(scCtrl | 'S'));
  EXPECT_TRUE(NativeInfo(menu->Handle(), 0).fType & MFT_OWNERDRAW);

  // Right-aligned to 10 pixels before the edge: where "Ctrl+S" drawn
  // right-aligned to x = 190 ends.
  DrawnItem d = Draw(save, TOwnerDrawState{}, false);
  int right = d.Rightmost();
  DrawnItem reference;
  reference.bitmap = std::make_unique<TBitmap>(200, 24, pf24bit);
  reference.rect = d.rect;
  TCanvas* canvas = reference.bitmap->Canvas();
  canvas->Brush()->SetColor(clMenu);
  canvas->FillRect(reference.rect);
  canvas->Font()->SetName(L"Tahoma");
  canvas->Font()->SetSize(9);
  canvas->Font()->SetColor(clMenuText);
  RECT r{100, 0, 200 - 10, 24};
  DrawMenuItemText(save, canvas, L"Ctrl+S", r, false, DT_RIGHT);
  EXPECT_EQ(right, reference.Rightmost());
  EXPECT_GT(right, 180);

  // On a menu bar: no shortcut, nothing near the right edge.
  DrawnItem top = Draw(save, TOwnerDrawState{}, true);
  EXPECT_GE(top.Rightmost(), 0);
  EXPECT_LT(top.Rightmost(), 100);

  // Selected: the highlight bar.
  DrawnItem selected = Draw(save, TOwnerDrawState{odSelected}, false);
  EXPECT_EQ(selected.Pixel(100, 1), ColorToRGB(clHighlight));
  EXPECT_EQ(selected.Rightmost(), right);
}

TEST(Menus, DisabledMenuTextIsEmbossed)
{
  Owned<TPopupMenu> menu(new TPopupMenu(nullptr));
  TMenuItem* item = AddItem(menu->Items(), L"Save");
  // On a background unlike both emboss colours, the disabled text reaches
  // one pixel further right and down than the enabled text.
  auto drawText = [&](bool enabled, bool selected) {
    DrawnItem d;
    d.bitmap = std::make_unique<TBitmap>(100, 24, pf24bit);
    d.rect = RECT{0, 0, 100, 24};
    TCanvas* canvas = d.bitmap->Canvas();
    canvas->Brush()->SetColor(RGB(200, 0, 0));
    canvas->FillRect(d.rect);
    canvas->Font()->SetColor(RGB(0, 0, 200));
    item->SetEnabled(enabled);
    RECT r{10, 4, 90, 20};
    DrawMenuItemText(item, canvas, L"Save", r, selected, DT_LEFT | DT_SINGLELINE);
    return d;
  };
  DrawnItem enabled = drawText(true, false);
  DrawnItem disabled = drawText(false, false);
  DrawnItem selected = drawText(false, true);
  EXPECT_EQ(disabled.Rightmost(), enabled.Rightmost() + 1);
  EXPECT_EQ(disabled.Bottommost(), enabled.Bottommost() + 1);
  // Selected: no offset copy.
  EXPECT_EQ(selected.Rightmost(), enabled.Rightmost());
  // The colours: highlight for the copy, shadow in place.
  bool light = false, shadow = false;
  for (int x = 0; x < 100; ++x)
    for (int y = 0; y < 24; ++y) {
      light |= disabled.Pixel(x, y) == ColorToRGB(clBtnHighlight);
      shadow |= disabled.Pixel(x, y) == ColorToRGB(clBtnShadow);
    }
  EXPECT_TRUE(light);
  EXPECT_TRUE(shadow);
}

TEST(Menus, AnItemsOwnDrawingHandlerDrawsOnOwnerDrawnMenus)
{
  Owned<TPopupMenu> menu(new TPopupMenu(nullptr));
  TMenuItem* item = AddItem(menu->Items(), L"Save");
  int handled = 0;
  item->OnAdvancedDrawItem = Closure<void(TObject*, TCanvas*, RECT, TOwnerDrawState)>::From(
      [&](TObject*, TCanvas*, RECT, TOwnerDrawState) { ++handled; });
  Draw(item, TOwnerDrawState{}, false);
  EXPECT_EQ(handled, 0);
  menu->SetOwnerDraw(true);
  Draw(item, TOwnerDrawState{}, false);
  EXPECT_EQ(handled, 1);
}

TEST(Menus, MeasuredWidthGrowsByTheTextWidth)
{
  Owned<TPopupMenu> menu(new TPopupMenu(nullptr));
  TMenuItem* narrow = AddItem(menu->Items(), L"Ab", static_cast<TShortCut>(scCtrl | 'S'));
  TMenuItem* wide = AddItem(menu->Items(), L"Abcdefgh WWW", static_cast<TShortCut>(scCtrl | 'S'));
  auto bitmap = std::make_unique<TBitmap>(10, 10, pf24bit);
  TCanvas* canvas = bitmap->Canvas();
  int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  narrow->MeasureItem(canvas, w1, h1);
  wide->MeasureItem(canvas, w2, h2);
  EXPECT_EQ(w2 - w1,
            MenuItemTextWidth(wide, canvas, wide->Caption()) - MenuItemTextWidth(narrow, canvas, narrow->Caption()));
  EXPECT_EQ(h1, h2);
  // A text routine measure: "&" alone is one line high.
  RECT r{};
  DrawMenuItemText(narrow, canvas, L"&", r, false, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_GT(r.bottom - r.top, 0);
  // The measuring handler has the last word.
  narrow->OnMeasureItem =
      Closure<void(TObject*, TCanvas*, int&, int&)>::From([](TObject*, TCanvas*, int& w, int&) { w = 321; });
  narrow->MeasureItem(canvas, w1, h1);
  EXPECT_EQ(w1, 321);
}

TEST(Menus, ARightToLeftItemsShortcutStartsTenPixelsFromTheLeft)
{
  Owned<TPopupMenu> menu(new TPopupMenu(nullptr));
  menu->SetBiDiMode(bdRightToLeft);
  TMenuItem* save = AddItem(menu->Items(), L"&Save", static_cast<TShortCut>(scCtrl | 'S'));
  auto leftmost = [](DrawnItem& d) {
    TColor back = d.Pixel(d.rect.right - 1, d.rect.top);
    for (int x = d.rect.left; x < d.rect.right; ++x)
      for (int y = d.rect.top; y < d.rect.bottom; ++y)
        if (d.Pixel(x, y) != back) return x;
    return -1;
  };
  DrawnItem d = Draw(save, TOwnerDrawState{}, false);
  // Where "Ctrl+S" drawn in its own width from x = 10 begins.
  DrawnItem reference;
  reference.bitmap = std::make_unique<TBitmap>(200, 24, pf24bit);
  reference.rect = d.rect;
  TCanvas* canvas = reference.bitmap->Canvas();
  canvas->Brush()->SetColor(clMenu);
  canvas->FillRect(reference.rect);
  canvas->Font()->SetName(L"Tahoma");
  canvas->Font()->SetSize(9);
  canvas->Font()->SetColor(clMenuText);
  RECT r{10, 0, 10 + MenuItemTextWidth(save, canvas, L"Ctrl+S"), 24};
  DrawMenuItemText(save, canvas, L"Ctrl+S", r, false, DT_RIGHT);
  ASSERT_GE(leftmost(reference), 10);
  EXPECT_EQ(leftmost(d), leftmost(reference));
}

TEST(Menus, OwnerDrawnCaptionsSitMidHeight)
{
  Owned<TPopupMenu> menu(new TPopupMenu(nullptr));
  TMenuItem* plain = AddItem(menu->Items(), L"Save");
  DrawnItem none = Draw(plain, TOwnerDrawState{}, false);

  // The caption sits in the middle of the item's height.
  DrawnItem reference;
  reference.bitmap = std::make_unique<TBitmap>(200, 24, pf24bit);
  reference.rect = none.rect;
  TCanvas* canvas = reference.bitmap->Canvas();
  canvas->Brush()->SetColor(clMenu);
  canvas->FillRect(reference.rect);
  canvas->Font()->SetName(L"Tahoma");
  canvas->Font()->SetSize(9);
  canvas->Font()->SetColor(clMenuText);
  RECT measured{0, 0, 200, 24};
  DrawMenuItemText(plain, canvas, L"Save", measured, false, DT_LEFT | DT_SINGLELINE | DT_CALCRECT | DT_NOCLIP);
  const int shift = (24 - (measured.bottom - measured.top)) / 2;
  ASSERT_GT(shift, 0);
  RECT r{40, shift, 190, 24};
  DrawMenuItemText(plain, canvas, L"Save", r, false, DT_LEFT | DT_SINGLELINE);
  EXPECT_EQ(none.Bottommost(), reference.Bottommost());
}

// A default item is bold, so it is measured wider than the same caption in
// the plain font when the menu opens.
TEST(MenusOnDesktop, AnOwnerDrawnDefaultItemIsMeasuredInBold)
{
  Owned<TForm> form(new TForm(nullptr));
  form->SetBounds(100, 100, 300, 200);
  form->Show();
  auto* menu = new TPopupMenu(form.get());
  menu->SetOwnerDraw(true);
  TMenuItem* bold = AddItem(menu->Items(), L"Save all the downloads");
  bold->SetDefault(true);
  TMenuItem* plain = AddItem(menu->Items(), L"Save all the downloads");
  int boldWidth = 0, plainWidth = 0;
  bold->OnMeasureItem =
      Closure<void(TObject*, TCanvas*, int&, int&)>::From([&](TObject*, TCanvas*, int& w, int&) { boldWidth = w; });
  plain->OnMeasureItem =
      Closure<void(TObject*, TCanvas*, int&, int&)>::From([&](TObject*, TCanvas*, int& w, int&) { plainWidth = w; });
  POINT at = form->ClientToScreen(POINT{20, 20});
  PostMessageW(PopupList().Window(), WM_KEYDOWN, VK_ESCAPE, 0);
  menu->Popup(at.x, at.y);
  Application->ProcessMessages();
  ASSERT_GT(plainWidth, 0);
  EXPECT_GT(boldWidth, plainWidth);
}
