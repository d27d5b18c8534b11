// The reply parsers: blocks of tagged lines into task records.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/ServerSettings.h"
#include "engine/CodePage.h"
#include "engine/ParseReply.h"
#include "engine/ReadBudget.h"
#include "engine/Tasks.h"
#include "platform/SysUtils.h"
#include "tests/support/TempFolder.h"
#include "widgets/UniSysUtils.h"

using namespace kestr::test;

namespace {

class ParseReplyTest : public testing::Test {
protected:
  void SetUp() override
  {
    Tasks.Reset();
    ParseResults.clear();
    ParseResultCount = 0;
    AddResults.clear();
    AddResultCount = 0;
  }
  void TearDown() override
  {
    Tasks.Reset();
    SetServerSettings(TServerSettings());
  }

  static void AddTask(const std::wstring& title, const std::wstring& source)
  {
    Rmusic r;
    r.Title = title;
    r.Source = source;
    r.Url = L"http://h/x";
    r.Live = -1;
    Tasks.Append(r);
  }

  static std::vector<std::string> List(const SharedList& list)
  {
    std::vector<std::string> out;
    auto l = list.Get();
    for (int i = 0; i < l->Count(); ++i) out.push_back((*l)[i]);
    return out;
  }

  // A block of one title and source (narrow, code page 936).
  static std::string Block(const std::string& title, const std::string& source, const std::string& more = {})
  {
    return "<$>\r\n<N>" + title + "\r\n<P>" + source + "\r\n" + more + "<U>http://m/" + title + "\r\n<&>\r\n";
  }
};

}  // namespace

TEST_F(ParseReplyTest, FiveLinesGiveOneTaskWithEveryAddressTenTimes)
{
  ParseReplyToTasks("<$>\n<N>a\n<U>u1\n<U> u2 \n<&>\n");
  ASSERT_EQ(ParseResultCount, 1);
  const Rmusic& r = ParseResults[0];
  std::vector<std::string> tries(10, "u1");
  tries.insert(tries.end(), 10, "u2");
  EXPECT_EQ(List(r.UrlTries), tries);
  EXPECT_EQ(List(r.UrlList), (std::vector<std::string>{"u1", "u2"}));
  EXPECT_EQ(r.Url.Get(), L"u1");
  EXPECT_EQ(r.CurrentUrl.Get(), L"u1");
  EXPECT_EQ(r.Title.Get(), L"a");
  EXPECT_EQ(r.FileName.Get(), L"a");
  EXPECT_EQ(r.Index.load(), 0);
  EXPECT_EQ(r.Live.load(), -1);
}

TEST_F(ParseReplyTest, EveryTagOfAServiceBlock)
{
  TServerSettings server;
  server.ServerTagS = "server-s";
  server.ServerTagL = "1";
  SetServerSettings(server);
  // The title is GBK text: 岚鹊.
  ParseReplyToTasks(
      "<$>\r\n<N> \xE1\xB0\xC8\xB5 a/b \r\n<P>site:x\r\n<X>7\r\n<F>f\r\n<DF>http://page/1\r\n<C>c\r\n<B>b\r\n"
      "<I>i\r\n<A>Agent/2\r\n<US>us\r\n<UE>ue\r\n<SUF>suf\r\n<EXPLODE>ex\r\n<EXPLODEID>42\r\n<IDF>1\r\n<ARF>0\r\n"
      "<R>r\r\n<S>D:\\other\\\r\n<T>t\r\n<COM>完成\r\n<BOM>bom\r\n<U>http://m/1.flv\r\n<&>\r\n");
  ASSERT_EQ(ParseResultCount, 1);
  const Rmusic& r = ParseResults[0];
  EXPECT_EQ(r.Title.Get(), L"岚鹊 a_b");
  EXPECT_EQ(r.Source.Get(), L"site_x");
  EXPECT_EQ(r.Id.Get(), L"7");
  EXPECT_EQ(r.TagF.Get(), L"f");
  EXPECT_EQ(r.PageUrl.Get(), L"http://page/1");
  EXPECT_EQ(r.TagC.Get(), "c");
  EXPECT_EQ(r.TagB.Get(), L"b");
  EXPECT_EQ(r.TagI.Get(), "i");
  EXPECT_EQ(r.UserAgent.Get(), L"Agent/2");
  EXPECT_EQ(r.TagUS.Get(), "us");
  EXPECT_EQ(r.TagUE.Get(), "ue");
  EXPECT_EQ(r.TagSUF.Get(), "suf");
  EXPECT_EQ(r.TagExplode.Get(), "ex");
  EXPECT_EQ(r.TagExplodeId.load(), 42);
  EXPECT_EQ(r.IdInName.load(), -1);
  EXPECT_EQ(r.SourceInName.load(), 0);
  EXPECT_EQ(r.FileName.Get(), L"7-岚鹊 a_b");
  // From the server settings, not from the reply.
  EXPECT_EQ(r.TagR.Get(), L"server-s");
  EXPECT_EQ(r.NoResume.Get(), L"1");
  EXPECT_EQ(r.State.Get(), L"");
  EXPECT_EQ(r.TagBOM.Get(), L"");
  EXPECT_EQ(r.Folder.Get(), L"");
}

TEST_F(ParseReplyTest, NamesAndNumbers)
{
  struct Case {
    const char* idf;
    const char* arf;
    const wchar_t* fileName;
  } cases[] = {
      {"1", "1", L"7.S-t"},
      {"", "", L"7.S-t"},  // anything but "0" puts it in
      {"0", "1", L"S-t"},
      {"1", "0", L"7-t"},
      {"0", "0", L"t"},
  };
  for (const auto& c : cases) {
    ParseReplyToTasks(std::string("<$>\n<N>t\n<P>S\n<X>7\n<IDF>") + c.idf + "\n<ARF>" + c.arf + "\n<&>\n");
    ASSERT_EQ(ParseResultCount, 1);
    EXPECT_EQ(ParseResults[0].FileName.Get(), c.fileName) << c.idf << c.arf;
    EXPECT_EQ(ParseResults[0].Url.Get(), L"http://");  // a block without an address
  }
  // Ids and sources start file names: no separators or other path syntax.
  ParseReplyToTasks("<$>\n<N> a\\b*c?d|e\"f<g>h;i \n<P> x/y \n<X>..\\..\\evil\n<&>\n");
  ASSERT_EQ(ParseResultCount, 1);
  EXPECT_EQ(ParseResults[0].Title.Get(), L"a_b_c_d_e_f_g_h_i");
  EXPECT_EQ(ParseResults[0].Source.Get(), L" x_y");  // the line is trimmed, the value is not
  EXPECT_EQ(ParseResults[0].Id.Get(), L".._.._evil");
  EXPECT_EQ(ParseResults[0].FileName.Get(), L".._.._evil. x_y-a_b_c_d_e_f_g_h_i");
  // Names shown in rows and boxes and naming files hold no control
  // character: each is a blank.
  ParseReplyToTasks("<$>\n<N>\ta\x1b[31mb\x07" "c\x7f \n<P>s\x01t\n<X>7\x02" "8\n<&>\n");
  ASSERT_EQ(ParseResultCount, 1);
  EXPECT_EQ(ParseResults[0].Title.Get(), L"a [31mb c");
  EXPECT_EQ(ParseResults[0].Source.Get(), L"s t");
  EXPECT_EQ(ParseResults[0].Id.Get(), L"7 8");
  EXPECT_EQ(ParseResults[0].FileName.Get(), L"7 8.s t-a [31mb c");
  // A title of any length still names a file: it is cut to the bound.
  ParseReplyToTasks(WideToAnsiCP(L"<$>\n<N>" + std::wstring(200, L'\u957F') + L"tail\n<X>7\n<&>\n", 936));
  ASSERT_EQ(ParseResultCount, 1);
  EXPECT_EQ(ParseResults[0].Title.Get(), std::wstring(TitleLimit, L'\u957F'));
}

TEST_F(ParseReplyTest, BlocksCountedByTheirStartsAndEnds)
{
  struct Case {
    const char* reply;
    int count;
  } cases[] = {
      {"<$>\n<N>a\n<$>\n<N>b\n<&>\n", 1},                 // two starts, one end
      {"<$>\n<N>a\n<&>\n<&>\n", 1},                       // an end with no open block
      {"<&>\n<$>\n<N>a\n", 0},                            // the end comes first
      {"<U>http://m/x\n", 0},                             // an address outside any block
      {"junk <$> junk\n<N>a\n<&>\n", 0},                  // a tag counts at the start of a line
      {"<$>\n<N>a\n<&>\n<$>\n<N>b\n<&>\n<$>\n<&>\n", 3},  // the last takes b's title
  };
  for (const auto& c : cases) {
    ParseResults.assign(5, Rmusic());
    ParseReplyToTasks(c.reply);
    EXPECT_EQ(ParseResultCount, c.count) << c.reply;
    EXPECT_EQ(static_cast<int>(ParseResults.size()), c.count) << c.reply;
  }
  // A blank reply leaves the previous results.
  ParseReplyToTasks(" \r\n\t\r\n");
  EXPECT_EQ(ParseResultCount, 3);
  EXPECT_EQ(ParseResults[1].Title.Get(), L"b");
  EXPECT_EQ(ParseResults[2].Title.Get(), L"b(1)");  // b's values again, numbered
  EXPECT_EQ(ParseResults[2].Index.load(), 2);
}

TEST_F(ParseReplyTest, ValuesOfABlockCarryIntoTheNext)
{
  ParseReplyToTasks("<$>\n<N>a\n<X>7\n<IDF>0\n<EXPLODEID>5\n<&>\n<$>\n<N>b\n<EXPLODEID>x\n<&>\n");
  ASSERT_EQ(ParseResultCount, 2);
  EXPECT_EQ(ParseResults[1].Id.Get(), L"7");
  EXPECT_EQ(ParseResults[1].IdInName.load(), 0);
  EXPECT_EQ(ParseResults[1].TagExplodeId.load(), 10000);  // not a number
  EXPECT_EQ(ParseResults[0].TagExplodeId.load(), 5);
  // A value holding tag text sets nothing else.
  ParseReplyToTasks("<$>\n<N>x<U>http://not-an-address\n<&>\n");
  ASSERT_EQ(ParseResultCount, 1);
  EXPECT_EQ(ParseResults[0].Title.Get(), L"x_U_http___not-an-address");
  EXPECT_EQ(ParseResults[0].Url.Get(), L"http://");
}

TEST_F(ParseReplyTest, ServiceTitlesNumberedAgainstTasksAndEarlierResults)
{
  AddTask(L"t", L"S");
  AddTask(L"u", L"S");
  AddTask(L"u(1)", L"S");
  AddTask(L"v", L"a_b");
  ParseReplyToTasks(Block("t", "S") + Block("t", "S") + Block("u", "S") + Block("t", "other") + Block("w", "S") +
                    Block("w", "S") + Block("v", "a:b") + Block("", "S") + Block("", "S"));
  ASSERT_EQ(ParseResultCount, 9);
  const wchar_t* titles[] = {
      L"t(1)",
      L"t(1)(2)",  // the first result already carries t(1): two files never share a name
      L"u(1)(2)",  // every match appends to the title as numbered so far
      L"t",        // another source
      L"w",
      L"w(1)",
      L"v(1)",  // compared with the sanitised source
      L"",      // an empty title is never numbered as a title,
      L"(1)",   // but the second would share the first one's file
  };
  for (int i = 0; i < 9; ++i) EXPECT_EQ(ParseResults[i].Title.Get(), titles[i]) << i;
}

TEST_F(ParseReplyTest, NumberedNamesAreFreeWhateverTheOrderOfTheTasks)
{
  // A numbered task listed before the plain one: the name is still free.
  AddTask(L"t(1)", L"S");
  AddTask(L"t", L"S");
  ParseReplyToTasks(Block("t", "S") + Block("t", "S"));
  ASSERT_EQ(ParseResultCount, 2);
  EXPECT_EQ(ParseResults[0].Title.Get(), L"t(1)(2)");
  EXPECT_EQ(ParseResults[1].Title.Get(), L"t(1)(2)(3)");

  Tasks.Reset();
  AddTask(L"t(2)", L"S");
  AddTask(L"t", L"S");
  AddTask(L"t(1)", L"S");
  TempFolder folder;
  TAddTaskOptions options;
  options.saveFolder = folder.Path();
  ParseReplyText(AnsiToWideCP(Block("t", "S") + Block("t", "S"), 936), options);
  ASSERT_EQ(AddResultCount, 2);
  EXPECT_EQ(AddResults[0].Title.Get(), L"t(3)");
  EXPECT_EQ(AddResults[1].Title.Get(), L"t(4)");
}

TEST_F(ParseReplyTest, AServiceReplyStopsAtTheResultsThatCanBePlaced)
{
  std::string reply;
  for (int i = 0; i < 60; ++i) reply += Block("t" + std::to_string(i), "S");
  ParseReplyToTasks(reply);
  ASSERT_EQ(ParseResultCount, 48);
  ASSERT_EQ(ParseResults.size(), 48u);
  EXPECT_EQ(ParseResults[47].Title.Get(), L"t47");
  EXPECT_EQ(ParseResults[47].Index.load(), 47);
  // A composed reply is the dialog's own and is taken whole.
  TempFolder folder;
  TAddTaskOptions options;
  options.saveFolder = folder.Path();
  ParseReplyText(AnsiToWideCP(reply, 936), options);
  EXPECT_EQ(AddResultCount, 60);
}

// Replies made to cost: each parses to 48 results whose names are all free,
// or, when its records would take more than one reply may, is refused whole.
TEST_F(ParseReplyTest, HostileRepliesParseToASoundEnd)
{
  const std::string longTitle(16888, 'L');
  auto repeat = [](const std::string& block, int times) {
    std::string reply;
    reply.reserve(block.size() * times);
    for (int i = 0; i < times; ++i) reply += block;
    return reply;
  };
  // The name the k-th of several equal titles gets: t(1)(2)...(k).
  auto chain = [](std::wstring title, int k) {
    for (int c = 1; c <= k; ++c) title += L"(" + std::to_wstring(c) + L")";
    return title;
  };
  std::string distinct;
  for (int i = 0; i < 100000; ++i) distinct += Block(std::to_string(i), "S");
  // One value carried from the first block into the 47 after it.
  auto carried = [](const std::string& tag, size_t length) {
    std::string reply = "<$>\r\n<N>0\r\n<P>S\r\n" + tag + std::string(length, 'v') + "\r\n<U>http://m/0\r\n<&>\r\n";
    for (int i = 1; i < 48; ++i)
      reply += "<$>\r\n<N>" + std::to_string(i) + "\r\n<U>http://m/" + std::to_string(i) + "\r\n<&>\r\n";
    return reply;
  };
  // Blocks of many addresses each.
  auto addresses = [](int blocks, int perBlock, size_t length) {
    std::string reply;
    for (int i = 0; i < blocks; ++i) {
      reply += "<$>\r\n<N>" + std::to_string(i) + "\r\n";
      for (int k = 0; k < perBlock; ++k) reply += "<U>http://m/" + std::string(length, 'a') + "\r\n";
      reply += "<&>\r\n";
    }
    return reply;
  };
  struct Case {
    const char* what;
    std::string reply;
    int tasksWithTheTitle;  // tasks already named like the first title
    std::wstring first, last;
    bool refused = false;  // past the memory one reply may take
  };
  // What is kept of the long title: its first TitleLimit characters.
  const std::wstring wideLong(longTitle.begin(), longTitle.begin() + TitleLimit);
  const Case cases[] = {
      {"100,000 blocks", distinct, 0, L"0", L"47"},
      {"20,000 equal titles", repeat(Block("t", "S"), 20000), 0, L"t", chain(L"t", 47)},
      {"500 equal 16,888-character titles", repeat(Block(longTitle, "S"), 500), 0, wideLong, chain(wideLong, 47)},
      // The last name is cut to the room a file name has.
      {"equal long titles over 2,000 equal tasks", repeat(Block(longTitle, "S"), 100), 2000, chain(wideLong, 1),
       chain(wideLong, 47) + L"("},
      // One record of 100,000 addresses, a million attempts.
      {"100,000 unclosed blocks, one end",
       repeat("<$>\n<N>" + std::string(100, 'u') + "\n<U>http://m/u\n", 100000) + "<&>\n", 0, L"", L"", true},
      {"48 results of 20 addresses of 300 characters", addresses(48, 20, 300), 0, L"0", L"47"},
      {"a 715 KB user agent carried into 48 blocks", carried("<A>", 715000), 0, L"", L"", true},
      {"a 5 MB page address carried into 48 blocks", carried("<DF>", 5000000), 0, L"", L"", true},
      {"40,000 addresses in one block", addresses(1, 40000, 20), 0, L"", L"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tasks.Reset();
    for (int i = 0; i < c.tasksWithTheTitle; ++i) AddTask(wideLong, L"S");
    if (c.refused) {
      ParseReplyToTasks(Block("earlier", "S"));
      EXPECT_THROW(ParseReplyToTasks(c.reply), EOutOfResources);
      EXPECT_EQ(ParseResultCount, 1);  // the results before stay
      EXPECT_EQ(ParseResults.front().Title.Get(), L"earlier");
      continue;
    }
    ASSERT_NO_THROW(ParseReplyToTasks(c.reply));
    ASSERT_EQ(ParseResultCount, 48);
    EXPECT_TRUE(ParseResults.front().Title.Get() == c.first);
    EXPECT_TRUE(ParseResults.back().Title.Get() == c.last);
    std::set<std::wstring> names;
    for (const Rmusic& r : ParseResults) names.insert(r.Title.Get());
    EXPECT_EQ(names.size(), ParseResults.size());
  }
}

// One block whose record takes exactly what a reply may take is read; one
// character more is refused.
TEST_F(ParseReplyTest, TheMemoryAReplyMayTakeIsABoundToTheByte)
{
  // The block: <N>t, <P>S (each paid twice), one long address, and a <COM>
  // value of `extra` characters for what the address leaves over.
  const size_t fixed = RecordBytes() + ValueBytes(4);
  const size_t perCharacter = AddressBytes(1) - AddressBytes(0);
  const size_t length = (ReplyMemoryLimit - fixed - AddressBytes(0)) / perCharacter;
  const size_t rest = ReplyMemoryLimit - fixed - AddressBytes(length);
  const size_t extra = rest / ValueBytes(1);
  ASSERT_EQ(ValueBytes(extra), rest);
  const std::string address = "http://m/" + std::string(length - 9, 'a');
  auto reply = [&](size_t comment) {
    return "<$>\r\n<N>t\r\n<P>S\r\n<COM>" + std::string(comment, 'c') + "\r\n<U>" + address + "\r\n<&>\r\n";
  };
  ASSERT_NO_THROW(ParseReplyToTasks(reply(extra)));
  ASSERT_EQ(ParseResultCount, 1);
  EXPECT_EQ(ParseResults[0].Url.Get().size(), length);

  ParseReplyToTasks(Block("earlier", "S"));
  EXPECT_THROW(ParseReplyToTasks(reply(extra + 1)), EOutOfResources);
  EXPECT_EQ(ParseResults.front().Title.Get(), L"earlier");
}

TEST_F(ParseReplyTest, ComposedRepliesNumberFromThePlainTitle)
{
  AddTask(L"t", L"S");
  AddTask(L"t(1)", L"S");
  TempFolder folder;
  TAddTaskOptions options;
  options.saveFolder = folder.Path();
  ParseReplyText(AnsiToWideCP(Block("t", "S"), 936), options);
  ASSERT_EQ(AddResultCount, 1);
  EXPECT_EQ(AddResults[0].Title.Get(), L"t(2)");
}

TEST_F(ParseReplyTest, ComposedRepliesTakeTheDialogsFolderAndFlags)
{
  TempFolder folder;
  struct Case {
    const wchar_t* save;  // the save folder below the temporary one
    bool autoCreate;
    const wchar_t* r;
    const wchar_t* sub;  // the folder below the temporary one
  } cases[] = {
      {L"\\v", true, L"a:b", L"\\v\\a_b\\"},
      {L"\\v", false, L"a:b", L"\\v\\"},
      {L"\\v", true, L" 标题 ", L"\\v\\标题\\"},
      {L"\\v", true, L"..", L"\\v\\__\\"},  // never out of the save folder
      {L"\\v", true, L"a\tb\x1b", L"\\v\\a b\\"},  // a name no folder could have otherwise
      {L"\\v", true, L"", L"\\v\\"},
      // Folders outside code page 936 stay as they are.
      {L"\\\u00C4rger", false, L"", L"\\\u00C4rger\\"},
      {L"\\\u00C4rger", true, L"\U0001F600 \u00E9t\u00E9", L"\\\u00C4rger\\\U0001F600 \u00E9t\u00E9\\"},
  };
  for (const auto& c : cases) {
    TAddTaskOptions options;
    options.saveFolder = folder.Path() + c.save;
    options.autoCreateFolder = c.autoCreate;
    options.idInName = true;
    options.sourceInName = false;
    ParseReplyText(L"<$>\r\n<N>t\r\n<P>S\r\n<X>7\r\n<IDF>0\r\n<ARF>1\r\n<R>" + std::wstring(c.r) +
                       L"\r\n<T>x\r\n<S>s\r\n<U>http://m/1\r\n<&>\r\n",
                   options);
    ASSERT_EQ(AddResultCount, 1) << c.r;
    const Rmusic& r = AddResults[0];
    EXPECT_EQ(r.Folder.Get(), folder.Path() + c.sub) << c.r;
    EXPECT_TRUE(WideDirectoryExists(r.Folder.Get())) << c.r;
    EXPECT_EQ(r.IdInName.load(), -1);  // the check boxes decide, not <IDF> and <ARF>
    EXPECT_EQ(r.SourceInName.load(), 0);
    EXPECT_EQ(r.FileName.Get(), L"7-t");
    EXPECT_EQ(r.TagR.Get(), L"");  // the caller's
    EXPECT_EQ(r.NoResume.Get(), L"");
  }
  // A save folder that already ends in a backslash gets no second one.
  TAddTaskOptions options;
  options.saveFolder = folder.Path() + L"\\";
  ParseReplyText(L"<$>\n<N>t\n<&>\n", options);
  EXPECT_EQ(AddResults[0].Folder.Get(), folder.Path() + L"\\");
  EXPECT_EQ(ParseResultCount, 0);  // the two parsers keep their own results
}

TEST_F(ParseReplyTest, MalformedRepliesNeverRaise)
{
  static const char withZero[] = "<$>\n<N>a\0b\n<&>\n";
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919) & 0xFF);
  const std::string cases[] = {
      binary,
      "<$>\n" + binary + "\n<&>\n",
      "<$>\n<N>" + std::string(200000, 'x') + "\n<U>" + std::string(100000, '\x81') + "\n<&>\n",
      std::string(5000, '\n') + "<$>\r\r\r<&>",
      std::string(withZero, sizeof withZero - 1),
      "<EXPLODEID>99999999999999999999\n<$>\n<&>\n",
  };
  for (const auto& reply : cases) {
    EXPECT_NO_THROW(ParseReplyToTasks(reply));
    EXPECT_EQ(ParseResultCount, static_cast<int>(ParseResults.size()));
    EXPECT_NO_THROW(ParseReplyText(AnsiToWideCP(reply, 936), TAddTaskOptions()));
  }
}
