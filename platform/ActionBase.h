// The base of actions: a command object that controls (its clients) are
// linked to through an action link. Executing an action that has no
// OnExecute of its own offers it to the application (OnActionExecute), then
// to the active form and the main form, whose controls may carry it out
// (TControl::ExecuteAction): this is how a status bar picks up the
// application's hint (THintAction).
//
// TCustomAction adds what its clients show (caption, hint, enabled, checked,
// visible, image, shortcut): every change goes to each client through its
// TActionLink, which copies the value only while the client still shows the
// action's (IsCaptionLinked ...).
#pragma once

#include <cstdint>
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
  // Also tells the links (clients showing the old handler take the new one).
  void SetOnExecute(const TNotifyEvent& value);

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
  // Whether the client's click handler is the action's OnExecute; the
  // action's OnExecute changed.
  virtual bool IsOnExecuteLinked() { return true; }
  virtual void SetOnExecute(const TNotifyEvent& /*value*/) {}

  TNotifyEvent OnChange;

protected:
  friend class TBasicAction;
  // The action changed: OnChange, for the client to refresh itself.
  virtual void Change();

private:
  TObject* client_;
  TBasicAction* action_ = nullptr;
};

// A key with modifiers: the virtual key in the low byte, scShift, scCtrl
// and scAlt above it; 0 is none.
using TShortCut = uint16_t;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
constexpr TShortCut scNone = 0;

// An action with what its clients show.
class TCustomAction : public TBasicAction {
  KESTR_CLASS(TCustomAction, TBasicAction)
public:
  static void Publish(TPublisher<TCustomAction>& p);

  explicit TCustomAction(TComponent* owner) : TBasicAction(owner) {}

  const std::wstring& Caption() const { return caption_; }
  void SetCaption(const std::wstring& value);
  const std::wstring& Hint() const { return hint_; }
  void SetHint(const std::wstring& value);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  bool Checked() const { return checked_; }
  void SetChecked(bool value);
  bool Visible() const { return visible_; }
  void SetVisible(bool value);
  bool AutoCheck() const { return autoCheck_; }
  void SetAutoCheck(bool value);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int value);
  TShortCut ShortCut() const { return shortCut_; }
  void SetShortCut(TShortCut value);
  int HelpContext() const { return helpContext_; }
  void SetHelpContext(int value);

  // Update first; a disabled action does nothing (false). AutoCheck
  // toggles Checked. Then the application (OnActionExecute), OnExecute, and
  // the forms' controls (CM_ACTIONEXECUTE to the application window).
  bool Execute() override;
  // The application (OnActionUpdate), OnUpdate, then the forms' controls.
  bool Update() override;
  // From another action: every value a client shows.
  void Assign(TPersistent* source) override;

private:
  template <typename F>
  void ForEachLink(F f);
  std::wstring caption_;
  std::wstring hint_;
  bool enabled_ = true;
  bool checked_ = false;
  bool visible_ = true;
  bool autoCheck_ = false;
  int imageIndex_ = -1;
  TShortCut shortCut_ = 0;
  int helpContext_ = 0;
};

class TAction : public TCustomAction {
  KESTR_CLASS(TAction, TCustomAction)
public:
  explicit TAction(TComponent* owner) : TCustomAction(owner) {}
};

// The link of a client that shows a TCustomAction. Each IsXxxLinked says
// whether the client still shows the action's value (the base: whether the
// action is a TCustomAction); each SetXxx is told a new value and copies it
// to the client while linked. Descendants per kind of client.
class TActionLink : public TBasicActionLink {
  KESTR_CLASS(TActionLink, TBasicActionLink)
public:
  explicit TActionLink(TObject* client) : TBasicActionLink(client) {}
  // The action as a TCustomAction, or nil.
  TCustomAction* CustomAction() const;

  virtual bool IsCaptionLinked();
  virtual bool IsCheckedLinked();
  virtual bool IsEnabledLinked();
  virtual bool IsHelpContextLinked();
  virtual bool IsHintLinked();
  virtual bool IsImageIndexLinked();
  virtual bool IsShortCutLinked();
  virtual bool IsVisibleLinked();
  virtual bool IsAutoCheckLinked();
  bool IsOnExecuteLinked() override;

  virtual void SetCaption(const std::wstring& /*value*/) {}
  virtual void SetChecked(bool /*value*/) {}
  virtual void SetEnabled(bool /*value*/) {}
  virtual void SetHelpContext(int /*value*/) {}
  virtual void SetHint(const std::wstring& /*value*/) {}
  virtual void SetImageIndex(int /*value*/) {}
  virtual void SetShortCut(TShortCut /*value*/) {}
  virtual void SetVisible(bool /*value*/) {}
  virtual void SetAutoCheck(bool /*value*/) {}
};

// Carries a hint to whatever shows hints (a status bar with automatic
// hints): the application executes one whenever its hint changes and no
// OnHint handler takes it.
class THintAction : public TCustomAction {
  KESTR_CLASS(THintAction, TCustomAction)
public:
  explicit THintAction(TComponent* owner) : TCustomAction(owner) {}
  // The application's dispatch (OnActionExecute, the forms' controls),
  // without an Update first.
  bool Execute() override;
};
