// Scroll-bar skinners. The skinner never draws into a control's own
// scroll-bar area: it lays a window of its own (TWScrollbar) exactly over
// each scroll bar the control shows, paints that window from the skin
// (HorzScroll/VertScroll track, the arrows and thumb glyphs of the
// Scrollbar strip, HorzScrollThumb/VertScrollThumb) and hands every click on
// it to the real bar, which keeps doing the scrolling.
//
// Parts of a bar (equal to the scroll codes of WM_HSCROLL/WM_VSCROLL for
// arrows, pages and thumb): 0 first arrow, 1 second arrow, 2 page before the
// thumb, 3 page after it, 5 thumb.
#pragma once

#include "platform/Win.h"

#include "platform/Controls.h"
#include "platform/Objects.h"
#include "skin/SkinControl.h"

// The parts of a bar as drawn.
struct TScrollBarLook {
  bool vertical = false;
  int arrowSize = 0;  // SM_CXHSCROLL
  int thumbStart = 0;
  int thumbEnd = 0;  // thumbStart = thumbEnd: no thumb
  int hotPart = -1;
  bool mouseDown = false;
};

// Paints a bar from the skin into rect of dc: track, arrows (each half the
// length when two do not fit) and the thumb with its glyph when it lies
// between the arrows. Parts whose element the skin lacks show the face.
void DrawSkinScrollBar(HDC dc, const RECT& rect, const TScrollBarLook& look, TSkinData* skinData);

// The overlay over one scroll bar: a window's own horizontal (source 0) or
// vertical (1) bar, or a scroll-bar control (2). It is a sibling of the
// target, just above it, and lives as long as its skinner.
class TWScrollbar : public TComponent {
  KESTR_CLASS(TWScrollbar, TComponent)
public:
  static constexpr int SourceHorz = 0;
  static constexpr int SourceVert = 1;
  static constexpr int SourceControl = 2;

  // Part codes.
  static constexpr int PartFirstArrow = 0;
  static constexpr int PartSecondArrow = 1;
  static constexpr int PartPageBefore = 2;
  static constexpr int PartPageAfter = 3;
  static constexpr int PartThumb = 5;

  TWScrollbar(TComponent* owner, TSkinControl* skinner, int source);
  ~TWScrollbar() override;

  // Lays the overlay over target's bar (the orientation of a scroll-bar
  // control from its Kind, or its style without one).
  void Attach(HWND target, TControl* targetControl);
  void SetTarget(HWND target) { target_ = target; }
  // Reads the bar again and moves the overlay onto it, or hides it when
  // the bar is not shown.
  void Place();
  void Hide();
  // Reads the thumb again and paints now (nothing while hidden).
  void Repaint();
  void SetEnabled(bool on);

  // Overlay coordinate p along the bar to a part code.
  int HitTest(int p) const;

  HWND Handle() const { return window_; }
  HWND Target() const { return target_; }
  int Source() const { return source_; }
  bool Vertical() const { return vertical_; }
  bool Shown() const { return shown_; }
  int Length() const { return length_; }
  int ArrowSize() const { return arrowSize_; }
  int ThumbStart() const { return thumbStart_; }
  int ThumbEnd() const { return thumbEnd_; }
  int HotPart() const { return hotPart_; }
  void SetHotPart(int part) { hotPart_ = part; }
  bool MouseDown() const { return mouseDown_; }
  // The look the next paint draws (the thumb following the pointer while
  // it drags a window's own bar).
  TScrollBarLook Look() const;

  // The thumb of a scroll-bar control of length L with arrows a.
  static void ControlThumb(int length, int arrow, int min, int max, int page, int pos, int& start, int& end);

private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void MakeWindow(HWND parent);
  // Reads the bar: its rectangle (screen) and thumb; false when not shown.
  bool ReadBar(RECT& screen);
  void Paint(HDC dc);
  // The point of a mouse message as the real bar expects it.
  LPARAM TargetPoint(LPARAM lParam) const;
  int AlongBar(POINT screen) const;

  TSkinControl* skinner_;
  HWND window_ = nullptr;
  HWND target_ = nullptr;
  TControl* targetControl_ = nullptr;
  int source_;
  bool vertical_ = false;
  int arrowSize_ = 0;
  int length_ = 0;
  int thumbStart_ = 0;
  int thumbEnd_ = 0;
  int hotPart_ = -1;
  bool mouseDown_ = false;
  bool shown_ = false;
  // Where the thumb was and the pointer along the bar when it was pressed.
  int pressThumb_ = 0;
  int pressPointer_ = 0;
};

// A scrolled control (memo, list, rich edit, grids of other libraries):
// overlays over both its bars and, with a border, a skinned border.
class TSkinScrollbar : public TSkinControl {
  KESTR_CLASS(TSkinScrollbar, TSkinControl)
public:
  explicit TSkinScrollbar(TComponent* owner) : TSkinControl(owner) {}
  ~TSkinScrollbar() override;

  // The attach step of scrolled controls; SubclassControl comes here too.
  virtual void SubclassScrollControl(TWinControl* control, TSkinData* skinData, ISkinFormHost* form, TCanvas* canvas);
  void SubclassControl(ISkinFormHost* form, TSkinData* skinData, bool applyColor, TCanvas* canvas) override;
  void Unsubclass() override;
  bool BeforeMessage(TMessage& msg) override;
  void AfterMessage(TMessage& msg) override;
  void DrawSkin(HDC dc, const RECT& rect) override;
  void ApplyColor() override;
  // The overlays hide while skinning is off.
  void SwitchChanged() override;

  TWScrollbar* HorzBar() const { return horz_; }
  TWScrollbar* VertBar() const { return vert_; }
  bool Border() const { return border_; }
  bool Resized() const { return resized_; }

protected:
  void Notification(TComponent* component, TOperation operation) override;
  // The skinned border on the window's device context: outer line in the
  // shadow colour, inner line in the face colour.
  void DrawBorder(HDC dc);

  TWScrollbar* horz_ = nullptr;
  TWScrollbar* vert_ = nullptr;
  bool resized_ = false;
  bool border_ = false;
  bool fixedColorSaved_ = false;
  int savedFixedColor_ = 0;
};

// A bare window with scroll bars of its own (the list of a simple combo
// box, other libraries' windows).
class TSkinScrollbarH : public TSkinControl {
  KESTR_CLASS(TSkinScrollbarH, TSkinControl)
public:
  explicit TSkinScrollbarH(TComponent* owner) : TSkinControl(owner) {}
  ~TSkinScrollbarH() override;

  void SubclassWindow(HWND window, TSkinData* skinData, ISkinFormHost* form, TCanvas* canvas) override;
  void Unsubclass() override;
  void AfterMessage(TMessage& msg) override;
  void DrawSkin(HDC dc, const RECT& rect) override;
  void SwitchChanged() override;

  TWScrollbar* HorzBar() const { return horz_; }
  TWScrollbar* VertBar() const { return vert_; }

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  TWScrollbar* horz_ = nullptr;
  TWScrollbar* vert_ = nullptr;
  bool placing_ = false;
};

// A scroll-bar control: one overlay over the whole control.
class TSkinScControl : public TSkinControl {
  KESTR_CLASS(TSkinScControl, TSkinControl)
public:
  explicit TSkinScControl(TComponent* owner) : TSkinControl(owner) {}
  ~TSkinScControl() override;

  // The attach step of scroll-bar controls; SubclassControl comes here too.
  void SubclassScrollBar(TWinControl* control, TSkinData* skinData, ISkinFormHost* form);
  void SubclassControl(ISkinFormHost* form, TSkinData* skinData, bool applyColor, TCanvas* canvas) override;
  void Unsubclass() override;
  void AfterMessage(TMessage& msg) override;
  void DrawSkin(HDC dc, const RECT& rect) override;
  void SwitchChanged() override;

  TWScrollbar* Bar() const { return bar_; }

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  TWScrollbar* bar_ = nullptr;
};

// Fills the square between two shown overlays (in dc of window, whose
// origin is the window's top-left corner) with the face colour.
void FillScrollCorner(HDC dc, HWND window, TWScrollbar* horz, TWScrollbar* vert, TColor face);
