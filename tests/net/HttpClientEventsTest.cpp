// THttpClient's calls and events that no fetch of the program uses: Close of
// a kept connection, OnHeaderData, OnDataPush and OnDataPush2.
#include <gtest/gtest.h>

#include "tests/net/HttpTestUtil.h"
#include "tests/support/Pump.h"

using namespace kestr::test;

namespace {

// Turns an enum value into its declared name through EnumTypeInfo, narrowed from wide text, so
// recorded events read like "httpReady" and compare as plain strings.
template <typename E>
std::string NameOf(E value)
{
  return WideToString(EnumTypeInfo(value).NameOf(value));
}

// The client's states as they change, its closes and its ends of request.
struct CloseRecorder {
  std::vector<std::string> events;
  // Replaces the client's OnStateChange, OnSessionClosed and OnRequestDone handlers, so build it
  // only after the setup whose events should not be counted. The handlers hold this recorder's
  // address, so it must stay alive while the client can fire them.
  explicit CloseRecorder(THttpClient& c)
  {
    // The state is read from the client at the moment the event fires, since the event passes only
    // the sender.
    c.OnStateChange = TNotifyEvent::From([this, &c](TObject*) {
      events.push_back(NameOf(c.State()));
    });
    c.OnSessionClosed = TNotifyEvent::From([this](TObject*) { events.push_back("closed"); });
    // Recorded as "done <request type> <error>", for example "done httpCLOSE 0".
    c.OnRequestDone = THttpRequestDone::From([this](TObject*, THttpRequest rq, int error) {
      events.push_back("done " + NameOf(rq) + " " + std::to_string(error));
    });
  }
};

}  // namespace

TEST(HttpClientEvents, CloseEndsAKeptConnection)
{
  // Every answer names its connection, and the connection stays open.
  const Steps answer{Send("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n{conn}"), Keep()};
  TestServer server(ScriptedServer({{"/n", answer}}));
  RecordedClient c;
  // Version 1.1 lets the client keep the connection that Keep() leaves open on the server side.
  c.client.SetRequestVer("1.1");
  c.client.SetURL(UrlOf(server, "/n"));
  c.client.Get();
  c.client.Get();
  // Each body is the four-digit connection number, and bodies accumulate, so two answers from
  // connection 1 give "00010001".
  ASSERT_EQ(c.Body(), "00010001") << "the second request went over the kept connection";
  ASSERT_EQ(c.client.CtrlSocket()->State(), wsConnected);

  // Installed after the two requests, so only the events of Close are seen.
  CloseRecorder rec(c.client);
  c.client.Close();
  // With a socket open, Close passes through httpClosing, the session-closed event and httpReady,
  // and then ends as a request of type httpCLOSE with error 0.
  EXPECT_EQ(rec.events, (std::vector<std::string>{"httpClosing", "closed", "httpReady", "done httpCLOSE 0"}));
  EXPECT_EQ(c.client.State(), httpReady);
  EXPECT_EQ(c.client.RequestType(), httpCLOSE);
  // Close leaves the status and reason of the last answer in place.
  EXPECT_EQ(c.client.StatusCode(), 200);
  EXPECT_EQ(c.client.ReasonPhrase(), "OK");
  EXPECT_EQ(c.client.CtrlSocket()->State(), wsClosed);

  // The next request needs a connection of its own.
  c.body.Clear();
  // The first connection is gone, so the server opens its second one and the body is "0002".
  c.client.Get();
  EXPECT_EQ(c.Body(), "0002");

  // With no connection open, Close only ends its request.
  c.client.SetRequestVer("1.0");
  // Under 1.0 the client does not keep the connection, even though the server's script would.
  c.client.Get();
  ASSERT_EQ(c.client.CtrlSocket()->State(), wsClosed);
  rec.events.clear();
  c.client.Close();
  // There is no "closed" entry here, because with no session open there is none to close.
  EXPECT_EQ(rec.events, (std::vector<std::string>{"httpClosing", "httpReady", "done httpCLOSE 0"}));
  EXPECT_EQ(c.client.StatusCode(), 200);
}

TEST(HttpClientEvents, HeaderDataFiresAfterEachLineWithItsFieldsRead)
{
  TestServer server(ScriptedServer({{"/h",
                                     {Send("HTTP/1.0 206 Partial Content\r\nContent-Length: 3\r\n"
                                           "Content-Type: Text/Plain\r\nX-Other: 1\r\n\r\nabc")}}}));
  RecordedClient c;
  // At each call: the last line kept, then the status, length and type read so far.
  std::vector<std::string> seen;
  c.client.OnHeaderData = TNotifyEvent::From([&](TObject*) {
    TStringList& lines = c.client.ResponseHeaders();
    // Reads the newest line in ResponseHeaders together with the fields parsed up to that call.
    seen.push_back(lines[lines.Count() - 1] + " | " + std::to_string(c.client.StatusCode()) + " " +
                   std::to_string(c.client.ContentLength()) + " " + c.client.ContentType());
  });
  c.client.SetURL(UrlOf(server, "/h"));
  c.client.Get();
  // The status is set from the first line, ContentLength stays -1 until its own header arrives,
  // and the type is lower-cased. There are four events for four lines and none for the blank line.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "HTTP/1.0 206 Partial Content | 206 -1 ",
                      "Content-Length: 3 | 206 3 ",
                      "Content-Type: Text/Plain | 206 3 text/plain",
                      "X-Other: 1 | 206 3 text/plain",
                  }));
  EXPECT_EQ(c.Body(), "abc");
}

TEST(HttpClientEvents, LinesOutsideTheHeadAreHandedToDataPush)
{
  // Each row is a way a line can fall outside a response head, with the exact number of each push
  // event it must cause.
  struct Case {
    const char* what;
    const char* requestVer;
    Steps steps;
    int pushes;  // OnDataPush calls
    int pushes2;  // OnDataPush2 calls
    const char* body;
  } cases[] = {
      {"a first line that is no status line is passed over", "1.0",
       {Send("ICY 200 OK\r\nHTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nhi")}, 0, 1, "hi"},
      {"lines after the body", "1.0",
       {Send("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nhione\r\ntwo\r\n"), Pause(0.2)}, 2, 0, "hi"},
      {"a line on a kept connection between requests", "1.1",
       {Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi"), Pause(0.2), Send("stray\r\n"), Keep()}, 1, 0, "hi"},
  };
  std::vector<Route> routes;
  // Route "/c<i>" plays the script of case i.
  for (size_t i = 0; i < std::size(cases); ++i) routes.push_back({"/c" + std::to_string(i), cases[i].steps});
  TestServer server(ScriptedServer(routes));

  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& k = cases[i];
    RecordedClient c;
    int pushes = 0, pushes2 = 0;
    // Each push must name the client as its sender and carry error 0.
    c.client.OnDataPush = THttpDataPush::From([&](TObject* sender, int error) {
      EXPECT_EQ(sender, &c.client);
      EXPECT_EQ(error, 0);
      ++pushes;
    });
    c.client.OnDataPush2 = TNotifyEvent::From([&](TObject*) { ++pushes2; });
    c.client.SetRequestVer(k.requestVer);
    c.client.SetURL(UrlOf(server, "/c" + std::to_string(i)));
    c.client.Get();
    // In the first row the status line that follows the "ICY" line is still read, so the status is
    // 200 and OnDataPush2 fires once for the line passed over.
    EXPECT_EQ(c.client.StatusCode(), 200) << k.what;
    EXPECT_EQ(c.Body(), k.body) << k.what;
    // Lines after the body arrive after Get has returned, so the loop pumps until the count is
    // reached, bounded by 3000.
    if (k.pushes > 0) {
      EXPECT_TRUE(PumpUntil([&] { return pushes >= k.pushes; }, 3000)) << k.what;
    }
    // A further pump gives any extra push time to show up, so the counts below are exact and not
    // just lower bounds.
    PumpFor(100);
    EXPECT_EQ(pushes, k.pushes) << k.what;
    EXPECT_EQ(pushes2, k.pushes2) << k.what;
  }
}

TEST(HttpClientEvents, RequestHeadEventsFrameItsLines)
{
  TestServer server(ScriptedServer({{"/e", {Send("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n")}}}));
  RecordedClient c;
  // The first word of each line sent, between the head's begin and end;
  // the blank line that ends the head comes last.
  std::vector<std::string> seen;
  c.client.OnRequestHeaderBegin = TNotifyEvent::From([&](TObject*) { seen.push_back("begin"); });
  c.client.OnRequestHeaderEnd = TNotifyEvent::From([&](TObject*) { seen.push_back("end"); });
  // Keeps the text before the first space, so the blank line that ends the head yields "".
  c.client.OnCommand =
      THttpCommandEvent::From([&](TObject*, std::string& line) { seen.push_back(line.substr(0, line.find(' '))); });
  c.client.SetURL(UrlOf(server, "/e"));
  c.client.Get();
  // By default only Accept, User-Agent and Host are sent, and the end event fires before the blank
  // line passes through OnCommand.
  EXPECT_EQ(seen, (std::vector<std::string>{"begin", "GET", "Accept:", "User-Agent:", "Host:", "end", ""}));
}
