// Relocation: absolute, host-relative and path-relative locations, another
// port, the count and its maximum, and kept connections.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/net/HttpTestUtil.h"

using namespace kestr::test;

namespace {

std::string Redirect(int status, const std::string& location, const std::string& extra = "")
{
  return "HTTP/1.0 " + std::to_string(status) + " Moved\r\nLocation: " + location + "\r\n" + extra + "\r\n";
}

std::string Ok(const std::string& body)
{
  return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

TEST(HttpRelocation, FollowsEveryKindOfLocation)
{
  TestServer other(ScriptedServer({{"/there", {Send(Ok("other port"))}}}));
  const std::string otherUrl = UrlOf(other, "/there");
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
  }));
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
  };
  for (const Case& k : cases) {
    RecordedClient c;
    c.client.SetURL(UrlOf(server, k.path));
    c.client.Get();
    EXPECT_EQ(c.client.StatusCode(), 200) << k.path;
    EXPECT_EQ(c.Body(), k.body) << k.path << ": only the final document is kept";
    EXPECT_EQ(c.client.CurrentLocation(), k.location) << k.path;
    EXPECT_EQ(c.Count("location"), 1) << k.path;
    EXPECT_EQ(c.Count("docbegin"), 1) << k.path << ": a relocation's own body is not the document";
    EXPECT_EQ(c.Count("done 0"), 1) << k.path;
    // Whether the client closed the connection to move on or the server
    // ended the answer by closing it, one relocation counts once.
    EXPECT_EQ(c.client.LocationChangeCurCount(), 1) << k.path;
  }
  auto heads = LoggedRequests(server);
  bool sawQuery = false;
  for (const auto& h : heads) sawQuery = sawQuery || h.rfind("GET /a/b/target?x=1 HTTP/1.0", 0) == 0;
  EXPECT_TRUE(sawQuery);
}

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
  n.client.SetFollowRelocation(false);
  n.client.SetURL(UrlOf(moved, "/m"));
  EXPECT_EQ(n.TryGet(), 0);
  EXPECT_EQ(n.client.StatusCode(), 302);
}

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

  // A handler may allow more.
  RecordedClient more;
  more.client.SetURL(UrlOf(server, "/loop"));
  more.client.SetLocationChangeMaxCount(2);
  int asked = 0;
  more.client.OnLocationChangeExceeded = THttpLocationChangeExceeded::From([&](TObject*, int, bool& allow) {
    ++asked;
    allow = asked < 4;
  });
  more.client.Get();
  EXPECT_EQ(asked, 4);
  EXPECT_EQ(more.client.StatusCode(), 302);
  EXPECT_EQ(more.Count("done 0"), 1);
}

TEST(HttpRelocation, TwentyHopsAreAllowedByDefault)
{
  // Each hop goes over a new connection (HTTP/1.0 answers without a length).
  struct Case {
    int hops;
    int status;
  } cases[] = {{20, 200}, {21, 302}};
  for (const Case& k : cases) {
    std::vector<Steps> more(k.hops - 1, Steps{Send(Redirect(302, "/hop"))});
    more.push_back({Send(Ok("arrived"))});
    TestServer server(ScriptedServer({Route("/hop", {Send(Redirect(302, "/hop"))}, more)}));
    RecordedClient c;
    c.client.SetURL(UrlOf(server, "/hop"));
    EXPECT_EQ(c.TryGet(), 0) << k.hops;
    EXPECT_EQ(c.client.StatusCode(), k.status) << k.hops;
    EXPECT_EQ(c.client.LocationChangeCurCount(), std::min(k.hops, 21)) << k.hops;
    EXPECT_EQ(LoggedRequests(server).size(), static_cast<size_t>(std::min(k.hops, 20) + 1)) << k.hops;
  }
}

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
  data.WriteBuffer("a=1", 3);
  data.SetPosition(0);
  c.client.SetSendStream(&data);
  c.client.SetURL(UrlOf(server, "/form"));
  c.client.Post();
  EXPECT_EQ(c.Body(), "result");
  EXPECT_EQ(c.client.RequestType(), httpGET);
  auto heads = LoggedRequests(server);
  ASSERT_EQ(heads.size(), 3u);
  EXPECT_EQ(heads[0].rfind("POST /form", 0), 0u);
  EXPECT_EQ(heads[1], "a=1");
  EXPECT_EQ(heads[2].rfind("GET /result", 0), 0u);
}
