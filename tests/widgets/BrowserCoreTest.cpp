// The browser host's answers, asked through its client site as the
// browser asks them: host information, ambient properties, keys, context
// menus, option keys, drop targets, commands, script errors, services,
// authentication, focus, zoom and window moves.
#include <gtest/gtest.h>

#include "platform/Menus.h"
#include "tests/support/Pump.h"
#include "tests/widgets/BrowserTestUtil.h"
#include "widgets/BrowserCore.h"

#include <shlguid.h>

using namespace kestr::test;

namespace {

// Exposes the descendant's seams.
class TTestHostedBrowser : public TCustomHostedBrowser {
  // The using-declarations below make the two hook members reachable from the tests and reuse the
  // base constructors, so the fixture builds it with the form as owner.
  KESTR_CLASS(TTestHostedBrowser, TCustomHostedBrowser)
public:
  using TCustomHostedBrowser::PreRefreshNotifier;
  using TCustomHostedBrowser::TCustomHostedBrowser;
  using TCustomHostedBrowser::UserAgentSupplier;
};

// Counts the times it is asked to show.
class TCountingPopupMenu : public TPopupMenu {
  KESTR_CLASS(TCountingPopupMenu, TPopupMenu)
public:
  using TPopupMenu::TPopupMenu;
  // Showing is replaced by a count, so a test sees how often the host chose the component's own
  // popup menu over the browser's.
  void Popup(int, int) override { ++popups; }
  int popups = 0;
};

// Each test gets a shown form holding a 300×200 browser created with the form as owner, plus the
// host's client site, through which every host interface in these tests is asked for.
struct HostFixture : ::testing::Test {
  FormPtr form = MakeBrowserForm();
  TTestHostedBrowser* browser = nullptr;
  IUnknown* site = nullptr;

  void SetUp() override
  {
    browser = new TTestHostedBrowser(form.get());
    browser->SetParent(form.get());
    browser->SetBounds(0, 0, 300, 200);
    form->Show();
    // Site() is read only after the browser is parented, sized and asked for its window, with the
    // form already shown.
    browser->HandleNeeded();
    // The conversion goes through IOleClientSite to reach one definite IUnknown of the site.
    site = static_cast<IOleClientSite*>(browser->Site());
  }

  // Reads an ambient property the way the browser does: a DISPATCH_PROPERTYGET with no arguments
  // through the site's IDispatch. The HRESULT is checked against expected, and the variant is
  // returned as it stands.
  OleVariant Ambient(DISPID id, HRESULT expected = S_OK)
  {
    auto ambient = HostInterface<IDispatch>(site, IID_IDispatch);
    OleVariant result;
    DISPPARAMS none{};
    EXPECT_EQ(ambient->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, result.Ptr(), nullptr, nullptr), expected);
    return result;
  }

  // Builds a key-down message aimed at the browser window and hands it to the host's
  // TranslateAccelerator; the modifiers are whatever KeyboardState the caller holds at that
  // moment.
  HRESULT Key(WPARAM key)
  {
    auto handler = HostInterface<IDocHostUIHandler>(site, IID_IDocHostUIHandler);
    MSG msg{};
    msg.hwnd = browser->Handle();
    msg.message = WM_KEYDOWN;
    msg.wParam = key;
    return handler->TranslateAccelerator(&msg, nullptr, 0);
  }
};

}  // namespace

// Each table pairs an option set with the value it must give: the empty set gives 0, and a set of
// several members gives one combined value, e.g. DontPerformClientPull with DownloadInSilentMode
// gives 0x60000000.
TEST(BrowserFlagValues, FollowTheBrowsersConstants)
{
  struct Case {
    TDownloadControlOptions options;
    uint32_t value;
  } downloads[] = {
      {{}, 0},
      {{DownloadImages, DownloadVideos, DownloadBGSounds}, 0x70},
      {{EnableUrlIfEncodingUTF8}, 0x40000},
      {{ForceOfflineMode}, 0x10000000},
      {{DontPerformClientPull, DownloadInSilentMode}, 0x60000000},
      {{WorkOffline}, 0x80000000},
  };
  for (const auto& c : downloads) EXPECT_EQ(DownloadControlValue(c.options), c.value);
  struct UICase {
    TUserInterfaceOptions options;
    uint32_t value;
  } ui[] = {
      {{}, 0},
      {{EnablesFormsAutoComplete, EnableThemes}, 0x44000},
      {{DisableTextSelect}, 0x1},
      {{ForceSameWindowNavigation}, 0x10000},
      {{ForceUserActivationOnActiveXJava}, 0x20000000},
  };
  for (const auto& c : ui) EXPECT_EQ(HostUIFlagValue(c.options), c.value);
}

TEST_F(HostFixture, DefaultsAndHostInformation)
{
  EXPECT_EQ(browser->DisableCtrlShortcuts, "N");
  EXPECT_EQ(browser->DropHandlingType(), ddtMS);
  EXPECT_EQ(browser->ScriptErrorAction, eaContinue);
  // 0x70 is the value the table gives for DownloadImages, DownloadVideos and DownloadBGSounds
  // together.
  EXPECT_EQ(browser->DownloadControlFlags(), 0x70u);
  bool fired = false;
  // The event edits the info the browser receives: its dwDoubleClick reaches the caller, while the
  // flags keep the host's value.
  browser->OnGetHostInfo = TGetHostInfoEvent::From([&](TObject*, DOCHOSTUIINFO& info) {
    fired = true;
    info.dwDoubleClick = DOCHOSTUIDBLCLK_SHOWCODE;
  });
  auto handler = HostInterface<IDocHostUIHandler>(site, IID_IDocHostUIHandler);
  DOCHOSTUIINFO info{};
  ASSERT_EQ(handler->GetHostInfo(&info), S_OK);
  EXPECT_EQ(info.cbSize, 20u);
  // 0x44000 is the table's value for EnablesFormsAutoComplete with EnableThemes.
  EXPECT_EQ(info.dwFlags, 0x44000u);
  EXPECT_EQ(info.pchHostCss, nullptr);
  EXPECT_TRUE(fired);
  EXPECT_EQ(info.dwDoubleClick, static_cast<DWORD>(DOCHOSTUIDBLCLK_SHOWCODE));
  // Every interface of the host is there, IDocHostUIHandler2 included.
  const IID* iids[] = {&IID_IAuthenticate,     &IID_IZoomEvents,    &IID_IHostBehaviorInit,  &IID_IHTMLOMWindowServices,
                       &IID_IDownloadManager,  &IID_IProtectFocus,  &IID_INewWindowManager,  &IID_IServiceProvider,
                       &IID_IOleCommandTarget, &IID_IDropTarget,    &IID_IDocHostUIHandler2, &IID_IDocHostShowUI,
                       &IID_IOleInPlaceSite,   &IID_IOleControlSite};
  for (const IID* iid : iids) HostInterface<IUnknown>(site, *iid);
}

TEST_F(HostFixture, AmbientProperties)
{
  EXPECT_EQ(VariantToInt(Ambient(kAmbientDownloadControl).Get()), 0x70);
  browser->SetDownloadOptions({DontExecuteScripts, WorkOffline});
  // SetDownloadOptions replaces the set instead of adding to it: the earlier 0x70 is gone,
  // WorkOffline gives 0x80000000 and DontExecuteScripts the remaining 0x80.
  EXPECT_EQ(static_cast<uint32_t>(VariantToInt(Ambient(kAmbientDownloadControl).Get())), 0x80000080u);
  EXPECT_TRUE(VariantToBool(Ambient(kAmbientUserMode).Get()));

  // A value put into user mode is kept as the design-mode flag.
  auto ambient = HostInterface<IDispatch>(site, IID_IDispatch);
  OleVariant off(true);
  DISPID named = DISPID_PROPERTYPUT;
  // A property put passes its one value as a named argument with DISPID_PROPERTYPUT, as IDispatch
  // requires.
  DISPPARAMS put{off.Ptr(), &named, 1, 1};
  EXPECT_EQ(ambient->Invoke(kAmbientUserMode, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr),
            S_OK);
  // Putting true sets the design-mode flag, and user mode then reads back false.
  EXPECT_TRUE(browser->DesignModeFlag());
  EXPECT_FALSE(VariantToBool(Ambient(kAmbientUserMode).Get()));

  // The user agent comes from the supplier with CR LF; an empty text or a
  // non-zero status leaves it to the framework site (which has none).
  std::wstring agent = L"kestr-test";
  int status = 0;
  // The captured agent and status let the three checks below share one supplier; its return value
  // is the status.
  browser->UserAgentSupplier = Closure<int(std::wstring&)>::From([&](std::wstring& text) {
    text = agent;
    return status;
  });
  EXPECT_EQ(VariantToText(Ambient(kAmbientUserAgent).Get()), L"kestr-test\r\n");
  agent.clear();
  Ambient(kAmbientUserAgent, DISP_E_MEMBERNOTFOUND);
  agent = L"x";
  status = 1;
  Ambient(kAmbientUserAgent, DISP_E_MEMBERNOTFOUND);

  // Unknown properties reach OnInvoke, which may answer.
  browser->OnInvoke = TInvokeEvent::From(
      [](TObject*, DISPID id, const GUID&, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*, HRESULT& rc) {
        // Only id 4242 is answered; for any other id the event leaves rc alone, so 4243 still ends
        // in DISP_E_MEMBERNOTFOUND.
        if (id != 4242) return;
        V_VT(result) = VT_I4;
        V_I4(result) = 7;
        rc = S_OK;
      });
  EXPECT_EQ(VariantToInt(Ambient(4242).Get()), 7);
  Ambient(4243, DISP_E_MEMBERNOTFOUND);

  // An exception becomes DISP_E_EXCEPTION with its class and message.
  browser->OnInvoke = TInvokeEvent::From([](TObject*, DISPID, const GUID&, LCID, WORD, DISPPARAMS*, VARIANT*,
                                            EXCEPINFO*, UINT*, HRESULT&) { throw EConvertError(L"bad value"); });
  OleVariant result;
  EXCEPINFO info{};
  DISPPARAMS none{};
  // The thrown exception does not escape Invoke; it arrives as this HRESULT plus the EXCEPINFO
  // fields checked below.
  EXPECT_EQ(ambient->Invoke(4242, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, result.Ptr(), &info, nullptr),
            DISP_E_EXCEPTION);
  EXPECT_EQ(info.wCode, 9999);
  EXPECT_STREQ(info.bstrSource, L"EConvertError");
  EXPECT_STREQ(info.bstrDescription, L"bad value");
  // The two BSTRs in EXCEPINFO belong to the caller once Invoke returns, so the test frees them.
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
}

TEST_F(HostFixture, CtrlShortcutsAreSwallowedOnlyWithCtrlAlone)
{
  std::wstring masked;
  browser->OnMaskedCtrlChar = TMaskedCtrlCharEvent::From([&](TObject*, wchar_t key) { masked += key; });
  // Each case sets Ctrl, Shift, Alt and a key. Only Ctrl alone with a key listed in
  // DisableCtrlShortcuts ("N" by default) is swallowed with S_OK; adding Shift or Alt, or dropping
  // Ctrl, lets it through.
  struct Case {
    bool ctrl, shift, alt;
    WPARAM key;
    HRESULT expected;
  } cases[] = {
      {true, false, false, 'N', S_OK},   {true, false, false, 'C', S_FALSE},  {true, true, false, 'N', S_FALSE},
      {true, false, true, 'N', S_FALSE}, {false, false, false, 'N', S_FALSE},
  };
  for (const auto& c : cases) {
    // The state lasts one iteration, so each case starts from its own modifiers.
    KeyboardState state(c.ctrl, c.shift, c.alt);
    EXPECT_EQ(Key(c.key), c.expected) << c.key << c.ctrl << c.shift << c.alt;
  }
  // The masked-key event fires once, for the single swallowed case.
  EXPECT_EQ(masked, L"N");

  // A key the filter lets through may be handled by the event.
  browser->OnTranslateAccelerator = TTranslateAcceleratorEvent::From(
      [](TObject*, const MSG* msg, const GUID*, DWORD, bool& handled) { handled = msg->wParam == 'C'; });
  KeyboardState ctrl(true, false, false);
  // Ctrl+C passes the filter and the event marks it handled, giving S_OK; Ctrl+V stays unhandled,
  // giving S_FALSE.
  EXPECT_EQ(Key('C'), S_OK);
  EXPECT_EQ(Key('V'), S_FALSE);
  browser->DisableCtrlShortcuts.clear();
  // With the list empty, Ctrl+N is no longer swallowed and reaches the event, which handles only
  // C.
  EXPECT_EQ(Key('N'), S_FALSE);
}

TEST_F(HostFixture, ContextMenusDisabledOrLeftToTheBrowser)
{
  auto handler = HostInterface<IDocHostUIHandler>(site, IID_IDocHostUIHandler);
  POINT at{10, 10};
  // Nothing disabled and no filter: the browser shows its own.
  EXPECT_EQ(handler->ShowContextMenu(CONTEXT_MENU_ANCHOR, &at, nullptr, nullptr), S_FALSE);

  // The menu is owned by the form; popups is a reference, so the checks below follow the menu's
  // own field.
  auto* menu = new TCountingPopupMenu(form.get());
  browser->SetPopupMenu(menu);
  int& popups = menu->popups;
  browser->DisabledPopupMenus = {rcmAnchor};
  // With anchors disabled, the anchor menu is replaced by the component's popup, counted once,
  // while the default menu and kind 15 still go to the browser.
  EXPECT_EQ(handler->ShowContextMenu(CONTEXT_MENU_ANCHOR, &at, nullptr, nullptr), S_OK);
  EXPECT_EQ(handler->ShowContextMenu(CONTEXT_MENU_DEFAULT, &at, nullptr, nullptr), S_FALSE);
  EXPECT_EQ(handler->ShowContextMenu(15, &at, nullptr, nullptr), S_FALSE);
  EXPECT_EQ(popups, 1);
  // Every kind, those above 9 too, with rcmAll.
  browser->DisabledPopupMenus = {rcmAll};
  EXPECT_EQ(handler->ShowContextMenu(15, &at, nullptr, nullptr), S_OK);
  EXPECT_EQ(handler->ShowContextMenu(CONTEXT_MENU_IMAGE, &at, nullptr, nullptr), S_OK);
  // Kind 15 and the image menu each show the component's popup, raising the count from 1 to 3.
  EXPECT_EQ(popups, 3);

  // The event decides first.
  browser->OnShowContextMenu =
      TShowContextMenuEvent::From([](TObject*, DWORD kind, POINT*, IUnknown*, IDispatch*, HRESULT& result) {
        if (kind == CONTEXT_MENU_TABLE) result = E_FAIL;
      });
  // The event's result is returned unchanged, here E_FAIL for the table menu.
  EXPECT_EQ(handler->ShowContextMenu(CONTEXT_MENU_TABLE, &at, nullptr, nullptr), E_FAIL);

  // A host that shows the menu itself without a command target cannot.
  browser->DisabledPopupMenus = {};
  browser->OnFilterPopupMenu = TFilterPopupMenuEvent::From([](TObject*, DWORD, HMENU, IDispatch*) {});
  EXPECT_EQ(handler->ShowContextMenu(CONTEXT_MENU_DEFAULT, &at, nullptr, nullptr), S_FALSE);
}

TEST_F(HostFixture, OptionKeyPaths)
{
  // An empty path gives neither key; a set path gives the option key, unless OverrideOptionKeyPath
  // moves it to the override key.
  auto handler = HostInterface<IDocHostUIHandler2>(site, IID_IDocHostUIHandler2);
  struct Case {
    std::string path;
    bool override;
    HRESULT option, overrideKey;
  } cases[] = {
      {"", false, S_FALSE, S_FALSE},
      {"Software\\kestr\\browser", false, S_OK, S_FALSE},
      {"Software\\kestr\\browser", true, S_FALSE, S_OK},
  };
  for (const auto& c : cases) {
    browser->OptionKeyPath = c.path;
    browser->OverrideOptionKeyPath = c.override;
    // The non-null sentinel shows that the host writes nullptr when it answers S_FALSE.
    LPOLESTR key = reinterpret_cast<LPOLESTR>(1);
    EXPECT_EQ(handler->GetOptionKeyPath(&key, 0), c.option);
    if (c.option == S_OK) {
      EXPECT_STREQ(key, L"Software\\kestr\\browser");
    } else {
      EXPECT_EQ(key, nullptr);
    }
    // CoTaskMemFree of nullptr does nothing, so one free covers both answers.
    CoTaskMemFree(key);
    key = reinterpret_cast<LPOLESTR>(1);
    EXPECT_EQ(handler->GetOverrideKeyPath(&key, 0), c.overrideKey);
    if (c.overrideKey == S_OK) {
      EXPECT_STREQ(key, L"Software\\kestr\\browser");
    }
    CoTaskMemFree(key);
  }
}

TEST_F(HostFixture, DropTargetsByHandlingType)
{
  auto handler = HostInterface<IDocHostUIHandler>(site, IID_IDocHostUIHandler);
  auto own = HostInterface<IDropTarget>(site, IID_IDropTarget);
  IDropTarget* target = nullptr;
  // With the default ddtMS the host offers no target of its own: E_NOTIMPL, with target left null.
  EXPECT_EQ(handler->GetDropTarget(nullptr, &target), E_NOTIMPL);
  EXPECT_EQ(target, nullptr);

  browser->SetDropHandlingType(ddtNo);
  // ddtNo answers S_OK yet hands out no target.
  EXPECT_EQ(handler->GetDropTarget(nullptr, &target), S_OK);
  EXPECT_EQ(target, nullptr);

  browser->SetDropHandlingType(ddtMy);
  EXPECT_EQ(handler->GetDropTarget(nullptr, &target), S_OK);
  // ddtMy hands out the host's own IDropTarget with a reference the caller releases.
  EXPECT_EQ(target, own.Get());
  if (target) target->Release();

  // Custom: the event may hand another target; the host keeps counts right.
  auto other = ComPtr<IDropTarget>();
  browser->SetDropHandlingType(ddtCustom);
  IDropTarget* given = nullptr;
  // The event receives the host's own target and may swap it; this one hands out nullptr instead.
  browser->OnGetDropTarget = TGetDropTargetEvent::From([&](TObject*, IDropTarget*& t) {
    given = t;
    t = nullptr;
  });
  EXPECT_EQ(handler->GetDropTarget(nullptr, &target), S_OK);
  EXPECT_EQ(given, own.Get());
  EXPECT_EQ(target, nullptr);

  // The drag events start from "no effect".
  DWORD effect = DROPEFFECT_COPY;
  // Without OnDropEvent the effect is reset to DROPEFFECT_NONE, whatever the caller passed in.
  EXPECT_EQ(own->DragOver(0, POINTL{1, 2}, &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  browser->OnDropEvent = TDragEnterEvent::From([](TObject*, IDataObject*, DWORD, POINTL, DWORD* e, HRESULT& result) {
    *e = DROPEFFECT_LINK;
    result = E_FAIL;
  });
  effect = DROPEFFECT_COPY;
  // Both the event's effect and its result reach the caller: DROPEFFECT_LINK and E_FAIL.
  EXPECT_EQ(own->Drop(nullptr, 0, POINTL{}, &effect), E_FAIL);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_LINK));
}

TEST_F(HostFixture, ExternalUrlDataAndMessages)
{
  auto handler = HostInterface<IDocHostUIHandler>(site, IID_IDocHostUIHandler);
  IDispatch* external = nullptr;
  // Without OnGetExternal there is no external object, and the answer is S_FALSE.
  EXPECT_EQ(handler->GetExternal(&external), S_FALSE);
  auto object = FakeDispatch::Make();
  browser->OnGetExternal = TGetExternalEvent::From([&](TObject*, IDispatch*& e) { e = object.Get(); });
  EXPECT_EQ(handler->GetExternal(&external), S_OK);
  EXPECT_EQ(external, object.Get());
  // Two references: the test's own from Make, and the one the host added for the caller, which the
  // test releases next.
  EXPECT_EQ(object->Refs(), 2);
  external->Release();

  LPWSTR translated = nullptr;
  wchar_t url[] = L"http://127.0.0.1/a";
  // Without OnTranslateUrl the URL is left as it is, and the answer is S_FALSE.
  EXPECT_EQ(handler->TranslateUrl(0, url, &translated), S_FALSE);
  browser->OnTranslateUrl =
      TTranslateUrlEvent::From([](TObject*, DWORD, const std::wstring& in, std::wstring& out) { out = in + L"?b"; });
  // The event's text comes back as a task-memory string the caller frees: ".../a" becomes
  // ".../a?b".
  EXPECT_EQ(handler->TranslateUrl(0, url, &translated), S_OK);
  EXPECT_STREQ(translated, L"http://127.0.0.1/a?b");
  CoTaskMemFree(translated);

  IDataObject* replacement = nullptr;
  EXPECT_EQ(handler->FilterDataObject(nullptr, &replacement), S_FALSE);

  auto showUI = HostInterface<IDocHostShowUI>(site, IID_IDocHostShowUI);
  LRESULT answer = 0;
  wchar_t text[] = L"t";
  // Without OnShowMessage the answer is S_FALSE; with it, the event's HRESULT and result are
  // handed back.
  EXPECT_EQ(showUI->ShowMessage(nullptr, text, text, MB_OK, nullptr, 0, &answer), S_FALSE);
  browser->OnShowMessage = TShowMessageEvent::From(
      [](TObject*, HWND, LPOLESTR, LPOLESTR, DWORD, LPOLESTR, DWORD, LRESULT& result) -> HRESULT {
        result = IDOK;
        return S_OK;
      });
  EXPECT_EQ(showUI->ShowMessage(nullptr, text, text, MB_OK, nullptr, 0, &answer), S_OK);
  EXPECT_EQ(answer, IDOK);
  EXPECT_EQ(showUI->ShowHelp(nullptr, nullptr, 0, 0, POINT{}, nullptr), S_FALSE);
  browser->OnShowHelpRequest =
      TShowHelpEvent::From([](TObject*, HWND, LPOLESTR, UINT, DWORD, POINT, IDispatch*) -> HRESULT { return S_OK; });
  EXPECT_EQ(showUI->ShowHelp(nullptr, nullptr, 0, 0, POINT{}, nullptr), S_OK);

  // UI events keep their defaults unless changed.
  EXPECT_EQ(handler->ShowUI(0, nullptr, nullptr, nullptr, nullptr), S_FALSE);
  EXPECT_EQ(handler->HideUI(), S_FALSE);
  EXPECT_EQ(handler->UpdateUI(), S_FALSE);
  // EnableModeless answers S_OK by default, unlike ShowUI, HideUI and UpdateUI.
  EXPECT_EQ(handler->EnableModeless(TRUE), S_OK);
  browser->OnHideUI = TResultEvent::From([](TObject*, HRESULT& r) { r = S_OK; });
  EXPECT_EQ(handler->HideUI(), S_OK);
}

TEST_F(HostFixture, CommandsOfTheExplorerAndDocumentHostGroups)
{
  auto target = HostInterface<IOleCommandTarget>(site, IID_IOleCommandTarget);
  EXPECT_EQ(target->QueryStatus(nullptr, 0, nullptr, nullptr), S_OK);
  // Explorer command 37 is unsupported until OnUnload is set; after that it answers S_OK and fires
  // the event once.
  EXPECT_EQ(target->Exec(&CGID_Explorer, 37, 0, nullptr, nullptr), OLECMDERR_E_NOTSUPPORTED);
  int unloads = 0;
  browser->OnUnload = TNotifyEvent::From([&](TObject*) { ++unloads; });
  EXPECT_EQ(target->Exec(&CGID_Explorer, 37, 0, nullptr, nullptr), S_OK);
  EXPECT_EQ(unloads, 1);

  // Pre-refresh runs only when the page has its inner window.
  int refreshes = 0;
  browser->PreRefreshNotifier = Closure<void()>::From([&] { ++refreshes; });
  EXPECT_EQ(target->Exec(&CGID_Explorer, 39, 0, nullptr, nullptr), OLECMDERR_E_NOTSUPPORTED);
  // Whether the inner browser window exists here is not fixed, so the count is checked against it:
  // 1 with it, 0 without; the command answers unsupported either way.
  EXPECT_EQ(refreshes, browser->FindChildWindowByClass(L"Internet Explorer_Server") ? 1 : 0);

  // Refresh commands: cancelled by the event or left to the browser.
  for (DWORD command : {2300u, 6041u, 6042u})
    EXPECT_EQ(target->Exec(&CGID_DocHostCommandHandler, command, 0, nullptr, nullptr), OLECMDERR_E_NOTSUPPORTED);
  // Without OnRefresh, commands 2300, 6041 and 6042 are all unsupported. The event cancels only
  // 6041, which then answers S_OK, while 2300 stays unsupported.
  browser->OnRefresh = TRefreshEvent::From([](TObject*, DWORD command, bool& cancel) { cancel = command == 6041; });
  EXPECT_EQ(target->Exec(&CGID_DocHostCommandHandler, 6041, 0, nullptr, nullptr), S_OK);
  EXPECT_EQ(target->Exec(&CGID_DocHostCommandHandler, 2300, 0, nullptr, nullptr), OLECMDERR_E_NOTSUPPORTED);

  // Everything else goes to OnCommandExec.
  browser->OnCommandExec = TCommandExecEvent::From(
      [](TObject*, const GUID* group, DWORD command, DWORD, VARIANT*, VARIANT*, HRESULT& result) {
        // The event answers only command 99 with a null group, so 99 in the Explorer group stays
        // unsupported.
        if (!group && command == 99) result = S_OK;
      });
  EXPECT_EQ(target->Exec(nullptr, 99, 0, nullptr, nullptr), S_OK);
  EXPECT_EQ(target->Exec(&CGID_Explorer, 99, 0, nullptr, nullptr), OLECMDERR_E_NOTSUPPORTED);
}

TEST_F(HostFixture, ScriptErrorsAnswerByActionAndReportTheEvent)
{
  auto target = HostInterface<IOleCommandTarget>(site, IID_IOleCommandTarget);
  // Builds the chain the host reads an error from: the document, its parentWindow, and that
  // window's event holding the five error fields.
  auto event = FakeDispatch::Make();
  event->SetText(L"errorCharacter", L"5");
  event->Set(L"errorCode", OleVariant(0).Get());
  event->SetText(L"errorMessage", L"x is undefined");
  event->SetText(L"errorUrl", L"http://127.0.0.1/page");
  event->Set(L"errorline", OleVariant(12).Get());
  auto window = FakeDispatch::Make();
  window->SetObject(L"event", event.Get());
  auto document = FakeDispatch::Make();
  document->SetObject(L"parentWindow", window.Get());
  OleVariant in;
  V_VT(in.Ptr()) = VT_DISPATCH;
  V_DISPATCH(in.Ptr()) = document.Get();
  // The extra reference belongs to in, which holds document as VT_DISPATCH.
  document->AddRef();

  struct Case {
    TScriptErrorAction action;
    HRESULT result;
    VARTYPE type;
    bool goOn;
  } cases[] = {
      {eaContinue, S_OK, VT_BOOL, true}, {eaCancel, S_OK, VT_BOOL, false}, {eaAskUser, S_FALSE, VT_EMPTY, false}};
  // eaContinue and eaCancel answer S_OK with a VT_BOOL of true or false; eaAskUser answers S_FALSE
  // and leaves out empty.
  for (const auto& c : cases) {
    browser->ScriptErrorAction = c.action;
    OleVariant out;
    EXPECT_EQ(target->Exec(&CGID_DocHostCommandHandler, 40, 0, in.Ptr(), out.Ptr()), c.result);
    EXPECT_EQ(V_VT(&out.Get()), c.type);
    if (c.type == VT_BOOL) {
      EXPECT_EQ(V_BOOL(&out.Get()) != VARIANT_FALSE, c.goOn);
    }
  }

  // The event sees the error's fields and may change the action for later.
  std::wstring seen;
  browser->ScriptErrorAction = eaContinue;
  browser->OnScriptError = TScriptErrorEvent::From(
      [&](TObject*, const std::wstring& line, const std::wstring& character, const std::wstring& code,
          const std::wstring& message, const std::wstring& url, TScriptErrorAction& action) {
        // The fields arrive in the order line, character, code, message, url, so errorline 12 and
        // errorCharacter 5 lead the expected text.
        seen = line + L"|" + character + L"|" + code + L"|" + message + L"|" + url;
        action = eaCancel;
      });
  OleVariant out;
  EXPECT_EQ(target->Exec(&CGID_DocHostCommandHandler, 40, 0, in.Ptr(), out.Ptr()), S_OK);
  // This error is still answered VARIANT_TRUE, from eaContinue; only ScriptErrorAction holds
  // eaCancel afterwards.
  EXPECT_EQ(V_BOOL(&out.Get()), VARIANT_TRUE);
  EXPECT_EQ(seen, L"12|5|0|x is undefined|http://127.0.0.1/page");
  EXPECT_EQ(browser->ScriptErrorAction, eaCancel);

  // An event object without one of the names: the OLE error stays inside.
  auto partial = FakeDispatch::Make();
  partial->SetText(L"errorCharacter", L"1");
  window->SetObject(L"event", partial.Get());
  seen.clear();
  // Reading the missing fields fails, so the call answers E_UNEXPECTED and the event is never
  // reached, leaving seen empty.
  EXPECT_EQ(target->Exec(&CGID_DocHostCommandHandler, 40, 0, in.Ptr(), out.Ptr()), E_UNEXPECTED);
  EXPECT_TRUE(seen.empty());
}

TEST_F(HostFixture, ServicesTheHostGivesItself)
{
  auto provider = HostInterface<IServiceProvider>(site, IID_IServiceProvider);
  // The helper checks that a pointer comes back exactly when the answer is S_OK; the ComPtr
  // releases it when the lambda returns.
  auto ask = [&](REFGUID service, REFIID iid) {
    ComPtr<IUnknown> answer;
    HRESULT hr = provider->QueryService(service, iid, answer.PutVoid());
    EXPECT_EQ(hr == S_OK, static_cast<bool>(answer));
    return hr;
  };
  // Focus protection is given with no events assigned; the other services are refused at that
  // point.
  EXPECT_EQ(ask(IID_IProtectFocus, IID_IProtectFocus), S_OK);
  EXPECT_EQ(ask(IID_INewWindowManager, IID_INewWindowManager), E_NOINTERFACE);
  EXPECT_EQ(ask(IID_IDownloadManager, IID_IDownloadManager), E_NOINTERFACE);
  EXPECT_EQ(ask(IID_IHTMLOMWindowServices, IID_IHTMLOMWindowServices), E_NOINTERFACE);
  EXPECT_EQ(ask(GUID_NULL, IID_IAuthenticate), E_NOINTERFACE);

  browser->OnEvaluateNewWindow =
      TEvaluateNewWindowEvent::From([](TObject*, const std::wstring&, const std::wstring&, const std::wstring&,
                                       const std::wstring&, bool, DWORD, DWORD, HRESULT&) {});
  browser->OnFileDownload = TFileDownloadEvent::From(
      [](TObject*, IMoniker*, IBindCtx*, DWORD, LONG, BINDINFO*, LPCOLESTR, LPCOLESTR, UINT, HRESULT&) {});
  browser->OnAuthenticate = TAuthenticateEvent::From([](TObject*, HWND&, std::wstring&, std::wstring&, HRESULT&) {});
  browser->FloatingHosting = true;
  // With the three events set and FloatingHosting on, all four services are given; authentication
  // is asked for here with IServiceProvider as the service.
  EXPECT_EQ(ask(IID_INewWindowManager, IID_INewWindowManager), S_OK);
  EXPECT_EQ(ask(IID_IDownloadManager, IID_IDownloadManager), S_OK);
  EXPECT_EQ(ask(IID_IHTMLOMWindowServices, IID_IHTMLOMWindowServices), S_OK);
  EXPECT_EQ(ask(IID_IServiceProvider, IID_IAuthenticate), S_OK);

  // What the filter does not give, OnQueryService may.
  auto object = FakeDispatch::Make();
  browser->OnQueryService = TQueryServiceEvent::From([&](TObject*, const GUID&, const GUID& iid, IUnknown*& answer) {
    if (iid == IID_IDispatch) answer = object.Get();
  });
  EXPECT_EQ(ask(GUID_NULL, IID_IDispatch), S_OK);
  // The count is back to 1 because ask's ComPtr released the reference the host added for the
  // caller.
  EXPECT_EQ(object->Refs(), 1);
  EXPECT_EQ(ask(GUID_NULL, IID_IStream), E_NOINTERFACE);
}

TEST_F(HostFixture, NewWindowsDownloadsAuthenticationAndFocus)
{
  auto manager = HostInterface<INewWindowManager>(site, IID_INewWindowManager);
  // A fresh fixture has no OnEvaluateNewWindow, so the new-window manager answers E_FAIL; the
  // download manager answers E_NOTIMPL.
  EXPECT_EQ(manager->EvaluateNewWindow(L"http://127.0.0.1/", nullptr, nullptr, nullptr, FALSE, 0, 0), E_FAIL);
  auto downloads = HostInterface<IDownloadManager>(site, IID_IDownloadManager);
  EXPECT_EQ(downloads->Download(nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, 0), E_NOTIMPL);

  auto authenticate = HostInterface<IAuthenticate>(site, IID_IAuthenticate);
  HWND window = nullptr;
  LPWSTR user = nullptr, password = nullptr;
  // Without OnAuthenticate the host answers S_OK with the browser's window and no user name.
  EXPECT_EQ(authenticate->Authenticate(&window, &user, &password), S_OK);
  EXPECT_EQ(window, browser->Handle());
  EXPECT_EQ(user, nullptr);
  browser->OnAuthenticate = TAuthenticateEvent::From([](TObject*, HWND&, std::wstring& u, std::wstring& p, HRESULT&) {
    // The non-ASCII user name shows that the event's wide text comes back whole, in task memory
    // the caller frees.
    u = L"用户";
    p = L"secret";
  });
  EXPECT_EQ(authenticate->Authenticate(&window, &user, &password), S_OK);
  EXPECT_STREQ(user, L"用户");
  EXPECT_STREQ(password, L"secret");
  CoTaskMemFree(user);
  CoTaskMemFree(password);

  auto focus = HostInterface<IProtectFocus>(site, IID_IProtectFocus);
  BOOL allow = FALSE;
  // Focus changes are allowed by default; the event can refuse them.
  EXPECT_EQ(focus->AllowFocusChange(&allow), S_OK);
  EXPECT_TRUE(allow);
  browser->OnAllowFocusChange = TBoolVarEvent::From([](TObject*, bool& a) { a = false; });
  EXPECT_EQ(focus->AllowFocusChange(&allow), S_OK);
  EXPECT_FALSE(allow);

  auto zoom = HostInterface<IZoomEvents>(site, IID_IZoomEvents);
  // Without the event the answer is S_FALSE; with it, the answer is the event's own HRESULT.
  EXPECT_EQ(zoom->OnZoomPercentChanged(150), S_FALSE);
  browser->OnZoomPercentChange =
      TZoomPercentChangeEvent::From([](TObject*, ULONG percent) -> HRESULT { return percent == 150 ? S_OK : E_FAIL; });
  EXPECT_EQ(zoom->OnZoomPercentChanged(150), S_OK);
  auto behaviors = HostInterface<IHostBehaviorInit>(site, IID_IHostBehaviorInit);
  EXPECT_EQ(behaviors->PopulateNamespaceTable(), S_OK);
}

TEST_F(HostFixture, ScriptsMoveTheFormOnlyWhenFloating)
{
  auto services = HostInterface<IHTMLOMWindowServices>(site, IID_IHTMLOMWindowServices);
  std::vector<std::pair<int, int>> moves;
  browser->OnMoveBy = TWindowPointEvent::From([&](TObject*, int x, int y) { moves.push_back({x, y}); });
  RECT before = form->BoundsRect();
  // Without floating hosting the move only reaches OnMoveBy with its offsets, and the form stays
  // where it was.
  EXPECT_EQ(services->moveBy(5, 6), S_OK);
  EXPECT_EQ(form->Left(), before.left);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0], std::make_pair(5, 6));

  browser->FloatingHosting = true;
  EXPECT_EQ(services->moveTo(40, 50), S_OK);
  EXPECT_EQ(form->Left(), 40);
  EXPECT_EQ(form->Top(), 50);
  EXPECT_EQ(services->moveBy(-10, 5), S_OK);
  // moveBy adds to the moveTo position: 40 - 10 = 30 and 50 + 5 = 55.
  EXPECT_EQ(form->Left(), 30);
  EXPECT_EQ(form->Top(), 55);
  EXPECT_EQ(services->resizeTo(500, 400), S_OK);
  EXPECT_EQ(form->Width(), 500);
  EXPECT_EQ(form->Height(), 400);
  EXPECT_EQ(services->resizeBy(-100, -50), S_OK);
  // resizeBy adds to the size: 500 - 100 = 400 and 400 - 50 = 350; the left edge stays at 30.
  EXPECT_EQ(form->Width(), 400);
  EXPECT_EQ(form->Height(), 350);
  EXPECT_EQ(form->Left(), 30);
}

TEST_F(HostFixture, DocumentRoutinesWithoutADocument)
{
  // The browser here never gets a document.
  EXPECT_FALSE(browser->Document());
  // With no document, a document command answers E_UNEXPECTED; SetZoom and FocusBrowser are only
  // expected to return.
  EXPECT_EQ(browser->DocumentCommand(OLECMDID_ZOOM, 0, nullptr, nullptr), E_UNEXPECTED);
  browser->SetZoom(4);
  browser->FocusBrowser();
  EXPECT_TRUE(browser->AllowFocus());
  EXPECT_EQ(browser->FindChildWindowByClass(L"No Such Class"), nullptr);
  HWND inner = GetWindow(browser->Handle(), GW_CHILD);
  // The browser window may have no child here; when it has one, a search by that child's own class
  // must find it.
  if (inner) {
    wchar_t name[64] = {};
    GetClassNameW(inner, name, 64);
    EXPECT_EQ(browser->FindChildWindowByClass(name), inner);
  }
}

TEST(BrowserHostLifetime, SiteCallsAfterTheControlIsGoneAnswerUnexpected)
{
  ComPtr<IDocHostUIHandler> handler;
  {
    FormPtr form = MakeBrowserForm();
    auto* browser = new TCustomHostedBrowser(form.get());
    browser->SetParent(form.get());
    form->Show();
    browser->HandleNeeded();
    // The handler reference outlives the block, so the site is still reachable after the form and
    // its browser are gone.
    browser->Site()->QueryInterface(IID_IDocHostUIHandler, handler.PutVoid());
    ASSERT_TRUE(handler);
  }
  DOCHOSTUIINFO info{};
  // Calls into the orphaned site answer E_UNEXPECTED, through the handler and through its service
  // provider alike.
  EXPECT_EQ(handler->GetHostInfo(&info), E_UNEXPECTED);
  EXPECT_EQ(handler->ShowContextMenu(0, nullptr, nullptr, nullptr), E_UNEXPECTED);
  auto provider = handler.As<IServiceProvider>(IID_IServiceProvider);
  ComPtr<IUnknown> answer;
  EXPECT_EQ(provider->QueryService(IID_IProtectFocus, IID_IProtectFocus, answer.PutVoid()), E_UNEXPECTED);
}
