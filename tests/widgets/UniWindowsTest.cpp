// The W/A system-call wrappers, run once on each path (UnicodePlatform true
// and false). Named *CodePage*: they run again under code page 1252.
#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"
#include "widgets/UniSystem.h"
#include "widgets/UniWindows.h"

using kestr::test::TempFolder;

namespace {

// The parameter selects the platform path: true runs the W system calls and false runs the ANSI
// ones. TearDown restores true, so tests outside this fixture see the wide path.
class UniWindowsCodePage : public testing::TestWithParam<bool> {
protected:
  void SetUp() override { UnicodePlatform = GetParam(); }
  void TearDown() override { UnicodePlatform = true; }
  bool Wide() const { return GetParam(); }
  // Whether a text survives the ANSI path here.
  bool Passes(const std::wstring& text) const
  {
    if (Wide()) return true;
    // On the ANSI path, text passes only if every UTF-16 unit maps into the current ANSI code
    // page. Otherwise the tests swap in fallback names.
    for (wchar_t c : text)
      if (!IsWideCharMappable(c)) return false;
    return true;
  }
};

// The instances are suffixed "W" and "A" after the path they run.
INSTANTIATE_TEST_SUITE_P(Paths, UniWindowsCodePage, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "W" : "A"; });

}  // namespace

TEST_P(UniWindowsCodePage, FileCallsKeepWideNames)
{
  TempFolder folder;
  std::wstring sub = L"\u6587\u4EF6\u5939 \u00E9";  // folder name with Chinese and é
  // The fallback keeps "é", which both code pages the tests run under can map.
  if (!Passes(sub)) sub = L"folder \u00E9";
  std::wstring dir = folder / sub;
  ASSERT_TRUE(WideCreateDirectory(dir.c_str(), nullptr));
  EXPECT_FALSE(WideCreateDirectory(dir.c_str(), nullptr));
  // The failing wrapper leaves the system's last error in place, so callers can still read the
  // reason.
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  EXPECT_NE(WideGetFileAttributes(dir.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);

  std::wstring name = L"\u4EFB\u52A1 a.txt";
  if (!Passes(name)) name = L"task a.txt";
  std::wstring file = dir + L"\\" + name;
  HANDLE h = WideCreateFile(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD put;
  WriteFile(h, "12345", 5, &put, nullptr);
  CloseHandle(h);
  // CREATE_NEW refuses the existing file and sets ERROR_FILE_EXISTS.
  EXPECT_EQ(WideCreateFile(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));

  WIN32_FIND_DATAW data{};
  HANDLE search = WideFindFirstFile(file.c_str(), &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  FindClose(search);
  // The name found by the search comes back as UTF-16 equal to the name used to create the file,
  // on the ANSI path too.
  EXPECT_EQ(std::wstring(data.cFileName), name);
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_EQ(WideFindFirstFile((dir + L"\\missing*").c_str(), &data), INVALID_HANDLE_VALUE);

  std::wstring moved = dir + L"\\moved " + name;
  EXPECT_TRUE(WideMoveFile(file.c_str(), moved.c_str()));
  EXPECT_EQ(WideGetFileAttributes(file.c_str()), INVALID_FILE_ATTRIBUTES);
  // The source is gone after the first move, so a second move fails.
  EXPECT_FALSE(WideMoveFile(file.c_str(), moved.c_str()));
  EXPECT_TRUE(WideDeleteFile(moved.c_str()));
  EXPECT_FALSE(WideDeleteFile(moved.c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST_P(UniWindowsCodePage, FullPathNameAndFilePart)
{
  TempFolder folder;
  struct CurrentDirectory {
    explicit CurrentDirectory(const std::wstring& dir) { SetCurrentDirectoryW(dir.c_str()); }
    // inFolder is declared after folder, so it is destroyed first and moves the current directory
    // out of the folder before folder's destructor runs.
    ~CurrentDirectory() { SetCurrentDirectoryW(L"C:\\"); }
  } inFolder(folder.Path());
  std::wstring expected = folder / L"y.txt";
  wchar_t buffer[MAX_PATH];
  wchar_t* filePart = nullptr;
  // The return value counts UTF-16 units without the terminator, and filePart points at the last
  // path element inside buffer.
  DWORD n = WideGetFullPathName(L"x\\..\\y.txt", MAX_PATH, buffer, &filePart);
  EXPECT_EQ(n, expected.size());
  EXPECT_EQ(std::wstring(buffer), expected);
  ASSERT_NE(filePart, nullptr);
  EXPECT_STREQ(filePart, L"y.txt");

  // Too small: the size needed, an empty buffer, no file part.
  const DWORD length = static_cast<DWORD>(expected.size());
  // A size of 3, or exactly the length with no room for the terminator, returns length + 1. On the
  // ANSI path the buffer is emptied and filePart is nulled.
  for (DWORD size : {DWORD(3), length}) {
    buffer[0] = L'!';
    EXPECT_EQ(WideGetFullPathName(L"y.txt", size, buffer, &filePart), length + 1) << size;
    if (!Wide()) {
      EXPECT_EQ(buffer[0], L'\0');
      EXPECT_EQ(filePart, nullptr);
    }
  }
  // With room for the terminator the call returns the length, and a null filePart argument is
  // accepted.
  EXPECT_EQ(WideGetFullPathName(L"y.txt", length + 1, buffer, nullptr), length);

  // A folder name ending in a backslash has no file part.
  std::wstring withSlash = folder.Path() + L"\\";
  WideGetFullPathName(withSlash.c_str(), MAX_PATH, buffer, &filePart);
  EXPECT_EQ(filePart, nullptr);

  // The file part counts UTF-16 units, not ANSI bytes.
  std::wstring wideName = L"\u4E2D\u6587\\\u6587.txt";
  // filePart must fall at the UTF-16 offset of "文.txt" in the wide buffer, not at its byte offset
  // in the ANSI text. This runs only where the code page maps these characters.
  if (Passes(wideName)) {
    WideGetFullPathName(wideName.c_str(), MAX_PATH, buffer, &filePart);
    ASSERT_NE(filePart, nullptr);
    EXPECT_STREQ(filePart, L"\u6587.txt");
  }
}

TEST_P(UniWindowsCodePage, CharUpper)
{
  struct Case {
    wchar_t c, upper;
    bool onAnsiPath;  // whether the ANSI path upper-cases it in this code page
  };
  const bool cp936 = GetACP() == 936;
  const Case cases[] = {
      {L'a', L'A', true},
      {L'z', L'Z', true},
      {L'1', L'1', true},
      {L'\u4E2D', L'\u4E2D', true},
      {L'\u00E4', L'\u00C4', !cp936},  // not in code page 936
      {L'\u00E9', L'\u00C9', !cp936},  // in 936, but its upper case is not
  };
  for (const auto& c : cases) {
    // The wide path always upper-cases. Under 936 the ANSI path returns "ä" and "é" unchanged.
    wchar_t expected = Wide() || c.onAnsiPath ? c.upper : c.c;
    EXPECT_EQ(WideCharUpper(c.c), expected) << int(c.c);
  }
  wchar_t text[] = L"ab\u4E2Dc";
  // The string form upper-cases in place and returns the pointer it was given.
  EXPECT_EQ(WideCharUpper(text), text);
  EXPECT_STREQ(text, L"AB\u4E2DC");
  wchar_t buffer[] = L"abcd";
  // The counted form converts only the first 2 units and returns that count.
  EXPECT_EQ(WideCharUpperBuff(buffer, 2), 2u);
  EXPECT_STREQ(buffer, L"ABcd");
}

TEST_P(UniWindowsCodePage, StringTypes)
{
  WORD types[5] = {};
  ASSERT_TRUE(WideGetStringTypeEx(LOCALE_USER_DEFAULT, CT_CTYPE1, L"a ,1xyz", 4, types));
  EXPECT_TRUE(types[0] & C1_ALPHA);
  EXPECT_TRUE(types[1] & C1_SPACE);
  EXPECT_TRUE(types[2] & C1_PUNCT);
  EXPECT_TRUE(types[3] & C1_DIGIT);
  // With a count of 4, the fifth entry keeps its zero.
  EXPECT_EQ(types[4], 0);  // only count entries are written
}

TEST_P(UniWindowsCodePage, DrawTextMeasuresTheGivenUnits)
{
  HDC dc = CreateCompatibleDC(nullptr);
  RECT all{0, 0, 0, 0}, part{0, 0, 0, 0}, same{0, 0, 0, 0};
  // A count of -1 means the text runs to its terminator.
  EXPECT_GT(WideDrawText(dc, L"Hello world", -1, &all, DT_CALCRECT | DT_SINGLELINE), 0);
  WideDrawText(dc, L"Hello world", 5, &part, DT_CALCRECT | DT_SINGLELINE);
  WideDrawText(dc, L"Hello", -1, &same, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_GT(all.right, part.right);
  // A count of 5 measures only "Hello", so its width matches the separate "Hello" measure.
  EXPECT_EQ(part.right, same.right);
  EXPECT_GT(part.bottom, 0);
  DeleteDC(dc);
}

TEST_P(UniWindowsCodePage, SetWindowText)
{
  // A message-only window (HWND_MESSAGE) is never shown on screen.
  HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  std::wstring text = L"\u5C9A\u9E4A Dirizaz";
  if (!Passes(text)) text = L"Dirizaz \u00E9";
  EXPECT_TRUE(WideSetWindowText(window, text.c_str()));
  wchar_t back[64];
  GetWindowTextW(window, back, 64);
  // Reading the text back with the W call shows the characters survived the chosen path.
  EXPECT_EQ(std::wstring(back), text);
  DestroyWindow(window);
}

TEST(UniWindows, Win32CheckWideRaisesTheLastError)
{
  // A nonzero value passes through unchanged.
  EXPECT_EQ(Win32CheckWide(7), 7);
  SetLastError(ERROR_ACCESS_DENIED);
  try {
    Win32CheckWide(0);
    FAIL() << "no exception";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode(), DWORD(ERROR_ACCESS_DENIED));
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  // A null HANDLE also counts as failure and raises EOSError.
  EXPECT_THROW(Win32CheckWide(HANDLE(nullptr)), EOSError);
}
