// squid, the proxy users meet most, as a real peer: a plain proxy, a proxy
// asking for Basic or NTLM credentials (its fake helpers run the real
// exchanges), and in accelerator mode a server that asks for NTLM with a 401.
#include <gtest/gtest.h>

#include "tests/net/HttpTestUtil.h"

using namespace kestr::test;

namespace {

// squid of one kind (a squid*.conf of tests/servers behind
// squid-base.conf, with {origin} filled in), as nobody when started by
// root. Its orderly shutdown takes seconds: it is killed. Its shared memory
// carries the launcher's own service name, so squids of other test runs
// never meet it, and the launcher removes it.
std::unique_ptr<TestServer> Squid(const std::string& kind, int originPort = 0)
{
  std::string config = ReadWholeFile(ServersDir() + "/squid-base.conf") + ReadWholeFile(ServersDir() + "/" + kind);
  for (size_t at; (at = config.find("{origin}")) != std::string::npos;) config.replace(at, 8, std::to_string(originPort));
  std::string file = MakeTempDir() + "/" + kind;
  WriteWholeFile(file, config);
  return std::make_unique<TestServer>(
      std::vector<std::string>{"sh", "{servers}/unprivileged.sh", "{dir}", "squid", "-N", "-n", "{name}", "-d", "1", "-f", "@" + file},
      true, TestServer::StopBy::Kill);
}

// A document of every byte value, big enough to span many reads.
std::string Document()
{
  std::string doc;
  for (uint32_t i = 0; i < 300000; ++i) doc += static_cast<char>((i * 7919) >> 3);
  return doc;
}

// An origin serving Document() as /doc.
struct Origin {
  std::string root = MakeTempDir();
  std::string doc = Document();
  TestServer server{(WriteWholeFile(root + "/doc", doc), TestServer::HttpArgs(root))};
};

// A recorded client that notes for each request head it sends the number
// of connections opened so far (each new one starts with a name lookup).
struct SquidClient : RecordedClient {
  std::vector<int> heads;
  int connections = 0;
  SquidClient()
  {
    client.OnRequestHeaderBegin = TNotifyEvent::From([this](TObject*) { heads.push_back(connections); });
    client.OnStateChange = TNotifyEvent::From([this](TObject*) { connections += client.State() == httpDnsLookup; });
  }
  void ThroughProxy(const TestServer& proxy)
  {
    client.SetProxy("127.0.0.1");
    client.SetProxyPort(std::to_string(proxy.Port()));
  }
};

// For each request version, the connection each head of an NTLM exchange
// goes on.
std::vector<std::pair<std::string, std::vector<int>>> Exchanges()
{
  return {{"1.0", {1, 2, 2}}, {"1.1", {1, 1, 1}}};
}

}  // namespace

TEST(HttpSquid, PlainProxy)
{
  Origin origin;
  auto proxy = Squid("squid.conf");
  SquidClient c;
  c.ThroughProxy(*proxy);
  c.client.SetURL(UrlOf(origin.server, "/doc"));
  c.client.Get();
  EXPECT_EQ(c.client.StatusCode(), 200);
  EXPECT_TRUE(c.Body() == origin.doc) << c.Body().size();
  EXPECT_EQ(c.client.RequestDoneError(), 0);
}

TEST(HttpSquid, ProxyAskingForBasicCredentials)
{
  Origin origin;
  auto proxy = Squid("squid-basic.conf");
  SquidClient c;
  c.ThroughProxy(*proxy);
  c.client.SetProxyUsername("kestr");
  c.client.SetProxyPassword("s3cret");
  c.client.SetURL(UrlOf(origin.server, "/doc"));
  c.client.Get();
  EXPECT_EQ(c.client.StatusCode(), 200);
  EXPECT_TRUE(c.Body() == origin.doc) << c.Body().size();
  EXPECT_EQ(c.heads.size(), 2u);

  // Without credentials the 407 is the answer, and no exception.
  SquidClient none;
  none.ThroughProxy(*proxy);
  none.client.SetURL(UrlOf(origin.server, "/doc"));
  EXPECT_EQ(none.TryGet(), 0);
  EXPECT_EQ(none.client.StatusCode(), 407);
  EXPECT_EQ(none.heads.size(), 1u);
}

TEST(HttpSquid, NtlmWithTheProxyOnOneConnection)
{
  Origin origin;
  auto proxy = Squid("squid-ntlm.conf");
  // The first request is refused on a connection of its own under HTTP/1.0;
  // negotiate and authenticate share one (the connection the counts say).
  for (const auto& [version, heads] : Exchanges()) {
    SCOPED_TRACE(version);
    SquidClient c;
    c.client.SetRequestVer(version);
    c.ThroughProxy(*proxy);
    c.client.SetProxyUsername("kestr");
    c.client.SetProxyPassword("s3cret");
    c.client.SetURL(UrlOf(origin.server, "/doc"));
    c.client.Get();
    EXPECT_EQ(c.client.StatusCode(), 200);
    EXPECT_TRUE(c.Body() == origin.doc) << c.Body().size();
    EXPECT_EQ(c.heads, heads);
    EXPECT_EQ(c.Count("done 0"), 1);
  }
}

TEST(HttpSquid, NtlmWithAServerOnOneConnection)
{
  Origin origin;
  auto server = Squid("squid-ntlm-origin.conf", origin.server.Port());
  for (const auto& [version, heads] : Exchanges()) {
    SCOPED_TRACE(version);
    SquidClient c;
    c.client.SetRequestVer(version);
    c.client.SetUsername("kestr");
    c.client.SetPassword("s3cret");
    c.client.SetURL(UrlOf(*server, "/doc"));
    c.client.Get();
    EXPECT_EQ(c.client.StatusCode(), 200);
    EXPECT_TRUE(c.Body() == origin.doc) << c.Body().size();
    EXPECT_EQ(c.heads, heads);
    EXPECT_EQ(c.Count("done 0"), 1);
  }
  // Without credentials the server's 401 is the answer.
  SquidClient none;
  none.client.SetURL(UrlOf(*server, "/doc"));
  EXPECT_EQ(none.TryGet(), 0);
  EXPECT_EQ(none.client.StatusCode(), 401);
  ASSERT_GE(none.client.AuthHeaders().Count(), 1);
  EXPECT_EQ(none.client.AuthHeaders()[0], "NTLM");
}
