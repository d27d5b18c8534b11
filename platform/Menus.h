// Menus: TMenuItem (one item of a tree, shown as a native menu item with
// the same command identifier), TMenu with its two kinds TMainMenu (a
// form's menu bar) and TPopupMenu (shown at a point, e.g. on a right
// click), the hidden window all pop-up menus report to (TPopupList), the
// shortcut texts, and the default drawing of owner-drawn items.
//
// Commands come back as WM_COMMAND: to the form for its main menu, to the
// pop-up list's window for pop-up menus; both turn the identifier into the
// item and Click it. WM_INITMENUPOPUP lets a submenu's item (its OnClick,
// its children's actions) update the children before they show;
// WM_MENUSELECT puts the long part of the selected item's hint on the
// application (status text).
//
// An item is owner-drawn when its menu says so (OwnerDraw), has an image
// list, or the item has a bitmap: WM_MEASUREITEM and WM_DRAWITEM then reach
// MeasureItem and AdvancedDrawItem, whose defaults draw the item as a
// native one looks (OnMeasureItem, OnDrawItem and OnAdvancedDrawItem take
// over, e.g. for a skin).
#pragma once

#include "platform/Win.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ActionBase.h"
#include "platform/Controls.h"
#include "platform/Graphics.h"

class TImageList;
class TMenu;
class TMenuItem;

// ---------------------------------------------------------------------------
// Shortcuts

TShortCut ShortCut(WORD key, TShiftState shift);
void ShortCutToKey(TShortCut shortCut, WORD& key, TShiftState& shift);
// "Ctrl+S", "Shift+Ctrl+Del", "F5": modifiers "Shift+", "Ctrl+", "Alt+" in
// that order, then the key's name (the table below, letters and digits,
// "F1".."F24", else the keyboard's own name for the key); empty for none.
std::wstring ShortCutToText(TShortCut shortCut);
// The name of a key in the framework's table ("BkSp", "Tab", "Enter",
// "Esc", "Space", "PgUp", "PgDn", "End", "Home", "Left", "Up", "Right",
// "Down", "Ins", "Del"; "F1".."F24"); empty for other keys.
std::wstring ShortCutKeyName(WORD key);
// The modifier prefixes.
extern const wchar_t SmkcShift[];  // "Shift+"
extern const wchar_t SmkcCtrl[];   // "Ctrl+"
extern const wchar_t SmkcAlt[];    // "Alt+"

// ---------------------------------------------------------------------------
// Owner drawing

KESTR_ENUM(TOwnerDrawStateItem, odSelected, odGrayed, odDisabled, odChecked, odFocused, odDefault, odHotLight,
           odInactive, odNoAccel, odNoFocusRect, odComboBoxEdit)
using TOwnerDrawState = TSet<TOwnerDrawStateItem>;
// From DRAWITEMSTRUCT.itemState (ODS_*).
TOwnerDrawState OwnerDrawStateOf(UINT itemState);

using TMenuDrawItemEvent = Closure<void(TObject* sender, TCanvas* canvas, RECT rect, bool selected)>;
using TAdvancedMenuDrawItemEvent = Closure<void(TObject* sender, TCanvas* canvas, RECT rect, TOwnerDrawState state)>;
using TMenuMeasureItemEvent = Closure<void(TObject* sender, TCanvas* canvas, int& width, int& height)>;

// The text routine of owner-drawn items: clear brush, bold for the default
// item, a disabled item embossed (first 1 pixel right and down in
// clBtnHighlight unless selected, then in clBtnShadow, or clBtnHighlight
// when selected and the highlight is the shadow colour); right-to-left
// menus add DT_RIGHT | DT_RTLREADING. When measuring (DT_CALCRECT) an empty
// text or "&" alone is measured with a blank, so it is one line high. No
// DT_NOPREFIX: the hot key is underlined unless DT_HIDEPREFIX.
void DrawMenuItemText(TMenuItem* item, TCanvas* canvas, const std::wstring& text, RECT& rect, bool selected,
                      UINT flags);
// The width DrawMenuItemText measures for text on one line.
int MenuItemTextWidth(TMenuItem* item, TCanvas* canvas, const std::wstring& text);

// ---------------------------------------------------------------------------

// The link of a menu item to its action.
class TMenuActionLink : public TActionLink {
  KESTR_CLASS(TMenuActionLink, TActionLink)
public:
  explicit TMenuActionLink(TMenuItem* client);
  TMenuItem* Item() const { return item_; }

  bool IsAutoCheckLinked() override;
  bool IsCaptionLinked() override;
  bool IsCheckedLinked() override;
  bool IsEnabledLinked() override;
  bool IsHelpContextLinked() override;
  bool IsHintLinked() override;
  bool IsImageIndexLinked() override;
  bool IsShortCutLinked() override;
  bool IsVisibleLinked() override;
  bool IsOnExecuteLinked() override;
  void SetAutoCheck(bool value) override;
  void SetCaption(const std::wstring& value) override;
  void SetChecked(bool value) override;
  void SetEnabled(bool value) override;
  void SetHelpContext(int value) override;
  void SetHint(const std::wstring& value) override;
  void SetImageIndex(int value) override;
  void SetShortCut(TShortCut value) override;
  void SetVisible(bool value) override;
  void SetOnExecute(const TNotifyEvent& value) override;

private:
  TMenuItem* item_;
};

enum class TFindItemKind { fkCommand, fkHandle, fkShortCut };

class TMenuItem : public TComponent {
  KESTR_CLASS(TMenuItem, TComponent)
public:
  static void Publish(TPublisher<TMenuItem>& p);

  explicit TMenuItem(TComponent* owner);
  ~TMenuItem() override;
  void BeforeDestruction() override;

  // -- The tree
  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int index) const;
  TMenuItem* Parent() const { return parent_; }
  // EMenuError when item already has a parent or index is out of range.
  void Add(TMenuItem* item);
  void Insert(int index, TMenuItem* item);
  // Takes the item out (without freeing it).
  void Delete(int index);
  void Remove(TMenuItem* item);
  // Frees every child.
  void Clear();
  int IndexOf(const TMenuItem* item) const;
  int MenuIndex() const { return parent_ ? parent_->IndexOf(this) : -1; }
  // The child whose caption without hot-key markers is caption
  // (case-insensitive); nil when none.
  TMenuItem* Find(std::wstring_view caption) const;
  // The menu the tree belongs to (nil for a loose item).
  TMenu* GetParentMenu() const;
  // An item shown on a main menu's bar.
  bool IsTopLevelOfMainMenu() const;
  bool IsLine() const { return caption_ == L"-"; }
  // Owner-drawn: the menu's OwnerDraw, an image list, or a bitmap of its own.
  bool IsOwnerDraw() const;
  // The image list of the item's menu (nil when none).
  TImageList* GetImageList() const;

  // -- The native menu
  // The identifier of the item's WM_COMMAND (unique in the process).
  WORD Command() const { return command_; }
  // The native (sub)menu of the children, made and filled on first use.
  HMENU Handle();
  bool HandleAllocated() const { return handle_ != nullptr; }
  // The text of the native item: the caption, and for an item with a
  // shortcut and no children that is not on a main menu's bar, a tab and
  // ShortCutText.
  std::wstring NativeText();
  virtual std::wstring ShortCutText() const { return ShortCutToText(shortCut_); }

  // -- Properties
  const std::wstring& Caption() const { return caption_; }
  void SetCaption(const std::wstring& value);
  const std::wstring& Hint() const { return hint_; }
  void SetHint(const std::wstring& value);
  bool Checked() const { return checked_; }
  void SetChecked(bool value);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  bool Visible() const { return visible_; }
  void SetVisible(bool value);
  bool Default() const { return default_; }
  void SetDefault(bool value);
  bool RadioItem() const { return radioItem_; }
  void SetRadioItem(bool value);
  bool AutoCheck() const { return autoCheck_; }
  void SetAutoCheck(bool value);
  int GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int value);
  TShortCut ShortCut() const { return shortCut_; }
  void SetShortCut(TShortCut value);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int value);
  int HelpContext() const { return helpContext_; }
  void SetHelpContext(int value) { helpContext_ = value; }
  // Made on first use; an empty bitmap is none.
  TBitmap* Bitmap();
  void SetBitmap(TBitmap* value);
  bool HasBitmap() const { return bitmap_ && !bitmap_->Empty(); }

  TBasicAction* Action() const;
  void SetAction(TBasicAction* action);
  TBasicActionLink* ActionLink() const { return actionLink_.get(); }

  // What an action supplies is not written to layouts.
  bool IsCaptionStored() const;
  bool IsHintStored() const;

  // -- Behaviour
  // When enabled: AutoCheck toggles Checked; then OnClick, or the action
  // (unless OnClick is something else than the action's OnExecute).
  virtual void Click();
  // The action updates the item; InitiateActions does it for the children.
  virtual void InitiateAction();
  void InitiateActions();

  // Draws the item (state: ODS_* as a set; topLevel: on a main menu's
  // bar): the handlers when the menu is owner-drawn or has images and one
  // is assigned, else the default drawing.
  virtual void AdvancedDrawItem(TCanvas* canvas, RECT rect, TOwnerDrawState state, bool topLevel);
  // Fills width and height of the item; OnMeasureItem may change them.
  virtual void MeasureItem(TCanvas* canvas, int& width, int& height);

  // -- Layouts: items nest in their menu or parent item.
  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override;
  void SetParentComponent(TComponent* parent) override;
  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;
  void Loaded() override;

  TNotifyEvent OnClick;
  TMenuDrawItemEvent OnDrawItem;
  TAdvancedMenuDrawItemEvent OnAdvancedDrawItem;
  TMenuMeasureItemEvent OnMeasureItem;

protected:
  friend class TMenu;
  // A value of the item changed: the parent's native menu is rebuilt and
  // the menu is told (OnChange; a main menu redraws its bar). Nothing
  // happens while loading, while the item goes, or while
  // MenuChangeLocked is set.
  virtual void MenuChanged(bool rebuild);
  void SubItemChanged(TMenuItem* source, bool rebuild);
  // Removes and re-adds the children's native items.
  void RebuildHandle();
  // Keeps MenuChanged from running (while a value is set only for a moment).
  bool menuChangeLocked_ = false;
  virtual void ActionChange(TObject* sender, bool checkDefaults);
  virtual TMenuActionLink* CreateActionLink();
  void Notification(TComponent* component, TOperation operation) override;
  // The default drawing: background (selection bar), picture (image,
  // bitmap or check mark) and then DrawItemText.
  void DrawDefaultItem(TCanvas* canvas, RECT rect, TOwnerDrawState state, bool topLevel);
  // The caption (and the shortcut, right-aligned 10 pixels before the
  // item's right edge, unless top-level) beside the glyph area.
  void DrawItemText(TCanvas* canvas, const RECT& rect, const RECT& glyphArea, TOwnerDrawState state, bool topLevel);
  // The glyph area of the item's picture within rect (see DrawDefaultItem);
  // hasPicture: something is drawn there.
  RECT GlyphArea(const RECT& rect, bool topLevel, bool& hasPicture);

private:
  void AppendTo(HMENU menu);
  void DestroyHandle();

  TMenuItem* parent_ = nullptr;
  TMenu* menu_ = nullptr;  // set on a menu's root item
  std::vector<TMenuItem*> items_;
  HMENU handle_ = nullptr;
  WORD command_ = 0;
  std::wstring caption_;
  std::wstring hint_;
  bool checked_ = false;
  bool enabled_ = true;
  bool visible_ = true;
  bool default_ = false;
  bool radioItem_ = false;
  bool autoCheck_ = false;
  int groupIndex_ = 0;
  TShortCut shortCut_ = 0;
  int imageIndex_ = -1;
  int helpContext_ = 0;
  std::unique_ptr<TBitmap> bitmap_;
  std::unique_ptr<TBasicActionLink> actionLink_;
};

KESTR_EXCEPTION(EMenuError, Exception);

using TMenuChangeEvent = Closure<void(TObject* sender, TMenuItem* source, bool rebuild)>;

class TMenu : public TComponent {
  KESTR_CLASS(TMenu, TComponent)
public:
  static void Publish(TPublisher<TMenu>& p);

  explicit TMenu(TComponent* owner);
  ~TMenu() override;

  // The root item (not named, owned by the menu): its children are the
  // menu's items.
  TMenuItem* Items() const { return items_; }
  // The native menu (the root's).
  HMENU Handle() { return items_->Handle(); }
  // The window that receives the menu's commands (a form's, for its menu).
  HWND WindowHandle() const { return windowHandle_; }
  void SetWindowHandle(HWND window) { windowHandle_ = window; }

  TImageList* Images() const { return images_; }
  void SetImages(TImageList* value);
  bool OwnerDraw() const { return ownerDraw_; }
  void SetOwnerDraw(bool value);
  TBiDiMode BiDiMode() const { return biDiMode_; }
  void SetBiDiMode(TBiDiMode value);
  bool IsRightToLeft() const { return biDiMode_ != bdLeftToRight; }

  // Depth first, the root included; nil when none.
  TMenuItem* FindItem(UINT_PTR value, TFindItemKind kind) const;
  // Clicks the item of a WM_COMMAND; false when none has the command.
  bool DispatchCommand(WORD command);
  // The submenu about to show (WM_INITMENUPOPUP): its item's children are
  // updated from their actions and the item clicked; false when not ours.
  bool DispatchPopup(HMENU submenu);
  // A key (CN_KEYDOWN's message) that is the shortcut of an item: the
  // parents and the item update, and an enabled item is clicked (true).
  bool IsShortCut(TMessage& keyMessage);

  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;

  TMenuChangeEvent OnChange;

protected:
  friend class TMenuItem;
  virtual void MenuChanged(TObject* sender, TMenuItem* source, bool rebuild);
  // Made for the root's native menu: a pop-up menu by default.
  virtual HMENU CreateMenuHandle() { return CreatePopupMenu(); }
  void Notification(TComponent* component, TOperation operation) override;

private:
  void RebuildAll();
  TMenuItem* items_;
  HWND windowHandle_ = nullptr;
  TImageList* images_ = nullptr;
  bool ownerDraw_ = false;
  TBiDiMode biDiMode_ = bdLeftToRight;
};

// A form's menu bar (TCustomForm::SetMenu): a change is reported to the
// form's window (CM_MENUCHANGED), which redraws the bar.
class TMainMenu : public TMenu {
  KESTR_CLASS(TMainMenu, TMenu)
public:
  explicit TMainMenu(TComponent* owner) : TMenu(owner) {}

protected:
  void MenuChanged(TObject* sender, TMenuItem* source, bool rebuild) override;
  HMENU CreateMenuHandle() override { return CreateMenu(); }
};

KESTR_ENUM(TPopupAlignment, paLeft, paRight, paCenter)
KESTR_ENUM(TTrackButton, tbRightButton, tbLeftButton)

class TPopupMenu : public TMenu {
  KESTR_CLASS(TPopupMenu, TMenu)
public:
  static void Publish(TPublisher<TPopupMenu>& p);

  // Registered in PopupList() while it exists.
  explicit TPopupMenu(TComponent* owner);
  ~TPopupMenu() override;

  // OnPopup, the items' actions, then the menu at the screen point; returns
  // when the menu closes (a chosen item's command arrives afterwards as a
  // posted WM_COMMAND).
  virtual void Popup(int x, int y);
  POINT PopupPoint() const { return popupPoint_; }
  // The control (or other component) the menu was shown for.
  TComponent* PopupComponent() const { return popupComponent_; }
  void SetPopupComponent(TComponent* value);
  bool AutoPopup() const { return autoPopup_; }
  void SetAutoPopup(bool value) { autoPopup_ = value; }
  TPopupAlignment Alignment() const { return alignment_; }
  void SetAlignment(TPopupAlignment value) { alignment_ = value; }
  TTrackButton TrackButton() const { return trackButton_; }
  void SetTrackButton(TTrackButton value) { trackButton_ = value; }

  TNotifyEvent OnPopup;

protected:
  virtual void DoPopup(TObject* sender);
  void Notification(TComponent* component, TOperation operation) override;

private:
  POINT popupPoint_{};
  TComponent* popupComponent_ = nullptr;
  bool autoPopup_ = true;
  TPopupAlignment alignment_ = paLeft;
  TTrackButton trackButton_ = tbRightButton;
};

// The hidden window every pop-up menu is shown for: it turns WM_COMMAND,
// WM_INITMENUPOPUP, WM_MENUSELECT, WM_MEASUREITEM and WM_DRAWITEM into the
// registered menus' items.
class TPopupList : public TObject {
  KESTR_CLASS(TPopupList, TObject)
public:
  TPopupList() = default;
  ~TPopupList() override;
  // Made on first use (in the calling thread: the GUI thread).
  HWND Window();
  void Add(TPopupMenu* menu);
  void Remove(TPopupMenu* menu);
  int Count() const { return static_cast<int>(menus_.size()); }
  TPopupMenu* Items(int index) const { return menus_.at(static_cast<size_t>(index)); }
  // The first registered menu's item; nil when none.
  TMenuItem* FindItem(UINT_PTR value, TFindItemKind kind) const;

protected:
  virtual void WndProc(TMessage& msg);

private:
  std::vector<TPopupMenu*> menus_;
  HWND window_ = nullptr;
  WNDPROC instance_ = nullptr;
};

// The process-wide list.
TPopupList& PopupList();

// The item a WM_MENUSELECT names in menu (by command, or by submenu handle
// for a pop-up entry); nil when the menu closes or it is not in menu.
TMenuItem* FindMenuSelectItem(const TMenu* menu, WPARAM wParam, LPARAM lParam);
// Answer WM_MEASUREITEM / WM_DRAWITEM for an item (a canvas over the device
// context, in the screen's menu font, bold for the default item).
void MeasureMenuItem(TMenuItem* item, MEASUREITEMSTRUCT& measure);
void DrawMenuItem(TMenuItem* item, const DRAWITEMSTRUCT& draw);
