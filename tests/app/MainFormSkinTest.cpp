// The main window carries the program's skin in its layout.
#include <gtest/gtest.h>

#include "app/MainWindow.h"
#include "skin/SkinDlg.h"
#include "skin/SkinForm.h"
#include "skin/SkinMessages.h"
#include "tests/support/Pump.h"

TEST(MainFormSkin, TheSkinComponentLoadsThePackageFromTheLayout)
{
  Application->CreateForm(UniForm1);
  ASSERT_NE(UniForm1, nullptr);
  ASSERT_NE(UniForm1->SkinData1, nullptr);
  TSkinData& sd = *UniForm1->SkinData1;
  EXPECT_FALSE(sd.Loading()) << "the package loaded";
  EXPECT_TRUE(sd.Active());
  EXPECT_EQ(sd.SkinName(), "Kestr Light");
  EXPECT_EQ(sd.DisableTag(), 99);
  EXPECT_EQ(sd.SkinFormtype(), sfMainform);
  EXPECT_EQ(sd.Options(), (TSkinOptions{xoPreview, xoToolbarBK}));
  EXPECT_TRUE(sd.MenuUpdate());
  EXPECT_FALSE(sd.MenuMerge());
  EXPECT_TRUE(sd.SkinControls().Contains(xcSystemMenu));
  EXPECT_FALSE(sd.SkinControls().Contains(xcSpeedButton));
  EXPECT_FALSE(sd.SkinControls().Contains(xcMenuItem));
  EXPECT_EQ(sd.Skin3rd()->Count(), 0) << "the program's controls need no class table";
  EXPECT_NE(sd.Tabs(), nullptr);
  EXPECT_TRUE(sd.Buttons()->Present());
  Application->DestroyComponents();
}

TEST(MainFormSkinOnDesktop, TheMainWindowIsSkinnedWhenItShows)
{
  Application->CreateForm(UniForm1);
  ASSERT_NE(UniForm1, nullptr);
  UniForm1->Show();
  TSkinManage* manager = SkinManager();
  ASSERT_NE(manager, nullptr) << "the skin component started the manager";
  EXPECT_TRUE(manager->HookInstalled());
  const HWND window = UniForm1->Handle();
  ASSERT_TRUE(kestr::test::PumpUntil([&] {
    TSkinForm* form = manager->FindForm(window);
    return form && form->State() == TSkinForm::StateAttached && form->Timer() && form->Timer()->Enabled();
  }));
  TSkinForm* form = manager->FindForm(window);
  EXPECT_EQ(form->FormControl(), UniForm1);
  EXPECT_EQ(form->SkinData(), UniForm1->SkinData1);
  EXPECT_EQ(form->CaptionHeight(), 30);
  EXPECT_EQ(SendMessageW(window, SKIN_QUERY, 0, 0), 1);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  RECT wr{};
  GetWindowRect(window, &wr);
  EXPECT_EQ(origin.y - wr.top, 30) << "the client area starts under the skin's caption";
  Application->DestroyComponents();
  EXPECT_EQ(manager->FormCount(), 0);
}
