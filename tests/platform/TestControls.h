// Small controls for the framework's tests.
#pragma once

#include <string>
#include <vector>

#include "platform/ActionBase.h"
#include "platform/Controls.h"
#include "platform/Forms.h"

namespace kestr::test {

// A container that paints itself and counts what happens to it.
class TTestPanel : public TCustomControl {
  KESTR_CLASS(TTestPanel, TCustomControl)
public:
  // Caption is published with a getter and setter, and three events are published by name.
  // Streaming and the property system can then set them on a test panel.
  static void Publish(TPublisher<TTestPanel>& p)
  {
    p.Property(L"Caption", &TTestPanel::Caption, &TTestPanel::SetCaption);
    p.Property(L"OnClick", &TTestPanel::OnClick);
    p.Property(L"OnEnter", &TTestPanel::OnEnter);
    p.Property(L"OnKeyDown", &TTestPanel::OnKeyDown);
  }
  explicit TTestPanel(TComponent* owner) : TCustomControl(owner)
  {
    // csAcceptsControls lets tests place other controls on the panel.
    SetControlStyle(ControlStyle() | csAcceptsControls);
    SetBounds(0, 0, 100, 50);
  }
  int paints = 0;
  int textChanges = 0;
  std::vector<std::wstring> events;
  // Hints seen through the status-bar road (THintAction).
  std::vector<std::wstring> hints;

  // Each note is taken before the base Dispatch, so the panel's normal handling still runs.
  void Dispatch(TMessage& msg) override
  {
    if (msg.Msg == CM_TEXTCHANGED) ++textChanges;
    if (msg.Msg == CM_ENTER) events.push_back(L"enter " + Name());
    if (msg.Msg == CM_EXIT) events.push_back(L"exit " + Name());
    // Mouse enter and leave are noted only when LParam is 0. Those with any other LParam pass on
    // without a note.
    if (msg.Msg == CM_MOUSEENTER && msg.LParam == 0) events.push_back(L"mouseenter");
    if (msg.Msg == CM_MOUSELEAVE && msg.LParam == 0) events.push_back(L"mouseleave");
    TCustomControl::Dispatch(msg);
  }
  // A THintAction is recorded and reported as handled, and any other action goes to the base
  // class. This is how tests see hints routed to the panel.
  bool ExecuteAction(TBasicAction* action) override
  {
    if (auto* h = dynamic_cast<THintAction*>(action)) {
      hints.push_back(h->Hint());
      return true;
    }
    return TCustomControl::ExecuteAction(action);
  }

protected:
  void Paint() override { ++paints; }
};

// A system button wrapped by the framework: its clicks come back reflected.
class TTestButton : public TWinControl {
  KESTR_CLASS(TTestButton, TWinControl)
public:
  explicit TTestButton(TComponent* owner) : TWinControl(owner)
  {
    // csClickEvents is cleared, and Click is raised from the reflected BN_CLICKED instead.
    SetControlStyle(ControlStyle() & ~static_cast<uint32_t>(csClickEvents));
    SetBounds(0, 0, 75, 25);
    SetTabStop(true);
  }
  int reflectedClicks = 0;

  void Dispatch(TMessage& msg) override
  {
    // The reflected click is handled fully here, and the base Dispatch is skipped for it.
    if (msg.Msg == CN_COMMAND && HIWORD(msg.WParam) == BN_CLICKED) {
      ++reflectedClicks;
      Click();
      return;
    }
    TWinControl::Dispatch(msg);
  }

protected:
  void CreateParams(TCreateParams& params) override
  {
    TWinControl::CreateParams(params);
    // CreateSubClass with BUTTON makes the window a system push button.
    CreateSubClass(params, L"BUTTON");
    params.Style |= BS_PUSHBUTTON;
  }
};

// Drawn on its parent's window.
class TTestShape : public TGraphicControl {
  KESTR_CLASS(TTestShape, TGraphicControl)
public:
  explicit TTestShape(TComponent* owner) : TGraphicControl(owner) { SetBounds(0, 0, 40, 40); }
  int paints = 0;

protected:
  void Paint() override
  {
    ++paints;
    Canvas()->Brush()->SetColor(clRed);
    RECT r{0, 0, Width(), Height()};
    // Paint fills the whole client area, with the rectangle taken from the current Width and
    // Height.
    Canvas()->FillRect(r);
  }
};

// Inline variables make one registration of each class, even when several test files include this
// header.
inline RegisterComponentClass<TTestPanel> registerTestPanel;
inline RegisterComponentClass<TTestButton> registerTestButton;
inline RegisterComponentClass<TTestShape> registerTestShape;

}  // namespace kestr::test
