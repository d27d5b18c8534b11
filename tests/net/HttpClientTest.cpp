// THttpClient against the scriptable server: bodies with and without a
// length, chunked bodies cut at awkward places, the request head, statuses
// and the exception rule, ranges, HEAD, POST.
#include <gtest/gtest.h>

#include "tests/net/HttpTestUtil.h"
#include "tests/net/SocketTestUtil.h"
#include "tests/support/Pump.h"

using namespace kestr::test;

TEST(HttpClient, BodiesWithAndWithoutLength)
{
  // Each row holds a route's script, the body expected and the ContentLength expected. The value
  // is -1 where the answer gives no length.
  struct Case {
    const char* name;
    Steps steps;
    const char* body;
    int64_t length;
  } cases[] = {
      {"length", {Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"), Pause(0.2)}, "hello", 5},
      {"until close", {Send("HTTP/1.0 200 Fine\r\n\r\nto the"), Pause(0.05), Send(" end")}, "to the end", -1},
      {"LF only", {Send("HTTP/1.1 200 OK\nContent-Length: 3\nX-A: b\n\nabc")}, "abc", 3},
      {"head in pieces",
       {Send("HTTP/1.1 20"), Pause(0.05), Send("0 OK\r\nContent-Le"), Pause(0.05), Send("ngth: 4\r"), Pause(0.05),
        Send("\n\r"), Pause(0.05), Send("\nwxyz")},
       "wxyz",
       4},
      {"bytes past the length", {Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokEXTRA")}, "ok", 2},
      {"blank line first", {Send("\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n!")}, "!", 1},
  };
  std::vector<Route> routes;
  for (size_t i = 0; i < std::size(cases); ++i) routes.push_back({"/c" + std::to_string(i), cases[i].steps});
  TestServer server(ScriptedServer(routes));

  // Every row gets a fresh client. The rows cover a body read until close, bare LF line ends, a
  // head split between CR and LF, and bytes past Content-Length ("okEXTRA" yields "ok"). They also
  // cover a blank line before the status line. Every row must end with no error and no incomplete
  // body.
  for (size_t i = 0; i < std::size(cases); ++i) {
    RecordedClient c;
    c.client.SetURL(UrlOf(server, "/c" + std::to_string(i)));
    c.client.Get();
    EXPECT_EQ(c.client.StatusCode(), 200) << cases[i].name;
    EXPECT_EQ(c.Body(), cases[i].body) << cases[i].name;
    EXPECT_EQ(c.client.ContentLength(), cases[i].length) << cases[i].name;
    EXPECT_FALSE(c.client.BodyIncomplete()) << cases[i].name;
    EXPECT_EQ(c.client.RequestDoneError(), 0) << cases[i].name;
    // The document begin and end events come once each, followed by done with error 0.
    EXPECT_EQ(c.events, (std::vector<std::string>{"docbegin", "docend", "done 0"})) << cases[i].name;
    EXPECT_EQ(c.client.State(), httpReady);
  }
}

TEST(HttpClient, ChunkedBodiesCutAtAwkwardPlaces)
{
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  struct Case {
    const char* name;
    Steps steps;
  } cases[] = {
      {"whole", {Send(head + "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n")}},
      {"size line split",
       {Send(head + "5\r\nhello\r\n"), Pause(0.05), Send("6"), Pause(0.05), Send("\r"), Pause(0.05), Send("\n world\r"),
        Pause(0.05), Send("\n0\r\n"), Pause(0.05), Send("\r\n")}},
      {"hex digits split",
       {Send(head + "0"), Pause(0.05), Send("0b\r\nhello wor"), Pause(0.05), Send("ld\r\n0"), Pause(0.05),
        Send("\r\n\r\n")}},
      {"extensions and trailer", {Send(head + "5;name=x\r\nhello\r\n6 ; y\r\n world\r\n0\r\nX-Trailer: 1\r\n\r\n")}},
      {"upper-case size", {Send(head + "B\r\nhello world\r\n0\r\n\r\n")}},
      // Sixteen hexadecimal digits are the most a size may have, and are read.
      {"sizes of sixteen digits", {Send(head + "000000000000000b\r\nhello world\r\n0000000000000000\r\n\r\n")}},
      {"the coding named in capitals",
       {Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\nB\r\nhello world\r\n0\r\n\r\n")}},
  };
  std::vector<Route> routes;
  for (size_t i = 0; i < std::size(cases); ++i) routes.push_back({"/c" + std::to_string(i), cases[i].steps});
  TestServer server(ScriptedServer(routes));

  // Every row must decode to "hello world". In "hex digits split" the lone "0" is only the start
  // of the size "00b" (11), not the last chunk. The ";name=x" and " ; y" extensions are skipped,
  // the trailer line is dropped, and both "B" and sixteen digits read as 11.
  for (size_t i = 0; i < std::size(cases); ++i) {
    RecordedClient c;
    c.client.SetURL(UrlOf(server, "/c" + std::to_string(i)));
    c.client.Get();
    EXPECT_EQ(c.Body(), "hello world") << cases[i].name;
    // Reported in lower case even when the answer says "Chunked".
    EXPECT_EQ(c.client.TransferEncoding(), "chunked");
    EXPECT_FALSE(c.client.BodyIncomplete()) << cases[i].name;
    EXPECT_EQ(c.events, (std::vector<std::string>{"docbegin", "docend", "done 0"})) << cases[i].name;
  }
}

TEST(HttpClient, LargeBodiesArriveWhole)
{
  std::string root = MakeTempDir();
  std::string data;
  // Each "%08d|" record is nine bytes and differs from every other, so a lost or repeated block
  // changes the body. The loop stops at 333,334 records, which is 3,000,006 bytes.
  for (int i = 0; data.size() < 3'000'000; ++i) data += Format("%08d|", i);
  WriteWholeFile(root + "/big.bin", data);
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  std::string chunked;
  // Five chunks of 40,000 bytes each, with the size line "9c40", carry the first 200,000 bytes.
  for (size_t at = 0; at < 200'000; at += 40'000)
    chunked += Format("%x\r\n", 40'000) + data.substr(at, 40'000) + "\r\n";
  // Paths other than "/chunked" are served from the files under root.
  TestServer server(ScriptedServer({{"/chunked", {Send(head + chunked + "0\r\n\r\n")}}}, root));

  RecordedClient c;
  c.client.SetURL(UrlOf(server, "/big.bin"));
  c.client.Get();
  EXPECT_EQ(c.client.ContentLength(), static_cast<int64_t>(data.size()));
  // EXPECT_TRUE keeps a failure from printing both multi-megabyte strings.
  EXPECT_TRUE(c.Body() == data) << "body of " << c.Body().size() << " bytes differs";

  RecordedClient d;
  d.client.SetURL(UrlOf(server, "/chunked"));
  d.client.Get();
  EXPECT_TRUE(d.Body() == data.substr(0, 200'000));
}

TEST(HttpClient, BodyReadSizeCapsEachDelivery)
{
  // A caller that paces itself by each delivery asks for smaller reads;
  // the body still arrives whole.
  std::string root = MakeTempDir();
  std::string data;
  // This builds 111,112 records, which is 1,000,008 bytes.
  for (int i = 0; data.size() < 1'000'000; ++i) data += Format("%08d|", i);
  WriteWholeFile(root + "/big.bin", data);
  TestServer server(ScriptedServer({}, root));

  RecordedClient c;
  EXPECT_EQ(c.client.BodyReadSize(), THttpClient::kBodyBlockSize);
  c.client.SetBodyReadSize(5000);
  // The first delivery is what came with the head, read before the body
  // was known.
  int largest = 0;
  c.client.OnDocData = THttpDataEvent::From([&](TObject*, const char*, int len) {
    // The post-increment test skips only the first delivery, which holds whatever came with the
    // head.
    if (c.docDataCalls++ > 0) largest = std::max(largest, len);
  });
  c.client.SetURL(UrlOf(server, "/big.bin"));
  c.client.Get();
  EXPECT_TRUE(c.Body() == data) << "body of " << c.Body().size() << " bytes differs";
  EXPECT_LE(largest, 5000);
  // About 1,000,008 / 5000 deliveries are needed at the cap.
  EXPECT_GE(c.docDataCalls, 200);

  // SetBodyReadSize clamps its value into the range 1 to kBodyBlockSize, so 0 becomes 1 and 1<<30
  // becomes kBodyBlockSize.
  c.client.SetBodyReadSize(0);
  EXPECT_EQ(c.client.BodyReadSize(), 1);
  c.client.SetBodyReadSize(1 << 30);
  EXPECT_EQ(c.client.BodyReadSize(), THttpClient::kBodyBlockSize);
}

TEST(HttpClient, OnlyAClientThatReadsAtFullPaceAsksForTheLargeReceiveBuffer)
{
  // A reader that paces itself would let the peer send a large buffer's
  // worth ahead of its pace: it keeps the system's own buffer.
  static std::vector<int> asked;
  // The vector is static because the override must be a capture-less function that matches the
  // WINAPI signature.
  std::string root = MakeTempDir();
  WriteWholeFile(root + "/small.bin", "some bytes");
  TestServer server(ScriptedServer({}, root));
  ScopedOverrides o;
  // Records every SO_RCVBUF value the client asks for, then forwards the call to the real
  // setsockopt so the connection still works.
  o.table.setsockopt = [](TSocket h, int level, int name, const char* value, int len) WINAPI {
    if (level == Winsock::SOL_SOCKET && name == Winsock::SO_RCVBUF)
      asked.push_back(*reinterpret_cast<const int*>(value));
    return Winsock::Direct::setsockopt(h, level, name, value, len);
  };
  o.Install();
  struct Case {
    const char* what;
    int readSize;
    bool bandwidthControl;
    std::vector<int> expected;
  };
  // Only the row with the default read size and no bandwidth control asks for
  // kStreamReceiveBufferSize, and it asks once. The other rows must leave the buffer alone.
  const Case cases[] = {
      {"full pace", THttpClient::kBodyBlockSize, false, {kStreamReceiveBufferSize}},
      {"smaller reads", 12800, false, {}},
      {"bandwidth control", THttpClient::kBodyBlockSize, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    asked.clear();
    RecordedClient r;
    r.client.SetBodyReadSize(c.readSize);
    if (c.bandwidthControl) r.client.SetOptions({httpoBandwidthControl});
    r.client.SetURL(UrlOf(server, "/small.bin"));
    r.client.Get();
    EXPECT_EQ(r.Body(), "some bytes");
    EXPECT_EQ(asked, c.expected);
  }
}

TEST(HttpClient, RequestHeadIsComposedInOrder)
{
  TestServer server(ScriptedServer({{"/h", {Send("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n")}}}));
  RecordedClient c;
  c.client.SetURL(UrlOf(server, "/h?q=1"));
  c.client.SetSender("me@here");
  c.client.SetReference("http://ref/");
  c.client.SetConnection("Keep-Alive");
  c.client.SetAcceptLanguage("zh-cn");
  c.client.SetAgent("agent/1");
  c.client.SetNoCache(true);
  c.client.SetProxyConnection("close");
  c.client.SetModifiedSince(41275.5);  // 2013-01-01 12:00
  c.client.SetCookie("a=b");
  c.client.SetContentRangeBegin("1000");
  c.client.SetOptions({httpoEnableContentCoding, httpoUseQuality});
  std::vector<std::string> commands;
  // OnCommand may edit the line in place before it is sent, so the appended "; c=d" shows up in
  // the logged Cookie line. The check rfind(..., 0) == 0 tests for a prefix.
  c.client.OnCommand = THttpCommandEvent::From([&](TObject*, std::string& line) {
    commands.push_back(line);
    if (line.rfind("Cookie:", 0) == 0) line += "; c=d";
  });
  c.client.Get();

  const std::string port = std::to_string(server.Port());
  // In each logged head the lines are joined by "\n", without the CR.
  auto heads = LoggedRequests(server);
  ASSERT_EQ(heads.size(), 1u);
  // The order is fixed by the client, not by the order of the setters. The date gains " GMT", and
  // the registry's default codings give the Accept-Encoding value. A begin alone gives the open
  // range "1000-".
  EXPECT_EQ(heads[0],
            "GET /h?q=1 HTTP/1.0\n"
            "From: me@here\n"
            "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\n"
            "Referer: http://ref/\n"
            "Connection: Keep-Alive\n"
            "Accept-Language: zh-cn\n"
            "Accept-Encoding: identity;q=0, *;q=0\n"
            "User-Agent: agent/1\n"
            "Host: 127.0.0.1:" +
                port +
                "\n"
                "Pragma: no-cache\n"
                "Proxy-Connection: close\n"
                "If-Modified-Since: Tue, 01 Jan 2013 12:00:00 GMT\n"
                "Cookie: a=b; c=d\n"
                "Range: bytes=1000-");
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.back(), "") << "the blank line ending the head goes through OnCommand too";

  // HEAD never asks for a coding; line breaks never reach the wire.
  RecordedClient h;
  h.client.SetURL(UrlOf(server, "/h"));
  h.client.SetOptions({httpoEnableContentCoding, httpoUseQuality});
  // CR and LF are removed from the value, so the injected text stays inside the User-Agent line.
  h.client.SetAgent("bad\r\nX-Injected: 1");
  // An end alone gives the suffix range "-99".
  h.client.SetContentRangeEnd("99");
  h.client.Head();
  heads = LoggedRequests(server);
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_EQ(heads[1].find("Accept-Encoding"), std::string::npos);
  EXPECT_EQ(heads[1].find("\nX-Injected"), std::string::npos);
  EXPECT_NE(heads[1].find("User-Agent: badX-Injected: 1\n"), std::string::npos);
  EXPECT_NE(heads[1].find("Range: bytes=-99"), std::string::npos);
  EXPECT_EQ(heads[1].rfind("HEAD /h HTTP/1.0", 0), 0u);
}

TEST(HttpClient, AFragmentNeverReachesTheServer)
{
  TestServer server(ScriptedServer({{"/media/frag.mp4", {Send("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n")}},
                                    {"/q", {Send("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n")}},
                                    {"/", {Send("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n")}}}));
  const std::string origin = UrlOf(server, "");
  struct Case {
    std::string url;
    bool head;         // HEAD rather than GET
    bool viaProxy;     // the server stands as the proxy
    std::string line;  // the request line the server reads
  } cases[] = {
      {origin + "/media/frag.mp4#t=1.5", false, false, "GET /media/frag.mp4 HTTP/1.0"},
      {origin + "/media/frag.mp4#t=1.5", true, false, "HEAD /media/frag.mp4 HTTP/1.0"},
      {origin + "/q?a=1#b?c=2", false, false, "GET /q?a=1 HTTP/1.0"},
      {origin + "#top", false, false, "GET / HTTP/1.0"},
      {"http://media.example/media/frag.mp4#t=1.5", false, true, "GET http://media.example/media/frag.mp4 HTTP/1.0"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.url);
    // Clearing the log in each row leaves exactly that row's request in it.
    server.WriteFile("requests.log", "");
    RecordedClient c;
    c.client.SetURL(k.url);
    if (k.viaProxy) {
      // Through a proxy, the request line carries the absolute URL.
      c.client.SetProxy("127.0.0.1");
      c.client.SetProxyPort(std::to_string(server.Port()));
    }
    if (k.head)
      c.client.Head();
    else
      c.client.Get();
    EXPECT_EQ(c.client.StatusCode(), 200);
    auto heads = LoggedRequests(server);
    ASSERT_EQ(heads.size(), 1u);
    // The fragment is cut at the first '#', even when a '?' follows it. An origin with only a
    // fragment asks for "/".
    EXPECT_EQ(heads[0].substr(0, heads[0].find('\n')), k.line);
    EXPECT_EQ(heads[0].find('#'), std::string::npos) << heads[0];
  }
}

TEST(HttpClient, Rfc1123Dates)
{
  // The argument counts days and its fraction gives the time of day, so .5 yields 12:00:00 and .25
  // yields 06:00:00. No zone is appended here; the request head adds " GMT".
  EXPECT_EQ(FormatRfc1123Date(41275.5), "Tue, 01 Jan 2013 12:00:00");
  EXPECT_EQ(FormatRfc1123Date(25569), "Thu, 01 Jan 1970 00:00:00");
  // The fraction for 23:59:59 must not round up into the next day.
  EXPECT_EQ(FormatRfc1123Date(36585.0 + (23 * 3600 + 59 * 60 + 59) / 86400.0), "Tue, 29 Feb 2000 23:59:59");
  EXPECT_EQ(FormatRfc1123Date(45658.25), "Wed, 01 Jan 2025 06:00:00");
  EXPECT_EQ(FormatRfc1123Date(2), "Mon, 01 Jan 1900 00:00:00");
}

TEST(HttpClient, ErrorStatusesRaiseAfterRequestDone)
{
  TestServer server(ScriptedServer({
      {"/404", {Send("HTTP/1.1 404 Not Here\r\nContent-Length: 9\r\n\r\nnot found")}},
      {"/401",
       {Send("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\nContent-Length: 4\r\n\r\ndeny")}},
      {"/407", {Send("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"p\"\r\n\r\n")}},
      {"/500", {Send("HTTP/1.0 500 Broken\r\n\r\n")}},
      {"/400", {Send("HTTP/1.0 400 Bad Request\r\n\r\n")}},
  }));

  RecordedClient c;
  c.client.SetURL(UrlOf(server, "/404"));
  // Set inside the catch, this shows that OnRequestDone fired with error 0 before the exception
  // left Get.
  bool doneBeforeRaise = false;
  try {
    c.client.Get();
    ADD_FAILURE() << "404 must raise";
  } catch (const EHttpException& e) {
    // The exception carries the status as its code and the reason phrase as its message.
    EXPECT_EQ(e.ErrorCode(), 404);
    EXPECT_STREQ(e.what(), "Not Here");
    doneBeforeRaise = c.Count("done 0") == 1;
  }
  EXPECT_TRUE(doneBeforeRaise);
  EXPECT_EQ(c.Body(), "not found") << "the error page is kept";

  // 401 and 407 do not raise. Their challenge lines, WWW-Authenticate and Proxy-Authenticate,
  // collect in AuthHeaders, one each here.
  for (const char* path : {"/401", "/407"}) {
    RecordedClient a;
    a.client.SetURL(UrlOf(server, path));
    EXPECT_NO_THROW(a.client.Get()) << path;
    // path + 1 skips the slash, so stoi reads 401 or 407.
    EXPECT_EQ(a.client.StatusCode(), std::stoi(path + 1));
    EXPECT_EQ(a.client.AuthHeaders().Count(), 1);
    EXPECT_EQ(a.Count("done 0"), 1);
  }
  EXPECT_EQ(RecordedClient().client.AuthHeaders().Count(), 0);

  RecordedClient e;
  e.client.SetURL(UrlOf(server, "/500"));
  EXPECT_EQ(e.TryGet(), 500);
  EXPECT_EQ(e.client.ReasonPhrase(), "Broken");

  RecordedClient b;
  b.client.SetURL(UrlOf(server, "/400"));
  EXPECT_EQ(b.TryGet(), 400) << "the first of the failing statuses raises";
}

TEST(HttpClient, ResponsesWithoutBodyEndWithoutWaiting)
{
  // Each server answer stalls afterwards: the request must end on its own.
  TestServer server(ScriptedServer({
      {"/304", {Send("HTTP/1.1 304 Not Modified\r\nETag: x\r\n\r\n"), Pause(30)}},
      {"/304len", {Send("HTTP/1.1 304 Not Modified\r\nContent-Length: 120\r\n\r\n"), Pause(30)}},
      {"/204", {Send("HTTP/1.1 204 No Content\r\n\r\n"), Pause(30)}},
      {"/zero", {Send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"), Pause(30)}},
  }));
  // A 304 (even one with Content-Length 120), a 204 and a zero length all carry no body. Get must
  // therefore return despite the stall, with only "done 0" and no document events.
  for (const char* path : {"/304", "/304len", "/204", "/zero"}) {
    RecordedClient c;
    c.client.SetURL(UrlOf(server, path));
    c.client.Get();
    EXPECT_EQ(c.events, std::vector<std::string>{"done 0"}) << path;
    EXPECT_EQ(c.Body(), "") << path;
  }
}

TEST(HttpClient, ContentRangeAndInterimAnswers)
{
  TestServer server(ScriptedServer({
      {"/206",
       {Send("HTTP/1.0 206 Partial Content\r\nContent-Range: bytes 1000-1004/5000\r\n"
             "Accept-Ranges: bytes\r\nSet-Cookie: id=7; path=/\r\nContent-Length: 5\r\n\r\n12345")}},
      {"/416",
       {Send("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */5000\r\nContent-Length: 0\r\n\r\n")}},
      {"/100",
       {Send("HTTP/1.1 100 Continue\r\nX-First: 1\r\n\r\n"), Pause(0.05),
        Send("HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok")}},
  }));

  RecordedClient c;
  c.client.SetURL(UrlOf(server, "/206"));
  c.client.SetContentRangeBegin("1000");
  std::string cookie;
  // The Set-Cookie value is offered to the handler with accept already true.
  c.client.OnCookie = THttpCookieEvent::From([&](TObject*, const std::string& data, bool& accept) {
    cookie = data;
    EXPECT_TRUE(accept);
  });
  c.client.Get();
  EXPECT_EQ(cookie, "id=7; path=/");
  EXPECT_EQ(c.client.StatusCode(), 206);
  EXPECT_EQ(c.client.ReasonPhrase(), "Partial Content");
  EXPECT_EQ(c.client.ResponseVersion(), "1.0");
  EXPECT_EQ(c.client.ContentRangeBegin(), "1000");
  // These values come from Content-Range and replace the range that was asked for.
  EXPECT_EQ(c.client.ContentRangeEnd(), "1004");
  EXPECT_EQ(c.client.AcceptRanges(), "bytes");
  EXPECT_EQ(c.Body(), "12345");

  // "bytes */N" names no range: the requested one stays.
  RecordedClient r;
  r.client.SetURL(UrlOf(server, "/416"));
  r.client.SetContentRangeBegin("5000");
  r.client.SetContentRangeEnd("5999");
  EXPECT_EQ(r.TryGet(), 416);
  EXPECT_EQ(r.client.ContentRangeBegin(), "5000");
  EXPECT_EQ(r.client.ContentRangeEnd(), "5999");

  RecordedClient i;
  i.client.SetURL(UrlOf(server, "/100"));
  i.client.Get();
  EXPECT_EQ(i.client.StatusCode(), 201);
  EXPECT_EQ(i.Body(), "ok");
  // Only the final answer's two lines remain; the interim answer's X-First line is gone.
  ASSERT_EQ(i.client.ResponseHeaders().Count(), 2);
  EXPECT_EQ(i.client.ResponseHeaders()[0], "HTTP/1.1 201 Created");
}

TEST(HttpClient, HeadReadsTheLengthAndDropsAnyBody)
{
  std::string root = MakeTempDir();
  WriteWholeFile(root + "/f.bin", std::string(12345, 'x'));
  TestServer server(ScriptedServer(
      {{"/rude",
        {Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: keep-alive\r\n\r\n0123456789"), Pause(30)}}},
      root));
  // /f.bin is served with its length of 12345. /rude sends a body to the HEAD and then stalls, so
  // the client must drop that body without waiting for it.
  for (const char* path : {"/f.bin", "/rude"}) {
    RecordedClient c;
    c.client.SetURL(UrlOf(server, path));
    c.client.SetRequestVer("1.1");
    c.client.Head();
    EXPECT_EQ(c.client.StatusCode(), 200) << path;
    // path[1] tells the two rows apart.
    EXPECT_EQ(c.client.ContentLength(), path[1] == 'f' ? 12345 : 10) << path;
    EXPECT_EQ(c.Body(), "") << path;
    EXPECT_EQ(c.events, std::vector<std::string>{"done 0"}) << path;
    EXPECT_EQ(c.client.RequestType(), httpHEAD);
  }
}

TEST(HttpClient, DocumentWithoutHead)
{
  TestServer server(ScriptedServer(
      {{"/old", {Send("<HTML>\r\n<body>hi</body>\r\n</html>")}}, {"/doc", {Send("<!DOCTYPE html>\n<p>x")}}}));
  RecordedClient c;
  c.client.SetURL(UrlOf(server, "/old"));
  c.client.Get();
  // With no head the status stays 0, the type is taken as text/html, and every byte, the first
  // line included, is body.
  EXPECT_EQ(c.client.StatusCode(), 0);
  EXPECT_EQ(c.client.ContentType(), "text/html");
  EXPECT_EQ(c.Body(), "<HTML>\r\n<body>hi</body>\r\n</html>");

  RecordedClient d;
  d.client.SetURL(UrlOf(server, "/doc"));
  d.client.Get();
  EXPECT_EQ(d.Body(), "<!DOCTYPE html>\n<p>x");
}

TEST(HttpClient, DocNameFromThePath)
{
  const std::string longName(300, 'n');
  TestServer server(ScriptedServer({
      {"/dir/" + longName, {Send("HTTP/1.0 200 OK\r\n\r\nx")}},
      {"/dir/", {Send("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\nx")}},
      {"/dir/setup.exe", {Send("HTTP/1.0 200 OK\r\nContent-Type: TEXT/HTML\r\n\r\nx")}},
      {"/dir/video.flv", {Send("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\nx")}},
      {"/dir/plain", {Send("HTTP/1.0 200 OK\r\nContent-Type: video/x-flv\r\n\r\nx")}},
  }));
  struct Case {
    std::string path;
    std::string doc;
  } cases[] = {{"/dir/", "document.htm"},
               {"/dir/setup.exe?x=/y", "setup.htm"},
               {"/dir/video.flv", "video.flv"},
               {"/dir/plain", "plain"},
               {"/dir/" + longName, longName.substr(0, 255)}};
  // A path ending in '/' gives "document.htm". An HTML type in any case renames "setup.exe" to
  // "setup.htm", and the query, even with its '/', is no part of the name. "video.flv" keeps its
  // name under text/html, and a non-HTML type adds nothing to "plain". A name of 300 characters is
  // cut to 255.
  for (const Case& k : cases) {
    RecordedClient c;
    c.client.SetURL(UrlOf(server, k.path));
    c.client.Get();
    EXPECT_EQ(c.client.DocName(), k.doc) << k.path;
  }
}

TEST(HttpClient, PostSendsItsBody)
{
  TestServer server(ScriptedServer({{"/form", {Send("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok")}}}));
  RecordedClient c;
  TMemoryStream data;
  std::string payload(20000, 'p');
  payload += "end";
  // The body is what the stream holds from its position on.
  data.WriteBuffer("skip:", 5);
  data.WriteBuffer(payload.data(), static_cast<int64_t>(payload.size()));
  // Starting at 5 leaves 20,003 bytes, 20,000 'p's and "end", which is the Content-Length checked
  // below.
  data.SetPosition(5);
  c.client.SetURL(UrlOf(server, "/form"));
  c.client.SetSendStream(&data);
  int sendEnd = 0;
  c.client.OnSendEnd = TNotifyEvent::From([&](TObject*) { ++sendEnd; });
  c.client.Post();
  EXPECT_EQ(c.Body(), "ok");
  // SentCount counts the body bytes only, not the head.
  EXPECT_EQ(c.client.SentCount(), static_cast<int64_t>(payload.size()));
  EXPECT_EQ(sendEnd, 1);
  // The raw log keeps CRLF line ends, unlike LoggedRequests.
  std::string log = server.ReadFile("requests.log");
  EXPECT_NE(log.find("POST /form HTTP/1.0\r\n"), std::string::npos);
  // This is the type sent when none is set.
  EXPECT_NE(log.find("Content-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
  EXPECT_NE(log.find("Content-Length: 20003\r\n"), std::string::npos);
  EXPECT_NE(log.find(payload), std::string::npos);
  EXPECT_EQ(log.find("skip:"), std::string::npos);

  RecordedClient n;
  n.client.SetURL(UrlOf(server, "/form"));
  try {
    n.client.Post();
    ADD_FAILURE() << "POST without a stream must raise";
  } catch (const EHttpException& e) {
    EXPECT_EQ(e.ErrorCode(), httperrNoData);
  }
  try {
    n.client.SetRequestVer("2.0");
    ADD_FAILURE() << "version 2.0 must be refused";
  } catch (const EHttpException& e) {
    EXPECT_EQ(e.ErrorCode(), httperrVersion);
    EXPECT_STREQ(e.what(), "Insupported HTTP version");
  }
  // A refused version leaves the previous one in place.
  EXPECT_EQ(n.client.RequestVer(), "1.0");
}

TEST(HttpClient, PutTakesTheLocationOfWhatItMade)
{
  TestServer server(ScriptedServer(
      {{"/store", {Send("HTTP/1.0 201 Created\r\nLocation:  /store/7 \r\nContent-Length: 0\r\n\r\n")}}}));
  RecordedClient c;
  TMemoryStream data;
  data.WriteBuffer("thing", 5);
  data.SetPosition(0);
  c.client.SetSendStream(&data);
  c.client.SetURL(UrlOf(server, "/store"));
  c.client.Put();
  EXPECT_EQ(c.client.StatusCode(), 201);
  EXPECT_EQ(c.client.CurrentLocation(), "/store/7") << "as the answer names it, not followed";
}

TEST(HttpClient, NginxRangesAndKeptConnection)
{
  // Runs an external server from the config in the servers directory, with its error log in the
  // server's own directory.
  TestServer nginx({"nginx", "-p", "{dir}", "-c", "@{servers}/nginx.conf", "-e", "{dir}/error.log"});
  std::string data;
  // 37,500 lines of eight bytes each make exactly 300,000 bytes.
  for (int i = 0; data.size() < 300'000; ++i) data += Format("%07d\n", i);
  nginx.WriteFile("f.bin", data);

  RecordedClient c;
  c.client.SetRequestVer("1.1");
  c.client.SetURL(UrlOf(nginx, "/f.bin"));
  // The HEAD under 1.1 leaves the connection open for the ranged GET that follows.
  c.client.Head();
  EXPECT_EQ(c.client.ContentLength(), static_cast<int64_t>(data.size()));
  EXPECT_EQ(c.client.AcceptRanges(), "bytes");

  // Resuming: the rest from byte 100000, on the same connection.
  c.client.SetContentRangeBegin("100000");
  // The range 100000-299999 asks for the last 200,000 bytes.
  c.client.SetContentRangeEnd(std::to_string(data.size() - 1));
  c.client.Get();
  EXPECT_EQ(c.client.StatusCode(), 206);
  EXPECT_EQ(c.client.ContentLength(), static_cast<int64_t>(data.size() - 100'000));
  EXPECT_TRUE(c.Body() == data.substr(100'000));
  EXPECT_EQ(c.client.ContentRangeBegin(), "100000");

  // Past the end: 416, whose "bytes */N" leaves the range as asked.
  c.body.Clear();
  // The begin is 300,000, one past the last byte, and there is no end.
  c.client.SetContentRangeBegin(std::to_string(data.size()));
  c.client.SetContentRangeEnd("");
  EXPECT_EQ(c.TryGet(), 416);
  EXPECT_EQ(c.client.ContentRangeBegin(), std::to_string(data.size()));
  EXPECT_EQ(c.client.ContentRangeEnd(), "");
}

TEST(HttpClient, HandlersMayPumpMessages)
{
  // A handler that keeps the windows alive runs the message loop inside a
  // delivery: what arrives meanwhile is read afterwards, in order.
  Steps steps{Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")};
  std::string want;
  for (int i = 0; i < 20; ++i) {
    // Each piece is nine bytes, so each size line is "9".
    std::string piece = Format("piece %02d;", i);
    want += piece;
    steps.push_back(Send(Format("%x\r\n", static_cast<unsigned>(piece.size())) + piece + "\r\n"));
    steps.push_back(Pause(0.01));
  }
  steps.push_back(Send("0\r\n\r\n"));
  TestServer server(ScriptedServer({{"/", steps}}));
  RecordedClient c;
  c.client.SetURL(UrlOf(server, "/"));
  // Pumping for 30 inside each delivery lets later chunks arrive while the handler is still
  // running.
  c.client.OnDocData = THttpDataEvent::From([](TObject*, const char*, int) { PumpFor(30); });
  c.client.Get();
  EXPECT_EQ(c.Body(), want);
  EXPECT_EQ(c.events, (std::vector<std::string>{"docbegin", "docend", "done 0"}));
}
