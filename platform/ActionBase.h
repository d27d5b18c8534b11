// The base of actions: a command object that controls (its clients) are
// linked to through an action link. Executing an action that has no
// OnExecute of its own offers it to the application (OnActionExecute), then
// to the active form and the main form, whose controls may carry it out
// (TControl::ExecuteAction): this is how a status bar picks up the
// application's hint (THintAction). Captions, checked states and lists of
// actions are added on top of this.
#pragma once

#include <string>
#include <vector>

#include "platform/Events.h"
#include "platform/Objects.h"

class TBasicActionLink;

class TBasicAction : public TComponent {
  KESTR_CLASS(TBasicAction, TComponent)
public:
  static void Publish(TPublisher<TBasicAction>& p);

  explicit TBasicAction(TComponent* owner);
  ~TBasicAction() override;

  // Whether the action can act on target (a control asked by the
  // application's dispatch); false by default.
  virtual bool HandlesTarget(TObject* target);
  virtual void UpdateTarget(TObject* /*target*/) {}
  virtual void ExecuteTarget(TObject* /*target*/) {}
  // OnExecute when assigned; true when something carried the action out.
  virtual bool Execute();
  // OnUpdate when assigned; true when something updated it.
  virtual bool Update();

  // The component that last executed the action (a client control).
  TComponent* ActionComponent() const { return actionComponent_; }
  void SetActionComponent(TComponent* component);

  // Links told of every change (Change).
  void RegisterChanges(TBasicActionLink* link);
  void UnRegisterChanges(TBasicActionLink* link);

  TNotifyEvent OnExecute;
  TNotifyEvent OnUpdate;
  TNotifyEvent OnChange;

protected:
  virtual void Change();
  void Notification(TComponent* component, TOperation operation) override;
  std::vector<TBasicActionLink*> clients_;

private:
  TComponent* actionComponent_ = nullptr;
};

// Ties one client (a control, a menu item) to an action.
class TBasicActionLink : public TObject {
  KESTR_CLASS(TBasicActionLink, TObject)
public:
  explicit TBasicActionLink(TObject* client) : client_(client) {}
  ~TBasicActionLink() override;

  TBasicAction* Action() const { return action_; }
  virtual void SetAction(TBasicAction* action);
  TObject* Client() const { return client_; }
  // The action executed on behalf of component.
  virtual bool Execute(TComponent* component = nullptr);
  virtual bool Update();

  TNotifyEvent OnChange;

protected:
  friend class TBasicAction;
  // The action changed: OnChange, for the client to refresh itself.
  virtual void Change();

private:
  TObject* client_;
  TBasicAction* action_ = nullptr;
};

// Carries a hint to whatever shows hints (a status bar with automatic
// hints): the application executes one whenever its hint changes and no
// OnHint handler takes it.
class THintAction : public TBasicAction {
  KESTR_CLASS(THintAction, TBasicAction)
public:
  explicit THintAction(TComponent* owner) : TBasicAction(owner) {}
  const std::wstring& Hint() const { return hint_; }
  void SetHint(const std::wstring& value) { hint_ = value; }
  // The application's dispatch (OnActionExecute, the forms' controls).
  bool Execute() override;

private:
  std::wstring hint_;
};
