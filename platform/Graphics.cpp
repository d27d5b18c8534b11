// Colours, fonts, brushes, pens, the canvas and the graphic base class.
#include "platform/Graphics.h"

#include <algorithm>

#include "platform/Filer.h"

// ---------------------------------------------------------------------------
// Colours

namespace {

// ColorToString and StringToColor look colours up in both directions through this table, and the
// Color properties of fonts, brushes and pens use it as their idents. A colour that is not listed
// is written as hexadecimal, and a name that is not listed must parse as a number.
const TIdentMapEntry kColors[] = {
    {clBlack, L"clBlack"},
    {clMaroon, L"clMaroon"},
    {clGreen, L"clGreen"},
    {clOlive, L"clOlive"},
    {clNavy, L"clNavy"},
    {clPurple, L"clPurple"},
    {clTeal, L"clTeal"},
    {clGray, L"clGray"},
    {clSilver, L"clSilver"},
    {clRed, L"clRed"},
    {clLime, L"clLime"},
    {clYellow, L"clYellow"},
    {clBlue, L"clBlue"},
    {clFuchsia, L"clFuchsia"},
    {clAqua, L"clAqua"},
    {clWhite, L"clWhite"},
    {clMoneyGreen, L"clMoneyGreen"},
    {clSkyBlue, L"clSkyBlue"},
    {clCream, L"clCream"},
    {clMedGray, L"clMedGray"},
    {clLtGray, L"clLtGray"},
    {clDkGray, L"clDkGray"},
    {clActiveBorder, L"clActiveBorder"},
    {clActiveCaption, L"clActiveCaption"},
    {clAppWorkSpace, L"clAppWorkSpace"},
    {clBackground, L"clBackground"},
    {clBtnFace, L"clBtnFace"},
    {clBtnHighlight, L"clBtnHighlight"},
    {clBtnShadow, L"clBtnShadow"},
    {clBtnText, L"clBtnText"},
    {clCaptionText, L"clCaptionText"},
    {clDefault, L"clDefault"},
    {clGradientActiveCaption, L"clGradientActiveCaption"},
    {clGradientInactiveCaption, L"clGradientInactiveCaption"},
    {clGrayText, L"clGrayText"},
    {clHighlight, L"clHighlight"},
    {clHighlightText, L"clHighlightText"},
    {clHotLight, L"clHotLight"},
    {clInactiveBorder, L"clInactiveBorder"},
    {clInactiveCaption, L"clInactiveCaption"},
    {clInactiveCaptionText, L"clInactiveCaptionText"},
    {clInfoBk, L"clInfoBk"},
    {clInfoText, L"clInfoText"},
    {clMenu, L"clMenu"},
    {clMenuBar, L"clMenuBar"},
    {clMenuHighlight, L"clMenuHighlight"},
    {clMenuText, L"clMenuText"},
    {clNone, L"clNone"},
    {clScrollBar, L"clScrollBar"},
    {cl3DDkShadow, L"cl3DDkShadow"},
    {cl3DLight, L"cl3DLight"},
    {clWindow, L"clWindow"},
    {clWindowFrame, L"clWindowFrame"},
    {clWindowText, L"clWindowText"},
};

// Gives the names of the Charset property of TFont. A charset byte not listed here has no name and
// is handled by whatever TIdentMap does with unknown values.
const TIdentMapEntry kCharsets[] = {
    {ANSI_CHARSET, L"ANSI_CHARSET"},
    {DEFAULT_CHARSET, L"DEFAULT_CHARSET"},
    {SYMBOL_CHARSET, L"SYMBOL_CHARSET"},
    {MAC_CHARSET, L"MAC_CHARSET"},
    {SHIFTJIS_CHARSET, L"SHIFTJIS_CHARSET"},
    {HANGEUL_CHARSET, L"HANGEUL_CHARSET"},
    {JOHAB_CHARSET, L"JOHAB_CHARSET"},
    {GB2312_CHARSET, L"GB2312_CHARSET"},
    {CHINESEBIG5_CHARSET, L"CHINESEBIG5_CHARSET"},
    {GREEK_CHARSET, L"GREEK_CHARSET"},
    {TURKISH_CHARSET, L"TURKISH_CHARSET"},
    {VIETNAMESE_CHARSET, L"VIETNAMESE_CHARSET"},
    {HEBREW_CHARSET, L"HEBREW_CHARSET"},
    {ARABIC_CHARSET, L"ARABIC_CHARSET"},
    {BALTIC_CHARSET, L"BALTIC_CHARSET"},
    {RUSSIAN_CHARSET, L"RUSSIAN_CHARSET"},
    {THAI_CHARSET, L"THAI_CHARSET"},
    {EASTEUROPE_CHARSET, L"EASTEUROPE_CHARSET"},
    {OEM_CHARSET, L"OEM_CHARSET"},
};

}  // namespace

TColor ColorToRGB(TColor color)
{
  // A negative colour stands for a system colour. Its low byte is the index passed to GetSysColor,
  // so a colour whose low byte is 5 asks for system colour 5. Every other value is already an RGB
  // value and is returned as it is.
  if (color < 0) return static_cast<TColor>(GetSysColor(color & 0xFF));
  return color;
}

TIdentMap ColorIdents()
{
  // The tables have static storage, so the returned map stays valid for the life of the program.
  return kColors;
}

TIdentMap CharsetIdents()
{
  return kCharsets;
}

std::wstring ColorToString(TColor color)
{
  std::wstring name;
  if (IntToIdent(kColors, color, name)) return name;
  // A colour with no name is written as '$' and eight hex digits of its bit pattern, so 0x00123456
  // becomes "$00123456".
  return Format(L"$%.8X", static_cast<unsigned>(color));
}

TColor StringToColor(std::wstring_view text)
{
  int32_t value;
  // A known name wins over any attempt to parse the text as a number.
  if (IdentToInt(kColors, text, value)) return value;
  // Anything from INT32_MIN to UINT32_MAX is accepted. Values above INT32_MAX keep their 32-bit
  // pattern, so 4294967295 gives the same colour as -1. Values outside that range, and text that
  // is not a number, raise EConvertError.
  int64_t n;
  if (!TryStrToInt64(text, n) || n < INT32_MIN || n > UINT32_MAX)
    throw EConvertError(L"'" + std::wstring(text) + L"' is not a valid colour");
  return static_cast<TColor>(static_cast<uint32_t>(n));
}

// ---------------------------------------------------------------------------
// Fonts, brushes, pens

void TGraphicsObject::Changed()
{
  // With no subscriber a change is simply not reported; the stale flags of the subclasses are
  // still set.
  if (OnChange) OnChange(this);
}

void TFont::Publish(TPublisher<TFont>& p)
{
  p.Property(L"Charset", &TFont::Charset, &TFont::SetCharset).Idents(CharsetIdents());
  p.Property(L"Color", &TFont::Color, &TFont::SetColor).Idents(ColorIdents());
  p.Property(L"Height", &TFont::Height, &TFont::SetHeight);
  p.Property(L"Name", &TFont::Name, &TFont::SetName);
  p.Property(L"Pitch", &TFont::Pitch, &TFont::SetPitch).Default(fpDefault);
  // Size is derived from Height and pixelsPerInch_, so only Height is written to the layout.
  // Reading Height alone restores the size.
  p.Property(L"Size", &TFont::Size, &TFont::SetSize).Stored(false);
  p.Property(L"Style", &TFont::Style, &TFont::SetStyle);
}

int ScreenPixelsPerInch()
{
  // Fixed for the life of the process; asked once, since every control's
  // font starts from it.
  static const int ppi = [] {
    HDC screen = GetDC(nullptr);
    const int value = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return value;
  }();
  return ppi;
}

TFont::TFont()
{
  LOGFONTW lf{};
  // The default GUI font gives both the name and the height. If that query fails, only the name is
  // set to Tahoma, and the height keeps its member default.
  if (GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf)) {
    name_ = lf.lfFaceName;
    height_ = lf.lfHeight;
  } else {
    name_ = L"Tahoma";
  }
  pixelsPerInch_ = ScreenPixelsPerInch();
}

TFont::~TFont()
{
  if (handle_) DeleteObject(handle_);
}

void TFont::Changed()
{
  stale_ = true;
  TGraphicsObject::Changed();
}

LOGFONTW TFont::LogFont() const
{
  LOGFONTW lf{};
  // Escapement and orientation both take orientation_, so text rotates together with its
  // characters. Weight has only two values, bold or normal.
  lf.lfHeight = height_;
  lf.lfEscapement = lf.lfOrientation = orientation_;
  lf.lfWeight = style_.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = style_.Contains(fsItalic);
  lf.lfUnderline = style_.Contains(fsUnderline);
  lf.lfStrikeOut = style_.Contains(fsStrikeOut);
  lf.lfCharSet = charset_;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = quality_;
  lf.lfPitchAndFamily = pitch_ == fpFixed ? FIXED_PITCH : pitch_ == fpVariable ? VARIABLE_PITCH : DEFAULT_PITCH;
  // Names longer than LF_FACESIZE-1 characters are cut off so that the terminating null still
  // fits.
  lstrcpynW(lf.lfFaceName, name_.c_str(), LF_FACESIZE);
  return lf;
}

void TFont::SetLogFont(const LOGFONTW& lf)
{
  height_ = lf.lfHeight;
  orientation_ = lf.lfEscapement;
  TFontStyles s;
  // Any weight from FW_BOLD up counts as bold; lighter weights, such as semibold, are dropped to
  // normal. The colour is not part of a LOGFONTW and is left as it is.
  if (lf.lfWeight >= FW_BOLD) s.Include(fsBold);
  if (lf.lfItalic) s.Include(fsItalic);
  if (lf.lfUnderline) s.Include(fsUnderline);
  if (lf.lfStrikeOut) s.Include(fsStrikeOut);
  style_ = s;
  charset_ = lf.lfCharSet;
  quality_ = lf.lfQuality;
  // Only the two pitch bits are kept; the family bits of lfPitchAndFamily are dropped. An unknown
  // pitch becomes fpDefault.
  int pitch = lf.lfPitchAndFamily & 3;
  pitch_ = pitch == FIXED_PITCH ? fpFixed : pitch == VARIABLE_PITCH ? fpVariable : fpDefault;
  name_ = lf.lfFaceName;
  // One Changed for the whole font, so listeners are told once rather than once for each field.
  Changed();
}

HFONT TFont::Handle()
{
  // The GDI font is built lazily and rebuilt after any change. The old handle is deleted only
  // here, after Changed has already let a canvas take it out of its DC.
  if (!handle_ || stale_) {
    if (handle_) DeleteObject(handle_);
    LOGFONTW lf = LogFont();
    handle_ = CreateFontIndirectW(&lf);
    stale_ = false;
  }
  return handle_;
}

void TFont::SetHandle(HFONT font)
{
  LOGFONTW lf{};
  // The handle is only read, not kept. A null handle, or one GetObjectW cannot read, leaves the
  // font unchanged; otherwise the next Handle() builds a new font from the copied values.
  if (font && GetObjectW(font, sizeof lf, &lf)) SetLogFont(lf);
}

void TFont::Assign(TPersistent* source)
{
  if (auto* f = dynamic_cast<TFont*>(source)) {
    color_ = f->color_;
    height_ = f->height_;
    name_ = f->name_;
    style_ = f->style_;
    charset_ = f->charset_;
    pitch_ = f->pitch_;
    orientation_ = f->orientation_;
    quality_ = f->quality_;
    // When the two fonts come from different resolutions, the point size is kept rather than the
    // pixel height. A height of -16 at 96 ppi is 12 points, which becomes MulDiv(12, -120, 72) =
    // -20 at 120 ppi.
    if (pixelsPerInch_ != f->pixelsPerInch_) height_ = MulDiv(f->Size(), -pixelsPerInch_, 72);
    Changed();
    return;
  }
  TGraphicsObject::Assign(source);
}

void TFont::SetColor(TColor color)
{
  if (color == color_) return;
  color_ = color;
  // The colour is not part of the font handle, but the canvas applies it on change.
  TGraphicsObject::Changed();
}

void TFont::SetHeight(int height)
{
  if (height == height_) return;
  height_ = height;
  Changed();
}

int TFont::Size() const
{
  // The height is negative for a character height, so Size is positive. Example: height -16 at 96
  // ppi gives -MulDiv(-16, 72, 96) = 12 points. MulDiv rounds rather than truncates.
  return -MulDiv(height_, 72, pixelsPerInch_);
}

void TFont::SetSize(int points)
{
  // Example: 9 points at 96 ppi gives a height of -12. SetHeight then skips the change if the
  // height is already -12.
  SetHeight(-MulDiv(points, pixelsPerInch_, 72));
}

void TFont::SetName(const std::wstring& name)
{
  // An empty name is ignored, so a font always keeps some face name.
  if (name == name_ || name.empty()) return;
  name_ = name;
  Changed();
}

void TFont::SetStyle(TFontStyles style)
{
  if (style == style_) return;
  style_ = style;
  Changed();
}

void TFont::SetCharset(uint8_t charset)
{
  if (charset == charset_) return;
  charset_ = charset;
  Changed();
}

void TFont::SetPitch(TFontPitch pitch)
{
  if (pitch == pitch_) return;
  pitch_ = pitch;
  Changed();
}

void TBrush::Publish(TPublisher<TBrush>& p)
{
  // Brush defaults are a solid white brush, so only colours and styles that differ from these are
  // written.
  p.Property(L"Color", &TBrush::Color, &TBrush::SetColor).Idents(ColorIdents()).Default(clWhite);
  p.Property(L"Style", &TBrush::Style, &TBrush::SetStyle).Default(bsSolid);
}

TBrush::~TBrush()
{
  if (handle_) DeleteObject(handle_);
}

void TBrush::Changed()
{
  stale_ = true;
  TGraphicsObject::Changed();
}

HBRUSH TBrush::Handle()
{
  if (!handle_ || stale_) {
    if (handle_) DeleteObject(handle_);  // stock objects ignore it
    stale_ = false;
    // A pattern bitmap takes priority over the style and the colour. stale_ is cleared before the
    // new handle exists, so a failed creation is not retried until the next change.
    if (bitmap_ && bitmap_->Handle())
      handle_ = CreatePatternBrush(bitmap_->Handle());
    else if (style_ == bsSolid)
      handle_ = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(color_)));
    else if (style_ == bsClear)
      handle_ = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    else {
      // Indexed by style_ - bsHorizontal, which relies on the hatched styles following
      // bsHorizontal in the order of this table.
      static const int hatches[] = {HS_HORIZONTAL, HS_VERTICAL, HS_FDIAGONAL, HS_BDIAGONAL, HS_CROSS, HS_DIAGCROSS};
      handle_ = CreateHatchBrush(hatches[style_ - bsHorizontal], static_cast<COLORREF>(ColorToRGB(color_)));
    }
  }
  return handle_;
}

void TBrush::Assign(TPersistent* source)
{
  if (auto* b = dynamic_cast<TBrush*>(source)) {
    color_ = b->color_;
    style_ = b->style_;
    bitmap_ = b->bitmap_;
    Changed();
    return;
  }
  TGraphicsObject::Assign(source);
}

void TBrush::SetColor(TColor color)
{
  // On a clear brush, even setting the current colour counts as a change, because it switches the
  // brush to bsSolid so that the colour shows.
  if (color == color_ && style_ != bsClear) return;
  color_ = color;
  if (style_ == bsClear) style_ = bsSolid;
  Changed();
}

void TBrush::SetStyle(TBrushStyle style)
{
  if (style == style_) return;
  style_ = style;
  Changed();
}

void TBrush::SetBitmap(TBitmap* bitmap)
{
  // No equality check is made: setting a bitmap always marks the brush changed, and setting null
  // falls back to the style on the next Handle().
  bitmap_ = bitmap;
  Changed();
}

void TPen::Publish(TPublisher<TPen>& p)
{
  // Pen defaults are a solid black pen, 1 pixel wide, in copy mode.
  p.Property(L"Color", &TPen::Color, &TPen::SetColor).Idents(ColorIdents()).Default(clBlack);
  p.Property(L"Mode", &TPen::Mode, &TPen::SetMode).Default(pmCopy);
  p.Property(L"Style", &TPen::Style, &TPen::SetStyle).Default(psSolid);
  p.Property(L"Width", &TPen::Width, &TPen::SetWidth).Default(1);
}

TPen::~TPen()
{
  if (handle_) DeleteObject(handle_);
}

void TPen::Changed()
{
  stale_ = true;
  TGraphicsObject::Changed();
}

HPEN TPen::Handle()
{
  if (!handle_ || stale_) {
    if (handle_) DeleteObject(handle_);
    // The table is indexed directly by TPenStyle, so its order must match that enum. The mode is
    // not part of the pen and is applied by the canvas with SetROP2.
    static const int styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME};
    handle_ = CreatePen(styles[style_], width_, static_cast<COLORREF>(ColorToRGB(color_)));
    stale_ = false;
  }
  return handle_;
}

void TPen::Assign(TPersistent* source)
{
  if (auto* p = dynamic_cast<TPen*>(source)) {
    color_ = p->color_;
    width_ = p->width_;
    style_ = p->style_;
    mode_ = p->mode_;
    Changed();
    return;
  }
  TGraphicsObject::Assign(source);
}

void TPen::SetColor(TColor color)
{
  if (color == color_) return;
  color_ = color;
  Changed();
}

void TPen::SetWidth(int width)
{
  // Negative widths are ignored without notice. A width of 0 is passed on to CreatePen as it is.
  if (width == width_ || width < 0) return;
  width_ = width;
  Changed();
}

void TPen::SetStyle(TPenStyle style)
{
  if (style == style_) return;
  style_ = style;
  Changed();
}

void TPen::SetMode(TPenMode mode)
{
  if (mode == mode_) return;
  mode_ = mode;
  Changed();
}

// ---------------------------------------------------------------------------
// Canvas

TCanvas::TCanvas()
{
  // Any change to the font, pen or brush takes that object out of the DC. RequiredState then
  // selects the new handle before the next drawing call.
  font_.OnChange = TNotifyEvent(this, &TCanvas::FontChanged);
  pen_.OnChange = TNotifyEvent(this, &TCanvas::PenChanged);
  brush_.OnChange = TNotifyEvent(this, &TCanvas::BrushChanged);
}

TCanvas::~TCanvas()
{
  // Puts back the objects the DC held before the canvas selected its own, so they are no longer
  // selected when the canvas's font, pen and brush delete their handles.
  SetHandle(nullptr);
}

HDC TCanvas::Handle()
{
  // Callers that draw on the raw DC get it with the font, pen and brush already selected.
  // OnChanging also fires first, as for any drawing call.
  Changing();
  RequiredState(kAll);
  return handle_;
}

void TCanvas::SetHandle(HDC dc)
{
  if (dc == handle_) return;
  if (handle_) DeselectHandles();
  handle_ = dc;
  // A new DC starts with nothing of the canvas selected, so the next drawing call selects the
  // font, pen and brush again.
  state_ = dc ? unsigned(kHandle) : 0u;
}

void TCanvas::DeselectHandles()
{
  if (!handle_) return;
  // Restores the DC's original objects; kHandle stays set and the DC itself is kept.
  if (state_ & kFont) SelectObject(handle_, oldFont_);
  if (state_ & kPen) SelectObject(handle_, oldPen_);
  if (state_ & kBrush) SelectObject(handle_, oldBrush_);
  state_ &= ~(kFont | kPen | kBrush);
}

void TCanvas::RequiredState(unsigned required)
{
  // Only the missing parts are set up. A call that needs kHandle | kPen on a canvas that already
  // has the pen selected does nothing.
  unsigned needed = required & ~state_;
  if (!needed) return;
  if (needed & kHandle) {
    CreateHandle();
    // CreateHandle is given one chance to provide a DC; if it leaves none, drawing is refused.
    if (!handle_) throw EInvalidOperation(L"Canvas does not allow drawing");
  }
  if (needed & kFont) {
    oldFont_ = SelectObject(handle_, font_.Handle());
    // The text colour is set only when the font is selected. Changing the font colour therefore
    // works through SetColor's Changed, which deselects the font so that this line runs again.
    SetTextColor(handle_, static_cast<COLORREF>(ColorToRGB(font_.Color())));
  }
  if (needed & kPen) {
    oldPen_ = SelectObject(handle_, pen_.Handle());
    static const int modes[] = {R2_BLACK,       R2_WHITE,      R2_NOP,         R2_NOT,
                                R2_COPYPEN,     R2_NOTCOPYPEN, R2_MERGEPENNOT, R2_MASKPENNOT,
                                R2_MERGENOTPEN, R2_MASKNOTPEN, R2_MERGEPEN,    R2_NOTMERGEPEN,
                                R2_MASKPEN,     R2_NOTMASKPEN, R2_XORPEN,      R2_NOTXORPEN};
    // The table is indexed by TPenMode, so its order must match that enum.
    SetROP2(handle_, modes[pen_.Mode()]);
  }
  if (needed & kBrush) {
    // Resets the brush origin, so hatches and patterns line up again when the brush is selected.
    UnrealizeObject(brush_.Handle());
    oldBrush_ = SelectObject(handle_, brush_.Handle());
    COLORREF color = static_cast<COLORREF>(ColorToRGB(brush_.Color()));
    if (brush_.Style() == bsSolid) {
      SetBkColor(handle_, color);
      SetBkMode(handle_, OPAQUE);
    } else {
      // Hatches are drawn over what is there, as the brush style promises.
      SetBkColor(handle_, ~color & 0xFFFFFF);
      // With a solid brush, OPAQUE mode fills the gaps of dashed lines and the cells behind text
      // with the brush colour.
      SetBkMode(handle_, TRANSPARENT);
    }
  }
  state_ |= needed;
}

void TCanvas::FontChanged(TObject*)
{
  // Runs before the font deletes its old handle, so the handle is out of the DC when it is
  // deleted.
  if (state_ & kFont) {
    SelectObject(handle_, oldFont_);
    state_ &= ~kFont;
  }
}

void TCanvas::PenChanged(TObject*)
{
  if (state_ & kPen) {
    SelectObject(handle_, oldPen_);
    state_ &= ~kPen;
  }
}

void TCanvas::BrushChanged(TObject*)
{
  if (state_ & kBrush) {
    SelectObject(handle_, oldBrush_);
    state_ &= ~kBrush;
  }
}

void TCanvas::Refresh()
{
  // Makes the next drawing call select the font, pen and brush afresh, for example after something
  // else has changed the DC.
  DeselectHandles();
}

void TCanvas::Changing()
{
  if (OnChanging) OnChanging(this);
}

void TCanvas::Changed()
{
  if (OnChange) OnChange(this);
}

void TCanvas::Lock()
{
  lock_.Enter();
  // The count records how many holds are open, nested ones included. Each Lock, and each TryLock
  // that succeeded, needs one Unlock.
  ++lockCount_;
}

void TCanvas::Unlock()
{
  --lockCount_;
  lock_.Leave();
}

bool TCanvas::TryLock()
{
  if (!lock_.TryEnter()) return false;
  ++lockCount_;
  return true;
}

void TCanvas::MoveTo(int x, int y)
{
  // Only moves the current position; nothing is drawn, so neither change event fires.
  RequiredState(kHandle);
  MoveToEx(handle_, x, y, nullptr);
}

void TCanvas::LineTo(int x, int y)
{
  Changing();
  // The brush is selected as well, so closed figures drawn from here fill with the current brush.
  RequiredState(kHandle | kPen | kBrush);
  ::LineTo(handle_, x, y);
  Changed();
}

POINT TCanvas::PenPos()
{
  RequiredState(kHandle);
  POINT p{};
  GetCurrentPositionEx(handle_, &p);
  return p;
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
  Changing();
  RequiredState(kHandle | kPen | kBrush);
  ::Rectangle(handle_, x1, y1, x2, y2);
  Changed();
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2)
{
  Changing();
  RequiredState(kHandle | kPen | kBrush);
  ::Ellipse(handle_, x1, y1, x2, y2);
  Changed();
}

void TCanvas::Polygon(const std::vector<POINT>& points)
{
  Changing();
  RequiredState(kHandle | kPen | kBrush);
  ::Polygon(handle_, points.data(), static_cast<int>(points.size()));
  Changed();
}

void TCanvas::Polyline(const std::vector<POINT>& points)
{
  Changing();
  RequiredState(kHandle | kPen | kBrush);
  ::Polyline(handle_, points.data(), static_cast<int>(points.size()));
  Changed();
}

void TCanvas::FillRect(const RECT& rect)
{
  Changing();
  // The brush handle is passed directly to ::FillRect; selecting the brush is still needed for the
  // background colour and mode.
  RequiredState(kHandle | kBrush);
  ::FillRect(handle_, &rect, brush_.Handle());
  Changed();
}

void TCanvas::FrameRect(const RECT& rect)
{
  Changing();
  RequiredState(kHandle | kBrush);
  ::FrameRect(handle_, &rect, brush_.Handle());
  Changed();
}

void TCanvas::DrawFocusRect(const RECT& rect)
{
  Changing();
  RequiredState(kHandle | kBrush);
  ::DrawFocusRect(handle_, &rect);
  Changed();
}

void TCanvas::TextOut(int x, int y, std::wstring_view text)
{
  Changing();
  // The brush decides the text background. A solid brush fills the cells behind the glyphs; a
  // hatched or clear brush leaves them transparent.
  RequiredState(kHandle | kFont | kBrush);
  ExtTextOutW(handle_, x, y, static_cast<UINT>(textFlags_), nullptr, text.data(), static_cast<UINT>(text.size()),
              nullptr);
  Changed();
}

void TCanvas::TextRect(const RECT& rect, int x, int y, std::wstring_view text)
{
  Changing();
  RequiredState(kHandle | kFont | kBrush);
  // Output is always clipped to the rectangle. Any ETO_OPAQUE in textFlags_ is removed, so only
  // the brush style decides whether the whole rectangle is filled.
  UINT options = ETO_CLIPPED | (static_cast<UINT>(textFlags_) & ~ETO_OPAQUE);
  if (brush_.Style() != bsClear) options |= ETO_OPAQUE;
  ExtTextOutW(handle_, x, y, options, &rect, text.data(), static_cast<UINT>(text.size()), nullptr);
  Changed();
}

int TCanvas::DrawText(RECT& rect, std::wstring_view text, UINT format)
{
  Changing();
  RequiredState(kHandle | kFont | kBrush);
  // Returns the height of the drawn text. With DT_CALCRECT in the format, the rectangle is
  // measured and nothing is drawn.
  int h = DrawTextW(handle_, text.data(), static_cast<int>(text.size()), &rect, format);
  Changed();
  return h;
}

SIZE TCanvas::TextExtent(std::wstring_view text)
{
  // Measures without drawing, so neither change event fires. The result depends on the canvas font
  // being selected.
  RequiredState(kHandle | kFont);
  SIZE size{};
  GetTextExtentPoint32W(handle_, text.data(), static_cast<int>(text.size()), &size);
  return size;
}

void TCanvas::Draw(int x, int y, TGraphic* graphic)
{
  if (!graphic || graphic->Empty()) return;
  // Draws at the graphic's own size: a 16x16 graphic at (10, 20) fills (10, 20, 26, 36). A null or
  // empty graphic draws nothing.
  RECT r{x, y, x + graphic->Width(), y + graphic->Height()};
  StretchDraw(r, graphic);
}

void TCanvas::StretchDraw(const RECT& rect, TGraphic* graphic)
{
  if (!graphic || graphic->Empty()) return;
  Changing();
  // Everything is selected first, so the graphic draws with the canvas's current font, pen and
  // brush.
  RequiredState(kAll);
  graphic->Draw(*this, rect);
  Changed();
}

void TCanvas::CopyRect(const RECT& dest, TCanvas* source, const RECT& sourceRect)
{
  Changing();
  RequiredState(kHandle | kBrush);
  // Getting the source handle fires the source's OnChanging and selects its objects.
  HDC from = source->Handle();
  // COLORONCOLOR drops rows and columns when shrinking rather than blending them. The previous
  // mode is restored afterwards.
  int oldMode = SetStretchBltMode(handle_, COLORONCOLOR);
  StretchBlt(handle_, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, from, sourceRect.left,
             sourceRect.top, sourceRect.right - sourceRect.left, sourceRect.bottom - sourceRect.top, copyMode_);
  SetStretchBltMode(handle_, oldMode);
  Changed();
}

void TCanvas::BrushCopy(const RECT& dest, TBitmap* bitmap, const RECT& source, TColor color)
{
  // Replaces every pixel of colour in the source part of bitmap with the canvas brush, then
  // stretches the result into dest. A null or empty bitmap draws nothing.
  if (!bitmap || bitmap->Empty()) return;
  Changing();
  RequiredState(kHandle | kBrush);
  int dw = dest.right - dest.left, dh = dest.bottom - dest.top;
  int sw = source.right - source.left, sh = source.bottom - source.top;
  // The mask: white where the bitmap has the colour.
  HDC src = bitmap->Canvas()->Handle();
  HDC maskDC = CreateCompatibleDC(handle_);
  HBITMAP mask = CreateBitmap(sw, sh, 1, 1, nullptr);
  HGDIOBJ oldMask = SelectObject(maskDC, mask);
  COLORREF oldBk = SetBkColor(src, static_cast<COLORREF>(ColorToRGB(color)));
  // The colour-to-monochrome copy makes a pixel 1 where it equals the source's background colour,
  // which has just been set to color.
  BitBlt(maskDC, 0, 0, sw, sh, src, source.left, source.top, SRCCOPY);
  SetBkColor(src, oldBk);
  // The picture with the colour's pixels black, then the brush where the mask is.
  HDC workDC = CreateCompatibleDC(handle_);
  HBITMAP work = CreateCompatibleBitmap(handle_, sw, sh);
  HGDIOBJ oldWork = SelectObject(workDC, work);
  BitBlt(workDC, 0, 0, sw, sh, src, source.left, source.top, SRCCOPY);
  // A monochrome source turns its 0 bits into the text colour, 1 bits into the background.
  COLORREF oldText = SetTextColor(workDC, RGB(255, 255, 255));
  // White for the mask's 0 bits and black for its 1 bits, so that SRCAND keeps the other pixels
  // and blacks out the pixels of that colour.
  oldBk = SetBkColor(workDC, RGB(0, 0, 0));
  BitBlt(workDC, 0, 0, sw, sh, maskDC, 0, 0, SRCAND);
  HGDIOBJ oldBrush = SelectObject(workDC, brush_.Handle());
  // The mapping is now reversed so that the mask's 1 bits are white. P & S then keeps the brush
  // only over those pixels, and ORing onto the black pixels paints them with the brush.
  SetTextColor(workDC, RGB(0, 0, 0));
  SetBkColor(workDC, RGB(255, 255, 255));
  BitBlt(workDC, 0, 0, sw, sh, maskDC, 0, 0, 0x00EA02E9 /* D | (P & S) */);
  SelectObject(workDC, oldBrush);
  SetTextColor(workDC, oldText);
  SetBkColor(workDC, oldBk);
  int oldMode = SetStretchBltMode(handle_, COLORONCOLOR);
  StretchBlt(handle_, dest.left, dest.top, dw, dh, workDC, 0, 0, sw, sh, SRCCOPY);
  SetStretchBltMode(handle_, oldMode);
  // Each DC gets its original bitmap back before the work bitmaps are deleted, since a bitmap
  // still selected into a DC cannot be deleted.
  SelectObject(workDC, oldWork);
  DeleteObject(work);
  DeleteDC(workDC);
  SelectObject(maskDC, oldMask);
  DeleteObject(mask);
  DeleteDC(maskDC);
  Changed();
}

TColor TCanvas::Pixel(int x, int y)
{
  RequiredState(kHandle);
  // The result is a COLORREF. For a point outside the clip region GetPixel reports CLR_INVALID,
  // which arrives here as that bit pattern.
  return static_cast<TColor>(GetPixel(handle_, x, y));
}

void TCanvas::SetPixel(int x, int y, TColor color)
{
  Changing();
  RequiredState(kHandle | kPen);
  ::SetPixel(handle_, x, y, static_cast<COLORREF>(ColorToRGB(color)));
  Changed();
}

RECT TCanvas::ClipRect()
{
  RequiredState(kHandle);
  RECT r{};
  // The box is in the DC's logical coordinates; with no clipping region set, it is the whole
  // drawable area.
  GetClipBox(handle_, &r);
  return r;
}

// ---------------------------------------------------------------------------
// TGraphic

void TGraphic::SetSize(int, int)
{
  // A graphic class that does not override this cannot be resized; it raises the error with its
  // own class name.
  throw EInvalidGraphicOperation(L"Cannot change the size of a " + ClassName());
}

void TGraphic::LoadFromFile(const std::wstring& fileName)
{
  // Other programs may read the file but not write to it while it loads. The stream closes when it
  // goes out of scope, also when loading raises an error.
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TGraphic::SaveToFile(const std::wstring& fileName)
{
  TFileStream file(fileName, fmCreate);
  SaveToStream(file);
}

void TGraphic::SetTransparent(bool on)
{
  // Setting the same value again sends no change notice.
  if (on == transparent_) return;
  transparent_ = on;
  Changed();
}

void TGraphic::Changed()
{
  // modified_ is set before OnChange, so handlers already see the graphic as modified.
  modified_ = true;
  if (OnChange) OnChange(this);
}

void TGraphic::DefineProperties(TFiler& filer)
{
  // The picture is stored as binary "Data" only when the graphic is not empty. Reading and writing
  // are handed to ReadData and WriteData.
  filer.DefineBinaryProperty(
      L"Data", [this](TStream& s) { ReadData(s); }, [this](TStream& s) { WriteData(s); }, !Empty());
}
