// Small drawing helpers shared by the control skinner families: rectangle
// sizes, a canvas over a device context the caller owns, solid frames and
// fills, the font of a window and the painting of a control's graphic
// children. GUI thread only.
#pragma once

#include "platform/Win.h"

#include "platform/Controls.h"
#include "platform/Graphics.h"

namespace skinpaint {

inline int Width(const RECT& r)
{
  return r.right - r.left;
}

inline int Height(const RECT& r)
{
  return r.bottom - r.top;
}

// A canvas drawing on a device context it does not own.
class DCCanvas : public TCanvas {
public:
  explicit DCCanvas(HDC dc) { SetHandle(dc); }
  ~DCCanvas() override { SetHandle(nullptr); }
  DCCanvas(const DCCanvas&) = delete;
  DCCanvas& operator=(const DCCanvas&) = delete;
};

// Keeps a canvas's brush style over a piece of drawing.
class BrushStyleScope {
public:
  BrushStyleScope(TCanvas* canvas, TBrushStyle style) : canvas_(canvas), old_(canvas->Brush()->Style())
  {
    canvas_->Brush()->SetStyle(style);
  }
  ~BrushStyleScope() { canvas_->Brush()->SetStyle(old_); }
  BrushStyleScope(const BrushStyleScope&) = delete;
  BrushStyleScope& operator=(const BrushStyleScope&) = delete;

private:
  TCanvas* canvas_;
  TBrushStyle old_;
};

inline void FillSolid(HDC dc, const RECT& rect, TColor color)
{
  HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(color)));
  ::FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

// A one-pixel frame just inside rect.
inline void FrameSolid(HDC dc, const RECT& rect, TColor color)
{
  HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(color)));
  ::FrameRect(dc, &rect, brush);
  DeleteObject(brush);
}

// The font a window draws its text in; the GUI font when it has none.
inline HFONT WindowFont(HWND window)
{
  auto font = reinterpret_cast<HFONT>(window ? SendMessageW(window, WM_GETFONT, 0, 0) : 0);
  return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// Paints the graphic (windowless) children of a windowed control into dc,
// whose origin is the control's client origin.
inline void PaintChildControls(TControl* control, HDC dc)
{
  struct Access : TWinControl {
    static void Paint(TWinControl* w, HDC dc) { (w->*(&Access::PaintControls))(dc, nullptr); }
  };
  if (auto* w = dynamic_cast<TWinControl*>(control)) Access::Paint(w, dc);
}

// The rectangle of size w x h centred in rect.
inline RECT CentredRect(const RECT& rect, int w, int h)
{
  const int x = rect.left + (Width(rect) - w) / 2;
  const int y = rect.top + (Height(rect) - h) / 2;
  return RECT{x, y, x + w, y + h};
}

}  // namespace skinpaint
