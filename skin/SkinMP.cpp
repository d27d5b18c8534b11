/*
 * Builds a panel control that covers a media player's button bar and draws the player's buttons
 * itself. TSkinMP creates the panel once its inherited subclassing attaches, and keeps the panel's
 * bounds and visibility in step with the player through AfterMessage. On each paint and hit test
 * the panel reads the player's VisibleButtons, EnabledButtons and ColoredButtons property text and
 * splits its width into equal cells. Each cell gets an optional skin frame plus a glyph loaded
 * from resources or drawn by hand. Mouse presses are passed to the player; the matching release is
 * passed only when it lands on the pressed button's cell.
 */
#include "skin/SkinMP.h"

#include "platform/SysUtils.h"
#include "skin/SkinDraw.h"

namespace {

// Same order as ButtonNames, kGlyphColors and the cases of DrawButtonGlyph, so one index b picks
// the resource suffix, the name, the colour and the drawn shape.
const wchar_t* const kResourceNames[TWMediaPlayer::ButtonCount] = {
    L"MPPLAY", L"MPPAUSE", L"MPSTOP", L"MPNEXT", L"MPPREV", L"MPSTEP", L"MPBACK", L"MPRECORD", L"MPEJECT"};
// Indexed by TGlyphKind; joined as prefix + "_" + name, so kind 1 and button 2 give "DI_MPSTOP".
const wchar_t* const kKindPrefixes[3] = {L"EN", L"DI", L"CL"};
// The glyphs' transparent colour.
constexpr TColor kGlyphKey = clOlive;
constexpr int kGlyphSize = 16;

// The colour of each button's coloured glyph.
const TColor kGlyphColors[TWMediaPlayer::ButtonCount] = {clGreen, clBlue, clRed, clNavy,  clNavy,
                                                         clTeal,  clTeal, clRed, clPurple};

// Our own picture of a player button, in color on the transparent colour.
void DrawButtonGlyph(TBitmap& bitmap, int button, TColor color)
{
  // The whole 16x16 square is filled with kGlyphKey first, so every pixel the shapes below leave
  // alone is dropped by the transparent copy in Paint.
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(kGlyphSize, kGlyphSize);
  TCanvas* c = bitmap.Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(kGlyphKey);
  c->FillRect(RECT{0, 0, kGlyphSize, kGlyphSize});
  c->Brush()->SetColor(color);
  // The pen takes the same colour as the brush, so polygon and ellipse outlines match their fill.
  c->Pen()->SetColor(color);
  auto bar = [&](int x1, int y1, int x2, int y2) { c->FillRect(RECT{x1, y1, x2, y2}); };
  auto triangle = [&](POINT a, POINT b, POINT d) { c->Polygon({a, b, d}); };
  switch (button) {
    case 0:  // play
      triangle({5, 3}, {11, 8}, {5, 13});
      break;
    case 1:  // pause
      bar(4, 3, 7, 13);
      bar(9, 3, 12, 13);
      break;
    case 2:  // stop
      bar(4, 4, 12, 12);
      break;
    case 3:  // next
      triangle({3, 3}, {9, 8}, {3, 13});
      bar(10, 3, 12, 13);
      break;
    case 4:  // previous
      bar(4, 3, 6, 13);
      triangle({13, 3}, {7, 8}, {13, 13});
      break;
    case 5:  // step
      triangle({2, 4}, {7, 8}, {2, 12});
      triangle({8, 4}, {13, 8}, {8, 12});
      break;
    case 6:  // back
      triangle({14, 4}, {9, 8}, {14, 12});
      triangle({8, 4}, {3, 8}, {8, 12});
      break;
    case 7:  // record
      c->Ellipse(4, 4, 12, 12);
      break;
    // Also catches any index above 7, so an out-of-range button still gets a glyph.
    default:  // eject
      triangle({3, 9}, {8, 4}, {13, 9});
      bar(3, 11, 14, 13);
      break;
  }
}

bool HasBitmapResource(const std::wstring& name)
{
  // Checked before loading, so a name the module lacks goes straight to the drawn glyph.
  return FindResourceW(nullptr, name.c_str(), MAKEINTRESOURCEW(2) /* RT_BITMAP */) != nullptr;
}

}  // namespace

const wchar_t* const TWMediaPlayer::ButtonNames[ButtonCount] = {
    L"btPlay", L"btPause", L"btStop", L"btNext", L"btPrev", L"btStep", L"btBack", L"btRecord", L"btEject"};

TWMediaPlayer::TWMediaPlayer(TComponent* owner) : TCustomControl(owner)
{
  // A double click is two clicks on the player's buttons.
  SetControlStyle(ControlStyle() & ~static_cast<uint32_t>(csDoubleClicks));
  // Runs once, and every one of the 3 x ButtonCount slots ends up holding a bitmap.
  LoadGlyphs();
}

TWMediaPlayer::~TWMediaPlayer() = default;

void TWMediaPlayer::LoadGlyphs()
{
  // Colours for drawn enabled and disabled glyphs; the coloured kind's clNone is never used
  // because the drawing call takes kGlyphColors for gkColored.
  static const TColor kindColors[3] = {clBlack, clGray, clNone};
  for (int kind = 0; kind < 3; ++kind) {
    for (int b = 0; b < ButtonCount; ++b) {
      auto bitmap = std::make_unique<TBitmap>();
      const std::wstring name = std::wstring(kKindPrefixes[kind]) + L"_" + kResourceNames[b];
      bool loaded = false;
      if (HasBitmapResource(name)) {
        try {
          bitmap->LoadFromResourceName(nullptr, name);
          // A resource that loads empty counts as missing, as does any exception, and both fall
          // back to the drawn glyph.
          loaded = !bitmap->Empty();
        } catch (...) {
        }
      }
      if (!loaded) DrawButtonGlyph(*bitmap, b, kind == gkColored ? kGlyphColors[b] : kindColors[kind]);
      glyphs_[size_t(kind)][size_t(b)] = std::move(bitmap);
    }
  }
}

TBitmap* TWMediaPlayer::Glyph(TGlyphKind kind, int button) const
{
  // Out-of-range input gives nullptr, which Paint skips.
  if (kind < 0 || kind > 2 || button < 0 || button >= ButtonCount) return nullptr;
  return glyphs_[size_t(kind)][size_t(button)].get();
}

void TWMediaPlayer::Attach(TControl* player, TSkinData* skinData)
{
  // The old player's notification is dropped only when a different player replaces it; attaching
  // the same player again just renews it below.
  if (player_ && player_ != player) player_->RemoveFreeNotification(this);
  player_ = player;
  if (skinData_ != skinData) {
    if (skinData_) skinData_->RemoveFreeNotification(this);
    skinData_ = skinData;
    if (skinData_) skinData_->FreeNotification(this);
  }
  // A null player leaves the panel where it is, with only the skin data updated.
  if (!player) return;
  player->FreeNotification(this);
  // Same bounds and same parent put the panel exactly over the player, and BringToFront places it
  // above.
  SetBoundsRect(player->BoundsRect());
  SetParent(player->Parent());
  BringToFront();
}

void TWMediaPlayer::Notification(TComponent* component, TOperation operation)
{
  TCustomControl::Notification(component, operation);
  // Clearing the pointers on removal keeps Paint and Dispatch from touching a freed player or
  // skin.
  if (operation != TOperation::opRemove) return;
  if (component == player_) player_ = nullptr;
  if (component == skinData_) skinData_ = nullptr;
}

bool TWMediaPlayer::HasButton(const std::wstring& setText, int button) const
{
  // "[btPlay, btPause]" or "btPlay,btPause": compare whole names.
  const std::wstring name = ButtonNames[button];
  // Tokens are split on comma, bracket and space, and empty tokens are skipped. "[btPlay,
  // btPause]" yields "btPlay" (1..7) and "btPause" (9..16). The comparison is case-insensitive and
  // over whole names only.
  size_t i = 0;
  while (i < setText.size()) {
    size_t end = setText.find_first_of(L",[] ", i);
    if (end == std::wstring::npos) end = setText.size();
    if (end > i && SameText(std::wstring_view(setText).substr(i, end - i), name)) return true;
    i = end + 1;
  }
  return false;
}

std::vector<int> TWMediaPlayer::VisibleButtons() const
{
  std::vector<int> buttons;
  if (!player_) return buttons;
  // The result follows ButtonNames order, whatever order the property text lists.
  const std::wstring text = TSkinControl::GetPropText(player_, L"VisibleButtons");
  for (int b = 0; b < ButtonCount; ++b)
    if (HasButton(text, b)) buttons.push_back(b);
  return buttons;
}

int TWMediaPlayer::ButtonAt(int x) const
{
  const std::vector<int> buttons = VisibleButtons();
  if (buttons.empty()) return -1;
  // Integer division leaves the remainder pixels at the right outside every cell. With width 100
  // and 3 buttons the cells are 0-33, 33-66 and 66-99. x 33 goes to the first cell, because it is
  // tested first, and x 100 returns -1.
  const int cell = Width() / static_cast<int>(buttons.size());
  for (size_t i = 0; i < buttons.size(); ++i) {
    const int left = static_cast<int>(i) * cell;
    if (x >= left && x <= left + cell) return buttons[i];
  }
  return -1;
}

void TWMediaPlayer::Paint()
{
  TCanvas* canvas = Canvas();
  const RECT client = ClientRect();
  const TColor face = skinData_ ? skinData_->Colors.ButtonFace : clBtnFace;
  const std::vector<int> buttons = VisibleButtons();
  // With no buttons or an empty client area, only the face colour is painted.
  if (buttons.empty() || client.right <= 0 || client.bottom <= 0) {
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(face);
    canvas->FillRect(client);
    return;
  }
  const std::wstring enabledText = TSkinControl::GetPropText(player_, L"EnabledButtons");
  const std::wstring coloredText = TSkinControl::GetPropText(player_, L"ColoredButtons");
  const int cellWidth = client.right / static_cast<int>(buttons.size());
  // Everything is drawn into this off-screen bitmap, and one BitBlt at the end copies the finished
  // picture to the panel.
  TBitmap work(client.right, client.bottom, pf24bit);
  HDC dc = work.Canvas()->Handle();
  HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(face)));
  FillRect(dc, &client, brush);
  DeleteObject(brush);
  // Frames are drawn only when the skin has button data present; otherwise the glyphs sit on the
  // plain face colour.
  const TDataSkinButton* frames = skinData_ && skinData_->Buttons()->Present() ? skinData_->Buttons() : nullptr;
  for (size_t i = 0; i < buttons.size(); ++i) {
    const int b = buttons[i];
    const RECT cell{static_cast<int>(i) * cellWidth, 0, static_cast<int>(i + 1) * cellWidth, client.bottom};
    const bool enabled = HasButton(enabledText, b);
    // A disabled button never looks pressed, and only the button recorded at mouse-down can, while
    // the mouse is still down.
    const bool pressed = enabled && mouseDown_ && pressed_ == b;
    // Frame state passed: 3 disabled, 2 pressed, 1 otherwise.
    if (frames) TSkinControl::DrawElementFrame(dc, cell, frames->Frame, !enabled ? 3 : pressed ? 2 : 1, *frames);
    // Disabled takes precedence over coloured.
    TBitmap* glyph = Glyph(!enabled ? gkDisabled : HasButton(coloredText, b) ? gkColored : gkEnabled, b);
    if (!glyph || glyph->Empty()) continue;
    // Centred in the cell; with a cell width of 33 and a 16-pixel glyph, x = left + 8.
    int x = cell.left + (cellWidth - glyph->Width()) / 2;
    int y = (client.bottom - glyph->Height()) / 2;
    // A pressed glyph shifts one pixel right and down.
    if (pressed) ++x, ++y;
    TransparentCopy(dc, x, y, glyph->Width(), glyph->Height(), glyph->Canvas()->Handle(), 0, 0, kGlyphKey);
  }
  BitBlt(canvas->Handle(), 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
}

void TWMediaPlayer::Dispatch(TMessage& msg)
{
  switch (msg.Msg) {
    case WM_LBUTTONDOWN: {
      // The press is passed on with unchanged coordinates; since the panel has the player's
      // bounds, the same client point lies on the player.
      TCustomControl::Dispatch(msg);
      if (player_) player_->Perform(WM_LBUTTONDOWN, msg.WParam, msg.LParam);
      // The panel keeps the mouse until the button comes up, wherever that
      // is, so that the press always ends (the player may have taken it).
      SetCapture(Handle());
      mouseDown_ = true;
      // -1 when the press falls outside every cell, so no button shows pressed and no release is
      // passed on.
      pressed_ = ButtonAt(LParamX(msg.LParam));
      Invalidate();
      return;
    }
    case WM_LBUTTONUP: {
      mouseDown_ = false;
      TCustomControl::Dispatch(msg);
      if (HandleAllocated() && GetCapture() == Handle()) ReleaseCapture();
      // Over the pressed button: inside the panel, in that button's cell.
      const RECT client = ClientRect();
      const POINT at{LParamX(msg.LParam), LParamY(msg.LParam)};
      // A release elsewhere is not sent to the player, so moving off the button cancels the click.
      if (player_ && pressed_ >= 0 && PtInRect(&client, at) && ButtonAt(at.x) == pressed_)
        player_->Perform(WM_LBUTTONUP, msg.WParam, msg.LParam);
      Invalidate();
      return;
    }
    case WM_CAPTURECHANGED:
      // Another window took the mouse while the button was down: no
      // release will come, the press ends here.
      if (mouseDown_ && reinterpret_cast<HWND>(msg.LParam) != (HandleAllocated() ? Handle() : nullptr)) {
        mouseDown_ = false;
        Invalidate();
      }
      // Falls through to the base dispatch below like every other message.
      break;
  }
  TCustomControl::Dispatch(msg);
}

// ---------------------------------------------------------------------------
// TSkinMP

TSkinMP::~TSkinMP()
{
  RestoreProc();
}

void TSkinMP::SubclassControl(ISkinFormHost* form, TSkinData* skinData, bool applyColor, TCanvas* canvas)
{
  // Records whether the skinner was attached already, so a repeated call, or one that fails to
  // attach, creates no second panel.
  const bool was = attached_;
  TSkinControl::SubclassControl(form, skinData, applyColor, canvas);
  if (was || !attached_) return;
  // Owned by the skinner, so that it goes with it.
  panel_ = new TWMediaPlayer(this);
  panel_->Attach(control_, skinData_);
  panel_->SetVisible(control_->Visible());
}

void TSkinMP::Unsubclass()
{
  TSkinControl::Unsubclass();
  // While the player's window is being destroyed the panel is not freed here and stays to its
  // owner.
  if (attachState_ != StateDestroyed && panel_) {
    TWMediaPlayer* panel = panel_;
    // panel_ is cleared before Free, so the removal notification finds nothing left to clear.
    panel_ = nullptr;
    panel->Free();
  }
}

void TSkinMP::AfterMessage(TMessage& msg)
{
  switch (msg.Msg) {
    case WM_WINDOWPOSCHANGED:
      // These two messages stop here and never reach the base AfterMessage.
      if (panel_ && control_) panel_->SetBoundsRect(control_->BoundsRect());
      break;
    case CM_VISIBLECHANGED:
      if (panel_ && control_) panel_->SetVisible(control_->Visible());
      break;
    default:
      TSkinControl::AfterMessage(msg);
  }
}

void TSkinMP::Notification(TComponent* component, TOperation operation)
{
  TSkinControl::Notification(component, operation);
  if (operation == TOperation::opRemove && component == panel_) panel_ = nullptr;
}
