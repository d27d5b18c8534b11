// Wide file-name and string routines.
#include <gtest/gtest.h>

#include "platform/Streams.h"
#include "tests/support/TempFolder.h"
#include "widgets/UniSysUtils.h"
#include "widgets/UniSystem.h"

using kestr::test::TempFolder;
using kestr::test::WriteFileBytes;

// Only a dot after the last backslash or colon starts an extension, so "a.b\c" gets ".txt"
// appended. Only the last extension is swapped: "c.tar.gz" becomes "c.tar.bc". An empty extension
// strips the old one, and an empty name yields the new extension alone.
TEST(UniSysUtils, FileNameParts)
{
  struct Case {
    const wchar_t *name, *ext, *changed;
  };
  for (const auto& c : {
           Case{L"a.b\\c", L".txt", L"a.b\\c.txt"},
           Case{L"c.flv", L".mp4", L"c.mp4"},
           Case{L"c", L".mp4", L"c.mp4"},
           Case{L"d:\\x.y\\c.tar.gz", L".bc", L"d:\\x.y\\c.tar.bc"},
           Case{L"c:x", L".mp4", L"c:x.mp4"},
           Case{L"c.flv", L"", L"c"},
           Case{L"", L".mp4", L".mp4"},
       })
    EXPECT_EQ(WideChangeFileExt(c.name, c.ext), c.changed) << c.name;

  // The path part keeps its closing backslash or drive colon. A bare name with neither gives an
  // empty path, and a name ending in a backslash is returned whole.
  struct PathCase {
    const wchar_t *name, *path;
  };
  for (const auto& c : {
           PathCase{L"C:\\a\\b.txt", L"C:\\a\\"},
           PathCase{L"C:b.txt", L"C:"},
           PathCase{L"b.txt", L""},
           PathCase{L"C:\\a\\", L"C:\\a\\"},
       })
    EXPECT_EQ(WideExtractFilePath(c.name), c.path) << c.name;

  EXPECT_EQ(WideExcludeTrailingBackslash(L"C:\\a\\"), L"C:\\a");
  // Only one trailing backslash is removed per call, so a doubled one leaves one behind.
  EXPECT_EQ(WideExcludeTrailingBackslash(L"C:\\a\\\\"), L"C:\\a\\");  // one only
  EXPECT_EQ(WideExcludeTrailingBackslash(L"C:\\a"), L"C:\\a");
  EXPECT_EQ(WideExcludeTrailingBackslash(L""), L"");
}

TEST(UniSysUtils, StringReplace)
{
  struct Case {
    const wchar_t *text, *oldPattern, *newPattern;
    bool wholeWord;
    unsigned flags;
    const wchar_t* result;
  };
  // Matches do not overlap: "aaaa" with "aa" gives two replacements ("bb"), not three. Without
  // rfReplaceAll only the first match changes. Whole-word mode skips "cat" inside "concat" and
  // "cats" but accepts it before a comma. Case matters unless rfIgnoreCase is set.
  const Case cases[] = {
      {L"aaaa", L"aa", L"b", false, rfReplaceAll, L"bb"},
      {L"aaaa", L"aa", L"b", false, 0, L"baa"},
      {L"concat cat", L"cat", L"dog", true, rfReplaceAll, L"concat dog"},
      {L"concat cat", L"cat", L"dog", false, rfReplaceAll, L"condog dog"},
      {L"cat,cat cats", L"cat", L"x", true, rfReplaceAll, L"x,x cats"},
      {L"cat cat", L"cat", L"x", true, 0, L"x cat"},
      {L"ABC abc", L"abc", L"x", false, rfReplaceAll, L"ABC x"},
      {L"ABC abc", L"abc", L"x", false, rfReplaceAll | rfIgnoreCase, L"x x"},
      {L"ABC abc", L"abc", L"x", false, rfIgnoreCase, L"x abc"},
      {L"\u4E2D\u6587 \u4E2D", L"\u4E2D", L"\u82F1", false, rfReplaceAll, L"\u82F1\u6587 \u82F1"},
      {L"no match", L"zz", L"x", false, rfReplaceAll, L"no match"},
      {L"text", L"", L"x", false, rfReplaceAll, L"text"},  // empty pattern: no match
      {L"", L"a", L"x", false, rfReplaceAll, L""},
      {L"a.b.c", L".", L"", false, rfReplaceAll, L"abc"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WideStringReplace(c.text, c.oldPattern, c.newPattern, c.wholeWord, c.flags), c.result)
        << testing::PrintToString(std::wstring(c.text)) << " " << testing::PrintToString(std::wstring(c.oldPattern));
  // Upper-casing changes the Latin letters and passes the CJK character through unchanged.
  EXPECT_EQ(WideUpperCase(L"abc\u4E2Dx"), L"ABC\u4E2DX");
}

TEST(UniSysUtils, FilesAndDirectories)
{
  TempFolder folder;
  // The double extension and CJK characters exercise the change-extension calls at 88 on a real
  // path.
  std::wstring file = folder / L"\u4EFB\u52A1.flv.bc";
  WriteFileBytes(file, "data");
  EXPECT_TRUE(WideFileExists(file));
  // WideFileExists is false for a directory, and WideDirectoryExists is false for a file, so each
  // call checks the entry's kind as well as its presence.
  EXPECT_FALSE(WideFileExists(folder.Path()));  // a directory is no file
  EXPECT_FALSE(WideFileExists(folder / L"missing"));
  EXPECT_TRUE(WideDirectoryExists(folder.Path()));
  EXPECT_FALSE(WideDirectoryExists(file));
  EXPECT_EQ(WideFileGetAttr(folder / L"missing"), INVALID_FILE_ATTRIBUTES);

  // Stripping first, then adding, drops both extensions: "任务.flv.bc" becomes "任务.flv", then
  // "任务.mp4".
  std::wstring done = WideChangeFileExt(WideChangeFileExt(file, L""), L".mp4");
  EXPECT_EQ(done, folder / L"\u4EFB\u52A1.mp4");
  EXPECT_TRUE(WideRenameFile(file, done));
  EXPECT_FALSE(WideFileExists(file));
  EXPECT_TRUE(WideFileExists(done));
  WriteFileBytes(file, "again");
  // A rename onto an existing target fails and leaves the source file in place.
  EXPECT_FALSE(WideRenameFile(file, done));  // never over an existing file
  EXPECT_TRUE(WideDeleteFile(done));
  // A second delete of the same name reports failure.
  EXPECT_FALSE(WideDeleteFile(done));
}

TEST(UniSysUtils, ForceDirectories)
{
  TempFolder folder;
  std::wstring deep = folder / L"a\\\u4E2D\\c\\";
  // A trailing backslash is accepted, and every missing level under the folder is created in one
  // call.
  EXPECT_TRUE(WideForceDirectories(deep));
  EXPECT_TRUE(WideDirectoryExists(folder / L"a\\\u4E2D\\c"));
  // Calling again on existing folders still returns true.
  EXPECT_TRUE(WideForceDirectories(deep));  // already there

  // A file in the way.
  WriteFileBytes(folder / L"file", "");
  // Creation fails when an existing file occupies one level of the path.
  EXPECT_FALSE(WideForceDirectories(folder / L"file\\sub"));

  // A drive root with its backslash: true, nothing made.
  EXPECT_TRUE(WideForceDirectories(L"C:\\"));
  EXPECT_TRUE(WideForceDirectories(L"C:"));

  // One relative part: made in the current folder, short names too (true
  // is only said of a folder that is there).
  wchar_t saved[MAX_PATH];
  // The current directory is saved and restored at 124, so later tests do not run inside the
  // temporary folder.
  GetCurrentDirectoryW(MAX_PATH, saved);
  SetCurrentDirectoryW(folder.Path().c_str());
  EXPECT_TRUE(WideForceDirectories(L"relative"));
  EXPECT_TRUE(WideForceDirectories(L"ab"));
  EXPECT_TRUE(WideForceDirectories(L"x\\"));
  EXPECT_TRUE(WideForceDirectories(L"\u4E2D"));
  SetCurrentDirectoryW(saved);
  for (const wchar_t* made : {L"relative", L"ab", L"x", L"\u4E2D"})
    EXPECT_TRUE(WideDirectoryExists(folder / made)) << made;

  // The root of a drive that is not there cannot be made.
  DWORD drives = GetLogicalDrives();
  // The loop searches downward from Z (bit 25 of the GetLogicalDrives mask) for a letter with no
  // drive. It stops above C (bit 2): if Z is mapped it tries Y, and so on.
  int missing = 25;
  while (missing > 2 && (drives & (1u << missing))) --missing;
  // If every letter from D to Z is in use, no absent drive exists and the rest of the test cannot
  // run.
  ASSERT_GT(missing, 2);
  const std::wstring drive{wchar_t(L'A' + missing), L':'};
  EXPECT_FALSE(WideForceDirectories(drive));
  EXPECT_FALSE(WideForceDirectories(drive + L"\\"));
  EXPECT_FALSE(WideForceDirectories(drive + L"\\a"));

  // An empty name raises EUniGeneralError instead of returning false.
  try {
    WideForceDirectories(L"");
    FAIL() << "no exception";
  } catch (const EUniGeneralError& e) {
    EXPECT_EQ(e.Message(), L"Unable to create directory");
  }
}

TEST(UniSysUtils, ExpandFileName)
{
  TempFolder folder;
  wchar_t saved[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, saved);
  SetCurrentDirectoryW(folder.Path().c_str());
  // The relative name is resolved against the current directory and the ".." is folded away.
  EXPECT_EQ(WideExpandFileName(L"a\\..\\b.txt"), folder / L"b.txt");
  SetCurrentDirectoryW(saved);
  // Longer than 260 units: still expanded.
  std::wstring longName = L"C:\\" + std::wstring(300, L'x');
  // A 300-character name exceeds MAX_PATH, yet it comes back whole.
  EXPECT_EQ(WideExpandFileName(longName), longName);
}

TEST(UniSysUtils, FileOpenModes)
{
  TempFolder folder;
  std::wstring name = folder / L"f.txt";
  // While the handle from WideFileCreate is open, every other open of the file fails.
  HANDLE created = WideFileCreate(name);
  ASSERT_NE(created, INVALID_HANDLE_VALUE);
  // Created without sharing: no second open.
  EXPECT_EQ(WideFileOpen(name, fmOpenRead | fmShareDenyNone), INVALID_HANDLE_VALUE);
  CloseHandle(created);

  HANDLE reader = WideFileOpen(name, fmOpenRead | fmShareDenyWrite);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  HANDLE second = WideFileOpen(name, fmOpenRead | fmShareDenyWrite);
  EXPECT_NE(second, INVALID_HANDLE_VALUE);  // readers share
  EXPECT_EQ(WideFileOpen(name, fmOpenWrite | fmShareDenyNone), INVALID_HANDLE_VALUE);
  // The failed open leaves ERROR_SHARING_VIOLATION as the thread's last error.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  CloseHandle(second);
  CloseHandle(reader);

  HANDLE writer = WideFileOpen(name, fmOpenReadWrite | fmShareExclusive);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  CloseHandle(writer);
  // Exclusive, also when only read: nobody else opens it meanwhile.
  HANDLE only = WideFileOpen(name, fmOpenRead | fmShareExclusive);
  ASSERT_NE(only, INVALID_HANDLE_VALUE);
  EXPECT_EQ(WideFileOpen(name, fmOpenRead | fmShareDenyNone), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  CloseHandle(only);
  // Access value 3 is none of the read, write or read-write modes, so the open fails.
  EXPECT_EQ(WideFileOpen(name, 3), INVALID_HANDLE_VALUE);  // no such access mode
  EXPECT_EQ(WideFileOpen(folder / L"missing", fmOpenRead), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST(UniSysUtils, SysErrorMessage)
{
  for (bool wide : {true, false}) {
    UnicodePlatform = wide;
    std::wstring text = WideSysErrorMessage(ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text, Trim(text));  // no line break at the end
    // A code without a system message gets fallback text carrying the code in decimal (0x20001234
    // is 536875572) and ending "from system.".
    EXPECT_EQ(WideSysErrorMessage(0x20001234), L"Unspecified error (536875572) from system.");
    std::wstring fromModule = WideSysErrorMessage(0x20001234, GetModuleHandleW(nullptr));
    EXPECT_EQ(fromModule.rfind(L"Unspecified error (536875572) from ", 0), 0u) << testing::PrintToString(fromModule);
    // When a module handle is given, the fallback text names that module's file, here the test
    // executable.
    EXPECT_NE(fromModule.find(L"test_widgets.exe."), std::wstring::npos);
  }
  UnicodePlatform = true;
}
