// The clickable things in the non-client area of a skinned window: caption
// buttons and menu-bar items are small objects with a rectangle (window
// coordinates), a shown flag and a state. The form skinner that owns them
// finds the object under the mouse and calls its mouse methods; the object
// keeps the form's hot object up to date and repaints itself.
//
// ISkinFrameHost is everything these objects and the menu bar
// (skin/SkinMenuBar.h) need of the form skinner; the form skinner implements
// it and relays the manager's parts. An object clears the form's hot object
// when it is freed, so the form skinner frees its objects (or calls their
// ForgetForm) in its own destructor, while it is still whole.
//
// GUI thread only.
#pragma once

#include "platform/Win.h"

#include "platform/Controls.h"
#include "platform/Graphics.h"
#include "platform/Messages.h"
#include "platform/Objects.h"
#include "skin/SkinElements.h"

class TNCObject;
class TWinSysButton;

class ISkinFrameHost {
public:
  // -- The window
  // The skinned window.
  virtual HWND FrameWindow() const = 0;
  // The framework form or control owning the window; nil for a bare window.
  virtual TControl* FormControl() const = 0;
  // The window is active (cell 1 of the menu bar, else cell 2).
  virtual bool FormActive() const = 0;
  // The window reads right to left (WS_EX_LEFTSCROLLBAR).
  virtual bool RightToLeft() const = 0;
  // An MDI child window.
  virtual bool IsMDIChild() const = 0;
  // An MDI frame whose active child is maximised.
  virtual bool IsMDIChildMaximized() = 0;

  // -- Frame metrics of the skinned frame, in pixels
  virtual int LeftFrameWidth() const = 0;
  virtual int RightFrameWidth() const = 0;
  virtual int CaptionHeight() const = 0;
  virtual int MenuBarHeight() const = 0;

  // -- Caption objects
  // The object under the mouse; nil for none.
  virtual TNCObject* HotObject() const = 0;
  virtual void SetHotObject(TNCObject* object) = 0;
  // The caption buttons in the skin's order (the MDI child buttons have
  // Visibility 100).
  virtual int SysButtonCount() const = 0;
  virtual TWinSysButton* SysButtons(int index) const = 0;
  // Draws the caption button in its state on the window's device context.
  virtual void PaintSysButton(TWinSysButton* button) = 0;

  // -- Menu bar
  // A bar item's submenu opens (true) or every menu closed (false).
  virtual void SetMenuMode(bool on) = 0;
  // The submenu of the bar now open (its items are measured from it).
  virtual void SetOpenSubmenu(HMENU submenu) = 0;
  // The form control's framework window procedure as it was before the
  // form skinner put its handler in front.
  virtual void CallSavedControlProc(TMessage& msg) = 0;

  // -- The manager's parts
  // The next popup-menu window belongs to the menu bar (menu source 1).
  virtual void MenuBarPopupNext() = 0;
  // Switches the manager's menu-active flag on when it is off.
  virtual void SwitchMenuActiveOn() = 0;
  // The form control of the MDI frame the manager recorded; nil for none.
  virtual TControl* MDIFrameControl() const = 0;

protected:
  ~ISkinFrameHost() = default;
};

// ---------------------------------------------------------------------------

class TNCObject : public TObject {
  KESTR_CLASS(TNCObject, TObject)
public:
  static constexpr int StateNormal = 1;
  static constexpr int StatePressed = 2;
  static constexpr int StateHot = 3;

  explicit TNCObject(ISkinFrameHost* form) : form_(form) {}
  // Stops being the form's hot object.
  ~TNCObject() override;

  // Another hot object leaves; a shown object becomes hot and pressed.
  virtual void MouseDown();
  // A shown object becomes hot (state 3).
  virtual void MouseUp();
  // Another hot object leaves; a shown object that was not hot becomes hot.
  virtual void MouseMove();
  // The object stops being hot; a shown one becomes normal.
  virtual void MouseLeave();
  virtual void Paint() {}

  ISkinFrameHost* Form() const { return form_; }
  // The form skinner is going: the object no longer calls it.
  void ForgetForm() { form_ = nullptr; }
  bool IsHot() const { return form_ && form_->HotObject() == this; }

  // Window coordinates.
  RECT Rect{};
  // Only shown objects react and are laid out.
  bool Shown = false;
  int State = StateNormal;

private:
  ISkinFrameHost* form_;
};

// A caption button drawn from its element by the form skinner.
class TWinSysButton : public TNCObject {
  KESTR_CLASS(TWinSysButton, TNCObject)
public:
  TWinSysButton(ISkinFrameHost* form, TDataSkinSysButton* element) : TNCObject(form), element_(element) {}

  TDataSkinSysButton* Element() const { return element_; }
  // Set by the form skinner from the window's border icons.
  bool Enabled = true;

  void Paint() override;

private:
  TDataSkinSysButton* element_;
};

// The one work bitmap of the form painting and the menu bar (its canvas
// stretches in COLORONCOLOR mode). Made on first use; lives for the process.
TBitmap& FormWorkBitmap();
