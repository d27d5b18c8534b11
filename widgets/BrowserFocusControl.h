// Keeps keyboard focus with a browser that its form considers active: a
// hook on the application window (TAppHookWindow, one per program, carried
// by the single TEWBFocusControl) that, when the active form's active
// control is a browser without the focus, posts it the private message
// WM_USER + 68 so that it takes the focus back.
#pragma once

#include "platform/Win.h"

#include "platform/Messages.h"
#include "platform/Objects.h"

// The private message a browser gets to take the focus back.
constexpr UINT WM_BROWSERTAKEFOCUS = WM_USER + 68;

// The application-window hook. It never consumes a message.
class TAppHookWindow : public TObject {
  KESTR_CLASS(TAppHookWindow, TObject)
public:
  TAppHookWindow();
  ~TAppHookWindow() override;
  bool Hooked() const { return hooked_; }
  // What the hook does with one message of the application window.
  bool HookProc(TMessage& msg);

private:
  bool hooked_ = false;
};

// The single focus object: the first one made carries the hook window,
// later ones share it (a reference count).
class TEWBFocusControl : public TObject {
  KESTR_CLASS(TEWBFocusControl, TObject)
public:
  static TEWBFocusControl* Acquire();
  void ReleaseRef();
  static TEWBFocusControl* Instance();
  TAppHookWindow* HookWindow() const { return hookWindow_; }

private:
  TEWBFocusControl();
  ~TEWBFocusControl() override;
  int refs_ = 0;
  TAppHookWindow* hookWindow_ = nullptr;
};
