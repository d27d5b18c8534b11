// Relocation: absolute, host-relative and path-relative locations, another
// port, other schemes, the count and its maximum, and kept connections.
#include <gtest/gtest.h>

#include <algorithm>

#include "net/NetUrl.h"
#include "tests/net/HttpTestUtil.h"

using namespace kestr::test;

namespace {

// Redirect builds an HTTP/1.0 head with a status and a Location, and extra lines go before the
// blank line. Without a Content-Length in extra, the answer ends when the server closes.
std::string Redirect(int status, const std::string& location, const std::string& extra = "")
{
  return "HTTP/1.0 " + std::to_string(status) + " Moved\r\nLocation: " + location + "\r\n" + extra + "\r\n";
}

// The length is taken from the body, so Ok("rooted") sends Content-Length: 6.
std::string Ok(const std::string& body)
{
  return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

// Every case relocates once and ends at a 200. The checks cover absolute, network-path,
// host-rooted, path-relative and query-only locations, plus dot segments, surrounding blanks, an
// upper-case scheme and a scheme with no host.
TEST(HttpRelocation, FollowsEveryKindOfLocation)
{
  TestServer other(ScriptedServer({{"/there", {Send(Ok("other port"))}}}));
  const std::string otherUrl = UrlOf(other, "/there");
  // The Route with a third argument answers its first request with the redirect and the following
  // one with "page 2". Both hit the same path, and only the query differs.
  TestServer server(ScriptedServer({
      {"/abs", {Send(Redirect(301, otherUrl))}},
      {"/rooted", {Send(Redirect(302, "/a/b/target?x=1", "Content-Length: 5\r\n") + "moved")}},
      {"/a/b/target", {Send(Ok("rooted"))}},
      {"/a/b/c/page", {Send(Redirect(302, "../d#frag", "Content-Type: text/html\r\n") + "<HTML>\r\nmoved\r\n")}},
      {"/a/b/d", {Send(Ok("parent"))}},
      {"/a/b/c/rel", {Send(Redirect(303, "sibling"))}},
      {"/a/b/c/sibling", {Send(Ok("sibling"))}},
      {"/a/b/c/dot", {Send(Redirect(307, "./sibling"))}},
      {"/net", {Send(Redirect(302, "//127.0.0.1:" + std::to_string(other.Port()) + "/there"))}},
      // A query alone keeps the path it is read against.
      Route("/a/b/page", {Send(Redirect(302, "?p=2"))}, {{Send(Ok("page 2"))}}),
      {"/a/b/c/deep", {Send(Redirect(302, "../../../../g"))}},
      {"/g", {Send(Ok("root"))}},
      {"/a/b/c/folder", {Send(Redirect(302, "./"))}},
      {"/a/b/c/", {Send(Ok("folder"))}},
      {"/a/b/c/params", {Send(Redirect(302, " g;x?y#s "))}},
      {"/a/b/c/g;x", {Send(Ok("params"))}},
      {"/a/b/c/dots", {Send(Redirect(302, "/a/./b/../x"))}},
      {"/a/x", {Send(Ok("dots"))}},
      {"/upper", {Send(Redirect(302, "HTTP://127.0.0.1:" + std::to_string(other.Port()) + "/there"))}},
      {"/a/b/c/schemed", {Send(Redirect(302, "http:sibling"))}},
      // The answer at the new address is read by its own head alone.
      {"/sized", {Send(Redirect(302, "/unsized", "Content-Length: 5\r\n") + "moved")}},
      {"/unsized", {Send("HTTP/1.0 200 OK\r\n\r\nno length")}},
  }));
  // base is the server's address without a path, and each expected location appends to it.
  const std::string base = UrlOf(server, "");
  struct Case {
    const char* path;
    std::string body;
    std::string location;
  } cases[] = {
      {"/abs", "other port", otherUrl},
      {"/rooted", "rooted", base + "/a/b/target?x=1"},
      {"/a/b/c/page", "parent", base + "/a/b/d#frag"},
      {"/a/b/c/rel", "sibling", base + "/a/b/c/sibling"},
      {"/a/b/c/dot", "sibling", base + "/a/b/c/sibling"},
      {"/net", "other port", otherUrl},
      {"/a/b/page", "page 2", base + "/a/b/page?p=2"},
      {"/a/b/c/deep", "root", base + "/g"},
      {"/a/b/c/folder", "folder", base + "/a/b/c/"},
      {"/a/b/c/params", "params", base + "/a/b/c/g;x?y#s"},
      {"/a/b/c/dots", "dots", base + "/a/x"},
      {"/upper", "other port", otherUrl},
      {"/a/b/c/schemed", "sibling", base + "/a/b/c/sibling"},
      {"/sized", "no length", base + "/unsized"},
  };
  for (const Case& k : cases) {
    RecordedClient c;
    c.client.SetURL(UrlOf(server, k.path));
    c.client.Get();
    EXPECT_EQ(c.client.StatusCode(), 200) << k.path;
    // For /sized, the redirect's Content-Length of 5 must not carry over. The final answer has no
    // length and is read until the server closes.
    EXPECT_EQ(c.Body(), k.body) << k.path << ": only the final document is kept";
    EXPECT_EQ(c.client.CurrentLocation(), k.location) << k.path;
    EXPECT_EQ(c.Count("location"), 1) << k.path;
    // The redirect bodies, such as "moved" and the <HTML> lines, never start a document.
    EXPECT_EQ(c.Count("docbegin"), 1) << k.path << ": a relocation's own body is not the document";
    EXPECT_EQ(c.Count("done 0"), 1) << k.path;
    // Whether the client closed the connection to move on or the server
    // ended the answer by closing it, one relocation counts once.
    EXPECT_EQ(c.client.LocationChangeCurCount(), 1) << k.path;
  }
  auto heads = LoggedRequests(server);
  // The request lines must carry the query but drop the fragment: #s is kept in CurrentLocation
  // yet not sent.
  for (const char* line : {"GET /a/b/target?x=1 HTTP/1.0", "GET /a/b/page?p=2 HTTP/1.0", "GET /a/b/c/g;x?y HTTP/1.0"}) {
    bool seen = false;
    // rfind(line, 0) == 0 tests whether h starts with line.
    for (const auto& h : heads) seen = seen || h.rfind(line, 0) == 0;
    EXPECT_TRUE(seen) << line;
  }
}

TEST(HttpRelocation, ReferencesResolveAsTheUrlStandardSays)
{
  // The examples of RFC 3986 section 5.4, against its own base.
  const std::string base = "http://a/b/c/d;p?q";
  // Each pair is a reference and the absolute URL it must resolve to. For example, "g;x=1/../y"
  // drops the g;x=1 segment and gives /b/c/y. Dot segments after "?" or "#" stay as they are.
  const std::pair<const char*, const char*> cases[] = {
      {"g:h", "g:h"},          {"g", "http://a/b/c/g"},          {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"}, {"/g", "http://a/g"},           {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"}, {"g?y", "http://a/b/c/g?y"}, {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"}, {"g?y#s", "http://a/b/c/g?y#s"}, {";x", "http://a/b/c/;x"},
      {"g;x", "http://a/b/c/g;x"}, {"g;x?y#s", "http://a/b/c/g;x?y#s"}, {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},   {"./", "http://a/b/c/"},          {"..", "http://a/b/"},
      {"../", "http://a/b/"},   {"../g", "http://a/b/g"},         {"../..", "http://a/"},
      {"../../", "http://a/"},  {"../../g", "http://a/g"},        {"../../../g", "http://a/g"},
      {"../../../../g", "http://a/g"}, {"/./g", "http://a/g"},    {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."}, {".g", "http://a/b/c/.g"},       {"g..", "http://a/b/c/g.."},
      {"..g", "http://a/b/c/..g"}, {"./../g", "http://a/b/g"},    {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"}, {"g/../h", "http://a/b/c/h"}, {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "http://a/b/c/y"}, {"g?y/./x", "http://a/b/c/g?y/./x"}, {"g?y/../x", "http://a/b/c/g?y/../x"},
      {"g#s/./x", "http://a/b/c/g#s/./x"}, {"g#s/../x", "http://a/b/c/g#s/../x"},
      {"http:g", "http://a/b/c/g"},  // the same scheme without a host reads as relative
      {"HTTPS://h/x", "https://h/x"}, {"ftp://h/../x", "ftp://h/x"},
  };
  for (const auto& [reference, target] : cases) EXPECT_EQ(ResolveReference(base, reference), target) << reference;
  // UrlScheme lower-cases the scheme, returns empty for a reference that starts with "//", and
  // returns empty when the first character is a digit.
  EXPECT_EQ(UrlScheme("FTP://h/x"), "ftp");
  EXPECT_EQ(UrlScheme("//h/x"), "");
  EXPECT_EQ(UrlScheme("1a:b"), "");  // no scheme begins with a digit
}

// A relocation to any scheme other than http makes Get throw EHttpException with 501. The client
// records httperrLocationScheme and stays at the URL it asked for.
TEST(HttpRelocation, AnotherSchemeEndsTheRequestWithItsOwnError)
{
  TestServer other(ScriptedServer({{"/there", {Send(Ok("never"))}}}));
  const std::string otherPort = std::to_string(other.Port());
  struct Case {
    const char* path;
    std::string location;
    const char* reason;
  } cases[] = {
      {"/ftp", "ftp://127.0.0.1:" + otherPort + "/there", "Protocol \"ftp\" not implemented"},
      {"/https", "https://127.0.0.1:" + otherPort + "/there", "Protocol \"https\" not implemented"},
      {"/upper", "FTP://127.0.0.1/there", "Protocol \"ftp\" not implemented"},
      {"/mail", "mailto:someone@example.test", "Protocol \"mailto\" not implemented"},
      {"/script", "javascript:go()", "Protocol \"javascript\" not implemented"},
  };
  std::vector<Route> routes;
  // Each redirect carries a 4-byte body, so the check that docbegin never fires shows the body was
  // not handed over as a document.
  for (const Case& k : cases)
    routes.push_back({k.path, {Send(Redirect(302, k.location, "Content-Length: 4\r\n") + "body")}});
  TestServer server(ScriptedServer(routes));
  for (const Case& k : cases) {
    RecordedClient c;
    c.client.SetURL(UrlOf(server, k.path));
    try {
      c.client.Get();
      ADD_FAILURE() << k.path << ": no error";
    } catch (const EHttpException& e) {
      EXPECT_EQ(e.ErrorCode(), 501) << k.path;
      EXPECT_STREQ(e.what(), k.reason) << k.path;
    }
    EXPECT_EQ(c.client.StatusCode(), 501) << k.path;
    EXPECT_EQ(c.client.RequestDoneError(), httperrLocationScheme) << k.path;
    EXPECT_EQ(c.client.CurrentLocation(), UrlOf(server, k.path)) << k.path << ": not moved";
    EXPECT_EQ(c.client.LocationChangeCurCount(), 0) << k.path;
    EXPECT_EQ(c.Count("location"), 0) << k.path;
    EXPECT_EQ(c.Count("docbegin"), 0) << k.path << ": the relocation's body is not the document";
    EXPECT_EQ(c.Count("done " + std::to_string(httperrLocationScheme)), 1) << k.path;
    EXPECT_EQ(c.client.State(), httpReady) << k.path;
  }
  // Each path is asked exactly once, so a refused relocation is not retried.
  EXPECT_EQ(LoggedRequests(server).size(), std::size(cases));
  EXPECT_TRUE(LoggedRequests(other).empty()) << "nothing was asked of the other address";
}

// A location may hold blanks and control characters; on the request line
// each would cut the target into other words, so each goes percent-encoded,
// directly and through a proxy alike.
TEST(HttpRelocation, ABlankOrAControlInALocationIsSentEncoded)
{
  // location is what the server sends in the header, and target is the percent-encoded form the
  // next request line must carry.
  struct Case {
    const char* path;
    std::string location;
    const char* target;  // as the request line carries it
  } cases[] = {
      {"/blank", "/next y", "/next%20y"},
      {"/tab", "/a\tb", "/a%09b"},
      {"/cr", "/c\rd", "/c%0Dd"},
      {"/escape", "/e\x1b" "f?q=1 2", "/e%1Bf?q=1%202"},
      {"/delete", "/g\x7fh", "/g%7Fh"},
  };
  std::vector<Route> routes;
  for (const Case& k : cases) {
    routes.push_back({k.path, {Send(Redirect(302, k.location))}});
    // The second route listens at the encoded path without its query. For example,
    // "/e%1Bf?q=1%202" becomes "/e%1Bf". It answers with the original path, so the body names the
    // case.
    routes.push_back({std::string(k.target).substr(0, std::string(k.target).find('?')), {Send(Ok(k.path))}});
  }
  TestServer server(ScriptedServer(routes));
  // Each case runs once directly and once through the server as proxy, so the log must hold every
  // target exactly once in each form.
  for (bool proxied : {false, true}) {
    for (const Case& k : cases) {
      RecordedClient c;
      if (proxied) {
        // The server itself stands for the proxy: it reads the path out of
        // the whole address.
        c.client.SetProxy("127.0.0.1");
        c.client.SetProxyPort(std::to_string(server.Port()));
      }
      c.client.SetURL(UrlOf(server, k.path));
      try {
        c.client.Get();
      } catch (const EHttpException& e) {
        ADD_FAILURE() << k.path << ": " << e.what();
      }
      EXPECT_EQ(c.Body(), k.path) << k.path;
    }
  }
  const auto heads = LoggedRequests(server);
  for (const Case& k : cases) {
    const std::string direct = std::string("GET ") + k.target + " HTTP/1.0\n";
    // Through a proxy the request line carries the whole address, which UrlOf builds from the
    // already-encoded target.
    const std::string proxied = "GET " + UrlOf(server, k.target) + " HTTP/1.0\n";
    EXPECT_EQ(std::count_if(heads.begin(), heads.end(), [&](const std::string& h) { return h.rfind(direct, 0) == 0; }),
              1)
        << k.target;
    EXPECT_EQ(std::count_if(heads.begin(), heads.end(), [&](const std::string& h) { return h.rfind(proxied, 0) == 0; }),
              1)
        << k.target;
  }
}

// Neither a 201 nor a 200 with a Location header is followed, so /elsewhere is never asked, and
// the log holds just the two requests.
TEST(HttpRelocation, OnlyRedirectionsMove)
{
  TestServer server(ScriptedServer({
      {"/created", {Send("HTTP/1.0 201 Created\r\nLocation: /elsewhere\r\nContent-Length: 4\r\n\r\nmade")}},
      {"/error", {Send("HTTP/1.0 200 OK\r\nLocation: /elsewhere\r\n\r\nstay")}},
      {"/elsewhere", {Send(Ok("wrong"))}},
  }));
  for (const char* path : {"/created", "/error"}) {
    RecordedClient c;
    c.client.SetURL(UrlOf(server, path));
    c.client.Get();
    EXPECT_EQ(c.Count("location"), 0) << path;
    EXPECT_NE(c.Body(), "wrong") << path;
    EXPECT_EQ(c.client.CurrentLocation(), UrlOf(server, path)) << path;
  }
  EXPECT_EQ(LoggedRequests(server).size(), 2u);

  // Not following: the 3xx answer is the result, without an exception.
  TestServer moved(ScriptedServer({{"/m", {Send(Redirect(302, "/x"))}}}));
  RecordedClient n;
  // With following turned off, the 302 is the result, and TryGet gives 0 because nothing is
  // raised.
  n.client.SetFollowRelocation(false);
  n.client.SetURL(UrlOf(moved, "/m"));
  EXPECT_EQ(n.TryGet(), 0);
  EXPECT_EQ(n.client.StatusCode(), 302);
}

// With a maximum of 5, the server sees the first request plus 5 relocations, 6 in all. The handler
// is told 6, the count that would exceed the maximum. The request then ends normally with the 302.
TEST(HttpRelocation, LoopEndsAtTheMaximum)
{
  TestServer server(ScriptedServer({{"/loop", {Send(Redirect(302, "/loop"))}}}));
  RecordedClient c;
  c.client.SetURL(UrlOf(server, "/loop"));
  c.client.SetLocationChangeMaxCount(5);
  std::vector<int> exceeded;
  c.client.OnLocationChangeExceeded =
      THttpLocationChangeExceeded::From([&](TObject*, int count, bool&) { exceeded.push_back(count); });
  EXPECT_EQ(c.TryGet(), 0);
  EXPECT_EQ(c.client.StatusCode(), 302);
  EXPECT_EQ(c.Count("done 0"), 1);
  EXPECT_EQ(exceeded, std::vector<int>{6});
  EXPECT_EQ(LoggedRequests(server).size(), 6u) << "the first request and five relocations";
  // The same client asked again counts afresh.
  exceeded.clear();
  // The same client asked again starts its count at 0, so another 6 requests bring the log to 12.
  EXPECT_EQ(c.TryGet(), 0);
  EXPECT_EQ(exceeded, std::vector<int>{6});
  EXPECT_EQ(LoggedRequests(server).size(), 12u);

  // A handler may allow more.
  RecordedClient more;
  more.client.SetURL(UrlOf(server, "/loop"));
  more.client.SetLocationChangeMaxCount(2);
  int asked = 0;
  // asked is 1, 2 and 3 on the first three calls, so allow is true and the loop goes on. On the
  // fourth call asked < 4 is false, which stops it and leaves the 302.
  more.client.OnLocationChangeExceeded = THttpLocationChangeExceeded::From([&](TObject*, int, bool& allow) {
    ++asked;
    allow = asked < 4;
  });
  more.client.Get();
  EXPECT_EQ(asked, 4);
  EXPECT_EQ(more.client.StatusCode(), 302);
  EXPECT_EQ(more.Count("done 0"), 1);
}

// Each case makes hops relocations before the 200. With the default limit, 20 relocations arrive
// after 21 requests. At 21, the 21st relocation is counted but not followed.
TEST(HttpRelocation, TwentyHopsAreAllowedByDefault)
{
  // Each hop goes over a new connection (HTTP/1.0 answers without a length).
  struct Case {
    int hops;
    int status;
  } cases[] = {{20, 200}, {21, 302}};
  for (const Case& k : cases) {
    // more holds the answers after the first request: hops - 1 redirects and then the 200. So the
    // 200 is answer number hops + 1.
    std::vector<Steps> more(k.hops - 1, Steps{Send(Redirect(302, "/hop"))});
    more.push_back({Send(Ok("arrived"))});
    TestServer server(ScriptedServer({Route("/hop", {Send(Redirect(302, "/hop"))}, more)}));
    RecordedClient c;
    c.client.SetURL(UrlOf(server, "/hop"));
    EXPECT_EQ(c.TryGet(), 0) << k.hops;
    EXPECT_EQ(c.client.StatusCode(), k.status) << k.hops;
    EXPECT_EQ(c.client.LocationChangeCurCount(), std::min(k.hops, 21)) << k.hops;
    // For 20 hops the log holds 21 requests. For 21 hops it also holds 21, because the last
    // relocation is never requested.
    EXPECT_EQ(LoggedRequests(server).size(), static_cast<size_t>(std::min(k.hops, 20) + 1)) << k.hops;
  }
}

// The 302 has Content-Length 0 over HTTP/1.1, so the client can follow it on the connection it
// already has. "c0001" shows there was no second connection.
TEST(HttpRelocation, OverAKeptConnection)
{
  TestServer server(ScriptedServer({
      {"/first", {Send("HTTP/1.1 302 Found\r\nLocation: /second\r\nContent-Length: 0\r\n\r\n"), Keep()}},
      {"/second", {Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nc{conn}"), Keep()}},
  }));
  RecordedClient c;
  c.client.SetRequestVer("1.1");
  c.client.SetURL(UrlOf(server, "/first"));
  c.client.Get();
  EXPECT_EQ(c.client.StatusCode(), 200);
  EXPECT_EQ(c.Body(), "c0001") << "the same connection carried both";
  EXPECT_EQ(c.client.LocationChangeCurCount(), 1);
}

TEST(HttpRelocation, PostBecomesGet)
{
  TestServer server(ScriptedServer({
      {"/form", {Send(Redirect(302, "/result"))}},
      {"/result", {Send(Ok("result"))}},
  }));
  RecordedClient c;
  TMemoryStream data;
  // WriteBuffer leaves the position after the three bytes. Rewinding with SetPosition(0) lets Post
  // send them from the start.
  data.WriteBuffer("a=1", 3);
  data.SetPosition(0);
  // The client holds a pointer to data, which has to stay alive until Post returns.
  c.client.SetSendStream(&data);
  c.client.SetURL(UrlOf(server, "/form"));
  c.client.Post();
  EXPECT_EQ(c.Body(), "result");
  // After a 302 the follow-up is a GET, and RequestType reports that change.
  EXPECT_EQ(c.client.RequestType(), httpGET);
  auto heads = LoggedRequests(server);
  ASSERT_EQ(heads.size(), 3u);
  EXPECT_EQ(heads[0].rfind("POST /form", 0), 0u);
  // The logged POST body "a=1" is its own entry between the two heads, which is why three entries
  // are expected.
  EXPECT_EQ(heads[1], "a=1");
  EXPECT_EQ(heads[2].rfind("GET /result", 0), 0u);
}
