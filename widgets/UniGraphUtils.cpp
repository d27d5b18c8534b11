/*
 * Draws and measures wide text on a canvas, measuring with GetTextExtentPoint32W; right-to-left
 * output starts further right, and the pen ends at the text's end.
 */
#include "widgets/UniGraphUtils.h"

namespace {

bool RightToLeft(TCanvas* canvas)
{
  // Only a canvas that has ETO_RTLREADING and a window origin away from x 0 counts as right to
  // left.
  if (!(canvas->TextFlags() & ETO_RTLREADING)) return false;
  POINT org{};
  GetWindowOrgEx(canvas->Handle(), &org);
  return org.x != 0;
}

}  // namespace

void WideCanvasTextOut(TCanvas* canvas, int x, int y, std::wstring_view text)
{
  int width = WideCanvasTextWidth(canvas, text);
  if (RightToLeft(canvas)) x += width + 1;
  canvas->TextOut(x, y, text);
  canvas->MoveTo(x + width, y);
}

SIZE WideCanvasTextExtent(TCanvas* canvas, std::wstring_view text)
{
  SIZE size{0, 0};
  GetTextExtentPoint32W(canvas->Handle(), text.data(), static_cast<int>(text.size()), &size);
  return size;
}

int WideCanvasTextWidth(TCanvas* canvas, std::wstring_view text)
{
  return WideCanvasTextExtent(canvas, text).cx;
}

int WideCanvasTextHeight(TCanvas* canvas, std::wstring_view text)
{
  return WideCanvasTextExtent(canvas, text).cy;
}
