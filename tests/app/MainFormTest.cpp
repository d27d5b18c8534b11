// The main window as the program makes it.
#include <gtest/gtest.h>

#include "app/MainWindow.h"
#include "tests/support/Pump.h"

TEST(MainForm, IsReadFromItsLayoutWithTheProgramCaption)
{
  Application->CreateForm(UniForm1);
  ASSERT_NE(UniForm1, nullptr);
  EXPECT_EQ(Application->MainForm(), UniForm1);
  // The test machines run with the Chinese (PRC) locale.
  ASSERT_EQ(GetThreadLocale(), 2052u);
  const std::wstring caption = L"岚鹊 Dirizaz v0.4.7 正式版";
  EXPECT_EQ(UniForm1->Caption(), caption);
  EXPECT_EQ(UniApplication().Title(), caption);
  EXPECT_EQ(UniForm1->Width(), 900);
  EXPECT_EQ(UniForm1->Height(), 600);
  const int clientWidth = UniForm1->ClientWidth(), clientHeight = UniForm1->ClientHeight();
  UniForm1->Show();
  kestr::test::PumpFor(20);
  wchar_t text[64] = {}, cls[64] = {};
  GetWindowTextW(UniForm1->Handle(), text, 64);
  GetClassNameW(UniForm1->Handle(), cls, 64);
  EXPECT_EQ(std::wstring(text), caption);
  EXPECT_STREQ(cls, L"TUniForm1.UnicodeClass");
  // The skin's frame fits around the layout's client area.
  kestr::test::PumpFor(400);
  EXPECT_EQ(UniForm1->ClientWidth(), clientWidth);
  EXPECT_EQ(UniForm1->ClientHeight(), clientHeight);
  Application->DestroyComponents();
}
