// The add-task road of a DirIzaz page: the add-task dialog, the
// parse-progress window, the resolution dialog and the re-parse window.
// Pages are made up here and handed to the page reader directly, or served
// by stand-in servers; buttons are pressed through their own messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ServerSettings.h"
#include "app/MainWindow.h"
#include "app/ReparseWindow.h"
#include "app/ResolutionDialog.h"
#include "app/ParseProgressWindow.h"
#include "app/AddTaskDialog.h"
#include "engine/ByteSize.h"
#include "engine/CodePage.h"
#include "engine/DirizazPage.h"
#include "engine/Download.h"
#include "engine/ProxyBlock.h"
#include "engine/TaskList.h"
#include "engine/Tasks.h"
#include "platform/Registry.h"
#include "platform/SysUtils.h"
#include "tests/app/AppTestUtil.h"
#include "tests/net/HttpTestUtil.h"
#include "tests/support/FullTaskList.h"
#include "tests/support/Keyboard.h"
#include "tests/support/Pump.h"
#include "tests/support/ShortPageRead.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestServer.h"
#include "widgets/UniListView.h"
#include "widgets/UniSysUtils.h"

using namespace kestr::test;

namespace {

// A watch page with the two player values as the site writes them.
std::string WatchPage(const std::string& title, const std::string& formats, const std::string& streams)
{
  return "<html><head><title>DirIzaz - " + title + "</title></head><body><script>var a = {\"fmt_list\": \"" +
         formats + "\", \"url_encoded_fmt_stream_map\": \"" + streams + "\"};</script></body></html>";
}

const std::string TwoFormats = WatchPage(
    "A/B: c?", "22\\/1280x720\\/9\\/0\\/115,18\\/640x360\\/9\\/0\\/115",
    "url=http%3A%2F%2F127.0.0.1%2Fhd.mp4\\u0026quality=hd720\\u0026sig=S1,"
    "url=http%3A%2F%2F127.0.0.1%2Fsd.mp4\\u0026quality=medium\\u0026sig=S2");

// The values are there but name no format.
const std::string NoFormats = WatchPage("Empty", "x", "y");

// The two failure boxes' own texts.
const std::wstring PageFailed =
    L"解析失败|#2解析失败,可能是以下原因:\r1.不是dirizaz.com的视频播放页面.\r2.暂不支持dirizaz直播视频的解析\r"
    L"3.dirizaz在中国大陆地区需要代理才能访问,可以在主界面列表顶部设置";
const std::wstring ParseBroke = L"解析失败|#解析失败,可能是以下原因:\r1.不是dirizaz.com的视频播放页面.\r"
                                L"2.dirizaz在中国大陆地区需要代理才能访问,可以在主界面列表顶部设置";

// A stand-in server's answer: the page is not there.
const std::string NotFound = Send("HTTP/1.0 404 Not Found\r\nContent-Length: 4\r\n\r\ngone");

class AddTaskOnDesktop : public testing::Test {
protected:
  // The dialog writes its naming options as they change.
  SavedKey naming{NamingRegistryKey};

  void SetUp() override
  {
    savedBox = WideMessageBoxCall;
    Boxes().clear();
    WideMessageBoxCall = [](HWND, const wchar_t* text, const wchar_t* caption, UINT flags) -> int {
      Boxes().push_back(std::wstring(caption) + L"|" + text + L"|" + std::to_wstring(flags));
      return IDOK;
    };
    savedSavePath = ReadSavePath();
    {
      TRegistry reg;
      reg.SetRootKey(HKEY_LOCAL_MACHINE);
      hadSavePath = reg.OpenKeyReadOnly(AddTaskRegistryKey) && reg.ValueExists(L"savepath");
      // The naming options as at a first start: both ticked.
      if (reg.OpenKey(NamingRegistryKey, false))
        for (const wchar_t* name : {L"piloidinfilename", L"piloartorinfilename"}) reg.DeleteValue(name);
    }
    SetTaskListFolder(folder / L"list");
    CreateDirectoryW((folder / L"list").c_str(), nullptr);
    SetAddTaskHost({[this] { return main.trash; }, [this] { return main.downloaded; }, [this] { ++mainShown; },
                    nullptr, [this](const std::wstring& text, int image) {
                      logLines.push_back(text + L"|" + std::to_wstring(image));
                    }});
    UniForm8 = TCustomForm::Create<TUniForm8>(nullptr);
    UniForm19 = TCustomForm::Create<TUniForm19>(nullptr);
    UniForm8->UniComboBox1->SetText(folder.Path() + L"\\");
  }
  void TearDown() override
  {
    AddTaskPageFetch = nullptr;
    SetAddTaskHost({});
    UniForm19->Free();
    UniForm19 = nullptr;
    UniForm8->Free();
    UniForm8 = nullptr;
    Tasks.Reset();
    SetTaskListFolder(L"");
    SetServerSettings(TServerSettings());
    if (hadSavePath) {
      WriteSavePath(savedSavePath);
    } else {
      TRegistry reg;
      reg.SetRootKey(HKEY_LOCAL_MACHINE);
      if (reg.OpenKey(AddTaskRegistryKey, false)) reg.DeleteValue(L"savepath");
    }
    WideMessageBoxCall = savedBox;
  }
  static std::vector<std::wstring>& Boxes()
  {
    static std::vector<std::wstring> list;
    return list;
  }
  static std::wstring ReadSavePath()
  {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly(AddTaskRegistryKey) || !reg.ValueExists(L"savepath")) return L"";
    return reg.ReadString(L"savepath");
  }
  static void WriteSavePath(const std::wstring& value)
  {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (reg.OpenKey(AddTaskRegistryKey, true)) reg.WriteString(L"savepath", value);
  }
  // The address typed into the dialog and its OK pressed, as a person does
  // it: with the dialog showing and its activation done.
  static void EnterAddress(const std::wstring& typed)
  {
    if (!UniForm8->Showing()) UniForm8->Show();
    PumpFor(50);
    UniForm8->UniEdit1->SetText(typed);
    Press(UniForm8->UniButton2);
  }
  // The add-task OK with the page served by the reader; the addresses the
  // reader was asked for.
  std::vector<std::string> AddPage(const std::wstring& typed, const std::string& page)
  {
    std::vector<std::string> asked;
    AddTaskPageFetch = [&asked, page](const std::string& address, std::string& text) {
      asked.push_back(address);
      text = page;
      return true;
    };
    EnterAddress(typed);
    return asked;
  }
  std::vector<std::wstring> Row(TUniListView* list, int i)
  {
    std::vector<std::wstring> out{list->Items()->Item(i)->Caption()};
    TWideSubItems* sub = list->Items()->Item(i)->SubItems();
    for (int k = 0; k < sub->Count(); ++k) out.push_back(sub->Get(k));
    return out;
  }

  TempFolder folder;
  FakeMainWindow main;  // its trash list stands for the downloading list here
  int mainShown = 0;
  std::vector<std::wstring> logLines;  // the message log's lines, with their images
  decltype(WideMessageBoxCall) savedBox;
  std::wstring savedSavePath;
  bool hadSavePath = false;
};

}  // namespace

TEST(AddTaskDialogsOnDesktop, EachDialogIsReadFromItsLayout)
{
  auto add = MakeForm<TUniForm8>();
  EXPECT_EQ(add->Caption(), L"添加新任务");
  EXPECT_EQ(add->UniLabel1->Caption(), L"页面地址:");
  EXPECT_EQ(add->UniLabel2->Caption(), L"储存位置:");
  EXPECT_EQ(add->UniLabel3->Caption().rfind(L"剩余空间:", 0), 0u);
  EXPECT_EQ(add->UniLabel5->Caption(), L"当前代理:");
  EXPECT_EQ(add->UniCheckBox1->Caption(), L"添加任务后立即开始下载");
  EXPECT_TRUE(add->UniCheckBox1->Checked());
  EXPECT_EQ(add->UniCheckBox2->Caption(), L"自动创建目录");
  EXPECT_FALSE(add->UniCheckBox2->Checked());
  EXPECT_EQ(add->UniCheckBox4->Caption(), L"使用ID作为文件名前缀");
  EXPECT_EQ(add->UniCheckBox6->Caption(), L"使用来源作为文件名前缀");
  EXPECT_EQ(add->UniLabel4->Caption(), L"下载土豆,优酷等80+个网站的视频请访问");
  EXPECT_EQ(add->UniButton1->Caption(), L"浏览");
  EXPECT_EQ(add->UniButton2->Caption(), L"确定");
  EXPECT_EQ(add->UniButton3->Caption(), L"取消");
  EXPECT_EQ(add->UniButton4->Caption(), L"清空");
  ASSERT_EQ(add->UniComboBox1->Items()->Count(), 4);
  EXPECT_EQ(add->UniComboBox1->Items()->Get(0), L"C:\\KDownload\\");
  EXPECT_EQ(add->UniComboBox1->Items()->Get(3), L"F:\\KDownload\\");

  auto choose = MakeForm<TUniForm19>();
  EXPECT_EQ(choose->Caption(), L"请选择分辨率");
  EXPECT_EQ(choose->FormStyle(), fsStayOnTop);
  EXPECT_EQ(choose->BorderStyle(), bsDialog);
  EXPECT_EQ(choose->UniLabel1->Caption(), L"该视频提供了多种分辨率,请选择一个:");
  EXPECT_EQ(choose->UniLabel2->Caption(), L"视频名称:");
  EXPECT_EQ(choose->UniComboBox1->Style(), csDropDownList);
  EXPECT_EQ(choose->UniButton1->Caption(), L"开始下载");
  EXPECT_EQ(choose->UniSpeedButton1->Caption(), L"复制地址");

  auto progress = MakeForm<TUniForm4>();
  EXPECT_EQ(progress->Caption(), L"岚鹊初始化");
  EXPECT_EQ(progress->Position(), poDesktopCenter);
  EXPECT_EQ(progress->UniLabel1->Caption(), L"根据资源数量,解析可能需要数十秒,请耐心等待......");
  EXPECT_EQ(progress->UniLabel2->Caption(), L"正在从服务器获取相关数据......");
  EXPECT_EQ(progress->UniLabel3->Caption(), L"当前代理设置:");
  EXPECT_EQ(progress->UniProgressBar1->Position(), 30);
  EXPECT_EQ(progress->UniButton1->Caption(), L"取消");

  auto reparse = MakeForm<TUniForm17>();
  EXPECT_EQ(reparse->Caption(), L"重新解析");
  EXPECT_EQ(reparse->Position(), poMainFormCenter);
  EXPECT_EQ(reparse->UniLabel1->Caption(), L"根据资源数量,解析可能需要数十秒或更长时间,请耐心等待......");
  EXPECT_EQ(reparse->UniProgressBar1->Position(), 30);
  EXPECT_EQ(reparse->UniButton1->Caption(), L"取消");
}

TEST(AddTaskDialogs, PageAddressIsNormalised)
{
  struct Case {
    const wchar_t* typed;
    const char* read;
  } cases[] = {
      {L"  https://www.dirizaz.com/watch?v=1 ", "http://www.dirizaz.com/watch?v=1"},
      {L"www.dirizaz.com/watch?v=2", "http://www.dirizaz.com/watch?v=2"},
      {L"http://www.dirizaz.com/watch?v=3", "http://www.dirizaz.com/watch?v=3"},
      {L"HTTPS://www.dirizaz.com/watch?v=4", "http://www.dirizaz.com/watch?v=4"},
      {L"HTTP://www.dirizaz.com/watch?v=5", "HTTP://www.dirizaz.com/watch?v=5"},
      {L"127.0.0.1:8080/watch?v=6", "http://127.0.0.1:8080/watch?v=6"},
      // Another scheme, a typo too, is kept for the read to refuse: never
      // a host named "htp" to look up.
      {L"htp:/bad", "htp:/bad"},
      {L"ftp://www.dirizaz.com/watch?v=7", "ftp://www.dirizaz.com/watch?v=7"},
  };
  for (const auto& c : cases) EXPECT_EQ(TUniForm8::NormalisePageAddress(c.typed), c.read);
}

TEST_F(AddTaskOnDesktop, OkReadsThePageAndOffersItsFormats)
{
  UniForm8->UniLabel5->SetCaption(L"当前代理: 无");
  UniForm8->Show();
  const auto asked = AddPage(L" https://www.dirizaz.com/watch?v=abc ", TwoFormats);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], "http://www.dirizaz.com/watch?v=abc");
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(UniForm8->Showing());
  EXPECT_EQ(mainShown, 1);
  EXPECT_EQ(ReadSavePath(), folder.Path() + L"\\");

  EXPECT_TRUE(UniForm19->Showing());
  EXPECT_EQ(UniForm19->UniEdit1->Text(), L"A_B_ c_");
  ASSERT_EQ(UniForm19->UniComboBox1->Items()->Count(), 2);
  EXPECT_EQ(UniForm19->UniComboBox1->Items()->Get(0), L"HD720   : 1280x720   (MP4) ");
  EXPECT_EQ(UniForm19->UniComboBox1->ItemIndex(), 0);
  EXPECT_EQ(DirizazAddresses.Count(), 2);
  // The progress window is gone again.
  for (int i = 0; i < Screen->FormCount(); ++i) EXPECT_EQ(dynamic_cast<TUniForm4*>(Screen->Forms(i)), nullptr);
}

TEST_F(AddTaskOnDesktop, TheChosenFormatBecomesATask)
{
  const TAddTaskOptions options = UniForm8->AddTaskOptions();
  EXPECT_EQ(options.saveFolder, folder.Path() + L"\\");
  EXPECT_FALSE(options.autoCreateFolder);
  EXPECT_TRUE(options.idInName);
  EXPECT_TRUE(options.sourceInName);

  TServerSettings settings;
  settings.ServerTagS = "s";
  settings.ServerTagL = "1";
  SetServerSettings(settings);
  AddPage(L"http://www.dirizaz.com/watch?v=abc", TwoFormats);
  UniForm19->UniComboBox1->SetItemIndex(1);
  Press(UniForm19->UniButton1);

  ASSERT_EQ(TaskCount(), 1);
  const Rmusic& task = Tasks[0];
  EXPECT_EQ(task.Title.Get(), L"A_B_ c_");
  EXPECT_EQ(task.Source.Get(), L"Dirizaz");
  EXPECT_EQ(task.Id.Get(), L"1");
  EXPECT_EQ(task.Url.Get(), L"http://127.0.0.1/sd.mp4&signature=S2");
  EXPECT_EQ(task.Folder.Get(), folder.Path() + L"\\");
  EXPECT_EQ(task.State.Get(), StateStopped);
  EXPECT_EQ(task.TagB.Get(), L"http://www.dirizaz.com/watch?v=abc");
  EXPECT_EQ(task.TagR.Get(), L"");
  EXPECT_EQ(task.NoResume.Get(), L"");
  EXPECT_EQ(ServerSettings().ServerTagZ, "5");

  ASSERT_EQ(main.trash->Items()->Count(), 1);
  const auto row = Row(main.trash, 0);
  EXPECT_EQ(row, (std::vector<std::wstring>{L"0", L"A_B_ c_", L"Dirizaz", L"未知", L"0B", L"0%", L"0.00K/s",
                                            L"http://127.0.0.1/sd.mp4&signature=S2", L"等待", L"0"}));
  EXPECT_FALSE(UniForm19->Showing());
  EXPECT_NE(ReadFileBytes(folder / L"list\\mainlisty.dxq").size(), 0u);
}

// 复制地址 puts the chosen format's address, as the task would take it, on
// the clipboard and says so; with no format chosen it says it failed.
TEST_F(AddTaskOnDesktop, CopyAddressPutsTheChosenFormatsAddressOnTheClipboard)
{
  const std::string page = WatchPage("Copy", "22\\/1280x720\\/9\\/0\\/115,18\\/640x360\\/9\\/0\\/115",
                                     "url=http%3A%2F%2F127.0.0.1%2Fhd.mp4%253Fv%253D1\\u0026quality=hd720\\u0026sig=S1,"
                                     "url=http%3A%2F%2F127.0.0.1%2Fsd.mp4%253Fv%253D2\\u0026quality=medium\\u0026sig=S2");
  AddPage(L"http://www.dirizaz.com/watch?v=abc", page);
  ASSERT_TRUE(UniForm19->Showing());
  struct Case {
    const char* name;
    int format;
    std::wstring box;
    std::string clipboard;
  } cases[] = {
      {"the second format", 1, L"复制成功|地址已经复制到剪贴板|0", "http://127.0.0.1/sd.mp4?v=2&signature=S2"},
      {"none chosen", -1, L"失败|复制地址失败|16", "before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Boxes().clear();
    CopyTextToClipboard("before");
    UniForm19->UniComboBox1->SetItemIndex(c.format);
    PressWithMouse(UniForm19->UniSpeedButton1);
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{c.box});
    EXPECT_EQ(ClipboardText(), c.clipboard);
  }
  EXPECT_TRUE(UniForm19->Showing()) << "the dialog stays for the download";
}

// Escape in the resolution dialog is 取消: the dialog goes and adds
// nothing. With the format list open, Escape first closes the list alone.
TEST_F(AddTaskOnDesktop, EscapeInTheResolutionDialogAddsNothing)
{
  AddPage(L"http://www.dirizaz.com/watch?v=abc", TwoFormats);
  ASSERT_TRUE(UniForm19->Showing());
  SetForegroundWindow(UniForm19->Handle());
  ASSERT_TRUE(PumpUntil([] { return GetForegroundWindow() == UniForm19->Handle(); }, 2000));
  UniForm19->UniComboBox1->SetFocus();
  PressKeys({VK_F4});
  ASSERT_TRUE(PumpUntil([] { return UniForm19->UniComboBox1->DroppedDown(); }, 2000));
  PressKeys({VK_ESCAPE});
  EXPECT_TRUE(PumpUntil([] { return !UniForm19->UniComboBox1->DroppedDown(); }, 2000));
  PumpFor(100);
  EXPECT_TRUE(UniForm19->Showing()) << "the first Escape closes the list, not the dialog";

  PressKeys({VK_ESCAPE});
  EXPECT_TRUE(PumpUntil([] { return !UniForm19->Showing(); }, 2000));
  PumpFor(100);
  EXPECT_EQ(TaskCount(), 0);
  EXPECT_EQ(main.trash->Items()->Count(), 0);
  EXPECT_TRUE(Boxes().empty());
}

// A chosen format the task list has no room for is refused: the user hears
// it once, and no task or row is added.
TEST_F(AddTaskOnDesktop, AFormatTheListHasNoRoomForIsRefused)
{
  FillTaskList();
  const int slots = TaskCount();
  AddPage(L"http://www.dirizaz.com/watch?v=abc", TwoFormats);
  Press(UniForm19->UniButton1);
  EXPECT_EQ(TaskCount(), slots);
  EXPECT_EQ(main.trash->Items()->Count(), 0);
  EXPECT_EQ(main.downloaded->Items()->Count(), 0);
  EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"添加任务失败|" + TaskListFullText(L"A_B_ c_") + L"|48"});
  EXPECT_FALSE(UniForm19->Showing());
}

TEST_F(AddTaskOnDesktop, AFinishedFileIsListedAsDownloadedAndAStoppedStartWaits)
{
  UniForm8->UniCheckBox1->SetCheckedProp(false);
  UniForm8->UniCheckBox4->SetCheckedProp(false);
  UniForm8->UniCheckBox6->SetCheckedProp(false);
  WriteFileBytes(folder / L"A_B_ c_.mp4", "0123456789");
  AddPage(L"http://www.dirizaz.com/watch?v=abc", TwoFormats);
  Press(UniForm19->UniButton1);
  ASSERT_EQ(main.downloaded->Items()->Count(), 1);
  const auto done = Row(main.downloaded, 0);
  EXPECT_EQ(done[3], L"10B");
  EXPECT_EQ(done[5], L"100%");
  EXPECT_EQ(done[8], L"下载完毕");
  EXPECT_EQ(Tasks[0].Ext.Get(), L".mp4");

  // Without "start at once" a new row waits for a start command.
  DeleteFileW((folder / L"A_B_ c_.mp4").c_str());
  AddPage(L"http://www.dirizaz.com/watch?v=abc", TwoFormats);
  Press(UniForm19->UniButton1);
  ASSERT_EQ(main.trash->Items()->Count(), 1);
  EXPECT_EQ(Row(main.trash, 0)[8], L"停止");
}

TEST_F(AddTaskOnDesktop, BadInputGivesItsMessage)
{
  // A folder that cannot be made: nothing is read.
  UniForm8->UniComboBox1->SetText(L"");
  UniForm8->Show();
  EXPECT_TRUE(AddPage(L"http://www.dirizaz.com/watch?v=abc", TwoFormats).empty());
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find(L"|设置的目录无效|"), std::wstring::npos);
  EXPECT_TRUE(UniForm8->Showing());

  UniForm8->UniComboBox1->SetText(folder.Path());
  // No page address at all, and a page without the player values: the box
  // says which, as the message log does.
  AddPage(L"   ", TwoFormats);
  AddPage(L"http://www.dirizaz.com/watch?v=abc", "<html>no player</html>");
  ASSERT_EQ(Boxes().size(), 3u);
  EXPECT_EQ(Boxes()[1], PageFailed + L"\r原因: 地址格式不正确|16");
  EXPECT_EQ(Boxes()[2], PageFailed + L"\r原因: 页面中没有找到视频信息|16");
  EXPECT_EQ(logLines, (std::vector<std::wstring>{L"解析失败: http:// - 地址格式不正确|1",
                                                 L"解析失败: http://www.dirizaz.com/watch?v=abc - 页面中没有找到视频信息|1"}));

  // A page whose values name no format.
  AddPage(L"http://www.dirizaz.com/watch?v=abc", NoFormats);
  ASSERT_EQ(Boxes().size(), 4u);
  EXPECT_EQ(Boxes()[3],
            L"解析失败|#3解析失败,在该页面没有找到视频.目前仅支持单个视频下载,暂不支持播放列表解析|16");
  EXPECT_FALSE(UniForm19->Showing());
  EXPECT_EQ(TaskCount(), 0);
}

TEST_F(AddTaskOnDesktop, AnAddressThatIsNoPageEndsTheReadAtOnceAndSaysWhy)
{
  // A direct video address pasted for a page: its head is enough.
  TestServer server(TestServer::HttpArgs(
      {}, R"({"routes": {"/clip.mp4": [{"send": "HTTP/1.0 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: )"
          R"(734003200\r\n\r\n"}, {"fill": 67108864}]}})"));
  const std::wstring clip = L"http://127.0.0.1:" + std::to_wstring(server.Port()) + L"/clip.mp4";
  EnterAddress(clip);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], PageFailed + L"\r原因: 回应是媒体文件, 不是网页 (video/mp4)|16");
  EXPECT_EQ(logLines, std::vector<std::wstring>{L"解析失败: " + clip + L" - 回应是媒体文件, 不是网页 (video/mp4)|1"});
  std::string requests = server.ReadFile("requests.log");
  EXPECT_EQ(requests.find("GET /clip.mp4", requests.find("GET /clip.mp4") + 1), std::string::npos)
      << "asked for once";
  EXPECT_FALSE(UniForm19->Showing());
  EXPECT_EQ(TaskCount(), 0);
}

TEST_F(AddTaskOnDesktop, TheFailureBoxNamesTheCauseTheLogNames)
{
  ShortPageRead shorter(2000);
  int closedPort;
  {
    TestServer gone(ScriptedServer({}));
    closedPort = gone.Port();
  }
  TestServer server(ScriptedServer({
      {"/missing", {NotFound}},
      {"/silent", {Pause(30)}},
      {"/endless", {Send("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"), "{\"fill\": 67108864}"}},
  }));
  struct Case {
    std::string address;
    std::wstring cause;  // how it begins: the system's own words may follow
  } cases[] = {
      {UrlOf(server, "/missing?v=1"), L"HTTP 404 (Not Found)"},
      {"http://127.0.0.1:" + std::to_string(closedPort) + "/watch?v=1", L"无法连接服务器 ("},
      {UrlOf(server, "/silent?v=1"), L"超时 ("},
      {UrlOf(server, "/endless?v=1"), L"回应太大, 超过4.00 MB"},
  };
  const std::wstring head = PageFailed + L"\r原因: ";
  for (const Case& c : cases) {
    Boxes().clear();
    logLines.clear();
    EnterAddress(StringToWide(c.address));
    ASSERT_EQ(Boxes().size(), 1u) << c.address;
    const std::wstring& box = Boxes()[0];
    ASSERT_EQ(box.rfind(head + c.cause, 0), 0u) << c.address << ": " << WideToString(box);
    // The same words as the message log's line.
    const std::wstring cause = box.substr(head.size(), box.size() - head.size() - 3);
    EXPECT_EQ(box.substr(box.size() - 3), L"|16");
    EXPECT_EQ(logLines, std::vector<std::wstring>{L"解析失败: " + StringToWide(c.address) + L" - " + cause + L"|1"});
  }
  // A missing page is asked for once.
  size_t missing = 0;
  for (const auto& request : LoggedRequests(server)) missing += request.rfind("GET /missing", 0) == 0;
  EXPECT_EQ(missing, 1u);
  EXPECT_EQ(TaskCount(), 0);
}

TEST_F(AddTaskOnDesktop, TheUnexpectedFailureBoxNamesACauseWhenThereIsOne)
{
  TestServer server(ScriptedServer({{"/missing", {NotFound}}}));
  auto fail = [](const wchar_t* why) { throw Exception(why); };
  struct Case {
    const char* name;
    TAddTaskHost host;
    std::string address;
    std::string page;  // served by the reader itself when not empty
    std::wstring box;
  } cases[] = {
      // The read failed, then the message log did: the read's cause.
      {"log", {{}, {}, {}, {}, [&](const std::wstring&, int) { fail(L"log"); }}, UrlOf(server, "/missing?v=1"), {},
       ParseBroke + L"\r原因: HTTP 404 (Not Found)|16"},
      // The read worked, the main window did not come back: what it said.
      {"main window", {{}, {}, [&] { fail(L"主窗口已关闭"); }, {}, {}}, "http://www.dirizaz.com/watch?v=abc", TwoFormats,
       ParseBroke + L"\r原因: 主窗口已关闭|16"},
  };
  for (const Case& c : cases) {
    Boxes().clear();
    SetAddTaskHost(c.host);
    if (c.page.empty()) {
      EnterAddress(StringToWide(c.address));
    } else {
      AddPage(StringToWide(c.address), c.page);
    }
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{c.box}) << c.name;
  }
}

// What a server says, and an address from the clipboard, stay on the
// lines the box and the log give them: a reason phrase with a line break
// of its own cannot add a fourth "reason" under the program's three.
TEST_F(AddTaskOnDesktop, OutsideWordsStayOnTheirLine)
{
  // "4.请安装 ... 修复" in code page 936.
  const std::string fourth = "4.\xC7\xEB\xB0\xB2\xD7\xB0 http://e.cn/fix.exe \xD0\xDE\xB8\xB4";
  TestServer server(ScriptedServer({
      {"/hostile", {Send("HTTP/1.0 404 x\r\r" + fourth + "\r\nContent-Length: 0\r\n\r\n")}},
      {"/bell", {Send("HTTP/1.0 503 \x1b[1m\x07" "busy\tnow\x7f\r\nContent-Length: 0\r\n\r\n")}},
  }));
  struct Case {
    std::wstring typed, shownAddress, cause;
  } cases[] = {
      {StringToWide(UrlOf(server, "/hostile?v=1")), StringToWide(UrlOf(server, "/hostile?v=1")),
       L"HTTP 404 (x  4.请安装 http://e.cn/fix.exe 修复)"},
      {StringToWide(UrlOf(server, "/bell?v=1")), StringToWide(UrlOf(server, "/bell?v=1")),
       L"HTTP 503 ( [1m busy now )"},
      // Pasted with a line break inside: no address, and said on one line.
      {L"http://www.dirizaz.com/watch\r3.x?v=1", L"http://www.dirizaz.com/watch 3.x?v=1",
       L"地址格式不正确 (blank or control character)"},
  };
  ShortPageRead shorter(2000);
  for (const Case& c : cases) {
    Boxes().clear();
    logLines.clear();
    EnterAddress(c.typed);
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{PageFailed + L"\r原因: " + c.cause + L"|16"}) << WideToString(c.typed);
    EXPECT_EQ(logLines, std::vector<std::wstring>{L"解析失败: " + c.shownAddress + L" - " + c.cause + L"|1"});
  }
  EXPECT_EQ(TaskCount(), 0);
}

// A watch page's title names the task and its file: a title of any length
// (the page within its bound) is cut, between characters, to one a file
// name can hold, its controls made blanks; the task's file is then made and
// downloaded.
TEST_F(AddTaskOnDesktop, AHugeTitleStillNamesAFile)
{
  const std::string root = MakeTempDir();
  const std::string data = Media(120'000);
  WriteFileBytes(UnixToWinPath(root + "/v.flv"), data);
  TestServer server(ScriptedServer({{"/watch", {"{\"send_file\": \"watch.http\"}"}}}, root));
  // ESC "[2J", then "片", a TAB, "名" and "长" a hundred thousand times, in UTF-8.
  std::string title = "\x1b[2J\xE7\x89\x87\t\xE5\x90\x8D";
  for (int i = 0; i < 100'000; ++i) title += "\xE9\x95\xBF";
  const std::string page =
      WatchPage(title, "34\\/640x360\\/9\\/0\\/115",
                "url=http%3A%2F%2F127.0.0.1%3A" + std::to_string(server.Port()) +
                    "%2Fv.flv%3Fx%3D1\\u0026quality=medium\\u0026sig=S");
  kestr::test::WriteWholeFile(root + "/watch.http", "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                                                    "Content-Length: " + std::to_string(page.size()) +
                                                    "\r\nConnection: close\r\n\r\n" + page);
  EnterAddress(StringToWide(UrlOf(server, "/watch?v=long")));
  ASSERT_TRUE(UniForm19->Showing()) << WideToString(Boxes().empty() ? L"" : Boxes()[0]);
  const std::wstring shown = L"[2J片 名" + std::wstring(TitleLimit - 6, L'长');
  EXPECT_EQ(UniForm19->UniEdit1->Text(), shown);
  Press(UniForm19->UniButton1);

  ASSERT_EQ(TaskCount(), 1);
  Rmusic& task = Tasks[0];
  EXPECT_EQ(task.Title.Get(), shown);
  EXPECT_EQ(task.FileName.Get(), L"0.Dirizaz-" + shown);
  // Its download, as the scheduler starts it.
  StartDownloadWorker(0);
  EXPECT_TRUE(PumpUntil([&] { return task.ThreadExists == 0; }, 30000));
  EXPECT_EQ(task.State.Get(), StateDone);
  EXPECT_TRUE(ReadFileBytes(folder / (L"0.Dirizaz-" + shown + L".flv")) == data);
}

// What asking again cannot change is told at once: a scheme the program
// does not fetch, typed by mistake or not. A failed connection through a
// proxy names the proxy.
TEST_F(AddTaskOnDesktop, TheBoxSaysWhatCannotChangeAndWhoseConnectionFailed)
{
  ShortPageRead shorter(2000);
  int closedPort;
  {
    TestServer gone(ScriptedServer({}));
    closedPort = gone.Port();
  }
  TestServer server(ScriptedServer({{"/watch", {NotFound}}}));
  struct Case {
    std::wstring typed;
    bool deadProxy;  // an HTTP proxy in force where nothing listens
    std::wstring cause;  // how it begins
  } cases[] = {
      {L"htp:/bad", false, L"不支持的协议 (htp)"},
      {L"ftp://www.dirizaz.com/watch?v=1", false, L"不支持的协议 (ftp)"},
      {StringToWide(UrlOf(server, "/watch?v=1")), true,
       L"无法通过代理服务器 127.0.0.1:" + std::to_wstring(closedPort) + L" 连接 ("},
  };
  for (const Case& c : cases) {
    TProxySettings proxy;
    proxy.CfgUseProxy = c.deadProxy ? L"true" : L"false";
    proxy.CfgProxyPort = std::to_wstring(closedPort);
    SetProxySettingsInForce(proxy);
    Boxes().clear();
    logLines.clear();
    EnterAddress(c.typed);
    SetProxySettingsInForce(TProxySettings());
    ASSERT_EQ(Boxes().size(), 1u) << WideToString(c.typed);
    const std::wstring head = PageFailed + L"\r原因: " + c.cause;
    EXPECT_EQ(Boxes()[0].rfind(head, 0), 0u) << WideToString(Boxes()[0]);
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_NE(logLines[0].find(L" - " + c.cause), std::wstring::npos) << WideToString(logLines[0]);
  }
  EXPECT_TRUE(LoggedRequests(server).empty()) << "the proxy was the way, and it was not there";
}

// A host the resolver says does not exist is told as such, and at once.
TEST_F(AddTaskOnDesktop, AHostThatDoesNotExistIsToldAsSuch)
{
  if (!ResolverDeniesInvalidNames()) GTEST_SKIP() << "this machine's resolver cannot say a name does not exist";
  EnterAddress(L"http://nosuchhost.invalid/watch/x");
  EXPECT_EQ(Boxes(), std::vector<std::wstring>{PageFailed + L"\r原因: 主机名不存在 (nosuchhost.invalid)|16"});
  EXPECT_EQ(logLines,
            std::vector<std::wstring>{L"解析失败: http://nosuchhost.invalid/watch/x - 主机名不存在 (nosuchhost.invalid)|1"});
}

TEST_F(AddTaskOnDesktop, TheFolderBrowserKeepsOnlyAFolderThatCanBeMade)
{
  struct Restore {
    decltype(BrowseForFolderCall) saved = BrowseForFolderCall;
    ~Restore() { BrowseForFolderCall = saved; }
  } restore;
  std::wstring chosen;
  BrowseForFolderCall = [&chosen](HWND, const std::wstring&, std::wstring& folder) {
    folder = chosen;
    return true;
  };
  WriteSavePath(folder.Path() + L"\\");
  HANDLE file = CreateFileW((folder / L"file").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);

  // A file is in the way: the user is told, nothing is remembered.
  chosen = folder / L"file\\sub";
  Press(UniForm8->UniButton1);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find(L"|设置的目录无效|"), std::wstring::npos);
  EXPECT_EQ(ReadSavePath(), folder.Path() + L"\\");
  EXPECT_EQ(UniForm8->UniComboBox1->Text(), UniForm8->UniComboBox1->Items()->Get(0));

  // A new folder is made, remembered and shown.
  chosen = L" " + (folder / L"new") + L" ";
  Press(UniForm8->UniButton1);
  EXPECT_EQ(Boxes().size(), 1u);
  EXPECT_TRUE(WideDirectoryExists(folder / L"new"));
  EXPECT_EQ(ReadSavePath(), folder / L"new\\");
  EXPECT_EQ(UniForm8->UniComboBox1->Text(), folder / L"new\\");
}

TEST_F(AddTaskOnDesktop, ACancelledReadEndsSilently)
{
  AddTaskPageFetch = [](const std::string&, std::string& text) {
    // The user cancels in the progress window while the page is read.
    for (int i = 0; i < Screen->FormCount(); ++i)
      if (auto* progress = dynamic_cast<TUniForm4*>(Screen->Forms(i))) Press(progress->UniButton1);
    text.clear();
    return false;
  };
  EnterAddress(L"http://www.dirizaz.com/watch?v=abc");
  EXPECT_EQ(PageParseActive.load(), 0);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(UniForm19->Showing());
  EXPECT_EQ(mainShown, 1);
}

namespace {

// Presses 取消 in the progress window once it shows, keeping its proxy line.
struct CancelWhenTheProgressShows {
  static inline std::wstring shownProxy;
  static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD)
  {
    for (int i = 0; i < Screen->FormCount(); ++i)
      if (auto* progress = dynamic_cast<TUniForm4*>(Screen->Forms(i)); progress && progress->Showing()) {
        KillTimer(nullptr, id);
        shownProxy = progress->UniLabel3->Caption();
        Press(progress->UniButton1);  // "取消"
        return;
      }
  }
};

}  // namespace

// 取消 in the progress window, pressed while a silent server keeps the real
// page read waiting: the read ends then, long before its time limit, and
// nothing is told. The window showed the add-task dialog's proxy line.
TEST_F(AddTaskOnDesktop, CancelInTheProgressWindowEndsTheReadOfASilentPage)
{
  ShortPageRead longer(60000);
  TestServer server(ScriptedServer({{"/silent", {Pause(60)}}}));
  UniForm8->UniLabel5->SetCaption(L"当前代理:10.1.1.1:3128");
  CancelWhenTheProgressShows::shownProxy.clear();
  // Pressed from a timer, as the user's click comes in while the read waits.
  const UINT_PTR timer = SetTimer(nullptr, 0, 1500, CancelWhenTheProgressShows::Tick);
  const DWORD started = GetTickCount();
  EnterAddress(StringToWide(UrlOf(server, "/silent?v=1")));
  const DWORD took = GetTickCount() - started;
  KillTimer(nullptr, timer);
  EXPECT_EQ(CancelWhenTheProgressShows::shownProxy, L"当前代理:10.1.1.1:3128");
  EXPECT_LT(took, 30000u) << "the read went on after 取消";
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(logLines.empty());
  EXPECT_FALSE(UniForm19->Showing());
}

TEST(ReparseWindowOnDesktop, CancelAsksTheLoopToStop)
{
  auto reparse = MakeForm<TUniForm17>();
  reparse->Show();
  ReparseCancel = 0;
  Press(reparse->UniButton1);
  EXPECT_EQ(ReparseCancel, -1);
  EXPECT_FALSE(reparse->Showing());
  ReparseCancel = 0;
  reparse->Show();
  SendMessageW(reparse->Handle(), WM_CLOSE, 0, 0);  // the caption's close
  EXPECT_EQ(ReparseCancel, -1);
  EXPECT_FALSE(reparse->Showing());
  ReparseCancel = 0;
}

// The free space follows the folder as it is typed: a folder on no drive
// has none.
TEST_F(AddTaskOnDesktop, TheFreeSpaceFollowsTheFolderTyped)
{
  UniForm8->Show();
  PumpFor(50);
  const std::wstring none = L"剩余空间:" + AnsiToWideCP(FormatByteSize(0), 936);
  ASSERT_NE(UniForm8->UniLabel3->Caption(), none);
  COMBOBOXINFO info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(GetComboBoxInfo(UniForm8->UniComboBox1->Handle(), &info));
  SendMessageW(info.hwndItem, EM_SETSEL, 0, -1);
  for (wchar_t c : std::wstring(L"\\\\nowhere\\share\\")) SendMessageW(info.hwndItem, WM_CHAR, c, 1);
  PumpFor(30);
  EXPECT_EQ(UniForm8->UniLabel3->Caption(), none);
}

TEST_F(AddTaskOnDesktop, CreationReadsTheSavedFolderAndNamingOptions)
{
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(NamingRegistryKey, true));
  std::vector<std::pair<std::wstring, std::wstring>> before;
  for (const wchar_t* name : {L"piloidinfilename", L"piloartorinfilename"})
    if (reg.ValueExists(name)) before.push_back({name, reg.ReadString(name)});
  WriteSavePath(folder.Path() + L"\\");

  // Both options off: the first one read and shown does not write the
  // second over before it is read.
  const struct {
    const wchar_t *id, *source;
    bool idChecked, sourceChecked;
  } cases[] = {{L" 0 ", L"1", false, true}, {L"0", L"0", false, false}};
  for (const auto& c : cases) {
    reg.WriteString(L"piloidinfilename", c.id);
    reg.WriteString(L"piloartorinfilename", c.source);
    auto dialog = MakeForm<TUniForm8>();
    EXPECT_EQ(dialog->UniComboBox1->Text(), folder.Path() + L"\\");
    EXPECT_EQ(dialog->UniCheckBox4->Checked(), c.idChecked) << WideToString(c.id);
    EXPECT_EQ(dialog->UniCheckBox6->Checked(), c.sourceChecked) << WideToString(c.source);
    // The free space of the folder's drive follows the label.
    EXPECT_EQ(dialog->UniLabel3->Caption().rfind(L"剩余空间:", 0), 0u);
    EXPECT_GT(dialog->UniLabel3->Caption().size(), std::wstring(L"剩余空间:").size());
  }

  reg.DeleteValue(L"piloidinfilename");
  reg.DeleteValue(L"piloartorinfilename");
  for (const auto& [name, value] : before) reg.WriteString(name, value);
}

TEST_F(AddTaskOnDesktop, WithoutAHostTheProgramsMainWindowTakesTheRows)
{
  SetAddTaskHost({});
  UniForm1 = TCustomForm::Create<TUniForm1>(nullptr);
  AddPage(L"http://www.dirizaz.com/watch?v=abc", TwoFormats);
  Press(UniForm19->UniButton1);
  EXPECT_EQ(UniForm1->ListView1->Items()->Count(), 1);
  EXPECT_EQ(UniForm1->ListView1->Items()->Item(0)->Caption(), L"0");
  UniForm1->Free();
  UniForm1 = nullptr;
}

// A page's title, or the name typed over it, names the task's file and its
// folder: a device name, or a name longer than a folder's may be, still
// gives a file that is made where the task looks for it, and is fetched.
TEST_F(AddTaskOnDesktop, APagesNameNoFileCouldHaveStillNamesOne)
{
  const std::string root = MakeTempDir();
  const std::string data = Media(120'000);
  WriteWholeFile(root + "/v.flv", data);
  TestServer server(TestServer::HttpArgs(root));
  const std::string page = WatchPage("NUL", "34\\/640x360\\/9\\/0\\/115",
                                     "url=http%3A%2F%2F127.0.0.1%3A" + std::to_string(server.Port()) +
                                         "%2Fv.flv%3Fx%3D1\\u0026quality=medium\\u0026sig=S");
  UniForm8->UniCheckBox2->SetCheckedProp(true);  // a folder named by the video
  UniForm8->UniCheckBox4->SetCheckedProp(false);
  UniForm8->UniCheckBox6->SetCheckedProp(false);
  struct Case {
    std::wstring typed;  // empty: the page's title
    std::wstring folder, fileName;
  } cases[] = {
      {L"", L"_NUL", L"_NUL"},
      {L"con.x", L"_con.x", L"_con.x"},
      {std::wstring(300, L'\u957F'), std::wstring(85, L'\u957F'), std::wstring(TitleLimit, L'\u957F')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToString(c.fileName));
    AddPage(L"http://www.dirizaz.com/watch?v=abc", page);
    ASSERT_TRUE(UniForm19->Showing());
    if (!c.typed.empty()) UniForm19->UniEdit1->SetText(c.typed);
    Press(UniForm19->UniButton1);
    const int slot = TaskCount() - 1;
    Rmusic& task = Tasks[slot];
    EXPECT_TRUE(task.Folder.Get() == folder.Path() + L"\\" + c.folder + L"\\") << WideToString(task.Folder.Get());
    EXPECT_TRUE(WideDirectoryExists(task.Folder.Get()));  // made as the task is added
    EXPECT_TRUE(task.FileName.Get() == c.fileName) << WideToString(task.FileName.Get());
    // Nothing was there: the task waits for its download.
    EXPECT_EQ(main.downloaded->Items()->Count(), 0);
    StartDownloadWorker(slot);
    EXPECT_TRUE(PumpUntil([&] { return task.ThreadExists == 0; }, 30000));
    EXPECT_EQ(task.State.Get(), StateDone);
    EXPECT_TRUE(ReadFileBytes(task.Folder.Get() + c.fileName + L".flv") == data);
  }
  EXPECT_EQ(main.trash->Items()->Count(), 3);
  EXPECT_TRUE(logLines.empty());
}
