// The simple converter driving a stand-in converter (tests/tools/fake_tool).
#include <gtest/gtest.h>

#include <algorithm>

#include "app/ComponentDownload.h"
#include "app/ConverterWindow.h"
#include "platform/ImageList.h"
#include "platform/SysUtils.h"
#include "platform/Timers.h"
#include "tests/app/AppTestUtil.h"
#include "tests/support/Pump.h"
#include "tests/support/TempFolder.h"
#include "widgets/UniSysUtils.h"

using namespace kestr::test;

namespace {

// Each test gets a fresh task table, a copy of the fake tool named ffmpeg.exe in its own temporary
// folder, a media folder whose name has a space, and a message box hook that records instead of
// showing.
class ConverterOnDesktop : public testing::Test {
protected:
  void SetUp() override
  {
    Tasks.Reset();
    tool = tools / L"ffmpeg.exe";
    // The tool is copied under the name ffmpeg.exe so that processes can be matched by image path,
    // and so that control files such as ffmpeg.hold, ffmpeg.fail and the log sit beside it.
    ASSERT_TRUE(CopyFileW(StandInTool().c_str(), tool.c_str(), FALSE));
    SetConverterPath(tool);
    folder = media / L"my videos";
    ASSERT_TRUE(WideForceDirectories(folder));
    // The trailing backslash lets paths be built as folder + name + extension, and it is why the
    // expected open-folder path further down is folder followed by another backslash.
    folder += L"\\";
    savedBox = WideMessageBoxCall;
    boxes().clear();
    // The lambda captures nothing, so it records through the static boxes() list, one
    // "caption|text|flags" entry per box; answering IDOK means no modal box ever blocks a test.
    WideMessageBoxCall = [](HWND, const wchar_t* text, const wchar_t* caption, UINT flags) -> int {
      boxes().push_back(std::wstring(caption) + L"|" + text + L"|" + std::to_wstring(flags));
      return IDOK;
    };
    form = MakeForm<TUniForm14>();
  }
  void TearDown() override
  {
    // The form is destroyed first, while the recording hook and converter path are still in place;
    // only then are the globals put back.
    form.reset();
    WideMessageBoxCall = savedBox;
    SetConverterPath(L"");
    Tasks.Reset();
  }
  static std::vector<std::wstring>& boxes()
  {
    static std::vector<std::wstring> list;
    return list;
  }
  // A finished task whose files (extensions) lie in the folder, as a
  // checked row of list; with a format, the row names the file it converts.
  TListItem* AddRow(TCustomListView* list, const std::wstring& name, std::initializer_list<const wchar_t*> exts,
                    const std::wstring& format = L"")
  {
    Rmusic r;
    r.FileName = name;
    r.Title = name;
    r.Folder = folder;
    r.Live = -1;
    // The slot returned by Append is what the row's caption holds, tying the row to its task.
    int slot = Tasks.Append(r);
    for (const wchar_t* ext : exts) WriteFileBytes(folder + name + ext, "video");
    TListItem* row = list->Items()->Add();
    row->SetCaption(std::to_wstring(slot));
    // The sub-items are name, two placeholder strings and the folder; a format, when given, is
    // added after them.
    for (const std::wstring& s : {name, std::wstring(L"src"), std::wstring(L"id"), folder}) row->SubItems()->Add(s);
    if (!format.empty()) row->SubItems()->Add(format);
    row->SetChecked(true);
    return row;
  }
  std::string Log() const { return ReadFileBytes(tool + L".log"); }
  // Each run of the tool appends one line ending in a newline, so counting newlines counts runs.
  long Runs() const
  {
    const std::string log = Log();
    return std::count(log.begin(), log.end(), '\n');
  }

  TempFolder tools, media;
  std::wstring tool, folder;
  decltype(WideMessageBoxCall) savedBox = nullptr;
  Owned<TUniForm14> form;
};

TEST_F(ConverterOnDesktop, RunsTheConverterWithTheCommandLineOfTheTarget)
{
  form->Show();
  // Starting another ffmpeg.exe from a different folder checks that the window ends only the
  // converter it started itself.
  Bystander other(L"ffmpeg.exe");
  TListItem* row = AddRow(form->ListView1, L"a b", {L".m4v"}, L"m4v");
  // BM_CLICK goes through SendMessageW, so Press returns only once the click handler, and with it
  // the whole conversion, has finished; the checks below rely on this.
  Press(form->Button(1));  // to 3GP

  const std::wstring input = folder + L"a b.m4v";
  const std::wstring output = folder + L"转换\\a b.3gp";
  // The log holds the exact command line: the quoted tool path, the options, and an output in a 转换
  // subfolder of the input's folder; every double space is part of what is expected.
  const std::string expected = "\"" + WideToString(tool) + "\" -y -i  \"" + WideToString(input) + "\"   -b 128000 -r 15 " +
                               "-s 176x144 -acodec libfaac -ac 2 -ar 16000 -ab 24 -f 3gp  \"" + WideToString(output) +
                               "\"  \n";
  EXPECT_EQ(Log(), expected);
  EXPECT_TRUE(PathExists(output));
  // Image 1 is the "done" image of ImageList2 (see the layout test).
  EXPECT_EQ(row->ImageIndex(), 1);
  EXPECT_EQ(form->Label2->Caption(), L"全部转换完毕");
  EXPECT_EQ(form->UniProgressBar11->Max(), 1);
  EXPECT_EQ(form->UniProgressBar11->Position(), 1);
  EXPECT_EQ(form->ProgressBar1->Max(), 1000);  // the converter's 10 s duration
  ASSERT_EQ(boxes().size(), 1u);
  // Eleven characters are compared: the two-character caption, the bar, the six-character message
  // and two carriage returns. Anything after them in the text is not checked.
  EXPECT_EQ(boxes()[0].substr(0, 11), L"合并|转换全部完毕\r\r");
  // After a run, cancel is disabled again while the conversion buttons are enabled.
  EXPECT_FALSE(form->UniButton1->Enabled());
  EXPECT_TRUE(form->Button(1)->Enabled());
  EXPECT_TRUE(form->Button(31)->Enabled());
  EXPECT_TRUE(PathExists(input));  // kept unless asked

  // The MP4 page to FLV: its own command line.
  DeleteFileW((tool + L".log").c_str());
  // This row has no format column; button 14 belongs to the MP4 page.
  AddRow(form->UniListView1, L"c", {L".mp4"});
  Press(form->Button(14));
  EXPECT_EQ(Log(), "\"" + WideToString(tool) + "\" -i  \"" + WideToString(folder) + "c.mp4\"   -y -ar 22050  \"" +
                       WideToString(folder) + "转换\\c.flv\"  \n");
  // A converter of the same name that this window did not start runs on.
  EXPECT_TRUE(other.Running());
}

TEST_F(ConverterOnDesktop, EachOfTheTwelveButtonsRunsItsOwnCommandLine)
{
  form->Show();
  const char* const to3gp = " -b 128000 -r 15 -s 176x144 -acodec libfaac -ac 2 -ar 16000 -ab 24 -f 3gp ";
  const char* const toAvi = "  -f avi  -acodec mp2 -ac 2 -ar 22050 -r 23.976  ";
  struct Case {
    int button;
    TCustomListView* list;  // the button's page
    const wchar_t* input;   // the file the row's task has
    const char* head;
    const char* options;
    const wchar_t* output;
  } cases[] = {
      // Downloaded FLV files.
      {1, form->ListView1, L".f4v", " -y -i ", to3gp, L".3gp"},
      {2, form->ListView1, L".flv", " -y -i ", " -f mp4  -acodec libfaac -async 1 -s 480x320 ", L".mp4"},
      {3, form->ListView1, L".m4v", "  -i ", toAvi, L".avi"},
      // Downloaded MP4 files.
      {13, form->UniListView1, L".mp4", " -y -i ", to3gp, L".3gp"},
      {14, form->UniListView1, L".mp4", " -i ", " -y -ar 22050 ", L".flv"},
      {15, form->UniListView1, L".mp4", "  -i ", toAvi, L".avi"},
      // Merged FLV files (a hidden page).
      {21, form->ListView2, L".flv", " -y -i ", "-b 128 -r 15 -s 176x144 -acodec amr_nb -ar 8000 -ac 1 -ab 12 -f 3gp ",
       L".3gp"},
      {22, form->ListView2, L".flv", " -y -i ", " -f mp4 -async 1 -s 480x320   -qscale 7 -dts_delta_threshold 1 ",
       L".mp4"},
      {23, form->ListView2, L".flv", "  -i ", "  -y -ar 22050  ", L".avi"},
      // Merged MP4 files (a hidden page).
      {29, form->UniListView2, L".mp4", " -y -i ", "-b 128 -r 15 -s 176*144 -acodec amr_nb -ar 8000 -ac 1 -ab 12 -f 3gp ",
       L".3gp"},
      {30, form->UniListView2, L".mp4", " -i ", " -y -ar 22050 ", L".flv"},
      {31, form->UniListView2, L".mp4", "  -i ", "  -y -ar 22050  ", L".avi"},
  };
  // Each case starts with an empty log and box list and uses a name unique to its button. The
  // page's list is cleared at the end, so a later case on the same page converts only its own row.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    DeleteFileW((tool + L".log").c_str());
    boxes().clear();
    const std::wstring name = L"v " + std::to_wstring(c.button);
    AddRow(c.list, name, {c.input});
    // Pressed as the mouse would.
    Press(form->Button(c.button));
    const std::wstring output = folder + L"转换\\" + name + c.output;
    // The expected line is built as tool, head, a space, quoted input, two spaces, options, a
    // space, quoted output and two spaces. For example, button 14's head " -i " gives `" -i  "`,
    // which matches the first test.
    EXPECT_EQ(Log(), "\"" + WideToString(tool) + "\"" + c.head + " \"" + WideToString(folder + name + c.input) + "\"  " +
                         c.options + " \"" + WideToString(output) + "\"  \n");
    EXPECT_TRUE(PathExists(output));
    EXPECT_EQ(form->Label2->Caption(), L"全部转换完毕");
    ASSERT_EQ(boxes().size(), 1u);
    c.list->Items()->Clear();
  }
}

TEST_F(ConverterOnDesktop, EachFileOfATaskConvertsOnItsOwnRow)
{
  Rmusic r;
  r.FileName = L"two";
  r.Title = L"two";
  r.Folder = folder;
  r.State = StateDownloaded;
  r.Live = -1;
  Tasks.Append(r);
  for (const wchar_t* ext : {L".flv", L".m4v", L".mp4"}) WriteFileBytes(folder + L"two" + ext, "video");
  // The lists are built from the task table here rather than by AddRow; the three files give two
  // rows on the FLV page (.flv and .m4v) and one on the MP4 page (.mp4), as the counts below
  // assert.
  FillConverterLists(form->ListView1, form->UniListView1);
  ASSERT_EQ(form->ListView1->Items()->Count(), 2);
  for (int i = 0; i < 2; ++i) form->ListView1->Items()->Item(i)->SetChecked(true);
  form->UniCheckBox3->SetCheckedProp(true);  // delete the originals
  Press(form->Button(1));                    // to 3GP
  const std::string log = Log();
  EXPECT_NE(log.find("\"" + WideToString(folder) + "two.flv\"   -b"), std::string::npos) << log;
  EXPECT_NE(log.find("\"" + WideToString(folder) + "two.m4v\"   -b"), std::string::npos) << log;
  // Neither overwrites the other's output.
  EXPECT_TRUE(PathExists(folder + L"转换\\two.3gp"));
  // The .m4v source keeps its extension in the output name, so its result does not collide with
  // the .flv source's two.3gp.
  EXPECT_TRUE(PathExists(folder + L"转换\\two.m4v.3gp"));
  EXPECT_EQ(Runs(), 2);
  EXPECT_FALSE(PathExists(folder + L"two.flv"));
  EXPECT_FALSE(PathExists(folder + L"two.m4v"));
  // The .mp4 file is on the other page and was not converted, so the delete option leaves it
  // alone.
  EXPECT_TRUE(PathExists(folder + L"two.mp4"));
  ASSERT_EQ(form->UniListView1->Items()->Count(), 1);
}

TEST_F(ConverterOnDesktop, ReadsTheConvertersProgress)
{
  std::string console;
  const std::string line = "\"" + WideToString(tool) + "\" -i \"in\" \"" + WideToString(folder) + "out.avi\"";
  // The tool's console output is returned through console, and ProgressBar1 is driven from it: Max
  // 1000 for "Duration: 00:00:10.00" means the bar counts hundredths of a second.
  EXPECT_EQ(form->RunFfmpegCaptured(line, SW_HIDE, console), 0);
  EXPECT_NE(console.find("Duration: 00:00:10.00"), std::string::npos);
  EXPECT_EQ(form->ProgressBar1->Max(), 1000);
  EXPECT_EQ(form->ProgressBar1->Position(), 750);  // the last time= it printed
  // -1 is returned when the program cannot be started at all, as opposed to 0 for a run that
  // exited normally.
  EXPECT_EQ(form->RunFfmpegCaptured("\"" + WideToString(folder) + "missing.exe\"", SW_HIDE, console), -1);
}

TEST_F(ConverterOnDesktop, SkipsExistingOutputsAndDeletesOriginalsOnlyWhenMade)
{
  Bystander other(L"ffmpeg.exe");
  TListItem* done = AddRow(form->ListView1, L"done", {L".flv"});
  WideForceDirectories(folder + L"转换");
  WriteFileBytes(folder + L"转换\\done.avi", "earlier");
  TListItem* fresh = AddRow(form->ListView1, L"fresh", {L".flv"});
  form->UniCheckBox1->SetCheckedProp(true);  // skip existing
  form->UniCheckBox3->SetCheckedProp(true);  // delete the original
  Press(form->Button(3));                    // to AVI
  // With skip-existing set, the earlier output is left untouched and no run is made for it. Its
  // original is still deleted and its row is still marked done.
  EXPECT_EQ(ReadFileBytes(folder + L"转换\\done.avi"), "earlier");
  EXPECT_FALSE(PathExists(folder + L"done.flv"));
  EXPECT_EQ(done->ImageIndex(), 1);
  EXPECT_TRUE(PathExists(folder + L"转换\\fresh.avi"));
  EXPECT_FALSE(PathExists(folder + L"fresh.flv"));
  EXPECT_EQ(fresh->ImageIndex(), 1);
  EXPECT_EQ(Runs(), 1);  // only "fresh" ran

  // A converter that fails leaves the original where it is.
  WriteFileBytes(tools / L"ffmpeg.fail", "");
  TListItem* failed = AddRow(form->ListView1, L"failed", {L".flv"});
  // Only the new row stays checked, so a single run is made.
  done->SetChecked(false);
  fresh->SetChecked(false);
  Press(form->Button(3));
  EXPECT_TRUE(PathExists(folder + L"failed.flv"));
  EXPECT_EQ(failed->ImageIndex(), 0);
  EXPECT_EQ(form->UniProgressBar11->Position(), 1);  // counted all the same
  EXPECT_TRUE(other.Running());
}

TEST_F(ConverterOnDesktop, CancelStopsTheConverterAndRemovesItsOutput)
{
  // ffmpeg.hold keeps the window's converter running until it is ended, which gives the timer time
  // to press cancel.
  WriteFileBytes(tools / L"ffmpeg.hold", "");
  Bystander other(L"ffmpeg.exe");
  AddRow(form->UniListView1, L"long", {L".mp4"});
  AddRow(form->UniListView1, L"next", {L".mp4"});
  form->UniCheckBox4->SetCheckedProp(true);  // delete the original: not on a cancel
  form->Show();
  // The cancel button, pressed while the converter prints progress.
  TTimer press(nullptr);
  // Every 50 ms the timer checks whether progress has appeared. The first time it has, the timer
  // turns itself off and presses cancel; this happens while Press(Button(13)) below is still
  // inside its click handler, so the conversion loop must keep dispatching messages.
  press.SetInterval(50);
  press.SetOnTimer(TNotifyEvent::From([&](TObject*) {
    if (form->ProgressBar1->Position() <= 0) return;
    press.SetEnabled(false);
    EXPECT_TRUE(form->UniButton1->Enabled());
    Press(form->UniButton1);
  }));
  Press(form->Button(13));  // to 3GP
  EXPECT_EQ(form->Label2->Caption(), L"转换过程被取消");
  EXPECT_FALSE(PathExists(folder + L"转换\\long.3gp"));
  EXPECT_TRUE(PathExists(folder + L"long.mp4"));
  // The cancel stops the whole batch, not just the current file.
  EXPECT_EQ(Runs(), 1);  // "next" never ran
  EXPECT_TRUE(boxes().empty());
  EXPECT_TRUE(form->Button(13)->Enabled());
  EXPECT_FALSE(form->UniButton1->Enabled());
  // The window's own converter has ended; another one runs on.
  EXPECT_EQ(ProcessesRunningFrom(tool), 0);
  EXPECT_TRUE(other.Running());
}

TEST_F(ConverterOnDesktop, NothingMadeIsNeverReportedAsDone)
{
  AddRow(form->ListView1, L"a", {L".flv"});
  // The converter is not there.
  const std::wstring gone = tools / L"gone\\ffmpeg.exe";
  SetConverterPath(gone);
  Press(form->Button(1));
  const std::wstring missing = L"没有找到转换组件" + gone + L",无法转换";
  ASSERT_EQ(boxes().size(), 1u);
  // 48 is the Win32 MB_ICONEXCLAMATION flag; the status label shows the same text.
  EXPECT_EQ(boxes()[0], L"转换|" + missing + L"|48");
  EXPECT_EQ(form->Label2->Caption(), missing);
  EXPECT_EQ(Log(), "");
  EXPECT_TRUE(form->Button(1)->Enabled());

  // It is there but makes nothing.
  SetConverterPath(tool);
  WriteFileBytes(tools / L"ffmpeg.fail", "");
  // Row "a" from the first half is still checked, so this press makes two runs and reports two
  // failures.
  AddRow(form->ListView1, L"b", {L".flv"});
  boxes().clear();
  Press(form->Button(1));
  EXPECT_EQ(Runs(), 2);
  EXPECT_EQ(form->Label2->Caption(), L"转换结束,有2个文件没有转换成功");
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0], L"转换|转换结束,有2个文件没有转换成功|48");
}

TEST_F(ConverterOnDesktop, AnEmptyListRunsNothing)
{
  Press(form->Button(2));
  ASSERT_EQ(boxes().size(), 1u);
  // An empty list gives one box with MB_ICONINFORMATION (64) and makes no run; the buttons are
  // left as they were before.
  EXPECT_EQ(boxes()[0], L"转换|没有找到可以转换的文件|64");
  EXPECT_EQ(Log(), "");
  EXPECT_TRUE(form->Button(2)->Enabled());
  EXPECT_FALSE(form->UniButton1->Enabled());
}

TEST_F(ConverterOnDesktop, IsReadFromItsLayout)
{
  EXPECT_EQ(form->Caption(), L"岚鹊转换(简易版)  for  pilo");
  EXPECT_EQ(form->Label2->Caption(), L"准备就绪.");
  EXPECT_EQ(form->UniButton1->Caption(), L"取消");
  EXPECT_FALSE(form->UniButton1->Enabled());
  EXPECT_EQ(form->Button(1)->Caption(), L"将选择文件全部转换为3GP  ");
  EXPECT_EQ(form->Button(14)->Caption(), L"将选择文件全部转换为FLV  ");
  EXPECT_EQ(form->Button(4)->Caption(), L"打开保存转换文件的目录");
  EXPECT_EQ(form->UniCheckBox1->Caption(), L"跳过重名的文件");
  EXPECT_EQ(form->UniCheckBox3->Caption(), L"转换完删除原文件");
  ASSERT_EQ(form->ListView1->Columns()->Count(), 5);
  EXPECT_EQ(form->ListView1->Columns()->Items(4)->Caption(), L"路径");
  EXPECT_TRUE(form->UniListView1->Checkboxes());
  ASSERT_NE(form->ImageList2, nullptr);
  EXPECT_EQ(form->ImageList2->Count(), 2);  // pending, done
  EXPECT_EQ(form->ListView2->SmallImages(), form->ImageList2);
  // The buttons are reached by number, 1 to 32.
  for (int n = 1; n <= 32; ++n) EXPECT_NE(form->Button(n), nullptr) << n;
}

// The four selection buttons of each page work on that page's list, as the
// user presses them; the open-folder buttons of the two visible pages open
// the selected row's output folder, or ask for a row.
TEST_F(ConverterOnDesktop, EachPagesSelectionButtonsAndOutputFolder)
{
  // Constructing the main window double registers it as the main-window link, so the form's
  // open-folder requests end up in opened instead of the shell.
  struct Opener : FakeMainWindow {
    std::vector<std::wstring> opened;
    void OpenInShell(const std::wstring& path) override { opened.push_back(path); }
  } main;
  form->Show();
  struct Page {
    TCustomListView* list;
    // These fields are the button numbers for select all, invert, check selected, uncheck selected
    // and open folder.
    int all, invert, check, uncheck, open;  // 0: no open-folder button of its own
  } pages[] = {
      {form->ListView1, 6, 7, 8, 9, 4},
      {form->UniListView1, 5, 10, 11, 12, 16},
      {form->ListView2, 17, 18, 19, 20, 0},
      {form->UniListView2, 25, 26, 27, 28, 0},
  };
  int n = 0;
  for (const Page& p : pages) {
    SCOPED_TRACE(n);
    TListItems* rows = p.list->Items();
    for (int i = 0; i < 3; ++i) AddRow(p.list, L"p" + std::to_wstring(n) + L"r" + std::to_wstring(i), {L".flv"});
    auto checks = [&] {
      std::string s;
      for (int i = 0; i < rows->Count(); ++i) s += rows->Item(i)->Checked() ? '1' : '0';
      return s;
    };
    auto select = [&](int only) {
      for (int i = 0; i < rows->Count(); ++i) rows->Item(i)->SetSelected(i == only);
    };
    rows->Item(0)->SetChecked(false);
    // The rows start checked. After row 0 is unchecked they read "011", and invert turns that into
    // "100"; the next steps then give "000", "001" and "111".
    Press(form->Button(p.invert));
    EXPECT_EQ(checks(), "100");
    select(0);
    Press(form->Button(p.uncheck));
    EXPECT_EQ(checks(), "000");
    select(2);
    Press(form->Button(p.check));
    EXPECT_EQ(checks(), "001");
    Press(form->Button(p.all));
    EXPECT_EQ(checks(), "111");
    // The other pages' lists are not touched.
    for (const Page& other : pages)
      if (other.list != p.list && other.list->Items()->Count() > 0)
        EXPECT_EQ(other.list->Items()->Item(0)->Checked(), true);

    if (p.open) {
      // With no row selected, the open button warns instead of opening.
      select(-1);
      boxes().clear();
      Press(form->Button(p.open));
      ASSERT_EQ(boxes().size(), 1u);
      EXPECT_EQ(boxes()[0], L"转换|请先选择一个视频文件|48");
      p.list->SetItemIndex(1);  // as a click on the row
      // Opening creates the output folder. It is removed afterwards so the next page's check sees
      // it created anew.
      Press(form->Button(p.open));
      ASSERT_FALSE(main.opened.empty());
      EXPECT_EQ(main.opened.back(), folder + L"\\转换\\");
      EXPECT_TRUE(WideDirectoryExists(folder + L"转换"));
      RemoveDirectoryW((folder + L"转换").c_str());
    }
    // Checked again for the pages that follow.
    for (int i = 0; i < rows->Count(); ++i) rows->Item(i)->SetChecked(true);
    ++n;
  }
  // Only the first two pages have an open-folder button, and each opened once.
  EXPECT_EQ(main.opened.size(), 2u);
  EXPECT_EQ(Log(), "");  // nothing converted
}

// Closing the window while it converts is a cancel.
TEST_F(ConverterOnDesktop, ClosingTheWindowCancelsTheConversion)
{
  WriteFileBytes(tools / L"ffmpeg.hold", "");
  AddRow(form->ListView1, L"long", {L".flv"});
  AddRow(form->ListView1, L"next", {L".flv"});
  form->Show();
  TTimer close(nullptr);
  close.SetInterval(50);
  close.SetOnTimer(TNotifyEvent::From([&](TObject*) {
    if (form->ProgressBar1->Position() <= 0) return;
    close.SetEnabled(false);
    // WM_CLOSE arrives while the click handler below is still converting. Closing has the same
    // effect as pressing cancel: the output is removed, "next" never runs, the process is ended
    // and no box is shown.
    SendMessageW(form->Handle(), WM_CLOSE, 0, 0);
  }));
  close.SetEnabled(true);
  Press(form->Button(1));
  EXPECT_EQ(form->Label2->Caption(), L"转换过程被取消");
  EXPECT_FALSE(PathExists(folder + L"转换\\long.3gp"));
  EXPECT_EQ(Runs(), 1);
  EXPECT_EQ(ProcessesRunningFrom(tool), 0);
  EXPECT_TRUE(boxes().empty());
}

}  // namespace
