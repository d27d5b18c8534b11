// TBrowserControl: the one program-wide component beside the browsers. It
// switches the browser's process-wide feature controls and owns two fixes:
// a mouse-wheel hook (TEWBMouseHook) that gives the focus to the browser
// under the cursor, and the focus control (BrowserFocusControl.h) that
// hands keyboard focus back to a browser that is the active control.
#pragma once

#include "platform/Win.h"

#include "platform/Events.h"
#include "platform/Objects.h"

KESTR_ENUM(TInternetFeatureList, ObjectCaching, ZoneElevation, MimeHandling, MimeSniffing, WindowRestrictions,
           WebocPopupManagement, Behaviors, DisableMkProtocol, LocalMachineLockDown, Securityband,
           RestrictActivexInstall, ValidateNavigateUrl, RestrictFileDownload, AddonManagement, ProtocolLockdown,
           HttpUsernamePasswordDisable, SafeBindToObject, UncSavedFileCheck, GetUrlDomFilePathUnencoded, TabbedBrowsing,
           Sslux, DisableNavigationSounds, DisableLegacyCompression, ForceAddrAndStatus, XmlHttp, DisableTelnetProtocol,
           Feeds, BlockInputPrompts, EntryCount)
using TInternetFeatures = TSet<TInternetFeatureList>;

// The system's feature controls for this process, looked up in
// "URLMON.DLL" on first use; E_NOTIMPL when the library or the routine is
// missing. IsInternetFeatureEnabled answers S_OK when the feature is on.
HRESULT SetInternetFeature(int feature, bool enabled);
HRESULT IsInternetFeatureEnabled(int feature);
// Frees the libraries loaded for the browser units (program end).
void FreeBrowserLibraries();

// What the wheel hook tells: the cursor point, the window under it, the
// hook record, and whether the message is handled already.
using TMouseWheelEvent = Closure<void(TObject* sender, POINT point, HWND window, MOUSEHOOKSTRUCT* hook, bool& handled)>;

// The single mouse-wheel hook of the GUI thread: made again, the same
// object comes back with a reference count.
class TEWBMouseHook : public TObject {
  KESTR_CLASS(TEWBMouseHook, TObject)
public:
  static TEWBMouseHook* Acquire(const TMouseWheelEvent& onMouseWheel, bool activeFormOnly);
  void ReleaseRef();
  static TEWBMouseHook* Instance();

  HHOOK Hook() const { return hook_; }
  TMouseWheelEvent OnMouseWheel;
  bool ActiveFormOnly = false;
  // What the hook does with one mouse message (the hook entry point calls it).
  LRESULT HandleMouse(int code, WPARAM wParam, LPARAM lParam);

private:
  TEWBMouseHook();
  ~TEWBMouseHook() override;
  static LRESULT CALLBACK HookEntry(int code, WPARAM wParam, LPARAM lParam);
  int refs_ = 0;
  HHOOK hook_ = nullptr;
};

class TBrowserControl;
class TEWBFocusControl;

class TMouseWheelFix : public TPersistent {
  KESTR_CLASS(TMouseWheelFix, TPersistent)
public:
  static void Publish(TPublisher<TMouseWheelFix>& p);
  explicit TMouseWheelFix(TBrowserControl* owner) : owner_(owner) {}
  ~TMouseWheelFix() override;
  bool Active() const { return active_; }
  // On: the hook object is made with the owner's OnMouseWheel and
  // installed (unless the owner is being designed); off: removed.
  void SetActive(bool value);
  bool ActiveFormOnly() const { return activeFormOnly_; }
  void SetActiveFormOnly(bool value);
  TEWBMouseHook* HookObject() const { return hook_; }

private:
  TBrowserControl* owner_;
  bool active_ = true;
  bool activeFormOnly_ = false;
  TEWBMouseHook* hook_ = nullptr;
};

class TFocusControl : public TPersistent {
  KESTR_CLASS(TFocusControl, TPersistent)
public:
  static void Publish(TPublisher<TFocusControl>& p);
  explicit TFocusControl(TBrowserControl* owner) : owner_(owner) {}
  ~TFocusControl() override;
  bool Active() const { return active_; }
  void SetActive(bool value);
  TEWBFocusControl* FocusObject() const { return focus_; }

private:
  TBrowserControl* owner_;
  bool active_ = true;
  TEWBFocusControl* focus_ = nullptr;
};

class TBrowserControl : public TComponent {
  KESTR_CLASS(TBrowserControl, TComponent)
public:
  static void Publish(TPublisher<TBrowserControl>& p);
  explicit TBrowserControl(TComponent* owner);
  ~TBrowserControl() override;
  void Loaded() override;

  TMouseWheelFix* MouseWheelFix() const { return mouseWheelFix_; }
  TFocusControl* FocusControl() const { return focusControl_; }
  TInternetFeatures InternetFeatures() const { return features_; }
  // A non-empty set switches every feature 0..28 on or off for the process.
  void SetInternetFeatures(TInternetFeatures value);
  bool Designing() const { return HasState(csDesigning); }

  TMouseWheelEvent OnMouseWheel;

private:
  TMouseWheelFix* mouseWheelFix_;
  TFocusControl* focusControl_;
  TInternetFeatures features_;
};
