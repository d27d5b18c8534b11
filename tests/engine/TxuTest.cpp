// The parse thread against a local stand-in for the parse service: the
// request, the splice of the results into the reserved slots and rows, and
// the failures that leave the task unresolved.
#include <gtest/gtest.h>

#include "engine/CodePage.h"
#include "engine/ParseReply.h"
#include "engine/TaskList.h"
#include "engine/TaskRows.h"
#include "engine/Tasks.h"
#include "engine/Txu.h"
#include "platform/SysUtils.h"
#include "tests/net/HttpTestUtil.h"
#include "tests/support/FullTaskList.h"
#include "tests/support/ProxyScope.h"
#include "tests/support/Pump.h"
#include "tests/support/TempFolder.h"
#include "widgets/UniClasses.h"
#include "widgets/UniForms.h"
#include "widgets/UniListView.h"

using namespace kestr::test;

namespace {

const char kServicePath[] = "/interface/parsem-kestr2.php";

std::string Reply200(const std::string& body)
{
  return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string Blocks(int count)
{
  std::string text;
  for (int i = 0; i < count; ++i)
    text += "<$>\r\n<N>r" + std::to_string(i) + "\r\n<P>S\r\n<U>http://m/" + std::to_string(i) + ".flv\r\n<&>\r\n";
  return text;
}

class TxuTest : public testing::Test {
protected:
  void SetUp() override
  {
    Tasks.Reset();
    SetTaskListFolder(folder.Path());
    form = new TUniForm(nullptr);
    list = new TUniListView(form);
    list->SetParent(form);
    list->SetViewStyle(vsReport);
    for (const wchar_t* c : TaskRowColumns) list->Columns()->Add()->SetCaption(c);
    TParseHost host;
    host.downloading = list;
    host.enableTimers = [this](bool on) { timers.push_back(on); };
    host.addLogLine = [this](const std::wstring& text, int image) {
      logLines.push_back(text + L"|" + std::to_wstring(image));
    };
    SetParseHost(host);

    // The unresolved task (slot 49, after its 49 placeholders) and two
    // ordinary ones; its row stands between theirs.
    unresolved = Tasks.Append(Task(L"page", UnresolvedUrl));
    before = Tasks.Append(Task(L"before", L"http://m/before.flv"));
    after = Tasks.Append(Task(L"after", L"http://m/after.flv"));
    InsertTaskRow(list, before, 0);
    InsertTaskRow(list, unresolved, 1);
    InsertTaskRow(list, after, 2);
  }
  void TearDown() override
  {
    SetParseHost(TParseHost());
    SetEnvironmentVariableW(L"KESTR_SERVICE_ROOT", nullptr);
    form->Free();
    Tasks.Reset();
    SetTaskListFolder(L"");
  }

  Rmusic Task(const std::wstring& title, const std::wstring& url)
  {
    Rmusic r;
    r.Title = title;
    r.FileName = title;
    r.Source = L"S";
    r.Url = url;
    r.PageUrl = L" http://video.example/watch?v=1&t=岚 ";
    r.UserAgent = L"Agent/1";
    r.TagR = L"task-r";
    r.NoResume = L"1";
    r.TagB = L"task-b";
    r.TagI = "task-i";
    r.Folder = folder.Path() + L"\\";
    r.Live = -1;
    auto tries = std::make_shared<TStringList>();
    tries->Add(WideToString(url));
    r.UrlTries = tries;
    return r;
  }

  // Runs one parse of the unresolved task against the server.
  void RunParse(const TestServer& server)
  {
    SetEnvironmentVariableW(L"KESTR_SERVICE_ROOT", StringToWide(UrlOf(server, "")).c_str());
    (new Txu(unresolved))->Resume();
    ASSERT_TRUE(PumpUntil([] { return Txu::Running() == 0; }, 60000));
  }

  std::vector<std::wstring> Captions()
  {
    std::vector<std::wstring> out;
    for (int i = 0; i < list->Items()->Count(); ++i) out.push_back(list->Items()->Item(i)->Caption());
    return out;
  }

  void ExpectUnresolvedAndFailed()
  {
    EXPECT_EQ(Tasks[unresolved].Live.load(), -1);
    EXPECT_EQ(Tasks[unresolved].Url.Get(), UnresolvedUrl);
    for (int s = 0; s < PlaceholderSlots; ++s) {
      EXPECT_EQ(Tasks[s].Url.Get(), PlaceholderUrl) << s;
      EXPECT_EQ(Tasks[s].Live.load(), 0) << s;
    }
    ASSERT_EQ(list->Items()->Count(), 3);
    TUniListItem* row = list->Items()->Item(1);
    EXPECT_EQ(row->Caption(), std::to_wstring(unresolved));
    EXPECT_EQ(row->SubItems()->Get(7), L"失败");
    EXPECT_EQ(row->ImageIndex(), RowImageFailed);
    EXPECT_EQ(timers, (std::vector<bool>{false, true}));
    EXPECT_EQ(ParseBusy.load(), 0);
    EXPECT_FALSE(PathExists(folder / TaskListFileName));  // nothing saved
  }

  TempFolder folder;
  TUniForm* form = nullptr;
  TUniListView* list = nullptr;
  std::vector<bool> timers;
  std::vector<std::wstring> logLines;  // the message log's lines, with their images
  int unresolved = 0, before = 0, after = 0;
};

}  // namespace

TEST(ParseService, RequestAddress)
{
  SetEnvironmentVariableW(L"KESTR_SERVICE_ROOT", L"http://127.0.0.1:1/");
  EXPECT_EQ(ParseServiceAddress(L" http://v.example/w?a=1&b=岚 "),
            "http://127.0.0.1:1/interface/parsem-kestr2.php?url=http%3A%2F%2Fv.example%2Fw%3Fa%3D1%26b%3D%E1%B0");
  SetEnvironmentVariableW(L"KESTR_SERVICE_ROOT", nullptr);
}

TEST_F(TxuTest, ThreeBlocksLandBeforeTheTaskInReplyOrder)
{
  ASSERT_EQ(unresolved, 49);
  TestServer server(ScriptedServer({{kServicePath, {Send(Reply200(Blocks(3)))}}}));
  RunParse(server);

  auto heads = LoggedRequests(server);
  ASSERT_EQ(heads.size(), 1u);
  EXPECT_EQ(heads[0].substr(0, heads[0].find('\n')),
            "GET /interface/parsem-kestr2.php?url=http%3A%2F%2Fvideo.example%2Fwatch%3Fv%3D1%26t%3D%E1%B0 HTTP/1.0");
  EXPECT_NE(heads[0].find("User-Agent: Agent/1"), std::string::npos);

  for (int k = 0; k < 3; ++k) {
    const Rmusic& r = Tasks[45 + k];
    EXPECT_EQ(r.Index.load(), 45 + k);
    EXPECT_EQ(r.Live.load(), -1);
    EXPECT_EQ(r.Title.Get(), L"r" + std::to_wstring(k));
    EXPECT_EQ(r.Url.Get(), L"http://m/" + std::to_wstring(k) + L".flv");
    // Kept from the unresolved task.
    EXPECT_EQ(r.TagR.Get(), L"task-r");
    EXPECT_EQ(r.NoResume.Get(), L"1");
    EXPECT_EQ(r.TagB.Get(), L"task-b");
    EXPECT_EQ(r.TagI.Get(), "task-i");
    EXPECT_EQ(r.Folder.Get(), folder.Path() + L"\\");
  }
  EXPECT_EQ(Tasks[48].Url.Get(), PlaceholderUrl);
  EXPECT_EQ(Tasks[48].Live.load(), 0);
  EXPECT_EQ(Tasks[44].Url.Get(), PlaceholderUrl);
  EXPECT_EQ(Tasks[unresolved].Live.load(), 0);
  EXPECT_EQ(Captions(), (std::vector<std::wstring>{std::to_wstring(before), L"45", L"46", L"47", std::to_wstring(after)}));
  EXPECT_EQ(list->Items()->Item(1)->SubItems()->Get(7), L"等待");
  EXPECT_EQ(timers, (std::vector<bool>{false, true}));
  EXPECT_EQ(ParseBusy.load(), 0);

  // The saved list holds the results and no longer the unresolved task.
  TUniStringList saved;
  saved.LoadFromFile(folder / TaskListFileName);
  const std::wstring text = saved.Text();
  EXPECT_EQ(CountTaskBlocks(text), 5);
  EXPECT_EQ(text.find(UnresolvedUrl), std::wstring::npos);
  EXPECT_NE(text.find(L"<N>r2"), std::wstring::npos);
}

TEST_F(TxuTest, AReplyBeyondTheReserveFillsOnlyTheReservedSlots)
{
  TestServer server(ScriptedServer({{kServicePath, {Send(Reply200(Blocks(60)))}}}));
  RunParse(server);
  // The first 48 results in slots 0..47; slot 48 stays a placeholder.
  for (int s = 0; s < 48; ++s) {
    EXPECT_EQ(Tasks[s].Title.Get(), L"r" + std::to_wstring(s)) << s;
    EXPECT_EQ(Tasks[s].Live.load(), -1) << s;
  }
  EXPECT_EQ(Tasks[48].Url.Get(), PlaceholderUrl);
  EXPECT_EQ(Tasks[before].Title.Get(), L"before");
  EXPECT_EQ(Tasks[after].Title.Get(), L"after");
  EXPECT_EQ(Tasks.Count(), 52);
  EXPECT_EQ(list->Items()->Count(), 50);
  EXPECT_EQ(Tasks[unresolved].Live.load(), 0);
}

TEST_F(TxuTest, FiveFailedFetchesLeaveTheTaskFailed)
{
  // Busy, which may pass.
  TestServer server(
      ScriptedServer({{kServicePath, {Send("HTTP/1.0 503 Service Unavailable\r\nContent-Length: 3\r\n\r\n<U>")}}}));
  RunParse(server);
  EXPECT_EQ(LoggedRequests(server).size(), 5u);
  ExpectUnresolvedAndFailed();
}

TEST_F(TxuTest, AReplyThatCanNeverDoIsAskedForOnce)
{
  const std::string fill = "{\"fill\": 67108864}";
  const Steps replies[] = {
      {Send("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"), fill},  // longer than a text answer may be
      {Send("HTTP/1.0 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: 734003200\r\n\r\n"), fill},
      // The page is not there, or no longer: asked at once, the service says so again.
      {Send("HTTP/1.0 404 Not Found\r\nContent-Length: 3\r\n\r\n<U>")},
      {Send("HTTP/1.0 410 Gone\r\nContent-Length: 3\r\n\r\n<U>")},
  };
  for (const auto& steps : replies) {
    timers.clear();
    TestServer server(ScriptedServer({{kServicePath, steps}}));
    RunParse(server);
    EXPECT_EQ(LoggedRequests(server).size(), 1u) << steps[0];
    ExpectUnresolvedAndFailed();
  }
}

TEST_F(TxuTest, RepliesWithoutResultsLeaveTheTaskFailed)
{
  const std::string replies[] = {
      "<$>\r\n<N>no address\r\n<&>\r\n",          // no "<U>" at all
      "<U>http://m/1.flv\r\n",                    // an address but no complete block
      "<$>\r\n<U>http://m/1.flv\r\n<$>\r\n",      // blocks never closed
      std::string("\x81\xFF<U>\0\0<$>", 10),       // bytes that are no reply
      // A 715 KB user agent carried into 48 blocks: past what one reply may take.
      "<$>\r\n<N>r\r\n<A>" + std::string(715000, 'a') + "\r\n<U>http://m/r.flv\r\n<&>\r\n" + Blocks(47),
  };
  for (size_t i = 0; i < std::size(replies); ++i) {
    timers.clear();
    TestServer server(ScriptedServer({{kServicePath, {Send(Reply200(replies[i]))}}}));
    RunParse(server);
    EXPECT_EQ(LoggedRequests(server).size(), 1u) << i;
    ExpectUnresolvedAndFailed();
    EXPECT_EQ(TaskCount(), 52) << i;
  }
  // A body cut short is a failed fetch, tried again; the reply is never used.
  timers.clear();
  TestServer cut(ScriptedServer(
      {{kServicePath, {Send("HTTP/1.0 200 OK\r\nContent-Length: 500\r\n\r\n<$>\r\n<U>x\r\n<&>\r\n"), CloseNow()}}}));
  RunParse(cut);
  EXPECT_EQ(LoggedRequests(cut).size(), 5u);
  ExpectUnresolvedAndFailed();

  // An answer whole but not a success (here 203) is no reply, whatever its
  // body holds.
  timers.clear();
  TestServer other(ScriptedServer({{kServicePath,
                                    {Send("HTTP/1.0 203 Non-Authoritative Information\r\nContent-Length: " +
                                          std::to_string(Blocks(2).size()) + "\r\n\r\n" + Blocks(2))}}}));
  RunParse(other);
  EXPECT_EQ(LoggedRequests(other).size(), 5u);
  ExpectUnresolvedAndFailed();
}

// The service is asked through the proxy in force, never past it.
TEST_F(TxuTest, TheServiceIsAskedThroughTheProxyInForce)
{
  TestServer server(ScriptedServer({{kServicePath, {Send(Reply200(Blocks(1)))}}}));
  ProxyScope proxy(ProxyThatIsNotThere());
  RunParse(server);
  EXPECT_EQ(LoggedRequests(server).size(), 0u);
  ExpectUnresolvedAndFailed();
}

// A splice whose save fails still places its results; the user hears of it
// once, on the main thread, and the next save that can writes them.
TEST_F(TxuTest, ASaveThatFailsIsToldOnceOnTheMainThread)
{
  std::vector<std::wstring> told;
  DWORD toldOn = 0;
  SetTaskListSaveReport([&](const std::wstring& reason) {
    told.push_back(reason);
    toldOn = GetCurrentThreadId();
  });
  SetTaskListFolder(folder / L"missing");
  TestServer server(ScriptedServer({{kServicePath, {Send(Reply200(Blocks(3)))}}}));
  RunParse(server);
  EXPECT_EQ(Tasks[45].Title.Get(), L"r0");
  EXPECT_EQ(Tasks[47].Live.load(), -1);
  EXPECT_EQ(Tasks[unresolved].Live.load(), 0);
  EXPECT_EQ(Captions(),
            (std::vector<std::wstring>{std::to_wstring(before), L"45", L"46", L"47", std::to_wstring(after)}));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(toldOn, GetCurrentThreadId());
  EXPECT_FALSE(PathExists(folder / TaskListFileName));

  SetTaskListFolder(folder.Path());
  EXPECT_TRUE(SaveTaskList());
  TUniStringList saved;
  saved.LoadFromFile(folder / TaskListFileName);
  EXPECT_EQ(CountTaskBlocks(saved.Text()), 5);
  SetTaskListSaveReport(nullptr);
}

// A reply whose results the list has no room for is refused whole: the task
// stays unresolved and shows it, the user hears it once, and nothing of the
// list changes. Once a task is removed, the same parse places its results.
TEST_F(TxuTest, ResultsTheListHasNoRoomForLeaveTheTaskAsItWas)
{
  const std::vector<int> filled = FillTaskList();
  const int slots = TaskCount();
  TestServer server(ScriptedServer({{kServicePath, {Send(Reply200(Blocks(3)))}}}));
  RunParse(server);
  ExpectUnresolvedAndFailed();
  EXPECT_EQ(TaskCount(), slots);
  EXPECT_EQ(logLines, std::vector<std::wstring>{TaskListFullText(L"page") + L"|1"});

  // The user removes tasks and starts the parse again.
  Tasks[filled.back()].Live = 0;
  RunParse(server);
  EXPECT_EQ(Tasks[45].Title.Get(), L"r0");
  EXPECT_EQ(Tasks[47].Live.load(), -1);
  EXPECT_EQ(Tasks[unresolved].Live.load(), 0);
  EXPECT_EQ(logLines.size(), 1u);
}

// A reply's ids, sources and titles name the results' files: each a name
// that can be made, and none another task's (in any case).
TEST_F(TxuTest, RepliedNamesGiveFilesOfTheirOwn)
{
  const std::wstring longId(300, L'i'), longSource(300, L'\u6E90'), han(50, L'\u4E2D');
  struct Case {
    std::wstring title, id, source;
    const char *idf, *arf;
    std::wstring fileName, title2;  // what the result is called
  } cases[] = {
      {L"NUL", L"1", L"S", "0", "0", L"_NUL", L"NUL"},
      {L"t", longId, L"S", "1", "0", std::wstring(122, L'i') + L"-t", L"t"},
      {L"t3", L"", longSource, "0", "1", std::wstring(40, L'\u6E90') + L"-t3", L"t3"},
      {han + L"A", L"x" + longId, L"S", "1", "0", L"x" + std::wstring(121, L'i') + L"-" + han.substr(0, 41),
       han.substr(0, 41)},
      {han + L"B", L"x" + longId, L"S", "1", "0", L"x" + std::wstring(121, L'i') + L"-" + han.substr(0, 40) + L"(1)",
       han.substr(0, 40) + L"(1)"},
      {L"BEFORE", L"", L"T", "0", "0", L"BEFORE(1)", L"BEFORE(1)"},
  };
  std::wstring reply;
  for (const Case& c : cases)
    reply += L"<$>\r\n<N>" + c.title + L"\r\n<P>" + c.source + L"\r\n<X>" + c.id + L"\r\n<IDF>" + StringToWide(c.idf) +
             L"\r\n<ARF>" + StringToWide(c.arf) + L"\r\n<U>http://m/v.flv\r\n<&>\r\n";
  TestServer server(ScriptedServer({{kServicePath, {Send(Reply200(WideToAnsiCP(reply, 936)))}}}));
  RunParse(server);
  const int first = unresolved - static_cast<int>(std::size(cases)) - 1;
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Rmusic& r = Tasks[first + static_cast<int>(k)];
    EXPECT_EQ(r.Live.load(), -1) << k;
    EXPECT_TRUE(r.FileName.Get() == cases[k].fileName) << k << " " << WideToString(r.FileName.Get());
    EXPECT_TRUE(r.Title.Get() == cases[k].title2) << k << " " << WideToString(r.Title.Get());
  }
}
