// Wide actions: TUniAction and TUniHintAction (their captions and hints are
// UTF-16 as every action's is, and layouts may also hold the older
// "CaptionW"/"Caption_UTF7" forms), the routines that read and write an
// action's caption and hint whatever its class, the step every Uni control
// runs when its action changes, and the Uni action-link classes that the
// Uni controls ask for.
#pragma once

#include <string>

#include "platform/ActnList.h"
#include "platform/Filer.h"

class TUniAction : public TAction {
  KESTR_CLASS(TUniAction, TAction)
public:
  explicit TUniAction(TComponent* owner) : TAction(owner) {}
  void DefineProperties(TFiler& filer) override;
  // From another action: every value its clients show (the caption and
  // hint included); from a control: its text and hint.
  void Assign(TPersistent* source) override;
};

// The hint the application hands to status bars.
class TUniHintAction : public THintAction {
  KESTR_CLASS(TUniHintAction, THintAction)
public:
  explicit TUniHintAction(TComponent* owner) : THintAction(owner) {}
  void DefineProperties(TFiler& filer) override;
};

// The caption and hint of any action: a TCustomAction's own, else its
// published "Caption"/"Hint" when it has them (empty, or ignored, when not).
std::wstring UniAction_GetCaption(TBasicAction* action);
void UniAction_SetCaption(TBasicAction* action, const std::wstring& value);
std::wstring UniAction_GetHint(TBasicAction* action);
void UniAction_SetHint(TBasicAction* action, const std::wstring& value);

// Run by every Uni control before the framework's ActionChange: the
// control's text becomes the action's caption unless checkDefaults and the
// control has a text other than its own name; its hint the action's unless
// checkDefaults and it has one.
void UniControl_BeforeInherited_ActionChange(TControl* control, TObject* action, bool checkDefaults);

// The Uni links, one per kind of client.
class TUniControlActionLink : public TControlActionLink {
  KESTR_CLASS(TUniControlActionLink, TControlActionLink)
public:
  explicit TUniControlActionLink(TControl* client) : TControlActionLink(client) {}
};

class TUniWinControlActionLink : public TWinControlActionLink {
  KESTR_CLASS(TUniWinControlActionLink, TWinControlActionLink)
public:
  explicit TUniWinControlActionLink(TControl* client) : TWinControlActionLink(client) {}
};

class TUniButtonActionLink : public TButtonActionLink {
  KESTR_CLASS(TUniButtonActionLink, TButtonActionLink)
public:
  explicit TUniButtonActionLink(TControl* client) : TButtonActionLink(client) {}
};

class TUniSpeedButtonActionLink : public TSpeedButtonActionLink {
  KESTR_CLASS(TUniSpeedButtonActionLink, TSpeedButtonActionLink)
public:
  explicit TUniSpeedButtonActionLink(TControl* client) : TSpeedButtonActionLink(client) {}
};

class TUniListViewActionLink : public TListViewActionLink {
  KESTR_CLASS(TUniListViewActionLink, TListViewActionLink)
public:
  explicit TUniListViewActionLink(TControl* client) : TListViewActionLink(client) {}
};

// What a Uni control's CreateActionLink returns: the Uni link matching the
// framework's link for that kind of control (tested in the order list
// view, speed button, button, windowed control, control). Takes
// frameworkLink (the base class's CreateActionLink()) and frees it. A link
// of another kind is an internal error (EUniInternalError).
//   TBasicActionLink* CreateActionLink() override
//   { return UniCreateActionLink(this, TButton::CreateActionLink()); }
TBasicActionLink* UniCreateActionLink(TControl* client, TBasicActionLink* frameworkLink);
