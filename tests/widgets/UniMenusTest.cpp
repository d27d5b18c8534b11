// Wide actions and menus: texts outside the ANSI code page on linked
// controls and menu items, hot-key routines, the keyboard's shortcut texts,
// hints of pop-up menu items, the Uni link classes and a layout with menus.
#include <gtest/gtest.h>

#include <memory>

#include "platform/Application.h"
#include "platform/LayoutReader.h"
#include "widgets/UniActnList.h"
#include "widgets/UniControls.h"
#include "widgets/UniForms.h"
#include "widgets/UniMenus.h"
#include "widgets/UniStdCtrls.h"
#include "widgets/UniSystem.h"
#include "tests/support/Owned.h"
#include "tests/support/Pump.h"

namespace {

using kestr::test::FreeDeleter;
using kestr::test::Owned;

const std::wstring kThai = L"\u0E17\u0E14\u0E2A\u0E2D\u0E1A";  // outside code pages 936 and 1252

// An action of another kind that publishes a caption of its own.
class TTestCaptionAction : public TBasicAction {
  KESTR_CLASS(TTestCaptionAction, TBasicAction)
public:
  static void Publish(TPublisher<TTestCaptionAction>& p) { p.Property(L"Caption", &TTestCaptionAction::caption); }
  using TBasicAction::TBasicAction;
  std::wstring caption;
};

// A Uni control as the standard controls make them: a Unicode window, the
// Uni action link, and the wide step before the framework's ActionChange.
class TUniTestLinkPanel : public TCustomControl {
  KESTR_CLASS(TUniTestLinkPanel, TCustomControl)
public:
  static void Publish(TPublisher<TUniTestLinkPanel>& p)
  {
    p.Property(L"Caption", &TUniTestLinkPanel::Caption, &TUniTestLinkPanel::SetCaption)
        .Stored(&TUniTestLinkPanel::IsCaptionStored);
  }
  explicit TUniTestLinkPanel(TComponent* owner) : TCustomControl(owner) { SetBounds(0, 0, 100, 40); }

protected:
  void CreateWindowHandle(const TCreateParams& params) override { CreateUnicodeHandle(this, params, L""); }
  TBasicActionLink* CreateActionLink() override
  {
    return UniCreateActionLink(this, TCustomControl::CreateActionLink());
  }
  void ActionChange(TObject* sender, bool checkDefaults) override
  {
    UniControl_BeforeInherited_ActionChange(this, sender, checkDefaults);
    TCustomControl::ActionChange(sender, checkDefaults);
  }
};

class TUniMenuForm : public TUniForm {
  KESTR_CLASS(TUniMenuForm, TUniForm)
public:
  static void Publish(TPublisher<TUniMenuForm>& p)
  {
    p.Method(L"Action1Execute", &TUniMenuForm::Action1Execute);
    p.Method(L"Quit1Click", &TUniMenuForm::Quit1Click);
  }
  using TUniForm::TUniForm;
  std::vector<std::wstring> events;
  void Action1Execute(TObject*) { events.push_back(L"save"); }
  void Quit1Click(TObject*) { events.push_back(L"quit"); }
};

RegisterComponentClass<TUniTestLinkPanel> registerLinkPanel;
RegisterComponentClass<TUniMenuForm> registerMenuForm;

std::wstring NativeText(HMENU menu, int position)
{
  wchar_t text[128] = {};
  GetMenuStringW(menu, static_cast<UINT>(position), text, 128, MF_BYPOSITION);
  return text;
}

std::wstring WindowText(HWND window)
{
  wchar_t text[128] = {};
  GetWindowTextW(window, text, 128);
  return text;
}

template <typename T>
T* Find(TComponent* root, const wchar_t* name)
{
  auto* c = dynamic_cast<T*>(root->FindComponent(name));
  EXPECT_NE(c, nullptr) << name;
  return c;
}

}  // namespace

TEST(UniMenus, ALayoutWithMenusAndAWideAction)
{
  Owned<TUniMenuForm> form(TCustomForm::Create<TUniMenuForm>(nullptr));
  auto* main = Find<TMainMenu>(form.get(), L"MainMenu1");
  auto* file = Find<TUniMenuItem>(form.get(), L"File1");
  auto* save = Find<TUniMenuItem>(form.get(), L"Save1");
  auto* quit = Find<TUniMenuItem>(form.get(), L"Quit1");
  auto* panel = Find<TUniTestLinkPanel>(form.get(), L"Panel1");
  auto* popup = Find<TUniPopupMenu>(form.get(), L"PopupMenu1");
  ASSERT_TRUE(main && file && save && quit && panel && popup);

  EXPECT_EQ(form->Menu(), main);
  EXPECT_EQ(panel->PopupMenu(), popup);
  ASSERT_EQ(main->Items()->Count(), 1);
  ASSERT_EQ(file->Count(), 3);
  EXPECT_EQ(file->Items(0), save);
  EXPECT_EQ(file->GetParentMenu(), main);
  EXPECT_EQ(quit->Caption(), L"\u0E25\u0E32");

  // The action's caption outside the code page on the linked control's
  // window and on the linked item's native text, after its shortcut.
  EXPECT_EQ(save->Caption(), kThai);
  EXPECT_EQ(WindowText(panel->Handle()), kThai);
  EXPECT_EQ(panel->ActionLink()->ClassName(), L"TUniWinControlActionLink");
  EXPECT_EQ(save->ActionLink()->ClassName(), L"TUniMenuActionLink");
  form->HandleNeeded();
  EXPECT_EQ(NativeText(file->Handle(), 0), kThai + L"\tCtrl+S");
  EXPECT_EQ(NativeText(main->Handle(), 0), L"&File");

  // A new wide caption reaches both; the control keeps it in its window.
  auto* action = Find<TUniAction>(form.get(), L"Action1");
  action->SetCaption(L"\u0E01" + kThai);
  EXPECT_EQ(WindowText(panel->Handle()), L"\u0E01" + kThai);
  EXPECT_EQ(NativeText(file->Handle(), 0), L"\u0E01" + kThai + L"\tCtrl+S");

  // Commands reach the bound handlers.
  SendMessageW(form->Handle(), WM_COMMAND, save->Command(), 0);
  SendMessageW(form->Handle(), WM_COMMAND, quit->Command(), 0);
  EXPECT_EQ(form->events, (std::vector<std::wstring>{L"save", L"quit"}));
}

TEST(UniMenus, HintsOfPopupItemsReachTheApplication)
{
  Owned<TUniPopupMenu> menu(new TUniPopupMenu(nullptr));
  auto* item = new TUniMenuItem(nullptr);
  item->SetCaption(L"&Copy");
  item->SetHint(L"Copy|" + kThai);
  menu->Items()->Add(item);
  std::vector<std::wstring> hints;
  Application->OnHint = TNotifyEvent::From([&](TObject*) { hints.push_back(UniApplication().Hint()); });
  HWND list = PopupList().Window();
  SendMessageW(list, WM_MENUSELECT, MAKEWPARAM(item->Command(), MF_STRING), reinterpret_cast<LPARAM>(menu->Handle()));
  // The menu closing.
  SendMessageW(list, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  // An item that opens a submenu is named by its position and the menu.
  auto* more = new TUniMenuItem(nullptr);
  more->SetCaption(L"More");
  more->SetHint(L"More|" + kThai + L"2");
  menu->Items()->Add(more);
  more->Add(new TUniMenuItem(nullptr));
  SendMessageW(list, WM_MENUSELECT, MAKEWPARAM(1, MF_POPUP | MF_STRING), reinterpret_cast<LPARAM>(menu->Handle()));
  Application->OnHint = nullptr;
  EXPECT_EQ(hints, (std::vector<std::wstring>{kThai, L"", kThai + L"2"}));
}

TEST(UniMenus, HotKeyRoutines)
{
  struct Case {
    const wchar_t* caption;
    const wchar_t* stripped;
    int hotkeyPos;
  } cases[] = {
      {L"&File", L"File", 2}, {L"Sa&ve", L"Save", 4},  {L"A&&B", L"A&B", 0},
      {L"&&&x", L"&x", 4},    {L"plain", L"plain", 0}, {L"end&", L"end", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WideStripHotkey(c.caption), c.stripped) << c.caption;
    EXPECT_EQ(WideGetHotkeyPos(c.caption), c.hotkeyPos) << c.caption;
  }
  EXPECT_TRUE(WideSameCaption(L"&Open", L"oP&en"));
  EXPECT_FALSE(WideSameCaptionStr(L"&Open", L"oP&en"));
  EXPECT_TRUE(WideSameCaptionStr(L"&Open", L"Op&en"));
  EXPECT_FALSE(WideSameCaption(L"&Open", L"Close"));
}

TEST(UniMenusCodePage, FarEastHotKeyGroupsAreStrippedWhole)
{
  bool farEast = GetACP() == 936;
  EXPECT_EQ(WideStripHotkey(L"文件(&F)"), farEast ? L"文件" : L"文件(F)");
  EXPECT_EQ(WideStripHotkey(L"打开(&O)..."), farEast ? L"打开..." : L"打开(O)...");
  // Only after other text.
  EXPECT_EQ(WideStripHotkey(L"(&F)"), L"(F)");
}

TEST(UniMenusCodePage, MovingOnlyTheHotKeyMarkerKeepsTheWideCharacters)
{
  const std::wstring wide = L"&A" + kThai + L"b";
  // The ANSI form has the Thai letters as "?"; moving its marker from
  // before the first letter to before the third moves it in the wide one.
  const std::wstring ansi = StringToWide(WideToString(wide));
  ASSERT_EQ(ansi.substr(0, 3), L"&A?");
  const std::wstring moved = L"A" + ansi.substr(2, 1) + L"&" + ansi.substr(3);
  EXPECT_EQ(SyncHotKeyPosition(wide, moved), L"A" + kThai.substr(0, 1) + L"&" + kThai.substr(1) + L"b");
  EXPECT_THROW(SyncHotKeyPosition(L"abc", L"xyz"), EUniInternalError);
  // "&&" stays a literal ampersand while the marker moves.
  EXPECT_EQ(SyncHotKeyPosition(L"&a&&" + kThai, L"a&&&" + kThai), L"a&&&" + kThai);
}

TEST(UniMenus, ShortcutsInTheKeyboardsCharacters)
{
  struct Case {
    TShortCut shortCut;
    const wchar_t* text;
  } cases[] = {
      {static_cast<TShortCut>(scCtrl | 'S'), L"Ctrl+S"},           {static_cast<TShortCut>(scCtrl | '1'), L"Ctrl+1"},
      {static_cast<TShortCut>(scShift | VK_DELETE), L"Shift+Del"}, {static_cast<TShortCut>(scAlt | VK_F4), L"Alt+F4"},
      {static_cast<TShortCut>(scCtrl | VK_NUMPAD5), L"Ctrl+5"},    {0, L""},
      {static_cast<TShortCut>(scShift | scCtrl | scAlt | 'S'), L"Shift+Ctrl+Alt+S"},
  };
  for (const Case& c : cases) EXPECT_EQ(WideShortCutToText(c.shortCut), c.text) << c.text;

  // A menu item shows its wide caption, a tab and the text; a top-level
  // item of a main menu shows no shortcut.
  Owned<TMainMenu> menu(new TMainMenu(nullptr));
  auto* top = new TUniMenuItem(nullptr);
  top->SetCaption(kThai);
  top->SetShortCut(static_cast<TShortCut>(scCtrl | 'S'));
  menu->Items()->Add(top);
  auto* item = new TUniMenuItem(nullptr);
  item->SetCaption(kThai);
  item->SetShortCut(static_cast<TShortCut>(scCtrl | 'S'));
  top->Add(item);
  EXPECT_EQ(NativeText(menu->Handle(), 0), kThai);
  EXPECT_EQ(NativeText(top->Handle(), 0), kThai + L"\tCtrl+S");

  // Each alone keeps the shortcut off: a bar item without sub-items, and a
  // pop-up menu's item that opens a submenu.
  auto* bare = new TUniMenuItem(nullptr);
  bare->SetCaption(L"Go");
  bare->SetShortCut(static_cast<TShortCut>(scCtrl | 'G'));
  menu->Items()->Add(bare);
  EXPECT_EQ(NativeText(menu->Handle(), 1), L"Go");
  Owned<TUniPopupMenu> popup(new TUniPopupMenu(nullptr));
  auto* more = new TUniMenuItem(nullptr);
  more->SetCaption(L"More");
  more->SetShortCut(static_cast<TShortCut>(scCtrl | 'M'));
  popup->Items()->Add(more);
  auto* sub = new TUniMenuItem(nullptr);
  sub->SetCaption(L"Sub");
  more->Add(sub);
  EXPECT_EQ(NativeText(popup->Handle(), 0), L"More");
}

TEST(UniMenusCodePage, AWideCaptionWidensTheMenuByItsExtraWidth)
{
  Owned<TUniPopupMenu> menu(new TUniPopupMenu(nullptr));
  menu->SetOwnerDraw(true);
  auto* wide = new TUniMenuItem(nullptr);
  wide->SetCaption(L"&Save " + kThai);
  wide->SetShortCut(static_cast<TShortCut>(scCtrl | 'S'));
  auto* ansiForm = new TUniMenuItem(nullptr);
  ansiForm->SetCaption(StringToWide(WideToString(wide->Caption())));
  ansiForm->SetShortCut(wide->ShortCut());
  menu->Items()->Add(wide);
  menu->Items()->Add(ansiForm);
  auto bitmap = std::make_unique<TBitmap>(10, 10, pf24bit);
  TCanvas* canvas = bitmap->Canvas();
  int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  wide->MeasureItem(canvas, w1, h1);
  ansiForm->MeasureItem(canvas, w2, h2);
  int extra =
      MenuItemTextWidth(wide, canvas, wide->Caption()) - MenuItemTextWidth(ansiForm, canvas, ansiForm->Caption());
  EXPECT_NE(extra, 0);
  EXPECT_EQ(w1 - w2, extra);
}

TEST(UniActions, LinksAndTheWideActionChangeStep)
{
  Owned<TUniForm> form(new TUniForm(nullptr));
  auto* panel = new TUniTestLinkPanel(form.get());
  panel->SetName(L"Panel1");
  panel->SetParent(form.get());
  auto* action = new TUniAction(form.get());
  action->SetCaption(kThai);
  action->SetHint(L"Go|" + kThai);

  // With defaults in force: a text that is only the control's name, and
  // an empty hint, take the action's; a text of its own stays.
  panel->SetCaption(L"Panel1");
  UniControl_BeforeInherited_ActionChange(panel, action, true);
  EXPECT_EQ(panel->Caption(), kThai);
  EXPECT_EQ(panel->Hint(), L"Go|" + kThai);
  panel->SetCaption(L"mine");
  panel->SetHint(L"my hint");
  UniControl_BeforeInherited_ActionChange(panel, action, true);
  EXPECT_EQ(panel->Caption(), L"mine");
  EXPECT_EQ(panel->Hint(), L"my hint");
  UniControl_BeforeInherited_ActionChange(panel, action, false);
  EXPECT_EQ(panel->Caption(), kThai);

  // The caption and hint of any action.
  EXPECT_EQ(UniAction_GetCaption(action), kThai);
  UniAction_SetHint(action, L"h");
  EXPECT_EQ(UniAction_GetHint(action), L"h");
  Owned<TBasicAction> basic(new TBasicAction(nullptr));
  EXPECT_EQ(UniAction_GetCaption(basic.get()), L"");
  UniAction_SetCaption(basic.get(), L"ignored");
  EXPECT_EQ(UniAction_GetCaption(basic.get()), L"") << "an action without a caption takes none";
  Owned<TTestCaptionAction> other(new TTestCaptionAction(nullptr));
  UniAction_SetCaption(other.get(), kThai);
  EXPECT_EQ(other->caption, kThai) << "through its published caption";
  EXPECT_EQ(UniAction_GetCaption(other.get()), kThai);

  // Assigning copies the wide caption and hint from an action or a control.
  Owned<TUniAction> copy(new TUniAction(nullptr));
  action->SetVisible(false);
  copy->Assign(action);
  EXPECT_EQ(copy->Caption(), kThai);
  EXPECT_FALSE(copy->Visible());
  EXPECT_EQ(copy->Hint(), L"h");
  copy->Assign(panel);
  EXPECT_EQ(copy->Caption(), kThai);
  panel->SetHint(L"panel hint");
  copy->Assign(panel);
  EXPECT_EQ(copy->Hint(), L"panel hint");

  // The Uni link for each framework link, most specific first.
  struct Case {
    TBasicActionLink* framework;
    const wchar_t* uni;
  } cases[] = {
      {new TListViewActionLink(panel), L"TUniListViewActionLink"},
      {new TSpeedButtonActionLink(panel), L"TUniSpeedButtonActionLink"},
      {new TButtonActionLink(panel), L"TUniButtonActionLink"},
      {new TWinControlActionLink(panel), L"TUniWinControlActionLink"},
      {new TControlActionLink(panel), L"TUniControlActionLink"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TBasicActionLink> link(UniCreateActionLink(panel, c.framework));
    EXPECT_EQ(link->ClassName(), c.uni);
  }
  EXPECT_THROW(UniCreateActionLink(panel, new TBasicActionLink(panel)), EUniInternalError);
}

TEST(UniActions, AnActionsVisibleReachesItsControlAndItsMenuItem)
{
  Owned<TUniForm> form(new TUniForm(nullptr));
  form->SetBounds(60, 60, 300, 200);
  auto* button = new TUniButton(form.get());
  button->SetParent(form.get());
  auto* menu = new TUniPopupMenu(form.get());
  auto* first = new TUniMenuItem(form.get());
  first->SetCaption(L"First");
  menu->Items()->Add(first);
  auto* linked = new TUniMenuItem(form.get());
  menu->Items()->Add(linked);
  auto* action = new TUniAction(form.get());
  action->SetCaption(kThai);
  bool wanted = true;
  action->OnUpdate = TNotifyEvent::From([&](TObject*) { action->SetVisible(wanted); });
  button->SetAction(action);
  linked->SetAction(action);
  form->Show();
  kestr::test::PumpFor(20);
  ASSERT_TRUE(IsWindowVisible(button->Handle()));
  ASSERT_EQ(GetMenuItemCount(menu->Handle()), 2);

  // The program's idle pass runs the action's update, which hides it; the
  // repeating timer brings the loop back until that happened.
  wanted = false;
  UINT_PTR wake = SetTimer(nullptr, 0, 30, nullptr);
  for (int i = 0; i < 100 && IsWindowVisible(button->Handle()); ++i) Application->HandleMessage();
  KillTimer(nullptr, wake);
  EXPECT_FALSE(IsWindowVisible(button->Handle()));
  EXPECT_EQ(GetMenuItemCount(menu->Handle()), 1);
  EXPECT_EQ(NativeText(menu->Handle(), 0), L"First");

  // Shown again through the action: both come back, the item with the
  // action's wide caption.
  action->OnUpdate = nullptr;
  action->SetVisible(true);
  EXPECT_TRUE(IsWindowVisible(button->Handle()));
  ASSERT_EQ(GetMenuItemCount(menu->Handle()), 2);
  EXPECT_EQ(NativeText(menu->Handle(), 1), kThai);
}
