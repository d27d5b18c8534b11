// Forms and the application: layouts, closing, modal forms, hints, the
// application window, and synchronised calls served by pumping waits.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/ActionBase.h"
#include "platform/Application.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "platform/Threads.h"
#include "platform/Timers.h"
#include "tests/platform/TestControls.h"
#include "tests/support/HintPointer.h"
#include "tests/support/Keyboard.h"
#include "tests/support/Owned.h"
#include "tests/support/Pump.h"

using namespace kestr::test;

namespace {

class TFormsTestForm : public TForm {
  KESTR_CLASS(TFormsTestForm, TForm)
public:
  static void Publish(TPublisher<TFormsTestForm>& p)
  {
    p.Method(L"FormCreate", &TFormsTestForm::FormCreate);
    p.Field(L"Panel1", &TFormsTestForm::Panel1);
    p.Field(L"Panel2", &TFormsTestForm::Panel2);
  }
  using TForm::TForm;
  void FormCreate(TObject*)
  {
    panelsAtCreate = Panel1 && Panel2;
    captionAtCreate = Caption();
  }
  TTestPanel* Panel1 = nullptr;
  TTestPanel* Panel2 = nullptr;
  bool panelsAtCreate = false;
  std::wstring captionAtCreate;
};

class TNoLayoutForm : public TForm {
  KESTR_CLASS(TNoLayoutForm, TForm)
public:
  using TForm::TForm;
};

using kestr::test::FreeDeleter;
using kestr::test::Owned;

class FnThread : public TThread {
public:
  explicit FnThread(std::function<void(FnThread&)> body) : body_(std::move(body)) {}
  using TThread::Synchronize;

protected:
  void Execute() override { body_(*this); }

private:
  std::function<void(FnThread&)> body_;
};

std::wstring WindowText(HWND window)
{
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

}  // namespace

TEST(Forms, CreateReadsTheLayoutThenFiresOnCreate)
{
  std::unique_ptr<TFormsTestForm, FreeDeleter> form(TCustomForm::Create<TFormsTestForm>(nullptr));
  EXPECT_TRUE(form->panelsAtCreate);
  EXPECT_EQ(form->captionAtCreate, L"布局窗体 ✓");
  EXPECT_EQ(form->Panel1->Parent(), form.get());
  EXPECT_EQ(form->Panel1->Caption(), L"first");
  EXPECT_EQ(form->ActiveControl(), form->Panel2);
  EXPECT_EQ(form->Panel2->TabOrder(), 0);
  EXPECT_EQ(form->Panel1->TabOrder(), 1);
  EXPECT_FALSE(form->Visible());
  EXPECT_FALSE(form->HandleAllocated());

  form->Show();
  PumpFor(20);
  EXPECT_EQ(WindowText(form->Handle()), L"布局窗体 ✓");
  RECT client;
  GetClientRect(form->Handle(), &client);
  EXPECT_EQ(client.right, 300);
  EXPECT_EQ(client.bottom, 200);
  EXPECT_EQ(form->Left(), 10);
  EXPECT_EQ(form->Panel2->Top(), 170);
  EXPECT_EQ(form->Panel2->Width(), 300);

  try {
    TCustomForm::Create<TNoLayoutForm>(nullptr);
    FAIL() << "a form without a layout was made";
  } catch (const EResNotFound& e) {
    EXPECT_EQ(e.Message(), L"Resource TNoLayoutForm not found");
  }
}

TEST(Forms, CloseAsksCloseQueryThenOnCloseDecides)
{
  auto* form = new TForm(nullptr);
  form->SetBounds(40, 40, 200, 150);
  bool mayClose = false;
  TCloseAction action = caHide;
  bool destroyed = false;
  form->OnCloseQuery = TCloseQueryEvent::From([&](TObject*, bool& canClose) { canClose = mayClose; });
  form->OnClose = TCloseEvent::From([&](TObject*, TCloseAction& a) { a = action; });
  form->OnDestroy = TNotifyEvent::From([&](TObject*) { destroyed = true; });
  form->Show();

  SendMessageW(form->Handle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(form->Visible());
  mayClose = true;
  form->Close();
  EXPECT_FALSE(form->Visible());
  EXPECT_FALSE(IsWindowVisible(form->Handle()));
  form->Show();
  action = caNone;
  form->Close();
  EXPECT_TRUE(form->Visible());
  action = caFree;
  form->Close();
  EXPECT_FALSE(destroyed);  // freed once the messages waiting now are handled
  EXPECT_TRUE(PumpUntil([&] { return destroyed; }, 5000));
}

TEST(Forms, ShowModalReturnsItsResultWhileOtherWindowsAreDisabled)
{
  std::unique_ptr<TForm, FreeDeleter> other(new TForm(nullptr));
  other->SetBounds(10, 10, 200, 150);
  other->Show();
  std::unique_ptr<TForm, FreeDeleter> dialog(new TForm(nullptr));
  dialog->SetBounds(60, 60, 200, 150);
  int queries = 0;
  dialog->OnCloseQuery = TCloseQueryEvent::From([&](TObject*, bool& canClose) { canClose = ++queries > 1; });

  bool otherEnabledMeanwhile = true, dialogShown = false;
  auto* timer = new TTimer(dialog.get());
  timer->SetInterval(30);
  timer->SetOnTimer(TNotifyEvent::From([&](TObject*) {
    otherEnabledMeanwhile = IsWindowEnabled(other->Handle()) != FALSE;
    dialogShown = IsWindowVisible(dialog->Handle()) != FALSE;
    dialog->SetModalResult(mrOk);  // the first is refused by OnCloseQuery
  }));
  EXPECT_EQ(Application->ModalLevel(), 0);
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  EXPECT_EQ(queries, 2);
  EXPECT_FALSE(otherEnabledMeanwhile);
  EXPECT_TRUE(dialogShown);
  EXPECT_TRUE(IsWindowEnabled(other->Handle()));
  EXPECT_FALSE(dialog->Visible());
  EXPECT_EQ(Application->ModalLevel(), 0);
  EXPECT_THROW(other->ShowModal(), EInvalidOperation);  // already visible
}

TEST(Forms, SynchronizeRunsOnTheMainThreadInsidePumpingWaits)
{
  // A wait like the HTTP client's: handle messages until a flag is set.
  std::atomic<bool> done{false};
  DWORD ranOn = 0;
  FnThread worker([&](FnThread& self) {
    self.Synchronize([&] { ranOn = GetCurrentThreadId(); });
    done = true;
  });
  worker.Start();
  DWORD start = GetTickCount();
  while (!done && GetTickCount() - start < 10000) {
    Application->ProcessMessages();
    Sleep(0);
  }
  EXPECT_TRUE(done);
  EXPECT_EQ(ranOn, MainThreadID());
  worker.WaitFor();

  // And while a modal form's loop waits for messages.
  std::unique_ptr<TForm, FreeDeleter> dialog(new TForm(nullptr));
  dialog->SetBounds(60, 60, 200, 150);
  FnThread closer([&](FnThread& self) {
    Sleep(50);
    self.Synchronize([&] {
      ranOn = GetCurrentThreadId();
      dialog->SetModalResult(mrCancel);
    });
  });
  ranOn = 0;
  closer.Start();
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  EXPECT_EQ(ranOn, MainThreadID());
  closer.WaitFor();
}

TEST(FormsOnDesktop, HintShowsItsShortPartAndTheStatusGetsTheLongPart)
{
  std::unique_ptr<TForm, FreeDeleter> form(new TForm(nullptr));
  form->SetBounds(100, 100, 300, 200);
  auto* status = new TTestPanel(form.get());  // takes hints as a status bar does
  status->SetParent(form.get());
  status->SetBounds(0, 150, 300, 20);
  auto* panel = new TTestPanel(form.get());
  panel->SetParent(form.get());
  panel->SetBounds(20, 20, 100, 50);
  panel->SetHint(L"保存|把任务列表写到磁盘");
  panel->SetShowHint(true);
  form->Show();
  SetForegroundWindow(form->Handle());
  PumpFor(30);

  // The pause before a hint shows runs on the application's timer.
  Application->SetHintPause(20);
  PointAt(panel, POINT{50, 25});
  EXPECT_EQ(Application->HintControl(), panel);
  ASSERT_TRUE(PumpUntil([] { return Application->HintWindow() != nullptr; }, 5000));
  THintWindow* hint = Application->HintWindow();
  EXPECT_EQ(hint->Caption(), L"保存");
  EXPECT_TRUE(IsWindowVisible(hint->Handle()));

  Application->DoMouseIdle();
  EXPECT_EQ(Application->Hint(), L"把任务列表写到磁盘");
  ASSERT_FALSE(status->hints.empty());
  EXPECT_EQ(status->hints.back(), L"把任务列表写到磁盘");
  // With an OnHint handler the handler takes it instead.
  std::wstring seen;
  Application->OnHint = TNotifyEvent::From([&](TObject*) { seen = Application->Hint(); });
  POINT away = form->ClientToScreen(POINT{250, 100});
  SetCursorPos(away.x, away.y);
  Application->DoMouseIdle();
  EXPECT_EQ(seen, L"");
  Application->OnHint = nullptr;
  Application->CancelHint();
  EXPECT_FALSE(IsWindowVisible(hint->Handle()));
}

TEST(FormsOnDesktop, AHintNamesTheShortcutOfItsControlsAction)
{
  struct Case {
    const char* name;
    bool hintShortCuts;
    bool customAction;  // else a bare TBasicAction
    TShortCut shortCut;
    const wchar_t* hint;   // given through the action (a custom one) or the control
    const wchar_t* shown;  // nullptr: no hint window
  } cases[] = {
      {"Ctrl and a letter", true, true, scCtrl | 'S', L"保存|把任务列表写到磁盘", L"保存 (Ctrl+S)"},
      {"every modifier and a named key", true, true, scShift | scCtrl | scAlt | VK_F5, L"开始",
       L"开始 (Shift+Ctrl+Alt+F5)"},
      {"a key alone", true, true, VK_DELETE, L"删除", L"删除 (Del)"},
      {"shortcuts off", false, true, scCtrl | 'S', L"保存|把任务列表写到磁盘", L"保存"},
      {"an action without a shortcut", true, true, scNone, L"保存", L"保存"},
      {"an action that is not a custom one", true, false, scNone, L"保存", L"保存"},
      {"no hint stays no hint", true, true, scCtrl | 'S', L"", nullptr},
      {"a hint with only a long part", true, true, scCtrl | 'S', L"|只有状态栏文字", nullptr},
  };
  std::unique_ptr<TForm, FreeDeleter> form(new TForm(nullptr));
  form->SetBounds(100, 100, 300, 200);
  form->Show();
  SetForegroundWindow(form->Handle());
  PumpFor(30);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* panel = new TTestPanel(form.get());
    panel->SetParent(form.get());
    panel->SetBounds(20, 20, 100, 50);
    panel->SetShowHint(true);
    Owned<TBasicAction> action(c.customAction ? new TAction(nullptr) : new TBasicAction(nullptr));
    if (auto* custom = dynamic_cast<TCustomAction*>(action.get())) {
      custom->SetHint(c.hint);
      custom->SetShortCut(c.shortCut);
    } else {
      panel->SetHint(c.hint);
    }
    panel->SetAction(action.get());
    Application->SetHintShortCuts(c.hintShortCuts);
    PumpFor(10);
    POINT p = PointAt(panel, POINT{50, 25});
    ASSERT_EQ(Application->HintControl(), panel);
    bool shown = Application->ActivateHint(p);
    if (c.shown) {
      ASSERT_TRUE(shown);
      EXPECT_EQ(Application->HintWindow()->Caption(), c.shown);
      EXPECT_TRUE(IsWindowVisible(Application->HintWindow()->Handle()));
    } else {
      EXPECT_FALSE(shown);
    }
    Application->CancelHint();
    panel->SetAction(nullptr);
    panel->Free();
  }
  Application->SetHintShortCuts(true);
}

TEST(Forms, TheFirstFormMadeIsTheMainFormAndClosingItEndsTheProgram)
{
  Application->SetTitle(L"岚鹊 Dirizaz  v0.4.7 正式版");
  EXPECT_EQ(WindowText(Application->Handle()), L"岚鹊 Dirizaz  v0.4.7 正式版");
  TFormsTestForm* main = nullptr;
  Application->CreateForm(main);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(Application->MainForm(), main);
  EXPECT_TRUE(main->HandleAllocated());
  TFormsTestForm* second = nullptr;
  Application->CreateForm(second);
  EXPECT_EQ(Application->MainForm(), main);
  EXPECT_EQ(second->Owner(), Application);

  main->Show();
  main->Close();
  Application->ProcessMessages();
  EXPECT_TRUE(Application->Terminated());
  Application->DestroyComponents();
  EXPECT_EQ(Application->MainForm(), nullptr);
  EXPECT_EQ(Screen->FormCount(), 0);
}

TEST(FormsOnDesktop, MinimisingTheMainFormMinimisesTheProgramUntilRestored)
{
  TFormsTestForm* main = nullptr;
  Application->CreateForm(main);
  std::vector<UINT> hooked;
  TWindowHook hook = TWindowHook::From([&](TMessage& m) {
    if (m.Msg == WM_SYSCOMMAND) hooked.push_back(static_cast<UINT>(m.WParam & 0xFFF0));
    return false;
  });
  Application->HookMainWindow(hook);
  int minimized = 0, restored = 0;
  Application->OnMinimize = TNotifyEvent::From([&](TObject*) { ++minimized; });
  Application->OnRestore = TNotifyEvent::From([&](TObject*) { ++restored; });
  main->Show();
  PumpFor(30);

  SendMessageW(main->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  PumpFor(30);
  EXPECT_EQ(minimized, 1);
  EXPECT_TRUE(IsIconic(Application->Handle()));
  EXPECT_FALSE(IsWindowVisible(main->Handle()));
  // As a second start of the program asks it to come back.
  SendMessageW(Application->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
  PumpFor(30);
  EXPECT_EQ(restored, 1);
  EXPECT_FALSE(IsIconic(Application->Handle()));
  EXPECT_TRUE(IsWindowVisible(main->Handle()));
  EXPECT_EQ(hooked, (std::vector<UINT>{SC_MINIMIZE, SC_RESTORE}));
  Application->UnhookMainWindow(hook);
  Application->DestroyComponents();
}

// Every other form's window is owned by the main form's: the system keeps
// it above the main window. It goes with the main window when the program
// is minimised and comes back with it, and it outlives a main window made
// anew.
TEST(FormsOnDesktop, TheOtherFormsAreOwnedByTheMainForm)
{
  TFormsTestForm* main = nullptr;
  Application->CreateForm(main);
  TFormsTestForm* dialog = nullptr;
  Application->CreateForm(dialog);
  main->Show();
  dialog->Show();
  PumpFor(30);
  const HWND window = dialog->Handle();
  EXPECT_EQ(GetWindow(window, GW_OWNER), main->Handle());

  SendMessageW(main->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  PumpFor(30);
  EXPECT_FALSE(IsWindowVisible(window));
  SendMessageW(Application->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
  PumpFor(30);
  EXPECT_TRUE(IsWindowVisible(window));

  main->RecreateWnd();
  PumpFor(30);
  EXPECT_EQ(dialog->Handle(), window);
  EXPECT_TRUE(IsWindowVisible(window));
  // Shown again, it is the new main window's, and so is a window of its own
  // made anew.
  dialog->Hide();
  dialog->Show();
  EXPECT_EQ(GetWindow(window, GW_OWNER), main->Handle());
  dialog->RecreateWnd();
  EXPECT_EQ(GetWindow(dialog->Handle(), GW_OWNER), main->Handle());
  Application->DestroyComponents();
}

TEST(Forms, IdleUpdatesActionsAndOnMessageSeesMessagesFirst)
{
  std::unique_ptr<TForm, FreeDeleter> form(new TForm(nullptr));
  form->SetBounds(40, 40, 200, 150);
  auto* panel = new TTestPanel(form.get());
  panel->SetParent(form.get());
  auto* action = new TBasicAction(form.get());
  int updates = 0, executes = 0;
  action->OnUpdate = TNotifyEvent::From([&](TObject*) { ++updates; });
  action->OnExecute = TNotifyEvent::From([&](TObject*) { ++executes; });
  panel->SetAction(action);
  form->Show();
  PumpFor(20);

  // Nothing waiting: the loop's idle pass refreshes the actions, then waits.
  // A late message from the desktop may be handled first; the repeating
  // timer brings the loop back until it has been idle once.
  UINT_PTR wake = SetTimer(nullptr, 0, 30, nullptr);
  for (int i = 0; i < 100 && updates == 0; ++i) Application->HandleMessage();
  KillTimer(nullptr, wake);
  EXPECT_GE(updates, 1);
  panel->Click();
  EXPECT_EQ(executes, 1);

  int taken = 0;
  Application->OnMessage = TMessageEvent::From([&](MSG& msg, bool& handled) {
    if (msg.message == WM_APP + 7) {
      ++taken;
      handled = true;
    }
  });
  bool reached = false;
  panel->WindowProc = TWndMethod::From([&, old = panel->WindowProc](TMessage& m) {
    if (m.Msg == WM_APP + 7) reached = true;
    old(m);
  });
  PostMessageW(panel->Handle(), WM_APP + 7, 0, 0);
  Application->ProcessMessages();
  Application->OnMessage = nullptr;
  EXPECT_EQ(taken, 1);
  EXPECT_FALSE(reached);
  delete action;
  EXPECT_EQ(panel->Action(), nullptr);
}

// Showing a form activates it through the system's own activation: the
// form the focus left hears first, and a form shown again is activated
// again.
TEST(FormsOnDesktop, ShowingAFormActivatesItAndDeactivatesTheOneBefore)
{
  std::vector<std::wstring> heard;
  auto watched = [&](const wchar_t* name) {
    auto* form = new TForm(nullptr);
    form->SetCaption(name);
    form->SetBounds(40, 40, 200, 150);
    form->OnActivate = TNotifyEvent::From([&heard, name](TObject*) { heard.push_back(std::wstring(L"+") + name); });
    form->OnDeactivate = TNotifyEvent::From([&heard, name](TObject*) { heard.push_back(std::wstring(L"-") + name); });
    return std::unique_ptr<TForm, FreeDeleter>(form);
  };
  auto first = watched(L"A");
  auto second = watched(L"B");
  first->Show();
  PumpFor(30);
  EXPECT_EQ(GetActiveWindow(), first->Handle());
  EXPECT_EQ(heard, (std::vector<std::wstring>{L"+A"}));

  heard.clear();
  second->Show();
  PumpFor(30);
  EXPECT_EQ(GetActiveWindow(), second->Handle());
  EXPECT_EQ(heard, (std::vector<std::wstring>{L"-A", L"+B"}));

  heard.clear();
  second->Hide();
  SetActiveWindow(first->Handle());  // as a click on it would
  PumpFor(30);
  second->Show();
  PumpFor(30);
  EXPECT_EQ(heard, (std::vector<std::wstring>{L"-B", L"+A", L"-A", L"+B"}));
  EXPECT_EQ(Screen->ActiveCustomForm(), second.get());
}

// A modal dialog that shows is the active window with the focus on its
// first control, and Enter there presses its default button.
TEST(FormsOnDesktop, AModalDialogTakesTheKeyboardAndEnterPressesItsDefaultButton)
{
  std::unique_ptr<TForm, FreeDeleter> main(new TForm(nullptr));
  main->SetBounds(10, 10, 300, 200);
  main->Show();
  PumpFor(30);
  std::unique_ptr<TForm, FreeDeleter> dialog(new TForm(nullptr));
  dialog->SetBounds(60, 60, 240, 140);
  dialog->SetBorderStyle(bsDialog);
  dialog->SetFormStyle(fsStayOnTop);
  auto* edit = new TEdit(dialog.get());
  edit->SetParent(dialog.get());
  edit->SetBounds(10, 10, 200, 22);
  auto* ok = new TButton(dialog.get());
  ok->SetParent(dialog.get());
  ok->SetBounds(10, 50, 90, 26);
  ok->SetDefault(true);
  ok->SetModalResult(mrOk);
  HWND active = nullptr, focus = nullptr;
  auto* timer = new TTimer(dialog.get());
  timer->SetInterval(100);
  timer->SetOnTimer(TNotifyEvent::From([&](TObject*) {
    timer->SetEnabled(false);
    active = GetActiveWindow();
    focus = GetFocus();
    // The key as the keyboard delivers it, to whatever has the focus.
    PostMessageW(focus ? focus : main->Handle(), WM_KEYDOWN, VK_RETURN, 0x1C0001);
    // A dialog Enter did not reach closes all the same.
    auto* fallback = new TTimer(dialog.get());
    fallback->SetInterval(2000);
    fallback->SetOnTimer(TNotifyEvent::From([&](TObject*) { dialog->SetModalResult(mrAbort); }));
  }));
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  EXPECT_EQ(active, dialog->Handle());
  EXPECT_EQ(focus, edit->Handle());
}

namespace {

// A form with an edit that has the focus whenever the form is active.
struct KeyForm {
  Owned<TForm> form;
  TEdit* edit = nullptr;
};

// Shown, and active once the system has activated it.
KeyForm ShowKeyForm(const wchar_t* caption, int x, bool dialog)
{
  KeyForm k{Owned<TForm>(new TForm(nullptr)), nullptr};
  k.form->SetCaption(caption);
  k.form->SetBounds(x, 40, 260, 140);
  if (dialog) {
    k.form->SetBorderStyle(bsDialog);
    k.form->SetFormStyle(fsStayOnTop);
  }
  k.edit = new TEdit(k.form.get());
  k.edit->SetParent(k.form.get());
  k.edit->SetBounds(10, 10, 200, 22);
  k.form->Show();
  PumpUntil([&] { return GetForegroundWindow() == k.form->Handle(); }, 2000);
  PumpFor(30);
  return k;
}

// A click of the left button at a point of the screen.
void ClickAt(POINT p)
{
  SetCursorPos(p.x, p.y);
  INPUT buttons[2]{};
  buttons[0].type = buttons[1].type = INPUT_MOUSE;
  buttons[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  buttons[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, buttons, sizeof(INPUT));
}

// The form is the foreground window, and a key typed now lands in its edit.
void ExpectTheKeysGoTo(KeyForm& k, wchar_t c)
{
  EXPECT_EQ(GetForegroundWindow(), k.form->Handle());
  TypeCharacter(c);
  EXPECT_TRUE(PumpUntil([&] { return k.edit->Text().find(c) != std::wstring::npos; }, 1000));
}

}  // namespace

// The form that was active goes, whichever way: the form active before it
// is the foreground window again and takes the next key (the system alone
// would activate the owner of every form, the hidden application window).
TEST(FormsOnDesktop, WhenTheActiveFormGoesTheOneBeforeTakesTheKeys)
{
  const struct {
    const char* how;
    void (*go)(Owned<TForm>& dialog);
  } ways[] = {
      {"hidden", [](Owned<TForm>& d) { d->Hide(); }},
      {"closed", [](Owned<TForm>& d) { d->Close(); }},
      {"freed", [](Owned<TForm>& d) { d.reset(); }},
      {"released",
       [](Owned<TForm>& d) {
         TForm* released = d.release();
         bool gone = false;
         released->OnDestroy = TNotifyEvent::From([&](TObject*) { gone = true; });
         released->Release();
         PumpUntil([&] { return gone; }, 2000);
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    KeyForm main = ShowKeyForm(L"main", 20, false);
    KeyForm dialog = ShowKeyForm(L"dialog", 120, true);
    ASSERT_EQ(GetForegroundWindow(), dialog.form->Handle());

    way.go(dialog.form);
    PumpFor(50);
    ExpectTheKeysGoTo(main, L'k');
  }
}

// Which form comes back: the one active before, not the first; a form that
// goes while another is active changes nothing; a form the person hid
// (the main window in the notification area) stays hidden; what the main
// form hides as the program ends activates nothing.
TEST(FormsOnDesktop, TheFormBeforeComesBackAndNoHiddenOrInactiveFormMoves)
{
  {
    SCOPED_TRACE("a dialog opened from a dialog");
    KeyForm main = ShowKeyForm(L"main", 20, false);
    KeyForm first = ShowKeyForm(L"first", 120, true);
    KeyForm second = ShowKeyForm(L"second", 220, true);
    second.form->Hide();
    PumpFor(50);
    ExpectTheKeysGoTo(first, L'f');
  }
  {
    SCOPED_TRACE("a dialog hidden while the main form is active");
    KeyForm main = ShowKeyForm(L"main", 20, false);
    KeyForm dialog = ShowKeyForm(L"dialog", 120, true);
    ClickAt(POINT{30, 100});  // on the main form, beside the dialog
    PumpUntil([&] { return GetForegroundWindow() == main.form->Handle(); }, 1000);
    dialog.form->Hide();
    PumpFor(50);
    ExpectTheKeysGoTo(main, L'm');
  }
  {
    SCOPED_TRACE("the main form hidden");
    KeyForm main = ShowKeyForm(L"main", 20, false);
    main.form->Hide();
    KeyForm dialog = ShowKeyForm(L"dialog", 120, true);
    dialog.form->Hide();
    PumpFor(50);
    // Activating a hidden window would not show it: which window is active
    // tells.
    EXPECT_NE(GetActiveWindow(), main.form->Handle());
    EXPECT_NE(GetForegroundWindow(), main.form->Handle());
    EXPECT_FALSE(IsWindowVisible(main.form->Handle()));
  }
  {
    SCOPED_TRACE("the program ending");
    KeyForm dialog = ShowKeyForm(L"dialog", 120, true);
    TFormsTestForm* main = nullptr;
    Application->CreateForm(main);
    main->OnClose = TCloseEvent::From([&](TObject*, TCloseAction&) { main->Hide(); });
    main->Show();
    PumpUntil([&] { return GetForegroundWindow() == main->Handle(); }, 2000);
    int activated = 0;
    dialog.form->OnActivate = TNotifyEvent::From([&](TObject*) { ++activated; });
    main->Close();
    PumpFor(50);
    EXPECT_NE(GetForegroundWindow(), dialog.form->Handle());
    EXPECT_EQ(activated, 0);
    Application->DestroyComponents();
  }
  {
    SCOPED_TRACE("a stay-on-top form hidden as the program ends");
    // The system activates the window below the one it hides when that one
    // is no pop-up (a single border: no owner to fall back on).
    KeyForm below = ShowKeyForm(L"below", 20, true);
    KeyForm above = ShowKeyForm(L"above", 120, true);
    above.form->SetBorderStyle(bsSingle);
    PumpUntil([&] { return GetForegroundWindow() == above.form->Handle(); }, 2000);
    int activated = 0;
    below.form->OnActivate = TNotifyEvent::From([&](TObject*) { ++activated; });
    {
      TProgramEnd ending;
      above.form->Hide();
      PumpFor(50);
    }
    EXPECT_NE(GetActiveWindow(), below.form->Handle());
    EXPECT_EQ(activated, 0);
  }
}
