/*
 * Reads and writes the caption and hint of an action of any class, lets the Uni actions stream
 * their wide properties, copies an action's texts onto a Uni control before the framework's
 * ActionChange, and swaps a framework action link for the matching Uni link. A TCustomAction is
 * always reached through its own accessors. Any other action is reached by looking up a published
 * property by name (GetWideOf and SetWideOf), so such actions need no common base class.
 * UniCreateActionLink only reads the class of the framework link it is given and then frees it.
 */
#include "widgets/UniActnList.h"

#include <memory>

#include "widgets/UniControls.h"
#include "widgets/UniSystem.h"

namespace {

RegisterComponentClass<TUniAction> registerUniAction;
RegisterComponentClass<TUniHintAction> registerUniHintAction;

// Returns empty for a null action, for one without that published property, and for one whose
// property is not a string kind. Wide and narrow string properties are both read through
// GetWideStrProp.
std::wstring GetWideOf(TBasicAction* action, const wchar_t* name)
{
  const TPropInfo* prop = action ? GetPropInfo(action, name) : nullptr;
  if (!prop || (prop->kind != TTypeKind::tkWString && prop->kind != TTypeKind::tkString)) return std::wstring();
  return GetWideStrProp(action, *prop);
}

// Does nothing, and raises nothing, for a null action or for a property that is missing, read-only
// or not a string kind.
void SetWideOf(TBasicAction* action, const wchar_t* name, const std::wstring& value)
{
  const TPropInfo* prop = action ? GetPropInfo(action, name) : nullptr;
  if (!prop || !prop->Writable() || (prop->kind != TTypeKind::tkWString && prop->kind != TTypeKind::tkString)) return;
  SetWideStrProp(action, *prop, value);
}

}  // namespace

void TUniAction::DefineProperties(TFiler& filer)
{
  TAction::DefineProperties(filer);
  DefineWideProperties(filer, this);
}

void TUniAction::Assign(TPersistent* source)
{
  // A control as source gives only its text and hint. Every other source, actions included, goes
  // to TAction::Assign.
  if (auto* control = dynamic_cast<TControl*>(source)) {
    SetCaption(WideGetControlText(control));
    SetHint(WideGetControlHint(control));
    return;
  }
  TAction::Assign(source);
}

void TUniHintAction::DefineProperties(TFiler& filer)
{
  THintAction::DefineProperties(filer);
  DefineWideProperties(filer, this);
}

// ---------------------------------------------------------------------------

std::wstring UniAction_GetCaption(TBasicAction* action)
{
  // A TCustomAction answers through its own accessor. Only other classes fall back to the
  // published-property lookup, which yields empty text when there is no "Caption".
  if (auto* a = dynamic_cast<TCustomAction*>(action)) return a->Caption();
  return GetWideOf(action, L"Caption");
}

void UniAction_SetCaption(TBasicAction* action, const std::wstring& value)
{
  if (auto* a = dynamic_cast<TCustomAction*>(action))
    a->SetCaption(value);
  else
    SetWideOf(action, L"Caption", value);
}

std::wstring UniAction_GetHint(TBasicAction* action)
{
  if (auto* a = dynamic_cast<TCustomAction*>(action)) return a->Hint();
  return GetWideOf(action, L"Hint");
}

void UniAction_SetHint(TBasicAction* action, const std::wstring& value)
{
  if (auto* a = dynamic_cast<TCustomAction*>(action))
    a->SetHint(value);
  else
    SetWideOf(action, L"Hint", value);
}

void UniControl_BeforeInherited_ActionChange(TControl* control, TObject* action, bool checkDefaults)
{
  auto* a = dynamic_cast<TBasicAction*>(action);
  // Only a TCustomAction's texts are copied. A null control, a null or non-action object, or a
  // plain TBasicAction leaves the control untouched.
  if (!control || !a || !dynamic_cast<TCustomAction*>(a)) return;
  std::wstring text = WideGetControlText(control);
  // With checkDefaults set, a control named "Button1" whose text is "Button1" or empty takes the
  // action's caption. One whose text is "OK" keeps it.
  if (!checkDefaults || text.empty() || text == control->Name()) WideSetControlText(control, UniAction_GetCaption(a));
  if (!checkDefaults || WideGetControlHint(control).empty()) WideSetControlHint(control, UniAction_GetHint(a));
}

TBasicActionLink* UniCreateActionLink(TControl* client, TBasicActionLink* frameworkLink)
{
  // The unique_ptr frees the framework link on every return and when the throw leaves. Only its
  // class is consulted.
  std::unique_ptr<TBasicActionLink> framework(frameworkLink);
  if (!framework) return nullptr;
  const TClassInfo& cls = framework->ClassInfo();
  auto is = [&](const TClassInfo& c) { return cls.InheritsFrom(c); };
  // More specific kinds are tested first. If TControlActionLink were tested first, it would also
  // match every link class derived from it.
  if (is(TListViewActionLink::StaticClassInfo())) return new TUniListViewActionLink(client);
  if (is(TSpeedButtonActionLink::StaticClassInfo())) return new TUniSpeedButtonActionLink(client);
  if (is(TButtonActionLink::StaticClassInfo())) return new TUniButtonActionLink(client);
  if (is(TWinControlActionLink::StaticClassInfo())) return new TUniWinControlActionLink(client);
  if (is(TControlActionLink::StaticClassInfo())) return new TUniControlActionLink(client);
  throw EUniInternalError(L"Internal Error: UniCreateActionLink has no Uni link for " + framework->ClassName() + L".");
}
