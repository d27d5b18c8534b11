// The up-down skinner: the two arrow halves of an up-down control (also the
// spin button inside an edit and the scroller of a tab control) drawn from
// the skin's UpDown.Horz or UpDown.Vert element, or as plain 3D halves with
// small arrows when the skin has none.
#pragma once

#include "platform/Win.h"

#include <memory>

#include "platform/Graphics.h"
#include "skin/SkinControl.h"

class TSkinUpDown : public TSkinControl {
  KESTR_CLASS(TSkinUpDown, TSkinControl)
public:
  // Half states.
  static constexpr int StateNormal = 1;
  static constexpr int StatePressed = 2;
  static constexpr int StateDisabled = 3;
  static constexpr int StateHot = 4;

  explicit TSkinUpDown(TComponent* owner);
  ~TSkinUpDown() override;

  // The spin button of an edit: the edit's border stays visible around it.
  bool InsideEdit() const { return insideEdit_; }
  void SetInsideEdit(bool on) { insideEdit_ = on; }
  // Left and right halves whatever the style says (a tab set's scroller).
  bool Horizontal() const { return horizontal_; }
  void SetHorizontal(bool on) { horizontal_ = on; }

  bool BeforeMessage(TMessage& msg) override;
  void AfterMessage(TMessage& msg) override;
  void DrawSkin(HDC dc, const RECT& rect) override;

  // The state of half 0 (left or top) or 1, as the next paint draws it.
  int HalfState(int half);
  bool IsHorizontal() const;

private:
  // The half (0 or 1) under the pointer; -1 outside the window.
  int HalfUnderPointer() const;
  void DrawHalf(HDC dc, const RECT& rect, int arrow, int state);

  std::unique_ptr<TBitmap> work_;
  bool insideEdit_ = false;
  bool horizontal_ = false;
};
