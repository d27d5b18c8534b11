// Graphics: colours (with the system colours), fonts, brushes and pens,
// the canvas over a device context, and the pictures drawn on it: DIB-backed
// bitmaps with direct access to their scan lines, icons, and TPicture, which
// loads a picture file by its extension from the registered formats (BMP,
// ICO, and JPEG through Jpeg.h).
#pragma once

#include "platform/Win.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Events.h"
#include "platform/Objects.h"
#include "platform/Streams.h"
#include "platform/Sync.h"

KESTR_EXCEPTION(EInvalidGraphic, Exception);
KESTR_EXCEPTION(EInvalidGraphicOperation, Exception);

// ---------------------------------------------------------------------------
// Colours: red in the low byte, green, blue; a negative value is a system
// colour whose low byte is the COLOR_* index.

using TColor = int32_t;

constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000);
constexpr TColor clScrollBar = clSystemColor | COLOR_SCROLLBAR;
constexpr TColor clBackground = clSystemColor | COLOR_BACKGROUND;
constexpr TColor clActiveCaption = clSystemColor | COLOR_ACTIVECAPTION;
constexpr TColor clInactiveCaption = clSystemColor | COLOR_INACTIVECAPTION;
constexpr TColor clMenu = clSystemColor | COLOR_MENU;
constexpr TColor clWindow = clSystemColor | COLOR_WINDOW;
constexpr TColor clWindowFrame = clSystemColor | COLOR_WINDOWFRAME;
constexpr TColor clMenuText = clSystemColor | COLOR_MENUTEXT;
constexpr TColor clWindowText = clSystemColor | COLOR_WINDOWTEXT;
constexpr TColor clCaptionText = clSystemColor | COLOR_CAPTIONTEXT;
constexpr TColor clActiveBorder = clSystemColor | COLOR_ACTIVEBORDER;
constexpr TColor clInactiveBorder = clSystemColor | COLOR_INACTIVEBORDER;
constexpr TColor clAppWorkSpace = clSystemColor | COLOR_APPWORKSPACE;
constexpr TColor clHighlight = clSystemColor | COLOR_HIGHLIGHT;
constexpr TColor clHighlightText = clSystemColor | COLOR_HIGHLIGHTTEXT;
constexpr TColor clBtnFace = clSystemColor | COLOR_BTNFACE;
constexpr TColor clBtnShadow = clSystemColor | COLOR_BTNSHADOW;
constexpr TColor clGrayText = clSystemColor | COLOR_GRAYTEXT;
constexpr TColor clBtnText = clSystemColor | COLOR_BTNTEXT;
constexpr TColor clInactiveCaptionText = clSystemColor | COLOR_INACTIVECAPTIONTEXT;
constexpr TColor clBtnHighlight = clSystemColor | COLOR_BTNHIGHLIGHT;
constexpr TColor cl3DDkShadow = clSystemColor | COLOR_3DDKSHADOW;
constexpr TColor cl3DLight = clSystemColor | COLOR_3DLIGHT;
constexpr TColor clInfoText = clSystemColor | COLOR_INFOTEXT;
constexpr TColor clInfoBk = clSystemColor | COLOR_INFOBK;
constexpr TColor clHotLight = clSystemColor | 26;
constexpr TColor clGradientActiveCaption = clSystemColor | 27;
constexpr TColor clGradientInactiveCaption = clSystemColor | 28;
constexpr TColor clMenuHighlight = clSystemColor | 29;
constexpr TColor clMenuBar = clSystemColor | 30;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clLtGray = 0xC0C0C0;
constexpr TColor clDkGray = 0x808080;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// A system colour resolved through GetSysColor; others unchanged.
TColor ColorToRGB(TColor color);
// The names layouts use for colours ("clBtnFace", "clRed", ...).
TIdentMap ColorIdents();
// A name when the colour has one, else "$00BBGGRR".
std::wstring ColorToString(TColor color);
// A name or a number; EConvertError otherwise.
TColor StringToColor(std::wstring_view text);
// The names of font character sets ("DEFAULT_CHARSET", "GB2312_CHARSET", ...).
TIdentMap CharsetIdents();

// ---------------------------------------------------------------------------
// Fonts, brushes, pens

KESTR_ENUM(TFontStyle, fsBold, fsItalic, fsUnderline, fsStrikeOut)
using TFontStyles = TSet<TFontStyle>;
KESTR_ENUM(TFontPitch, fpDefault, fpVariable, fpFixed)
KESTR_ENUM(TBrushStyle, bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross)
KESTR_ENUM(TPenStyle, psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame)
KESTR_ENUM(TPenMode, pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot, pmMergeNotPen,
           pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor)

// The screen's pixels per inch (LOGPIXELSY), which fonts measure points by.
int ScreenPixelsPerInch();

// A description that makes a GDI object on demand; OnChange fires on every
// change (the object made before is dropped then).
class TGraphicsObject : public TPersistent {
  KESTR_CLASS(TGraphicsObject, TPersistent)
public:
  TNotifyEvent OnChange;

protected:
  virtual void Changed();
};

class TFont : public TGraphicsObject {
  KESTR_CLASS(TFont, TGraphicsObject)
public:
  static void Publish(TPublisher<TFont>& p);

  // The system's default GUI font.
  TFont();
  ~TFont() override;
  void Assign(TPersistent* source) override;

  // Made on first use; the font owns it.
  HFONT Handle();
  // Takes the description of a font handle; the caller keeps the handle.
  void SetHandle(HFONT font);
  LOGFONTW LogFont() const;
  void SetLogFont(const LOGFONTW& logFont);

  TColor Color() const { return color_; }
  void SetColor(TColor color);
  // Character height in pixels (negative) or cell height (positive).
  int Height() const { return height_; }
  void SetHeight(int height);
  // Points at PixelsPerInch.
  int Size() const;
  void SetSize(int points);
  const std::wstring& Name() const { return name_; }
  void SetName(const std::wstring& name);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles style);
  uint8_t Charset() const { return charset_; }
  void SetCharset(uint8_t charset);
  TFontPitch Pitch() const { return pitch_; }
  void SetPitch(TFontPitch pitch);
  int PixelsPerInch() const { return pixelsPerInch_; }
  void SetPixelsPerInch(int ppi) { pixelsPerInch_ = ppi; }

protected:
  void Changed() override;

private:
  HFONT handle_ = nullptr;
  bool stale_ = false;
  TColor color_ = clWindowText;
  int height_ = -11;
  std::wstring name_;
  TFontStyles style_;
  uint8_t charset_ = DEFAULT_CHARSET;
  TFontPitch pitch_ = fpDefault;
  int pixelsPerInch_ = 96;
  int orientation_ = 0;
  uint8_t quality_ = DEFAULT_QUALITY;
};

class TBitmap;

class TBrush : public TGraphicsObject {
  KESTR_CLASS(TBrush, TGraphicsObject)
public:
  static void Publish(TPublisher<TBrush>& p);
  ~TBrush() override;
  void Assign(TPersistent* source) override;

  HBRUSH Handle();
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  TBrushStyle Style() const { return style_; }
  void SetStyle(TBrushStyle style);
  // A pattern brush from the bitmap (not owned; it must outlive its use).
  TBitmap* Bitmap() const { return bitmap_; }
  void SetBitmap(TBitmap* bitmap);

protected:
  void Changed() override;

private:
  HBRUSH handle_ = nullptr;
  bool stale_ = false;
  TColor color_ = clWhite;
  TBrushStyle style_ = bsSolid;
  TBitmap* bitmap_ = nullptr;
};

class TPen : public TGraphicsObject {
  KESTR_CLASS(TPen, TGraphicsObject)
public:
  static void Publish(TPublisher<TPen>& p);
  ~TPen() override;
  void Assign(TPersistent* source) override;

  HPEN Handle();
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  int Width() const { return width_; }
  void SetWidth(int width);
  TPenStyle Style() const { return style_; }
  void SetStyle(TPenStyle style);
  TPenMode Mode() const { return mode_; }
  void SetMode(TPenMode mode);

protected:
  void Changed() override;

private:
  HPEN handle_ = nullptr;
  bool stale_ = false;
  TColor color_ = clBlack;
  int width_ = 1;
  TPenStyle style_ = psSolid;
  TPenMode mode_ = pmCopy;
};

// ---------------------------------------------------------------------------
// Canvas

class TGraphic;

class TCanvas : public TPersistent {
  KESTR_CLASS(TCanvas, TPersistent)
public:
  TCanvas();
  ~TCanvas() override;

  // The device context with the canvas's font, pen and brush selected (a
  // descendant makes it on demand; EInvalidOperation "Canvas does not allow
  // drawing" when there is none).
  HDC Handle();
  // Draws on a device context the caller owns; nil lets go of it (the
  // objects the canvas selected into it are taken out again).
  void SetHandle(HDC dc);
  bool HandleAllocated() const { return handle_ != nullptr; }

  TFont* Font() { return &font_; }
  void SetFont(TFont* font) { font_.Assign(font); }
  TBrush* Brush() { return &brush_; }
  void SetBrush(TBrush* brush) { brush_.Assign(brush); }
  TPen* Pen() { return &pen_; }
  void SetPen(TPen* pen) { pen_.Assign(pen); }

  // For drawing from several threads: one at a time.
  void Lock();
  void Unlock();
  bool TryLock();
  int LockCount() const { return lockCount_; }

  void MoveTo(int x, int y);
  // Up to but not including (x, y), as GDI draws lines.
  void LineTo(int x, int y);
  POINT PenPos();
  // Pen outline, brush inside; right and bottom edges exclusive.
  void Rectangle(int x1, int y1, int x2, int y2);
  void Rectangle(const RECT& rect) { Rectangle(rect.left, rect.top, rect.right, rect.bottom); }
  void Ellipse(int x1, int y1, int x2, int y2);
  void Polygon(const std::vector<POINT>& points);
  void Polyline(const std::vector<POINT>& points);
  // With the brush; right and bottom edges exclusive.
  void FillRect(const RECT& rect);
  // A one-pixel frame in the brush.
  void FrameRect(const RECT& rect);
  // The dotted focus frame (drawn by XOR: a second call takes it away).
  void DrawFocusRect(const RECT& rect);

  // Text with the canvas's text flags (ETO_*); the background is filled
  // unless the brush is bsClear. The pen position is unchanged.
  void TextOut(int x, int y, std::wstring_view text);
  // Text at (x, y) clipped to rect.
  void TextRect(const RECT& rect, int x, int y, std::wstring_view text);
  // DrawTextW with the given DT_* format; returns the text height.
  int DrawText(RECT& rect, std::wstring_view text, UINT format);
  SIZE TextExtent(std::wstring_view text);
  int TextWidth(std::wstring_view text) { return TextExtent(text).cx; }
  int TextHeight(std::wstring_view text) { return TextExtent(text).cy; }
  int TextFlags() const { return textFlags_; }
  void SetTextFlags(int flags) { textFlags_ = flags; }

  void Draw(int x, int y, TGraphic* graphic);
  void StretchDraw(const RECT& rect, TGraphic* graphic);
  // From another canvas, stretched, with CopyMode (a raster operation).
  void CopyRect(const RECT& dest, TCanvas* source, const RECT& sourceRect);
  DWORD CopyMode() const { return copyMode_; }
  void SetCopyMode(DWORD mode) { copyMode_ = mode; }
  // Copies part of a bitmap, its pixels of colour replaced by the brush.
  void BrushCopy(const RECT& dest, TBitmap* bitmap, const RECT& source, TColor color);

  TColor Pixel(int x, int y);
  void SetPixel(int x, int y, TColor color);
  RECT ClipRect();
  // Takes the font, pen and brush out of the device context; they go back
  // in on next use.
  void Refresh();

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

protected:
  // Descendants make the device context here (SetHandle).
  virtual void CreateHandle() {}
  void Changing();
  void Changed();

private:
  enum : unsigned { kHandle = 1, kFont = 2, kPen = 4, kBrush = 8, kAll = 15 };
  void RequiredState(unsigned state);
  void DeselectHandles();
  void FontChanged(TObject*);
  void PenChanged(TObject*);
  void BrushChanged(TObject*);

  HDC handle_ = nullptr;
  unsigned state_ = 0;
  HGDIOBJ oldFont_ = nullptr;
  HGDIOBJ oldPen_ = nullptr;
  HGDIOBJ oldBrush_ = nullptr;
  TFont font_;
  TPen pen_;
  TBrush brush_;
  int textFlags_ = 0;
  DWORD copyMode_ = SRCCOPY;
  TCriticalSection lock_;
  int lockCount_ = 0;
};

// ---------------------------------------------------------------------------
// Pictures

class TFiler;

// Something that can be drawn: a bitmap, an icon, a JPEG image.
class TGraphic : public TPersistent {
  KESTR_CLASS(TGraphic, TPersistent)
public:
  virtual bool Empty() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // EInvalidGraphicOperation where the picture kind cannot be resized.
  virtual void SetSize(int width, int height);
  void SetWidth(int width) { SetSize(width, Height()); }
  void SetHeight(int height) { SetSize(Width(), height); }

  // From the current position to the end; EInvalidGraphic when the data
  // are not a picture of this kind.
  virtual void LoadFromStream(TStream& stream) = 0;
  virtual void SaveToStream(TStream& stream) = 0;
  void LoadFromFile(const std::wstring& fileName);
  void SaveToFile(const std::wstring& fileName);

  virtual bool Transparent() const { return transparent_; }
  virtual void SetTransparent(bool on);
  bool Modified() const { return modified_; }
  void SetModified(bool on) { modified_ = on; }

  // Into rect of the canvas, stretched to fill it.
  virtual void Draw(TCanvas& canvas, const RECT& rect) = 0;

  // Layouts store the picture as the binary value "Data".
  void DefineProperties(TFiler& filer) override;
  // The stored data: the file format by default.
  virtual void ReadData(TStream& stream) { LoadFromStream(stream); }
  virtual void WriteData(TStream& stream) { SaveToStream(stream); }

  TNotifyEvent OnChange;

protected:
  virtual void Changed();
  bool transparent_ = false;
  bool modified_ = false;
};

KESTR_ENUM(TPixelFormat, pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom)
KESTR_ENUM(TTransparentMode, tmAuto, tmFixed)

class TBitmapCanvas;

// A bitmap held as a top-down DIB section. New pixels are white. pfDevice
// (the default) is held in 32 bits; pf15bit is 5-5-5 and pf16bit 5-6-5.
class TBitmap : public TGraphic {
  KESTR_CLASS(TBitmap, TGraphic)
public:
  TBitmap();
  TBitmap(int width, int height, TPixelFormat format = pfDevice);
  ~TBitmap() override;

  // From a bitmap: a copy of its pixels. From another graphic: that graphic
  // drawn on white at its size. Nil: empty.
  void Assign(TPersistent* source) override;

  bool Empty() const override { return width_ == 0 || height_ == 0; }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  // Keeps the pixels that stay inside (top-left).
  void SetSize(int width, int height) override;
  TPixelFormat PixelFormat() const { return format_; }
  // Converts the pixels (paletted formats take a standard palette).
  void SetPixelFormat(TPixelFormat format);
  int BitsPerPixel() const { return bitCount_; }
  int BytesPerScanLine() const { return stride_; }
  // Row y (0 is the top) of the pixels: blue, green, red (and a fourth byte
  // in 32 bits). EInvalidGraphicOperation "Scan line index out of range".
  void* ScanLine(int y);

  // The DIB section (nil when empty), taken out of the canvas's device
  // context so that other calls can select it. SetHandle takes ownership of
  // a bitmap (its pixels are copied into a DIB, the handle deleted);
  // ReleaseHandle gives the DIB away and leaves the bitmap empty.
  HBITMAP Handle();
  void SetHandle(HBITMAP bitmap);
  HBITMAP ReleaseHandle();
  TCanvas* Canvas();

  // tmAuto: the bottom-left pixel's colour; setting a colour makes it tmFixed.
  TColor TransparentColor();
  void SetTransparentColor(TColor color);
  TTransparentMode TransparentMode() const { return transparentMode_; }
  void SetTransparentMode(TTransparentMode mode);

  // BMP: 1, 4, 8 (also RLE), 16, 24 and 32 bits; saved uncompressed.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;
  // A BITMAP resource (instance nil: the executable).
  void LoadFromResourceName(HINSTANCE instance, const std::wstring& name);
  void LoadFromResourceID(HINSTANCE instance, int id);

  // Stretched to rect; when Transparent, without the transparent colour.
  void Draw(TCanvas& canvas, const RECT& rect) override;

  // u32 size, then the BMP file.
  void ReadData(TStream& stream) override;
  void WriteData(TStream& stream) override;

private:
  friend class TBitmapCanvas;
  void NewImage(int width, int height, TPixelFormat format, const std::vector<RGBQUAD>* palette, bool keep);
  void LoadBmp(const uint8_t* data, size_t size);
  void FreeImage();

  HBITMAP dib_ = nullptr;
  uint8_t* bits_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int bitCount_ = 32;
  int stride_ = 0;
  TPixelFormat format_ = pfDevice;
  std::vector<RGBQUAD> palette_;
  std::unique_ptr<TBitmapCanvas> canvas_;
  TColor transparentColor_ = clDefault;
  TTransparentMode transparentMode_ = tmAuto;
};

// The canvas of a bitmap: a memory device context with the bitmap selected.
class TBitmapCanvas : public TCanvas {
  KESTR_CLASS(TBitmapCanvas, TCanvas)
public:
  explicit TBitmapCanvas(TBitmap* bitmap) : bitmap_(bitmap) {}
  ~TBitmapCanvas() override;
  // Lets go of the device context (before the bitmap changes its DIB).
  void FreeContext();

protected:
  void CreateHandle() override;

private:
  TBitmap* bitmap_;
  HDC dc_ = nullptr;
  HGDIOBJ oldBitmap_ = nullptr;
};

// An icon, from .ico data (the image nearest the requested size is used)
// or a handle.
class TIcon : public TGraphic {
  KESTR_CLASS(TIcon, TGraphic)
public:
  TIcon();
  ~TIcon() override;
  void Assign(TPersistent* source) override;

  bool Empty() const override { return !handle_ && data_.empty(); }
  int Width() const override;
  int Height() const override;
  // The size to take from .ico data (the system's icon size at first).
  void SetSize(int width, int height) override;

  // Made from the data on first use; the icon owns it.
  HICON Handle();
  // Takes ownership of the icon.
  void SetHandle(HICON icon);
  HICON ReleaseHandle();

  void LoadFromStream(TStream& stream) override;
  // The .ico data loaded, or one 32-bit image made from the handle.
  void SaveToStream(TStream& stream) override;
  void Draw(TCanvas& canvas, const RECT& rect) override;

private:
  void MakeHandle();
  HICON handle_ = nullptr;
  std::vector<uint8_t> data_;
  int requestedWidth_;
  int requestedHeight_;
  int width_ = 0;
  int height_ = 0;
};

// Holds one graphic of any registered kind.
class TPicture : public TPersistent {
  KESTR_CLASS(TPicture, TPersistent)
public:
  using TGraphicFactory = TGraphic* (*)();

  TPicture();
  ~TPicture() override;

  TGraphic* Graphic() const { return graphic_.get(); }
  // A copy of graphic (nil: none).
  void SetGraphic(TGraphic* graphic);
  // The bitmap held; any other graphic is replaced by an empty bitmap.
  TBitmap* Bitmap();
  TIcon* Icon();
  int Width() const { return graphic_ ? graphic_->Width() : 0; }
  int Height() const { return graphic_ ? graphic_->Height() : 0; }

  // By the file's extension; EInvalidGraphic "Unknown picture file
  // extension (.xyz)" for an extension no format registered.
  void LoadFromFile(const std::wstring& fileName);
  void SaveToFile(const std::wstring& fileName);

  // From a picture or a graphic (copied); nil empties the picture.
  void Assign(TPersistent* source) override;
  // Layouts store the graphic's class name and data as "Data".
  void DefineProperties(TFiler& filer) override;

  TNotifyEvent OnChange;

  // Formats by extension (without the dot, any case).
  static void RegisterFileFormat(const std::wstring& extension, const std::wstring& description,
                                 const TClassInfo& graphicClass, TGraphicFactory factory);
  static void UnregisterGraphicClass(const TClassInfo& graphicClass);
  // A new graphic for an extension or a class name; nil when none.
  static TGraphic* CreateGraphicForExtension(std::wstring_view extension);
  static TGraphic* CreateGraphicOfClass(std::wstring_view className);

private:
  void GraphicChanged(TObject*);
  void Changed();
  void ReadData(TStream& stream);
  void WriteData(TStream& stream);
  std::unique_ptr<TGraphic> graphic_;
};
