// Watch pages of DirIzaz: titles, format labels paired with media addresses,
// and the fetch with its retries and cancel. The pages are made up here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/DirizazPage.h"
#include "engine/HttpText.h"
#include "platform/HttpUtil.h"
#include "platform/Strings.h"
#include "platform/SysUtils.h"
#include "tests/net/HttpTestUtil.h"
#include "tests/support/ProxyScope.h"
#include "tests/support/ShortPageRead.h"
#include "tests/support/TestServer.h"

using namespace kestr::test;

namespace {

// A watch page whose player arguments carry the two values as the site
// writes them (entries joined by commas, escaped slashes and ampersands).
std::string WatchPage(const std::string& head, const std::string& formats, const std::string& streams)
{
  return "<!DOCTYPE html>\n<html><head>" + head + "</head>\n<body><div id=\"player\"></div>\n<script>\n" +
         "var swfConfig = {\"url\": \"http:\\/\\/s.example.test\\/player.swf\", \"args\": {\"fmt_list\": \"" +
         formats + "\", \"length_seconds\": \"61\", \"url_encoded_fmt_stream_map\": \"" + streams +
         "\", \"title\": \"ignored\"}};\n</script></body></html>\n";
}

// One stream entry: its fields percent-encoded, joined by "\u0026".
std::string Stream(const std::vector<std::pair<std::string, std::string>>& fields)
{
  std::string entry;
  for (const auto& [key, value] : fields) {
    if (!entry.empty()) entry += "\\u0026";
    entry += key + "=" + HTTPEncode(value);
  }
  return entry;
}

std::string Join(const std::vector<std::string>& entries)
{
  std::string text;
  for (const auto& e : entries) text += (text.empty() ? "" : ",") + e;
  return text;
}

std::vector<std::string> Entries(const TStrings& list)
{
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]);
  return out;
}

struct Formats {
  TStringList labels, addresses;
  bool read = false;
  explicit Formats(const std::string& page) { read = ReadDirizazFormats(page, labels, addresses); }
};

const std::string OnePage = WatchPage(
    "<title>DirIzaz - A+B &#39;x&#39;</title>", "22\\/1280x720\\/9\\/0\\/115",
    Stream({{"url", "http://v1.example.test/videoplayback?id=7&itag=22"}, {"quality", "hd720"}, {"sig", "S22"}}));

}  // namespace

TEST(DirizazPage, SplitKeepsEveryPiece)
{
  struct Case {
    const char* text;
    std::vector<std::string> pieces;
  } cases[] = {
      {"a@b", {"a", "b"}},
      {"", {""}},
      {"@", {"", ""}},
      {"a@@b@", {"a", "", "b", ""}},
      {" a @ b ", {" a ", " b "}},
  };
  TStringList list;
  for (const auto& c : cases) {
    list.Add("stale");
    SplitToStrings(c.text, '@', list);
    EXPECT_EQ(Entries(list), c.pieces) << c.text;
  }
}

TEST(DirizazPage, TitleForms)
{
  struct Case {
    std::string head;
    std::string title;
  } cases[] = {
      {"<title>DirIzaz - A+B &#39;x&#39;</title>", "A+B 'x'"},
      {"<title>  My clip &#39;1&#39; - DirIzaz </title>", "My clip '1'"},
      {"<title>DirIzaz - </title><meta name=\"title\" content=\"From &#39;meta&#39;\">", "From 'meta'"},
      {"<title>DirIzaz - Tom &amp; Jerry</title>", "Tom &amp; Jerry"},  // nothing else is decoded
      {"<title>DirIzaz - &#39;&#39;&#39;x&#39&#39;</title>", "'''x&#39'"},  // side by side, and one cut short
      {"<title>Another site</title>", "Dirizaz Video"},
      {"", "Dirizaz Video"},
      // The page is UTF-8; the title comes out in the system code page.
      {"<title>DirIzaz - \xE8\xA7\x86\xE9\xA2\x91 1</title>", "视频 1"},
      // A title is one line of a name: control characters are blanks.
      {"<title>DirIzaz - a\r\n<U>http://e.cn/x\tb\x1b[0m\x7f</title>", "a  <U>http://e.cn/x b [0m"},
      {"<title>DirIzaz - \x01\x02</title><meta name=\"title\" content=\"\x03m\x04\">", "m"},
  };
  for (const auto& c : cases) EXPECT_EQ(DirizazPageTitle(WatchPage(c.head, "", "")), c.title) << c.head;
}

TEST(DirizazPage, LabelFromTheFormatAndQualityFromTheStream)
{
  Formats f(OnePage);
  ASSERT_TRUE(f.read);
  EXPECT_EQ(Entries(f.labels), std::vector<std::string>{"HD720   : 1280x720   (MP4) "});
  EXPECT_EQ(Entries(f.addresses),
            std::vector<std::string>{"http://v1.example.test/videoplayback?id=7&itag=22&signature=S22"});

  // Both come from the page, escaped: a line break or a tab in them is a
  // blank in the label the resolution dialog shows.
  Formats escaped(WatchPage("", "22\\/1280x720%0D%0Ax\\/9\\/0\\/115",
                            Stream({{"quality", "hd\t720"}, {"url", "http://v.example.test/x"}})));
  ASSERT_TRUE(escaped.read);
  EXPECT_EQ(Entries(escaped.labels), std::vector<std::string>{"HD 720  : 1280x720  x  (MP4) "});
}

TEST(DirizazPage, EveryFormatNumber)
{
  struct Case {
    const char* format;
    const char* tag;
  } cases[] = {
      {"48", "  (WebM) "}, {"47", "  (WebM) "}, {"46", "  (WebM) "}, {"45", "  (WebM) "}, {"44", "  (WebM) "},
      {"43", "  (WebM) "}, {"35", "  (FLV) "},  {"34", "  (FLV) "},  {"33", "  (FLV) "},  {"5", "  (FLV) "},
      {"37", "  (MP4) "},  {"22", "  (MP4) "},  {"21", "  (MP4) "},  {"20", "  (MP4) "},  {"19", "  (MP4) "},
      {"18", "  (MP4) "},  {"17", "  (3GP) "},  {"16", "  (3GP) "},  {"36", "  (3GP) "},  {"82", ""},
  };
  std::vector<std::string> formats, streams, labels, addresses;
  for (const auto& c : cases) {
    formats.push_back(std::string(c.format) + "\\/640x360\\/9\\/0\\/115");
    std::string url = std::string("http://v.example.test/videoplayback?itag=") + c.format;
    streams.push_back(Stream({{"itag", c.format}, {"url", url}, {"quality", "medium"}, {"sig", c.format}}));
    labels.push_back(std::string("MEDIUM  : 640x360  ") + c.tag);
    addresses.push_back(url + "&signature=" + c.format);
  }
  // A resolution of 9 characters or more is not padded.
  formats.push_back("38\\/4096x3072\\/9\\/0\\/115");
  streams.push_back(Stream({{"quality", "highres"}, {"url", "http://v.example.test/x"}}));
  labels.push_back("HIGHRES : 4096x3072");
  addresses.push_back("http://v.example.test/x&signature=");

  Formats f(WatchPage("", Join(formats), Join(streams)));
  ASSERT_TRUE(f.read);
  EXPECT_EQ(Entries(f.labels), labels);
  EXPECT_EQ(Entries(f.addresses), addresses);
}

TEST(DirizazPage, SignatureRule)
{
  struct Case {
    std::string stream;
    const char* address;
  } cases[] = {
      // Already signed: used as it is.
      {Stream({{"url", "http://v.example.test/a?signature=X1&id=1"}, {"sig", "S"}, {"quality", "small"}}),
       "http://v.example.test/a?signature=X1&id=1"},
      {Stream({{"quality", "small"}, {"sig", "S2"}, {"url", "http://v.example.test/a?id=2"}}),
       "http://v.example.test/a?id=2&signature=S2"},
      {Stream({{"quality", "small"}, {"url", "http://v.example.test/a?id=3"}, {"sig", "S3"}}),
       "http://v.example.test/a?id=3&signature=S3"},
      {Stream({{"url", "http://v.example.test/a?id=4"}, {"quality", "small"}}),
       "http://v.example.test/a?id=4&signature="},
      // An escaped comma or "@" stays inside its address.
      {Stream({{"url", "http://v.example.test/a?k=1,2@3"}, {"quality", "small"}, {"sig", "S5"}}),
       "http://v.example.test/a?k=1,2@3&signature=S5"},
  };
  for (const auto& c : cases) {
    Formats f(WatchPage("", "5\\/320x240\\/7\\/0\\/0", c.stream));
    ASSERT_TRUE(f.read) << c.stream;
    EXPECT_EQ(Entries(f.labels), std::vector<std::string>{"SMALL   : 320x240    (FLV) "}) << c.stream;
    EXPECT_EQ(Entries(f.addresses), std::vector<std::string>{c.address}) << c.stream;
  }
}

TEST(DirizazPage, LabelsAndAddressesStayPaired)
{
  // A blank format entry, a format without a resolution, a stream without a
  // quality or without an address, and more formats than streams: each
  // drops its own pair and never moves an address onto another label.
  std::vector<std::string> formats = {
      "22\\/1280x720\\/9\\/0\\/115", "",   "18\\/640x360\\/9\\/0\\/115", "43\\/640x360\\/99\\/0\\/0",
      "36",                          "34\\/640x360\\/9\\/0\\/115",       "5\\/320x240\\/7\\/0\\/0",
      "17\\/176x144\\/2\\/0\\/0",
  };
  std::vector<std::string> streams = {
      Stream({{"url", "http://v.example.test/A"}, {"quality", "hd720"}, {"sig", "a"}}),
      Stream({{"url", "http://v.example.test/B"}, {"quality", "medium"}, {"sig", "b"}}),
      Stream({{"url", "http://v.example.test/C"}, {"sig", "c"}}),
      Stream({{"url", "http://v.example.test/D"}, {"quality", "medium"}, {"sig", "d"}}),
      Stream({{"url", "http://v.example.test/E"}, {"quality", "small"}, {"sig", "e"}}),
      Stream({{"quality", "medium"}, {"sig", "f"}}),
      Stream({{"url", "http://v.example.test/G"}, {"quality", "small"}, {"sig", "g"}}),
  };
  Formats f(WatchPage("", Join(formats), Join(streams)));
  ASSERT_TRUE(f.read);
  EXPECT_EQ(Entries(f.labels), (std::vector<std::string>{"HD720   : 1280x720   (MP4) ", "MEDIUM  : 640x360    (WebM) ",
                                                          "SMALL   : 320x240    (FLV) "}));
  EXPECT_EQ(Entries(f.addresses),
            (std::vector<std::string>{"http://v.example.test/A&signature=a", "http://v.example.test/D&signature=d",
                                      "http://v.example.test/G&signature=g"}));

  // More streams than formats: the extra streams have no label.
  Formats g(WatchPage("", formats[0], Join(streams)));
  ASSERT_TRUE(g.read);
  EXPECT_EQ(g.labels.Count(), 1);
  EXPECT_EQ(Entries(g.addresses), std::vector<std::string>{"http://v.example.test/A&signature=a"});
}

TEST(DirizazPage, MissingOrUnusableValues)
{
  const std::string stream = Stream({{"url", "http://v.example.test/A"}, {"quality", "small"}});
  // Either value missing or blank: nothing read.
  for (const std::string& page : {WatchPage("", "", stream), WatchPage("", "5\\/320x240", ""),
                                  WatchPage("", " + ", stream), std::string("<html>no player</html>"),
                                  std::string("\"fmt_list\": \"5\\/320x240")}) {
    Formats f(page);
    EXPECT_FALSE(f.read) << page;
    EXPECT_EQ(f.labels.Count() + f.addresses.Count(), 0) << page;
  }
  // Both present but nothing usable: read, with no format.
  Formats f(WatchPage("", "5,", "url=x,quality=small"));
  EXPECT_TRUE(f.read);
  EXPECT_EQ(f.labels.Count() + f.addresses.Count(), 0);
  // A malformed escape.
  TStringList labels, addresses;
  EXPECT_THROW(ReadDirizazFormats(WatchPage("", "5\\/320x240", "url=%G1"), labels, addresses), EConvertError);
  EXPECT_EQ(labels.Count() + addresses.Count(), 0);
}

namespace {

struct CountingFetch {
  std::vector<std::string> pages;  // the n-th fetch answers pages[n] (the last repeats)
  bool succeed = true;
  int calls = 0;
  bool operator()(const std::string&, std::string& text)
  {
    text = pages[std::min<size_t>(calls++, pages.size() - 1)];
    return succeed;
  }
};

}  // namespace

TEST(DirizazPage, ParseTriesThreePassesForTheValues)
{
  TStringList labels, addresses;
  std::string title = "before";

  CountingFetch noValues{{WatchPage("<title>DirIzaz - x</title>", "", "")}};
  EXPECT_FALSE(ParseDirizazPage("http://www.dirizaz.test/watch?v=1", title, labels, addresses, std::ref(noValues)));
  EXPECT_EQ(noValues.calls, 3);

  CountingFetch malformed{{WatchPage("", "5\\/320x240", "url=%4")}};
  EXPECT_FALSE(ParseDirizazPage("http://www.dirizaz.test/watch?v=1", title, labels, addresses, std::ref(malformed)));
  EXPECT_EQ(malformed.calls, 3);
  EXPECT_EQ(title, "before");
  EXPECT_EQ(labels.Count() + addresses.Count(), 0);

  CountingFetch secondTime{{"<html>busy</html>", OnePage}};
  EXPECT_TRUE(ParseDirizazPage("http://www.dirizaz.test/watch?v=1", title, labels, addresses, std::ref(secondTime)));
  EXPECT_EQ(secondTime.calls, 2);
  EXPECT_EQ(title, "A+B 'x'");
  EXPECT_EQ(Entries(labels), std::vector<std::string>{"HD720   : 1280x720   (MP4) "});
  EXPECT_EQ(addresses.Count(), 1);
  EXPECT_EQ(PageParseActive.load(), -1);

  CountingFetch nothingUsable{{WatchPage("", "x", "y")}};
  TStringList noLabels, noAddresses;
  EXPECT_TRUE(ParseDirizazPage("http://www.dirizaz.test/watch?v=1", title, noLabels, noAddresses,
                               std::ref(nothingUsable)));
  EXPECT_EQ(title, "Dirizaz Video");
  EXPECT_EQ(noLabels.Count() + noAddresses.Count(), 0);
}

TEST(DirizazPage, FetchStopsAfterSevenTries)
{
  PageParseActive = -1;
  CountingFetch failing{{"body 1", "body 2", "body 3", "body 4", "body 5", "body 6", "body 7", "body 8"}, false};
  std::string text;
  FetchPageRetry("http://www.dirizaz.test/watch?v=1", text, std::ref(failing));
  EXPECT_EQ(failing.calls, 7);
  EXPECT_EQ(text, "body 7");  // what the last fetch left

  int calls = 0;
  text = "old";
  FetchPageRetry("http://www.dirizaz.test/watch?v=1", text, [&](const std::string&, std::string&) -> bool {
    ++calls;
    throw Exception("broken");
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(text, "");
}

namespace {

// What the cancel button of the parse-progress window does, arriving as a
// message while the fetch waits.
void CALLBACK CancelPageParse(HWND, UINT, UINT_PTR id, DWORD)
{
  KillTimer(nullptr, id);
  PageParseActive = 0;
}

// The whole cancel: the flag, and the fetch in progress aborted.
void CALLBACK CancelPageParseAndFetch(HWND, UINT, UINT_PTR id, DWORD)
{
  KillTimer(nullptr, id);
  PageParseActive = 0;
  ParseHttpClient.Abort();
}

}  // namespace

TEST(DirizazPage, CancelDuringThePause)
{
  int calls = 0;
  auto failOnceThenCancel = [&](const std::string&, std::string& text) {
    text = "error page";
    if (++calls == 1) SetTimer(nullptr, 0, 50, CancelPageParse);
    return false;
  };
  PageParseActive = -1;
  std::string text;
  FetchPageRetry("http://www.dirizaz.test/watch?v=1", text, failOnceThenCancel);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(text, "");
  EXPECT_EQ(PageParseActive.load(), 0);

  calls = 0;
  std::string title;
  TStringList labels, addresses;
  EXPECT_FALSE(ParseDirizazPage("http://www.dirizaz.test/watch?v=1", title, labels, addresses, failOnceThenCancel));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(PageParseActive.load(), 0);  // stays cleared after the parse

  // A cancel pressed as a whole page comes in still ends the parse: the
  // page is not used.
  auto pageThenCancel = [](const std::string&, std::string& text) {
    SetTimer(nullptr, 0, 10, CancelPageParse);
    Sleep(100);
    text = OnePage;
    return true;
  };
  labels.Clear();
  TTextFetchResult failure;
  EXPECT_FALSE(ParseDirizazPage("http://www.dirizaz.test/watch?v=1", title, labels, addresses, pageThenCancel,
                                &failure));
  EXPECT_EQ(failure.failure, TTextFailure::Aborted);
  EXPECT_EQ(labels.Count(), 0);

  // The next read starts anew: the cancel was for the read before.
  EXPECT_TRUE(ParseDirizazPage("http://www.dirizaz.test/watch?v=1", title, labels, addresses,
                               [](const std::string&, std::string& text) {
                                 text = OnePage;
                                 return true;
                               }));
  EXPECT_EQ(labels.Count(), 1);
}

TEST(DirizazPage, FetchesAgainUntilTheServerAnswers)
{
  std::string root = MakeTempDir();
  WriteWholeFile(root + "/watch.http",
                 "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n\r\n" +
                     WatchPage("<title>DirIzaz - \xE8\xA7\x86\xE9\xA2\x91 &#39;1&#39;</title>",
                               "22\\/1280x720\\/9\\/0\\/115,18\\/640x360\\/9\\/0\\/115",
                               Stream({{"url", "http://v.example.test/22"}, {"quality", "hd720"}, {"sig", "a"}}) +
                                   "," +
                                   Stream({{"url", "http://v.example.test/18"}, {"quality", "medium"}, {"sig", "b"}})));
  const std::string busy = R"({"send": "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 4\r\nConnection: close\r\n\r\nbusy"})";
  TestServer server(TestServer::HttpArgs(root, R"({"routes": {"/watch": [[)" + busy + "], [" + busy +
                                                   R"(], [{"send_file": "watch.http"}]]}})"));

  std::string title;
  TStringList labels, addresses;
  ASSERT_TRUE(ParseDirizazPage("http://127.0.0.1:" + std::to_string(server.Port()) + "/watch?v=1", title, labels,
                               addresses));
  EXPECT_EQ(title, "视频 '1'");
  EXPECT_EQ(Entries(labels),
            (std::vector<std::string>{"HD720   : 1280x720   (MP4) ", "MEDIUM  : 640x360    (MP4) "}));
  EXPECT_EQ(Entries(addresses), (std::vector<std::string>{"http://v.example.test/22&signature=a",
                                                          "http://v.example.test/18&signature=b"}));
  std::string log = server.ReadFile("requests.log");
  size_t requests = 0;
  for (size_t p = 0; (p = log.find("GET /watch?v=1 ", p)) != std::string::npos; ++p) ++requests;
  EXPECT_EQ(requests, 3u);
}

TEST(DirizazPage, CancelDuringAFetch)
{
  TestServer server(TestServer::HttpArgs(
      {}, R"({"routes": {"/watch": [{"send": "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n<html>"}, {"sleep": 30}]}})"));
  SetTimer(nullptr, 0, 300, CancelPageParseAndFetch);
  std::string title;
  TStringList labels, addresses;
  EXPECT_FALSE(ParseDirizazPage("http://127.0.0.1:" + std::to_string(server.Port()) + "/watch?v=1", title, labels,
                                addresses));
  EXPECT_EQ(PageParseActive.load(), 0);
  EXPECT_FALSE(ParseHttpClient.Busy());
  std::string log = server.ReadFile("requests.log");
  EXPECT_NE(log.find("GET /watch?v=1 "), std::string::npos);
  EXPECT_EQ(log.find("GET /watch?v=1 ", log.find("GET /watch?v=1 ") + 1), std::string::npos);  // never fetched again
}

namespace {

// The requests for the watch page the server saw.
size_t WatchRequests(const TestServer& server)
{
  size_t n = 0;
  for (const auto& head : LoggedRequests(server)) n += head.rfind("GET /watch", 0) == 0;
  return n;
}

}  // namespace

TEST(DirizazPage, AnAnswerThatCanNeverBeAPageIsAskedForOnce)
{
  const std::string big = std::to_string(700 << 20);
  struct Case {
    const char* name;
    std::vector<std::string> steps;
    TTextFailure failure;
  } cases[] = {
      // A direct video address pasted for a page.
      {"video", {Send("HTTP/1.0 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: " + big + "\r\n\r\n"),
                 "{\"fill\": 67108864}"},
       TTextFailure::Media},
      {"endless text", {Send("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"), "{\"fill\": 67108864}"},
       TTextFailure::TooLarge},
      {"relocated to ftp", {Send("HTTP/1.0 302 Found\r\nLocation: ftp://127.0.0.1/watch\r\n\r\n")},
       TTextFailure::Scheme},
      // The server says the page is not there: a second later it says so again.
      {"missing", {Send("HTTP/1.0 404 Not Found\r\nContent-Length: 4\r\n\r\ngone")}, TTextFailure::Status},
      {"gone for good", {Send("HTTP/1.0 410 Gone\r\nContent-Length: 4\r\n\r\ngone")}, TTextFailure::Status},
  };
  for (const Case& c : cases) {
    TestServer server(ScriptedServer({{"/watch", c.steps}}));
    std::string title = "before";
    TStringList labels, addresses;
    TTextFetchResult failure;
    EXPECT_FALSE(ParseDirizazPage(UrlOf(server, "/watch?v=1"), title, labels, addresses, {}, &failure)) << c.name;
    EXPECT_EQ(failure.failure, c.failure) << c.name;
    EXPECT_EQ(WatchRequests(server), 1u) << c.name << ": never fetched again";
    EXPECT_EQ(title, "before") << c.name;
    EXPECT_EQ(labels.Count() + addresses.Count(), 0) << c.name;
  }

  // Addresses no request can serve end before any.
  for (const char* address : {"http://bad host/watch?v=1", "ftp://127.0.0.1/watch?v=1", "http://127.0.0.1:0/watch"}) {
    std::string title;
    TStringList labels, addresses;
    TTextFetchResult failure;
    EXPECT_FALSE(ParseDirizazPage(address, title, labels, addresses, {}, &failure)) << address;
    EXPECT_TRUE(failure.Final()) << address;
  }
}

// A page whose host the resolver says does not exist is asked for once:
// a second later the resolver says the same.
TEST(DirizazPage, AHostThatDoesNotExistIsAskedForOnce)
{
  if (!ResolverDeniesInvalidNames()) GTEST_SKIP() << "this machine's resolver cannot say a name does not exist";
  int fetches = 0;
  const TPageFetch counted = [&fetches](const std::string& url, std::string& text) {
    ++fetches;
    return FetchTextAnswer(url, text, {{}, true, TFetchKind::Parse});
  };
  std::string title = "before";
  TStringList labels, addresses;
  TTextFetchResult failure;
  EXPECT_FALSE(ParseDirizazPage("http://nosuchhost.invalid/watch/x", title, labels, addresses, counted, &failure));
  EXPECT_EQ(failure.failure, TTextFailure::NoSuchHost) << WideToString(DescribeTextFailure(failure));
  EXPECT_EQ(fetches, 1);
  EXPECT_EQ(title, "before");
}

TEST(DirizazPage, TheWholeReadEndsWithinItsTimeLimit)
{
  ShortPageRead shorter(2500);
  struct Case {
    const char* name;
    std::vector<std::string> steps;
    TTextFailure failure;
    size_t fewestRequests, mostRequests;
  } cases[] = {
      // Accepts and never answers: one fetch, cut off when the read's time is up.
      {"silent", {Pause(60)}, TTextFailure::TimedOut, 1, 1},
      // Busy, which may pass: fetched again a second apart until the time
      // is up, not three passes of seven.
      {"busy", {Send("HTTP/1.0 503 Service Unavailable\r\nContent-Length: 4\r\n\r\nbusy")}, TTextFailure::Status,
       2, 4},
  };
  for (const Case& c : cases) {
    TestServer server(ScriptedServer({{"/watch", c.steps}}));
    std::string title;
    TStringList labels, addresses;
    TTextFetchResult failure;
    EXPECT_FALSE(ParseDirizazPage(UrlOf(server, "/watch?v=1"), title, labels, addresses, {}, &failure)) << c.name;
    EXPECT_EQ(failure.failure, c.failure) << c.name << ": " << WideToString(DescribeTextFailure(failure));
    EXPECT_GE(WatchRequests(server), c.fewestRequests) << c.name;
    EXPECT_LE(WatchRequests(server), c.mostRequests) << c.name;
  }

  // The page came, but without the player values: no fetch failed.
  TestServer plain(ScriptedServer({{"/watch", {Send("HTTP/1.0 200 OK\r\n\r\n<html>no player</html>")}}}));
  std::string title;
  TStringList labels, addresses;
  TTextFetchResult failure = TTextFailure::Failed;
  EXPECT_FALSE(ParseDirizazPage(UrlOf(plain, "/watch?v=1"), title, labels, addresses, {}, &failure));
  EXPECT_TRUE(failure.Ok());
}

// The page is read through the proxy in force, never past it; the failure
// names the proxy.
TEST(DirizazPage, ThePageIsReadThroughTheProxyInForce)
{
  ShortPageRead shorter(2500);
  TestServer server(ScriptedServer({{"/watch", {Send("HTTP/1.0 200 OK\r\n\r\n" + OnePage)}}}));
  ProxyScope proxy(ProxyThatIsNotThere());
  std::string title;
  TStringList labels, addresses;
  TTextFetchResult failure;
  EXPECT_FALSE(ParseDirizazPage(UrlOf(server, "/watch?v=1"), title, labels, addresses, {}, &failure));
  EXPECT_EQ(failure.failure, TTextFailure::Connect) << WideToString(DescribeTextFailure(failure));
  EXPECT_FALSE(failure.proxy.empty());
  EXPECT_EQ(WatchRequests(server), 0u);
}
