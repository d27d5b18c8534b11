/*
 * Implements a tab strip on top of the Windows tab control (TCustomTabControl), sheets shown one
 * at a time (TTabSheet), and a page control (TPageControl) that keeps the tabs in step with its
 * sheets. TCustomTabControl keeps its own list of tabs (text, image index, data pointer,
 * highlight) and copies it to the window whenever a handle exists, so the list outlives window
 * recreation. TPageControl rebuilds that list from pages_ in UpdateTabs, using each sheet pointer
 * as the tab's data, and PageOfTab maps a selected tab back to its sheet. Selection changes from
 * the window arrive as CN_NOTIFY: OnChanging is asked first, then Change switches the active page
 * through ChangeActivePage, which shows the new sheet and hides the old one. A sheet and its page
 * control ask for free notification from each other, and each clears its pointer to the other when
 * one goes.
 */
#include "platform/PageControl.h"

#include <algorithm>

#include "platform/Forms.h"

namespace {

// Registering both classes lets layouts create them by name.
RegisterComponentClass<TPageControl> registerPageControl;
RegisterComponentClass<TTabSheet> registerTabSheet;

}  // namespace

// ---------------------------------------------------------------------------
// TCustomTabControl

void TCustomTabControl::Publish(TPublisher<TCustomTabControl>& p)
{
  p.Property(L"Color", &TControl::Color, &TControl::SetColor).Default(clBtnFace).Idents(ColorIdents());
  p.Property(L"Font", &TControl::Font, &TControl::SetFont);
  p.Property(L"HotTrack", &TCustomTabControl::HotTrack, &TCustomTabControl::SetHotTrack).Default(false);
  p.Property(L"Images", &TCustomTabControl::Images, &TCustomTabControl::SetImages);
  p.Property(L"MultiLine", &TCustomTabControl::MultiLine, &TCustomTabControl::SetMultiLine).Default(false);
  p.Property(L"ParentColor", &TControl::ParentColor, &TControl::SetParentColor).Default(false);
  p.Property(L"ParentFont", &TControl::ParentFont, &TControl::SetParentFont).Default(true);
  p.Property(L"RaggedRight", &TCustomTabControl::RaggedRight, &TCustomTabControl::SetRaggedRight).Default(false);
  p.Property(L"Style", &TCustomTabControl::Style, &TCustomTabControl::SetStyle).Default(tsTabs);
  // TabIndex is not written to layouts, and the tabs it indexes are not published either.
  p.Property(L"TabIndex", &TCustomTabControl::TabIndex, &TCustomTabControl::SetTabIndex).Stored(false);
  p.Property(L"TabPosition", &TCustomTabControl::TabPosition, &TCustomTabControl::SetTabPosition).Default(tpTop);
  p.Property(L"TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(true);
  p.Property(L"OnChange", &TCustomTabControl::OnChange);
  p.Property(L"OnChanging", &TCustomTabControl::OnChanging);
  p.Property(L"OnEnter", &TWinControl::OnEnter);
  p.Property(L"OnExit", &TWinControl::OnExit);
  p.Property(L"OnResize", &TControl::OnResize);
}

TCustomTabControl::TCustomTabControl(TComponent* owner) : TWinControl(owner)
{
  // Loads the tab control window class before any window of this control is created.
  EnsureCommonControlClasses(ICC_TAB_CLASSES);
  SetControlStyle(ControlStyle() | csAcceptsControls | csDoubleClicks);
  SetBounds(0, 0, 289, 193);
  // Matches the published Default(clBtnFace), so an unchanged colour counts as the default.
  SetColor(clBtnFace);
  SetTabStop(true);
}

void TCustomTabControl::CreateParams(TCreateParams& params)
{
  TWinControl::CreateParams(params);
  CreateSubClass(params, WC_TABCONTROLW);
  // style_ indexes this table, so the TTabStyle values must stay in this order: tsTabs (the
  // default) first, then plain buttons, then flat buttons.
  static const DWORD styles[] = {TCS_TABS, TCS_BUTTONS, TCS_BUTTONS | TCS_FLATBUTTONS};
  params.Style |= styles[style_];
  if (MultiLine()) params.Style |= TCS_MULTILINE;
  // tpTop adds no bit because tabs sit on top by default; tpLeft is TCS_VERTICAL alone, and
  // tpRight adds TCS_RIGHT.
  switch (tabPosition_) {
    case tpBottom:
      params.Style |= TCS_BOTTOM;
      break;
    case tpLeft:
      params.Style |= TCS_VERTICAL;
      break;
    case tpRight:
      params.Style |= TCS_VERTICAL | TCS_RIGHT;
      break;
    default:
      break;
  }
  if (hotTrack_) params.Style |= TCS_HOTTRACK;
  if (raggedRight_) params.Style |= TCS_RAGGEDRIGHT;
  // Without CS_HREDRAW and CS_VREDRAW, resizing does not force a repaint of the whole window.
  params.WindowClass.style &= ~static_cast<UINT>(CS_HREDRAW | CS_VREDRAW);
}

void TCustomTabControl::CreateWnd()
{
  TWinControl::CreateWnd();
  HWND window = Handle();
  SendMessageW(window, CCM_SETUNICODEFORMAT, TRUE, 0);
  if (images_) SendMessageW(window, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images_->Handle()));
  // A new window has no items, so every stored tab is inserted again in order. The selection saved
  // by DestroyWnd is then restored.
  for (size_t i = 0; i < tabs_.size(); ++i) SendTab(static_cast<int>(i), true);
  SendMessageW(window, TCM_SETCURSEL, static_cast<WPARAM>(tabIndex_), 0);
  // The tabs decide where the pages sit.
  Realign();
}

void TCustomTabControl::DestroyWnd()
{
  // The user may have changed the selection by clicking, so it is read from the window before the
  // window goes, and CreateWnd restores it.
  if (HandleAllocated()) tabIndex_ = TabIndex();
  TWinControl::DestroyWnd();
}

void TCustomTabControl::SendTab(int index, bool insert)
{
  // The index must be valid; every caller has already checked it or just inserted it.
  const Tab& tab = tabs_[static_cast<size_t>(index)];
  TCITEMW item{};
  item.mask = TCIF_TEXT | TCIF_IMAGE | TCIF_PARAM;
  item.pszText = const_cast<wchar_t*>(tab.text.c_str());
  item.iImage = tab.imageIndex;
  item.lParam = reinterpret_cast<LPARAM>(tab.data);
  if (UseRightToLeftReading()) item.mask |= TCIF_RTLREADING;
  UINT msg = insert ? TCM_INSERTITEMW : TCM_SETITEMW;
  // A failed insert throws; a failed update of an existing item is ignored.
  if (SendMessageW(Handle(), msg, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)) < 0 && insert)
    throw EOutOfResources(L"The tab control refused a tab");
  // The highlight is not part of TCITEMW, so it is sent as a separate message.
  if (tab.highlighted) SendMessageW(Handle(), TCM_HIGHLIGHTITEM, static_cast<WPARAM>(index), MAKELPARAM(TRUE, 0));
}

void TCustomTabControl::InsertTab(int index, const std::wstring& text, int imageIndex, void* data)
{
  // An out-of-range index is clamped: with 3 tabs, index 10 appends at 3 and index -1 inserts at
  // 0.
  index = std::clamp(index, 0, TabCount());
  tabs_.insert(tabs_.begin() + index, Tab{text, imageIndex, data, false});
  // Keeps the same tab selected. If tab 2 is selected and a tab is inserted at 1, the selection
  // becomes 3. A selection of -1 stays -1.
  if (tabIndex_ >= index) ++tabIndex_;
  if (HandleAllocated()) {
    SendTab(index, true);
    // A new tab can add a row, which moves the display rect.
    Realign();
  }
}

void TCustomTabControl::SetTab(int index, const std::wstring& text, int imageIndex, void* data)
{
  if (index < 0 || index >= TabCount()) return;
  Tab& tab = tabs_[static_cast<size_t>(index)];
  tab.text = text;
  tab.imageIndex = imageIndex;
  tab.data = data;
  if (HandleAllocated()) {
    SendTab(index, false);
    Realign();
  }
}

void TCustomTabControl::DeleteTab(int index)
{
  if (index < 0 || index >= TabCount()) return;
  tabs_.erase(tabs_.begin() + index);
  // Deleting the selected tab leaves no selection. Deleting an earlier tab shifts the selection
  // down: selected 3, delete 1 gives 2.
  if (tabIndex_ == index)
    tabIndex_ = -1;
  else if (tabIndex_ > index)
    --tabIndex_;
  if (HandleAllocated()) {
    SendMessageW(Handle(), TCM_DELETEITEM, static_cast<WPARAM>(index), 0);
    Realign();
  }
}

void TCustomTabControl::ClearTabs()
{
  tabs_.clear();
  tabIndex_ = -1;
  if (HandleAllocated()) SendMessageW(Handle(), TCM_DELETEALLITEMS, 0, 0);
}

void* TCustomTabControl::TabData(int index) const
{
  return index >= 0 && index < TabCount() ? tabs_[static_cast<size_t>(index)].data : nullptr;
}

const std::wstring& TCustomTabControl::TabText(int index) const
{
  // A static empty string lets an out-of-range index still return a reference.
  static const std::wstring none;
  return index >= 0 && index < TabCount() ? tabs_[static_cast<size_t>(index)].text : none;
}

void TCustomTabControl::HighlightTab(int index, bool on)
{
  if (index < 0 || index >= TabCount()) return;
  tabs_[static_cast<size_t>(index)].highlighted = on;
  if (HandleAllocated())
    SendMessageW(Handle(), TCM_HIGHLIGHTITEM, static_cast<WPARAM>(index), MAKELPARAM(on ? TRUE : FALSE, 0));
}

int TCustomTabControl::TabIndex() const
{
  // While a window exists it is the source of the selection, since clicks change it there;
  // tabIndex_ holds the selection only when there is no window.
  if (HandleAllocated())
    return static_cast<int>(SendMessageW(const_cast<TCustomTabControl*>(this)->Handle(), TCM_GETCURSEL, 0, 0));
  return tabIndex_;
}

void TCustomTabControl::SetTabIndex(int value)
{
  // Values outside -1..TabCount()-1 become -1 (no selection): with 5 tabs, SetTabIndex(5) gives
  // -1.
  if (value < -1 || value >= TabCount()) value = -1;
  tabIndex_ = value;
  if (HandleAllocated()) SendMessageW(Handle(), TCM_SETCURSEL, static_cast<WPARAM>(value), 0);
}

RECT TCustomTabControl::DisplayRect()
{
  RECT r = ClientRect();
  // TCM_ADJUSTRECT with FALSE shrinks the client rect to the area inside the tabs. Without a
  // handle, the whole client rect is returned.
  if (HandleAllocated()) SendMessageW(Handle(), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
  return r;
}

int TCustomTabControl::IndexOfTabAt(int x, int y)
{
  if (!HandleAllocated()) return -1;
  TCHITTESTINFO hit{};
  hit.pt = POINT{x, y};
  // Coordinates are client coordinates; the message answers -1 when no tab is at the point.
  return static_cast<int>(SendMessageW(Handle(), TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
}

RECT TCustomTabControl::TabRect(int index)
{
  RECT r{};
  if (HandleAllocated())
    SendMessageW(Handle(), TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
  return r;
}

void TCustomTabControl::AlignControls(TControl* control, RECT& rect)
{
  // Children are aligned in the display rect rather than the whole client area, so alClient sheets
  // fill the space inside the tabs instead of covering them.
  rect = DisplayRect();
  TWinControl::AlignControls(control, rect);
}

void TCustomTabControl::SetTabPosition(TTabPosition value)
{
  // These style bits are read only in CreateParams, so each setter recreates the window. Setting
  // an unchanged value returns early and skips the recreation.
  if (tabPosition_ == value) return;
  tabPosition_ = value;
  RecreateWnd();
}

void TCustomTabControl::SetStyle(TTabStyle value)
{
  if (style_ == value) return;
  style_ = value;
  RecreateWnd();
}

void TCustomTabControl::SetMultiLine(bool value)
{
  if (multiLine_ == value) return;
  multiLine_ = value;
  RecreateWnd();
}

void TCustomTabControl::SetHotTrack(bool value)
{
  if (hotTrack_ == value) return;
  hotTrack_ = value;
  RecreateWnd();
}

void TCustomTabControl::SetRaggedRight(bool value)
{
  if (raggedRight_ == value) return;
  raggedRight_ = value;
  RecreateWnd();
}

void TCustomTabControl::SetImages(TImageList* value)
{
  if (images_ == value) return;
  // Stops watching the old list and watches the new one, so Notification can drop images_ when
  // that list is freed.
  if (images_) images_->RemoveFreeNotification(this);
  images_ = value;
  if (value) value->FreeNotification(this);
  if (HandleAllocated()) {
    SendMessageW(Handle(), TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(value ? value->Handle() : nullptr));
    Realign();
  }
}

void TCustomTabControl::Notification(TComponent* component, TOperation operation)
{
  TWinControl::Notification(component, operation);
  // Going through SetImages also clears the window's image list and realigns.
  if (operation == TOperation::opRemove && component == images_) SetImages(nullptr);
}

bool TCustomTabControl::CanChange()
{
  bool allow = true;
  // A handler can set allow to false to veto the change; with no handler the change is allowed.
  if (OnChanging) OnChanging(this, allow);
  return allow;
}

void TCustomTabControl::Change()
{
  if (OnChange) OnChange(this);
}

void TCustomTabControl::Dispatch(TMessage& msg)
{
  if (msg.Msg == CN_NOTIFY) {
    auto* header = reinterpret_cast<NMHDR*>(msg.LParam);
    msg.Result = 0;
    // Result is set to 0 first, so ignored notifications answer 0. No handlers run while the
    // component or its handle is being destroyed.
    if (!header || HasState(csDestroying) || (ControlState() & csDestroyingHandle)) return;
    switch (header->code) {
      case TCN_SELCHANGING:
        // A nonzero result for TCN_SELCHANGING stops the window from moving its selection, so a
        // vetoed change keeps the current tab.
        msg.Result = CanChange() ? FALSE : TRUE;
        return;
      case TCN_SELCHANGE:
        // The new selection is copied to tabIndex_ before Change runs, so handlers see the same
        // index with or without a window.
        tabIndex_ = TabIndex();
        Change();
        return;
    }
    return;
  }
  if (msg.Msg == WM_SIZE) {
    // The base handler runs first so that Realign works with the new client size.
    TWinControl::Dispatch(msg);
    // The rows of tabs may have changed.
    Realign();
    return;
  }
  TWinControl::Dispatch(msg);
}

// ---------------------------------------------------------------------------
// TTabSheet

void TTabSheet::Publish(TPublisher<TTabSheet>& p)
{
  // The caption is written only when IsCaptionStored says so.
  p.Property(L"Caption", &TControl::Caption, &TControl::SetCaption).Stored(&TControl::IsCaptionStored);
  p.Property(L"Color", &TControl::Color, &TControl::SetColor).Default(clBtnFace).Idents(ColorIdents());
  p.Property(L"Font", &TControl::Font, &TControl::SetFont);
  p.Property(L"Highlighted", &TTabSheet::Highlighted, &TTabSheet::SetHighlighted).Default(false);
  p.Property(L"ImageIndex", &TTabSheet::ImageIndex, &TTabSheet::SetImageIndex).Default(0);
  // Neither is written: a layout restores the page control by nesting the sheet
  // (SetParentComponent), and InsertPage appends sheets in reading order.
  p.Property(L"PageControl", &TTabSheet::PageControl, &TTabSheet::SetPageControl).Stored(false);
  p.Property(L"PageIndex", &TTabSheet::PageIndex, &TTabSheet::SetPageIndex).Stored(false);
  p.Property(L"ParentColor", &TControl::ParentColor, &TControl::SetParentColor).Default(false);
  p.Property(L"ParentFont", &TControl::ParentFont, &TControl::SetParentFont).Default(true);
  p.Property(L"TabVisible", &TTabSheet::TabVisible, &TTabSheet::SetTabVisible).Default(true);
  p.Property(L"OnEnter", &TWinControl::OnEnter);
  p.Property(L"OnExit", &TWinControl::OnExit);
  p.Property(L"OnHide", &TTabSheet::OnHide);
  p.Property(L"OnResize", &TControl::OnResize);
  p.Property(L"OnShow", &TTabSheet::OnShow);
}

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner)
{
  SetControlStyle(ControlStyle() | csAcceptsControls | csNoDesignVisible);
  SetColor(clBtnFace);
  // alClient, together with TCustomTabControl::AlignControls, makes the sheet fill the display
  // rect.
  SetAlign(alClient);
  // Shown when it becomes the active page.
  visible_ = false;
}

TTabSheet::~TTabSheet()
{
  // After BeforeDestruction, RemovePage has already cleared pageControl_, so this only acts when
  // the sheet is deleted without Free.
  if (pageControl_) pageControl_->RemovePage(this);
}

void TTabSheet::BeforeDestruction()
{
  // Removing the sheet while it is still whole lets RemovePage choose and activate the next page.
  if (pageControl_) pageControl_->RemovePage(this);
  TWinControl::BeforeDestruction();
}

void TTabSheet::SetPageControl(TPageControl* value)
{
  if (pageControl_ == value) return;
  // Leaves the old control before reparenting. InsertPage then hides the sheet unless it is
  // active, and rebuilds the tabs.
  if (pageControl_) pageControl_->RemovePage(this);
  SetParent(value);
  if (value) value->InsertPage(this);
}

void TTabSheet::SetParentComponent(TComponent* parent)
{
  // A sheet nested in a page control in a layout becomes one of its pages; any other parent is
  // handled as for other controls.
  if (auto* pages = dynamic_cast<TPageControl*>(parent)) {
    SetPageControl(pages);
    return;
  }
  TWinControl::SetParentComponent(parent);
}

int TTabSheet::PageIndex() const
{
  if (!pageControl_) return -1;
  // PageIndex counts every page, while TabIndex counts only visible tabs. With A (visible), B (tab
  // hidden) and C (visible), C has PageIndex 2 and TabIndex 1, and B has TabIndex -1.
  auto& pages = pageControl_->pages_;
  auto it = std::find(pages.begin(), pages.end(), this);
  return it == pages.end() ? -1 : static_cast<int>(it - pages.begin());
}

void TTabSheet::SetPageIndex(int value)
{
  if (pageControl_) pageControl_->MovePage(this, value);
}

int TTabSheet::TabIndex() const
{
  if (!pageControl_ || !tabVisible_) return -1;
  int index = 0;
  for (TTabSheet* page : pageControl_->pages_) {
    if (page == this) return index;
    if (page->tabVisible_) ++index;
  }
  return -1;
}

void TTabSheet::SetTabVisible(bool value)
{
  if (tabVisible_ == value) return;
  tabVisible_ = value;
  // Hiding or showing a tab shifts the tab indexes of later pages, so the whole tab list is
  // rebuilt.
  if (pageControl_) pageControl_->UpdateTabs();
}

void TTabSheet::SetImageIndex(int value)
{
  if (imageIndex_ == value) return;
  imageIndex_ = value;
  // Only this page's tab changes, so only it is resent.
  if (pageControl_) pageControl_->UpdateTab(this);
}

void TTabSheet::SetHighlighted(bool value)
{
  // The flag is kept so that UpdateTabs can apply it again. HighlightTab ignores -1, which is the
  // index of a hidden tab.
  highlighted_ = value;
  if (pageControl_) pageControl_->HighlightTab(TabIndex(), value);
}

void TTabSheet::Dispatch(TMessage& msg)
{
  switch (msg.Msg) {
    case CM_TEXTCHANGED:
      TWinControl::Dispatch(msg);
      // After the base handler, the tab text is refreshed from Caption().
      if (pageControl_) pageControl_->UpdateTab(this);
      return;
    case CM_VISIBLECHANGED:
      TWinControl::Dispatch(msg);
      // OnShow and OnHide follow visible_ once the base handler has processed the change.
      if (visible_ && OnShow) OnShow(this);
      if (!visible_ && OnHide) OnHide(this);
      return;
    default:
      TWinControl::Dispatch(msg);
  }
}

// ---------------------------------------------------------------------------
// TPageControl

void TPageControl::Publish(TPublisher<TPageControl>& p)
{
  // Only ActivePage is added; the tab control's published properties are inherited.
  p.Property(L"ActivePage", &TPageControl::ActivePage, &TPageControl::SetActivePage);
}

TPageControl::~TPageControl()
{
  // Clears each sheet's back pointer, so sheets destroyed later do not call RemovePage on this
  // control.
  for (TTabSheet* page : pages_) page->pageControl_ = nullptr;
  pages_.clear();
  activePage_ = nullptr;
}

TTabSheet* TPageControl::Pages(int index) const
{
  // Unlike TabData and TabText, an out-of-range index here throws EListError.
  if (index < 0 || index >= PageCount()) throw EListError(Format(L"List index out of bounds (%d)", index));
  return pages_[static_cast<size_t>(index)];
}

void TPageControl::InsertPage(TTabSheet* page)
{
  // New pages are appended; the sheet is hidden unless it is the active page, so only one sheet
  // shows.
  pages_.push_back(page);
  page->pageControl_ = this;
  // Notification then removes a sheet that is freed elsewhere.
  page->FreeNotification(this);
  if (page != activePage_ && page->Visible()) page->SetVisible(false);
  UpdateTabs();
}

void TPageControl::RemovePage(TTabSheet* page)
{
  auto it = std::find(pages_.begin(), pages_.end(), page);
  if (it == pages_.end()) return;
  TTabSheet* next = nullptr;
  if (page == activePage_) {
    // The next page is looked up while the page is still in the list, so the search has a starting
    // point. During destruction, hidden tabs also count.
    next = FindNextPage(page, true, !HasState(csDestroying));
    // FindNextPage returns the page itself when no other candidate exists, so nothing is
    // activated.
    if (next == page) next = nullptr;
  }
  pages_.erase(std::find(pages_.begin(), pages_.end(), page));
  page->pageControl_ = nullptr;
  if (page == activePage_) activePage_ = nullptr;
  // While the page control is being destroyed, tabs are not rebuilt and no page is activated.
  if (HasState(csDestroying)) return;
  UpdateTabs();
  if (next) ChangeActivePage(next);
}

void TPageControl::MovePage(TTabSheet* page, int index)
{
  auto it = std::find(pages_.begin(), pages_.end(), page);
  if (it == pages_.end()) return;
  pages_.erase(it);
  // The index is clamped after the erase: with 4 pages, moving to index 10 leaves 3 pages, so the
  // page is inserted at 3, the end.
  index = std::clamp(index, 0, PageCount());
  pages_.insert(pages_.begin() + index, page);
  UpdateTabs();
}

void TPageControl::Notification(TComponent* component, TOperation operation)
{
  TCustomTabControl::Notification(component, operation);
  // Only sheets still attached to this control are removed; RemovePage has already detached the
  // others.
  if (operation == TOperation::opRemove)
    if (auto* page = dynamic_cast<TTabSheet*>(component); page && page->pageControl_ == this) RemovePage(page);
}

void TPageControl::UpdateTabs()
{
  // Only sheets with tabVisible_ get a tab, with the sheet as the tab's data, so tab and page
  // indexes differ when some tabs are hidden.
  ClearTabs();
  for (TTabSheet* page : pages_)
    if (page->tabVisible_) {
      InsertTab(TabCount(), page->Caption(), page->imageIndex_, page);
      if (page->highlighted_) HighlightTab(TabCount() - 1, true);
    }
  // The active page's tab is selected again; if that tab is hidden, nothing is selected.
  SetTabIndex(activePage_ ? activePage_->TabIndex() : -1);
}

void TPageControl::UpdateTab(TTabSheet* page)
{
  int index = page->TabIndex();
  if (index >= 0) SetTab(index, page->Caption(), page->imageIndex_, page);
}

TTabSheet* TPageControl::PageOfTab(int tabIndex) const
{
  // The data pointer is checked against pages_ before use; an index of -1 gives nullptr from
  // TabData.
  auto* page = static_cast<TTabSheet*>(TabData(tabIndex));
  return std::find(pages_.begin(), pages_.end(), page) != pages_.end() ? page : nullptr;
}

void TPageControl::ChangeActivePage(TTabSheet* page)
{
  if (activePage_ == page) return;
  TTabSheet* old = activePage_;
  // Focus is checked before the old sheet is hidden, because hiding the sheet moves focus away
  // from it.
  bool hadFocus = false;
  if (old && old->HandleAllocated()) {
    HWND focus = GetFocus();
    hadFocus = focus && (focus == old->Handle() || IsChild(old->Handle(), focus));
  }
  activePage_ = page;
  if (page) {
    // The new sheet is raised and shown before the old one is hidden.
    page->BringToFront();
    page->SetVisible(true);
  }
  // RemovePage calls this after erasing the removed sheet, so a sheet no longer in pages_ is left
  // alone.
  if (old && std::find(pages_.begin(), pages_.end(), old) != pages_.end()) old->SetVisible(false);
  SetTabIndex(page ? page->TabIndex() : -1);
  // If the old sheet held focus, focus moves to the page control.
  if (hadFocus && CanFocus()) SetFocus();
}

void TPageControl::SetActivePage(TTabSheet* page)
{
  // Sheets of other page controls are ignored; nullptr clears the active page.
  if (page && page->pageControl_ != this) return;
  ChangeActivePage(page);
}

int TPageControl::ActivePageIndex() const
{
  return activePage_ ? activePage_->PageIndex() : -1;
}

void TPageControl::SetActivePageIndex(int index)
{
  SetActivePage(index >= 0 && index < PageCount() ? pages_[static_cast<size_t>(index)] : nullptr);
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* current, bool goForward, bool checkTabVisible) const
{
  if (pages_.empty()) return nullptr;
  auto count = static_cast<int>(pages_.size());
  auto it = std::find(pages_.begin(), pages_.end(), current);
  // With no current page, going forward starts at the last index so the first step lands on 0, and
  // going backward starts at 0 so the first step lands on the last. For 3 pages forward: start 2,
  // first i 0.
  int start = it != pages_.end() ? static_cast<int>(it - pages_.begin()) : (goForward ? count - 1 : 0);
  int i = start;
  do {
    // Indexes wrap around. The loop stops after one full circle, so the current page is tried last
    // and is returned when it is the only match.
    i = goForward ? (i + 1) % count : (i + count - 1) % count;
    TTabSheet* page = pages_[static_cast<size_t>(i)];
    if (!checkTabVisible || page->tabVisible_) return page;
  } while (i != start);
  return nullptr;
}

void TPageControl::SelectNextPage(bool goForward, bool checkTabVisible)
{
  TTabSheet* page = FindNextPage(activePage_, goForward, checkTabVisible);
  // The base Change only fires OnChange, which avoids mapping the tab back to a page a second
  // time.
  if (page && page != activePage_ && CanChange()) {
    ChangeActivePage(page);
    TCustomTabControl::Change();
  }
}

void TPageControl::Change()
{
  // After the user picks a tab, the sheet behind it becomes active.
  if (TTabSheet* page = PageOfTab(TabIndex())) ChangeActivePage(page);
  TCustomTabControl::Change();
}

bool TPageControl::IsPageAccel(wchar_t ch, const std::wstring& caption)
{
  return IsAccel(ch, caption);
}

void TPageControl::Dispatch(TMessage& msg)
{
  switch (msg.Msg) {
    case CM_DIALOGCHAR:
      // Alt + a page's hot key shows that page, as a click on its tab.
      if (Showing() && Enabled()) {
        // Loops over a copy, because switching pages and running handlers can change pages_.
        for (TTabSheet* page : std::vector<TTabSheet*>(pages_)) {
          if (!page->tabVisible_ || !IsPageAccel(static_cast<wchar_t>(msg.WParam), page->Caption())) continue;
          // The hot key of the page that is already active is consumed, with no change events.
          if (page == activePage_) {
            msg.Result = 1;
            return;
          }
          if (CanChange()) {
            msg.Result = 1;
            ChangeActivePage(page);
            TCustomTabControl::Change();
            return;
          }
        }
      }
      TCustomTabControl::Dispatch(msg);
      return;
    case CM_DIALOGKEY:
      // Ctrl+Tab and Ctrl+Shift+Tab move between the pages.
      if (msg.WParam == VK_TAB && GetKeyState(VK_CONTROL) < 0 && HandleAllocated() &&
          (Focused() || IsChild(Handle(), GetFocus()))) {
        // A negative GetKeyState means the key is down, so holding Shift moves backward.
        SelectNextPage(GetKeyState(VK_SHIFT) >= 0);
        msg.Result = 1;
        return;
      }
      TCustomTabControl::Dispatch(msg);
      return;
    default:
      TCustomTabControl::Dispatch(msg);
  }
}
