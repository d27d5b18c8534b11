// Skinners of combo boxes and date-time pickers: the combo box drawn from
// the skin's ComboButton, SunkEdge and ExtraImages elements (states 1
// normal, 2 pressed, 3 disabled, 4 hot or focused), its list's scroll bar
// (an overlay skinner for a simple combo box, a painter of the drop-down
// list's own bar), and the picker with a skinned arrow button over its own.
#pragma once

#include "platform/Win.h"

#include "platform/Controls.h"
#include "skin/SkinControl.h"
#include "skin/SkinScrollbar.h"

class TWindowProcHook;

// The drop-down list of a combo box: its own vertical bar painted from the
// skin in the non-client area, and its thumb dragged by the skinner.
class TComboxScrollBar : public TSkinControl {
  KESTR_CLASS(TComboxScrollBar, TSkinControl)
public:
  explicit TComboxScrollBar(TComponent* owner);
  ~TComboxScrollBar() override;

  bool BeforeMessage(TMessage& msg) override;
  void AfterMessage(TMessage& msg) override;
  void DrawSkin(HDC dc, const RECT& rect) override;

  // Whether a thumb drag runs now, and where its thumb is (bar coordinates).
  bool Dragging() const { return dragging_; }
  int DragThumbStart() const { return thumbStart_; }

private:
  // Runs the drag from the button-down at the screen point.
  void DragThumb(POINT screen);
  // The list's vertical bar: rectangle in window coordinates and its parts.
  bool ReadBar(RECT& bar, TScrollBarLook& look) const;

  int arrowSize_;
  bool dragging_ = false;
  int trackStart_ = 0;
  int trackEnd_ = 0;
  int thumbStart_ = 0;
  int thumbEnd_ = 0;
  int origin_ = 0;
  bool vertical_ = true;
};

// A combo box: framework combo boxes and bare "ComboBox" windows.
class TSkinComBox : public TSkinControl {
  KESTR_CLASS(TSkinComBox, TSkinControl)
public:
  explicit TSkinComBox(TComponent* owner);
  ~TSkinComBox() override;

  void SubclassControl(ISkinFormHost* form, TSkinData* skinData, bool applyColor, TCanvas* canvas) override;
  void SubclassWindow(HWND window, TSkinData* skinData, ISkinFormHost* form, TCanvas* canvas) override;
  void Unsubclass() override;
  void AfterMessage(TMessage& msg) override;
  void DrawSkin(HDC dc, const RECT& rect) override;

  // Drawn like an edit with an arrow (extended combo boxes; the form
  // skinner sets it).
  bool EditLike() const { return editLike_; }
  void SetEditLike(bool on) { editLike_ = on; }

  // The state the next paint draws: 1 normal, 2 pressed, 3 disabled, 4 hot
  // or focused.
  int State() const;
  bool DroppedDown() const { return droppedDown_; }
  HWND ListWindow() const { return list_; }
  HWND EditWindow() const { return edit_; }
  // The skinner of the list's scroll bar (a TSkinScrollbarH for a simple
  // combo box, a TComboxScrollBar for a drop-down list); nil for none.
  TSkinControl* ListSkinner() const { return listSkinner_; }
  // The button rectangle of the last flat paint.
  const RECT& ButtonRect() const { return buttonRect_; }

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  void AttachCommon(bool framework);
  void EditMessage(TMessage& msg);
  void ReleaseEdit();
  void ReleaseList();

  LONG style_ = 0;
  LONG exStyle_ = 0;
  HWND list_ = nullptr;
  HWND edit_ = nullptr;
  TWindowProcHook* editHook_ = nullptr;
  TSkinControl* listSkinner_ = nullptr;
  COMBOBOXINFO info_{};
  RECT buttonRect_{};
  bool droppedDown_ = false;
  bool editLike_ = false;
};

// The arrow button laid over a date-time picker's own: pressing it opens
// the picker's calendar.
class TArrowButton : public TComponent {
  KESTR_CLASS(TArrowButton, TComponent)
public:
  TArrowButton(TComponent* owner, TSkinControl* skinner, HWND picker);
  ~TArrowButton() override;

  // Moves the button over the picker's arrow (left for right-to-left).
  void Place();
  void Repaint();
  HWND Handle() const { return window_; }
  bool Hot() const { return hot_; }

private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void Paint(HDC dc);

  TSkinControl* skinner_;
  HWND picker_;
  HWND window_ = nullptr;
  bool hot_ = false;
};

// A date-time picker.
class TSkinDateTime : public TSkinControl {
  KESTR_CLASS(TSkinDateTime, TSkinControl)
public:
  explicit TSkinDateTime(TComponent* owner) : TSkinControl(owner) {}
  ~TSkinDateTime() override;

  void SubclassControl(ISkinFormHost* form, TSkinData* skinData, bool applyColor, TCanvas* canvas) override;
  void SubclassWindow(HWND window, TSkinData* skinData, ISkinFormHost* form, TCanvas* canvas) override;
  void Unsubclass() override;
  void AfterMessage(TMessage& msg) override;
  void DrawSkin(HDC dc, const RECT& rect) override;
  // The arrow button hides while skinning is off.
  void SwitchChanged() override;

  TArrowButton* Arrow() const { return arrow_; }

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  void MakeArrow();

  TArrowButton* arrow_ = nullptr;
  bool clipChildrenAdded_ = false;
};

// The border of an edit: an outer line in the shadow colour and an inner
// white one, when the window has a border.
void DrawEditBorder(HDC dc, HWND window, const RECT& rect, TSkinData* skinData);
