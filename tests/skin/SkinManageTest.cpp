// The skin manager's actions on real windows (skin all, unskin all, reload,
// refresh, re-skin one window and the codes without an action), the popup
// menus it skins by where they come from, the dialogs it leaves alone, and a
// manager linked to it.
#include <gtest/gtest.h>

#include <functional>

#include "skin/SkinMenu.h"
#include "tests/skin/SkinFormFixtures.h"

using namespace skintest;
using kestr::test::PumpFor;
using kestr::test::PumpUntil;

namespace {

MenuOwned<TForm> ShownForm(int x)
{
  MenuOwned<TForm> form(new TForm(nullptr));
  form->SetBounds(x, 60, 300, 220);
  form->SetCaption(L"Managed");
  form->Show();
  PumpFor(30);
  return form;
}

bool Attached(TSkinForm* f)
{
  // A null skinner gives false before any member is read; a skinner counts as attached only when
  // its state is attached and its timer exists and is running.
  return f && f->State() == TSkinForm::StateAttached && f->Timer() && f->Timer()->Enabled();
}

// Queues the action for the skin data and waits for the timer to run it.
void RunAction(TSkinManage* manager, TSkinData* skin, int code)
{
  // The current skin data is set before the action is queued, because each test afterwards checks
  // whether the action cleared it again.
  manager->SetCurrentSkinData(skin);
  manager->QueueSkinAction(code, 10);
  // The action timer turning off is the sign that the queued action has run; a failed ASSERT here
  // leaves only this helper, so the calling test goes on to its own checks.
  ASSERT_TRUE(PumpUntil([&] { return !manager->ActionTimer()->Enabled(); }, 3000));
  // These extra 30 ms let the windows the action touched handle their repaint and skinning
  // messages before anything is captured.
  PumpFor(30);
}

// A caption colour unlike kTopActive, so the reload case can tell whether the new package is the
// one being drawn.
constexpr TColor kReloadedTop = RGB(10, 180, 180);

// Notes when a watched component goes.
class TFreeWatch : public TComponent {
public:
  // It has no owner, so no owner frees it; the MenuOwned holder in World decides when it goes.
  TFreeWatch() : TComponent(nullptr) {}
  // FreeNotification makes c call Notification on this watcher when c is destroyed.
  void Watch(TComponent* c) { c->FreeNotification(this); }
  std::vector<TComponent*> gone;

protected:
  void Notification(TComponent* component, TOperation operation) override
  {
    TComponent::Notification(component, operation);
    // Only removals are recorded, in the order they happen, so `gone` lists every watched skinner
    // that was destroyed since Watch.
    if (operation == TOperation::opRemove) gone.push_back(component);
  }
};

}  // namespace

TEST(SkinManageOnDesktop, ActionsByTheirCode)
{
  // A fresh World is built for each case, so no case sees the windows, skinners or event count of
  // another.
  struct World {
    MenuOwned<TSkinData> skin = MakeFrameSkin({.withMenuBar = false});
    std::unique_ptr<ManagerScope> scope;
    MenuOwned<TForm> skinned, other, hidden;
    TSkinForm* first = nullptr;  // the skinner of `skinned` before the action
    int changed = 0;
    MenuOwned<TFreeWatch> watch{new TFreeWatch};
    World()
    {
      // The manager scope is created before the event handler and the forms, so the forms are
      // shown while the manager already exists.
      scope = std::make_unique<ManagerScope>(skin.get());
      // The handler counts how often the skin data reports a change; cases marked `ends` expect
      // exactly one call.
      skin->OnSkinChanged = TNotifyEvent::From([this](TObject* sender) {
        EXPECT_EQ(sender, skin.get());
        ++changed;
      });
      skinned = ShownForm(40);
      // With forms 300 wide, left edges of 40 and 380 keep them apart: 40 + 300 = 340 < 380.
      other = ShownForm(380);
      hidden.reset(new TForm(nullptr));
      hidden->SetBounds(100, 300, 200, 150);
      // `hidden` gets a window handle but is never shown, so skin-all can meet a window that
      // exists but is not visible.
      hidden->HandleNeeded();
      // Only `skinned` is skinned here; `other` starts without a skinner, which the default check
      // relies on.
      first = scope->Skin(skinned->Handle());
      if (first) watch->Watch(first);
    }
    TSkinManage* M() const { return scope->manager; }
  };
  struct Case {
    int code;
    const char* what;
    std::function<void(World&)> arrange;
    std::function<void(World&)> check;
    // False only for re-skin of one window, which neither fires the change event nor clears the
    // current skin data.
    bool ends;  // the event fires and the current skin data is cleared
  };
  const Case cases[] = {
      {1, "skin all while active", nullptr,
       [](World& w) {
         // Skin-all reaches `other`; the wait lasts until its new skinner is attached with its
         // timer running.
         ASSERT_TRUE(PumpUntil([&] { return Attached(w.M()->FindForm(w.other->Handle())); }, 3000));
         EXPECT_EQ(w.M()->FindForm(w.skinned->Handle()), w.first) << "a skinned form keeps its skinner";
         EXPECT_EQ(SendMessageW(w.other->Handle(), SKIN_QUERY, 0, 0), 1);
         EXPECT_EQ(w.M()->FindForm(w.hidden->Handle()), nullptr) << "a hidden form is skinned when it shows";
         EXPECT_FALSE(w.M()->MDIPass());
       },
       true},
      {2, "unskin all", nullptr,
       [](World& w) {
         EXPECT_EQ(w.M()->FormCount(), 0);
         EXPECT_NE(SendMessageW(w.skinned->Handle(), SKIN_QUERY, 0, 0), 1);
         EXPECT_FALSE(w.M()->Skinning());
       },
       true},
      {3, "reload",
       [](World& w) {
         // The form is brought to the front so its caption is drawn in the active colour,
         // kTopActive, before the reload.
         SetForegroundWindow(w.skinned->Handle());
         PumpFor(30);
         auto before = CaptureWindow(w.skinned->Handle());
         // The pixel sampled lies mid-width, two pixels down in the captured window, inside the
         // caption; the reload check samples the same spot.
         EXPECT_EQ(Px(*before, WindowWidth(w.skinned->Handle()) / 2, 2), kTopActive);
         // The same component takes another package: a new caption colour.
         auto next = MakeFrameSkin({.withMenuBar = false, .topActive = kReloadedTop});
         // The new package's bytes are copied into this component's own stream, so the same
         // TSkinData loads a new skin; `next` may go once the copy is done.
         TMemoryStream* stream = w.skin->SkinStream();
         stream->Clear();
         next->SkinStream()->SetPosition(0);
         stream->CopyFrom(*next->SkinStream(), next->SkinStream()->Size());
         stream->SetPosition(0);
         // LoadSkin reads from the start of the stream, which is why its position is reset to 0
         // just above.
         ASSERT_TRUE(w.skin->LoadSkin());
       },
       [](World& w) {
         EXPECT_TRUE(w.watch->gone.empty()) << "the skinner stays";
         auto pic = CaptureWindow(w.skinned->Handle());
         EXPECT_EQ(Px(*pic, WindowWidth(w.skinned->Handle()) / 2, 2), kReloadedTop) << "the new skin's caption";
       },
       true},
      {6, "refresh",
       [](World& w) {
         // The skinner is detached and marked detached, so the refresh can only be seen by its
         // removal from the manager's list.
         TSkinForm* f = w.scope->Skin(w.other->Handle());
         f->Detach();
         f->MarkDetached();
       },
       [](World& w) {
         EXPECT_EQ(w.M()->FindForm(w.other->Handle()), nullptr) << "the detached skinner is gone";
         EXPECT_EQ(w.M()->FindForm(w.skinned->Handle()), w.first);
         EXPECT_EQ(w.M()->FormCount(), 1);
       },
       true},
      {7, "re-skin one window", [](World& w) { w.M()->SetReskinWindow(w.skinned->Handle()); },
       [](World& w) {
         TSkinForm* now = w.M()->FindForm(w.skinned->Handle());
         ASSERT_NE(now, nullptr);
         // The old skinner of `skinned` is destroyed rather than reused, and it is the only
         // watched component that went.
         EXPECT_EQ(w.watch->gone, std::vector<TComponent*>{w.first}) << "the old skinner went";
         EXPECT_TRUE(PumpUntil([&] { return Attached(w.M()->FindForm(w.skinned->Handle())); }, 3000));
         EXPECT_EQ(w.M()->FormCount(), 1);
         EXPECT_EQ(SendMessageW(w.skinned->Handle(), SKIN_QUERY, 0, 0), 1);
       },
       false},
      {4, "code 4", nullptr, nullptr, true},
      {5, "code 5", nullptr, nullptr, true},
      {8, "code 8", nullptr, nullptr, true},
      {1000, "code 1000", nullptr, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    ASSERT_TRUE(Attached(w.first));
    if (c.arrange) c.arrange(w);
    RunAction(w.M(), w.skin.get(), c.code);
    if (c.check) {
      c.check(w);
    } else {
      // With no check given, the case only proves that the windows are exactly as World left them.
      EXPECT_EQ(w.M()->FindForm(w.skinned->Handle()), w.first) << "nothing else happens";
      EXPECT_EQ(w.M()->FindForm(w.other->Handle()), nullptr);
    }
    EXPECT_EQ(w.changed, c.ends ? 1 : 0);
    EXPECT_EQ(w.M()->CurrentSkinData(), c.ends ? nullptr : w.skin.get());
  }
}

TEST(SkinManageOnDesktop, PopupMenusBySourceAndSkinControls)
{
  // The test shows each menu source being skinned only when its own control type is in the skin's
  // set: popup needs xcPopupMenu, bar accepts xcMainMenu or xcMenuItem, system needs xcSystemMenu.
  const TSkinControlTypes popup{xcPopupMenu}, bar{xcMainMenu}, item{xcMenuItem}, system{xcSystemMenu};
  const struct {
    int source;
    TSkinControlTypes controls;
    bool skinning;
    bool skinned;
  } cases[] = {
      {TSkinManage::MenuFromPopup, popup, true, true},
      {TSkinManage::MenuFromPopup, TSkinControlTypes{xcMainMenu, xcMenuItem, xcSystemMenu}, true, false},
      {TSkinManage::MenuFromBar, bar, true, true},
      {TSkinManage::MenuFromBar, item, true, true},
      {TSkinManage::MenuFromBar, TSkinControlTypes{xcPopupMenu, xcSystemMenu}, true, false},
      {TSkinManage::MenuFromSystem, system, true, true},
      {TSkinManage::MenuFromSystem, TSkinControlTypes{xcPopupMenu, xcMainMenu, xcMenuItem}, true, false},
      {TSkinManage::MenuFromPopup, popup, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "source " << c.source << ", skinning " << c.skinning);
    auto skin = MakeFrameSkin({.withMenuBar = false});
    skin->SetSkinControls(c.controls);
    ManagerScope scope(skin.get());
    // With skinning off no popup is skinned, whatever the control set, as the last case shows.
    scope.manager->SetSkinning(c.skinning);
    scope.manager->SetMenuSource(c.source);
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 1, L"One");
    // "#32768" is the system class of popup-menu windows, so the manager sees a window of the kind
    // real popup menus use.
    HWND window = CreateWindowExW(WS_EX_TOPMOST, L"#32768", L"", WS_POPUP, 40, 40, 100, 40, nullptr, nullptr,
                                  nullptr, menu);
    ASSERT_NE(window, nullptr);
    scope.manager->SkinPopupMenu(window);
    EXPECT_EQ(scope.manager->PopupCount(), c.skinned ? 1 : 0);
    EXPECT_EQ(SendMessageW(window, SKIN_QUERY, 0, 0) == 1, c.skinned);
    // The window goes: so does its skinner, and the source is a popup's again.
    scope.manager->UnskinWindow(window);
    EXPECT_EQ(scope.manager->PopupCount(), 0);
    if (c.skinned) {
      EXPECT_EQ(scope.manager->MenuSource(), TSkinManage::MenuFromPopup);
    }
    // The window is destroyed before its menu, which it may still refer to.
    DestroyWindow(window);
    DestroyMenu(menu);
  }
}

namespace {

INT_PTR CALLBACK QuietDialogProc(HWND, UINT, WPARAM, LPARAM)
{
  // Returning FALSE for every message leaves all handling to the default dialog procedure.
  return FALSE;
}

// A dialog of the system's dialog class with the given extra style bits.
HWND MakeStyledDialog(DWORD extraStyle)
{
  // The words follow the in-memory dialog template: style, extended style, item count, x, y, cx,
  // cy, menu, class, then the title; with no font style bit, no font entry follows.
  std::vector<WORD> t;
  auto dword = [&](DWORD v) {
    t.push_back(LOWORD(v));
    t.push_back(HIWORD(v));
  };
  dword(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | extraStyle);
  dword(0);
  t.push_back(0);  // no items
  // Position and size are in dialog units, not pixels.
  t.push_back(10), t.push_back(10), t.push_back(120), t.push_back(60);
  t.push_back(0), t.push_back(0);  // no menu, default class
  // 11 WORDs come before the title, and "Dialog" with its terminating zero adds 7 more.
  for (wchar_t ch : std::wstring(L"Dialog")) t.push_back(static_cast<WORD>(ch));
  t.push_back(0);
  return CreateDialogIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(t.data()), nullptr,
                                    QuietDialogProc, 0);
}

}  // namespace

TEST(SkinManageOnDesktop, DialogsWithStyleBit0x200AreLeftAlone)
{
  auto skin = MakeFrameSkin({.withMenuBar = false});
  ManagerScope scope(skin.get());
  const struct {
    DWORD style;
    bool skinned;
  } cases[] = {{0, true}, {0x200, false}, {DS_MODALFRAME, true}, {DS_MODALFRAME | 0x200, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "style bits 0x" << std::hex << c.style);
    HWND dialog = MakeStyledDialog(c.style);
    ASSERT_NE(dialog, nullptr);
    // The check ensures the bit really stands in the window's style after creation, so the result
    // of SkinWindow can be laid to that bit.
    ASSERT_EQ(GetWindowLongW(dialog, GWL_STYLE) & 0x200, static_cast<LONG>(c.style & 0x200));
    PumpFor(20);
    EXPECT_EQ(scope.manager->SkinWindow(dialog), c.skinned);
    EXPECT_EQ(scope.manager->FindForm(dialog) != nullptr, c.skinned);
    DestroyWindow(dialog);
    PumpFor(20);
    // Purge clears the destroyed dialog's skinner from the manager's list before the next case
    // makes a new dialog.
    scope.manager->Purge();
  }
}

TEST(SkinManageOnDesktop, ALinkedManagerWorksOnTheMastersLists)
{
  auto skin = MakeFrameSkin({.withMenuBar = false});
  ManagerScope scope(skin.get());
  TSkinManage* master = scope.manager;
  auto first = ShownForm(40);
  auto second = ShownForm(380);
  // An id used only to compare against the ModuleId of the skinners the linked manager makes.
  constexpr intptr_t kModule = 0x7F0000;

  // Unlinked, a manager of a module has nothing to skin with.
  auto linked = std::make_unique<TSkinManage>(false, kModule);
  // Before linking it has no skin data and no list of its own, so it skins nothing.
  EXPECT_FALSE(linked->SkinWindow(first->Handle()));

  linked->LinkTo(master);
  ASSERT_EQ(linked->Master(), master);
  EXPECT_EQ(linked->State(), TSkinManage::StateActive);
  EXPECT_TRUE(linked->Skinning());
  // Once linked it shares the master's main skin data instead of having its own.
  EXPECT_EQ(linked->MainSkinData(), master->MainSkinData());
  EXPECT_EQ(linked->SkinDataCount(), 1);

  // What it skins is in the master's list, marked as its module's.
  ASSERT_TRUE(linked->SkinWindow(first->Handle()));
  TSkinForm* made = master->FindForm(first->Handle());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->ModuleId(), kModule);
  EXPECT_TRUE(PumpUntil([&] { return Attached(made); }, 3000));
  EXPECT_EQ(SendMessageW(first->Handle(), SKIN_QUERY, 0, 0), 1);

  // The master's unskin-all turns its skinning off; its skin-all turns it
  // on again and runs on it too.
  RunAction(master, skin.get(), 2);
  // The master's unskin-all reaches the linked manager too: its skinning goes off and it holds no
  // forms.
  EXPECT_FALSE(linked->Skinning());
  EXPECT_EQ(linked->FormCount(), 0);
  RunAction(master, skin.get(), 1);
  EXPECT_TRUE(linked->Skinning());
  EXPECT_TRUE(PumpUntil([&] { return !linked->ActionTimer()->Enabled(); }, 3000)) << "its own skin-all ran";
  EXPECT_EQ(master->FormCount(), 2);

  // A linked manager that goes takes the skinners of its module with it.
  ASSERT_TRUE(master->FindForm(first->Handle()) && master->FindForm(second->Handle()));
  // The first form's skinner was made again by the master's skin-all, so it is detached, marked
  // and purged; this lets the linked manager make a new one that carries its module id.
  master->FindForm(first->Handle())->Detach();
  master->FindForm(first->Handle())->MarkDetached();
  master->Purge();
  ASSERT_TRUE(linked->SkinWindow(first->Handle()));
  EXPECT_EQ(master->FindForm(first->Handle())->ModuleId(), kModule);
  // Destroying the linked manager removes only the skinners marked with its module; the second
  // form's skinner, made by the master, stays.
  linked.reset();
  EXPECT_EQ(master->FindForm(first->Handle()), nullptr);
  EXPECT_NE(master->FindForm(second->Handle()), nullptr);
  EXPECT_EQ(master->FormCount(), 1);

  // Unlinked again: nothing shared, skinning off, its hook gone.
  auto other = std::make_unique<TSkinManage>(false, kModule + 1);
  other->LinkTo(master);
  other->InstallHook();
  ASSERT_TRUE(other->HookInstalled());
  // Unlinking shuts the manager down: its state, skinning, shared skin data and hook are all
  // cleared.
  other->LinkTo(nullptr);
  EXPECT_EQ(other->Master(), nullptr);
  EXPECT_EQ(other->State(), TSkinManage::StateShutDown);
  EXPECT_FALSE(other->Skinning());
  EXPECT_EQ(other->MainSkinData(), nullptr);
  EXPECT_FALSE(other->HookInstalled());
  // Even with skinning on again it has no list to put a skinner in.
  auto third = ShownForm(200);
  other->SetSkinning(true);
  // Turning skinning back on is not enough; without a master it has no list to hold a skinner, so
  // nothing is added to the master's.
  EXPECT_FALSE(other->SkinWindow(third->Handle()));
  EXPECT_EQ(master->FindForm(third->Handle()), nullptr);
  EXPECT_EQ(master->FormCount(), 1);
}

namespace {

LRESULT CALLBACK PlainWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
  // Every message goes to the default window procedure, so the window paints only what its class
  // gives it.
  return DefWindowProcW(window, msg, wParam, lParam);
}

// A shown top-level window of a class of the program's own, named as given.
HWND OwnClassWindow(const wchar_t* cls)
{
  WNDCLASSW wc{};
  wc.lpfnWndProc = PlainWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = cls;
  // On a second call with the same class name, registration fails but the class from the first
  // call stays, so the window is still made.
  RegisterClassW(&wc);
  HWND w = CreateWindowExW(0, cls, L"Own class", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 80, 80, 300, 200, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  PumpFor(20);
  return w;
}

}  // namespace

TEST(SkinManageOnDesktop, PreviewWindowsAreSkinnedOnlyWithThePreviewOption)
{
  auto skin = MakeFrameSkin({.withMenuBar = false});
  ManagerScope scope(skin.get());
  const struct {
    const char* what;
    const wchar_t* cls;
    bool previewOption;
    bool skinned;
  } cases[] = {{"preview class with the option", L"KestrPrintPreview", true, true},
               {"preview class without it", L"KestrPrintPreview", false, false},
               {"other class without it", L"KestrPrintView", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The preview option is set or cleared on a copy of the skin's options, then written back
    // before the window is made, so each case starts from its own setting.
    TSkinOptions options = skin->Options();
    if (c.previewOption)
      options.Include(xoPreview);
    else
      options.Exclude(xoPreview);
    skin->SetOptions(options);
    HWND w = OwnClassWindow(c.cls);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(scope.manager->SkinWindow(w), c.skinned);
    DestroyWindow(w);
    PumpFor(20);
    scope.manager->Purge();
  }
}

TEST(SkinManageOnDesktop, ASizeGripMadeOnASkinnedWindowGetsItsSkinner)
{
  auto skin = MakeFrameSkin({.withMenuBar = false});
  ManagerScope scope(skin.get());
  MenuOwned<TForm> form = ShownForm(60);
  ASSERT_NE(scope.Skin(form->Handle()), nullptr);
  // The hook is installed after the form is skinned, so the grip and the bar are made while the
  // hook is in place.
  scope.manager->InstallHook();
  auto child = [&](DWORD style) {
    return CreateWindowExW(0, L"ScrollBar", L"", WS_CHILD | WS_VISIBLE | style, 10, 10, 16, 16, form->Handle(),
                           nullptr, GetModuleHandleW(nullptr), nullptr);
  };
  // Both children are scroll-bar windows; only the style bit tells the grip apart from the plain
  // vertical bar.
  HWND grip = child(SBS_SIZEGRIP);
  HWND bar = child(SBS_VERT);
  PumpFor(30);
  EXPECT_EQ(SendMessageW(grip, SKIN_QUERY, 0, 0), 1) << "the grip is skinned as it is made";
  EXPECT_EQ(SendMessageW(bar, SKIN_QUERY, 0, 0), 0) << "a scroll bar is no grip";
  DestroyWindow(grip);
  DestroyWindow(bar);
}

TEST(SkinManageOnDesktop, BareWindowsOfAnotherModuleAreLeftAlone)
{
  auto skin = MakeFrameSkin({.withMenuBar = false});
  ManagerScope scope(skin.get());
  const struct {
    const char* what;
    HINSTANCE instance;
    bool skinned;
  } cases[] = {{"the program's own", GetModuleHandleW(nullptr), true},
               {"another module's", GetModuleHandleW(L"user32.dll"), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both windows are of the system STATIC class; only the instance handle given at creation
    // differs.
    HWND w = CreateWindowExW(0, L"STATIC", L"Bare", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 80, 80, 300, 200, nullptr,
                             nullptr, c.instance, nullptr);
    ASSERT_NE(w, nullptr);
    // The window keeps the instance handle it was created with, so the skinning decision can rest
    // on that handle alone.
    ASSERT_EQ(reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(w, GWLP_HINSTANCE)), c.instance);
    PumpFor(20);
    EXPECT_EQ(scope.manager->SkinWindow(w), c.skinned);
    DestroyWindow(w);
    PumpFor(20);
    scope.manager->Purge();
  }
}

TEST(SkinManageOnDesktop, DialogsTakeTheDialogSkinAndFormsTheMainOne)
{
  auto main = MakeFrameSkin({.withMenuBar = false});
  auto dialogSkin = MakeFrameSkin({.withMenuBar = false});
  // The second skin data is marked as one for dialogs, so the manager can choose by window kind
  // between it and the main one.
  dialogSkin->SetSkinFormtype(sfDialog);
  ManagerScope scope(main.get());
  scope.manager->AddSkinData(dialogSkin.get());
  HWND dialog = MakeStyledDialog(0);
  ASSERT_NE(dialog, nullptr);
  PumpFor(20);
  ASSERT_TRUE(scope.manager->SkinWindow(dialog));
  ASSERT_NE(scope.manager->FindForm(dialog), nullptr);
  EXPECT_EQ(scope.manager->FindForm(dialog)->SkinData(), dialogSkin.get());
  MenuOwned<TForm> form = ShownForm(60);
  ASSERT_TRUE(scope.manager->SkinWindow(form->Handle()));
  EXPECT_EQ(scope.manager->FindForm(form->Handle())->SkinData(), main.get());
  DestroyWindow(dialog);
  PumpFor(20);
}

TEST(SkinManageOnDesktop, AnUnskinnedBareWindowShowsItsOwnBackgroundAgain)
{
  auto skin = MakeFrameSkin({.withMenuBar = false});
  ManagerScope scope(skin.get());
  WNDCLASSW wc{};
  wc.lpfnWndProc = PlainWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  // A white class background, so the unskinned window's own background can be told apart from the
  // skin's face colour.
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = L"KestrWhiteWindow";
  RegisterClassW(&wc);
  HWND w = CreateWindowExW(0, wc.lpszClassName, L"White", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 80, 80, 300, 200,
                           nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(w, nullptr);
  PumpFor(30);
  ASSERT_NE(scope.Skin(w), nullptr);
  auto middle = [&] {
    RECT wr{}, cr{};
    GetWindowRect(w, &wr);
    GetClientRect(w, &cr);
    // The client centre is turned into screen coordinates, then offset from the window's top-left
    // corner, because the captured picture spans the whole window, frame included.
    POINT c{cr.right / 2, cr.bottom / 2};
    ClientToScreen(w, &c);
    return Px(*WindowPixels(w), c.x - wr.left, c.y - wr.top);
  };
  RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  PumpFor(30);
  EXPECT_EQ(middle(), kFace) << "skinned: the skin's face";
  RunAction(scope.manager, skin.get(), 2);
  // No redraw is requested between the action and this sample, so the white can only come from the
  // unskinning itself.
  EXPECT_EQ(middle(), clWhite) << "unskinned: its own background, without being asked to paint";
  DestroyWindow(w);
}
