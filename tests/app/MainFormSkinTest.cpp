// The main window carries the program's skin in its layout.
#include <gtest/gtest.h>

#include "app/MainWindow.h"
#include "skin/SkinDlg.h"
#include "skin/SkinForm.h"
#include "skin/SkinMessages.h"
#include "tests/support/Pump.h"

// Creates the main form from its layout and checks what its skin data component holds once loaded,
// then destroys every component so the next test starts without the form.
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
  // The option set must equal exactly these two, not merely contain them.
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
  // The form counts as skinned only once the manager knows its window, it is attached and its
  // timer runs; querying earlier can find no form or an unattached one.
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
  // With the skin's caption 30 high, a window whose top is at 100 must have its client origin at y
  // 130.
  EXPECT_EQ(origin.y - wr.top, 30) << "the client area starts under the skin's caption";
  Application->DestroyComponents();
  // Destroying the form must also remove it from the manager.
  EXPECT_EQ(manager->FormCount(), 0);
}

TEST(MainFormSkinOnDesktop, TheCaptionsIconSlotShowsTheProgramsIcon)
{
  Application->CreateForm(UniForm1);
  ASSERT_NE(UniForm1, nullptr);
  UniForm1->Show();
  TSkinManage* manager = SkinManager();
  ASSERT_NE(manager, nullptr);
  const HWND window = UniForm1->Handle();
  ASSERT_TRUE(kestr::test::PumpUntil([&] {
    TSkinForm* form = manager->FindForm(window);
    return form && form->State() == TSkinForm::StateAttached && form->Timer() && form->Timer()->Enabled();
  }));
  TSkinForm* form = manager->FindForm(window);
  TWinSysButton* slot = nullptr;
  // Keeps the last shown button whose element action is 3 or 11; with none the test stops before
  // sampling.
  for (int i = 0; i < form->SysButtonCount(); ++i) {
    TWinSysButton* b = form->SysButtons(i);
    if (b->Shown && (b->Element()->Action == 3 || b->Element()->Action == 11)) slot = b;
  }
  ASSERT_NE(slot, nullptr) << "the skin reserves an icon slot";
  // Forces the frame to paint now and lets it settle, so the screen holds the slot before pixels
  // are read.
  RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
  kestr::test::PumpFor(100);

  // What the screen shows in the slot: the blue tile with the white arrow.
  RECT wr{};
  GetWindowRect(window, &wr);
  const int size = GetSystemMetrics(SM_CXSMICON);
  HDC screen = GetDC(nullptr);
  // Maps a point on a 16-unit grid to the real small-icon size: with SM_CXSMICON at 24, x 8 lands
  // 12 pixels into the slot, whose rect is taken relative to the window rect.
  auto px = [&](double x, double y) {
    return GetPixel(screen, wr.left + slot->Rect.left + int(x * size / 16), wr.top + slot->Rect.top + int(y * size / 16));
  };
  int blue = 0;
  // Columns 2 and 3 over rows 3 to 12 give 2 × 10 = 20 samples, and every one must pass the blue
  // test: blue above 180 and red below 100.
  for (int y = 3; y < 13; ++y)
    for (int x = 2; x < 4; ++x)
      if (GetBValue(px(x, y)) > 180 && GetRValue(px(x, y)) < 100) ++blue;
  const COLORREF arrow = px(8, 4.5), corner = px(0, 0);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(blue, 20) << "the tile fills the left of the slot";
  EXPECT_EQ(arrow, RGB(255, 255, 255)) << std::hex << arrow;
  // The slot's corner must fail that same blue test.
  EXPECT_FALSE(GetBValue(corner) > 180 && GetRValue(corner) < 100) << "the corner shows the caption through";
  Application->DestroyComponents();
}
