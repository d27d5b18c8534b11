// The test-server glue itself: a program under Wine starts a Linux server,
// talks to it over Winsock, and the server stops when the test lets go.
#include <gtest/gtest.h>

#include "tests/support/TestServer.h"

using namespace kestr::test;

TEST(TestServer, ServesAFileAndScriptedBytesOverWinsock)
{
  std::string root = MakeTempDir();
  WriteWholeFile(root + "/hello.txt", "hello, wine");
  TestServer server(TestServer::HttpArgs(root, R"({"routes": {"/raw": [{"send": "HTTP/1.0 200 OK\r\n\r\nexact"}]}})"));

  std::string reply = ExchangeRaw(server.Port(), "GET /hello.txt HTTP/1.0\r\n\r\n");
  EXPECT_EQ(reply.substr(0, 15), "HTTP/1.1 200 OK");
  EXPECT_EQ(reply.substr(reply.size() - 11), "hello, wine");

  reply = ExchangeRaw(server.Port(), "GET /hello.txt HTTP/1.0\r\nRange: bytes=7-\r\n\r\n");
  EXPECT_NE(reply.find("206 Partial Content"), std::string::npos);
  EXPECT_EQ(reply.substr(reply.size() - 4), "wine");

  EXPECT_EQ(ExchangeRaw(server.Port(), "GET /raw HTTP/1.0\r\n\r\n"), "HTTP/1.0 200 OK\r\n\r\nexact");
  EXPECT_NE(server.ReadFile("requests.log").find("GET /raw HTTP/1.0"), std::string::npos);
}

TEST(TestServer, StopsWhenTheTestLetsGo)
{
  int port = 0;
  {
    TestServer server(TestServer::HttpArgs());
    port = server.Port();
    EXPECT_NE(ExchangeRaw(port, "GET /missing HTTP/1.0\r\n\r\n").find("404"), std::string::npos);
  }
  EXPECT_EQ(ExchangeRaw(port, "GET / HTTP/1.0\r\n\r\n"), "");
}
