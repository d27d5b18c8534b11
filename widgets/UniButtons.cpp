/*
 * Lays out and draws a glyph button's glyph and caption by forwarding to the TButtonGlyph that the
 * control exposes through IUniGlyphButton. The two Uni buttons answer dialog-character
 * accelerators against their wide caption, and TUniBitBtn creates its window through
 * CreateUnicodeHandle.
 */
#include "widgets/UniButtons.h"

#include "widgets/UniSystem.h"

// The header takes this constant's address in every unit that includes it, so the object is
// referenced wherever the header is used.
const int kUniButtonsUnit = 0;

namespace {

RegisterComponentClass<TUniSpeedButton> registerUniSpeedButton;
RegisterComponentClass<TUniBitBtn> registerUniBitBtn;

// Every routine below that takes a control goes through here, so a control without IUniGlyphButton
// always raises instead of drawing.
TButtonGlyph& GlyphOf(TControl* control)
{
  auto* button = dynamic_cast<IUniGlyphButton*>(control);
  if (!button) throw EUniInternalError(L"Internal Error: Control does not support IUniGlyphButton.");
  return button->ButtonGlyph();
}

}  // namespace

void CalcButtonLayout(TControl* control, TCanvas* canvas, const RECT& client, POINT offset, const std::wstring& caption,
                      TButtonLayout layout, int margin, int spacing, bool wordWrap, UINT biDiFlags, POINT& glyphPos,
                      RECT& textBounds)
{
  GlyphOf(control).CalcButtonLayout(canvas, client, offset, caption, layout, margin, spacing, wordWrap, biDiFlags,
                                    glyphPos, textBounds);
}

void DrawButtonGlyph(TControl* control, TCanvas* canvas, POINT glyphPos, TButtonState state, bool transparent)
{
  GlyphOf(control).DrawButtonGlyph(canvas, glyphPos, state, transparent);
}

void DrawGlyphButtonText(TCanvas* canvas, const std::wstring& caption, const RECT& textBounds, TButtonState state,
                         UINT biDiFlags, bool wordWrap)
{
  // Needs no control: the caption is drawn by TButtonGlyph's DrawButtonText, which is called
  // without an instance.
  TButtonGlyph::DrawButtonText(canvas, caption, textBounds, state, biDiFlags, wordWrap);
}

RECT DrawGlyphButton(TControl* control, TCanvas* canvas, const RECT& client, POINT offset, const std::wstring& caption,
                     TButtonLayout layout, int margin, int spacing, TButtonState state, bool transparent,
                     UINT biDiFlags, bool wordWrap)
{
  return GlyphOf(control).Draw(canvas, client, offset, caption, layout, margin, spacing, state, transparent, biDiFlags,
                               wordWrap);
}

void TUniSpeedButton::Dispatch(TMessage& msg)
{
  // The character in wParam is matched against the wide Caption, and the message stops here. Every
  // other message goes on to the pattern's Dispatch.
  if (msg.Msg == CM_DIALOGCHAR) {
    CMDialogChar(msg, IsWideCharAccel(static_cast<wchar_t>(msg.WParam), Caption()));
    return;
  }
  TUniControlPattern<TSpeedButton>::Dispatch(msg);
}

void TUniBitBtn::CreateWindowHandle(const TCreateParams& params)
{
  // The window is made with the "BUTTON" class through CreateUnicodeHandle rather than through the
  // base class's creation.
  CreateUnicodeHandle(this, params, L"BUTTON");
}

void TUniBitBtn::Dispatch(TMessage& msg)
{
  if (msg.Msg == CM_DIALOGCHAR) {
    CMDialogChar(msg, IsWideCharAccel(static_cast<wchar_t>(msg.WParam), Caption()));
    return;
  }
  TUniControlPattern<TBitBtn>::Dispatch(msg);
}
