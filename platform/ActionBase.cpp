/*
 * Implements actions and the links that tie clients to them. A TBasicAction keeps the links
 * registered with it in clients_ and calls each one on every change. A link registers itself when
 * given an action and unregisters when it drops the action or is destroyed. TCustomAction's
 * setters pass the new value to every TActionLink before storing it, so a link still sees the old
 * value and can tell whether its client was showing it. Execute and Update try the application's
 * handler first, then the action's own handler, then a message to the application window that
 * offers the action to the forms.
 */
#include "platform/ActionBase.h"

#include <algorithm>

#include "platform/Application.h"

void TBasicAction::Publish(TPublisher<TBasicAction>& p)
{
  // OnUpdate is published without a setter, so assigning it does not notify the links.
  p.Property(L"OnExecute", &TBasicAction::OnExecute, &TBasicAction::SetOnExecute);
  p.Property(L"OnUpdate", &TBasicAction::OnUpdate);
}

TBasicAction::TBasicAction(TComponent* owner) : TComponent(owner) {}

// Each client's SetAction(nullptr) calls UnRegisterChanges, which removes that link from clients_;
// the loop depends on that removal to shrink the vector until it is empty.
TBasicAction::~TBasicAction()
{
  while (!clients_.empty()) clients_.back()->SetAction(nullptr);
}

bool TBasicAction::HandlesTarget(TObject*)
{
  return false;
}

bool TBasicAction::Execute()
{
  // Returning false when no handler is assigned lets callers such as TCustomAction::Execute move
  // on to the next place that can carry the action out.
  if (!OnExecute) return false;
  OnExecute(this);
  return true;
}

bool TBasicAction::Update()
{
  if (!OnUpdate) return false;
  OnUpdate(this);
  return true;
}

void TBasicAction::SetOnExecute(const TNotifyEvent& value)
{
  if (OnExecute == value) return;
  // The loop runs over a copy, so a link that registers or unregisters during the call cannot
  // invalidate it. The links are called before OnExecute changes, so a control link can compare
  // the client's OnClick with the old handler.
  for (TBasicActionLink* link : std::vector<TBasicActionLink*>(clients_)) link->SetOnExecute(value);
  OnExecute = value;
  Change();
}

void TBasicAction::SetActionComponent(TComponent* component)
{
  if (actionComponent_ == component) return;
  // Swapping the free notification lets Notification clear actionComponent_ if the component is
  // destroyed while it is recorded here.
  if (actionComponent_) actionComponent_->RemoveFreeNotification(this);
  actionComponent_ = component;
  if (component) component->FreeNotification(this);
}

void TBasicAction::RegisterChanges(TBasicActionLink* link)
{
  // Registering a link that is already registered does nothing, so each link appears at most once.
  if (std::find(clients_.begin(), clients_.end(), link) == clients_.end()) clients_.push_back(link);
}

void TBasicAction::UnRegisterChanges(TBasicActionLink* link)
{
  // Unregistering a link that was never registered leaves clients_ unchanged.
  clients_.erase(std::remove(clients_.begin(), clients_.end(), link), clients_.end());
}

void TBasicAction::Change()
{
  if (OnChange) OnChange(this);
  // The loop runs over a copy, as in SetOnExecute, because a link's OnChange may register or
  // unregister links.
  for (TBasicActionLink* link : std::vector<TBasicActionLink*>(clients_)) link->Change();
}

void TBasicAction::Notification(TComponent* component, TOperation operation)
{
  TComponent::Notification(component, operation);
  if (operation == TOperation::opRemove && component == actionComponent_) actionComponent_ = nullptr;
}

// ---------------------------------------------------------------------------

TBasicActionLink::~TBasicActionLink()
{
  // Unregistering here keeps the action from holding a pointer to a destroyed link.
  if (action_) action_->UnRegisterChanges(this);
}

void TBasicActionLink::SetAction(TBasicAction* action)
{
  // Checking for the same action first avoids an unregister and re-register cycle.
  if (action_ == action) return;
  if (action_) action_->UnRegisterChanges(this);
  action_ = action;
  if (action_) action_->RegisterChanges(this);
}

bool TBasicActionLink::Execute(TComponent* component)
{
  if (!action_) return false;
  // The executing component is recorded only while Execute runs. action_ is checked again
  // afterwards because the handler may detach the link; for example, the action's destructor calls
  // SetAction(nullptr). The catch block clears the record and then rethrows.
  action_->SetActionComponent(component);
  bool done = false;
  try {
    done = action_->Execute();
  } catch (...) {
    if (action_) action_->SetActionComponent(nullptr);
    throw;
  }
  if (action_) action_->SetActionComponent(nullptr);
  return done;
}

bool TBasicActionLink::Update()
{
  return action_ && action_->Update();
}

void TBasicActionLink::Change()
{
  // This is reached only through TBasicAction::Change, while the link is still registered with
  // action_.
  if (OnChange) OnChange(action_);
}

// ---------------------------------------------------------------------------

namespace {

// This is a namespace-scope object, so the registration runs during static initialisation.
RegisterComponentClass<TAction> registerAction;

// Offers the action to the forms' controls through the application window.
bool SendToApplication(UINT msg, TBasicAction* action)
{
  // Returns true only when the window procedure answers 1, which WndProc does when DispatchAction
  // found a form to handle the action. It returns false when there is no application or its window
  // is not yet created.
  return Application && Application->HandleAllocated() &&
         SendMessageW(Application->Handle(), msg, 0, reinterpret_cast<LPARAM>(action)) == 1;
}

}  // namespace

void TCustomAction::Publish(TPublisher<TCustomAction>& p)
{
  // These defaults match the field initialisers in the header.
  p.Property(L"AutoCheck", &TCustomAction::AutoCheck, &TCustomAction::SetAutoCheck).Default(false);
  p.Property(L"Caption", &TCustomAction::Caption, &TCustomAction::SetCaption);
  p.Property(L"Checked", &TCustomAction::Checked, &TCustomAction::SetChecked).Default(false);
  p.Property(L"Enabled", &TCustomAction::Enabled, &TCustomAction::SetEnabled).Default(true);
  p.Property(L"HelpContext", &TCustomAction::HelpContext, &TCustomAction::SetHelpContext).Default(0);
  p.Property(L"Hint", &TCustomAction::Hint, &TCustomAction::SetHint);
  p.Property(L"ImageIndex", &TCustomAction::ImageIndex, &TCustomAction::SetImageIndex).Default(-1);
  p.Property(L"ShortCut", &TCustomAction::ShortCut, &TCustomAction::SetShortCut).Default(0);
  p.Property(L"Visible", &TCustomAction::Visible, &TCustomAction::SetVisible).Default(true);
}

template <typename F>
void TCustomAction::ForEachLink(F f)
{
  // Links that are only TBasicActionLink are skipped, since they have no per-value setters.
  for (TBasicActionLink* link : std::vector<TBasicActionLink*>(clients_))
    if (auto* l = dynamic_cast<TActionLink*>(link)) f(l);
}

void TCustomAction::SetCaption(const std::wstring& value)
{
  if (caption_ == value) return;
  // The links are told before caption_ changes, so each one compares its client against the old
  // caption. This holds for every setter below.
  ForEachLink([&](TActionLink* l) { l->SetCaption(value); });
  caption_ = value;
  Change();
}

void TCustomAction::SetHint(const std::wstring& value)
{
  if (hint_ == value) return;
  ForEachLink([&](TActionLink* l) { l->SetHint(value); });
  hint_ = value;
  Change();
}

void TCustomAction::SetEnabled(bool value)
{
  if (enabled_ == value) return;
  ForEachLink([&](TActionLink* l) { l->SetEnabled(value); });
  enabled_ = value;
  Change();
}

void TCustomAction::SetChecked(bool value)
{
  if (checked_ == value) return;
  ForEachLink([&](TActionLink* l) { l->SetChecked(value); });
  checked_ = value;
  Change();
}

void TCustomAction::SetVisible(bool value)
{
  if (visible_ == value) return;
  ForEachLink([&](TActionLink* l) { l->SetVisible(value); });
  visible_ = value;
  Change();
}

void TCustomAction::SetAutoCheck(bool value)
{
  if (autoCheck_ == value) return;
  ForEachLink([&](TActionLink* l) { l->SetAutoCheck(value); });
  autoCheck_ = value;
  Change();
}

void TCustomAction::SetImageIndex(int value)
{
  if (imageIndex_ == value) return;
  ForEachLink([&](TActionLink* l) { l->SetImageIndex(value); });
  imageIndex_ = value;
  Change();
}

void TCustomAction::SetShortCut(TShortCut value)
{
  if (shortCut_ == value) return;
  ForEachLink([&](TActionLink* l) { l->SetShortCut(value); });
  shortCut_ = value;
  Change();
}

void TCustomAction::SetHelpContext(int value)
{
  if (helpContext_ == value) return;
  ForEachLink([&](TActionLink* l) { l->SetHelpContext(value); });
  helpContext_ = value;
  Change();
}

bool TCustomAction::Update()
{
  // Stops at the first handler that reports success: the application's OnActionUpdate, then
  // OnUpdate, then the forms.
  if (Application && Application->UpdateAction(this)) return true;
  if (TBasicAction::Update()) return true;
  return SendToApplication(CM_ACTIONUPDATE, this);
}

bool TCustomAction::Execute()
{
  // Runs Update first so an OnUpdate handler can disable the action before the Enabled check;
  // Update's result is ignored.
  Update();
  if (!enabled_) return false;
  // The toggle happens before any handler runs, so an OnExecute handler sees the new Checked
  // value; for example, unchecked becomes checked, then OnExecute runs.
  if (autoCheck_) SetChecked(!checked_);
  if (Application && Application->ExecuteAction(this)) return true;
  if (TBasicAction::Execute()) return true;
  return SendToApplication(CM_ACTIONEXECUTE, this);
}

void TCustomAction::Assign(TPersistent* source)
{
  // A source that is not a TCustomAction falls back to the base Assign.
  auto* a = dynamic_cast<TCustomAction*>(source);
  if (!a) {
    TBasicAction::Assign(source);
    return;
  }
  SetAutoCheck(a->AutoCheck());
  SetCaption(a->Caption());
  SetChecked(a->Checked());
  SetEnabled(a->Enabled());
  SetHelpContext(a->HelpContext());
  SetHint(a->Hint());
  SetImageIndex(a->ImageIndex());
  SetShortCut(a->ShortCut());
  SetVisible(a->Visible());
  // SetOnExecute also moves linked clients to the new handler. OnUpdate is copied directly and
  // OnChange is not copied.
  SetOnExecute(a->OnExecute);
  OnUpdate = a->OnUpdate;
}

// ---------------------------------------------------------------------------

TCustomAction* TActionLink::CustomAction() const
{
  // Returns null when there is no action or the action is only a TBasicAction.
  return dynamic_cast<TCustomAction*>(Action());
}

bool TActionLink::IsCaptionLinked()
{
  // At this level a property counts as linked whenever the action is a TCustomAction; control
  // links add a comparison with the client's value. The same holds for each IsXxxLinked below.
  return CustomAction() != nullptr;
}

bool TActionLink::IsCheckedLinked()
{
  return CustomAction() != nullptr;
}

bool TActionLink::IsEnabledLinked()
{
  return CustomAction() != nullptr;
}

bool TActionLink::IsHelpContextLinked()
{
  return CustomAction() != nullptr;
}

bool TActionLink::IsHintLinked()
{
  return CustomAction() != nullptr;
}

bool TActionLink::IsImageIndexLinked()
{
  return CustomAction() != nullptr;
}

bool TActionLink::IsShortCutLinked()
{
  return CustomAction() != nullptr;
}

bool TActionLink::IsVisibleLinked()
{
  return CustomAction() != nullptr;
}

bool TActionLink::IsAutoCheckLinked()
{
  return CustomAction() != nullptr;
}

bool TActionLink::IsOnExecuteLinked()
{
  return CustomAction() != nullptr;
}

// ---------------------------------------------------------------------------

bool THintAction::Execute()
{
  // Unlike TCustomAction::Execute, this skips Update, the Enabled check and AutoCheck.
  if (Application->ExecuteAction(this)) return true;
  if (TBasicAction::Execute()) return true;
  return SendToApplication(CM_ACTIONEXECUTE, this);
}
