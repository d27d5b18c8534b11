// The delete, delete-all, automatic-shutdown and mini-browser windows.
#include <gtest/gtest.h>

#include <exdispid.h>

#include "app/DeleteDialog.h"
#include "app/DeleteAllDialog.h"
#include "app/ShutdownWindow.h"
#include "app/MiniBrowser.h"
#include "engine/TaskList.h"
#include "platform/Timers.h"
#include "tests/app/AppTestUtil.h"
#include "tests/support/Pump.h"
#include "tests/support/TempFolder.h"
#include "tests/widgets/BrowserTestUtil.h"
#include "widgets/UniClasses.h"

using namespace kestr::test;

namespace {

std::wstring ControlText(TControl* control)
{
  return control ? control->Caption() : L"<missing>";
}

TEST(SmallWindowsOnDesktop, EachIsReadFromItsLayoutWithItsCaptions)
{
  auto f10 = MakeForm<TUniForm10>();
  EXPECT_EQ(f10->Caption(), L"删除任务");
  EXPECT_EQ(f10->BorderStyle(), bsDialog);
  EXPECT_EQ(f10->FormStyle(), fsStayOnTop);
  EXPECT_EQ(ControlText(f10->UniLabel1), L"确定要删除当前选中的任务吗?");
  EXPECT_EQ(ControlText(f10->UniCheckBox1), L"同时删除文件");
  EXPECT_EQ(ControlText(f10->UniBitBtn1), L"确认删除");
  EXPECT_EQ(ControlText(f10->UniBitBtn2), L"取消");

  auto f11 = MakeForm<TUniForm11>();
  EXPECT_EQ(f11->Caption(), L"删除全部任务");
  EXPECT_EQ(ControlText(f11->UniLabel1), L"确定要删除全部的任务吗?");
  EXPECT_EQ(ControlText(f11->UniCheckBox1), L"同时删除文件");
  EXPECT_EQ(ControlText(f11->UniBitBtn1), L"确认删除");
  EXPECT_EQ(ControlText(f11->UniBitBtn2), L"取消");

  auto f13 = MakeForm<TUniForm13>();
  EXPECT_EQ(f13->Caption(), L"岚鹊自动关机");
  EXPECT_EQ(f13->BorderStyle(), bsSingle);
  EXPECT_EQ(f13->FormStyle(), fsStayOnTop);
  EXPECT_EQ(ControlText(f13->UniLabel1), L"计划的下载任务已经全部完成");
  EXPECT_EQ(ControlText(f13->UniLabel2), L"系统将在X秒后自动关机");
  EXPECT_EQ(ControlText(f13->UniButton1), L"取消关机");
  ASSERT_NE(f13->Timer1, nullptr);
  EXPECT_FALSE(f13->Timer1->Enabled());
  EXPECT_EQ(f13->Timer1->Interval(), 1000u);

  auto f15 = MakeForm<TUniForm15>();
  EXPECT_EQ(f15->Caption(), L"岚鹊 Brinmoor 简化版");
  EXPECT_EQ(ControlText(f15->UniSpeedButton1), L"后退");
  EXPECT_EQ(ControlText(f15->UniSpeedButton2), L"前进");
  EXPECT_EQ(ControlText(f15->UniSpeedButton3), L"刷新");
  EXPECT_EQ(ControlText(f15->UniSpeedButton5), L"关闭");
  ASSERT_TRUE(f15->HostedBrowser1 && f15->HostedBrowser2);
  EXPECT_FALSE(f15->HostedBrowser2->Visible());
}

// Tasks with files in a folder of their own, rows in the fake main window.
class RemovalOnDesktop : public testing::Test {
protected:
  void SetUp() override
  {
    Tasks.Reset();
    SetTaskListFolder(lists.Path());
  }
  void TearDown() override
  {
    Tasks.Reset();
    SetTaskListFolder(L"");
  }
  // A finished task "name" with its media file and a partial file.
  int AddTask(const std::wstring& name)
  {
    Rmusic r;
    r.Title = name;
    r.FileName = name;
    r.Folder = media.Path() + L"\\";
    r.Ext = L".flv";
    r.Url = L"http://127.0.0.1/" + name + L".flv";
    r.State = StateDone;
    r.Live = -1;
    WriteFileBytes(MediaFile(name), "FLV");
    WriteFileBytes(MediaFile(name) + L".bc", "FL");
    return Tasks.Append(r);
  }
  std::wstring MediaFile(const std::wstring& name) const { return media / (name + L".flv"); }
  std::wstring ListText() const
  {
    TUniStringList list;
    list.LoadFromFile(lists / TaskListFileName);
    return list.Text();
  }

  TempFolder lists, media;
  FakeMainWindow main;
};

TEST_F(RemovalOnDesktop, DeleteSelectedRemovesTheSelectedTrashRowsForGoodAndNothingElse)
{
  for (bool deleteFiles : {true, false}) {
    SCOPED_TRACE(deleteFiles);
    Tasks.Reset();
    main.trash->Items()->Clear();
    main.downloaded->Items()->Clear();
    main.timerSwitches.clear();
    int kept = AddTask(L"kept"), gone1 = AddTask(L"gone1"), gone2 = AddTask(L"gone2"), done = AddTask(L"done");
    int doneKept = AddTask(L"doneKept");
    FakeMainWindow::AddRow(main.trash, kept);
    FakeMainWindow::AddRow(main.trash, gone1, true);
    FakeMainWindow::AddRow(main.trash, gone2, true);
    FakeMainWindow::AddRow(main.downloaded, done, true);
    FakeMainWindow::AddRow(main.downloaded, doneKept);

    auto dialog = MakeForm<TUniForm10>();
    dialog->UniCheckBox1->SetCheckedProp(deleteFiles);
    Press(dialog->UniBitBtn1);

    ASSERT_EQ(main.trash->Items()->Count(), 1);
    EXPECT_EQ(main.trash->Items()->Item(0)->Caption(), std::to_wstring(kept));
    // A row left selected in the (hidden) downloaded list is not touched.
    ASSERT_EQ(main.downloaded->Items()->Count(), 2);
    for (int slot : {gone1, gone2}) {
      EXPECT_EQ(Tasks[slot].Live.load(), 0);
      EXPECT_EQ(Tasks[slot].StopFlag.load(), -1);
    }
    for (int slot : {kept, done}) {
      EXPECT_EQ(Tasks[slot].Live.load(), -1);
      EXPECT_EQ(Tasks[slot].StopFlag.load(), 0);
    }

    // Gone from the saved list, whatever became of the files.
    const std::wstring text = ListText();
    EXPECT_NE(text.find(L"<N>kept\r\n"), std::wstring::npos);
    EXPECT_NE(text.find(L"<N>doneKept\r\n"), std::wstring::npos);
    EXPECT_NE(text.find(L"<N>done\r\n"), std::wstring::npos);
    for (const wchar_t* name : {L"gone1", L"gone2"}) {
      EXPECT_EQ(text.find(std::wstring(L"<N>") + name + L"\r\n"), std::wstring::npos) << name;
      EXPECT_EQ(PathExists(MediaFile(name)), !deleteFiles) << name;
      EXPECT_EQ(PathExists(MediaFile(name) + L".bc"), !deleteFiles) << name;
    }
    EXPECT_TRUE(PathExists(MediaFile(L"kept")));
    EXPECT_TRUE(PathExists(MediaFile(L"doneKept")));
    EXPECT_TRUE(PathExists(MediaFile(L"done")));
    EXPECT_TRUE(PathExists(MediaFile(L"done") + L".bc"));

    // The main window's timers were off meanwhile and run again: those
    // that ran before, not the one-shot update check that has run.
    EXPECT_EQ(main.timerSwitches, (std::vector<bool>{false, true}));
    EXPECT_EQ(main.timersOn, 0x33u);
    EXPECT_FALSE(dialog->UniCheckBox1->Checked());
    EXPECT_FALSE(dialog->Visible());
  }
}

TEST_F(RemovalOnDesktop, TheDialogShownModallyEndsWithTheRemoval)
{
  const int slot = AddTask(L"m");
  FakeMainWindow::AddRow(main.trash, slot, true);
  auto dialog = MakeForm<TUniForm10>();
  TTimer press(nullptr);
  press.SetInterval(20);
  press.SetOnTimer(TNotifyEvent::From([&](TObject*) {
    if (!dialog->Visible()) return;
    press.SetEnabled(false);
    Press(dialog->UniBitBtn1);
  }));
  EXPECT_EQ(dialog->ShowModal(), mrCancel);
  EXPECT_EQ(main.trash->Items()->Count(), 0);
  EXPECT_EQ(Tasks[slot].Live.load(), 0);
  EXPECT_FALSE(dialog->Visible());
}

TEST_F(RemovalOnDesktop, DeleteAllEmptiesTheListOfTheActiveTab)
{
  int d1 = AddTask(L"d1"), d2 = AddTask(L"d2"), t1 = AddTask(L"t1");
  FakeMainWindow::AddRow(main.downloaded, d1);
  FakeMainWindow::AddRow(main.downloaded, d2);
  FakeMainWindow::AddRow(main.trash, t1);

  auto dialog = MakeForm<TUniForm11>();
  main.downloadedTab = true;
  dialog->UniCheckBox1->SetCheckedProp(true);
  Press(dialog->UniBitBtn1);
  EXPECT_EQ(main.downloaded->Items()->Count(), 0);
  EXPECT_EQ(main.trash->Items()->Count(), 1);
  EXPECT_EQ(Tasks[d1].Live.load(), 0);
  EXPECT_EQ(Tasks[d2].StopFlag.load(), -1);
  EXPECT_EQ(Tasks[t1].Live.load(), -1);
  EXPECT_FALSE(PathExists(MediaFile(L"d1")));
  EXPECT_FALSE(PathExists(MediaFile(L"d2") + L".bc"));
  EXPECT_FALSE(dialog->UniCheckBox1->Checked());

  // Any other tab: the trash, files kept when not asked.
  main.downloadedTab = false;
  Press(dialog->UniBitBtn1);
  EXPECT_EQ(main.trash->Items()->Count(), 0);
  EXPECT_EQ(Tasks[t1].Live.load(), 0);
  EXPECT_TRUE(PathExists(MediaFile(L"t1")));
  EXPECT_EQ(ListText().find(L"<N>t1"), std::wstring::npos);
  EXPECT_TRUE(main.timerSwitches.empty());  // this dialog leaves the timers alone
}

// The countdown's calls at zero, recorded instead of made.
struct ShutdownRecorder {
  static inline std::vector<std::string> requests;
  static inline int terminations = 0;
  static bool Shutdown(const std::string& machine, const std::string& message, unsigned timeout, bool force,
                       bool reboot)
  {
    requests.push_back(machine + "|" + message + "|" + std::to_string(timeout) + "|" + (force ? "1" : "0") +
                       (reboot ? "1" : "0"));
    return false;  // refused: nothing is reported
  }
  static void Terminate() { ++terminations; }

  decltype(ShutdownSystemCall) savedShutdown = ShutdownSystemCall;
  decltype(TerminateProgramCall) savedTerminate = TerminateProgramCall;

  ShutdownRecorder()
  {
    requests.clear();
    terminations = 0;
    ShutdownSystemCall = Shutdown;
    TerminateProgramCall = Terminate;
  }
  ~ShutdownRecorder()
  {
    ShutdownSystemCall = savedShutdown;
    TerminateProgramCall = savedTerminate;
  }
};

TEST(ShutdownWindowOnDesktop, CountsDownThirtySecondsThenAsksTheSystem)
{
  ShutdownRecorder recorder;
  FakeMainWindow main;
  auto window = MakeForm<TUniForm13>();
  window->StartCountdown();
  EXPECT_TRUE(window->Visible());
  EXPECT_TRUE(window->Timer1->Enabled());
  EXPECT_EQ(window->UniLabel2->Caption(), L"");
  EXPECT_EQ(main.autoShutdownUnchecks, 1);

  // The window's own timer, ticking five times a second instead of once:
  // each tick is far enough from the next to be seen.
  window->Timer1->SetInterval(200);
  EXPECT_TRUE(PumpUntil([&] { return window->UniLabel2->Caption() == L"系统将在29秒后自动关机"; }, 5000));
  EXPECT_TRUE(PumpUntil([&] { return window->UniLabel2->Caption() == L"系统将在0秒后自动关机"; }, 15000));
  EXPECT_TRUE(ShutdownRecorder::requests.empty());

  // What a close saves is on disk before the system is asked: the main
  // window's automatic-shutdown test reads the list file then. The 31st
  // tick asks.
  ASSERT_TRUE(PumpUntil([] { return !ShutdownRecorder::requests.empty(); }, 5000));
  PumpFor(400);
  ASSERT_EQ(ShutdownRecorder::requests.size(), 1u);
  EXPECT_EQ(ShutdownRecorder::requests[0], GetComputerNameStr() + "|系统将要关机！|0|00");
  EXPECT_EQ(ShutdownRecorder::terminations, 1);
  EXPECT_FALSE(window->Timer1->Enabled());
  EXPECT_FALSE(window->Visible());
  EXPECT_FALSE(GetComputerNameStr().empty());
}

TEST(ShutdownWindowOnDesktop, CancelAndTheCloseBoxStopTheCountdown)
{
  ShutdownRecorder recorder;
  FakeMainWindow main;
  auto window = MakeForm<TUniForm13>();
  // The window's own timer, five ticks a second: three more would end the
  // countdown well within the wait below.
  window->Timer1->SetInterval(200);
  for (bool viaButton : {true, false}) {
    window->StartCountdown(3);
    ASSERT_TRUE(PumpUntil([&] { return window->UniLabel2->Caption() == L"系统将在2秒后自动关机"; }, 5000))
        << viaButton;
    const int unchecks = main.autoShutdownUnchecks;
    if (viaButton)
      Press(window->UniButton1);
    else
      SendMessageW(window->Handle(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(window->Visible()) << viaButton;
    EXPECT_GT(main.autoShutdownUnchecks, unchecks) << viaButton;
    // No tick comes any more.
    PumpFor(1500);
    EXPECT_EQ(window->UniLabel2->Caption(), L"系统将在2秒后自动关机") << viaButton;
    EXPECT_FALSE(window->Timer1->Enabled()) << viaButton;
  }
  EXPECT_TRUE(ShutdownRecorder::requests.empty());
  EXPECT_EQ(ShutdownRecorder::terminations, 0);
}

TEST(MiniBrowserOnDesktop, NewWindowsOpenInTheVisibleBrowser)
{
  auto window = MakeForm<TUniForm15>();
  window->Show();
  // No history yet: the buttons do nothing and raise nothing.
  PressWithMouse(window->UniSpeedButton1);
  PressWithMouse(window->UniSpeedButton2);

  DISPPARAMS title{};
  OleVariant text(std::wstring(L"岚鹊页面"));
  title.rgvarg = text.Ptr();
  title.cArgs = 1;
  window->HostedBrowser1->InvokeEvent(DISPID_TITLECHANGE, &title);
  EXPECT_EQ(window->Caption(), L"岚鹊页面");
  // A page's title is its own words: on one line in the caption.
  OleVariant hostile(std::wstring(L"a\r\nb\tc\x1b\x7f\u2028d"));
  title.rgvarg = hostile.Ptr();
  window->HostedBrowser1->InvokeEvent(DISPID_TITLECHANGE, &title);
  EXPECT_EQ(window->Caption(), L"a  b c   d");

  // A page asks for a new window: the hidden browser is given.
  const NewWindowAnswer answer = FireNewWindow(window->HostedBrowser1);
  ASSERT_NE(answer.target.Get(), nullptr);
  EXPECT_FALSE(answer.cancelled);
  ComPtr<IUnknown> a = answer.target.As<IUnknown>(IID_IUnknown);
  ComPtr<IUnknown> b = ComPtr<IWebBrowser2>(window->HostedBrowser2->DefaultInterface()).As<IUnknown>(IID_IUnknown);
  EXPECT_EQ(a.Get(), b.Get());

  // What the hidden browser is asked to open goes to the visible one.
  std::vector<std::wstring> shown;
  window->HostedBrowser1->OnBeforeNavigate2 =
      TEWBBeforeNavigate2Event::From([&](TObject*, IDispatch*, const std::wstring& url, int, const std::wstring&,
                                         const VARIANT&, const std::wstring&, bool& c) {
        shown.push_back(url);
        c = url != L"about:blank";  // no traffic in this test
      });
  window->HostedBrowser2->Navigate(L"http://127.0.0.1:9/popup");
  ASSERT_TRUE(PumpUntil([&] { return !shown.empty(); }));
  EXPECT_EQ(shown[0], L"http://127.0.0.1:9/popup");

  // Closing leaves a blank page behind.
  PressWithMouse(window->UniSpeedButton5);
  EXPECT_FALSE(window->Visible());
  ASSERT_TRUE(PumpUntil([&] { return shown.back() == L"about:blank"; }));
}

// The hidden browser hands every address on and never loads it itself; the
// close box, like "关闭", leaves a blank page behind.
TEST(MiniBrowserOnDesktop, TheHiddenBrowserNeverLoadsAndTheCloseBoxBlanksThePage)
{
  auto window = MakeForm<TUniForm15>();
  window->Show();
  std::vector<std::wstring> shown;
  window->HostedBrowser1->OnBeforeNavigate2 =
      TEWBBeforeNavigate2Event::From([&](TObject*, IDispatch*, const std::wstring& url, int, const std::wstring&,
                                         const VARIANT&, const std::wstring&, bool& c) {
        shown.push_back(url);
        c = url != L"about:blank";  // no traffic in this test
      });
  bool hiddenWent = false;
  window->HostedBrowser2->OnNavigateComplete2 =
      TEWBNavigateCompleteEvent::From([&](TObject*, IDispatch*, const std::wstring&) { hiddenWent = true; });
  window->HostedBrowser2->OnNavigateError = TEWBNavigateErrorEvent::From(
      [&](TObject*, IDispatch*, const std::wstring&, const std::wstring&, int, bool&) { hiddenWent = true; });
  window->HostedBrowser2->Navigate(L"http://127.0.0.1:9/popup");
  ASSERT_TRUE(PumpUntil([&] { return !shown.empty(); }));
  PumpFor(1000);
  EXPECT_FALSE(hiddenWent);
  EXPECT_EQ(shown, std::vector<std::wstring>{L"http://127.0.0.1:9/popup"});

  SendMessageW(window->Handle(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(window->Visible());
  ASSERT_TRUE(PumpUntil([&] { return shown.back() == L"about:blank"; }));
}

}  // namespace
