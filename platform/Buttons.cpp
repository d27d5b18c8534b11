/*
 * Draws and drives two button controls that share one glyph engine. TButtonGlyph holds a bitmap
 * strip of up to four state images. On first use it cuts the cell for a requested state into an
 * image list, embossing a disabled image when the strip has none. It then lays out glyph and
 * caption inside a rectangle and paints both. TSpeedButton is a windowless control that tracks its
 * pressed, exclusive and hot states from mouse messages, and keeps buttons with the same group
 * index exclusive by broadcasting CM_BUTTONPRESSED through its parent. TBitBtn is an owner-drawn
 * windowed button that paints on CN_DRAWITEM, and both use a theme when one opens and
 * frame-control drawing otherwise.
 */
#include "platform/Buttons.h"

#include <vector>

#include "platform/Themes.h"

const int kButtonsUnit = 0;

namespace {

// Namespace-scope objects, so their construction runs during static initialisation.
RegisterComponentClass<TSpeedButton> registerSpeedButton;
RegisterComponentClass<TBitBtn> registerBitBtn;

// The parent's background behind a control that has no window of its own.
void EraseThroughParent(TControl* control, HDC dc)
{
  TWinControl* parent = control->Parent();
  // Without a parent window there is no one to ask for the background, so nothing is drawn.
  if (!parent || !parent->HandleAllocated()) return;
  int save = SaveDC(dc);
  POINT old;
  // Moves the origin by the control's position so the parent's erase, which paints in parent
  // client coordinates, lines up with the control; a control at (40,10) shows parent point (40,10)
  // at its own (0,0). SaveDC and RestoreDC undo the offset and anything the parent's handler
  // selects.
  OffsetViewportOrgEx(dc, -control->Left(), -control->Top(), &old);
  parent->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(dc));
  RestoreDC(dc, save);
}

// Picks one state by priority: disabled beats pressed, pressed beats hot, hot beats default, so a
// hovered disabled button still draws disabled.
int PushThemeState(bool enabled, bool pressed, bool hot, bool defaulted)
{
  if (!enabled) return kThemePushDisabled;
  if (pressed) return kThemePushPressed;
  if (hot) return kThemePushHot;
  return defaulted ? kThemePushDefaulted : kThemePushNormal;
}

}  // namespace

// ---------------------------------------------------------------------------
// TButtonGlyph

TButtonGlyph::TButtonGlyph()
{
  // Any change to the bitmap goes through GlyphChanged, dropping cached images and notifying the
  // owner.
  original_.OnChange = TNotifyEvent(this, &TButtonGlyph::GlyphChanged);
}

TButtonGlyph::~TButtonGlyph() = default;

void TButtonGlyph::SetGlyph(TBitmap* value)
{
  original_.Assign(value);
}

void TButtonGlyph::SetNumGlyphs(int value)
{
  // Only 1 to 4 cells are accepted; other values, and the current value, are ignored with no
  // notification.
  if (value < 1 || value > 4 || value == numGlyphs_) return;
  numGlyphs_ = value;
  GlyphChanged(nullptr);
}

void TButtonGlyph::GlyphChanged(TObject*)
{
  Invalidate();
  if (OnChange) OnChange(nullptr);
}

void TButtonGlyph::Invalidate()
{
  // Every state index returns to -1 so GlyphStateIndex rebuilds each state lazily from the current
  // bitmap.
  images_.reset();
  for (int& i : indexes_) i = -1;
}

SIZE TButtonGlyph::GlyphSize()
{
  if (original_.Empty()) return SIZE{0, 0};
  // Cells lie side by side in one strip, each Width()/numGlyphs_ wide; a 64x16 strip with four
  // glyphs gives 16x16 cells.
  return SIZE{original_.Width() / numGlyphs_, original_.Height()};
}

int TButtonGlyph::GlyphStateIndex(TButtonState state)
{
  // With fewer than three cells there is no down image, so a pressed button shows the up image and
  // shares its cache slot.
  if (state == bsDown && numGlyphs_ < 3) state = bsUp;
  if (indexes_[state] != -1) return indexes_[state];
  SIZE size = GlyphSize();
  // A zero-size cell yields -1, which DrawButtonGlyph treats as nothing to draw.
  if (size.cx <= 0 || size.cy <= 0) return -1;
  if (!images_) {
    images_ = std::make_unique<TImageList>(nullptr);
    images_->SetSize(size.cx, size.cy);
    images_->SetMasked(true);
  }
  // Cells follow TButtonState order in the strip; a state whose index is not below numGlyphs_ uses
  // the up cell instead.
  int cellIndex = static_cast<int>(state) < numGlyphs_ ? static_cast<int>(state) : static_cast<int>(bsUp);
  TBitmap cell(size.cx, size.cy, pf24bit);
  cell.Canvas()->CopyRect(RECT{0, 0, size.cx, size.cy}, original_.Canvas(),
                          RECT{cellIndex * size.cx, 0, (cellIndex + 1) * size.cx, size.cy});
  // Keeps a fixed transparent colour so the cell is masked on the same colour as the strip.
  if (original_.TransparentMode() == tmFixed) cell.SetTransparentColor(original_.TransparentColor());
  // A single-cell strip has no disabled image, so one is embossed from the up cell and masked on
  // the face colour that MakeDisabledImage fills with.
  if (state == bsDisabled && numGlyphs_ < 2) {
    TBitmap embossed(size.cx, size.cy, pf24bit);
    MakeDisabledImage(cell, embossed);
    indexes_[state] = images_->AddMasked(&embossed, clBtnFace);
  } else {
    indexes_[state] = images_->AddMasked(&cell, cell.TransparentColor());
  }
  return indexes_[state];
}

void TButtonGlyph::MakeDisabledImage(TBitmap& cell, TBitmap& out)
{
  // The shape of the up image (its darker, non-transparent pixels),
  // embossed: highlight one pixel right and down, shadow in place.
  int w = cell.Width(), h = cell.Height();
  // Pixels are read as 24-bit rows in blue, green, red order, which the pf24bit cell provides. A
  // pixel belongs to the shape when it differs from the transparent colour and its 30/59/11
  // weighted luminance is below 192. White gives 255 and is dropped; mid grey 128 gives 128 and is
  // kept.
  TColor background = ColorToRGB(cell.TransparentColor());
  std::vector<bool> shape(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<const uint8_t*>(cell.ScanLine(y));
    for (int x = 0; x < w; ++x) {
      uint8_t b = row[x * 3], g = row[x * 3 + 1], r = row[x * 3 + 2];
      TColor c = static_cast<TColor>(r | (g << 8) | (b << 16));
      shape[static_cast<size_t>(y * w + x)] = c != background && (r * 30 + g * 59 + b * 11) / 100 < 192;
    }
  }
  auto put = [&](int x, int y, TColor color) {
    auto* row = static_cast<uint8_t*>(out.ScanLine(y));
    row[x * 3] = static_cast<uint8_t>(color >> 16);
    row[x * 3 + 1] = static_cast<uint8_t>(color >> 8);
    row[x * 3 + 2] = static_cast<uint8_t>(color);
  };
  TColor face = ColorToRGB(clBtnFace), highlight = ColorToRGB(clBtnHighlight), shadow = ColorToRGB(clBtnShadow);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) put(x, y, face);
  // Highlight goes down first and shadow after, so the shadow wins where both fall. The loops stop
  // one short of the right and bottom edges so the one-pixel offset stays inside the image.
  for (int y = 0; y + 1 < h; ++y)
    for (int x = 0; x + 1 < w; ++x)
      if (shape[static_cast<size_t>(y * w + x)]) put(x + 1, y + 1, highlight);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (shape[static_cast<size_t>(y * w + x)]) put(x, y, shadow);
}

void TButtonGlyph::CalcButtonLayout(TCanvas* canvas, const RECT& client, POINT offset, const std::wstring& caption,
                                    TButtonLayout layout, int margin, int spacing, bool wordWrap, UINT biDiFlags,
                                    POINT& glyphPos, RECT& textBounds)
{
  // For right-to-left reading, left and right layouts swap so the glyph keeps to the leading edge;
  // top and bottom are unchanged.
  if (biDiFlags & DT_RIGHT) {
    if (layout == blGlyphLeft)
      layout = blGlyphRight;
    else if (layout == blGlyphRight)
      layout = blGlyphLeft;
  }
  POINT clientSize{client.right - client.left, client.bottom - client.top};
  SIZE g = GlyphSize();
  POINT glyphSize{g.cx, g.cy};
  POINT textSize{0, 0};
  if (!caption.empty()) {
    // Measures the caption in a width that leaves room for the glyph plus 3 pixels; DT_CALCRECT
    // only sizes textBounds and draws nothing.
    textBounds = RECT{0, 0, clientSize.x - glyphSize.x - 3, 0};
    canvas->DrawText(textBounds, caption, DT_CALCRECT | biDiFlags | (wordWrap ? DT_WORDBREAK : 0));
    textSize = POINT{textBounds.right - textBounds.left, textBounds.bottom - textBounds.top};
  } else {
    textBounds = RECT{0, 0, 0, 0};
  }

  // Across the layout's axis both are centred.
  POINT textPos{0, 0};
  glyphPos = POINT{0, 0};
  bool horizontal = layout == blGlyphLeft || layout == blGlyphRight;
  if (horizontal) {
    // The +1 rounds the centring offset up: 5 free pixels put 3 before the item and 2 after.
    glyphPos.y = (clientSize.y - glyphSize.y + 1) / 2;
    textPos.y = (clientSize.y - textSize.y + 1) / 2;
  } else {
    glyphPos.x = (clientSize.x - glyphSize.x + 1) / 2;
    textPos.x = (clientSize.x - textSize.x + 1) / 2;
  }
  // With no text or no glyph there is nothing to separate, so spacing, including -1, counts as
  // zero.
  if (textSize.x == 0 || glyphSize.x == 0) spacing = 0;

  // Along it: a margin or spacing of -1 takes its share of the free room.
  int clientLength = horizontal ? clientSize.x : clientSize.y;
  int glyphLength = horizontal ? glyphSize.x : glyphSize.y;
  int textLength = horizontal ? textSize.x : textSize.y;
  // Example with length 100, glyph 16 and text 40: both -1 give margin = spacing = (100-56)/3 =
  // 14. Margin -1 with spacing 4 gives (100-60+1)/2 = 20. Spacing -1 with margin 2 gives
  // (100-18-40)/2 = 21.
  if (margin == -1) {
    if (spacing == -1) {
      margin = (clientLength - (glyphLength + textLength)) / 3;
      spacing = margin;
    } else {
      margin = (clientLength - (glyphLength + spacing + textLength) + 1) / 2;
    }
  } else if (spacing == -1) {
    spacing = (clientLength - (margin + glyphLength) - textLength) / 2;
  }

  switch (layout) {
    case blGlyphLeft:
      glyphPos.x = margin;
      textPos.x = glyphPos.x + glyphSize.x + spacing;
      break;
    case blGlyphRight:
      // Glyph-right and glyph-bottom measure the margin from the far edge and put the text before
      // the glyph.
      glyphPos.x = clientSize.x - margin - glyphSize.x;
      textPos.x = glyphPos.x - spacing - textSize.x;
      break;
    case blGlyphTop:
      glyphPos.y = margin;
      textPos.y = glyphPos.y + glyphSize.y + spacing;
      break;
    case blGlyphBottom:
      glyphPos.y = clientSize.y - margin - glyphSize.y;
      textPos.y = glyphPos.y - spacing - textSize.y;
      break;
  }

  // Positions so far are relative to client; this adds the client origin and the press offset.
  glyphPos.x += client.left + offset.x;
  glyphPos.y += client.top + offset.y;
  // A theme moves the text itself when the button is pressed.
  bool themed = ThemesEnabled();
  OffsetRect(&textBounds, textPos.x + client.left + (themed ? 0 : offset.x),
             textPos.y + client.top + (themed ? 0 : offset.y));
}

void TButtonGlyph::DrawButtonGlyph(TCanvas* canvas, POINT pos, TButtonState state, bool transparent)
{
  // An empty bitmap draws nothing and builds no image list.
  if (original_.Width() == 0 || original_.Height() == 0) return;
  int index = GlyphStateIndex(state);
  if (index < 0) return;
  HDC dc = canvas->Handle();
  if (ThemesEnabled()) {
    TThemeData theme(nullptr, L"BUTTON");
    // Exclusive counts as pressed, so a grouped button that is down looks pushed in the theme.
    int themeState = state == bsDisabled                         ? kThemePushDisabled
                     : (state == bsDown || state == bsExclusive) ? kThemePushPressed
                                                                 : kThemePushNormal;
    SIZE size = GlyphSize();
    RECT r{pos.x, pos.y, pos.x + size.cx, pos.y + size.cy};
    // When the theme draws the icon the work is done; otherwise it falls through to plain
    // image-list drawing.
    if (theme.DrawIcon(dc, kThemeButtonPushButton, themeState, r, images_->Handle(), index)) return;
  }
  // Transparent buttons and the exclusive state, drawn over a pattern, use the mask so the
  // background shows through. Otherwise the image's background is filled with the button face
  // colour.
  if (transparent || state == bsExclusive)
    ImageList_DrawEx(images_->Handle(), index, dc, pos.x, pos.y, 0, 0, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
  else
    ImageList_DrawEx(images_->Handle(), index, dc, pos.x, pos.y, 0, 0, static_cast<COLORREF>(ColorToRGB(clBtnFace)),
                     CLR_NONE, ILD_NORMAL);
}

void TButtonGlyph::DrawButtonText(TCanvas* canvas, const std::wstring& caption, RECT textBounds, TButtonState state,
                                  UINT biDiFlags, bool wordWrap)
{
  // A clear brush keeps DrawText from painting a box behind the letters.
  canvas->Brush()->SetStyle(bsClear);
  // Never DT_NOPREFIX: "&" underlines the hot key, "&&" shows one ampersand.
  UINT flags = biDiFlags | (wordWrap ? DT_CENTER | DT_WORDBREAK : DT_CENTER | DT_VCENTER);
  // A disabled caption is drawn twice: a highlight copy one pixel right and down, then a shadow
  // copy in place. The font is left in the shadow colour.
  if (state == bsDisabled) {
    OffsetRect(&textBounds, 1, 1);
    canvas->Font()->SetColor(clBtnHighlight);
    canvas->DrawText(textBounds, caption, flags);
    OffsetRect(&textBounds, -1, -1);
    canvas->Font()->SetColor(clBtnShadow);
  }
  canvas->DrawText(textBounds, caption, flags);
}

// Returns the final text rectangle and records both positions in lastLayout_.
RECT TButtonGlyph::Draw(TCanvas* canvas, const RECT& client, POINT offset, const std::wstring& caption,
                        TButtonLayout layout, int margin, int spacing, TButtonState state, bool transparent,
                        UINT biDiFlags, bool wordWrap)
{
  POINT glyphPos{};
  RECT textBounds{};
  CalcButtonLayout(canvas, client, offset, caption, layout, margin, spacing, wordWrap, biDiFlags, glyphPos, textBounds);
  DrawButtonGlyph(canvas, glyphPos, state, transparent);
  DrawButtonText(canvas, caption, textBounds, state, biDiFlags, wordWrap);
  lastLayout_ = TGlyphLayout{glyphPos, textBounds};
  return textBounds;
}

// Fills rect with an 8x8 checkerboard brush; a pixel with odd x+y gets color2, so (0,0) is color1
// and (1,0) is color2. The brush bitmap is cleared on both normal and exception exits, since
// pattern is local and dies when the function returns.
void FillPatternRect(TCanvas* canvas, const RECT& rect, TColor color1, TColor color2)
{
  TBitmap pattern(8, 8, pf24bit);
  TColor c1 = ColorToRGB(color1), c2 = ColorToRGB(color2);
  for (int y = 0; y < 8; ++y) {
    auto* row = static_cast<uint8_t*>(pattern.ScanLine(y));
    for (int x = 0; x < 8; ++x) {
      TColor c = ((x + y) & 1) ? c2 : c1;
      row[x * 3] = static_cast<uint8_t>(c >> 16);
      row[x * 3 + 1] = static_cast<uint8_t>(c >> 8);
      row[x * 3 + 2] = static_cast<uint8_t>(c);
    }
  }
  canvas->Brush()->SetBitmap(&pattern);
  try {
    canvas->FillRect(rect);
  } catch (...) {
    canvas->Brush()->SetBitmap(nullptr);
    throw;
  }
  canvas->Brush()->SetBitmap(nullptr);
}

// ---------------------------------------------------------------------------
// TSpeedButton

void TSpeedButton::Publish(TPublisher<TSpeedButton>& p)
{
  // Caption is written only when IsCaptionStored allows it; the other properties pair a getter and
  // setter with a default value.
  p.Property(L"Caption", &TControl::Caption, &TControl::SetCaption).Stored(&TControl::IsCaptionStored);
  p.Property(L"AllowAllUp", &TSpeedButton::AllowAllUp, &TSpeedButton::SetAllowAllUp).Default(false);
  p.Property(L"GroupIndex", &TSpeedButton::GroupIndex, &TSpeedButton::SetGroupIndex).Default(0);
  p.Property(L"Down", &TSpeedButton::Down, &TSpeedButton::SetDown).Default(false);
  p.Property(L"Flat", &TSpeedButton::Flat, &TSpeedButton::SetFlat).Default(false);
  p.Property(L"Glyph", &TSpeedButton::Glyph, &TSpeedButton::SetGlyph);
  p.Property(L"NumGlyphs", &TSpeedButton::NumGlyphs, &TSpeedButton::SetNumGlyphs).Default(1);
  p.Property(L"Layout", &TSpeedButton::Layout, &TSpeedButton::SetLayout).Default(blGlyphLeft);
  p.Property(L"Margin", &TSpeedButton::Margin, &TSpeedButton::SetMargin).Default(-1);
  p.Property(L"Spacing", &TSpeedButton::Spacing, &TSpeedButton::SetSpacing).Default(4);
  p.Property(L"Transparent", &TSpeedButton::Transparent, &TSpeedButton::SetTransparent).Default(true);
  PublishColorAndFont(p);
  PublishMouseEvents(p);
}

TSpeedButton::TSpeedButton(TComponent* owner) : TGraphicControl(owner), glyph_(std::make_unique<TButtonGlyph>())
{
  // Capturing the mouse keeps MouseMove and MouseUp arriving after the pointer leaves during a
  // press.
  controlStyle_ = csCaptureMouse | csDoubleClicks;
  glyph_->OnChange = TNotifyEvent(this, &TSpeedButton::GlyphChanged);
  SetBounds(0, 0, 23, 22);
  SetParentColor(true);
}

TSpeedButton::~TSpeedButton() = default;

void TSpeedButton::Paint()
{
  // Brings state_ in line with Enabled before drawing: disabling forces bsDisabled and cancels a
  // drag, and re-enabling restores exclusive or up from down_.
  if (!Enabled()) {
    state_ = bsDisabled;
    dragging_ = false;
  } else if (state_ == bsDisabled) {
    state_ = down_ && groupIndex_ != 0 ? bsExclusive : bsUp;
  }
  TCanvas* canvas = Canvas();
  canvas->Font()->Assign(Font());
  bool pressed = state_ == bsDown || state_ == bsExclusive;
  UINT biDi = DrawTextBiDiModeFlagsReadingOnly();
  RECT client{0, 0, width_, height_};

  if (ThemesEnabled() && parent_) {
    // Flat buttons use the toolbar theme class, others the push-button class.
    TThemeData theme(parent_->Handle(), flat_ ? L"TOOLBAR" : L"BUTTON");
    if (theme) {
      // The control has no window of its own and themed backgrounds can be partly transparent, so
      // the parent's background goes down first.
      EraseThroughParent(this, canvas->Handle());
      int part = flat_ ? kThemeToolBarButton : kThemeButtonPushButton;
      int themeState = PushThemeState(Enabled(), pressed, mouseInControl_, false);
      theme.DrawBackground(canvas->Handle(), part, themeState, client);
      RECT r = theme.ContentRect(canvas->Handle(), part, themeState, client);
      // Themed presses shift the glyph one pixel right only; CalcButtonLayout leaves the text to
      // the theme.
      POINT offset{pressed ? 1 : 0, 0};
      if (pressed && flat_) canvas->Font()->SetColor(clHighlightText);
      glyph_->Draw(canvas, r, offset, Caption(), layout_, margin_, spacing_, state_, transparent_, biDi, false);
      return;
    }
  }

  RECT r = client;
  if (!flat_) {
    UINT flags = DFCS_BUTTONPUSH | DFCS_ADJUSTRECT | (pressed ? DFCS_PUSHED : 0);
    DrawFrameControl(canvas->Handle(), &r, DFC_BUTTON, flags);
  } else {
    // A flat button shows an edge only when pressed, hovered while enabled, or at design time;
    // otherwise it just fills its face when opaque.
    if (pressed || (mouseInControl_ && state_ != bsDisabled) || HasState(csDesigning)) {
      DrawEdge(canvas->Handle(), &r, pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER,
               (transparent_ ? 0 : BF_MIDDLE) | BF_RECT);
    } else if (!transparent_) {
      canvas->Brush()->SetColor(Color());
      canvas->Brush()->SetStyle(bsSolid);
      canvas->FillRect(r);
    }
    InflateRect(&r, -1, -1);
  }
  POINT offset{0, 0};
  if (pressed) {
    // A grouped button that is down gets a dithered face and highlight fill, except when it is
    // flat and hovered; pressed contents move one pixel right and down.
    if (state_ == bsExclusive && (!flat_ || !mouseInControl_)) FillPatternRect(canvas, r, clBtnFace, clBtnHighlight);
    offset = POINT{1, 1};
  }
  glyph_->Draw(canvas, r, offset, Caption(), layout_, margin_, spacing_, state_, transparent_, biDi, false);
}

void TSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
  TGraphicControl::MouseDown(button, shift, x, y);
  // Only left-button presses on an enabled button count; a button already down keeps its exclusive
  // look.
  if (button != mbLeft || !Enabled()) return;
  if (!down_) {
    state_ = bsDown;
    Invalidate();
  }
  // Set even when already down, so MouseUp still handles the release.
  dragging_ = true;
}

void TSpeedButton::MouseMove(TShiftState shift, int x, int y)
{
  TGraphicControl::MouseMove(shift, x, y);
  if (!dragging_) return;
  bool inside = x >= 0 && x < ClientWidth() && y >= 0 && y <= ClientHeight();
  // While dragging, the look follows the pointer: inside shows pressed (exclusive if down),
  // outside shows up (exclusive if down).
  TButtonState now = down_ ? bsExclusive : bsUp;
  if (inside) now = down_ ? bsExclusive : bsDown;
  if (now != state_) {
    state_ = now;
    Invalidate();
  }
}

void TSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
  TGraphicControl::MouseUp(button, shift, x, y);
  if (!dragging_) return;
  dragging_ = false;
  // A click fires only when the release is inside the button.
  bool doClick = x >= 0 && x < ClientWidth() && y >= 0 && y <= ClientHeight();
  // An ungrouped button returns to up. A grouped one released inside toggles through SetDown,
  // which may refuse. One released outside restores its exclusive look if down.
  if (groupIndex_ == 0) {
    state_ = bsUp;
    Invalidate();
  } else if (doClick) {
    SetDown(!down_);
    if (down_) Repaint();
  } else {
    if (down_) state_ = bsExclusive;
    Repaint();
  }
  if (doClick) Click();
}

void TSpeedButton::Click()
{
  TGraphicControl::Click();
}

void TSpeedButton::SetDown(bool value)
{
  // Ungrouped buttons can never be down.
  if (groupIndex_ == 0) value = false;
  if (value == down_) return;
  // The last button down in a group stays down unless AllowAllUp.
  if (down_ && !allowAllUp_) return;
  down_ = value;
  if (value) {
    if (state_ == bsUp) Invalidate();
    state_ = bsExclusive;
  } else {
    state_ = bsUp;
    Repaint();
  }
  // Only going down notifies the group, which pops up any other down button with the same index.
  if (value) UpdateExclusive();
}

void TSpeedButton::SetAllowAllUp(bool value)
{
  if (allowAllUp_ == value) return;
  allowAllUp_ = value;
  // The broadcast also passes the new AllowAllUp to every group member through ButtonPressed.
  UpdateExclusive();
}

void TSpeedButton::SetGroupIndex(int value)
{
  if (groupIndex_ == value) return;
  groupIndex_ = value;
  UpdateExclusive();
}

void TSpeedButton::UpdateExclusive()
{
  if (groupIndex_ == 0 || !parent_) return;
  // WParam carries the group index and LParam the sender; each sibling compares the index in
  // Dispatch.
  TMessage msg{CM_BUTTONPRESSED, static_cast<WPARAM>(groupIndex_), reinterpret_cast<LPARAM>(this), 0};
  parent_->Broadcast(msg);
}

void TSpeedButton::ButtonPressed(TSpeedButton* sender)
{
  // A button ignores its own broadcast.
  if (!sender || sender == this) return;
  // Releases this button only when the sender is down. The fields are set directly rather than
  // through SetDown, so there is no second broadcast and no AllowAllUp check. A linked action is
  // unchecked to match.
  if (sender->down_ && down_) {
    down_ = false;
    state_ = bsUp;
    if (auto* link = dynamic_cast<TActionLink*>(ActionLink()))
      if (TCustomAction* action = link->CustomAction()) action->SetChecked(false);
    Invalidate();
  }
  // Each group member copies the sender's setting, so AllowAllUp stays the same across the group.
  allowAllUp_ = sender->allowAllUp_;
}

void TSpeedButton::SetFlat(bool value)
{
  flat_ = value;
  Invalidate();
}

void TSpeedButton::SetLayout(TButtonLayout value)
{
  layout_ = value;
  Invalidate();
}

void TSpeedButton::SetMargin(int value)
{
  // Any margin below -1 clamps to -1, the automatic value.
  margin_ = value < -1 ? -1 : value;
  Invalidate();
}

void TSpeedButton::SetSpacing(int value)
{
  spacing_ = value;
  Invalidate();
}

void TSpeedButton::SetTransparent(bool value)
{
  transparent_ = value;
  // Clearing csOpaque marks the control as not covering its whole area, so what lies behind must
  // be drawn.
  if (value)
    controlStyle_ &= ~static_cast<uint32_t>(csOpaque);
  else
    controlStyle_ |= csOpaque;
  Invalidate();
}

TBasicActionLink* TSpeedButton::CreateActionLink()
{
  return new TSpeedButtonActionLink(this);
}

void TSpeedButton::ActionChange(TObject* sender, bool checkDefaults)
{
  TGraphicControl::ActionChange(sender, checkDefaults);
  // With checkDefaults set, the action's Checked is applied only while the button is not already
  // down.
  if (auto* action = dynamic_cast<TCustomAction*>(sender); action && (!checkDefaults || !down_))
    SetDown(action->Checked());
}

void TSpeedButton::CMDialogChar(TMessage& msg, bool accel)
{
  // Accelerators click only when the button is enabled and visible and its parent is showing;
  // Result 1 reports the key as handled.
  if (accel && Enabled() && Visible() && parent_ && parent_->Showing()) {
    Click();
    msg.Result = 1;
  }
}

void TSpeedButton::Dispatch(TMessage& msg)
{
  switch (msg.Msg) {
    case CM_BUTTONPRESSED:
      // Only messages for this button's group index are acted on.
      if (static_cast<int>(msg.WParam) == groupIndex_) ButtonPressed(reinterpret_cast<TSpeedButton*>(msg.LParam));
      return;
    case CM_DIALOGCHAR:
      CMDialogChar(msg, IsAccel(static_cast<wchar_t>(msg.WParam), Caption()));
      return;
    case CM_ENABLEDCHANGED:
      Repaint();
      return;
    case CM_MOUSEENTER:
      TGraphicControl::Dispatch(msg);
      // Hover is tracked only while enabled, and only flat or themed buttons repaint, as only
      // their look changes with hover.
      if (msg.LParam == 0 && !mouseInControl_ && Enabled()) {
        mouseInControl_ = true;
        if (flat_ || ThemesEnabled()) Invalidate();
      }
      return;
    case CM_MOUSELEAVE:
      TGraphicControl::Dispatch(msg);
      // Leaving during a drag keeps the hot flag, so a flat or themed button keeps its look until
      // release.
      if (msg.LParam == 0 && mouseInControl_ && !dragging_) {
        mouseInControl_ = false;
        if (flat_ || ThemesEnabled()) Invalidate();
      }
      return;
  }
  TGraphicControl::Dispatch(msg);
}

// ---------------------------------------------------------------------------
// TBitBtn

void TBitBtn::Publish(TPublisher<TBitBtn>& p)
{
  p.Property(L"Glyph", &TBitBtn::Glyph, &TBitBtn::SetGlyph);
  p.Property(L"NumGlyphs", &TBitBtn::NumGlyphs, &TBitBtn::SetNumGlyphs).Default(1);
  p.Property(L"Layout", &TBitBtn::Layout, &TBitBtn::SetLayout).Default(blGlyphLeft);
  p.Property(L"Margin", &TBitBtn::Margin, &TBitBtn::SetMargin).Default(-1);
  p.Property(L"Spacing", &TBitBtn::Spacing, &TBitBtn::SetSpacing).Default(4);
}

TBitBtn::TBitBtn(TComponent* owner) : TButton(owner), glyph_(std::make_unique<TButtonGlyph>())
{
  glyph_->OnChange = TNotifyEvent(this, &TBitBtn::GlyphChanged);
}

TBitBtn::~TBitBtn() = default;

void TBitBtn::CreateParams(TCreateParams& params)
{
  TButton::CreateParams(params);
  // Owner drawing makes the button ask for paints, which arrive as CN_DRAWITEM in Dispatch.
  params.Style |= BS_OWNERDRAW;
  // One display context for all bit buttons: Wine makes a new one for each
  // window that paints through the shared cache, which costs every toolbar
  // button a trip to the display on the window's first show. A bit button
  // paints whole within its own rectangle and leaves no object selected, so
  // a context clipped to the button and kept between paints serves it.
  params.WindowClass.style = (params.WindowClass.style & ~CS_PARENTDC) | CS_CLASSDC;
}

void TBitBtn::SetButtonStyle(bool isDefault)
{
  // Repaints only when the flag changes; DrawItem uses isFocused_ for the default frame and focus
  // rectangle.
  if (isDefault == isFocused_) return;
  isFocused_ = isDefault;
  Invalidate();
}

void TBitBtn::SetLayout(TButtonLayout value)
{
  layout_ = value;
  Invalidate();
}

void TBitBtn::SetMargin(int value)
{
  margin_ = value < -1 ? -1 : value;
  Invalidate();
}

void TBitBtn::SetSpacing(int value)
{
  spacing_ = value;
  Invalidate();
}

void TBitBtn::Dispatch(TMessage& msg)
{
  switch (msg.Msg) {
    case CN_DRAWITEM:
      // LParam points to the draw request; Result TRUE reports it handled.
      DrawItem(*reinterpret_cast<DRAWITEMSTRUCT*>(msg.LParam));
      msg.Result = TRUE;
      return;
    case WM_LBUTTONDBLCLK:
      // A quick second click is a click, not a double click.
      msg.Result = Perform(WM_LBUTTONDOWN, msg.WParam, msg.LParam);
      return;
    case CM_ENABLEDCHANGED:
    case CM_FONTCHANGED:
    case CM_TEXTCHANGED:
      TButton::Dispatch(msg);
      Invalidate();
      return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
      TButton::Dispatch(msg);
      if (msg.LParam == 0) {
        // Enter sets the hot flag and leave clears it; only themed drawing shows the difference.
        mouseInControl_ = msg.Msg == CM_MOUSEENTER;
        if (ThemesEnabled()) Invalidate();
      }
      return;
  }
  TButton::Dispatch(msg);
}

void TBitBtn::DrawItem(const DRAWITEMSTRUCT& item)
{
  HDC dc = item.hDC;
  // canvas_ borrows the system's context only for this call and is detached on both normal and
  // exception exits, so it never holds a context it doesn't own.
  canvas_.SetHandle(dc);
  try {
    canvas_.Font()->Assign(Font());
    bool isDown = (item.itemState & ODS_SELECTED) != 0;
    bool isDefault = (item.itemState & ODS_FOCUS) != 0;
    // Disabled wins over pressed, pressed over up.
    TButtonState state = !Enabled() ? bsDisabled : isDown ? bsDown : bsUp;
    UINT biDi = DrawTextBiDiModeFlagsReadingOnly();
    RECT client = ClientRect();
    bool drawn = false;
    if (ThemesEnabled()) {
      TThemeData theme(handle_, L"BUTTON");
      if (theme) {
        // The theme shows the default look when either isFocused_ or the focus flag is set.
        int themeState = PushThemeState(Enabled(), isDown, mouseInControl_, isFocused_ || isDefault);
        // The parent's background goes first because themed button edges can be transparent.
        DrawThemeParentBackgroundOf(handle_, dc, &client);
        theme.DrawBackground(dc, kThemeButtonPushButton, themeState, client);
        RECT r = theme.ContentRect(dc, kThemeButtonPushButton, themeState, client);
        POINT offset{isDown ? 1 : 0, 0};
        glyph_->Draw(&canvas_, r, offset, Caption(), layout_, margin_, spacing_, state, false, biDi, WordWrap());
        if (isFocused_ && isDefault) {
          canvas_.Pen()->SetColor(clWindowFrame);
          canvas_.Brush()->SetColor(clBtnFace);
          ::DrawFocusRect(dc, &r);
        }
        drawn = true;
      }
    }
    if (!drawn) {
      RECT r = client;
      UINT flags = DFCS_BUTTONPUSH | DFCS_ADJUSTRECT;
      if (isDown) flags |= DFCS_PUSHED;
      if (item.itemState & ODS_DISABLED) flags |= DFCS_INACTIVE;
      // The system cannot draw a default frame: the button does.
      if (isFocused_ || isDefault) {
        canvas_.Pen()->SetColor(clWindowFrame);
        canvas_.Pen()->SetWidth(1);
        canvas_.Brush()->SetStyle(bsClear);
        // A one-pixel outline in the window-frame colour, after which the rest of the drawing
        // shrinks by one pixel.
        canvas_.Rectangle(r);
        InflateRect(&r, -1, -1);
      }
      // Nor a pressed one as it should look.
      if (isDown) {
        canvas_.Pen()->SetColor(clBtnShadow);
        canvas_.Pen()->SetWidth(1);
        canvas_.Brush()->SetStyle(bsSolid);
        canvas_.Brush()->SetColor(clBtnFace);
        // Pressed is drawn as a face-coloured rectangle with a shadow outline instead of
        // DrawFrameControl's sunken bevel.
        canvas_.Rectangle(r);
        InflateRect(&r, -1, -1);
      } else {
        DrawFrameControl(dc, &r, DFC_BUTTON, flags);
      }
      // With isFocused_, the content area is reset to the client inset by one pixel, dropping
      // earlier adjustments; a 75x25 client gives 73x23 at (1,1).
      if (isFocused_) {
        r = client;
        InflateRect(&r, -1, -1);
      }
      canvas_.Font()->Assign(Font());
      // Unthemed presses move content through the rectangle, one pixel right and down, rather than
      // through the offset.
      if (isDown) OffsetRect(&r, 1, 1);
      glyph_->Draw(&canvas_, r, POINT{0, 0}, Caption(), layout_, margin_, spacing_, state, false, biDi, WordWrap());
      if (isFocused_ && isDefault) {
        r = client;
        // The focus rectangle sits four pixels inside the client edge.
        InflateRect(&r, -4, -4);
        canvas_.Pen()->SetColor(clWindowFrame);
        canvas_.Brush()->SetColor(clBtnFace);
        ::DrawFocusRect(dc, &r);
      }
    }
  } catch (...) {
    canvas_.SetHandle(nullptr);
    throw;
  }
  canvas_.SetHandle(nullptr);
}
