// Time limits of the client: a peer that never answers the connection, a
// SOCKS proxy that never answers, a server that never sends its head or
// stops inside the body: each request ends on its own with a clear error.
#include <gtest/gtest.h>

#include "tests/net/HttpTestUtil.h"

using namespace kestr::test;

namespace {

const std::string kHead10 = "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n";

void ShortLimits(THttpClient& client)
{
  client.SetConnectTimeLimit(300);
  client.SetHeadTimeLimit(300);
  client.SetSilenceTimeLimit(300);
}

}  // namespace

TEST(HttpTimeLimit, EachLimitEndsAPeerThatFallsSilent)
{
  TestServer unanswered({"{servers}/sockpeer.py", "{port}", "unanswered", "{port2}"});
  TestServer silentSocks({"{servers}/sockpeer.py", "{port}", "slowread", "100", "--stall", "30"});
  TestServer server(ScriptedServer({{"/nothing", {Pause(30)}},
                                    {"/half-head", {Send("HTTP/1.0 200 OK\r\nContent-Le"), Pause(30)}},
                                    {"/half-body", {Send(kHead10 + "abc"), Pause(30)}}}));
  struct Case {
    const char* what;
    std::string url;
    bool viaSocks;
    const char* reason;
    const char* body;
  };
  const Case cases[] = {
      {"connection never answered", "http://127.0.0.1:" + std::to_string(unanswered.Port2()) + "/", false,
       "Connection timed out (0.3 s)", ""},
      {"SOCKS proxy silent", UrlOf(server, "/half-body"), true, "Connection timed out (0.3 s)", ""},
      {"no head at all", UrlOf(server, "/nothing"), false, "No response from the server (0.3 s)", ""},
      {"head cut short", UrlOf(server, "/half-head"), false, "No response from the server (0.3 s)", ""},
      {"silence inside the body", UrlOf(server, "/half-body"), false, "The server stopped sending (0.3 s)", "abc"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    RecordedClient c;
    ShortLimits(c.client);
    if (k.viaSocks) {
      c.client.SetSocksServer("127.0.0.1");
      c.client.SetSocksPort(std::to_string(silentSocks.Port()));
    }
    c.client.SetURL(k.url);
    try {
      c.client.Get();
      ADD_FAILURE() << "no exception";
    } catch (const EHttpException& e) {
      EXPECT_EQ(e.ErrorCode(), 404);
      EXPECT_STREQ(e.what(), k.reason);
    }
    EXPECT_EQ(c.client.RequestDoneError(), httperrTimeout);
    EXPECT_EQ(c.events.back(), "done 10");
    EXPECT_EQ(c.Count("done 10"), 1);
    EXPECT_EQ(c.Body(), k.body);
    EXPECT_EQ(c.client.BodyIncomplete(), *k.body != 0);
    EXPECT_EQ(c.client.State(), httpReady);
  }
}

TEST(HttpTimeLimit, SlowButSteadyPeersAreNoSilence)
{
  // Bytes every 0.1 s keep a body alive past its 0.3 s silence limit; each
  // hop of a relocation has its own time for the head; a limit of 0 waits.
  Steps dribble{Send(kHead10)};
  for (char c = '0'; c <= '9'; ++c) dribble.insert(dribble.end(), {Pause(0.1), Send(std::string(1, c))});
  TestServer server(ScriptedServer({
      {"/dribble", dribble},
      {"/hop1", {Pause(0.2), Send("HTTP/1.0 302 Found\r\nLocation: /hop2\r\n\r\n")}},
      {"/hop2", {Pause(0.2), Send("HTTP/1.0 302 Found\r\nLocation: /hop3\r\n\r\n")}},
      {"/hop3", {Pause(0.2), Send(kHead10 + "0123456789")}},
      {"/late", {Pause(0.5), Send(kHead10 + "01234"), Pause(0.5), Send("56789")}},
  }));
  for (const char* path : {"/dribble", "/hop1", "/late"}) {
    SCOPED_TRACE(path);
    RecordedClient c;
    ShortLimits(c.client);
    if (std::string(path) == "/late") {
      c.client.SetHeadTimeLimit(0);
      c.client.SetSilenceTimeLimit(0);
    }
    c.client.SetURL(UrlOf(server, path));
    c.client.Get();
    EXPECT_EQ(c.client.StatusCode(), 200);
    EXPECT_EQ(c.Body(), "0123456789");
    EXPECT_EQ(c.client.RequestDoneError(), 0);
  }
}

TEST(HttpTimeLimit, NewClientsStartWithLimits)
{
  // No default waits for ever (0 would).
  const THttpTimeLimits saved = HttpDefaultTimeLimits;
  EXPECT_GT(saved.connect, 0);
  EXPECT_GT(saved.head, 0);
  EXPECT_GT(saved.silence, 0);
  // A client nobody sets a limit on ends a silent server by the defaults in
  // force when it was made.
  TestServer server(ScriptedServer({{"/nothing", {Pause(30)}}}));
  HttpDefaultTimeLimits = {300, 300, 300};
  RecordedClient c;
  HttpDefaultTimeLimits = saved;
  c.client.SetURL(UrlOf(server, "/nothing"));
  EXPECT_EQ(c.TryGet(), 404);
  EXPECT_EQ(c.client.RequestDoneError(), httperrTimeout);
  EXPECT_EQ(c.client.ReasonPhrase(), "No response from the server (0.3 s)");
}
