// The main window's links keep to its right edge as it is sized; its more
// settings open and close from their button.
#include "tests/app/MainWindowFixture.h"

using namespace kestr::test;

namespace {

TEST_F(MainWindowOnDesktop, TheLinksKeepToTheRightEdgeAsTheWindowIsSized)
{
  StartWindow();
  for (int width : {1000, 760}) {
    SCOPED_TRACE(width);
    // Sized as the system sizes it: the window's own position changes.
    SetWindowPos(UniForm1->Handle(), nullptr, 0, 0, width, 600, SWP_NOMOVE | SWP_NOZORDER);
    PumpFor(30);
    ASSERT_EQ(UniForm1->Width(), width);
    const int site = UniForm1->UniSpeedButton2->Width();
    EXPECT_EQ(UniForm1->UniSpeedButton2->Left(), width - site - 30);
    EXPECT_EQ(UniForm1->UniSpeedButton4->Left(), width - UniForm1->UniSpeedButton4->Width() - 30);
    EXPECT_EQ(UniForm1->UniLabel2->Left(), width - UniForm1->UniLabel2->Width() - site - 30);
  }
}

TEST_F(MainWindowOnDesktop, TheMoreSettingsButtonOpensAndClosesThemAndSaysWhich)
{
  StartWindow();
  ASSERT_FALSE(UniForm1->UniPanel4->Visible());
  Press(UniForm1->UniBitBtn20);  // "显示更多设置"
  EXPECT_TRUE(UniForm1->UniPanel4->Visible());
  EXPECT_EQ(UniForm1->UniBitBtn20->Caption(), L"隐藏更多设置");
  Press(UniForm1->UniBitBtn20);
  EXPECT_FALSE(UniForm1->UniPanel4->Visible());
  EXPECT_EQ(UniForm1->UniBitBtn20->Caption(), L"显示更多设置");
}

}  // namespace
