// Wide text on a canvas.
#pragma once

#include <string_view>

#include "platform/Graphics.h"

// ExtTextOutW with the canvas's text flags; on a right-to-left canvas x is
// first advanced by the text width + 1. The pen moves to the text's end.
void WideCanvasTextOut(TCanvas* canvas, int x, int y, std::wstring_view text);
SIZE WideCanvasTextExtent(TCanvas* canvas, std::wstring_view text);
int WideCanvasTextWidth(TCanvas* canvas, std::wstring_view text);
int WideCanvasTextHeight(TCanvas* canvas, std::wstring_view text);
