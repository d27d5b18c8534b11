// Abort from a handler, on a ready client and from another thread; the
// busy error; requests on worker threads; bandwidth control.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "platform/Threads.h"
#include "tests/net/HttpTestUtil.h"
#include "tests/support/Pump.h"

using namespace kestr::test;

namespace {

const std::string kStalled = "HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n0123456789";

// Runs a function on a thread of its own.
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

TEST(HttpAbort, FromOnDocDataKeepsWhatArrived)
{
  TestServer server(ScriptedServer({{"/stall", {Send(kStalled), Pause(30)}}}));
  RecordedClient c;
  c.client.SetURL(UrlOf(server, "/stall"));
  c.client.OnDocData = THttpDataEvent::From([&](TObject*, const char*, int) { c.client.Abort(); });
  try {
    c.client.Get();
    ADD_FAILURE() << "an aborted Get raises";
  } catch (const EHttpException& e) {
    EXPECT_EQ(e.ErrorCode(), 404);
    EXPECT_STREQ(e.what(), "Connection aborted on request");
  }
  EXPECT_EQ(c.Body(), "0123456789");
  EXPECT_EQ(c.client.RequestDoneError(), httperrAborted);
  EXPECT_TRUE(c.client.BodyIncomplete());
  EXPECT_EQ(c.Count("done 3"), 1);
  EXPECT_EQ(c.client.State(), httpReady);

  // The client is usable again.
  TestServer other(ScriptedServer({{"/ok", {Send("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok")}}}));
  c.body.Clear();
  c.client.OnDocData = nullptr;
  c.client.SetURL(UrlOf(other, "/ok"));
  c.client.Get();
  EXPECT_EQ(c.Body(), "ok");
  EXPECT_FALSE(c.client.BodyIncomplete());
}

TEST(HttpAbort, OnAReadyClientEndsAtOnce)
{
  RecordedClient c;
  c.client.Abort();
  EXPECT_EQ(c.events, std::vector<std::string>{"done 0"});
  EXPECT_EQ(c.client.StatusCode(), 200);
  EXPECT_EQ(c.client.ReasonPhrase(), "OK");
  EXPECT_EQ(c.client.State(), httpReady);
}

TEST(HttpAbort, SecondRequestWhileBusyIsRefused)
{
  TestServer server(
      ScriptedServer({{"/", {Send("HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nab"), Pause(0.1), Send("cd")}}}));
  RecordedClient c;
  c.client.SetName(L"Client7");
  c.client.SetURL(UrlOf(server, "/"));
  int busyCode = 0;
  std::string busyText;
  c.client.OnDocBegin = TNotifyEvent::From([&](TObject*) {
    try {
      c.client.Get();
    } catch (const EHttpException& e) {
      busyCode = e.ErrorCode();
      busyText = e.what();
    }
  });
  c.client.Get();
  EXPECT_EQ(busyCode, httperrBusy);
  EXPECT_EQ(busyText, "HTTP component Client7 is busy");
  EXPECT_EQ(c.Body(), "abcd") << "the running request goes on";
}

TEST(HttpAbort, WorkerThreadRequestAbortedFromTheMainThread)
{
  TestServer server(ScriptedServer(
      {{"/stall", {Send(kStalled), Pause(30)}}, {"/ok", {Send("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nfresh")}}}));
  std::atomic<THttpClient*> running{nullptr};
  std::atomic<bool> gotData{false};
  int code = -1;
  std::string body, second;
  TWorker worker([&] {
    THttpClient client(nullptr);
    TMemoryStream stream;
    client.SetMultiThreaded(true);
    client.SetResponseStream(&stream);
    client.SetURL(UrlOf(server, "/stall"));
    client.OnDocData = THttpDataEvent::From([&](TObject*, const char*, int) { gotData = true; });
    running = &client;
    try {
      client.Get();
      code = 0;
    } catch (const EHttpException& e) {
      code = e.ErrorCode();
    }
    body.assign(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
    // A cross-thread Abort carried out late must not touch the next request.
    client.SetURL(UrlOf(server, "/ok"));
    stream.Clear();
    client.Get();
    second.assign(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
    running = nullptr;
  });
  worker.Start();
  ASSERT_TRUE(PumpUntil([&] { return gotData.load(); }, 20000));
  THttpClient* client = running.load();
  ASSERT_NE(client, nullptr);
  client->Abort();  // the watchdog's call, from another thread
  client->Abort();  // twice: the second must do no harm
  worker.WaitFor();
  EXPECT_EQ(code, 404);
  EXPECT_EQ(body, "0123456789");
  EXPECT_EQ(second, "fresh");
}

TEST(HttpAbort, AbortFromAnotherThreadWhenNothingRuns)
{
  TestServer server(ScriptedServer({{"/ok", {Send("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok")}}}));
  RecordedClient c;
  TWorker other([&] { c.client.Abort(); });
  other.Start();
  other.WaitFor();
  EXPECT_TRUE(c.events.empty()) << "nothing ran, nothing ends";
  c.client.SetURL(UrlOf(server, "/ok"));
  c.client.Get();
  EXPECT_EQ(c.Body(), "ok");
  EXPECT_EQ(c.events, (std::vector<std::string>{"docbegin", "docend", "done 0"}));
}

TEST(HttpAbort, BandwidthControlHoldsTheRate)
{
  // Two seconds' worth at the limit; loopback alone moves it in a few
  // milliseconds.
  constexpr int Limit = 200'000;    // bytes per second
  constexpr int Sampling = 50;      // ms
  constexpr int Size = 2 * Limit;
  std::string root = MakeTempDir();
  std::string data(Size, 'z');
  WriteWholeFile(root + "/f.bin", data);
  TestServer server(TestServer::HttpArgs(root));
  RecordedClient c;
  c.client.SetURL(UrlOf(server, "/f.bin"));
  c.client.SetOptions({httpoBandwidthControl});
  c.client.SetBandwidthLimit(Limit);
  c.client.SetBandwidthSampling(Sampling);
  const DWORD start = GetTickCount();
  c.client.Get();
  const DWORD elapsed = GetTickCount() - start;
  EXPECT_TRUE(c.Body() == data);
  EXPECT_FALSE(c.client.CtrlSocket()->Paused());
  // The first sampling window's share may come at once; the rest at most at
  // the limit. A slow machine only makes it slower: the tolerance is for the
  // timer's granularity.
  const double shortestMs = (Size - Limit * Sampling / 1000.0) * 1000.0 / Limit;
  EXPECT_GE(elapsed, 0.9 * shortestMs) << "the rate held was " << Size * 1000.0 / elapsed << " bytes/s";
}

TEST(HttpAbort, MainThreadWaitServesSynchronizedCalls)
{
  TestServer server(ScriptedServer({{"/slow", {Pause(0.3), Send("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok")}}}));
  RecordedClient c;
  c.client.SetURL(UrlOf(server, "/slow"));
  std::atomic<bool> ranDuringGet{false};
  TWorker worker([&] {
    Sleep(50);
    // Workers report to the main thread while it waits in a Get.
    TThread::Synchronize(nullptr, [&] { ranDuringGet = c.client.State() != httpReady; });
  });
  worker.Start();
  c.client.Get();
  worker.WaitFor();
  EXPECT_TRUE(ranDuringGet.load());
  EXPECT_EQ(c.Body(), "ok");
}
