// The skinned menu bar: reading the form's menu, layout, painting, the
// items under a point and by hot key, menu keys of the form, and the
// owner-draw preparation of submenus. Opening submenus is in
// SkinMenuBarTrackingTest.cpp.
#include <gtest/gtest.h>

#include "platform/ActionBase.h"
#include "platform/Application.h"
#include "tests/skin/SkinMenuFixtures.h"

using namespace skintest;
using kestr::test::PumpFor;

namespace {

// A main form made with its layout, recording the menu keys it is given.
class TMenuBarMainForm : public TForm {
  KESTR_CLASS(TMenuBarMainForm, TForm)
public:
  explicit TMenuBarMainForm(TComponent* owner) : TForm(owner) {}
  // Receives the WParam of each CM_DIALOGCHAR that reaches the form, in arrival order, so a test
  // can see which menu keys the bar handed on to the main form.
  std::vector<WPARAM> dialogChars;
  void Dispatch(TMessage& msg) override
  {
    // The character is recorded before the base dispatch, so it is kept even when the form's own
    // handling answers it.
    if (msg.Msg == CM_DIALOGCHAR) dialogChars.push_back(msg.WParam);
    TForm::Dispatch(msg);
  }
};

// A bare windowed control that stands in for an MDI frame; it records the dialog characters passed
// to it, the same way the main form does.
class TDialogCharRecorder : public TWinControl {
public:
  explicit TDialogCharRecorder(TComponent* owner) : TWinControl(owner) {}
  std::vector<WPARAM> dialogChars;
  void Dispatch(TMessage& msg) override
  {
    if (msg.Msg == CM_DIALOGCHAR) dialogChars.push_back(msg.WParam);
    TWinControl::Dispatch(msg);
  }
};

// The shared fixture: a shown form with the test menu, a skin built from the given options, and a
// host with a bar attached. Members are destroyed in reverse order, so the host, which frees the
// bar and removes its hooks, goes before the skin and the form.
struct Bar {
  MenuForm f;
  MenuOwned<TSkinData> skin;
  std::unique_ptr<TTestFrameHost> host;
  TSkinMenu* bar = nullptr;
  explicit Bar(const MenuSkinOptions& options = {}) : skin(MakeMenuSkin(options))
  {
    // The host needs the form's window handle, which exists only once MenuForm's constructor has
    // shown the form.
    host = std::make_unique<TTestFrameHost>(f.form->Handle(), f.form.get());
    // Attaching only creates the bar and installs the hooks; each test calls ReadMenu itself.
    bar = host->AttachBar(skin.get());
  }
  TMenuBtn* Item(int i) const { return bar->Items(i); }
  // The bar's band in window coordinates, running from the left frame to the window width less the
  // right frame, and from the caption's bottom down by the bar height. With the defaults (frames
  // 4, caption 24, bar 20) on a 420-wide form this gives {4, 24, 416, 44}.
  RECT Band() const
  {
    RECT wr{};
    GetWindowRect(f.form->Handle(), &wr);
    return RECT{host->leftFrame, host->captionHeight, wr.right - wr.left - host->rightFrame,
                host->captionHeight + host->menuBarHeight};
  }
};

// Measures a caption in the screen's menu font with its style cleared, using DT_CALCRECT on a
// throwaway 1 x 1 bitmap. DrawText's prefix handling drops the ampersand, so "&File" measures as
// "File".
int MenuWidth(const std::wstring& caption)
{
  TBitmap b(1, 1, pf24bit);
  b.Canvas()->Font()->Assign(Screen->MenuFont());
  b.Canvas()->Font()->SetStyle(TFontStyles());
  RECT r{0, 0, 0, 0};
  b.Canvas()->DrawText(r, caption, DT_CALCRECT | DT_NOCLIP);
  return r.right;
}

// The window-sized bitmap the bar paints into.
std::unique_ptr<TBitmap> PaintBar(Bar& b)
{
  RECT wr{};
  GetWindowRect(b.f.form->Handle(), &wr);
  // The bitmap is the size of the window so that band and item rectangles, which are
  // window-relative, index it directly; the white fill shows any pixel painted outside the band.
  auto out = std::make_unique<TBitmap>(wr.right - wr.left, wr.bottom - wr.top, pf24bit);
  Fill(*out, clWhite);
  b.bar->Paint(out->Canvas()->Handle(), b.Band());
  return out;
}

}  // namespace

TEST(SkinMenuBar, ReadsTheWindowMenuRefinedByTheFrameworkItems)
{
  Bar b;
  TestMenu& m = b.f.menu;
  // The framework's item: its action is updated before it is read.
  auto* action = new TAction(b.f.form.get());
  action->SetCaption(L"&Edit");
  m.edit->SetAction(action);
  int updates = 0;
  // Each update is counted and disables the action, and through it the Edit item.
  action->OnUpdate = TNotifyEvent::From([&](TObject*) {
    ++updates;
    action->SetEnabled(false);
  });
  // This first update is counted; ReadMenu's own update makes the second one expected below.
  action->Update();
  HMENU native = m.menu->Handle();
  // An item of the window's menu that the framework does not know.
  AppendMenuW(native, MF_STRING | MF_GRAYED, 9999, L"Native");

  // Reading takes the native menu off the window while the bar keeps its handle.
  b.bar->ReadMenu();
  EXPECT_EQ(GetMenu(b.f.form->Handle()), nullptr);
  EXPECT_EQ(b.bar->MenuHandle(), native);
  EXPECT_EQ(b.bar->MainMenu(), m.menu);
  // The four framework items plus the appended native one.
  ASSERT_EQ(b.bar->Count(), 5);
  EXPECT_EQ(b.Item(0)->Caption, L"&File");
  EXPECT_EQ(b.Item(0)->Item, m.file);
  EXPECT_EQ(b.Item(0)->Command, m.file->Command());
  EXPECT_EQ(b.Item(0)->Submenu, m.file->Handle());
  EXPECT_TRUE(b.Item(0)->Enabled);
  EXPECT_FALSE(b.Item(1)->Enabled);
  EXPECT_EQ(updates, 2);
  // Go has no children, so it has no submenu handle.
  EXPECT_EQ(b.Item(2)->Submenu, nullptr);
  for (int i = 0; i < b.bar->Count(); ++i) {
    EXPECT_EQ(b.Item(i)->Index, i);
    EXPECT_TRUE(b.Item(i)->Shown);
  }
  EXPECT_EQ(b.Item(4)->Caption, L"Native");
  EXPECT_FALSE(b.Item(4)->Enabled);
  EXPECT_EQ(b.Item(4)->Item, nullptr);
  EXPECT_EQ(b.Item(4)->Command, 9999u);

  // Read again (the native menu is no longer on the window): same bar.
  b.bar->ReadMenu();
  EXPECT_EQ(b.bar->Count(), 5);
}

// Here the window is created with a menu and has no framework form, so the host gets a null
// control.
TEST(SkinMenuBar, ABareWindowKeepsWhatItsMenuGives)
{
  HMENU menu = CreateMenu();
  HMENU sub = CreatePopupMenu();
  AppendMenuW(sub, MF_STRING, 11, L"Inner");
  AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), L"&Tools");
  AppendMenuW(menu, MF_STRING | MF_DISABLED, 12, L"&Off");
  HWND window =
      CreateWindowExW(0, L"STATIC", L"bare", WS_OVERLAPPEDWINDOW, 50, 50, 300, 200, nullptr, menu, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  {
    MenuOwned<TSkinData> skin = MakeMenuSkin();
    TTestFrameHost host(window, nullptr);
    TSkinMenu* bar = host.AttachBar(skin.get());
    bar->ReadMenu();
    ASSERT_EQ(bar->Count(), 2);
    EXPECT_EQ(bar->Items(0)->Caption, L"&Tools");
    EXPECT_EQ(bar->Items(0)->Submenu, sub);
    EXPECT_TRUE(bar->Items(0)->Enabled);
    EXPECT_FALSE(bar->Items(1)->Enabled);
    EXPECT_EQ(bar->Items(1)->Command, 12u);
    EXPECT_EQ(bar->MainMenu(), nullptr);
    EXPECT_EQ(GetMenu(window), nullptr);
    EXPECT_EQ(bar->MenuHandle(), menu);
  }
  DestroyWindow(window);
  // The bar took the menu off the window, so DestroyWindow leaves it alone and the test frees it.
  DestroyMenu(menu);
}

namespace {

// The WM_COMMAND wParam values the bare window's procedure receives; each case clears the list
// first.
std::vector<WPARAM> g_bareCommands;

LRESULT CALLBACK CommandRecorderProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
  if (msg == WM_COMMAND) g_bareCommands.push_back(wParam);
  return DefWindowProcW(window, msg, wParam, lParam);
}

}  // namespace

TEST(SkinMenuBar, ABareWindowHearsOnlyItsEnabledItems)
{
  WNDCLASSW cls{};
  cls.lpfnWndProc = CommandRecorderProc;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.lpszClassName = L"SkinTestCommandRecorder";
  RegisterClassW(&cls);
  HMENU menu = CreateMenu();
  HMENU sub = CreatePopupMenu();
  AppendMenuW(sub, MF_STRING, 21, L"Inner");
  AppendMenuW(menu, MF_STRING, 11, L"&Go");
  AppendMenuW(menu, MF_STRING | MF_GRAYED, 12, L"&Off");
  AppendMenuW(menu, MF_POPUP | MF_GRAYED, reinterpret_cast<UINT_PTR>(sub), L"&Tools");
  HWND window = CreateWindowExW(0, cls.lpszClassName, L"bare", WS_OVERLAPPEDWINDOW, 50, 50, 300, 200, nullptr, menu,
                                nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  {
    MenuOwned<TSkinData> skin = MakeMenuSkin();
    TTestFrameHost host(window, nullptr);
    TSkinMenu* bar = host.AttachBar(skin.get());
    bar->ReadMenu();
    ASSERT_EQ(bar->Count(), 3);
    const struct {
      int index;
      std::vector<WPARAM> commands;
    } cases[] = {{0, {11}}, {1, {}}, {2, {}}};
    for (const auto& c : cases) {
      g_bareCommands.clear();
      const RECT r = bar->Items(c.index)->Rect;
      // The point is in window coordinates, two pixels inside the item's rectangle.
      SendMessageW(window, SKIN_MENUBARITEM, 0, MAKELPARAM(r.left + 2, r.top + 2));
      // Any command is posted, so the queue is pumped before checking.
      PumpFor(20);
      EXPECT_EQ(g_bareCommands, c.commands) << "item " << c.index;
    }
  }
  DestroyWindow(window);
  DestroyMenu(menu);
}

TEST(SkinMenuBar, AFormWithoutAMainMenuHasNoBar)
{
  MenuOwned<TForm> form(new TForm(nullptr));
  form->SetBounds(50, 50, 300, 200);
  form->Show();
  MenuOwned<TSkinData> skin = MakeMenuSkin();
  TTestFrameHost host(form->Handle(), form.get());
  TSkinMenu* bar = host.AttachBar(skin.get());
  bar->ReadMenu();
  // A form with no main menu gives an empty bar.
  EXPECT_EQ(bar->Count(), 0);
  EXPECT_EQ(bar->MainMenu(), nullptr);
}

TEST(SkinMenuBar, OnOlderSystemsTheBarComesFromTheMainMenu)
{
  Bar b;
  b.f.menu.edit->SetVisible(false);
  // With the main menu as the source, the hidden Edit item is still read, but it is marked not
  // shown and has an empty rectangle; that is why the count is 4 rather than 3.
  SetMenuBarSource(TMenuBarSource::MainMenu);
  b.bar->ReadMenu();
  // The global source is restored before any assertion, so a failing ASSERT cannot leave it set
  // for later tests.
  SetMenuBarSource(TMenuBarSource::WindowMenu);
  ASSERT_EQ(b.bar->Count(), 4);
  EXPECT_FALSE(b.Item(1)->Shown);
  EXPECT_TRUE(IsRectEmpty(&b.Item(1)->Rect));
  EXPECT_EQ(b.Item(3)->Item, b.f.menu.help);
  EXPECT_EQ(b.Item(3)->Submenu, b.f.menu.help->Handle());
  EXPECT_EQ(GetMenu(b.f.form->Handle()), nullptr);
}

TEST(SkinMenuBar, AnMDIFrameMenuNamesOnlyItemsWithoutText)
{
  Bar b;
  TestMenu& m = b.f.menu;
  HMENU frameMenu = CreateMenu();
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_ID | MIIM_STRING;
  // The item with empty text carries Go's command, so the bar fills in the framework caption; the
  // item with text carries Edit's command but keeps its own text.
  info.wID = m.go->Command();
  info.dwTypeData = const_cast<wchar_t*>(L"");
  InsertMenuItemW(frameMenu, 0, TRUE, &info);
  info.wID = m.edit->Command();
  info.dwTypeData = const_cast<wchar_t*>(L"Window");
  InsertMenuItemW(frameMenu, 1, TRUE, &info);
  SetMenu(b.f.form->Handle(), frameMenu);
  b.bar->ReadMenu();  // takes the main menu
  // ReadMenu removed frameMenu from the window, so it has to be put back before ReadMDIMenu can
  // read it.
  SetMenu(b.f.form->Handle(), frameMenu);
  b.bar->ReadMDIMenu();
  ASSERT_EQ(b.bar->Count(), 2);
  EXPECT_EQ(b.Item(0)->Caption, L"&Go");
  EXPECT_EQ(b.Item(0)->Item, m.go);
  EXPECT_EQ(b.Item(1)->Caption, L"Window");
  // An item that has its own text is not matched to a framework item, even when its command
  // matches one.
  EXPECT_EQ(b.Item(1)->Item, nullptr);
  EXPECT_EQ(GetMenu(b.f.form->Handle()), nullptr);
  EXPECT_GT(b.Item(1)->Rect.left, b.Item(0)->Rect.left);  // laid out
  // The frame menu is taken off the window again before it is destroyed.
  SetMenu(b.f.form->Handle(), nullptr);
  DestroyMenu(frameMenu);
}

TEST(SkinMenuBar, LayoutFollowsTheMenuBarElementAndTheCaptions)
{
  struct Case {
    const char* name;
    MenuSkinOptions skin;
    int leftFrame;
    int rightFrame;
    bool rightToLeft;
    int offset;  // from the band's start (its end for right to left)
  };
  const Case cases[] = {
      {"element margin", {true, true, 1, 2}, 4, 4, false, 2 + 4},
      {"no element", {false, true, 1, 2}, 4, 4, false, 6},
      {"margin wider than the band", {true, true, 1, 30}, 200, 200, false, 12},
      {"right to left", {true, true, 1, 2}, 4, 4, true, 2 + 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bar b(c.skin);
    b.host->leftFrame = c.leftFrame;
    b.host->rightFrame = c.rightFrame;
    // Hiding Edit before the read leaves File, Go and Help on the native menu.
    b.f.menu.edit->SetVisible(false);
    if (c.rightToLeft) b.f.menu.menu->SetBiDiMode(bdRightToLeft);
    b.bar->ReadMenu();
    // A shown item without a caption takes no room; Edit is not on the
    // native menu at all.
    ASSERT_EQ(b.bar->Count(), 3);
    // Index 1 is Go here, since Edit was never read.
    b.Item(1)->Caption.clear();
    // This lays the items out again from their current captions without reading the menu again.
    b.bar->LayoutItems();
    const RECT band = b.Band();
    // An item is its caption's text width plus 10 pixels.
    const int w0 = MenuWidth(L"&File") + 10;
    const int w2 = MenuWidth(L"&Help") + 10;
    RECT r0 = b.Item(0)->Rect, r1 = b.Item(1)->Rect, r2 = b.Item(2)->Rect;
    EXPECT_EQ(r0.right - r0.left, w0);
    EXPECT_EQ(r1.right - r1.left, 0);
    EXPECT_EQ(r2.right - r2.left, w2);
    EXPECT_EQ(r0.top, band.top);
    // The items stop one pixel above the band's bottom.
    EXPECT_EQ(r0.bottom, band.bottom - 1);
    if (c.rightToLeft) {
      EXPECT_EQ(r0.right, band.right - c.offset);
      // Right to left, each item's right edge sits at the previous item's left edge; the
      // zero-width Go puts Help directly against File.
      EXPECT_EQ(r2.right, r0.left);
    } else {
      EXPECT_EQ(r0.left, band.left + c.offset);
      EXPECT_EQ(r2.left, r0.right);
    }
  }
}

TEST(SkinMenuBar, PaintsTheBarFromTheSkin)
{
  Bar b;
  // Disabling Go makes item 2 the disabled caption that the checks below look for.
  b.f.menu.go->SetEnabled(false);
  b.bar->ReadMenu();
  const RECT band = b.Band();
  auto active = PaintBar(b);
  // The active cell of menubar.bmp (the upper one) fills the whole band, corner to corner.
  EXPECT_EQ(Px(*active, band.left, band.top), kBarActive);
  EXPECT_EQ(Px(*active, band.right - 1, band.bottom - 1), kBarActive);
  EXPECT_EQ(Px(*active, band.left - 1, band.top), clWhite);  // only the band
  EXPECT_EQ(b.bar->BarRect().left, band.left);
  EXPECT_EQ(b.bar->BarRect().bottom, band.bottom);
  // Enabled captions in MenuBarText, a disabled one in the system's shadow.
  EXPECT_TRUE(HasColor(*active, b.Item(0)->Rect, kBarText));
  EXPECT_FALSE(HasColor(*active, b.Item(2)->Rect, kBarText));
  EXPECT_TRUE(HasColor(*active, b.Item(2)->Rect, ColorToRGB(clBtnShadow)));
  // The same offset as the "element margin" layout case: a margin of 2 plus 4.
  EXPECT_EQ(b.Item(0)->Rect.left, band.left + 2 + 4);
  // The background without captions.
  TBitmap* background = b.bar->Background();
  EXPECT_EQ(background->Width(), band.right - band.left);
  RECT inBackground = b.Item(0)->Rect;
  OffsetRect(&inBackground, -band.left, -band.top);
  EXPECT_FALSE(HasColor(*background, inBackground, kBarText));

  // An inactive form paints the lower cell of menubar.bmp.
  b.host->active = false;
  auto inactive = PaintBar(b);
  EXPECT_EQ(Px(*inactive, band.left + 1, band.top + 1), kBarInactive);
  // Without a maximised MDI child, painting never calls SwitchMenuActiveOn.
  EXPECT_EQ(b.host->menuActiveOn, 0);
}

TEST(SkinMenuBar, WithoutAMenuBarElementTheBarIsTheMenubarColour)
{
  // With no menuBar element, the band is filled with the Menubar colour from the skin's [Colours].
  Bar b(MenuSkinOptions{false, true});
  b.bar->ReadMenu();
  auto painted = PaintBar(b);
  const RECT band = b.Band();
  EXPECT_EQ(Px(*painted, band.left + 1, band.top + 1), kMenubar);
  EXPECT_EQ(b.Item(0)->Rect.left, band.left + 6);
}

TEST(SkinMenuBar, AMaximisedMDIChildPutsItsButtonsOnTheBar)
{
  Bar b;
  b.bar->ReadMenu();
  // A system button element with two frames in a 20 x 10 bitmap: the left cell is ButtonShadow and
  // the right cell is ButtonHilight.
  TDataSkinSysButton element("MDIClose");
  element.Visibility = 100;
  element.Frame = 2;
  element.Bitmap()->SetPixelFormat(pf24bit);
  element.Bitmap()->SetSize(20, 10);
  FillRect(*element.Bitmap(), RECT{0, 0, 10, 10}, kShadow);
  FillRect(*element.Bitmap(), RECT{10, 0, 20, 10}, kHilight);
  auto button = std::make_unique<TWinSysButton>(b.host.get(), &element);
  const RECT band = b.Band();
  // The button sits inside the band, 10 to 20 pixels in from its right end.
  button->Rect = RECT{band.right - 20, band.top + 2, band.right - 10, band.top + 12};
  b.host->sysButtons.push_back(std::move(button));

  auto plain = PaintBar(b);
  // While the child is not maximised, the bar leaves the button unpainted.
  EXPECT_FALSE(HasColor(*plain, b.host->sysButtons[0]->Rect, kShadow));
  EXPECT_EQ(b.host->menuActiveOn, 0);

  b.host->mdiChildMaximized = true;
  auto painted = PaintBar(b);
  const RECT r = b.host->sysButtons[0]->Rect;
  EXPECT_EQ(Px(*painted, r.left + 1, r.top + 1), kShadow);  // cell 1
  // Each paint with a maximised child calls SwitchMenuActiveOn once.
  EXPECT_EQ(b.host->menuActiveOn, 1);
}

TEST(SkinMenuBar, ABarItemRepaintsItsPartWithAFrameWhileHot)
{
  Bar b;
  b.f.menu.go->SetEnabled(false);
  b.bar->ReadMenu();
  auto painted = PaintBar(b);
  TMenuBtn* file = b.Item(0);
  const RECT r = file->Rect;

  TBitmap normal(painted->Width(), painted->Height(), pf24bit);
  Fill(normal, clWhite);
  // PaintOn repaints the item's own rectangle with the bar background behind it.
  file->PaintOn(normal.Canvas()->Handle());
  EXPECT_EQ(Px(normal, r.left, r.top), kBarActive);
  EXPECT_TRUE(HasColor(normal, r, kBarText));
  EXPECT_EQ(Px(normal, r.left - 1, r.top), clWhite);  // its own part only

  TBitmap hot(painted->Width(), painted->Height(), pf24bit);
  // Moving over the item makes it the host's hot object.
  file->MouseMove();
  EXPECT_EQ(b.host->hot, file);
  file->PaintOn(hot.Canvas()->Handle());
  // While hot, the item's corners take the skin's ButtonHilight.
  EXPECT_EQ(Px(hot, r.left, r.top), kHilight);
  EXPECT_EQ(Px(hot, r.right - 1, r.bottom - 1), kHilight);

  // A disabled item repaints its caption in the skin's ButtonShadow.
  TMenuBtn* go = b.Item(2);
  TBitmap disabled(painted->Width(), painted->Height(), pf24bit);
  go->PaintOn(disabled.Canvas()->Handle());
  EXPECT_TRUE(HasColor(disabled, go->Rect, kShadow));

  // Reading the bar again frees the items: the hot one is forgotten.
  b.bar->ReadMenu();
  EXPECT_EQ(b.host->hot, nullptr);
}

TEST(SkinMenuBar, ItemsByPointAndByHotKey)
{
  Bar b;
  b.bar->ReadMenu();
  TMenuBtn* edit = b.Item(1);
  const RECT r = edit->Rect;
  // ItemAt treats the rectangle's bottom edge as outside the item.
  EXPECT_EQ(b.bar->ItemAt(POINT{r.left + 1, r.top + 1}), edit);
  EXPECT_EQ(b.bar->ItemAt(POINT{r.left, r.bottom}), nullptr);
  EXPECT_EQ(b.bar->ItemAt(POINT{0, 0}), nullptr);
  EXPECT_EQ(b.bar->ItemByMnemonic(L'e'), edit);
  // The hot-key match ignores case, and it finds nothing for a disabled item.
  EXPECT_EQ(b.bar->ItemByMnemonic(L'E'), edit);
  EXPECT_EQ(b.bar->ItemByMnemonic(L'x'), nullptr);
  edit->Enabled = false;
  EXPECT_EQ(b.bar->ItemByMnemonic(L'e'), nullptr);
  // An item without a caption is never under a point.
  edit->Caption.clear();
  EXPECT_EQ(b.bar->ItemAt(POINT{r.left + 1, r.top + 1}), nullptr);
}

TEST(SkinMenuBar, AltWithAHotKeyPressesTheItem)
{
  Bar b;
  // A press is only recorded here, so no real menu opens.
  b.host->popupOnPress = false;
  b.bar->ReadMenu();
  {
    HeldKeys alt{VK_MENU};
    // A return value of 1 means the bar handled the Alt+E character.
    EXPECT_EQ(b.f.form->Perform(CM_DIALOGCHAR, L'e'), 1);
  }
  PumpFor(20);
  // The press lands on index 1, the Edit item, which then stays hot and pressed.
  EXPECT_EQ(b.host->presses, std::vector<int>{1});
  EXPECT_EQ(b.host->hot, b.Item(1));
  EXPECT_EQ(b.Item(1)->State, TNCObject::StatePressed);

  // The framework's own handling answers first.
  b.host->presses.clear();
  // A non-zero answer from the saved control procedure is returned without the bar pressing
  // anything.
  b.host->savedProcAnswer = 1;
  {
    HeldKeys alt{VK_MENU};
    EXPECT_EQ(b.f.form->Perform(CM_DIALOGCHAR, L'e'), 1);
  }
  PumpFor(20);
  EXPECT_TRUE(b.host->presses.empty());
}

TEST(SkinMenuBar, OtherMenuKeysGoToTheMainFormOrTheMDIFrame)
{
  TMenuBarMainForm* mainForm = nullptr;
  // The recording form becomes the application's main form, so keys the bar does not handle reach
  // it.
  Application->CreateForm(mainForm);
  ASSERT_EQ(Application->MainForm(), mainForm);
  Bar b;
  b.host->popupOnPress = false;
  b.bar->ReadMenu();
  struct Case {
    std::initializer_list<int> keys;
    wchar_t ch;
  };
  // Alt with Ctrl or Shift, no Alt, or a key without an item.
  const Case cases[] = {{{VK_MENU, VK_CONTROL}, L'e'}, {{VK_MENU, VK_SHIFT}, L'e'}, {{}, L'e'}, {{VK_MENU}, L'x'}};
  for (const Case& c : cases) {
    HeldKeys held{c.keys};
    // The bar answers 0 for each of these cases and hands the character on.
    EXPECT_EQ(b.f.form->Perform(CM_DIALOGCHAR, c.ch), 0);
  }
  PumpFor(20);
  EXPECT_TRUE(b.host->presses.empty());
  EXPECT_EQ(mainForm->dialogChars, (std::vector<WPARAM>{L'e', L'e', L'e', L'x'}));

  // An MDI child passes them to its frame.
  TDialogCharRecorder frame(nullptr);
  // Once the host reports an MDI child, the same character goes to the frame control instead of
  // the main form.
  b.host->mdiChild = true;
  b.host->mdiFrame = &frame;
  mainForm->dialogChars.clear();
  b.f.form->Perform(CM_DIALOGCHAR, L'q');
  EXPECT_EQ(frame.dialogChars, std::vector<WPARAM>{L'q'});
  EXPECT_TRUE(mainForm->dialogChars.empty());
  // The application's forms are destroyed so that later tests do not find this main form.
  Application->DestroyComponents();
}

TEST(SkinMenuBar, ABarItemWithoutChildrenOnlySendsItsCommand)
{
  Bar b;
  int clicks = 0;
  b.f.menu.go->OnClick = TNotifyEvent::From([&](TObject*) { ++clicks; });
  b.bar->ReadMenu();
  const RECT r = b.Item(2)->Rect;
  // Sending the message to Go, which has no children, answers 0; the click then runs once, with no
  // submenu opened and no menu mode set.
  EXPECT_EQ(SendMessageW(b.f.form->Handle(), SKIN_MENUBARITEM, 0, MAKELPARAM(r.left + 2, r.top + 2)), 0);
  PumpFor(20);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(b.host->opened.empty());
  EXPECT_TRUE(b.host->menuModes.empty());
  EXPECT_FALSE(TSkinMenu::Tracking());
}

TEST(SkinMenuBar, SubmenusBecomeOwnerDrawnAndKeepTheirTexts)
{
  Bar b;
  TestMenu& m = b.f.menu;
  HMENU file = m.file->Handle();
  // Making the File menu owner-drawn also reaches the nested Sub menu, which is checked below.
  SetMenuOwnerDraw(file);
  const HMENU menus[] = {file, m.sub->Handle()};
  for (HMENU menu : menus) {
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      MENUITEMINFOW info{};
      info.cbSize = sizeof(info);
      info.fMask = MIIM_FTYPE | MIIM_DATA;
      ASSERT_TRUE(GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info));
      EXPECT_TRUE(info.fType & MFT_OWNERDRAW);
      EXPECT_NE(info.dwItemData, 0u);  // the framework's item stays attached
    }
  }
  wchar_t text[32] = {};
  // The item strings can still be read after the type change.
  GetMenuStringW(file, 1, text, 32, MF_BYPOSITION);
  EXPECT_STREQ(text, L"&Sub");
  GetMenuStringW(m.sub->Handle(), 0, text, 32, MF_BYPOSITION);
  EXPECT_STREQ(text, L"&Deep");
}

TEST(SkinMenuBar, ItemsMenusAndSkinsThatGoAreForgotten)
{
  Bar b;
  b.bar->ReadMenu();
  ASSERT_EQ(b.Item(3)->Item, b.f.menu.help);
  // Freeing a framework item clears the bar item's reference to it.
  b.f.menu.help->Free();
  EXPECT_EQ(b.Item(3)->Item, nullptr);

  // The menu is detached from the form first, then freed; after that the bar forgets both the main
  // menu and every item reference.
  b.f.form->SetMenu(nullptr);
  b.f.menu.menu->Free();
  EXPECT_EQ(b.bar->MainMenu(), nullptr);
  for (int i = 0; i < b.bar->Count(); ++i) EXPECT_EQ(b.Item(i)->Item, nullptr);

  // Once the skin goes, the bar's SkinData is null and Paint leaves the target untouched.
  b.skin.reset();
  EXPECT_EQ(b.bar->SkinData(), nullptr);
  TBitmap target(50, 50, pf24bit);
  Fill(target, clWhite);
  b.bar->Paint(target.Canvas()->Handle(), RECT{0, 0, 50, 20});
  EXPECT_EQ(Px(target, 1, 1), clWhite);
  // This call is expected only to return without a skin; nothing is checked afterwards.
  b.Item(0)->PaintOn(target.Canvas()->Handle());
}
