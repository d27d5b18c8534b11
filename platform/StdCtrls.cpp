/*
 * Wraps the system edit, combo box and button windows, and draws labels and group boxes itself.
 * Properties that map to window style bits recreate the window; the others are sent live when a
 * handle exists. A combo box keeps its items and selection in savedItems_ and savedIndex_ while it
 * has no window. CreateWnd replays them into the new window, and DestroyWnd copies them back
 * unless the control is being destroyed, so each item accessor branches on handle_. The combo box
 * redirects its edit child, and a simple style's list child, to its own key and focus handling.
 * Button clicks become Click or Toggle.
 */
#include "platform/StdCtrls.h"

#include <algorithm>

#include "platform/Application.h"
#include "platform/ObjectInstance.h"

const int kStdCtrlsUnit = 0;

namespace {

RegisterComponentClass<TEdit> registerEdit;
RegisterComponentClass<TComboBox> registerComboBox;
RegisterComponentClass<TLabel> registerLabel;
RegisterComponentClass<TButton> registerButton;
RegisterComponentClass<TCheckBox> registerCheckBox;
RegisterComponentClass<TGroupBox> registerGroupBox;

bool SameTextIgnoringCase(std::wstring_view a, std::wstring_view b)
{
  // Compares in the user's locale, ignoring case. Lengths are passed explicitly, so the views need
  // no terminating null.
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                        static_cast<int>(b.size())) == CSTR_EQUAL;
}

bool StartsWithIgnoringCase(std::wstring_view text, std::wstring_view prefix)
{
  // A text shorter than the prefix never matches.
  return text.size() >= prefix.size() && SameTextIgnoringCase(text.substr(0, prefix.size()), prefix);
}

int CompareIgnoringCase(std::wstring_view a, std::wstring_view b)
{
  // CompareStringW returns 1, 2 or 3 for less, equal or greater, so subtracting CSTR_EQUAL yields
  // -1, 0 or 1. A failed call (0) gives -2, which counts as less.
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                        static_cast<int>(b.size())) -
         CSTR_EQUAL;
}

}  // namespace

UINT AlignmentToDrawTextFlag(TAlignment alignment)
{
  // taLeftJustify, and any value not listed, maps to DT_LEFT.
  switch (alignment) {
    case taRightJustify:
      return DT_RIGHT;
    case taCenter:
      return DT_CENTER;
    default:
      return DT_LEFT;
  }
}

int FontTextHeight(TFont* font, const wchar_t* text)
{
  // Measures on the screen DC and puts back the previous font before the DC is released. The
  // result is the text's height in pixels.
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font->Handle());
  SIZE size{};
  GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &size);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return size.cy;
}

bool IsSelectAllKey(WORD key, TShiftState shift)
{
  // Matches only when Ctrl is the sole modifier held.
  return (key == 'A' || key == 'a') && shift == TShiftState{ssCtrl};
}

bool IsTextField(const TWinControl* control)
{
  // An edit always counts as a text field; a combo box counts only when it has an edit part.
  if (dynamic_cast<const TCustomEdit*>(control)) return true;
  const auto* combo = dynamic_cast<const TCustomComboBox*>(control);
  return combo && combo->HasEdit();
}

// ---------------------------------------------------------------------------
// TCustomEdit

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner)
{
  // Assigns the style rather than adding to it, replacing the flags the base constructor set.
  controlStyle_ = csClickEvents | csSetCaption | csDoubleClicks | csFixedHeight;
  SetBounds(0, 0, 121, 21);
  SetColor(clWindow);
  SetTabStop(true);
}

void TCustomEdit::CreateParams(TCreateParams& params)
{
  TWinControl::CreateParams(params);
  CreateSubClass(params, L"EDIT");
  params.Style |= ES_AUTOHSCROLL | ES_AUTOVSCROLL;
  if (charCase_ == ecUpperCase) params.Style |= ES_UPPERCASE;
  if (charCase_ == ecLowerCase) params.Style |= ES_LOWERCASE;
  if (!hideSelection_) params.Style |= ES_NOHIDESEL;
  if (readOnly_) params.Style |= ES_READONLY;
  if (borderStyle_ == bsSingle) params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomEdit::CreateWnd()
{
  TWinControl::CreateWnd();
  // A MaxLength of 0 reaches EM_LIMITTEXT as 0, which gives the system's maximum rather than no
  // text.
  SendMessageW(handle_, EM_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
  // Restores the modified flag that DestroyWnd saved, so recreating the window keeps it.
  SendMessageW(handle_, EM_SETMODIFY, modified_, 0);
  if (passwordChar_) SendMessageW(handle_, EM_SETPASSWORDCHAR, passwordChar_, 0);
}

void TCustomEdit::DestroyWnd()
{
  // Reads the flag from the window before the window goes; afterwards Modified answers from this
  // field.
  modified_ = Modified();
  TWinControl::DestroyWnd();
}

void TCustomEdit::Dispatch(TMessage& msg)
{
  if (msg.Msg == CM_TEXTCHANGED) {
    // A multi-line edit reports no change of the text it is given, and a
    // control without a window none at all (a layout being read is no
    // change either).
    TWinControl::Dispatch(msg);
    // Text set while a layout loads raises no change.
    if (HasState(csLoading)) return;
    if (!handle_ || (GetWindowLongW(handle_, GWL_STYLE) & ES_MULTILINE)) Change();
    return;
  }
  if (msg.Msg == CN_COMMAND) {
    // Not while the window is being made: its first text is no change.
    if (HIWORD(msg.WParam) == EN_CHANGE && !(controlState_ & csCreating)) Change();
    return;
  }
  TWinControl::Dispatch(msg);
}

void TCustomEdit::Change()
{
  Changed();
  // Changed runs before OnChange.
  if (OnChange) OnChange(this);
}

void TCustomEdit::DoEnter()
{
  // Select-all on entry applies only when focus came without a left mouse press, and only to a
  // single-line window.
  if (autoSelect_ && !(controlState_ & csLButtonDown) && handle_ &&
      !(GetWindowLongW(handle_, GWL_STYLE) & ES_MULTILINE))
    SelectAll();
  TWinControl::DoEnter();
}

void TCustomEdit::KeyDown(WORD& key, TShiftState shift)
{
  TWinControl::KeyDown(key, shift);
  // Ctrl+A selects all, and zeroing key stops anything after this from acting on it.
  if (!IsSelectAllKey(key, shift)) return;
  SelectAll();
  key = 0;
}

void TCustomEdit::KeyPress(wchar_t& key)
{
  TWinControl::KeyPress(key);
  // The character is zeroed after the base handler has run.
  if (key == SelectAllChar) key = 0;
}

void TCustomEdit::SetBorderStyle(TBorderStyle value)
{
  if (borderStyle_ == value) return;
  borderStyle_ = value;
  // The border maps to a creation style, so the window is made again; SetCharCase and
  // SetHideSelection do the same.
  RecreateWnd();
}

void TCustomEdit::SetCharCase(TEditCharCase value)
{
  if (charCase_ == value) return;
  charCase_ = value;
  RecreateWnd();
}

void TCustomEdit::SetHideSelection(bool value)
{
  if (hideSelection_ == value) return;
  hideSelection_ = value;
  RecreateWnd();
}

void TCustomEdit::SetMaxLength(int value)
{
  // A negative length is clamped to 0.
  maxLength_ = std::max(value, 0);
  if (handle_) SendMessageW(handle_, EM_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
}

void TCustomEdit::SetReadOnly(bool value)
{
  readOnly_ = value;
  // The field also feeds CreateParams, so the setting survives a recreated window.
  if (handle_) SendMessageW(handle_, EM_SETREADONLY, value, 0);
}

void TCustomEdit::SetPasswordChar(wchar_t value)
{
  if (passwordChar_ == value) return;
  passwordChar_ = value;
  if (handle_) {
    SendMessageW(handle_, EM_SETPASSWORDCHAR, value, 0);
    // Redraws so the text appears masked or unmasked at once.
    InvalidateRect(handle_, nullptr, TRUE);
  }
}

bool TCustomEdit::Modified()
{
  // Asks the window when one exists, otherwise the cached flag.
  return handle_ ? SendMessageW(handle_, EM_GETMODIFY, 0, 0) != 0 : modified_;
}

void TCustomEdit::SetModified(bool value)
{
  modified_ = value;
  if (handle_) SendMessageW(handle_, EM_SETMODIFY, value, 0);
}

int TCustomEdit::GetSelStart()
{
  DWORD start = 0, end = 0;
  // Without a window the start reads as 0.
  if (handle_) SendMessageW(handle_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return static_cast<int>(start);
}

void TCustomEdit::SetSelStart(int value)
{
  if (!handle_) return;
  // Equal start and end leave an empty selection at value; EM_SCROLLCARET then brings it into
  // view.
  SendMessageW(handle_, EM_SETSEL, static_cast<WPARAM>(value), value);
  SendMessageW(handle_, EM_SCROLLCARET, 0, 0);
}

int TCustomEdit::GetSelLength()
{
  DWORD start = 0, end = 0;
  if (handle_) SendMessageW(handle_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return static_cast<int>(end - start);
}

void TCustomEdit::SetSelLength(int value)
{
  if (!handle_) return;
  int start = GetSelStart();
  // Keeps the current start and moves the end to start + value.
  SendMessageW(handle_, EM_SETSEL, static_cast<WPARAM>(start), start + value);
  SendMessageW(handle_, EM_SCROLLCARET, 0, 0);
}

std::wstring TCustomEdit::GetSelText()
{
  std::wstring text = Text();
  // The start is clamped to the text length so substr cannot throw, and a negative length reads as
  // 0.
  size_t start = std::min(static_cast<size_t>(std::max(GetSelStart(), 0)), text.size());
  return text.substr(start, static_cast<size_t>(std::max(GetSelLength(), 0)));
}

void TCustomEdit::SetSelText(const std::wstring& value)
{
  // Replaces the selection, or inserts at the caret when nothing is selected; without a window it
  // does nothing.
  if (handle_) SendMessageW(handle_, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(value.c_str()));
}

void TCustomEdit::SelectAll()
{
  // Start 0 with end -1 selects all text.
  if (handle_) SendMessageW(handle_, EM_SETSEL, 0, -1);
}

void TCustomEdit::Clear()
{
  // Clears through SetText so the usual change path runs.
  SetText(std::wstring());
}

void TCustomEdit::ClearSelection()
{
  if (handle_) SendMessageW(handle_, WM_CLEAR, 0, 0);
}

void TCustomEdit::CopyToClipboard()
{
  if (handle_) SendMessageW(handle_, WM_COPY, 0, 0);
}

void TCustomEdit::CutToClipboard()
{
  if (handle_) SendMessageW(handle_, WM_CUT, 0, 0);
}

void TCustomEdit::PasteFromClipboard()
{
  if (handle_) SendMessageW(handle_, WM_PASTE, 0, 0);
}

// ---------------------------------------------------------------------------
// TComboBoxStrings

std::string TComboBoxStrings::Get(int index) const
{
  // Narrow-string access to the combo box items, converted with WideToString and StringToWide on
  // each call.
  return WideToString(combo_->ItemText(index));
}

int TComboBoxStrings::GetCount() const
{
  return combo_->ItemCount();
}

TObject* TComboBoxStrings::GetObject(int index) const
{
  return combo_->ItemObject(index);
}

void TComboBoxStrings::PutObject(int index, TObject* object)
{
  combo_->SetItemObject(index, object);
}

int TComboBoxStrings::Add(const std::string& s)
{
  return combo_->AddItem(StringToWide(s));
}

void TComboBoxStrings::Insert(int index, const std::string& s)
{
  combo_->InsertItem(index, StringToWide(s));
}

void TComboBoxStrings::Delete(int index)
{
  combo_->DeleteItem(index);
}

void TComboBoxStrings::Clear()
{
  combo_->ClearItems();
}

int TComboBoxStrings::IndexOf(std::string_view s) const
{
  return combo_->IndexOfItem(StringToWide(std::string(s)));
}

void TComboBoxStrings::SetUpdateState(bool updating)
{
  if (!combo_->HandleAllocated()) return;
  // Redraw is switched off while updating and back on at the end, then Refresh repaints. Without a
  // window this does nothing.
  SendMessageW(combo_->Handle(), WM_SETREDRAW, !updating, 0);
  if (!updating) combo_->Refresh();
}

// ---------------------------------------------------------------------------
// TCustomComboBox

TCustomComboBox::TCustomComboBox(TComponent* owner) : TWinControl(owner)
{
  controlStyle_ = csSetCaption | csDoubleClicks | csFixedHeight;
  ansiItems_ = std::make_unique<TComboBoxStrings>(this);
  canvas_ = std::make_unique<TControlCanvas>(this);
  // These instances act as window procedures that call the member handlers. They are installed on
  // the child windows in CreateWnd and freed in the destructor.
  editInstance_ = MakeObjectInstance(TWndMethod(this, &TCustomComboBox::EditWndProc));
  listInstance_ = MakeObjectInstance(TWndMethod(this, &TCustomComboBox::ListWndProc));
  SetBounds(0, 0, 145, 21);
  SetColor(clWindow);
  SetTabStop(true);
}

TCustomComboBox::~TCustomComboBox()
{
  // Deleted without Free: the children must not call into freed stubs.
  if (handle_) UnhookChildren();
  // Frees both instances after the child windows have been unhooked.
  FreeObjectInstance(editInstance_);
  FreeObjectInstance(listInstance_);
}

void TCustomComboBox::CreateParams(TCreateParams& params)
{
  TWinControl::CreateParams(params);
  CreateSubClass(params, L"COMBOBOX");
  params.Style |= WS_VSCROLL | CBS_AUTOHSCROLL;
  switch (style_) {
    case csDropDown:
      params.Style |= CBS_DROPDOWN;
      break;
    case csSimple:
      params.Style |= CBS_SIMPLE;
      break;
    case csDropDownList:
      params.Style |= CBS_DROPDOWNLIST;
      break;
    case csOwnerDrawFixed:
      // The owner-draw styles keep CBS_HASSTRINGS, so CB_GETLBTEXT still returns item text for
      // ItemText and DrawItem.
      params.Style |= CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;
      break;
    case csOwnerDrawVariable:
      params.Style |= CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE | CBS_HASSTRINGS;
      break;
  }
  if (sorted_) params.Style |= CBS_SORT;
  if (charCase_ == ecUpperCase) params.Style |= CBS_UPPERCASE;
  if (charCase_ == ecLowerCase) params.Style |= CBS_LOWERCASE;
}

void TCustomComboBox::CreateWnd()
{
  TWinControl::CreateWnd();
  SendMessageW(handle_, CB_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
  COMBOBOXINFO info{};
  info.cbSize = sizeof(info);
  if (GetComboBoxInfo(handle_, &info)) {
    // Only a distinct edit child is redirected, and its previous procedure is kept for
    // ComboWndProc and UnhookChildren.
    if (HasEdit() && info.hwndItem && info.hwndItem != handle_) {
      editHandle_ = info.hwndItem;
      editDefProc_ = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(editHandle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(editInstance_)));
    }
    // The list of a simple combo box is a child; a drop-down list is a
    // pop-up that the combo box runs itself.
    listHandle_ = info.hwndList;
    if (style_ == csSimple && listHandle_) {
      listDefProc_ = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(listHandle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(listInstance_)));
    }
  }
  if (style_ == csOwnerDrawFixed || style_ == csOwnerDrawVariable)
    SendMessageW(handle_, CB_SETITEMHEIGHT, 0, itemHeight_);
  // What the control kept while it had no window.
  std::vector<SavedItem> items;
  // Swapping empties savedItems_ before the replay. With a handle set, every item accessor now
  // reads the window, and a CBS_SORT window sorts the replayed items itself.
  items.swap(savedItems_);
  for (const SavedItem& item : items) {
    LRESULT i = SendMessageW(handle_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.text.c_str()));
    // An item's data is set only when the add succeeded and there is an object.
    if (i >= 0 && item.object) SendMessageW(handle_, CB_SETITEMDATA, i, reinterpret_cast<LPARAM>(item.object));
  }
  if (savedIndex_ >= 0) {
    int count = ItemCount();
    // The saved index is clamped to the last item; with 5 items, a saved 7 becomes 4.
    if (count > 0) SendMessageW(handle_, CB_SETCURSEL, std::min(savedIndex_, count - 1), 0);
  }
  savedIndex_ = -1;
  // An empty stored text is not sent.
  if (HasEdit() && !TextStorage().empty())
    SendMessageW(handle_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(TextStorage().c_str()));
}

void TCustomComboBox::DestroyWnd()
{
  // Items are copied back only when the window is being recreated; a control being destroyed skips
  // the copy.
  if (!HasState(csDestroying)) SaveItems();
  UnhookChildren();
  TWinControl::DestroyWnd();
}

void TCustomComboBox::SaveItems()
{
  std::vector<SavedItem> items;
  // Reads the count from the window directly, since ItemCount would also work but this runs while
  // handle_ is still set.
  int count = static_cast<int>(SendMessageW(handle_, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) items.push_back(SavedItem{ItemText(i), ItemObject(i)});
  int index = static_cast<int>(SendMessageW(handle_, CB_GETCURSEL, 0, 0));
  savedItems_.swap(items);
  savedIndex_ = index;
}

void TCustomComboBox::UnhookChildren()
{
  auto restore = [](HWND child, WNDPROC instance, WNDPROC old) {
    // The original procedure goes back only if the child still exists and still uses this
    // instance, so a later subclass's chain is left intact.
    if (child && IsWindow(child) && GetWindowLongPtrW(child, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(instance))
      SetWindowLongPtrW(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
  };
  restore(editHandle_, editInstance_, editDefProc_);
  restore(listHandle_, listInstance_, listDefProc_);
}

void TCustomComboBox::EditWndProc(TMessage& msg)
{
  ComboWndProc(msg, editHandle_, editDefProc_);
}

void TCustomComboBox::ListWndProc(TMessage& msg)
{
  ComboWndProc(msg, listHandle_, listDefProc_);
}

void TCustomComboBox::ComboWndProc(TMessage& msg, HWND child, WNDPROC childProc)
{
  switch (msg.Msg) {
    case WM_SETFOCUS:
      // Focus in a child is the combo box's focus.
      if (TCustomForm* form = GetParentForm(this)) form->SetFocusedControl(this);
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // A key that the combo box's handlers consume never reaches the child.
      if (DoKeyDown(msg)) return;
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (DoKeyUp(msg)) return;
      break;
    case WM_CHAR:
      if (DoKeyPress(msg)) return;
      // Enter or Escape in an open list closes it here instead of going to the child.
      if ((msg.WParam == VK_RETURN || msg.WParam == VK_ESCAPE) && DroppedDown()) {
        SetDroppedDown(false);
        return;
      }
      break;
  }
  // Any message not consumed above goes to the child's saved procedure; without one the result is
  // 0.
  msg.Result = childProc ? CallWindowProcW(childProc, child, msg.Msg, msg.WParam, msg.LParam) : 0;
}

void TCustomComboBox::KeyDown(WORD& key, TShiftState shift)
{
  TWinControl::KeyDown(key, shift);
  // Ctrl+A selects all only when there is an edit part to select in.
  if (!HasEdit() || !IsSelectAllKey(key, shift)) return;
  SelectAll();
  key = 0;
}

void TCustomComboBox::KeyPress(wchar_t& key)
{
  TWinControl::KeyPress(key);
  if (HasEdit() && key == SelectAllChar) key = 0;
}

void TCustomComboBox::Dispatch(TMessage& msg)
{
  switch (msg.Msg) {
    case CN_COMMAND:
      CNCommand(msg);
      return;
    case CN_DRAWITEM:
      CNDrawItem(msg);
      return;
    case CN_MEASUREITEM:
      CNMeasureItem(msg);
      return;
    case WM_ERASEBKGND:
      // The combo box paints its whole face itself, and clips no children:
      // a fill here would paint over its edit, and (arriving after a paint)
      // leave the box blank.
      DefaultHandler(msg);
      return;
    case WM_SETTEXT:
      // A list without an edit shows the item with that text.
      if (!HasEdit()) {
        // A null text reads as empty. With no case-insensitive match the index is -1, which clears
        // the selection.
        std::wstring text = msg.LParam ? reinterpret_cast<const wchar_t*>(msg.LParam) : L"";
        int index = IndexOfItem(text);
        if (handle_) {
          SendMessageW(handle_, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        } else {
          savedIndex_ = index;
          TextStorage() = index >= 0 ? ItemText(index) : std::wstring();
        }
        // Reports success and skips the base handler, so no text is stored on top of the item.
        msg.Result = TRUE;
        return;
      }
      break;
  }
  TWinControl::Dispatch(msg);
}

void TCustomComboBox::CNCommand(TMessage& msg)
{
  switch (HIWORD(msg.WParam)) {
    case CBN_DBLCLK:
      DblClick();
      break;
    case CBN_EDITCHANGE:
      Change();
      break;
    case CBN_DROPDOWN:
      // OnDropDown runs before the height is adjusted, so items it adds count toward the list's
      // height.
      DropDown();
      AdjustDropDown();
      break;
    case CBN_CLOSEUP:
      CloseUp();
      break;
    case CBN_SELCHANGE: {
      int index = ItemIndex();
      // The text is set from the list item, so Text already matches the new selection when Click
      // and Select run.
      if (HasEdit() && index >= 0) SetText(ItemText(index));
      Click();
      Select();
      break;
    }
  }
}

void TCustomComboBox::CNDrawItem(TMessage& msg)
{
  auto* draw = reinterpret_cast<DRAWITEMSTRUCT*>(msg.LParam);
  TOwnerDrawState state = OwnerDrawStateOf(draw->itemState);
  // The canvas is locked and attached only for this item, and is released on both paths.
  canvas_->Lock();
  try {
    canvas_->SetHandle(draw->hDC);
    canvas_->Font()->Assign(Font());
    canvas_->Brush()->Assign(Brush());
    int index = static_cast<int>(draw->itemID);
    // Index -1 (no item, such as the edit area with nothing selected) is only filled.
    if (index >= 0 && state.Contains(odSelected)) {
      canvas_->Brush()->SetColor(clHighlight);
      canvas_->Font()->SetColor(clHighlightText);
    }
    if (index >= 0)
      DrawItem(index, draw->rcItem, state);
    else
      canvas_->FillRect(draw->rcItem);
    // The focus rectangle is drawn over the item after it is painted.
    if (state.Contains(odFocused)) ::DrawFocusRect(draw->hDC, &draw->rcItem);
  } catch (...) {
    canvas_->SetHandle(nullptr);
    canvas_->Unlock();
    throw;
  }
  canvas_->SetHandle(nullptr);
  canvas_->Unlock();
  msg.Result = TRUE;
}

void TCustomComboBox::CNMeasureItem(TMessage& msg)
{
  auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(msg.LParam);
  int height = itemHeight_;
  // Fixed styles use the stored height, and only csOwnerDrawVariable asks MeasureItem. A result
  // below 1 is raised to 1.
  if (style_ == csOwnerDrawVariable) MeasureItem(static_cast<int>(measure->itemID), height);
  measure->itemHeight = static_cast<UINT>(std::max(height, 1));
  msg.Result = TRUE;
}

void TCustomComboBox::DrawItem(int index, RECT rect, TOwnerDrawState state)
{
  if (OnDrawItem) {
    OnDrawItem(this, index, rect, state);
    return;
  }
  canvas_->FillRect(rect);
  // The default drawing writes the item text 2 pixels in from the left edge, at the top.
  if (index >= 0) canvas_->TextOut(rect.left + 2, rect.top, ItemText(index));
}

void TCustomComboBox::MeasureItem(int index, int& height)
{
  if (OnMeasureItem) OnMeasureItem(this, index, height);
}

void TCustomComboBox::Change()
{
  Changed();
  if (OnChange) OnChange(this);
}

void TCustomComboBox::Select()
{
  // An OnSelect handler replaces Change; without one, a selection raises OnChange.
  if (OnSelect)
    OnSelect(this);
  else
    Change();
}

void TCustomComboBox::DropDown()
{
  if (OnDropDown) OnDropDown(this);
}

void TCustomComboBox::CloseUp()
{
  if (OnCloseUp) OnCloseUp(this);
}

void TCustomComboBox::AdjustDropDown()
{
  if (!handle_) return;
  // The visible rows are clamped to at least 1 and at most DropDownCount. With 30 items,
  // DropDownCount 8, item height 16 and a box 21 high, the window becomes 16*8+21+2 = 151.
  int count = std::clamp(ItemCount(), 1, std::max(dropDownCount_, 1));
  // The window's height is what the list gets when it drops down.
  SetWindowPos(handle_, nullptr, 0, 0, width_, ItemHeight() * count + height_ + 2,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW | SWP_SHOWWINDOW);
}

// -- Items

int TCustomComboBox::ItemCount()
{
  // An error result (-1) reads as 0.
  if (handle_) return std::max(static_cast<int>(SendMessageW(handle_, CB_GETCOUNT, 0, 0)), 0);
  return static_cast<int>(savedItems_.size());
}

std::wstring TCustomComboBox::ItemText(int index)
{
  if (handle_) {
    // The reported length excludes the terminator, so the buffer gets one extra unit; an error or
    // empty item returns an empty string.
    LRESULT length = SendMessageW(handle_, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length < 1) return std::wstring();
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    LRESULT got =
        SendMessageW(handle_, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    if (got < 0) return std::wstring();
    text.resize(static_cast<size_t>(std::min(got, length)));
    return text;
  }
  // Out-of-range indexes without a window return an empty string.
  if (index < 0 || index >= static_cast<int>(savedItems_.size())) return std::wstring();
  return savedItems_[static_cast<size_t>(index)].text;
}

TObject* TCustomComboBox::ItemObject(int index)
{
  // The range is checked in both modes before the window or the saved list is touched.
  if (index < 0 || index >= ItemCount()) return nullptr;
  if (handle_) return reinterpret_cast<TObject*>(SendMessageW(handle_, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
  return savedItems_[static_cast<size_t>(index)].object;
}

void TCustomComboBox::SetItemObject(int index, TObject* object)
{
  if (index < 0 || index >= ItemCount()) return;
  if (handle_)
    SendMessageW(handle_, CB_SETITEMDATA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(object));
  else
    savedItems_[static_cast<size_t>(index)].object = object;
}

int TCustomComboBox::AddItem(const std::wstring& text, TObject* object)
{
  int index;
  if (handle_) {
    index = static_cast<int>(SendMessageW(handle_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
    // A negative result (an error or lack of space) throws.
    if (index < 0) throw EOutOfResources(L"Unable to insert a line");
  } else {
    auto pos = savedItems_.end();
    // A sorted list without a window inserts after equal texts, ignoring case: adding "banana" to
    // "apple", "Cherry" gives index 1.
    if (sorted_)
      pos = std::upper_bound(
          savedItems_.begin(), savedItems_.end(), text,
          [](const std::wstring& t, const SavedItem& i) { return CompareIgnoringCase(t, i.text) < 0; });
    index = static_cast<int>(pos - savedItems_.begin());
    savedItems_.insert(pos, SavedItem{text, nullptr});
  }
  // The object is attached afterwards by the index the text received.
  if (object) SetItemObject(index, object);
  return index;
}

int TCustomComboBox::InsertItem(int index, const std::wstring& text)
{
  if (handle_) {
    LRESULT i =
        SendMessageW(handle_, CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.c_str()));
    if (i < 0) throw EOutOfResources(L"Unable to insert a line");
    return static_cast<int>(i);
  }
  // Neither branch sorts, as CB_INSERTSTRING ignores CBS_SORT. Index -1 appends, and any index
  // past the end throws.
  if (index < -1 || index > static_cast<int>(savedItems_.size())) throw EOutOfResources(L"Unable to insert a line");
  if (index == -1) index = static_cast<int>(savedItems_.size());
  savedItems_.insert(savedItems_.begin() + index, SavedItem{text, nullptr});
  return index;
}

void TCustomComboBox::DeleteItem(int index)
{
  if (handle_) {
    // With a window no range check is made here.
    SendMessageW(handle_, CB_DELETESTRING, static_cast<WPARAM>(index), 0);
    return;
  }
  if (index < 0 || index >= static_cast<int>(savedItems_.size())) return;
  savedItems_.erase(savedItems_.begin() + index);
  // Keeps the saved selection on the same item: deleting index 2 moves a selection of 5 to 4, and
  // deleting the selected item clears it.
  if (savedIndex_ == index)
    savedIndex_ = -1;
  else if (savedIndex_ > index)
    --savedIndex_;
}

void TCustomComboBox::ClearItems()
{
  if (handle_) {
    // CB_RESETCONTENT also empties the edit, so an editable box gets its text back.
    std::wstring text = Text();
    SendMessageW(handle_, CB_RESETCONTENT, 0, 0);
    if (HasEdit()) SendMessageW(handle_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    Update();
    return;
  }
  savedItems_.clear();
  savedIndex_ = -1;
}

int TCustomComboBox::IndexOfItem(const std::wstring& text)
{
  // Index -1 searches the whole list; matches ignore case in both modes.
  if (handle_)
    return static_cast<int>(
        SendMessageW(handle_, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str())));
  for (size_t i = 0; i < savedItems_.size(); ++i)
    if (SameTextIgnoringCase(savedItems_[i].text, text)) return static_cast<int>(i);
  return -1;
}

int TCustomComboBox::FindItem(int start, const std::wstring& prefix)
{
  if (handle_)
    return static_cast<int>(
        SendMessageW(handle_, CB_FINDSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(prefix.c_str())));
  int count = static_cast<int>(savedItems_.size());
  if (count == 0) return -1;
  // An out-of-range start is treated as -1. The search begins after start and wraps: with 5 items
  // and start 3 it tries 4, 0, 1, 2, 3.
  if (start < -1 || start >= count) start = -1;
  for (int n = 1; n <= count; ++n) {
    int i = (start + n) % count;
    if (StartsWithIgnoringCase(savedItems_[static_cast<size_t>(i)].text, prefix)) return i;
  }
  return -1;
}

int TCustomComboBox::ItemIndex()
{
  if (handle_) return static_cast<int>(SendMessageW(handle_, CB_GETCURSEL, 0, 0));
  return savedIndex_;
}

void TCustomComboBox::SetItemIndex(int value)
{
  if (handle_) {
    // The window is told only when the index differs.
    if (ItemIndex() != value) SendMessageW(handle_, CB_SETCURSEL, static_cast<WPARAM>(value), 0);
    return;
  }
  // Out-of-range values become -1.
  if (value < -1 || value >= static_cast<int>(savedItems_.size())) value = -1;
  savedIndex_ = value;
  // As the window would: the chosen item's text shows.
  if (value >= 0) TextStorage() = savedItems_[static_cast<size_t>(value)].text;
}

bool TCustomComboBox::DroppedDown()
{
  // Without a window the list is never reported as dropped down.
  return handle_ && SendMessageW(handle_, CB_GETDROPPEDSTATE, 0, 0) != 0;
}

void TCustomComboBox::SetDroppedDown(bool value)
{
  if (handle_) SendMessageW(handle_, CB_SHOWDROPDOWN, value, 0);
}

void TCustomComboBox::SetStyle(TComboBoxStyle value)
{
  if (style_ == value) return;
  style_ = value;
  RecreateWnd();
}

void TCustomComboBox::SetSorted(bool value)
{
  if (sorted_ == value) return;
  sorted_ = value;
  if (handle_) {
    // With a window, recreation saves the items and replays them into a CBS_SORT window, which
    // sorts them. Without one, the saved list is sorted stably, ignoring case. Turning sorting off
    // keeps the current order.
    RecreateWnd();
  } else if (value) {
    std::stable_sort(savedItems_.begin(), savedItems_.end(),
                     [](const SavedItem& a, const SavedItem& b) { return CompareIgnoringCase(a.text, b.text) < 0; });
  }
}

int TCustomComboBox::ItemHeight()
{
  // Reads the window's height when it exists, otherwise the stored value.
  if (handle_) return static_cast<int>(SendMessageW(handle_, CB_GETITEMHEIGHT, 0, 0));
  return itemHeight_;
}

void TCustomComboBox::SetItemHeight(int value)
{
  // Values below 1 are ignored.
  if (value < 1) return;
  itemHeight_ = value;
  // Only owner-draw styles push the height to the window; the stored value still applies to the
  // next creation.
  if (handle_ && (style_ == csOwnerDrawFixed || style_ == csOwnerDrawVariable))
    SendMessageW(handle_, CB_SETITEMHEIGHT, 0, value);
}

void TCustomComboBox::SetMaxLength(int value)
{
  maxLength_ = std::max(value, 0);
  if (handle_) SendMessageW(handle_, CB_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
}

void TCustomComboBox::SetCharCase(TEditCharCase value)
{
  if (charCase_ == value) return;
  charCase_ = value;
  RecreateWnd();
}

int TCustomComboBox::SelStart()
{
  DWORD start = 0, end = 0;
  if (handle_) SendMessageW(handle_, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return static_cast<int>(start);
}

void TCustomComboBox::SetSelStart(int value)
{
  // Equal start and end place the caret with an empty selection.
  if (handle_) SendMessageW(handle_, CB_SETEDITSEL, 0, MAKELPARAM(value, value));
}

int TCustomComboBox::SelLength()
{
  DWORD start = 0, end = 0;
  if (handle_) SendMessageW(handle_, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return static_cast<int>(end - start);
}

void TCustomComboBox::SetSelLength(int value)
{
  if (!handle_) return;
  int start = SelStart();
  SendMessageW(handle_, CB_SETEDITSEL, 0, MAKELPARAM(start, start + value));
}

std::wstring TCustomComboBox::SelText()
{
  std::wstring text = Text();
  size_t start = std::min(static_cast<size_t>(std::max(SelStart(), 0)), text.size());
  return text.substr(start, static_cast<size_t>(std::max(SelLength(), 0)));
}

void TCustomComboBox::SetSelText(const std::wstring& value)
{
  // Needs both the combo window and its edit child.
  if (editHandle_ && handle_) SendMessageW(editHandle_, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(value.c_str()));
}

void TCustomComboBox::SelectAll()
{
  // 0 to -1 selects all of the edit's text.
  if (handle_) SendMessageW(handle_, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
}

// ---------------------------------------------------------------------------
// TCustomLabel

TCustomLabel::TCustomLabel(TComponent* owner) : TGraphicControl(owner)
{
  // The label has no window of its own and follows the parent's colour.
  controlStyle_ |= csReplicatable | csOpaque;
  SetBounds(0, 0, 65, 17);
  SetParentColor(true);
}

void TCustomLabel::Dispatch(TMessage& msg)
{
  switch (msg.Msg) {
    case CM_TEXTCHANGED:
      // The label repaints and re-sizes without passing the message to the base.
      Invalidate();
      AdjustBounds();
      return;
    case CM_FONTCHANGED:
      TGraphicControl::Dispatch(msg);
      AdjustBounds();
      return;
    case CM_DIALOGCHAR:
      CMDialogChar(msg, IsAccel(static_cast<wchar_t>(msg.WParam), Caption()));
      return;
  }
  TGraphicControl::Dispatch(msg);
}

void TCustomLabel::CMDialogChar(TMessage& msg, bool accel)
{
  // An accelerator focuses the linked control only when the label is enabled, shows accelerators
  // and the control can take focus.
  if (focusControl_ && Enabled() && showAccelChar_ && accel && focusControl_->CanFocus()) {
    focusControl_->SetFocus();
    msg.Result = 1;
  }
}

void TCustomLabel::Loaded()
{
  TGraphicControl::Loaded();
  // Bounds are skipped during loading (AdjustBounds checks csLoading), so they are fitted once
  // here.
  AdjustBounds();
}

void TCustomLabel::Notification(TComponent* component, TOperation operation)
{
  TGraphicControl::Notification(component, operation);
  if (operation == TOperation::opRemove && component == focusControl_) focusControl_ = nullptr;
}

std::wstring TCustomLabel::GetLabelText()
{
  return Caption();
}

void TCustomLabel::DoDrawText(RECT& rect, UINT flags)
{
  std::wstring text = GetLabelText();
  // When measuring, empty text or a lone "&" with accelerators shown measures a space, so the
  // label keeps one line's height.
  if ((flags & DT_CALCRECT) && (text.empty() || (showAccelChar_ && text == L"&"))) text += L' ';
  if (!showAccelChar_) flags |= DT_NOPREFIX;
  flags |= DrawTextBiDiModeFlagsReadingOnly();
  TCanvas* canvas = Canvas();
  canvas->Font()->Assign(Font());
  if (!Enabled()) {
    // A disabled label draws the text in highlight one pixel down and right, then in shadow at its
    // own place, giving an embossed look.
    OffsetRect(&rect, 1, 1);
    canvas->Font()->SetColor(clBtnHighlight);
    canvas->DrawText(rect, text, flags);
    OffsetRect(&rect, -1, -1);
    canvas->Font()->SetColor(clBtnShadow);
  }
  canvas->DrawText(rect, text, flags);
}

void TCustomLabel::Paint()
{
  TCanvas* canvas = Canvas();
  RECT rect = ClientRect();
  if (!transparent_) {
    canvas->Brush()->SetColor(Color());
    canvas->Brush()->SetStyle(bsSolid);
    canvas->FillRect(rect);
  }
  canvas->Brush()->SetStyle(bsClear);
  UINT flags = DT_EXPANDTABS | (wordWrap_ ? DT_WORDBREAK : 0) | AlignmentToDrawTextFlag(alignment_);
  if (layout_ != tlTop) {
    RECT calc = rect;
    DoDrawText(calc, flags | DT_CALCRECT);
    // For example, height 40 with text 16 high shifts the text by 24 for bottom layout and by 12
    // for centred layout.
    int dy = layout_ == tlBottom ? height_ - calc.bottom : (height_ - calc.bottom) / 2;
    OffsetRect(&rect, 0, dy);
  }
  DoDrawText(rect, flags);
}

void TCustomLabel::AdjustBounds()
{
  if (!autoSize_ || HasState(csReading | csLoading)) return;
  RECT rect = ClientRect();
  // Measures on the screen DC with the label's canvas locked, and releases it on both paths.
  HDC dc = GetDC(nullptr);
  TCanvas* canvas = Canvas();
  canvas->Lock();
  try {
    canvas->SetHandle(dc);
    DoDrawText(rect, DT_EXPANDTABS | DT_CALCRECT | (wordWrap_ ? DT_WORDBREAK : 0));
  } catch (...) {
    canvas->SetHandle(nullptr);
    canvas->Unlock();
    ReleaseDC(nullptr, dc);
    throw;
  }
  canvas->SetHandle(nullptr);
  canvas->Unlock();
  ReleaseDC(nullptr, dc);
  int x = left_;
  // Right-justified labels keep their right edge: left 100 and width 80 measuring 60 wide give x =
  // 120.
  if (alignment_ == taRightJustify) x += width_ - rect.right;
  SetBounds(x, top_, rect.right, rect.bottom);
}

void TCustomLabel::SetAlignment(TAlignment value)
{
  if (alignment_ == value) return;
  alignment_ = value;
  Invalidate();
}

void TCustomLabel::SetAutoSize(bool value)
{
  if (autoSize_ == value) return;
  autoSize_ = value;
  AdjustBounds();
}

void TCustomLabel::SetFocusControl(TWinControl* value)
{
  if (focusControl_ == value) return;
  if (focusControl_) focusControl_->RemoveFreeNotification(this);
  focusControl_ = value;
  // Same free-notification handover as the spin button's focus control.
  if (value) value->FreeNotification(this);
}

void TCustomLabel::SetLayout(TTextLayout value)
{
  if (layout_ == value) return;
  layout_ = value;
  Invalidate();
}

void TCustomLabel::SetShowAccelChar(bool value)
{
  if (showAccelChar_ == value) return;
  showAccelChar_ = value;
  Invalidate();
  // Showing accelerators changes whether "&" is measured, so the bounds are refitted.
  AdjustBounds();
}

void TCustomLabel::SetTransparent(bool value)
{
  if (transparent_ == value) return;
  transparent_ = value;
  // Clearing csOpaque lets whatever is behind the label show through.
  if (value)
    controlStyle_ &= ~static_cast<uint32_t>(csOpaque);
  else
    controlStyle_ |= csOpaque;
  Invalidate();
}

void TCustomLabel::SetWordWrap(bool value)
{
  if (wordWrap_ == value) return;
  wordWrap_ = value;
  AdjustBounds();
  Invalidate();
}

// ---------------------------------------------------------------------------
// TButtonControl

TButtonControl::TButtonControl(TComponent* owner) : TWinControl(owner) {}

void TButtonControl::CreateParams(TCreateParams& params)
{
  TWinControl::CreateParams(params);
  CreateSubClass(params, L"BUTTON");
  // Word wrap maps to BS_MULTILINE, a creation style, so SetWordWrap recreates the window.
  if (wordWrap_) params.Style |= BS_MULTILINE;
}

void TButtonControl::SetWordWrap(bool value)
{
  if (wordWrap_ == value) return;
  wordWrap_ = value;
  RecreateWnd();
}

TBasicActionLink* TButtonControl::CreateActionLink()
{
  return new TButtonActionLink(this);
}

void TButtonControl::ActionChange(TObject* sender, bool checkDefaults)
{
  TWinControl::ActionChange(sender, checkDefaults);
  auto* action = dynamic_cast<TCustomAction*>(sender);
  // Skipped when the sender is not an action, or when checkDefaults is set and the control is
  // already checked.
  if (!action || (checkDefaults && GetChecked())) return;
  // The action's state is shown, not a click of the control.
  bool old = clicksDisabled_;
  // Clicks stay disabled while the action's state is applied, and the old setting comes back even
  // if SetChecked throws.
  clicksDisabled_ = true;
  try {
    SetChecked(action->Checked());
  } catch (...) {
    clicksDisabled_ = old;
    throw;
  }
  clicksDisabled_ = old;
}

// ---------------------------------------------------------------------------
// TButton

void TButton::Publish(TPublisher<TButton>& p)
{
  PublishButton(p);
}

TButton::TButton(TComponent* owner) : TButtonControl(owner)
{
  controlStyle_ = csSetCaption | csDoubleClicks;
  SetBounds(0, 0, 75, 25);
  SetTabStop(true);
  SetParentColor(true);
}

void TButton::CreateParams(TCreateParams& params)
{
  TButtonControl::CreateParams(params);
  // The default look is fixed at creation; afterwards SetButtonStyle switches it.
  params.Style |= default_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
}

void TButton::CreateWnd()
{
  TButtonControl::CreateWnd();
  // A new window starts as the Enter target exactly when the button is the default.
  active_ = default_;
  showsDefault_ = default_;
}

void TButton::Click()
{
  // The form's modal result is set before the base click runs.
  if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(modalResult_);
  TButtonControl::Click();
}

void TButton::SetDefault(bool value)
{
  default_ = value;
  if (!handle_) return;
  // The button sends itself a focus change carrying the form's active control, so active_ and its
  // look are recomputed.
  if (TCustomForm* form = GetParentForm(this))
    Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(form->ActiveControl()));
}

void TButton::SetButtonStyle(bool isDefault)
{
  if (isDefault == showsDefault_) return;
  showsDefault_ = isDefault;
  // BM_SETSTYLE with TRUE also redraws the button.
  if (handle_) SendMessageW(handle_, BM_SETSTYLE, isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

void TButton::CMDialogChar(TMessage& msg, bool accel)
{
  if (accel && CanFocus()) {
    Click();
    msg.Result = 1;
    return;
  }
  TButtonControl::Dispatch(msg);
}

void TButton::Dispatch(TMessage& msg)
{
  switch (msg.Msg) {
    case CN_COMMAND:
      if (HIWORD(msg.WParam) == BN_CLICKED) Click();
      return;
    case CM_FOCUSCHANGED: {
      // Enter goes to the focused button, else to the default one.
      auto* focused = reinterpret_cast<TWinControl*>(msg.LParam);
      // When a button has focus, only that button answers Enter; otherwise the default button
      // does. With an edit focused, the default button is active.
      active_ = dynamic_cast<TButton*>(focused) ? focused == this : default_;
      SetButtonStyle(active_);
      TButtonControl::Dispatch(msg);
      return;
    }
    case CM_DIALOGKEY:
      if (((msg.WParam == VK_RETURN && active_) || (msg.WParam == VK_ESCAPE && cancel_)) &&
          KeyDataToShiftState(msg.LParam).Empty() && CanFocus()) {
        Click();
        msg.Result = 1;
        return;
      }
      TButtonControl::Dispatch(msg);
      return;
    case CM_DIALOGCHAR:
      CMDialogChar(msg, IsAccel(static_cast<wchar_t>(msg.WParam), Caption()));
      return;
  }
  TButtonControl::Dispatch(msg);
}

// ---------------------------------------------------------------------------
// TCustomCheckBox

TCustomCheckBox::TCustomCheckBox(TComponent* owner) : TButtonControl(owner)
{
  controlStyle_ = csSetCaption | csDoubleClicks;
  SetBounds(0, 0, 97, 17);
  SetTabStop(true);
  SetParentColor(true);
}

void TCustomCheckBox::CreateParams(TCreateParams& params)
{
  TButtonControl::CreateParams(params);
  // BS_3STATE does not toggle on its own, so BN_CLICKED goes through Toggle and ChangeState.
  params.Style |= BS_3STATE;
  if (alignment_ == taLeftJustify) params.Style |= BS_LEFTTEXT;
}

void TCustomCheckBox::CreateWnd()
{
  TButtonControl::CreateWnd();
  // The state is cast straight to BM_SETCHECK, which relies on the enum values matching the BST_
  // codes.
  SendMessageW(handle_, BM_SETCHECK, static_cast<WPARAM>(state_), 0);
}

void TCustomCheckBox::SetAlignment(TAlignment value)
{
  if (alignment_ == value) return;
  alignment_ = value;
  RecreateWnd();
}

void TCustomCheckBox::SetState(TCheckBoxState value)
{
  // An action pushing its new state to the box (its link sets Checked
  // before the action holds the value) is no click of the box.
  auto* link = dynamic_cast<TActionLink*>(ActionLink());
  TCustomAction* action = link ? link->CustomAction() : nullptr;
  // With a linked action whose Checked is false, setting cbChecked changes the state without a
  // click.
  ChangeState(value, !action || action->Checked() == (value == cbChecked));
}

void TCustomCheckBox::ChangeState(TCheckBoxState value, bool click)
{
  if (state_ == value) return;
  state_ = value;
  if (handle_) SendMessageW(handle_, BM_SETCHECK, static_cast<WPARAM>(value), 0);
  // No click is raised when clicks are disabled or the control is loading; the window still gets
  // the new state.
  if (!click || ClicksDisabled() || HasState(csLoading)) return;
  SetClicksDisabled(true);  // a handler that sets the state again does not click again
  try {
    Click();
  } catch (...) {
    SetClicksDisabled(false);
    throw;
  }
  SetClicksDisabled(false);
}

bool TCustomCheckBox::IsCheckedStored() const
{
  auto* link = dynamic_cast<TActionLink*>(ActionLink());
  // Checked is stored only when no action link supplies it.
  return !link || !link->IsCheckedLinked();
}

void TCustomCheckBox::Toggle()
{
  switch (state_) {
    case cbUnchecked:
      // Cycles unchecked, then grayed if allowed, then checked, then unchecked again; without
      // AllowGrayed it alternates between unchecked and checked.
      ChangeState(allowGrayed_ ? cbGrayed : cbChecked, true);
      break;
    case cbChecked:
      ChangeState(cbUnchecked, true);
      break;
    case cbGrayed:
      ChangeState(cbChecked, true);
      break;
  }
}

void TCustomCheckBox::CMDialogChar(TMessage& msg, bool accel)
{
  if (accel && CanFocus()) {
    SetFocus();
    // The box toggles only if focus actually arrived.
    if (Focused()) Toggle();
    msg.Result = 1;
    return;
  }
  TButtonControl::Dispatch(msg);
}

void TCustomCheckBox::Dispatch(TMessage& msg)
{
  switch (msg.Msg) {
    case CN_COMMAND:
      if (HIWORD(msg.WParam) == BN_CLICKED) Toggle();
      return;
    case CM_DIALOGCHAR:
      CMDialogChar(msg, IsAccel(static_cast<wchar_t>(msg.WParam), Caption()));
      return;
  }
  TButtonControl::Dispatch(msg);
}

// ---------------------------------------------------------------------------
// TCustomGroupBox

TCustomGroupBox::TCustomGroupBox(TComponent* owner) : TCustomControl(owner)
{
  controlStyle_ = csAcceptsControls | csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks | csReplicatable;
  SetBounds(0, 0, 185, 105);
  SetParentColor(true);
}

void TCustomGroupBox::CreateParams(TCreateParams& params)
{
  TCustomControl::CreateParams(params);
  // Without CS_HREDRAW and CS_VREDRAW, resizing does not repaint the whole box.
  params.WindowClass.style &= ~static_cast<UINT>(CS_HREDRAW | CS_VREDRAW);
}

void TCustomGroupBox::AlignControls(TControl* control, RECT& rect)
{
  // Children are laid out below the caption's height and then inset by 2 pixels on each side.
  rect.top += FontTextHeight(Font());
  InflateRect(&rect, -2, -2);
  TCustomControl::AlignControls(control, rect);
}

void TCustomGroupBox::Paint()
{
  TCanvas* canvas = Canvas();
  canvas->Font()->Assign(Font());
  int h = canvas->TextHeight(L"0");
  // The frame starts at half the text height minus one, so with h = 16 its top line runs at row 7,
  // through the caption.
  RECT r{0, h / 2 - 1, width_, height_};
  // An etched frame: light, then dark one pixel up and left.
  ++r.left;
  ++r.top;
  canvas->Brush()->SetColor(clBtnHighlight);
  canvas->FrameRect(r);
  OffsetRect(&r, -1, -1);
  canvas->Brush()->SetColor(clBtnShadow);
  canvas->FrameRect(r);
  std::wstring text = Caption();
  if (text.empty()) return;
  UINT flags = DT_SINGLELINE | DrawTextBiDiModeFlagsReadingOnly();
  // The caption starts 8 pixels in and is drawn after the frame, with a solid brush in the box's
  // colour.
  RECT t{8, 0, 0, h};
  canvas->DrawText(t, text, flags | DT_CALCRECT);
  canvas->Brush()->SetColor(Color());
  canvas->Brush()->SetStyle(bsSolid);
  canvas->DrawText(t, text, flags);
}

void TCustomGroupBox::SelectFirst()
{
  TCustomForm* form = GetParentForm(this);
  if (!form) return;
  TWinControl* control = FindNextControl(nullptr, true, true, false);
  // A second search runs with different arguments when the first finds no control.
  if (!control) control = FindNextControl(nullptr, true, false, false);
  if (control) form->SetActiveControl(control);
}

void TCustomGroupBox::CMDialogChar(TMessage& msg, bool accel)
{
  if (accel && CanFocus()) {
    SelectFirst();
    msg.Result = 1;
    return;
  }
  TCustomControl::Dispatch(msg);
}

void TCustomGroupBox::Dispatch(TMessage& msg)
{
  switch (msg.Msg) {
    case CM_DIALOGCHAR:
      CMDialogChar(msg, IsAccel(static_cast<wchar_t>(msg.WParam), Caption()));
      return;
    case CM_TEXTCHANGED:
      Invalidate();
      // Children are realigned, as they are after a font change, because AlignControls places them
      // below the caption.
      Realign();
      return;
    case CM_FONTCHANGED:
      TCustomControl::Dispatch(msg);
      Realign();
      return;
  }
  TCustomControl::Dispatch(msg);
}
