// kestr's own skin, packed by the build and stored in a layout: every
// element the skinners draw is there, cut as they expect.
#include <gtest/gtest.h>

#include "platform/LayoutReader.h"
#include "skin/SkinData.h"

namespace {

// A minimal owner whose published SkinData1 field gives LoadLayout a place to attach the skin
// component it reads from the layout.
class TSkinTestForm : public TComponent {
  KESTR_CLASS(TSkinTestForm, TComponent)
public:
  // LoadLayout finds the field by this published name. If the layout names its component
  // differently, the pointer stays null and the ASSERT below stops the test.
  static void Publish(TPublisher<TSkinTestForm>& p) { p.Field(L"SkinData1", &TSkinTestForm::SkinData1); }
  using TComponent::TComponent;
  TSkinData* SkinData1 = nullptr;
};

}  // namespace

TEST(OwnSkin, TheLayoutCarriesTheWholeSkin)
{
  // The skin manager is reset before loading, so what this test reads does not depend on skins
  // registered by earlier tests.
  ResetSkinManager();
  TSkinTestForm form(nullptr);
  LoadLayout(&form, TComponent::StaticClassInfo());
  ASSERT_NE(form.SkinData1, nullptr);
  TSkinData& sd = *form.SkinData1;
  // An ASSERT because everything below reads the package's contents, which are only there once
  // loading has finished.
  ASSERT_FALSE(sd.Loading()) << "the package loads";
  EXPECT_TRUE(sd.Active());
  EXPECT_EQ(sd.SkinName(), "Kestr Light");

  // The frame: 4-pixel sides and bottom, a 30-pixel caption, two cells each.
  EXPECT_EQ(sd.Left()->CellWidth(), 4);
  EXPECT_EQ(sd.Right()->CellWidth(), 4);
  EXPECT_EQ(sd.Top()->CellHeight(true), 30);
  EXPECT_EQ(sd.Bottom()->CellHeight(true), 4);
  // The left side's top part is exactly as tall as the 30-pixel caption, so the side and the
  // caption line up.
  EXPECT_EQ(sd.Left()->TopHeight, 30);

  // Close, maximise, restore, minimise, the icon; the three MDI buttons.
  ASSERT_EQ(sd.SysButtonCount(), 8);
  // The two 1s are maximise and restore, which share an action. The button with action 3 is exempt
  // from the check below. Every other one must be present and cut into 4 frames.
  const int actions[] = {0, 1, 1, 2, 3, 7, 8, 9};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    TDataSkinSysButton& b = *sd.SysButton(i);
    EXPECT_EQ(b.Action, actions[i]);
    if (b.Action != 3) {
      EXPECT_TRUE(b.Present());
      EXPECT_EQ(b.Frame, 4);
    }
  }

  // Thirty-three elements. Each must be present, have at least one frame and have cells at least
  // one pixel wide. A missing element fails here, before the exact sizes further down are read.
  TDataSkinObject* elements[] = {sd.Buttons(),
                                 sd.MenuBar(),
                                 sd.MenuItem(),
                                 sd.MenuBackground(),
                                 sd.ComboButton(),
                                 sd.SunkEdge(),
                                 sd.ComboxArrow(),
                                 sd.ExtraImages(),
                                 sd.Scrollbar(),
                                 sd.HorzScroll(),
                                 sd.VertScroll(),
                                 sd.HorzScrollThumb(),
                                 sd.VertScrollThumb(),
                                 sd.Tabs(),
                                 sd.TabPane(),
                                 sd.StatusBarEdges(),
                                 sd.GroupBoxEdge(),
                                 sd.GroupBox(),
                                 sd.ToolBars(),
                                 sd.Headerbar(),
                                 sd.Progress(),
                                 sd.ProgressChunk(),
                                 sd.Track(),
                                 sd.TrackVert(),
                                 sd.TrackbarThumbHorz(),
                                 sd.TrackbarThumbVert(),
                                 sd.TrackbarThumbLeft(),
                                 sd.TrackbarThumbRight(),
                                 sd.TrackbarThumbUp(),
                                 sd.TrackbarThumbDown(),
                                 sd.UpDownHorz(),
                                 sd.UpDownVert(),
                                 sd.Toolbar()};
  for (size_t i = 0; i < std::size(elements); ++i) {
    // The trace gives the element's index in the array above, so a failure names which element
    // broke.
    SCOPED_TRACE(i);
    ASSERT_NE(elements[i], nullptr);
    EXPECT_TRUE(elements[i]->Present());
    EXPECT_GE(elements[i]->Frame, 1);
    EXPECT_GT(elements[i]->CellWidth(), 0) << "every cell at least a pixel";
  }
  // Cells the skinners count on.
  EXPECT_EQ(sd.Scrollbar()->CellWidth(), 17);
  EXPECT_EQ(sd.Scrollbar()->Bitmap()->Height(), 17);
  EXPECT_EQ(sd.Buttons()->CheckButtonFrame, 4);
  // The check box strip holds 4 cells of 13 pixels, matching CheckButtonFrame.
  EXPECT_EQ(sd.Buttons()->CheckButton()->Width(), 4 * 13);
  EXPECT_EQ(sd.Buttons()->RadioButtonFrame, 4);
  EXPECT_EQ(sd.ComboButton()->Style, 2) << "the combo box is drawn whole from the made strip";
  EXPECT_EQ(sd.ExtraImages()->Frame, 5);
  EXPECT_EQ(sd.Tabs()->Style, 1);
  EXPECT_EQ(sd.Headerbar()->Frame, 5);
  EXPECT_EQ(sd.Progress()->Frame, 2);
  // The vertical up-down control's two bitmaps must be the same width.
  EXPECT_TRUE(sd.UpDownVert()->Bitmap2()->Width() == sd.UpDownVert()->Bitmap()->Width());

  // Light colours, dark text.
  EXPECT_EQ(sd.Colors.ButtonFace, RGB(243, 244, 246));
  EXPECT_EQ(sd.Colors.ButtonText, RGB(31, 41, 55));
  EXPECT_EQ(sd.Colors.Menubar, RGB(249, 250, 251));

  // The program's own bitmaps are there too.
  EXPECT_EQ(sd.MenuGlyphs()->Count(), 4);
}
