// The main window carries the program's skin in its layout.
#include <gtest/gtest.h>

#include "app/Unit1.h"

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
  ASSERT_EQ(sd.Skin3rd()->Count(), 117);
  EXPECT_EQ(sd.Skin3rd()->IndexOf("TPngSpeedbutton=pngspeedbutton"), -1);
  EXPECT_EQ(sd.Skin3rd()->Values("TOVCDBNUMERICFIELD"), "Edit");
  EXPECT_NE(sd.Tabs(), nullptr);
  EXPECT_TRUE(sd.Buttons()->Present());
  Application->DestroyComponents();
}
