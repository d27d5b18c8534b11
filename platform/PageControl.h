// Tab controls over the system's tab control ("SysTabControl32"): the base
// TCustomTabControl (tabs with texts and images, the tab selected, the
// display area inside), and the page control TPageControl whose tabs are
// its pages, TTabSheet: one tab per page whose tab is visible, the active
// page shown in the display area, the others hidden.
#pragma once

#include "platform/Win.h"

#include <commctrl.h>

#include <string>
#include <vector>

#include "platform/CommonControls.h"
#include "platform/Controls.h"
#include "platform/ImageList.h"

class TPageControl;

KESTR_ENUM(TTabPosition, tpTop, tpBottom, tpLeft, tpRight)
KESTR_ENUM(TTabStyle, tsTabs, tsButtons, tsFlatButtons)

using TTabChangingEvent = Closure<void(TObject* sender, bool& allowChange)>;

class TCustomTabControl : public TWinControl {
  KESTR_CLASS(TCustomTabControl, TWinControl)
public:
  static void Publish(TPublisher<TCustomTabControl>& p);

  explicit TCustomTabControl(TComponent* owner);

  // Left and right tabs stand in several rows (MultiLine).
  TTabPosition TabPosition() const { return tabPosition_; }
  void SetTabPosition(TTabPosition value);
  TTabStyle Style() const { return style_; }
  void SetStyle(TTabStyle value);
  bool MultiLine() const { return multiLine_ || tabPosition_ == tpLeft || tabPosition_ == tpRight; }
  void SetMultiLine(bool value);
  bool HotTrack() const { return hotTrack_; }
  void SetHotTrack(bool value);
  bool RaggedRight() const { return raggedRight_; }
  void SetRaggedRight(bool value);
  TImageList* Images() const { return images_; }
  void SetImages(TImageList* value);

  // The tab selected; -1 when none. Setting it fires no event.
  int TabIndex() const;
  void SetTabIndex(int value);
  int TabCount() const { return static_cast<int>(tabs_.size()); }
  // The area inside the tabs and the border, in client coordinates.
  RECT DisplayRect();
  // The tab at a client point; -1 when none.
  int IndexOfTabAt(int x, int y);
  RECT TabRect(int index);

  void AlignControls(TControl* control, RECT& rect) override;

  TNotifyEvent OnChange;
  TTabChangingEvent OnChanging;

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void Dispatch(TMessage& msg) override;
  void Notification(TComponent* component, TOperation operation) override;
  // The user is about to select another tab: OnChanging (true allows it).
  virtual bool CanChange();
  // The user selected another tab: OnChange.
  virtual void Change();

  // The tabs. The control keeps them while it has no window.
  void InsertTab(int index, const std::wstring& text, int imageIndex, void* data);
  void SetTab(int index, const std::wstring& text, int imageIndex, void* data);
  void DeleteTab(int index);
  void ClearTabs();
  void* TabData(int index) const;
  const std::wstring& TabText(int index) const;
  void HighlightTab(int index, bool on);

private:
  struct Tab {
    std::wstring text;
    int imageIndex = -1;
    void* data = nullptr;
    bool highlighted = false;
  };
  void SendTab(int index, bool insert);

  std::vector<Tab> tabs_;
  int tabIndex_ = -1;
  TTabPosition tabPosition_ = tpTop;
  TTabStyle style_ = tsTabs;
  bool multiLine_ = false;
  bool hotTrack_ = false;
  bool raggedRight_ = false;
  TImageList* images_ = nullptr;
};

// ---------------------------------------------------------------------------

class TTabSheet : public TWinControl {
  KESTR_CLASS(TTabSheet, TWinControl)
public:
  static void Publish(TPublisher<TTabSheet>& p);

  explicit TTabSheet(TComponent* owner);
  ~TTabSheet() override;
  void BeforeDestruction() override;

  TPageControl* PageControl() const { return pageControl_; }
  // Joins (nil: leaves) a page control, as its last page.
  void SetPageControl(TPageControl* value);
  // The position among the page control's pages; -1 outside one.
  int PageIndex() const;
  void SetPageIndex(int value);
  // Whether the page has a tab (a page without one can still be shown).
  bool TabVisible() const { return tabVisible_; }
  void SetTabVisible(bool value);
  // The position among the tabs shown; -1 without a tab.
  int TabIndex() const;
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int value);
  bool Highlighted() const { return highlighted_; }
  void SetHighlighted(bool value);

  // Nested in a page control in a layout, the sheet becomes its page.
  void SetParentComponent(TComponent* parent) override;

  TNotifyEvent OnShow;
  TNotifyEvent OnHide;

protected:
  void Dispatch(TMessage& msg) override;

private:
  friend class TPageControl;
  TPageControl* pageControl_ = nullptr;
  bool tabVisible_ = true;
  int imageIndex_ = 0;
  bool highlighted_ = false;
};

class TPageControl : public TCustomTabControl {
  KESTR_CLASS(TPageControl, TCustomTabControl)
public:
  static void Publish(TPublisher<TPageControl>& p);

  explicit TPageControl(TComponent* owner) : TCustomTabControl(owner) {}
  ~TPageControl() override;

  int PageCount() const { return static_cast<int>(pages_.size()); }
  // EListError outside 0..PageCount-1.
  TTabSheet* Pages(int index) const;
  // The page shown; nil when none. Setting it fires no event.
  TTabSheet* ActivePage() const { return activePage_; }
  void SetActivePage(TTabSheet* page);
  int ActivePageIndex() const;
  void SetActivePageIndex(int index);
  // The page after (before) current, round the end; nil when there is none
  // (with checkTabVisible, only pages that have a tab).
  TTabSheet* FindNextPage(TTabSheet* current, bool goForward, bool checkTabVisible) const;
  // Moves to that page as a click on its tab does (OnChanging, OnChange).
  void SelectNextPage(bool goForward, bool checkTabVisible = true);

protected:
  void Dispatch(TMessage& msg) override;
  void Change() override;
  // Whether ch is the hot key of a page caption.
  virtual bool IsPageAccel(wchar_t ch, const std::wstring& caption);
  void Notification(TComponent* component, TOperation operation) override;

private:
  friend class TTabSheet;
  void InsertPage(TTabSheet* page);
  void RemovePage(TTabSheet* page);
  void MovePage(TTabSheet* page, int index);
  // The tabs from the pages.
  void UpdateTabs();
  void UpdateTab(TTabSheet* page);
  void ChangeActivePage(TTabSheet* page);
  TTabSheet* PageOfTab(int tabIndex) const;

  std::vector<TTabSheet*> pages_;
  TTabSheet* activePage_ = nullptr;
};
