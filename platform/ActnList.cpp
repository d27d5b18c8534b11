/*
 * Implements the action links of controls. Each IsXxxLinked requires the base test (the action is
 * a TCustomAction) and that the control's current value equals the action's. Because TCustomAction
 * calls the links before storing a new value, that comparison uses the old value. Each SetXxx
 * copies the value only while that test holds, so a control given its own value stops following
 * the action. Checked states are read and written through a published boolean property looked up
 * by name.
 */
#include "platform/ActnList.h"

// Returns false, leaving value untouched, when client is null or has no boolean property of that
// name.
bool GetBoolPropOf(const TObject* client, const wchar_t* name, bool& value)
{
  const TPropInfo* prop = client ? GetPropInfo(client, name) : nullptr;
  if (!prop || prop->kind != TTypeKind::tkBool) return false;
  value = GetOrdProp(client, *prop) != 0;
  return true;
}

namespace {

void SetBoolPropOf(TObject* client, const wchar_t* name, bool value)
{
  const TPropInfo* prop = GetPropInfo(client, name);
  // A missing, non-boolean or read-only property is silently ignored.
  if (prop && prop->kind == TTypeKind::tkBool && prop->Writable()) SetOrdProp(client, *prop, value ? 1 : 0);
}

}  // namespace

// ---------------------------------------------------------------------------
// TControlActionLink

bool TControlActionLink::IsCaptionLinked()
{
  // Short-circuiting guarantees CustomAction() is non-null in the comparison. Example: action and
  // control both "Open" counts as linked; if the control was set to "Load", a new caption "Save"
  // leaves "Load" in place.
  return TActionLink::IsCaptionLinked() && control_->Caption() == CustomAction()->Caption();
}

bool TControlActionLink::IsEnabledLinked()
{
  return TActionLink::IsEnabledLinked() && control_->Enabled() == CustomAction()->Enabled();
}

bool TControlActionLink::IsHintLinked()
{
  return TActionLink::IsHintLinked() && control_->Hint() == CustomAction()->Hint();
}

bool TControlActionLink::IsVisibleLinked()
{
  return TActionLink::IsVisibleLinked() && control_->Visible() == CustomAction()->Visible();
}

bool TControlActionLink::IsOnExecuteLinked()
{
  // Action() is non-null here because the base test requires a TCustomAction.
  return TActionLink::IsOnExecuteLinked() && control_->OnClick == Action()->OnExecute;
}

void TControlActionLink::SetCaption(const std::wstring& value)
{
  if (IsCaptionLinked()) control_->SetCaption(value);
}

void TControlActionLink::SetEnabled(bool value)
{
  if (IsEnabledLinked()) control_->SetEnabled(value);
}

void TControlActionLink::SetHint(const std::wstring& value)
{
  if (IsHintLinked()) control_->SetHint(value);
}

void TControlActionLink::SetVisible(bool value)
{
  if (IsVisibleLinked()) control_->SetVisible(value);
}

void TControlActionLink::SetOnExecute(const TNotifyEvent& value)
{
  if (IsOnExecuteLinked()) control_->OnClick = value;
}

// ---------------------------------------------------------------------------
// Buttons

bool TButtonActionLink::IsCheckedLinked()
{
  bool checked = false;
  // A client without a boolean property named by CheckedPropName is never linked, so SetChecked
  // leaves it alone.
  return TWinControlActionLink::IsCheckedLinked() && GetBoolPropOf(Control(), CheckedPropName(), checked) &&
         checked == CustomAction()->Checked();
}

void TButtonActionLink::SetChecked(bool value)
{
  if (IsCheckedLinked()) SetBoolPropOf(Control(), CheckedPropName(), value);
}

bool TSpeedButtonActionLink::IsCheckedLinked()
{
  bool down = false;
  // Same as TButtonActionLink, but it reads the speed button's "Down" property.
  return TControlActionLink::IsCheckedLinked() && GetBoolPropOf(Control(), L"Down", down) &&
         down == CustomAction()->Checked();
}

void TSpeedButtonActionLink::SetChecked(bool value)
{
  if (IsCheckedLinked()) SetBoolPropOf(Control(), L"Down", value);
}
