// The popup-menu skinner on popup-menu windows ("#32768"): made directly
// with a menu, or shown by a pop-up menu. A recorder subclassed under the
// skinner shows which messages reach the menu's own procedure.
#include <gtest/gtest.h>

#include "platform/Menus.h"
#include "skin/SkinMenu.h"
#include "tests/skin/SkinMenuFixtures.h"

using namespace skintest;
using kestr::test::PumpFor;

namespace {

// Stands in for the skin manager: only the skinning flag has any effect, and every other member
// does nothing. Tests clear the flag to see what the skinner does while skinning is off.
class FakeManager : public ISkinManager {
public:
  bool skinning = true;
  void AddSkinData(TSkinData*) override {}
  void RemoveSkinData(TSkinData*) override {}
  void InstallHook() override {}
  void SetCurrentSkinData(TSkinData*) override {}
  void QueueSkinAction(int, int) override {}
  bool Skinning() const override { return skinning; }
  void SetSkinning(bool on) override { skinning = on; }
  void BeginSingleForm() override {}
  void SkinOwnerForm(TSkinData*) override {}
};

// A single instance shared by every test in the file. Its flag stays as a test left it until the
// next ManagerScope sets it back to true.
FakeManager g_manager;

// Routes the manager factory to g_manager and creates the manager before any skinner is made. The
// destructor resets the manager first and only then clears the factory, so the reset still reaches
// g_manager.
struct ManagerScope {
  ManagerScope()
  {
    g_manager.skinning = true;
    SetSkinManagerFactory([]() -> ISkinManager* { return &g_manager; });
    EnsureSkinManager();
  }
  ~ManagerScope()
  {
    ResetSkinManager();
    SetSkinManagerFactory(nullptr);
  }
};

// A popup-menu window of two items, with a recorder in front of the menu's
// own procedure.
struct MenuWindow {
  // Created in the member initializer, before the constructor body runs, because the window
  // creation below passes this menu as its creation parameter.
  HMENU menu = CreatePopupMenu();
  HWND window = nullptr;
  WNDPROC original = nullptr;
  TWindowProcHook* recorder = nullptr;
  std::vector<UINT> reached;
  static constexpr int W = 120, H = 60;

  MenuWindow()
  {
    AppendMenuW(menu, MF_STRING, 1, L"One");
    AppendMenuW(menu, MF_STRING, 2, L"Two");
    // A popup-menu window made directly from the "#32768" class, not opened by a menu loop, so no
    // tracking loop drives it.
    window = CreateWindowExW(WS_EX_TOPMOST, L"#32768", L"", WS_POPUP, 40, 40, W, H, nullptr, nullptr, nullptr, menu);
    EXPECT_NE(window, nullptr);
    // Saved before any subclassing, so a later test can check that the window's procedure was
    // handed back exactly.
    original = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
    // Installed before the skinner, so the skinner ends up in front of it. Reached then lists only
    // the messages the skinner passed on to the menu's own procedure, and each one still reaches
    // that procedure through CallPrevious.
    recorder = TWindowProcHook::Install(window, TWndMethod::From([this](TMessage& msg) {
                                          reached.push_back(msg.Msg);
                                          recorder->CallPrevious(msg);
                                        }));
  }
  ~MenuWindow()
  {
    if (recorder) recorder->Remove();
    if (IsWindow(window)) DestroyWindow(window);
    DestroyMenu(menu);
  }
  bool Reached(UINT m) const { return std::find(reached.begin(), reached.end(), m) != reached.end(); }

  // What the window's device context shows.
  std::unique_ptr<TBitmap> Screen() const
  {
    // Copies the whole window, frame included, from its window device context. The pixels mean
    // something only when the window is shown and has been painted.
    auto b = std::make_unique<TBitmap>(W, H, pf24bit);
    HDC dc = GetWindowDC(window);
    BitBlt(b->Canvas()->Handle(), 0, 0, W, H, dc, 0, 0, SRCCOPY);
    ReleaseDC(window, dc);
    return b;
  }
  // What the window prints.
  std::unique_ptr<TBitmap> Print()
  {
    // The bitmap is filled white first, so any part the window does not print stays white.
    auto b = std::make_unique<TBitmap>(W, H, pf24bit);
    Fill(*b, clWhite);
    SendMessageW(window, WM_PRINT, reinterpret_cast<WPARAM>(b->Canvas()->Handle()),
                 PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND);
    return b;
  }
};

}  // namespace

TEST(SkinPopMenu, AnswersTheSkinnedQueryAndPassesEverythingOnWhileSkinningIsOff)
{
  ManagerScope manager;
  MenuOwned<TSkinData> skin = MakeMenuSkin();
  MenuWindow w;
  // Before subclassing, the menu's own procedure answers 0.
  EXPECT_EQ(SendMessageW(w.window, SKIN_QUERY, 0, 0), 0);
  MenuOwned<TSkinPopMenu> popup(new TSkinPopMenu);
  popup->Subclass(w.window, skin.get(), 0);
  EXPECT_TRUE(popup->Attached());
  EXPECT_EQ(popup->Handle(), w.window);

  g_manager.skinning = false;
  w.reached.clear();
  // With skinning off, the skinner still answers the query with 1 and does not pass it on.
  // Painting messages, however, go on to the menu unskinned.
  EXPECT_EQ(SendMessageW(w.window, SKIN_QUERY, 0, 0), 1);
  EXPECT_FALSE(w.Reached(SKIN_QUERY));
  SendMessageW(w.window, WM_NCPAINT, 1, 0);
  EXPECT_TRUE(w.Reached(WM_NCPAINT));
  auto printed = w.Print();
  EXPECT_NE(Px(*printed, 1, 1), kBgEdge);
  EXPECT_EQ(TSkinPopMenu::Current(), nullptr);
}

TEST(SkinPopMenu, PaintsTheMenuBackgroundOverTheWholeWindow)
{
  ManagerScope manager;
  MenuOwned<TSkinData> skin = MakeMenuSkin();
  MenuWindow w;
  // Shown without activation and pumped, so the menu has painted itself before the skinner takes
  // over.
  ShowWindow(w.window, SW_SHOWNA);
  PumpFor(20);
  MenuOwned<TSkinPopMenu> popup(new TSkinPopMenu);
  popup->Subclass(w.window, skin.get(), 0);
  w.reached.clear();
  // The skinner paints the frame itself, returns 0 and keeps WM_NCPAINT from the menu. Both the
  // corners and the point inset at 2,2 get the edge colour, and the middle gets the centre colour.
  EXPECT_EQ(SendMessageW(w.window, WM_NCPAINT, 1, 0), 0);
  EXPECT_FALSE(w.Reached(WM_NCPAINT));
  auto shown = w.Screen();
  EXPECT_EQ(Px(*shown, 0, 0), kBgEdge);
  EXPECT_EQ(Px(*shown, 2, 2), kBgEdge);
  EXPECT_EQ(Px(*shown, MenuWindow::W - 1, MenuWindow::H - 1), kBgEdge);
  EXPECT_EQ(Px(*shown, MenuWindow::W / 2, MenuWindow::H / 2), kBgCentre);
  EXPECT_EQ(popup->WorkBitmap()->Width(), MenuWindow::W);
  // A menu opened by a popup menu is the current one.
  EXPECT_EQ(TSkinPopMenu::Current(), popup.get());
  popup.reset();
  EXPECT_EQ(TSkinPopMenu::Current(), nullptr);

  // One of the menu bar's is not.
  MenuOwned<TSkinPopMenu> fromBar(new TSkinPopMenu);
  // The first skinner was freed above, so the window is free for a second skinner. This one is
  // given 1 as its third argument.
  fromBar->Subclass(w.window, skin.get(), 1);
  SendMessageW(w.window, WM_NCPAINT, 1, 0);
  EXPECT_EQ(TSkinPopMenu::Current(), nullptr);
}

TEST(SkinPopMenu, APrintedMenuHasTheSkinFrameAndItsItemsInside)
{
  ManagerScope manager;
  MenuOwned<TSkinData> skin = MakeMenuSkin();
  MenuWindow w;
  // Printed before subclassing, to compare against the inside of the skinned print.
  auto plain = w.Print();
  MenuOwned<TSkinPopMenu> popup(new TSkinPopMenu);
  popup->Subclass(w.window, skin.get(), 0);
  w.reached.clear();
  TBitmap target(MenuWindow::W, MenuWindow::H, pf24bit);
  HDC dc = target.Canvas()->Handle();
  SendMessageW(w.window, WM_PRINT, reinterpret_cast<WPARAM>(dc), PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND);
  EXPECT_TRUE(w.Reached(WM_PRINT));  // the items print themselves
  // The first three pixels along each corner's diagonal must belong to the frame.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Px(target, i, i), kBgEdge);
    EXPECT_EQ(Px(target, MenuWindow::W - 1 - i, MenuWindow::H - 1 - i), kBgEdge);
  }
  // Inside the frame the menu printed what it prints without the skin.
  const RECT inner{3, 3, MenuWindow::W - 3, MenuWindow::H - 3};
  // Samples every fourth pixel. ASSERT_EQ stops at the first mismatch, so a broken print yields
  // one failure instead of hundreds.
  for (int y = inner.top; y < inner.bottom; y += 4)
    for (int x = inner.left; x < inner.right; x += 4) ASSERT_EQ(Px(target, x, y), Px(*plain, x, y)) << x << "," << y;
  // The device context keeps no clipping of ours.
  HRGN clip = CreateRectRgn(0, 0, 0, 0);
  // GetClipRgn returns 0 when the device context has no clipping region.
  EXPECT_EQ(GetClipRgn(dc, clip), 0);
  DeleteObject(clip);
}

TEST(SkinPopMenu, WithoutABackgroundOrWithMenuDrawingOffTheMenuDrawsItself)
{
  ManagerScope manager;
  struct Case {
    const char* name;
    bool background;
    bool menuDrawing;
  };
  // Each case turns off exactly one of the two conditions that make the skinner paint.
  const Case cases[] = {{"no menu background", false, true}, {"menu drawing off", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuOwned<TSkinData> skin = MakeMenuSkin(MenuSkinOptions{true, c.background});
    skin->MenuDrawing = c.menuDrawing;
    MenuWindow w;
    auto plain = w.Print();
    MenuOwned<TSkinPopMenu> popup(new TSkinPopMenu);
    popup->Subclass(w.window, skin.get(), 0);
    w.reached.clear();
    SendMessageW(w.window, WM_NCPAINT, 1, 0);
    EXPECT_TRUE(w.Reached(WM_NCPAINT));
    auto printed = w.Print();
    EXPECT_EQ(Px(*printed, 1, 1), Px(*plain, 1, 1));
    // Even while it draws nothing, the skinner stays attached and still answers the query.
    EXPECT_EQ(SendMessageW(w.window, SKIN_QUERY, 0, 0), 1);
  }
}

TEST(SkinPopMenu, TheSkinsMenuBackgroundOptionKeepsTheBackgroundUnerased)
{
  ManagerScope manager;
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "xoMenuBG" : "erased");
    MenuOwned<TSkinData> skin = MakeMenuSkin();
    if (keep) skin->SetOptions(TSkinOptions{xoMenuBG});
    MenuWindow w;
    MenuOwned<TSkinPopMenu> popup(new TSkinPopMenu);
    popup->Subclass(w.window, skin.get(), 0);
    w.reached.clear();
    TBitmap target(10, 10, pf24bit);
    // The skinner returns 1 in both cases. It passes the erase on to the menu only when xoMenuBG
    // is not set.
    EXPECT_EQ(SendMessageW(w.window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(target.Canvas()->Handle()), 0), 1);
    EXPECT_EQ(w.Reached(WM_ERASEBKGND), !keep);
  }
}

TEST(SkinPopMenu, TheSubclassingEndsWithTheWindowOrWithTheSkinner)
{
  ManagerScope manager;
  MenuOwned<TSkinData> skin = MakeMenuSkin();
  // Each block below must leave this count unchanged, which shows that every window-procedure hook
  // it made was freed.
  const int hooks = TWindowProcHook::LiveCount();
  {
    // The window goes first, while skinning is off.
    MenuWindow w;
    MenuOwned<TSkinPopMenu> popup(new TSkinPopMenu);
    popup->Subclass(w.window, skin.get(), 0);
    g_manager.skinning = false;
    // The skinner detaches itself on WM_DESTROY even with skinning off, and it still passes that
    // message on.
    DestroyWindow(w.window);
    EXPECT_FALSE(popup->Attached());
    EXPECT_TRUE(w.Reached(WM_DESTROY));
    g_manager.skinning = true;
  }
  EXPECT_EQ(TWindowProcHook::LiveCount(), hooks);
  {
    // The skinner goes first: the window has its procedure back.
    MenuWindow w;
    // The recorder is removed first, so the skinner sits directly on the original procedure and
    // the check below can compare against it.
    w.recorder->Remove();
    w.recorder = nullptr;
    MenuOwned<TSkinPopMenu> popup(new TSkinPopMenu);
    popup->Subclass(w.window, skin.get(), 0);
    SendMessageW(w.window, WM_NCPAINT, 1, 0);
    popup.reset();
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(w.window, GWLP_WNDPROC)), w.original);
    EXPECT_EQ(SendMessageW(w.window, SKIN_QUERY, 0, 0), 0);
  }
  EXPECT_EQ(TWindowProcHook::LiveCount(), hooks);
  {
    // The skin goes: the menu draws itself again.
    MenuWindow w;
    MenuOwned<TSkinPopMenu> popup(new TSkinPopMenu);
    popup->Subclass(w.window, skin.get(), 0);
    // Freeing the skin clears the skinner's skin data while it is still attached. From then on,
    // painting goes through to the menu.
    skin.reset();
    EXPECT_EQ(popup->SkinData(), nullptr);
    w.reached.clear();
    SendMessageW(w.window, WM_NCPAINT, 1, 0);
    EXPECT_TRUE(w.Reached(WM_NCPAINT));
  }
}

namespace {

// Hook procedures receive no context, so the skin, the skinners they create and the picture are
// kept in globals.
TSkinData* g_skin = nullptr;
std::vector<TSkinPopMenu*> g_popups;
HHOOK g_cbt = nullptr;
HHOOK g_filter = nullptr;
std::unique_ptr<TBitmap> g_seen;

// Subclasses each top-level "#32768" window as it is created, as a popup-menu skinner (third
// argument 0). The skinners are collected in g_popups so the test can free them. Class names
// longer than the 16-character buffer are cut short, so they never compare equal.
LRESULT CALLBACK SkinNewMenus(int code, WPARAM wParam, LPARAM lParam)
{
  if (code == HCBT_CREATEWND) {
    auto* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam);
    wchar_t name[16] = {};
    GetClassNameW(reinterpret_cast<HWND>(wParam), name, 16);
    if (!(create->lpcs->style & WS_CHILD) && wcscmp(name, L"#32768") == 0) {
      auto* popup = new TSkinPopMenu;
      popup->Subclass(reinterpret_cast<HWND>(wParam), g_skin, 0);
      g_popups.push_back(popup);
    }
  }
  return CallNextHookEx(g_cbt, code, wParam, lParam);
}

// Takes a picture of the open menu.
LRESULT CALLBACK LookAtTheMenu(int code, WPARAM wParam, LPARAM lParam)
{
  // Only the first picture is taken. UpdateWindow flushes any pending paint before the pixels are
  // read.
  if (code == MSGF_MENU && !g_seen) {
    HWND menu = OpenMenuWindow();
    if (menu) {
      UpdateWindow(menu);
      g_seen = WindowPixels(menu);
    }
  }
  return CallNextHookEx(g_filter, code, wParam, lParam);
}

}  // namespace

TEST(SkinPopMenuOnDesktop, APopupMenuShowsTheSkinFrame)
{
  ManagerScope manager;
  MenuOwned<TSkinData> skin = MakeMenuSkin();
  g_skin = skin.get();
  MenuOwned<TPopupMenu> menu(new TPopupMenu(nullptr));
  AddMenuItem(menu.get(), menu->Items(), L"&First");
  AddMenuItem(menu.get(), menu->Items(), L"&Second");
  g_cbt = SetWindowsHookExW(WH_CBT, SkinNewMenus, nullptr, GetCurrentThreadId());
  g_filter = SetWindowsHookExW(WH_MSGFILTER, LookAtTheMenu, nullptr, GetCurrentThreadId());
  // The menu's first message: the picture is taken, then it closes.
  PostMessageW(PopupList().Window(), WM_KEYDOWN, VK_ESCAPE, 0);
  // Popup runs the menu's loop and returns only once the menu has closed, which is why both hooks
  // are removed after it. PumpFor then lets the closing finish.
  menu->Popup(200, 200);
  UnhookWindowsHookEx(g_filter);
  UnhookWindowsHookEx(g_cbt);
  PumpFor(20);
  // Exactly one menu window must have been created and skinned during the popup.
  ASSERT_EQ(g_popups.size(), 1u);
  ASSERT_TRUE(g_seen);
  EXPECT_EQ(Px(*g_seen, 0, 0), kBgEdge);
  EXPECT_EQ(Px(*g_seen, 2, 1), kBgEdge);
  EXPECT_EQ(Px(*g_seen, g_seen->Width() - 2, g_seen->Height() - 3), kBgEdge);
  // The items are inside the frame.
  EXPECT_NE(Px(*g_seen, 6, g_seen->Height() / 4), kBgEdge);
  EXPECT_FALSE(g_popups[0]->Attached());  // the menu window is gone
  // The test owns the skinners made by the hook and frees them here, after their windows are gone.
  for (TSkinPopMenu* p : g_popups) delete p;
  g_popups.clear();
  g_seen.reset();
}
