// Combo-box and date-time picker skinners: the skin's combo cell by state,
// the system look without a combo button, the list's skinners, the
// drop-down list's bar and thumb drag, the picker's arrow, and detaching.
#include "platform/Win.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/CommonControls.h"
#include "platform/StdCtrls.h"
#include "skin/SkinComBox.h"
#include "tests/skin/SkinFamilyFixtures.h"
#include "widgets/UniStdCtrls.h"

using namespace skintest;

namespace {

// Four colours, one per cell of the ComboButton strip, differing only in the blue channel so that
// ButtonCell can tell from one pixel which cell was drawn; for example RGB(240, 2, 3) is cell 3.
constexpr TColor kButton[4] = {RGB(240, 2, 1), RGB(240, 2, 2), RGB(240, 2, 3), RGB(240, 2, 4)};

// Maps a painted pixel back to its 1-based button cell by an exact colour match, and returns 0 for
// any other colour, such as the white fill or a sunken-edge pixel.
int ButtonCell(TColor c)
{
  for (int k = 0; k < 4; ++k)
    if (kButton[k] == c) return k + 1;
  return 0;
}

// Builds n solid cells of cw x ch side by side in a 24-bit bitmap and returns it as file bytes for
// LoadTestSkin; with cw 17 and n 4 the strip is 68 x 17 and cell k covers x from 17k to 17k+16.
std::string ColourStrip(int cw, int ch, const TColor* colours, int n)
{
  TBitmap b(cw * n, ch, pf24bit);
  for (int k = 0; k < n; ++k) FillRect(b, RECT{k * cw, 0, (k + 1) * cw, ch}, colours[k]);
  return BmpBytes(b);
}

// The ini names each element's image file, and the map below supplies those files by the same
// names; leaving out ComboButton lets a test see how the skinner behaves without that element.
Owned<TSkinData> ComboSkin(bool withButton = true)
{
  std::string ini = "[SunkEdge]\r\nImage=sunk.bmp\r\n[Scrollbar]\r\nImage=sb.bmp\r\n";
  if (withButton) ini += "[ComboButton]\r\nImage=button.bmp\r\n";
  return LoadTestSkin(ini, {{"sunk.bmp", StripBmp(20, 21, 4)},
                            {"button.bmp", ColourStrip(17, 17, kButton, 4)},
                            {"sb.bmp", StripBmp(16, 16, 23)}});
}

// A csSimple combo shows its list all the time, so it gets a 120-pixel height instead of 24; the
// 40 items make the list long enough to need a vertical scroll bar.
TComboBox* MakeCombo(TForm* form, TComboBoxStyle style = csDropDown)
{
  auto* combo = new TComboBox(form);
  combo->SetParent(form);
  combo->SetStyle(style);
  combo->SetBounds(20, 20, 150, style == csSimple ? 120 : 24);
  for (int i = 0; i < 40; ++i) combo->AddItem(L"Item " + std::to_wstring(i));
  return combo;
}

// What the combo shows at its left edge (the sunken edge) and on its
// button (right edge).
struct ComboLook {
  int edge;
  int button;
};

// Paints through the skinner alone onto a white bitmap and samples the middle row at x 0 for the
// edge cell and at 4 pixels in from the right for the button cell; for a 150 x 24 combo these are
// (0, 12) and (146, 12).
ComboLook LookOf(TSkinComBox* skinner, TComboBox* combo)
{
  TBitmap b(combo->Width(), combo->Height(), pf24bit);
  Fill(b, clWhite);
  skinner->PaintWindow(b.Canvas()->Handle());
  const int h = combo->Height();
  return {CellOf(Px(b, 0, h / 2)), ButtonCell(Px(b, combo->Width() - 4, h / 2))};
}

// A framework control over the system's date-time picker.
class TSkinTestPicker : public TWinControl {
  KESTR_CLASS(TSkinTestPicker, TWinControl)
public:
  // The date classes are registered here, in the constructor, so the system class exists before
  // CreateParams asks for it.
  explicit TSkinTestPicker(TComponent* owner) : TWinControl(owner) { EnsureCommonControlClasses(ICC_DATE_CLASSES); }

protected:
  void CreateParams(TCreateParams& params) override
  {
    TWinControl::CreateParams(params);
    // Builds the window on the system picker class; the client edge gives the picker the inset
    // that the arrow position is checked against.
    CreateSubClass(params, DATETIMEPICK_CLASSW);
    params.ExStyle |= WS_EX_CLIENTEDGE;
  }
};

}  // namespace

TEST(SkinComBox, TheComboShowsTheSkinsCellByState)
{
  Owned<TForm> form = ShownForm();
  auto sd = ComboSkin();
  TComboBox* combo = MakeCombo(form.get());
  auto* skinner = new TSkinComBox(combo);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  // Right after attaching to an enabled, unfocused combo the state is 1, and the edge and the
  // button both show cell 1.
  EXPECT_EQ(skinner->State(), 1);
  ComboLook look = LookOf(skinner, combo);
  EXPECT_EQ(look.edge, 1);
  EXPECT_EQ(look.button, 1);

  // Disabling moves the skinner to state 3, and both painted parts follow it to cell 3.
  combo->SetEnabled(false);
  EXPECT_EQ(skinner->State(), 3);
  look = LookOf(skinner, combo);
  EXPECT_EQ(look.edge, 3);
  EXPECT_EQ(look.button, 3);
  // Re-enabled so that the checks below run against a normal combo.
  combo->SetEnabled(true);

  // A csDropDown combo has an edit child; the skinner also keeps the drop-down list window and
  // puts a TComboxScrollBar on it, whose handle must be that same list.
  EXPECT_NE(skinner->EditWindow(), nullptr);
  ASSERT_NE(skinner->ListSkinner(), nullptr);
  EXPECT_EQ(skinner->ListSkinner()->ClassName(), L"TComboxScrollBar");
  EXPECT_EQ(skinner->ListSkinner()->Handle(), skinner->ListWindow());

  // Detaching drops the list skinner and forgets the edit window.
  skinner->Detach();
  EXPECT_EQ(skinner->ListSkinner(), nullptr);
  EXPECT_EQ(skinner->EditWindow(), nullptr);
  TBitmap b(combo->Width(), combo->Height(), pf24bit);
  Fill(b, clWhite);
  // Painting now goes through the control's own WM_PAINT, and no skin cell turns up at the left
  // edge.
  combo->Perform(WM_PAINT, reinterpret_cast<WPARAM>(b.Canvas()->Handle()), 0);
  EXPECT_EQ(CellOf(Px(b, 0, combo->Height() / 2)), 0) << "the system draws the combo again";
  skinner->Free();
}

// Even though SunkEdge is present, a skin without a ComboButton element leaves both the edge and
// the button with their system drawing.
TEST(SkinComBox, WithoutAComboButtonTheSystemLookStays)
{
  Owned<TForm> form = ShownForm();
  auto sd = ComboSkin(false);
  TComboBox* combo = MakeCombo(form.get());
  auto* skinner = new TSkinComBox(combo);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  const ComboLook look = LookOf(skinner, combo);
  EXPECT_EQ(look.edge, 0);
  EXPECT_EQ(look.button, 0);
}

TEST(SkinComBox, OtherButtonStyles)
{
  Owned<TForm> form = ShownForm();
  // Without a sunken edge the skin's button keeps its own style: the button
  // cell in the button, the glyph over it.
  constexpr TColor kGlyph[4] = {RGB(9, 200, 1), RGB(9, 200, 2), RGB(9, 200, 3), RGB(9, 200, 4)};
  // Style is read from the ComboButton section, and the ASSERT checks that it was parsed before
  // any pixels are compared.
  for (int style : {0, 1}) {
    SCOPED_TRACE(style);
    // No SunkEdge section here; ExtraImages supplies four 4 x 4 glyph cells drawn over the button.
    auto sd = LoadTestSkin("[ComboButton]\r\nImage=button.bmp\r\nStyle=" + std::to_string(style) +
                               "\r\n[ExtraImages]\r\nImage=extra.bmp\r\n",
                           {{"button.bmp", ColourStrip(17, 17, kButton, 4)}, {"extra.bmp", ColourStrip(4, 4, kGlyph, 4)}});
    ASSERT_EQ(sd->ComboButton()->Style, style);
    TComboBox* combo = MakeCombo(form.get());
    auto* skinner = new TSkinComBox(combo);
    skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
    TBitmap b(combo->Width(), combo->Height(), pf24bit);
    Fill(b, clWhite);
    skinner->PaintWindow(b.Canvas()->Handle());
    const int w = combo->Width();
    const int h = combo->Height();
    if (style == 0) {
      // In style 0 the button is as wide as the system scroll-bar arrow, and the glyph sits at its
      // middle, 2 pixels in from the right; with bw 17 and w 150 the button is sampled at (133, 4)
      // and the glyph at (140, 12).
      const int bw = GetSystemMetrics(SM_CXHSCROLL);
      EXPECT_EQ(ButtonCell(Px(b, w - bw, 4)), 1) << "the button";
      EXPECT_EQ(Px(b, w - 2 - bw / 2, h / 2), kGlyph[0]) << "its glyph";
      continue;
    }
    // Flat: the button cell is where the pointer lights it.
    const RECT button = skinner->ButtonRect();
    // An empty rectangle would make the pixel and mouse checks below meaningless, so the test
    // stops here if there is none.
    ASSERT_FALSE(IsRectEmpty(&button));
    // The flat button ends one pixel inside the right edge, leaving room for the one-pixel frame
    // that is checked at (0, 0).
    EXPECT_EQ(button.right, w - 1);
    EXPECT_EQ(ButtonCell(Px(b, button.left + 1, h / 2)), 1);
    EXPECT_EQ(Px(b, 0, 0), ColorToRGB(kShadow)) << "the frame in the shadow colour";
    // A move over the button makes it hot and puts the skinner in state 4; a move to x 5, well
    // left of the button, turns the hot state off again.
    SendMessageW(combo->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(button.left + 2, h / 2));
    EXPECT_TRUE(skinner->IsHot());
    EXPECT_EQ(skinner->State(), 4);
    SendMessageW(combo->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(5, h / 2));
    EXPECT_FALSE(skinner->IsHot());
  }
}

TEST(SkinComBox, SimpleCombosGetAnOverlaySkinnerOnTheirList)
{
  Owned<TForm> form = ShownForm();
  auto sd = ComboSkin();
  TComboBox* combo = MakeCombo(form.get(), csSimple);
  auto* skinner = new TSkinComBox(combo);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  ASSERT_NE(skinner->ListSkinner(), nullptr);
  // A simple combo's list gets a TSkinScrollbarH, not the TComboxScrollBar used for drop-downs.
  EXPECT_EQ(skinner->ListSkinner()->ClassName(), L"TSkinScrollbarH");
  // A simple combo has no button: none of the skin's button is drawn on it.
  TBitmap b(combo->Width(), combo->Height(), pf24bit);
  Fill(b, clWhite);
  skinner->PaintWindow(b.Canvas()->Handle());
  int buttonPixels = 0;
  // Counts every pixel that matches any of the four button cells; a single one would mean part of
  // the button was drawn.
  for (int y = 0; y < combo->Height(); ++y)
    for (int x = 0; x < combo->Width(); ++x) buttonPixels += ButtonCell(Px(b, x, y)) != 0;
  EXPECT_EQ(buttonPixels, 0);
  skinner->Detach();
  EXPECT_EQ(skinner->ListSkinner(), nullptr);
}

TEST(SkinComBox, BareCombosAreSkinnedToo)
{
  Owned<TForm> form = ShownForm();
  auto sd = ComboSkin();
  // A raw COMBOBOX window with no framework control around it, so the skinner is owned by the form
  // and attached with SubclassWindow.
  HWND combo = MakeChild(form->Handle(), L"COMBOBOX", CBS_DROPDOWNLIST, 10, 10, 120, 200);
  auto* skinner = new TSkinComBox(form.get());
  skinner->SubclassWindow(combo, sd.get(), nullptr, nullptr);
  RECT r;
  GetWindowRect(combo, &r);
  TBitmap b(r.right - r.left, r.bottom - r.top, pf24bit);
  // The bitmap is not filled, because only the left-edge pixel is read.
  skinner->PaintWindow(b.Canvas()->Handle());
  EXPECT_EQ(CellOf(Px(b, 0, b.Height() / 2)), 1);
  // A skinned window answers SKIN_QUERY with 1.
  EXPECT_EQ(SendMessageW(combo, SKIN_QUERY, 0, 0), 1);
  // The skinner detaches and is freed before the window is destroyed, so it never sees the window
  // go while attached.
  skinner->Detach();
  skinner->Free();
  DestroyWindow(combo);
}

TEST(SkinComBox, ADropDownListShowsItsSelectedItemsText)
{
  Owned<TForm> form = ShownForm();
  auto sd = ComboSkin();
  // As a layout makes it: items and selection before the window exists.
  auto* combo = new TUniComboBox(form.get());
  combo->SetStyle(csDropDownList);
  for (const wchar_t* item : {L"无限制", L"3000", L"2000"}) combo->Items()->Add(item);
  combo->SetItemIndex(0);
  combo->SetParent(form.get());
  combo->SetBounds(20, 20, 150, 24);
  auto* skinner = new TSkinComBox(combo);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  // rcItem is the system's area for the selected item's text, in combo client coordinates.
  ASSERT_TRUE(GetComboBoxInfo(combo->Handle(), &info));
  // The combo paints itself and the skin on one surface, as on the screen.
  TBitmap b(combo->Width(), combo->Height(), pf24bit);
  Fill(b, clWhite);
  // Perform runs the control's own paint path, so the system text and the skin land on the same
  // bitmap.
  combo->Perform(WM_PAINT, reinterpret_cast<WPARAM>(b.Canvas()->Handle()), 0);
  int ink = 0;
  // The background is sampled 2 pixels left of the item area's right edge at mid height, where no
  // text is expected; any pixel of another colour counts as ink, and more than 10 of them means
  // the text was drawn.
  const TColor background = Px(b, info.rcItem.right - 2, (info.rcItem.top + info.rcItem.bottom) / 2);
  for (int y = info.rcItem.top; y < info.rcItem.bottom; ++y)
    for (int x = info.rcItem.left; x < info.rcItem.right; ++x)
      if (Px(b, x, y) != background) ++ink;
  EXPECT_GT(ink, 10) << "the selected item's text shows through the skin";
  EXPECT_EQ(CellOf(Px(b, 0, combo->Height() / 2)), 1) << "in the skin's edge";
}

TEST(SkinComBox, ACombosTextShowsFromItsFirstPaint)
{
  // A skinned combo box on a form that is then shown, as a dialog is: its
  // text and its skinned edge must be there without a click.
  for (TComboBoxStyle style : {csDropDown, csDropDownList}) {
    SCOPED_TRACE(style == csDropDown ? "drop-down" : "drop-down list");
    // The form is not yet shown when the skinner attaches; Show and a 200 ms pump then let the
    // first paints happen without any input.
    Owned<TForm> form(new TForm(nullptr));
    form->SetBounds(60, 60, 300, 120);
    auto sd = ComboSkin();
    auto* combo = new TUniComboBox(form.get());
    combo->SetStyle(style);
    for (const wchar_t* item : {L"C:\\KDownload\\", L"D:\\KDownload\\"}) combo->Items()->Add(item);
    combo->SetItemIndex(0);
    combo->SetParent(form.get());
    combo->SetBounds(20, 20, 200, 24);
    auto* skinner = new TSkinComBox(combo);
    skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
    form->Show();
    kestr::test::PumpFor(200);

    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetComboBoxInfo(combo->Handle(), &info));
    // WindowPixels reads what is actually on the screen; a red channel below 128 counts as a dark
    // text pixel.
    auto shown = WindowPixels(combo->Handle());
    int ink = 0;
    for (int y = info.rcItem.top; y < info.rcItem.bottom; ++y)
      for (int x = info.rcItem.left; x < info.rcItem.right; ++x)
        if (GetRValue(Px(*shown, x, y)) < 128) ++ink;
    EXPECT_GT(ink, 10) << "the text is on the screen";
    // Any skin cell at the left edge will do here, since only the presence of the skinned edge is
    // checked.
    EXPECT_NE(CellOf(Px(*shown, 0, combo->Height() / 2)), 0) << "and the skin's edge";
  }
}

TEST(SkinDateTime, TheArrowLiesOverThePickersOwn)
{
  Owned<TForm> form = ShownForm();
  auto sd = ComboSkin();
  auto* picker = new TSkinTestPicker(form.get());
  picker->SetParent(form.get());
  picker->SetBounds(20, 60, 160, 24);
  auto* skinner = new TSkinDateTime(picker);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  TArrowButton* arrow = skinner->Arrow();
  ASSERT_NE(arrow, nullptr);
  HWND a = arrow->Handle();
  // The arrow is a child window of the picker.
  EXPECT_EQ(GetParent(a), picker->Handle());
  RECT ar;
  RECT pr;
  GetWindowRect(a, &ar);
  GetWindowRect(picker->Handle(), &pr);
  // It is as wide as the system scroll-bar arrow and 20 pixels high, that is 24 less 2 pixels on
  // each side, which is the same 2-pixel inset kept at the right.
  EXPECT_EQ(ar.right - ar.left, GetSystemMetrics(SM_CXHSCROLL));
  EXPECT_EQ(ar.bottom - ar.top, 20);
  EXPECT_EQ(ar.right, pr.right - 2);
  // While the arrow is shown the picker clips its children, so the picker's own painting does not
  // cover the arrow; detaching clears the flag again.
  EXPECT_TRUE(GetWindowLongW(picker->Handle(), GWL_STYLE) & WS_CLIPCHILDREN);

  auto shot = PaintOf(a);
  // The centre of the arrow shows cell 1 at rest and cell 4 once a mouse move has made it hot.
  EXPECT_EQ(ButtonCell(Px(*shot, shot->Width() / 2, shot->Height() / 2)), 1);
  SendMessageW(a, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
  EXPECT_TRUE(arrow->Hot());
  shot = PaintOf(a);
  EXPECT_EQ(ButtonCell(Px(*shot, shot->Width() / 2, shot->Height() / 2)), 4);

  // SKIN_SWITCH with lParam 0 hides the arrow and with 1 shows it again.
  SendMessageW(picker->Handle(), SKIN_SWITCH, 0, 0);
  EXPECT_FALSE(IsWindowVisible(a)) << "switched off";
  SendMessageW(picker->Handle(), SKIN_SWITCH, 0, 1);
  EXPECT_TRUE(IsWindowVisible(a));

  skinner->Detach();
  // Detaching destroys the arrow window and takes away WS_CLIPCHILDREN.
  EXPECT_FALSE(IsWindow(a));
  EXPECT_FALSE(GetWindowLongW(picker->Handle(), GWL_STYLE) & WS_CLIPCHILDREN);
  skinner->Free();
}

TEST(SkinComBoxOnDesktop, FocusAndPressesShowOnTheCombo)
{
  Owned<TForm> form = ShownForm();
  auto sd = ComboSkin();
  TComboBox* combo = MakeCombo(form.get());
  auto* skinner = new TSkinComBox(combo);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  // Focus needs the form in the foreground; the pump lets the focus messages arrive before the
  // state is read.
  SetForegroundWindow(form->Handle());
  combo->SetFocus();
  kestr::test::PumpFor(20);
  EXPECT_EQ(skinner->State(), 4) << "focused";
  HWND edit = skinner->EditWindow();
  ASSERT_NE(edit, nullptr);
  // A press in the edit child puts the skinner in state 2 and draws button cell 2, and the release
  // returns it to the focused state 4.
  SendMessageW(edit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
  EXPECT_EQ(skinner->State(), 2) << "pressed in the edit";
  EXPECT_EQ(LookOf(skinner, combo).button, 2);
  SendMessageW(edit, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
  EXPECT_EQ(skinner->State(), 4);
}

TEST(SkinComBoxOnDesktop, TheDropDownListsBarIsSkinnedAndItsThumbDragged)
{
  Owned<TForm> form = ShownForm();
  auto sd = ComboSkin();
  TComboBox* combo = MakeCombo(form.get());
  auto* skinner = new TSkinComBox(combo);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  auto* bar = dynamic_cast<TComboxScrollBar*>(skinner->ListSkinner());
  ASSERT_NE(bar, nullptr);
  HWND list = skinner->ListWindow();
  // The list has to be dropped down and visible for GetScrollBarInfo to report the bar in screen
  // coordinates.
  SendMessageW(combo->Handle(), CB_SHOWDROPDOWN, TRUE, 0);
  kestr::test::PumpFor(20);
  ASSERT_TRUE(IsWindowVisible(list));

  SCROLLBARINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetScrollBarInfo(list, OBJID_VSCROLL, &info));
  RECT window;
  GetWindowRect(list, &window);
  TBitmap shot(window.right - window.left, window.bottom - window.top, pf24bit);
  // The whole list window is drawn into the bitmap, and screen coordinates are turned into bitmap
  // ones by subtracting the window's left and top; the samples lie 2 pixels below the bar's top
  // and 3 pixels above its bottom.
  bar->DrawSkin(shot.Canvas()->Handle(), RECT{0, 0, shot.Width(), shot.Height()});
  const int x = (info.rcScrollBar.left + info.rcScrollBar.right) / 2 - window.left;
  EXPECT_EQ(CellOf(Px(shot, x, info.rcScrollBar.top - window.top + 2)), 9);
  EXPECT_EQ(CellOf(Px(shot, x, info.rcScrollBar.bottom - window.top - 3)), 13);

  // Drag the thumb down by 40 pixels: the moves and the release are queued
  // before the press, as the pointer would send them.
  const int thumbMiddle = info.rcScrollBar.top + (info.xyThumbTop + info.xyThumbBottom) / 2;
  // thumbMiddle is in screen coordinates, because xyThumbTop and xyThumbBottom are offsets from
  // the bar's top.
  const int barX = (info.rcScrollBar.left + info.rcScrollBar.right) / 2;
  PostMessageW(list, WM_NCMOUSEMOVE, HTVSCROLL, MAKELPARAM(barX, thumbMiddle + 20));
  PostMessageW(list, WM_NCMOUSEMOVE, HTVSCROLL, MAKELPARAM(barX, thumbMiddle + 40));
  PostMessageW(list, WM_NCLBUTTONUP, HTVSCROLL, MAKELPARAM(barX, thumbMiddle + 40));
  // The press is sent, not posted, so the skinner's drag runs inside this call and takes the
  // queued moves and the release; by the time it returns the drag is over and the list has
  // scrolled past item 0.
  SendMessageW(list, WM_NCLBUTTONDOWN, HTVSCROLL, MAKELPARAM(barX, thumbMiddle));
  EXPECT_FALSE(bar->Dragging());
  EXPECT_GT(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 0) << "the list followed the thumb";
  // Closes the drop-down so the form is left without an open list.
  SendMessageW(combo->Handle(), CB_SHOWDROPDOWN, FALSE, 0);
}
