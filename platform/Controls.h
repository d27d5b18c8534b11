// Controls: TControl (any visual element: bounds, parent, text, colour,
// font, visibility, mouse and the message chain), TWinControl (one with a
// window of its own: creation parameters, window handle life, children,
// focus and tab order, keyboard, alignment), TGraphicControl (drawn on its
// parent's window) and TCustomControl (a window with a canvas and Paint).
//
// The message chain of every control: its WindowProc (a closure others may
// replace and restore, e.g. a skinner) calls WndProc, which routes mouse and
// keyboard work and calls Dispatch; Dispatch (overridden per class with a
// switch) hands each message to its handler, the base class's Dispatch
// being the "inherited" handler; what no handler takes reaches
// DefaultHandler, which for a window calls the window class's procedure.
// Notifications a parent window receives about a child (WM_COMMAND,
// WM_NOTIFY, WM_DRAWITEM, WM_CTLCOLOR*, scrolling) are reflected to the
// child as CN_* messages.
//
// Every window of a control carries the window property named
// ControlAtomString() ("ControlOfs" + module + thread, eight upper-case hex
// digits each) holding the control's address: FindControl maps a handle back
// to its control, for this code and for code that only has the handle.
#pragma once

#include "platform/Win.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Events.h"
#include "platform/Graphics.h"
#include "platform/Messages.h"
#include "platform/Objects.h"

class TWinControl;
class TCustomForm;
class TBasicAction;
class TBasicActionLink;
class TPopupMenu;

KESTR_ENUM(TAlign, alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom)
KESTR_ENUM(TAnchorKind, akLeft, akTop, akRight, akBottom)
using TAnchors = TSet<TAnchorKind>;
KESTR_ENUM(TMouseButton, mbLeft, mbRight, mbMiddle)
KESTR_ENUM(TShiftStateItem, ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble)
using TShiftState = TSet<TShiftStateItem>;
KESTR_ENUM(TBiDiMode, bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly)
// How text sits across its box (captions, list-view columns, status panels).
KESTR_ENUM(TAlignment, taLeftJustify, taRightJustify, taCenter)

// What a control class is (fixed per class, set in constructors).
enum TControlStyleFlag : uint32_t {
  csAcceptsControls = 1 << 0,  // a container: child controls, WS_CLIPCHILDREN
  csCaptureMouse = 1 << 1,     // captures the mouse while a button is down
  csClickEvents = 1 << 2,      // a left button up after a down is a Click
  csFramed = 1 << 3,
  csSetCaption = 1 << 4,  // takes its name as caption when named at design
  csOpaque = 1 << 5,      // paints all of its rectangle (the parent need not)
  csDoubleClicks = 1 << 6,
  csFixedWidth = 1 << 7,
  csFixedHeight = 1 << 8,
  csNoStdEvents = 1 << 9,  // no OnKeyDown/OnMouseDown... from the framework
  csReplicatable = 1 << 10,
  csNoDesignVisible = 1 << 11,
};

// What a control is doing (changes while it runs).
enum TControlStateFlag : uint32_t {
  csLButtonDown = 1 << 0,
  csClicked = 1 << 1,
  csPalette = 1 << 2,
  csReadingState = 1 << 3,
  csAlignmentNeeded = 1 << 4,
  csFocusing = 1 << 5,
  csCreating = 1 << 6,
  csPaintCopy = 1 << 7,
  csCustomPaint = 1 << 8,
  csDestroyingHandle = 1 << 9,
  csRecreating = 1 << 10,
};

// Cursors by number; Screen->Cursors gives their handles.
using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crUpArrow = -10;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crNo = -18;
constexpr TCursor crAppStart = -19;
constexpr TCursor crHelp = -20;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crSizeAll = -22;
TIdentMap CursorIdents();

using TMouseEvent = Closure<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = Closure<void(TObject* sender, TShiftState shift, int x, int y)>;
using TKeyEvent = Closure<void(TObject* sender, WORD& key, TShiftState shift)>;
using TKeyPressEvent = Closure<void(TObject* sender, wchar_t& key)>;
// Before a context menu: mousePos in client coordinates ((-1, -1) from the
// keyboard); handled stops the pop-up menu.
using TContextPopupEvent = Closure<void(TObject* sender, POINT mousePos, bool& handled)>;

// Modifier keys and buttons from a mouse message's key flags, from the
// keyboard's state, and from a key message's key data.
TShiftState KeysToShiftState(WORD keys);
TShiftState KeyboardStateToShiftState();
TShiftState KeyDataToShiftState(LPARAM keyData);

// Hints may hold a short part (the tooltip) and a long part (status text)
// separated by "|"; without one both are the whole hint.
std::wstring GetShortHint(std::wstring_view hint);
std::wstring GetLongHint(std::wstring_view hint);

// Whether ch is the hot key of caption: the character after a single "&"
// ("&&" is a literal ampersand; the last one counts), compared
// case-insensitively.
bool IsAccel(wchar_t ch, std::wstring_view caption);

// What CM_HINTSHOW carries (LParam points at it): a control may change any
// field, or answer non-zero to show no hint.
struct THintInfo {
  class TControl* HintControl = nullptr;
  const TClassInfo* HintWindowClass = nullptr;  // a THintWindow descendant
  POINT HintPos{};                              // screen
  int HintMaxWidth = 0;
  TColor HintColor = clInfoBk;
  RECT CursorRect{};  // while the cursor stays inside, the hint stays
  POINT CursorPos{};  // in the control's client coordinates
  int ReshowTimeout = 0;
  int HideTimeout = 0;
  std::wstring HintStr;
  void* HintData = nullptr;
};

// How a window is made (CreateParams fills it; CreateWindowHandle uses it).
struct TCreateParams {
  std::wstring Caption;
  DWORD Style = 0;
  DWORD ExStyle = 0;
  int X = 0, Y = 0, Width = 0, Height = 0;
  HWND WndParent = nullptr;
  void* Param = nullptr;
  // The window class; lpszClassName is ignored, WinClassName names it.
  WNDCLASSW WindowClass{};
  // The class's small icon; without one the system makes a copy of
  // WindowClass.hIcon at the small size for every class registered.
  HICON SmallIcon = nullptr;
  std::wstring WinClassName;
};

// ---------------------------------------------------------------------------

class TControl : public TComponent {
  KESTR_CLASS(TControl, TComponent)
public:
  static void Publish(TPublisher<TControl>& p);

  explicit TControl(TComponent* owner);
  ~TControl() override;
  // Leaves the parent and the application's bookkeeping while still whole.
  void BeforeDestruction() override;

  // -- Message chain
  // Replaceable; calls WndProc unless someone put a handler in front.
  TWndMethod WindowProc;
  // Sends a message straight through WindowProc; its Result.
  LRESULT Perform(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
  virtual void WndProc(TMessage& msg);
  // Hands msg to its handler; unhandled messages go to DefaultHandler.
  virtual void Dispatch(TMessage& msg);
  virtual void DefaultHandler(TMessage& msg);

  // -- Parent and position
  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);
  void SetParentComponent(TComponent* parent) override;
  TComponent* GetParentComponent() const override;
  bool HasParent() const override { return true; }

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int value) { SetBounds(value, top_, width_, height_); }
  void SetTop(int value) { SetBounds(left_, value, width_, height_); }
  void SetWidth(int value) { SetBounds(left_, top_, value, height_); }
  void SetHeight(int value) { SetBounds(left_, top_, width_, value); }
  virtual void SetBounds(int left, int top, int width, int height);
  RECT BoundsRect() const { return RECT{left_, top_, left_ + width_, top_ + height_}; }
  void SetBoundsRect(const RECT& r) { SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top); }
  // (0, 0, client width, client height).
  virtual RECT ClientRect();
  int ClientWidth() { return ClientRect().right; }
  int ClientHeight() { return ClientRect().bottom; }
  void SetClientWidth(int value);
  void SetClientHeight(int value);
  virtual POINT ClientOrigin();
  POINT ClientToScreen(POINT p);
  POINT ScreenToClient(POINT p);
  TAlign Align() const { return align_; }
  void SetAlign(TAlign value);
  TAnchors Anchors() const { return anchors_; }
  void SetAnchors(TAnchors value);

  // -- State
  bool Visible() const { return visible_; }
  void SetVisible(bool value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  // Visible, and every parent up to a form showing.
  virtual bool Showing() const;
  uint32_t ControlStyle() const { return controlStyle_; }
  void SetControlStyle(uint32_t style) { controlStyle_ = style; }
  uint32_t ControlState() const { return controlState_; }
  void SetControlState(uint32_t flags, bool on);

  // -- Text. Caption and Text are one value; a windowed control keeps it in
  // its window while it has one, and in the control otherwise (so it
  // survives the window's re-creation).
  std::wstring Text();
  void SetText(const std::wstring& value);
  std::wstring Caption() { return Text(); }
  void SetCaption(const std::wstring& value) { SetText(value); }
  int GetTextLen();

  const std::wstring& Hint() const { return hint_; }
  void SetHint(const std::wstring& value) { hint_ = value; }
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool value);
  bool ParentShowHint() const { return parentShowHint_; }
  void SetParentShowHint(bool value);

  // -- Look
  TColor Color() const { return color_; }
  void SetColor(TColor value);
  bool ParentColor() const { return parentColor_; }
  void SetParentColor(bool value);
  TFont* Font() { return font_.get(); }
  void SetFont(TFont* value) { font_->Assign(value); }
  bool ParentFont() const { return parentFont_; }
  void SetParentFont(bool value);
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor value);
  TBiDiMode BiDiMode() const { return biDiMode_; }
  void SetBiDiMode(TBiDiMode value);
  bool UseRightToLeftReading() const { return biDiMode_ != bdLeftToRight; }
  // DT_RTLREADING when the text reads right to left, else 0.
  UINT DrawTextBiDiModeFlagsReadingOnly() const;

  // -- Painting
  virtual void Invalidate();
  // Paints what is invalid now.
  virtual void Update();
  void Repaint();
  void Refresh() { Repaint(); }
  void BringToFront();
  void SendToBack();

  // -- Mouse
  // Left button down and up inside, as the user clicks.
  virtual void Click();
  bool MouseCapture();
  void SetMouseCapture(bool value);

  // -- Actions (see ActionBase.h)
  TBasicAction* Action() const;
  void SetAction(TBasicAction* action);
  TBasicActionLink* ActionLink() const { return actionLink_.get(); }
  // Lets the action link refresh the control from its action (at idle).
  virtual void InitiateAction();
  // Whether this control carried out / updated action (HandlesTarget).
  virtual bool ExecuteAction(TBasicAction* action);
  virtual bool UpdateAction(TBasicAction* action);

  // -- Context menu: shown on WM_CONTEXTMENU (right click, menu key) when
  // its AutoPopup is set and OnContextPopup did not handle the request.
  TPopupMenu* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(TPopupMenu* menu);

  void Loaded() override;
  // ShowHint is written to layouts only when not taken from the parent.
  bool StoredShowHint() const;
  // What an action supplies is not written to layouts.
  bool IsCaptionStored() const;
  bool IsHintStored() const;
  bool IsEnabledStored() const;
  bool IsVisibleStored() const;

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnResize;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TContextPopupEvent OnContextPopup;

protected:
  // -- Handlers and hooks for descendants
  virtual void Resize();
  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseMove(TShiftState shift, int x, int y);
  virtual void DblClick();
  virtual void Changed();
  virtual void FontChanged(TObject* sender);
  // A control that is not a window asks its parent to paint it.
  void InvalidateControl(bool isVisible, bool isOpaque);
  // The parent realigns its children when this one is aligned or anchored.
  void RequestAlign();
  void UpdateAnchorRules();
  virtual void VisibleChanging() {}
  // The action changed (sender: the action); checkDefaults: only values
  // the control has not set itself (caption empty or its name, enabled,
  // hint empty, visible, no OnClick).
  virtual void ActionChange(TObject* sender, bool checkDefaults);
  virtual void DoContextPopup(POINT mousePos, bool& handled);
  void WMContextMenu(TMessage& msg);
  // Used when the action changes; the action link lives as long as the
  // control has an action.
  virtual TBasicActionLink* CreateActionLink();
  virtual void Notification(TComponent* component, TOperation operation) override;
  // The text as kept by the control itself.
  std::wstring& TextStorage() { return text_; }

  void WMMouseMove(TMessage& msg);
  void WMButtonDown(TMessage& msg, TMouseButton button, bool dbl);
  void WMButtonUp(TMessage& msg, TMouseButton button);

  // Called by TWinControl while aligning this control.
  friend class TWinControl;
  void UpdateBoundsFromAlign(int left, int top, int width, int height);

  TWinControl* parent_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  TAlign align_ = alNone;
  TAnchors anchors_{akLeft, akTop};
  POINT anchorRules_{};
  POINT originalParentSize_{};
  bool anchorMove_ = false;
  bool visible_ = true;
  bool enabled_ = true;
  uint32_t controlStyle_ = csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks;
  uint32_t controlState_ = 0;
  std::wstring text_;
  std::wstring hint_;
  bool showHint_ = false;
  bool parentShowHint_ = true;
  TColor color_ = clWindow;
  bool parentColor_ = false;
  std::unique_ptr<TFont> font_;
  bool parentFont_ = true;
  TCursor cursor_ = crDefault;
  TBiDiMode biDiMode_ = bdLeftToRight;
  std::unique_ptr<TBasicActionLink> actionLink_;
  TPopupMenu* popupMenu_ = nullptr;

private:
  void SetTextFromMessage(const wchar_t* text);
  void ParentFontChanged();
  void ParentColorChanged();
  void ParentShowHintChanged();
};

// ---------------------------------------------------------------------------

class TWinControl : public TControl {
  KESTR_CLASS(TWinControl, TControl)
public:
  static void Publish(TPublisher<TWinControl>& p);

  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;
  // Destroys the window and the child controls while still whole.
  void BeforeDestruction() override;

  void WndProc(TMessage& msg) override;
  void Dispatch(TMessage& msg) override;
  void DefaultHandler(TMessage& msg) override;

  // -- Window
  // Makes the window (and the parents' first) when there is none.
  HWND Handle();
  bool HandleAllocated() const { return handle_ != nullptr; }
  void HandleNeeded() { Handle(); }
  // Destroys the window and makes it again with the current parameters
  // (text, children and position are kept).
  void RecreateWnd();
  // The window procedure the framework's own handling ends in.
  WNDPROC DefWndProc() const { return defWndProc_; }
  void SetDefWndProc(WNDPROC proc) { defWndProc_ = proc; }
  // The stub that the window calls (its GWLP_WNDPROC while not subclassed).
  WNDPROC ObjectInstance() const { return objectInstance_; }

  // -- Children
  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* Controls(int index) const { return controls_.at(static_cast<size_t>(index)); }
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);
  bool ContainsControl(TControl* control) const;
  // The visible (or any) child at a client point, the topmost first.
  TControl* ControlAtPos(POINT p, bool allowDisabled, bool allowWinControls = false);
  // Sends msg to every child (stops at the first that answers non-zero).
  void Broadcast(TMessage& msg);
  void NotifyControls(UINT msg);
  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;

  // -- Focus and tab order
  virtual bool CanFocus();
  bool Focused();
  virtual void SetFocus();
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool value);
  // The position among the parent's windowed children in tab order; -1
  // without a parent.
  int TabOrder() const;
  void SetTabOrder(int value);
  // The windowed children in tab order, with their own children after each.
  void GetTabOrderList(std::vector<TWinControl*>& list);
  TWinControl* FindNextControl(TWinControl* current, bool goForward, bool checkTabStop, bool checkParent);
  void SelectNext(TWinControl* current, bool goForward, bool checkTabStop);

  // -- Alignment
  void DisableAlign() { ++alignLevel_; }
  void EnableAlign();
  void Realign();
  virtual void AlignControls(TControl* control, RECT& rect);

  void SetBounds(int left, int top, int width, int height) override;
  RECT ClientRect() override;
  POINT ClientOrigin() override;
  bool Showing() const override;
  void Invalidate() override;
  void Update() override;
  void Loaded() override;

  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;

  // The control whose window is being made right now (its first messages
  // arrive before CreateWindowEx returns); nil otherwise.
  static TWinControl* CreationControl();
  // For CreateWindowHandle overrides that name their own window class:
  // registers params' window class under className with the framework's
  // first window procedure (a stale class of that name is replaced)...
  static void RegisterWindowClass(const TCreateParams& params, const std::wstring& className);
  // ...and makes the window in it. The creation marker is cleared on every
  // path; a refused window raises the last OS error.
  void CreateWindowInClass(const TCreateParams& params, const std::wstring& className);

protected:
  virtual void CreateParams(TCreateParams& params);
  // Makes the window described by params (RegisterWindowClass, then
  // CreateWindowInClass); raises the last OS error when the system refuses.
  virtual void CreateWindowHandle(const TCreateParams& params);
  virtual void DestroyWindowHandle();
  // The window and the children's windows; ends with CreateWindowHandle.
  virtual void CreateWnd();
  // Saves what the window holds (text), then DestroyWindowHandle.
  virtual void DestroyWnd();
  void CreateHandle();
  void DestroyHandle();
  // Wraps a system window class (e.g. L"EDIT"): its procedure becomes the
  // default one and its class settings are copied into params.
  void CreateSubClass(TCreateParams& params, const wchar_t* systemClass);
  // Paints the window itself (the default procedure, or Paint for a
  // custom control) into dc.
  virtual void PaintWindow(HDC dc);
  // The children that are not windows, over dc.
  void PaintControls(HDC dc, TControl* first);
  void PaintHandler(TMessage& msg);
  // Keyboard: true when the key was taken (form preview, events).
  bool DoKeyDown(TMessage& msg);
  bool DoKeyUp(TMessage& msg);
  bool DoKeyPress(TMessage& msg);
  virtual void KeyDown(WORD& key, TShiftState shift);
  virtual void KeyUp(WORD& key, TShiftState shift);
  virtual void KeyPress(wchar_t& key);
  virtual void DoEnter();
  virtual void DoExit();
  // Position and size from the window.
  void UpdateBounds();
  void Notification(TComponent* component, TOperation operation) override;
  TBasicActionLink* CreateActionLink() override;
  TBrush* Brush() { return &brush_; }

  // Message handlers.
  void WMPaint(TMessage& msg);
  void WMEraseBkgnd(TMessage& msg);
  void WMSize(TMessage& msg);
  void WMWindowPosChanged(TMessage& msg);
  void WMSetFocus(TMessage& msg);
  void WMKillFocus(TMessage& msg);
  void WMSetCursor(TMessage& msg);
  void WMNCDestroy(TMessage& msg);
  void CNKeyDown(TMessage& msg);
  void CNChar(TMessage& msg);
  bool DoControlMsg(HWND control, TMessage& msg);

  HWND handle_ = nullptr;
  WNDPROC defWndProc_ = DefWindowProcW;

private:
  friend LRESULT CALLBACK InitWndProc(HWND, UINT, WPARAM, LPARAM);
  friend class TControl;
  void MainWndProc(TMessage& msg);
  void DestroyWindowHandleSafely();
  bool CaptureIsChild();
  // The window has a frame, border or scroll bar outside its client area.
  bool HasNonClientArea() const;
  // Mouse messages over a child that is not a window go to that child.
  bool IsControlMouseMsg(TMessage& msg);
  void AlignAll();
  void FixupTabList();
  void ApplyShowing();
  void TakeStackingPlace();
  void TellFormOfLateWindow();

  WNDPROC objectInstance_ = nullptr;
  std::vector<TControl*> controls_;    // all children, in z-order (last on top)
  std::vector<TWinControl*> tabList_;  // windowed children in tab order
  bool tabStop_ = false;
  int loadingTabOrder_ = -1;
  int alignLevel_ = 0;
  bool trackingMouse_ = false;
  TBrush brush_;
};

// ---------------------------------------------------------------------------

// A canvas over a control's window (a windowed control's own, or its
// parent's clipped to it for a graphic control). Its device context is
// released when the message being handled ends.
class TControlCanvas : public TCanvas {
  KESTR_CLASS(TControlCanvas, TCanvas)
public:
  explicit TControlCanvas(TControl* control) : control_(control) {}
  ~TControlCanvas() override;
  void FreeHandle();
  // The device contexts made by control canvases during one message.
  static void FreeDeviceContexts();

protected:
  void CreateHandle() override;

private:
  TControl* control_;
  HDC dc_ = nullptr;
  HWND window_ = nullptr;
};

class TGraphicControl : public TControl {
  KESTR_CLASS(TGraphicControl, TControl)
public:
  explicit TGraphicControl(TComponent* owner);
  ~TGraphicControl() override;
  TCanvas* Canvas() { return canvas_.get(); }

  void Dispatch(TMessage& msg) override;

protected:
  virtual void Paint() {}

private:
  std::unique_ptr<TControlCanvas> canvas_;
};

class TCustomControl : public TWinControl {
  KESTR_CLASS(TCustomControl, TWinControl)
public:
  explicit TCustomControl(TComponent* owner);
  ~TCustomControl() override;
  TCanvas* Canvas() { return canvas_.get(); }

protected:
  virtual void Paint() {}
  void PaintWindow(HDC dc) override;

private:
  std::unique_ptr<TControlCanvas> canvas_;
};

// ---------------------------------------------------------------------------
// Finding controls

// "ControlOfs%.8X%.8X" of the module and the main thread, and its atom.
const std::wstring& ControlAtomString();
ATOM ControlAtom();
// The second property every control window carries (by process).
const std::wstring& WindowAtomString();
ATOM WindowAtom();

// Binds a window of this process to its control: the window properties
// other code may read, and a table of the process's own that FindControl
// reads without a round trip to the window system (every notification a
// control sends its parent is routed through it).
void BindWindowToControl(HWND window, TWinControl* control);
// Undoes BindWindowToControl (the window may be gone already).
void UnbindWindowFromControl(HWND window);
// The control of a window of this process; nil for nil or a foreign window.
TWinControl* FindControl(HWND window);
// The control whose window is at a screen point (nil: none of ours).
TWinControl* FindVCLWindow(POINT screen);
// The innermost control (windowed or not) at a screen point.
TControl* FindDragTarget(POINT screen, bool allowDisabled);
// The control that has the mouse captured, if it is not a window.
TControl* GetCaptureControl();
void SetCaptureControl(TControl* control);
// The form a control sits on (nil when none).
TCustomForm* GetParentForm(TControl* control);
