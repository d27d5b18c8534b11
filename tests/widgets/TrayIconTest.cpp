// The shared-window timers and the notification-area icon. The shell is
// played by a recorder standing in for Shell_NotifyIconW, and its side of
// the talk by sending the callback message with each mouse event; one test
// goes through Wine's own shell.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/Forms.h"
#include "platform/ImageList.h"
#include "platform/Menus.h"
#include "platform/SubclassChain.h"
#include "tests/support/Pump.h"
#include "widgets/SimpleTimer.h"
#include "widgets/TrayIcon.h"
#include "widgets/UniForms.h"
#include "tests/support/Owned.h"

using kestr::test::PumpFor;
using kestr::test::PumpUntil;

namespace {

using kestr::test::FreeDeleter;
using kestr::test::Owned;

// -- A shell of our own: it keeps the icons added, as the real one does.

struct ShellCall {
  DWORD message;
  NOTIFYICONDATAW data;
};

struct FakeShell {
  std::vector<ShellCall> calls;
  std::vector<UINT> icons;  // ids added and not deleted
  // No notification area: every call fails.
  bool gone = false;

  bool Has(UINT id) const { return std::find(icons.begin(), icons.end(), id) != icons.end(); }
  long Count(DWORD message) const
  {
    return std::count_if(calls.begin(), calls.end(), [message](const ShellCall& c) { return c.message == message; });
  }
};

FakeShell* shell = nullptr;

BOOL FakeNotifyIcon(DWORD message, NOTIFYICONDATAW* data)
{
  shell->calls.push_back({message, *data});
  if (shell->gone) return FALSE;
  switch (message) {
    case NIM_ADD:
      if (shell->Has(data->uID)) return FALSE;
      shell->icons.push_back(data->uID);
      return TRUE;
    case NIM_DELETE:
      if (!shell->Has(data->uID)) return FALSE;
      std::erase(shell->icons, data->uID);
      return TRUE;
    default:
      return shell->Has(data->uID);
  }
}

class TProbeTrayIcon : public TTrayIcon {
  KESTR_CLASS(TProbeTrayIcon, TTrayIcon)
public:
  using TTrayIcon::ClickTimer;
  using TTrayIcon::CycleTimer;
  using TTrayIcon::MenuKeysTimer;
  using TTrayIcon::TTrayIcon;

  std::vector<std::wstring> events;

  void Record()
  {
    OnClick = TNotifyEvent::From([this](TObject*) { events.push_back(L"click"); });
    OnMouseDown = TMouseEvent::From([this](TObject*, TMouseButton b, TShiftState, int, int) {
      events.push_back(L"down " + EnumTypeInfo(b).NameOf(b));
    });
    OnMouseUp = TMouseEvent::From([this](TObject*, TMouseButton b, TShiftState, int, int) {
      events.push_back(L"up " + EnumTypeInfo(b).NameOf(b));
    });
  }
  // What the shell would send for this icon.
  void Shell(UINT event) { SendMessageW(TTrayIconHandler::Current()->Window(), WM_TRAYNOTIFY, IconId(), event); }
};

// A menu that notes where it would show instead of tracking (and runs
// whileShown there).
class TProbePopupMenu : public TPopupMenu {
  KESTR_CLASS(TProbePopupMenu, TPopupMenu)
public:
  using TPopupMenu::TPopupMenu;
  std::vector<POINT> shownAt;
  std::function<void()> whileShown;
  void Popup(int x, int y) override
  {
    shownAt.push_back(POINT{x, y});
    if (whileShown) whileShown();
  }
};

class TrayIconFixture : public testing::Test {
protected:
  void SetUp() override
  {
    shell = &fake;
    ShellNotifyIconCall = FakeNotifyIcon;
  }
  void TearDown() override
  {
    icon.reset();
    ShellNotifyIconCall = saved;
    shell = nullptr;
  }
  TProbeTrayIcon* MakeIcon(TComponent* owner = nullptr)
  {
    icon.reset(new TProbeTrayIcon(owner));
    icon->Record();
    return icon.get();
  }

  FakeShell fake;
  BOOL (*saved)(DWORD, NOTIFYICONDATAW*) = ShellNotifyIconCall;
  Owned<TProbeTrayIcon> icon;
};

// Suites that make windows take the foreground or show forms run alone.
class TrayIconOnDesktop : public TrayIconFixture {};

std::wstring Text(const wchar_t* field)
{
  return field;
}

}  // namespace

// ---------------------------------------------------------------------------
// SimpleTimer

TEST(SimpleTimer, TheSharedWindowStaysUntilTheLastTimerGoes)
{
  ASSERT_EQ(TSimpleTimerHandler::Current(), nullptr);
  auto first = std::make_unique<TSimpleTimer>();
  auto second = std::make_unique<TSimpleTimer>();
  TSimpleTimerHandler* handler = TSimpleTimerHandler::Current();
  ASSERT_NE(handler, nullptr);
  HWND window = handler->Window();
  EXPECT_TRUE(IsWindow(window));
  EXPECT_EQ(handler->RefCount(), 2u);
  EXPECT_NE(first->Id(), second->Id());
  EXPECT_EQ(first->Interval(), 1000u);

  first.reset();
  EXPECT_EQ(TSimpleTimerHandler::Current(), handler);
  EXPECT_TRUE(IsWindow(window));
  second.reset();
  EXPECT_EQ(TSimpleTimerHandler::Current(), nullptr);
  EXPECT_FALSE(IsWindow(window));
}

TEST(SimpleTimer, TicksReachTheirCallbackAndAutoDisableStopsAfterOne)
{
  int ticks = 0;
  TSimpleTimer* seen = nullptr;
  TSimpleTimer timer(5, TNotifyEvent::From([&](TObject* s) {
                       ++ticks;
                       seen = static_cast<TSimpleTimer*>(s);
                     }));
  timer.SetAutoDisable(true);
  EXPECT_TRUE(timer.Start());
  EXPECT_EQ(TSimpleTimerHandler::Current()->RunningCount(), 1u);
  ASSERT_TRUE(PumpUntil([&] { return ticks > 0; }));
  EXPECT_EQ(seen, &timer);
  EXPECT_FALSE(timer.Enabled());
  EXPECT_EQ(TSimpleTimerHandler::Current()->RunningCount(), 0u);
  PumpFor(40);
  EXPECT_EQ(ticks, 1);
}

TEST(SimpleTimer, ZeroIntervalNeverRunsAndChangesRestartOrStop)
{
  TSimpleTimer timer(0, TNotifyEvent::From([](TObject*) {}));
  EXPECT_FALSE(timer.Start());
  timer.SetEnabled(true);
  EXPECT_FALSE(timer.Enabled());
  EXPECT_EQ(TSimpleTimerHandler::Current()->RunningCount(), 0u);

  timer.SetInterval(50);
  timer.SetEnabled(true);
  EXPECT_TRUE(timer.Enabled());
  EXPECT_EQ(TSimpleTimerHandler::Current()->RunningCount(), 1u);
  // Back to 0: the system timer stops, the timer stays enabled.
  timer.SetInterval(0);
  EXPECT_TRUE(timer.Enabled());
  EXPECT_EQ(TSimpleTimerHandler::Current()->RunningCount(), 0u);
  timer.SetInterval(60);
  EXPECT_EQ(TSimpleTimerHandler::Current()->RunningCount(), 1u);
  // No callback: stopped, still enabled.
  timer.SetCallBack(nullptr);
  EXPECT_TRUE(timer.Enabled());
  EXPECT_EQ(TSimpleTimerHandler::Current()->RunningCount(), 0u);
  timer.SetEnabled(false);
  EXPECT_FALSE(timer.Enabled());
}

TEST(SimpleTimer, ARunningTimerTakesANewIntervalAtOnce)
{
  int ticks = 0;
  TSimpleTimer timer(60000, TNotifyEvent::From([&](TObject*) { ++ticks; }));
  timer.SetEnabled(true);
  PumpFor(30);
  ASSERT_EQ(ticks, 0);
  // From a minute to 20 ms: ticks come long before the old interval ends.
  timer.SetInterval(20);
  EXPECT_TRUE(timer.Enabled());
  EXPECT_TRUE(PumpUntil([&] { return ticks >= 3; }, 20000));
  // And back to a minute: the short one stops at once.
  timer.SetInterval(60000);
  PumpFor(30);
  const int seen = ticks;
  PumpFor(200);
  EXPECT_EQ(ticks, seen);
  EXPECT_EQ(TSimpleTimerHandler::Current()->RunningCount(), 1u);
}

TEST(SimpleTimer, ATimerMessageForNoLiveTimerIsIgnored)
{
  int ticks = 0;
  auto counting = TNotifyEvent::From([&](TObject*) { ++ticks; });
  TSimpleTimer keep(1000, counting);
  UINT_PTR goneId;
  {
    TSimpleTimer gone(1000, counting);
    goneId = gone.Id();
  }
  HWND window = TSimpleTimerHandler::Current()->Window();
  for (WPARAM id : {WPARAM(goneId), WPARAM(0), WPARAM(0x7FFF0000), reinterpret_cast<WPARAM>(&keep)}) {
    if (id == keep.Id()) continue;
    SendMessageW(window, WM_TIMER, id, 0);
  }
  EXPECT_EQ(ticks, 0);
  SendMessageW(window, WM_TIMER, keep.Id(), 0);
  EXPECT_EQ(ticks, 1);
}

// ---------------------------------------------------------------------------
// The icon's callbacks

TEST_F(TrayIconFixture, WithoutDblClickHandlerAClickFiresAtButtonUp)
{
  TProbeTrayIcon* t = MakeIcon();
  t->Shell(WM_LBUTTONDOWN);
  EXPECT_FALSE(t->ClickTimer()->Enabled());
  t->Shell(WM_LBUTTONUP);
  EXPECT_EQ(t->events, (std::vector<std::wstring>{L"down mbLeft", L"click", L"up mbLeft"}));
  // An up without a down is no click.
  t->events.clear();
  t->Shell(WM_LBUTTONUP);
  EXPECT_EQ(t->events, (std::vector<std::wstring>{L"up mbLeft"}));
}

TEST_F(TrayIconFixture, WithDblClickHandlerAClickWaitsAndADoubleClickIsNoClick)
{
  TProbeTrayIcon* t = MakeIcon();
  int doubles = 0;
  t->OnDblClick = TNotifyEvent::From([&](TObject*) { ++doubles; });

  // One click: it comes once the double-click time has passed.
  t->Shell(WM_LBUTTONDOWN);
  EXPECT_TRUE(t->ClickTimer()->Enabled());
  EXPECT_EQ(t->ClickTimer()->Interval(), GetDoubleClickTime());
  t->Shell(WM_LBUTTONUP);
  EXPECT_EQ(t->events, (std::vector<std::wstring>{L"down mbLeft", L"up mbLeft"}));
  ASSERT_TRUE(PumpUntil([&] { return !t->ClickTimer()->Enabled(); }));
  EXPECT_EQ(t->events, (std::vector<std::wstring>{L"down mbLeft", L"up mbLeft", L"click"}));

  // A double click, as the shell reports it.
  t->events.clear();
  for (UINT e : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}) t->Shell(e);
  EXPECT_EQ(doubles, 1);
  ASSERT_TRUE(PumpUntil([&] { return !t->ClickTimer()->Enabled(); }));
  EXPECT_EQ(t->events, (std::vector<std::wstring>{L"down mbLeft", L"up mbLeft", L"up mbLeft"}));

  // A third press within the double-click time: still the double click
  // alone, no click after it.
  t->events.clear();
  for (UINT e : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP})
    t->Shell(e);
  EXPECT_EQ(doubles, 2);
  ASSERT_TRUE(PumpUntil([&] { return !t->ClickTimer()->Enabled(); }));
  EXPECT_EQ(std::count(t->events.begin(), t->events.end(), L"click"), 0);
}

TEST_F(TrayIconOnDesktop, RightButtonPopsTheMenuAtTheCursorAndDoubleClickRunsTheDefaultItem)
{
  TProbeTrayIcon* t = MakeIcon();
  Owned<TProbePopupMenu> menu(new TProbePopupMenu(nullptr));
  std::vector<std::wstring> clicked;
  for (int i = 0; i < 3; ++i) {
    auto* item = new TMenuItem(menu.get());
    item->SetCaption(L"item" + std::to_wstring(i));
    item->SetDefault(i > 0);
    item->OnClick = TNotifyEvent::From([&clicked, item](TObject*) { clicked.push_back(item->Caption()); });
    menu->Items()->Add(item);
  }
  t->SetPopupMenu(menu.get());
  POINT cursor{};
  GetCursorPos(&cursor);

  t->Shell(WM_RBUTTONDOWN);
  ASSERT_EQ(menu->shownAt.size(), 1u);
  EXPECT_EQ(menu->shownAt[0].x, cursor.x);
  EXPECT_EQ(menu->shownAt[0].y, cursor.y);
  EXPECT_EQ(menu->PopupComponent(), t);
  t->Shell(WM_LBUTTONDBLCLK);
  EXPECT_EQ(clicked, (std::vector<std::wstring>{L"item1"}));

  // With LeftPopup the left button shows the menu instead.
  t->SetLeftPopup(true);
  t->Shell(WM_LBUTTONDOWN);
  t->Shell(WM_LBUTTONDBLCLK);
  EXPECT_EQ(menu->shownAt.size(), 2u);
  EXPECT_EQ(clicked.size(), 1u);
  // No auto-popup: no menu.
  menu->SetAutoPopup(false);
  t->Shell(WM_RBUTTONDOWN);
  EXPECT_EQ(menu->shownAt.size(), 2u);
  // The menu freed: the icon forgets it.
  menu.reset();
  EXPECT_EQ(t->PopupMenu(), nullptr);
  t->Shell(WM_RBUTTONDOWN);
}

TEST_F(TrayIconOnDesktop, TheCursorEntersWithAMoveAndLeavesWhenItMovesOnWithoutOne)
{
  TProbeTrayIcon* t = MakeIcon();
  std::vector<std::wstring> seen;
  t->OnMouseEnter = TNotifyEvent::From([&](TObject*) { seen.push_back(L"enter"); });
  t->OnMouseExit = TNotifyEvent::From([&](TObject*) { seen.push_back(L"exit"); });
  t->OnMouseMove = TMouseMoveEvent::From([&](TObject*, TShiftState, int, int) { seen.push_back(L"move"); });
  SetCursorPos(100, 100);
  t->Shell(WM_MOUSEMOVE);
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"move"})) << "no enter and exit unless wanted";

  seen.clear();
  t->SetWantEnterExitEvents(true);
  t->Shell(WM_MOUSEMOVE);
  t->Shell(WM_MOUSEMOVE);
  PumpFor(60);
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"enter", L"move", L"move"})) << "the cursor stays put";
  // The shell reports no move once the cursor is off the icon.
  SetCursorPos(300, 200);
  ASSERT_TRUE(PumpUntil([&] { return seen.size() == 4; }));
  EXPECT_EQ(seen.back(), L"exit");
  // Once per exit: the exit timer's later ticks, with the cursor still
  // away and moving on, add nothing.
  PumpFor(100);
  SetCursorPos(320, 220);
  PumpFor(100);
  EXPECT_EQ(seen.size(), 4u);
  t->Shell(WM_MOUSEMOVE);
  EXPECT_EQ(seen[4], L"enter");
  t->SetWantEnterExitEvents(false);
}

TEST_F(TrayIconFixture, OtherEventsByIconVersionAndNothingWhileDisabled)
{
  TProbeTrayIcon* t = MakeIcon();
  std::vector<std::wstring> balloons;
  auto note = [&](const wchar_t* what) {
    return TNotifyEvent::From([&, what](TObject*) { balloons.push_back(what); });
  };
  t->OnBalloonHintShow = note(L"show");
  t->OnBalloonHintHide = note(L"hide");
  t->OnBalloonHintTimeout = note(L"timeout");
  t->OnBalloonHintClick = note(L"click");
  for (UINT e : {NIN_BALLOONSHOW, NIN_BALLOONHIDE, NIN_BALLOONTIMEOUT, NIN_BALLOONUSERCLICK}) t->Shell(e);
  EXPECT_EQ(balloons, (std::vector<std::wstring>{L"show", L"hide", L"timeout", L"click"}));

  struct Case {
    int version;
    UINT event;
    std::vector<std::wstring> events;
  } cases[] = {
      {0, WM_RBUTTONUP, {L"up mbRight"}},
      {0, WM_CONTEXTMENU, {}},
      {1, WM_RBUTTONUP, {}},
      {1, WM_CONTEXTMENU, {L"up mbRight"}},
      {1, NIN_KEYSELECT, {L"up mbRight"}},
      {0, WM_MBUTTONDOWN, {L"down mbMiddle"}},
      {0, WM_MBUTTONUP, {L"up mbMiddle"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    t->events.clear();
    t->SetIconVersion(c.version);
    t->Shell(c.event);
    EXPECT_EQ(t->events, c.events);
  }

  t->events.clear();
  t->SetEnabled(false);
  t->Shell(WM_LBUTTONDOWN);
  t->Shell(WM_LBUTTONUP);
  t->SetEnabled(true);
  EXPECT_TRUE(t->events.empty());
}

TEST_F(TrayIconFixture, ACallbackNamingNoLiveIconIsIgnored)
{
  TProbeTrayIcon* t = MakeIcon();
  UINT goneId;
  {
    Owned<TTrayIcon> gone(new TTrayIcon(nullptr));
    goneId = gone->IconId();
  }
  HWND window = TTrayIconHandler::Current()->Window();
  for (WPARAM id : {WPARAM(goneId), WPARAM(0), reinterpret_cast<WPARAM>(t)}) {
    if (id == t->IconId()) continue;
    SendMessageW(window, WM_TRAYNOTIFY, id, WM_LBUTTONDOWN);
    SendMessageW(window, WM_TRAYNOTIFY, id, WM_LBUTTONUP);
  }
  EXPECT_TRUE(t->events.empty());
  // The handler window is shared by the icons and goes with the last.
  icon.reset();
  EXPECT_EQ(TTrayIconHandler::Current(), nullptr);
  EXPECT_FALSE(IsWindow(window));
}

// ---------------------------------------------------------------------------
// What the shell is given

TEST_F(TrayIconFixture, ShowModifyHideAndTheRecordTheShellGets)
{
  TProbeTrayIcon* t = MakeIcon();
  t->SetHint(L"岚鹊下载");
  fake.calls.clear();
  EXPECT_TRUE(t->ShowIcon());
  EXPECT_TRUE(t->IconVisible());
  ASSERT_EQ(fake.calls.size(), 1u);
  const NOTIFYICONDATAW& d = fake.calls[0].data;
  EXPECT_EQ(fake.calls[0].message, DWORD(NIM_ADD));
  EXPECT_EQ(d.cbSize, DWORD(NOTIFYICONDATAW_V2_SIZE));
  EXPECT_EQ(d.hWnd, TTrayIconHandler::Current()->Window());
  EXPECT_EQ(d.uID, t->IconId());
  EXPECT_EQ(d.uFlags, UINT(NIF_MESSAGE | NIF_ICON | NIF_TIP));
  EXPECT_EQ(d.uCallbackMessage, WM_TRAYNOTIFY);
  ASSERT_NE(Application->SmallIcon(), nullptr);
  EXPECT_EQ(d.hIcon, Application->SmallIcon()) << "without an icon of its own: the program's";
  EXPECT_EQ(Text(d.szTip), L"岚鹊下载");

  t->SetShowHint(false);
  EXPECT_EQ(fake.calls.back().message, DWORD(NIM_MODIFY));
  EXPECT_EQ(Text(fake.calls.back().data.szTip), L"");
  t->SetShowHint(true);
  t->SetIconVisible(false);
  EXPECT_EQ(fake.calls.back().message, DWORD(NIM_DELETE));
  EXPECT_FALSE(fake.Has(t->IconId()));
  EXPECT_FALSE(t->ModifyIcon()) << "the shell no longer knows the icon";
}

TEST_F(TrayIconFixture, TextsAreCutToTheirFieldsByWholeCharacters)
{
  TProbeTrayIcon* t = MakeIcon();
  t->ShowIcon();
  const std::wstring title(70, L'题');
  const std::wstring text(300, L'文');
  fake.calls.clear();
  EXPECT_TRUE(t->ShowBalloon(title, text, 10, bitInfo));
  ASSERT_EQ(fake.calls.size(), 2u);
  // First the balloon shown before goes.
  EXPECT_EQ(fake.calls[0].data.uFlags & NIF_INFO, UINT(NIF_INFO));
  EXPECT_EQ(Text(fake.calls[0].data.szInfo), L"");
  const NOTIFYICONDATAW& d = fake.calls[1].data;
  EXPECT_EQ(d.uFlags, UINT(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO));
  EXPECT_EQ(Text(d.szInfoTitle), std::wstring(63, L'题'));
  EXPECT_EQ(Text(d.szInfo), std::wstring(255, L'文'));
  EXPECT_EQ(d.uTimeout, 10000u);
  EXPECT_EQ(d.dwInfoFlags, DWORD(NIIF_INFO));
  EXPECT_EQ(t->IconData().uFlags, UINT(NIF_MESSAGE | NIF_ICON | NIF_TIP));

  t->SetHint(std::wstring(200, L'提'));
  EXPECT_EQ(Text(fake.calls.back().data.szTip), std::wstring(127, L'提'));

  // A character outside the BMP is two units: never cut in half.
  const std::wstring pair = L"\U00020000";
  struct Case {
    std::wstring text;
    size_t max;
    std::wstring cut;
  } cases[] = {
      {std::wstring(62, L'a') + pair, 63, std::wstring(62, L'a')},
      {std::wstring(61, L'a') + pair + L"b", 63, std::wstring(61, L'a') + pair},
      {std::wstring(62, L'a') + pair, 64, std::wstring(62, L'a') + pair},
      {L"短", 63, L"短"},
      {L"", 63, L""},
  };
  for (const Case& c : cases) EXPECT_EQ(CutToField(c.text, c.max), c.cut) << c.text.size();
  t->ShowBalloon(std::wstring(62, L'a') + pair, L"x", 1, bitNone);
  EXPECT_EQ(Text(fake.calls.back().data.szInfoTitle), std::wstring(62, L'a'));
}

TEST_F(TrayIconFixture, CycleIntervalZeroDoesNotCycle)
{
  TProbeTrayIcon* t = MakeIcon();
  Owned<TImageList> list(new TImageList(nullptr));
  for (int i = 0; i < 2; ++i) {
    TIcon icon;
    icon.SetHandle(CopyIcon(LoadIconW(nullptr, i ? IDI_WARNING : IDI_INFORMATION)));
    list->AddIcon(&icon);
  }
  t->SetIconList(list.get());
  std::vector<int> nexts;
  t->OnCycle = TCycleEvent::From([&](TObject*, int next) { nexts.push_back(next); });

  t->SetCycleIcons(true);
  EXPECT_FALSE(t->CycleTimer()->Enabled());
  PumpFor(50);
  EXPECT_TRUE(nexts.empty());

  // With an interval the icons take turns, from the list's start even
  // when another icon was showing.
  t->SetIconIndex(1);
  t->SetCycleInterval(5);
  t->SetCycleIcons(true);
  ASSERT_TRUE(PumpUntil([&] { return nexts.size() >= 3; }));
  t->SetCycleIcons(false);
  EXPECT_EQ(std::vector<int>(nexts.begin(), nexts.begin() + 3), (std::vector<int>{1, 0, 1}));
  EXPECT_FALSE(t->Icon()->Empty());
  // IconIndex stays within the list.
  t->SetIconIndex(9);
  EXPECT_EQ(t->IconIndex(), 1);
  list.reset();
  EXPECT_EQ(t->IconList(), nullptr);
  EXPECT_EQ(t->IconIndex(), 0);
}

TEST_F(TrayIconFixture, TaskbarCreatedAddsAShownIconAgain)
{
  TProbeTrayIcon* shown = MakeIcon();
  Owned<TTrayIcon> hidden(new TTrayIcon(nullptr));
  shown->ShowIcon();
  // Explorer restarted: its icons are gone.
  fake.icons.clear();
  fake.calls.clear();
  SendMessageW(Application->Handle(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  ASSERT_EQ(fake.calls.size(), 1u);
  EXPECT_EQ(fake.calls[0].message, DWORD(NIM_ADD));
  EXPECT_EQ(fake.calls[0].data.uID, shown->IconId());
  EXPECT_TRUE(fake.Has(shown->IconId()));
}

// ---------------------------------------------------------------------------
// The main form and the tray

namespace {

class TTrayTestForm : public TUniForm {
  KESTR_CLASS(TTrayTestForm, TUniForm)
public:
  static void Publish(TPublisher<TTrayTestForm>& p)
  {
    p.Method(L"TrayIcon1Click", &TTrayTestForm::TrayIcon1Click);
    p.Method(L"TrayIcon1Startup", &TTrayTestForm::TrayIcon1Startup);
    p.Method(L"FormCreate", &TTrayTestForm::FormCreate);
  }
  explicit TTrayTestForm(TComponent* owner) : TUniForm(owner) {}
  int clicks = 0;
  static inline bool showAtStartup = true;
  static inline std::function<void()> whileCreating;
  void FormCreate(TObject*)
  {
    if (whileCreating) whileCreating();
  }
  void TrayIcon1Click(TObject*) { ++clicks; }
  void TrayIcon1Startup(TObject*, bool& show) { show = showAtStartup; }
};

RegisterComponentClass<TTrayTestForm> registerTrayTestForm;

// The test form, made as the program makes its main form, and its icon.
TTrayIcon* MakeTrayForm(TTrayTestForm*& form)
{
  Application->CreateForm(form);
  return dynamic_cast<TTrayIcon*>(form->FindComponent(L"TrayIcon1"));
}

}  // namespace

TEST_F(TrayIconFixture, ALayoutShowsItsIconOnceLoadedAndMayKeepTheMainFormHidden)
{
  TTrayTestForm::showAtStartup = false;
  TTrayTestForm* form = nullptr;
  TTrayIcon* t = MakeTrayForm(form);
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(Application->ShowMainForm());
  EXPECT_EQ(t->PopupMenu(), form->FindComponent(L"PopupMenu1"));
  EXPECT_TRUE(t->MinimizeToTray());
  // The form is made without a word to the shell, and a tip changed before
  // the shell has the icon waits for it; once the program is idle the icon
  // is added, once, with the tip of the moment.
  t->SetHint(L"岚鹊 - 正在下载");
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_TRUE(PumpUntil([&] { return fake.Has(t->IconId()); }, 2000));
  PumpFor(50);
  EXPECT_EQ(fake.Count(NIM_ADD), 1);
  ASSERT_FALSE(fake.calls.empty());
  EXPECT_EQ(fake.calls[0].message, DWORD(NIM_ADD)) << "nothing is changed before the shell has the icon";
  EXPECT_EQ(Text(fake.calls[0].data.szTip), L"岚鹊 - 正在下载");

  SendMessageW(TTrayIconHandler::Current()->Window(), WM_TRAYNOTIFY, t->IconId(), WM_LBUTTONDOWN);
  SendMessageW(TTrayIconHandler::Current()->Window(), WM_TRAYNOTIFY, t->IconId(), WM_LBUTTONUP);
  EXPECT_EQ(form->clicks, 1);
  const UINT id = t->IconId();
  Application->DestroyComponents();
  EXPECT_FALSE(fake.Has(id)) << "freed with its form, the icon goes";
  TTrayTestForm::showAtStartup = true;
}

TEST_F(TrayIconFixture, MessageTurnsTakenWhileTheFormIsMadeLeaveTheShellAlone)
{
  // The main form's start-up takes message turns of its own before the form
  // shows, long enough for the icon's timer to come due.
  bool calledWhileMade = false;
  TTrayTestForm::whileCreating = [&] {
    PumpFor(100);
    calledWhileMade = !fake.calls.empty();
  };
  TTrayTestForm* form = nullptr;
  TTrayIcon* t = MakeTrayForm(form);
  TTrayTestForm::whileCreating = nullptr;
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(calledWhileMade);
  EXPECT_TRUE(PumpUntil([&] { return fake.Has(t->IconId()); }, 2000));
  PumpFor(50);
  EXPECT_EQ(fake.Count(NIM_ADD), 1);
  Application->DestroyComponents();
}

TEST_F(TrayIconFixture, AFormSentToTheTrayBeforeTheProgramIsIdleAddsItsIconOnce)
{
  TTrayTestForm* form = nullptr;
  TTrayIcon* t = MakeTrayForm(form);
  ASSERT_NE(t, nullptr);
  form->HandleNeeded();
  SendMessageW(form->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(fake.Has(t->IconId()));
  PumpFor(100);
  EXPECT_EQ(fake.Count(NIM_ADD), 1);
  Application->DestroyComponents();
}

TEST_F(TrayIconFixture, AnIconFreedBeforeTheProgramIsIdleNeverReachesTheShell)
{
  TTrayTestForm* form = nullptr;
  Application->CreateForm(form);
  ASSERT_NE(form->FindComponent(L"TrayIcon1"), nullptr);
  Application->DestroyComponents();
  PumpFor(100);
  EXPECT_EQ(fake.Count(NIM_ADD), 0);
  EXPECT_TRUE(fake.icons.empty());
}

TEST_F(TrayIconOnDesktop, MinimisingHidesTheFormAndItsTaskbarButtonUntilRestored)
{
  auto* form = new TForm(Application);
  RegisterNewForm(Application, form);
  ASSERT_EQ(Application->MainForm(), form);
  form->SetBounds(50, 50, 300, 200);
  TProbeTrayIcon* t = MakeIcon(form);
  t->SetMinimizeToTray(true);
  int minimised = 0;
  t->OnMinimizeToTray = TNotifyEvent::From([&](TObject*) { ++minimised; });
  form->Show();
  PumpFor(30);
  HWND app = Application->Handle();
  ASSERT_TRUE(IsWindowVisible(form->Handle()));
  ASSERT_TRUE(IsWindowVisible(app));

  // From the form's minimise command.
  SendMessageW(form->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  PumpFor(30);
  EXPECT_EQ(minimised, 1);
  EXPECT_FALSE(IsWindowVisible(form->Handle()));
  EXPECT_FALSE(IsWindowVisible(app)) << "no taskbar button";
  EXPECT_TRUE(t->IconVisible());
  EXPECT_TRUE(fake.Has(t->IconId()));
  EXPECT_TRUE(IsWindowUnicode(form->Handle()));

  t->RestoreMainForm();
  PumpFor(30);
  EXPECT_TRUE(IsWindowVisible(form->Handle()));
  EXPECT_TRUE(IsWindowVisible(app));
  EXPECT_TRUE(t->IconVisible()) << "the icon stays";

  // From the application window (the taskbar button's own minimise).
  SendMessageW(app, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  PumpFor(30);
  EXPECT_FALSE(IsWindowVisible(form->Handle()));
  EXPECT_FALSE(IsWindowVisible(app));
  t->RestoreMainForm();
  PumpFor(30);
  EXPECT_TRUE(IsWindowVisible(form->Handle()));
  EXPECT_FALSE(IsIconic(app));

  // Without MinimizeToTray the form minimises as usual.
  t->SetMinimizeToTray(false);
  SendMessageW(form->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  PumpFor(30);
  EXPECT_TRUE(IsIconic(app));
  EXPECT_EQ(minimised, 1);
  SendMessageW(app, WM_SYSCOMMAND, SC_RESTORE, 0);
  PumpFor(30);
  EXPECT_FALSE(IsIconic(app)) << "the taskbar button's restore brings it back";
  EXPECT_TRUE(IsWindowVisible(form->Handle()));
  EXPECT_EQ(minimised, 1);

  // Another party subclassing the form after the icon: freeing the icon
  // cuts neither it nor the form off.
  int later = 0;
  struct Later {
    int* seen;
    TControlProcHook* hook = nullptr;
    void Proc(TMessage& msg)
    {
      if (msg.Msg == WM_APP + 3) ++*seen;
      hook->CallPrevious(msg);
    }
  } other{&later};
  other.hook = TControlProcHook::Install(form, TWndMethod(&other, &Later::Proc));
  icon.reset();
  SendMessageW(form->Handle(), WM_APP + 3, 0, 0);
  EXPECT_EQ(later, 1);
  other.hook->Remove();
  Application->DestroyComponents();
}

// Another form still shown would keep the application's window (the
// taskbar button) visible: sending the main form to the tray hides it.
TEST_F(TrayIconOnDesktop, TheTaskbarButtonGoesAlsoWhileAnotherFormIsShown)
{
  auto* form = new TForm(Application);
  RegisterNewForm(Application, form);
  ASSERT_EQ(Application->MainForm(), form);
  form->SetBounds(50, 50, 300, 200);
  auto* other = new TForm(Application);
  other->SetBounds(400, 50, 200, 150);
  TProbeTrayIcon* t = MakeIcon(form);
  t->SetMinimizeToTray(true);
  form->Show();
  other->Show();
  PumpFor(30);
  HWND app = Application->Handle();
  ASSERT_TRUE(IsWindowVisible(app));

  SendMessageW(form->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  PumpFor(30);
  EXPECT_FALSE(IsWindowVisible(form->Handle()));
  EXPECT_FALSE(IsWindowVisible(app)) << "no taskbar button";
  t->RestoreMainForm();
  PumpFor(30);
  EXPECT_TRUE(IsWindowVisible(form->Handle()));
  EXPECT_TRUE(IsWindowVisible(app));
  icon.reset();
  Application->DestroyComponents();
}

// With no notification area to hold the icon, nothing on the screen would
// bring a hidden window back: it minimises as a normal window.
TEST_F(TrayIconOnDesktop, WithNoNotificationAreaTheFormMinimisesAsANormalWindow)
{
  auto* form = new TForm(Application);
  RegisterNewForm(Application, form);
  form->SetBounds(50, 50, 300, 200);
  TProbeTrayIcon* t = MakeIcon(form);
  t->SetMinimizeToTray(true);
  int minimised = 0;
  t->OnMinimizeToTray = TNotifyEvent::From([&](TObject*) { ++minimised; });
  form->Show();
  PumpFor(30);
  HWND app = Application->Handle();
  fake.gone = true;

  // From the form's minimise command, and from the application window's.
  for (HWND window : {form->Handle(), app}) {
    SendMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    PumpFor(30);
    EXPECT_TRUE(IsIconic(app));
    EXPECT_TRUE(IsWindowVisible(app)) << "its button stays";
    EXPECT_EQ(minimised, 0);
    SendMessageW(app, WM_SYSCOMMAND, SC_RESTORE, 0);
    PumpFor(30);
    EXPECT_FALSE(IsIconic(app));
    EXPECT_TRUE(IsWindowVisible(form->Handle()));
  }

  // The notification area back: the form goes there again.
  fake.gone = false;
  SendMessageW(form->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  PumpFor(30);
  EXPECT_EQ(minimised, 1);
  EXPECT_FALSE(IsWindowVisible(form->Handle()));
  EXPECT_FALSE(IsWindowVisible(app));
  EXPECT_TRUE(fake.Has(t->IconId()));
  t->RestoreMainForm();
  icon.reset();
  Application->DestroyComponents();
}

// On the X display the menu is kept the foreground window while it shows,
// and only then, however it ends.
TEST_F(TrayIconOnDesktop, TheMenuIsKeptInFrontOnlyWhileItShows)
{
  TProbeTrayIcon* t = MakeIcon();
  Owned<TProbePopupMenu> menu(new TProbePopupMenu(nullptr));
  menu->Items()->Add(new TMenuItem(menu.get()));
  t->SetPopupMenu(menu.get());
  std::vector<bool> keptInFront;
  menu->whileShown = [&] { keptInFront.push_back(t->MenuKeysTimer()->Enabled()); };
  t->Shell(WM_RBUTTONDOWN);
  EXPECT_EQ(keptInFront, (std::vector<bool>{true}));
  EXPECT_FALSE(t->MenuKeysTimer()->Enabled());

  // A menu that raises as it shows.
  menu->whileShown = [&] {
    keptInFront.push_back(t->MenuKeysTimer()->Enabled());
    throw Exception(L"the menu failed");
  };
  t->Shell(WM_RBUTTONDOWN);
  EXPECT_EQ(keptInFront, (std::vector<bool>{true, true}));
  EXPECT_FALSE(t->MenuKeysTimer()->Enabled());
}

TEST_F(TrayIconOnDesktop, TheFormHiddenForItsOwnerGoesToTheTrayOnlyWhenAsked)
{
  auto* form = new TForm(Application);
  RegisterNewForm(Application, form);
  form->SetBounds(50, 50, 300, 200);
  TProbeTrayIcon* t = MakeIcon(form);
  int minimised = 0;
  t->OnMinimizeToTray = TNotifyEvent::From([&](TObject*) { ++minimised; });
  form->Show();
  PumpFor(30);
  HWND app = Application->Handle();
  auto backOnScreen = [&] {
    t->RestoreMainForm();
    if (!IsWindowVisible(form->Handle())) form->Show();
    PumpFor(30);
  };

  // WM_SHOWWINDOW as the system sends it: hidden (0) or shown (1), and why.
  const struct {
    const char* what;
    WPARAM shown;
    LPARAM status;
    bool minimizeToTray;
    bool toTray;
  } cases[] = {
      {"hidden as its owner closes", FALSE, SW_PARENTCLOSING, true, true},
      {"the same without MinimizeToTray", FALSE, SW_PARENTCLOSING, false, false},
      {"hidden as another window is maximised", FALSE, SW_OTHERZOOM, true, false},
      {"hidden by a call of its own", FALSE, 0, true, false},
      {"shown as its owner opens", TRUE, SW_PARENTOPENING, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    t->SetMinimizeToTray(c.minimizeToTray);
    minimised = 0;
    const LRESULT answer = SendMessageW(form->Handle(), WM_SHOWWINDOW, c.shown, c.status);
    PumpFor(30);
    EXPECT_EQ(answer == 1, c.toTray) << "taken, it goes no further";
    EXPECT_EQ(minimised, c.toTray ? 1 : 0);
    EXPECT_EQ(IsWindowVisible(app) != 0, !c.toTray) << "in the tray, no taskbar button";
    if (c.toTray) {
      EXPECT_FALSE(IsWindowVisible(form->Handle()));
      EXPECT_TRUE(t->IconVisible());
    }
    backOnScreen();
  }

  // Shown plainly, it comes to the front of another window of the program.
  Owned<TForm> other(new TForm(nullptr));
  other->SetBounds(400, 50, 200, 150);
  other->Show();
  SetForegroundWindow(other->Handle());
  PumpFor(30);
  ASSERT_EQ(GetForegroundWindow(), other->Handle());
  SendMessageW(form->Handle(), WM_SHOWWINDOW, TRUE, 0);
  PumpFor(30);
  EXPECT_EQ(GetForegroundWindow(), form->Handle());

  // While the program ends, its owner's closing hides it as usual (last:
  // the end cannot be taken back).
  t->SetMinimizeToTray(true);
  minimised = 0;
  Application->Terminate();
  Application->ProcessMessages();
  ASSERT_TRUE(Application->Terminated());
  EXPECT_NE(SendMessageW(form->Handle(), WM_SHOWWINDOW, FALSE, SW_PARENTCLOSING), 1);
  EXPECT_EQ(minimised, 0);
  EXPECT_TRUE(IsWindowVisible(app));
  other.reset();
  icon.reset();
  Application->DestroyComponents();
}

TEST(TrayIconShellOnDesktop, AddModifyAndDeleteThroughWinesShell)
{
  Owned<TTrayIcon> t(new TTrayIcon(nullptr));
  t->SetHint(L"岚鹊");
  ASSERT_TRUE(t->ShowIcon());
  EXPECT_TRUE(t->ModifyIcon());
  t->SetHint(L"岚鹊 - 下载中");
  EXPECT_TRUE(t->ModifyIcon());
  EXPECT_TRUE(t->HideIcon());
  EXPECT_FALSE(t->ModifyIcon()) << "the shell no longer knows the icon";
}
