/*
 * Skins a track bar by answering its custom-draw notifications. BeforeMessage catches
 * NM_CUSTOMDRAW sent by this very control and hands it to CustomDraw. CustomDraw asks for item
 * stages and paints the channel and thumb itself from the skin's bitmaps, leaving any other item
 * to the system. DrawChannel cuts a bitmap into two fixed ends and a middle, stretches only the
 * middle along the channel, and centres the bitmap across a wider channel. DrawThumb falls back
 * from the vertical thumb image to the horizontal one, and then to a plain frame.
 */
#include "skin/SkinTrackBar.h"

#include <algorithm>

#include "skin/SkinDraw.h"
#include "skin/SkinPaintUtil.h"

using namespace skinpaint;

bool TSkinTrackBar::BeforeMessage(TMessage& msg)
{
  // The LParam test guards the NMHDR read, and the hwndFrom test sends other controls' custom
  // draws on to the base class.
  if ((msg.Msg == WM_NOTIFY || msg.Msg == CN_NOTIFY) && msg.LParam) {
    const auto* header = reinterpret_cast<const NMHDR*>(msg.LParam);
    if (header->code == static_cast<UINT>(NM_CUSTOMDRAW) && header->hwndFrom == handle_) {
      msg.Result = CustomDraw(*reinterpret_cast<const NMCUSTOMDRAW*>(msg.LParam));
      // Result carries the custom-draw answer, and false ends the message here without the base
      // class.
      return false;
    }
  }
  return TSkinControl::BeforeMessage(msg);
}

LRESULT TSkinTrackBar::CustomDraw(const NMCUSTOMDRAW& draw)
{
  // Without CDRF_NOTIFYITEMDRAW at prepaint no item stages arrive, so neither part could be
  // skinned.
  if (draw.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
  if (draw.dwDrawStage != CDDS_ITEMPREPAINT) return CDRF_DODEFAULT;
  switch (draw.dwItemSpec) {
    case TBCD_CHANNEL:
      DrawChannel(draw.hdc);
      return CDRF_SKIPDEFAULT;
    case TBCD_THUMB:
      DrawThumb(draw.hdc);
      return CDRF_SKIPDEFAULT;
    default:
      return CDRF_DODEFAULT;
  }
}

bool TSkinTrackBar::Vertical() const
{
  return handle_ && (GetWindowLongAW(GWL_STYLE) & TBS_VERT) != 0;
}

void TSkinTrackBar::DrawChannel(HDC dc)
{
  if (!skinData_ || !handle_ || !dc) return;
  RECT channel{};
  SendMessageW(handle_, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
  const bool vertical = Vertical();
  // Some systems answer a vertical bar's channel as if it lay across; Wine
  // answers it as it lies, which must be kept.
  if (vertical && Width(channel) > Height(channel))
    channel = RECT{channel.top, channel.left, channel.bottom, channel.right};
  TDataSkinObject* trackVert = skinData_->TrackVert();
  TDataSkinObject* track = skinData_->Track();
  HDC source = nullptr;
  if (vertical && trackVert && trackVert->Present()) {
    TBitmap* b = trackVert->Bitmap();
    source = b->Canvas()->Handle();
    const int bw = b->Width();
    const int bh = b->Height();
    const int top = std::clamp(trackVert->TopHeight, 0, bh);
    // Clamping bottom to bh - top keeps the source middle height bh - top - bottom from going
    // negative: with bh 20, TopHeight 8 and BottomHeight 15, bottom becomes 12 and the middle 0.
    const int bottom = std::clamp(trackVert->BottomHeight, 0, bh - top);
    RECT r = channel;
    // Only a narrower bitmap is centred: a channel 10 wide with a bitmap 4 wide gives left += 3
    // and width 4. A wider bitmap is squeezed by StretchBlt.
    if (bw < Width(r)) {
      r.left += (Width(r) - bw) / 2;
      r.right = r.left + bw;
    }
    // Example: a channel 100 high with ends of 8 and 12 stretches the source's middle over 80
    // rows.
    const int middle = std::max(0, Height(r) - top - bottom);
    StretchBlt(dc, r.left, r.top, Width(r), top, source, 0, 0, bw, top, SRCCOPY);
    StretchBlt(dc, r.left, r.top + top, Width(r), middle, source, 0, top, bw, bh - top - bottom, SRCCOPY);
    StretchBlt(dc, r.left, r.bottom - bottom, Width(r), bottom, source, 0, bh - bottom, bw, bottom, SRCCOPY);
    return;
  }
  // Horizontal bars, and vertical ones whose skin lacks the vertical track, use Track the same
  // way, turned across: LeftWidth and RightWidth are fixed, and the bitmap is centred in height.
  if (!track || !track->Present()) return;
  TBitmap* b = track->Bitmap();
  source = b->Canvas()->Handle();
  const int bw = b->Width();
  const int bh = b->Height();
  const int left = std::clamp(track->LeftWidth, 0, bw);
  const int right = std::clamp(track->RightWidth, 0, bw - left);
  RECT r = channel;
  if (bh < Height(r)) {
    r.top += (Height(r) - bh) / 2;
    r.bottom = r.top + bh;
  }
  const int middle = std::max(0, Width(r) - left - right);
  StretchBlt(dc, r.left, r.top, left, Height(r), source, 0, 0, left, bh, SRCCOPY);
  StretchBlt(dc, r.left + left, r.top, middle, Height(r), source, left, 0, bw - left - right, bh, SRCCOPY);
  StretchBlt(dc, r.right - right, r.top, right, Height(r), source, bw - right, 0, right, bh, SRCCOPY);
}

void TSkinTrackBar::DrawThumb(HDC dc)
{
  if (!skinData_ || !handle_ || !dc) return;
  RECT thumb{};
  SendMessageW(handle_, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  // A vertical bar prefers ThumbVert. A horizontal bar, or a vertical one without that image, uses
  // ThumbHorz.
  TDataSkinObject* image = Vertical() ? skinData_->TrackbarThumbVert() : nullptr;
  if (!image || !image->Present()) image = skinData_->TrackbarThumbHorz();
  if (image && image->Present()) {
    DrawSkinGlyph(dc, thumb, image->Bitmap(), 5, 2, true);
    return;
  }
  FrameSolid(dc, thumb, skinData_->Colors.ButtonShadow);
}

void TSkinTrackBar::ApplyColor()
{
  if (!handle_ || !IsWindow(handle_)) return;
  HWND previous = GetFocus();
  SetFocus(handle_);
  // Focus goes back only to another live window. If nothing had focus, the track bar keeps it.
  if (previous && previous != handle_ && IsWindow(previous)) SetFocus(previous);
}
