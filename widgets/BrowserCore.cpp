/*
 * Turns the control's settings and events into answers for the browser's calls into the host site.
 * The option-set setters turn each set into a flag word, keep it in a field and announce an
 * ambient change; AmbientInvoke later hands those words to the browser. The host site made by
 * CreateSite calls the private handlers (context menus, commands, services, drop targets, window
 * moves). Most of those handlers let an event speak first, or let it change the base class's
 * answer. Two libraries are loaded lazily at file scope: the help library, and the browser's
 * resource library for its context menus.
 */
#include "widgets/BrowserCore.h"
#include "widgets/BrowserHostSite.h"

#include <shlguid.h>

#include <utility>

#include "platform/Forms.h"
#include "platform/Guard.h"
#include "platform/Menus.h"

// Identifiers the system's import libraries do not carry.
extern "C" {
const GUID IID_IDocHostUIHandler2 = {0x3050f6d0, 0x98b5, 0x11cf, {0xbb, 0x82, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x0b}};
const GUID IID_IDocHostShowUI = {0xc4d244b0, 0xd43e, 0x11cf, {0x89, 0x3b, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x1a}};
const GUID IID_IHostBehaviorInit = {0x3050f842, 0x98b5, 0x11cf, {0xbb, 0x82, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x0b}};
const GUID IID_IDownloadManager = {0x988934a4, 0x064b, 0x11d3, {0xbb, 0x80, 0x00, 0x10, 0x4b, 0x35, 0xe7, 0xf9}};
const GUID CGID_DocHostCommandHandler = {0xf38bc242, 0xb950, 0x11d1, {0x89, 0x18, 0x00, 0xc0, 0x4f, 0xc2, 0xc8, 0x36}};
}

namespace {

// {000214D1-0000-0000-C000-000000000046}: the shell document view's own
// command group (its encoding menu is command 27).
const GUID kShellDocViewGroup = {0x000214D1, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr DWORD kGetMimeCharsetMenu = 27;
// The explorer command group's unload and pre-refresh commands.
constexpr DWORD kExplorerUnload = 37;
constexpr DWORD kExplorerPreRefresh = 39;
// The document-host command group's script error and refresh commands.
constexpr DWORD kShowScriptError = 40;
constexpr DWORD kRefresh = 2300;
constexpr DWORD kRefreshEx1 = 6041;
constexpr DWORD kRefreshEx2 = 6042;
// The browser's context menus (in its resource library) and their
// encoding item.
constexpr UINT kContextMenuResource = 24641;
constexpr UINT kEncodingItem = 2292;

// The HTML Help library, loaded on the first help request and freed at
// program end.
class HelpLibrary {
public:
  ~HelpLibrary()
  {
    if (module_) FreeLibrary(module_);
  }
  using HtmlHelpAProc = HWND(WINAPI*)(HWND, LPCSTR, UINT, DWORD_PTR);
  // Loads the library at most once. tried_ is set before the load, so a missing library or routine
  // is not looked up again on later calls, and the null routine is kept.
  HtmlHelpAProc Proc()
  {
    if (!tried_) {
      tried_ = true;
      module_ = LoadLibraryW(L"hhctrl.ocx");
      if (module_)
        proc_ = reinterpret_cast<HtmlHelpAProc>(reinterpret_cast<void (*)()>(GetProcAddress(module_, "HtmlHelpA")));
    }
    return proc_;
  }

private:
  bool tried_ = false;
  HMODULE module_ = nullptr;
  HtmlHelpAProc proc_ = nullptr;
};
// A file-scope object: its destructor frees the help library when the program ends, only if the
// library was loaded.
HelpLibrary helpLibrary;

}  // namespace

// called tells the caller whether the help routine existed. When it is false the returned window
// is null because no help call was made, not because the call failed.
HWND CallHtmlHelpA(HWND window, const char* file, UINT command, DWORD_PTR data, bool& called)
{
  called = false;
  auto proc = helpLibrary.Proc();
  if (!proc) return nullptr;
  called = true;
  return proc(window, file, command, data);
}

namespace {

// The browser's resource library: taken from the loaded modules or loaded
// once, and never freed.
HMODULE BrowserResources()
{
  // The static local is initialised once. A module already loaded by the browser is reused;
  // otherwise it is loaded, and the handle may stay null if both steps fail.
  static HMODULE module = [] {
    HMODULE m = GetModuleHandleW(L"SHDOCLC.DLL");
    if (!m) m = LoadLibraryW(L"SHDOCLC.DLL");
    return m;
  }();
  return module;
}

}  // namespace

// Each option i from 0 to 14 gives bit i+4, and options 15 to 18 give bits 28 to 31. For example,
// the default set {DownloadImages, DownloadVideos, DownloadBGSounds} (i = 0, 1, 2) gives
// 0x10+0x20+0x40 = 0x70, and WorkOffline (i = 18) gives 0x80000000. The bits never overlap, so
// adding them works like OR.
uint32_t DownloadControlValue(TDownloadControlOptions options)
{
  uint32_t value = 0;
  for (int i = 0; i <= WorkOffline; ++i) {
    if (!options.Contains(static_cast<TDownloadControlOption>(i))) continue;
    value += i <= 14 ? (0x10u << i) : (0x10000000u << (i - 15));
  }
  return value;
}

// Options 0 to 14 give bits 0 to 14, and bit 15 is skipped, so option i from 15 on gives bit i+1.
// For example, the default {EnablesFormsAutoComplete (14), EnableThemes (17)} gives 0x4000+0x40000
// = 0x44000.
uint32_t HostUIFlagValue(TUserInterfaceOptions options)
{
  uint32_t value = 0;
  for (int i = 0; i <= ForceUserActivationOnActiveXJava; ++i) {
    if (!options.Contains(static_cast<TUserInterfaceOption>(i))) continue;
    value += i <= 14 ? (1u << i) : (1u << (i + 1));
  }
  return value;
}

// ---------------------------------------------------------------------------
// TCustomHostedBrowser

void TCustomHostedBrowser::Publish(TPublisher<TCustomHostedBrowser>& p)
{
  using T = TCustomHostedBrowser;
  // These defaults must match the values the constructor sets; otherwise stored forms would skip
  // or add values.
  p.Property(L"DownloadOptions", &T::DownloadOptions, &T::SetDownloadOptions)
      .Default(TDownloadControlOptions{DownloadImages, DownloadVideos, DownloadBGSounds});
  p.Property(L"UserInterfaceOptions", &T::UserInterfaceOptions, &T::SetUserInterfaceOptions)
      .Default(TUserInterfaceOptions{EnablesFormsAutoComplete, EnableThemes});
  p.Property(L"DisableCtrlShortcuts", &T::DisableCtrlShortcuts);
  p.Property(L"DropHandlingType", &T::DropHandlingType, &T::SetDropHandlingType).Default(ddtMS);
  p.Property(L"DisabledPopupMenus", &T::DisabledPopupMenus).Default(TMenuContexts{});
  p.Property(L"ScriptErrorAction", &T::ScriptErrorAction).Default(eaContinue);
  p.Property(L"HelpFile", &T::HelpFile);
  p.Property(L"OptionKeyPath", &T::OptionKeyPath);
  p.Property(L"OverrideOptionKeyPath", &T::OverrideOptionKeyPath).Default(false);
  p.Property(L"FloatingHosting", &T::FloatingHosting).Default(false);
  p.Property(L"OnAllowFocusChange", &T::OnAllowFocusChange);
  p.Property(L"OnGetIDsOfNames", &T::OnGetIDsOfNames);
  p.Property(L"OnGetTypeInfo", &T::OnGetTypeInfo);
  p.Property(L"OnGetTypeInfoCount", &T::OnGetTypeInfoCount);
  p.Property(L"OnInvoke", &T::OnInvoke);
  p.Property(L"OnShowHelpRequest", &T::OnShowHelpRequest);
  p.Property(L"OnShowMessage", &T::OnShowMessage);
  p.Property(L"OnFilterDataObject", &T::OnFilterDataObject);
  p.Property(L"OnGetExternal", &T::OnGetExternal);
  p.Property(L"OnGetHostInfo", &T::OnGetHostInfo);
  p.Property(L"OnEnableModeless", &T::OnEnableModeless);
  p.Property(L"OnZoomPercentChange", &T::OnZoomPercentChange);
  p.Property(L"OnGetDropTarget", &T::OnGetDropTarget);
  p.Property(L"OnHideUI", &T::OnHideUI);
  p.Property(L"OnOnDocWindowActivate", &T::OnOnDocWindowActivate);
  p.Property(L"OnOnFrameWindowActivate", &T::OnOnFrameWindowActivate);
  p.Property(L"OnResizeBorder", &T::OnResizeBorder);
  p.Property(L"OnShowContextMenu", &T::OnShowContextMenu);
  p.Property(L"OnShowUI", &T::OnShowUI);
  p.Property(L"OnTranslateAccelerator", &T::OnTranslateAccelerator);
  p.Property(L"OnTranslateUrl", &T::OnTranslateUrl);
  p.Property(L"OnUpdateUI", &T::OnUpdateUI);
  p.Property(L"OnDragEnter", &T::OnDragEnter);
  p.Property(L"OnDragLeave", &T::OnDragLeave);
  p.Property(L"OnDragOver2", &T::OnDragOver2);
  p.Property(L"OnDropEvent", &T::OnDropEvent);
  p.Property(L"OnScriptError", &T::OnScriptError);
  p.Property(L"OnRefresh", &T::OnRefresh);
  p.Property(L"OnUnload", &T::OnUnload);
  p.Property(L"OnCommandExec", &T::OnCommandExec);
  p.Property(L"OnQueryService", &T::OnQueryService);
  p.Property(L"OnEvaluateNewWindow", &T::OnEvaluateNewWindow);
  p.Property(L"OnFileDownload", &T::OnFileDownload);
  p.Property(L"OnFilterPopupMenu", &T::OnFilterPopupMenu);
  p.Property(L"OnMaskedCtrlChar", &T::OnMaskedCtrlChar);
  p.Property(L"OnMove", &T::OnMove);
  p.Property(L"OnMoveBy", &T::OnMoveBy);
  p.Property(L"OnResize", &T::OnResize);
  p.Property(L"OnResizeBy", &T::OnResizeBy);
  p.Property(L"OnPopulateNSTable", &T::OnPopulateNSTable);
  p.Property(L"OnAuthenticate", &T::OnAuthenticate);
}

TCustomHostedBrowser::TCustomHostedBrowser(TComponent* owner) : TEWB(owner)
{
  allowFocus_ = true;
  ScriptErrorAction = eaContinue;
  // Goes through the setters, not the fields, so the derived flag words downloadControl_ and
  // hostUIFlags_ match the sets from the start.
  SetDownloadOptions({DownloadImages, DownloadVideos, DownloadBGSounds});
  SetUserInterfaceOptions({EnablesFormsAutoComplete, EnableThemes});
  dropHandlingType_ = ddtMS;
}

TOleControlSite* TCustomHostedBrowser::CreateSite()
{
  // The site made here is what routes the browser's host calls into this class's handlers.
  return new THostSite(this);
}

void TCustomHostedBrowser::SetDownloadOptions(TDownloadControlOptions value)
{
  downloadOptions_ = value;
  downloadControl_ = DownloadControlValue(value);
  AmbientPropertyChanged(kAmbientDownloadControl);
}

void TCustomHostedBrowser::SetUserInterfaceOptions(TUserInterfaceOptions value)
{
  userInterfaceOptions_ = value;
  hostUIFlags_ = HostUIFlagValue(value);
  AmbientPropertyChanged(kAmbientDownloadControl);
}

// The browser's inner server window only exists once a document is shown. Its registration is
// revoked first so that the new target can be registered. With ddtCustom and no inner window, no
// target is asked for, so OnGetDropTarget does not run. The local reference from GetDropTarget is
// released after RegisterDragDrop has taken its own.
void TCustomHostedBrowser::SetDropHandlingType(TDragDropHandlingType value)
{
  if (value == dropHandlingType_) return;
  dropHandlingType_ = value;
  HWND inner = HandleAllocated() ? FindChildWindowByClass(L"Internet Explorer_Server") : nullptr;
  if (inner) RevokeDragDrop(inner);
  IDropTarget* target = nullptr;
  if (!(value == ddtCustom && !inner)) GetDropTarget(&target);
  if (inner && target) RegisterDragDrop(inner, target);
  if (target) target->Release();
}

HRESULT TCustomHostedBrowser::GetDropTarget(IDropTarget** target)
{
  *target = nullptr;
  // ddtMS leaves *target null and returns E_NOTIMPL, so SetDropHandlingType registers nothing and
  // the browser keeps its own drop handling. ddtNo also gives a null target, with the browser's
  // drop registration turned off.
  switch (dropHandlingType_) {
    case ddtMS:
      SetBoolProperty(kDispIdRegisterAsDropTarget, true);
      return E_NOTIMPL;
    case ddtMy:
      Site()->QueryInterface(IID_IDropTarget, reinterpret_cast<void**>(target));
      return S_OK;
    case ddtCustom: {
      Site()->QueryInterface(IID_IDropTarget, reinterpret_cast<void**>(target));
      if (OnGetDropTarget) {
        IDropTarget* answer = *target;
        OnGetDropTarget(this, answer);
        // Keeps reference counts balanced when the event swaps the target: the new one gets a
        // reference and the site's one is released. If the event leaves it unchanged, the site's
        // reference is passed on as it is.
        if (answer != *target) {
          if (answer) answer->AddRef();
          if (*target) (*target)->Release();
          *target = answer;
        }
      }
      return S_OK;
    }
    case ddtNo:
      SetBoolProperty(kDispIdRegisterAsDropTarget, false);
      return S_OK;
  }
  return S_OK;
}

// -- Keys

bool TCustomHostedBrowser::FilterCtrlShortcut(const MSG& msg)
{
  // Only a plain Ctrl+key press is swallowed; Shift or Alt held with it lets it through.
  // Virtual-key codes for letters equal their uppercase characters, so the default "N" catches
  // Ctrl+N (wParam 0x4E).
  if (msg.message != WM_KEYDOWN || DisableCtrlShortcuts.empty()) return false;
  bool ctrl = GetKeyState(VK_CONTROL) < 0;
  bool shift = GetKeyState(VK_SHIFT) < 0;
  bool alt = GetKeyState(VK_MENU) < 0;
  if (!ctrl || shift || alt) return false;
  if (msg.wParam > 0xFF) return false;
  char key = static_cast<char>(msg.wParam);
  if (DisableCtrlShortcuts.find(key) == std::string::npos) return false;
  if (OnMaskedCtrlChar) OnMaskedCtrlChar(this, static_cast<wchar_t>(msg.wParam));
  return true;
}

// -- Context menus

HRESULT TCustomHostedBrowser::ShowContextMenu(DWORD kind, POINT* point, IUnknown* commandTarget, IDispatch* object)
{
  // E_NOTIMPL marks "the event gave no answer". Any other value the event sets is returned to the
  // browser as it stands.
  HRESULT result = E_NOTIMPL;
  if (OnShowContextMenu) OnShowContextMenu(this, kind, point, commandTarget, object, result);
  if (result != E_NOTIMPL) return result;
  // rcmAll blocks every kind. Other kinds are looked up in the set only when they fall within
  // rcmDebug's range, so an unknown larger kind is blocked only by rcmAll.
  bool disabled = DisabledPopupMenus.Contains(rcmAll) || (kind <= static_cast<DWORD>(rcmDebug) &&
                                                          DisabledPopupMenus.Contains(static_cast<TMenuContext>(kind)));
  if (disabled) {
    // The control's own pop-up menu shows instead.
    if (TPopupMenu* menu = PopupMenu()) {
      POINT cursor{};
      GetCursorPos(&cursor);
      menu->SetPopupComponent(this);
      menu->Popup(cursor.x, cursor.y);
    }
    // S_OK tells the browser the host handled the menu, so the browser shows none, even when the
    // control has no pop-up menu of its own.
    return S_OK;
  }
  if (WantsCustomMenu()) return ShowBrowserMenu(kind, point, commandTarget, object);
  // S_FALSE lets the browser show its standard menu.
  return S_FALSE;
}

HRESULT TCustomHostedBrowser::ShowBrowserMenu(DWORD kind, POINT* point, IUnknown* commandTarget, IDispatch* object)
{
  HMODULE resources = BrowserResources();
  if (!resources || !commandTarget) return S_FALSE;
  ComPtr<IOleWindow> oleWindow;
  commandTarget->QueryInterface(IID_IOleWindow, oleWindow.PutVoid());
  HWND owner = nullptr;
  // The browser's window owns the tracked menu and receives the chosen command; without it no menu
  // is shown.
  if (!oleWindow || FAILED(oleWindow->GetWindow(&owner)) || !owner) return S_FALSE;
  HMENU loaded = LoadMenuW(resources, MAKEINTRESOURCEW(kContextMenuResource));
  if (!loaded) return S_FALSE;
  struct MenuGuard {
    HMENU menu;
    ~MenuGuard() { DestroyMenu(menu); }
  } guard{loaded};
  // The context kind is used as the index of the sub-menu inside the loaded resource.
  HMENU menu = GetSubMenu(loaded, static_cast<int>(kind));
  if (!menu) return S_FALSE;
  // The browser's own encoding choices under the encoding item.
  ComPtr<IOleCommandTarget> target;
  commandTarget->QueryInterface(IID_IOleCommandTarget, target.PutVoid());
  if (target) {
    OleVariant encodings;
    if (SUCCEEDED(target->Exec(&kShellDocViewGroup, kGetMimeCharsetMenu, 0, nullptr, encodings.Ptr()))) {
      const VARIANT& v = encodings.Get();
      HMENU encodingMenu = nullptr;
      // The menu handle comes back as a number in the variant and is read from its 32-bit integer
      // field.
      if (V_VT(&v) == VT_INT_PTR || V_VT(&v) == VT_I4 || V_VT(&v) == VT_INT)
        encodingMenu = reinterpret_cast<HMENU>(static_cast<intptr_t>(V_I4(&v)));
      if (encodingMenu) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_SUBMENU;
        info.hSubMenu = encodingMenu;
        SetMenuItemInfoW(menu, kEncodingItem, FALSE, &info);
      }
    }
  }
  FilterMenu(kind, object, menu);
  // A missing point places the menu at the screen origin.
  POINT at = point ? *point : POINT{};
  UINT command = static_cast<UINT>(TrackPopupMenuEx(menu, 0x1502, at.x, at.y, owner, nullptr));
  // The chosen item is posted back to the browser's window as a normal menu command, so the
  // browser runs it itself.
  if (command) SendMessageW(owner, WM_COMMAND, MAKEWPARAM(command, 0), 0);
  return S_OK;
}

bool TCustomHostedBrowser::WantsCustomMenu()
{
  return static_cast<bool>(OnFilterPopupMenu);
}

void TCustomHostedBrowser::FilterMenu(DWORD kind, IDispatch* object, HMENU menu)
{
  if (OnFilterPopupMenu) OnFilterPopupMenu(this, kind, menu, object);
}

void TCustomHostedBrowser::CompleteHostInfo(DOCHOSTUIINFO&) {}

// -- Commands

HRESULT TCustomHostedBrowser::Exec(const GUID* group, DWORD command, DWORD option, VARIANT* in, VARIANT* out)
{
  HRESULT result = OLECMDERR_E_NOTSUPPORTED;
  // An unload is consumed here and OnCommandExec does not see it. A pre-refresh runs the notifier
  // only while a browser view window exists, and then falls through to OnCommandExec.
  if (group && *group == CGID_Explorer) {
    if (command == kExplorerUnload && OnUnload) {
      OnUnload(this);
      return S_OK;
    }
    if (command == kExplorerPreRefresh && PreRefreshNotifier &&
        (FindChildWindowByClass(L"Internet Explorer_Server") || FindChildWindowByClass(L"SysListView32")))
      PreRefreshNotifier();
  } else if (group && *group == CGID_DocHostCommandHandler) {
    if (command == kShowScriptError) return HandleScriptError(in, out);
    if (command == kRefresh || command == kRefreshEx1 || command == kRefreshEx2) {
      if (!OnRefresh) return OLECMDERR_E_NOTSUPPORTED;
      bool cancel = false;
      OnRefresh(this, command, cancel);
      // OnRefresh must set cancel to stop the refresh. S_OK tells the browser the command is
      // handled; otherwise it refreshes as usual.
      return cancel ? S_OK : OLECMDERR_E_NOTSUPPORTED;
    }
  }
  if (OnCommandExec) OnCommandExec(this, group, command, option, in, out, result);
  return result;
}

HRESULT TCustomHostedBrowser::HandleScriptError(VARIANT* in, VARIANT* out)
{
  // The answer is fixed before OnScriptError runs. The event gets the ScriptErrorAction member by
  // reference, so a change it makes applies to later errors, not to this one. eaContinue puts true
  // in out, eaCancel puts false, and eaAskUser returns S_FALSE.
  HRESULT result = S_OK;
  switch (ScriptErrorAction) {
    case eaContinue:
    case eaCancel:
      if (out) {
        late::VariantClear(out);
        V_VT(out) = VT_BOOL;
        V_BOOL(out) = ScriptErrorAction == eaContinue ? VARIANT_TRUE : VARIANT_FALSE;
      }
      break;
    case eaAskUser:
      result = S_FALSE;
      break;
  }
  // The error details come through the chain document, parentWindow, event. If any link is
  // missing, the event is skipped and the result above is returned.
  if (!OnScriptError || !in) return result;
  const VARIANT& input = VariantDeref(*in);
  IUnknown* unknown = (V_VT(&input) == VT_UNKNOWN || V_VT(&input) == VT_DISPATCH) ? V_UNKNOWN(&input) : nullptr;
  if (!unknown) return result;
  ComPtr<IDispatch> document;
  unknown->QueryInterface(IID_IDispatch, document.PutVoid());
  if (!document) return result;
  OleVariant window = GetDispatchProperty(document.Get(), L"parentWindow");
  if (V_VT(&window.Get()) != VT_DISPATCH || !V_DISPATCH(&window.Get())) return result;
  OleVariant event = GetDispatchProperty(V_DISPATCH(&window.Get()), L"event");
  if (V_VT(&event.Get()) != VT_DISPATCH || !V_DISPATCH(&event.Get())) return result;
  IDispatch* e = V_DISPATCH(&event.Get());
  std::wstring character = VariantToText(GetDispatchProperty(e, L"errorCharacter").Get());
  std::wstring code = VariantToText(GetDispatchProperty(e, L"errorCode").Get());
  std::wstring message = VariantToText(GetDispatchProperty(e, L"errorMessage").Get());
  std::wstring url = VariantToText(GetDispatchProperty(e, L"errorUrl").Get());
  std::wstring line = VariantToText(GetDispatchProperty(e, L"errorline").Get());
  OnScriptError(this, line, character, code, message, url, ScriptErrorAction);
  return result;
}

// -- Services

bool TCustomHostedBrowser::FilterService(REFGUID service, REFIID iid, void** out)
{
  // IProtectFocus is always answered by the site. The other services are answered only when the
  // matching event or setting is in use. The authentication test looks at the asked interface, not
  // at the service.
  bool answer =
      (service == IID_INewWindowManager && OnEvaluateNewWindow) || service == IID_IProtectFocus ||
      (service == IID_IDownloadManager && OnFileDownload) || (service == IID_IHostBehaviorInit && OnPopulateNSTable) ||
      (service == IID_IHTMLOMWindowServices && (FloatingHosting || OnMove || OnMoveBy || OnResize || OnResizeBy)) ||
      (iid == IID_IAuthenticate && OnAuthenticate);
  if (!answer) return false;
  return SUCCEEDED(Site()->QueryInterface(iid, out)) && *out;
}

HRESULT TCustomHostedBrowser::QueryService(REFGUID service, REFIID iid, void** out)
{
  *out = nullptr;
  if (!FilterService(service, iid, out)) {
    *out = nullptr;
    IUnknown* answer = nullptr;
    if (OnQueryService) OnQueryService(this, service, iid, answer);
    // The handler's object is queried for the requested interface, and a failed query leaves out
    // null, which gives E_NOINTERFACE.
    if (answer && FAILED(answer->QueryInterface(iid, out))) *out = nullptr;
  }
  return *out ? S_OK : E_NOINTERFACE;
}

// -- Window services

void TCustomHostedBrowser::MoveParentForm(bool move, bool relative, int x, int y)
{
  // With relative set, x and y are offsets: resizing an 800x600 form with (10, -20) gives 810x580.
  // Otherwise they are the new position or size.
  TCustomForm* form = GetParentForm(this);
  if (!form) return;
  if (move) {
    int left = relative ? form->Left() + x : x;
    int top = relative ? form->Top() + y : y;
    form->SetBounds(left, top, form->Width(), form->Height());
  } else {
    int width = relative ? form->Width() + x : x;
    int height = relative ? form->Height() + y : y;
    form->SetBounds(form->Left(), form->Top(), width, height);
  }
}

// -- Ambient properties

HRESULT TCustomHostedBrowser::AmbientGetTypeInfoCount(UINT* count)
{
  // The base answer comes first and the event may overwrite it. The same pattern holds for the
  // type-info and name lookups below.
  HRESULT result = TEWB::AmbientGetTypeInfoCount(count);
  if (OnGetTypeInfoCount) OnGetTypeInfoCount(this, count, result);
  return result;
}

HRESULT TCustomHostedBrowser::AmbientGetTypeInfo(UINT index, LCID lcid, ITypeInfo** info)
{
  HRESULT result = TEWB::AmbientGetTypeInfo(index, lcid, info);
  if (OnGetTypeInfo) OnGetTypeInfo(this, index, lcid, info, result);
  return result;
}

HRESULT TCustomHostedBrowser::AmbientGetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids)
{
  HRESULT result = TEWB::AmbientGetIDsOfNames(iid, names, count, lcid, ids);
  if (OnGetIDsOfNames) OnGetIDsOfNames(this, iid, names, count, lcid, ids, result);
  return result;
}

HRESULT TCustomHostedBrowser::AmbientInvoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                                            VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr)
{
  try {
    // Download control and user mode are always answered here. User mode is reported as the
    // opposite of designMode_. The user agent is answered only when the supplier returns 0 with a
    // non-empty text, and the text is returned with "\r\n" added.
    if ((flags & DISPATCH_PROPERTYGET) && result) {
      switch (id) {
        case kAmbientDownloadControl:
          late::VariantClear(result);
          V_VT(result) = VT_I4;
          V_I4(result) = static_cast<LONG>(downloadControl_);
          return S_OK;
        case kAmbientUserMode:
          late::VariantClear(result);
          V_VT(result) = VT_BOOL;
          V_BOOL(result) = designMode_ ? VARIANT_FALSE : VARIANT_TRUE;
          return S_OK;
        case kAmbientUserAgent:
          if (UserAgentSupplier) {
            std::wstring agent;
            if (UserAgentSupplier(agent) == 0 && !agent.empty()) {
              agent += L"\r\n";
              late::VariantClear(result);
              V_VT(result) = VT_BSTR;
              V_BSTR(result) = late::SysAllocStringLen(agent.data(), static_cast<UINT>(agent.size()));
              return S_OK;
            }
          }
          break;
        default:
          break;
      }
    }
    // A put of user mode only records the flag for later gets and is not passed to the base class.
    if ((flags & DISPATCH_PROPERTYPUT) && id == kAmbientUserMode && params && params->cArgs > 0) {
      designMode_ = VariantToBool(params->rgvarg[0]);
      return S_OK;
    }
    HRESULT rc = TEWB::AmbientInvoke(id, iid, lcid, flags, params, result, excepInfo, argErr);
    // OnInvoke is consulted only for members the base class does not know, and it may change rc.
    if (rc == DISP_E_MEMBERNOTFOUND && OnInvoke)
      OnInvoke(this, id, iid, lcid, flags, params, result, excepInfo, argErr, rc);
    return rc;
  } catch (const std::exception& error) {
    if (excepInfo) {
      *excepInfo = EXCEPINFO{};
      excepInfo->wCode = 9999;
      const auto* e = dynamic_cast<const Exception*>(&error);
      std::wstring source = e ? e->ClassName() : L"Exception";
      std::wstring message = e ? e->Message() : StringToWide(error.what());
      excepInfo->bstrSource = late::SysAllocString(source.c_str());
      excepInfo->bstrDescription = late::SysAllocString(message.c_str());
      excepInfo->dwHelpContext = 0;
    }
    return DISP_E_EXCEPTION;
  }
}

// -- Routines

HWND TCustomHostedBrowser::FindChildWindowByClass(const std::wstring& className)
{
  if (!HandleAllocated()) return nullptr;
  // Follows only first children downward, so a matching window that is a second sibling at any
  // level is not found.
  for (HWND w = GetWindow(Handle(), GW_CHILD); w; w = GetWindow(w, GW_CHILD)) {
    wchar_t name[256] = {};
    int length = GetClassNameW(w, name, 256);
    if (CompareStringW(LOCALE_USER_DEFAULT, 0, name, length, className.c_str(), static_cast<int>(className.size())) ==
        CSTR_EQUAL)
      return w;
  }
  return nullptr;
}

HRESULT TCustomHostedBrowser::DocumentCommand(DWORD command, DWORD option, VARIANT* in, VARIANT* out)
{
  ComPtr<IDispatch> document = Document();
  if (!document) return E_UNEXPECTED;
  auto target = document.As<IOleCommandTarget>(IID_IOleCommandTarget);
  if (!target) return E_UNEXPECTED;
  return target->Exec(nullptr, command, option, in, out);
}

void TCustomHostedBrowser::SetZoom(int step)
{
  OleVariant range;
  if (FAILED(DocumentCommand(OLECMDID_GETZOOMRANGE, OLECMDEXECOPT_DONTPROMPTUSER, nullptr, range.Ptr()))) return;
  int bounds = VariantToInt(range.Get());
  // The range comes as one 32-bit value with the low bound in the low word and the high bound in
  // the high word, each read as signed 16-bit. For example, with the range 0..4, a step of 7
  // becomes 4 and a step of -1 becomes 0.
  int low = static_cast<int16_t>(LOWORD(bounds));
  int high = static_cast<int16_t>(HIWORD(bounds));
  if (step < low) step = low;
  if (step > high) step = high;
  OleVariant value(step);
  DocumentCommand(OLECMDID_ZOOM, OLECMDEXECOPT_DONTPROMPTUSER, value.Ptr(), nullptr);
}

void TCustomHostedBrowser::FocusBrowser()
{
  if (!Document()) return;
  // allowFocus_ is forced on during UI activation and restored by the guard on every exit, so that
  // the browser does not refuse the focus this call asks for.
  bool saved = allowFocus_;
  allowFocus_ = true;
  struct Restore {
    bool& flag;
    bool value;
    ~Restore() { flag = value; }
  } restore{allowFocus_, saved};
  RECT client = ClientRect();
  HRESULT hr = OleObject()->DoVerb(OLEIVERB_UIACTIVATE, nullptr, Site(), 0, Handle(), &client);
  // The parent form's active control is set only after the browser has activated, and only when
  // the control can take focus.
  if (SUCCEEDED(hr)) {
    TCustomForm* form = GetParentForm(this);
    if (form && CanFocus()) form->SetActiveControl(this);
  }
}
