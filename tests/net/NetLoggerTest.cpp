// The trace sink of sockets.
#include <gtest/gtest.h>

#include "net/HttpClient.h"
#include "net/NetLogger.h"
#include "net/NetSocket.h"
#include "tests/net/SocketTestUtil.h"
#include "tests/support/TestServer.h"

using namespace kestr::test;

// Covers the event destination with a time stamp, the file destination without a name, and how
// changing the file name decides whether the log file is reopened and, with lfoOverwrite, emptied
// first.
TEST(NetLogger, DestinationsStampAndFile)
{
  TNetLogger logger(nullptr);
  std::vector<std::string> lines;
  logger.SetOnNetLogEvent(TNetLogEvent::From([&](TObject*, TLogOption, const std::string& m) { lines.push_back(m); }));
  // Only the event destination, with a stamp prepended to each message.
  logger.SetLogOptions(loDestEvent | loAddStamp);
  logger.WriteLog(nullptr, loWsockInfo, "hello");
  ASSERT_EQ(lines.size(), 1u);
  // "hh:nn:ss:zzz hello"
  EXPECT_EQ(lines[0].size(), 18u);
  // The stamp takes the first 12 characters; positions 2 and 8 hold the colons after the hours and
  // the seconds.
  EXPECT_EQ(lines[0].substr(12), " hello");
  EXPECT_EQ(lines[0][2], ':');
  EXPECT_EQ(lines[0][8], ':');

  // Writing to the file destination while no file name is set throws ELoggerException instead of
  // writing.
  logger.SetLogOptions(loDestFile);
  try {
    logger.WriteLog(nullptr, loWsockInfo, "x");
    FAIL();
  } catch (const ELoggerException& e) {
    EXPECT_EQ(std::string(e.what()), "File name empty");
  }

  std::string dir = MakeTempDir();
  // SetLogFileName takes a wide Windows-style path, so the temporary directory's path is converted
  // first.
  std::wstring name = UnixToWinPath(dir + "/trace.log");
  // The file already holds a line, so the output below shows that by default the log appends
  // rather than truncates.
  WriteWholeFile(dir + "/trace.log", "old\r\n");
  logger.SetLogFileName(name);
  logger.WriteLog(nullptr, loWsockInfo, "one");
  logger.SetLogFileName(UpperCase(name));  // same file: stays open
  logger.WriteLog(nullptr, loWsockInfo, "two");
  // Each message ends in CRLF and carries no stamp, since loAddStamp is no longer among the
  // options.
  EXPECT_EQ(ReadWholeFile(dir + "/trace.log"), "old\r\none\r\ntwo\r\n");

  // The overwrite option alone changes nothing for the open file; switching to another file and
  // back forces the reopen that empties it.
  logger.SetLogFileOption(lfoOverwrite);
  logger.SetLogFileName(UnixToWinPath(dir + "/other.log"));
  logger.SetLogFileName(name);  // reopened: emptied first
  logger.WriteLog(nullptr, loWsockInfo, "three");
  EXPECT_EQ(ReadWholeFile(dir + "/trace.log"), "three\r\n");
  logger.SetLogFileName(UpperCase(name));  // the same file: not emptied again
  logger.WriteLog(nullptr, loWsockInfo, "four");
  EXPECT_EQ(ReadWholeFile(dir + "/trace.log"), "three\r\nfour\r\n");
  EXPECT_EQ(lines.size(), 1u) << "no event without loDestEvent";
}

// A socket given a logger traces its own actions through it, and freeing the logger clears the
// socket's pointer so later calls never reach it.
TEST(NetLogger, SocketTracesAndForgetsAFreedLogger)
{
  // Allocated with new because Free destroys it; the test never deletes it itself.
  auto* logger = new TNetLogger(nullptr);
  std::vector<std::string> lines;
  logger->SetOnNetLogEvent(TNetLogEvent::From([&](TObject*, TLogOption, const std::string& m) { lines.push_back(m); }));
  logger->SetLogOptions(loDestEvent | loWsockInfo);
  TCustomNetSocket s(nullptr);
  s.SetNetLogger(logger);
  // CheckLogOptions answers from the attached logger's options: loWsockInfo is set, loWsockDump is
  // not.
  EXPECT_TRUE(s.CheckLogOptions(loWsockInfo));
  EXPECT_FALSE(s.CheckLogOptions(loWsockDump));
  s.SetAddr("127.0.0.1");
  // No one listens on this port; only the trace of the connect attempt matters, not its outcome.
  s.SetPort(std::to_string(UnusedPort()));
  s.Connect();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].rfind("TNetSocket will connect to 127.0.0.1:", 0), 0u) << lines[0];
  const size_t before = lines.size();
  s.Shutdown(1);
  ASSERT_GT(lines.size(), before) << "a shutdown is traced";
  const size_t traced = lines.size();
  // Freeing the logger notifies the socket, as the null NetLogger() on the next line shows.
  logger->Free();
  EXPECT_EQ(s.NetLogger(), nullptr);
  s.Shutdown(1);
  EXPECT_EQ(lines.size(), traced) << "the freed logger is asked nothing";
  s.Close();
}

// The client traces its login under loProtSpecInfo and hands the logger on to its control socket;
// freeing the logger clears both pointers.
TEST(NetLogger, AClientTracesItselfAndItsSocketAndForgetsAFreedLogger)
{
  TestServer server(TestServer::HttpArgs());
  auto* logger = new TNetLogger(nullptr);
  std::vector<std::string> lines;
  logger->SetOnNetLogEvent(TNetLogEvent::From([&](TObject*, TLogOption, const std::string& m) { lines.push_back(m); }));
  logger->SetLogOptions(loDestEvent | loWsockInfo | loProtSpecInfo);
  THttpClient client(nullptr);
  client.SetNetLogger(logger);
  client.SetURL("http://127.0.0.1:" + std::to_string(server.Port()) + "/");
  try {
    client.Get();
  } catch (const EHttpException&) {
    // The status does not matter here: the traces do.
  }
  // True when any collected line starts with start; rfind(start, 0) == 0 is a prefix test.
  auto traced = [&](const std::string& start) {
    for (const auto& l : lines)
      if (l.rfind(start, 0) == 0) return true;
    return false;
  };
  EXPECT_TRUE(traced("Login 127.0.0.1")) << "the client's own trace";
  EXPECT_TRUE(traced("TNetSocket will connect to 127.0.0.1:")) << "its socket's trace";
  logger->Free();
  EXPECT_EQ(client.NetLogger(), nullptr);
  EXPECT_EQ(client.CtrlSocket()->NetLogger(), nullptr);
}
