// The standard controls: edit, combo box, label, push button, check box and
// group box. The windowed ones wrap a system class ("EDIT", "COMBOBOX",
// "BUTTON") in a window class named after the control's class ("TEdit",
// "TComboBox", "TButton", ...), so that code holding only the window (the
// skin engine) can tell them apart; the Uni descendants live in Unicode
// classes of their own names ("TUniEdit.UnicodeClass").
//
// Properties are published under the framework's usual names (Caption,
// Text, Items, ItemIndex, Style, Checked, State, Alignment, Default, Cancel,
// ModalResult, Font, Color, ...): layouts and the skin engine use them.
#pragma once

#include "platform/Win.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/ActnList.h"
#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/Menus.h"
#include "platform/Strings.h"

KESTR_ENUM(TTextLayout, tlTop, tlCenter, tlBottom)
KESTR_ENUM(TEditCharCase, ecNormal, ecUpperCase, ecLowerCase)
KESTR_ENUM(TComboBoxStyle, csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable)
KESTR_ENUM(TCheckBoxState, cbUnchecked, cbChecked, cbGrayed)

// DT_LEFT, DT_RIGHT or DT_CENTER.
UINT AlignmentToDrawTextFlag(TAlignment alignment);
// The height of text in font, measured on the screen.
int FontTextHeight(TFont* font, const wchar_t* text = L"0");

// ---------------------------------------------------------------------------
// Publishing: the properties every kind of control shares, for the Publish
// of each class and of its Uni descendant.

template <typename T>
void PublishColorAndFont(TPublisher<T>& p)
{
  p.Property(L"Color", &TControl::Color, &TControl::SetColor).Idents(ColorIdents()).Info().stored =
      [](const TObject* o) { return !static_cast<const TControl*>(o)->ParentColor(); };
  p.Property(L"ParentColor", &TControl::ParentColor, &TControl::SetParentColor);
  p.Property(L"Font", &TControl::Font, &TControl::SetFont).Info().stored = [](const TObject* o) {
    return !static_cast<const TControl*>(o)->ParentFont();
  };
  p.Property(L"ParentFont", &TControl::ParentFont, &TControl::SetParentFont).Default(true);
}

template <typename T>
void PublishMouseEvents(TPublisher<T>& p)
{
  p.Property(L"OnClick", &TControl::OnClick);
  p.Property(L"OnDblClick", &TControl::OnDblClick);
  p.Property(L"OnMouseDown", &TControl::OnMouseDown);
  p.Property(L"OnMouseMove", &TControl::OnMouseMove);
  p.Property(L"OnMouseUp", &TControl::OnMouseUp);
  p.Property(L"OnMouseEnter", &TControl::OnMouseEnter);
  p.Property(L"OnMouseLeave", &TControl::OnMouseLeave);
}

template <typename T>
void PublishKeyEvents(TPublisher<T>& p)
{
  p.Property(L"OnEnter", &TWinControl::OnEnter);
  p.Property(L"OnExit", &TWinControl::OnExit);
  p.Property(L"OnKeyDown", &TWinControl::OnKeyDown);
  p.Property(L"OnKeyPress", &TWinControl::OnKeyPress);
  p.Property(L"OnKeyUp", &TWinControl::OnKeyUp);
}

// Ctrl+A ("A" with exactly Ctrl held) selects the whole text of a field the
// user types into: the system's edit has no key of its own for it. The
// character it types (1) is no text.
bool IsSelectAllKey(WORD key, TShiftState shift);
constexpr wchar_t SelectAllChar = 1;
// Whether the control is a field the user types text into: an edit, or a
// combo box with an edit part.
bool IsTextField(const TWinControl* control);

// ---------------------------------------------------------------------------
// Edit

class TCustomEdit : public TWinControl {
  KESTR_CLASS(TCustomEdit, TWinControl)
public:
  explicit TCustomEdit(TComponent* owner);
  void Dispatch(TMessage& msg) override;

  bool AutoSelect() const { return autoSelect_; }
  void SetAutoSelect(bool value) { autoSelect_ = value; }
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle value);
  TEditCharCase CharCase() const { return charCase_; }
  void SetCharCase(TEditCharCase value);
  bool HideSelection() const { return hideSelection_; }
  void SetHideSelection(bool value);
  // 0: no limit.
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int value);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  // Shown instead of every character (0: the text itself).
  wchar_t PasswordChar() const { return passwordChar_; }
  virtual void SetPasswordChar(wchar_t value);
  bool Modified();
  void SetModified(bool value);

  // Selection in UTF-16 units.
  virtual int GetSelStart();
  virtual void SetSelStart(int value);
  virtual int GetSelLength();
  virtual void SetSelLength(int value);
  virtual std::wstring GetSelText();
  // Replaces the selection.
  void SetSelText(const std::wstring& value);
  int SelStart() { return GetSelStart(); }
  int SelLength() { return GetSelLength(); }
  std::wstring SelText() { return GetSelText(); }
  void SelectAll();
  void Clear();
  void ClearSelection();
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();

  TNotifyEvent OnChange;

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void DoEnter() override;
  // After OnKeyDown and OnKeyPress: Ctrl+A selects all.
  void KeyDown(WORD& key, TShiftState shift) override;
  void KeyPress(wchar_t& key) override;
  // The text changed (EN_CHANGE): OnChange.
  virtual void Change();

private:
  bool autoSelect_ = true;
  TBorderStyle borderStyle_ = bsSingle;
  TEditCharCase charCase_ = ecNormal;
  bool hideSelection_ = true;
  int maxLength_ = 0;
  bool readOnly_ = false;
  wchar_t passwordChar_ = 0;
  bool modified_ = false;
};

template <typename T>
void PublishEdit(TPublisher<T>& p)
{
  p.Property(L"Text", &TControl::Text, &TControl::SetText);
  p.Property(L"AutoSelect", &TCustomEdit::AutoSelect, &TCustomEdit::SetAutoSelect).Default(true);
  p.Property(L"BorderStyle", &TCustomEdit::BorderStyle, &TCustomEdit::SetBorderStyle).Default(bsSingle);
  p.Property(L"CharCase", &TCustomEdit::CharCase, &TCustomEdit::SetCharCase).Default(ecNormal);
  p.Property(L"HideSelection", &TCustomEdit::HideSelection, &TCustomEdit::SetHideSelection).Default(true);
  p.Property(L"MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength).Default(0);
  p.Property(L"ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly).Default(false);
  p.Property(L"PasswordChar", &TCustomEdit::PasswordChar, &TCustomEdit::SetPasswordChar).Default(0);
  p.Property(L"TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(true);
  PublishColorAndFont(p);
  PublishMouseEvents(p);
  PublishKeyEvents(p);
  p.Property(L"OnChange", &TCustomEdit::OnChange);
}

class TEdit : public TCustomEdit {
  KESTR_CLASS(TEdit, TCustomEdit)
public:
  static void Publish(TPublisher<TEdit>& p) { PublishEdit(p); }
  explicit TEdit(TComponent* owner) : TCustomEdit(owner) {}
};

// ---------------------------------------------------------------------------
// Combo box

using TDrawItemEvent = Closure<void(TWinControl* control, int index, RECT rect, TOwnerDrawState state)>;
using TMeasureItemEvent = Closure<void(TWinControl* control, int index, int& height)>;

class TCustomComboBox;

// The items of a combo box as ANSI (code page 936) strings.
class TComboBoxStrings : public TStrings {
  KESTR_CLASS(TComboBoxStrings, TStrings)
public:
  explicit TComboBoxStrings(TCustomComboBox* combo) : combo_(combo) {}
  std::string Get(int index) const override;
  int GetCount() const override;
  TObject* GetObject(int index) const override;
  void PutObject(int index, TObject* object) override;
  int Add(const std::string& s) override;
  void Insert(int index, const std::string& s) override;
  void Delete(int index) override;
  void Clear() override;
  int IndexOf(std::string_view s) const override;

protected:
  void SetUpdateState(bool updating) override;

private:
  TCustomComboBox* combo_;
};

// A combo box. Its items, selection and text live in the window while it
// has one, and in the control otherwise (before the window is made, and
// while it is made again), so nothing is lost across re-creation. The edit
// and list children's messages pass through ComboWndProc: their keys are
// the combo box's keys (OnKeyPress ...), and Enter or Escape close an open
// list.
//
// AutoComplete and AutoDropDown are acted on by the Uni combo box (its
// incremental search and completion); a plain combo box keeps the system's
// own first-letter selection.
class TCustomComboBox : public TWinControl {
  KESTR_CLASS(TCustomComboBox, TWinControl)
public:
  explicit TCustomComboBox(TComponent* owner);
  ~TCustomComboBox() override;
  void Dispatch(TMessage& msg) override;

  // -- Items (wide); indexes out of range give an empty text / nil.
  int ItemCount();
  std::wstring ItemText(int index);
  TObject* ItemObject(int index);
  void SetItemObject(int index, TObject* object);
  // Where it went (sorted lists place it); EOutOfResources "Unable to
  // insert a line" when the system refuses.
  int AddItem(const std::wstring& text, TObject* object = nullptr);
  int InsertItem(int index, const std::wstring& text);
  void DeleteItem(int index);
  // Keeps the text as it was.
  void ClearItems();
  // Whole text, case-insensitive; -1 when none.
  int IndexOfItem(const std::wstring& text);
  // The first item after start (-1: from the first) that begins with
  // prefix, case-insensitive, wrapping round; -1 when none.
  int FindItem(int start, const std::wstring& prefix);
  // The items as ANSI strings; SetItems copies from any string list.
  TStrings* Items() { return ansiItems_.get(); }
  void SetItems(TStrings* value) { ansiItems_->Assign(value); }

  int ItemIndex();
  void SetItemIndex(int value);
  bool DroppedDown();
  void SetDroppedDown(bool value);
  TComboBoxStyle Style() const { return style_; }
  void SetStyle(TComboBoxStyle value);
  bool Sorted() const { return sorted_; }
  void SetSorted(bool value);
  int DropDownCount() const { return dropDownCount_; }
  void SetDropDownCount(int value) { dropDownCount_ = value; }
  int ItemHeight();
  void SetItemHeight(int value);
  // 0: no limit.
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int value);
  TEditCharCase CharCase() const { return charCase_; }
  void SetCharCase(TEditCharCase value);
  bool AutoComplete() const { return autoComplete_; }
  void SetAutoComplete(bool value) { autoComplete_ = value; }
  bool AutoDropDown() const { return autoDropDown_; }
  void SetAutoDropDown(bool value) { autoDropDown_ = value; }

  // Selection in the edit part, in UTF-16 units.
  int SelStart();
  void SetSelStart(int value);
  int SelLength();
  void SetSelLength(int value);
  std::wstring SelText();
  void SetSelText(const std::wstring& value);
  void SelectAll();
  // Whether the style has an edit part (simple and drop-down).
  bool HasEdit() const { return style_ == csDropDown || style_ == csSimple; }

  // The children (nil when there is no window or the style has none).
  HWND EditHandle() const { return editHandle_; }
  HWND ListHandle() const { return listHandle_; }
  TCanvas* Canvas() { return canvas_.get(); }

  TNotifyEvent OnChange;
  // An item was chosen from the list; without a handler OnChange fires.
  TNotifyEvent OnSelect;
  TNotifyEvent OnDropDown;
  TNotifyEvent OnCloseUp;
  TDrawItemEvent OnDrawItem;
  TMeasureItemEvent OnMeasureItem;

protected:
  friend class TComboBoxStrings;
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  // Messages of the edit and list children; the child's own procedure
  // handles what is left.
  virtual void ComboWndProc(TMessage& msg, HWND child, WNDPROC childProc);
  // After OnKeyDown and OnKeyPress: Ctrl+A selects all of the edit part.
  void KeyDown(WORD& key, TShiftState shift) override;
  void KeyPress(wchar_t& key) override;
  virtual void Change();
  virtual void Select();
  virtual void DropDown();
  virtual void CloseUp();
  // Owner drawing: OnDrawItem, else the item's text on its background.
  virtual void DrawItem(int index, RECT rect, TOwnerDrawState state);
  virtual void MeasureItem(int index, int& height);
  // Sizes the drop-down list for DropDownCount items.
  void AdjustDropDown();

private:
  struct SavedItem {
    std::wstring text;
    TObject* object = nullptr;
  };
  void EditWndProc(TMessage& msg);
  void ListWndProc(TMessage& msg);
  void CNCommand(TMessage& msg);
  void CNDrawItem(TMessage& msg);
  void CNMeasureItem(TMessage& msg);
  void SaveItems();
  void UnhookChildren();

  std::unique_ptr<TComboBoxStrings> ansiItems_;
  std::unique_ptr<TControlCanvas> canvas_;
  std::vector<SavedItem> savedItems_;
  int savedIndex_ = -1;
  TComboBoxStyle style_ = csDropDown;
  bool sorted_ = false;
  int dropDownCount_ = 8;
  int itemHeight_ = 16;
  int maxLength_ = 0;
  TEditCharCase charCase_ = ecNormal;
  bool autoComplete_ = true;
  bool autoDropDown_ = false;
  HWND editHandle_ = nullptr;
  HWND listHandle_ = nullptr;
  WNDPROC editInstance_ = nullptr;
  WNDPROC listInstance_ = nullptr;
  WNDPROC editDefProc_ = nullptr;
  WNDPROC listDefProc_ = nullptr;
};

template <typename T>
void PublishComboBox(TPublisher<T>& p)
{
  p.Property(L"Style", &TCustomComboBox::Style, &TCustomComboBox::SetStyle).Default(csDropDown);
  p.Property(L"AutoComplete", &TCustomComboBox::AutoComplete, &TCustomComboBox::SetAutoComplete).Default(true);
  p.Property(L"AutoDropDown", &TCustomComboBox::AutoDropDown, &TCustomComboBox::SetAutoDropDown).Default(false);
  p.Property(L"CharCase", &TCustomComboBox::CharCase, &TCustomComboBox::SetCharCase).Default(ecNormal);
  p.Property(L"DropDownCount", &TCustomComboBox::DropDownCount, &TCustomComboBox::SetDropDownCount).Default(8);
  p.Property(L"ItemHeight", &TCustomComboBox::ItemHeight, &TCustomComboBox::SetItemHeight);
  p.Property(L"MaxLength", &TCustomComboBox::MaxLength, &TCustomComboBox::SetMaxLength).Default(0);
  p.Property(L"Sorted", &TCustomComboBox::Sorted, &TCustomComboBox::SetSorted).Default(false);
  p.Property(L"TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(true);
  p.Property(L"Text", &TControl::Text, &TControl::SetText);
  PublishColorAndFont(p);
  PublishMouseEvents(p);
  PublishKeyEvents(p);
  p.Property(L"OnChange", &TCustomComboBox::OnChange);
  p.Property(L"OnSelect", &TCustomComboBox::OnSelect);
  p.Property(L"OnDropDown", &TCustomComboBox::OnDropDown);
  p.Property(L"OnCloseUp", &TCustomComboBox::OnCloseUp);
  p.Property(L"OnDrawItem", &TCustomComboBox::OnDrawItem);
  p.Property(L"OnMeasureItem", &TCustomComboBox::OnMeasureItem);
}

class TComboBox : public TCustomComboBox {
  KESTR_CLASS(TComboBox, TCustomComboBox)
public:
  static void Publish(TPublisher<TComboBox>& p)
  {
    PublishComboBox(p);
    p.Property(L"Items", &TCustomComboBox::Items, &TCustomComboBox::SetItems);
    // After the items, so that layouts select among them.
    p.Property(L"ItemIndex", &TCustomComboBox::ItemIndex, &TCustomComboBox::SetItemIndex).Default(-1);
  }
  explicit TComboBox(TComponent* owner) : TCustomComboBox(owner) {}
};

// ---------------------------------------------------------------------------
// Label

// Text drawn on its parent. "&" marks the hot key (ShowAccelChar): typing
// it with Alt focuses FocusControl.
class TCustomLabel : public TGraphicControl {
  KESTR_CLASS(TCustomLabel, TGraphicControl)
public:
  explicit TCustomLabel(TComponent* owner);
  void Dispatch(TMessage& msg) override;
  void Loaded() override;

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  // The label takes the size of its text.
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool value);
  TWinControl* FocusControl() const { return focusControl_; }
  void SetFocusControl(TWinControl* value);
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout value);
  bool ShowAccelChar() const { return showAccelChar_; }
  void SetShowAccelChar(bool value);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool value);

protected:
  void Paint() override;
  void Notification(TComponent* component, TOperation operation) override;
  virtual void AdjustBounds();
  // Draws (or with DT_CALCRECT measures) the text in rect. An empty text,
  // or "&" alone with ShowAccelChar, is measured as the text plus a space,
  // so that the label keeps one line's height; a disabled label is drawn
  // embossed.
  virtual void DoDrawText(RECT& rect, UINT flags);
  virtual std::wstring GetLabelText();
  void CMDialogChar(TMessage& msg, bool accel);

private:
  TAlignment alignment_ = taLeftJustify;
  bool autoSize_ = true;
  TWinControl* focusControl_ = nullptr;
  TTextLayout layout_ = tlTop;
  bool showAccelChar_ = true;
  bool transparent_ = false;
  bool wordWrap_ = false;
};

template <typename T>
void PublishLabel(TPublisher<T>& p)
{
  p.Property(L"Caption", &TControl::Caption, &TControl::SetCaption).Stored(&TControl::IsCaptionStored);
  p.Property(L"Alignment", &TCustomLabel::Alignment, &TCustomLabel::SetAlignment).Default(taLeftJustify);
  p.Property(L"AutoSize", &TCustomLabel::AutoSize, &TCustomLabel::SetAutoSize).Default(true);
  p.Property(L"FocusControl", &TCustomLabel::FocusControl, &TCustomLabel::SetFocusControl);
  p.Property(L"Layout", &TCustomLabel::Layout, &TCustomLabel::SetLayout).Default(tlTop);
  p.Property(L"ShowAccelChar", &TCustomLabel::ShowAccelChar, &TCustomLabel::SetShowAccelChar).Default(true);
  p.Property(L"Transparent", &TCustomLabel::Transparent, &TCustomLabel::SetTransparent).Default(false);
  p.Property(L"WordWrap", &TCustomLabel::WordWrap, &TCustomLabel::SetWordWrap).Default(false);
  PublishColorAndFont(p);
  PublishMouseEvents(p);
}

class TLabel : public TCustomLabel {
  KESTR_CLASS(TLabel, TCustomLabel)
public:
  static void Publish(TPublisher<TLabel>& p) { PublishLabel(p); }
  explicit TLabel(TComponent* owner) : TCustomLabel(owner) {}
};

// ---------------------------------------------------------------------------
// Buttons

// A control over the system's "BUTTON" class.
class TButtonControl : public TWinControl {
  KESTR_CLASS(TButtonControl, TWinControl)
public:
  explicit TButtonControl(TComponent* owner);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool value);

protected:
  void CreateParams(TCreateParams& params) override;
  TBasicActionLink* CreateActionLink() override;
  void ActionChange(TObject* sender, bool checkDefaults) override;
  virtual bool GetChecked() { return false; }
  virtual void SetChecked(bool) {}
  // While set, changing the state does not click (the action link sets it).
  bool ClicksDisabled() const { return clicksDisabled_; }
  void SetClicksDisabled(bool value) { clicksDisabled_ = value; }

private:
  bool wordWrap_ = false;
  bool clicksDisabled_ = false;
};

// A push button. Default: Enter clicks it unless another button has the
// focus (which then shows the default frame); Cancel: Escape clicks it.
// A click gives the form the button's ModalResult, which ends a modal form.
class TButton : public TButtonControl {
  KESTR_CLASS(TButton, TButtonControl)
public:
  static void Publish(TPublisher<TButton>& p);
  explicit TButton(TComponent* owner);
  void Dispatch(TMessage& msg) override;
  void Click() override;

  bool Default() const { return default_; }
  void SetDefault(bool value);
  bool Cancel() const { return cancel_; }
  void SetCancel(bool value) { cancel_ = value; }
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult value) { modalResult_ = value; }

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  // Shows (or stops showing) the button as the one Enter clicks.
  virtual void SetButtonStyle(bool isDefault);
  // The hot key (accel: whether the typed character is it) clicks.
  void CMDialogChar(TMessage& msg, bool accel);
  bool active_ = false;
  bool showsDefault_ = false;

private:
  bool default_ = false;
  bool cancel_ = false;
  TModalResult modalResult_ = mrNone;
};

template <typename T>
void PublishButton(TPublisher<T>& p)
{
  p.Property(L"Caption", &TControl::Caption, &TControl::SetCaption).Stored(&TControl::IsCaptionStored);
  p.Property(L"Default", &TButton::Default, &TButton::SetDefault).Default(false);
  p.Property(L"Cancel", &TButton::Cancel, &TButton::SetCancel).Default(false);
  p.Property(L"ModalResult", &TButton::ModalResult, &TButton::SetModalResult).Default(mrNone);
  p.Property(L"WordWrap", &TButtonControl::WordWrap, &TButtonControl::SetWordWrap).Default(false);
  p.Property(L"TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(true);
  PublishColorAndFont(p);
  PublishMouseEvents(p);
  PublishKeyEvents(p);
}

// A check box; AllowGrayed adds a third, grayed state. Changing the state
// clicks it (OnClick), from the user or from code, but not while a layout
// is read nor when a linked action shows its own state.
class TCustomCheckBox : public TButtonControl {
  KESTR_CLASS(TCustomCheckBox, TButtonControl)
public:
  explicit TCustomCheckBox(TComponent* owner);
  void Dispatch(TMessage& msg) override;

  // taRightJustify: the text right of the box; taLeftJustify: left of it.
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  bool AllowGrayed() const { return allowGrayed_; }
  void SetAllowGrayed(bool value) { allowGrayed_ = value; }
  TCheckBoxState State() const { return state_; }
  void SetState(TCheckBoxState value);
  bool Checked() const { return state_ == cbChecked; }
  void SetCheckedProp(bool value) { SetChecked(value); }
  bool IsCheckedStored() const;

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  bool GetChecked() override { return Checked(); }
  void SetChecked(bool value) override { SetState(value ? cbChecked : cbUnchecked); }
  // The next state, as a click on the box gives it.
  virtual void Toggle();
  // Sets the state; click: the change clicks the box (OnClick).
  void ChangeState(TCheckBoxState value, bool click);
  void CMDialogChar(TMessage& msg, bool accel);

private:
  TAlignment alignment_ = taRightJustify;
  bool allowGrayed_ = false;
  TCheckBoxState state_ = cbUnchecked;
};

template <typename T>
void PublishCheckBox(TPublisher<T>& p)
{
  p.Property(L"Caption", &TControl::Caption, &TControl::SetCaption).Stored(&TControl::IsCaptionStored);
  p.Property(L"Alignment", &TCustomCheckBox::Alignment, &TCustomCheckBox::SetAlignment).Default(taRightJustify);
  p.Property(L"AllowGrayed", &TCustomCheckBox::AllowGrayed, &TCustomCheckBox::SetAllowGrayed).Default(false);
  p.Property(L"Checked", &TCustomCheckBox::Checked, &TCustomCheckBox::SetCheckedProp)
      .Default(false)
      .Stored(&TCustomCheckBox::IsCheckedStored);
  p.Property(L"State", &TCustomCheckBox::State, &TCustomCheckBox::SetState).Default(cbUnchecked);
  p.Property(L"WordWrap", &TButtonControl::WordWrap, &TButtonControl::SetWordWrap).Default(false);
  p.Property(L"TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(true);
  PublishColorAndFont(p);
  PublishMouseEvents(p);
  PublishKeyEvents(p);
}

class TCheckBox : public TCustomCheckBox {
  KESTR_CLASS(TCheckBox, TCustomCheckBox)
public:
  static void Publish(TPublisher<TCheckBox>& p) { PublishCheckBox(p); }
  explicit TCheckBox(TComponent* owner) : TCustomCheckBox(owner) {}
};

// ---------------------------------------------------------------------------
// Group box

// A framed container with its caption in the top edge; its children sit
// inside the frame. Its hot key selects its first child.
class TCustomGroupBox : public TCustomControl {
  KESTR_CLASS(TCustomGroupBox, TCustomControl)
public:
  explicit TCustomGroupBox(TComponent* owner);
  void Dispatch(TMessage& msg) override;
  void AlignControls(TControl* control, RECT& rect) override;

protected:
  void CreateParams(TCreateParams& params) override;
  void Paint() override;
  // Focuses the first child that takes the focus (tab stops first).
  void SelectFirst();
  void CMDialogChar(TMessage& msg, bool accel);
};

template <typename T>
void PublishGroupBox(TPublisher<T>& p)
{
  p.Property(L"Caption", &TControl::Caption, &TControl::SetCaption).Stored(&TControl::IsCaptionStored);
  PublishColorAndFont(p);
  PublishMouseEvents(p);
  p.Property(L"OnEnter", &TWinControl::OnEnter);
  p.Property(L"OnExit", &TWinControl::OnExit);
}

class TGroupBox : public TCustomGroupBox {
  KESTR_CLASS(TGroupBox, TCustomGroupBox)
public:
  static void Publish(TPublisher<TGroupBox>& p) { PublishGroupBox(p); }
  explicit TGroupBox(TComponent* owner) : TCustomGroupBox(owner) {}
};

// Any unit that includes this header links the classes above, so that
// layouts naming them find them registered.
extern const int kStdCtrlsUnit;
[[gnu::used]] static const int* const stdCtrlsUnitLink = &kStdCtrlsUnit;
