// Skinners of tab controls: the tab strip drawn from the skin's Tabs element
// (framework tab and page controls, bare "SysTabControl32" windows), tab
// sets that draw their tabs downward, page controls with button-style tabs
// (the Buttons element) and page controls of other class libraries that
// take their tab pictures through properties.
//
// Tab frames: 1 normal, 2 selected.
#pragma once

#include "platform/Win.h"

#include <memory>
#include <vector>

#include "platform/Graphics.h"
#include "skin/SkinControl.h"

class TSkinUpDown;

// A tab control or page control. The tab strip is composed in a work
// bitmap (left and right tabs as top tabs, turned at the end) and copied in
// one piece; the pane around the pages is drawn from the pane image.
class TSkinTab : public TSkinControl {
  KESTR_CLASS(TSkinTab, TSkinControl)
public:
  // Tab positions.
  static constexpr int TabsTop = 0;
  static constexpr int TabsBottom = 1;
  static constexpr int TabsLeft = 2;
  static constexpr int TabsRight = 3;
  // The Tag that gives each tab of a page control a close button.
  static constexpr int CloseButtonTag = 7777;

  explicit TSkinTab(TComponent* owner);
  ~TSkinTab() override;

  void SubclassControl(ISkinFormHost* form, TSkinData* skinData, bool applyColor, TCanvas* canvas) override;
  void SubclassWindow(HWND window, TSkinData* skinData, ISkinFormHost* form, TCanvas* canvas) override;
  bool BeforeMessage(TMessage& msg) override;
  void DrawSkin(HDC dc, const RECT& rect) override;
  void ApplyColor() override;

  // A tab control that is not a page control (the form skinner marks it):
  // its child controls are painted after the pane.
  bool TabControlMode() const { return tabControlMode_; }
  void SetTabControlMode(bool on) { tabControlMode_ = on; }

  int TabPosition() const { return tabPosition_; }
  bool CloseButtons() const { return closeButtons_; }
  // The close buttons of the last paint, one per tab, in client coordinates
  // (empty rectangles for tabs that were not drawn).
  const std::vector<RECT>& CloseRects() const { return closeRects_; }
  // The skinner of the tab scroller; nil while the control shows none.
  TSkinUpDown* ScrollerSkinner() const { return upDown_; }
  // The pane rectangle as the last paint drew it.
  const RECT& PaneRect() const { return paneRect_; }

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  void AttachCommon();
  void PrepareImages();
  void SkinScroller();
  // The scroller's window while it is shown; nil otherwise.
  HWND ShownScroller() const;
  bool HitCloseButton(TMessage& msg);

  int tabPosition_ = TabsTop;
  std::unique_ptr<TBitmap> tabImage_;
  std::unique_ptr<TBitmap> paneImage_;
  std::unique_ptr<TBitmap> work_;
  std::vector<RECT> closeRects_;
  TSkinUpDown* upDown_ = nullptr;
  bool closeButtons_ = false;
  bool tabControlMode_ = false;
  RECT paneRect_{};
};

// A tab set: a control of another kind that draws its tabs downward from a
// row of texts (published Tabs, TabIndex, FirstIndex, StartMargin and
// EndMargin). It is attached as a window, the control kept.
class TSkinTab31 : public TSkinControl {
  KESTR_CLASS(TSkinTab31, TSkinControl)
public:
  explicit TSkinTab31(TComponent* owner);
  ~TSkinTab31() override;

  void SubclassControl(ISkinFormHost* form, TSkinData* skinData, bool applyColor, TCanvas* canvas) override;
  bool BeforeMessage(TMessage& msg) override;
  void DrawSkin(HDC dc, const RECT& rect) override;
  void ApplyColor() override;

  // The tabs the last paint drew: index and rectangle.
  struct TDrawnTab {
    int index;
    RECT rect;
  };
  const std::vector<TDrawnTab>& DrawnTabs() const { return drawn_; }
  TSkinUpDown* ScrollerSkinner() const { return upDown_; }

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  void PrepareImage();

  std::unique_ptr<TBitmap> tabImage_;
  std::unique_ptr<TBitmap> work_;
  TSkinUpDown* upDown_ = nullptr;
  TControl* scroller_ = nullptr;
  std::vector<TDrawnTab> drawn_;
};

// A page control with button-style tabs: each tab a frame of the Buttons
// element (1 normal, 2 selected).
class TSkinTabBtn : public TSkinControl {
  KESTR_CLASS(TSkinTabBtn, TSkinControl)
public:
  explicit TSkinTabBtn(TComponent* owner);
  ~TSkinTabBtn() override;

  bool BeforeMessage(TMessage& msg) override;
  void DrawSkin(HDC dc, const RECT& rect) override;

private:
  std::unique_ptr<TBitmap> work_;
};

// A page control of another class library that takes its tab pictures
// through the properties TabBackGround and TabBackGroundActive (made for
// page-control kind 4 only); its tab scroller gets an up-down skinner.
class TSkinAdvPage : public TSkinControl {
  KESTR_CLASS(TSkinAdvPage, TSkinControl)
public:
  // The page-control kind whose tab pictures the skinner makes.
  static constexpr int KindTabImages = 4;
  static constexpr int TabImageWidth = 100;
  static constexpr int TabImageHeight = 21;

  explicit TSkinAdvPage(TComponent* owner) : TSkinControl(owner) {}

  int Kind() const { return kind_; }
  void SetKind(int kind) { kind_ = kind; }

  void SubclassControl(ISkinFormHost* form, TSkinData* skinData, bool applyColor, TCanvas* canvas) override;
  void Unsubclass() override;
  void DrawSkin(HDC dc, const RECT& rect) override;
  void ApplyColor() override;

  TSkinUpDown* ScrollerSkinner() const { return upDown_; }

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  void MakeTabImages();

  int kind_ = 0;
  TSkinUpDown* upDown_ = nullptr;
};
