/*
 * Provides the base skinner for framework controls and bare windows, plus the per-form list that
 * owns skinners. SubclassControl or SubclassWindow runs once (attached_ guards it) and installs a
 * hook. The hook routes every message through SkinWindowProc: BeforeMessage, then the replaced
 * procedure, then AfterMessage. A SKIN_SWITCH message toggles active_; while inactive, messages
 * pass straight through. Detach restores colours and hooks. A shared life flag lets code still on
 * the stack notice that the skinner was freed mid-message. Static helpers read and write published
 * properties by name, and drawing helpers place text, images and focus rectangles.
 */
#include "skin/SkinControl.h"

#include <algorithm>

#include "platform/Guard.h"
#include "platform/SubclassChain.h"
#include "platform/SysUtils.h"
#include "platform/TypInfo.h"
#include "skin/SkinDraw.h"

namespace {

// Widths and heights come out negative for an inverted rectangle; DrawElementFrame relies on that
// to skip drawing.
int Width(const RECT& r)
{
  return r.right - r.left;
}

int Height(const RECT& r)
{
  return r.bottom - r.top;
}

// The protected MouseDown of any control.
struct ControlAccess : TControl {
  // Reaches the protected MouseDown through a member pointer taken in a derived class's scope,
  // where access to it is allowed.
  static void CallMouseDown(TControl* control, TMouseButton button, TShiftState shift, int x, int y)
  {
    (control->*(&ControlAccess::MouseDown))(button, shift, x, y);
  }
};

// Keeps a canvas's brush style over a piece of drawing.
class BrushStyleScope {
public:
  // The old style is read before the new one is set, so the destructor restores it even when the
  // drawing in between throws.
  BrushStyleScope(TCanvas* canvas, TBrushStyle style) : canvas_(canvas), old_(canvas->Brush()->Style())
  {
    canvas_->Brush()->SetStyle(style);
  }
  ~BrushStyleScope() { canvas_->Brush()->SetStyle(old_); }

private:
  TCanvas* canvas_;
  TBrushStyle old_;
};

}  // namespace

// ---------------------------------------------------------------------------
// The list of a form skinner

TSkinnerList::~TSkinnerList()
{
  DetachAll();
}

void TSkinnerList::Add(TSkinControl* skinner)
{
  // Null and already listed skinners are ignored, so each skinner appears at most once.
  if (skinner && !Contains(skinner)) items_.push_back(skinner);
}

void TSkinnerList::Remove(TSkinControl* skinner)
{
  // Erase-remove drops every copy; removing an absent skinner does nothing.
  items_.erase(std::remove(items_.begin(), items_.end(), skinner), items_.end());
}

bool TSkinnerList::Contains(const TSkinControl* skinner) const
{
  return std::find(items_.begin(), items_.end(), skinner) != items_.end();
}

TSkinControl* TSkinnerList::FindByWindow(HWND window) const
{
  if (!window) return nullptr;
  for (TSkinControl* s : items_)
    if (s->Handle() == window) return s;
  return nullptr;
}

TSkinControl* TSkinnerList::FindByControl(const TControl* control) const
{
  if (!control) return nullptr;
  for (TSkinControl* s : items_)
    if (s->Control() == control) return s;
  return nullptr;
}

void TSkinnerList::DetachAll()
{
  // Each skinner leaves the list before Detach and Free run, so whatever they do to the form's
  // list cannot disturb this loop. Each step is guarded, so one failing skinner does not stop the
  // rest.
  while (!items_.empty()) {
    TSkinControl* s = items_.back();
    items_.pop_back();
    s->ForgetForm();
    GuardedVoid([s] { s->Detach(); });
    GuardedVoid([s] { s->Free(); });
  }
}

void TSkinnerList::FreeDestroyed()
{
  // Destroyed skinners are collected first and removed afterwards, because Remove erases from
  // items_ and would invalidate the scanning loop's iterators.
  std::vector<TSkinControl*> gone;
  for (TSkinControl* s : items_)
    if (s->AttachState() == TSkinControl::StateDestroyed) gone.push_back(s);
  for (TSkinControl* s : gone) {
    Remove(s);
    s->ForgetForm();
    GuardedVoid([s] { s->Free(); });
  }
}

// ---------------------------------------------------------------------------
// TSkinControl

TSkinControl::TSkinControl(TComponent* owner) : TComponent(owner), life_(std::make_shared<bool>(true)) {}

// The life flag is cleared first, so a SkinWindowProc still running for this skinner stops
// touching it once its current call returns.
TSkinControl::~TSkinControl()
{
  *life_ = false;
  RestoreProc();
  if (form_) form_->RemoveSkinner(this);
}

void TSkinControl::HookControl(TControl* control)
{
  // The control's current WindowProc is kept for CallOldProc. A control other than the owner is
  // watched, so its destruction reaches Notification.
  oldWindowProc_ = control->WindowProc;
  controlHook_ = TControlProcHook::Install(control, TWndMethod(this, &TSkinControl::SkinWindowProc));
  if (control != Owner()) WatchControl(control);
}

void TSkinControl::HookWindow(HWND window)
{
  // The hook reports the replaced procedure and whether the window is Unicode; both choose between
  // CallWindowProcW and CallWindowProcA later.
  windowHook_ = TWindowProcHook::Install(window, TWndMethod(this, &TSkinControl::SkinWindowProc));
  oldProc_ = windowHook_->Previous();
  unicode_ = windowHook_->Unicode();
}

void TSkinControl::WatchControl(TControl* control)
{
  if (control && control != Owner()) control->FreeNotification(this);
}

void TSkinControl::UseSkinData(TSkinData* skinData)
{
  // Passing the same data again does nothing. Otherwise the free notification moves from the old
  // data to the new, so Notification can clear skinData_ when the data is freed.
  if (skinData_ == skinData) return;
  if (skinData_) skinData_->RemoveFreeNotification(this);
  skinData_ = skinData;
  if (skinData_) skinData_->FreeNotification(this);
}

void TSkinControl::RestoreProc()
{
  // Each field is cleared before its hook is removed, so re-entry during Remove finds no hook and
  // cannot remove it twice.
  if (TControlProcHook* hook = controlHook_) {
    controlHook_ = nullptr;
    hook->Remove();
  }
  if (TWindowProcHook* hook = windowHook_) {
    windowHook_ = nullptr;
    hook->Remove();
  }
}

void TSkinControl::Notification(TComponent* component, TOperation operation)
{
  TComponent::Notification(component, operation);
  if (operation != TOperation::opRemove) return;
  if (component == control_) {
    // The control hook is removed only when it belongs to this very control. With oldWindowProc_
    // and control_ cleared, CallOldProc falls back to the window procedure or the default one, and
    // skinning stops.
    if (controlHook_ && controlHook_->Control() == control_) {
      TControlProcHook* hook = controlHook_;
      controlHook_ = nullptr;
      hook->Remove();
    }
    oldWindowProc_ = TWndMethod();
    control_ = nullptr;
    active_ = false;
  }
  if (component == redrawTarget_) redrawTarget_ = nullptr;
  if (component == skinData_) {
    skinData_ = nullptr;
    active_ = false;
  }
}

bool TSkinControl::ControlUsable() const
{
  // A control being destroyed counts as unusable, so Unsubclass leaves its properties alone.
  return control_ && !control_->HasState(csDestroying);
}

void TSkinControl::SubclassControl(ISkinFormHost* form, TSkinData* skinData, bool applyColor, TCanvas* canvas)
{
  // A second call on an attached skinner is ignored. The owner must be a TControl, and only a
  // windowed one supplies a handle.
  if (attached_) return;
  auto* control = dynamic_cast<TControl*>(Owner());
  if (!control) return;
  HWND window = nullptr;
  if (auto* w = dynamic_cast<TWinControl*>(control)) window = w->Handle();
  UseSkinData(skinData);
  form_ = form;
  applyColor_ = applyColor;
  canvas_ = canvas;
  control_ = control;
  handle_ = window;
  unicode_ = window && IsWindowUnicode(window);
  enabled_ = control->Enabled();
  HookControl(control);
  if (form_) form_->AddSkinner(this);
  // ParentBackground is switched off first and the colour and ParentColor are saved for
  // Unsubclass; only then is the skin's face colour applied.
  if (applyColor_) {
    SaveParentBackground();
    savedColor_ = control->Color();
    savedParentColor_ = control->ParentColor();
    colorSaved_ = true;
    if (skinData_) control->SetColor(skinData_->Colors.ButtonFace);
  }
  if (parentBackgroundSaved_) classFlag_ = true;
  control->Invalidate();
  attached_ = true;
  attachState_ = StateAttached;
}

void TSkinControl::SubclassWindow(HWND window, TSkinData* skinData, ISkinFormHost* form, TCanvas* canvas)
{
  if (attached_) return;
  // Hooking comes first because it sets oldProc_ and unicode_. A bare window is assumed enabled,
  // and its caption is read from the window text.
  HookWindow(window);
  handle_ = window;
  UseSkinData(skinData);
  form_ = form;
  canvas_ = canvas;
  enabled_ = true;
  classFlag_ = false;
  caption_ = GetWindowCaption(window);
  if (form_) form_->AddSkinner(this);
  InvalidateRect(window, nullptr, TRUE);
  attached_ = true;
  attachState_ = StateAttached;
}

void TSkinControl::SaveParentBackground()
{
  // Nothing happens when the skin keeps parent backgrounds or there is no skin data. Only a
  // published ParentBackground reading "true", in any case, is switched off and remembered.
  if (!skinData_ || skinData_->Options().Contains(xoParentBackGround)) return;
  if (!GetPropInfo(control_, L"ParentBackground")) return;
  if (LowerCase(GetPropText(control_, L"ParentBackground")) != L"true") return;
  parentBackgroundSaved_ = true;
  SetPropText(control_, L"ParentBackground", L"False");
}

void TSkinControl::RestoreParentBackground()
{
  // The flag is cleared before restoring, so a second call does nothing.
  if (!parentBackgroundSaved_) return;
  parentBackgroundSaved_ = false;
  SetPropText(control_, L"ParentBackground", L"True");
}

void TSkinControl::Unsubclass()
{
  // Nothing is restored for a missing or dying control, which includes every bare-window skinner.
  // ParentColor is turned back on only when it was on before.
  if (!ControlUsable()) return;
  RestoreParentBackground();
  if (applyColor_ && colorSaved_) {
    colorSaved_ = false;
    control_->SetColor(savedColor_);
    if (savedParentColor_) control_->SetParentColor(true);
  }
}

void TSkinControl::Detach()
{
  // Only an attached skinner is unsubclassed here, because a destroyed window already ran
  // Unsubclass in WM_NCDESTROY. StateDestroyed is never overwritten, which keeps it visible to
  // FreeDestroyed.
  if (attachState_ == StateAttached) Unsubclass();
  RestoreProc();
  active_ = false;
  if (attachState_ == StateAttached) attachState_ = StateDetached;
}

// ---------------------------------------------------------------------------
// Messages

void TSkinControl::SkinWindowProc(TMessage& msg)
{
  // The local copy keeps the flag alive even if a handler frees this skinner; every later *life
  // check stops the method before it touches a freed object.
  const std::shared_ptr<const bool> life = life_;
  // LParam > 0 turns skinning on and any other value turns it off. The switch message itself is
  // never passed to the control.
  if (msg.Msg == SKIN_SWITCH) {
    active_ = msg.LParam > 0;
    GuardedVoid([this] { SwitchChanged(); });
    if (active_) GuardedVoid([this] { Redraw(); });
    return;
  }
  if (!active_) {
    CallOldProc(msg);
    return;
  }
  // The skinner's own faults are reported and never disturb the control;
  // the control's own handling is not ours to catch.
  const bool pass = Guarded([&] { return BeforeMessage(msg); }, false);
  // BeforeMessage returning false, or throwing (the guarded default is false), keeps the message
  // from the control entirely.
  if (!*life || !pass) return;
  CallOldProc(msg);
  if (!*life) return;
  GuardedVoid([&] { AfterMessage(msg); });
  // Hovering is reported to the form only by bare-window skinners, which have no control_.
  if (*life && msg.Msg == WM_MOUSEMOVE && !control_ && form_) form_->ControlHovered(this);
}

// Fallbacks run in order: the framework method, then the replaced window procedure, then the
// default procedure for a live window. With none of these, msg.Result is left as it was.
void TSkinControl::CallOldProc(TMessage& msg)
{
  if (oldWindowProc_) {
    // A copy: the handler may free this skinner.
    TWndMethod old = oldWindowProc_;
    old(msg);
  } else if (oldProc_) {
    msg.Result = unicode_ ? CallWindowProcW(oldProc_, handle_, msg.Msg, msg.WParam, msg.LParam)
                          : CallWindowProcA(oldProc_, handle_, msg.Msg, msg.WParam, msg.LParam);
  } else if (handle_ && IsWindow(handle_)) {
    msg.Result = unicode_ ? DefWindowProcW(handle_, msg.Msg, msg.WParam, msg.LParam)
                          : DefWindowProcA(handle_, msg.Msg, msg.WParam, msg.LParam);
  }
}

bool TSkinControl::BeforeMessage(TMessage& msg)
{
  switch (msg.Msg) {
    // The window's own procedure runs first so it finishes destroying itself. The skinner is then
    // marked destroyed and restored, and false is returned because the message was already passed
    // on.
    case WM_NCDESTROY: {
      const auto life = LifeToken();
      CallOldProc(msg);
      if (!*life) return false;
      active_ = false;
      attachState_ = StateDestroyed;
      Unsubclass();
      return false;
    }
    // The query is answered with 1 and not passed on to the control.
    case SKIN_QUERY:
      msg.Result = 1;
      return false;
  }
  return true;
}

void TSkinControl::AfterMessage(TMessage& msg)
{
  switch (msg.Msg) {
    case WM_PAINT:
      // WParam carries the paint DC or null; with null, PaintWindow draws on the window DC.
      PaintWindow(reinterpret_cast<HDC>(msg.WParam));
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
    case WM_SETTEXT:
    case CM_ENABLEDCHANGED:
      // These state changes alter the skin's look, so the window repaints at once.
      Redraw();
      break;
  }
}

void TSkinControl::Redraw()
{
  // A redraw target takes precedence. Otherwise the window is invalidated and updated immediately,
  // so the skin shows before the next message.
  if (redrawTarget_) {
    redrawTarget_->Invalidate();
    return;
  }
  if (handle_ && attachState_ != StateDestroyed && IsWindow(handle_)) {
    InvalidateRect(handle_, nullptr, TRUE);
    UpdateWindow(handle_);
  }
}

void TSkinControl::PaintWindow(HDC dc)
{
  RECT r;
  // The screen rectangle is shifted to the origin, so DrawSkin works in window coordinates: a
  // window at (100,50)-(180,72) gives (0,0)-(80,22). Faults in DrawSkin are swallowed here, and
  // the window DC is always released.
  if (!handle_ || !GetWindowRect(handle_, &r)) return;
  windowRect_ = r;
  OffsetRect(&r, -r.left, -r.top);
  if (dc) {
    try {
      DrawSkin(dc, r);
    } catch (...) {
    }
    return;
  }
  HDC windowDC = GetWindowDC(handle_);
  if (!windowDC) return;
  try {
    DrawSkin(windowDC, r);
  } catch (...) {
  }
  ReleaseDC(handle_, windowDC);
}

void TSkinControl::DrawSkin(HDC, const RECT&) {}

void TSkinControl::ApplyColor()
{
  if (applyColor_ && skinData_ && ControlUsable()) control_->SetColor(skinData_->Colors.ButtonFace);
  Redraw();
}

void TSkinControl::PaintHandler(TMessage& msg)
{
  HDC dc = reinterpret_cast<HDC>(msg.WParam);
  PAINTSTRUCT ps{};
  // With no DC in WParam, BeginPaint supplies one. On a throw, EndPaint still runs before the
  // exception is rethrown, unlike PaintWindow, which swallows faults.
  const bool own = dc == nullptr;
  if (own) {
    if (!handle_) return;
    dc = BeginPaint(handle_, &ps);
    if (!dc) return;
  }
  RECT r;
  if (handle_ && GetWindowRect(handle_, &r)) {
    windowRect_ = r;
    OffsetRect(&r, -r.left, -r.top);
    try {
      DrawSkin(dc, r);
    } catch (...) {
      if (own) EndPaint(handle_, &ps);
      throw;
    }
  }
  if (own) EndPaint(handle_, &ps);
}

// ---------------------------------------------------------------------------
// Property access by name

int TSkinControl::GetIntProp(const TObject* instance, std::wstring_view name)
{
  // Returns -1 for a missing instance, a missing or non-integer property, or a failed read.
  if (!instance) return -1;
  const TPropInfo* p = GetPropInfo(instance, name);
  if (!p || (p->kind != TTypeKind::tkInteger && p->kind != TTypeKind::tkInt64)) return -1;
  return Guarded([&] { return static_cast<int>(GetOrdProp(instance, *p)); }, -1);
}

std::wstring TSkinControl::GetPropText(const TObject* instance, std::wstring_view name)
{
  if (!instance) return {};
  const TPropInfo* p = GetPropInfo(instance, name);
  // A missing property and a failed read both give an empty string, so callers cannot tell them
  // apart.
  if (!p) return {};
  try {
    return ::GetPropText(instance, *p);
  } catch (...) {
    return {};
  }
}

std::wstring TSkinControl::GetWideStrProp(const TObject* instance, std::wstring_view name)
{
  if (!instance) return {};
  const TPropInfo* p = GetPropInfo(instance, name);
  if (!p) return {};
  try {
    // Only string kinds are read as strings; a wide char is read through its text form, and any
    // other kind gives an empty string.
    switch (p->kind) {
      case TTypeKind::tkWString:
      case TTypeKind::tkString:
        return ::GetWideStrProp(instance, *p);
      case TTypeKind::tkWChar:
        return ::GetPropText(instance, *p);
      default:
        return {};
    }
  } catch (...) {
    return {};
  }
}

TObject* TSkinControl::GetObjProp(const TObject* instance, std::wstring_view name, const TClassInfo& cls)
{
  if (!instance) return nullptr;
  const TPropInfo* p = GetPropInfo(instance, name);
  // The object is returned only when its class inherits from cls; otherwise the result is nullptr.
  if (!p || p->kind != TTypeKind::tkClass) return nullptr;
  try {
    TObject* value = GetObjectProp(instance, *p);
    return value && value->ClassInfo().InheritsFrom(cls) ? value : nullptr;
  } catch (...) {
    return nullptr;
  }
}

bool TSkinControl::SetPropText(TObject* instance, std::wstring_view name, std::wstring_view text)
{
  if (!instance) return false;
  const TPropInfo* p = GetPropInfo(instance, name);
  if (!p) return false;
  // Only these property kinds are written; any other kind returns false without trying.
  switch (p->kind) {
    case TTypeKind::tkEnumeration:
    case TTypeKind::tkBool:
    case TTypeKind::tkInteger:
    case TTypeKind::tkInt64:
    case TTypeKind::tkString:
    case TTypeKind::tkWString:
      break;
    default:
      return false;
  }
  try {
    ::SetPropText(instance, *p, text);
    return true;
  } catch (...) {
    return false;
  }
}

bool TSkinControl::PropIsTrue(const TObject* instance, std::wstring_view name)
{
  // The comparison ignores case; a missing property reads as empty and so gives false.
  return LowerCase(GetPropText(instance, name)) == L"true";
}

// ---------------------------------------------------------------------------
// Drawing helpers

void TSkinControl::DrawElementFrame(HDC dc, const RECT& rect, int frameCount, int index, const TDataSkinObject& element)
{
  // A negative width or height draws nothing, while a zero size still reaches DrawSkinElement.
  if (Width(rect) < 0 || Height(rect) < 0) return;
  DrawSkinElement(dc, rect, element, frameCount, index);
}

void TSkinControl::DrawStripFrame(HDC dc, const RECT& rect, TBitmap* strip, int frameCount, int index)
{
  // Draws frame index of a strip holding frameCount frames, with the final flag set.
  DrawSkinGlyph(dc, rect, strip, frameCount, index, true);
}

void TSkinControl::DrawStripFrame(TCanvas* canvas, const RECT& rect, TBitmap* strip, int frameCount, int index)
{
  DrawSkinGlyph(canvas->Handle(), rect, strip, frameCount, index, true);
}

void TSkinControl::DrawParentBackground(TControl* control, HDC dc)
{
  if (!control || !dc) return;
  TWinControl* parent = control->Parent();
  if (!parent) return;
  // The parent paints itself into our device context; a system window class
  // validates its own update region while doing so, so what was pending
  // there is made pending again.
  HWND parentWindow = parent->HandleAllocated() ? parent->Handle() : nullptr;
  HRGN pending = parentWindow ? CreateRectRgn(0, 0, 0, 0) : nullptr;
  const int pendingKind = pending ? GetUpdateRgn(parentWindow, pending, FALSE) : ERROR;
  const RECT bounds = control->BoundsRect();
  const int saved = SaveDC(dc);
  // The viewport is shifted by the control's position, so for a control at (10,20) the parent's
  // point (10,20) lands at the DC's (0,0). The clip rectangle uses the parent's logical
  // coordinates.
  OffsetViewportOrgEx(dc, -bounds.left, -bounds.top, nullptr);
  IntersectClipRect(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);
  try {
    parent->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    parent->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
  } catch (...) {
  }
  RestoreDC(dc, saved);
  if (pending) {
    // Only a non-empty pending region is invalidated again; the region is deleted in every case.
    if (pendingKind != NULLREGION && pendingKind != ERROR) InvalidateRgn(parentWindow, pending, TRUE);
    DeleteObject(pending);
  }
}

std::wstring TSkinControl::ReplaceFirst(std::wstring_view text, std::wstring_view what, std::wstring_view with)
{
  std::wstring result(text);
  // An empty search string returns the text unchanged, and only the first occurrence is replaced.
  if (what.empty()) return result;
  const size_t at = result.find(what);
  if (at != std::wstring::npos) result.replace(at, what.size(), with);
  return result;
}

TColor TSkinControl::GetParentColor(TColor defaultColor) const
{
  // The default is used when there is no control, no parent, or the parent's Color is not an
  // integer property.
  if (!control_ || !control_->Parent()) return defaultColor;
  const TPropInfo* p = GetPropInfo(control_->Parent(), L"Color");
  if (!p || p->kind != TTypeKind::tkInteger) return defaultColor;
  return Guarded([&] { return static_cast<TColor>(GetOrdProp(control_->Parent(), *p)); }, defaultColor);
}

void TSkinControl::SendMouseLeave()
{
  // A framework control gets CM_MOUSELEAVE through Perform; a bare window gets it sent.
  if (control_)
    control_->Perform(CM_MOUSELEAVE);
  else if (handle_)
    SendMessageW(handle_, CM_MOUSELEAVE, 0, 0);
}

void TSkinControl::FillColor(HDC dc, const RECT& rect, TColor color) const
{
  // A brush is created for each fill and deleted right after.
  HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(color)));
  ::FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

void TSkinControl::FillFace(HDC dc, const RECT& rect) const
{
  FillColor(dc, rect, skinData_ ? skinData_->Colors.ButtonFace : clBtnFace);
}

void TSkinControl::FillParentColor(HDC dc, const RECT& rect) const
{
  FillColor(dc, rect, GetParentColor(skinData_ ? skinData_->Colors.ButtonFace : clBtnFace));
}

LONG TSkinControl::GetWindowLongAW(int index) const
{
  if (!handle_) return 0;
  // Returns 0 when there is no window.
  return unicode_ ? GetWindowLongW(handle_, index) : GetWindowLongA(handle_, index);
}

UINT TSkinControl::BiDiFlags(UINT flags) const
{
  // The control decides right-to-left reading; when there is none, the redraw target does.
  const TControl* c = control_ ? control_ : redrawTarget_;
  if (c && c->UseRightToLeftReading()) flags |= DT_RTLREADING;
  return flags;
}

std::wstring TSkinControl::ControlCaption() const
{
  if (control_) {
    // A published Caption is preferred over Text; a bare window gives its window text.
    if (GetPropInfo(control_, L"Caption")) return GetWideStrProp(control_, L"Caption");
    return control_->Text();
  }
  return handle_ ? GetWindowCaption(handle_) : std::wstring();
}

void TSkinControl::ForwardMouseDown(const TMessage& msg)
{
  if (!control_) return;
  int x = LParamX(msg.LParam);
  int y = LParamY(msg.LParam);
  // LParam holds 16-bit coordinates, which cannot describe a point in a control larger than 32768
  // pixels. In that case the cursor position is mapped to client coordinates instead. The button
  // passed on is always the left one.
  if (control_->Width() > 32768 || control_->Height() > 32768) {
    POINT p;
    GetCursorPos(&p);
    p = control_->ScreenToClient(p);
    x = p.x;
    y = p.y;
  }
  ControlAccess::CallMouseDown(control_, mbLeft, KeysToShiftState(LOWORD(msg.WParam)), x, y);
}

namespace {

// The measured text box (at 0, 0) placed in rect: centred for exactly
// DT_CENTER, else at the rectangle's left; vertically centred a pixel high.
RECT PlaceTextBox(RECT box, const RECT& rect, UINT flags, bool fullWidth)
{
  OffsetRect(&box, -box.left, -box.top);
  // Example: a rectangle 20 high and a box 14 high give dy = (20-14)/2 - 1 = 2. Centring needs
  // flags equal to exactly DT_CENTER, so DT_CENTER|DT_VCENTER falls to the left case.
  const int dy = (Height(rect) - Height(box)) / 2 - 1;
  if (flags == DT_CENTER) {
    OffsetRect(&box, rect.left + (Width(rect) - Width(box)) / 2, rect.top + dy);
  } else if (!fullWidth && (flags & DT_RIGHT)) {
    OffsetRect(&box, rect.right - Width(box), rect.top + dy);
  } else {
    OffsetRect(&box, rect.left, rect.top + dy);
    // A full-width box keeps its vertical placement but is stretched across the rectangle, so the
    // flags decide the horizontal alignment.
    if (fullWidth) {
      box.left = rect.left;
      box.right = rect.right;
    }
  }
  return box;
}

}  // namespace

void TSkinControl::DrawButtonText(TCanvas* canvas, const RECT& rect, UINT flags, std::wstring_view text)
{
  // The first "||" becomes a line break, and the result is kept in caption_.
  caption_ = ReplaceFirst(text, L"||", L"\r\n");
  UINT format = flags | DT_WORDBREAK | DT_EXPANDTABS;
  RECT r = rect;
  InflateRect(&r, -2, -2);
  RECT box;
  {
    BrushStyleScope transparent(canvas, bsClear);
    box = r;
    canvas->DrawText(box, caption_, format | DT_CALCRECT | DT_NOCLIP);
    // Bidirectional flags are added only after measuring, so they affect drawing but not the
    // measured size.
    format = BiDiFlags(format);
    box = PlaceTextBox(box, r, flags, true);
    canvas->DrawText(box, caption_, format);
  }
  // The focus rectangle surrounds the placed text, grown by 2 pixels, unless the skin turns focus
  // rectangles off.
  if (focused_ && !(skinData_ && skinData_->Options().Contains(xoNoFocusRect))) {
    InflateRect(&box, 2, 2);
    canvas->DrawFocusRect(box);
  }
}

void TSkinControl::DrawTextFocusRect(TCanvas* canvas, const RECT& rect, UINT flags, std::wstring_view text)
{
  RECT box = rect;
  canvas->DrawText(box, text, flags | DT_CALCRECT | DT_NOCLIP);
  // The box is not stretched here, so DT_RIGHT puts it at the right edge. It is grown by 2
  // horizontally and 1 vertically, then clipped; with no overlap nothing is drawn.
  box = PlaceTextBox(box, rect, flags, false);
  InflateRect(&box, 2, 1);
  RECT clipped;
  if (!IntersectRect(&clipped, &box, &rect)) return;
  canvas->DrawFocusRect(clipped);
}

void TSkinControl::DrawCaptionText(TCanvas* canvas, const RECT& rect, UINT flags, std::wstring_view text)
{
  BrushStyleScope transparent(canvas, bsClear);
  canvas->Font()->SetStyle(TFontStyles());
  // The font style is reset to plain, and disabled text takes the shadow colour.
  if (!enabled_) canvas->Font()->SetColor(clBtnShadow);
  RECT box = rect;
  canvas->DrawText(box, text, flags | DT_CALCRECT | DT_NOCLIP | DT_EXPANDTABS);
  box = PlaceTextBox(box, rect, flags, true);
  canvas->DrawText(box, text, BiDiFlags(flags | DT_EXPANDTABS));
}

void TSkinControl::DrawImageAndText(TCanvas* canvas, const RECT& rect, int alignment, std::wstring_view text,
                                    int imageIndex, TImageList* images)
{
  DrawImageAndText(canvas, rect, alignment, text, imageIndex, images ? images->Handle() : HIMAGELIST(nullptr));
}

void TSkinControl::DrawImageAndText(TCanvas* canvas, const RECT& rect, int alignment, std::wstring_view text,
                                    int imageIndex, HIMAGELIST images)
{
  int imageWidth = 0;
  int imageHeight = 0;
  bool hasImage = false;
  if (imageIndex >= 0 && images) {
    int cx = 0;
    int cy = 0;
    // An image is drawn only for a non-negative index, an existing list and an icon narrower than
    // the rectangle.
    if (ImageList_GetIconSize(images, &cx, &cy) && cx < Width(rect)) {
      hasImage = true;
      imageWidth = cx;
      imageHeight = cy;
    }
  }
  const UINT format = DT_END_ELLIPSIS | DT_EXPANDTABS | DT_WORDBREAK;
  BrushStyleScope transparent(canvas, bsClear);
  canvas->Font()->SetStyle(TFontStyles());
  if (!enabled_) canvas->Font()->SetColor(clBtnShadow);
  RECT measured = rect;
  if (hasImage) measured.right += imageWidth + 2;
  canvas->DrawText(measured, text, format | DT_CALCRECT | DT_NOCLIP);
  const int textWidth = Width(measured);
  const int textHeight = Height(measured);
  int x = 3;
  // Alignment 1 centres, 2 aligns right with a 2-pixel margin, and anything else starts 3 pixels
  // in. For example, width 100, image 16 and text 40 centre at x = (100-16-40)/2 = 22 before
  // rect.left is added. The start is never below 1.
  if (alignment == 1)
    x = (Width(rect) - imageWidth - textWidth) / 2;
  else if (alignment == 2)
    x = Width(rect) - imageWidth - textWidth - 2;
  x = std::max(x, 1) + rect.left;
  if (hasImage)
    ImageList_Draw(images, imageIndex, canvas->Handle(), x, rect.top + (Height(rect) - imageHeight) / 2,
                   ILD_TRANSPARENT);
  const int top = rect.top + (Height(rect) - textHeight) / 2;
  // The text box starts right after the image and is clipped to the rectangle; with no overlap the
  // text is skipped.
  RECT box{x + imageWidth, top, x + imageWidth + textWidth, top + textHeight};
  RECT clipped;
  if (!IntersectRect(&clipped, &box, &rect)) return;
  canvas->DrawText(clipped, text, BiDiFlags(format));
}

// ---------------------------------------------------------------------------
// Window helpers

bool IsTopLevelWindow(HWND window)
{
  if (!window) return false;
  const HWND parent = GetAncestor(window, GA_PARENT);
  // A window with no parent, with the desktop as parent, or with the fixed handle value tested
  // here as parent counts as top-level; otherwise the WS_POPUP style decides.
  if (!parent || parent == GetDesktopWindow() || reinterpret_cast<UINT_PTR>(parent) == 0x10014) return true;
  return (GetWindowLongW(window, GWL_STYLE) & WS_POPUP) != 0;
}

void CopyBitmap(TBitmap* target, TBitmap* source)
{
  if (!target || !source) return;
  // Pixel format and size are copied even from an empty source, but only a non-empty source is
  // drawn.
  target->SetPixelFormat(source->PixelFormat());
  target->SetSize(source->Width(), source->Height());
  if (!source->Empty()) target->Canvas()->Draw(0, 0, source);
}

std::wstring GetWindowCaption(HWND window)
{
  if (!window) return {};
  const int length = GetWindowTextLengthW(window);
  if (length <= 0) return {};
  // The buffer has room for the terminator, and the text is cut to the count actually returned, so
  // a failed read gives an empty string.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<size_t>(std::max(got, 0)));
  return text;
}

std::wstring GetWindowClassName(HWND window)
{
  wchar_t name[256] = {};
  if (!window) return {};
  // Names longer than 255 characters are cut; a failed call returns 0 and gives an empty string.
  const int n = GetClassNameW(window, name, 256);
  return std::wstring(name, static_cast<size_t>(std::max(n, 0)));
}
