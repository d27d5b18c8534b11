// TControl, the finding of controls and the shared helpers; TWinControl is
// in WinControl.cpp, the canvas-carrying classes in CustomControls.cpp.
#include "platform/Controls.h"

#include <windowsx.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <unordered_map>

#include "platform/ActionBase.h"
#include "platform/ActnList.h"
#include "platform/Application.h"
#include "platform/Forms.h"
#include "platform/Menus.h"
#include "platform/Threads.h"

namespace {

// Owns the two global atoms that name the window properties of control windows; they are added
// once, by the first call to Get, and deleted when the process's statics are torn down.
struct ControlAtoms {
  std::wstring controlName;
  std::wstring windowName;
  ATOM control = 0;
  ATOM window = 0;

  ControlAtoms()
  {
    // Both names embed values of this process (module and main thread, or process id), so another
    // process running the same code gets names of its own.
    auto module = static_cast<unsigned>(reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr)));
    controlName = Format(L"ControlOfs%.8X%.8X", module, static_cast<unsigned>(MainThreadID()));
    windowName = Format(L"KestrWnd%.8X", static_cast<unsigned>(GetCurrentProcessId()));
    control = GlobalAddAtomW(controlName.c_str());
    window = GlobalAddAtomW(windowName.c_str());
    // A zero atom means the system refused; the constructor raises rather than leave a property
    // name that can never be set.
    if (!control || !window) RaiseLastOSError();
  }
  ~ControlAtoms()
  {
    GlobalDeleteAtom(control);
    GlobalDeleteAtom(window);
  }
  static ControlAtoms& Get()
  {
    static ControlAtoms atoms;
    return atoms;
  }
};

// Made at start-up so that code that only knows the atom's text finds it.
[[maybe_unused]] const bool atomsMade = (ControlAtoms::Get(), true);

// The non-windowed control holding the mouse through its parent's window; it counts only while
// that window still has the capture (see GetCaptureControl).
TControl* captureControl = nullptr;

// Cursor numbers paired with their names, which the Cursor property's Idents uses to write and
// read names instead of numbers in layouts.
const TIdentMapEntry kCursorIdents[] = {
    {crDefault, L"crDefault"},   {crNone, L"crNone"},           {crArrow, L"crArrow"},
    {crCross, L"crCross"},       {crIBeam, L"crIBeam"},         {crSizeNESW, L"crSizeNESW"},
    {crSizeNS, L"crSizeNS"},     {crSizeNWSE, L"crSizeNWSE"},   {crSizeWE, L"crSizeWE"},
    {crUpArrow, L"crUpArrow"},   {crHourGlass, L"crHourGlass"}, {crNo, L"crNo"},
    {crAppStart, L"crAppStart"}, {crHelp, L"crHelp"},           {crHandPoint, L"crHandPoint"},
    {crSizeAll, L"crSizeAll"},
};

}  // namespace

TIdentMap CursorIdents()
{
  return kCursorIdents;
}

const std::wstring& ControlAtomString()
{
  return ControlAtoms::Get().controlName;
}

ATOM ControlAtom()
{
  return ControlAtoms::Get().control;
}

const std::wstring& WindowAtomString()
{
  return ControlAtoms::Get().windowName;
}

ATOM WindowAtom()
{
  return ControlAtoms::Get().window;
}

namespace {

// The process's own map from window to control, guarded by lock because FindControl may be called
// from any thread.
struct BoundWindows {
  std::mutex lock;
  std::unordered_map<HWND, TWinControl*> controls;

  static BoundWindows& Get()
  {
    static BoundWindows* bound = new BoundWindows;  // outlives every window
    return *bound;
  }
};

}  // namespace

// Both properties hold the same control pointer; binding a window again replaces its table entry.
void BindWindowToControl(HWND window, TWinControl* control)
{
  SetPropW(window, MAKEINTATOM(ControlAtom()), control);
  SetPropW(window, MAKEINTATOM(WindowAtom()), control);
  BoundWindows& bound = BoundWindows::Get();
  std::lock_guard guard(bound.lock);
  bound.controls[window] = control;
}

// The table entry goes first, under the lock; the properties are then removed outside it, and only
// while the window still exists.
void UnbindWindowFromControl(HWND window)
{
  if (!window) return;
  {
    BoundWindows& bound = BoundWindows::Get();
    std::lock_guard guard(bound.lock);
    bound.controls.erase(window);
  }
  if (IsWindow(window)) {
    RemovePropW(window, MAKEINTATOM(ControlAtom()));
    RemovePropW(window, MAKEINTATOM(WindowAtom()));
  }
}

TWinControl* FindControl(HWND window)
{
  if (!window) return nullptr;
  // Every binding goes through BindWindowToControl: a window the table
  // lacks is not one of ours.
  BoundWindows& bound = BoundWindows::Get();
  std::lock_guard guard(bound.lock);
  auto found = bound.controls.find(window);
  return found != bound.controls.end() ? found->second : nullptr;
}

// Walks up the parent chain, so a window the framework did not bind, such as an inner child of a
// wrapped system control, still maps to the nearest control that owns it.
TWinControl* FindVCLWindow(POINT screen)
{
  HWND window = WindowFromPoint(screen);
  while (window) {
    if (TWinControl* c = FindControl(window)) return c;
    window = GetParent(window);
  }
  return nullptr;
}

// Prefers a non-windowed child under the point and falls back to the windowed control itself.
TControl* FindDragTarget(POINT screen, bool allowDisabled)
{
  TWinControl* window = FindVCLWindow(screen);
  if (!window) return nullptr;
  TControl* inner = window->ControlAtPos(window->ScreenToClient(screen), allowDisabled);
  return inner ? inner : window;
}

// The recorded non-windowed control is trusted only while its parent's window is the one holding
// the capture; otherwise the record is dropped and the capturing window's own control, or nil, is
// returned.
TControl* GetCaptureControl()
{
  HWND capture = GetCapture();
  if (!capture) {
    captureControl = nullptr;
    return nullptr;
  }
  if (captureControl && captureControl->Parent() && captureControl->Parent()->HandleAllocated() &&
      captureControl->Parent()->Handle() == capture)
    return captureControl;
  captureControl = nullptr;
  return FindControl(capture);
}

// Any earlier capture is released first, so passing nil only releases.
void SetCaptureControl(TControl* control)
{
  ReleaseCapture();
  captureControl = nullptr;
  if (!control) return;
  if (auto* w = dynamic_cast<TWinControl*>(control)) {
    SetCapture(w->Handle());
    return;
  }
  // A non-windowed control captures through its parent's window; without a parent nothing is
  // captured and captureControl stays nil.
  if (control->Parent()) {
    captureControl = control;
    SetCapture(control->Parent()->Handle());
  }
}

// Climbs to the topmost control; the result is nil when that one is not a form, including for a
// control with no parent chain up to a form.
TCustomForm* GetParentForm(TControl* control)
{
  while (control && control->Parent()) control = control->Parent();
  return dynamic_cast<TCustomForm*>(control);
}

// Mouse key flags carry no Alt bit, so Alt is read from the keyboard state.
TShiftState KeysToShiftState(WORD keys)
{
  TShiftState s;
  if (keys & MK_SHIFT) s.Include(ssShift);
  if (keys & MK_CONTROL) s.Include(ssCtrl);
  if (keys & MK_LBUTTON) s.Include(ssLeft);
  if (keys & MK_RBUTTON) s.Include(ssRight);
  if (keys & MK_MBUTTON) s.Include(ssMiddle);
  // GetKeyState's result is negative while the key is down.
  if (GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
  return s;
}

TShiftState KeyboardStateToShiftState()
{
  TShiftState s;
  if (GetKeyState(VK_SHIFT) < 0) s.Include(ssShift);
  if (GetKeyState(VK_CONTROL) < 0) s.Include(ssCtrl);
  if (GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
  if (GetKeyState(VK_LBUTTON) < 0) s.Include(ssLeft);
  if (GetKeyState(VK_RBUTTON) < 0) s.Include(ssRight);
  if (GetKeyState(VK_MBUTTON) < 0) s.Include(ssMiddle);
  return s;
}

TShiftState KeyDataToShiftState(LPARAM keyData)
{
  TShiftState s;
  if (GetKeyState(VK_SHIFT) < 0) s.Include(ssShift);
  if (GetKeyState(VK_CONTROL) < 0) s.Include(ssCtrl);
  // Bit 29 of the key data is set by the system while Alt is held, so Alt comes from the message
  // rather than from the keyboard state.
  if (keyData & 0x20000000) s.Include(ssAlt);
  return s;
}

// "Open|Opens a file" gives "Open"; only the first "|" splits.
std::wstring GetShortHint(std::wstring_view hint)
{
  size_t bar = hint.find(L'|');
  return std::wstring(bar == std::wstring_view::npos ? hint : hint.substr(0, bar));
}

// "Open|Opens a file" gives "Opens a file"; later bars stay in the long part.
std::wstring GetLongHint(std::wstring_view hint)
{
  size_t bar = hint.find(L'|');
  return std::wstring(bar == std::wstring_view::npos ? hint : hint.substr(bar + 1));
}

bool IsAccel(wchar_t ch, std::wstring_view caption)
{
  // The last marked character counts, as the system underlines it.
  wchar_t hotkey = 0;
  // The loop stops one short of the end, so a trailing "&" marks nothing. In "Save &As", the "&"
  // at index 5 makes 'A' the hot key; in "A&&B" the pair is skipped as a literal and no hot key is
  // found.
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != L'&') continue;
    ++i;
    if (caption[i] != L'&') hotkey = caption[i];
  }
  if (!hotkey) return false;
  // Comparing one character through the user's locale with NORM_IGNORECASE makes 'a' match the hot
  // key 'A'.
  wchar_t a[1] = {ch}, b[1] = {hotkey};
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a, 1, b, 1) == CSTR_EQUAL;
}

// ---------------------------------------------------------------------------
// TControl

void TControl::Publish(TPublisher<TControl>& p)
{
  // Properties with Default are written only when they differ from it; those with Stored are
  // written only when the predicate says so.
  p.Property(L"Left", &TControl::Left, &TControl::SetLeft);
  p.Property(L"Top", &TControl::Top, &TControl::SetTop);
  p.Property(L"Width", &TControl::Width, &TControl::SetWidth);
  p.Property(L"Height", &TControl::Height, &TControl::SetHeight);
  p.Property(L"Align", &TControl::Align, &TControl::SetAlign).Default(alNone);
  p.Property(L"Anchors", &TControl::Anchors, &TControl::SetAnchors).Default(TAnchors{akLeft, akTop});
  p.Property(L"Cursor", &TControl::Cursor, &TControl::SetCursor).Default(crDefault).Idents(CursorIdents());
  // Hint, Visible and Enabled are left out of layouts while a linked action supplies them.
  p.Property(L"Hint", &TControl::Hint, &TControl::SetHint).Stored(&TControl::IsHintStored);
  p.Property(L"ShowHint", &TControl::ShowHint, &TControl::SetShowHint).Stored(&TControl::StoredShowHint);
  p.Property(L"ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint).Default(true);
  p.Property(L"Visible", &TControl::Visible, &TControl::SetVisible).Default(true).Stored(&TControl::IsVisibleStored);
  p.Property(L"Enabled", &TControl::Enabled, &TControl::SetEnabled).Default(true).Stored(&TControl::IsEnabledStored);
  p.Property(L"Action", &TControl::Action, &TControl::SetAction);
  p.Property(L"PopupMenu", &TControl::PopupMenu, &TControl::SetPopupMenu);
  p.Property(L"OnContextPopup", &TControl::OnContextPopup);
}

// WindowProc starts bound to WndProc; anyone who replaces it takes over the front of the message
// chain.
TControl::TControl(TComponent* owner) : TComponent(owner), WindowProc(this, &TControl::WndProc)
{
  font_ = std::make_unique<TFont>();
  // Any change to the font runs FontChanged, which stops the font from following the parent's.
  font_->OnChange = TNotifyEvent(this, &TControl::FontChanged);
}

TControl::~TControl()
{
  // A control deleted directly (not through Free) still leaves cleanly.
  if (Application) Application->ControlDestroyed(this);
  if (captureControl == this) SetCaptureControl(nullptr);
  if (parent_) parent_->RemoveControl(this);
  actionLink_.reset();
}

// csDestroying is set before the notifications, so code reached from them can test it; the same
// cleanup in the destructor then finds nothing left to do for a control freed this way.
void TControl::BeforeDestruction()
{
  SetState(csDestroying, true);
  if (Application) Application->ControlDestroyed(this);
  if (captureControl == this) SetCaptureControl(nullptr);
  if (parent_) parent_->RemoveControl(this);
  actionLink_.reset();
  TComponent::BeforeDestruction();
}

bool TControl::StoredShowHint() const
{
  return !parentShowHint_;
}

namespace {

// The control's link as a TActionLink (nil without one).
TActionLink* LinkOf(const std::unique_ptr<TBasicActionLink>& link)
{
  return dynamic_cast<TActionLink*>(link.get());
}

}  // namespace

bool TControl::IsCaptionStored() const
{
  TActionLink* link = LinkOf(actionLink_);
  return !link || !link->IsCaptionLinked();
}

bool TControl::IsHintStored() const
{
  TActionLink* link = LinkOf(actionLink_);
  return !link || !link->IsHintLinked();
}

bool TControl::IsEnabledStored() const
{
  TActionLink* link = LinkOf(actionLink_);
  return !link || !link->IsEnabledLinked();
}

bool TControl::IsVisibleStored() const
{
  TActionLink* link = LinkOf(actionLink_);
  return !link || !link->IsVisibleLinked();
}

LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam)
{
  // Result starts at 0, so a message no handler answers returns 0.
  TMessage m{msg, wParam, lParam, 0};
  WindowProc(m);
  return m.Result;
}

// Double clicks are folded into presses before the state update and Dispatch, so both see only the
// folded message.
void TControl::WndProc(TMessage& msg)
{
  if (msg.Msg >= WM_KEYFIRST && msg.Msg <= WM_KEYLAST) {
    // nothing to route: forms preview keys in DoKeyDown
  } else if (msg.Msg >= WM_MOUSEFIRST && msg.Msg <= WM_MOUSELAST && msg.Msg != WM_MOUSEWHEEL &&
             msg.Msg != WM_MOUSEHWHEEL) {
    // Without csDoubleClicks a double click arrives as a second press.
    if (!(controlStyle_ & csDoubleClicks)) {
      switch (msg.Msg) {
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK:
          // Each DBLCLK message sits two above its DOWN message (0x203 and 0x201 for the left
          // button; the right and middle pairs are spaced the same), so one subtraction covers all
          // three buttons.
          msg.Msg -= WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
          break;
      }
    }
    // Mouse moves feed the application's hint tracking; csLButtonDown follows the left button.
    switch (msg.Msg) {
      case WM_MOUSEMOVE:
        if (Application) Application->HintMouseMessage(this, msg);
        break;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        controlState_ |= csLButtonDown;
        break;
      case WM_LBUTTONUP:
        controlState_ &= ~csLButtonDown;
        break;
    }
  }
  Dispatch(msg);
}

// Each handled message returns here; only the default case reaches DefaultHandler.
void TControl::Dispatch(TMessage& msg)
{
  switch (msg.Msg) {
    case WM_LBUTTONDOWN:
      WMButtonDown(msg, mbLeft, false);
      return;
    case WM_RBUTTONDOWN:
      WMButtonDown(msg, mbRight, false);
      return;
    case WM_MBUTTONDOWN:
      WMButtonDown(msg, mbMiddle, false);
      return;
    case WM_LBUTTONDBLCLK:
      WMButtonDown(msg, mbLeft, true);
      return;
    case WM_RBUTTONDBLCLK:
      WMButtonDown(msg, mbRight, true);
      return;
    case WM_MBUTTONDBLCLK:
      WMButtonDown(msg, mbMiddle, true);
      return;
    case WM_LBUTTONUP:
      WMButtonUp(msg, mbLeft);
      return;
    case WM_RBUTTONUP:
      WMButtonUp(msg, mbRight);
      return;
    case WM_MBUTTONUP:
      WMButtonUp(msg, mbMiddle);
      return;
    case WM_MOUSEMOVE:
      WMMouseMove(msg);
      return;
    // Cancel mode drops a capture this control holds before the default handling.
    case WM_CANCELMODE:
      if (GetCaptureControl() == this) SetCaptureControl(nullptr);
      DefaultHandler(msg);
      return;
    // The notice is passed up with LParam set to this control, so a parent hears of every entry
    // below it, while OnMouseEnter fires only on the control that received the message with LParam
    // 0.
    case CM_MOUSEENTER:
      if (parent_) parent_->Perform(CM_MOUSEENTER, 0, reinterpret_cast<LPARAM>(this));
      if (msg.LParam == 0 && OnMouseEnter) OnMouseEnter(this);
      return;
    case CM_MOUSELEAVE:
      if (parent_) parent_->Perform(CM_MOUSELEAVE, 0, reinterpret_cast<LPARAM>(this));
      if (msg.LParam == 0 && OnMouseLeave) OnMouseLeave(this);
      return;
    case CM_ENABLEDCHANGED:
    case CM_FONTCHANGED:
    case CM_COLORCHANGED:
    case CM_TEXTCHANGED:
      Invalidate();
      return;
    case CM_VISIBLECHANGED:
      // The parent's area is redrawn; the background is erased unless the control is now visible
      // and opaque.
      InvalidateControl(true, visible_ && (controlStyle_ & csOpaque));
      return;
    case CM_PARENTFONTCHANGED:
      ParentFontChanged();
      return;
    case CM_PARENTCOLORCHANGED:
      ParentColorChanged();
      return;
    case CM_PARENTSHOWHINTCHANGED:
      ParentShowHintChanged();
      return;
    // A non-windowed control reports its whole rectangle as client area.
    case CM_HITTEST:
      msg.Result = HTCLIENT;
      return;
    case WM_CONTEXTMENU:
      WMContextMenu(msg);
      return;
    default:
      DefaultHandler(msg);
  }
}

// Keeps the text in text_ for a control without a window; messages other than the three text ones
// leave Result as it was.
void TControl::DefaultHandler(TMessage& msg)
{
  switch (msg.Msg) {
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<wchar_t*>(msg.LParam);
      size_t room = msg.WParam;
      // No buffer or no room copies nothing and reports 0 characters.
      if (!buffer || room == 0) {
        msg.Result = 0;
        return;
      }
      // One slot is kept for the terminator: with room 5 and text "Hello World" it copies "Hell",
      // writes the terminator at index 4 and returns 4.
      size_t n = std::min(text_.size(), room - 1);
      std::copy_n(text_.data(), n, buffer);
      buffer[n] = 0;
      msg.Result = static_cast<LRESULT>(n);
      return;
    }
    case WM_GETTEXTLENGTH:
      msg.Result = static_cast<LRESULT>(text_.size());
      return;
    case WM_SETTEXT:
      SetTextFromMessage(reinterpret_cast<const wchar_t*>(msg.LParam));
      msg.Result = 1;
      return;
  }
}

void TControl::SetTextFromMessage(const wchar_t* text)
{
  text_ = text ? text : L"";
}

// The default handling runs first, then capture, so the button up reaches this control even if
// released outside it.
void TControl::WMButtonDown(TMessage& msg, TMouseButton button, bool dbl)
{
  DefaultHandler(msg);
  if (controlStyle_ & csCaptureMouse) SetMouseCapture(true);
  if (button == mbLeft && (controlStyle_ & csClickEvents)) {
    // Only a single left press arms csClicked; a double click fires DblClick and arms nothing.
    if (dbl)
      DblClick();
    else
      controlState_ |= csClicked;
  }
  // The shift state of a double click carries ssDouble, letting OnMouseDown tell the two apart.
  if (!(controlStyle_ & csNoStdEvents)) {
    TShiftState shift = KeysToShiftState(static_cast<WORD>(msg.WParam));
    if (dbl) shift.Include(ssDouble);
    MouseDown(button, shift, GET_X_LPARAM(msg.LParam), GET_Y_LPARAM(msg.LParam));
  }
}

void TControl::WMButtonUp(TMessage& msg, TMouseButton button)
{
  DefaultHandler(msg);
  if (controlStyle_ & csCaptureMouse) SetMouseCapture(false);
  // A click needs the armed press and a release inside the client rectangle, so releasing outside
  // the control cancels it; csClicked is cleared either way.
  if (button == mbLeft && (controlState_ & csClicked)) {
    controlState_ &= ~csClicked;
    POINT p{GET_X_LPARAM(msg.LParam), GET_Y_LPARAM(msg.LParam)};
    RECT r = ClientRect();
    if (PtInRect(&r, p)) Click();
  }
  if (!(controlStyle_ & csNoStdEvents))
    MouseUp(button, KeysToShiftState(static_cast<WORD>(msg.WParam)), GET_X_LPARAM(msg.LParam),
            GET_Y_LPARAM(msg.LParam));
}

void TControl::WMMouseMove(TMessage& msg)
{
  DefaultHandler(msg);
  if (!(controlStyle_ & csNoStdEvents))
    MouseMove(KeysToShiftState(static_cast<WORD>(msg.WParam)), GET_X_LPARAM(msg.LParam), GET_Y_LPARAM(msg.LParam));
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y)
{
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

// With OnClick equal to the action's OnExecute, or no OnClick at all, the link executes the
// action; with an OnClick of its own, that runs instead.
void TControl::Click()
{
  // An action executes on the control's behalf unless the control has an
  // OnClick of its own that differs from the action's.
  if (OnClick && (!actionLink_ || !actionLink_->Action() || !(OnClick == actionLink_->Action()->OnExecute))) {
    OnClick(this);
  } else if (actionLink_) {
    actionLink_->Execute(this);
  } else if (OnClick) {
    OnClick(this);
  }
}

void TControl::DblClick()
{
  if (OnDblClick) OnDblClick(this);
}

bool TControl::MouseCapture()
{
  return GetCaptureControl() == this;
}

// Nothing is touched when the capture already matches value.
void TControl::SetMouseCapture(bool value)
{
  if (MouseCapture() == value) return;
  SetCaptureControl(value ? this : nullptr);
}

void TControl::Resize()
{
  if (OnResize) OnResize(this);
}

void TControl::Changed()
{
  Perform(CM_CHANGED, 0, reinterpret_cast<LPARAM>(this));
}

// -- Parent and position

void TControl::SetParent(TWinControl* parent)
{
  // Setting the same parent is a no-op; the control leaves its old parent's list before joining
  // the new one.
  if (parent_ == parent) return;
  if (parent == this) throw EInvalidOperation(L"A control cannot have itself as its parent");
  if (parent_) parent_->RemoveControl(this);
  if (parent) parent->InsertControl(this);
}

void TControl::SetParentComponent(TComponent* parent)
{
  if (auto* w = dynamic_cast<TWinControl*>(parent)) SetParent(w);
}

TComponent* TControl::GetParentComponent() const
{
  return parent_;
}

// Equal bounds return at once, so no repaint, realign or Resize follows.
void TControl::SetBounds(int left, int top, int width, int height)
{
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  bool sized = width != width_ || height != height_;
  // The old area is invalidated with the background erased before the fields change, and the new
  // area after, so both get painted.
  InvalidateControl(visible_, false);
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  UpdateAnchorRules();
  Invalidate();
  RequestAlign();
  // Resize fires only on a size change outside loading: SetLeft(10) alone moves without it.
  if (sized && !HasState(csLoading)) Resize();
}

// anchorMove_ makes UpdateAnchorRules skip, so moves made while aligning never overwrite the
// recorded anchor rules; negative sizes are clamped to 0.
void TControl::UpdateBoundsFromAlign(int left, int top, int width, int height)
{
  anchorMove_ = true;
  try {
    SetBounds(left, top, std::max(width, 0), std::max(height, 0));
  } catch (...) {
    // The flag is cleared before rethrowing, or later SetBounds calls would never record anchors
    // again.
    anchorMove_ = false;
    throw;
  }
  anchorMove_ = false;
}

RECT TControl::ClientRect()
{
  return RECT{0, 0, width_, height_};
}

void TControl::SetClientWidth(int value)
{
  RECT c = ClientRect();
  // The non-client width is kept: width 100 with client width 96 and value 200 gives 204. The base
  // ClientRect equals the bounds, so here the width becomes value.
  SetBounds(left_, top_, width_ - (c.right - c.left) + value, height_);
}

void TControl::SetClientHeight(int value)
{
  RECT c = ClientRect();
  SetBounds(left_, top_, width_, height_ - (c.bottom - c.top) + value);
}

// Adds this control's offset to each parent's client origin in turn; it raises when there is no
// parent.
POINT TControl::ClientOrigin()
{
  if (!parent_) throw EInvalidOperation(Format(L"Control '%ls' has no parent window", Name().c_str()));
  POINT p = parent_->ClientOrigin();
  return POINT{p.x + left_, p.y + top_};
}

POINT TControl::ClientToScreen(POINT p)
{
  POINT o = ClientOrigin();
  return POINT{p.x + o.x, p.y + o.y};
}

POINT TControl::ScreenToClient(POINT p)
{
  POINT o = ClientOrigin();
  return POINT{p.x - o.x, p.y - o.y};
}

void TControl::SetAlign(TAlign value)
{
  if (align_ == value) return;
  TAlign old = align_;
  align_ = value;
  // Any change of alignment resets anchors to left and top.
  anchors_ = TAnchors{akLeft, akTop};
  if (old == alNone && value != alNone && !HasState(csLoading)) {
    // Aligned along one edge: the other dimension keeps its size.
  }
  RequestAlign();
}

void TControl::SetAnchors(TAnchors value)
{
  if (anchors_ == value) return;
  anchors_ = value;
  UpdateAnchorRules();
}

void TControl::RequestAlign()
{
  if (parent_) parent_->Realign();
}

// Records where the control sits relative to the parent's client size so the parent can move it
// when resized; skipped during loading and while aligning.
void TControl::UpdateAnchorRules()
{
  if (anchorMove_ || HasState(csLoading)) return;
  // The default left-and-top anchors need no rule, and a control with no parent has nothing to
  // follow; originalParentSize_ becomes (0, 0) in both cases.
  if (anchors_ == TAnchors{akLeft, akTop} || !parent_) {
    originalParentSize_ = POINT{0, 0};
    return;
  }
  // Left and right anchors keep the width (80 for a width of 80); right alone keeps left_; neither
  // keeps the centre, so left 40 and width 20 give 50. The vertical rule follows the same pattern.
  if (anchors_.Contains(akRight))
    anchorRules_.x = anchors_.Contains(akLeft) ? width_ : left_;
  else
    anchorRules_.x = left_ + width_ / 2;
  if (anchors_.Contains(akBottom))
    anchorRules_.y = anchors_.Contains(akTop) ? height_ : top_;
  else
    anchorRules_.y = top_ + height_ / 2;
  RECT c = parent_->ClientRect();
  originalParentSize_ = POINT{c.right, c.bottom};
}

// Anchors skipped while loading are recorded once the layout is read, and the parent realigns with
// them.
void TControl::Loaded()
{
  TComponent::Loaded();
  UpdateAnchorRules();
  RequestAlign();
}

// -- State

void TControl::SetVisible(bool value)
{
  if (visible_ == value) return;
  // VisibleChanging runs while visible_ still has its old value.
  VisibleChanging();
  visible_ = value;
  // WParam carries the new visibility as 1 or 0.
  Perform(CM_VISIBLECHANGED, value ? 1 : 0);
  RequestAlign();
}

void TControl::SetEnabled(bool value)
{
  if (enabled_ == value) return;
  enabled_ = value;
  Perform(CM_ENABLEDCHANGED);
}

// True only when this control and every parent up the chain report Showing.
bool TControl::Showing() const
{
  return visible_ && parent_ && parent_->Showing();
}

void TControl::SetControlState(uint32_t flags, bool on)
{
  if (on)
    controlState_ |= flags;
  else
    controlState_ &= ~flags;
}

// -- Text

int TControl::GetTextLen()
{
  return static_cast<int>(Perform(WM_GETTEXTLENGTH));
}

// Length 0 skips the buffer; the answer is clamped to 0..n, so a text that shrank between the two
// messages never leaves stray zeros.
std::wstring TControl::Text()
{
  int n = GetTextLen();
  if (n <= 0) return std::wstring();
  std::wstring s(static_cast<size_t>(n) + 1, L'\0');
  int got = static_cast<int>(Perform(WM_GETTEXT, s.size(), reinterpret_cast<LPARAM>(s.data())));
  s.resize(static_cast<size_t>(std::clamp(got, 0, n)));
  return s;
}

void TControl::SetText(const std::wstring& value)
{
  // Equal text returns early, so CM_TEXTCHANGED and the repaint it causes follow only real
  // changes.
  if (Text() == value) return;
  // Going through Perform lets a windowed control keep the text in its window instead of text_.
  Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value.c_str()));
  Perform(CM_TEXTCHANGED);
}

void TControl::SetShowHint(bool value)
{
  if (showHint_ != value) {
    showHint_ = value;
    Perform(CM_SHOWHINTCHANGED);
  }
  // Setting ShowHint directly, even to the same value, stops following the parent.
  parentShowHint_ = false;
}

void TControl::SetParentShowHint(bool value)
{
  if (parentShowHint_ == value) return;
  parentShowHint_ = value;
  if (value && parent_) Perform(CM_PARENTSHOWHINTCHANGED);
}

void TControl::ParentShowHintChanged()
{
  if (!parentShowHint_ || !parent_) return;
  SetShowHint(parent_->ShowHint());
  // SetShowHint cleared the flag; it is set again so the control keeps following the parent.
  parentShowHint_ = true;
}

// -- Look

void TControl::SetColor(TColor value)
{
  if (color_ != value) {
    color_ = value;
    Perform(CM_COLORCHANGED);
  }
  parentColor_ = false;
}

// Only turning the flag on with a parent pulls the parent's colour; turning it off keeps the
// current colour.
void TControl::SetParentColor(bool value)
{
  if (parentColor_ == value) return;
  parentColor_ = value;
  if (value && parent_) Perform(CM_PARENTCOLORCHANGED);
}

void TControl::ParentColorChanged()
{
  if (!parentColor_ || !parent_) return;
  SetColor(parent_->Color());
  // SetColor cleared the flag, so it is restored after taking the parent's colour.
  parentColor_ = true;
}

void TControl::SetParentFont(bool value)
{
  if (parentFont_ == value) return;
  parentFont_ = value;
  if (value && parent_) Perform(CM_PARENTFONTCHANGED);
}

void TControl::ParentFontChanged()
{
  if (!parentFont_ || !parent_) return;
  font_->Assign(parent_->Font());
  // FontChanged clears the flag whenever the font reports a change, so it is set again after
  // copying the parent's font.
  parentFont_ = true;
}

void TControl::FontChanged(TObject*)
{
  parentFont_ = false;
  Perform(CM_FONTCHANGED);
}

void TControl::SetCursor(TCursor value)
{
  if (cursor_ == value) return;
  cursor_ = value;
  Perform(CM_CURSORCHANGED);
}

void TControl::SetBiDiMode(TBiDiMode value)
{
  if (biDiMode_ == value) return;
  biDiMode_ = value;
  Perform(CM_BIDIMODECHANGED);
}

UINT TControl::DrawTextBiDiModeFlagsReadingOnly() const
{
  return UseRightToLeftReading() ? DT_RTLREADING : 0;
}

// -- Painting

void TControl::InvalidateControl(bool isVisible, bool isOpaque)
{
  // Nothing happens without a parent window: the parent's window is what gets invalidated, over
  // this control's bounds.
  if (!isVisible || !parent_ || !parent_->HandleAllocated()) return;
  RECT r = BoundsRect();
  // The background is erased unless the control or the parent paints its whole area.
  InvalidateRect(parent_->Handle(), &r, !(isOpaque || (parent_->ControlStyle() & csOpaque)));
}

void TControl::Invalidate()
{
  InvalidateControl(visible_, (controlStyle_ & csOpaque) != 0);
}

void TControl::Update()
{
  if (parent_) parent_->Update();
}

void TControl::Repaint()
{
  Invalidate();
  Update();
}

// controls_ is in z-order with the last on top; a windowed control is also moved in the window
// system, while any other is repainted in its new place.
void TControl::BringToFront()
{
  if (!parent_) return;
  auto& list = parent_->controls_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  list.push_back(this);
  if (auto* w = dynamic_cast<TWinControl*>(this); w && w->HandleAllocated())
    SetWindowPos(w->handle_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  else
    Invalidate();
}

void TControl::SendToBack()
{
  if (!parent_) return;
  auto& list = parent_->controls_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  // The front of the list is the bottom of the z-order.
  list.insert(list.begin(), this);
  if (auto* w = dynamic_cast<TWinControl*>(this); w && w->HandleAllocated())
    SetWindowPos(w->handle_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  else
    Invalidate();
}

// -- Actions

TBasicAction* TControl::Action() const
{
  return actionLink_ ? actionLink_->Action() : nullptr;
}

// A nil action drops the link; otherwise one link is made on first use and reused for later
// actions.
void TControl::SetAction(TBasicAction* action)
{
  if (!action) {
    actionLink_.reset();
    return;
  }
  if (!actionLink_) actionLink_.reset(CreateActionLink());
  actionLink_->SetAction(action);
  // The link reports later changes with checkDefaults false, so every linked value is copied.
  actionLink_->OnChange = TNotifyEvent::From([this](TObject* sender) { ActionChange(sender, false); });
  // While loading, only values the layout left at their defaults take the action's values, so
  // stored values win.
  ActionChange(action, HasState(csLoading));
  // The action's free notification lets Notification drop the link when the action is destroyed.
  action->FreeNotification(this);
}

TBasicActionLink* TControl::CreateActionLink()
{
  return new TControlActionLink(this);
}

// Senders that are not TCustomAction are ignored.
void TControl::ActionChange(TObject* sender, bool checkDefaults)
{
  auto* action = dynamic_cast<TCustomAction*>(sender);
  if (!action) return;
  if (!checkDefaults || Caption().empty() || Caption() == Name()) SetCaption(action->Caption());
  if (!checkDefaults || enabled_) SetEnabled(action->Enabled());
  if (!checkDefaults || hint_.empty()) SetHint(action->Hint());
  if (!checkDefaults || visible_) SetVisible(action->Visible());
  // OnClick becomes the action's OnExecute, which is how Click later recognises the control as
  // running the action.
  if (!checkDefaults || !OnClick) OnClick = action->OnExecute;
}

// -- Context menu

void TControl::SetPopupMenu(TPopupMenu* menu)
{
  // The free notification moves from the old menu to the new one, so Notification clears
  // popupMenu_ only for the menu in use.
  if (popupMenu_ == menu) return;
  if (popupMenu_) popupMenu_->RemoveFreeNotification(this);
  popupMenu_ = menu;
  if (menu) menu->FreeNotification(this);
}

void TControl::DoContextPopup(POINT mousePos, bool& handled)
{
  if (OnContextPopup) OnContextPopup(this, mousePos, handled);
}

void TControl::WMContextMenu(TMessage& msg)
{
  // A non-zero Result means the request was already handled before reaching this control.
  if (msg.Result != 0) return;
  POINT pt{GET_X_LPARAM(msg.LParam), GET_Y_LPARAM(msg.LParam)};
  // (-1, -1): asked from the keyboard, not at a mouse position.
  bool fromKeyboard = pt.x == -1 && pt.y == -1;
  bool handled = false;
  // The event gets client coordinates, or (-1, -1) when the request came from the keyboard.
  DoContextPopup(fromKeyboard ? POINT{-1, -1} : ScreenToClient(pt), handled);
  if (handled) {
    msg.Result = 1;
    return;
  }
  if (popupMenu_ && popupMenu_->AutoPopup()) {
    popupMenu_->SetPopupComponent(this);
    // From the keyboard the menu opens at the control's client origin, in screen coordinates.
    if (fromKeyboard) pt = ClientToScreen(POINT{0, 0});
    popupMenu_->Popup(pt.x, pt.y);
    msg.Result = 1;
    return;
  }
  DefaultHandler(msg);
}

void TControl::InitiateAction()
{
  if (actionLink_) actionLink_->Update();
}

// True only when the action accepted this control as its target and ran on it; UpdateAction
// answers the same way.
bool TControl::ExecuteAction(TBasicAction* action)
{
  if (!action || !action->HandlesTarget(this)) return false;
  action->ExecuteTarget(this);
  return true;
}

bool TControl::UpdateAction(TBasicAction* action)
{
  if (!action || !action->HandlesTarget(this)) return false;
  action->UpdateTarget(this);
  return true;
}

void TControl::Notification(TComponent* component, TOperation operation)
{
  TComponent::Notification(component, operation);
  // A destroyed action or popup menu is forgotten here, so the control never holds a pointer to a
  // freed object.
  if (operation == TOperation::opRemove && component && actionLink_ && component == actionLink_->Action())
    actionLink_.reset();
  if (operation == TOperation::opRemove && component && component == popupMenu_) popupMenu_ = nullptr;
}
