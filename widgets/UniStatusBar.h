// TUniStatusBar: wide panels and simple text; its window text is the simple
// text.
#pragma once

#include "platform/StatusBar.h"
#include "widgets/UniComCtrls.h"

// A status panel that also reads and writes its wide properties.
class TUniStatusPanel : public TStatusPanel {
  KESTR_CLASS(TUniStatusPanel, TStatusPanel)
public:
  explicit TUniStatusPanel(TCollection* collection) : TStatusPanel(collection) {}
  void DefineProperties(TFiler& filer) override;
};

class TUniStatusPanels : public TStatusPanels {
  KESTR_CLASS(TUniStatusPanels, TStatusPanels)
public:
  // Built with TUniStatusPanel's class info and factory, which the downcasts in Items, Add and
  // Insert rely on.
  explicit TUniStatusPanels(TCustomStatusBar* owner)
      : TStatusPanels(owner, TUniStatusPanel::StaticClassInfo(), FactoryOf<TUniStatusPanel>())
  {
  }
  TUniStatusPanel* Items(int index) const { return static_cast<TUniStatusPanel*>(TStatusPanels::Items(index)); }
  TUniStatusPanel* Add() { return static_cast<TUniStatusPanel*>(TStatusPanels::Add()); }
  TUniStatusPanel* Insert(int index) { return static_cast<TUniStatusPanel*>(TStatusPanels::Insert(index)); }
};

class TUniCustomStatusBar : public TUniComCtl<TCustomStatusBar> {
  KESTR_CLASS(TUniCustomStatusBar, TUniComCtl<TCustomStatusBar>)
public:
  explicit TUniCustomStatusBar(TComponent* owner) : TUniComCtl<TCustomStatusBar>(owner) {}

  // The cast holds because CreatePanels returns a TUniStatusPanels.
  TUniStatusPanels* Panels() { return static_cast<TUniStatusPanels*>(TCustomStatusBar::Panels()); }
  // WM_GETTEXT and WM_GETTEXTLENGTH answer the simple text.
  void Dispatch(TMessage& msg) override;

protected:
  void CreateWindowHandle(const TCreateParams& params) override;
  TStatusPanels* CreatePanels() override;
};

class TUniStatusBar : public TUniCustomStatusBar {
  KESTR_CLASS(TUniStatusBar, TUniCustomStatusBar)
public:
  explicit TUniStatusBar(TComponent* owner) : TUniCustomStatusBar(owner) {}
};

int LinkUniStatusBar();
// Running LinkUniStatusBar during static initialisation in each including unit keeps
// UniStatusBar.cpp, and the registration it makes, in the program.
inline const int kLinkUniStatusBar = LinkUniStatusBar();
