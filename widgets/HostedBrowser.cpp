/*
 * THostedBrowser is an embedded browser control, and this unit also holds the program-wide
 * services it needs. The constructor creates the settings objects and attaches the user-agent and
 * refresh hooks. Loaded then sets up the security managers, error suppression, floating-point
 * mode, owner-form hook, proxy and navigation sound. The control subclasses up to three inner
 * windows to follow focus and watches its owner form's activations to inspect browser dialogs.
 * BeforeDestruction, or failing that the destructor, undoes the hooks. Unit state in unit is set
 * by InitializeHostedBrowserUnit and put back at exit by FinalizeHostedBrowserUnit.
 */
#include "widgets/HostedBrowser.h"

#include <commctrl.h>
#include <shlwapi.h>
#include <wininet.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/Application.h"
#include "platform/LateBoundCalls.h"
#include "platform/ObjectInstance.h"
#include "platform/Registry.h"
#include "platform/Streams.h"
#include "widgets/BrowserHostSite.h"
#include "widgets/UniSysUtils.h"

const wchar_t kUserAgentKey[] = L"\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\User Agent";
const wchar_t kPostPlatformKey[] =
    L"\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\User Agent\\Post Platform";
// Prefix of the value name written under kPostPlatformKey in uaRegistry mode; the control's agent
// text follows in parentheses.
const wchar_t kUserAgentValuePrefix[] = L"User-agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)";

namespace {

RegisterComponentClass<THostedBrowser> registerHostedBrowser;

// Swallowed in WndProc once the application has terminated.
constexpr UINT CM_DOCWINDOWACTIVATE = CM_BASE + 0x2B;
// Sound-scheme key under HKEY_CURRENT_USER whose .Current subkey is moved aside to silence
// navigation on older engines.
const wchar_t kNavigatingKey[] = L"AppEvents\\Schemes\\Apps\\Explorer\\Navigating";

// The default connection's proxy settings; a null text is a value not set.
struct TConnectionProxy {
  DWORD flags = PROXY_TYPE_DIRECT;
  std::optional<std::string> server;
  std::optional<std::string> bypass;
};

// The unit's program-wide state.
struct UnitState {
  bool started = false;
  // Replaced by the real control word in InitializeHostedBrowserUnit before anything reads it.
  WORD savedFpuControl = 0x037F;
  bool oleInitialized = false;
  TBrowserControl* control = nullptr;
  bool proxyApplied = false;
  TConnectionProxy proxyBefore;  // what the first applied proxy replaced
  bool soundOff = false;
  // Set only when the registry route actually moved the key, so RestoreNavigationSound knows
  // whether there is anything to move back.
  bool soundMovedInRegistry = false;
  // Only one control in the program hooks its owner form at a time; UnhookOwnerForm clears it.
  bool formProcReplaced = false;
} unit;

WORD ReadFpuControl()
{
  WORD word = 0;
  // fnstcw stores the x87 control word without first waiting on pending floating-point exceptions.
  __asm__ __volatile__("fnstcw %0" : "=m"(word));
  return word;
}

void WriteFpuControl(WORD word)
{
  // fldcw loads the word into the x87 control register, changing which floating-point exceptions
  // are masked on the calling thread.
  __asm__ __volatile__("fldcw %0" : : "m"(word));
}

std::wstring ClassOf(HWND window)
{
  wchar_t name[64] = {};
  // Names longer than 63 characters are cut; both names ExamineDialog compares fit.
  GetClassNameW(window, name, 64);
  return name;
}

// Moves key `from` under parent (HKEY_CURRENT_USER) to `to`, when it exists.
bool MoveCurrentUserKey(const std::wstring& parent, const std::wstring& from, const std::wstring& to)
{
  HKEY parentKey = nullptr;
  // Full access on the parent because the target is created and the source deleted under it.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, parent.c_str(), 0, KEY_ALL_ACCESS, &parentKey) != ERROR_SUCCESS) return false;
  bool moved = false;
  HKEY source = nullptr;
  // The source is opened only to test that it exists.
  if (RegOpenKeyExW(parentKey, from.c_str(), 0, KEY_READ, &source) == ERROR_SUCCESS) {
    RegCloseKey(source);
    HKEY target = nullptr;
    if (RegCreateKeyExW(parentKey, to.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &target, nullptr) ==
        ERROR_SUCCESS) {
      // The source is deleted only after a successful copy, so a failed copy leaves it in place
      // and returns false.
      if (SHCopyKeyW(parentKey, from.c_str(), target, 0) == ERROR_SUCCESS)
        moved = SHDeleteKeyW(parentKey, from.c_str()) == ERROR_SUCCESS;
      RegCloseKey(target);
    }
  }
  RegCloseKey(parentKey);
  return moved;
}

bool SetPerConnectionProxy(HINTERNET internet, const TConnectionProxy& proxy)
{
  // The local copies keep the char buffers alive through the call, and a nullopt field passes a
  // null pointer rather than empty text.
  std::string server = proxy.server.value_or(""), bypass = proxy.bypass.value_or("");
  INTERNET_PER_CONN_OPTIONA options[3] = {};
  options[0].dwOption = INTERNET_PER_CONN_FLAGS;
  options[0].Value.dwValue = proxy.flags;
  options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
  options[1].Value.pszValue = proxy.server ? server.data() : nullptr;
  options[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
  options[2].Value.pszValue = proxy.bypass ? bypass.data() : nullptr;
  INTERNET_PER_CONN_OPTION_LISTA list{};
  list.dwSize = sizeof(list);
  // A null connection name addresses the LAN (default) connection.
  list.pszConnection = nullptr;
  list.dwOptionCount = 3;
  list.pOptions = options;
  if (!late::InternetSetOptionA(internet, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, sizeof(list))) return false;
  // Asks WinINet to reload the changed settings; only the set decides the answer.
  late::InternetSetOptionA(internet, INTERNET_OPTION_REFRESH, nullptr, 0);
  return true;
}

bool SetPerConnectionProxy(HINTERNET internet, const std::string& server)
{
  // Gets the Address:Port text built in ApplyBrowserProxy, with flags direct plus proxy and
  // "<local>" as the bypass list.
  return SetPerConnectionProxy(internet, TConnectionProxy{PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY, server, "<local>"});
}

// The settings in force, so that the program can put them back.
bool QueryPerConnectionProxy(HINTERNET internet, TConnectionProxy& proxy)
{
  INTERNET_PER_CONN_OPTIONA options[3] = {};
  options[0].dwOption = INTERNET_PER_CONN_FLAGS;
  options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
  options[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
  INTERNET_PER_CONN_OPTION_LISTA list{};
  list.dwSize = sizeof(list);
  list.dwOptionCount = 3;
  list.pOptions = options;
  DWORD size = sizeof(list);
  if (!late::InternetQueryOptionA(internet, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &size)) return false;
  // The texts are the caller's to free.
  auto take = [](char* text) -> std::optional<std::string> {
    // A null text stays nullopt, so restoring it later passes null back and keeps the value unset
    // rather than empty.
    if (!text) return std::nullopt;
    std::string copy(text);
    GlobalFree(text);
    return copy;
  };
  proxy.flags = options[0].Value.dwValue;
  proxy.server = take(options[1].Value.pszValue);
  proxy.bypass = take(options[2].Value.pszValue);
  return true;
}

// Whether the system is Windows XP with Service Pack 2 or later; a system
// without the version routines counts as older.
bool SystemIsXPSP2OrLater()
{
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (!kernel) return false;
  // Looked up at run time, so a system without these routines gets false instead of failing to
  // load.
  auto verify = reinterpret_cast<BOOL(WINAPI*)(LPOSVERSIONINFOEXA, DWORD, DWORDLONG)>(
      reinterpret_cast<void (*)()>(GetProcAddress(kernel, "VerifyVersionInfoA")));
  auto condition = reinterpret_cast<ULONGLONG(WINAPI*)(ULONGLONG, DWORD, BYTE)>(
      reinterpret_cast<void (*)()>(GetProcAddress(kernel, "VerSetConditionMask")));
  if (!verify || !condition) return false;
  OSVERSIONINFOEXA info{};
  info.dwOSVersionInfoSize = sizeof(info);
  info.dwMajorVersion = 5;
  info.dwMinorVersion = 1;
  info.wServicePackMajor = 2;
  info.wServicePackMinor = 0;
  ULONGLONG mask = 0;
  // Every field is greater-or-equal, so a 5.1 system with service pack 2.0 passes every condition.
  mask = condition(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
  mask = condition(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
  mask = condition(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
  mask = condition(mask, VER_SERVICEPACKMINOR, VER_GREATER_EQUAL);
  return verify(&info, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR | VER_SERVICEPACKMINOR, mask) !=
         FALSE;
}

// The owner form's replacement window procedure. A separate object, so
// that a form whose procedure was replaced again on top of this one keeps
// a working chain after the browser is gone.
struct FormHook {
  // Nulled when the browser goes while another procedure sits above this one; Proc then only
  // forwards.
  THostedBrowser* owner = nullptr;
  TWndMethod saved;

  void Proc(TMessage& msg)
  {
    if (owner) {
      // On deactivation, LParam is the window being activated, possibly a browser dialog. It is
      // examined under a guard so no exception escapes the form's window procedure.
      if (msg.Msg == WM_ACTIVATE && LOWORD(msg.WParam) == WA_INACTIVE)
        GuardedVoid([&] { owner->ExamineDialog(reinterpret_cast<HWND>(msg.LParam)); });
      // While the hook has an owner, CM_DIALOGCHAR never reaches the form's saved procedure.
      if (msg.Msg == CM_DIALOGCHAR) return;
    }
    saved(msg);
  }
};

}  // namespace

// One subclassed inner window; the stub forwards to the previous
// procedure even after its browser has gone (when it could not be undone).
struct InnerHook {
  // Nulled by RemoveSubclassing; the stub checks it before calling back into the control.
  THostedBrowser* owner = nullptr;
  // The hooks_ slot: 0 and 1 are the control's first child and that child's first child, and 2 is
  // a folder list view.
  int index = 0;
  HWND window = nullptr;
  // The procedure the stub replaced; it gets every message before InnerWndProc does.
  WNDPROC previous = nullptr;
  WNDPROC instance = nullptr;
};

// ---------------------------------------------------------------------------
// The site adds the asynchronous-protocol stubs.

class THostedBrowserSite : public THostSite, public IInternetProtocol {
public:
  explicit THostedBrowserSite(THostedBrowser* control) : THostSite(control) {}

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return THostSite::QueryInterface(iid, out); }
  STDMETHODIMP_(ULONG) AddRef() override { return THostSite::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return THostSite::Release(); }

  STDMETHODIMP Start(LPCWSTR url, IInternetProtocolSink* sink, IInternetBindInfo*, DWORD, HANDLE_PTR) override
  {
    // Lets the host's IHttpNegotiate see the transaction begin and frees any headers it returns.
    // The URL then always goes back to the default protocol handler, also after an exception.
    return Guarded(
        [&]() -> HRESULT {
          ComPtr<IServiceProvider> provider;
          if (sink) sink->QueryInterface(IID_IServiceProvider, provider.PutVoid());
          ComPtr<IHttpNegotiate> negotiate;
          if (provider) provider->QueryService(IID_IHttpNegotiate, IID_IHttpNegotiate, negotiate.PutVoid());
          if (negotiate) {
            LPWSTR headers = nullptr;
            negotiate->BeginningTransaction(url, nullptr, 0, &headers);
            CoTaskMemFree(headers);
          }
          return INET_E_USE_DEFAULT_PROTOCOLHANDLER;
        },
        INET_E_USE_DEFAULT_PROTOCOLHANDLER);
  }
  // Start never takes the request, so the remaining protocol methods only give fixed answers.
  STDMETHODIMP Continue(PROTOCOLDATA*) override { return S_OK; }
  STDMETHODIMP Abort(HRESULT, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Terminate(DWORD) override { return S_OK; }
  STDMETHODIMP Suspend() override { return E_NOTIMPL; }
  STDMETHODIMP Resume() override { return E_NOTIMPL; }
  STDMETHODIMP Read(void*, ULONG, ULONG* read) override
  {
    if (read) *read = 0;
    return S_OK;
  }
  STDMETHODIMP Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  STDMETHODIMP LockRequest(DWORD) override { return S_OK; }
  STDMETHODIMP UnlockRequest() override { return S_OK; }

protected:
  void* FindInterface(REFIID iid) override
  {
    // Both ids map to one subobject because IInternetProtocol derives from IInternetProtocolRoot.
    if (iid == IID_IInternetProtocolRoot || iid == IID_IInternetProtocol) return static_cast<IInternetProtocol*>(this);
    return THostSite::FindInterface(iid);
  }
};

// ---------------------------------------------------------------------------
// Settings objects

void TDisableErrors::Publish(TPublisher<TDisableErrors>& p)
{
  p.Property(L"EnableDDE", &TDisableErrors::EnableDDE).Default(true);
  // Has a setter, so a change reaches the FPU control word at once.
  p.Property(L"fpExceptions", &TDisableErrors::fpExceptions, &TDisableErrors::SetfpExceptions).Default(true);
  p.Property(L"ScriptErrorsSuppressed", &TDisableErrors::ScriptErrorsSuppressed).Default(true);
}

void TDisableErrors::SetfpExceptions(bool value)
{
  fpExceptions_ = value;
  ApplyFloatingPoint();
}

void TDisableErrors::ApplyFloatingPoint() const
{
  // With exceptions allowed, the word saved at unit start is restored; otherwise a fixed word is
  // loaded in its place, for the calling thread only.
  WriteFpuControl(fpExceptions_ ? unit.savedFpuControl : WORD(0x133F));
}

void TDialogBoxes::Publish(TPublisher<TDialogBoxes>& p)
{
  p.Property(L"DisableAll", &TDialogBoxes::DisableAll).Default(false);
  p.Property(L"ReplaceCaption", &TDialogBoxes::ReplaceCaption).Default(true);
  p.Property(L"ReplaceIcon", &TDialogBoxes::ReplaceIcon).Default(true);
  p.Property(L"NewCaption", &TDialogBoxes::NewCaption);
}

void TPrintOptions::Publish(TPublisher<TPrintOptions>& p)
{
  p.Property(L"Enabled", &TPrintOptions::Enabled).Default(false);
  p.Property(L"Header", &TPrintOptions::Header);
  p.Property(L"Footer", &TPrintOptions::Footer);
  p.Property(L"HTMLHeader", &TPrintOptions::HTMLHeader, &TPrintOptions::SetHTMLHeader);
  p.Property(L"Orientation", &TPrintOptions::Orientation).Default(poPortrait);
}

// margins_ and htmlHeader_ are owned here and freed by the destructor; the header starts with one
// line.
TPrintOptions::TPrintOptions() : margins_(new TMargins), htmlHeader_(new TStringList)
{
  htmlHeader_->Add("<HTML></HTML>");
}

TPrintOptions::~TPrintOptions()
{
  delete htmlHeader_;
  delete margins_;
}

void TProxySettings::Publish(TPublisher<TProxySettings>& p)
{
  p.Property(L"AutoLoadProxy", &TProxySettings::AutoLoadProxy).Default(false);
  p.Property(L"Port", &TProxySettings::Port).Default(80);
  p.Property(L"Address", &TProxySettings::Address);
  p.Property(L"UserName", &TProxySettings::UserName);
  p.Property(L"Password", &TProxySettings::Password);
  p.Property(L"UserAgent", &TProxySettings::UserAgent);
}

void TVisualEffects::Publish(TPublisher<TVisualEffects>& p)
{
  p.Property(L"TextSize", &TVisualEffects::TextSize).Default(2);
  p.Property(L"DisableSounds", &TVisualEffects::DisableSounds).Default(false);
}

UINT PopupMenuItemCommand(TPopupMenuItem item)
{
  static const UINT commands[] = {2282, 2283, 2263, 2264, 2265, 2278, 31,   26,  2266,
                                  2261, 2292, 2300, 2139, 28,   27,   2137, 2136};
  // Indexed by the TPopupMenuItem value, so the table must follow that enumeration's order and
  // item must be below 17.
  return commands[static_cast<int>(item)];
}

// ---------------------------------------------------------------------------
// THostedBrowser

void THostedBrowser::Publish(TPublisher<THostedBrowser>& p)
{
  using T = THostedBrowser;
  p.Property(L"Silent", &T::Silent, &T::SetSilent).Default(true);
  p.Property(L"RegisterAsBrowser", &T::RegisterAsBrowser, &T::SetRegisterAsBrowser).Default(false);
  p.Property(L"RegisterAsDropTarget", &T::RegisterAsDropTarget, &T::SetRegisterAsDropTarget).Default(true);
  p.Property(L"Visible", &T::Visible, &T::SetVisible).Default(true);
  // Not stored, so the fixed About text never goes into the stream.
  p.Property(L"About", &T::About, &T::SetAbout).Stored(false);
  p.Property(L"HostCSS", &T::HostCSS);
  p.Property(L"HostNS", &T::HostNS);
  p.Property(L"EnableMessageHandler", &T::EnableMessageHandler).Default(true);
  p.Property(L"DisabledPopupMenuItems", &T::DisabledPopupMenuItems).Default(TPopupMenuItems{});
  p.Property(L"DisableErrors", &T::DisableErrors, nullptr);
  p.Property(L"DialogBoxes", &T::DialogBoxes, nullptr);
  p.Property(L"HTMLCode", &T::HTMLCode, &T::SetHTMLCode);
  p.Property(L"PrintOptions", &T::PrintOptions, nullptr);
  p.Property(L"ProxySettings", &T::ProxySettings, nullptr);
  p.Property(L"VisualEffects", &T::VisualEffects, nullptr);
  p.Property(L"UserAgent", &T::UserAgent, &T::SetUserAgent);
  p.Property(L"UserAgentMode", &T::UserAgentMode, &T::SetUserAgentMode).Default(uaDefault);
  p.Property(L"OnCloseQuery", &T::OnCloseQuery);
  p.Property(L"OnMessage", &T::OnMessage);
  p.Property(L"OnShowDialog", &T::OnShowDialog);
  p.Property(L"OnBusyWait", &T::OnBusyWait);
  p.Property(L"OnVisible", &T::OnVisible);
  p.Property(L"OnKeyDown", &T::OnKeyDown);
  p.Property(L"OnKeyUp", &T::OnKeyUp);
  p.Property(L"OnClick", &T::OnClick);
}

THostedBrowser::THostedBrowser(TComponent* owner) : TCustomHostedBrowser(owner)
{
  // Starts the program-wide part on the first construction; later calls return at once.
  InitializeHostedBrowserUnit();
  visibleField_ = true;
  printOptions_ = new TPrintOptions;
  proxySettings_ = new TProxySettings;
  disableErrors_ = new TDisableErrors;
  dialogBoxes_ = new TDialogBoxes;
  visualEffects_ = new TVisualEffects;
  systemIsXPSP2_ = SystemIsXPSP2OrLater();
  // Before XP SP2 the position lock starts engaged, and WndProc re-arms it on every WM_SIZE.
  positionLock_ = !systemIsXPSP2_;
  htmlCode_ = new TStringList;
  // Any change to HTMLCode loads the new text through HTMLCodeChanged.
  htmlCode_->OnChange = TNotifyEvent(this, &THostedBrowser::HTMLCodeChanged);
  EnableMessageHandler = true;
  // The base class's UserAgentSupplier gets SupplyUserAgent, and PreRefreshNotifier re-runs
  // SubclassInnerWindows.
  UserAgentSupplier = Closure<int(std::wstring&)>(this, &THostedBrowser::SupplyUserAgent);
  PreRefreshNotifier = Closure<void()>(this, &THostedBrowser::SubclassInnerWindows);
}

THostedBrowser::~THostedBrowser()
{
  // Deleted without Free: what BeforeDestruction would have undone.
  if (!destroying_) {
    destroying_ = true;
    // The same undo steps as BeforeDestruction, so no hook or registry value outlives the object.
    RemoveSubclassing();
    UnhookOwnerForm();
    RemoveUserAgentAddition();
  }
  // Detached first so that deleting htmlCode_ cannot call back into a half-destroyed control.
  htmlCode_->OnChange = TNotifyEvent();
  delete printOptions_;
  delete dialogBoxes_;
  delete disableErrors_;
  delete proxySettings_;
  delete htmlCode_;
  delete visualEffects_;
}

void THostedBrowser::BeforeDestruction()
{
  destroying_ = true;
  GuardedVoid([&] {
    // A zoom other than the default 2 is set back before the browser goes. Errors are ignored so
    // that destruction carries on.
    if (visualEffects_->TextSize != 2 && !HasState(csDesigning)) SetZoom(2);
  });
  // The registry value and window hooks go, and the security and zone managers are released,
  // before the base class tears down the browser.
  RemoveUserAgentAddition();
  UnhookOwnerForm();
  RemoveSubclassing();
  securityManager_.Reset();
  zoneManager_.Reset();
  TCustomHostedBrowser::BeforeDestruction();
}

TOleControlSite* THostedBrowser::CreateSite()
{
  return new THostedBrowserSite(this);
}

std::string THostedBrowser::About() const
{
  return "THostedBrowser: the kestr web browser host";
}

void THostedBrowser::Loaded()
{
  TCustomHostedBrowser::Loaded();
  // Nothing below touches the system or registry while in the designer.
  if (HasState(csDesigning)) return;
  EnableMessageHandler = true;
  // Created once per control, with the site as service provider so the managers can query the
  // host.
  if (!securityManager_) {
    ComPtr<IServiceProvider> provider;
    Site()->QueryInterface(IID_IServiceProvider, provider.PutVoid());
    late::CoInternetCreateSecurityManager(provider.Get(), securityManager_.Put(), 0);
    late::CoInternetCreateZoneManager(provider.Get(), zoneManager_.Put(), 0);
  }
  if (disableErrors_->ScriptErrorsSuppressed) ScriptErrorAction = eaContinue;
  disableErrors_->ApplyFloatingPoint();
  HookOwnerForm();
  // AutoLoadProxy changes the user's connection settings. The first change records the old ones so
  // FinalizeHostedBrowserUnit can put them back.
  if (proxySettings_->AutoLoadProxy) ApplyBrowserProxy(*proxySettings_);
  // Sounds are switched off once per program; unit.soundOff keeps a second control from repeating
  // it.
  if (visualEffects_->DisableSounds && !unit.soundOff) SwitchNavigationSoundOff(BrowserMajorVersion());
}

void THostedBrowser::SetVisible(bool value)
{
  // A repeated value does nothing; visibleField_ follows the state.
  if (value == visibleField_) return;
  visibleField_ = value;
  TControl::SetVisible(value);
}

void THostedBrowser::SetFocus()
{
  // Skipped when the control cannot take focus, so the base focus call is never made on a hidden
  // or disabled browser.
  if (CanFocus()) TCustomHostedBrowser::SetFocus();
}

// -- Context menu

bool THostedBrowser::WantsCustomMenu()
{
  // A custom menu is needed when a filter event is set or any item is disabled.
  return static_cast<bool>(OnFilterPopupMenu) || !DisabledPopupMenuItems.Empty();
}

void THostedBrowser::FilterMenu(DWORD kind, IDispatch* object, HMENU menu)
{
  TCustomHostedBrowser::FilterMenu(kind, object, menu);
  // Walks every TPopupMenuItem up to rcsOpenLink and deletes by command id those in
  // DisabledPopupMenuItems; an id missing from the menu is simply not found.
  for (int i = 0; i <= rcsOpenLink; ++i) {
    auto item = static_cast<TPopupMenuItem>(i);
    if (DisabledPopupMenuItems.Contains(item)) DeleteMenu(menu, PopupMenuItemCommand(item), MF_BYCOMMAND);
  }
}

void THostedBrowser::CompleteHostInfo(DOCHOSTUIINFO& info)
{
  // Fills only the fields OnGetHostInfo left null, converting the narrow texts to wide.
  if (!info.pchHostCss && !HostCSS.empty()) info.pchHostCss = CoTaskStrDup(StringToWide(HostCSS));
  if (!info.pchHostNS && !HostNS.empty()) info.pchHostNS = CoTaskStrDup(StringToWide(HostNS));
}

// -- Window procedure

void THostedBrowser::WndProc(TMessage& msg)
{
  switch (msg.Msg) {
    case WM_CLOSE:
      if (OnCloseQuery) {
        bool canClose = true;
        OnCloseQuery(this, canClose);
        // Returning drops WM_CLOSE before the base procedure sees it.
        if (!canClose) return;
      }
      break;
    case CN_KEYDOWN:
    case CN_KEYUP: {
      WORD key = static_cast<WORD>(msg.WParam);
      // Arrow keys go to a folder list view when one exists; Result 1 marks them handled and no
      // key event fires.
      if (msg.Msg == CN_KEYDOWN && key >= VK_LEFT && key <= VK_DOWN) {
        if (HWND list = FindChildWindowByClass(L"SysListView32")) {
          MoveFolderViewFocus(list, key);
          msg.Result = 1;
          return;
        }
      }
      const TBrowserKeyEvent& event = msg.Msg == CN_KEYDOWN ? OnKeyDown : OnKeyUp;
      if (event) {
        // Bits 16-23 of the key data, the scan code, are passed as the last argument.
        event(this, key, KeyDataToShiftState(msg.LParam), static_cast<int>((msg.LParam >> 16) & 0xFF));
        // A handler that sets key to 0 consumes it. Otherwise its key replaces WParam before the
        // base sees it, so a handler can map one key to another.
        if (key == 0) {
          msg.Result = 1;
          return;
        }
        msg.WParam = key;
      }
      break;
    }
    case CM_DOCWINDOWACTIVATE:
      if (Application && Application->Terminated()) return;
      break;
    default:
      break;
  }
  TCustomHostedBrowser::WndProc(msg);
  // With EnableMessageHandler, Enter is reported unhandled after the base, before OnMessage sees
  // the result.
  if (EnableMessageHandler && msg.Msg == CN_KEYDOWN && msg.WParam == VK_RETURN) msg.Result = 0;
  if (OnMessage) {
    // OnMessage gets the current result as a flag, and its answer overwrites Result with 1 or 0,
    // discarding any other value.
    bool handled = msg.Result != 0;
    OnMessage(this, msg, handled);
    msg.Result = handled ? 1 : 0;
  }
  // A click in a child window of the browser (its parent notification).
  if (msg.Msg == WM_PARENTNOTIFY && OnClick &&
      (LOWORD(msg.WParam) == WM_LBUTTONDOWN || LOWORD(msg.WParam) == WM_RBUTTONDOWN)) {
    TMouseButton button = LOWORD(msg.WParam) == WM_LBUTTONDOWN ? mbLeft : mbRight;
    // The position halves of LParam are read as signed 16-bit values, so coordinates left of or
    // above the origin stay negative.
    OnClick(this, button, KeyboardStateToShiftState(), static_cast<int16_t>(LOWORD(msg.LParam)),
            static_cast<int16_t>(HIWORD(msg.LParam)));
  }
  switch (msg.Msg) {
    case WM_SIZE:
      // Every resize re-arms the lock on systems before XP SP2.
      positionLock_ = !systemIsXPSP2_;
      break;
    case WM_GETDLGCODE:
      // Replaces whatever the base answered, so the dialog manager sends character messages on.
      msg.Result = DLGC_WANTCHARS;
      break;
    case WM_WINDOWPOSCHANGING: {
      auto* pos = reinterpret_cast<WINDOWPOS*>(msg.LParam);
      // Only a change that already carries one of the two flags is touched. Its remaining move or
      // size is cancelled and reported through OnMove or OnResize instead. For example, flags
      // holding only SWP_NOSIZE get SWP_NOMOVE added, and OnMove receives x and y.
      if (positionLock_ && pos && (pos->flags & (SWP_NOMOVE | SWP_NOSIZE))) {
        if (!(pos->flags & SWP_NOMOVE)) {
          pos->flags |= SWP_NOMOVE;
          if (TCustomHostedBrowser::OnMove) TCustomHostedBrowser::OnMove(this, pos->x, pos->y);
        }
        if (!(pos->flags & SWP_NOSIZE)) {
          pos->flags |= SWP_NOSIZE;
          if (TCustomHostedBrowser::OnResize) TCustomHostedBrowser::OnResize(this, pos->cx, pos->cy);
        }
      }
      break;
    }
    default:
      break;
  }
}

void THostedBrowser::Dispatch(TMessage& msg)
{
  switch (msg.Msg) {
    case CM_VISIBLECHANGED:
      TCustomHostedBrowser::Dispatch(msg);
      // The base runs first; WParam 1 means shown.
      visibleField_ = msg.WParam == 1;
      if (OnVisible) OnVisible(this, visibleField_);
      return;
    case WM_BROWSERTAKEFOCUS:
      // Posted by the application-window hook in BrowserFocusControl.
      TakeFocusBack();
      return;
    default:
      TCustomHostedBrowser::Dispatch(msg);
  }
}

void THostedBrowser::MoveFolderViewFocus(HWND list, WORD key)
{
  static const UINT directions[] = {LVNI_TOLEFT, LVNI_ABOVE, LVNI_TORIGHT, LVNI_BELOW};
  int focused = ListView_GetNextItem(list, -1, LVNI_FOCUSED);
  // Indexed by key - VK_LEFT: VK_UP is one past VK_LEFT and picks LVNI_ABOVE.
  int next = ListView_GetNextItem(list, focused, directions[key - VK_LEFT]);
  if (next < 0) return;
  // Without Shift (high bit clear), the old item loses selection and focus; with Shift it keeps
  // its selection, extending it.
  if (GetKeyState(VK_SHIFT) >= 0 && focused >= 0) ListView_SetItemState(list, focused, 0, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_SetItemState(list, next, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_EnsureVisible(list, next, FALSE);
  SendMessageW(list, WM_SETFOCUS, 0, 0);
}

// -- Focus

void THostedBrowser::TakeFocusBack()
{
  TCustomForm* form = GetParentForm(this);
  // The message was posted, so the form's state is checked again before focus moves.
  if (!form || !form->ActiveControl() || !form->ActiveControl()->Is<THostedBrowser>() || !CanFocus()) return;
  form->SetActiveControl(this);
  FocusBrowser();
}

void THostedBrowser::SubclassInnerWindows()
{
  if (!HandleAllocated()) return;
  // A newly found list view is hooked alone into slot 2. Otherwise the first child and its first
  // child fill slots 0 and 1, each only while both are empty.
  if (!hooks_[2]) {
    if (HWND list = FindChildWindowByClass(L"SysListView32")) {
      SubclassWindow(2, list);
      return;
    }
  }
  if (!hooks_[0] && !hooks_[1]) {
    if (HWND first = GetWindow(Handle(), GW_CHILD)) {
      SubclassWindow(0, first);
      if (HWND second = GetWindow(first, GW_CHILD)) SubclassWindow(1, second);
    }
  }
}

void THostedBrowser::SubclassWindow(int index, HWND window)
{
  // The hook is shared with the stub's closure, so it outlives this control whenever the stub
  // cannot be removed.
  auto hook = std::make_shared<InnerHook>();
  hook->owner = this;
  hook->index = index;
  hook->window = window;
  hook->instance = MakeObjectInstance(TWndMethod::From([hook](TMessage& msg) {
    // The previous procedure runs first and its result is kept; InnerWndProc only observes
    // afterwards, and only while owner is set.
    msg.Result = CallWindowProcW(hook->previous, hook->window, msg.Msg, msg.WParam, msg.LParam);
    if (THostedBrowser* owner = hook->owner) owner->InnerWndProc(hook->index, msg);
  }));
  hook->previous =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(hook->instance)));
  hooks_[index] = hook;
}

void THostedBrowser::InnerWndProc(int index, TMessage& msg)
{
  if (msg.Msg == WM_DESTROY) {
    // A WM_DESTROY in any hooked window drops all three hooks; SubclassInnerWindows can set them
    // again later.
    RemoveSubclassing();
    return;
  }
  if (msg.Msg == WM_SETFOCUS) {
    TCustomForm* form = GetParentForm(this);
    // Focus inside the engine makes this control the form's active control; only slot 0 also calls
    // FocusBrowser.
    if (form && CanFocus()) form->SetActiveControl(this);
    if (index == 0) FocusBrowser();
  }
}

void THostedBrowser::RemoveSubclassing()
{
  for (int i = 0; i < 3; ++i) {
    // Moved out so the slot is empty even when the stub has to stay.
    std::shared_ptr<InnerHook> hook = std::move(hooks_[i]);
    if (!hook) continue;
    hook->owner = nullptr;
    // Restored only while this stub is still the window's procedure; a destroyed window just frees
    // the stub.
    if (IsWindow(hook->window) &&
        reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hook->window, GWLP_WNDPROC)) == hook->instance) {
      SetWindowLongPtrW(hook->window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(hook->previous));
      FreeObjectInstance(hook->instance);
    } else if (!IsWindow(hook->window)) {
      FreeObjectInstance(hook->instance);
    }
    // Otherwise someone subclassed on top: the stub stays and forwards.
  }
}

// -- Dialog boxes of the browser

void THostedBrowser::HookOwnerForm()
{
  // One hook per program: a second control, or this one again, leaves the form alone.
  if (unit.formProcReplaced || hookedForm_) return;
  auto* form = dynamic_cast<TCustomForm*>(Owner());
  if (!form) return;
  auto* hook = new FormHook;
  hook->owner = this;
  // saved keeps the form's current procedure, which may itself be another hook, so the chain
  // continues.
  hook->saved = form->WindowProc;
  form->WindowProc = TWndMethod(hook, &FormHook::Proc);
  formHook_ = hook;
  hookedForm_ = form;
  unit.formProcReplaced = true;
}

void THostedBrowser::UnhookOwnerForm()
{
  if (!hookedForm_) return;
  auto* hook = static_cast<FormHook*>(formHook_);
  // Compared by object and method, so only this exact procedure is unwound and its hook freed.
  if (hookedForm_->WindowProc == TWndMethod(hook, &FormHook::Proc)) {
    hookedForm_->WindowProc = hook->saved;
    delete hook;
  } else {
    hook->owner = nullptr;  // replaced on top of ours: keeps forwarding
  }
  formHook_ = nullptr;
  hookedForm_ = nullptr;
  // Frees the program-wide slot so another control can hook its form.
  unit.formProcReplaced = false;
}

void THostedBrowser::ExamineDialog(HWND dialog)
{
  if (!dialog || !IsWindow(dialog)) return;
  std::wstring className = ClassOf(dialog);
  // Only standard dialog boxes and the engine's dialog frame class are handled.
  if (className != L"#32770" && className != L"Internet Explorer_TridentDlgFrame") return;
  int length = GetWindowTextLengthW(dialog);
  std::wstring caption(static_cast<size_t>(length) + 1, L'\0');
  // The buffer has room for the terminator, and the text is cut to the count actually copied.
  caption.resize(static_cast<size_t>(GetWindowTextW(dialog, caption.data(), length + 1)));
  int exStyle = std::abs(static_cast<int>(GetWindowLongW(dialog, GWL_EXSTYLE)));
  // OnShowDialog sees the caption and style before any change is made.
  if (OnShowDialog) OnShowDialog(this, dialog, exStyle, caption, dialogBoxes_->NewCaption, dialogBoxes_->DisableAll);
  if (dialogBoxes_->DisableAll) PostMessageW(dialog, WM_CLOSE, 0, 0);
  if (dialogBoxes_->ReplaceIcon) {
    HICON icon = nullptr;
    if (Application && Application->HandleAllocated())
      icon = reinterpret_cast<HICON>(GetClassLongPtrW(Application->Handle(), GCLP_HICON));
    // Falls back to a stock system icon when the application has none.
    if (!icon) icon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));
    SendMessageW(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  }
  if (dialogBoxes_->ReplaceCaption) {
    // Only the first match of each text is edited: 10 characters are removed for the prefix, and
    // the 17-character name is replaced by NewCaption.
    if (size_t at = caption.find(L"Microsoft "); at != std::wstring::npos) caption.erase(at, 10);
    if (size_t at = caption.find(L"Internet Explorer"); at != std::wstring::npos)
      caption.replace(at, 17, dialogBoxes_->NewCaption);
    SetWindowTextW(dialog, caption.c_str());
  }
  if (disableErrors_->ScriptErrorsSuppressed) {
    std::wstring upper = UpperCase(caption);
    // A caption containing SCRIPT gets a click and a close posted, and the queue is pumped so the
    // box goes at once. A box with ERROR in its caption, or with exactly the extended style
    // tested, is destroyed.
    if (upper.find(L"SCRIPT") != std::wstring::npos) {
      PostMessageW(dialog, WM_LBUTTONDOWN, MK_LBUTTON, 0);
      PostMessageW(dialog, WM_LBUTTONUP, 0, 0);
      PostMessageW(dialog, WM_CLOSE, 0, 0);
      if (Application) Application->ProcessMessages();
    } else if (upper.find(L"ERROR") != std::wstring::npos || exStyle == 0x410101) {
      DestroyWindow(dialog);
    }
  }
}

// -- User agent

int THostedBrowser::SupplyUserAgent(std::wstring& text)
{
  // 0 hands back the control's text. 1 tells the caller to use its own agent, in any mode other
  // than uaInternal or when the text is empty.
  if (userAgentMode_ == uaInternal && !userAgent_.empty()) {
    text = StringToWide(userAgent_);
    return 0;
  }
  return 1;
}

void THostedBrowser::SetUserAgent(const std::string& value)
{
  if (value == userAgent_) return;
  userAgent_ = value;
  ApplyUserAgentMode();
}

void THostedBrowser::SetUserAgentMode(TUserAgentMode value)
{
  if (value == userAgentMode_) return;
  userAgentMode_ = value;
  ApplyUserAgentMode();
}

void THostedBrowser::ApplyUserAgentMode()
{
  switch (userAgentMode_) {
    case uaDefault:
      RemoveUserAgentAddition();
      break;
    case uaInternal:
      // Only a changed text is applied, and the ambient user-agent property is announced so the
      // engine asks again.
      if (userAgent_ != appliedUserAgent_) {
        RemoveUserAgentAddition();
        appliedUserAgent_ = userAgent_;
        AmbientPropertyChanged(kAmbientUserAgent);
      }
      break;
    case uaRegistry: {
      RemoveUserAgentAddition();
      if (HasState(csDesigning)) break;
      TRegistry registry;
      registry.SetRootKey(HKEY_CURRENT_USER);
      if (!registry.OpenKey(kPostPlatformKey, true)) break;
      // For example, userAgent_ "MyApp 1.0" gives the prefix followed by "(MyApp 1.0)" as the
      // value name, with empty data.
      std::wstring name = std::wstring(kUserAgentValuePrefix) + L"(" + StringToWide(userAgent_) + L")";
      try {
        registry.WriteString(name, L"");
        // Recorded only after the write succeeds, so RemoveUserAgentAddition deletes exactly this
        // value.
        registryValueName_ = name;
        registryWritten_ = true;
      } catch (const ERegistryException&) {
        // Left unchanged without a message.
      }
      break;
    }
  }
}

// Takes back only the value this control wrote: the key also holds the
// additions of other programs.
void THostedBrowser::RemoveUserAgentAddition()
{
  if (!registryWritten_) return;
  if (!HasState(csDesigning)) {
    TRegistry registry;
    registry.SetRootKey(HKEY_CURRENT_USER);
    // Opened without creating it. The bookkeeping below is cleared even in the designer or when
    // the key is gone.
    if (registry.OpenKey(kPostPlatformKey, false)) registry.DeleteValue(registryValueName_);
  }
  registryValueName_.clear();
  registryWritten_ = false;
}

// -- HTML text

void THostedBrowser::HTMLCodeChanged(TObject*)
{
  if (HasState(csDesigning) || destroying_) return;
  LoadHTMLCode();
}

void THostedBrowser::LoadHTMLCode()
{
  // A single line starting with one of these prefixes, in any case, is navigated to instead of
  // loaded as markup.
  if (htmlCode_->Count() == 1) {
    std::string line = htmlCode_->Get(0);
    std::string lower = LowerCase(line);
    for (const char* prefix : {"http", "www.", "ftp:", "file", "about:"}) {
      if (lower.rfind(prefix, 0) == 0) {
        NavigateText(line);
        return;
      }
    }
  }
  // A blank page is loaded first so there is a document to receive the stream.
  if (!Document()) Navigate(L"about:blank");
  ComPtr<IDispatch> document = Document();
  if (!document) return;  // no engine to take the text
  auto persist = document.As<IPersistStreamInit>(IID_IPersistStreamInit);
  if (!persist) return;
  TMemoryStream memory;
  htmlCode_->SaveToStream(memory);
  ComPtr<IStream> stream;
  // The stream frees its memory on release (TRUE), and it is rewound after the write because Load
  // reads from the current position.
  OleCheck(CreateStreamOnHGlobal(nullptr, TRUE, stream.Put()));
  ULONG written = 0;
  stream->Write(memory.Memory(), static_cast<ULONG>(memory.Size()), &written);
  LARGE_INTEGER start{};
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  persist->Load(stream.Get());
}

void THostedBrowser::NavigateText(const std::string& text)
{
  std::wstring wide = StringToWide(text);
  // An existing directory opens as a file URL; other non-blank text is navigated to as given, and
  // blank text does nothing.
  if (WideDirectoryExists(wide)) {
    Navigate(L"file:///" + wide);
  } else if (!Trim(text).empty()) {
    Navigate(wide);
  }
}

// ---------------------------------------------------------------------------
// The unit's program-wide part

void InitializeHostedBrowserUnit()
{
  // Runs once per start; atexit is registered only on the very first start, and a restart after
  // finalisation reuses it.
  if (unit.started) return;
  unit.started = true;
  // Read before anything changes the FPU, so the finalizer and fpExceptions can go back to it.
  unit.savedFpuControl = ReadFpuControl();
  unit.proxyApplied = false;
  unit.soundOff = false;
  unit.soundMovedInRegistry = false;
  unit.oleInitialized = OleInitializeOnce();
  unit.control = new TBrowserControl(nullptr);
  unit.control->FocusControl()->SetActive(true);
  unit.control->MouseWheelFix()->SetActive(true);
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit([] { FinalizeHostedBrowserUnit(); });
  }
}

void FinalizeHostedBrowserUnit()
{
  if (!unit.started) return;
  unit.started = false;
  // An exception abandons the remaining steps in this block, but OleUninitialize below still runs.
  GuardedVoid([] {
    ResetBrowserProxy();
    RestoreNavigationSound();
    WriteFpuControl(unit.savedFpuControl);
    // exchange clears the pointer before Free, so BrowserControl returns null from then on.
    if (unit.control) std::exchange(unit.control, nullptr)->Free();
    FreeBrowserLibraries();
  });
  if (unit.oleInitialized) {
    unit.oleInitialized = false;
    // Only when this unit's own call initialised OLE, so the two calls pair up.
    OleUninitialize();
  }
}

TBrowserControl* BrowserControl()
{
  return unit.control;
}

bool ApplyBrowserProxy(const TProxySettings& settings)
{
  HINTERNET internet = late::InternetOpenA(settings.UserAgent.c_str(), INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  if (!internet) return false;
  // The settings are the user's own (user-wide under Wine): what the first
  // proxy replaces is kept for the end of the run, and a proxy is set only
  // where it can be put back.
  TConnectionProxy before;
  // Before the first proxy the current settings must be readable; otherwise nothing is changed, so
  // an applied proxy can be put back.
  if (!unit.proxyApplied && !QueryPerConnectionProxy(internet, before)) {
    late::InternetCloseHandle(internet);
    return false;
  }
  bool applied = false;
  if (settings.UserName.empty()) {
    // Without a user name the proxy is Address:Port, e.g. Port 8080 gives "Address:8080". With
    // one, a login connection must open first, and the proxy is then the bare Address without the
    // port.
    applied = SetPerConnectionProxy(internet, settings.Address + ":" + IntToStr(settings.Port));
  } else if (HINTERNET connection =
                 late::InternetConnectA(internet, settings.Address.c_str(), static_cast<INTERNET_PORT>(settings.Port),
                                  settings.UserName.c_str(), settings.Password.c_str(), INTERNET_SERVICE_HTTP, 0, 0)) {
    applied = SetPerConnectionProxy(internet, settings.Address);
    late::InternetCloseHandle(connection);
  }
  late::InternetCloseHandle(internet);
  // Only the first successful proxy records before, so later calls never overwrite the original
  // settings.
  if (applied && !unit.proxyApplied) {
    unit.proxyApplied = true;
    unit.proxyBefore = before;
  }
  return applied;
}

bool BrowserProxyApplied()
{
  return unit.proxyApplied;
}

void ResetBrowserProxy()
{
  if (!unit.proxyApplied) return;
  // Cleared first, so a failed open is not retried at exit.
  unit.proxyApplied = false;
  if (HINTERNET internet = late::InternetOpenA("", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0)) {
    SetPerConnectionProxy(internet, unit.proxyBefore);
    late::InternetCloseHandle(internet);
  }
}

int BrowserMajorVersion()
{
  wchar_t folder[MAX_PATH] = {};
  GetSystemDirectoryW(folder, MAX_PATH);
  std::string file = WideToString(std::wstring(folder) + L"\\ieframe.dll");
  // Prefers ieframe.dll and falls back to shdocvw.dll when it is absent; a missing version
  // resource gives 0.
  if (GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES)
    file = WideToString(std::wstring(folder) + L"\\shdocvw.dll");
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(file.c_str(), &ignored);
  if (!size) return 0;
  std::string data(size, '\0');
  if (!GetFileVersionInfoA(file.c_str(), 0, size, data.data())) return 0;
  WORD* translation = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) ||
      length < 4)
    return 0;
  // The first language/code-page pair selects the FileVersion string, e.g. words 0x0001 and 0x0002
  // give \StringFileInfo\00010002\FileVersion.
  std::string name = Format("\\StringFileInfo\\%0.4x%0.4x\\%s", translation[0], translation[1], "FileVersion");
  char* version = nullptr;
  if (!VerQueryValueA(data.data(), name.c_str(), reinterpret_cast<void**>(&version), &length) || !version) return 0;
  std::string text(version);
  // The text before the first dot is the major number, e.g. "8.00.6001" gives 8; unparsable text
  // gives 0.
  return StrToIntDef(text.substr(0, text.find('.')), 0);
}

void SwitchNavigationSoundOff(int majorVersion)
{
  // Version 7 and later switch sounds off through SetInternetFeature; older ones get the sound key
  // moved aside.
  if (majorVersion >= 7) {
    SetInternetFeature(DisableNavigationSounds, true);
  } else if (MoveCurrentUserKey(kNavigatingKey, L".Current", L"Old_Current")) {
    unit.soundMovedInRegistry = true;
  }
  // Marked off even when the move fails, in which case RestoreNavigationSound only clears the
  // flags.
  unit.soundOff = true;
}

bool NavigationSoundSwitchedOff()
{
  return unit.soundOff;
}

// Only a scheme this run moved aside is put back, so that a stale
// "Old_Current" of another run never replaces the user's scheme.
void RestoreNavigationSound()
{
  if (!unit.soundOff) return;
  unit.soundOff = false;
  if (unit.soundMovedInRegistry) MoveCurrentUserKey(kNavigatingKey, L"Old_Current", L".Current");
  unit.soundMovedInRegistry = false;
}
