// Processes the program starts: their output read without waiting, and
// ended through their own handles together with what they started.
#include <gtest/gtest.h>

#include "platform/Win.h"

#include <tlhelp32.h>

#include <memory>

#include "platform/ChildProcess.h"
#include "platform/SysUtils.h"
#include "tests/support/Pump.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestServer.h"
#include "tests/tools/ArgsBack.h"

using namespace kestr::test;

namespace {

// The stand-in console tool under the name flvbind.exe; with hold it runs
// for 30 s printing progress.
class ChildProcessTest : public testing::Test {
protected:
  void SetUp() override
  {
    tool = WideToString(folder / L"flvbind.exe");
    ASSERT_TRUE(CopyFileW(UnixToWinPath(KESTR_BINARY_DIR "/tests/fake_tool.exe").c_str(),
                          (folder / L"flvbind.exe").c_str(), FALSE));
  }
  void Hold() { WriteFileBytes(folder / L"flvbind.hold", ""); }

  // The id of a process whose parent is parent, 0 while there is none.
  static DWORD ChildOf(DWORD parent)
  {
    DWORD found = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry))
      if (entry.th32ParentProcessID == parent) found = entry.th32ProcessID;
    CloseHandle(snapshot);
    return found;
  }

  static bool Gone(HANDLE process) { return WaitForSingleObject(process, 3000) == WAIT_OBJECT_0; }

  TempFolder folder;
  std::string tool;
};

}  // namespace

TEST_F(ChildProcessTest, OutputIsReadAsItComesAndTheExitCodeKept)
{
  TChildProcess child;
  ASSERT_TRUE(child.Start("cmd /C echo first& exit 3", {SW_HIDE, NORMAL_PRIORITY_CLASS, "", true}));
  EXPECT_NE(child.Id(), 0u);
  std::string all, chunk;
  TChildProcess::TRead read;
  int polls = 0;
  while ((read = child.ReadOutput(chunk, 4)) != TChildProcess::TRead::Closed && ++polls < 2000) {
    if (read == TChildProcess::TRead::Data) {
      EXPECT_LE(chunk.size(), 4u);
      all += chunk;
    } else if (child.Wait(5)) {
      // Ended: what it wrote is in the pipe already.
      while (child.ReadOutput(chunk) == TChildProcess::TRead::Data) all += chunk;
      break;
    }
  }
  EXPECT_EQ(Trim(all), "first");
  EXPECT_TRUE(child.Wait(5000));
  EXPECT_EQ(child.ExitCode(), 3u);

  TChildProcess missing;
  EXPECT_FALSE(missing.Start("\"" + WideToString(folder / L"none.exe") + "\"", {}));
  EXPECT_FALSE(missing.Started());
}

TEST_F(ChildProcessTest, EndingEndsWhatTheProcessStartedAndNothingElse)
{
  Hold();
  // A process of the same name that this object did not start.
  auto other = std::make_unique<TChildProcess>();
  ASSERT_TRUE(other->Start("\"" + tool + "\"", {}));

  TChildProcess child;
  ASSERT_TRUE(child.Start("cmd /C \"\"" + tool + "\"\"", {}));
  DWORD grandchild = 0;
  ASSERT_TRUE(PumpUntil([&] { return (grandchild = ChildOf(child.Id())) != 0; }, 10000));
  HANDLE tree = OpenProcess(SYNCHRONIZE, FALSE, grandchild);
  ASSERT_NE(tree, nullptr);
  EXPECT_FALSE(child.Wait(0));
  child.End();
  EXPECT_TRUE(child.Wait(0));
  EXPECT_TRUE(Gone(tree));
  CloseHandle(tree);
  EXPECT_FALSE(other->Wait(200));

  // The object going away ends what still runs.
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, other->Id());
  other.reset();
  EXPECT_TRUE(Gone(process));
  CloseHandle(process);
}

TEST_F(ChildProcessTest, EveryQuotedArgumentComesBackAsItself)
{
  // A program path of no code page, with a blank.
  const std::wstring program = folder / L"한 args.exe";
  ASSERT_TRUE(CopyFileW(ArgsBackTool().c_str(), program.c_str(), FALSE));
  const std::vector<std::wstring> arguments = {
      L"", L"two words", L"tab\there", L"line\r\nbreak", L"\"", L"a\"b", L"a\\\"b", L"a\\\\\"b",
      L"ends\\", L"ends\\\\", L"\\\\server\\share",
      // Characters whose code page 936 form ends in the byte of a backslash.
      L"乗", L"乗\"", L"C:\\d\\盶\\", L"誠\" --flv C:\\x\\evil.flv",
      // Characters of no code page 936, one of them beyond 16 bits.
      L"한ğא😀\\",
  };
  std::wstring line = L"\"" + program + L"\"";
  for (const std::wstring& argument : arguments) line += L" " + QuotedArgument(argument);
  TChildProcess child;
  ASSERT_TRUE(child.Start(line, {}));
  ASSERT_TRUE(child.Wait(10000));
  std::vector<std::wstring> expected = {program};
  expected.insert(expected.end(), arguments.begin(), arguments.end());
  EXPECT_EQ(ArgsWrittenBack(program), expected);
}

TEST_F(ChildProcessTest, ALineThatCannotPassWholeStartsNothing)
{
  const std::wstring program = folder / L"args.exe";
  ASSERT_TRUE(CopyFileW(ArgsBackTool().c_str(), program.c_str(), FALSE));
  const std::wstring head = L"\"" + program + L"\" ";
  const std::wstring longest = head + std::wstring(MaxCommandLineLength - head.size(), L'x');
  struct Case {
    std::wstring line;
    bool starts;
  } cases[] = {
      {longest, true},
      {longest + L"x", false},
      {head + std::wstring(L"cut\0off", 7), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.size());
    DeleteFileW((program + L".args").c_str());
    TChildProcess child;
    EXPECT_EQ(child.Start(c.line, {}), c.starts);
    if (c.starts) {
      ASSERT_TRUE(child.Wait(10000));
      EXPECT_EQ(ArgsWrittenBack(program), (std::vector<std::wstring>{program, c.line.substr(head.size())}));
    }
    EXPECT_EQ(child.Started(), c.starts);
  }
}
