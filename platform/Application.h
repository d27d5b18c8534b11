// The application object: the main thread's message loop, the hidden
// application window (class "TApplication": it owns every form, carries the
// taskbar button and the title, and stands for the program when it is
// minimised), the main form, hints, modal bookkeeping and idle work.
//
// ProcessMessages and Terminated also serve other threads: called there they
// handle that thread's own queue and nothing else.
#pragma once

#include "platform/Win.h"

#include <atomic>
#include <exception>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/Events.h"
#include "platform/Graphics.h"
#include "platform/Messages.h"
#include "platform/Objects.h"

class TControl;
class TCustomForm;
class THintWindow;
class TBasicAction;
struct THintInfo;

using TExceptionEvent = Closure<void(TObject* sender, const std::exception& e)>;
// Sees every message the loop takes before it is dispatched.
using TMessageEvent = Closure<void(MSG& msg, bool& handled)>;
// A hook of the application window: true when it handled the message.
using TWindowHook = Closure<bool(TMessage& msg)>;
using TShowHintEvent = Closure<void(std::wstring& hintStr, bool& canShow, THintInfo& hintInfo)>;
using TActionEvent = Closure<void(TBasicAction* action, bool& handled)>;

// The program's own icon: the executable's icon resource with this number,
// its first, so the shell shows it for the file as well.
constexpr int kProgramIconId = 1;

class TApplication : public TComponent {
  KESTR_CLASS(TApplication, TComponent)
public:
  explicit TApplication(TComponent* owner);
  ~TApplication() override;

  // -- The loop
  // Handles every message waiting in the calling thread's queue, then (on
  // the main thread) the calls queued by Synchronize. WM_QUIT sets
  // Terminated instead of being dispatched.
  virtual void ProcessMessages();
  // Handles one message, or does the idle work and waits for one.
  virtual void HandleMessage();
  // Shows the main form (unless ShowMainForm is off), then HandleMessage
  // until Terminated.
  virtual void Run();
  // Ends Run (posts WM_QUIT to the calling thread).
  virtual void Terminate();
  bool Terminated() const { return terminated_; }
  // Makes the application window; nothing else to do before Run.
  void Initialize();

  // Called with an exception caught at a boundary (inside a catch block):
  // OnException when assigned, else the background-error handler. Never
  // raises.
  virtual void HandleException(TObject* sender);

  // -- The application window (made on the main thread on first use)
  HWND Handle();
  bool HandleAllocated() const { return handle_ != nullptr; }
  // Hooks see the window's messages first, newest last.
  void HookMainWindow(const TWindowHook& hook);
  void UnhookMainWindow(const TWindowHook& hook);
  const std::wstring& Title() const { return title_; }
  void SetTitle(const std::wstring& value);
  // Shown when some form is, hidden otherwise (no taskbar button).
  void UpdateVisible();
  void Minimize();
  void Restore();
  void BringToFront();
  bool Active() const { return active_; }
  // The program's icon (kProgramIconId) at the system's large and small
  // icon sizes, loaded on first use and kept; nil when the executable
  // carries none. The class icon of the application window and of forms,
  // and the icon of a form that has none of its own.
  HICON Icon();
  HICON SmallIcon();

  // -- Forms
  TCustomForm* MainForm() const { return mainForm_; }
  // The first form made with CreateForm becomes the main form.
  template <typename T>
  void CreateForm(T*& reference);
  // The form, made with CreateForm when it is not made yet (a command that
  // needs it before the start-up has made it).
  template <typename T>
  T* Made(T*& reference)
  {
    if (!reference) CreateForm(reference);
    return reference;
  }
  bool ShowMainForm() const { return showMainForm_; }
  void SetShowMainForm(bool value) { showMainForm_ = value; }
  // As MessageBoxW, owned by the active form (else this window), with the
  // other windows disabled meanwhile.
  int MessageBox(const std::wstring& text, const std::wstring& caption, UINT flags = MB_OK);

  // -- Reading order
  // Left to right unless set: the program sets nothing. An application that
  // reads right to left has its message boxes read right to left too.
  TBiDiMode BiDiMode() const { return biDiMode_; }
  void SetBiDiMode(TBiDiMode value) { biDiMode_ = value; }
  bool UseRightToLeftReading() const { return biDiMode_ != bdLeftToRight; }

  // -- Modal bookkeeping (forms shown modally and message boxes)
  void ModalStarted();
  void ModalFinished();
  int ModalLevel() const { return modalLevel_; }

  // -- Hints
  // The long part of the hint of the control under the mouse (status text);
  // setting it fires OnHint, or, without a handler, executes a THintAction.
  const std::wstring& Hint() const { return hint_; }
  void SetHint(const std::wstring& value);
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool value);
  int HintPause() const { return hintPause_; }
  void SetHintPause(int ms) { hintPause_ = ms; }
  int HintShortPause() const { return hintShortPause_; }
  void SetHintShortPause(int ms) { hintShortPause_ = ms; }
  int HintHidePause() const { return hintHidePause_; }
  void SetHintHidePause(int ms) { hintHidePause_ = ms; }
  // Whether a tooltip names the shortcut of its control's action:
  // "Save (Ctrl+S)".
  bool HintShortCuts() const { return hintShortCuts_; }
  void SetHintShortCuts(bool value) { hintShortCuts_ = value; }
  TColor HintColor() const { return hintColor_; }
  void SetHintColor(TColor value) { hintColor_ = value; }
  // The hint window made for the tooltip being shown (nil before the first).
  THintWindow* HintWindow() const { return hintWindow_; }
  // The class of hint windows (a THintWindow descendant).
  const TClassInfo* HintWindowClass() const { return hintWindowClass_; }
  void SetHintWindowClass(const TClassInfo* cls) { hintWindowClass_ = cls; }
  // The control a hint is pending or shown for.
  TControl* HintControl() const { return hintControl_; }
  // A mouse message over control: starts (or moves) the hint timer.
  void HintMouseMessage(TControl* control, TMessage& msg);
  // Shows the hint of the hint control at a cursor position (the timer
  // calls it); false when nothing was shown.
  bool ActivateHint(POINT cursorPos);
  void HideHint();
  // The tooltip text for control: hint, followed by the shortcut of the
  // control's action in brackets when HintShortCuts is on and the action
  // has one. An empty hint stays empty.
  std::wstring HintWithShortCut(TControl* control, const std::wstring& hint) const;
  void CancelHint();

  // -- Actions
  // OnActionExecute / OnActionUpdate; true when handled.
  bool ExecuteAction(TBasicAction* action);
  bool UpdateAction(TBasicAction* action);
  // Offers the action to the active form, then to the main form (CM_*).
  bool DispatchAction(UINT msg, TBasicAction* action);

  // The mouse and hint bookkeeping forgets a control being destroyed.
  void ControlDestroyed(TControl* control);
  // The control under the mouse as the last idle pass saw it.
  TControl* MouseControl() const { return mouseControl_; }
  // The idle pass over the mouse: enter and leave messages, and Hint.
  void DoMouseIdle();

  TExceptionEvent OnException;
  // Fired when the loop has nothing to do, before it waits.
  TNotifyEvent OnIdle;
  TMessageEvent OnMessage;
  TNotifyEvent OnHint;
  TShowHintEvent OnShowHint;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnMinimize;
  TNotifyEvent OnRestore;
  TNotifyEvent OnModalBegin;
  TNotifyEvent OnModalEnd;
  TActionEvent OnActionExecute;
  TActionEvent OnActionUpdate;

protected:
  // Takes one message from the queue and handles it; false when none was
  // waiting.
  virtual bool ProcessMessage(MSG& msg);
  // A chance to handle a message before it is translated and dispatched
  // (OnMessage, hints, keys for the controls); true when it was handled.
  virtual bool IsPreProcessMessage(MSG& msg);
  // Nothing to do: synchronised calls, OnIdle, mouse and actions, then wait.
  virtual void Idle(const MSG& msg);
  // The application window's procedure (after the hooks).
  virtual void WndProc(TMessage& msg);
  void Notification(TComponent* component, TOperation operation) override;

  std::atomic<bool> terminated_{false};

private:
  friend void RegisterNewForm(TApplication* app, TCustomForm* form);
  void SetMainForm(TCustomForm* form);
  void CreateHandle();
  void MainWndProc(TMessage& msg);
  bool IsKeyMsg(MSG& msg);
  bool IsHintMsg(MSG& msg);
  void StartHintTimer(int ms, int mode);
  void StopHintTimer();
  void DoActionIdle();

  HWND handle_ = nullptr;
  HICON icon_ = nullptr;
  HICON smallIcon_ = nullptr;
  bool iconsLoaded_ = false;
  WNDPROC objectInstance_ = nullptr;
  std::vector<TWindowHook> hooks_;
  std::wstring title_;
  bool active_ = false;
  TCustomForm* mainForm_ = nullptr;
  bool showMainForm_ = true;
  TBiDiMode biDiMode_ = bdLeftToRight;
  int modalLevel_ = 0;

  std::wstring hint_;
  bool showHint_ = true;
  bool hintActive_ = false;
  int hintPause_ = 500;
  int hintShortPause_ = 50;
  int hintHidePause_ = 2500;
  bool hintShortCuts_ = true;
  TColor hintColor_ = clInfoBk;
  const TClassInfo* hintWindowClass_ = nullptr;
  THintWindow* hintWindow_ = nullptr;
  TControl* hintControl_ = nullptr;
  RECT hintCursorRect_{};
  int hintTimerMode_ = 0;
  TControl* mouseControl_ = nullptr;
};

// The program's application object, made at start-up on the main thread.
extern TApplication* Application;

// ---------------------------------------------------------------------------

// Forms are made in two steps so that reading the layout sees the whole
// class: construct, then read the layout and fire OnCreate.
void InitializeNewForm(TCustomForm* form);
void RegisterNewForm(TApplication* app, TCustomForm* form);
// Whether a form is between reading its layout and the end of its
// OnCreate: what waits for the program to be up does not run in the
// message turns an OnCreate may take.
bool FormBeingMade();

template <typename T>
void TApplication::CreateForm(T*& reference)
{
  T* form = new T(this);
  reference = form;
  try {
    InitializeNewForm(form);
  } catch (...) {
    reference = nullptr;
    form->Free();
    throw;
  }
  RegisterNewForm(this, form);
}
