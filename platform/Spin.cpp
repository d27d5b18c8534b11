/*
 * Draws a two-arrow spin button and an integer edit that embeds one at its right edge. A left
 * press on the button picks an arrow by height, fires that arrow's event once, and starts a timer
 * that repeats the event while the arrow stays held and the mouse stays captured. The edit wires
 * the arrow events to UpClick and DownClick. These read Value from the text, step it by Increment,
 * and write it back through SetValue, which clamps with CheckValue. Typed keys pass through
 * IsValidChar. Resizing or making the window moves the button and narrows the edit's text
 * rectangle.
 */
#include "platform/Spin.h"

// The header stores this object's address in a used static pointer, so any file that includes the
// header refers to it and pulls this file, with its registrations, into the link.
const int kSpinUnit = 0;

namespace {

RegisterComponentClass<TSpinEdit> registerSpinEdit;
RegisterComponentClass<TSpinButton> registerSpinButton;

}  // namespace

// ---------------------------------------------------------------------------
// TSpinButton

TSpinButton::TSpinButton(TComponent* owner) : TCustomControl(owner)
{
  // The complement is taken as uint32_t so the mask spans the full style word and clears only
  // csSetCaption.
  controlStyle_ = (controlStyle_ | csCaptureMouse | csOpaque | csFixedWidth) & ~static_cast<uint32_t>(csSetCaption);
  // The timer is owned by the button and stays off until MouseDown enables it.
  repeatTimer_ = new TTimer(this);
  repeatTimer_->SetEnabled(false);
  repeatTimer_->SetOnTimer(TNotifyEvent(this, &TSpinButton::RepeatTimer));
  SetBounds(0, 0, 20, 25);
}

void TSpinButton::SetFocusControl(TWinControl* value)
{
  // Setting the same control again does nothing; otherwise the old control's free notification is
  // dropped before the new one registers, so Notification can clear the pointer if the control is
  // destroyed.
  if (focusControl_ == value) return;
  if (focusControl_) focusControl_->RemoveFreeNotification(this);
  focusControl_ = value;
  if (value) value->FreeNotification(this);
}

void TSpinButton::Notification(TComponent* component, TOperation operation)
{
  TCustomControl::Notification(component, operation);
  // Clears the pointer when the focus control goes away, so MouseDown never focuses a freed
  // control.
  if (operation == TOperation::opRemove && component == focusControl_) focusControl_ = nullptr;
}

void TSpinButton::Paint()
{
  HDC dc = Canvas()->Handle();
  // Uses the same split as ArrowAt. With height 25, half is 12: the up arrow covers rows 0 to 11
  // and the down arrow rows 12 to 24.
  int half = height_ / 2;
  RECT up{0, 0, width_, half}, down{0, half, width_, height_};
  UINT inactive = Enabled() ? 0 : DFCS_INACTIVE;
  DrawFrameControl(dc, &up, DFC_SCROLL,
                   DFCS_SCROLLUP | inactive | (pressed_ == 1 && inside_ ? DFCS_PUSHED | DFCS_FLAT : 0));
  DrawFrameControl(dc, &down, DFC_SCROLL,
                   DFCS_SCROLLDOWN | inactive | (pressed_ == 2 && inside_ ? DFCS_PUSHED | DFCS_FLAT : 0));
}

void TSpinButton::ClickArrow(int arrow)
{
  // Arrow 1 maps to OnUpClick and any other value maps to OnDownClick.
  const TNotifyEvent& handler = arrow == 1 ? OnUpClick : OnDownClick;
  if (handler) handler(this);
}

void TSpinButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
  TCustomControl::MouseDown(button, shift, x, y);
  // The base handler runs first, so mouse-down events fire even for other buttons or when the
  // button is disabled.
  if (button != mbLeft || !Enabled()) return;
  // The focus control gets focus before the first click, so the value changes in a focused edit.
  if (focusControl_ && focusControl_->CanFocus() && !focusControl_->Focused()) focusControl_->SetFocus();
  pressed_ = ArrowAt(y);
  inside_ = true;
  Invalidate();
  // The first step happens at once on the press; the timer supplies only the repeats.
  ClickArrow(pressed_);
  repeatTimer_->SetInterval(kInitialRepeatPause);
  repeatTimer_->SetEnabled(true);
}

void TSpinButton::MouseMove(TShiftState shift, int x, int y)
{
  TCustomControl::MouseMove(shift, x, y);
  // Mouse moves are ignored unless an arrow is held.
  if (!pressed_) return;
  int half = height_ / 2;
  // Only the held arrow's half counts as inside. With height 25 and the up arrow held, y = 12 is
  // already outside.
  bool inside = x >= 0 && x < width_ && (pressed_ == 1 ? y >= 0 && y < half : y >= half && y < height_);
  if (inside != inside_) {
    inside_ = inside;
    Invalidate();
  }
}

void TSpinButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
  TCustomControl::MouseUp(button, shift, x, y);
  // The timer stops on release of any button, even though only a left press starts it.
  repeatTimer_->SetEnabled(false);
  if (pressed_) {
    pressed_ = 0;
    Invalidate();
  }
}

void TSpinButton::RepeatTimer(TObject*)
{
  // From the second tick on, the pause drops from 400 ms to 100 ms.
  repeatTimer_->SetInterval(kRepeatPause);
  // While the arrow is held but the pointer is outside it, the timer keeps running without
  // clicking, so moving back over the arrow resumes the repeats. Losing capture stops the timer
  // and resets the arrow state.
  if (pressed_ && inside_ && MouseCapture()) {
    ClickArrow(pressed_);
  } else if (!MouseCapture()) {
    repeatTimer_->SetEnabled(false);
    pressed_ = 0;
    Invalidate();
  }
}

void TSpinButton::Dispatch(TMessage& msg)
{
  // Repaints on an enabled change so Paint picks up or drops the inactive look.
  if (msg.Msg == CM_ENABLEDCHANGED) Invalidate();
  TCustomControl::Dispatch(msg);
}

// ---------------------------------------------------------------------------
// TSpinEdit

void TSpinEdit::Publish(TPublisher<TSpinEdit>& p)
{
  p.Property(L"AutoSelect", &TCustomEdit::AutoSelect, &TCustomEdit::SetAutoSelect).Default(true);
  p.Property(L"MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength).Default(0);
  p.Property(L"ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly).Default(false);
  p.Property(L"TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(true);
  p.Property(L"EditorEnabled", &TSpinEdit::EditorEnabled, &TSpinEdit::SetEditorEnabled).Default(true);
  p.Property(L"Increment", &TSpinEdit::Increment, &TSpinEdit::SetIncrement).Default(1);
  p.Property(L"MaxValue", &TSpinEdit::MaxValue, &TSpinEdit::SetMaxValue).Default(0);
  p.Property(L"MinValue", &TSpinEdit::MinValue, &TSpinEdit::SetMinValue).Default(0);
  // Value is registered with no Default.
  p.Property(L"Value", &TSpinEdit::Value, &TSpinEdit::SetValue);
  PublishColorAndFont(p);
  PublishMouseEvents(p);
  PublishKeyEvents(p);
  p.Property(L"OnChange", &TCustomEdit::OnChange);
}

TSpinEdit::TSpinEdit(TComponent* owner) : TCustomEdit(owner)
{
  controlStyle_ &= ~static_cast<uint32_t>(csSetCaption);
  // The button is owned by the edit and is a child window of it. Its focus control is the edit, so
  // pressing an arrow focuses the edit.
  button_ = new TSpinButton(this);
  // The height here is temporary: PlaceButton stretches the button to the full client height and
  // keeps the width of 15.
  button_->SetBounds(0, 0, 15, 17);
  button_->SetParent(this);
  button_->SetFocusControl(this);
  button_->OnUpClick = TNotifyEvent(this, &TSpinEdit::UpClick);
  button_->OnDownClick = TNotifyEvent(this, &TSpinEdit::DownClick);
  SetText(L"0");
  PlaceButton();
}

void TSpinEdit::CreateParams(TCreateParams& params)
{
  TCustomEdit::CreateParams(params);
  // Multi-line so that the text can be kept clear of the button.
  params.Style |= ES_MULTILINE | WS_CLIPCHILDREN;
}

// The button and text rectangle are set only after the window exists, because SetEditRect needs a
// handle.
void TSpinEdit::CreateWnd()
{
  TCustomEdit::CreateWnd();
  PlaceButton();
  SetEditRect();
}

void TSpinEdit::PlaceButton()
{
  RECT client = ClientRect();
  int w = button_->Width();
  // Keeps the button's width and sets it flush right over the full client height.
  button_->SetBounds(client.right - w, 0, w, client.bottom);
}

void TSpinEdit::SetEditRect()
{
  if (!handle_) return;
  // Narrows the formatting rectangle by the button's width plus 2. For example, client width 117
  // with a button 15 wide leaves a text width of 100. EM_SETRECTNP sets the rectangle without a
  // redraw.
  RECT r{0, 0, ClientWidth() - button_->Width() - 2, ClientHeight() + 1};
  SendMessageW(handle_, EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&r));
}

int TSpinEdit::CheckValue(int value) const
{
  // When MinValue equals MaxValue (both 0 by default) no clamping occurs. With a range of 0 to 10,
  // 15 gives 10 and -3 gives 0.
  if (maxValue_ != minValue_) {
    if (value < minValue_) return minValue_;
    if (value > maxValue_) return maxValue_;
  }
  return value;
}

int TSpinEdit::Value()
{
  int value;
  // Spaces are trimmed before parsing, so " 42 " reads as 42; empty or non-numeric text reads as
  // MinValue.
  return TryStrToInt(Trim(Text()), value) ? value : minValue_;
}

void TSpinEdit::SetValue(int value)
{
  SetText(IntToStrW(CheckValue(value)));
}

void TSpinEdit::UpClick(TObject*)
{
  // A read-only edit beeps and leaves its value unchanged; EditorEnabled does not block the
  // arrows.
  if (ReadOnly())
    MessageBeep(0);
  else
    SetValue(Value() + increment_);
}

void TSpinEdit::DownClick(TObject*)
{
  if (ReadOnly())
    MessageBeep(0);
  else
    SetValue(Value() - increment_);
}

bool TSpinEdit::IsValidChar(wchar_t key)
{
  // Digits, the two signs and control characters below 32 pass, except Enter, which is rejected.
  bool valid = (key >= L'0' && key <= L'9') || key == L'+' || key == L'-' || (key < 32 && key != VK_RETURN);
  // With typing disabled, every printable character and Backspace is rejected. Other control
  // characters, such as Ctrl-key codes, still pass.
  if (!editorEnabled_ && valid && (key >= 32 || key == VK_BACK || key == VK_DELETE)) valid = false;
  return valid;
}

void TSpinEdit::KeyDown(WORD& key, TShiftState shift)
{
  // The step happens before the base KeyDown, and key is left unchanged, so later handlers still
  // receive the arrow key.
  if (key == VK_UP)
    UpClick(this);
  else if (key == VK_DOWN)
    DownClick(this);
  TCustomEdit::KeyDown(key, shift);
}

void TSpinEdit::KeyPress(wchar_t& key)
{
  // A rejected key is zeroed and beeps, so the base KeyPress and its handlers see only accepted
  // keys.
  if (!IsValidChar(key)) {
    key = 0;
    MessageBeep(0);
  }
  if (key) TCustomEdit::KeyPress(key);
}

void TSpinEdit::Dispatch(TMessage& msg)
{
  switch (msg.Msg) {
    case WM_SIZE:
      // The base handler runs first so the client size is current before the button and text
      // rectangle are recomputed.
      TCustomEdit::Dispatch(msg);
      PlaceButton();
      SetEditRect();
      return;
    case WM_PASTE:
    case WM_CUT:
      // Returning without the base handler drops the message, so pasting or cutting is blocked
      // when typing is off or the edit is read-only.
      if (!editorEnabled_ || ReadOnly()) return;
      break;
    case CM_EXIT:
      TCustomEdit::Dispatch(msg);
      // Leaving corrects a number typed out of range.
      if (CheckValue(Value()) != Value()) SetValue(Value());
      return;
    case CM_ENABLEDCHANGED:
      TCustomEdit::Dispatch(msg);
      // The button follows the edit's enabled state, so its arrows draw as inactive along with it.
      button_->SetEnabled(Enabled());
      return;
  }
  TCustomEdit::Dispatch(msg);
}
