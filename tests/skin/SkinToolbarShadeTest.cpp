// The tool-bar background a skin grows from its caption's colour: a vivid
// caption fades to a pale tint of itself at the bottom, a dull one to a
// deeper shade of itself.
#include <gtest/gtest.h>

#include "skin/ImgUtil.h"
#include "tests/skin/SkinFamilyFixtures.h"

using namespace skintest;

TEST(SkinToolbarShade, BottomIsPaleForAVividCaptionAndDeeperForADullOne)
{
  const struct {
    const char* what;
    TColor caption;
    bool paler;
  } cases[] = {{"vivid red", RGB(200, 40, 40), true},
               {"vivid blue", RGB(30, 60, 220), true},
               {"dull light grey", RGB(200, 200, 190), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(ColorSaturation(c.caption) > 110, c.paler) << "the case's colour is as vivid as it claims";
    auto sd = LoadTestSkin("[Personality]\r\nTop=top.bmp\r\nTopFrame=1\r\n", {{"top.bmp", SolidBmp(30, 24, c.caption)}});
    ASSERT_NE(sd->Toolbar(), nullptr);
    ASSERT_EQ(sd->ToolbarBaseColor, c.caption);
    const TColor bottom = Px(*sd->Toolbar()->Bitmap(), 5, 39);
    const int channels[3][2] = {{GetRValue(bottom), GetRValue(c.caption)},
                                {GetGValue(bottom), GetGValue(c.caption)},
                                {GetBValue(bottom), GetBValue(c.caption)}};
    int lighter = 0, darker = 0;
    for (const auto& ch : channels) {
      lighter += ch[0] > ch[1];
      darker += ch[0] < ch[1];
    }
    if (c.paler) {
      EXPECT_GE(lighter, 2) << "a tint of the caption towards white";
      EXPECT_EQ(darker, 0);
    } else {
      EXPECT_EQ(darker, 3) << "the caption deepened towards grey";
    }
  }
}
