/*
 * Skinners for group boxes, plain containers, check boxes and radio buttons, static boxes, size
 * grips, tab sheets and glyph-strip controls of other class libraries, each hooked into
 * TSkinControl's message path. BeforeMessage returns false once the skinner has handled a message
 * itself (mostly by sending paint messages to PaintHandler) and otherwise lets the base or the
 * window decide; AfterMessage reacts after the window procedure ran, usually by redrawing. Most
 * SubclassControl overrides call the base first and compare attached_ before and after, so their
 * own setup runs only on the first successful attach. The check controls share ReadWindowState,
 * GlyphState and DrawStripFrame to pick and draw one cell of the skin's glyph strip, while
 * TSkinObjImage copies skin cells into its own strip and hands it to the control through its
 * properties.
 */
#include "skin/SkinBoxes.h"

#include <algorithm>
#include <vector>

#include "platform/SysUtils.h"
#include "platform/TypInfo.h"
#include "skin/SkinPaintUtil.h"

using namespace skinpaint;

namespace {

// A framework message that asks a data-aware box to show its field again.
constexpr UINT CM_DATACHANGED = CM_BASE + 0xD0;

// Falls back to the system button-face brush when there is no skin data or the skin gives no face
// brush, so frames and fills still get a brush.
HBRUSH FaceBrushOf(TSkinData* skinData)
{
  HBRUSH brush = skinData ? skinData->FaceBrush() : nullptr;
  return brush ? brush : GetSysColorBrush(COLOR_BTNFACE);
}

}  // namespace

// ---------------------------------------------------------------------------
// TSkinGroupBox

void TSkinGroupBox::SubclassControl(ISkinFormHost* form, TSkinData* skinData, bool applyColor, TCanvas* canvas)
{
  // Remembering attached_ before the base call means the class flag is set only on the transition
  // to attached; a repeated call on an attached skinner changes nothing.
  const bool was = attached_;
  TSkinControl::SubclassControl(form, skinData, applyColor, canvas);
  if (!was && attached_) classFlag_ = true;
}

bool TSkinGroupBox::BeforeMessage(TMessage& msg)
{
  // With the class flag set, WM_PAINT is painted here and never reaches the base; without it the
  // base decides.
  if (msg.Msg == WM_PAINT && classFlag_) {
    PaintHandler(msg);
    return false;
  }
  return TSkinControl::BeforeMessage(msg);
}

void TSkinGroupBox::DrawSkin(HDC dc, const RECT& rect)
{
  if (!skinData_) return;
  // The window text comes first; ControlCaption is asked only when that is empty and a framework
  // control exists.
  std::wstring caption = handle_ ? GetWindowCaption(handle_) : std::wstring();
  if (caption.empty() && control_) caption = ControlCaption();
  // Only a control-backed box fills its face first; a bare box is drawn over what the system has
  // already painted.
  if (control_) FillFace(dc, rect);

  DCCanvas canvas(dc);
  if (control_) {
    canvas.Font()->Assign(control_->Font());
  } else {
    canvas.Font()->SetHandle(WindowFont(handle_));
    canvas.Font()->SetColor(skinData_->Colors.ButtonText);
  }
  HDC h = canvas.Handle();
  SIZE zero{};
  // Measures "0" in the selected font so the frame's top runs through the middle of the caption
  // line, e.g. a 16-pixel-high font gives top = rect.top + 7.
  GetTextExtentPoint32A(h, "0", 1, &zero);
  const int top = rect.top + zero.cy / 2 - 1;

  // A bare box: the system's 3D frame goes under the face colour.
  if (!classFlag_) {
    // Two face-brush frames cover the outer two pixel rings from the caption's middle down, hiding
    // the system's frame before the rounded one is drawn.
    RECT frame{rect.left, top, rect.right, rect.bottom};
    ::FrameRect(h, &frame, FaceBrushOf(skinData_));
    InflateRect(&frame, -1, -1);
    ::FrameRect(h, &frame, FaceBrushOf(skinData_));
  }

  canvas.Pen()->SetColor(skinData_->Colors.ButtonShadow);
  canvas.Pen()->SetWidth(1);
  {
    // A clear brush makes RoundRect draw only the outline (corner ellipse 5 by 5); the scope puts
    // the old brush style back at the closing brace.
    BrushStyleScope clear(&canvas, bsClear);
    h = canvas.Handle();
    RoundRect(h, rect.left + 1, top, rect.right - 1, rect.bottom - 1, 5, 5);
  }

  if (!caption.empty()) {
    h = canvas.Handle();
    // An opaque background in the face colour blanks out the frame line behind the caption, so the
    // text cuts the top edge; transparent mode is restored afterwards.
    SetBkMode(h, OPAQUE);
    SetBkColor(h, static_cast<COLORREF>(ColorToRGB(skinData_->Colors.ButtonFace)));
    SetTextColor(h, static_cast<COLORREF>(ColorToRGB(canvas.Font()->Color())));
    // Right alignment comes only from WS_EX_RIGHT of a real window; the caption is inset 8 pixels
    // on both sides.
    const bool right = handle_ && (GetWindowLongAW(GWL_EXSTYLE) & WS_EX_RIGHT) != 0;
    RECT text{rect.left + 8, rect.top, rect.right - 8, rect.bottom};
    UINT flags = DT_EXPANDTABS;
    if (right) flags = BiDiFlags(DT_RIGHT | DT_EXPANDTABS);
    DrawTextW(h, caption.c_str(), static_cast<int>(caption.size()), &text, flags);
    SetBkMode(h, TRANSPARENT);
  }
  // Graphic children are painted over the face only when the skinner paints the whole box.
  if (control_ && classFlag_) PaintChildControls(control_, dc);
}

// ---------------------------------------------------------------------------
// TSkinBox

void TSkinBox::SubclassControl(ISkinFormHost* form, TSkinData* skinData, bool applyColor, TCanvas* canvas)
{
  // The procedure is given back only on the first attach; a call while already attached does
  // nothing more.
  const bool was = attached_;
  TSkinControl::SubclassControl(form, skinData, applyColor, canvas);
  // The colour is all a box takes: its messages stay its own.
  if (!was && attached_) RestoreProc();
}

void TSkinBox::Unsubclass()
{
  TSkinControl::Unsubclass();
  // The state is set to detached after the base ran, whatever the base left in it.
  attachState_ = StateDetached;
}

// ---------------------------------------------------------------------------
// TSkinCheckControl

void TSkinCheckControl::SubclassControl(ISkinFormHost* form, TSkinData* skinData, bool applyColor, TCanvas* canvas)
{
  // Setup runs only on the transition to attached.
  const bool was = attached_;
  TSkinControl::SubclassControl(form, skinData, applyColor, canvas);
  if (was || !attached_) return;
  TBitmap* strip = GlyphStrip();
  // The skinner paints the whole control only for a framework control with a non-empty glyph
  // strip.
  classFlag_ = control_ && strip && !strip->Empty();
  transparent_ = control_->Tag() == TransparentTag || (skinData_ && skinData_->Options().Contains(xoTransparent));
}

bool TSkinCheckControl::BeforeMessage(TMessage& msg)
{
  // The base sees the message first; if it consumed it, nothing more happens here.
  if (!TSkinControl::BeforeMessage(msg)) return false;
  switch (msg.Msg) {
    case WM_ERASEBKGND:
      if (!transparent_) break;
      // In transparent mode the erase paints the parent's background (framework control) or parent
      // colour (bare window) into the given DC; Result 1 reports the background as erased. Without
      // transparency the message goes on to the window.
      if (HDC dc = reinterpret_cast<HDC>(msg.WParam)) {
        if (control_) {
          DrawParentBackground(dc);
        } else if (handle_) {
          RECT client;
          GetClientRect(handle_, &client);
          FillParentColor(dc, client);
        }
      }
      msg.Result = 1;
      return false;
    case WM_PAINT:
    case WM_PRINTCLIENT:
      // Without the class flag the system paints the control itself.
      if (!classFlag_) break;
      PaintHandler(msg);
      return false;
  }
  return true;
}

void TSkinCheckControl::AfterMessage(TMessage& msg)
{
  // These messages change the box at once, so the skinner redraws after the window handled them;
  // all others go to the base.
  switch (msg.Msg) {
    // The system button draws these at once, past WM_PAINT.
    case BM_SETCHECK:
    case BM_SETSTATE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case CM_EXIT:
    case CM_DATACHANGED:
      Redraw();
      break;
    default:
      TSkinControl::AfterMessage(msg);
  }
}

void TSkinCheckControl::ReadWindowState()
{
  // Enabled state comes from WS_DISABLED while the window exists, else from the control; with
  // neither, enabled_ keeps its last value.
  focused_ = handle_ && GetFocus() == handle_;
  if (handle_ && IsWindow(handle_))
    enabled_ = (GetWindowLongAW(GWL_STYLE) & WS_DISABLED) == 0;
  else if (control_)
    enabled_ = control_->Enabled();
}

// Refreshes focus and enabled state first, since GlyphState adds 2 for a disabled control.
int TSkinCheckControl::GlyphFrame()
{
  TBitmap* strip = GlyphStrip();
  if (!strip || strip->Empty()) return 0;
  ReadWindowState();
  return GlyphState();
}

void TSkinCheckControl::DrawSkin(HDC dc, const RECT& rect)
{
  TBitmap* strip = GlyphStrip();
  if (!strip || strip->Empty()) return;
  // At least one frame avoids a division by zero; e.g. a 52-pixel strip of 4 frames gives 13-pixel
  // cells, and a strip narrower than its frame count gives 0 and draws nothing.
  const int frames = std::max(1, GlyphFrameCount());
  const int cellWidth = strip->Width() / frames;
  const int cellHeight = strip->Height();
  if (cellWidth <= 0) return;
  const int state = GlyphFrame();

  const LONG style = handle_ ? GetWindowLongAW(GWL_STYLE) : 0;
  const bool rtl = control_ && control_->UseRightToLeftReading();
  // Centres the box vertically, e.g. a 17-pixel row and a 13-pixel cell give y = rect.top + 2.
  const int y = rect.top + (Height(rect) - cellHeight) / 2;
  RECT box;
  RECT text = rect;
  UINT flags = rtl ? DT_RTLREADING : 0;
  // BS_LEFTTEXT puts the box at the right edge and right-aligns the caption 2 pixels to its left.
  if (style & BS_LEFTTEXT) {
    box = RECT{rect.right - cellWidth, y, rect.right, y + cellHeight};
    text.right = box.left - 2;
    flags |= DT_RIGHT;
  } else {
    box = RECT{rect.left, y, rect.left + cellWidth, y + cellHeight};
    text.left = box.right + 2;
  }
  flags |= DT_WORDBREAK | DT_EXPANDTABS;

  // In transparent mode no face is filled; the background comes from the WM_ERASEBKGND handling
  // above.
  if (classFlag_ && !transparent_) FillFace(dc, rect);
  DrawStripFrame(dc, box, strip, frames, state);
  // For a bare control only the box is drawn over the system's; the caption stays the system's.
  if (!classFlag_) return;

  caption_ = ControlCaption();
  DCCanvas canvas(dc);
  if (control_)
    canvas.Font()->Assign(control_->Font());
  else
    canvas.Font()->SetHandle(WindowFont(handle_));
  // A disabled caption is drawn in the button-shadow colour.
  if (!enabled_) canvas.Font()->SetColor(clBtnShadow);
  BrushStyleScope clear(&canvas, bsClear);
  RECT measured = text;
  // DT_CALCRECT measures the wrapped caption without drawing; it is then centred in the text area,
  // e.g. a 17-pixel area and 13-pixel text give top = text.top + 2.
  canvas.DrawText(measured, caption_, flags | DT_CALCRECT);
  const int top = text.top + (Height(text) - Height(measured)) / 2;
  RECT placed{text.left, top, text.right, top + Height(measured)};
  // The focus rectangle goes down before the caption so the text is drawn over it.
  if (focused_ && !caption_.empty()) DrawTextFocusRect(&canvas, text, flags, caption_);
  canvas.DrawText(placed, caption_, flags);
}

// ---------------------------------------------------------------------------
// TSkinCheckBox

TBitmap* TSkinCheckBox::GlyphStrip() const
{
  // Without skin data there is no strip, and GlyphFrame then returns 0.
  return skinData_ ? skinData_->Buttons()->CheckButton() : nullptr;
}

int TSkinCheckBox::GlyphFrameCount() const
{
  return skinData_ ? skinData_->Buttons()->CheckButtonFrame : 1;
}

void TSkinCheckBox::AfterMessage(TMessage& msg)
{
  // Stored before the base redraw so GlyphState sees it: BST_UNCHECKED 0, BST_CHECKED 1 and
  // BST_INDETERMINATE 2 become 1, 2 and 3.
  if (msg.Msg == BM_SETCHECK) dataCheckState_ = static_cast<int>(msg.WParam) + 1;
  TSkinCheckControl::AfterMessage(msg);
}

int TSkinCheckBox::GlyphState()
{
  // Starts from the window's button state; the control's properties below override it in order.
  const LRESULT button = handle_ ? SendMessageW(handle_, BM_GETSTATE, 0, 0) : 0;
  int state = (button & BST_CHECKED) ? 2 : 1;
  if (control_) {
    if (GetPropInfo(control_, L"State")) {
      const std::wstring text = LowerCase(GetPropText(control_, L"State"));
      // "uncheck" is tested first because "unchecked" also contains "check".
      if (text.find(L"uncheck") != std::wstring::npos)
        state = 1;
      else if (text.find(L"check") != std::wstring::npos)
        state = 2;
      else if (text.find(L"gray") != std::wstring::npos)
        state = 4;
    } else if (GetPropInfo(control_, L"Checked")) {
      state = PropIsTrue(control_, L"Checked") ? 2 : 1;
    }
    // A data-aware box uses the last BM_SETCHECK value, with 3 (indeterminate) mapped to cell 4; a
    // DataBinding property forces cell 1.
    if (GetPropInfo(control_, L"DataField") && dataCheckState_ > 0) state = dataCheckState_ == 3 ? 4 : dataCheckState_;
    if (GetPropInfo(control_, L"DataBinding")) state = 1;
  }
  // Disabled moves 1 to 3 and 2 to 4; an indeterminate button then overrides to 4.
  if (!enabled_) state += 2;
  const bool indeterminate = (button & BST_INDETERMINATE) != 0;
  if (indeterminate) state = 4;
  // A 12-cell strip holds four cells per state: e.g. a checked disabled box (2 + 2 = 4) returns 8,
  // and an indeterminate enabled one returns 9.
  if (GlyphFrameCount() == 12) {
    if (indeterminate) return enabled_ ? 9 : 12;
    if (state == 2) return 5;
    if (state == 3) return 4;
    if (state == 4) return 8;
  }
  return state;
}

// ---------------------------------------------------------------------------
// TSkinRadioButton

TBitmap* TSkinRadioButton::GlyphStrip() const
{
  return skinData_ ? skinData_->Buttons()->RadioButton() : nullptr;
}

int TSkinRadioButton::GlyphFrameCount() const
{
  return skinData_ ? skinData_->Buttons()->RadioButtonFrame : 1;
}

int TSkinRadioButton::GlyphState()
{
  // The window's check state comes first; a Checked property overrides it.
  int state = handle_ && SendMessageW(handle_, BM_GETCHECK, 0, 0) == BST_CHECKED ? 2 : 1;
  if (control_ && GetPropInfo(control_, L"Checked")) state = PropIsTrue(control_, L"Checked") ? 2 : 1;
  if (!enabled_) state += 2;
  // In an 8-cell strip, e.g. an enabled "on" button (2) returns 5 and a disabled one (4) returns
  // 8.
  if (GlyphFrameCount() == 8) {
    if (state == 2) return 5;
    if (state == 3) return 4;
    if (state == 4) return 8;
  }
  return state;
}

// ---------------------------------------------------------------------------
// TSkinBoxH

bool TSkinBoxH::BeforeMessage(TMessage& msg)
{
  switch (msg.Msg) {
    case WM_ERASEBKGND: {
      RECT r;
      // The window rectangle moved to the origin gives the window's full size, filled with the
      // face; Result 0 is returned whether or not a DC was given.
      if (HDC dc = reinterpret_cast<HDC>(msg.WParam); dc && handle_ && GetWindowRect(handle_, &r)) {
        OffsetRect(&r, -r.left, -r.top);
        FillFace(dc, r);
      }
      msg.Result = 0;
      return false;
    }
    case WM_CTLCOLORSTATIC: {
      // The old procedure runs first, and its brush is replaced with the face brush only while the
      // life token still holds true after the call.
      const auto life = LifeToken();
      CallOldProc(msg);
      if (*life) msg.Result = reinterpret_cast<LRESULT>(FaceBrushOf(skinData_));
      return false;
    }
  }
  return TSkinControl::BeforeMessage(msg);
}

// ---------------------------------------------------------------------------
// TSkinSizer

void TSkinSizer::DrawSkin(HDC dc, const RECT& rect)
{
  // The whole rectangle takes the face colour; nothing else is drawn.
  FillFace(dc, rect);
}

// ---------------------------------------------------------------------------
// TSkinTabSheet

bool TSkinTabSheet::BeforeMessage(TMessage& msg)
{
  if (!TSkinControl::BeforeMessage(msg)) return false;
  // With the class flag set every message passes on untouched.
  if (classFlag_) return true;
  switch (msg.Msg) {
    case WM_ERASEBKGND: {
      RECT client;
      // The client area is filled with the face brush and Result 1 reports the background as
      // erased, even without a DC.
      if (HDC dc = reinterpret_cast<HDC>(msg.WParam); dc && handle_ && GetClientRect(handle_, &client))
        ::FillRect(dc, &client, FaceBrushOf(skinData_));
      msg.Result = 1;
      return false;
    }
    case WM_PAINT:
    case WM_PRINTCLIENT:
      PaintHandler(msg);
      return false;
  }
  return true;
}

void TSkinTabSheet::DrawSkin(HDC dc, const RECT& rect)
{
  // Face first, then graphic children over it.
  FillFace(dc, rect);
  if (control_) PaintChildControls(control_, dc);
}

// ---------------------------------------------------------------------------
// TSkinObjImage

TSkinObjImage::TSkinObjImage(TComponent* owner) : TSkinControl(owner), strip_(std::make_unique<TBitmap>()) {}

TSkinObjImage::~TSkinObjImage() = default;

// The base is not called: the fields are set here and the window procedure is never taken. The
// owner must be a TControl; a handle is read only for a windowed one.
void TSkinObjImage::SubclassControl(ISkinFormHost* form, TSkinData* skinData, bool applyColor, TCanvas* canvas)
{
  if (attached_) return;
  auto* control = dynamic_cast<TControl*>(Owner());
  if (!control) return;
  UseSkinData(skinData);
  form_ = form;
  applyColor_ = applyColor;
  canvas_ = canvas;
  control_ = control;
  if (auto* w = dynamic_cast<TWinControl*>(control)) handle_ = w->Handle();
  // The control draws itself from the strip: its messages stay its own.
  if (form_) form_->AddSkinner(this);
  // Runs after skin data and control are set, since BuildGlyphs needs both.
  BuildGlyphs();
  attached_ = true;
  attachState_ = StateAttached;
}

void TSkinObjImage::BuildGlyphs()
{
  // Nothing is built for a control being destroyed or without skin data.
  if (!skinData_ || !control_ || control_->HasState(csDestroying)) return;
  const TDataSkinButton& buttons = *skinData_->Buttons();
  TBitmap* image = kind_ == KindRadioButton ? buttons.RadioButton() : buttons.CheckButton();
  // At least one frame, so the cell width below never divides by zero.
  const int frames = std::max(1, kind_ == KindRadioButton ? buttons.RadioButtonFrame : buttons.CheckButtonFrame);
  if (!image || image->Empty()) return;
  const int cell = image->Width() / frames;
  const int height = image->Height();
  if (cell <= 0) return;

  // Each entry is the zero-based skin cell copied into that slot of the new strip, e.g. with
  // 13-pixel cells the check-box strip is 117 wide and slot 2 (x 26 to 39) takes skin x 52 to 65.
  std::vector<int> cells;
  switch (kind_) {
    case KindCheckBox:
      cells = {0, 1, 4, 0, 1, 4, 2, 3, 4};
      break;
    case KindRadioButton:
      cells = {0, 1, 0, 1, 2, 3};
      break;
    case KindGlyphCheck:
      cells = {0, 1, 4, 0, 1, 4};
      break;
    default:
      return;
  }
  // The strip is filled with fuchsia first; that same colour is handed to the control as its
  // transparent colour.
  strip_->SetPixelFormat(pf24bit);
  strip_->SetSize(cell * static_cast<int>(cells.size()), height);
  TCanvas* target = strip_->Canvas();
  target->Brush()->SetStyle(bsSolid);
  target->Brush()->SetColor(clFuchsia);
  target->FillRect(RECT{0, 0, strip_->Width(), height});
  for (size_t i = 0; i < cells.size(); ++i) {
    // Cells the skin does not have stay transparent.
    if (cells[i] >= frames) continue;
    const RECT source{cells[i] * cell, 0, (cells[i] + 1) * cell, height};
    const RECT dest{static_cast<int>(i) * cell, 0, static_cast<int>(i + 1) * cell, height};
    target->CopyRect(dest, image->Canvas(), source);
  }

  if (kind_ == KindGlyphCheck) {
    auto* properties = GetObjProp<TPersistent>(control_, L"Properties");
    if (auto* glyph = GetObjProp<TBitmap>(properties, L"Glyph")) glyph->Assign(strip_.get());
  } else {
    if (auto* glyphs = GetObjProp<TBitmap>(control_, L"CustomGlyphs")) glyphs->Assign(strip_.get());
    SetPropText(control_, L"transparentcolor", IntToStrW(static_cast<int64_t>(clFuchsia)));
    // Off and on again: the control loads the new strip.
    SetPropText(control_, L"UseCustomGlyphs", L"false");
    SetPropText(control_, L"UseCustomGlyphs", L"true");
  }
  // Repaints the control with the new glyphs.
  control_->Invalidate();
}

void TSkinObjImage::ApplyColor()
{
  // Rebuilds the strip from the current skin data.
  BuildGlyphs();
}

void TSkinObjImage::Unsubclass()
{
  // After the base, the glyphs are taken back unless the control is being destroyed: the Glyph
  // bitmap is cleared, or custom glyphs are turned off.
  TSkinControl::Unsubclass();
  if (!control_ || control_->HasState(csDestroying)) return;
  if (kind_ == KindGlyphCheck) {
    auto* properties = GetObjProp<TPersistent>(control_, L"Properties");
    if (auto* glyph = GetObjProp<TBitmap>(properties, L"Glyph")) glyph->Assign(nullptr);
  } else if (kind_ == KindCheckBox || kind_ == KindRadioButton) {
    SetPropText(control_, L"UseCustomGlyphs", L"false");
  }
}
