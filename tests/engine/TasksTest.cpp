// The task record and the task array: slots, placeholders, stable storage
// and values shared between threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/Tasks.h"
#include "platform/SysUtils.h"
#include "tests/support/FullTaskList.h"

namespace {

class TasksTest : public testing::Test {
protected:
  void SetUp() override { Tasks.Reset(); }
  void TearDown() override { Tasks.Reset(); }
};

Rmusic Task(const std::wstring& url, const std::wstring& title = L"t")
{
  Rmusic r;
  r.Url = url;
  r.Title = title;
  r.Live = -1;
  return r;
}

}  // namespace

TEST_F(TasksTest, AppendReservesPlaceholdersForAnUnresolvedTask)
{
  EXPECT_EQ(Tasks.Append(Task(L"http://a/1.flv")), 0);
  int slot = Tasks.Append(Task(UnresolvedUrl, L"page"));
  EXPECT_EQ(slot, 50);
  EXPECT_EQ(TaskCount(), 51);
  for (int i = 1; i < 50; ++i) {
    const Rmusic& p = Tasks[i];
    EXPECT_EQ(p.Url, PlaceholderUrl) << i;
    EXPECT_EQ(p.Id, std::to_wstring(i)) << i;
    EXPECT_EQ(p.Live, 0) << i;
    EXPECT_EQ(p.Index, i) << i;
    EXPECT_EQ(p.Title, L"") << i;  // nothing of the task: a placeholder costs the same whatever the task holds
  }
  EXPECT_EQ(Tasks[50].Url, UnresolvedUrl);
  EXPECT_EQ(Tasks[50].Index, 50);
  EXPECT_EQ(Tasks[50].Live, -1);
  EXPECT_EQ(Tasks.Append(Task(L"http://a/2.flv")), 51);
  EXPECT_THROW(Tasks[51 + 1], EListError);
  EXPECT_THROW(Tasks[-1], EListError);
  EXPECT_NE(UnresolvedUrl, PlaceholderUrl);
  EXPECT_EQ(UnresolvedUrl.substr(UnresolvedUrl.size() - 4), L"/nil");
  EXPECT_EQ(PlaceholderUrl.substr(PlaceholderUrl.size() - 6), L"/null2");
}

// Replacing the tasks is all or nothing: a build that raises half way
// leaves every slot as it was.
TEST_F(TasksTest, ReplaceIsAllOrNothing)
{
  Tasks.Append(Task(L"http://a/kept", L"kept"));
  EXPECT_THROW(Tasks.Replace([](TTaskArray& fresh) {
    fresh.Append(Task(UnresolvedUrl, L"page"));
    fresh.Append(Task(L"http://a/2"));
    throw EOutOfResources(L"a bound of the build");
  }),
               EOutOfResources);
  ASSERT_EQ(TaskCount(), 1);
  EXPECT_EQ(Tasks[0].Title, L"kept");

  Tasks.Replace([](TTaskArray& fresh) {
    fresh.Append(Task(UnresolvedUrl, L"page"));
    fresh.Append(Task(L"http://a/2", L"two"));
  });
  ASSERT_EQ(TaskCount(), PlaceholderSlots + 2);
  EXPECT_EQ(Tasks[PlaceholderSlots].Title, L"page");
  EXPECT_EQ(Tasks[PlaceholderSlots + 1].Index, PlaceholderSlots + 1);
  EXPECT_EQ(Tasks[PlaceholderSlots + 1].Title, L"two");
}

TEST_F(TasksTest, CopiesShareTheRecordsLists)
{
  Rmusic r = Task(L"http://a");
  EXPECT_EQ(r.TotalSize, -1);
  EXPECT_EQ(r.DoneSize, -1);
  EXPECT_EQ(r.TagExplodeId, 10000);
  EXPECT_EQ(r.IdInName, -1);
  r.UrlTries.Get()->Add("http://a");
  Rmusic copy = r;
  EXPECT_EQ(copy.UrlTries.Get(), r.UrlTries.Get());  // the same list object
  copy.Title = L"changed";
  EXPECT_EQ(r.Title, L"t");  // strings by value
  EXPECT_EQ(copy.UrlTries.Get()->Count(), 1);
}

TEST_F(TasksTest, RowTextsNameSlots)
{
  for (int i = 0; i < 3; ++i) Tasks.Append(Task(L"http://a"));
  struct Case {
    const wchar_t* text;
    int slot;
  };
  for (const auto& c : {Case{L"0", 0}, Case{L" 2 ", 2}, Case{L"3", -1}, Case{L"-1", -1}, Case{L"", -1}, Case{L"$1", -1},
                        Case{L"0x1", -1}, Case{L"1a", -1}, Case{L"9999999999", -1}})
    EXPECT_EQ(SlotFromRowText(c.text), c.slot) << testing::PrintToString(std::wstring(c.text));
  EXPECT_EQ(std::wstring(TaskRowColumns[1]), L"名称");
  EXPECT_EQ(std::wstring(TaskRowColumns[TaskRowSlotColumn]), L"ID");
}

// Records never move while the array grows, and readers on other threads
// see whole records only.
TEST_F(TasksTest, SlotsStayPutWhileOtherThreadsGrowAndRead)
{
  Tasks.Append(Task(L"http://first"));
  Rmusic* first = &Tasks[0];
  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    // At least one read even when the appends finish before this thread runs.
    do {
      int n = TaskCount();
      const Rmusic& last = Tasks[n - 1];
      if (last.Url.empty() || last.Title.empty()) ADD_FAILURE() << "a half-made record at " << n - 1;
      ++reads;
    } while (!done);
  });
  std::thread writer([&] {
    for (int i = 0; i < 300; ++i) Tasks[0].Title = std::wstring(static_cast<size_t>(i % 50 + 1), L'x');
  });
  for (int i = 0; i < 3000; ++i) Tasks.Append(Task(L"http://x/" + std::to_wstring(i), L"title"));
  writer.join();
  done = true;
  reader.join();
  EXPECT_EQ(&Tasks[0], first);
  EXPECT_EQ(TaskCount(), 3001);
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(Tasks[2999].Url, L"http://x/2998");
}

// The bound holds to the byte on every road that adds: a task that takes
// exactly the room left is taken, one that takes more is not, each of a
// task's addresses counts, and what a parse's results take (Grow) counts as
// soon as they are placed.
TEST_F(TasksTest, TheBoundCountsEveryAddToTheByte)
{
  const std::vector<int> unresolved = kestr::test::FillTaskList();
  ASSERT_GE(unresolved.size(), 2u);
  // A task with one address and a page address of `pageChars` characters:
  // every character of it is two bytes of the list.
  auto task = [](size_t pageChars, std::vector<std::string> addresses) {
    Rmusic r = Task(StringToWide(addresses.front()), L"t");
    r.PageUrl = std::wstring(pageChars, L'p');
    auto list = Rmusic::NewList();
    for (const auto& a : addresses) list->Add(a);
    r.UrlList = list;
    return r;
  };
  const size_t base = ListedTaskBytes(task(0, {"h"}));
  auto ofBytes = [&](size_t bytes) {
    EXPECT_GE(bytes, base);
    EXPECT_EQ((bytes - base) % 2, 0u);
    return task((bytes - base) / 2, {"h"});
  };

  // A task gone frees its room, to the byte, once the list counts afresh.
  const int gone = unresolved.back();
  const size_t room = TaskListMemoryLimit - Tasks.ListedBytes() + ListedTaskBytes(Tasks[gone]);
  Tasks[gone].Live = 0;
  Rmusic second = ofBytes(room);
  second.UrlList = Rmusic::NewList();
  second.UrlList.Get()->Add("h");
  second.UrlList.Get()->Add("h2");  // a second address takes room of its own
  EXPECT_THROW(Tasks.Append(second), ETaskListFull);
  EXPECT_THROW(Tasks.Append(ofBytes(room + 2)), ETaskListFull);
  const int count = TaskCount();
  EXPECT_EQ(Tasks.Append(ofBytes(room)), count);
  EXPECT_THROW(Tasks.Append(task(0, {"h"})), ETaskListFull);

  // A parse's results in the slots reserved before their task, while the
  // task still stands: what they take counts at once, so that no add passes
  // the bound before the task is retired.
  const int freed = unresolved[unresolved.size() - 2];
  const size_t room2 = ListedTaskBytes(Tasks[freed]);
  Tasks[freed].Live = 0;
  const int parsed = unresolved.front();
  const Rmusic result = ofBytes(room2);
  Tasks.Grow(room2, [&] {
    Tasks[parsed - 2] = result;
    Tasks[parsed - 2].Live = -1;
  });
  EXPECT_THROW(Tasks.Append(task(0, {"h"})), ETaskListFull);
}

TEST(SharedValues, StringsAndSizesAreReadWhole)
{
  Rmusic r;
  std::atomic<bool> done{false};
  const std::wstring a(1000, L'a'), b(10, L'b');
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i) {
      r.State = (i & 1) ? a : b;
      r.DoneSize = (i & 1) ? INT64_C(0x100000000) * 7 : INT64_C(-1);
    }
    done = true;
  });
  int bad = 0;
  while (!done) {
    std::wstring s = r.State;
    if (!s.empty() && s != a && s != b) ++bad;
    int64_t size = r.DoneSize;
    if (size != -1 && size != INT64_C(0x100000000) * 7) ++bad;
  }
  writer.join();
  EXPECT_EQ(bad, 0);
  r.StopFlag = -1;
  EXPECT_EQ(r.StopFlag.exchange(0), -1);
}
