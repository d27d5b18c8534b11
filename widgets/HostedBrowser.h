// THostedBrowser: the browser control the windows place on a form. The
// host of BrowserCore plus grouped settings, a window procedure with key,
// mouse and window-position handling, the browser's own dialog boxes, the
// user agent, a proxy, navigation sounds, HTML text, and the subclassing
// that keeps keyboard focus with the browser. The unit's program-wide part
// (OLE, the one TBrowserControl with its hooks, the proxy and sound
// settings undone at program end) starts with the first browser made.
#pragma once

#include "platform/Win.h"

#include <memory>
#include <string>

#include "platform/Forms.h"
#include "platform/Strings.h"
#include "widgets/BrowserControlComponent.h"
#include "widgets/BrowserCore.h"
#include "widgets/BrowserFocusControl.h"

KESTR_ENUM(TUserAgentMode, uaDefault, uaInternal, uaRegistry)
KESTR_ENUM(TPopupMenuItem, rcsBack, rcsForward, rcsSavePageBkg, rcsSetAsBkg, rcsCopyBkg, rcsSetAsDeskT, rcsSelectAll,
           rcsPaste, rcsCreateSC, rcsAddToFav, rcsEncoding, rcsRefresh, rcsViewSource, rcsProperties, rcsPrint,
           rcsOpenNWindow, rcsOpenLink)
using TPopupMenuItems = TSet<TPopupMenuItem>;
KESTR_ENUM(TPrintOrientation, poPortrait, poLandScape)

// The browser command an item of the self-shown context menu carries.
UINT PopupMenuItemCommand(TPopupMenuItem item);

// The registry texts of the user-agent addition.
extern const wchar_t kUserAgentKey[];          // "...\Internet Settings\User Agent"
extern const wchar_t kPostPlatformKey[];       // kUserAgentKey + "\Post Platform"
extern const wchar_t kUserAgentValuePrefix[];  // "User-agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)"

class THostedBrowser;
struct InnerHook;

class TDisableErrors : public TPersistent {
  KESTR_CLASS(TDisableErrors, TPersistent)
public:
  static void Publish(TPublisher<TDisableErrors>& p);
  bool EnableDDE = true;
  bool ScriptErrorsSuppressed = true;
  bool fpExceptions() const { return fpExceptions_; }
  // Applies the floating-point setting at once (see ApplyFloatingPoint).
  void SetfpExceptions(bool value);
  // True: the control word saved when the unit started; false: every
  // floating-point exception masked (hexadecimal 133F).
  void ApplyFloatingPoint() const;

private:
  bool fpExceptions_ = true;
};

class TDialogBoxes : public TPersistent {
  KESTR_CLASS(TDialogBoxes, TPersistent)
public:
  static void Publish(TPublisher<TDialogBoxes>& p);
  bool DisableAll = false;
  bool ReplaceCaption = true;
  bool ReplaceIcon = true;
  std::wstring NewCaption;
};

// Held only: nothing in this program prints.
class TMargins : public TPersistent {
  KESTR_CLASS(TMargins, TPersistent)
public:
  double Left = 0, Right = 0, Top = 0, Bottom = 0;
};

class TPrintOptions : public TPersistent {
  KESTR_CLASS(TPrintOptions, TPersistent)
public:
  static void Publish(TPublisher<TPrintOptions>& p);
  TPrintOptions();
  ~TPrintOptions() override;
  bool Enabled = false;
  std::string Header;
  std::string Footer;
  TPrintOrientation Orientation = poPortrait;
  TMargins* Margins() const { return margins_; }
  TStringList* HTMLHeader() const { return htmlHeader_; }
  void SetHTMLHeader(TStringList* value) { htmlHeader_->Assign(value); }

private:
  TMargins* margins_;
  TStringList* htmlHeader_;
};

class TProxySettings : public TPersistent {
  KESTR_CLASS(TProxySettings, TPersistent)
public:
  static void Publish(TPublisher<TProxySettings>& p);
  bool AutoLoadProxy = false;
  int Port = 80;
  std::string Address;
  std::string UserName;
  std::string Password;
  std::string UserAgent;
};

class TVisualEffects : public TPersistent {
  KESTR_CLASS(TVisualEffects, TPersistent)
public:
  static void Publish(TPublisher<TVisualEffects>& p);
  int TextSize = 2;
  bool DisableSounds = false;
};

using TBrowserMessageEvent = Closure<void(TObject* sender, TMessage& msg, bool& handled)>;
using TShowDialogEvent = Closure<void(TObject* sender, HWND dialog, int exStyle, const std::wstring& caption,
                                      std::wstring& newCaption, bool& disableAll)>;
using TBrowserKeyEvent = Closure<void(TObject* sender, WORD& key, TShiftState shift, int scanCode)>;
using TBrowserClickEvent = Closure<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;

class THostedBrowser : public TCustomHostedBrowser {
  KESTR_CLASS(THostedBrowser, TCustomHostedBrowser)
public:
  static void Publish(TPublisher<THostedBrowser>& p);

  explicit THostedBrowser(TComponent* owner);
  ~THostedBrowser() override;
  void BeforeDestruction() override;
  void Loaded() override;

  void WndProc(TMessage& msg) override;
  void Dispatch(TMessage& msg) override;
  void SetFocus() override;

  // -- Straight through to the browser (dispatch identifiers 551..553)
  bool Silent() { return GetBoolProperty(kDispIdSilent); }
  void SetSilent(bool value) { SetBoolProperty(kDispIdSilent, value); }
  bool RegisterAsBrowser() { return GetBoolProperty(kDispIdRegisterAsBrowser); }
  void SetRegisterAsBrowser(bool value) { SetBoolProperty(kDispIdRegisterAsBrowser, value); }
  bool RegisterAsDropTarget() { return GetBoolProperty(kDispIdRegisterAsDropTarget); }
  void SetRegisterAsDropTarget(bool value) { SetBoolProperty(kDispIdRegisterAsDropTarget, value); }

  bool Visible() const { return visibleField_; }
  void SetVisible(bool value);
  std::string About() const;
  void SetAbout(const std::string&) {}

  std::string HostCSS;
  std::string HostNS;
  bool EnableMessageHandler = true;
  TPopupMenuItems DisabledPopupMenuItems;

  TDisableErrors* DisableErrors() const { return disableErrors_; }
  TDialogBoxes* DialogBoxes() const { return dialogBoxes_; }
  TPrintOptions* PrintOptions() const { return printOptions_; }
  TProxySettings* ProxySettings() const { return proxySettings_; }
  TVisualEffects* VisualEffects() const { return visualEffects_; }
  TStringList* HTMLCode() const { return htmlCode_; }
  void SetHTMLCode(TStringList* value) { htmlCode_->Assign(value); }

  const std::string& UserAgent() const { return userAgent_; }
  void SetUserAgent(const std::string& value);
  TUserAgentMode UserAgentMode() const { return userAgentMode_; }
  void SetUserAgentMode(TUserAgentMode value);
  // The registry value written for uaRegistry (empty when none is).
  const std::wstring& RegistryUserAgentValue() const { return registryValueName_; }

  // The window-position lock (systems older than Windows XP SP2).
  bool WindowPositionLock() const { return positionLock_; }
  // Whether this component replaced its owner form's window procedure.
  bool HookedOwnerForm() const { return hookedForm_ != nullptr; }
  // What the owner form's replacement procedure does with a window being
  // activated instead of the form.
  void ExamineDialog(HWND dialog);
  // Installs the inner-window subclassing (the pre-refresh notifier).
  void SubclassInnerWindows();

  IInternetSecurityManager* SecurityManager() const { return securityManager_.Get(); }
  IInternetZoneManager* ZoneManager() const { return zoneManager_.Get(); }

  TCloseQueryEvent OnCloseQuery;
  TBrowserMessageEvent OnMessage;
  TShowDialogEvent OnShowDialog;
  TNotifyEvent OnBusyWait;
  TBoolEvent OnVisible;
  TBrowserKeyEvent OnKeyDown;
  TBrowserKeyEvent OnKeyUp;
  TBrowserClickEvent OnClick;

protected:
  TOleControlSite* CreateSite() override;
  bool WantsCustomMenu() override;
  void FilterMenu(DWORD kind, IDispatch* object, HMENU menu) override;
  void CompleteHostInfo(DOCHOSTUIINFO& info) override;

private:
  int SupplyUserAgent(std::wstring& text);
  void ApplyUserAgentMode();
  void RemoveUserAgentAddition();
  void HTMLCodeChanged(TObject*);
  void LoadHTMLCode();
  void NavigateText(const std::string& text);
  void MoveFolderViewFocus(HWND list, WORD key);
  void FormWndProc(TMessage& msg);
  void HookOwnerForm();
  void UnhookOwnerForm();
  void InnerWndProc(int index, TMessage& msg);
  void SubclassWindow(int index, HWND window);
  void RemoveSubclassing();
  void TakeFocusBack();

  TDisableErrors* disableErrors_;
  TDialogBoxes* dialogBoxes_;
  TPrintOptions* printOptions_;
  TProxySettings* proxySettings_;
  TVisualEffects* visualEffects_;
  TStringList* htmlCode_;
  bool visibleField_ = true;
  std::string userAgent_;
  TUserAgentMode userAgentMode_ = uaDefault;
  std::string appliedUserAgent_;
  std::wstring registryValueName_;
  bool registryWritten_ = false;
  bool destroying_ = false;
  bool systemIsXPSP2_ = false;
  bool positionLock_ = true;
  std::shared_ptr<InnerHook> hooks_[3];  // first child, its first child, folder view
  TCustomForm* hookedForm_ = nullptr;
  void* formHook_ = nullptr;
  ComPtr<IInternetSecurityManager> securityManager_;
  ComPtr<IInternetZoneManager> zoneManager_;
};

// -- The unit's program-wide part

// Starts it (idempotent; the first THostedBrowser does): saves the
// floating-point control word, initialises OLE, makes TBrowserControl with
// both fixes on.
void InitializeHostedBrowserUnit();
// Ends it (idempotent; also at program exit): resets an applied proxy,
// restores a switched-off navigation sound, the floating-point control
// word and OLE, frees TBrowserControl and the libraries.
void FinalizeHostedBrowserUnit();
TBrowserControl* BrowserControl();

// Proxy for the process through WinINet (see TProxySettings); true when it
// was applied (then remembered, with the settings it replaced, for the
// reset at program end).
bool ApplyBrowserProxy(const TProxySettings& settings);
bool BrowserProxyApplied();
// Puts back the settings an applied proxy replaced (empty agent).
void ResetBrowserProxy();
// The browser's major version from the file version of ieframe.dll (or
// shdocvw.dll) in the system folder; 0 when unknown.
int BrowserMajorVersion();
// Switches the navigation click off for this run (feature 21 from
// version 7, else the registry scheme moved aside) and remembers it.
void SwitchNavigationSoundOff(int majorVersion);
bool NavigationSoundSwitchedOff();
// Puts a scheme moved aside back (program end).
void RestoreNavigationSound();
