// Auxiliary-tool downloads, the update check and the shell-open thread,
// against a local stand-in of the maker's update folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Win.h"

#include <commctrl.h>

#include "app/ComponentDownload.h"
#include "app/ConverterWindow.h"
#include "app/MainWindow.h"
#include "app/MergerWindow.h"
#include "app/Native.h"
#include "app/ParseProgressWindow.h"
#include "app/Update.h"
#include "engine/DataFolders.h"
#include "engine/ServerSettings.h"
#include "engine/ProxyBlock.h"
#include "engine/TaskList.h"
#include "engine/Tasks.h"
#include "platform/Forms.h"
#include "platform/SysUtils.h"
#include "platform/Threads.h"
#include "platform/Timers.h"
#include "tests/app/AppTestUtil.h"
#include "tests/net/HttpTestUtil.h"
#include "tests/support/Owned.h"
#include "tests/support/Pump.h"
#include "tests/support/TempFolder.h"
#include "widgets/UniForms.h"
#include "widgets/UniListView.h"
#include "widgets/UniSysUtils.h"

using namespace kestr::test;

namespace {

// The cause a tool missing from the update folder is told with.
const std::wstring NotThere = L"服务器上没有该组件(HTTP 404)";

std::string Reply(const std::string& body)
{
  return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Message boxes and shell calls are recorded instead of shown or made.
struct Recorder {
  Recorder()
  {
    savedBox = WideMessageBoxCall;
    savedShell = NativeShellExecute;
    Boxes().clear();
    BoxThreads().clear();
    Shell().clear();
    WideMessageBoxCall = [](HWND, const wchar_t* text, const wchar_t* caption, UINT flags) -> int {
      Boxes().push_back(std::wstring(caption) + L"|" + text + L"|" + std::to_wstring(flags));
      BoxThreads().push_back(GetCurrentThreadId());
      return Answer();
    };
    NativeShellExecute = [](HWND, const char* verb, const char* file, const char* parameters, const char*,
                            int show) -> HINSTANCE {
      Shell().push_back(std::string(verb) + "|" + file + "|" + (parameters ? parameters : "") + "|" +
                        std::to_string(show));
      return reinterpret_cast<HINSTANCE>(33);
    };
  }
  ~Recorder()
  {
    WideMessageBoxCall = savedBox;
    NativeShellExecute = savedShell;
    Answer() = IDOK;
  }
  static std::vector<std::wstring>& Boxes()
  {
    static std::vector<std::wstring> list;
    return list;
  }
  // The thread each box was raised on.
  static std::vector<DWORD>& BoxThreads()
  {
    static std::vector<DWORD> list;
    return list;
  }
  static std::vector<std::string>& Shell()
  {
    static std::vector<std::string> list;
    return list;
  }
  static int& Answer()
  {
    static int answer = IDOK;
    return answer;
  }
  decltype(WideMessageBoxCall) savedBox;
  TShellExecuteCall savedShell;
};

// Half of an answer of no stated length, and the same as one chunk.
std::string Half(char c)
{
  return std::string(40000, c);
}
std::string Chunk(char c)
{
  return "9c40\r\n" + Half(c) + "\r\n";
}

// Points the service root at a local server for one test.
struct ServiceRootScope {
  explicit ServiceRootScope(const TestServer& server)
  {
    SetEnvironmentVariableW(L"KESTR_SERVICE_ROOT", StringToWide(UrlOf(server, "")).c_str());
  }
  ~ServiceRootScope() { SetEnvironmentVariableW(L"KESTR_SERVICE_ROOT", nullptr); }
};

class TNativeNow : public TNative {
public:
  using TNative::TNative;
  using TNative::Execute;
};

class TWorker : public TThread {
public:
  explicit TWorker(std::function<void()> body) : body_(std::move(body)) {}

protected:
  void Execute() override { body_(); }

private:
  std::function<void()> body_;
};

}  // namespace

TEST(ToolDownload, OnlyAWholeBodyReplacesTheFile)
{
  TestServer server(ScriptedServer({
      {"/whole", {Send(Reply("new tool"))}},
      {"/cut", {Send("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nshort"), CloseNow()}},
      {"/missing", {Send("HTTP/1.0 404 Not Found\r\nContent-Length: 4\r\n\r\ngone")}},
  }));
  TempFolder folder;
  const std::wstring tool = folder / L"tool.exe";
  struct Case {
    const char* path;
    bool ok;
    const char* after;
  } cases[] = {
      {"/cut", false, "old tool"},  // a cut-short body leaves the old file whole
      {"/missing", false, "old tool"},
      {"/whole", true, "new tool"},
  };
  for (const auto& c : cases) {
    WriteFileBytes(tool, "old tool");
    EXPECT_EQ(DownloadFile(StringToWide(UrlOf(server, c.path)), tool), c.ok) << c.path;
    EXPECT_EQ(ReadFileBytes(tool), c.after) << c.path;
    EXPECT_FALSE(PathExists(tool + L".part")) << c.path;
  }
  // Nothing there before: a failure leaves nothing behind.
  const std::wstring fresh = folder / L"fresh.exe";
  EXPECT_FALSE(DownloadFile(StringToWide(UrlOf(server, "/cut")), fresh));
  EXPECT_FALSE(PathExists(fresh));
  EXPECT_NE(server.ReadFile("requests.log").find("Firefox/10.0.1"), std::string::npos);
}

TEST(ToolDownload, ASilentServerEndsAtTheTimeLimits)
{
  ShortTimeLimits limits(300);
  TestServer server(ScriptedServer({{"/mute", {Pause(100)}},
                                    {"/stops", {Send("HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\npart"), Pause(100)}}}));
  TempFolder folder;
  const std::wstring tool = folder / L"tool.exe";
  for (const char* path : {"/mute", "/stops"}) {
    WriteFileBytes(tool, "old tool");
    EXPECT_FALSE(DownloadFile(StringToWide(UrlOf(server, path)), tool)) << path;
    EXPECT_EQ(ReadFileBytes(tool), "old tool") << path;
    EXPECT_FALSE(PathExists(tool + L".part")) << path;
  }
}

TEST(ToolDownload, RunsOnAWorkerThread)
{
  TestServer server(ScriptedServer({{"/t", {Send(Reply("from a worker"))}}}));
  TempFolder folder;
  std::atomic<bool> ok{false};
  TWorker worker([&] { ok = DownloadFile(StringToWide(UrlOf(server, "/t")), folder / L"t.exe", "agent/1"); });
  worker.Start();
  worker.WaitFor();
  EXPECT_TRUE(ok);
  EXPECT_EQ(ReadFileBytes(folder / L"t.exe"), "from a worker");
  EXPECT_NE(server.ReadFile("requests.log").find("User-Agent: agent/1"), std::string::npos);
}

TEST(ToolDownload, FailureTexts)
{
  EXPECT_EQ(ComponentFailureLine(TFailureTexts::KeepOld, true),
            L"升级失败,由于目标文件被占用,系统将继续使用旧的组件进行本次转换处理,并在下次再尝试升级组件");
  EXPECT_EQ(ComponentFailureLine(TFailureTexts::NextTime, false), L"升级失败,由于下载过程中出现错误,系统将下次再尝试升级组件");
  EXPECT_EQ(ComponentFailureLine(TFailureTexts::Update, false), L"更新失败,由于下载过程中出现错误");
  EXPECT_EQ(ComponentFailureLine(TFailureTexts::Update, true), ComponentFailureLine(TFailureTexts::KeepOld, true));
  // A known cause takes the place of the download error; a busy file is told as before.
  EXPECT_EQ(ComponentFailureLine(TFailureTexts::KeepOld, false, L"某原因"),
            L"升级失败,由于某原因,系统将继续使用旧的组件进行本次转换处理,并在下次再尝试升级组件");
  EXPECT_EQ(ComponentFailureLine(TFailureTexts::Update, false, L"某原因"), L"更新失败,由于某原因");
  EXPECT_EQ(ComponentFailureLine(TFailureTexts::NextTime, true, L"某原因"),
            ComponentFailureLine(TFailureTexts::NextTime, true));
  EXPECT_EQ(ComponentFailureAdvice(), std::wstring(L"建议访问") + MakerSiteAddress + L"下载最新版岚鹊安装包");
}

TEST(UpdateCheck, WhatTheUpdateFileAsks)
{
  struct Case {
    const char* text;
    bool asks;
  } cases[] = {
      {"130307", false},  {"130307\r\n", false}, {" 130307\n", false}, {"", false},
      {" \r\n\t", false}, {"130401", true},      {"130401\r\n", true},
  };
  for (const auto& c : cases) EXPECT_EQ(UpdateOffered(c.text, BuildIdentifier), c.asks) << c.text;
}

TEST(UpdateCheckOnDesktop, AStandInReplyOffersThePackage)
{
  TestServer server(ScriptedServer({
      {"/mistjay_update/dirizaz_update.ini", {Send(Reply("130401\r\n"))}},
  }));
  ServiceRootScope root(server);
  Recorder recorder;
  Recorder::Answer() = IDYES;
  // As the main window's timer starts it: a thread of its own.
  (new Tupdate(BuildIdentifier, ""))->Resume();
  ASSERT_TRUE(PumpUntil([] { return !Recorder::Boxes().empty(); }));
  ASSERT_EQ(Recorder::Boxes().size(), 1u);
  EXPECT_EQ(Recorder::Boxes()[0], L"岚鹊Dirizaz专用下载器|检测到新版本,是否立即更新?|292");
  // Asked on the main thread, where the skin dresses message boxes.
  EXPECT_EQ(Recorder::BoxThreads()[0], GetCurrentThreadId());
  // The package is opened by a shell thread of its own.
  ASSERT_TRUE(PumpUntil([] { return !Recorder::Shell().empty(); }));
  EXPECT_EQ(Recorder::Shell()[0], "open|" + UrlOf(server, "/dirizaz/kestr_dirizaz.rar") + "||1");
}

TEST(UpdateCheckOnDesktop, TheSameBuildOrNoFileAsksNothing)
{
  TestServer server(ScriptedServer({
      {"/mistjay_update/dirizaz_update.ini",
       {{Send(Reply("130307"))}, {Send("HTTP/1.0 404 Not Found\r\nContent-Length: 6\r\n\r\n130401")}}},
  }));
  ServiceRootScope root(server);
  Recorder recorder;
  for (int i = 0; i < 2; ++i) (new Tupdate(BuildIdentifier, ""))->Resume();
  ASSERT_TRUE(PumpUntil([&] { return LoggedRequests(server).size() == 2; }));
  PumpFor(300);  // time for a question that should not come
  EXPECT_TRUE(Recorder::Boxes().empty());
  EXPECT_NE(server.ReadFile("requests.log").find("GET /mistjay_update/dirizaz_update.ini"), std::string::npos);
}

TEST(NativeOnDesktop, OpensOrSelectsThroughTheShell)
{
  Recorder recorder;
  TempFolder folder;
  const std::string file = WideToString(folder / L"v.flv");
  WriteFileBytes(folder / L"v.flv", "FLV");
  TNativeNow("http://127.0.0.1:1/page", "").Execute();
  TNativeNow(file, "path").Execute();
  TNativeNow(file + ".missing", "path").Execute();
  ASSERT_EQ(Recorder::Shell().size(), 2u);
  EXPECT_EQ(Recorder::Shell()[0], "open|http://127.0.0.1:1/page||1");
  EXPECT_EQ(Recorder::Shell()[1], "open|Explorer.exe|/e,/select," + file + "|1");
  ASSERT_EQ(Recorder::Boxes().size(), 1u);
  EXPECT_EQ(Recorder::Boxes()[0], L"打开文件所在的目录|文件暂不存在|64");
}

// ---------------------------------------------------------------------------
// Tool files made sure of by the commands

class ComponentOnDesktop : public testing::Test {
protected:
  void SetUp() override
  {
    root = MakeTempDir();
    CreateDirectoryW(UnixToWinPath(root + "/mistjay_updata").c_str(), nullptr);
    server = std::make_unique<TestServer>(ScriptedServer(
        {
            {"/mistjay_updata/cut.exe", {Send("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nshort"), CloseNow()}},
            // An update folder whose server fails.
            {"/broken/mistjay_updata/ffmpeg.exe",
             {Send("HTTP/1.0 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n")}},
            // Answers of no stated length, each in two halves 0.4 s apart.
            {"/mistjay_updata/chunked.exe",
             {Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" + Chunk('a')),
              Pause(0.4), Send(Chunk('b') + "0\r\n\r\n")}},
            {"/mistjay_updata/closed.exe",
             {Send("HTTP/1.0 200 OK\r\n\r\n" + Half('a')), Pause(0.4), Send(Half('b')), CloseNow()}},
        },
        root));
    SetEnvironmentVariableW(L"KESTR_SERVICE_ROOT", StringToWide(UrlOf(*server, "")).c_str());
    SetComponentFolders({folder / L"app", folder / L"fixed", folder / L"install"});
  }
  void TearDown() override
  {
    SetComponentFolders({});
    SetEnvironmentVariableW(L"KESTR_SERVICE_ROOT", nullptr);
    Tasks.Reset();
  }
  // A file of the update folder.
  void Serve(const std::string& name, const std::string& bytes)
  {
    WriteWholeFile(root + "/mistjay_updata/" + name, bytes);
  }
  int Requests(const std::string& name)
  {
    const std::string log = server->ReadFile("requests.log");
    int n = 0;
    for (size_t at = 0; (at = log.find("GET /mistjay_updata/" + name + " ", at)) != std::string::npos; ++at) ++n;
    return n;
  }
  // A task whose files lie in the test's folder.
  void AddTask(const std::wstring& name, const wchar_t* state, const std::wstring& page = L"")
  {
    Rmusic r;
    r.Title = name;
    r.FileName = name;
    r.Source = L"Dirizaz";
    r.Id = L"7";
    r.TagF = page;
    r.Folder = folder.Path() + L"\\";
    r.Url = L"http://127.0.0.1/v";
    r.State = state;
    r.Live = -1;
    Tasks.Append(r);
  }
  // The four merge tools, in the fixed tool folder.
  void InstallMergeTools()
  {
    CreateDirectoryW((folder / L"fixed").c_str(), nullptr);
    for (const wchar_t* name : {L"FLVLib.dll", L"FlvBind.exe", L"mp4box.exe", L"js32.dll"})
      WriteFileBytes(folder / (std::wstring(L"fixed\\") + name), "tool");
  }
  TComponentFile File(const std::wstring& name, int64_t size)
  {
    TComponentFile file;
    file.target = folder / (L"fixed\\" + name);
    file.remoteName = WideToString(name);
    file.expectedSize = size;
    file.reasonOld = L"old";
    file.reasonMissing = L"missing";
    file.progress = L"(1/1)";
    return file;
  }

  TempFolder folder;
  Recorder recorder;
  std::string root;
  std::unique_ptr<TestServer> server;
};

TEST_F(ComponentOnDesktop, AFileOfTheWrongSizeIsFetchedAgain)
{
  Serve("a.exe", "0123456789");
  struct Case {
    const char* installed;  // nullptr: missing
    int64_t expected;
    int fetches;
  } cases[] = {
      {"0123456789", 10, 0},   // the expected size: left alone
      {"012345678", 10, 1},    // one byte short
      {"0123456789A", 10, 1},  // one byte long
      {nullptr, 10, 1},        // missing
      {"anything", -1, 0},     // presence only
  };
  int total = 0;
  for (const auto& c : cases) {
    TComponentFile file = File(L"a.exe", c.expected);
    CreateDirectoryW((folder / L"fixed").c_str(), nullptr);
    DeleteFileW(file.target.c_str());
    if (c.installed) WriteFileBytes(file.target, c.installed);
    const TComponentOutcome outcome = EnsureComponent(file);
    EXPECT_EQ(outcome.fault, TComponentOutcome::None);
    EXPECT_TRUE(outcome.inPlace);
    total += c.fetches;
    EXPECT_EQ(Requests("a.exe"), total) << (c.installed ? c.installed : "missing");
    if (c.fetches) {
      EXPECT_EQ(ReadFileBytes(file.target), "0123456789");
    }
    EXPECT_FALSE(PathExists(file.target + L".bc"));
  }
  EXPECT_TRUE(Recorder::Boxes().empty());
}

TEST_F(ComponentOnDesktop, ACutShortDownloadLeavesNoBrokenTool)
{
  // The folder does not exist yet: it is made for the download.
  TComponentFile file = File(L"cut.exe", 10);
  TComponentOutcome outcome = EnsureComponent(file);
  EXPECT_EQ(outcome.fault, TComponentOutcome::DownloadError);
  EXPECT_FALSE(outcome.inPlace);
  EXPECT_FALSE(PathExists(file.target));
  EXPECT_FALSE(PathExists(file.target + L".bc"));

  // An old tool stays usable when its update is cut short.
  WriteFileBytes(file.target, "old");
  outcome = EnsureComponent(file);
  EXPECT_EQ(outcome.fault, TComponentOutcome::DownloadError);
  EXPECT_TRUE(outcome.inPlace);
  EXPECT_EQ(ReadFileBytes(file.target), "old");
  // The command tells the user, not each file.
  EXPECT_TRUE(Recorder::Boxes().empty());
}

TEST_F(ComponentOnDesktop, TheSimpleConverterFetchesItsToolsAndListsFinishedFiles)
{
  Serve("ffmpeg.exe", std::string(FfmpegSize, 'f'));
  Serve("ffmpegx.exe", std::string(FfmpegxSize, 'x'));
  // The installer's copy of ffmpegx.exe is taken over instead of fetched.
  CreateDirectoryW((folder / L"install").c_str(), nullptr);
  WriteFileBytes(folder / L"install\\ffmpegx.exe", std::string(FfmpegxSize, 'i'));

  const std::wstring media = folder.Path() + L"\\";
  AddTask(L"done", StateDownloaded);
  AddTask(L"waiting", StateWaiting);
  WriteFileBytes(folder / L"done.flv", "FLV");
  WriteFileBytes(folder / L"done.mp4", "mp4");
  WriteFileBytes(folder / L"waiting.flv", "FLV");

  TForm* window = new TForm(nullptr);
  TListView* flv = new TListView(window);
  flv->SetParent(window);
  TUniListView* mp4 = new TUniListView(window);
  mp4->SetParent(window);
  int readied = 0;
  ConverterToolWindow = [&] { return TToolWindow{window, flv, mp4, [&] { ++readied; }}; };
  SimpleConverterCommand();
  EXPECT_EQ(Requests("ffmpeg.exe"), 1);
  EXPECT_EQ(Requests("ffmpegx.exe"), 0);
  EXPECT_EQ(ReadFileBytes(folder / L"app\\ffmpegx.exe"), std::string(FfmpegxSize, 'i'));
  EXPECT_EQ(ReadFileBytes(folder / L"app\\ffmpeg.exe").size(), static_cast<size_t>(FfmpegSize));
  ASSERT_EQ(flv->Items()->Count(), 1);
  EXPECT_EQ(flv->Items()->Item(0)->Caption(), L"0");
  EXPECT_EQ(flv->Items()->Item(0)->SubItems()->Get(3), media);
  EXPECT_EQ(mp4->Items()->Item(0)->SubItems()->Get(0), L"done");
  EXPECT_EQ(mp4->Items()->Count(), 1);
  EXPECT_EQ(readied, 1);
  EXPECT_TRUE(window->Showing());

  // A second press only brings the open window back.
  SimpleConverterCommand();
  EXPECT_EQ(readied, 1);
  EXPECT_EQ(Requests("ffmpeg.exe"), 1);
  ConverterToolWindow = ProgramConverterWindow;
  window->Free();
}

TEST_F(ComponentOnDesktop, TheUpdateCommandOpensTheUpdaterOfTheInstallFolderOrTheProgramsOwn)
{
  Serve("upgrade.exe", "updater");
  const std::wstring own = ProgramFolder() + L"\\upgrade.exe";
  struct Case {
    std::wstring install, updater;
  } cases[] = {
      {folder / L"install", folder / L"install\\upgrade.exe"},
      // No install-folder value (nothing writes it): the program's own folder.
      {L"", own},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToString(c.updater));
    Recorder::Shell().clear();
    SetComponentFolders({folder / L"app", folder / L"fixed", c.install});
    UpdateCommand();
    EXPECT_EQ(ReadFileBytes(c.updater), "updater");
    ASSERT_TRUE(PumpUntil([] { return !Recorder::Shell().empty(); }));
    EXPECT_EQ(Recorder::Shell()[0], "open|" + WideToString(c.updater) + "||1");
  }
  DeleteFileW(own.c_str());
  EXPECT_EQ(Requests("upgrade.exe"), 2);
}

// The install folder the set-up names in its "path" value, read as the
// program starts, is where the update command takes the updater to.
TEST_F(ComponentOnDesktop, TheInstallFolderIsTheOneTheRegistryNames)
{
  Serve("upgrade.exe", "updater");
  const std::wstring install = folder / L"setup here";
  CreateDirectoryW(install.c_str(), nullptr);
  SetComponentFolders({folder / L"app", folder / L"fixed", L""});
  {
    SavedKey key(L"Software\\kestr", HKEY_CLASSES_ROOT);
    HKEY k;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"Software\\kestr", 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(k, L"path", 0, REG_SZ, reinterpret_cast<const BYTE*>(install.c_str()),
                   static_cast<DWORD>((install.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
    LoadInstallDir();
    Recorder::Shell().clear();
    UpdateCommand();
  }
  LoadInstallDir();  // the key as it was: nothing of this test stays for later ones
  EXPECT_EQ(ReadFileBytes(install + L"\\upgrade.exe"), "updater");
  ASSERT_TRUE(PumpUntil([] { return !Recorder::Shell().empty(); }));
  EXPECT_EQ(Recorder::Shell()[0], "open|" + WideToString(install) + "\\upgrade.exe||1");
}

TEST_F(ComponentOnDesktop, AStandaloneToolStartsOnceItsFilesAreThere)
{
  static std::vector<std::string> started;
  started.clear();
  auto savedStart = StartToolCall;
  StartToolCall = [](const char* commandLine, unsigned show) -> unsigned {
    started.push_back(std::string(commandLine) + "|" + std::to_string(show));
    return 33;
  };
  CreateDirectoryW((folder / L"fixed").c_str(), nullptr);
  WriteFileBytes(folder / L"fixed\\convert.exe", std::string(ConvertSize, 'c'));
  WriteFileBytes(folder / L"fixed\\ffmpeg.exe", std::string(FfmpegSize, 'f'));
  WriteFileBytes(folder / L"fixed\\ffmpegx.exe", std::string(FfmpegxSize, 'x'));

  // loader.gif cannot be had: the tool is not started, and the user hears why.
  StandaloneConverterCommand();
  EXPECT_TRUE(started.empty());
  EXPECT_EQ(Requests("loader.gif"), 1);
  ASSERT_EQ(Recorder::Boxes().size(), 1u);
  EXPECT_EQ(Recorder::Boxes()[0],
            L"升级失败|loader.gif: " + ComponentFailureLine(TFailureTexts::NextTime, false, NotThere) +
                L"\r缺少组件loader.gif,无法打开岚鹊转换(独立版)\r\r" + ComponentFailureAdvice() + L"|0");
  Recorder::Boxes().clear();

  Serve("loader.gif", "GIF89a");
  StandaloneConverterCommand();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], WideToString(folder / L"fixed\\convert.exe") + "|1");
  EXPECT_EQ(ReadFileBytes(folder / L"fixed\\loader.gif"), "GIF89a");
  EXPECT_EQ(Requests("convert.exe") + Requests("ffmpeg.exe") + Requests("ffmpegx.exe"), 0);
  EXPECT_TRUE(Recorder::Boxes().empty());
  StartToolCall = savedStart;
}

TEST_F(ComponentOnDesktop, TheSimpleMergerListsMediaFilesAndConvertedCopies)
{
  InstallMergeTools();
  AddTask(L"seg", StateDone, L"http://127.0.0.1/page");
  WriteFileBytes(folder / L"seg.f4v", "f4v");
  WriteFileBytes(folder / L"seg.mp4", "mp4");
  CreateDirectoryW((folder / L"转换").c_str(), nullptr);
  WriteFileBytes(folder / L"转换\\seg.flv", "flv");

  TForm* window = new TForm(nullptr);
  TListView* media = new TListView(window);
  media->SetParent(window);
  media->SetCheckboxes(true);
  TUniListView* converted = new TUniListView(window);
  converted->SetParent(window);
  converted->SetCheckboxes(true);
  MergerToolWindow = [&] { return TToolWindow{window, media, converted, nullptr}; };
  SimpleMergerCommand();
  // The tools were all there: nothing was fetched.
  EXPECT_TRUE(server->ReadFile("requests.log").empty());
  ASSERT_EQ(media->Items()->Count(), 2);
  EXPECT_EQ(media->Items()->Item(0)->SubItems()->Get(5), L"f4v");
  EXPECT_EQ(media->Items()->Item(1)->SubItems()->Get(5), L"mp4");
  EXPECT_EQ(media->Items()->Item(1)->SubItems()->Get(4), L"http://127.0.0.1/page");
  EXPECT_TRUE(media->Items()->Item(0)->Checked());
  ASSERT_EQ(converted->Items()->Count(), 1);
  EXPECT_EQ(converted->Items()->Item(0)->SubItems()->Get(5), L"flv");
  EXPECT_TRUE(converted->Items()->Item(0)->Checked());
  EXPECT_TRUE(window->Showing());
  MergerToolWindow = ProgramMergerWindow;
  window->Free();
}

// The main window's tool buttons pressed before the start-up has made the
// converter and the merger (it makes them once the main window is drawn):
// each command makes the window it needs, fills it and shows it.
TEST_F(ComponentOnDesktop, AToolCommandMakesItsWindowWhenTheStartUpHasNotYet)
{
  CreateDirectoryW((folder / L"app").c_str(), nullptr);
  WriteFileBytes(folder / L"app\\ffmpeg.exe", std::string(FfmpegSize, 'f'));
  WriteFileBytes(folder / L"app\\ffmpegx.exe", std::string(FfmpegxSize, 'x'));
  InstallMergeTools();
  CreateDirectoryW((folder / L"lists").c_str(), nullptr);
  SetTaskListFolder(folder / L"lists");
  Application->CreateForm(UniForm1);
  UniForm1->Show();
  PumpFor(20);
  // A finished download and its file, for the windows' lists.
  AddTask(L"done", StateDone);
  WriteFileBytes(folder / L"done.flv", "FLV");

  struct Case {
    const char* what;
    TUniBitBtn* button;
    std::function<TCustomForm*()> window;
    std::function<TCustomListView*()> list;
  } cases[] = {
      {"岚鹊转换(简易版)", UniForm1->UniBitBtn21, [] { return UniForm14; }, [] { return UniForm14->ListView1; }},
      {"岚鹊合并(简易版)", UniForm1->UniBitBtn22, [] { return UniForm7; }, [] { return UniForm7->ListView1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.window(), nullptr);
    SendMessageW(c.button->Handle(), BM_CLICK, 0, 0);
    ASSERT_NE(c.window(), nullptr);
    EXPECT_TRUE(IsWindowVisible(c.window()->Handle()));
    ASSERT_EQ(c.list()->Items()->Count(), 1);
    EXPECT_EQ(c.list()->Items()->Item(0)->SubItems()->Get(0), L"done");
  }
  EXPECT_TRUE(Recorder::Boxes().empty());
  Application->DestroyComponents();
  SetTaskListFolder(L"");
}

// A tool the update folder cannot give: the box of the main window's
// command says why, as the fetch learnt it (the file not there, the server
// failing, no server at all).
TEST_F(ComponentOnDesktop, AFailedToolFetchNamesItsCause)
{
  CreateDirectoryW((folder / L"app").c_str(), nullptr);
  WriteFileBytes(folder / L"app\\ffmpegx.exe", std::string(FfmpegxSize, 'x'));
  CreateDirectoryW((folder / L"lists").c_str(), nullptr);
  SetTaskListFolder(folder / L"lists");
  Application->CreateForm(UniForm1);
  UniForm1->Show();
  PumpFor(20);
  const std::wstring served = StringToWide(UrlOf(*server, ""));
  const struct Case {
    const char* what;
    std::wstring root;
    std::wstring cause;
  } cases[] = {
      {"not there", served, NotThere},
      {"server error", served + L"/broken", L"服务器回应HTTP 500 (Internal Server Error)"},
      {"no server", L"http://127.0.0.1:9", L"无法连接服务器"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetEnvironmentVariableW(L"KESTR_SERVICE_ROOT", c.root.c_str());
    Recorder::Boxes().clear();
    SendMessageW(UniForm1->UniBitBtn21->Handle(), BM_CLICK, 0, 0);
    ASSERT_EQ(Recorder::Boxes().size(), 1u);
    const std::wstring& box = Recorder::Boxes()[0];
    EXPECT_TRUE(box.starts_with(L"升级失败|ffmpeg.exe: 升级失败,由于" + c.cause)) << WideToString(box);
    EXPECT_NE(box.find(L",系统将下次再尝试升级组件\r缺少组件ffmpeg.exe,无法打开岚鹊转换(简易版)"), std::wstring::npos)
        << WideToString(box);
    EXPECT_EQ(box.find(L"下载过程中出现错误"), std::wstring::npos) << WideToString(box);
  }
  Application->DestroyComponents();
  SetTaskListFolder(L"");
}

BOOL CALLBACK FindProgressBar(HWND child, LPARAM found)
{
  wchar_t name[64] = {};
  GetClassNameW(child, name, 64);
  for (wchar_t* c = name; *c; ++c) *c = towlower(*c);
  if (!wcsstr(name, L"progress")) return TRUE;
  *reinterpret_cast<HWND*>(found) = child;
  return FALSE;
}

// What the component dialog's bar shows, read from its window.
int ComponentDialogBar()
{
  HWND dialog = FindWindowW(nullptr, L"组件升级");
  if (!dialog) return -1;
  HWND bar = nullptr;
  EnumChildWindows(dialog, FindProgressBar, reinterpret_cast<LPARAM>(&bar));
  return bar ? static_cast<int>(SendMessageW(bar, PBM_GETPOS, 0, 0)) : -1;
}

TEST_F(ComponentOnDesktop, AnAnswerOfNoStatedLengthIsFetchedWithItsProgressShown)
{
  for (const wchar_t* name : {L"chunked.exe", L"closed.exe"}) {
    SCOPED_TRACE(WideToString(name));
    // The bar as the user sees it, while the download runs.
    int shown = -1;
    TTimer look(nullptr);
    look.SetInterval(20);
    look.SetOnTimer(TNotifyEvent::From([&](TObject*) { shown = std::max(shown, ComponentDialogBar()); }));
    look.SetEnabled(true);
    const TComponentFile file = File(name, -1);
    const TComponentOutcome outcome = EnsureComponent(file);
    look.SetEnabled(false);
    EXPECT_EQ(outcome.fault, TComponentOutcome::None);
    EXPECT_EQ(ReadFileBytes(file.target), Half('a') + Half('b'));
    EXPECT_GT(shown, 0);  // it moved while the second half was awaited
  }
  EXPECT_TRUE(Recorder::Boxes().empty());
}

TEST_F(ComponentOnDesktop, MissingToolsAreNamedOnceAndNothingStarts)
{
  static std::vector<std::string> started;
  started.clear();
  auto savedStart = StartToolCall;
  StartToolCall = [](const char* commandLine, unsigned) -> unsigned {
    started.push_back(commandLine);
    return 33;
  };
  Owned<TForm> window(new TForm(nullptr));
  TListView* list1 = new TListView(window.get());
  list1->SetParent(window.get());
  TUniListView* list2 = new TUniListView(window.get());
  list2->SetParent(window.get());
  ConverterToolWindow = [&] { return TToolWindow{window.get(), list1, list2, nullptr}; };
  MergerToolWindow = ConverterToolWindow;

  // Nothing installed, and the update folder has none of them.
  const std::wstring merge = L"FLVLib.dll, FlvBind.exe, mp4box.exe, js32.dll";
  struct Case {
    void (*command)();
    std::wstring missing;  // in the order fetched
    std::wstring cannot;
  } cases[] = {
      {SimpleConverterCommand, L"ffmpeg.exe, ffmpegx.exe", L"无法打开岚鹊转换(简易版)"},
      {SimpleMergerCommand, merge, L"无法打开岚鹊合并(简易版)"},
      {StandaloneMergerCommand, merge + L", bing.exe", L"无法打开岚鹊合并(独立版)"},
      {StandaloneConverterCommand, L"convert.exe, ffmpegx.exe, ffmpeg.exe", L"无法打开岚鹊转换(独立版)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToString(c.cannot));
    Recorder::Boxes().clear();
    c.command();
    std::wstring lines;
    for (size_t at = 0; at < c.missing.size();) {
      const size_t end = std::min(c.missing.find(L", ", at), c.missing.size());
      lines += c.missing.substr(at, end - at) + L": " + ComponentFailureLine(TFailureTexts::NextTime, false, NotThere) +
               L"\r";
      at = end + 2;
    }
    // The simple converter needs ffmpeg.exe alone.
    const std::wstring needed = c.command == SimpleConverterCommand ? L"ffmpeg.exe" : c.missing;
    ASSERT_EQ(Recorder::Boxes().size(), 1u);
    EXPECT_EQ(Recorder::Boxes()[0], L"升级失败|" + lines + L"缺少组件" + needed + L"," + c.cannot + L"\r\r" +
                                        ComponentFailureAdvice() + L"|0");
    EXPECT_FALSE(window->Showing());
    EXPECT_TRUE(started.empty());
  }

  // The updater: the shell is not asked to open a file that is not there.
  Recorder::Boxes().clear();
  UpdateCommand();
  ASSERT_EQ(Recorder::Boxes().size(), 1u);
  EXPECT_EQ(Recorder::Boxes()[0], L"升级失败|upgrade.exe: 更新失败,由于" + NotThere +
                                      L"\r缺少组件upgrade.exe,无法检查更新\r\r" + ComponentFailureAdvice() + L"|0");
  PumpFor(300);
  EXPECT_TRUE(Recorder::Shell().empty());

  // An old ffmpeg.exe is kept, and said so; the converter opens with it.
  Recorder::Boxes().clear();
  CreateDirectoryW((folder / L"app").c_str(), nullptr);
  WriteFileBytes(folder / L"app\\ffmpeg.exe", "old");
  WriteFileBytes(folder / L"app\\ffmpegx.exe", std::string(FfmpegxSize, 'x'));
  SimpleConverterCommand();
  ASSERT_EQ(Recorder::Boxes().size(), 1u);
  EXPECT_EQ(Recorder::Boxes()[0], L"升级失败|ffmpeg.exe: " +
                                      ComponentFailureLine(TFailureTexts::KeepOld, false, NotThere) + L"\r\r" +
                                      ComponentFailureAdvice() + L"|0");
  EXPECT_TRUE(window->Showing());
  ConverterToolWindow = ProgramConverterWindow;
  MergerToolWindow = ProgramMergerWindow;
  StartToolCall = savedStart;
}

// A download that came but cannot take the file's place.
TEST_F(ComponentOnDesktop, ABusyFileKeepsWhatWasThereAndIsReportedOnce)
{
  Serve("t.exe", "new tool");
  CreateDirectoryW((folder / L"fixed").c_str(), nullptr);
  const std::wstring target = folder / L"fixed\\t.exe";
  const std::wstring leftover = target + L".bc";
  // A handle that holds a file (no sharing), as another program would.
  struct Held {
    HANDLE handle = INVALID_HANDLE_VALUE;
    void Take(const std::wstring& path)
    {
      handle = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    void Release()
    {
      if (handle != INVALID_HANDLE_VALUE) CloseHandle(std::exchange(handle, INVALID_HANDLE_VALUE));
    }
    ~Held() { Release(); }
  };
  const std::wstring keepOld = L"t.exe: " + ComponentFailureLine(TFailureTexts::KeepOld, true) + L"\r\r";
  const std::wstring nextTime = L"t.exe: " + ComponentFailureLine(TFailureTexts::NextTime, true) +
                                L"\r缺少组件t.exe,无法打开\r\r";
  struct Case {
    const char* what;
    const char* old;           // the installed file, nullptr: none
    bool holdTarget;           // held for the whole command
    int releaseAfterMs;        // held this long only (0: not)
    bool folderInTheWay;       // a folder of the file's name
    const char* heldLeftover;  // a left-over download, held (merge files remove it first)
    TComponentOutcome::TFault fault;
    bool inPlace;
    const char* after;         // the file afterwards, nullptr: none
    int requests;
    std::wstring box;          // the one message, empty: none
  } cases[] = {
      {"held old file", "old", true, 0, false, nullptr, TComponentOutcome::Busy, true, "old", 1, keepOld},
      {"released within the tries", "old", false, 700, false, nullptr, TComponentOutcome::None, true, "new tool", 1,
       L""},
      {"folder in the way", nullptr, false, 0, true, nullptr, TComponentOutcome::Busy, false, nullptr, 1, nextTime},
      {"held left-over download", nullptr, false, 0, false, "part", TComponentOutcome::Busy, false, nullptr, 0,
       nextTime},
      {"free left-over download", nullptr, false, 0, false, nullptr, TComponentOutcome::None, true, "new tool", 1,
       L""},
  };
  int requests = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder::Boxes().clear();
    RemoveDirectoryW(target.c_str());
    DeleteFileW(target.c_str());
    DeleteFileW(leftover.c_str());
    if (c.old) WriteFileBytes(target, c.old);
    if (c.folderInTheWay) CreateDirectoryW(target.c_str(), nullptr);
    if (std::string(c.what) == "free left-over download") WriteFileBytes(leftover, "part");
    Held held;
    if (c.heldLeftover) {
      WriteFileBytes(leftover, c.heldLeftover);
      held.Take(leftover);
    }
    if (c.holdTarget || c.releaseAfterMs) held.Take(target);
    // Let go while the renames are tried, by a timer of the pumped loop.
    TTimer release(nullptr);
    release.SetInterval(static_cast<uint32_t>(std::max(c.releaseAfterMs, 1)));
    release.SetOnTimer(TNotifyEvent::From([&](TObject*) {
      release.SetEnabled(false);
      held.Release();
    }));
    release.SetEnabled(c.releaseAfterMs > 0);
    TComponentFile file = File(L"t.exe", 8);
    file.removeLeftover = true;
    const TComponentOutcome outcome = EnsureComponent(file);
    held.Release();
    EXPECT_EQ(outcome.fault, c.fault);
    EXPECT_EQ(outcome.inPlace, c.inPlace);
    if (c.after)
      EXPECT_EQ(ReadFileBytes(target), c.after);
    else
      EXPECT_FALSE(WideFileExists(target));
    requests += c.requests;
    EXPECT_EQ(Requests("t.exe"), requests);
    EXPECT_EQ(ReportComponents({outcome}, L"无法打开"), c.inPlace);
    if (c.box.empty()) {
      EXPECT_TRUE(Recorder::Boxes().empty());
    } else {
      ASSERT_EQ(Recorder::Boxes().size(), 1u);
      EXPECT_EQ(Recorder::Boxes()[0], L"升级失败|" + c.box + ComponentFailureAdvice() + L"|0");
    }
  }
  RemoveDirectoryW(target.c_str());
}

// The proxy the user set carries every tool fetch, the merger command's on
// the main thread and the download worker's fetch of the RTMP tool on a
// thread of its own. The update folder's host is one only the proxy knows:
// a fetch that goes past the proxy cannot reach it.
TEST_F(ComponentOnDesktop, ToolsAreFetchedThroughTheProxyInForce)
{
  const std::string host = "tools.proxy-only.invalid";
  const char* const tools[] = {"FLVLib.dll", "FlvBind.exe", "mp4box.exe", "js32.dll", "kestr_downtool.exe"};
  for (const char* name : tools) Serve(name, std::string("tool ") + name);
  SetEnvironmentVariableW(L"KESTR_SERVICE_ROOT", StringToWide("http://" + host).c_str());
  TestServer socks({"{servers}/sockspeer.py", "{port}", "--forward", host + "=" + std::to_string(server->Port())});
  struct DirectAgain {
    ~DirectAgain() { SetProxySettingsInForce(TProxySettings()); }
  } directAgain;

  Owned<TForm> window(new TForm(nullptr));
  TListView* media = new TListView(window.get());
  media->SetParent(window.get());
  TUniListView* converted = new TUniListView(window.get());
  converted->SetParent(window.get());
  MergerToolWindow = [&] { return TToolWindow{window.get(), media, converted, nullptr}; };

  const struct Case {
    const char* what;
    int port;
    const wchar_t* socks5;
  } cases[] = {
      // The update folder's own server plays the HTTP proxy: it is asked
      // for the whole address.
      {"HTTP proxy", server->Port(), L"false"},
      {"SOCKS 5", socks.Port(), L"true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : tools) DeleteFileW((folder / (L"fixed\\" + StringToWide(name))).c_str());
    window->Hide();
    Recorder::Boxes().clear();
    TProxySettings s;
    s.CfgUseProxy = L"true";
    s.CfgProxy = L"127.0.0.1";
    s.CfgProxyPort = std::to_wstring(c.port);
    s.CfgSocks5 = c.socks5;
    SetProxySettingsInForce(s);

    SimpleMergerCommand();
    EXPECT_TRUE(Recorder::Boxes().empty()) << (Recorder::Boxes().empty() ? "" : WideToString(Recorder::Boxes()[0]));
    for (const char* name : {"FLVLib.dll", "FlvBind.exe", "mp4box.exe", "js32.dll"})
      EXPECT_EQ(ReadFileBytes(folder / (L"fixed\\" + StringToWide(name))), std::string("tool ") + name);
    EXPECT_TRUE(window->Showing());

    std::atomic<bool> ok{false};
    TWorker worker([&] {
      ok = DownloadFile(StringToWide(UpdateFolderAddress("kestr_downtool.exe")), folder / L"fixed\\kestr_downtool.exe");
    });
    worker.Start();
    worker.WaitFor();
    EXPECT_TRUE(ok);
    EXPECT_EQ(ReadFileBytes(folder / L"fixed\\kestr_downtool.exe"), "tool kestr_downtool.exe");
  }
  // The HTTP proxy was asked for each whole address; through the SOCKS
  // tunnel the server got each request as its own.
  const std::string log = server->ReadFile("requests.log");
  for (const char* name : tools) {
    EXPECT_NE(log.find("GET http://" + host + "/mistjay_updata/" + name + " "), std::string::npos) << name;
    EXPECT_EQ(Requests(name), 1) << name;
  }
  EXPECT_NE(socks.ReadFile("requests.log").find("connect "), std::string::npos);
  MergerToolWindow = ProgramMergerWindow;
}

// The component dialog as each command shows it, file by file: why the file
// is fetched (old or missing) and which one it is. Every answer of the
// update folder waits a little, so that each dialog is seen.
TEST_F(ComponentOnDesktop, TheComponentDialogSaysWhyAndWhichFile)
{
  std::vector<Route> routes;
  for (const char* name : {"ffmpeg.exe", "ffmpegx.exe", "convert.exe", "bing.exe", "loader.gif", "FLVLib.dll",
                           "FlvBind.exe", "mp4box.exe", "js32.dll"})
    routes.push_back(Route(std::string("/mistjay_updata/") + name, {Pause(0.3), Send(Reply("new"))}));
  TestServer slow(ScriptedServer(routes));
  SetEnvironmentVariableW(L"KESTR_SERVICE_ROOT", StringToWide(UrlOf(slow, "")).c_str());
  static std::vector<std::string> started;
  started.clear();
  auto savedStart = StartToolCall;
  StartToolCall = [](const char* commandLine, unsigned) -> unsigned {
    started.push_back(commandLine);
    return 33;
  };
  Owned<TForm> window(new TForm(nullptr));
  TListView* list1 = new TListView(window.get());
  list1->SetParent(window.get());
  TUniListView* list2 = new TUniListView(window.get());
  list2->SetParent(window.get());
  ConverterToolWindow = [&] { return TToolWindow{window.get(), list1, list2, nullptr}; };

  // What the dialog says while it is up, each change once.
  std::vector<std::wstring> seen;
  TTimer look(nullptr);
  look.SetInterval(30);
  look.SetOnTimer(TNotifyEvent::From([&](TObject*) {
    HWND shown = FindWindowW(nullptr, L"组件升级");
    auto* dialog = shown && IsWindowVisible(shown) ? dynamic_cast<TUniForm4*>(FindControl(shown)) : nullptr;
    if (!dialog) return;
    const std::wstring said = dialog->UniLabel1->Caption() + L"|" + dialog->UniLabel2->Caption();
    if (seen.empty() || seen.back() != said) seen.push_back(said);
  }));
  look.SetEnabled(true);

  const std::wstring newer = L"岚鹊没有发现您当前的岚鹊转换组件,需要立即下载一个才能工作";
  const std::wstring merge = L"岚鹊没有发现您当前的岚鹊合并组件,需要立即下载一个才能工作|正在下载岚鹊合并组件......";
  const struct Case {
    void (*command)();
    std::vector<const wchar_t*> old;  // installed files of a wrong size; the rest are missing
    std::vector<std::wstring> said;
  } cases[] = {
      {SimpleConverterCommand,
       {L"app\\ffmpeg.exe"},
       {L"岚鹊发现您当前的转换组件版本太旧,需要更新才能正常工作|正在下载转换组件......(1/2)",
        newer + L"|正在下载岚鹊转换组件......(2/2)"}},
      {SimpleConverterCommand,
       {L"app\\ffmpegx.exe"},
       {L"岚鹊发现您没有转换组件,需要下载一个才能正常工作|正在下载转换组件......(1/2)",
        L"岚鹊发现您当前的岚鹊转换组件版本太旧,需要更新才能更好的工作|正在下载岚鹊转换组件......(2/2)"}},
      {StandaloneConverterCommand,
       {L"fixed\\ffmpegx.exe"},
       {newer + L"|正在下载岚鹊转换组件......(1/3)",
        L"岚鹊发现您当前的岚鹊转换版本太旧,需要更新才能更好的工作|正在下载岚鹊转换组件......(2/3)",
        newer + L"|正在下载岚鹊转换版组件......(3/3)"}},
      {StandaloneConverterCommand,
       {L"fixed\\convert.exe", L"fixed\\ffmpeg.exe"},
       {L"岚鹊发现您当前的岚鹊转换组件版本太旧,需要更新才能更好的工作|正在下载岚鹊转换组件......(1/3)",
        newer + L"|正在下载岚鹊转换组件......(2/3)",
        L"岚鹊发现您当前的岚鹊转换版本太旧,需要更新才能更好的工作|正在下载岚鹊转换组件......(3/3)"}},
      {StandaloneMergerCommand,
       {L"fixed\\bing.exe"},
       {merge + L"(1/5)", merge + L"(2/5)", merge + L"(3/5)", merge + L"(4/5)",
        L"岚鹊发现您当前的岚鹊合并独立版组件版本太旧,需要更新才能更好的工作|正在下载岚鹊合并独立版组件......(5/5)"}},
      {StandaloneMergerCommand,
       {},
       {merge + L"(1/5)", merge + L"(2/5)", merge + L"(3/5)", merge + L"(4/5)",
        L"岚鹊没有发现您当前的岚鹊合并独立版组件,需要立即下载一个才能工作|正在下载岚鹊合并独立版组件......(5/5)"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n++);
    for (const wchar_t* sub : {L"app", L"fixed"}) {
      for (const wchar_t* name : {L"ffmpeg.exe", L"ffmpegx.exe", L"convert.exe", L"bing.exe", L"loader.gif",
                                  L"FLVLib.dll", L"FlvBind.exe", L"mp4box.exe", L"js32.dll"})
        DeleteFileW((folder / (std::wstring(sub) + L"\\" + name)).c_str());
      CreateDirectoryW((folder / sub).c_str(), nullptr);
    }
    for (const wchar_t* old : c.old) WriteFileBytes(folder / old, "old");
    window->Hide();
    seen.clear();
    c.command();
    EXPECT_EQ(seen, c.said);
  }
  look.SetEnabled(false);
  // Each command went on to its window or tool.
  EXPECT_EQ(started.size(), 4u);
  ConverterToolWindow = ProgramConverterWindow;
  StartToolCall = savedStart;
}

// Tools of the right size are kept as they are, the installer's copies
// never replace them; every file of the FLV family a finished task has is a
// row of its own, which names its format.
TEST_F(ComponentOnDesktop, TheConverterKeepsItsToolsAndListsEveryFlvFamilyFile)
{
  for (const wchar_t* sub : {L"app", L"install"}) CreateDirectoryW((folder / sub).c_str(), nullptr);
  WriteFileBytes(folder / L"app\\ffmpeg.exe", std::string(FfmpegSize, 'f'));
  WriteFileBytes(folder / L"app\\ffmpegx.exe", std::string(FfmpegxSize, 'x'));
  WriteFileBytes(folder / L"install\\ffmpeg.exe", std::string(FfmpegSize, 'i'));
  WriteFileBytes(folder / L"install\\ffmpegx.exe", std::string(FfmpegxSize, 'i'));
  AddTask(L"multi", StateDone);
  for (const wchar_t* ext : {L".flv", L".f4v", L".m4v", L".mp4"}) WriteFileBytes(folder / (L"multi" + std::wstring(ext)), "v");

  Owned<TForm> window(new TForm(nullptr));
  TListView* flv = new TListView(window.get());
  flv->SetParent(window.get());
  TUniListView* mp4 = new TUniListView(window.get());
  mp4->SetParent(window.get());
  ConverterToolWindow = [&] { return TToolWindow{window.get(), flv, mp4, nullptr}; };
  SimpleConverterCommand();
  ConverterToolWindow = ProgramConverterWindow;
  EXPECT_TRUE(server->ReadFile("requests.log").empty());
  EXPECT_EQ(ReadFileBytes(folder / L"app\\ffmpeg.exe"), std::string(FfmpegSize, 'f'));
  EXPECT_EQ(ReadFileBytes(folder / L"app\\ffmpegx.exe"), std::string(FfmpegxSize, 'x'));
  std::vector<std::wstring> formats;
  for (int i = 0; i < flv->Items()->Count(); ++i) formats.push_back(flv->Items()->Item(i)->SubItems()->Get(4));
  EXPECT_EQ(formats, (std::vector<std::wstring>{L"flv", L"f4v", L"m4v"}));
  ASSERT_EQ(mp4->Items()->Count(), 1);
  EXPECT_EQ(mp4->Items()->Item(0)->SubItems()->Get(4), L"mp4");
  EXPECT_TRUE(window->Showing());
}

// A second press of the simple merger while its window is open only brings
// the window back: the lists, and the user's checks in them, stay.
TEST_F(ComponentOnDesktop, TheSimpleMergerOpenAlreadyIsOnlyBroughtBack)
{
  InstallMergeTools();
  AddTask(L"seg", StateDone, L"http://127.0.0.1/page");
  WriteFileBytes(folder / L"seg.flv", "flv");
  Owned<TForm> window(new TForm(nullptr));
  TListView* media = new TListView(window.get());
  media->SetParent(window.get());
  media->SetCheckboxes(true);
  TUniListView* converted = new TUniListView(window.get());
  converted->SetParent(window.get());
  int readied = 0;
  MergerToolWindow = [&] { return TToolWindow{window.get(), media, converted, [&] { ++readied; }}; };
  SimpleMergerCommand();
  ASSERT_EQ(media->Items()->Count(), 1);
  media->Items()->Item(0)->SetChecked(false);
  AddTask(L"later", StateDone, L"http://127.0.0.1/page");
  WriteFileBytes(folder / L"later.flv", "flv");
  SimpleMergerCommand();
  MergerToolWindow = ProgramMergerWindow;
  EXPECT_EQ(readied, 1);
  ASSERT_EQ(media->Items()->Count(), 1);
  EXPECT_FALSE(media->Items()->Item(0)->Checked());
  EXPECT_TRUE(window->Showing());
}
