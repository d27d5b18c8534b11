// Responses that break off or do not parse, failed connections, and the
// connection kept between requests.
#include <gtest/gtest.h>

#include "tests/net/HttpTestUtil.h"

using namespace kestr::test;

// Each case's server sends a head it accepts, part of a body, and then closes. The client has to
// keep what arrived and still report that the body is incomplete.
TEST(HttpFaults, CutBodiesAreReportedIncomplete)
{
  // The head is HTTP/1.1 with chunked transfer and no Content-Length, so the chunk sizes are the
  // only thing that says where the body ends.
  const std::string chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  // name labels each failure message, steps is the server's script for the case, and kept is the
  // body expected once the cut is reached. For example, the first case promises 100 bytes but
  // sends the 9 bytes of "only this", so 91 are missing.
  struct Case {
    const char* name;
    Steps steps;
    const char* kept;
  } cases[] = {
      {"short of its length",
       {Send("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nonly this"), CloseNow()},
       "only this"},
      {"inside a chunk", {Send(chunkedHead + "a\r\n01234"), CloseNow()}, "01234"},
      {"without the last chunk", {Send(chunkedHead + "5\r\nhello\r\n"), CloseNow()}, "hello"},
      {"inside the last chunk", {Send(chunkedHead + "2\r\nok\r\n0\r\n"), CloseNow()}, "ok"},
      // The largest size a chunk may name is read, not refused.
      {"inside the largest chunk", {Send(chunkedHead + "7FFFFFFFFFFFFFFF\r\nabc"), CloseNow()}, "abc"},
  };
  // Each case gets its own path, /c0, /c1 and so on, so one scripted server serves every case and
  // route i matches cases[i].
  std::vector<Route> routes;
  for (size_t i = 0; i < std::size(cases); ++i) routes.push_back({"/c" + std::to_string(i), cases[i].steps});
  TestServer server(ScriptedServer(routes));

  for (size_t i = 0; i < std::size(cases); ++i) {
    // Each case uses a fresh client, so events and body from an earlier case cannot leak into the
    // counts and comparisons.
    RecordedClient c;
    c.client.SetURL(UrlOf(server, "/c" + std::to_string(i)));
    // The status is what the server said: Get does not raise, and what
    // arrived stays for the caller.
    EXPECT_EQ(c.TryGet(), 0) << cases[i].name;
    // The status line arrived whole, so 200 stands even though the body never finished.
    EXPECT_EQ(c.client.StatusCode(), 200) << cases[i].name;
    EXPECT_TRUE(c.client.BodyIncomplete()) << cases[i].name;
    EXPECT_EQ(c.client.RequestDoneError(), httperrBodyIncomplete) << cases[i].name;
    EXPECT_EQ(c.Body(), cases[i].kept) << cases[i].name;
    // The last event recorded is the done notice carrying the incomplete code, so nothing is
    // reported after the request ends.
    EXPECT_EQ(c.events.back(), "done " + std::to_string(httperrBodyIncomplete)) << cases[i].name;
  }
}

// Each case has to end the request with httperrProtocol. The chunked cases add Pause(30) and keep
// the connection open, so the request can only end by the client refusing what it read, not by the
// server closing.
TEST(HttpFaults, MalformedResponsesEndTheRequest)
{
  // The "chunk size beyond 63 bits" case names 8000000000000000, one more than the
  // 7FFFFFFFFFFFFFFF that the previous test accepts. The 17-digit case is refused for its digit
  // count even though its value is 1. The 19-digit length 9999999999999999999 is larger than the
  // largest signed 64-bit value.
  const std::string chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  struct Case {
    const char* name;
    Steps steps;
  } cases[] = {
      {"letters in the status", {Send("HTTP/1.1 2x0 OK\r\nContent-Length: 2\r\n\r\nok")}},
      {"no status", {Send("HTTP/1.1 \r\n\r\n")}},
      {"short status", {Send("HTTP/1.1 20\r\n\r\n")}},
      {"letters in the length", {Send("HTTP/1.1 200 OK\r\nContent-Length: 12ab\r\n\r\nok")}},
      {"negative length", {Send("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nok")}},
      {"huge length", {Send("HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nok")}},
      {"length of 19 digits", {Send("HTTP/1.1 200 OK\r\nContent-Length: 9999999999999999999\r\n\r\nok")}},
      {"chunk size of 17 digits", {Send(chunkedHead + "00000000000000001\r\nx\r\n0\r\n\r\n"), Pause(30)}},
      {"chunk size beyond 63 bits", {Send(chunkedHead + "8000000000000000\r\nx"), Pause(30)}},
      {"no chunk size", {Send(chunkedHead + "zz\r\nx\r\n0\r\n\r\n"), Pause(30)}},
  };
  std::vector<Route> routes;
  for (size_t i = 0; i < std::size(cases); ++i) routes.push_back({"/c" + std::to_string(i), cases[i].steps});
  TestServer server(ScriptedServer(routes));

  for (size_t i = 0; i < std::size(cases); ++i) {
    RecordedClient c;
    c.client.SetURL(UrlOf(server, "/c" + std::to_string(i)));
    EXPECT_EQ(c.TryGet(), 0) << cases[i].name;
    EXPECT_EQ(c.client.RequestDoneError(), httperrProtocol) << cases[i].name;
    // done has to fire exactly once, even when a bad head is followed by more bytes or by the
    // connection closing.
    EXPECT_EQ(c.Count("done " + std::to_string(httperrProtocol)), 1) << cases[i].name;
    // After a protocol error the client is back in httpReady, so it can take another request.
    EXPECT_EQ(c.client.State(), httpReady);
  }
}

// The 9000-byte header line has to be refused as a whole. A line of 8000 bytes of value has to
// pass.
TEST(HttpFaults, OverlongHeaderLineIsRefused)
{
  // A line of 9000 bytes, then a proper end: no part of it may be taken.
  const std::string longLine = "X-Long: " + std::string(9000, 'a') + "\r\n";
  TestServer server(ScriptedServer({
      {"/long", {Send("HTTP/1.1 200 OK\r\n" + longLine + "Content-Length: 2\r\n\r\nok"), Pause(30)}},
      {"/limit", {Send("HTTP/1.1 200 OK\r\nX-Fits: " + std::string(8000, 'b') + "\r\nContent-Length: 2\r\n\r\nok")}},
  }));
  RecordedClient c;
  c.client.SetURL(UrlOf(server, "/long"));
  EXPECT_EQ(c.TryGet(), 0);
  EXPECT_EQ(c.client.RequestDoneError(), httperrProtocol);
  // Nothing of the "ok" that follows the refused head reaches the document.
  EXPECT_EQ(c.Body(), "");

  RecordedClient fits;
  fits.client.SetURL(UrlOf(server, "/limit"));
  // Get is called directly here, so any exception fails the test rather than being turned into a
  // code.
  fits.client.Get();
  EXPECT_EQ(fits.Body(), "ok");
  // 8008 is the 8 characters of "X-Fits: " plus the 8000 b's. The long line is stored whole,
  // without its CRLF.
  EXPECT_EQ(fits.client.ResponseHeaders()[1].size(), 8008u);
}

TEST(HttpFaults, FailedConnections)
{
  // The port comes from a server that is destroyed at the closing brace, so a connection to it is
  // expected to be refused.
  int freePort;
  {
    TestServer gone(TestServer::HttpArgs());
    freePort = gone.Port();
  }
  RecordedClient refused;
  refused.client.SetURL("http://127.0.0.1:" + std::to_string(freePort) + "/");
  // A failed connection makes TryGet give 404, where the faults the server causes give 0.
  EXPECT_EQ(refused.TryGet(), 404);
  EXPECT_EQ(refused.client.RequestDoneError(), WSAECONNREFUSED);
  // The reason phrase carries the socket error number, and the done event at the next check
  // carries the same number.
  EXPECT_NE(refused.client.ReasonPhrase().find("(Error #10061)"), std::string::npos) << refused.client.ReasonPhrase();
  EXPECT_EQ(refused.Count("done 10061"), 1);

  RecordedClient noHost;
  noHost.client.SetURL("http:///path");
  EXPECT_EQ(noHost.TryGet(), 404);
  EXPECT_EQ(noHost.client.ReasonPhrase(), "can't resolve hostname to IP address");

  RecordedClient badPort;
  // 99999 is above 65535, the largest TCP port. Only the agreement between the done event and
  // RequestDoneError is checked, not a particular code.
  badPort.client.SetURL("http://127.0.0.1:99999/");
  EXPECT_EQ(badPort.TryGet(), 404);
  EXPECT_EQ(badPort.Count("done " + std::to_string(badPort.client.RequestDoneError())), 1);

  TestServer server(ScriptedServer({{"/", {Send("HTTP/1.0 200 OK\r\n\r\n")}}}));
  RecordedClient tls;
  tls.client.SetURL("https://127.0.0.1:" + std::to_string(server.Port()) + "/");
  // https is refused with 501 before any connection, which is why the server logs no request.
  EXPECT_EQ(tls.TryGet(), 501);
  EXPECT_EQ(tls.client.ReasonPhrase(), "Protocol \"https\" not implemented");
  EXPECT_TRUE(LoggedRequests(server).empty());

  // Closed before a single byte of answer.
  TestServer mute(ScriptedServer({{"/", {CloseNow()}}}));
  RecordedClient silent;
  silent.client.SetURL(UrlOf(mute, "/"));
  EXPECT_EQ(silent.TryGet(), 0);
  // No status line arrived, so StatusCode stays 0, and the request ends as incomplete rather than
  // as a protocol error.
  EXPECT_EQ(silent.client.StatusCode(), 0);
  EXPECT_EQ(silent.client.RequestDoneError(), httperrBodyIncomplete);
}

// The handler throws on the first data, after 5 of the 10 promised bytes. Pause(30) keeps the
// connection open, so it is the handler's failure that ends the request.
TEST(HttpFaults, HandlerFailureEndsTheRequest)
{
  TestServer server(ScriptedServer({{"/", {Send("HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n01234"), Pause(30)}}}));
  RecordedClient c;
  c.client.SetURL(UrlOf(server, "/"));
  c.client.OnDocData = THttpDataEvent::From([](TObject*, const char*, int) { throw EWriteError("disk full"); });
  EXPECT_EQ(c.TryGet(), 0);
  EXPECT_EQ(c.client.RequestDoneError(), httperrHandlerFailed);
  EXPECT_TRUE(c.client.BodyIncomplete());
  EXPECT_EQ(c.client.State(), httpReady);
}

// An exception raised inside Get's own call reaches the caller. One raised later from the message
// loop is caught and becomes httperrHandlerFailed. Either way the client ends ready.
TEST(HttpFaults, HandlerFailuresLeaveTheClientReady)
{
  TestServer server(ScriptedServer({{"/", {Send("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok")}}}));
  RecordedClient c;
  c.client.SetURL(UrlOf(server, "/"));
  // Raised inside Get itself: it reaches the caller.
  c.client.OnStateChange = TNotifyEvent::From([&](TObject*) {
    if (c.client.State() == httpDnsLookup) throw EAbort("refused");
  });
  EXPECT_THROW(c.client.Get(), EAbort);
  EXPECT_EQ(c.client.State(), httpReady);
  // The handler is cleared so the throw at httpDnsLookup does not also end the next two requests.
  c.client.OnStateChange = nullptr;

  // Raised from the message loop: the request ends with the error code.
  c.client.OnBeforeHeaderSend =
      THttpBeforeHeaderSendEvent::From([](TObject*, const std::string&, TStrings*) { throw EAbort("refused"); });
  EXPECT_EQ(c.TryGet(), 0);
  EXPECT_EQ(c.client.RequestDoneError(), httperrHandlerFailed);
  EXPECT_EQ(c.client.State(), httpReady);
  c.client.OnBeforeHeaderSend = nullptr;

  // After both failures a plain Get still works, so neither left the client stuck.
  c.client.Get();
  EXPECT_EQ(c.Body(), "ok");
}

// The four digits after each body's letter count the connections the server has accepted. For
// example, "a0001" followed by "b0001" means one connection carried both requests.
TEST(HttpFaults, KeptConnectionIsReused)
{
  TestServer server(ScriptedServer({
      {"/a", {Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\na{conn}"), Keep()}},
      {"/b", {Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nb{conn}"), Keep()}},
      {"/bye", {Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nc{conn}"), Keep(), Pause(0.2), CloseNow()}},
  }));
  RecordedClient c;
  // The request version is set to 1.1 because the other tests' request lines read HTTP/1.0. The
  // kept connection is only reused on 1.1 here.
  c.client.SetRequestVer("1.1");
  c.client.SetURL(UrlOf(server, "/a"));
  c.client.Get();
  EXPECT_EQ(c.Body(), "a0001");
  // The recorded body accumulates across Gets, so it is cleared before each document is compared.
  c.body.Clear();
  c.client.SetURL(UrlOf(server, "/b"));
  c.client.Get();
  EXPECT_EQ(c.Body(), "b0001");

  // The server closes the kept connection while the client is idle (and
  // has not yet seen it): the next request goes out on a new connection.
  c.body.Clear();
  c.client.SetURL(UrlOf(server, "/bye"));
  c.client.Get();
  EXPECT_EQ(c.Body(), "c0001");
  // This wait lets the server's Pause(0.2) and CloseNow happen while the client is idle.
  Sleep(500);
  c.body.Clear();
  c.client.SetURL(UrlOf(server, "/a"));
  c.client.Get();
  EXPECT_EQ(c.client.StatusCode(), 200);
  EXPECT_EQ(c.Body(), "a0002");
  // The stale connection does not show up as an error: "a0002" proves a second connection was
  // opened.
  EXPECT_EQ(c.client.RequestDoneError(), 0);

  // An HTTP/1.0 answer closes the connection.
  TestServer old(ScriptedServer({{"/x", {Send("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nx{conn}"), Keep()}}}));
  RecordedClient o;
  o.client.SetRequestVer("1.1");
  o.client.SetURL(UrlOf(old, "/x"));
  o.client.Get();
  o.body.Clear();
  // The server keeps the connection, but the HTTP/1.0 answer makes the client drop it, so the
  // repeat arrives on connection 2.
  o.client.Get();
  EXPECT_EQ(o.Body(), "x0002");

  // A kept connection serves its own server only, not another port on the
  // same host.
  TestServer other(ScriptedServer({{"/a", {Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nz{conn}"), Keep()}}}));
  c.body.Clear();
  c.client.SetURL(UrlOf(server, "/a"));
  c.client.Get();
  c.body.Clear();
  // c still holds a kept connection to server. "z0001" shows that other's first connection carried
  // this request instead.
  c.client.SetURL(UrlOf(other, "/a"));
  c.client.Get();
  EXPECT_EQ(c.Body(), "z0001");
}
