// The action links of controls: a control linked to a TCustomAction shows
// the action's caption, hint, enabled and visible state (and a button its
// checked state) for as long as it has not been given values of its own,
// and its click executes the action.
#pragma once

#include "platform/ActionBase.h"
#include "platform/Controls.h"

// Any control: Caption, Enabled, Hint, Visible and OnClick.
class TControlActionLink : public TActionLink {
  KESTR_CLASS(TControlActionLink, TActionLink)
public:
  explicit TControlActionLink(TControl* client) : TActionLink(client), control_(client) {}
  TControl* Control() const { return control_; }

  bool IsCaptionLinked() override;
  bool IsEnabledLinked() override;
  bool IsHintLinked() override;
  bool IsVisibleLinked() override;
  bool IsOnExecuteLinked() override;
  void SetCaption(const std::wstring& value) override;
  void SetEnabled(bool value) override;
  void SetHint(const std::wstring& value) override;
  void SetVisible(bool value) override;
  void SetOnExecute(const TNotifyEvent& value) override;

private:
  TControl* control_;
};

// Windowed controls: also the help context.
class TWinControlActionLink : public TControlActionLink {
  KESTR_CLASS(TWinControlActionLink, TControlActionLink)
public:
  explicit TWinControlActionLink(TControl* client) : TControlActionLink(client) {}
};

// Buttons and check boxes: also the checked state (the client's published
// boolean "Checked", when it has one).
class TButtonActionLink : public TWinControlActionLink {
  KESTR_CLASS(TButtonActionLink, TWinControlActionLink)
public:
  explicit TButtonActionLink(TControl* client) : TWinControlActionLink(client) {}
  bool IsCheckedLinked() override;
  void SetChecked(bool value) override;

protected:
  // The client's property that shows the checked state.
  virtual const wchar_t* CheckedPropName() const { return L"Checked"; }
};

// Speed buttons: the checked state is the button's "Down".
class TSpeedButtonActionLink : public TControlActionLink {
  KESTR_CLASS(TSpeedButtonActionLink, TControlActionLink)
public:
  explicit TSpeedButtonActionLink(TControl* client) : TControlActionLink(client) {}
  bool IsCheckedLinked() override;
  void SetChecked(bool value) override;
};

// List views.
class TListViewActionLink : public TWinControlActionLink {
  KESTR_CLASS(TListViewActionLink, TWinControlActionLink)
public:
  explicit TListViewActionLink(TControl* client) : TWinControlActionLink(client) {}
};

// A boolean published property of client by name; false when it has none.
bool GetBoolPropOf(const TObject* client, const wchar_t* name, bool& value);
