// Spin controls: TSpinButton (two arrow buttons, one above the other, that
// repeat while held) and TSpinEdit (an edit for a whole number with a spin
// button inside its right edge, kept between MinValue and MaxValue).
#pragma once

#include <memory>

#include "platform/StdCtrls.h"
#include "platform/Timers.h"

class TSpinButton : public TCustomControl {
  KESTR_CLASS(TSpinButton, TCustomControl)
public:
  explicit TSpinButton(TComponent* owner);
  void Dispatch(TMessage& msg) override;

  // Takes the focus when an arrow is pressed.
  TWinControl* FocusControl() const { return focusControl_; }
  void SetFocusControl(TWinControl* value);
  // 0: none, 1: the up arrow, 2: the down arrow.
  int PressedArrow() const { return pressed_; }

  TNotifyEvent OnUpClick;
  TNotifyEvent OnDownClick;

  // Milliseconds before the first repeat and between repeats.
  static constexpr uint32_t kInitialRepeatPause = 400;
  static constexpr uint32_t kRepeatPause = 100;

protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void Notification(TComponent* component, TOperation operation) override;

private:
  // The arrow at a client point: 1 or 2.
  int ArrowAt(int y) const { return y < height_ / 2 ? 1 : 2; }
  void ClickArrow(int arrow);
  void RepeatTimer(TObject*);

  TWinControl* focusControl_ = nullptr;
  TTimer* repeatTimer_;
  int pressed_ = 0;
  bool inside_ = false;
};

class TSpinEdit : public TCustomEdit {
  KESTR_CLASS(TSpinEdit, TCustomEdit)
public:
  static void Publish(TPublisher<TSpinEdit>& p);
  explicit TSpinEdit(TComponent* owner);
  void Dispatch(TMessage& msg) override;

  // The text as a number; MinValue when it is none.
  int Value();
  // Kept between MinValue and MaxValue (unless both are equal).
  void SetValue(int value);
  int MinValue() const { return minValue_; }
  void SetMinValue(int value) { minValue_ = value; }
  int MaxValue() const { return maxValue_; }
  void SetMaxValue(int value) { maxValue_ = value; }
  int Increment() const { return increment_; }
  void SetIncrement(int value) { increment_ = value; }
  // Whether the number may be typed (the arrows work either way).
  bool EditorEnabled() const { return editorEnabled_; }
  void SetEditorEnabled(bool value) { editorEnabled_ = value; }
  TSpinButton* Button() const { return button_; }

  void UpClick(TObject* sender);
  void DownClick(TObject* sender);

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void KeyDown(WORD& key, TShiftState shift) override;
  void KeyPress(wchar_t& key) override;
  // Whether key may reach the text: digits, signs and control keys.
  virtual bool IsValidChar(wchar_t key);
  int CheckValue(int value) const;

private:
  void SetEditRect();
  void PlaceButton();

  TSpinButton* button_;
  int minValue_ = 0;
  int maxValue_ = 0;
  int increment_ = 1;
  bool editorEnabled_ = true;
};

extern const int kSpinUnit;
[[gnu::used]] static const int* const spinUnitLink = &kSpinUnit;
