// The Uni standard controls: TUniEdit, TUniComboBox, TUniLabel, TUniButton,
// TUniCheckBox and TUniGroupBox. Each is its framework control in a
// Unicode window class of its own name ("TUniEdit.UnicodeClass"; the skin
// engine tells Uni from plain controls by it) with the Uni action links,
// wide hints, the older stored forms of its wide properties ("CaptionW",
// "Text_UTF7") and hot keys matched as the keyboard types them. The combo
// box adds wide items (TUniComboBoxStrings), an incremental search for
// drop-down lists and auto-completion for the styles with an edit part.
#pragma once

#include "platform/Win.h"

#include <memory>
#include <string>

#include "platform/StdCtrls.h"
#include "widgets/UniActnList.h"
#include "widgets/UniClasses.h"
#include "widgets/UniControls.h"

// What every Uni control adds to its framework class Base.
template <typename Base>
class TUniControlPattern : public Base {
public:
  using Base::Base;

  void DefineProperties(TFiler& filer) override
  {
    Base::DefineProperties(filer);
    DefineWideProperties(filer, this);
  }
  void Dispatch(TMessage& msg) override
  {
    if (msg.Msg == CM_HINTSHOW && msg.LParam) {
      UniControlHintShow(this, *reinterpret_cast<THintInfo*>(msg.LParam));
      msg.Result = 0;
      return;
    }
    Base::Dispatch(msg);
  }

protected:
  TBasicActionLink* CreateActionLink() override { return UniCreateActionLink(this, Base::CreateActionLink()); }
  void ActionChange(TObject* sender, bool checkDefaults) override
  {
    UniControl_BeforeInherited_ActionChange(this, sender, checkDefaults);
    Base::ActionChange(sender, checkDefaults);
  }
};

// ---------------------------------------------------------------------------
// Edit

class TUniCustomEdit : public TUniControlPattern<TCustomEdit> {
  KESTR_CLASS(TUniCustomEdit, TCustomEdit)
public:
  explicit TUniCustomEdit(TComponent* owner) : TUniControlPattern<TCustomEdit>(owner) {}

protected:
  void CreateWindowHandle(const TCreateParams& params) override;
};

class TUniEdit : public TUniCustomEdit {
  KESTR_CLASS(TUniEdit, TUniCustomEdit)
public:
  static void Publish(TPublisher<TUniEdit>& p) { PublishEdit(p); }
  explicit TUniEdit(TComponent* owner) : TUniCustomEdit(owner) {}
};

// ---------------------------------------------------------------------------
// Combo box

// The items of a combo box as wide strings (its window's, or those the
// control keeps while it has none).
class TUniComboBoxStrings : public TUniStrings {
  KESTR_CLASS(TUniComboBoxStrings, TUniStrings)
public:
  explicit TUniComboBoxStrings(TCustomComboBox* combo) : combo_(combo) {}
  TCustomComboBox* ComboBox() const { return combo_; }

  std::wstring Get(int index) const override;
  int GetCount() const override;
  TObject* GetObject(int index) const override;
  void PutObject(int index, TObject* object) override;
  // EOutOfResources "Unable to insert a line" when the window refuses.
  int Add(const std::wstring& s) override;
  void Insert(int index, const std::wstring& s) override;
  void Delete(int index) override;
  // The combo box keeps its text.
  void Clear() override;
  int IndexOf(std::wstring_view s) const override;

protected:
  void SetUpdateState(bool updating) override;

private:
  TCustomComboBox* combo_;
};

class TUniCustomComboBox : public TUniControlPattern<TCustomComboBox> {
  KESTR_CLASS(TUniCustomComboBox, TCustomComboBox)
public:
  explicit TUniCustomComboBox(TComponent* owner);
  ~TUniCustomComboBox() override;
  void Dispatch(TMessage& msg) override;

  TUniComboBoxStrings* Items() { return items_.get(); }
  void SetItems(TUniComboBoxStrings* value) { items_->Assign(value); }
  // The incremental search typed so far (drop-down lists).
  const std::wstring& SearchText() const { return searchText_; }

  // Keys typed 1250 ms or more after the previous one start a new search.
  static constexpr DWORD kSearchResetMs = 1250;
  // The clock of the search (GetTickCount; tests put their own; nil
  // restores it).
  static void SetTickSource(DWORD (*source)());

protected:
  void CreateWindowHandle(const TCreateParams& params) override;
  // Auto-completion of the styles with an edit part, after OnKeyPress.
  void KeyPress(wchar_t& key) override;
  // Without OnDrawItem: the background, then the item's wide text.
  void DrawItem(int index, RECT rect, TOwnerDrawState state) override;

private:
  // WM_CHAR of a drop-down list; consumes the character (0) when it
  // extended the search to a match.
  void IncrementalSearch(TMessage& msg);
  void AutoCompleteKeyPress(wchar_t& key);
  // Selects item index found for the typed searchText; an edit part shows
  // the typed text followed by the rest of the item, that rest selected.
  void SelectMatch(int index, const std::wstring& searchText);

  std::unique_ptr<TUniComboBoxStrings> items_;
  std::wstring searchText_;
  DWORD lastKeyTick_ = 0;
};

template <typename T>
void PublishUniComboBox(TPublisher<T>& p)
{
  PublishComboBox(p);
  p.Property(L"Items", &TUniCustomComboBox::Items, &TUniCustomComboBox::SetItems);
  // After the items, so that layouts select among them.
  p.Property(L"ItemIndex", &TCustomComboBox::ItemIndex, &TCustomComboBox::SetItemIndex).Default(-1);
}

class TUniComboBox : public TUniCustomComboBox {
  KESTR_CLASS(TUniComboBox, TUniCustomComboBox)
public:
  static void Publish(TPublisher<TUniComboBox>& p) { PublishUniComboBox(p); }
  explicit TUniComboBox(TComponent* owner) : TUniCustomComboBox(owner) {}
};

// The first item after start (-1: from the first) that begins with text,
// case-insensitive, wrapping round; -1 when none.
int FindString(TCustomComboBox* combo, int start, const std::wstring& text);
// The item that alone begins with text; -1 when none or several do.
int FindUniqueString(TCustomComboBox* combo, const std::wstring& text);

// ---------------------------------------------------------------------------
// Label

class TUniCustomLabel : public TUniControlPattern<TCustomLabel> {
  KESTR_CLASS(TUniCustomLabel, TCustomLabel)
public:
  explicit TUniCustomLabel(TComponent* owner) : TUniControlPattern<TCustomLabel>(owner) {}
  void Dispatch(TMessage& msg) override;
};

class TUniLabel : public TUniCustomLabel {
  KESTR_CLASS(TUniLabel, TUniCustomLabel)
public:
  static void Publish(TPublisher<TUniLabel>& p) { PublishLabel(p); }
  explicit TUniLabel(TComponent* owner) : TUniCustomLabel(owner) {}
};

// ---------------------------------------------------------------------------
// Buttons and boxes

class TUniButton : public TUniControlPattern<TButton> {
  KESTR_CLASS(TUniButton, TButton)
public:
  explicit TUniButton(TComponent* owner) : TUniControlPattern<TButton>(owner) {}
  void Dispatch(TMessage& msg) override;

protected:
  void CreateWindowHandle(const TCreateParams& params) override;
};

class TUniCustomCheckBox : public TUniControlPattern<TCustomCheckBox> {
  KESTR_CLASS(TUniCustomCheckBox, TCustomCheckBox)
public:
  explicit TUniCustomCheckBox(TComponent* owner) : TUniControlPattern<TCustomCheckBox>(owner) {}
  void Dispatch(TMessage& msg) override;

protected:
  void CreateWindowHandle(const TCreateParams& params) override;
};

class TUniCheckBox : public TUniCustomCheckBox {
  KESTR_CLASS(TUniCheckBox, TUniCustomCheckBox)
public:
  static void Publish(TPublisher<TUniCheckBox>& p) { PublishCheckBox(p); }
  explicit TUniCheckBox(TComponent* owner) : TUniCustomCheckBox(owner) {}
};

class TUniCustomGroupBox : public TUniControlPattern<TCustomGroupBox> {
  KESTR_CLASS(TUniCustomGroupBox, TCustomGroupBox)
public:
  explicit TUniCustomGroupBox(TComponent* owner) : TUniControlPattern<TCustomGroupBox>(owner) {}
  void Dispatch(TMessage& msg) override;

protected:
  void CreateWindowHandle(const TCreateParams& params) override;
};

class TUniGroupBox : public TUniCustomGroupBox {
  KESTR_CLASS(TUniGroupBox, TUniCustomGroupBox)
public:
  static void Publish(TPublisher<TUniGroupBox>& p) { PublishGroupBox(p); }
  explicit TUniGroupBox(TComponent* owner) : TUniCustomGroupBox(owner) {}
};

// Any unit that includes this header links the classes above, so that
// layouts naming them find them registered.
extern const int kUniStdCtrlsUnit;
[[gnu::used]] static const int* const uniStdCtrlsUnitLink = &kUniStdCtrlsUnit;
