/*
 * Registers the Uni standard controls for layouts and gives each one a Unicode window.
 * TUniComboBoxStrings forwards every item call to its combo box. Typed characters take one of two
 * paths. A drop-down list searches incrementally in Dispatch on WM_CHAR. Styles with an edit part
 * auto-complete in KeyPress after the inherited handling. Both paths end in SelectMatch, which
 * selects the item and fires Click and Change when the shown text or index changed. Labels,
 * buttons, check boxes and group boxes answer dialog characters by matching the key against their
 * wide caption's hot key.
 */
#include "widgets/UniStdCtrls.h"

#include <algorithm>

#include "widgets/UniGraphUtils.h"
#include "widgets/UniSystem.h"

// Every unit that includes the header takes this address, which keeps this unit and its
// registrations linked.
const int kUniStdCtrlsUnit = 0;

namespace {

RegisterComponentClass<TUniEdit> registerUniEdit;
RegisterComponentClass<TUniComboBox> registerUniComboBox;
RegisterComponentClass<TUniLabel> registerUniLabel;
RegisterComponentClass<TUniButton> registerUniButton;
RegisterComponentClass<TUniCheckBox> registerUniCheckBox;
RegisterComponentClass<TUniGroupBox> registerUniGroupBox;

// When set through SetTickSource, this replaces GetTickCount for the search timing; nullptr means
// GetTickCount.
DWORD (*tickSource)() = nullptr;

DWORD TickNow()
{
  return tickSource ? tickSource() : GetTickCount();
}

// Compares under the user's default locale, ignoring case; SelectMatch uses it to tell whether the
// typed text is the whole item.
bool SameTextIgnoringCase(std::wstring_view a, std::wstring_view b)
{
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                        static_cast<int>(b.size())) == CSTR_EQUAL;
}

wchar_t CharOf(const TMessage& msg)
{
  // WM_CHAR and CM_DIALOGCHAR carry the character in WParam.
  return static_cast<wchar_t>(msg.WParam);
}

}  // namespace

// ---------------------------------------------------------------------------
// Edit

void TUniCustomEdit::CreateWindowHandle(const TCreateParams& params)
{
  CreateUnicodeHandle(this, params, L"EDIT");
}

// ---------------------------------------------------------------------------
// TUniComboBoxStrings

std::wstring TUniComboBoxStrings::Get(int index) const
{
  return combo_->ItemText(index);
}

int TUniComboBoxStrings::GetCount() const
{
  return combo_->ItemCount();
}

TObject* TUniComboBoxStrings::GetObject(int index) const
{
  return combo_->ItemObject(index);
}

void TUniComboBoxStrings::PutObject(int index, TObject* object)
{
  combo_->SetItemObject(index, object);
}

int TUniComboBoxStrings::Add(const std::wstring& s)
{
  return combo_->AddItem(s);
}

void TUniComboBoxStrings::Insert(int index, const std::wstring& s)
{
  combo_->InsertItem(index, s);
}

void TUniComboBoxStrings::Delete(int index)
{
  combo_->DeleteItem(index);
}

void TUniComboBoxStrings::Clear()
{
  combo_->ClearItems();
}

int TUniComboBoxStrings::IndexOf(std::wstring_view s) const
{
  return combo_->IndexOfItem(std::wstring(s));
}

void TUniComboBoxStrings::SetUpdateState(bool updating)
{
  if (!combo_->HandleAllocated()) return;
  // Turns redraw off while an update runs so that each change does not repaint, then turns it back
  // on and repaints once. Without a window there is nothing to suspend.
  SendMessageW(combo_->Handle(), WM_SETREDRAW, !updating, 0);
  if (!updating) combo_->Refresh();
}

// ---------------------------------------------------------------------------
// TUniCustomComboBox

TUniCustomComboBox::TUniCustomComboBox(TComponent* owner)
    : TUniControlPattern<TCustomComboBox>(owner), items_(std::make_unique<TUniComboBoxStrings>(this))
{
}

TUniCustomComboBox::~TUniCustomComboBox() = default;

void TUniCustomComboBox::SetTickSource(DWORD (*source)())
{
  tickSource = source;
}

void TUniCustomComboBox::CreateWindowHandle(const TCreateParams& params)
{
  CreateUnicodeHandle(this, params, L"COMBOBOX");
}

void TUniCustomComboBox::Dispatch(TMessage& msg)
{
  // Only a list without an edit part searches here; styles with an edit part complete in KeyPress
  // instead.
  if (msg.Msg == WM_CHAR && AutoComplete() && !HasEdit()) {
    IncrementalSearch(msg);
    // WParam is 0 when the search took the key, so the window never sees it.
    if (CharOf(msg) == 0) return;  // taken by the search
  }
  TUniControlPattern<TCustomComboBox>::Dispatch(msg);
}

void TUniCustomComboBox::IncrementalSearch(TMessage& msg)
{
  wchar_t c = CharOf(msg);
  switch (c) {
    // Backspace shortens the search, Tab closes a dropped list and Escape leaves the search alone;
    // all three still go on to the window.
    case VK_BACK:
      if (!searchText_.empty()) searchText_.pop_back();
      break;
    case VK_TAB:
      if (AutoDropDown() && DroppedDown()) SetDroppedDown(false);
      break;
    case VK_ESCAPE:
      break;
    default: {
      if (AutoDropDown() && !DroppedDown()) SetDroppedDown(true);
      DWORD now = TickNow();
      // Unsigned subtraction stays right across the tick counter's wrap. With lastKeyTick_
      // 0xFFFFFF00 and now 0x100 the difference is 0x200 (512 ms), under 1250, so the search goes
      // on.
      if (now - lastKeyTick_ >= kSearchResetMs) searchText_.clear();
      lastKeyTick_ = now;
      std::wstring search = searchText_ + c;
      int index = FindString(this, -1, search);
      // With "ap" typed recently and then "c", the code looks for "apc"; if no item starts with
      // it, searchText_ stays "ap" and the 'c' goes to the window.
      if (index != -1) {
        SelectMatch(index, search);
        searchText_ += c;
        c = 0;
      }
    }
  }
  msg.WParam = c;
}

void TUniCustomComboBox::KeyPress(wchar_t& key)
{
  TUniControlPattern<TCustomComboBox>::KeyPress(key);
  // A key of 0 means OnKeyPress or the inherited handling already took it.
  if (key && AutoComplete() && HasEdit()) AutoCompleteKeyPress(key);
}

void TUniCustomComboBox::AutoCompleteKeyPress(wchar_t& key)
{
  if (!HasEdit())
    throw EUniInternalError(
        L"Internal Error: UniCombo_AutoCompleteKeyPress is only for csSimple and csDropDown style combo boxes.");
  switch (key) {
    case VK_BACK:
    case VK_ESCAPE:
      return;
    case VK_TAB:
      if (AutoDropDown() && DroppedDown()) SetDroppedDown(false);
      return;
  }
  // The text and selection are read from the window, so nothing completes without one.
  if (!HandleAllocated()) return;
  if (AutoDropDown() && !DroppedDown()) {
    // Dropping the list down may select an item into the edit part: keep
    // what the user has typed and selected.
    std::wstring text = Text();
    int start = SelStart(), length = SelLength();
    SetDroppedDown(true);
    if (Text() != text) SendMessageW(Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    // The start and end are packed into LPARAM, which restores the selection from start to start +
    // length.
    SendMessageW(Handle(), CB_SETEDITSEL, 0, MAKELPARAM(start, start + length));
  }
  std::wstring text = Text();
  int start = SelStart(), length = SelLength();
  // Only typing at the end completes.
  if (start < 0 || static_cast<size_t>(start + length) != text.size()) return;
  // Selected text at the end is replaced by the key: with "apple" and "ple" selected (start 2),
  // key 'r' looks for "apr". A caret inside the text, with nothing selected after it, fails the
  // check above.
  std::wstring search = text.substr(0, static_cast<size_t>(start)) + key;
  int index = FindString(this, -1, search);
  if (index == -1) return;
  SelectMatch(index, search);
  // SelectMatch has already written the text, so the key is consumed to keep the edit from
  // inserting it again.
  key = 0;
}

void TUniCustomComboBox::SelectMatch(int index, const std::wstring& searchText)
{
  std::wstring oldText = Text();
  int oldIndex = ItemIndex();
  std::wstring item = ItemText(index);
  SetItemIndex(index);
  // The list closes when the typed text is the whole item, since nothing is left to choose.
  if (AutoDropDown() && DroppedDown() && SameTextIgnoringCase(item, searchText)) SetDroppedDown(false);
  bool changed;
  if (HasEdit()) {
    // What the user typed keeps its case; the rest comes from the item.
    std::wstring text = searchText + item.substr(std::min(searchText.size(), item.size()));
    if (Text() != text) SendMessageW(Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    // Search "APP" against item "apple" shows "APPle" with the selection from 3 to 5, so the next
    // typed key replaces "le".
    SendMessageW(Handle(), CB_SETEDITSEL, 0,
                 MAKELPARAM(static_cast<int>(searchText.size()), static_cast<int>(text.size())));
    changed = text != oldText;
  } else {
    // Without an edit part only the index can show a change.
    changed = ItemIndex() != oldIndex;
  }
  if (changed) {
    Click();
    Change();
  }
}

void TUniCustomComboBox::DrawItem(int index, RECT rect, TOwnerDrawState state)
{
  if (OnDrawItem) {
    OnDrawItem(this, index, rect, state);
    return;
  }
  Canvas()->FillRect(rect);
  // A negative index gets only the background; the text starts 2 pixels in from the left.
  if (index >= 0) WideCanvasTextOut(Canvas(), rect.left + 2, rect.top, ItemText(index));
}

int FindString(TCustomComboBox* combo, int start, const std::wstring& text)
{
  // A null combo box finds nothing.
  return combo ? combo->FindItem(start, text) : -1;
}

int FindUniqueString(TCustomComboBox* combo, const std::wstring& text)
{
  int first = FindString(combo, -1, text);
  if (first == -1) return -1;
  // FindItem wraps round, so searching again from the first match returns that same match only
  // when no other item begins with text.
  return FindString(combo, first, text) == first ? first : -1;
}

// ---------------------------------------------------------------------------
// Label, buttons, boxes

void TUniCustomLabel::Dispatch(TMessage& msg)
{
  if (msg.Msg == CM_DIALOGCHAR) {
    // CMDialogChar is told whether the character is the caption's hot key as the current keyboard
    // types it; the button, check box and group box below do the same.
    CMDialogChar(msg, IsWideCharAccel(CharOf(msg), Caption()));
    return;
  }
  TUniControlPattern<TCustomLabel>::Dispatch(msg);
}

void TUniButton::CreateWindowHandle(const TCreateParams& params)
{
  CreateUnicodeHandle(this, params, L"BUTTON");
}

void TUniButton::Dispatch(TMessage& msg)
{
  if (msg.Msg == CM_DIALOGCHAR) {
    CMDialogChar(msg, IsWideCharAccel(CharOf(msg), Caption()));
    return;
  }
  TUniControlPattern<TButton>::Dispatch(msg);
}

void TUniCustomCheckBox::CreateWindowHandle(const TCreateParams& params)
{
  CreateUnicodeHandle(this, params, L"BUTTON");
}

void TUniCustomCheckBox::Dispatch(TMessage& msg)
{
  if (msg.Msg == CM_DIALOGCHAR) {
    CMDialogChar(msg, IsWideCharAccel(CharOf(msg), Caption()));
    return;
  }
  TUniControlPattern<TCustomCheckBox>::Dispatch(msg);
}

void TUniCustomGroupBox::CreateWindowHandle(const TCreateParams& params)
{
  // An empty class name gives the group box a Unicode window class of its own rather than a system
  // class.
  CreateUnicodeHandle(this, params, L"");
}

void TUniCustomGroupBox::Dispatch(TMessage& msg)
{
  if (msg.Msg == CM_DIALOGCHAR) {
    CMDialogChar(msg, IsWideCharAccel(CharOf(msg), Caption()));
    return;
  }
  TUniControlPattern<TCustomGroupBox>::Dispatch(msg);
}
