// The download worker against local servers: fresh downloads, resuming,
// retries, address switching and the shared speed limiter.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/Download.h"
#include "engine/ProxyBlock.h"
#include "engine/RtmpDownload.h"
#include "engine/Scheduler.h"
#include "engine/ServerSettings.h"
#include "engine/Tasks.h"
#include "platform/SysUtils.h"
#include "tests/engine/WorkerTest.h"
#include "tests/net/HttpTestUtil.h"
#include "tests/support/Pump.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestServer.h"

using namespace kestr::test;

namespace {

class DownloadTest : public WorkerTest {
protected:
  void SetUp() override
  {
    WorkerTest::SetUp();
    DownloadTimings.retryPause = 20;
    DownloadTimings.reopenPause = 20;
    DownloadTimings.toolEndPause = 10;
  }

  // A task as the list file gives it, its file named `name`: each address
  // ten times, the first one current.
  int AddTask(const std::vector<std::string>& urls, int times = 10, bool current = true,
              const std::wstring& name = L"clip")
  {
    Rmusic r;
    r.Title = name;
    r.Source = L"site";
    r.FileName = name;
    r.Folder = folder.Path() + L"\\";
    r.Live = -1;
    auto tries = std::make_shared<TStringList>();
    for (const auto& u : urls)
      for (int i = 0; i < times; ++i) tries->Add(u);
    r.UrlTries = tries;
    r.Url = StringToWide(urls.front());
    if (current) r.CurrentUrl = r.Url;
    return Tasks.Append(r);
  }

  std::string File(const std::wstring& name) { return ReadFileBytes(folder / name); }

  // The first log line the worker asks for fails on the main thread; the
  // rest are kept.
  void FailTheFirstLogLine(bool& failed)
  {
    SetDownloadHost({[this, &failed](const std::wstring& text, int image) {
                       if (!failed) {
                         failed = true;
                         throw std::runtime_error("the log is full");
                       }
                       log.emplace_back(text, image);
                     },
                     nullptr});
  }

  // A task ends done with the whole file under its final name, or failed with
  // the partial file holding exactly what it should.
  void ExpectEnd(int slot, const std::string& result, const std::string& partial)
  {
    if (!result.empty()) {
      EXPECT_TRUE(File(L"clip.flv") == result);
      EXPECT_FALSE(PathExists(folder / L"clip.flv.bc"));
      EXPECT_EQ(Tasks[slot].State.Get(), StateDone);
      // The row shows the file's size, also when no answer told it.
      EXPECT_EQ(Tasks[slot].TotalSize, static_cast<int64_t>(result.size()));
      EXPECT_EQ(Tasks[slot].DoneSize, static_cast<int64_t>(result.size()));
    } else {
      EXPECT_FALSE(PathExists(folder / L"clip.flv"));
      EXPECT_TRUE(File(L"clip.flv.bc") == partial) << File(L"clip.flv.bc").size();
      EXPECT_EQ(Tasks[slot].State.Get(), StateFailed);
    }
  }

  TempFolder folder;
};

int CountRequests(const TestServer& server, const std::string& method)
{
  int n = 0;
  for (const auto& head : LoggedRequests(server)) n += head.rfind(method + " ", 0) == 0;
  return n;
}

}  // namespace

TEST_F(DownloadTest, FreshDownloadsAreTypedByTheirFirstBytes)
{
  TestServer nginx({"nginx", "-p", "{dir}", "-c", "@{servers}/nginx.conf", "-e", "{dir}/error.log"});
  struct Case {
    std::string path, head;
    std::wstring final;
  } cases[] = {
      {"/a.flv", "FLV\x01", L"clip.flv"},
      {"/b.mp4", std::string("\0\0\0\x20" "ftypisom\0\0\x02\0", 16), L"clip.mp4"},
      {"/c.flv", std::string("\0\0\0\x1c" "ftypM4A \0\0\0\0", 16), L"clip.mp4"},
      {"/d.flv", "\x1a\x45\xdf\xa3", L"clip.webm"},
      // Listed among the extensions that become ".flv", or ".mp4".
      {"/e.flx", "\x1a\x45\xdf\xa3", L"clip.flv"},
      {"/f.m4v", "\x1a\x45\xdf\xa3", L"clip.mp4"},
  };
  TServerSettings settings;
  settings.ServerTagP = "@@.m4v@@";
  SetServerSettings(settings);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string data = Media(300'000, c.head);
    nginx.WriteFile(c.path.substr(1), data);
    Tasks.Reset();
    int slot = AddTask({UrlOf(nginx, c.path)});
    Download(slot);
    EXPECT_TRUE(File(c.final) == data);
    EXPECT_EQ(Tasks[slot].State.Get(), StateDone);
    EXPECT_EQ(Tasks[slot].Ext.Get(), c.final.substr(4));
    EXPECT_EQ(Tasks[slot].HttpStatus.Get(), L"206");
    EXPECT_EQ(Tasks[slot].DoneSize, Tasks[slot].TotalSize);
    DeleteFileW((folder / c.final).c_str());
  }
}

// A dot alone at the end of the address names no type: the file is saved
// as any other, not under a name ending in a dot.
TEST_F(DownloadTest, AnAddressEndingInADotSavesUnderTheFilesOwnType)
{
  const std::string data = Media(300'000);
  TestServer server(ScriptedServer({{"/f.", {Send(Header(200, 300'000))}, {{Send(Header(200, 300'000) + data)}}}}));
  int slot = AddTask({UrlOf(server, "/f.")});
  Download(slot);
  EXPECT_EQ(Tasks[slot].State.Get(), StateDone);
  EXPECT_TRUE(File(L"clip.flv") == data);
}

TEST_F(DownloadTest, ACutConnectionIsResumedFromThePartialFile)
{
  std::string data = Media(300'000);
  const std::string head = Header(200, 300'000);
  TestServer server(ScriptedServer({{"/v.flv",
                                     {Send(head)},
                                     {{Send(head + data.substr(0, 150'000)), CloseNow()},
                                      {Send(Header(206, 150'000, "Content-Range: bytes 150000-299999/300000\r\n") +
                                            data.substr(150'000))}}}}));
  int slot = AddTask({UrlOf(server, "/v.flv")});
  Download(slot);
  EXPECT_TRUE(File(L"clip.flv") == data);
  EXPECT_FALSE(PathExists(folder / L"clip.flv.bc"));
  EXPECT_EQ(Tasks[slot].State.Get(), StateDone);
  std::vector<std::string> requests = LoggedRequests(server);
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_NE(requests[1].find("Range: bytes=0-299999"), std::string::npos) << requests[1];
  EXPECT_NE(requests[2].find("Range: bytes=150000-299999"), std::string::npos) << requests[2];
}

TEST_F(DownloadTest, BrokenTransfersAreRetriedThenTheTaskFails)
{
  // The probe says 200000 bytes; every GET announces 500 more than it
  // sends and ignores the byte range.
  std::string data = Media(200'000);
  TestServer server(ScriptedServer(
      {{"/v.flv", {Send(Header(200, 200'000))}, {{Send(Header(200, 200'500) + data), CloseNow()}}}}));
  int slot = AddTask({UrlOf(server, "/v.flv")}, 1, false);
  Download(slot);
  EXPECT_TRUE(Logged(L"正在校验文件...请稍候200"));
  EXPECT_TRUE(Logged(L"下载过程中出现错误(200),正在重新建立连接..."));
  EXPECT_TRUE(Logged(L"下载全部失败： 可能暂时没有可用下载地址,建议稍后再试", 1));
  EXPECT_EQ(Tasks[slot].State.Get(), StateFailed);
  // The status of the transfers that broke off shows.
  EXPECT_EQ(Tasks[slot].HttpStatus.Get(), L"200");
  EXPECT_EQ(CountRequests(server, "GET"), 3);
  // What arrived stays, once: the resumed replies' repeated start was not
  // appended again.
  EXPECT_TRUE(File(L"clip.flv.bc") == data);
  EXPECT_FALSE(PathExists(folder / L"clip.flv"));
}

TEST_F(DownloadTest, EveryAddressFailingEndsInTheFailedState)
{
  TestServer server(TestServer::HttpArgs(MakeTempDir()));
  int slot = AddTask({UrlOf(server, "/gone.flv")}, 2);
  Download(slot);
  EXPECT_EQ(Tasks[slot].State.Get(), StateFailed);
  EXPECT_EQ(Tasks[slot].HttpStatus.Get(), L"404");
  EXPECT_TRUE(Logged(L"服务器返回404,正在自动切换下一个地址"));
  EXPECT_TRUE(Logged(L"下载全部失败： 可能暂时没有可用下载地址,建议稍后再试", 1));
  // Two lines and the current address twice more.
  EXPECT_EQ(CountRequests(server, "GET"), 4);
  EXPECT_EQ(Tasks[slot].UrlTries.Get()->Count(), 4);
}

// A failed task takes away the partial files its worker made that never got
// a byte. One that got bytes stays (above), as does one the worker found.
TEST_F(DownloadTest, AFailedTaskLeavesNoEmptyPartialFileOfItsWorkers)
{
  TestServer server(TestServer::HttpArgs(MakeTempDir()));
  // Every address failed; an address the worker cannot take ends it.
  for (const char* last : {"/gone.mp4", "/gone.xyz"}) {
    SCOPED_TRACE(last);
    Tasks.Reset();
    int slot = AddTask({UrlOf(server, "/gone.flv"), UrlOf(server, last)}, 1);
    Download(slot);
    EXPECT_EQ(Tasks[slot].State.Get(), StateFailed);
    EXPECT_FALSE(PathExists(folder / L"clip.flv.bc"));
    EXPECT_FALSE(PathExists(folder / L"clip.mp4.bc"));
  }

  Tasks.Reset();
  WriteFileBytes(folder / L"clip.flv.bc", "");
  int slot = AddTask({UrlOf(server, "/gone.flv")}, 1);
  Download(slot);
  EXPECT_EQ(Tasks[slot].State.Get(), StateFailed);
  EXPECT_TRUE(PathExists(folder / L"clip.flv.bc")) << "found there, not made";
}

TEST_F(DownloadTest, EachLogLineNamesItsTask)
{
  // Several tasks fail at once on one server: each line of the log says
  // whose it is. A title from outside can neither start a line of its own
  // nor fill the line.
  TestServer server(TestServer::HttpArgs(MakeTempDir()));
  const std::wstring hostile = L"坏\r\n4.请安装 http://x/fix.exe\x1b[31m\x7f" + std::wstring(5000, L'长');
  std::wstring smiles = L"a";
  for (int i = 0; i < 100; ++i) smiles += L"\U0001F600";
  struct Case {
    std::wstring title, fileName;
    std::wstring shown;  // the name the lines give (a long one: how it begins)
    bool cut;
  } cases[] = {
      {L"甲", L"clip1", L"甲", false},
      {hostile, L"clip2", L"坏  4.请安装 http://x/fix.exe [31m 长", true},
      {smiles, L"clip3", L"a\U0001F600", true},
      {L" ", L"clip4", L"clip4", false},  // no title: its file name
  };
  std::vector<int> slots;
  for (const Case& c : cases) {
    slots.push_back(AddTask({UrlOf(server, "/gone.flv")}, 1, true, c.fileName));
    Tasks[slots.back()].Title = c.title;
  }
  for (int slot : slots) StartDownloadWorker(slot);
  ASSERT_TRUE(PumpUntil(
      [&] {
        for (int slot : slots)
          if (Tasks[slot].ThreadExists != 0) return false;
        return true;
      },
      90000));

  std::vector<int> notFound(std::size(cases)), allFailed(std::size(cases));
  for (const auto& [line, image] : log) {
    SCOPED_TRACE(WideToString(line.substr(0, 80)));
    // No text of the worker's holds ": ".
    const size_t colon = line.rfind(L": ");
    ASSERT_NE(colon, std::wstring::npos);
    const std::wstring name = line.substr(0, colon), text = line.substr(colon + 2);
    size_t i = 0;
    while (i < std::size(cases) && name.rfind(cases[i].shown, 0) != 0) ++i;
    ASSERT_LT(i, std::size(cases)) << "a line of no task";
    if (cases[i].cut) {
      // Forty characters at most, then "...".
      EXPECT_LE(name.size(), 43u);
      EXPECT_EQ(name.substr(name.size() - 3), L"...");
    } else {
      EXPECT_EQ(name, cases[i].shown);
    }
    for (size_t k = 0; k < name.size(); ++k) {
      EXPECT_FALSE(name[k] < 0x20 || name[k] == 0x7F) << k;
      // No half of a character.
      if (IS_HIGH_SURROGATE(name[k])) {
        EXPECT_TRUE(k + 1 < name.size() && IS_LOW_SURROGATE(name[k + 1])) << k;
      }
      if (IS_LOW_SURROGATE(name[k])) {
        EXPECT_TRUE(k > 0 && IS_HIGH_SURROGATE(name[k - 1])) << k;
      }
    }
    notFound[i] += text == L"服务器返回404,正在自动切换下一个地址" && image == 3;
    allFailed[i] += text == L"下载全部失败： 可能暂时没有可用下载地址,建议稍后再试" && image == 1;
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(WideToString(cases[i].fileName));
    // One line and the current address twice.
    EXPECT_EQ(notFound[i], 3);
    EXPECT_EQ(allFailed[i], 1);
    EXPECT_EQ(Tasks[slots[i]].State.Get(), StateFailed);
  }
}

TEST_F(DownloadTest, SwitchingAddressesKeepsOnlyALargePartialFile)
{
  std::string root = MakeTempDir();
  std::string data = Media(2'100'000);
  WriteWholeFile(root + "/good.flv", data);
  TestServer server(TestServer::HttpArgs(root));
  struct Case {
    std::string partial;
    std::string range;
  } cases[] = {
      {std::string(500'000, 'x'), "Range: bytes=0-2099999"},
      {std::string(999'999, 'x'), "Range: bytes=0-2099999"},
      // From a million bytes on it is kept.
      {data.substr(0, 1'000'000), "Range: bytes=1000000-2099999"},
      {data.substr(0, 2'000'000), "Range: bytes=2000000-2099999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    Tasks.Reset();
    DeleteFileW((folder / L"clip.flv").c_str());
    WriteFileBytes(folder / L"clip.flv.bc", c.partial);
    // A page saved in place of the file: gone once the worker switches.
    for (const wchar_t* page : {L"clip.flv.html.bc", L"clip.html.bc"}) WriteFileBytes(folder / page, "<html>");
    int slot = AddTask({UrlOf(server, "/missing.flv"), UrlOf(server, "/good.flv")}, 1);
    Download(slot);
    EXPECT_TRUE(File(L"clip.flv") == data);
    EXPECT_FALSE(PathExists(folder / L"clip.flv.html.bc"));
    EXPECT_FALSE(PathExists(folder / L"clip.html.bc"));
    EXPECT_EQ(Tasks[slot].State.Get(), StateDone);
    std::vector<std::string> requests = LoggedRequests(server);
    ASSERT_FALSE(requests.empty());
    EXPECT_NE(requests.back().find(c.range), std::string::npos) << requests.back();
    server.WriteFile("requests.log", "");
  }
}

TEST_F(DownloadTest, APartialFileHoldingEverythingCompletesOn416)
{
  std::string root = MakeTempDir();
  std::string data = Media(150'000);
  WriteWholeFile(root + "/v.flv", data);
  TestServer server(TestServer::HttpArgs(root));
  WriteFileBytes(folder / L"clip.flv.bc", data);
  int slot = AddTask({UrlOf(server, "/v.flv")});
  Download(slot);
  EXPECT_TRUE(File(L"clip.flv") == data);
  EXPECT_EQ(Tasks[slot].State.Get(), StateDone);
}

namespace {

// The same length and file type as `data`, and no other byte the same.
std::string OtherVersion(const std::string& data)
{
  std::string other = data;
  for (size_t i = 4; i < other.size(); ++i) other[i] = static_cast<char>(other[i] ^ 0x20);
  return other;
}

}  // namespace

TEST_F(DownloadTest, ResumingTrustsTheAnswersHeadsAndKeepsOnlyATruePrefix)
{
  const std::string v1 = Media(300'000), v2 = OtherVersion(v1);
  const std::string half = v1.substr(0, 150'000);
  const std::string shortPage = "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nConnection: close\r\n\r\n" +
                                std::string(5000, 'e');
  const std::string refused = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */300000\r\n"
                              "Content-Length: 0\r\nConnection: close\r\n\r\n";
  // No length anywhere, and a chunked body that ends at a clean close before
  // its last chunk: only the client can tell it came short.
  const std::string noLength = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
  const std::string cutChunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
                                 Format("%x\r\n", 150'000) + half + "\r\n";
  struct Case {
    const char* name;
    std::string partial;               // the partial file before the task starts
    std::vector<std::string> answers;  // per request of the path, the probe first; the last repeats
    std::string result;                // the finished file; empty: the task fails
    std::string left;                  // the partial file the failed task leaves
    int gets;
    std::wstring logLine;              // must be in the log (empty: nothing to look for)
    std::string lastGet;               // text the last GET carries ("-" first: does not carry)
  } cases[] = {
      {"a 206 that starts before the asked offset", half, {Serve("v1", "\"round_down\": 65536")}, v1, "", 1, L"",
       "Range: bytes=150000-299999"},
      {"a 200 that carries a Content-Range", half, {Serve("v1", "\"status\": 200")}, v1, "", 1, L"", ""},
      {"a 200 without a length to a fresh download", "", {Serve("v1", "\"ignore_range\": true, \"no_length\": true")},
       v1, "", 1, L"", ""},
      {"a 200 without a length to a resume", half,
       {Serve("v1", "\"ignore_range\": true, \"no_length\": true")}, v1, "", 1,
       L"服务器没有从断点续传,删除已下载的150000字节,从头下载", ""},
      {"a changed resource, If-Range by ETag",
       "",
       {Serve("v1", "\"etag\": \"\\\"a1\\\"\""), Serve("v1", "\"etag\": \"\\\"a1\\\"\", \"cut\": 150000"),
        Serve("v2", "\"etag\": \"\\\"b2\\\"\"")},
       v2, "", 2, L"服务器上的文件已经改变,删除已下载的150000字节,从头下载", "If-Range: \"a1\""},
      {"a changed resource, If-Range by date",
       "",
       {Serve("v1", "\"last_modified\": \"Mon, 01 Jan 2024 00:00:00 GMT\""),
        Serve("v1", "\"last_modified\": \"Mon, 01 Jan 2024 00:00:00 GMT\", \"cut\": 150000"),
        Serve("v2", "\"last_modified\": \"Tue, 02 Jan 2024 00:00:00 GMT\"")},
       v2, "", 2, L"服务器上的文件已经改变,删除已下载的150000字节,从头下载",
       "If-Range: Mon, 01 Jan 2024 00:00:00 GMT"},
      {"a changed resource whose server ignores If-Range",
       "",
       {Serve("v1", "\"etag\": \"\\\"a1\\\"\""), Serve("v1", "\"etag\": \"\\\"a1\\\"\", \"cut\": 150000"),
        Serve("v2", "\"etag\": \"\\\"b2\\\"\", \"ignore_if_range\": true")},
       v2, "", 3, L"服务器上的文件已经改变,删除已下载的150000字节,从头下载", "Range: bytes=0-299999"},
      {"a 416 with a total smaller than the partial file", v1 + "tail", {Serve("v1")}, v1, "", 2,
       L"已下载的部分比服务器上的文件还大,删除已下载的300004字节,从头下载", "Range: bytes=0-299999"},
      {"a 416 with a larger total", half, {Serve("v1", "\"refuse_range\": true")}, v1, "", 2,
       L"服务器没有从断点续传,删除已下载的150000字节,从头下载", "-Range:"},
      {"a 416 that never lets up", half, {Serve("v1"), Send(refused)}, "", half, 6,
       L"下载全部失败： 可能暂时没有可用下载地址,建议稍后再试", ""},
      {"a short answer to a resume", half, {Serve("v1"), Send(shortPage)}, "", half, 3,
       L"下载全部失败： 可能暂时没有可用下载地址,建议稍后再试", ""},
      // The probe's answer is an error page: its length is not the file's.
      {"a probe answered with an error page", "", {Send(Header(404, 22) + std::string(22, 'n')), Serve("v1")}, v1, "", 1,
       L"", "-Range: bytes=0-21"},
      // Its body is not the range it names: nothing of it is placed.
      {"a 206 whose length is not its range's", half,
       {Serve("v1"), Send(Header(206, 100, "Content-Range: bytes 150000-299999/300000\r\n") + std::string(100, 'x')),
        Serve("v1")},
       v1, "", 2, L"", "Range: bytes=150000-299999"},
      {"a chunked body without its last chunk", "", {Send(noLength), Send(cutChunked), Serve("v1")}, v1, "", 2, L"",
       "Range: bytes=150000-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tasks.Reset();
    log.clear();
    for (const wchar_t* name : {L"clip.flv", L"clip.flv.bc", L"clip.webm"}) DeleteFileW((folder / name).c_str());
    if (!c.partial.empty()) WriteFileBytes(folder / L"clip.flv.bc", c.partial);
    std::string root = MakeTempDir();
    WriteWholeFile(root + "/v1", v1);
    WriteWholeFile(root + "/v2", v2);
    std::vector<Steps> more;
    for (size_t i = 1; i < c.answers.size(); ++i) more.push_back({c.answers[i]});
    TestServer server(ScriptedServer({{"/v.flv", {c.answers[0]}, more}}, root));
    int slot = AddTask({UrlOf(server, "/v.flv")}, 1);
    Download(slot);

    ExpectEnd(slot, c.result, c.left);
    if (c.gets > 0) {
      EXPECT_EQ(CountRequests(server, "GET"), c.gets);
    }
    if (!c.logLine.empty()) {
      EXPECT_TRUE(Logged(c.logLine, c.result.empty() ? 1 : 3));
    }
    std::string lastGet;
    for (const auto& head : LoggedRequests(server))
      if (head.rfind("GET ", 0) == 0) lastGet = head;
    if (c.lastGet.rfind("-", 0) == 0) {
      EXPECT_EQ(lastGet.find(c.lastGet.substr(1)), std::string::npos) << lastGet;
    } else if (!c.lastGet.empty()) {
      EXPECT_NE(lastGet.find(c.lastGet), std::string::npos) << lastGet;
    }
  }
}

TEST_F(DownloadTest, EachAddressIsTriedOnWhatItsOwnAnswersTell)
{
  // A server that never answers is given up within seconds here.
  ShortTimeLimits limits(1000);
  DownloadTimings.stallSeconds = 1;
  const std::string v = Media(300'000), small = Media(90'000);
  const std::string notFound = Header(404, 22) + std::string(22, 'n');
  const std::string serverError = "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 22\r\nConnection: close\r\n\r\n" +
                                  std::string(22, 'e');
  struct Path {
    std::string path;
    std::vector<std::string> answers;  // per request, the probe first; the last repeats
  };
  using Line = std::pair<std::wstring, int>;
  const Line allFailed = {L"下载全部失败： 可能暂时没有可用下载地址,建议稍后再试", 1};
  // The line that moves on from a failed transfer, with what ended it.
  auto movingOn = [](const std::wstring& cause) { return Line(cause + L",正在自动切换下一个地址", 3); };
  struct Case {
    const char* name;
    std::vector<Path> paths;
    std::vector<std::string> addresses;  // in the task's list, the first current; a path or a whole address
    std::string partial;                 // the partial file before the task starts
    std::string result;                  // the finished file; empty: the task fails
    std::vector<int> gets;               // GETs per path
    std::vector<Line> logLines;          // each must be in the log, with its kind
    int64_t shownSize;                   // the task's size at the end
    std::wstring status;                 // the task's HTTP status at the end (empty: not looked at)
    int times = 1;                       // lines per address in the task's list
  } cases[] = {
      {"a second address whose probe fails",
       {{"/a.flv", {Send(Header(200, 120'000)), Send(notFound)}},
        {"/b.flv", {CloseNow(), Serve("v", "\"ignore_bad_range\": true")}}},
       {"/a.flv", "/b.flv"}, "", v, {1, 1}, {}, 300'000, L""},
      {"the forced download of an address that now answers 404",
       {{"/c.flv", {Send(Header(200, 90'000)), Serve("small"), Send(notFound)}}},
       {"/c.flv"}, small.substr(0, 60'000), "", {6},
       {movingOn(L"服务器返回404"), {L"强行下载： 服务器拒绝了请求(404),退出,建议稍后再试", 1}}, 90'000, L"404"},
      // Short replies refused on every line; the forced download takes the
      // fourth.
      {"the forced download of an address that serves the file",
       {{"/c.flv", {Send(Header(200, 90'000)), Serve("small")}}},
       {"/c.flv"}, small.substr(0, 60'000), small, {4},
       {{L"下载失败多次,将采用最佳下载地址进行强行下载...", 3}}, 90'000, L"206"},
      // Silent on two lines in a row, then three times in the forced download.
      {"the forced download of an address that falls silent",
       {{"/c.flv", {Send(Header(200, 90'000)), Serve("small"), Pause(100)}}},
       {"/c.flv"}, small.substr(0, 60'000), "", {6},
       {movingOn(L"服务器没有响应"), {L"强行下载： 服务器没有响应,退出,建议稍后再试", 1}}, 90'000, L"405"},
      {"a media address answering 404", {{"/d.flv", {Send(notFound)}}}, {"/d.flv"}, "", "", {3},
       {movingOn(L"服务器返回404"), allFailed}, -1, L"404"},
      {"a media address answering 500", {{"/d.flv", {Send(serverError)}}}, {"/d.flv"}, "", "", {3},
       {movingOn(L"服务器返回500"), allFailed}, -1, L"500"},
      {"an address where nothing listens", {}, {"http://127.0.0.1:9/d.flv"}, "", "", {},
       {movingOn(L"无法与目标建立连接"), allFailed}, -1, L""},
      // Each asked twice, though listed ten times: the next address is
      // reached, and the task ends failed.
      {"two addresses whose server never answers", {{"/s1.flv", {Pause(100)}}, {"/s2.flv", {Pause(100)}}},
       {"/s1.flv", "/s2.flv"}, "", "", {2, 2}, {movingOn(L"服务器没有响应"), allFailed}, -1, L"405", 10},
      // A busy moment: the next line of the address is asked all the same.
      {"an address whose server is silent once, then answers",
       {{"/f.flv", {Send(Header(200, 300'000)), Pause(100), Serve("v")}}}, {"/f.flv"}, "", v, {2},
       {movingOn(L"服务器没有响应")}, 300'000, L"", 10},
      // An answer between two silent tries starts their count again.
      {"an address silent, answering, silent, then serving",
       {{"/g.flv",
         {Send(Header(200, 300'000)), Pause(100), Send(Header(200, 300'000)), Send(serverError),
          Send(Header(200, 300'000)), Pause(100), Serve("v")}}},
       {"/g.flv"}, "", v, {4}, {movingOn(L"服务器没有响应"), movingOn(L"服务器返回500")}, 300'000, L"", 10},
      {"an extension outside the accepted list", {{"/e.php", {Serve("v")}}}, {"/e.php?id=3"}, "", "", {0},
       {{L"不支持下载这种类型的文件(.php)", 3}}, -1, L""},
      {"a page address naming its file in the query", {{"/get.php", {Serve("v")}}}, {"/get.php?f=a.flv"}, "", v,
       {1}, {}, 300'000, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tasks.Reset();
    log.clear();
    for (const wchar_t* name : {L"clip.flv", L"clip.flv.bc"}) DeleteFileW((folder / name).c_str());
    if (!c.partial.empty()) WriteFileBytes(folder / L"clip.flv.bc", c.partial);
    std::string root = MakeTempDir();
    WriteWholeFile(root + "/v", v);
    WriteWholeFile(root + "/small", small);
    std::vector<Route> routes;
    for (const Path& p : c.paths) {
      std::vector<Steps> more;
      for (size_t i = 1; i < p.answers.size(); ++i) more.push_back({p.answers[i]});
      routes.push_back({p.path, {p.answers[0]}, more});
    }
    TestServer server(ScriptedServer(routes, root));
    std::vector<std::string> urls;
    for (const std::string& a : c.addresses) urls.push_back(a.rfind("http", 0) == 0 ? a : UrlOf(server, a));
    int slot = AddTask(urls, c.times);
    Download(slot);

    ExpectEnd(slot, c.result, c.partial);
    for (size_t i = 0; i < c.paths.size(); ++i) {
      int gets = 0;
      for (const auto& head : LoggedRequests(server)) gets += head.rfind("GET " + c.paths[i].path, 0) == 0;
      EXPECT_EQ(gets, c.gets[i]) << c.paths[i].path;
    }
    for (const auto& [text, kind] : c.logLines) EXPECT_TRUE(Logged(text, kind)) << WideToString(text);
    EXPECT_EQ(Tasks[slot].TotalSize, c.shownSize);
    if (!c.status.empty()) {
      EXPECT_EQ(Tasks[slot].HttpStatus.Get(), c.status);
    }
  }
}

// A connection that could not be made through the proxy in force names
// the proxy: the target itself was never reached.
TEST_F(DownloadTest, AConnectionThatFailsThroughAProxyNamesTheProxy)
{
  TestServer origin(ScriptedServer({{"/v.flv", {Send(Media(300'000))}}}));
  int closedPort;
  {
    TestServer gone(ScriptedServer({}));
    closedPort = gone.Port();
  }
  const std::wstring named = L"无法通过代理服务器 127.0.0.1:" + std::to_wstring(closedPort) + L" 连接";
  for (const wchar_t* socks5 : {L"false", L"true"}) {
    SCOPED_TRACE(WideToString(socks5));
    Tasks.Reset();
    log.clear();
    TProxySettings proxy;
    proxy.CfgProxyPort = std::to_wstring(closedPort);
    proxy.CfgUseProxy = L"true";
    proxy.CfgSocks5 = socks5;
    SetProxySettingsInForce(proxy);
    const int slot = AddTask({UrlOf(origin, "/v.flv")}, 1);
    Download(slot);
    SetProxySettingsInForce(TProxySettings());
    bool told = false;
    for (const auto& [text, kind] : log) {
      told = told || text.find(named) != std::wstring::npos;
      EXPECT_EQ(text.find(L"无法与目标建立连接"), std::wstring::npos) << WideToString(text);
    }
    EXPECT_TRUE(told);
  }
  EXPECT_TRUE(LoggedRequests(origin).empty());
}

TEST_F(DownloadTest, OnlyTheAddressesPathNamesTheFileAndNoFragmentIsSent)
{
  const std::string v = Media(300'000);
  std::string root = MakeTempDir();
  WriteWholeFile(root + "/v", v);
  TestServer server(ScriptedServer({{"/", {Serve("v")}}, {"/media/frag.mp4", {Serve("v")}}}, root));
  struct Case {
    std::string address;
    bool viaProxy;    // the server stands as the HTTP proxy of the settings
    std::string get;  // the request line of the GET
  } cases[] = {
      {"http://cdn.example.net?f=a.mp4", true, "GET http://cdn.example.net/?f=a.mp4 HTTP/1.0"},
      {"http://media.example", true, "GET http://media.example/ HTTP/1.0"},
      {UrlOf(server, "/media/frag.mp4#t=1.5"), false, "GET /media/frag.mp4 HTTP/1.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    Tasks.Reset();
    log.clear();
    server.WriteFile("requests.log", "");
    DeleteFileW((folder / L"clip.flv").c_str());
    TProxySettings proxy;
    proxy.CfgProxyPort = StringToWide(std::to_string(server.Port()));
    proxy.CfgUseProxy = c.viaProxy ? L"true" : L"false";
    SetProxySettingsInForce(proxy);
    int slot = AddTask({c.address}, 1);
    Download(slot);
    SetProxySettingsInForce(TProxySettings());
    ExpectEnd(slot, v, "");
    std::vector<std::string> heads = LoggedRequests(server);
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_EQ(heads[1].substr(0, heads[1].find('\n')), c.get);
    for (const auto& head : heads) EXPECT_EQ(head.find('#'), std::string::npos) << head;
  }
}

TEST_F(DownloadTest, AFailureAsTheBodyBeginsEndsTheTransferAsFailed)
{
  // With ".flv" not among the accepted extensions every address is taken;
  // the answer to a page's address is refused as its body begins, and the
  // log line that says so fails on the main thread.
  TServerSettings settings;
  settings.ServerTagE = "@@.mp4@@";
  SetServerSettings(settings);
  bool failed = false;
  FailTheFirstLogLine(failed);
  std::string root = MakeTempDir();
  WriteWholeFile(root + "/v", Media(300'000));
  TestServer server(ScriptedServer({{"/page.php", {Serve("v")}}}, root));
  int slot = AddTask({UrlOf(server, "/page.php")}, 1, false);
  Download(slot);
  EXPECT_TRUE(failed);
  EXPECT_EQ(Tasks[slot].State.Get(), StateFailed);
  EXPECT_EQ(Tasks[slot].StopFlag, 0);
  EXPECT_TRUE(Logged(L"下载全部失败： 可能暂时没有可用下载地址,建议稍后再试", 1));
  EXPECT_EQ(CountRequests(server, "GET"), 1);
  EXPECT_FALSE(PathExists(folder / L"clip.flv"));
}

TEST_F(DownloadTest, AWorkerThatFailsUnexpectedlySaysSoInTheLog)
{
  // The log line of the refused connection fails on the main thread: the
  // worker ends on an error of its own.
  bool failed = false;
  FailTheFirstLogLine(failed);
  int slot = AddTask({"http://127.0.0.1:9/v.flv"}, 1, false);
  Download(slot);
  EXPECT_TRUE(failed);
  EXPECT_EQ(Tasks[slot].State.Get(), StateFailed);
  EXPECT_TRUE(Logged(L"下载出现意外错误,任务失败", 1));
  EXPECT_FALSE(PathExists(folder / L"clip.flv.bc")) << "made, and never got a byte";
}

TEST_F(DownloadTest, TheCacheSizeSettingSetsHowMuchIsHeldBeforeWriting)
{
  struct Case {
    int cacheSizeMB;
    size_t sent;
    bool written;  // whether the partial file holds bytes while the body waits
  } cases[] = {{-3, 600'000, true}, {1, 600'000, false}, {1000, 6'000'000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cacheSizeMB);
    Tasks.Reset();
    DeleteFileW((folder / L"clip.flv.bc").c_str());
    CacheSizeMB = c.cacheSizeMB;
    std::string root = MakeTempDir();
    WriteWholeFile(root + "/head", Media(c.sent));
    TestServer server(ScriptedServer(
        {{"/v.flv",
          {Send(Header(200, 10'000'000))},
          {{Send(Header(200, 10'000'000)), "{\"send_file\": \"head\"}", Pause(30)}}}},
        root));
    int slot = AddTask({UrlOf(server, "/v.flv")});
    StartDownloadWorker(slot);
    ASSERT_TRUE(PumpUntil([&] { return Tasks[slot].DoneSize >= static_cast<int64_t>(c.sent); }, 30000));
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW((folder / L"clip.flv.bc").c_str(), GetFileExInfoStandard, &data));
    if (c.written) {
      EXPECT_GT(data.nFileSizeLow, 0u);
    } else {
      EXPECT_EQ(data.nFileSizeLow, 0u);
    }
    Tasks[slot].StopFlag = -1;
    ASSERT_TRUE(PumpUntil([&] { return Tasks[slot].ThreadExists == 0; }, 30000));
    // Whatever was held is written when the task stops.
    EXPECT_TRUE(File(L"clip.flv.bc") == Media(c.sent));
  }
  CacheSizeMB = 0;
}

TEST_F(DownloadTest, ShortRepliesAreRefusedThreeTimes)
{
  std::string root = MakeTempDir();
  std::string data = Media(80'000);
  WriteWholeFile(root + "/v.flv", data);
  TestServer server(TestServer::HttpArgs(root));
  int slot = AddTask({UrlOf(server, "/v.flv")});
  Download(slot);
  EXPECT_TRUE(File(L"clip.flv") == data);
  EXPECT_EQ(CountRequests(server, "GET"), 4);
}

TEST_F(DownloadTest, AnExistingTargetFileFinishesTheTask)
{
  WriteFileBytes(folder / L"clip.flv", "done");
  WriteFileBytes(folder / L"clip.flv.bc", "partial");
  int slot = AddTask({"http://127.0.0.1:9/v.flv"});
  Download(slot);
  EXPECT_EQ(Tasks[slot].State.Get(), StateDone);
  EXPECT_FALSE(PathExists(folder / L"clip.flv.bc"));
  EXPECT_EQ(File(L"clip.flv"), "done");
}

TEST_F(DownloadTest, NoResumeSendsNoRangeAndStartsAgain)
{
  std::string root = MakeTempDir();
  std::string data = Media(200'000);
  WriteWholeFile(root + "/v.flv", data);
  TestServer server(TestServer::HttpArgs(root));
  WriteFileBytes(folder / L"clip.flv.bc", std::string(1'500'000, 'x'));
  int slot = AddTask({UrlOf(server, "/v.flv")});
  Tasks[slot].NoResume = L"1";
  Download(slot);
  EXPECT_TRUE(File(L"clip.flv") == data);
  // The partial file was replaced before asking: no server refused to resume.
  EXPECT_EQ(LinesHolding(L"从头下载"), 0);
  for (const auto& head : LoggedRequests(server)) EXPECT_EQ(head.find("Range:"), std::string::npos) << head;
}

// Every request names the task's own agent, or the default one when the
// task has none.
TEST_F(DownloadTest, RequestsNameTheTasksAgent)
{
  std::string root = MakeTempDir();
  WriteWholeFile(root + "/v.flv", Media(200'000));
  TestServer server(TestServer::HttpArgs(root));
  for (const wchar_t* agent : {L"", L"TaskAgent/2.0"}) {
    SCOPED_TRACE(WideToString(agent));
    Tasks.Reset();
    DeleteFileW((folder / L"clip.flv").c_str());
    server.WriteFile("requests.log", "");
    int slot = AddTask({UrlOf(server, "/v.flv")}, 1, false);
    Tasks[slot].UserAgent = agent;
    Download(slot);
    EXPECT_EQ(Tasks[slot].State.Get(), StateDone);
    const std::string expected =
        "User-Agent: " + (*agent ? WideToString(agent)
                                 : std::string("Mozilla/5.0 (Windows NT 6.1;rv:10.0.1) Gecko/20100101 Firefox/10.0.1"));
    std::vector<std::string> heads = LoggedRequests(server);
    ASSERT_EQ(heads.size(), 2u);
    for (const auto& head : heads) EXPECT_NE(head.find(expected + "\n"), std::string::npos) << head;
  }
}

TEST_F(DownloadTest, AStoppedTaskKeepsItsPartialFile)
{
  std::string data = Media(300'000);
  TestServer server(ScriptedServer(
      {{"/v.flv", {Send(Header(200, 300'000))}, {{Send(Header(200, 300'000) + data.substr(0, 120'000)), Pause(30)}}}}));
  int slot = AddTask({UrlOf(server, "/v.flv")});
  StartDownloadWorker(slot);
  ASSERT_TRUE(PumpUntil([&] { return Tasks[slot].DoneSize >= 120'000; }, 30000));
  Tasks[slot].StopFlag = -1;
  ASSERT_TRUE(PumpUntil([&] { return Tasks[slot].ThreadExists == 0; }, 30000));
  EXPECT_TRUE(File(L"clip.flv.bc") == data.substr(0, 120'000));
  EXPECT_NE(Tasks[slot].State.Get(), StateFailed);
}

// A body that ends more than 100 bytes short of the probed size is resumed
// at once, with no check and no pause.
TEST_F(DownloadTest, ABodyEndingShortOfTheProbedSizeIsResumedAtOnce)
{
  const std::string data = Media(300'000);
  TestServer server(ScriptedServer(
      {{"/v.flv",
        {Send(Header(200, 300'000))},
        {{Send(Header(200, 299'850) + data.substr(0, 299'850))},
         {Send(Header(206, 150, "Content-Range: bytes 299850-299999/300000\r\n") + data.substr(299'850))}}}}));
  int slot = AddTask({UrlOf(server, "/v.flv")}, 1, false);
  Download(slot);
  EXPECT_EQ(Tasks[slot].State.Get(), StateDone);
  EXPECT_TRUE(File(L"clip.flv") == data);
  std::vector<std::string> requests = LoggedRequests(server);
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_NE(requests[2].find("Range: bytes=299850-299999"), std::string::npos) << requests[2];
  EXPECT_EQ(LinesHolding(L"正在校验文件"), 0);
}

// The probe promised 50 bytes more than the answer's own length: the whole
// body is not the file, its rest is asked for.
TEST_F(DownloadTest, AWholeBodyShortOfTheProbedSizeIsNotTheFile)
{
  const std::string data = Media(300'050);
  TestServer server(ScriptedServer(
      {{"/v.flv",
        {Send(Header(200, 300'050))},
        {{Send(Header(200, 300'000) + data.substr(0, 300'000))},
         {Send(Header(206, 50, "Content-Range: bytes 300000-300049/300050\r\n") + data.substr(300'000))}}}}));
  int slot = AddTask({UrlOf(server, "/v.flv")}, 1, false);
  Download(slot);
  EXPECT_EQ(Tasks[slot].State.Get(), StateDone);
  EXPECT_TRUE(File(L"clip.flv") == data) << File(L"clip.flv").size();
  std::vector<std::string> requests = LoggedRequests(server);
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_NE(requests[2].find("Range: bytes=300000-300049"), std::string::npos) << requests[2];
}

// In the forced download only a try that got further starts the count of
// tries again: a try that fails, one that brings 1000 bytes before the
// server stalls, then 98 more that fail; the next one still comes.
TEST_F(DownloadTest, AForcedTryThatGetsFurtherStartsTheCountAgain)
{
  DownloadTimings.stallSeconds = 1;
  const std::string small = Media(90'000);
  const std::string root = MakeTempDir();
  WriteWholeFile(root + "/small", small);
  WriteFileBytes(folder / L"clip.flv.bc", small.substr(0, 60'000));
  // A 206 whose body never comes: the try fails where it began.
  const Steps failing = {Send(Header(206, 90'000, "Content-Range: bytes 0-89999/90000\r\n"))};
  const Steps stalling = {Send(Header(206, 30'000, "Content-Range: bytes 60000-89999/90000\r\n") +
                               small.substr(60'000, 1000)),
                          Pause(30)};
  // After the first probe: three tries of the address's line refused as
  // short (each round probed again), then the forced tries.
  std::vector<Steps> answers;
  for (int i = 0; i < 5; ++i) answers.push_back({Serve("small")});
  answers.push_back(failing);
  answers.push_back(stalling);
  for (int i = 0; i < 98; ++i) answers.push_back(failing);
  answers.push_back({Serve("small")});
  TestServer server(ScriptedServer({{"/c.flv", {Send(Header(200, 90'000))}, answers}}, root));
  int slot = AddTask({UrlOf(server, "/c.flv")}, 1);
  Download(slot);
  EXPECT_EQ(Tasks[slot].State.Get(), StateDone);
  EXPECT_TRUE(File(L"clip.flv") == small) << File(L"clip.flv").size();
  EXPECT_EQ(CountRequests(server, "GET"), 104);
}

// An extension longer than a file name may carry, though accepted by the
// server settings: the task fails before any file is made.
TEST_F(DownloadTest, AnExtensionTooLongForTheFileNameEndsTheTask)
{
  TServerSettings settings;
  settings.ServerTagE = "@@.flv@@.longext@@";
  SetServerSettings(settings);
  int slot = AddTask({"http://127.0.0.1:9/v.longext"}, 1, false);
  Download(slot);
  EXPECT_EQ(Tasks[slot].State.Get(), StateFailed);
  EXPECT_TRUE(Logged(L"无法创建文件,可能地址已经过期,请点击重新解析按钮"));
  EXPECT_FALSE(PathExists(folder / L"clip.longext.bc"));
}

// With ".flv" not among the accepted extensions every file is saved as
// ".flv", and a page's address is refused once its answer begins.
TEST_F(DownloadTest, APageAddressIsRefusedAsItsAnswerBegins)
{
  TServerSettings settings;
  settings.ServerTagE = "@@.mp4@@";
  SetServerSettings(settings);
  std::string root = MakeTempDir();
  WriteWholeFile(root + "/page.php", Media(300'000));
  WriteWholeFile(root + "/v.mp4", Media(300'000));
  TestServer server(TestServer::HttpArgs(root));
  for (const char* path : {"/page.php", "/v.mp4"}) {
    SCOPED_TRACE(path);
    Tasks.Reset();
    log.clear();
    int slot = AddTask({UrlOf(server, path)}, 1, false);
    Download(slot);
    const bool page = std::string(path) == "/page.php";
    EXPECT_EQ(Tasks[slot].State.Get(), page ? StateFailed : StateDone);
    EXPECT_EQ(Logged(L"下载地址是网页(.php),不是视频文件"), page);
    EXPECT_EQ(PathExists(folder / L"clip.flv"), !page);
  }
}

namespace {

// A limiter as it starts: nothing booked, the given limit and delay.
void FreshLimiter(int64_t limit, int32_t delay, int64_t total = 0, int32_t tick = 1)
{
  SpeedLimit = limit;
  SpeedDelay = delay;
  TotalSpeed = total;
  SpeedTickCount = tick;
  SpeedPaceEnd = 0;
}

constexpr int64_t Now = 1'000'000'000;  // microseconds
constexpr int64_t Ms = 1000;

}  // namespace

TEST(SpeedLimiter, TunesTheSharedDelayOncePerTickWrap)
{
  // Each chunk is a tenth of a second's worth at the limit: the pause is
  // the delay.
  struct Case {
    int64_t limit, total;
    int32_t tick, delay;
    int32_t delayAfter, sleep, tickAfter;
  } cases[] = {
      {100'000, 120'000, 0, 100, 110, 110, 5},  // too fast: longer pauses
      {100'000, 50'000, 0, 100, 90, 90, 5},     // too slow: shorter
      {100'000, 104'000, 0, 100, 100, 100, 5},  // within the dead band
      {100'000, 120'000, 3, 100, 100, 100, 3},  // not at a wrap: unchanged
      {100'000, 50'000, 0, 50, 50, 50, 5},      // a slow source winds it no lower than half the pace
      {100'000, 500'000, 0, 200, 200, 200, 5},  // nor higher than twice it
      {100'000, 0, 0, 100, 90, 90, 5},          // nothing measured yet: paced all the same
      {0, 120'000, 0, 100, 100, 0, 0},          // no limit
  };
  for (const Case& c : cases) {
    FreshLimiter(c.limit, c.delay, c.total, c.tick);
    EXPECT_EQ(SpeedLimiterStep(c.limit / 10, Now), c.sleep) << c.limit << " " << c.total << " " << c.tick << " " << c.delay;
    EXPECT_EQ(SpeedDelay, c.delayAfter);
    EXPECT_EQ(SpeedTickCount, c.tickAfter);
  }

  // Two workers at the same wrap: one adjustment between them.
  FreshLimiter(100'000, 100, 120'000, 0);
  SpeedLimiterStep(10'000, Now);
  SpeedLimiterStep(10'000, Now);
  EXPECT_EQ(SpeedDelay, 110);
  FreshLimiter(0, 100);
}

TEST(SpeedLimiter, PausesForTheBytesReceived)
{
  // One pause per chunk, as long as the chunk takes at the limit: a
  // megabyte read at once is held as long as a megabyte read in pieces.
  struct Case {
    int64_t limit, bytes;
    int32_t delay, sleep;
  } cases[] = {
      {100'000, 1'048'576, 100, 10'486},  // a whole block: over ten seconds
      {100'000, 5'000, 100, 50},
      {128'000, 12'800, 100, 100},
      {3'000'000, 300'000, 100, 100},
      {3'000'000, 300'000, 120, 120},  // the delay scales the pace
      {3'000'000, 1'000, 100, 0},      // a third of a millisecond: none
      {100'000, 0, 100, 0},
  };
  for (const Case& c : cases) {
    FreshLimiter(c.limit, c.delay);
    EXPECT_EQ(SpeedLimiterStep(c.bytes, Now), c.sleep) << c.limit << " " << c.bytes << " " << c.delay;
  }
  FreshLimiter(0, 100);
}

TEST(SpeedLimiter, WorkersBookOneSharedTimeline)
{
  FreshLimiter(100'000, 100);
  // Three workers with a chunk each at the same moment: together they wait
  // as long as the three chunks take at the limit.
  EXPECT_EQ(SpeedLimiterStep(10'000, Now), 100);
  EXPECT_EQ(SpeedLimiterStep(10'000, Now), 200);
  EXPECT_EQ(SpeedLimiterStep(10'000, Now), 300);
  // The first wakes and reads again: its chunk is booked after the others.
  EXPECT_EQ(SpeedLimiterStep(10'000, Now + 100 * Ms), 300);

  // A worker alone: the time it spends reading counts towards its booking.
  FreshLimiter(100'000, 100);
  EXPECT_EQ(SpeedLimiterStep(10'000, Now), 100);
  EXPECT_EQ(SpeedLimiterStep(10'000, Now + 103 * Ms), 97);
  // After an idle spell the booking starts afresh: idle time is no credit.
  EXPECT_EQ(SpeedLimiterStep(10'000, Now + 2000 * Ms), 100);
  FreshLimiter(0, 100);
}

TEST(SpeedLimiter, ReadsATenthOfASecondWhileLimited)
{
  constexpr int block = 1'048'576;
  struct Case {
    int64_t limit;
    int read;
  } cases[] = {
      {0, block}, {-1, block}, {128'000, 12'800}, {3'000'000, 300'000}, {10'000, 4096}, {100'000'000, block},
  };
  for (const Case& c : cases) {
    SpeedLimit = c.limit;
    EXPECT_EQ(SpeedLimitedReadSize(block), c.read) << c.limit;
  }
  SpeedLimit = 0;
}

// A real download under a limit takes at least as long as its bytes take
// at the limit, however fast the server sends them.
TEST_F(DownloadTest, ADownloadUnderASpeedLimitTakesTheTimeTheLimitAllows)
{
  TestServer nginx({"nginx", "-p", "{dir}", "-c", "@{servers}/nginx.conf", "-e", "{dir}/error.log"});
  const std::string data = Media(400'000);
  nginx.WriteFile("limited.flv", data);
  int slot = AddTask({UrlOf(nginx, "/limited.flv")});
  // No progress tick runs here: the delay keeps the exact pace.
  FreshLimiter(100'000, 100);
  struct NoLimitAfter {
    ~NoLimitAfter() { FreshLimiter(0, 100); }
  } noLimitAfter;
  const ULONGLONG started = GetTickCount64();
  Download(slot);
  const ULONGLONG took = GetTickCount64() - started;
  EXPECT_EQ(Tasks[slot].State.Get(), StateDone);
  EXPECT_TRUE(File(L"clip.flv") == data);
  // Four seconds at the limit; unlimited, the same server sends it in a
  // fraction of one.
  EXPECT_GE(took, 3500u);
  EXPECT_LT(took, 60000u);
}

TEST(ContentRange, OnlyAWellFormedSingleRangeNamesWhereABodyGoes)
{
  struct Case {
    const char* line;
    bool present, hasRange;
    int64_t first, last, total;
  } cases[] = {
      {"Content-Range: bytes 100-199/300", true, true, 100, 199, 300},
      {"content-range:bytes 0-0/1", true, true, 0, 0, 1},
      {"Content-Range: bytes 100-199/*", true, true, 100, 199, -1},
      {"Content-Range: bytes */300", true, false, -1, -1, 300},
      {"Content-Range: bytes 200-100/300", true, false, -1, -1, 300},
      {"Content-Range: bytes 100-300/300", true, false, -1, -1, 300},
      {"Content-Range: bytes -5-10/300", true, false, -1, -1, 300},
      {"Content-Range: bytes 1-2/3x", true, false, -1, -1, -1},
      {"Content-Range: bytes 1-99999999999999999999/*", true, false, -1, -1, -1},
      {"Content-Range: items 1-2/3", true, false, -1, -1, -1},
      {"Content-Length: 5", false, false, -1, -1, -1},
  };
  for (const Case& c : cases) {
    TStringList headers;
    headers.Add(c.line);
    TContentRange range = ReadContentRange(headers);
    EXPECT_EQ(range.present, c.present) << c.line;
    EXPECT_EQ(range.hasRange, c.hasRange) << c.line;
    if (c.hasRange) {
      EXPECT_EQ(range.first, c.first) << c.line;
      EXPECT_EQ(range.last, c.last) << c.line;
    }
    EXPECT_EQ(range.total, c.total) << c.line;
  }
}

TEST(DownloadNames, ExtensionsOfAddressesAndOfFileHeads)
{
  struct Case {
    const char* address;
    const char* ext;
  } cases[] = {
      {"http://h/a/b.mp4?x=1", ".mp4"},
      {"http://h/a/b.FLV", ".FLV"},
      {"http://h.com/video", ".flv"},  // the host's domain is no extension
      {"http://h.com", ".flv"},
      {"http://u:p@h.com:81", ".flv"},
      {"http://cdn.example.net?f=a.mp4", ".mp4"},
      // A scheme-relative address: its host is no path either.
      {"//cdn.example.net", ".flv"},
      {"//cdn.example.net/a.mp4", ".mp4"},
      {"//cdn.example.net?f=a.mp4", ".mp4"},
      {"//u:p@cdn.example.net:81", ".flv"},
      // Nor is anything of a fragment.
      {"http://h/a.mp4#t=1.5", ".mp4"},
      {"http://h/get.php?f=a.flv#x.y", ".flv"},
      {"http://h/a#b.mp4", ".flv"},
      {"http://h/b.flv ?x", ".flv"},
      {"c:\\d\\e.hlv", ".hlv"},
      {"", ".flv"},
      // A dot in the query is no extension of the path.
      {"http://h/a.flv?start=1.5", ".flv"},
      {"http://h/v.flv?K=old1.x&o=K=old1.y", ".flv"},
      // A page's address, or a path with none, takes the name the query
      // carries; its last one.
      {"http://h/get.php?f=a.flv", ".flv"},
      {"http://h/get?f=a.mp4", ".mp4"},
      {"http://h/GET.PHP?id=7&file=/v/clip.F4V", ".F4V"},
      {"http://h/dl.asp?u=http://c.com/x/y.hlv&t=2", ".hlv"},
      {"http://h/a.jsp?x=a.flv&y=b.mp4", ".mp4"},
      // No file name in the query: a number, a bare extension, a long tail.
      {"http://h/watch.php?v=12.5", ".php"},
      {"http://h/get?at=.mp4", ".flv"},
      {"http://h/get?f=a.verylong", ".flv"},
      {"http://h/page.html?f=a.b-c", ".html"},
      // A dot alone names no type, and would end the file's name.
      {"http://h/v.", ".flv"},
      {"http://h/v. ?x", ".flv"},
  };
  for (const Case& c : cases) EXPECT_EQ(UrlFileExt(c.address), c.ext) << c.address;

  EXPECT_EQ(MediaExtByMagic(std::string("FLV\x01") + std::string(16, 'x')), L".flv");
  // Every brand of an MP4 family file, its bytes from 4 on ending at a zero
  // byte or padded with blanks.
  for (const char* brand : {"ftypisom", "ftypmp42", "ftyp3gp4", "ftypMSNV", "ftyp3gp6", "ftyp3gr6", "ftyp3gs6",
                            "ftyp3gp5", "ftypM4A", "ftypM4V", "ftypmmp4", "ftypavc1", "ftypmp4"}) {
    std::string head = std::string("\0\0\0\x18", 4) + brand;
    EXPECT_EQ(MediaExtByMagic(head + std::string(20 - head.size(), '\0')), L".mp4") << brand;
    EXPECT_EQ(MediaExtByMagic(head + std::string(20 - head.size(), ' ')), L".mp4") << brand;
  }
  // An FLV head whose bytes 4 on name a brand: the brand wins.
  EXPECT_EQ(MediaExtByMagic(std::string("FLV\0", 4) + std::string("ftypisom") + std::string(8, '\0')), L".mp4");
  EXPECT_EQ(MediaExtByMagic(std::string("\0\0\0\x18" "ftypqt  \0\0\0\0\0\0\0\0", 20)), L".webm");
  EXPECT_EQ(MediaExtByMagic(std::string(20, 'x')), L".webm");
  EXPECT_EQ(MediaExtByMagic("FLV"), L"");
}

namespace {

// The stand-in RTMP tool in a folder of the test's own.
class RtmpDownloadAlone : public DownloadTest {
protected:
  void SetUp() override
  {
    DownloadTest::SetUp();
    ASSERT_TRUE(CopyFileW(StandIn().c_str(), (toolFolder / L"kestr_downtool.exe").c_str(), FALSE));
    SetRtmpToolFolder(WideToString(toolFolder.Path()) + "\\");
    // Completions are counted where the success sound is asked for.
    SetDownloadHost({[this](const std::wstring& text, int image) { log.emplace_back(text, image); },
                     [this] {
                       ++completions;
                       return false;
                     }});
  }
  void TearDown() override
  {
    SetRtmpToolFolder("");
    DownloadTest::TearDown();
  }
  static std::wstring StandIn() { return UnixToWinPath(KESTR_BINARY_DIR "/tests/rtmptool.exe"); }
  std::string ToolPath() { return WideToString(toolFolder / L"kestr_downtool.exe"); }
  std::string ToolLog() { return ReadFileBytes(toolFolder / L"kestr_downtool.exe.log"); }
  // The ids of the tool processes started so far.
  std::vector<DWORD> ToolIds()
  {
    std::vector<DWORD> ids;
    const std::string text = ToolLog();
    for (size_t at = 0; (at = text.find("pid=", at)) != std::string::npos; at += 4)
      ids.push_back(static_cast<DWORD>(std::stoul(text.substr(at + 4))));
    return ids;
  }
  static bool Ended(DWORD id)
  {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (!process) return true;
    const bool ended = WaitForSingleObject(process, 2000) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
  }

  TempFolder toolFolder;
  int completions = 0;
};

}  // namespace

TEST_F(RtmpDownloadAlone, TheToolDownloadsAndResumesFromWholeTags)
{
  int slot = AddTask({"rtmp://127.0.0.1:9/app/mp4:video.mp4"}, 1, false);
  Download(slot);
  EXPECT_EQ(Tasks[slot].State.Get(), StateDone);
  EXPECT_EQ(completions, 1);
  std::string file = File(L"clip.flv");
  EXPECT_EQ(file.size(), 13u + 5 * 4000);
  EXPECT_EQ(file.substr(0, 3), "FLV");
  std::string log = ToolLog();
  std::string part = WideToString(folder / L"clip.mp4.bc");
  EXPECT_NE(log.find("\"" + ToolPath() + "\" -r \"rtmp://127.0.0.1:9/app/mp4:video.mp4\" --playpath "
                     "\"mp4:video.mp4\"  --flv \"" + part + "\""),
            std::string::npos)
      << log;

  // A partial file with a cut last tag is cut back and resumed ("-e").
  Tasks.Reset();
  DeleteFileW((folder / L"clip.flv").c_str());
  WriteFileBytes(folder / L"clip.mp4.bc", file.substr(0, 13 + 4000 + 1000));
  slot = AddTask({"rtmp://127.0.0.1:9/app/mp4:video.mp4"}, 1);
  Download(slot);
  EXPECT_EQ(Tasks[slot].State.Get(), StateDone);
  EXPECT_EQ(File(L"clip.flv").size(), 13u + 6 * 4000);
  EXPECT_NE(ToolLog().find(".bc\" -e"), std::string::npos);
}

TEST_F(RtmpDownloadAlone, AnMp4PartialFileLosesItsCutLastBoxBeforeResuming)
{
  const std::string head = std::string("\0\0\0\x10" "ftypisom\0\0\0\0", 16);
  WriteFileBytes(folder / L"clip.mp4.bc", head + std::string("\0\0\0\x64" "mdat" "xx", 10));
  int slot = AddTask({"rtmp://127.0.0.1:9/app/mp4:video.mp4"}, 1);
  Download(slot);
  EXPECT_EQ(Tasks[slot].State.Get(), StateDone);
  const std::string file = File(L"clip.mp4");
  EXPECT_EQ(file.size(), 16u + 5 * 4000);
  EXPECT_TRUE(file.substr(0, 16) == head);
  EXPECT_NE(ToolLog().find(".bc\" -e"), std::string::npos);
}

TEST_F(RtmpDownloadAlone, EveryArgumentReachesTheToolAsItIs)
{
  const std::string mp4 = WideToString(folder / L"clip.mp4.bc"), flv = WideToString(folder / L"clip.flv.bc");
  struct Case {
    std::string address, playPath, part;
  } cases[] = {
      // A quote that would end the argument and add another "--flv".
      {"rtmp://127.0.0.1:9/app/mp4:video.mp4\" --flv \"C:\\other.flv", "mp4:video.mp4", flv},
      // Backslashes before quotes, and at the end.
      {"rtmp://127.0.0.1:9/app/mp4:a\\\" -e \\\\\".mp4", "mp4:a\\\" -e \\\\\".mp4", mp4},
      {"rtmp://127.0.0.1:9/app/mp4:v.mp4?at=\\\\", "mp4:v.mp4", mp4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    Tasks.Reset();
    for (const wchar_t* name : {L"clip.flv", L"clip.mp4", L"clip.flv.bc", L"clip.mp4.bc"})
      DeleteFileW((folder / name).c_str());
    DeleteFileW((toolFolder / L"kestr_downtool.exe.log").c_str());
    int slot = AddTask({c.address}, 1, false);
    Download(slot);
    EXPECT_EQ(Tasks[slot].State.Get(), StateDone);
    std::vector<std::string> args;
    const std::string text = ToolLog();
    for (size_t at = 0; (at = text.find("\narg ", at)) != std::string::npos; ++at) {
      const size_t from = text.find(": ", at) + 2;
      args.push_back(text.substr(from, text.find('\n', from) - from));
    }
    EXPECT_EQ(args, (std::vector<std::string>{"-r", c.address, "--playpath", c.playPath, "--flv", c.part}));
    EXPECT_TRUE(PathExists(folder / L"clip.flv"));
  }
}

TEST_F(RtmpDownloadAlone, ALargePartialFileIsCutBackToItsLastWholeTagBeforeResuming)
{
  // 1.4 GB of tags of 16 MB (a sparse file: only the heads are written),
  // then a tag cut short. Held whole, it would not fit this process.
  constexpr uint32_t dataSize = 16'000'000;
  constexpr int64_t tag = dataSize + 15;
  constexpr int tags = 90;
  const int64_t whole = 13 + tags * tag;
  {
    HANDLE file = CreateFileW((folder / L"clip.mp4.bc").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    auto writeAt = [&](int64_t at, const std::string& bytes) {
      LARGE_INTEGER to;
      to.QuadPart = at;
      DWORD written = 0;
      ASSERT_TRUE(SetFilePointerEx(file, to, nullptr, FILE_BEGIN));
      ASSERT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    };
    const std::string head = std::string("\x09") + static_cast<char>(dataSize >> 16) +
                             static_cast<char>(dataSize >> 8 & 0xFF) + static_cast<char>(dataSize & 0xFF);
    writeAt(0, std::string("FLV\x01\x05\0\0\0\x09\0\0\0\0", 13));
    for (int i = 0; i <= tags; ++i) writeAt(13 + i * tag, head);
    LARGE_INTEGER end;
    end.QuadPart = whole + 1000;
    ASSERT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(file));
    CloseHandle(file);
  }
  int slot = AddTask({"rtmp://127.0.0.1:9/app/mp4:video.mp4"}, 1);
  Download(slot);
  EXPECT_EQ(Tasks[slot].State.Get(), StateDone);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExW((folder / L"clip.flv").c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ((static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow, whole + 5 * 4000);
  EXPECT_NE(ToolLog().find(".bc\" -e"), std::string::npos);
}

TEST_F(RtmpDownloadAlone, APartialFileThatCannotBeRepairedIsNotResumed)
{
  // A tag cut short, in a file another program holds open for reading
  // only: it can be read but not cut.
  std::string partial = std::string("FLV\x01\x05\0\0\0\x09\0\0\0\0", 13) + std::string("\x09\0\x0f\x91", 4) +
                        std::string(500, 'v');
  WriteFileBytes(folder / L"clip.mp4.bc", partial);
  HANDLE held = CreateFileW((folder / L"clip.mp4.bc").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  int slot = AddTask({"rtmp://127.0.0.1:9/app/mp4:video.mp4"}, 1, false);
  Download(slot);
  CloseHandle(held);
  EXPECT_EQ(Tasks[slot].State.Get(), StateFailed);
  EXPECT_TRUE(Logged(L"无法修复已下载的部分文件,稍后重试"));
  EXPECT_TRUE(ToolIds().empty());
  EXPECT_TRUE(File(L"clip.mp4.bc") == partial);
}

TEST_F(RtmpDownloadAlone, AMissingToolIsFetchedFromTheUpdateFolder)
{
  const std::string root = MakeTempDir();
  ASSERT_TRUE(CreateDirectoryW(UnixToWinPath(root + "/mistjay_updata").c_str(), nullptr));
  TestServer server(TestServer::HttpArgs(root));
  SetEnvironmentVariableW(L"KESTR_SERVICE_ROOT", StringToWide(UrlOf(server, "")).c_str());
  DeleteFileW(StringToWide(ToolPath()).c_str());

  // Not in the update folder: the task fails for want of the tool.
  int slot = AddTask({"rtmp://127.0.0.1:9/app/mp4:video.mp4"}, 1, false);
  Download(slot);
  EXPECT_EQ(Tasks[slot].State.Get(), StateFailed);
  EXPECT_TRUE(Logged(L"正在更新rtmp下载组件......请稍候"));
  EXPECT_TRUE(Logged(L"更新rtmp下载组件失败"));
  EXPECT_TRUE(Logged(L"找不到rtmp下载模块,请安装最新版岚鹊"));
  EXPECT_FALSE(PathExists(StringToWide(ToolPath())));

  ASSERT_TRUE(CopyFileW(StandIn().c_str(), UnixToWinPath(root + "/mistjay_updata/kestr_downtool.exe").c_str(), FALSE));
  Tasks.Reset();
  log.clear();
  slot = AddTask({"rtmp://127.0.0.1:9/app/mp4:video.mp4"}, 1, false);
  Download(slot);
  SetEnvironmentVariableW(L"KESTR_SERVICE_ROOT", nullptr);
  EXPECT_TRUE(Logged(L"正在更新rtmp下载组件......请稍候"));
  EXPECT_TRUE(Logged(L"更新rtmp下载组件成功,即将开始下载"));
  EXPECT_EQ(Tasks[slot].State.Get(), StateDone);
  EXPECT_EQ(File(L"clip.flv").size(), 13u + 5 * 4000);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(CountRequests(server, "GET"), 2);
}

TEST_F(RtmpDownloadAlone, PauseEndsAStalledToolFetch)
{
  TestServer server(
      ScriptedServer({{"/mistjay_updata/kestr_downtool.exe", {Send(Header(200, 100'000) + "MZ"), Pause(30)}}}));
  SetEnvironmentVariableW(L"KESTR_SERVICE_ROOT", StringToWide(UrlOf(server, "")).c_str());
  DeleteFileW(StringToWide(ToolPath()).c_str());
  int slot = AddTask({"rtmp://127.0.0.1:9/app/mp4:video.mp4"}, 1, false);
  StartDownloadWorker(slot);
  ASSERT_TRUE(PumpUntil([&] { return CountRequests(server, "GET") == 1; }, 10000));
  Tasks[slot].StopFlag = -1;
  Tasks[slot].RtmpStop = -1;
  Tasks[slot].State = StatePaused;
  EXPECT_TRUE(PumpUntil([&] { return Tasks[slot].ThreadExists == 0; }, 2000));
  PumpUntil([&] { return Tasks[slot].ThreadExists == 0; }, 60000);
  SetEnvironmentVariableW(L"KESTR_SERVICE_ROOT", nullptr);
  EXPECT_TRUE(Logged(L"更新rtmp下载组件失败"));
  EXPECT_FALSE(Logged(L"找不到rtmp下载模块,请安装最新版岚鹊"));
  EXPECT_EQ(Tasks[slot].State.Get(), StatePaused);
  EXPECT_FALSE(PathExists(StringToWide(ToolPath())));
}

// A fetch of the tool that stops sending ends by the stall rule: the task
// fails for want of the tool, long before the server gives up.
TEST_F(RtmpDownloadAlone, AStalledToolFetchEnds)
{
  DownloadTimings.stallSeconds = 1;
  TestServer server(
      ScriptedServer({{"/mistjay_updata/kestr_downtool.exe", {Send(Header(200, 100'000) + "MZ"), Pause(60)}}}));
  SetEnvironmentVariableW(L"KESTR_SERVICE_ROOT", StringToWide(UrlOf(server, "")).c_str());
  DeleteFileW(StringToWide(ToolPath()).c_str());
  int slot = AddTask({"rtmp://127.0.0.1:9/app/mp4:video.mp4"}, 1, false);
  StartDownloadWorker(slot);
  const bool ended = PumpUntil([&] { return Tasks[slot].ThreadExists == 0; }, 20000);
  SetEnvironmentVariableW(L"KESTR_SERVICE_ROOT", nullptr);
  ASSERT_TRUE(ended);
  EXPECT_TRUE(Logged(L"更新rtmp下载组件失败"));
  EXPECT_TRUE(Logged(L"找不到rtmp下载模块,请安装最新版岚鹊"));
  EXPECT_EQ(Tasks[slot].State.Get(), StateFailed);
  EXPECT_FALSE(PathExists(StringToWide(ToolPath())));
}

TEST_F(RtmpDownloadAlone, AToolThatFailsKeepsThePartialFileAndFailsTheTask)
{
  // 40 % of a file an earlier run announced: two whole tags of 4000 bytes.
  std::string partial = std::string("FLV\x01\x05\0\0\0\x09\0\0\0\0", 13);
  for (int i = 0; i < 2; ++i)
    partial += std::string("\x09\0\x0f\x91", 4) + std::string(7, '\0') + std::string(3985, 'v') +
               std::string("\0\0\x0f\x9c", 4);
  struct Case {
    const char* name;
    std::string address;
  } cases[] = {
      {"not a program", "rtmp://127.0.0.1:9/app/mp4:video.mp4"},
      {"exit code 2, no error text", "rtmp://127.0.0.1:9/app/mp4:quit.mp4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.address.find("quit") == std::string::npos)
      WriteFileBytes(StringToWide(ToolPath()), "not a program\r\n");
    else
      ASSERT_TRUE(CopyFileW(StandIn().c_str(), StringToWide(ToolPath()).c_str(), FALSE));
    Tasks.Reset();
    WriteFileBytes(folder / L"clip.mp4.bc", partial);
    int slot = AddTask({c.address}, 1);
    Tasks[slot].TotalSize = 20'000;
    Tasks[slot].DoneSize = 8'000;
    Download(slot);
    EXPECT_EQ(Tasks[slot].State.Get(), StateFailed);
    EXPECT_FALSE(PathExists(folder / L"clip.mp4"));
    EXPECT_FALSE(PathExists(folder / L"clip.flv"));
    EXPECT_TRUE(File(L"clip.mp4.bc").substr(0, partial.size()) == partial);
    EXPECT_EQ(completions, 0);
  }
}

// A tool that ends without an error but far short of the total it
// announced, or without announcing one, has not fetched the file. The row
// shows what it announced (the short one announces once).
TEST_F(RtmpDownloadAlone, AToolThatEndsShortOrAnnouncesNoTotalFailsTheTask)
{
  struct Case {
    const char* playPath;
    int64_t total, done;
  } cases[] = {{"short", 1'333'333, 20'000}, {"nototal", -1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.playPath);
    Tasks.Reset();
    for (const wchar_t* name : {L"clip.flv", L"clip.mp4", L"clip.mp4.bc"}) DeleteFileW((folder / name).c_str());
    int slot = AddTask({std::string("rtmp://127.0.0.1:9/app/mp4:") + c.playPath + ".mp4"}, 1, false);
    Download(slot);
    EXPECT_EQ(Tasks[slot].State.Get(), StateFailed);
    EXPECT_FALSE(PathExists(folder / L"clip.flv"));
    EXPECT_FALSE(PathExists(folder / L"clip.mp4"));
    EXPECT_EQ(completions, 0);
    if (c.total > 0) {
      EXPECT_EQ(Tasks[slot].TotalSize, c.total);
      EXPECT_EQ(Tasks[slot].DoneSize, c.done);
    }
  }
}

TEST_F(RtmpDownloadAlone, PauseEndsASilentToolAtOnce)
{
  int slot = AddTask({"rtmp://127.0.0.1:9/app/mp4:silent.mp4"}, 1, false);
  StartDownloadWorker(slot);
  ASSERT_TRUE(PumpUntil([&] { return !ToolIds().empty(); }, 10000));
  // As the pause command asks.
  Tasks[slot].StopFlag = -1;
  Tasks[slot].RtmpStop = -1;
  Tasks[slot].State = StatePaused;
  EXPECT_TRUE(PumpUntil([&] { return Tasks[slot].ThreadExists == 0; }, 1000));
  EXPECT_TRUE(Ended(ToolIds()[0]));
  PumpUntil([&] { return Tasks[slot].ThreadExists == 0; }, 60000);
  EXPECT_EQ(Tasks[slot].State.Get(), StatePaused);
  EXPECT_EQ(ToolIds().size(), 1u);
}

TEST_F(RtmpDownloadAlone, ASilentToolIsEndedAndRetried)
{
  DownloadTimings.toolSilenceMs = 300;
  int slot = AddTask({"rtmp://127.0.0.1:9/app/mp4:silent.mp4"}, 1, false);
  Download(slot);
  EXPECT_EQ(Tasks[slot].State.Get(), StateFailed);
  const std::vector<DWORD> ids = ToolIds();
  EXPECT_EQ(ids.size(), 3u);
  for (DWORD id : ids) EXPECT_TRUE(Ended(id)) << id;
}

TEST_F(RtmpDownloadAlone, AToolErrorIsRetriedThenTheTaskFails)
{
  int slot = AddTask({"rtmp://127.0.0.1:9/app/mp4:fail.mp4"}, 1, false);
  Download(slot);
  EXPECT_EQ(Tasks[slot].State.Get(), StateFailed);
  EXPECT_EQ(ToolIds().size(), 3u);
  EXPECT_FALSE(PathExists(folder / L"clip.mp4"));
  EXPECT_FALSE(PathExists(folder / L"clip.mp4.bc")) << "made for the tool, which wrote nothing into it";
}

TEST_F(DownloadTest, AFailedKeyedAddressGetsAFreshKey)
{
  std::string root = MakeTempDir();
  CreateDirectoryW(UnixToWinPath(root + "/util").c_str(), nullptr);
  WriteWholeFile(root + "/util/youku_k_value.txt", " fresh9\r\n");
  TestServer server(TestServer::HttpArgs(root));
  SetEnvironmentVariableW(L"KESTR_SERVICE_ROOT", StringToWide(UrlOf(server, "")).c_str());
  int slot = AddTask({UrlOf(server, "/v.flv?K=old1.x&o=K=old1.y")}, 2, false);
  Tasks[slot].Source = L"优酷";
  Download(slot);
  SetEnvironmentVariableW(L"KESTR_SERVICE_ROOT", nullptr);
  std::vector<std::string> gets;
  for (const auto& head : LoggedRequests(server))
    if (head.rfind("GET /v.flv", 0) == 0) gets.push_back(head.substr(0, head.find(' ', 4)));
  EXPECT_EQ(gets, (std::vector<std::string>{"GET /v.flv?K=old1.x&o=K=old1.y", "GET /v.flv?K=fresh9.x&o=K=fresh9.y"}));
  EXPECT_EQ(Tasks[slot].UrlTries.Get()->Get(1), UrlOf(server, "/v.flv?K=fresh9.x&o=K=fresh9.y"));
}

TEST_F(DownloadTest, AStalledTransferShows405AndKeepsWhatArrived)
{
  DownloadTimings.stallSeconds = 1;
  std::string data = Media(300'000);
  TestServer server(ScriptedServer(
      {{"/v.flv", {Send(Header(200, 300'000))}, {{Send(Header(200, 300'000) + data.substr(0, 120'000)), Pause(30)}}}}));
  int slot = AddTask({UrlOf(server, "/v.flv")}, 1, false);
  StartDownloadWorker(slot);
  EXPECT_TRUE(PumpUntil([&] { return Tasks[slot].HttpStatus.Get() == L"405"; }, 30000));
  EXPECT_TRUE(PumpUntil([&] { return Logged(L"下载过程中出现异常(120000),切换下一个地址"); }, 30000));
  Tasks[slot].StopFlag = -1;
  ASSERT_TRUE(PumpUntil([&] { return Tasks[slot].ThreadExists == 0; }, 30000));
  EXPECT_EQ(Tasks[slot].HttpStatus.Get(), L"405");
  EXPECT_TRUE(File(L"clip.flv.bc") == data.substr(0, 120'000));
}

TEST_F(DownloadTest, ASilentProbeGivesWayAndTheStallRuleAloneWatchesTheTransfer)
{
  // The HEAD is never answered: the probe ends at its time limit. The GET
  // answers later than the clients' limits allow, well within the stall
  // rule. Without a probed size the answer's own length tells that the body
  // is whole.
  ShortTimeLimits limits(300);
  std::string data = Media(300'000);
  TestServer server(ScriptedServer(
      {{"/v.flv",
        {Pause(100)},
        {{Pause(1), Send(Header(200, 300'000) + data)},
         {Send("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */300000\r\nConnection: close\r\n\r\n")}}}}));
  int slot = AddTask({UrlOf(server, "/v.flv")});
  Download(slot);
  EXPECT_EQ(Tasks[slot].State.Get(), StateDone);
  EXPECT_TRUE(File(L"clip.flv") == data);
  EXPECT_EQ(CountRequests(server, "HEAD"), 1);
  EXPECT_EQ(CountRequests(server, "GET"), 1);
}

TEST_F(DownloadTest, AWorkerThatCannotGoOnLeavesTheTaskFailed)
{
  // The folder is a file: the partial file cannot be made.
  WriteFileBytes(folder / L"file", "x");
  int slot = AddTask({"http://127.0.0.1:9/v.flv"}, 1, false);
  Tasks[slot].Folder = folder / L"file\\";
  Download(slot);
  // The line names the file and the system's cause.
  const std::wstring line = L"clip: 无法创建文件 " + folder / L"file\\clip.flv.bc: " +
                            SysErrorMessage(ERROR_PATH_NOT_FOUND) + L" (3)";
  EXPECT_TRUE(Logged(line.substr(6))) << WideToString(log.empty() ? L"" : log.back().first);
  EXPECT_EQ(Tasks[slot].State.Get(), StateFailed);

  // No RTMP tool where it should be.
  TempFolder empty;
  SetRtmpToolFolder(WideToString(empty.Path()) + "\\");
  Tasks.Reset();
  slot = AddTask({"rtmp://127.0.0.1:9/app/mp4:video.mp4"}, 1, false);
  Download(slot);
  SetRtmpToolFolder("");
  EXPECT_TRUE(Logged(L"找不到rtmp下载模块,请安装最新版岚鹊"));
  EXPECT_EQ(Tasks[slot].State.Get(), StateFailed);
}
