// Browser behaviour that needs the shared desktop (the active window, the
// focus, what lies under a point, pop-up menus): the self-shown context
// menu, the application-window focus hook and the mouse-wheel hook.
#include <gtest/gtest.h>

#include "tests/support/Pump.h"
#include "tests/widgets/BrowserTestUtil.h"
#include "widgets/HostedBrowser.h"

using namespace kestr::test;

namespace {

// What the browser passes as the command target of a context menu: a
// window to own the menu, and no encoding menu.
class FakeCommandTarget : public IOleWindow, public IOleCommandTarget {
public:
  explicit FakeCommandTarget(HWND window) : window_(window) {}
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override
  {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IOleWindow) *out = static_cast<IOleWindow*>(this);
    if (iid == IID_IOleCommandTarget) *out = static_cast<IOleCommandTarget*>(this);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override { return --refs_; }
  STDMETHODIMP GetWindow(HWND* window) override
  {
    *window = window_;
    return S_OK;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return S_OK; }
  STDMETHODIMP QueryStatus(const GUID*, ULONG, OLECMD*, OLECMDTEXT*) override { return S_OK; }
  STDMETHODIMP Exec(const GUID*, DWORD, DWORD, VARIANT*, VARIANT*) override { return OLECMDERR_E_NOTSUPPORTED; }
  LONG refs_ = 1;

private:
  HWND window_;
};

struct MenuCheck {
  HMENU menu = nullptr;
  UINT before = 0;
  UINT after = 0;
  bool checked = false;
} menuCheck;

void CALLBACK InspectMenu(HWND, UINT, UINT_PTR id, DWORD)
{
  KillTimer(nullptr, id);
  menuCheck.after = GetMenuState(menuCheck.menu, 2139, MF_BYCOMMAND);
  menuCheck.checked = true;
  EndMenu();
}

struct BrowserOnDesktop : ::testing::Test {
  FormPtr form = MakeBrowserForm();
  THostedBrowser* browser = nullptr;

  void SetUp() override
  {
    browser = new THostedBrowser(form.get());
    browser->SetParent(form.get());
    browser->SetBounds(0, 0, 300, 200);
    form->Show();
    SetForegroundWindow(form->Handle());
    SetActiveWindow(form->Handle());
    PumpFor(50);
  }
};

}  // namespace

TEST_F(BrowserOnDesktop, SelfShownMenuLacksDisabledItems)
{
  browser->DisabledPopupMenuItems = {rcsViewSource};
  browser->OnFilterPopupMenu = TFilterPopupMenuEvent::From([](TObject*, DWORD, HMENU menu, IDispatch*) {
    menuCheck.menu = menu;
    menuCheck.before = GetMenuState(menu, 2139, MF_BYCOMMAND);
    SetTimer(nullptr, 0, 50, InspectMenu);
  });
  FakeCommandTarget target(form->Handle());
  auto handler = HostInterface<IDocHostUIHandler>(static_cast<IOleClientSite*>(browser->Site()), IID_IDocHostUIHandler);
  POINT at = form->ClientToScreen(POINT{20, 20});
  HRESULT hr = handler->ShowContextMenu(CONTEXT_MENU_DEFAULT, &at, static_cast<IOleWindow*>(&target), nullptr);
  if (hr == S_FALSE) GTEST_SKIP() << "the browser's menu resources are missing";
  EXPECT_EQ(hr, S_OK);
  ASSERT_TRUE(menuCheck.checked);
  EXPECT_NE(menuCheck.before, static_cast<UINT>(-1));  // the browser's menu has it
  EXPECT_EQ(menuCheck.after, static_cast<UINT>(-1));   // ours does not
}

TEST_F(BrowserOnDesktop, FocusHookPostsToTheActiveBrowser)
{
  // The focus in a window of the page, which the form does not know.
  HWND page = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, browser->Handle(), nullptr,
                              nullptr, nullptr);
  form->SetActiveControl(browser);
  ::SetFocus(page);
  ASSERT_EQ(form->ActiveControl(), browser);
  ASSERT_EQ(Screen->ActiveCustomForm(), form.get());
  ASSERT_EQ(GetActiveWindow(), form->Handle());
  TAppHookWindow* hook = BrowserControl()->FocusControl()->FocusObject()->HookWindow();
  MSG pending;
  while (PeekMessageW(&pending, browser->Handle(), WM_BROWSERTAKEFOCUS, WM_BROWSERTAKEFOCUS, PM_REMOVE)) {
  }
  TMessage other{WM_SIZE, 0, 0, 0};
  EXPECT_FALSE(hook->HookProc(other));
  EXPECT_FALSE(PeekMessageW(&pending, browser->Handle(), WM_BROWSERTAKEFOCUS, WM_BROWSERTAKEFOCUS, PM_NOREMOVE));
  TMessage activate{CM_ACTIVATE, 0, 0, 0};
  EXPECT_FALSE(hook->HookProc(activate));  // never consumed
  EXPECT_TRUE(PeekMessageW(&pending, browser->Handle(), WM_BROWSERTAKEFOCUS, WM_BROWSERTAKEFOCUS, PM_REMOVE));
  // The browser having the focus: nothing to do.
  ::SetFocus(browser->Handle());
  EXPECT_FALSE(hook->HookProc(activate));
  EXPECT_FALSE(PeekMessageW(&pending, browser->Handle(), WM_BROWSERTAKEFOCUS, WM_BROWSERTAKEFOCUS, PM_NOREMOVE));
  DestroyWindow(page);
}

TEST_F(BrowserOnDesktop, WheelGivesTheFocusToTheBrowserUnderTheCursor)
{
  HWND page = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, 0, 0, 200, 150, browser->Handle(),
                              nullptr, nullptr, nullptr);
  TEWBMouseHook* hook = BrowserControl()->MouseWheelFix()->HookObject();
  ASSERT_NE(hook, nullptr);
  MOUSEHOOKSTRUCTEX record{};
  record.pt = form->ClientToScreen(POINT{30, 30});
  ASSERT_EQ(WindowFromPoint(record.pt), page);
  auto wheel = [&] { return hook->HandleMouse(HC_ACTION, WM_MOUSEWHEEL, reinterpret_cast<LPARAM>(&record)); };

  // The event may take the message.
  ::SetFocus(form->Handle());
  bool take = true;
  hook->OnMouseWheel = TMouseWheelEvent::From([&](TObject*, POINT, HWND window, MOUSEHOOKSTRUCT*, bool& handled) {
    EXPECT_EQ(window, page);
    handled = take;
  });
  EXPECT_NE(wheel(), 2);
  EXPECT_EQ(GetFocus(), form->Handle());

  take = false;
  EXPECT_EQ(wheel(), 2);
  EXPECT_EQ(GetFocus(), page);
  // Already in that browser: the wheel goes on to the page.
  EXPECT_NE(wheel(), 2);

  // Over an inactive form, with ActiveFormOnly, nothing happens.
  ::SetFocus(form->Handle());
  FormPtr front = MakeBrowserForm();
  front->SetBounds(600, 600, 100, 100);
  front->Show();
  SetActiveWindow(front->Handle());
  PumpFor(20);
  hook->ActiveFormOnly = true;
  EXPECT_NE(wheel(), 2);
  hook->ActiveFormOnly = false;
  hook->OnMouseWheel = nullptr;
  DestroyWindow(page);
}
