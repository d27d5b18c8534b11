// Forms and the application: layouts, closing, modal forms, hints, the
// application window, and synchronised calls served by pumping waits.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "platform/Application.h"
#include "platform/Forms.h"
#include "platform/Threads.h"
#include "platform/Timers.h"
#include "tests/platform/TestControls.h"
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

struct FreeDeleter {
  void operator()(TObject* o) const { o->Free(); }
};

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

  POINT p = panel->ClientToScreen(POINT{50, 25});
  SetCursorPos(p.x, p.y);
  TMessage move{WM_MOUSEMOVE, 0, MAKELPARAM(50, 25), 0};
  Application->HintMouseMessage(panel, move);
  EXPECT_EQ(Application->HintControl(), panel);
  ASSERT_TRUE(Application->ActivateHint(p));
  THintWindow* hint = Application->HintWindow();
  ASSERT_NE(hint, nullptr);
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
