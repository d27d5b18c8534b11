/*
 * Paints a status bar from the skin in place of the system's painting. BeforeMessage takes over
 * WM_PAINT and WM_ERASEBKGND, and PaintHandler leads to DrawSkin. DrawSkin reads the panels,
 * either from the framework's TCustomStatusBar or from the common-control window through SB_
 * messages. It composes face, bevels, texts and size grip in the reused work_ bitmap and copies
 * that to the target in one blit. Child controls and the owner-drawn panels are then painted
 * straight onto the target DC, so they end up above the skin.
 */
#include "skin/SkinStatusBar.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/StatusBar.h"
#include "skin/SkinDraw.h"
#include "skin/SkinPaintUtil.h"

using namespace skinpaint;

namespace {

// The protected panel drawing of the framework's status bar.
struct StatusBarAccess : TCustomStatusBar {
  // The member pointer is taken inside a type derived from TCustomStatusBar, which the protected
  // access rule allows, and is then applied to any bar to reach DrawPanel.
  static void Draw(TCustomStatusBar* bar, TStatusPanel* panel, const RECT& rect)
  {
    (bar->*(&StatusBarAccess::DrawPanel))(panel, rect);
  }
};

// Right-to-left reading mirrors only the sides: taRightJustify gives DT_LEFT and the default gives
// DT_RIGHT, while centring stays DT_CENTER.
UINT AlignmentFlag(TAlignment alignment, bool rightToLeft)
{
  switch (alignment) {
    case taCenter:
      return DT_CENTER;
    case taRightJustify:
      return rightToLeft ? DT_LEFT : DT_RIGHT;
    default:
      return rightToLeft ? DT_RIGHT : DT_LEFT;
  }
}

// Anything other than pbRaised or pbNone, pbLowered included, maps to BevelLowered.
int BevelFrame(TStatusPanelBevel bevel)
{
  switch (bevel) {
    case pbRaised:
      return TSkinStatusBar::BevelRaised;
    case pbNone:
      return TSkinStatusBar::BevelNone;
    default:
      return TSkinStatusBar::BevelLowered;
  }
}

}  // namespace

TSkinStatusBar::TSkinStatusBar(TComponent* owner) : TSkinControl(owner), work_(std::make_unique<TBitmap>()) {}

TSkinStatusBar::~TSkinStatusBar()
{
  RestoreProc();
}

// Both messages are answered here rather than by the base handler; erase reports 1 as done, since
// DrawSkin first fills the whole area with the face.
bool TSkinStatusBar::BeforeMessage(TMessage& msg)
{
  switch (msg.Msg) {
    case WM_PAINT:
      PaintHandler(msg);
      return false;
    case WM_ERASEBKGND:
      msg.Result = 1;
      return false;
  }
  return TSkinControl::BeforeMessage(msg);
}

// A framework bar gives its panel list directly, and none while it shows its simple panel; a bare
// window is asked part by part, and gives none without a handle or in simple mode.
std::vector<TSkinStatusBar::TPanelInfo> TSkinStatusBar::ReadPanels()
{
  std::vector<TPanelInfo> panels;
  if (auto* bar = dynamic_cast<TCustomStatusBar*>(control_)) {
    if (bar->SimplePanel()) return panels;
    TStatusPanels* items = bar->Panels();
    for (int i = 0; i < items->Count(); ++i) {
      TStatusPanel* p = items->Items(i);
      TPanelInfo info;
      info.text = p->Text();
      info.alignment = AlignmentFlag(p->Alignment(), p->BiDiMode() != bdLeftToRight);
      info.bevel = BevelFrame(p->Bevel());
      info.ownerDraw = p->Style() == psOwnerDraw;
      panels.push_back(std::move(info));
    }
    return panels;
  }
  if (!handle_ || SendMessageW(handle_, SB_ISSIMPLE, 0, 0)) return panels;
  // The part count is clamped to 0..256, so a failing or odd reply cannot size the loop.
  const int count = std::clamp(static_cast<int>(SendMessageW(handle_, SB_GETPARTS, 0, 0)), 0, 256);
  for (int i = 0; i < count; ++i) {
    TPanelInfo info;
    // The low word is the text length and the high word the SBT_ type flags; with neither border
    // flag the bevel keeps TPanelInfo's default.
    const LRESULT lengthAndType = SendMessageW(handle_, SB_GETTEXTLENGTHW, static_cast<WPARAM>(i), 0);
    const UINT type = HIWORD(lengthAndType);
    if (type & SBT_NOBORDERS)
      info.bevel = BevelNone;
    else if (type & SBT_POPOUT)
      info.bevel = BevelRaised;
    info.ownerDraw = (type & SBT_OWNERDRAW) != 0;
    if (!info.ownerDraw) {
      // One extra character leaves room for the terminator, and the string is then cut at the
      // first null.
      std::wstring text(static_cast<size_t>(LOWORD(lengthAndType)) + 1, L'\0');
      SendMessageW(handle_, SB_GETTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
      text.resize(wcsnlen(text.c_str(), text.size()));
      // The system bar aligns a part by its leading tabs.
      if (text.rfind(L"\t\t", 0) == 0) {
        info.alignment = DT_RIGHT;
        text.erase(0, 2);
      } else if (text.rfind(L"\t", 0) == 0) {
        info.alignment = DT_CENTER;
        text.erase(0, 1);
      }
      info.text = std::move(text);
    }
    panels.push_back(std::move(info));
  }
  return panels;
}

bool TSkinStatusBar::ShowsSimpleText()
{
  if (auto* bar = dynamic_cast<TCustomStatusBar*>(control_)) return bar->ShowsSimpleText();
  // A bare window counts as showing simple text whenever no panels were read, which includes
  // having no handle or no parts.
  return ReadPanels().empty();
}

std::wstring TSkinStatusBar::SimpleText()
{
  if (auto* bar = dynamic_cast<TCustomStatusBar*>(control_)) return bar->SimpleText();
  if (!handle_) return {};
  const LRESULT length = SendMessageW(handle_, SB_GETTEXTLENGTHW, SB_SIMPLEID, 0);
  std::wstring text(static_cast<size_t>(LOWORD(length)) + 1, L'\0');
  SendMessageW(handle_, SB_GETTEXTW, SB_SIMPLEID, reinterpret_cast<LPARAM>(text.data()));
  text.resize(wcsnlen(text.c_str(), text.size()));
  return text;
}

void TSkinStatusBar::DrawBevel(HDC dc, const RECT& rect, int bevel)
{
  TDataSkinObject* edges = skinData_ ? skinData_->StatusBarEdges() : nullptr;
  // A present skin edge element takes over completely; otherwise one-pixel lines are drawn, with
  // lowered using shadow top-left and highlight bottom-right, raised the reverse and none drawing
  // nothing.
  if (edges && edges->Present()) {
    DrawSkinElement(dc, rect, *edges, 3, bevel);
    return;
  }
  if (bevel == BevelNone) return;
  const TColor topLeft = bevel == BevelLowered ? clBtnShadow : clBtnHighlight;
  const TColor bottomRight = bevel == BevelLowered ? clBtnHighlight : clBtnShadow;
  FillSolid(dc, RECT{rect.left, rect.top, rect.right, rect.top + 1}, topLeft);
  FillSolid(dc, RECT{rect.left, rect.top, rect.left + 1, rect.bottom}, topLeft);
  FillSolid(dc, RECT{rect.left, rect.bottom - 1, rect.right, rect.bottom}, bottomRight);
  FillSolid(dc, RECT{rect.right - 1, rect.top, rect.right, rect.bottom}, bottomRight);
}

void TSkinStatusBar::DrawSkin(HDC dc, const RECT& rect)
{
  const int w = Width(rect);
  const int h = Height(rect);
  if (w <= 0 || h <= 0) return;
  // Without a window handle the bar counts as enabled.
  enabled_ = !handle_ || (GetWindowLongAW(GWL_STYLE) & WS_DISABLED) == 0;
  work_->SetPixelFormat(pf24bit);
  work_->SetSize(w, h);
  TCanvas* canvas = work_->Canvas();
  if (control_)
    canvas->Font()->Assign(control_->Font());
  else
    canvas->Font()->SetHandle(WindowFont(handle_));
  canvas->Font()->SetStyle(TFontStyles());
  TDataSkinObject* edges = skinData_ ? skinData_->StatusBarEdges() : nullptr;
  // The text colour comes from the edge element even when that element has no image.
  if (edges) canvas->Font()->SetColor(edges->NormalColour2);
  HDC work = canvas->Handle();
  const RECT area{0, 0, w, h};
  FillFace(work, area);

  const std::vector<TPanelInfo> panels = ReadPanels();
  if (!panels.empty() && !ShowsSimpleText()) {
    for (size_t i = 0; i < panels.size(); ++i) {
      RECT r;
      if (!handle_ || !SendMessageW(handle_, SB_GETRECT, i, reinterpret_cast<LPARAM>(&r))) continue;
      // Each part is widened by two pixels, and the last is stretched to the full width: a last
      // part ending at 98 in a bar 120 wide ends at 120.
      r.right += 2;
      if (i + 1 == panels.size()) r.right = w;
      DrawBevel(work, r, panels[i].bevel);
      // Owner-drawn parts get only their bevel here; DrawOwnerPanels fills them after the blit.
      if (panels[i].ownerDraw) continue;
      RECT text{r.left + 2, r.top, r.right - 2, r.bottom};
      DrawCaptionText(canvas, text, panels[i].alignment, panels[i].text.empty() ? L" " : panels[i].text);
    }
  } else {
    DrawBevel(work, area, BevelLowered);
    const bool rtl = control_ && control_->UseRightToLeftReading();
    RECT text{2, 0, w - 2, h};
    DrawCaptionText(canvas, text, rtl ? DT_RIGHT : DT_LEFT, SimpleText());
  }

  TDataSkinObject* extra = skinData_ ? skinData_->ExtraImages() : nullptr;
  // A maximised window cannot be sized from its corner: no grip there.
  if (handle_ && (GetWindowLongAW(GWL_STYLE) & SBARS_SIZEGRIP) && !IsZoomed(GetAncestor(handle_, GA_ROOT)) && extra &&
      extra->Present()) {
    // The grip bitmap is a strip of Frame frames, and at least one is assumed so that the division
    // is defined: a 60-pixel strip of 6 frames gives cw 10, placed one pixel in from the
    // bottom-right corner.
    const int frames = std::max(1, extra->Frame);
    const int cw = extra->Bitmap()->Width() / frames;
    const int ch = extra->Bitmap()->Height();
    DrawSkinGlyph(work, RECT{w - 1 - cw, h - 1 - ch, w - 1, h - 1}, extra->Bitmap(), frames, 5, true);
  }

  // Children and owner panels are painted onto dc after this copy, so the composed image does not
  // cover them.
  BitBlt(dc, rect.left, rect.top, w, h, work, 0, 0, SRCCOPY);
  if (control_) PaintChildControls(control_, dc);
  DrawOwnerPanels(dc);
}

// The system bar draws owner-drawn parts while it paints; it no longer
// paints, so the bar's handler is called here, for those parts only.
void TSkinStatusBar::DrawOwnerPanels(HDC dc)
{
  auto* bar = dynamic_cast<TCustomStatusBar*>(control_);
  if (!bar || !bar->OnDrawPanel || bar->ShowsSimpleText() || !handle_) return;
  // The token turns false once this skinner is destroyed, and it is checked after every handler
  // call.
  const auto life = LifeToken();
  TStatusPanels* panels = bar->Panels();
  for (int i = 0; i < panels->Count() && *life; ++i) {
    TStatusPanel* panel = panels->Items(i);
    RECT r;
    if (panel->Style() != psOwnerDraw || !SendMessageW(handle_, SB_GETRECT, i, reinterpret_cast<LPARAM>(&r))) continue;
    // The handler receives the part's rectangle inset by two pixels on each side.
    InflateRect(&r, -2, -2);
    TCanvas* canvas = bar->Canvas();
    // The bar's canvas borrows dc only for the duration of each call and is released afterwards,
    // so it never keeps a device context it does not own.
    canvas->SetHandle(dc);
    try {
      canvas->Font()->Assign(bar->Font());
      canvas->Brush()->SetColor(skinData_ ? skinData_->Colors.ButtonFace : bar->Color());
      StatusBarAccess::Draw(bar, panel, r);
    } catch (...) {
      // On an exception the canvas is released only if the skinner still lives, and the exception
      // then goes on to the caller.
      if (*life) canvas->SetHandle(nullptr);
      throw;
    }
    // The handler may have freed the bar, and this skinner with it.
    if (!*life) return;
    canvas->SetHandle(nullptr);
  }
}
