// Pixel helpers of the skin engine: grey-scaling, key-colour replacement,
// mirroring, flipping and quarter turns of bitmaps (so one skin image serves
// several orientations), colour blending and cached gradient ramps.
// Everything runs on the GUI thread. Pixels are reached a row at a time
// through ScanLine; the helpers work in 24 bits per pixel.
#pragma once

#include "platform/Win.h"

#include <vector>

#include "platform/Graphics.h"

// Every pixel becomes the mean of its blue, green and red (24 bits after).
void GrayBitmap(TBitmap* bitmap);
// Pixels of exact magenta (255, 0, 255) take the colour's red, green and
// blue; the bitmap is made 24-bit first.
void ReplaceFuchsia(TBitmap* bitmap, TColor color);
// Left and right exchanged.
void MirrorBitmap(TBitmap* bitmap);
// Top and bottom exchanged.
void FlipBitmap(TBitmap* bitmap);
// A quarter turn counter-clockwise: the old top edge becomes the left edge,
// the old top-right corner the new top-left. Width and height exchange.
void RotateBitmapLeft(TBitmap* bitmap);
// A quarter turn clockwise: the old top edge becomes the right edge, the old
// top-left corner the new top-right.
void RotateBitmapRight(TBitmap* bitmap);

// The per-channel mix of A and B, weighing A by p hundredths (p below 100)
// or p thousandths (p of 100 or more); a weight below 0 or above 1000 is
// taken as 0 or 1000. System colours are resolved first.
TColor BlendColors(TColor a, TColor b, int p);
// Saturation on 0..255, or 200 for a dark colour (every channel below 160).
int ColorSaturation(TColor color);

// The gradient cache: 16 ramps replaced round-robin, oldest first.
constexpr int GradientCacheSize = 16;
// The slot of a ramp of count colours from start to end, made when not
// cached. A count below 1 raises EInvalidOperation "Assertion failure".
int GetGradient(int count, TColor startColor, TColor endColor);
// The ramp in a slot (empty when the slot was never used).
const std::vector<TColor>& GradientRamp(int slot);
// Forgets every ramp (the cache is otherwise kept for the whole process).
void ClearGradientCache();

// Paints rect as a gradient from startColor to endColor in one-pixel bands,
// top to bottom when vertical, else left to right; only the bands inside the
// device context's clip box are painted, with their full-gradient colours.
void FillGradient(HDC dc, const RECT& rect, TColor startColor, bool vertical, TColor endColor);
