// The simple merger driving stand-in merge tools (tests/tools/fake_tool).
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/DataFolders.h"
#include "app/ComponentDownload.h"
#include "app/MergerWindow.h"
#include "platform/SysUtils.h"
#include "platform/Timers.h"
#include "tests/app/AppTestUtil.h"
#include "tests/support/TempFolder.h"
#include "widgets/UniSysUtils.h"

using namespace kestr::test;

namespace {

// MergerOnDesktop gives each test fresh tools and media folders, both merge tools copied from
// StandInTool(), a message box hook that records instead of showing, and a new TUniForm7 built
// last.
class MergerOnDesktop : public testing::Test {
protected:
  void SetUp() override
  {
    // Tasks is emptied before any row is added, so the slot numbers AddRow puts in row captions
    // come from a clean list.
    Tasks.Reset();
    // Both names get the same executable. Each run is told apart by its own "<name>.exe.log",
    // which Log reads.
    for (const wchar_t* name : {L"flvbind.exe", L"mp4box.exe"})
      ASSERT_TRUE(CopyFileW(StandInTool().c_str(), (tools / name).c_str(), FALSE));
    SetMergerToolFolder(WideToString(tools.Path()));
    // folder ends with a backslash. Paths built as folder + "\\合并\\" or folder + "\\转换\\"
    // therefore carry two separators, and the expected command lines match that exact text.
    folder = media.Path() + L"\\";
    // The hook stores each box as "caption|text|flags", with flags in decimal (64 is
    // MB_ICONINFORMATION, 48 is MB_ICONWARNING), and answers IDOK. The saved hook is put back in
    // TearDown.
    savedBox = WideMessageBoxCall;
    // boxes() is a function-local static that outlives every test, so it must be cleared here.
    boxes().clear();
    WideMessageBoxCall = [](HWND, const wchar_t* text, const wchar_t* caption, UINT flags) -> int {
      boxes().push_back(std::wstring(caption) + L"|" + text + L"|" + std::to_wstring(flags));
      return IDOK;
    };
    form = MakeForm<TUniForm7>();
  }
  void TearDown() override
  {
    // The form is destroyed while the recording hook and the temporary tool folder are still in
    // place. Only then are both restored.
    form.reset();
    WideMessageBoxCall = savedBox;
    SetMergerToolFolder(WideToString(FixedToolFolder));
    Tasks.Reset();
  }
  static std::vector<std::wstring>& boxes()
  {
    static std::vector<std::wstring> list;
    return list;
  }
  // A checked row of a downloaded (or converted) segment with its file.
  TListItem* AddRow(TCustomListView* list, const std::wstring& base, const std::wstring& group,
                    const std::wstring& format, bool converted = false, const std::wstring& page = L"http://p/1")
  {
    // Registers a task and uses the slot returned by Tasks.Append as the row caption. This ties
    // the row to its task.
    Rmusic r;
    r.FileName = base;
    r.Folder = folder;
    r.Live = -1;
    const int slot = Tasks.Append(r);
    // Converted rows keep their files under the "转换" subfolder, where the converted tab's merge
    // reads them.
    const std::wstring at = converted ? folder + L"\\转换\\" : folder;
    WideForceDirectories(at);
    WriteFileBytes(at + base + L"." + format, "segment");
    TListItem* row = list->Items()->Add();
    row->SetCaption(std::to_wstring(slot));
    // The subitem order is: base name, "S", group, folder, page, format. The "S" shows up as the
    // prefix of every expected merged name.
    for (const std::wstring& s : {base, std::wstring(L"S"), group, folder, page, format}) row->SubItems()->Add(s);
    // Only checked rows take part. EmptyAndUncheckedListsRunNothing shows that unchecked ones are
    // ignored.
    row->SetChecked(true);
    return row;
  }
  std::string Log(const wchar_t* tool) const { return ReadFileBytes(tools / (std::wstring(tool) + L".exe.log")); }
  // Each run adds one line ending in '\n' to the tool's log, so counting newlines counts runs.
  long Runs(const wchar_t* tool) const
  {
    const std::string log = Log(tool);
    return std::count(log.begin(), log.end(), '\n');
  }
  // The expected command lines start with the quoted full path of the tool.
  std::string Tool(const char* name) const { return "\"" + WideToString(tools.Path()) + "\\" + name + "\""; }
  std::string Merged(const std::wstring& name) const { return WideToString(folder) + "\\合并\\" + WideToString(name); }
  std::string In(const std::wstring& name) const { return WideToString(folder) + WideToString(name); }

  TempFolder tools, media;
  std::wstring folder;
  decltype(WideMessageBoxCall) savedBox = nullptr;
  Owned<TUniForm7> form;
};

// Reads the layout without Show. The cancel button starts disabled.
TEST_F(MergerOnDesktop, IsReadFromItsLayout)
{
  EXPECT_EQ(form->Caption(), L"岚鹊合并(简易版) for pilo");
  EXPECT_EQ(form->Label2->Caption(), L"准备就绪.");
  EXPECT_EQ(form->UniButton1->Caption(), L"取消");
  EXPECT_FALSE(form->UniButton1->Enabled());
  EXPECT_EQ(form->UniCheckBox1->Caption(), L"忽略已合并视频");
  EXPECT_EQ(form->UniBitBtn1->Caption(), L"开始智能合并");
  EXPECT_EQ(form->UniBitBtn2->Caption(), L"打开保存合并的目录");
  EXPECT_EQ(form->UniBitBtn4->Caption(), L"打开保存合并的目录");
  ASSERT_EQ(form->ListView1->Columns()->Count(), 7);
  EXPECT_TRUE(form->UniListView1->Checkboxes());
  EXPECT_EQ(form->UniListView1->SmallImages(), form->ImageList2);
  EXPECT_EQ(form->ListView1->SmallImages(), form->ImageList2);
}

// Groups are kept apart by format as well as name: "g" in flv and "g" in mp4 are merged
// separately. Merged names are "S-" plus the first part's base with "-0001" dropped: T-0001 gives
// S-T, while M-1 stays S-M-1.
TEST_F(MergerOnDesktop, MergesEachGroupWithItsToolAndCommandLine)
{
  form->Show();
  Bystander flvbind(L"flvbind.exe"), mp4box(L"mp4box.exe");
  TListItem* a = AddRow(form->ListView1, L"T-0001", L"g", L"flv");
  TListItem* b = AddRow(form->ListView1, L"T-0002", L"g", L"flv");
  TListItem* single = AddRow(form->ListView1, L"U-0001", L"single", L"flv");
  AddRow(form->ListView1, L"M-1", L"g", L"mp4");
  AddRow(form->ListView1, L"M-2", L"g", L"mp4");
  AddRow(form->ListView1, L"M-3", L"g", L"mp4");
  // A group name inside an earlier one's still makes a group of its own.
  AddRow(form->ListView1, L"A1", L"abc", L"f4v");
  AddRow(form->ListView1, L"A2", L"abc", L"f4v");
  TListItem* bc = AddRow(form->ListView1, L"B1", L"bc", L"f4v");
  AddRow(form->ListView1, L"B2", L"bc", L"f4v");
  Press(form->UniBitBtn1);

  // One flvbind line per group, in this order: tool, two spaces, the quoted output, each quoted
  // input three spaces apart, then two spaces and a newline.
  EXPECT_EQ(Log(L"flvbind"), Tool("flvbind.exe") + "  \"" + Merged(L"S-T.flv") + "\"   \"" + In(L"T-0001.flv") +
                                 "\"   \"" + In(L"T-0002.flv") + "\"  \n" + Tool("flvbind.exe") + "  \"" +
                                 Merged(L"S-A1.f4v") + "\"   \"" + In(L"A1.f4v") + "\"   \"" + In(L"A2.f4v") +
                                 "\"  \n" + Tool("flvbind.exe") + "  \"" + Merged(L"S-B1.f4v") + "\"   \"" +
                                 In(L"B1.f4v") + "\"   \"" + In(L"B2.f4v") + "\"  \n");
  // Each mp4 part gives two -cat options: track 1 with fps=25.000, then track 2. The output
  // follows a single -v.
  std::string cats;
  for (const wchar_t* m : {L"M-1", L"M-2", L"M-3"})
    cats += " -cat \"" + In(m) + ".mp4#1:fps=25.000\" -cat \"" + In(m) + ".mp4#2\" ";
  EXPECT_EQ(Log(L"mp4box"), Tool("mp4box.exe") + " " + cats + " -v \"" + Merged(L"S-M-1.mp4") + "\" \n");
  for (const wchar_t* name : {L"S-T.flv", L"S-M-1.mp4", L"S-A1.f4v", L"S-B1.f4v"})
    EXPECT_TRUE(PathExists(StringToWide(Merged(name)))) << WideToString(name);
  // ImageIndex 1 marks a row whose group was merged; 0 marks one left alone.
  EXPECT_EQ(a->ImageIndex(), 1);
  EXPECT_EQ(b->ImageIndex(), 1);
  EXPECT_EQ(bc->ImageIndex(), 1);
  EXPECT_EQ(single->ImageIndex(), 0);  // one part: passed over
  EXPECT_FALSE(PathExists(StringToWide(Merged(L"S-U.flv"))));
  EXPECT_EQ(form->Label2->Caption(), L"合并全部完毕");
  // Max counts every group, including the single-part one passed over. That makes 5: T, U, M, abc,
  // bc.
  EXPECT_EQ(form->ProgressBar1->Max(), 5);
  EXPECT_EQ(form->ProgressBar1->Position(), 5);
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0], L"合并|合并全部完毕\r\r要浏览合并后的文件,请先选择文件,再点击右边的\"打开保存合并的目录\"按钮|64");
  // After the run, the start button is enabled again and the cancel button is disabled again.
  EXPECT_TRUE(form->UniBitBtn1->Enabled());
  EXPECT_FALSE(form->UniButton1->Enabled());
  // Merge tools of the same names that this window did not start run on.
  EXPECT_TRUE(flvbind.Running());
  EXPECT_TRUE(mp4box.Running());
}

// Downloads added from DirIzaz pages carry no segment group: each has its
// format's index for a group name and no page address. The merger command
// lists them beside two segments of one page; only the segments are joined.
TEST_F(MergerOnDesktop, DownloadsWithoutAPageAddressAreNeverJoined)
{
  // Both DLLs are written into tools, and all three component folders point there.
  for (const wchar_t* name : {L"FLVLib.dll", L"js32.dll"}) WriteFileBytes(tools / name, "tool");
  SetComponentFolders({tools.Path(), tools.Path(), tools.Path()});
  // The hook points SimpleMergerCommand at this fixture's form. It is restored, and the component
  // folders are cleared, right after the press.
  MergerToolWindow = [this] { return TToolWindow{form.get(), form->ListView1, form->UniListView1, nullptr}; };
  // Each download is a task with Id as its group and TagF as its page. It is in the downloaded
  // state and has an .flv file written beside it.
  auto download = [&](const std::wstring& name, const std::wstring& group, const std::wstring& page) {
    Rmusic r;
    r.Title = name;
    r.FileName = name;
    r.Source = L"Dirizaz";
    r.Id = group;
    r.TagF = page;
    r.Folder = folder;
    r.State = StateDownloaded;
    r.Live = -1;
    Tasks.Append(r);
    WriteFileBytes(folder + name + L".flv", "FLV");
  };
  // Cat, Dog and Bird share group "0" and an empty page. Even so, each is expected to stay
  // unmerged.
  for (const wchar_t* name : {L"Cat", L"Dog", L"Bird"}) download(name, L"0", L"");
  download(L"Seg-0001", L"g", L"http://p/1");
  download(L"Seg-0002", L"g", L"http://p/1");
  SimpleMergerCommand();
  ASSERT_EQ(form->ListView1->Items()->Count(), 5);
  Press(form->UniBitBtn1);  // "开始智能合并"
  MergerToolWindow = ProgramMergerWindow;
  SetComponentFolders({});

  // The merged name takes the task's Source as its prefix: Seg-0001 gives Dirizaz-Seg.flv.
  EXPECT_EQ(Log(L"flvbind"), Tool("flvbind.exe") + "  \"" + Merged(L"Dirizaz-Seg.flv") + "\"   \"" +
                                 In(L"Seg-0001.flv") + "\"   \"" + In(L"Seg-0002.flv") + "\"  \n");
  for (int i = 0; i < 5; ++i) {
    TListItem* row = form->ListView1->Items()->Item(i);
    EXPECT_EQ(row->ImageIndex(), i < 3 ? 0 : 1) << WideToString(row->SubItemText(0));
  }
  EXPECT_FALSE(PathExists(StringToWide(Merged(L"Dirizaz-Cat.flv"))));
  // 4 groups: three single downloads plus the Seg pair.
  EXPECT_EQ(form->ProgressBar1->Max(), 4);
}

// On the converted tab, only the mp4 pair is joined, reading from "转换" and writing to "合并". The
// checked f4v pair never reaches flvbind.
TEST_F(MergerOnDesktop, ConvertedFilesMergeFromTheConverterFolder)
{
  AddRow(form->UniListView1, L"C1", L"g", L"mp4", true);
  AddRow(form->UniListView1, L"C2", L"g", L"mp4", true);
  AddRow(form->UniListView1, L"F1", L"g", L"f4v", true);  // not a converted format
  AddRow(form->UniListView1, L"F2", L"g", L"f4v", true);
  Press(form->UniBitBtn3);
  std::string cats;
  for (const wchar_t* m : {L"C1", L"C2"}) {
    const std::string p = WideToString(folder) + "\\转换\\" + WideToString(m) + ".mp4";
    // Here each part ends with two spaces, and the expectation matches that byte for byte.
    cats += " -cat \"" + p + "#1:fps=25.000\" -cat \"" + p + "#2\"  ";
  }
  EXPECT_EQ(Log(L"mp4box"), Tool("mp4box.exe") + " " + cats + " -v \"" + Merged(L"S-C1.mp4") + "\" \n");
  EXPECT_EQ(Runs(L"flvbind"), 0);
}

TEST_F(MergerOnDesktop, AlreadyMergedGroupsAreKeptOrRebuilt)
{
  TListItem* row = AddRow(form->ListView1, L"T-0001", L"g", L"flv");
  AddRow(form->ListView1, L"T-0002", L"g", L"flv");
  WideForceDirectories(folder + L"\\合并");
  const std::wstring merged = StringToWide(Merged(L"S-T.flv"));
  WriteFileBytes(merged, "earlier");
  // With UniCheckBox1 ticked, an existing merged file is kept: the tool does not run, and the row
  // is still marked merged.
  form->UniCheckBox1->SetCheckedProp(true);
  Press(form->UniBitBtn1);
  EXPECT_EQ(Runs(L"flvbind"), 0);
  EXPECT_EQ(ReadFileBytes(merged), "earlier");
  EXPECT_EQ(row->ImageIndex(), 1);

  form->UniCheckBox1->SetCheckedProp(false);
  Press(form->UniBitBtn1);
  EXPECT_EQ(Runs(L"flvbind"), 1);
  // 19 is the length of "made by flvbind.exe", the start of what the tool writes when it rebuilds
  // the file.
  EXPECT_EQ(ReadFileBytes(merged).substr(0, 19), "made by flvbind.exe");

  // A tool that fails leaves its rows unmarked.
  WriteFileBytes(tools / L"flvbind.fail", "");
  Press(form->UniBitBtn1);
  EXPECT_EQ(row->ImageIndex(), 0);
  EXPECT_FALSE(PathExists(merged));
}

// 30 parts of about 150 characters each push the line past MaxDirectCommandLine. It is then
// written to tools\nbing.bat with a trailing CRLF and run once.
TEST_F(MergerOnDesktop, LongCommandLinesGoThroughABatchFile)
{
  const std::wstring pad(150, L'x');
  for (int i = 1; i <= 30; ++i) AddRow(form->ListView1, pad + std::to_wstring(i), L"g", L"flv");
  Press(form->UniBitBtn1);
  std::string line = Tool("flvbind.exe") + "  \"" + Merged(L"S-" + pad + L"1.flv") + "\"  ";
  for (int i = 1; i <= 30; ++i) line += " \"" + In(pad + std::to_wstring(i)) + ".flv\"  ";
  // Guards that the case really exceeds the limit, so the batch path is the one tested.
  ASSERT_GT(line.size(), MaxDirectCommandLine);
  EXPECT_EQ(ReadFileBytes(tools / L"nbing.bat"), line + "\r\n");
  EXPECT_EQ(Runs(L"flvbind"), 1);
  EXPECT_TRUE(PathExists(StringToWide(Merged(L"S-" + pad + L"1.flv"))));

  // A short one runs directly: the batch file is not written again.
  DeleteFileW((tools / L"nbing.bat").c_str());
  form->ListView1->Items()->Clear();
  AddRow(form->ListView1, L"a", L"h", L"flv");
  AddRow(form->ListView1, L"b", L"h", L"flv");
  Press(form->UniBitBtn1);
  EXPECT_FALSE(PathExists(tools / L"nbing.bat"));
  // 2 because the log was not cleared: one batch run plus one direct run.
  EXPECT_EQ(Runs(L"flvbind"), 2);
}

TEST_F(MergerOnDesktop, CancelEndsTheToolAndRemovesItsUnfinishedOutput)
{
  // "flvbind.hold" keeps the tool running, so the cancel lands while it works.
  WriteFileBytes(tools / L"flvbind.hold", "");
  Bystander other(L"flvbind.exe");
  form->Show();
  // Run directly, and through the batch file and the command interpreter.
  for (int parts : {2, 30}) {
    SCOPED_TRACE(parts);
    const std::wstring pad(parts > 2 ? 150 : 0, L'x');
    // Clearing the log each round makes Runs count only that round.
    DeleteFileW((tools / L"flvbind.exe.log").c_str());
    form->ListView1->Items()->Clear();
    for (int i = 0; i < parts; ++i)
      AddRow(form->ListView1, pad + std::wstring(1, L'a' + i % 26) + std::to_wstring(i), L"g", L"flv");
    for (const wchar_t* name : {L"y", L"z"}) AddRow(form->ListView1, name, L"h", L"flv");
    const std::wstring unfinished = StringToWide(Merged(L"S-" + pad + L"a0.flv"));
    // Press blocks until the merge ends. Meanwhile this timer polls every 50 ms. Once the output
    // file exists, the timer disables itself, adds a ".$$$" file beside it and presses cancel.
    TTimer press(nullptr);
    press.SetInterval(50);
    press.SetOnTimer(TNotifyEvent::From([&](TObject*) {
      if (!PathExists(unfinished)) return;  // the tool has not begun
      press.SetEnabled(false);
      WriteFileBytes(unfinished + L".$$$", "temporary");
      Press(form->UniButton1);
    }));
    Press(form->UniBitBtn1);
    EXPECT_EQ(form->Label2->Caption(), L"合并任务已经取消");
    // A cancel resets progress to 0 and shows no box.
    EXPECT_EQ(form->ProgressBar1->Position(), 0);
    EXPECT_FALSE(PathExists(unfinished));
    EXPECT_FALSE(PathExists(unfinished + L".$$$"));
    EXPECT_EQ(Runs(L"flvbind"), 1);  // the second group never ran
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(form->UniBitBtn1->Enabled());
    // The window's own tool has ended; another one runs on.
    EXPECT_EQ(ProcessesRunningFrom(tools / L"flvbind.exe"), 0);
    EXPECT_TRUE(other.Running());
  }
  // The 30-part round has left the batch file behind.
  EXPECT_TRUE(PathExists(tools / L"nbing.bat"));
}

TEST_F(MergerOnDesktop, NothingMergedIsNeverReportedAsDone)
{
  AddRow(form->ListView1, L"T-0001", L"g", L"flv");
  AddRow(form->ListView1, L"T-0002", L"g", L"flv");
  AddRow(form->ListView1, L"M-1", L"m", L"mp4");
  AddRow(form->ListView1, L"M-2", L"m", L"mp4");
  // flvbind is missing and mp4box fails, so both groups count as failed. The box is a warning (48)
  // that names the missing tool.
  DeleteFileW((tools / L"flvbind.exe").c_str());  // not there
  WriteFileBytes(tools / L"mp4box.fail", "");     // fails
  Press(form->UniBitBtn1);
  EXPECT_EQ(Runs(L"mp4box"), 1);
  EXPECT_EQ(form->Label2->Caption(), L"合并结束,有2组文件没有合并成功");
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0], L"合并|合并结束,有2组文件没有合并成功\r\r缺少合并组件flvbind.exe|48");
  EXPECT_TRUE(form->UniBitBtn1->Enabled());
}

// No group of two checked files: nothing is merged, the user is told so,
// and no empty "合并" folder is left. Downloads added from DirIzaz pages
// are each a group of their own.
TEST_F(MergerOnDesktop, NothingToMergeIsToldAndMakesNoFolder)
{
  const std::wstring nothing = L"合并结束,没有需要合并的文件";
  struct Case {
    TUniBitBtn* button;  // "开始智能合并" of the list's tab
    TCustomListView* list;
    bool converted;
  } cases[] = {{form->UniBitBtn1, form->ListView1, false}, {form->UniBitBtn3, form->UniListView1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.converted ? "converted" : "downloaded");
    boxes().clear();
    c.list->Items()->Clear();
    for (const wchar_t* name : {L"Cat", L"Dog"}) AddRow(c.list, name, L"0", L"flv", c.converted, L"");
    AddRow(c.list, L"One-0001", L"single", L"mp4", c.converted);  // one part of its group
    AddRow(c.list, L"T-0001", L"g", L"flv", c.converted);
    AddRow(c.list, L"T-0002", L"g", L"flv", c.converted)->SetChecked(false);
    // BM_CLICK goes through the button's own window message, not Press.
    SendMessageW(c.button->Handle(), BM_CLICK, 0, 0);
    EXPECT_EQ(Runs(L"flvbind") + Runs(L"mp4box"), 0);
    EXPECT_EQ(form->Label2->Caption(), nothing);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0],
              L"合并|" + nothing + L"\r\r智能合并只会把组名和播放页面地址相同的两个或更多已选文件合并为一个文件|64");
    // folder already ends with a backslash, so this is the merge folder itself.
    EXPECT_FALSE(PathExists(folder + L"合并"));
    for (int i = 0; i < c.list->Items()->Count(); ++i) EXPECT_EQ(c.list->Items()->Item(i)->ImageIndex(), 0);
    EXPECT_TRUE(c.button->Enabled());
  }
}

TEST_F(MergerOnDesktop, EmptyAndUncheckedListsRunNothing)
{
  // An empty list gets its own box, which differs from the "nothing to merge" one below.
  Press(form->UniBitBtn1);
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0], L"合并|没有找到可以合并的文件|64");

  AddRow(form->ListView1, L"a", L"g", L"flv")->SetChecked(false);
  AddRow(form->ListView1, L"b", L"g", L"flv")->SetChecked(false);
  Press(form->UniBitBtn1);
  EXPECT_EQ(Runs(L"flvbind"), 0);
  EXPECT_EQ(form->Label2->Caption(), L"合并结束,没有需要合并的文件");
  EXPECT_EQ(boxes().size(), 2u);

  // UniBitBtn2 with no row selected warns (48).
  Press(form->UniBitBtn2);  // no row selected
  EXPECT_EQ(boxes().back(), L"合并|请先选择一个视频文件|48");
}

}  // namespace
