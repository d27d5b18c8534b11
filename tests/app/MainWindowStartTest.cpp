// The main window's start-up as a run of the program meets it: the server
// settings file beside the program, and the names and play commands the
// user's locale gives (the locale test runs again under each locale it
// names, see tests/CMakeLists.txt).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "engine/DataFolders.h"
#include "engine/ServerSettings.h"
#include "tests/app/MainWindowFixture.h"
#include "widgets/UniForms.h"

using namespace kestr::test;

namespace {

using MainWindowStartOnDesktop = MainWindowOnDesktop;

// A file put back as it was (or removed) when the test ends.
class SavedFile {
public:
  explicit SavedFile(std::wstring path) : path_(std::move(path)), existed_(PathExists(path_))
  {
    if (existed_) bytes_ = ReadFileBytes(path_);
  }
  ~SavedFile()
  {
    if (existed_)
      WriteFileBytes(path_, bytes_);
    else
      DeleteFileW(path_.c_str());
  }

private:
  std::wstring path_;
  bool existed_;
  std::string bytes_;
};

std::string Utf16WithMark(const std::wstring& text)
{
  const std::wstring marked = L"\xFEFF" + text;
  return std::string(reinterpret_cast<const char*>(marked.data()), marked.size() * sizeof(wchar_t));
}

}  // namespace

// getset.bak beside the program is read at start-up: its number of tasks
// at once stands over the one the last run kept, "<L>1" (the server cannot
// resume) adds its warning to the log, and the file is written back as
// narrow text.
TEST_F(MainWindowStartOnDesktop, TheSettingsFileBesideTheProgramIsReadAtStartUp)
{
  const std::wstring file = ProgramFolder() + L"\\getset.bak";
  SavedFile saved(file);
  const std::wstring warning = L"当前服务器不支持断点续传,强烈建议减少线程数量,增加下载稳定性";
  struct Case {
    const char* name;
    std::wstring text;  // of the file
    int tasksAtOnce;
    bool warned;
  } cases[] = {
      {"tasks at once and no resuming", L"<Z>3\r\nthe server says <L>1\r\n", 3, true},
      {"resuming", L"<L>0\r\n", 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetServerSettings(TServerSettings());
    WriteValues(DownloadSetKey, {{L"maxthread", L"2"}});
    WriteFileBytes(file, Utf16WithMark(c.text));
    StartWindow();
    EXPECT_EQ(UniForm1->SpinEdit1->Value(), c.tasksAtOnce);
    std::vector<std::wstring> log;
    for (int i = 0; i < UniForm1->UniListView1->Items()->Count(); ++i)
      log.push_back(Cell(UniForm1->UniListView1->Items()->Item(i), 0));
    ASSERT_EQ(log.size(), c.warned ? 5u : 4u);
    EXPECT_EQ(log[3], c.warned ? warning : L"准备就绪......");
    EXPECT_EQ(ReadFileBytes(file), WideToString(c.text));
    Application->DestroyComponents();
  }
  SetServerSettings(TServerSettings());
}

// A list file made elsewhere may carry control characters in its names:
// the rows show them as blanks, the file names the tasks look for hold
// blanks in their place (and the id no folder separator), and the close
// saves the names so while every other value goes back as the file had it.
TEST_F(MainWindowStartOnDesktop, NamesFromAListFileMadeElsewhereShowNoControlCharacters)
{
  const std::wstring folder = media.Path() + L"\\";
  const std::wstring kept[] = {L"<X>7\x1b" L"8/9", L"<A>agent\tA", L"<F>f\x1b" L"F", L"<B>b\tB", L"<DF>df\x07x",
                               L"<S>" + folder};
  std::wstring list = L"<$>\r\n<N>Clip\x1b[31m\tone\x07\r\n<P>S\x7frc\x85x\r\n<IDF>1\r\n<ARF>1\r\n"
                      L"<U>http://127.0.0.1/a.flv\r\n";
  for (const std::wstring& line : kept) list += line + L"\r\n";
  list += L"<&>\r\n<$>\r\n<N>\tnext\x1b\r\n<P>p\r\n<X>\r\n<IDF>0\r\n<ARF>0\r\n<U>http://127.0.0.1/b.flv\r\n<&>\r\n";
  WriteFileBytes(lists / TaskListFileName, Utf16WithMark(list));
  // The first task's file, as its names give it with blanks for controls.
  WriteFileBytes(media / L"7 8_9.S rc x-Clip [31m one.flv", std::string(2000, 'x'));
  StartWindow();

  TUniListItem* found = RowNamed(UniForm1->UniListView2, L"Clip [31m one");
  ASSERT_NE(found, nullptr) << "its file was found";
  EXPECT_EQ(Cell(found, 1), L"S rc x");
  EXPECT_EQ(Cell(found, 7), L"下载完毕");
  TUniListItem* waiting = RowNamed(UniForm1->ListView1, L"next");
  ASSERT_NE(waiting, nullptr);
  EXPECT_EQ(TaskOfRow(waiting).FileName.Get(), L"next");

  PostMessageW(UniForm1->Handle(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(PumpUntil([] { return !UniForm1->Visible(); }, 5000));
  const std::wstring saved = ListText();
  for (const std::wstring& line : kept) EXPECT_NE(saved.find(L"\r\n" + line + L"\r\n"), std::wstring::npos) << WideToString(line);
  EXPECT_NE(saved.find(L"\r\n<N>Clip [31m one\r\n<P>S rc x\r\n"), std::wstring::npos);
  EXPECT_NE(saved.find(L"\r\n<N>next\r\n<P>p\r\n"), std::wstring::npos);
}

namespace {

using MainWindowLocaleOnDesktop = MainWindowOnDesktop;

// What the program is called for each user locale, and whether it offers to
// play files.
struct LocaleNames {
  const wchar_t* locale;  // as the Unix side names it
  LCID lcid;
  const wchar_t* caption;
  bool play;
};
const LocaleNames Locales[] = {
    {L"zh_CN.UTF-8", 2052, L"岚鹊 Dirizaz v0.4.7 正式版", true},
    {L"zh_TW.UTF-8", 1028, L"嵐鵲 Dirizaz v0.4.7 正式版", true},
    {L"zh_HK.UTF-8", 3076, L"嵐鵲 Dirizaz v0.4.7 正式版", true},
    {L"zh_SG.UTF-8", 4100, L"嵐鵲 Dirizaz v0.4.7 正式版", true},
    {L"en_US.UTF-8", 1033, L"Mistjay Dirizaz v0.4.7", false},
    {L"en_GB.UTF-8", 2057, L"Mistjay Dirizaz v0.4.7", false},
    {L"en_AU.UTF-8", 3081, L"Mistjay Dirizaz v0.4.7", false},
    {L"en_CA.UTF-8", 4105, L"Mistjay Dirizaz v0.4.7", false},
    {L"en_NZ.UTF-8", 5129, L"Mistjay Dirizaz v0.4.7", false},
    {L"ja_JP.UTF-8", 1041, L"Mistjay Dirizaz v0.4.7", false},
    {L"ko_KR.UTF-8", 1042, L"Mistjay Dirizaz v0.4.7", false},
};

// The locale this run of the tests was started under.
std::wstring RunLocale()
{
  wchar_t value[64] = {};
  const DWORD n = GetEnvironmentVariableW(L"KESTR_LOCALE", value, 64);
  return n > 0 && n < 64 ? value : L"zh_CN.UTF-8";
}

}  // namespace

// The window's caption, the application's title and the tray icon's hint
// name the program as the user's locale does; where it is named "Mistjay",
// 播放 is disabled in both lists' menus, and neither it nor a double-click
// on a finished row of 正在下载 plays anything.
TEST_F(MainWindowLocaleOnDesktop, NamesAndPlayCommandsByLocale)
{
  const std::wstring locale = RunLocale();
  const LocaleNames* names = nullptr;
  for (const LocaleNames& l : Locales)
    if (locale == l.locale) names = &l;
  ASSERT_NE(names, nullptr) << "no names for " << WideToString(locale);
  ASSERT_EQ(GetThreadLocale(), names->lcid) << "the run is not under " << WideToString(locale);

  StartWithAMovieAndAClip();

  wchar_t caption[128] = {};
  GetWindowTextW(UniForm1->Handle(), caption, 128);
  EXPECT_EQ(std::wstring(caption), names->caption);
  EXPECT_EQ(UniApplication().Title(), names->caption);
  EXPECT_EQ(UniForm1->TrayIcon1->Hint(), names->caption);
  EXPECT_EQ(UniForm1->N5->Enabled(), names->play);
  EXPECT_EQ(UniForm1->N18->Enabled(), names->play);

  ClickTab(UniForm1->UniPageControl3, 1);
  ClickRow(RowNamed(UniForm1->UniListView2, L"movie"));
  Choose(UniForm1->N18);
  PumpFor(50);
  ClickTab(UniForm1->UniPageControl3, 0);
  TUniListItem* finished = RowNamed(UniForm1->ListView1, L"clip");
  finished->SubItems()->Put(4, L"100%");
  finished->SubItems()->Put(7, L"下载完毕");
  DoubleClickRow(finished);
  PumpFor(50);
  std::vector<std::wstring> played;
  for (const auto& [path, mode] : opened) played.push_back(path);
  std::vector<std::wstring> expected;
  if (names->play) expected = {media / L"movie.mp4", media / L"clip.flv"};
  EXPECT_EQ(played, expected);
}
