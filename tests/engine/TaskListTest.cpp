// The task list file: exact bytes, loading rules, and keeping the last good
// list through failed saves and damaged files.
#include <gtest/gtest.h>

#include <optional>

#include "engine/TaskList.h"
#include "tests/support/FullTaskList.h"
#include "tests/support/TempFolder.h"
#include "widgets/UniClasses.h"

using kestr::test::FillTaskList;
using kestr::test::PathExists;
using kestr::test::ReadFileBytes;
using kestr::test::TempFolder;
using kestr::test::WriteFileBytes;

namespace {

class TaskListTest : public testing::Test {
protected:
  void SetUp() override
  {
    Tasks.Reset();
    SetTaskListFolder(folder.Path());
  }
  void TearDown() override
  {
    Tasks.Reset();
    SetTaskListFolder(L"");
  }
  std::wstring MainFile() const { return folder / TaskListFileName; }
  std::wstring BackupFile() const { return folder / TaskListBackupName; }
  // The files of the folder kept aside from the backup's name
  // ("mainlist_baky.dxq.<why>-<time>").
  std::vector<std::wstring> KeptBackups() const
  {
    std::vector<std::wstring> kept;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder / (std::wstring(TaskListBackupName) + L".*-*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return kept;
    do kept.push_back(folder / found.cFileName);
    while (FindNextFileW(search, &found));
    FindClose(search);
    return kept;
  }

  TempFolder folder;
};

// UTF-16LE file bytes of lines, each ended by CR LF, after the mark.
std::string FileOf(std::initializer_list<std::wstring> lines)
{
  std::wstring text;
  for (const auto& l : lines) text += l + L"\r\n";
  return "\xFF\xFE" + std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

std::wstring Block(const std::wstring& title, const std::wstring& url, const std::wstring& extra = L"")
{
  return L"<$>\r\n<N>" + title + L"\r\n<U>" + url + L"\r\n" + extra + L"<&>\r\n";
}

Rmusic LiveTask(const std::wstring& title, const std::wstring& url)
{
  Rmusic r;
  r.Title = title;
  r.Url = url;
  r.Live = -1;
  return r;
}

}  // namespace

TEST_F(TaskListTest, SavedFilesAreExactAndRepeatable)
{
  EXPECT_TRUE(SaveTaskList());
  EXPECT_EQ(ReadFileBytes(MainFile()), "\xFF\xFE");  // no task: the mark alone

  Rmusic a = LiveTask(L"\u6B4C a", L"http://h/a.flv");
  a.Source = L"site";
  a.TagF = L"f";
  a.UserAgent = L"UA/1";
  a.Folder = L"D:\\v\\";
  a.TagR = L"r";
  a.NoResume = L"1";
  a.Id = L"7";
  a.TagB = L"b";
  a.PageUrl = L"http://page";
  a.TagI = "i";
  a.TagC = "c";
  a.TagUS = "us";
  a.TagUE = "ue";
  a.TagSUF = "suf";
  a.State = StateWaiting;
  a.TagBOM = L"未处理";
  a.IdInName = 0;
  a.TagExplode = "ex";
  a.TagExplodeId = 12;
  Tasks.Append(a);
  Tasks.Append(LiveTask(L"b", L"http://h/b.mp4"));
  ASSERT_TRUE(SaveTaskList());

  const std::string expected = FileOf({
      L"<$>",
      L"<N>\u6B4C a",
      L"<P>site",
      L"<F>f",
      L"<A>UA/1",
      L"<S>D:\\v\\",
      L"<R>r",
      L"<T>1",
      L"<X>7",
      L"<B>b",
      L"<DF>http://page",
      L"<I>i",
      L"<U>http://h/a.flv",
      L"<C>c",
      L"<US>us",
      L"<UE>ue",
      L"<SUF>suf",
      L"<COM>\u7B49\u5F85",
      L"<BOM>\u672A\u5904\u7406",
      L"<IDF>0",
      L"<ARF>1",
      L"<EXPLODE>ex",
      L"<EXPLODEID>12",
      L"<&>",
      L"<$>",
      L"<N>b",
      L"<P>",
      L"<F>",
      L"<A>",
      L"<S>",
      L"<R>",
      L"<T>",
      L"<X>",
      L"<B>",
      L"<DF>",
      L"<I>",
      L"<U>http://h/b.mp4",
      L"<C>",
      L"<US>",
      L"<UE>",
      L"<SUF>",
      L"<COM>",
      L"<BOM>",
      L"<IDF>1",
      L"<ARF>1",
      L"<EXPLODE>",
      L"<EXPLODEID>10000",
      L"<&>",
  });
  EXPECT_EQ(ReadFileBytes(MainFile()), expected);
  EXPECT_EQ(ReadFileBytes(BackupFile()), expected);
  ASSERT_TRUE(SaveTaskList());
  EXPECT_EQ(ReadFileBytes(MainFile()), expected);

  // What is loaded saves back to the same bytes.
  Tasks.Reset();
  EXPECT_EQ(LoadTaskListFiles().source, TaskListLoad::Main);
  ASSERT_EQ(TaskCount(), 2);
  ASSERT_TRUE(SaveTaskList());
  EXPECT_EQ(ReadFileBytes(MainFile()), expected);
}

TEST_F(TaskListTest, DeadSlotsAndEmptyAddressesAreNotWritten)
{
  Tasks.Append(LiveTask(L"kept", L"http://h/1"));
  Rmusic dead = LiveTask(L"dead", L"http://h/2");
  dead.Live = 0;
  Tasks.Append(dead);
  Tasks.Append(LiveTask(L"no address", L""));
  Tasks.Append(LiveTask(L"page", UnresolvedUrl));  // with 49 placeholders
  ASSERT_EQ(TaskCount(), 53);
  std::wstring text = TaskListText();
  EXPECT_EQ(CountTaskBlocks(text), 2);
  EXPECT_NE(text.find(L"<N>kept"), std::wstring::npos);
  EXPECT_NE(text.find(L"<U>" + UnresolvedUrl), std::wstring::npos);
  EXPECT_EQ(text.find(L"dead"), std::wstring::npos);
  EXPECT_EQ(text.find(L"no address"), std::wstring::npos);
  EXPECT_EQ(text.find(PlaceholderUrl), std::wstring::npos);
}

TEST_F(TaskListTest, UnresolvedTaskLoadsInto50Slots)
{
  LoadTaskList(Block(L"page", UnresolvedUrl) + Block(L"one", L"http://h/1") + Block(L"two", L"http://h/2"));
  ASSERT_EQ(TaskCount(), 52);
  for (int i = 0; i < 49; ++i) {
    EXPECT_EQ(Tasks[i].Url, PlaceholderUrl) << i;
    EXPECT_EQ(Tasks[i].Live, 0) << i;
    EXPECT_EQ(Tasks[i].Id, std::to_wstring(i)) << i;
  }
  EXPECT_EQ(Tasks[49].Url, UnresolvedUrl);
  EXPECT_EQ(Tasks[49].Index, 49);
  EXPECT_EQ(Tasks[49].Live, -1);
  EXPECT_EQ(Tasks[50].Title, L"one");
  EXPECT_EQ(Tasks[50].Index, 50);
  EXPECT_EQ(Tasks[51].Title, L"two");
  EXPECT_EQ(Tasks[51].CurrentUrl, L"http://h/2");
}

TEST_F(TaskListTest, LoadingRules)
{
  LoadTaskList(
      L"\r\n<$>\r\n<N>no address\r\n<&>\r\n"                           // no <U>
      L"  <$>  \r\n<N>two\r\n<U> http://a \r\n<U>http://b\r\n<&>\r\n"  // two addresses, blanks around
      L"<$>\r\n<N>x\r\n<U>http://c\r\n<EXPLODEID>abc\r\n<&>\r\n"       // not a number
      L"<$>\r\n<N>y\r\n<U>http://d\r\n<EXPLODEID> 42 \r\n<&>\r\n");
  ASSERT_EQ(TaskCount(), 4);
  EXPECT_EQ(Tasks[0].Url, L"http://");
  EXPECT_EQ(Tasks[0].UrlTries.Get()->Count(), 0);
  EXPECT_EQ(Tasks[0].State, L"");
  EXPECT_EQ(Tasks[0].TotalSize, -1);
  EXPECT_EQ(Tasks[0].DoneSize, -1);
  EXPECT_EQ(Tasks[1].Url, L"http://a");
  EXPECT_EQ(Tasks[1].UrlTries.Get()->Count(), 20);  // each address ten times
  EXPECT_EQ(Tasks[1].UrlTries.Get()->Get(10), "http://b");
  EXPECT_EQ(Tasks[1].UrlList.Get()->Count(), 2);
  EXPECT_EQ(Tasks[1].SpareList.Get()->Count(), 0);
  EXPECT_EQ(Tasks[2].TagExplodeId, 10000);
  EXPECT_EQ(Tasks[3].TagExplodeId, 42);
  // The block without <U> is saved with the address it got.
  EXPECT_NE(TaskListText().find(L"<U>http://\r\n"), std::wstring::npos);

  // A blank text leaves Tasks as they are.
  LoadTaskList(L" \r\n\t\r\n");
  EXPECT_EQ(TaskCount(), 4);
}

TEST_F(TaskListTest, NamesAndFlagsCarryOverBetweenBlocks)
{
  struct Case {
    const wchar_t *idf, *arf, *fileName;
  };
  const Case cases[] = {
      {L"<IDF>1", L"<ARF>1", L"7.S-a_b_c"}, {L"<IDF>1", L"<ARF>0", L"7-a_b_c"},  {L"<IDF>0", L"<ARF>1", L"S-a_b_c"},
      {L"<IDF>0", L"<ARF>0", L"a_b_c"},     {L"<IDF>", L"<ARF>x", L"7.S-a_b_c"},  // only exactly "0" clears a flag
  };
  for (const auto& c : cases) {
    LoadTaskList(std::wstring(L"<$>\r\n<N> a/b:c \r\n<P>S\r\n<X>7\r\n<U>http://h\r\n") + c.idf + L"\r\n" + c.arf +
                 L"\r\n<&>");
    ASSERT_EQ(TaskCount(), 1);
    EXPECT_EQ(Tasks[0].Title, L"a_b_c");
    EXPECT_EQ(Tasks[0].FileName, c.fileName) << c.idf << " " << c.arf;
  }
  LoadTaskList(L"<$>\r\n<N>q?\"<>|*\\\r\n<U>h\r\n<&>");
  EXPECT_EQ(Tasks[0].Title, L"q_______");

  // A block without <IDF> takes the value of the block before it.
  LoadTaskList(Block(L"a", L"http://1", L"<IDF>0\r\n<COM>\u5B8C\u6210\r\n") + Block(L"b", L"http://2"));
  EXPECT_EQ(Tasks[0].IdInName, 0);
  EXPECT_EQ(Tasks[1].IdInName, 0);
  EXPECT_EQ(Tasks[1].State, StateDone);
  EXPECT_EQ(Tasks[1].SourceInName, -1);
}

TEST_F(TaskListTest, ValuesCannotBreakTheFile)
{
  // A page title with line breaks, U+0000 and tag text, and characters
  // outside code page 936.
  Rmusic odd = LiveTask(std::wstring(L"one\r\ntwo\u2028three") + L'\0' + L"four <U>http://evil", L"http://h/odd");
  odd.Source = L"\u00C4\U0001F600\uAC00";  // not in code page 936
  Tasks.Append(odd);
  Tasks.Append(LiveTask(L"next", L"http://h/next"));
  ASSERT_TRUE(SaveTaskList());
  Tasks.Reset();
  ASSERT_EQ(LoadTaskListFiles().source, TaskListLoad::Main);
  ASSERT_EQ(TaskCount(), 2);
  EXPECT_EQ(Tasks[0].Title, L"one  two three four _U_http___evil");
  EXPECT_EQ(Tasks[0].Url, L"http://h/odd");
  EXPECT_EQ(Tasks[0].Source, L"\u00C4\U0001F600\uAC00");
  EXPECT_EQ(Tasks[1].Title, L"next");

  // A tag counts only at the start of a line.
  LoadTaskList(L"<$>\r\n<N>title <U>http://evil <COM>\u5220\u9664\r\n<U>http://good\r\n<&>");
  EXPECT_EQ(Tasks[0].Url, L"http://good");
  EXPECT_EQ(Tasks[0].State, L"");
  EXPECT_EQ(Tasks[0].UrlList.Get()->Count(), 1);
  // An end without a start adds nothing.
  LoadTaskList(L"<&>\r\n" + Block(L"a", L"http://1") + L"<&>\r\n");
  EXPECT_EQ(TaskCount(), 1);
}

TEST_F(TaskListTest, FailedSavesKeepTheLastGoodFiles)
{
  Tasks.Append(LiveTask(L"old", L"http://h/old"));
  ASSERT_TRUE(SaveTaskList());
  const std::string oldBytes = ReadFileBytes(MainFile());
  Tasks.Append(LiveTask(L"new", L"http://h/new"));

  // The list file cannot be replaced: the copy is new, the list file old.
  HANDLE held = CreateFileW(MainFile().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(SaveTaskList());
  CloseHandle(held);
  EXPECT_EQ(ReadFileBytes(MainFile()), oldBytes);
  EXPECT_NE(ReadFileBytes(BackupFile()).find("n\0e\0w\0", 0, 6), std::string::npos);

  // The copy cannot be written: nothing is touched.
  ASSERT_TRUE(DeleteFileW(BackupFile().c_str()));
  ASSERT_TRUE(CreateDirectoryW(BackupFile().c_str(), nullptr));
  Tasks.Append(LiveTask(L"newer", L"http://h/newer"));
  EXPECT_FALSE(SaveTaskList());
  EXPECT_EQ(ReadFileBytes(MainFile()), oldBytes);

  // No folder: a failure like the others.
  SetTaskListFolder(folder / L"missing");
  EXPECT_FALSE(SaveTaskList());
}

// A failed save is told once, with its reason; the next save tries again,
// and once one has succeeded a later failure is told again.
TEST_F(TaskListTest, FailedSavesAreToldOnceUntilASaveSucceeds)
{
  std::vector<std::wstring> told;
  SetTaskListSaveReport([&](const std::wstring& reason) { told.push_back(reason); });
  Tasks.Append(LiveTask(L"old", L"http://h/old"));
  ASSERT_TRUE(SaveTaskList());
  const std::string oldBytes = ReadFileBytes(MainFile());
  Tasks.Append(LiveTask(L"new", L"http://h/new"));

  SetTaskListFolder(folder / L"missing");
  EXPECT_FALSE(SaveTaskList());
  EXPECT_FALSE(SaveTaskList());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find(L"missing"), std::wstring::npos);  // the reason names the file
  EXPECT_EQ(ReadFileBytes(MainFile()), oldBytes);

  SetTaskListFolder(folder.Path());
  EXPECT_TRUE(SaveTaskList());
  EXPECT_NE(ReadFileBytes(MainFile()), oldBytes);
  EXPECT_EQ(told.size(), 1u);
  SetTaskListFolder(folder / L"missing");
  EXPECT_FALSE(SaveTaskList());
  EXPECT_EQ(told.size(), 2u);
  SetTaskListSaveReport(nullptr);
  SetTaskListFolder(folder.Path());
  EXPECT_TRUE(SaveTaskList());
}

TEST_F(TaskListTest, DamagedListFallsBackToTheCopy)
{
  WriteFileBytes(MainFile(), FileOf({L"<$>", L"<N>cut off", L"<U>http://h/x"}));  // no complete block
  WriteFileBytes(BackupFile(), FileOf({L"<$>", L"<N>good", L"<U>http://h/good", L"<&>"}));
  TaskListLoad load = LoadTaskListFiles();
  EXPECT_EQ(load.source, TaskListLoad::Backup);
  ASSERT_EQ(TaskCount(), 1);
  EXPECT_EQ(Tasks[0].Title, L"good");
  // The damaged file is kept aside, out of the next save's way.
  ASSERT_EQ(load.setAside.size(), 1u);
  EXPECT_NE(ReadFileBytes(load.setAside[0]).find("c\0u\0t\0", 0, 6), std::string::npos);
  EXPECT_FALSE(PathExists(MainFile()));
  ASSERT_TRUE(SaveTaskList());
  EXPECT_EQ(ReadFileBytes(MainFile()), ReadFileBytes(BackupFile()));

  // The list file missing: the copy.
  DeleteFileW(MainFile().c_str());
  Tasks.Reset();
  EXPECT_EQ(LoadTaskListFiles().source, TaskListLoad::Backup);
  EXPECT_EQ(TaskCount(), 1);
}

TEST_F(TaskListTest, NothingUsableIsNeverSavedOver)
{
  const std::string garbage(
      "\xFF\xFE"
      "g\0a\0r\0b\0a\0g\0e\0",
      16);
  WriteFileBytes(MainFile(), garbage);
  WriteFileBytes(BackupFile(), "junk");
  Tasks.Reset();
  TaskListLoad load = LoadTaskListFiles();
  EXPECT_EQ(load.source, TaskListLoad::None);
  EXPECT_EQ(TaskCount(), 0);
  ASSERT_EQ(load.setAside.size(), 2u);
  ASSERT_TRUE(SaveTaskList());  // an empty list now; the old files survive aside
  EXPECT_EQ(ReadFileBytes(load.setAside[0]), garbage);
  EXPECT_EQ(ReadFileBytes(load.setAside[1]), "junk");

  // No files at all: nothing loaded, nothing set aside.
  TempFolder empty;
  SetTaskListFolder(empty.Path());
  load = LoadTaskListFiles();
  EXPECT_EQ(load.source, TaskListLoad::None);
  EXPECT_TRUE(load.setAside.empty());
}

namespace {

std::wstring Repeat(const std::wstring& text, int times)
{
  std::wstring out;
  out.reserve(text.size() * static_cast<size_t>(times));
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

std::string FileOfText(const std::wstring& text)
{
  return "\xFF\xFE" + std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

}  // namespace

// Hostile list files: each load ends soundly, within the list's bound. A
// text past it loads its first tasks, as many as fit.
TEST_F(TaskListTest, HostileListsLoadWhatFits)
{
  const std::wstring unresolved = L"<$>\r\n<U>" + UnresolvedUrl + L"\r\n<&>\r\n";
  const std::wstring longAddress = L"http://h/" + std::wstring(4000, L'a');
  struct Case {
    const char* name;
    std::wstring text;
    int slots;  // -1: the list is past the bound
  };
  const Case cases[] = {
      // One value carried into every later block: each record copies it.
      {"a huge value carried over", L"<R>" + std::wstring(1000000, L'r') + L"\r\n" + Repeat(L"<$>\r\n<&>\r\n", 1000), -1},
      {"more unresolved tasks than slots", Repeat(unresolved, (8192 << 7) / (PlaceholderSlots + 1) + 1), -1},
      {"a block of a million addresses", L"<$>\r\n" + Repeat(L"<U>http://h/a\r\n", 1000000) + L"<&>\r\n", -1},
      {"one line, no break", L"<$><&>" + std::wstring(500000, L'x'), 0},
      {"ends without a start", Repeat(L"<&>\r\n", 100000), 0},
      {"starts without an end", Repeat(L"<$>\r\n<N>t\r\n", 100000), 0},
      {"a zero in the text ends it", L"<$>\r\n<U>http://a\r\n<&>\r\n" + std::wstring(1, L'\0') + Block(L"b", L"http://b"), 1},
      {"long addresses of the program's own kind", Repeat(Block(L"t", longAddress), 200), 200},
      {"many unresolved tasks that fit", Repeat(unresolved, 100), 100 * (PlaceholderSlots + 1)},
      // Short texts that make many slots: each costs what its slots take.
      {"880 KB of unresolved tasks", Repeat(unresolved, 20000), -1},
      {"4 MB of empty blocks", Repeat(L"<$>\n<&>\n", 500000), -1},
      {"blank addresses", Repeat(L"<$>\n<U> \n<&>\n", 300000), -1},
      {"20,000 tasks of the program's own kind", Repeat(Block(L"a title", L"http://h/v/0123456789.flv"), 20000), 20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tasks.Reset();
    Tasks.Append(LiveTask(L"before", L"http://h/before"));
    const int loaded = LoadTaskList(c.text);
    EXPECT_LE(Tasks.ListedBytes(), TaskListMemoryLimit);
    if (c.slots < 0) {
      EXPECT_LT(loaded, CountTaskBlocks(c.text));
    } else {
      EXPECT_EQ(loaded, CountTaskBlocks(c.text));
      EXPECT_EQ(TaskCount(), c.slots);
    }
  }
}

// A run adds tasks until the list is full, goes on changing them, and
// saves; the next start loads that list whole.
TEST_F(TaskListTest, AListARunSavedAtTheBoundLoadsBackWhole)
{
  const std::vector<int> unresolved = FillTaskList();
  ASSERT_GT(unresolved.size(), 1000u);
  const int slots = TaskCount();
  for (int i = 0; i < slots; ++i)
    if (Tasks[i].Live != 0) Tasks[i].State = StateDownloaded;  // the longest state text
  const std::wstring saved = TaskListText();
  ASSERT_TRUE(SaveTaskList());

  Tasks.Reset();
  const TaskListLoad load = LoadTaskListFiles();
  EXPECT_EQ(load.source, TaskListLoad::Main);
  EXPECT_FALSE(load.Damaged());
  EXPECT_EQ(TaskCount(), slots);
  EXPECT_TRUE(TaskListText() == saved);

  // Still full; a task removed frees its room for the next.
  EXPECT_THROW(Tasks.Append(LiveTask(L"one more", UnresolvedUrl)), EOutOfResources);
  Tasks[unresolved.back()].Live = 0;
  Tasks.Append(LiveTask(L"one more", UnresolvedUrl));
  EXPECT_EQ(Tasks[TaskCount() - 1].Title, L"one more");
}

// A list past the bound (from outside: no run of the program saves one) is
// no damaged list: its first tasks, as many as fit, are loaded, and the
// whole file is kept aside, out of the next save's way.
TEST_F(TaskListTest, AListPastTheBoundLoadsItsFirstTasksAndKeepsTheWhole)
{
  const std::wstring unresolved = L"<$>\r\n<U>" + UnresolvedUrl + L"\r\n<&>\r\n";
  const std::string one = FileOf({L"<$>", L"<N>first", L"<U>http://h/first", L"<&>"});
  struct Case {
    const char* name;
    std::string bytes;
    int64_t length;  // the file made this long with zeros (0: as it is)
  };
  const Case cases[] = {
      {"more tasks than the bound", FileOfText(Block(L"first", L"http://h/first") + Repeat(unresolved, 8000)), 0},
      {"longer than a list within the bound", one, static_cast<int64_t>(TaskListMemoryLimit) + 4},
      {"another form, long", "<$>\r\n<N>first\r\n<U>http://h/first\r\n<&>\r\n", int64_t(1) << 27},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tasks.Reset();
    DeleteFileW(BackupFile().c_str());
    WriteFileBytes(MainFile(), c.bytes);
    if (c.length) {
      HANDLE file = CreateFileW(MainFile().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(file, INVALID_HANDLE_VALUE);
      LARGE_INTEGER end;
      end.QuadPart = c.length;
      EXPECT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file));
      CloseHandle(file);
    }
    const TaskListLoad load = LoadTaskListFiles();
    EXPECT_EQ(load.source, TaskListLoad::Main);
    EXPECT_FALSE(load.Damaged());
    EXPECT_TRUE(load.cut);
    ASSERT_GT(TaskCount(), 0);
    EXPECT_EQ(Tasks[0].Title, L"first");
    EXPECT_EQ(load.loadedTasks, CountTaskBlocks(TaskListText()));
    EXPECT_LE(Tasks.ListedBytes(), TaskListMemoryLimit);
    ASSERT_FALSE(load.wholeList.empty());
    if (c.length) {
      WIN32_FILE_ATTRIBUTE_DATA data;
      ASSERT_TRUE(GetFileAttributesExW(load.wholeList.c_str(), GetFileExInfoStandard, &data));
      EXPECT_EQ((int64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow, c.length);
    } else {
      EXPECT_EQ(ReadFileBytes(load.wholeList), c.bytes);
    }
    EXPECT_FALSE(PathExists(MainFile()));

    // What was loaded is saved and loads whole; the whole list stays aside.
    ASSERT_TRUE(SaveTaskList());
    const int slots = TaskCount();
    Tasks.Reset();
    const TaskListLoad again = LoadTaskListFiles();
    EXPECT_FALSE(again.cut);
    EXPECT_EQ(TaskCount(), slots);
    EXPECT_TRUE(PathExists(load.wholeList));
    DeleteFileW(load.wholeList.c_str());
  }
}

TEST_F(TaskListTest, AListThatCannotBeMovedAsideIsNotSavedOver)
{
  const std::string garbage = FileOf({L"<$>", L"<N>cut off"});
  WriteFileBytes(MainFile(), garbage);
  // Held open without delete sharing: it can be read, not renamed.
  HANDLE held = CreateFileW(MainFile().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  TaskListLoad load = LoadTaskListFiles();
  CloseHandle(held);
  EXPECT_EQ(load.source, TaskListLoad::None);
  EXPECT_TRUE(load.setAside.empty());
  ASSERT_EQ(load.keptInPlace, std::vector<std::wstring>{MainFile()});
  EXPECT_TRUE(load.Damaged());

  Tasks.Append(LiveTask(L"new", L"http://h/new"));
  EXPECT_FALSE(SaveTaskList());
  EXPECT_EQ(ReadFileBytes(MainFile()), garbage);
  EXPECT_FALSE(PathExists(BackupFile()));

  // A later start that can move it aside saves again.
  load = LoadTaskListFiles();
  ASSERT_EQ(load.setAside.size(), 1u);
  EXPECT_EQ(ReadFileBytes(load.setAside[0]), garbage);
  EXPECT_TRUE(SaveTaskList());
}

// Every save writes the list file and its backup alike, so a list file past
// the bound beside a backup within it is not what the program last saved:
// the backup is the list, and the list file is kept whole aside. Only when
// the backup does not load whole (a backup that ends inside a block does
// not) are the list file's first tasks loaded; a backup that holds anything
// is then kept aside too, before anything is saved over it.
TEST_F(TaskListTest, AListPastTheBoundGivesWayToABackupThatLoadsWhole)
{
  // One huge value carried into a thousand empty blocks: each task copies it.
  const std::string pastBound =
      FileOfText(L"<R>" + std::wstring(1000000, L'r') + L"\r\n" + Repeat(L"<$>\r\n<&>\r\n", 1000));
  const std::wstring two = Block(L"one", L"http://h/one") + Block(L"two", L"http://h/two");
  const std::string twoTasks = FileOfText(two);
  struct Case {
    const char* name;
    std::optional<std::string> backup;
    bool backupLoads;
    // How the backup is kept aside (null: it is not).
    const wchar_t* keptAs;
    TaskListLoad::BackupFault fault;
  };
  const Case cases[] = {
      {"a backup of two tasks", twoTasks, true, nullptr, TaskListLoad::NoBackup},
      {"no backup", std::nullopt, false, nullptr, TaskListLoad::NoBackup},
      {"a blank backup", FileOf({L"", L"  "}), false, nullptr, TaskListLoad::NoBackup},
      {"a damaged backup", FileOf({L"<$>", L"<N>cut off"}), false, L"damaged", TaskListLoad::BackupDamaged},
      {"a backup past the bound too", pastBound, false, L"whole", TaskListLoad::BackupPastBound},
      {"a backup that ends inside a block", FileOfText(two + L"<$>\r\n<N>three\r\n<U>http://h/thr"), false, L"whole",
       TaskListLoad::BackupEndsInBlock},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tasks.Reset();
    WriteFileBytes(MainFile(), pastBound);
    DeleteFileW(BackupFile().c_str());
    if (c.backup) WriteFileBytes(BackupFile(), *c.backup);
    const TaskListLoad load = LoadTaskListFiles();
    const std::vector<std::wstring> kept = KeptBackups();
    EXPECT_EQ(kept.size(), c.keptAs ? 1u : 0u);
    if (c.keptAs && kept.size() == 1) {
      EXPECT_TRUE(ReadFileBytes(kept[0]) == *c.backup);
      EXPECT_NE(kept[0].find(std::wstring(TaskListBackupName) + L"." + c.keptAs + L"-"), std::wstring::npos);
      EXPECT_EQ(load.backupKept, kept[0]);
      EXPECT_FALSE(PathExists(BackupFile())) << "out of the next save's way";
    } else if (!c.keptAs) {
      EXPECT_TRUE(load.backupKept.empty());
    }
    EXPECT_EQ(load.backupFault, c.fault);
    EXPECT_FALSE(load.Damaged());
    // The list file is kept whole, out of the next save's way, either way.
    ASSERT_FALSE(load.wholeList.empty());
    EXPECT_TRUE(ReadFileBytes(load.wholeList) == pastBound);
    EXPECT_FALSE(PathExists(MainFile()));
    if (c.backupLoads) {
      EXPECT_EQ(load.source, TaskListLoad::Backup);
      EXPECT_TRUE(load.mainPastBound);
      EXPECT_FALSE(load.cut);
      EXPECT_EQ(load.loadedTasks, 2);
      ASSERT_EQ(TaskCount(), 2);
      EXPECT_EQ(Tasks[0].Title, L"one");
      EXPECT_EQ(Tasks[1].Title, L"two");
      // The next save writes the two tasks into both files.
      ASSERT_TRUE(SaveTaskList());
      EXPECT_EQ(CountTaskBlocks(TaskListText()), 2);
      EXPECT_EQ(ReadFileBytes(MainFile()), ReadFileBytes(BackupFile()));
      EXPECT_LT(ReadFileBytes(MainFile()).size(), 2000u);
    } else {
      EXPECT_EQ(load.source, TaskListLoad::Main);
      EXPECT_FALSE(load.mainPastBound);
      EXPECT_TRUE(load.cut);
      EXPECT_GT(load.loadedTasks, 0);
      EXPECT_LT(load.loadedTasks, 1000);
      EXPECT_EQ(TaskCount(), load.loadedTasks);
      EXPECT_EQ(Tasks[0].TagR.Get().size(), 1000000u);
      // What was loaded is saved; both lists stay as they were.
      ASSERT_TRUE(SaveTaskList());
      EXPECT_TRUE(ReadFileBytes(load.wholeList) == pastBound);
      if (c.keptAs && kept.size() == 1) {
        EXPECT_TRUE(ReadFileBytes(kept[0]) == *c.backup);
      }
    }
    DeleteFileW(load.wholeList.c_str());
    for (const std::wstring& file : kept) DeleteFileW(file.c_str());
  }
}

// The size a download learnt is kept in its task's block, after the other
// tags, and only there: a block without it knows no size, whatever the
// block before it said.
TEST_F(TaskListTest, TheSizeADownloadLearntIsKeptInItsOwnBlock)
{
  Rmusic known = LiveTask(L"known", L"http://h/known.flv");
  known.TotalSize = 17'999'872;
  Tasks.Append(known);
  Tasks.Append(LiveTask(L"unknown", L"http://h/unknown.flv"));
  ASSERT_TRUE(SaveTaskList());
  const std::string saved = ReadFileBytes(MainFile());
  const std::wstring text(reinterpret_cast<const wchar_t*>(saved.data() + 2), saved.size() / 2 - 1);
  EXPECT_NE(text.find(L"<EXPLODEID>10000\r\n<SIZE>17999872\r\n<&>\r\n<$>\r\n<N>unknown"), std::wstring::npos);
  EXPECT_EQ(text.find(L"<SIZE>", text.find(L"<N>unknown")), std::wstring::npos);

  Tasks.Reset();
  ASSERT_EQ(LoadTaskListFiles().source, TaskListLoad::Main);
  ASSERT_EQ(TaskCount(), 2);
  EXPECT_EQ(Tasks[0].TotalSize, 17'999'872);
  EXPECT_EQ(Tasks[1].TotalSize, -1);
  ASSERT_TRUE(SaveTaskList());
  EXPECT_TRUE(ReadFileBytes(MainFile()) == saved);

  // A value that is no size is none.
  struct Case {
    const wchar_t* value;
    int64_t size;
  } cases[] = {{L" 42 ", 42}, {L"", -1}, {L"0", -1}, {L"-5", -1}, {L"12a", -1}, {L"99999999999999999999", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToString(c.value));
    Tasks.Reset();
    LoadTaskList(Block(L"t", L"http://h/t", std::wstring(L"<SIZE>") + c.value + L"\r\n"));
    ASSERT_EQ(TaskCount(), 1);
    EXPECT_EQ(Tasks[0].TotalSize, c.size);
  }
}
