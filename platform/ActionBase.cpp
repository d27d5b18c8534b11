#include "platform/ActionBase.h"

#include <algorithm>

#include "platform/Application.h"

void TBasicAction::Publish(TPublisher<TBasicAction>& p)
{
  p.Property(L"OnExecute", &TBasicAction::OnExecute);
  p.Property(L"OnUpdate", &TBasicAction::OnUpdate);
}

TBasicAction::TBasicAction(TComponent* owner) : TComponent(owner) {}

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

void TBasicAction::SetActionComponent(TComponent* component)
{
  if (actionComponent_ == component) return;
  if (actionComponent_) actionComponent_->RemoveFreeNotification(this);
  actionComponent_ = component;
  if (component) component->FreeNotification(this);
}

void TBasicAction::RegisterChanges(TBasicActionLink* link)
{
  if (std::find(clients_.begin(), clients_.end(), link) == clients_.end()) clients_.push_back(link);
}

void TBasicAction::UnRegisterChanges(TBasicActionLink* link)
{
  clients_.erase(std::remove(clients_.begin(), clients_.end(), link), clients_.end());
}

void TBasicAction::Change()
{
  if (OnChange) OnChange(this);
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
  if (action_) action_->UnRegisterChanges(this);
}

void TBasicActionLink::SetAction(TBasicAction* action)
{
  if (action_ == action) return;
  if (action_) action_->UnRegisterChanges(this);
  action_ = action;
  if (action_) action_->RegisterChanges(this);
}

bool TBasicActionLink::Execute(TComponent* component)
{
  if (!action_) return false;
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
  if (OnChange) OnChange(action_);
}

// ---------------------------------------------------------------------------

bool THintAction::Execute()
{
  if (Application->ExecuteAction(this)) return true;
  if (TBasicAction::Execute()) return true;
  return Application->HandleAllocated() &&
         SendMessageW(Application->Handle(), CM_ACTIONEXECUTE, 0, reinterpret_cast<LPARAM>(this)) == 1;
}
