// The browser component: settings, the window procedure, the browser's
// dialog boxes, the user agent, HTML text, feature controls, navigation
// sounds, the proxy, and the program-wide fixes.
#include <gtest/gtest.h>

#include "platform/Win.h"

#include <commctrl.h>
#include <wininet.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "platform/Registry.h"
#include "tests/support/Pump.h"
#include "tests/support/TempFolder.h"
#include "tests/widgets/BrowserTestUtil.h"
#include "widgets/HostedBrowser.h"

#include <shlguid.h>

using namespace kestr::test;

namespace {

struct BrowserForm : ::testing::Test {
  FormPtr form = MakeBrowserForm();
  THostedBrowser* browser = nullptr;

  void SetUp() override { browser = AddBrowser(); }

  THostedBrowser* AddBrowser()
  {
    auto* b = new THostedBrowser(form.get());
    b->SetParent(form.get());
    b->SetBounds(0, 0, 300, 200);
    return b;
  }
  void ShowForm()
  {
    form->Show();
    browser->HandleNeeded();
  }
};

// Drops the first character of key and opens the rest under HKEY_CURRENT_USER, returning the value
// names in enumeration order; a key that cannot be opened yields an empty list, which the tests
// read as "no such value".
std::vector<std::wstring> ValueNames(const std::wstring& key)
{
  std::vector<std::wstring> names;
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str() + 1, 0, KEY_READ, &k) != ERROR_SUCCESS) return names;
  for (DWORD i = 0;; ++i) {
    wchar_t name[512];
    // Reset on every pass because RegEnumValueW overwrites it with the length of the name it
    // copied, and that length, not the terminator, is what builds each string.
    DWORD length = 512;
    if (RegEnumValueW(k, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  RegCloseKey(k);
  return names;
}

bool Contains(const std::vector<std::wstring>& list, const std::wstring& item)
{
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Records the navigations a browser starts and cancels them (no traffic).
struct NavigationLog {
  // Kept in call order, so the tests can check both which navigations were started and in what
  // order.
  std::vector<std::wstring> urls;
  explicit NavigationLog(TEWB* browser)
  {
    browser->OnBeforeNavigate2 =
        TEWBBeforeNavigate2Event::From([this](TObject*, IDispatch*, const std::wstring& url, int, const std::wstring&,
                                              const VARIANT&, const std::wstring&, bool& cancel) {
          urls.push_back(url);
          // Only about:blank is let through, so the document path of SetHTMLCode can still open
          // its blank page while real addresses are cancelled before any traffic.
          cancel = url != L"about:blank";
        });
  }
};

// Marks the window with the kestr.closed property when WM_CLOSE arrives, then leaves the message
// to the standard dialog procedure; the tests read the property to see that the browser asked the
// dialog to close.
LRESULT CALLBACK RecordCloseProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
  if (msg == WM_CLOSE) SetPropW(window, L"kestr.closed", reinterpret_cast<HANDLE>(1));
  return DefDlgProcW(window, msg, wParam, lParam);
}

// A top-level window of the system dialog class "#32770" with the given caption, subclassed with
// RecordCloseProc; the dialog-box handling reacts to this class, while a STATIC window with a
// similar caption is ignored.
HWND MakeDialog(const wchar_t* caption)
{
  HWND dialog = CreateWindowExW(0, L"#32770", caption, WS_POPUP, 0, 0, 100, 50, nullptr, nullptr, nullptr, nullptr);
  SetWindowLongPtrW(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RecordCloseProc));
  return dialog;
}

std::wstring CaptionOf(HWND window)
{
  // Zero-filled, so a window whose text cannot be read gives an empty string; longer captions are
  // cut to 255 characters.
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

// The procedure a window's messages go to now.
WNDPROC ProcOf(HWND window)
{
  return reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
}

}  // namespace

TEST_F(BrowserForm, DefaultsAndTheProgramWideComponent)
{
  EXPECT_TRUE(browser->DisableErrors()->EnableDDE);
  EXPECT_TRUE(browser->DisableErrors()->fpExceptions());
  EXPECT_TRUE(browser->DisableErrors()->ScriptErrorsSuppressed);
  EXPECT_FALSE(browser->DialogBoxes()->DisableAll);
  EXPECT_TRUE(browser->DialogBoxes()->ReplaceCaption);
  EXPECT_TRUE(browser->DialogBoxes()->ReplaceIcon);
  EXPECT_EQ(browser->PrintOptions()->HTMLHeader()->Text(), "<HTML></HTML>\r\n");
  EXPECT_EQ(browser->ProxySettings()->Port, 80);
  EXPECT_EQ(browser->VisualEffects()->TextSize, 2);
  EXPECT_EQ(browser->UserAgentMode(), uaDefault);
  EXPECT_TRUE(browser->EnableMessageHandler);
  // About is read-only: the setter is accepted but the text read back stays what it was.
  std::string about = browser->About();
  browser->SetAbout("something else");
  EXPECT_EQ(browser->About(), about);
  EXPECT_FALSE(browser->WindowPositionLock());  // a system after XP SP2

  // The program-wide control exists once a browser has been made, with the wheel hook installed
  // and the focus hook window hooked.
  TBrowserControl* control = BrowserControl();
  ASSERT_NE(control, nullptr);
  EXPECT_TRUE(control->MouseWheelFix()->Active());
  ASSERT_NE(control->MouseWheelFix()->HookObject(), nullptr);
  EXPECT_NE(control->MouseWheelFix()->HookObject()->Hook(), nullptr);
  ASSERT_NE(control->FocusControl()->FocusObject(), nullptr);
  EXPECT_TRUE(control->FocusControl()->FocusObject()->HookWindow()->Hooked());
  // The fix forwards ActiveFormOnly to its hook object; it is set back because the control is
  // shared by every test in the process.
  control->MouseWheelFix()->SetActiveFormOnly(true);
  EXPECT_TRUE(control->MouseWheelFix()->HookObject()->ActiveFormOnly);
  control->MouseWheelFix()->SetActiveFormOnly(false);
}

TEST_F(BrowserForm, SilentIsWrittenStraightToTheBrowser)
{
  // The form is shown first so the browser has its window when Silent is written to it and read
  // back.
  ShowForm();
  browser->SetSilent(true);
  EXPECT_TRUE(browser->Silent());
  browser->SetSilent(false);
  EXPECT_FALSE(browser->Silent());
}

TEST_F(BrowserForm, HostInformationCarriesStyleSheetAndNamespace)
{
  browser->HostCSS = "body{margin:0}";
  browser->HostNS = "kestr";
  // The handler is queried from the site exactly as the browser would ask for it.
  auto handler = HostInterface<IDocHostUIHandler>(static_cast<IOleClientSite*>(browser->Site()), IID_IDocHostUIHandler);
  DOCHOSTUIINFO info{};
  ASSERT_EQ(handler->GetHostInfo(&info), S_OK);
  EXPECT_STREQ(info.pchHostCss, L"body{margin:0}");
  EXPECT_STREQ(info.pchHostNS, L"kestr");
  // GetHostInfo hands back newly allocated copies of HostCSS and HostNS as wide strings; the
  // caller owns them and frees them with the COM task allocator.
  CoTaskMemFree(info.pchHostCss);
  CoTaskMemFree(info.pchHostNS);
}

TEST_F(BrowserForm, UserAgentModes)
{
  auto ambient = HostInterface<IDispatch>(static_cast<IOleClientSite*>(browser->Site()), IID_IDispatch);
  // Asks the site's ambient dispatch for the user-agent property; any answer other than S_OK shows
  // as "(none)".
  auto agent = [&] {
    OleVariant result;
    DISPPARAMS none{};
    HRESULT hr =
        ambient->Invoke(kAmbientUserAgent, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, result.Ptr(), nullptr, nullptr);
    return hr == S_OK ? VariantToText(result.Get()) : std::wstring(L"(none)");
  };
  browser->SetUserAgent("kestr/1.0");
  // In the default mode the ambient property is not answered even though a user agent is set;
  // uaInternal answers it with the text followed by CR LF.
  EXPECT_EQ(agent(), L"(none)");
  browser->SetUserAgentMode(uaInternal);
  EXPECT_EQ(agent(), L"kestr/1.0\r\n");

  // The registry mode adds a value to Post Platform and takes back only its own.
  TRegistry registry;
  registry.SetRootKey(HKEY_CURRENT_USER);
  ASSERT_TRUE(registry.OpenKey(kPostPlatformKey, true));
  // A value of another program, so the test can check that the browser removes only the value it
  // wrote itself.
  registry.WriteString(L"another program", L"");
  registry.CloseKey();
  browser->SetUserAgentMode(uaRegistry);
  // In registry mode the ambient property is no longer answered; the agent is published as the
  // name of a value made of kUserAgentValuePrefix followed by the agent in parentheses.
  EXPECT_EQ(agent(), L"(none)");
  std::wstring written = std::wstring(kUserAgentValuePrefix) + L"(kestr/1.0)";
  EXPECT_EQ(browser->RegistryUserAgentValue(), written);
  EXPECT_TRUE(Contains(ValueNames(kPostPlatformKey), written));
  // Changing the agent while in registry mode replaces the old value name with the new one instead
  // of adding a second value.
  browser->SetUserAgent("kestr/2.0");
  auto names = ValueNames(kPostPlatformKey);
  EXPECT_FALSE(Contains(names, written));
  EXPECT_TRUE(Contains(names, std::wstring(kUserAgentValuePrefix) + L"(kestr/2.0)"));
  browser->SetUserAgentMode(uaDefault);
  names = ValueNames(kPostPlatformKey);
  EXPECT_FALSE(Contains(names, std::wstring(kUserAgentValuePrefix) + L"(kestr/2.0)"));
  EXPECT_TRUE(Contains(names, L"another program"));

  // Freeing the browser removes its addition too.
  browser->SetUserAgentMode(uaRegistry);
  EXPECT_TRUE(Contains(ValueNames(kPostPlatformKey), std::wstring(kUserAgentValuePrefix) + L"(kestr/2.0)"));
  browser->Free();
  // Cleared so that nothing later in the test touches the freed browser.
  browser = nullptr;
  names = ValueNames(kPostPlatformKey);
  EXPECT_FALSE(Contains(names, std::wstring(kUserAgentValuePrefix) + L"(kestr/2.0)"));
  ASSERT_TRUE(registry.OpenKey(kPostPlatformKey, false));
  // The foreign value is deleted so that the key is left as the test found it.
  registry.DeleteValue(L"another program");
}

TEST_F(BrowserForm, WindowProcedureSteps)
{
  ShowForm();
  bool canClose = false;
  browser->OnCloseQuery = TCloseQueryEvent::From([&](TObject*, bool& c) { c = canClose; });
  // OnCloseQuery answers false, so WM_CLOSE must leave the browser's window in place.
  browser->Perform(WM_CLOSE);
  EXPECT_TRUE(IsWindow(browser->Handle()));

  std::vector<std::pair<WORD, int>> keys;
  browser->OnKeyDown = TBrowserKeyEvent::From([&](TObject*, WORD& key, TShiftState, int scan) {
    keys.push_back({key, scan});
    if (key == 'X') key = 0;
  });
  // The lParam carries a repeat count of 1 in its low word and the scan code 0x2D in bits 16 to
  // 23, which reaches OnKeyDown as scan; the handler zeroes 'X', and a zeroed key makes Perform
  // return 1, meaning the key was taken.
  EXPECT_EQ(browser->Perform(CN_KEYDOWN, 'X', 0x002D0001), 1);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0], std::make_pair(WORD('X'), 0x2D));
  // Enter reaches the browser (result 0) while the message handler is on.
  EXPECT_EQ(browser->Perform(CN_KEYDOWN, VK_RETURN, 0), 0);
  // WM_GETDLGCODE is answered with DLGC_WANTCHARS alone.
  EXPECT_EQ(browser->Perform(WM_GETDLGCODE), DLGC_WANTCHARS);

  // OnMessage turns its Handled flag into the result.
  browser->OnMessage = TBrowserMessageEvent::From([](TObject*, TMessage& msg, bool& handled) {
    if (msg.Msg == WM_USER + 5) handled = true;
  });
  // WM_USER + 5 is marked handled and gives 1; WM_USER + 6 is not and gives 0.
  EXPECT_EQ(browser->Perform(WM_USER + 5), 1);
  EXPECT_EQ(browser->Perform(WM_USER + 6), 0);
  browser->OnMessage = nullptr;

  // Clicks in the browser's child windows reach OnClick.
  std::vector<std::tuple<TMouseButton, int, int>> clicks;
  browser->OnClick = TBrowserClickEvent::From([&](TObject*, TMouseButton button, TShiftState, int x, int y) {
    clicks.push_back({button, x, y});
  });
  // WM_PARENTNOTIFY carries the button message in wParam and the point in lParam; MAKELPARAM(-3,
  // 5) stores -3 as 0xFFFD, and reading it back as -3 shows the coordinates are taken as signed.
  browser->Perform(WM_PARENTNOTIFY, WM_RBUTTONDOWN, MAKELPARAM(12, 34));
  browser->Perform(WM_PARENTNOTIFY, WM_LBUTTONDOWN, MAKELPARAM(-3, 5));
  // The same wParam under a different message is no click, so only two clicks are recorded.
  browser->Perform(WM_TIMER, WM_LBUTTONDOWN, 0);
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_EQ(clicks[0], std::make_tuple(mbRight, 12, 34));
  EXPECT_EQ(clicks[1], std::make_tuple(mbLeft, -3, 5));

  // Visibility: the field follows, OnVisible tells.
  std::vector<bool> visible;
  browser->OnVisible = TBoolEvent::From([&](TObject*, bool v) { visible.push_back(v); });
  browser->SetVisible(false);
  EXPECT_FALSE(browser->Visible());
  EXPECT_FALSE(IsWindowVisible(browser->Handle()));
  // Hiding an already hidden browser raises no second OnVisible, so the log holds exactly false,
  // then true.
  browser->SetVisible(false);
  browser->SetVisible(true);
  EXPECT_EQ(visible, (std::vector<bool>{false, true}));
}

TEST_F(BrowserForm, ArrowKeysMoveTheFolderViewsFocus)
{
  ShowForm();
  INITCOMMONCONTROLSEX init{sizeof(init), ICC_LISTVIEW_CLASSES};
  // The list-view class has to be registered before a window of it can be created.
  InitCommonControlsEx(&init);
  HWND deepest = browser->Handle();
  while (HWND child = GetWindow(deepest, GW_CHILD)) deepest = child;
  HWND list = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_LIST, 0, 0, 200, 100, deepest, nullptr,
                              nullptr, nullptr);
  ASSERT_TRUE(list);
  ASSERT_EQ(browser->FindChildWindowByClass(L"SysListView32"), list);
  for (int i = 0; i < 3; ++i) {
    std::wstring text = L"item" + std::to_wstring(i);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = i;
    item.pszText = text.data();
    ListView_InsertItem(list, &item);
  }
  // Item 0 starts out both focused and selected, so a Down key has somewhere to move.
  ListView_SetItemState(list, 0, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
  // Down moves focus and selection together from item 0 to item 1 and reports the key as taken.
  EXPECT_EQ(browser->Perform(CN_KEYDOWN, VK_DOWN, 0), 1);
  EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_FOCUSED), 1);
  EXPECT_EQ(ListView_GetItemState(list, 0, LVIS_SELECTED), 0u);
  EXPECT_EQ(ListView_GetItemState(list, 1, LVIS_SELECTED), static_cast<UINT>(LVIS_SELECTED));
  // At the top nothing moves, yet the key is taken.
  EXPECT_EQ(browser->Perform(CN_KEYDOWN, VK_UP, 0), 1);
  // The first Up brings the focus back to item 0; the second finds nothing above it and is taken
  // all the same.
  EXPECT_EQ(browser->Perform(CN_KEYDOWN, VK_UP, 0), 1);
  EXPECT_EQ(ListView_GetNextItem(list, -1, LVNI_FOCUSED), 0);
  DestroyWindow(list);
}

TEST_F(BrowserForm, BrowserDialogsAreHandledThroughTheOwnerForm)
{
  ShowForm();
  THostedBrowser* second = AddBrowser();
  browser->Loaded();
  second->Loaded();
  // Only the first browser to load hooks the owner form; the second leaves the hook to it.
  EXPECT_TRUE(browser->HookedOwnerForm());
  EXPECT_FALSE(second->HookedOwnerForm());

  std::vector<std::wstring> shown;
  browser->OnShowDialog = TShowDialogEvent::From(
      [&](TObject*, HWND, int, const std::wstring& caption, std::wstring&, bool&) { shown.push_back(caption); });
  // Imitates the form losing activation to dialog: WA_INACTIVE with the window being activated in
  // lParam, which is how the hooked form procedure sees the new dialog.
  auto activate = [&](HWND dialog) { form->Perform(WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(dialog)); };

  HWND replaced = MakeDialog(L"Microsoft Internet Explorer");
  browser->DialogBoxes()->NewCaption = L"岚鹊";
  activate(replaced);
  EXPECT_EQ(CaptionOf(replaced), L"岚鹊");
  browser->DialogBoxes()->NewCaption.clear();
  HWND twice = MakeDialog(L"Microsoft Internet Explorer / Microsoft Internet Explorer");
  activate(twice);
  // With an empty NewCaption only the first occurrence is replaced, here by nothing: "X / X"
  // becomes " / X".
  EXPECT_EQ(CaptionOf(twice), L" / Microsoft Internet Explorer");

  HWND error = MakeDialog(L"Page eRRor");
  activate(error);
  // A caption containing "error", matched regardless of case as "eRRor" shows, gets the dialog
  // destroyed at once.
  EXPECT_FALSE(IsWindow(error));

  HWND script = MakeDialog(L"Script problem");
  activate(script);
  PumpFor(50);
  // Script dialogs are closed later rather than at once, so the test pumps messages before
  // checking the property RecordCloseProc sets.
  EXPECT_TRUE(GetPropW(script, L"kestr.closed"));

  // Other window classes are left alone.
  HWND other =
      CreateWindowExW(0, L"STATIC", L"Microsoft error", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  activate(other);
  EXPECT_TRUE(IsWindow(other));
  EXPECT_EQ(CaptionOf(other), L"Microsoft error");
  // OnShowDialog saw every dialog-class window with its caption as it was before any replacement,
  // and never the STATIC one.
  EXPECT_EQ(shown, (std::vector<std::wstring>{L"Microsoft Internet Explorer",
                                              L"Microsoft Internet Explorer / Microsoft Internet Explorer",
                                              L"Page eRRor", L"Script problem"}));

  browser->DialogBoxes()->DisableAll = true;
  HWND any = MakeDialog(L"Notice");
  activate(any);
  PumpFor(50);
  // With DisableAll set, even a dialog with an ordinary caption is closed.
  EXPECT_TRUE(GetPropW(any, L"kestr.closed"));
  // CM_DIALOGCHAR is swallowed while the replacement stands.
  EXPECT_EQ(form->Perform(CM_DIALOGCHAR, 'a', 0), 0);
  for (HWND w : {replaced, twice, script, other, any}) DestroyWindow(w);
}

TEST(HostedBrowserFormProcedure, EitherBrowserMayGoFirst)
{
  // Each pass builds a fresh form, so freeing in either order starts from the same state.
  for (bool firstGoesFirst : {true, false}) {
    FormPtr form = MakeBrowserForm();
    TWndMethod original = form->WindowProc;
    auto* first = new THostedBrowser(form.get());
    auto* second = new THostedBrowser(form.get());
    first->SetParent(form.get());
    second->SetParent(form.get());
    first->Loaded();
    second->Loaded();
    EXPECT_TRUE(first->HookedOwnerForm());
    // Loading hooks the form by replacing its WindowProc; freeing both browsers, in either order,
    // must bring back exactly the original procedure.
    EXPECT_FALSE(form->WindowProc == original);
    (firstGoesFirst ? first : second)->Free();
    (firstGoesFirst ? second : first)->Free();
    EXPECT_TRUE(form->WindowProc == original);
    form->Show();
    // Showing the form afterwards checks that the restored procedure still works.
    EXPECT_TRUE(IsWindowVisible(form->Handle()));
  }
}

TEST_F(BrowserForm, HTMLCodeNavigatesOrLoadsTheText)
{
  ShowForm();
  NavigationLog log(browser);
  TStringList lines;
  // A single line that is an address is navigated as it stands; the upper-case scheme is still
  // recognised.
  lines.Add("HTTP://127.0.0.1:9/page");
  browser->SetHTMLCode(&lines);
  EXPECT_EQ(log.urls, (std::vector<std::wstring>{L"HTTP://127.0.0.1:9/page"}));

  TempFolder folder;
  log.urls.clear();
  lines.Clear();
  // A line made of "file" followed by a folder path also leads to exactly one navigation; its
  // address is not checked here.
  lines.Add("file" + WideToString(folder.Path()));
  browser->SetHTMLCode(&lines);
  ASSERT_EQ(log.urls.size(), 1u);

  // Several lines are a document: the browser gets about:blank first (this
  // system's browser has no HTML engine, so nothing more can load).
  log.urls.clear();
  lines.Clear();
  lines.Add("<html><body>");
  lines.Add("hello</body></html>");
  browser->SetHTMLCode(&lines);
  ASSERT_FALSE(log.urls.empty());
  EXPECT_EQ(log.urls[0], L"about:blank");
}

TEST(HostedBrowserFeatures, FeatureSetSwitchesTheProcessFeatures)
{
  InitializeHostedBrowserUnit();
  TBrowserControl* control = BrowserControl();
  ASSERT_NE(control, nullptr);
  control->SetInternetFeatures({ObjectCaching, DisableNavigationSounds});
  // Skipped where feature controls are not implemented, since none of the checks below could hold.
  if (IsInternetFeatureEnabled(ObjectCaching) == E_NOTIMPL) GTEST_SKIP() << "no feature controls";
  EXPECT_EQ(IsInternetFeatureEnabled(DisableNavigationSounds), S_OK);
  EXPECT_NE(IsInternetFeatureEnabled(ZoneElevation), S_OK);
  // A new set switches its own features on and switches off those of the previous set that it
  // leaves out.
  control->SetInternetFeatures({ZoneElevation});
  EXPECT_NE(IsInternetFeatureEnabled(DisableNavigationSounds), S_OK);
  EXPECT_EQ(IsInternetFeatureEnabled(ZoneElevation), S_OK);
  // An empty set changes nothing.
  control->SetInternetFeatures({});
  EXPECT_EQ(IsInternetFeatureEnabled(ZoneElevation), S_OK);
  // The empty set is stored, so InternetFeatures reads empty while the process features stay
  // switched on.
  EXPECT_TRUE(control->InternetFeatures().Empty());
  control->SetInternetFeatures({ZoneElevation, ObjectCaching});
}

TEST(HostedBrowserSound, TheSchemeIsAsItWasAfterTheRun)
{
  InitializeHostedBrowserUnit();
  EXPECT_GE(BrowserMajorVersion(), 7);
  // The current navigation-sound scheme and the key it is moved to while switched off.
  const std::wstring current = L"AppEvents\\Schemes\\Apps\\Explorer\\Navigating\\.Current";
  const std::wstring old = L"AppEvents\\Schemes\\Apps\\Explorer\\Navigating\\Old_Current";
  TRegistry registry;
  registry.SetRootKey(HKEY_CURRENT_USER);
  ASSERT_TRUE(registry.OpenKey(current, true));
  registry.WriteString(L"", L"click.wav");
  registry.CloseKey();

  // An older browser: the scheme is moved aside for the run and back after.
  SwitchNavigationSoundOff(6);
  EXPECT_TRUE(NavigationSoundSwitchedOff());
  // The scheme is moved rather than copied: .Current is gone and Old_Current holds its default
  // value.
  EXPECT_FALSE(registry.KeyExists(current));
  ASSERT_TRUE(registry.OpenKeyReadOnly(old));
  EXPECT_EQ(registry.ReadString(L""), L"click.wav");
  registry.CloseKey();
  RestoreNavigationSound();
  EXPECT_FALSE(registry.KeyExists(old));
  ASSERT_TRUE(registry.OpenKeyReadOnly(current));
  EXPECT_EQ(registry.ReadString(L""), L"click.wav");
  registry.CloseKey();

  // A newer one: the feature, and a stale key of another run stays where it is.
  ASSERT_TRUE(registry.OpenKey(old, true));
  registry.CloseKey();
  // Version 8 goes through the feature control instead, so the registry keys are not touched, and
  // restoring leaves a leftover Old_Current where it is.
  SwitchNavigationSoundOff(8);
  RestoreNavigationSound();
  EXPECT_TRUE(registry.KeyExists(current));
  EXPECT_TRUE(registry.KeyExists(old));
  // Both keys are removed, leaving the branch as it was before the test wrote to it.
  registry.DeleteKey(old);
  registry.DeleteKey(current);
}

TEST(HostedBrowserProxy, TheEndOfTheRunPutsBackTheUsersOwnProxy)
{
  InitializeHostedBrowserUnit();
  // Under Wine these are the user-wide settings the browser proxy changes.
  const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  HKEY settings = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &settings, nullptr),
            ERROR_SUCCESS);
  // Each setting's type and raw bytes, with present false when the value did not exist, so that
  // the end of the test can delete it rather than write it back.
  struct Saved {
    explicit Saved(const wchar_t* n) : name(n) {}
    std::wstring name;
    std::vector<BYTE> data;
    DWORD type = 0;
    bool present = false;
  } saved[] = {Saved(L"ProxyEnable"), Saved(L"ProxyServer"), Saved(L"ProxyOverride")};
  for (auto& s : saved) {
    DWORD size = 0;
    // The first query only learns the size and type; the second reads the data into a buffer of
    // that size.
    if (RegQueryValueExW(settings, s.name.c_str(), nullptr, &s.type, nullptr, &size) == ERROR_SUCCESS) {
      s.data.resize(size);
      s.present = RegQueryValueExW(settings, s.name.c_str(), nullptr, &s.type, s.data.data(), &size) == ERROR_SUCCESS;
    }
  }
  // A value as the registry holds it; "<none>" when absent.
  auto text = [&](const wchar_t* name) -> std::wstring {
    wchar_t buffer[256] = {};
    // One character short of the zero-filled buffer, so a string value always keeps a terminator.
    DWORD size = sizeof buffer - sizeof(wchar_t), type = 0;
    if (RegQueryValueExW(settings, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
      return L"<none>";
    // DWORD values are shown in decimal, so ProxyEnable reads as "0" or "1".
    if (type == REG_DWORD) return std::to_wstring(*reinterpret_cast<DWORD*>(buffer));
    return buffer;
  };
  auto setUsers = [&](DWORD enable, const wchar_t* server) {
    RegSetValueExW(settings, L"ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enable), sizeof enable);
    if (server)
      RegSetValueExW(settings, L"ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(server),
                     static_cast<DWORD>((wcslen(server) + 1) * sizeof(wchar_t)));
    else
      RegDeleteValueW(settings, L"ProxyServer");
    // ProxyOverride is always removed, so each case starts from the same override state.
    RegDeleteValueW(settings, L"ProxyOverride");
    // Makes WinINet read the registry settings again after they have been written directly.
    InternetSetOptionW(nullptr, INTERNET_OPTION_REFRESH, nullptr, 0);
  };

  struct Case {
    DWORD enable;
    const wchar_t* server;  // nullptr: none set
  } cases[] = {
      {1, L"10.9.8.7:8080"},  // the user's own proxy, in use
      {0, L"10.9.8.7:8080"},  // set but switched off
      {0, nullptr},           // none at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server ? WideToString(c.server) : "none");
    setUsers(c.enable, c.server);
    TProxySettings proxy;
    proxy.Address = "127.0.0.1";
    proxy.Port = 3128;
    proxy.UserAgent = "kestr";
    ASSERT_TRUE(ApplyBrowserProxy(proxy));
    EXPECT_TRUE(BrowserProxyApplied());
    // The applied proxy is written as address:port and switched on, whatever the user had before.
    EXPECT_EQ(text(L"ProxyServer"), L"127.0.0.1:3128");
    EXPECT_EQ(text(L"ProxyEnable"), L"1");
    // A second proxy of the run: the first one's is not what is put back.
    proxy.UserName = "user";
    proxy.Password = "secret";
    EXPECT_TRUE(ApplyBrowserProxy(proxy));
    ResetBrowserProxy();
    EXPECT_FALSE(BrowserProxyApplied());
    // Resetting puts back the user's values from before the first ApplyBrowserProxy call,
    // including an absent ProxyServer.
    EXPECT_EQ(text(L"ProxyEnable"), std::to_wstring(c.enable));
    EXPECT_EQ(text(L"ProxyServer"), c.server ? c.server : L"<none>");
  }

  for (auto& s : saved) {
    // The saved bytes go back with their original type; values that were absent before the test
    // are deleted.
    if (s.present)
      RegSetValueExW(settings, s.name.c_str(), 0, s.type, s.data.data(), static_cast<DWORD>(s.data.size()));
    else
      RegDeleteValueW(settings, s.name.c_str());
  }
  RegCloseKey(settings);
  InternetSetOptionW(nullptr, INTERNET_OPTION_REFRESH, nullptr, 0);
}

TEST_F(BrowserForm, InnerWindowsAreSubclassedAndGiveTheFormsFocus)
{
  ShowForm();
  // The page's windows, as an HTML engine would make them.
  HWND first = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, browser->Handle(), nullptr,
                               nullptr, nullptr);
  HWND second =
      CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, first, nullptr, nullptr, nullptr);
  ASSERT_EQ(GetWindow(browser->Handle(), GW_CHILD), first);
  const WNDPROC original = ProcOf(first), originalSecond = ProcOf(second);
  // Subclasses every window below the browser, the grandchild as well as the direct child.
  browser->SubclassInnerWindows();
  EXPECT_NE(ProcOf(first), original);
  EXPECT_NE(ProcOf(second), originalSecond);

  THostedBrowser* other = AddBrowser();
  other->HandleNeeded();
  form->SetActiveControl(other);
  // Focus arriving in an inner window makes its own browser the form's active control, even though
  // another browser held that place.
  SendMessageW(second, WM_SETFOCUS, 0, 0);
  EXPECT_EQ(form->ActiveControl(), browser);

  // An inner window going takes all the subclassing with it.
  DestroyWindow(second);
  // Destroying one inner window undoes the subclassing of the others as well, so first has its
  // original procedure again.
  EXPECT_EQ(ProcOf(first), original);
  // Installed again, and the browser going first.
  browser->SubclassInnerWindows();
  EXPECT_NE(ProcOf(first), original);
  browser->Free();
  browser = nullptr;
  // Freeing the browser takes its child windows with it, so the still-subclassed first window is
  // gone too.
  EXPECT_FALSE(IsWindow(first));
}

TEST_F(BrowserForm, TakeFocusMessageMovesTheActiveBrowser)
{
  ShowForm();
  THostedBrowser* other = AddBrowser();
  other->HandleNeeded();
  form->SetActiveControl(other);
  // The message makes the receiving browser the form's active control.
  browser->Perform(WM_BROWSERTAKEFOCUS);
  EXPECT_EQ(form->ActiveControl(), browser);
}

TEST_F(BrowserForm, LoadingMakesTheManagersAndEveryReferenceIsGivenBack)
{
  ShowForm();
  browser->ScriptErrorAction = eaAskUser;
  browser->Loaded();
  EXPECT_NE(browser->SecurityManager(), nullptr);
  EXPECT_NE(browser->ZoneManager(), nullptr);
  // ScriptErrorsSuppressed defaults to true, so loading turns eaAskUser into eaContinue.
  EXPECT_EQ(browser->ScriptErrorAction, eaContinue);  // script errors suppressed
  TOleControlSite* site = browser->Site();
  // The test keeps its own reference so that the site outlives the browser and its count can be
  // read.
  site->AddRef();
  browser->Free();
  browser = nullptr;
  // Reaching zero shows that the browser released every reference it held on its site.
  EXPECT_EQ(site->Release(), 0u);
}

TEST_F(BrowserForm, FloatingPointExceptionsFollowTheSetting)
{
  auto controlWord = [] {
    WORD word = 0;
    // Reads the x87 control word through GCC inline assembly; the word is per-thread state, so it
    // is restored at the end.
    __asm__ __volatile__("fnstcw %0" : "=m"(word));
    return word;
  };
  auto setControlWord = [](WORD word) { __asm__ __volatile__("fldcw %0" : : "m"(word)); };
  WORD before = controlWord();
  browser->DisableErrors()->SetfpExceptions(false);
  EXPECT_EQ(controlWord() & ~0x40, 0x133F);  // bit 6 is reserved
  // On: the word of the program's start, whatever came in between.
  browser->DisableErrors()->SetfpExceptions(true);
  // Switching on records the word it sets; loading a different word and switching on again must
  // bring back that same word.
  WORD atStart = controlWord();
  setControlWord(0x027F);
  browser->DisableErrors()->SetfpExceptions(true);
  EXPECT_EQ(controlWord(), atStart);
  EXPECT_EQ(atStart & 0x3F, 0x3F);  // the run time's own: exceptions masked
  // Put back so that later tests run with the word they started with.
  setControlWord(before);
}

TEST_F(BrowserForm, DropTargetOfThePageChangesAtOnce)
{
  ShowForm();
  // The page's window, as the HTML engine would make it.
  WNDCLASSW cls{};
  // A window of the HTML engine's class name, so that FindChildWindowByClass and the drop-target
  // code find it.
  cls.lpfnWndProc = DefWindowProcW;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.lpszClassName = L"Internet Explorer_Server";
  RegisterClassW(&cls);
  HWND server = CreateWindowExW(0, L"Internet Explorer_Server", L"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100,
                                browser->Handle(), nullptr, cls.hInstance, nullptr);
  ASSERT_EQ(browser->FindChildWindowByClass(L"Internet Explorer_Server"), server);
  // The test treats the presence of this window property as the sign that a drop target is
  // registered on the page window.
  auto registered = [&] { return GetPropW(server, L"OleDropTargetInterface") != nullptr; };
  // ddtMy and ddtCustom register a drop target at once, while ddtNo and ddtMS revoke it; setting
  // the same type twice changes nothing.
  browser->SetDropHandlingType(ddtMy);
  EXPECT_TRUE(registered());
  browser->SetDropHandlingType(ddtMy);  // the same again: nothing
  EXPECT_TRUE(registered());
  browser->SetDropHandlingType(ddtNo);
  EXPECT_FALSE(registered());
  browser->SetDropHandlingType(ddtCustom);
  EXPECT_TRUE(registered());
  browser->SetDropHandlingType(ddtMS);
  EXPECT_FALSE(registered());

  // With the page's window there, the pre-refresh command subclasses it;
  // once it is gone, the page's next window.
  auto target = HostInterface<IOleCommandTarget>(static_cast<IOleClientSite*>(browser->Site()), IID_IOleCommandTarget);
  const WNDPROC plain = ProcOf(server);
  // The command subclasses the page window that exists at that moment.
  target->Exec(&CGID_Explorer, 39, 0, nullptr, nullptr);
  EXPECT_NE(ProcOf(server), plain);
  DestroyWindow(server);
  HWND next = CreateWindowExW(0, L"Internet Explorer_Server", L"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100,
                              browser->Handle(), nullptr, cls.hInstance, nullptr);
  // After the old window is gone, the same command finds and subclasses the page window that
  // replaced it.
  target->Exec(&CGID_Explorer, 39, 0, nullptr, nullptr);
  EXPECT_NE(ProcOf(next), plain);
  DestroyWindow(next);
}
