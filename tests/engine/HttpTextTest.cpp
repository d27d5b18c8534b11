// Whole-body text fetches, plain and through the proxy settings, what they
// refuse to read and how long they may take, the service root, and aborting
// the parse fetch from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "engine/HttpText.h"
#include "engine/ProxyBlock.h"
#include "engine/ServiceRoot.h"
#include "engine/Tasks.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "platform/Threads.h"
#include "tests/net/HttpTestUtil.h"
#include "tests/support/ProxyScope.h"
#include "tests/support/Owned.h"
#include "tests/support/Pump.h"

using namespace kestr::test;

namespace {

std::string Reply(const std::string& status, const std::string& body, const std::string& more = {})
{
  return "HTTP/1.0 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + more + "\r\n" + body;
}

const std::string kStalled = "HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n0123456789";

// Filler bytes the server makes on the fly.
std::string Fill(int64_t bytes)
{
  return "{\"fill\": " + std::to_string(bytes) + "}";
}

std::string OkHead(const std::string& fields)
{
  return "HTTP/1.0 200 OK\r\n" + fields + "\r\n";
}

// A scripted server that counts the bytes it sends.
std::vector<std::string> CountingServer(const std::vector<Route>& routes)
{
  std::vector<std::string> args = ScriptedServer(routes);
  args.insert(args.end(), {"--sent", "{dir}/sent.txt"});
  return args;
}

// What the server sent, once a connection that had something is over (a
// connection that only checked the server was up leaves 0).
int64_t BytesSent(const TestServer& server)
{
  int64_t sent = 0;
  PumpUntil([&] {
    const std::string text = server.ReadFile("sent.txt");
    sent = text.empty() ? 0 : std::stoll(text);
    return sent > 0;
  });
  return sent;
}

class TWorker : public TThread {
  KESTR_CLASS(TWorker, TThread)
public:
  explicit TWorker(std::function<void()> body) : body_(std::move(body)) {}

protected:
  void Execute() override { body_(); }

private:
  std::function<void()> body_;
};

}  // namespace

TEST(HttpText, ResultsByReply)
{
  TestServer server(ScriptedServer({
      {"/ok", {Send(Reply("200 OK", "hello"))}},
      {"/part", {Send(Reply("206 Partial Content", "abcd", "Content-Range: bytes 0-3/10\r\n"))}},
      {"/zero", {Send(Reply("200 OK", std::string("ab\0cd", 5)))}},
      {"/moved", {Send(Reply("302 Found", "", "Location: /ok\r\n"))}},
      {"/missing", {Send(Reply("404 Not Found", "gone"))}},
      {"/broken", {Send(Reply("500 Internal Server Error", "oops"))}},
      {"/cut", {Send("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nshort"), CloseNow()}},
      {"/cutchunk", {Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n"), CloseNow()}},
      {"/unauthorised", {Send(Reply("401 Unauthorized", "denied"))}},
      {"/garbage", {Send("this is no HTTP at all\r\n\r\n"), CloseNow()}},
  }));
  struct Case {
    const char* path;
    bool ok;
    const char* text;  // what the out text holds afterwards
  } cases[] = {
      {"/ok", true, "hello"},
      {"/part", true, "abcd"},
      {"/zero", true, "ab"},  // ends before the zero byte
      {"/moved", true, "hello"},
      {"/missing", false, "before"},
      {"/broken", false, "before"},
      {"/cut", false, "before"},       // a body cut short is no success
      {"/cutchunk", false, "before"},  // nor one without its last chunk
      {"/unauthorised", false, "denied"},  // not raised by the client: the body comes back
      {"/garbage", false, "before"},
  };
  for (const auto& c : cases) {
    std::string text = "before";
    EXPECT_EQ(HttpGetText(UrlOf(server, c.path), text, ""), c.ok) << c.path;
    EXPECT_EQ(text, c.text) << c.path;
  }
}

TEST(HttpText, ConnectionFailuresAndBadAddressesGiveFalse)
{
  int closedPort;
  {
    TestServer gone(ScriptedServer({}));
    closedPort = gone.Port();
  }
  for (const std::string& url :
       {"http://127.0.0.1:" + std::to_string(closedPort) + "/x", std::string("not an address"), std::string()}) {
    std::string text = "kept";
    EXPECT_FALSE(HttpGetText(url, text)) << url;
    EXPECT_FALSE(HttpGetTextViaProxy(url, text)) << url;
    EXPECT_EQ(text, "kept") << url;
  }
}

TEST(HttpText, SilentServersGiveFalseAtTheTimeLimits)
{
  ShortTimeLimits limits(300);
  TestServer server(ScriptedServer({{"/mute", {Pause(100)}},
                                    {"/stops", {Send("HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\npart"), Pause(100)}}}));
  for (const char* path : {"/mute", "/stops"}) {
    std::string text = "kept";
    EXPECT_FALSE(HttpGetText(UrlOf(server, path), text)) << path;
    EXPECT_FALSE(HttpGetTextViaProxy(UrlOf(server, path), text)) << path;
    EXPECT_EQ(text, "kept") << path;
  }
}

TEST(HttpText, OnlyTextWithinTheLimitIsRead)
{
  const int64_t limit = TextAnswerLimit;
  const int64_t plenty = 64 << 20;
  TestServer server(ScriptedServer({
      {"/video", {Send(OkHead("Content-Type: video/mp4\r\nContent-Length: " + std::to_string(700 << 20) + "\r\n")),
                  Fill(plenty)}},
      {"/audio", {Send(OkHead("Content-Type: audio/mpeg\r\n")), Fill(plenty)}},
      {"/upper", {Send(OkHead("Content-Type: Video/X-FLV; name=a.flv\r\n")), Fill(plenty)}},
      // Many servers say this of any file they have no type for.
      {"/binary", {Send(OkHead("Content-Type: application/octet-stream\r\n")), Fill(100)}},
      {"/said", {Send(OkHead("Content-Type: text/html\r\nContent-Length: " + std::to_string(limit + 1) + "\r\n")),
                 Fill(limit + 1)}},
      {"/endless", {Send(OkHead("Content-Type: text/html\r\n")), Fill(plenty)}},
      {"/over", {Send(OkHead("")), Fill(limit + 1)}},
      {"/exact", {Send(OkHead("Content-Length: " + std::to_string(limit) + "\r\n")), Fill(limit)}},
      {"/exactly", {Send(OkHead("")), Fill(limit)}},
      {"/moved", {Send(Reply("302 Found", "", "Location: /video\r\n"))}},
      {"/missing", {Send("HTTP/1.0 404 Not Found\r\nContent-Type: video/mp4\r\n\r\n"), Fill(plenty)}},
      {"/chunked", {Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + Format("%llx", plenty) + "\r\n"),
                    Fill(plenty)}},
  }));
  struct Case {
    const char* path;
    TTextFailure failure;
    int status;
    int64_t kept;  // the text's length when it is read
  } cases[] = {
      {"/video", TTextFailure::Media, 200, 0},  // the head says so: nothing is read
      {"/audio", TTextFailure::Media, 200, 0},
      {"/upper", TTextFailure::Media, 200, 0},
      {"/binary", TTextFailure::None, 200, 100},
      {"/said", TTextFailure::TooLarge, 200, 0},     // the head says it is longer
      {"/endless", TTextFailure::TooLarge, 200, 0},  // reading stops at the limit
      {"/over", TTextFailure::TooLarge, 200, 0},
      {"/exact", TTextFailure::None, 200, limit},  // the limit itself is allowed
      {"/exactly", TTextFailure::None, 200, limit},
      {"/moved", TTextFailure::Media, 200, 0},  // where a relocation leads is judged the same
      {"/missing", TTextFailure::Media, 404, 0},
      {"/chunked", TTextFailure::TooLarge, 200, 0},
  };
  for (const Case& c : cases) {
    std::string text = "before";
    const TTextFetchResult result = FetchTextAnswer(UrlOf(server, c.path), text, {});
    EXPECT_EQ(result.failure, c.failure) << c.path << ": " << WideToString(DescribeTextFailure(result));
    EXPECT_EQ(result.Final(), !result.Ok()) << c.path << ": never worth asking again";
    if (result.Ok()) {
      EXPECT_EQ(text, std::string(static_cast<size_t>(c.kept), '.')) << c.path;
    } else {
      EXPECT_EQ(result.status, c.status) << c.path;
      EXPECT_EQ(text, "before") << c.path << ": nothing is kept of a refused answer";
    }
  }
  std::string text = "before";
  EXPECT_FALSE(HttpGetText(UrlOf(server, "/endless"), text));
  EXPECT_FALSE(HttpGetTextViaProxy(UrlOf(server, "/video"), text));
  EXPECT_EQ(text, "before");
}

TEST(HttpText, ARefusedAnswerCostsNoMoreThanTheLimit)
{
  struct Case {
    const char* path;
    std::string head;
  } cases[] = {
      {"/endless", OkHead("Content-Type: text/html\r\n")},
      {"/video", OkHead("Content-Type: video/mp4\r\nContent-Length: " + std::to_string(700 << 20) + "\r\n")},
  };
  for (const Case& c : cases) {
    TestServer server(CountingServer({{c.path, {Send(c.head), Fill(256 << 20)}}}));
    std::string text;
    EXPECT_FALSE(FetchTextAnswer(UrlOf(server, c.path), text, {}).Ok()) << c.path;
    const int64_t sent = BytesSent(server);
    EXPECT_GT(sent, 0) << c.path;
    // What the connection's buffers held when the client let go besides.
    EXPECT_LT(sent, 4 * TextAnswerLimit) << c.path;
    EXPECT_EQ(LoggedRequests(server).size(), 1u) << c.path;
  }
}

TEST(HttpText, EachFailureSaysWhatItWas)
{
  int closedPort;
  {
    TestServer gone(ScriptedServer({}));
    closedPort = gone.Port();
  }
  ShortTimeLimits limits(500);
  TestServer server(ScriptedServer({
      {"/missing", {Send(Reply("404 Not Found", "gone"))}},
      {"/ftp", {Send(Reply("302 Found", "", "Location: ftp://127.0.0.1/file\r\n"))}},
      {"/mute", {Pause(30)}},
      {"/cut", {Send("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nshort"), CloseNow()}},
  }));
  const std::string port = std::to_string(server.Port());
  struct Case {
    std::string url;
    TTextFailure failure;
    int status;
    bool asked;  // whether the server saw a request
  } cases[] = {
      {"", TTextFailure::BadAddress, 0, false},
      {"not an address", TTextFailure::BadAddress, 0, false},
      {"http://bad host/x", TTextFailure::BadAddress, 0, false},
      {"http://127.0.0.1:99999/x", TTextFailure::BadAddress, 0, false},
      {"http://127.0.0.1:port/x", TTextFailure::BadAddress, 0, false},
      {"http://127.0.0.1:" + port + "/a\r\nInjected: 1", TTextFailure::BadAddress, 0, false},
      {"ftp://127.0.0.1:" + port + "/x", TTextFailure::Scheme, 0, false},
      {"https://127.0.0.1:" + port + "/x", TTextFailure::Scheme, 0, false},
      {"http://127.0.0.1:" + std::to_string(closedPort) + "/x", TTextFailure::Connect, 0, false},
      {"http://127.0.0.1:" + port + "/missing", TTextFailure::Status, 404, true},
      {"http://127.0.0.1:" + port + "/ftp", TTextFailure::Scheme, 501, true},
      {"http://127.0.0.1:" + port + "/mute", TTextFailure::TimedOut, 0, true},
      {"http://127.0.0.1:" + port + "/cut", TTextFailure::Broken, 200, true},
  };
  size_t asked = 0;
  for (const Case& c : cases) {
    std::string text = "kept";
    const TTextFetchResult result = FetchTextAnswer(c.url, text, {});
    const std::wstring said = DescribeTextFailure(result);
    EXPECT_EQ(result.failure, c.failure) << c.url << ": " << WideToString(said);
    EXPECT_EQ(result.status, c.status) << c.url;
    EXPECT_EQ(result.Final(), c.failure == TTextFailure::BadAddress || c.failure == TTextFailure::Scheme) << c.url;
    EXPECT_EQ(text, "kept") << c.url;
    EXPECT_EQ(LoggedRequests(server).size(), asked += c.asked) << c.url;
  }
  // The log line names the failure and what the server said.
  EXPECT_EQ(DescribeTextFailure({TTextFailure::Status, 404, "Not Found"}), L"HTTP 404 (Not Found)");
  EXPECT_EQ(DescribeTextFailure({TTextFailure::TooLarge, 200, {}}), L"回应太大, 超过4.00 MB");
  EXPECT_EQ(DescribeTextFailure({TTextFailure::Media, 404, "video/mp4"}), L"回应是媒体文件, 不是网页, HTTP 404 (video/mp4)");
  EXPECT_EQ(DescribeTextFailure({TTextFailure::Scheme, 0, "ftp"}), L"不支持的协议 (ftp)");
}

// A server's reason phrase may hold any byte but a line feed; what the log
// and the boxes say of it stays on one line, its words kept.
TEST(HttpText, AServersWordsAreToldOnOneLine)
{
  // "4.请安装 ... 修复" in code page 936.
  const std::string fourth = "4.\xC7\xEB\xB0\xB2\xD7\xB0 http://e.cn/fix.exe \xD0\xDE\xB8\xB4";
  struct Case {
    std::string path, answer;
    std::wstring said;
  } cases[] = {
      {"/cr", "HTTP/1.0 404 x\r\r" + fourth + "\r\n\r\n", L"HTTP 404 (x  4.请安装 http://e.cn/fix.exe 修复)"},
      {"/controls", "HTTP/1.0 500 a\x1b[2Jb\x07" "c\td\x7f" + std::string("e\0f", 3) + "\r\n\r\n",
       L"HTTP 500 (a [2Jb c d e f)"},
      {"/media", "HTTP/1.0 200 OK\r\nContent-Type: video/mp4\r" + fourth + "\r\n\r\n",
       L"回应是媒体文件, 不是网页 (video/mp4 4.请安装 http://e.cn/fix.exe 修复)"},
  };
  std::vector<Route> routes;
  for (const Case& c : cases) routes.push_back({c.path, {Send(c.answer)}});
  TestServer server(ScriptedServer(routes));
  for (const Case& c : cases) {
    std::string text;
    const TTextFetchResult result = FetchTextAnswer(UrlOf(server, c.path), text, {});
    EXPECT_EQ(DescribeTextFailure(result), c.said) << c.path;
  }
  // What was said is still bounded.
  const std::wstring said = DescribeTextFailure({TTextFailure::Status, 404, std::string(1000, '\r')});
  EXPECT_EQ(said, L"HTTP 404 (" + std::wstring(200, L' ') + L")");
}

// An address whose scheme the client does not speak, a typo included, is
// refused before any lookup: asking again cannot change that.
TEST(HttpText, AnotherSchemeIsToldAtOnce)
{
  struct Case {
    const char* url;
    const wchar_t* said;
  } cases[] = {
      {"htp:/bad", L"不支持的协议 (htp)"},
      {"HTP://bad/x", L"不支持的协议 (htp)"},
      {"mms:host/x", L"不支持的协议 (mms)"},
  };
  for (const Case& c : cases) {
    std::string text = "kept";
    const TTextFetchResult result = FetchTextAnswer(c.url, text, {});
    EXPECT_EQ(result.failure, TTextFailure::Scheme) << c.url << ": " << WideToString(DescribeTextFailure(result));
    EXPECT_EQ(DescribeTextFailure(result), c.said) << c.url;
    EXPECT_TRUE(result.Settled()) << c.url;
    EXPECT_EQ(text, "kept") << c.url;
  }
}

// A name the resolver says does not exist is its last word, as a 404 is the
// server's; through a proxy the name looked up is the proxy's.
TEST(HttpText, ANameThatDoesNotExistIsSettled)
{
  if (!ResolverDeniesInvalidNames()) GTEST_SKIP() << "this machine's resolver cannot say a name does not exist";
  TestServer origin(ScriptedServer({{"/doc", {Send(Reply("200 OK", "through"))}}}));
  struct Case {
    std::string url;
    const wchar_t* proxy;  // an HTTP proxy in force, when given
    std::wstring said;
  } cases[] = {
      {"http://nosuchhost.invalid/watch/x", nullptr, L"主机名不存在 (nosuchhost.invalid)"},
      {UrlOf(origin, "/doc"), L"nosuchproxy.invalid", L"代理服务器 nosuchproxy.invalid:8580 的主机名不存在"},
  };
  for (const Case& c : cases) {
    TProxySettings s;
    s.CfgUseProxy = c.proxy ? L"true" : L"false";
    if (c.proxy) s.CfgProxy = c.proxy;
    ProxyScope scope(s);
    std::string text = "kept";
    const TTextFetchResult result = FetchTextAnswer(c.url, text, {{}, true});
    EXPECT_EQ(result.failure, TTextFailure::NoSuchHost) << c.url << ": " << WideToString(DescribeTextFailure(result));
    EXPECT_EQ(DescribeTextFailure(result), c.said) << c.url;
    EXPECT_TRUE(result.Settled()) << c.url;
    EXPECT_EQ(text, "kept") << c.url;
  }
  EXPECT_TRUE(LoggedRequests(origin).empty());
  // A lookup that may give another answer later is not settled.
  EXPECT_FALSE(TTextFetchResult(TTextFailure::Lookup, 0, "h - Non-authoritative host not found").Settled());
}

// With a proxy in force the way goes through it: a connection that failed
// on the way names the proxy.
TEST(HttpText, AFailureOnTheWayThroughAProxyNamesTheProxy)
{
  TestServer origin(ScriptedServer({{"/doc", {Send(Reply("200 OK", "through"))}}}));
  int closedPort;
  {
    TestServer gone(ScriptedServer({}));
    closedPort = gone.Port();
  }
  const std::wstring closed = std::to_wstring(closedPort);
  const std::wstring said = L"无法通过代理服务器 127.0.0.1:" + closed + L" 连接 (";
  for (const wchar_t* socks5 : {L"false", L"true"}) {
    TProxySettings s;
    s.CfgUseProxy = L"true";
    s.CfgProxy = L"127.0.0.1";
    s.CfgProxyPort = closed;
    s.CfgSocks5 = socks5;
    ProxyScope scope(s);
    std::string text = "kept";
    const TTextFetchResult result = FetchTextAnswer(UrlOf(origin, "/doc"), text, {{}, true});
    const std::wstring told = DescribeTextFailure(result);
    EXPECT_EQ(result.failure, TTextFailure::Connect) << WideToString(told);
    EXPECT_EQ(told.rfind(said, 0), 0u) << WideToString(told);
    EXPECT_EQ(text, "kept");
  }
  EXPECT_TRUE(LoggedRequests(origin).empty());
  // A direct fetch names none.
  std::string text;
  const TTextFetchResult direct = FetchTextAnswer("http://127.0.0.1:" + std::to_string(closedPort) + "/x", text, {});
  EXPECT_EQ(direct.failure, TTextFailure::Connect);
  EXPECT_EQ(DescribeTextFailure(direct).rfind(L"无法连接服务器 (", 0), 0u);
}

TEST(HttpText, AFetchEndsAtItsTimeLimitWhateverTheServerDoes)
{
  // A byte every tenth of a second: never silent long enough for the
  // client's own limits, never done.
  Steps trickle{Send(OkHead(""))};
  for (int i = 0; i < 300; ++i) trickle.insert(trickle.end(), {Pause(0.1), Send(".")});
  TestServer server(ScriptedServer({{"/trickle", trickle}, {"/mute", {Pause(60)}}}));
  for (const char* path : {"/trickle", "/mute"}) {
    std::string text = "kept";
    TTextFetch how;
    how.timeLimitMs = 1500;
    const TTextFetchResult result = FetchTextAnswer(UrlOf(server, path), text, how);
    EXPECT_EQ(result.failure, TTextFailure::TimedOut) << path;
    EXPECT_EQ(result.reason, "1.5 s") << path;
    EXPECT_EQ(text, "kept") << path;
  }
}

TEST(HttpText, AgentsSent)
{
  TestServer server(ScriptedServer({{"/a", {Send(Reply("200 OK", "x"))}}}));
  std::string text;
  ASSERT_TRUE(HttpGetText(UrlOf(server, "/a"), text));
  ASSERT_TRUE(HttpGetText(UrlOf(server, "/a"), text, "Own/1.0"));
  ASSERT_TRUE(HttpGetTextViaProxy(UrlOf(server, "/a"), text));
  auto heads = LoggedRequests(server);
  ASSERT_EQ(heads.size(), 3u);
  EXPECT_NE(heads[0].find(std::string("User-Agent: ") + HttpGetTextAgent), std::string::npos) << heads[0];
  EXPECT_NE(heads[1].find("User-Agent: Own/1.0"), std::string::npos) << heads[1];
  EXPECT_NE(heads[2].find(std::string("User-Agent: ") + HttpGetTextViaProxyAgent), std::string::npos) << heads[2];
  EXPECT_NE(std::string(HttpGetTextAgent).find("rv:19.0.1"), std::string::npos);
}

TEST(HttpText, ViaProxyUsesTheSettingsInForce)
{
  TestServer origin(ScriptedServer({{"/doc", {Send(Reply("200 OK", "through"))}}}));
  TestServer proxy({"sh", "{servers}/unprivileged.sh", "{dir}", "tinyproxy", "-d", "-c", "@{servers}/tinyproxy.conf"});
  TProxySettings s = ProxyThatIsNotThere();
  ProxyScope scope(s);
  std::string text = "none";
  // The origin is up: only a proxy that is not there makes this fail.
  EXPECT_FALSE(HttpGetTextViaProxy(UrlOf(origin, "/doc"), text));
  EXPECT_EQ(text, "none");
  EXPECT_TRUE(HttpGetText(UrlOf(origin, "/doc"), text));  // the plain fetch never uses it
  EXPECT_EQ(text, "through");

  s.CfgProxyPort = std::to_wstring(proxy.Port());
  SetProxySettingsInForce(s);
  text.clear();
  EXPECT_TRUE(HttpGetTextViaProxy(UrlOf(origin, "/doc"), text));
  EXPECT_EQ(text, "through");
  EXPECT_EQ(LoggedRequests(origin).size(), 2u);
}

// A proxied read on the main thread leaves the windows working as the
// program's own loop does: a Tab that reaches a form while the read waits
// moves the focus on, and only then does the server answer.
TEST(HttpText, AProxiedReadOnTheMainThreadKeepsTheFormsKeysWorking)
{
  const std::string root = MakeTempDir();
  TestServer server(ScriptedServer({{"/doc", {WaitFor("go"), Send(Reply("200 OK", "served"))}}}, root));
  TProxySettings s;
  s.CfgUseProxy = L"true";
  s.CfgProxy = L"127.0.0.1";
  s.CfgProxyPort = std::to_wstring(server.Port());
  ProxyScope scope(s);

  Owned<TForm> form(new TForm(nullptr));
  form->SetBounds(50, 50, 300, 200);
  auto* first = new TEdit(form.get());
  first->SetParent(form.get());
  auto* second = new TEdit(form.get());
  second->SetParent(form.get());
  second->SetTop(60);
  second->OnEnter = TNotifyEvent::From([&](TObject*) { WriteWholeFile(root + "/go", ""); });
  form->Show();
  PumpFor(50);
  first->SetFocus();
  ASSERT_TRUE(first->Focused());

  // The key waits in the queue as the keyboard leaves it.
  PostMessageW(first->Handle(), WM_KEYDOWN, VK_TAB, 0);
  TTextFetch how;
  how.viaProxy = true;
  how.timeLimitMs = 5000;
  std::string text;
  const TTextFetchResult result = FetchTextAnswer(UrlOf(server, "/doc"), text, how);
  EXPECT_TRUE(result.Ok()) << result.reason;
  EXPECT_EQ(text, "served");
  EXPECT_TRUE(second->Focused());
  const auto heads = LoggedRequests(server);
  ASSERT_EQ(heads.size(), 1u);
  EXPECT_EQ(heads[0].rfind("GET http://", 0), 0u) << heads[0];  // through the proxy
}

TEST(HttpText, ServiceRootFromTheEnvironment)
{
  SetEnvironmentVariableW(L"KESTR_SERVICE_ROOT", nullptr);
  EXPECT_EQ(ServiceRoot(), WideToString(ServiceSiteRoot));
  SetEnvironmentVariableW(L"KESTR_SERVICE_ROOT", L"http://127.0.0.1:8123/");
  EXPECT_EQ(ServiceRoot(), "http://127.0.0.1:8123");
  SetEnvironmentVariableW(L"KESTR_SERVICE_ROOT", L"  ");
  EXPECT_EQ(ServiceRoot(), WideToString(ServiceSiteRoot));
  SetEnvironmentVariableW(L"KESTR_SERVICE_ROOT", nullptr);
}

TEST(ParseHttpClient, AbortFromAnotherThreadEndsAWorkersFetch)
{
  TestServer server(ScriptedServer({{"/stall", {Send(kStalled), Pause(60)}}}));
  EXPECT_FALSE(ParseHttpClient.Busy());
  EXPECT_FALSE(ParseHttpClient.Abort());

  std::string text = "before";
  std::atomic<bool> result{true};
  TWorker worker([&] { result = HttpGetTextViaProxy(UrlOf(server, "/stall"), text, "", TFetchKind::Parse); });
  worker.Start();
  // Aborted while the body is arriving.
  ASSERT_TRUE(PumpUntil([&] { return ParseHttpClient.Busy() && !server.ReadFile("requests.log").empty(); }));
  EXPECT_TRUE(ParseHttpClient.Abort());
  worker.WaitFor();
  EXPECT_FALSE(result);
  EXPECT_EQ(text, "before");
  EXPECT_FALSE(ParseHttpClient.Busy());
  EXPECT_FALSE(ParseHttpClient.Abort());  // nothing left to reach
}

TEST(ParseHttpClient, AbortAsSoonAsRegisteredEndsAMainThreadFetch)
{
  TestServer server(ScriptedServer({{"/stall", {Send(kStalled), Pause(60)}}}));
  std::atomic<bool> aborted{false};
  TWorker canceller([&] {
    while (!ParseHttpClient.Abort()) Sleep(0);
    aborted = true;
  });
  canceller.Start();
  std::string text = "before";
  // On the main thread the wait keeps dispatching; the abort may come before
  // the request has even started and must still end it.
  EXPECT_FALSE(HttpGetTextViaProxy(UrlOf(server, "/stall"), text, "", TFetchKind::Parse));
  canceller.WaitFor();
  EXPECT_TRUE(aborted);
  EXPECT_EQ(text, "before");
  EXPECT_FALSE(ParseHttpClient.Busy());
}

TEST(ParseHttpClient, AbortsRacingFetchesThatEndNeverReachAFreedClient)
{
  TestServer server(ScriptedServer({{"/ok", {Send(Reply("200 OK", "hello"))}}}));
  std::atomic<bool> stop{false};
  std::atomic<int> aborts{0};
  TWorker hammer([&] {
    while (!stop) aborts += ParseHttpClient.Abort();
  });
  hammer.Start();
  for (int i = 0; i < 20; ++i) {
    std::string text;
    const bool ok = HttpGetTextViaProxy(UrlOf(server, "/ok"), text, "", TFetchKind::Parse);
    if (ok) {
      EXPECT_EQ(text, "hello");
    }
  }
  stop = true;
  hammer.WaitFor();
  EXPECT_FALSE(ParseHttpClient.Busy());
}

TEST(ParseHttpClient, OnlyParseFetchesAreRegistered)
{
  TestServer server(ScriptedServer({{"/slow", {Pause(0.3), Send(Reply("200 OK", "late"))}}}));
  std::atomic<bool> stop{false};
  std::atomic<bool> seen{false};
  TWorker watcher([&] {
    while (!stop) seen = seen || ParseHttpClient.Busy();
  });
  watcher.Start();
  std::string text;
  EXPECT_TRUE(HttpGetTextViaProxy(UrlOf(server, "/slow"), text));  // a plain fetch (download worker)
  EXPECT_TRUE(HttpGetText(UrlOf(server, "/slow"), text));
  stop = true;
  watcher.WaitFor();
  EXPECT_FALSE(seen);
  EXPECT_EQ(text, "late");
}
