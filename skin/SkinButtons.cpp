/*
 * Skinners for push buttons, glyph buttons, speed buttons and menu buttons drawn from the skin's
 * Buttons element. Each DrawSkin composes the button off-screen in work_: PrepareWork lays the
 * background and frame cell, SelectFont and StateTextColor set the text, the caption and glyph are
 * drawn, and PutWork copies the result to the target DC. The message hooks keep hot and pressed
 * bits in mouseState_, which ButtonFrame turns into a frame: 1 normal, 2 pressed, 3 disabled, 4
 * hot, 5 focused or default. Without a skin button image every hook falls back to TSkinControl.
 * Speed buttons have no window of their own: they are hooked through HookControl and painted into
 * their parent's DC.
 */
#include "skin/SkinButtons.h"

#include <algorithm>

#include "platform/SysUtils.h"
#include "skin/ImgUtil.h"
#include "skin/SkinDraw.h"

namespace {

int Width(const RECT& r)
{
  return r.right - r.left;
}

int Height(const RECT& r)
{
  return r.bottom - r.top;
}

class BrushStyleScope {
public:
  // Saves the brush style and sets the new one; the destructor restores it on every exit from the
  // scope.
  BrushStyleScope(TCanvas* canvas, TBrushStyle style) : canvas_(canvas), old_(canvas->Brush()->Style())
  {
    canvas_->Brush()->SetStyle(style);
  }
  ~BrushStyleScope() { canvas_->Brush()->SetStyle(old_); }

private:
  TCanvas* canvas_;
  TBrushStyle old_;
};

bool StartsWith(const std::wstring& text, const wchar_t* prefix)
{
  // rfind from position 0 matches only a prefix at the very start, without scanning the rest of
  // the string.
  return text.rfind(prefix, 0) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// TSkinButton

TSkinButton::TSkinButton(TComponent* owner) : TSkinControl(owner), work_(std::make_unique<TBitmap>()) {}

TSkinButton::~TSkinButton()
{
  RestoreProc();
}

void TSkinButton::SubclassControl(ISkinFormHost* form, TSkinData* skinData, bool applyColor, TCanvas* canvas)
{
  const bool was = attached_;
  TSkinControl::SubclassControl(form, skinData, applyColor, canvas);
  if (was || !attached_) return;
  // A class name starting with "trz" or "tel" (any case) sets the class flag; without it, mouse
  // presses are forwarded to the framework control.
  const std::wstring cls = LowerCase(control_->ClassName());
  classFlag_ = StartsWith(cls, L"trz") || StartsWith(cls, L"tel");
  transparent_ = control_->Tag() == TransparentTag || (skinData_ && skinData_->Options().Contains(xoTransparent));
}

int TSkinButton::ButtonFrame(bool pressed, bool hot, bool focused, bool isDefault, bool enabled)
{
  // Checks run in priority order: disabled beats pressed, pressed beats hot, and hot beats focused
  // or default, e.g. a focused button under the mouse gets 4.
  if (!enabled) return 3;
  if (pressed) return 2;
  if (hot) return 4;
  if (focused || isDefault) return 5;
  return 1;
}

bool TSkinButton::HasButtonImage() const
{
  return skinData_ && skinData_->Buttons()->Present();
}

TColor TSkinButton::StateTextColor(int frame, TColor normal) const
{
  // A disabled button always uses the shadow colour; frames 3 and 5 keep the colour passed in.
  if (!enabled_) return clBtnShadow;
  if (!skinData_) return normal;
  const TDataSkinButton& b = *skinData_->Buttons();
  if (frame == 1 && b.HasNormalColour2) return b.NormalColour2;
  if (frame == 4 && b.HasMouseOverColour2) return b.MouseOverColour2;
  if (frame == 2 && b.HasPressedColour2) return b.PressedColour2;
  return normal;
}

TCanvas* TSkinButton::PrepareWork(const RECT& rect, int frame)
{
  const int w = Width(rect);
  const int h = Height(rect);
  // Returns null for an empty rectangle, and callers then draw nothing.
  if (w <= 0 || h <= 0) return nullptr;
  work_->SetSize(w, h);
  TCanvas* canvas = work_->Canvas();
  HDC dc = canvas->Handle();
  const RECT area{0, 0, w, h};
  // A transparent framework button shows its parent's background; otherwise the face colour is
  // filled.
  if (transparent_ && control_)
    DrawParentBackground(dc);
  else
    FillFace(dc, area);
  // Frame 0 leaves the frame out, as flat speed buttons need; callers reach this only after
  // HasButtonImage, so skinData_ is set.
  if (frame > 0) {
    const TDataSkinButton& b = *skinData_->Buttons();
    DrawElementFrame(dc, area, b.Frame, frame, b);
  }
  return canvas;
}

void TSkinButton::SelectFont(TCanvas* canvas)
{
  if (control_) {
    // A framework control's font is taken whole, colour included.
    canvas->Font()->Assign(control_->Font());
    return;
  }
  // A bare button uses its window's font, else the default GUI font, with the skin's button text
  // colour.
  auto font = reinterpret_cast<HFONT>(handle_ ? SendMessageW(handle_, WM_GETFONT, 0, 0) : 0);
  if (!font) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  canvas->Font()->SetHandle(font);
  canvas->Font()->SetColor(skinData_ ? skinData_->Colors.ButtonText : clBtnText);
}

void TSkinButton::PutWork(HDC dc, const RECT& rect)
{
  // Copies the work bitmap's top-left corner at the rectangle's size, so PrepareWork must have
  // been called with a rectangle of the same size.
  BitBlt(dc, rect.left, rect.top, Width(rect), Height(rect), work_->Canvas()->Handle(), 0, 0, SRCCOPY);
}

void TSkinButton::ReadWindowState()
{
  // Unlike the check controls, the window style is read whenever a handle is set.
  focused_ = handle_ && GetFocus() == handle_;
  if (handle_)
    enabled_ = (GetWindowLongAW(GWL_STYLE) & WS_DISABLED) == 0;
  else if (control_)
    enabled_ = control_->Enabled();
}

void TSkinButton::Click()
{
  if (control_) {
    control_->Click();
    return;
  }
  if (!handle_) return;
  // A bare button's parent hears of the click as from the system button;
  // controls of the "TButton" class identify themselves by handle only.
  const WPARAM id =
      LowerCase(GetWindowClassName(handle_)) == L"tbutton" ? 0 : static_cast<WPARAM>(GetDlgCtrlID(handle_) & 0xFFFF);
  // The click is posted, so the parent gets it after the current message is done; the low word of
  // the control ID is packed with BN_CLICKED.
  PostMessageW(GetParent(handle_), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(handle_));
}

bool TSkinButton::BeforeMessage(TMessage& msg)
{
  // Without a skin button image the button behaves as unskinned.
  if (!HasButtonImage()) return TSkinControl::BeforeMessage(msg);
  switch (msg.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      const auto life = LifeToken();
      // Setting focus runs other code; the life token tells whether the skinner still exists
      // before its members are touched.
      if (handle_ && GetFocus() != handle_) SetFocus(handle_);
      if (!*life) return false;
      mouseState_ |= MousePressed;
      PaintWindow(nullptr);
      // The press is not passed to the window; a framework control without the class flag gets it
      // forwarded.
      if (!classFlag_ && control_) ForwardMouseDown(msg);
      return false;
    }
    case WM_TIMER:
      // Only the system button's own timer is stopped and kept from it;
      // timers others set on the window reach their handler.
      if (msg.WParam != 1) break;
      KillTimer(handle_, 1);
      return false;
    case WM_PAINT:
      PaintHandler(msg);
      return false;
    // The background is reported as erased, since DrawSkin covers the whole rectangle with the
    // work bitmap.
    case WM_ERASEBKGND:
      msg.Result = 1;
      return false;
  }
  return TSkinControl::BeforeMessage(msg);
}

void TSkinButton::AfterMessage(TMessage& msg)
{
  if (!HasButtonImage()) {
    TSkinControl::AfterMessage(msg);
    return;
  }
  switch (msg.Msg) {
    case WM_MOUSELEAVE:
      // Leaving clears both bits, so a press dragged off the button no longer clicks on release.
      mouseState_ &= static_cast<uint8_t>(~(MouseHot | MousePressed));
      Redraw();
      break;
    case CM_DIALOGKEY:
    case CM_FOCUSCHANGED:
      Redraw();
      break;
    case WM_LBUTTONUP:
      // A click needs the pressed bit set by a press on this button; the bit is cleared before
      // Click so the redraw shows the button up.
      if (IsPressed()) {
        mouseState_ &= static_cast<uint8_t>(~MousePressed);
        Redraw();
        Click();
      }
      break;
    case WM_SETTEXT:
      // A new caption is painted at once.
      PaintWindow(nullptr);
      break;
    case WM_KEYDOWN:
      // Space shows the button pressed until its release; no Click is sent here.
      if (msg.WParam == VK_SPACE) {
        mouseState_ |= MousePressed;
        Redraw();
      }
      break;
    case WM_KEYUP:
      if (msg.WParam == VK_SPACE) {
        mouseState_ &= static_cast<uint8_t>(~MousePressed);
        Redraw();
      }
      break;
    case WM_MOUSEMOVE:
      // Hot is set once per entry, while leave tracking is asked for on each move so WM_MOUSELEAVE
      // arrives to clear it.
      if (enabled_ && !IsHot()) {
        mouseState_ |= MouseHot;
        Redraw();
      }
      if (handle_) SkinTrackMouseLeave(handle_);
      break;
    default:
      TSkinControl::AfterMessage(msg);
  }
}

void TSkinButton::DrawSkin(HDC dc, const RECT& rect)
{
  // Nothing is drawn while the redraw lock is set.
  if (!HasButtonImage() || redrawLock_) return;
  ReadWindowState();
  const bool isDefault = control_ && PropIsTrue(control_, L"Default");
  caption_ = ControlCaption();
  multiLine_ = control_ && PropIsTrue(control_, L"MultiLine");
  const int frame = ButtonFrame(IsPressed(), IsHot(), focused_, isDefault, enabled_);
  TCanvas* canvas = PrepareWork(rect, frame);
  if (!canvas) return;
  SelectFont(canvas);
  canvas->Font()->SetColor(StateTextColor(frame, canvas->Font()->Color()));
  DrawButtonText(canvas, RECT{0, 0, Width(rect), Height(rect)}, DT_CENTER, caption_);
  PutWork(dc, rect);
}

// ---------------------------------------------------------------------------
// TSkinBitButton

TSkinBitButton::TButtonGlyph TSkinBitButton::ReadGlyph() const
{
  TButtonGlyph g;
  if (!control_) return g;
  // The glyph property defaults to "Glyph"; NumGlyphs is at least 1.
  g.graphic = GetObjProp<TGraphic>(control_, glyphProperty_.empty() ? std::wstring_view(L"Glyph") : glyphProperty_);
  g.images = GetObjProp<TImageList>(control_, L"Images");
  g.numGlyphs = std::max(GetIntProp(control_, L"NumGlyphs"), 1);
  g.imageIndex = GetIntProp(control_, L"ImageIndex");
  g.disabledIndex = GetIntProp(control_, L"DisabledIndex");
  // A bitmap wins over an image list; e.g. a 64-pixel glyph with NumGlyphs 4 gives 16-pixel cells.
  // Width 0 means no glyph.
  if (g.graphic && !g.graphic->Empty()) {
    g.width = g.graphic->Width() / g.numGlyphs;
    g.height = g.graphic->Height();
  } else if (g.images && g.imageIndex != -1) {
    g.width = g.images->Width();
    g.height = g.images->Height();
    g.fromImages = true;
  }
  return g;
}

void TSkinBitButton::DrawGlyphAndCaption(TCanvas* canvas, const RECT& area, const TButtonGlyph& glyph, int glyphCell)
{
  int margin = GetIntProp(control_, L"Margin");
  int spacing = GetIntProp(control_, L"Spacing");
  const std::wstring layout = LowerCase(GetPropText(control_, L"Layout"));
  const std::wstring alignment = LowerCase(GetPropText(control_, L"Alignment"));
  const bool right = layout == L"blglyphright";
  const bool top = layout == L"blglyphtop";
  const bool bottom = layout == L"blglyphbottom";
  // Left and right layouts put the glyph and caption side by side; top and bottom stack them.
  const bool across = !top && !bottom;  // glyph and caption side by side

  // Only the first "||" becomes a line break.
  const std::wstring text = ReplaceFirst(caption_, L"||", L"\r\n");
  RECT client = area;
  InflateRect(&client, -2, -2);
  const int cw = Width(client);
  const int ch = Height(client);
  RECT measured{0, 0, cw, ch};
  // The caption is measured in the space the glyph and a 2-pixel gap leave.
  if (across)
    measured.right = std::max(0L, measured.right - (glyph.width + 2));
  else
    measured.bottom = std::max(0L, measured.bottom - (glyph.height + 2));
  if (!text.empty()) canvas->DrawText(measured, text, DT_CALCRECT | DT_WORDBREAK);
  const int tw = text.empty() ? 0 : Width(measured);
  const int th = text.empty() ? 0 : Height(measured);

  const int clientSize = across ? cw : ch;
  const int g = across ? glyph.width : glyph.height;
  const int t = across ? tw : th;
  // Without a glyph or text there is no gap between them.
  if (glyph.width == 0 || tw == 0) spacing = 0;
  // A margin of -1 or centred alignment centres the group. With both -1, margin and spacing are
  // equal thirds: client 92, glyph 16 and text 40 give 12 each, text at 12 + 16 + 12 = 40.
  if (margin != -1 && alignment != L"tacenter") {
    if (spacing == -1) spacing = (clientSize - (margin + g) - t) / 2;
  } else if (spacing != -1) {
    margin = (clientSize - (g + spacing + t)) / 2;
  } else {
    margin = (clientSize - (g + t)) / 3;
    spacing = margin;
  }

  POINT gp{};
  POINT tp{};
  UINT textFlags = DT_WORDBREAK;
  // Centring across the layout direction; the +1 rounds odd remainders up.
  if (across) {
    gp.y = (ch - glyph.height + 1) / 2;
    tp.y = (ch - th + 1) / 2;
  } else {
    gp.x = (cw - glyph.width + 1) / 2;
    tp.x = (cw - tw + 1) / 2;
  }
  // A right-hand glyph is placed from the right edge and the caption to its left, right-aligned.
  if (right) {
    gp.x = cw - margin - glyph.width;
    tp.x = gp.x - spacing - tw;
    textFlags |= DT_RIGHT;
  } else if (top) {
    gp.y = margin;
    tp.y = margin + glyph.height + spacing;
    textFlags |= DT_CENTER;
  } else if (bottom) {
    gp.y = ch - margin - glyph.height;
    tp.y = gp.y - spacing - th;
    textFlags |= DT_CENTER;
  } else {
    gp.x = margin;
    tp.x = margin + glyph.width + spacing;
  }
  // Positions were worked out inside the client area and are shifted by its 2-pixel inset.
  gp.x += client.left;
  gp.y += client.top;
  tp.x += client.left;
  tp.y += client.top;

  // The glyph.
  if (glyph.fromImages) {
    HIMAGELIST list = glyph.images->Handle();
    // A disabled button uses DisabledIndex, or the image list's own disabled drawing when that is
    // -1.
    if (enabled_)
      ImageList_Draw(list, glyph.imageIndex, canvas->Handle(), gp.x, gp.y, ILD_TRANSPARENT);
    else if (glyph.disabledIndex != -1)
      ImageList_Draw(list, glyph.disabledIndex, canvas->Handle(), gp.x, gp.y, ILD_TRANSPARENT);
    else
      glyph.images->Draw(canvas, gp.x, gp.y, glyph.imageIndex, false);
  } else if (glyph.width > 0 && glyph.height > 0) {
    if (auto* bitmap = dynamic_cast<TBitmap*>(glyph.graphic)) {
      // A cell past NumGlyphs falls back to cell 1, e.g. a pressed one-glyph button (cell 3) draws
      // cell 1; cell 2 is grayed even after that fallback.
      const int cell = glyphCell > glyph.numGlyphs ? 1 : glyphCell;
      TBitmap piece(glyph.width, glyph.height, pf24bit);
      BitBlt(piece.Canvas()->Handle(), 0, 0, glyph.width, glyph.height, bitmap->Canvas()->Handle(),
             (cell - 1) * glyph.width, 0, SRCCOPY);
      if (glyphCell == 2) GrayBitmap(&piece);
      // The cell's own bottom-left pixel is its transparent colour.
      const TColor key = piece.Canvas()->Pixel(0, glyph.height - 1);
      TransparentCopy(canvas->Handle(), gp.x, gp.y, glyph.width, glyph.height, piece.Canvas()->Handle(), 0, 0, key);
    } else {
      // Graphics other than bitmaps draw themselves at the glyph position.
      glyph.graphic->Draw(*canvas, RECT{gp.x, gp.y, gp.x + glyph.width, gp.y + glyph.height});
    }
  }

  // The caption.
  if (text.empty()) return;
  RECT box{tp.x, tp.y, tp.x + tw, tp.y + th};
  {
    BrushStyleScope transparent(canvas, bsClear);
    canvas->DrawText(box, text, BiDiFlags(textFlags));
  }
  // The focus rectangle sits 2 pixels around the caption unless the skin sets xoNoFocusRect.
  if (focused_ && !(skinData_ && skinData_->Options().Contains(xoNoFocusRect))) {
    InflateRect(&box, 2, 2);
    canvas->DrawFocusRect(box);
  }
}

void TSkinBitButton::DrawSkin(HDC dc, const RECT& rect)
{
  if (!HasButtonImage() || redrawLock_) return;
  ReadWindowState();
  // A button with its own glyph property name never shows the default frame.
  const bool isDefault = glyphProperty_.empty() && control_ && PropIsTrue(control_, L"Default");
  caption_ = ControlCaption();
  const int frame = ButtonFrame(IsPressed(), IsHot(), focused_, isDefault, enabled_);
  // Pressed shows glyph cell 3, disabled cell 2, every other frame cell 1.
  const int glyphCell = frame == 2 ? 3 : frame == 3 ? 2 : 1;
  TCanvas* canvas = PrepareWork(rect, frame);
  if (!canvas) return;
  SelectFont(canvas);
  canvas->Font()->SetColor(StateTextColor(frame, canvas->Font()->Color()));
  DrawGlyphAndCaption(canvas, RECT{0, 0, Width(rect), Height(rect)}, ReadGlyph(), glyphCell);
  PutWork(dc, rect);
}

// ---------------------------------------------------------------------------
// TSkinSpeedButton

TSkinSpeedButton::~TSkinSpeedButton()
{
  RestoreProc();
}

void TSkinSpeedButton::SubclassSpeedButton(ISkinFormHost* form, TSkinData* skinData, TCanvas* canvas)
{
  // Attaches once: the owner must be a TControl, which is hooked directly and repainted at the
  // end; the applyColor flag is not used.
  if (attached_) return;
  auto* control = dynamic_cast<TControl*>(Owner());
  if (!control) return;
  control_ = control;
  UseSkinData(skinData);
  form_ = form;
  canvas_ = canvas;
  redrawTarget_ = control;
  enabled_ = control->Enabled();
  HookControl(control);
  if (form_) form_->AddSkinner(this);
  attached_ = true;
  attachState_ = StateAttached;
  transparent_ = control->Tag() == TransparentTag || (skinData_ && skinData_->Options().Contains(xoTransparent));
  control->Invalidate();
}

void TSkinSpeedButton::SubclassControl(ISkinFormHost* form, TSkinData* skinData, bool, TCanvas* canvas)
{
  SubclassSpeedButton(form, skinData, canvas);
}

bool TSkinSpeedButton::BeforeMessage(TMessage& msg)
{
  if (!HasButtonImage()) return TSkinControl::BeforeMessage(msg);
  switch (msg.Msg) {
    case WM_PAINT:
      // A paint message carrying a DC is drawn here over the control's client rectangle; one
      // without a DC passes on.
      if (!msg.WParam || !control_) return true;
      DrawSkin(reinterpret_cast<HDC>(msg.WParam), control_->ClientRect());
      msg.Result = 1;
      return false;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      const auto life = LifeToken();
      // The control handles the press first; the pressed bit and repaint follow only if the
      // skinner survived the call.
      CallOldProc(msg);
      if (!*life) return false;
      mouseState_ |= MousePressed;
      PaintWindow(nullptr);
      return false;
    }
    // The release goes on to the control; AfterMessage then clears the pressed bit. No Click is
    // sent from here.
    case WM_LBUTTONUP:
      return true;
  }
  return TSkinButton::BeforeMessage(msg);
}

void TSkinSpeedButton::AfterMessage(TMessage& msg)
{
  if (!HasButtonImage()) {
    TSkinControl::AfterMessage(msg);
    return;
  }
  switch (msg.Msg) {
    case CM_MOUSEENTER:
      mouseState_ |= MouseHot;
      PaintWindow(nullptr);
      break;
    case CM_MOUSELEAVE:
      mouseState_ &= static_cast<uint8_t>(~(MouseHot | MousePressed));
      if (control_ && control_->Visible()) PaintWindow(nullptr);
      break;
    case WM_KEYDOWN:
    case WM_KEYUP:
      if (msg.WParam == VK_SPACE) {
        if (msg.Msg == WM_KEYDOWN)
          mouseState_ |= MousePressed;
        else
          mouseState_ &= static_cast<uint8_t>(~MousePressed);
        PaintWindow(nullptr);
      }
      break;
    case WM_LBUTTONUP:
      mouseState_ &= static_cast<uint8_t>(~MousePressed);
      PaintWindow(nullptr);
      break;
    // These are taken here and kept from TSkinButton's handling.
    case CM_ENABLEDCHANGED:
    case CM_FOCUSCHANGED:
    case WM_ENABLE:
      break;
    case WM_NCDESTROY:
    case CM_RELEASE:
      // The hook is given back when the control's window is destroyed or released.
      RestoreProc();
      break;
    default:
      TSkinButton::AfterMessage(msg);
  }
}

void TSkinSpeedButton::PaintWindow(HDC dc)
{
  if (!control_ || !control_->Visible()) return;
  const RECT r = control_->ClientRect();
  // With a DC the button is drawn into it directly; exceptions from drawing are swallowed so they
  // do not leave the message handler.
  if (dc) {
    try {
      DrawSkin(dc, r);
    } catch (...) {
    }
    return;
  }
  TWinControl* parent = control_->Parent();
  if (!parent || !parent->HandleAllocated()) return;
  HWND window = parent->Handle();
  HDC parentDC = GetDC(window);
  if (!parentDC) return;
  // Without a DC the parent's DC is moved to the control's position and clipped to its size;
  // SaveDC and RestoreDC undo both.
  const int saved = SaveDC(parentDC);
  OffsetViewportOrgEx(parentDC, control_->Left(), control_->Top(), nullptr);
  IntersectClipRect(parentDC, 0, 0, Width(r), Height(r));
  try {
    DrawSkin(parentDC, r);
  } catch (...) {
  }
  RestoreDC(parentDC, saved);
  ReleaseDC(window, parentDC);
}

void TSkinSpeedButton::DrawSkin(HDC dc, const RECT& rect)
{
  // Drawing the parent's background paints the parent's graphic controls,
  // this one among them.
  if (painting_ || !HasButtonImage() || !control_) return;
  painting_ = true;
  // Resets painting_ on every return below.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{painting_};
  if (Width(rect) < 1 || Height(rect) < 1) return;

  // State comes from properties; a speed button never shows focus.
  enabled_ = PropIsTrue(control_, L"Enabled");
  focused_ = false;
  const bool down = PropIsTrue(control_, L"Down");
  const bool flat = PropIsTrue(control_, L"Flat");
  caption_ = ControlCaption();
  int frame = 1;
  int glyphCell = 1;
  // Later checks win: Down beats disabled, disabled beats pressed, pressed beats hot, e.g. a
  // disabled button that is Down gets frame 2 and glyph cell 4.
  if (IsHot()) frame = 4;
  if (IsPressed()) frame = 2, glyphCell = 3;
  if (!enabled_) frame = 3, glyphCell = 2;
  if (down) frame = 2, glyphCell = 4;

  // A flat button shows its frame only when pressed or hot.
  const bool showFrame = !flat || frame == 2 || frame == 4;
  TCanvas* canvas = PrepareWork(rect, showFrame ? frame : 0);
  if (!canvas) return;
  SelectFont(canvas);
  canvas->Font()->SetColor(StateTextColor(frame, canvas->Font()->Color()));
  const RECT area{0, 0, Width(rect), Height(rect)};
  const TButtonGlyph glyph = ReadGlyph();
  // Without a glyph only the centred caption is drawn.
  if (glyph.width > 0 && glyph.height > 0)
    DrawGlyphAndCaption(canvas, area, glyph, glyphCell);
  else
    DrawButtonText(canvas, area, DT_CENTER, caption_);
  PutWork(dc, rect);
}

// ---------------------------------------------------------------------------
// TSkinMenuButton

void TSkinMenuButton::DrawSkin(HDC dc, const RECT& rect)
{
  if (!HasButtonImage() || redrawLock_) return;
  ReadWindowState();
  caption_ = ControlCaption();
  int frame = 1;
  // Focus or hover give frame 4, pressed overrides, and disabled overrides all.
  if (focused_ || IsHot()) frame = 4;
  if (IsPressed()) frame = 2;
  if (!enabled_) frame = 3;
  TCanvas* canvas = PrepareWork(rect, frame);
  if (!canvas) return;
  SelectFont(canvas);
  canvas->Font()->SetColor(StateTextColor(frame, canvas->Font()->Color()));

  const int w = Width(rect);
  const int h = Height(rect);
  const std::wstring text = ReplaceFirst(caption_, L"||", L"\r\n");
  if (!text.empty()) {
    // 17 pixels on the right are kept for the arrow; the text is measured in the rest, inset 2
    // pixels.
    RECT measured{0, 0, w - 17, h};
    InflateRect(&measured, -2, -2);
    canvas->DrawText(measured, text, DT_CALCRECT | DT_WORDBREAK);
    const int tw = Width(measured);
    const int th = Height(measured);
    // Centred in the width left of the arrow, then moved right by the 2-pixel inset.
    const int x = (w - 17 - tw) / 2 + 2;
    const int y = (h - th + 1) / 2;
    RECT box{x, y, x + tw, y + th};
    BrushStyleScope transparent(canvas, bsClear);
    canvas->DrawText(box, text, BiDiFlags(DT_WORDBREAK));
  }

  const TColor arrow = enabled_ ? clWindowText : clBtnShadow;
  // A 6-pixel-wide triangle pointing down, e.g. a 24-pixel-high button puts its top edge at y 11
  // and its tip at y 14.
  const int h2 = h / 2 + 2;
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(arrow);
  canvas->Pen()->SetColor(arrow);
  canvas->Polygon({POINT{w - 12, h2}, POINT{w - 15, h2 - 3}, POINT{w - 9, h2 - 3}});
  PutWork(dc, rect);
}
