// Forms: TCustomForm / TForm (a top-level window read from its layout
// resource, shown, shown modally, closed and released, with key preview,
// the active control and the idle update of actions), TScreen (the forms,
// the active form and control, screen metrics, cursors, fonts), THintWindow
// (the tooltip window) and the modal helpers shared with message boxes.
//
// A form is made in two steps so that its layout is read by the whole
// class (a C++ constructor sees only its own part):
//   auto* f = TCustomForm::Create<TForm1>(owner);      // or
//   Application->CreateForm(Form1);                     // the first: main form
// Both read the layout resources named after the form's class and its
// ancestors below the layout root class, then fire OnCreate; a form class
// without a layout raises EResNotFound "Resource TForm1 not found". A form
// constructed directly (new TForm(owner)) reads no layout.
#pragma once

#include "platform/Win.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Graphics.h"

class TMainMenu;

KESTR_ENUM(TFormBorderStyle, bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin)
// The border of a control: bsNone or bsSingle.
using TBorderStyle = TFormBorderStyle;
KESTR_ENUM(TBorderIcon, biSystemMenu, biMinimize, biMaximize, biHelp)
using TBorderIcons = TSet<TBorderIcon>;
KESTR_ENUM(TFormStyle, fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop)
KESTR_ENUM(TPosition, poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
           poMainFormCenter, poOwnerFormCenter)
KESTR_ENUM(TWindowState, wsNormal, wsMinimized, wsMaximized)
KESTR_ENUM(TCloseAction, caNone, caHide, caFree, caMinimize)

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = IDOK;
constexpr TModalResult mrCancel = IDCANCEL;
constexpr TModalResult mrAbort = IDABORT;
constexpr TModalResult mrRetry = IDRETRY;
constexpr TModalResult mrIgnore = IDIGNORE;
constexpr TModalResult mrYes = IDYES;
constexpr TModalResult mrNo = IDNO;
constexpr TModalResult mrAll = mrNo + 1;
constexpr TModalResult mrNoToAll = mrAll + 1;
constexpr TModalResult mrYesToAll = mrNoToAll + 1;

using TCloseEvent = Closure<void(TObject* sender, TCloseAction& action)>;
using TCloseQueryEvent = Closure<void(TObject* sender, bool& canClose)>;
using TShortCutEvent = Closure<void(TMessage& msg, bool& handled)>;

// While one lives the program is ending: a form hidden or closed meanwhile
// hands the activation to no other form (a dialog left open would be
// activated, its OnActivate run, moments before the end). The main form's
// close holds one over its OnClose; the roads that end the program without
// that close hold their own.
class TProgramEnd {
public:
  TProgramEnd();
  ~TProgramEnd();
  TProgramEnd(const TProgramEnd&) = delete;
  TProgramEnd& operator=(const TProgramEnd&) = delete;
};

class TCustomForm : public TWinControl {
  KESTR_CLASS(TCustomForm, TWinControl)
public:
  // A form without its layout (use Create<T> to read it).
  explicit TCustomForm(TComponent* owner);
  ~TCustomForm() override;
  void BeforeDestruction() override;

  // Constructs a T, reads its layout and fires OnCreate; on failure the
  // form is freed and the error raised.
  template <typename T>
  static T* Create(TComponent* owner)
  {
    T* form = new T(owner);
    try {
      InitializeNewForm(form);
    } catch (...) {
      form->Free();
      throw;
    }
    return form;
  }
  // The class at which reading ancestors' layouts stops (its own and its
  // ancestors' layouts are not read).
  virtual const TClassInfo& LayoutRootClass() const;

  void Dispatch(TMessage& msg) override;

  // -- Showing
  void Show();
  void Hide();
  // Shows the form modally and returns its ModalResult when it closes.
  // EInvalidOperation "Cannot make a visible window modal" when it shows.
  virtual int ShowModal();
  // CloseQuery, then OnClose decides: hide (the default), free, minimise
  // or nothing; closing the main form ends the application. A modal form
  // only gets ModalResult mrCancel.
  void Close();
  // Frees the form once the messages now waiting have been handled.
  void Release();
  virtual bool CloseQuery();
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult value) { modalResult_ = value; }
  bool Modal() const { return modal_; }
  bool Showing() const override;
  // Before the window exists: what the frame of the border style leaves.
  RECT ClientRect() override;

  // -- Focus
  bool Active() const { return active_; }
  TWinControl* ActiveControl() const { return activeControl_; }
  // EInvalidOperation "Cannot focus a disabled or invisible window" when
  // the control cannot take the focus.
  void SetActiveControl(TWinControl* control);
  void FocusControl(TWinControl* control);
  void DefocusControl(TWinControl* control, bool removing);
  // Told by a control that it has the focus.
  void SetFocusedControl(TWinControl* control);
  void SetFocus() override;
  bool CanFocus() override;
  bool KeyPreview() const { return keyPreview_; }
  void SetKeyPreview(bool value) { keyPreview_ = value; }

  // -- Look
  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle value);
  TBorderIcons BorderIcons() const { return borderIcons_; }
  void SetBorderIcons(TBorderIcons value);
  TFormStyle FormStyle() const { return formStyle_; }
  void SetFormStyle(TFormStyle value);
  TPosition Position() const { return position_; }
  void SetPosition(TPosition value) { position_ = value; }
  TWindowState WindowState() const;
  void SetWindowState(TWindowState value);
  TIcon* Icon() { return icon_.get(); }
  void SetIcon(TIcon* icon) { icon_->Assign(icon); }
  TCanvas* Canvas() { return canvas_.get(); }
  bool AlphaBlend() const { return alphaBlend_; }
  void SetAlphaBlend(bool value);
  uint8_t AlphaBlendValue() const { return alphaBlendValue_; }
  void SetAlphaBlendValue(uint8_t value);
  bool TransparentColor() const { return transparentColor_; }
  void SetTransparentColor(bool value);
  TColor TransparentColorValue() const { return transparentColorValue_; }
  void SetTransparentColorValue(TColor value);
  void SetClientWidthProp(int value);
  void SetClientHeightProp(int value);

  // -- Menu bar: its commands, submenus, hints (WM_MENUSELECT) and
  // owner-drawn items are the form's; its shortcuts are the form's keys.
  TMainMenu* Menu() const { return menu_; }
  void SetMenu(TMainMenu* menu);

  // Lets every control's action link refresh (the application's idle).
  virtual void UpdateActions();
  // A key (CN_KEYDOWN's message) that may be a shortcut: OnShortCut, then
  // the menu's shortcuts; true when taken.
  virtual bool IsShortCut(TMessage& msg);

  void Loaded() override;

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnPaint;
  TShortCutEvent OnShortCut;

protected:
  friend void InitializeNewForm(TCustomForm*);
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWindowHandle() override;
  void PaintWindow(HDC dc) override;
  virtual void Paint();
  virtual void DoCreate();
  virtual void DoDestroy();
  virtual void DoClose(TCloseAction& action);
  virtual void DoShow();
  virtual void DoHide();
  virtual void Activate();
  virtual void Deactivate();
  // Reapplies the layered-window settings to the window.
  void UpdateLayeredAttributes();
  void Notification(TComponent* component, TOperation operation) override;

  void WMActivate(TMessage& msg);
  void WMClose(TMessage& msg);
  void WMSysCommand(TMessage& msg);
  void CMShowingChanged(TMessage& msg);
  void CMDialogKey(TMessage& msg);
  void CMActionExecute(TMessage& msg);
  void CMActionUpdate(TMessage& msg);
  // Menu messages: false when the menu bar has nothing to do with them.
  bool MenuMessage(TMessage& msg);

private:
  void SetActive(bool value);
  void SetWindowFocus();
  // Before the form hides: while it is the active window, the form before
  // it takes the activation and the keyboard.
  void PassActivationOn();
  void ApplyPosition();
  // The window that owns the form's window: the main form's, for the main
  // form itself and before that window is made the application window's.
  HWND OwnerWindow();
  // Before the form shows: owned by OwnerWindow.
  void TakeOwner();
  // Before the main form's window goes: what it owns is handed to the
  // application window.
  void ReleaseOwnedForms();
  void IconChanged(TObject*);
  // WM_GETICON: the program's icons when the form has none of its own.
  void WMGetIcon(TMessage& msg);
  // WM_SETICON with the form's own icon, or none.
  void SetWindowIcons();

  bool creating_ = false;
  bool visibleAfterCreate_ = false;
  bool active_ = false;
  bool modal_ = false;
  bool firstShow_ = true;
  TModalResult modalResult_ = mrNone;
  TWinControl* activeControl_ = nullptr;
  TWinControl* focusedControl_ = nullptr;
  bool keyPreview_ = false;
  TFormBorderStyle borderStyle_ = bsSizeable;
  TBorderIcons borderIcons_{biSystemMenu, biMinimize, biMaximize};
  TFormStyle formStyle_ = fsNormal;
  TPosition position_ = poDesigned;
  TWindowState windowState_ = wsNormal;
  std::unique_ptr<TIcon> icon_;
  std::unique_ptr<TControlCanvas> canvas_;
  bool alphaBlend_ = false;
  uint8_t alphaBlendValue_ = 255;
  bool transparentColor_ = false;
  TColor transparentColorValue_ = clBlack;
  int loadingClientWidth_ = -1;
  int loadingClientHeight_ = -1;
  TMainMenu* menu_ = nullptr;
};

class TForm : public TCustomForm {
  KESTR_CLASS(TForm, TCustomForm)
public:
  static void Publish(TPublisher<TForm>& p);
  explicit TForm(TComponent* owner) : TCustomForm(owner) {}
};

// ---------------------------------------------------------------------------

class TScreen : public TComponent {
  KESTR_CLASS(TScreen, TComponent)
public:
  explicit TScreen(TComponent* owner);
  ~TScreen() override;

  // Forms, the most recently active first.
  int FormCount() const { return static_cast<int>(forms_.size()); }
  TForm* Forms(int index) const;
  int CustomFormCount() const { return static_cast<int>(forms_.size()); }
  TCustomForm* CustomForms(int index) const { return forms_.at(static_cast<size_t>(index)); }
  TCustomForm* ActiveCustomForm() const { return activeForm_; }
  TForm* ActiveForm() const;
  TWinControl* ActiveControl() const { return activeControl_; }

  int Width() const;
  int Height() const;
  RECT DesktopRect() const;
  RECT WorkAreaRect() const;
  int PixelsPerInch() const;

  // The font of tooltips, of menus and of icon titles, from the system.
  TFont* HintFont() { return hintFont_.get(); }
  TFont* MenuFont() { return menuFont_.get(); }
  TFont* IconFont() { return iconFont_.get(); }

  // crDefault lets each control show its own.
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor value);
  HCURSOR Cursors(TCursor cursor) const;

  TNotifyEvent OnActiveFormChange;
  TNotifyEvent OnActiveControlChange;

  // Kept by the forms themselves.
  void AddForm(TCustomForm* form);
  void RemoveForm(TCustomForm* form);
  void SetFocusedForm(TCustomForm* form, TWinControl* control);

private:
  std::vector<TCustomForm*> forms_;
  TCustomForm* activeForm_ = nullptr;
  TWinControl* activeControl_ = nullptr;
  TCursor cursor_ = crDefault;
  std::unique_ptr<TFont> hintFont_;
  std::unique_ptr<TFont> menuFont_;
  std::unique_ptr<TFont> iconFont_;
};

extern TScreen* Screen;

// ---------------------------------------------------------------------------

// The tooltip window: a bordered pop-up showing its caption in the hint
// font; its size follows the caption unless it is being activated.
class THintWindow : public TCustomControl {
  KESTR_CLASS(THintWindow, TCustomControl)
public:
  explicit THintWindow(TComponent* owner);

  void Dispatch(TMessage& msg) override;
  // Shows text at rect (screen), above everything, without activation.
  virtual void ActivateHint(RECT rect, const std::wstring& hint);
  virtual void ActivateHintData(RECT rect, const std::wstring& hint, void* data);
  // The size the hint needs, within maxWidth: the text measured with word
  // breaks, plus 6 across and 2 down, at (0, 0).
  virtual RECT CalcHintRect(int maxWidth, const std::wstring& hint, void* data);
  void ReleaseHandle() { DestroyHandle(); }
  bool Activating() const { return activating_; }

protected:
  void CreateParams(TCreateParams& params) override;
  void Paint() override;

private:
  bool activating_ = false;
};

// ---------------------------------------------------------------------------
// Modal helpers (forms shown modally and message boxes)

// Disables every visible, enabled top-level window of this thread except
// keep; returns them for EnableTaskWindows.
std::vector<HWND> DisableTaskWindows(HWND keep);
void EnableTaskWindows(const std::vector<HWND>& windows);

// The focus as a modal window finds it, to be given back when it ends.
struct TFocusState {
  HWND focus = nullptr;
  TCustomForm* activeForm = nullptr;
};
TFocusState SaveFocusState();
void RestoreFocusState(const TFocusState& state);
