// A task's file name through the roads that give it: a list file saved by
// an earlier run, loaded at the start, and the worker that makes the file.
#include <gtest/gtest.h>

#include <set>

#include "engine/Download.h"
#include "engine/TaskList.h"
#include "engine/Tasks.h"
#include "platform/SysUtils.h"
#include "tests/engine/HostileNames.h"
#include "tests/engine/WorkerTest.h"
#include "tests/net/HttpTestUtil.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestServer.h"

using namespace kestr::test;

namespace {

class TaskFileNameTest : public WorkerTest {
protected:
  void SetUp() override
  {
    WorkerTest::SetUp();
    SetTaskListFolder(list.Path());
  }
  void TearDown() override
  {
    SetTaskListFolder(L"");
    WorkerTest::TearDown();
  }

  // The tasks saved as a run saves them, then loaded as the next start
  // loads them; the saved bytes.
  std::string SaveAndLoad(const std::vector<Rmusic>& tasks)
  {
    Tasks.Reset();
    for (const Rmusic& r : tasks) Tasks.Append(r);
    EXPECT_TRUE(SaveTaskList());
    const std::string bytes = ReadFileBytes(list / TaskListFileName);
    Tasks.Reset();
    EXPECT_EQ(LoadTaskListFiles().source, TaskListLoad::Main);
    EXPECT_EQ(TaskCount(), static_cast<int>(tasks.size()));
    return bytes;
  }

  void ExpectHostileNames(const std::vector<HostileName>& names)
  {
    ASSERT_EQ(TaskCount(), static_cast<int>(names.size()));
    for (size_t k = 0; k < names.size(); ++k) {
      const HostileName& n = names[k];
      SCOPED_TRACE(n.what);
      const Rmusic& r = Tasks[static_cast<int>(k)];
      EXPECT_TRUE(r.FileName.Get() == n.fileName) << WideToString(r.FileName.Get());
      EXPECT_TRUE(r.Title.Get() == (n.keptTitle.empty() ? n.title : n.keptTitle)) << WideToString(r.Title.Get());
      EXPECT_TRUE(r.Folder.Get() == folder.Path() + L"\\" + (n.keptFolder.empty() ? n.keptFolder : n.keptFolder + L"\\"))
          << WideToString(r.Folder.Get());
      EXPECT_TRUE(r.Source.Get() == n.source);
      EXPECT_TRUE(r.Id.Get() == n.id);
    }
  }

  TempFolder list;    // the task list's folder
  TempFolder folder;  // the downloads'
};

}  // namespace

// Each name is mended where it cannot name a file, once: the list saved
// then loads and saves back unchanged.
TEST_F(TaskFileNameTest, AListsNamesThatNoFileCouldHaveAreMendedOnce)
{
  const std::vector<HostileName> names = HostileNames();
  std::vector<Rmusic> tasks;
  for (const HostileName& n : names) tasks.push_back(HostileTask(n, folder.Path(), L"http://h/v.flv"));
  SaveAndLoad(tasks);
  ExpectHostileNames(names);

  ASSERT_TRUE(SaveTaskList());
  const std::string mended = ReadFileBytes(list / TaskListFileName);
  Tasks.Reset();
  ASSERT_EQ(LoadTaskListFiles().source, TaskListLoad::Main);
  ExpectHostileNames(names);
  ASSERT_TRUE(SaveTaskList());
  EXPECT_TRUE(ReadFileBytes(list / TaskListFileName) == mended);
}

// Names that can name a file stay as they are, to the byte, however close
// they come to what cannot: a list an earlier run saved loads and saves
// back unchanged.
TEST_F(TaskFileNameTest, SoundNamesStayByteForByte)
{
  const std::wstring emoji = Repeated(L"\U0001F600", 61);
  struct Case {
    std::wstring title, id, source, folder;
    bool idInName, sourceInName;
    std::wstring fileName;
  } cases[] = {
      {L"COM10", L"", L"", L"C:\\v\\", false, false, L"COM10"},
      {L"LPT0", L"", L"", L"C:\\v\\", false, false, L"LPT0"},
      {L"CONSOLE", L"", L"", L"C:\\v\\", false, false, L"CONSOLE"},
      {L"NULL.flv", L"", L"", L"C:\\v\\", false, false, L"NULL.flv"},
      {L"xNUL", L"", L"", L"C:\\v\\", false, false, L"xNUL"},
      {L"_NUL", L"", L"", L"C:\\v\\", false, false, L"_NUL"},
      {L"x.NUL", L"", L"", L"C:\\v\\", false, false, L"x.NUL"},
      {L"COM", L"", L"", L"C:\\v\\", false, false, L"COM"},
      {L"ends in a dot.", L"", L"", L"C:\\v\\", false, false, L"ends in a dot."},
      {L"nul", L"", L"nul", L"C:\\v\\", false, true, L"nul-nul"},
      // At the room a base name has, in bytes and in units.
      {std::wstring(82, L'\u4E2D'), L"", L"", L"C:\\v\\", false, false, std::wstring(82, L'\u4E2D')},
      {std::wstring(246, L'a'), L"", L"", L"C:\\v\\", false, false, std::wstring(246, L'a')},
      {emoji + L"ab", L"", L"", L"C:\\v\\", false, false, emoji + L"ab"},
      {std::wstring(40, L't'), std::wstring(200, L'i'), L"", L"C:\\v\\", true, false,
       std::wstring(200, L'i') + L"-" + std::wstring(40, L't')},
      {std::wstring(242, L'b'), L"7", L"S", L"C:\\v\\", true, true, L"7.S-" + std::wstring(242, L'b')},
      // One name in two folders.
      {L"same", L"", L"", L"C:\\v\\", false, false, L"same"},
      {L"same", L"", L"", L"C:\\w\\", false, false, L"same"},
      // Folders of every form.
      {L"f1", L"", L"", L"C:\\a\\..\\b\\", false, false, L"f1"},
      {L"f2", L"", L"", L"C:\\v\\.\\", false, false, L"f2"},
      {L"f3", L"", L"", L"\\\\nas\\share\\v\\", false, false, L"f3"},
      {L"f4", L"", L"", L"\\\\?\\C:\\v\\", false, false, L"f4"},
      {L"f5", L"", L"", L"D:\\", false, false, L"f5"},
      {L"f6", L"", L"", L"C:/v/", false, false, L"f6"},
      {L"f7", L"", L"", L"", false, false, L"f7"},
      {L"f8", L"", L"", L"C:\\" + std::wstring(255, L'd') + L"\\", false, false, L"f8"},
  };
  std::vector<Rmusic> tasks;
  for (const Case& c : cases)
    tasks.push_back(NamedTask(c.title, c.id, c.source, c.idInName, c.sourceInName, c.folder, L"http://h/v.flv"));
  const std::string saved = SaveAndLoad(tasks);
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Rmusic& r = Tasks[static_cast<int>(k)];
    EXPECT_TRUE(r.FileName.Get() == cases[k].fileName) << k << " " << WideToString(r.FileName.Get());
    EXPECT_TRUE(r.Title.Get() == cases[k].title) << k;
    EXPECT_TRUE(r.Folder.Get() == cases[k].folder) << k;
  }
  ASSERT_TRUE(SaveTaskList());
  EXPECT_TRUE(ReadFileBytes(list / TaskListFileName) == saved);
}

// The worker writes every task of such a list into a file of its own under
// the mended name, with the task's own bytes: a device name downloads like
// any other.
TEST_F(TaskFileNameTest, EachHostileNameDownloadsIntoAFileOfItsOwn)
{
  TestServer nginx({"nginx", "-p", "{dir}", "-c", "@{servers}/nginx.conf", "-e", "{dir}/error.log"});
  const std::vector<HostileName> names = HostileNames();
  std::vector<Rmusic> tasks;
  std::vector<std::string> data;
  for (size_t k = 0; k < names.size(); ++k) {
    const std::string path = std::to_string(k) + ".flv";
    data.push_back(Media(120'000 + k));
    nginx.WriteFile(path, data.back());
    tasks.push_back(HostileTask(names[k], folder.Path(), StringToWide(UrlOf(nginx, "/" + path))));
  }
  SaveAndLoad(tasks);
  std::set<std::wstring> files;
  for (size_t k = 0; k < names.size(); ++k) {
    const HostileName& n = names[k];
    SCOPED_TRACE(n.what);
    const int slot = static_cast<int>(k);
    Download(slot);
    const std::wstring file = Tasks[slot].Folder.Get() + n.fileName + L".flv";
    EXPECT_EQ(Tasks[slot].State.Get(), StateDone);
    EXPECT_TRUE(ReadFileBytes(file) == data[k]) << ReadFileBytes(file).size();
    EXPECT_FALSE(PathExists(file + L".bc"));
    files.insert(UpperCase(file));
  }
  EXPECT_EQ(files.size(), names.size());
  EXPECT_EQ(LinesHolding(L"无法创建文件"), 0);
}

// A name that still cannot be made (one no road mended) fails its task at
// once, with a line naming the file and the cause; nothing is fetched, and
// the task is never taken as downloaded.
TEST_F(TaskFileNameTest, ANameThatCannotBeMadeFailsItsTaskAtOnce)
{
  const std::string root = MakeTempDir();
  WriteWholeFile(root + "/v.flv", Media(120'000));
  TestServer server(TestServer::HttpArgs(root));
  const std::wstring address = StringToWide(UrlOf(server, "/v.flv"));
  struct Case {
    std::wstring folder, fileName, file, cause;
  } cases[] = {
      {L"", L"NUL", L"NUL.flv", L"名称是系统保留的设备名"},
      {L"CON\\", L"clip", L"CON\\clip.flv", L"名称是系统保留的设备名"},
      {L"", std::wstring(250, L'n'), std::wstring(250, L'n') + L".flv.bc", L"名称超过 255 个字符或 255 字节"},
      {L"", L"a\xDC00", L"a\xDC00.flv", L"名称含有无效的 Unicode 字符"},
      {L"dot.\\", L"clip", L"dot.\\clip.flv", L"名称以点或空格结尾"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToString(c.file));
    Tasks.Reset();
    log.clear();
    Rmusic r = NamedTask(L"clip", L"", L"", false, false, folder.Path() + L"\\" + c.folder, address);
    r.FileName = c.fileName;
    auto tries = std::make_shared<TStringList>();
    tries->Add(WideToString(address));
    r.UrlTries = tries;
    const int slot = Tasks.Append(r);
    Download(slot);
    EXPECT_EQ(Tasks[slot].State.Get(), StateFailed);
    EXPECT_TRUE(Logged(L"无法创建文件 " + folder.Path() + L"\\" + c.file + L": " + c.cause));
    EXPECT_EQ(log.size(), 1u);
  }
  int gets = 0;
  for (const std::string& head : LoggedRequests(server)) gets += head.rfind("GET ", 0) == 0;
  EXPECT_EQ(gets, 0);
}
