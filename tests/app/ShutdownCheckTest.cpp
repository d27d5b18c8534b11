// The automatic-shutdown check over the downloading list's rows.
#include "app/ShutdownWindow.h"
#include "tests/app/MainWindowFixture.h"

using namespace kestr::test;

namespace {

// A row still under way holds the shutdown back; rows that all ended, or an
// empty list, let it start once a download was started; rows that are only
// stopped never do.
TEST_F(MainWindowOnDesktop, TheShutdownCheckWaitsForEveryRowUnderWay)
{
  auto savedShutdown = ShutdownSystemCall;
  auto savedTerminate = TerminateProgramCall;
  ShutdownSystemCall = [](const std::string&, const std::string&, unsigned, bool, bool) { return false; };
  TerminateProgramCall = [] {};
  AddTask(L"a");
  AddTask(L"b");
  SaveAndForget();
  StartWindow();
  // Nothing else changes the rows: no scheduler, no progress tick.
  UniForm1->Timer1->SetEnabled(false);
  UniForm1->Timer5->SetEnabled(false);
  UniForm1->Timer2->SetInterval(100);
  SetDownloadStarted(-1);
  auto countdownShown = [] { return UniForm13 != nullptr && UniForm13->Visible(); };
  auto check = [&](const std::string& rows, bool starts) {
    SCOPED_TRACE(rows);
    UniForm1->UniCheckBox1->SetCheckedProp(true);
    if (starts) {
      ASSERT_TRUE(PumpUntil(countdownShown, 5000));
      UniForm13->Timer1->SetEnabled(false);
      UniForm13->Hide();
    } else {
      PumpFor(500);
      EXPECT_FALSE(countdownShown());
      EXPECT_TRUE(UniForm1->UniCheckBox1->Checked());
    }
  };
  struct Case {
    const wchar_t* first;
    const wchar_t* second;
    bool starts;
  } cases[] = {
      {L"下载完毕", L"等待", false}, {L"下载完毕", L"下载中", false}, {L"失败", L"解析中", false},
      {L"停止", L"停止", false},     {L"完成", L"停止", true},       {L"失败", L"停止", true},
      {L"暂停", L"停止", true},      {L"下载完毕", L"停止", true},
  };
  TUniListItems* rows = UniForm1->ListView1->Items();
  ASSERT_EQ(rows->Count(), 2);
  for (const Case& c : cases) {
    rows->Item(0)->SubItems()->Put(7, c.first);
    rows->Item(1)->SubItems()->Put(7, c.second);
    check(WideToString(std::wstring(c.first) + L"," + c.second), c.starts);
  }
  rows->Clear();
  check("no rows", true);
  SetDownloadStarted(0);
  ShutdownSystemCall = savedShutdown;
  TerminateProgramCall = savedTerminate;
}

}  // namespace
