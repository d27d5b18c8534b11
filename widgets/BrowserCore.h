// TCustomHostedBrowser: the browser control whose host answers the
// browser's questions itself, from its settings or through events: the
// document-host UI handler, ambient properties (download control, user
// mode, user agent), commands, services, drag and drop, focus,
// authentication, downloads, new windows and scripts' window moves. Every
// answer is given on the GUI thread, inside a call the browser makes into
// the host's client site.
#pragma once

#include "platform/Win.h"

#include <docobj.h>
#include <downloadmgr.h>
#include <mshtmhst.h>
#include <mshtml.h>
#include <shobjidl.h>
#include <urlmon.h>

#include <string>

#include "widgets/WebBrowserControl.h"

KESTR_ENUM(TDownloadControlOption, DownloadImages, DownloadVideos, DownloadBGSounds, DontExecuteScripts,
           DontExecuteJava, DontExecuteActiveX, DontDownloadActiveX, DownloadButDontDisplay, DontDownloadFrame,
           CheckPageResynchronize, DownloadAndIgnoreCache, DontDownloadBehaviors, SuppressedMetaCharset,
           DisableUrlIfEncodingUTF8, EnableUrlIfEncodingUTF8, ForceOfflineMode, DontPerformClientPull,
           DownloadInSilentMode, WorkOffline)
using TDownloadControlOptions = TSet<TDownloadControlOption>;

KESTR_ENUM(TUserInterfaceOption, DisableTextSelect, DisableHelpMenu, DontUse3DBorders, DontUseScrollBars,
           PostponeScriptUntilActive, ForceOpenNewWindow, Reserved_OFFSCREEN, ForceFlatScrollBars,
           InsertDivTagOnEditMode, ActivateUIOnlyOnDocClick, ConsultBeforeRetrievingBehavior, CheckFontSupportsCodePage,
           DisableSubmitUrlInUTF8, EnableSubmitUrlInUTF8, EnablesFormsAutoComplete, ForceSameWindowNavigation,
           EmableImeLocalLanguages, EnableThemes, DisableThemes, DisablePicsRatings, DisableFrameSetBorder,
           DisablesAutoNameSpaceCorrection, DisableLocalFileAccess, DisableUntrustedProtocol,
           CheckNavigationDelegatedToHost, EnableRedirectNotification, EnableDomWindlessControls,
           EnableWindowedControls, ForceUserActivationOnActiveXJava)
using TUserInterfaceOptions = TSet<TUserInterfaceOption>;

KESTR_ENUM(TDragDropHandlingType, ddtMS, ddtMy, ddtCustom, ddtNo)
KESTR_ENUM(TMenuContext, rcmDefault, rcmImage, rcmControl, rcmTable, rcmSelText, rcmAnchor, rcmUnKnown, rcmImageArt,
           rcmImgDynSrc, rcmDebug, rcmAll)
using TMenuContexts = TSet<TMenuContext>;
KESTR_ENUM(TScriptErrorAction, eaContinue, eaCancel, eaAskUser)

// The browser's flag values for the two option sets.
uint32_t DownloadControlValue(TDownloadControlOptions options);
uint32_t HostUIFlagValue(TUserInterfaceOptions options);

// Ambient properties and commands by their numbers.
constexpr DISPID kAmbientDownloadControl = -5512;
constexpr DISPID kAmbientUserAgent = -5513;
constexpr DISPID kAmbientUserMode = -709;

// -- Events (sender first; results passed as variables)
using TBoolVarEvent = Closure<void(TObject* sender, bool& value)>;
using TBoolEvent = Closure<void(TObject* sender, bool value)>;
using TResultEvent = Closure<void(TObject* sender, HRESULT& result)>;
using TGetIDsOfNamesEvent = Closure<void(TObject* sender, const GUID& iid, LPOLESTR* names, UINT count, LCID lcid,
                                         DISPID* ids, HRESULT& result)>;
using TGetTypeInfoEvent = Closure<void(TObject* sender, UINT index, LCID lcid, ITypeInfo** info, HRESULT& result)>;
using TGetTypeInfoCountEvent = Closure<void(TObject* sender, UINT* count, HRESULT& result)>;
using TInvokeEvent =
    Closure<void(TObject* sender, DISPID id, const GUID& iid, LCID lcid, WORD flags, DISPPARAMS* params,
                 VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr, HRESULT& rc)>;
using TShowHelpEvent = Closure<HRESULT(TObject* sender, HWND window, LPOLESTR helpFile, UINT command, DWORD data,
                                       POINT mousePos, IDispatch* hit)>;
using TShowMessageEvent = Closure<HRESULT(TObject* sender, HWND window, LPOLESTR text, LPOLESTR caption, DWORD type,
                                          LPOLESTR helpFile, DWORD helpContext, LRESULT& result)>;
using TFilterDataObjectEvent = Closure<void(TObject* sender, IDataObject* data, IDataObject*& replacement)>;
using TGetExternalEvent = Closure<void(TObject* sender, IDispatch*& external)>;
using TGetHostInfoEvent = Closure<void(TObject* sender, DOCHOSTUIINFO& info)>;
using TZoomPercentChangeEvent = Closure<HRESULT(TObject* sender, ULONG percent)>;
using TGetDropTargetEvent = Closure<void(TObject* sender, IDropTarget*& target)>;
using TResizeBorderEvent =
    Closure<void(TObject* sender, const RECT* border, IOleInPlaceUIWindow* window, bool frameWindow)>;
using TShowContextMenuEvent = Closure<void(TObject* sender, DWORD kind, POINT* point, IUnknown* commandTarget,
                                           IDispatch* object, HRESULT& result)>;
using TShowUIEvent =
    Closure<void(TObject* sender, DWORD kind, IOleInPlaceActiveObject* activeObject, IOleCommandTarget* commandTarget,
                 IOleInPlaceFrame* frame, IOleInPlaceUIWindow* document, HRESULT& result)>;
using TTranslateAcceleratorEvent =
    Closure<void(TObject* sender, const MSG* msg, const GUID* group, DWORD command, bool& handled)>;
using TTranslateUrlEvent =
    Closure<void(TObject* sender, DWORD translate, const std::wstring& url, std::wstring& translated)>;
using TDragEnterEvent =
    Closure<void(TObject* sender, IDataObject* data, DWORD keyState, POINTL point, DWORD* effect, HRESULT& result)>;
using TDragOverEvent = Closure<void(TObject* sender, DWORD keyState, POINTL point, DWORD* effect, HRESULT& result)>;
using TScriptErrorEvent = Closure<void(
    TObject* sender, const std::wstring& errorLine, const std::wstring& errorCharacter, const std::wstring& errorCode,
    const std::wstring& errorMessage, const std::wstring& errorUrl, TScriptErrorAction& action)>;
using TRefreshEvent = Closure<void(TObject* sender, DWORD command, bool& cancel)>;
using TCommandExecEvent = Closure<void(TObject* sender, const GUID* group, DWORD command, DWORD option, VARIANT* in,
                                       VARIANT* out, HRESULT& result)>;
// The answer is queried for the asked interface.
using TQueryServiceEvent = Closure<void(TObject* sender, const GUID& service, const GUID& iid, IUnknown*& answer)>;
using TEvaluateNewWindowEvent =
    Closure<void(TObject* sender, const std::wstring& url, const std::wstring& name, const std::wstring& urlContext,
                 const std::wstring& features, bool replace, DWORD flags, DWORD userActionTime, HRESULT& result)>;
using TFileDownloadEvent =
    Closure<void(TObject* sender, IMoniker* moniker, IBindCtx* bindContext, DWORD bindVerb, LONG bindFlags,
                 BINDINFO* bindInfo, LPCOLESTR headers, LPCOLESTR redirect, UINT codePage, HRESULT& result)>;
using TFilterPopupMenuEvent = Closure<void(TObject* sender, DWORD kind, HMENU menu, IDispatch* object)>;
using TMaskedCtrlCharEvent = Closure<void(TObject* sender, wchar_t key)>;
using TWindowPointEvent = Closure<void(TObject* sender, int x, int y)>;
using TAuthenticateEvent =
    Closure<void(TObject* sender, HWND& window, std::wstring& userName, std::wstring& password, HRESULT& result)>;

class TCustomHostedBrowser : public TEWB {
  KESTR_CLASS(TCustomHostedBrowser, TEWB)
public:
  static void Publish(TPublisher<TCustomHostedBrowser>& p);

  explicit TCustomHostedBrowser(TComponent* owner);

  // -- Settings
  TDownloadControlOptions DownloadOptions() const { return downloadOptions_; }
  void SetDownloadOptions(TDownloadControlOptions value);
  TUserInterfaceOptions UserInterfaceOptions() const { return userInterfaceOptions_; }
  void SetUserInterfaceOptions(TUserInterfaceOptions value);
  uint32_t DownloadControlFlags() const { return downloadControl_; }
  uint32_t HostUIFlags() const { return hostUIFlags_; }
  TDragDropHandlingType DropHandlingType() const { return dropHandlingType_; }
  void SetDropHandlingType(TDragDropHandlingType value);

  std::string DisableCtrlShortcuts = "N";
  TMenuContexts DisabledPopupMenus;
  TScriptErrorAction ScriptErrorAction = eaContinue;
  std::string HelpFile;
  std::string OptionKeyPath;
  bool OverrideOptionKeyPath = false;
  bool FloatingHosting = false;

  bool AllowFocus() const { return allowFocus_; }
  bool DesignModeFlag() const { return designMode_; }

  // -- Routines
  // Gives the browser the focus when it shows a document.
  void FocusBrowser();
  // Sets the text zoom step, clamped into the document's range.
  void SetZoom(int step);
  // Runs a command on the document's command target; E_UNEXPECTED when
  // there is none.
  HRESULT DocumentCommand(DWORD command, DWORD option, VARIANT* in, VARIANT* out);
  // The first window of that class down the chain of first children
  // below the control's window; nil when none.
  HWND FindChildWindowByClass(const std::wstring& className);

  // -- Ambient properties
  HRESULT AmbientGetTypeInfoCount(UINT* count) override;
  HRESULT AmbientGetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT AmbientGetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT AmbientInvoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* excepInfo, UINT* argErr) override;

  // -- Events
  TBoolVarEvent OnAllowFocusChange;
  TGetIDsOfNamesEvent OnGetIDsOfNames;
  TGetTypeInfoEvent OnGetTypeInfo;
  TGetTypeInfoCountEvent OnGetTypeInfoCount;
  TInvokeEvent OnInvoke;
  TShowHelpEvent OnShowHelpRequest;
  TShowMessageEvent OnShowMessage;
  TFilterDataObjectEvent OnFilterDataObject;
  TGetExternalEvent OnGetExternal;
  TGetHostInfoEvent OnGetHostInfo;
  TBoolEvent OnEnableModeless;
  TZoomPercentChangeEvent OnZoomPercentChange;
  TGetDropTargetEvent OnGetDropTarget;
  TResultEvent OnHideUI;
  TBoolEvent OnOnDocWindowActivate;
  TBoolEvent OnOnFrameWindowActivate;
  TResizeBorderEvent OnResizeBorder;
  TShowContextMenuEvent OnShowContextMenu;
  TShowUIEvent OnShowUI;
  TTranslateAcceleratorEvent OnTranslateAccelerator;
  TTranslateUrlEvent OnTranslateUrl;
  TResultEvent OnUpdateUI;
  TDragEnterEvent OnDragEnter;
  TNotifyEvent OnDragLeave;
  TDragOverEvent OnDragOver2;
  TDragEnterEvent OnDropEvent;
  TScriptErrorEvent OnScriptError;
  TRefreshEvent OnRefresh;
  TNotifyEvent OnUnload;
  TCommandExecEvent OnCommandExec;
  TQueryServiceEvent OnQueryService;
  TEvaluateNewWindowEvent OnEvaluateNewWindow;
  TFileDownloadEvent OnFileDownload;
  TFilterPopupMenuEvent OnFilterPopupMenu;
  TMaskedCtrlCharEvent OnMaskedCtrlChar;
  TWindowPointEvent OnMove;
  TWindowPointEvent OnMoveBy;
  // Scripts' resizeTo (hides the control's own resize notification).
  TWindowPointEvent OnResize;
  TWindowPointEvent OnResizeBy;
  TNotifyEvent OnPopulateNSTable;
  TAuthenticateEvent OnAuthenticate;

protected:
  friend class THostSite;
  TOleControlSite* CreateSite() override;

  // -- What descendants refine
  // True when a key message is a Ctrl shortcut the control swallows.
  virtual bool FilterCtrlShortcut(const MSG& msg);
  // Answers command 40 (a script error) of the document-host group.
  virtual HRESULT HandleScriptError(VARIANT* in, VARIANT* out);
  // Answers a service the host gives itself; true with out set.
  virtual bool FilterService(REFGUID service, REFIID iid, void** out);
  // True when the host shows the browser's context menu itself.
  virtual bool WantsCustomMenu();
  // Lets the owner change the browser's context menu before it shows.
  virtual void FilterMenu(DWORD kind, IDispatch* object, HMENU menu);
  // Completes the host information record (flags already filled).
  virtual void CompleteHostInfo(DOCHOSTUIINFO& info);

  // Set by the descendant: the user agent to announce (status 0: use
  // the text), and what runs before a page is refreshed.
  Closure<int(std::wstring& userAgent)> UserAgentSupplier;
  Closure<void()> PreRefreshNotifier;

  bool allowFocus_ = true;
  bool designMode_ = false;

private:
  HRESULT ShowContextMenu(DWORD kind, POINT* point, IUnknown* commandTarget, IDispatch* object);
  HRESULT ShowBrowserMenu(DWORD kind, POINT* point, IUnknown* commandTarget, IDispatch* object);
  HRESULT GetDropTarget(IDropTarget** target);
  HRESULT Exec(const GUID* group, DWORD command, DWORD option, VARIANT* in, VARIANT* out);
  HRESULT QueryService(REFGUID service, REFIID iid, void** out);
  void MoveParentForm(bool move, bool relative, int x, int y);

  TDownloadControlOptions downloadOptions_;
  TUserInterfaceOptions userInterfaceOptions_;
  uint32_t downloadControl_ = 0;
  uint32_t hostUIFlags_ = 0;
  TDragDropHandlingType dropHandlingType_ = ddtMS;
};
