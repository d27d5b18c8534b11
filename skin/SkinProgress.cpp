/*
 * Paints a progress bar from the skin. DrawSkin builds the whole bar in a private work bitmap,
 * laid lengthwise, and copies it to the target in one BitBlt. BeforeMessage takes over WM_PAINT
 * only when the skin has a Progress image. It always answers WM_ERASEBKGND with 1, so the system
 * never erases under the painted bar. DoneLength turns the control's range and position into a
 * pixel length.
 */
#include "skin/SkinProgress.h"

#include <commctrl.h>

#include <algorithm>

#include "skin/ImgUtil.h"
#include "skin/SkinDraw.h"
#include "skin/SkinPaintUtil.h"

using namespace skinpaint;

TSkinProgress::TSkinProgress(TComponent* owner) : TSkinControl(owner), work_(std::make_unique<TBitmap>()) {}

TSkinProgress::~TSkinProgress()
{
  RestoreProc();
}

bool TSkinProgress::HasImage() const
{
  return skinData_ && skinData_->Progress() && skinData_->Progress()->Present();
}

bool TSkinProgress::BeforeMessage(TMessage& msg)
{
  switch (msg.Msg) {
    case WM_PAINT:
      // Without a Progress image the message goes on to TSkinControl::BeforeMessage.
      if (!HasImage()) break;
      PaintHandler(msg);
      msg.Result = 0;
      return false;
    case WM_ERASEBKGND:
      msg.Result = 1;
      return false;
  }
  return TSkinControl::BeforeMessage(msg);
}

int TSkinProgress::DoneLength(int length) const
{
  if (!handle_) return 0;
  PBRANGE range{};
  SendMessageW(handle_, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  const int position = static_cast<int>(SendMessageW(handle_, PBM_GETPOS, 0, 0));
  // Measured from the low end of the range, which need not be 0.
  const int span = range.iHigh - range.iLow;
  const int done = position - range.iLow;
  // Example: range 20..120 at position 70 on a 200-pixel bar gives span 100 and done 50, so MulDiv
  // returns 100. An empty or inverted range, or a position at or below the low end, gives 0. The
  // clamp keeps a position past the high end at the full length.
  if (span < 1 || done < 1) return 0;
  return std::clamp(MulDiv(length, done, span), 0, length);
}

void TSkinProgress::DrawSkin(HDC dc, const RECT& rect)
{
  if (!HasImage()) return;
  TDataSkinBorder* progress = skinData_->Progress();
  TDataSkinObject* chunk = skinData_->ProgressChunk();
  const bool vertical = handle_ && (GetWindowLongAW(GWL_STYLE) & PBS_VERTICAL) != 0;
  // A vertical bar is drawn lying and turned at the end.
  const int w = vertical ? Height(rect) : Width(rect);
  const int h = vertical ? Width(rect) : Height(rect);
  // A control with no area draws nothing, and the work bitmap keeps its last size.
  if (w <= 0 || h <= 0) return;
  work_->SetPixelFormat(pf24bit);
  work_->SetSize(w, h);
  HDC work = work_->Canvas()->Handle();
  const RECT area{0, 0, w, h};
  FillFace(work, area);
  const int done = DoneLength(w);

  // A chunk skin without its chunk image draws as a plain bar.
  if (progress->Style != 1 || !chunk || !chunk->Present()) {
    // Frame 1 of the two-frame Progress image stretches over the whole bar, and frame 2 over the
    // done part from the left end.
    DrawSkinGlyph(work, area, progress->Bitmap(), 2, 1, true);
    if (done > 0) DrawSkinGlyph(work, RECT{0, 0, done, h}, progress->Bitmap(), 2, 2, true);
  } else {
    DrawSkinGlyph(work, area, progress->Bitmap(), 1, 1, true);
    if (done > 0) {
      TBitmap* image = chunk->Bitmap();
      // A Tile other than 1 stretches the chunk over the done part, inset 2 pixels on each side.
      // Tile 1 repeats the chunk image instead.
      if (chunk->Tile != 1) {
        DrawSkinElement(work, RECT{2, 2, 2 + done, h - 2}, image, false, false, chunk->Trans == 1, 1, 1,
                        ElementMargins(*chunk));
      } else {
        const int cw = image->Width();
        const int ch = image->Height();
        // The repeats go into a row bitmap exactly done pixels wide, so the last copy is cut off
        // at the end of the done part.
        TBitmap row(done, ch, pf24bit);
        HDC rowDC = row.Canvas()->Handle();
        for (int x = 0; x < done; x += cw) BitBlt(rowDC, x, 0, cw, ch, image->Canvas()->Handle(), 0, 0, SRCCOPY);
        // The row starts at the chunk's LeftWidth plus the 2-pixel inset and is centred across the
        // bar.
        const int x = chunk->LeftWidth + 2;
        const int y = (h - ch) / 2;
        if (chunk->Trans == 1)
          TransparentCopy(work, x, y, done, ch, rowDC, 0, 0);
        else
          BitBlt(work, x, y, done, ch, rowDC, 0, 0, SRCCOPY);
      }
    }
  }
  if (vertical) {
    // Turning the lying bar left puts its left end at the bottom, so a vertical bar fills upward.
    // The work DC is fetched again after the rotation.
    RotateBitmapLeft(work_.get());
    work = work_->Canvas()->Handle();
  }
  BitBlt(dc, rect.left, rect.top, Width(rect), Height(rect), work, 0, 0, SRCCOPY);
}
