// The skin data component: elements, colours and caption buttons from small
// packages made by the packer; defaults where keys are missing; the stored
// skin stream; the calls into the skin manager.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/LayoutReader.h"
#include "skin/ImgUtil.h"
#include "skin/SkinData.h"
#include "tests/skin/SkinFixtures.h"
#include "tests/skin/SkinPixels.h"
#include "tests/support/TempFolder.h"
#include "tools/skinpack/SkinPack.h"

using skintest::MakeBmp;
using skintest::Px;
using skintest::SetBytes;

namespace {

// A 24-bit bitmap file of one colour; magenta where the column is in
// [keyFrom, keyTo).
std::string SolidBmp(int w, int h, TColor c, int keyFrom = 0, int keyTo = 0)
{
  // The bitmap is 24-bit so every pixel holds an exact RGB value that the pixel checks can compare
  // against. With the default keyFrom = keyTo = 0 the magenta range is empty and the whole picture
  // is c; SolidBmp(40, 10, clLime, 0, 5) makes columns 0 to 4 magenta and columns 5 to 39 lime.
  TBitmap b(w, h, pf24bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) skintest::SetPx(b, x, y, x >= keyFrom && x < keyTo ? clFuchsia : c);
  // Saving to a memory stream and copying its bytes gives the file image as a string, the form
  // that package entries take.
  TMemoryStream s;
  b.SaveToStream(s);
  return std::string(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

// Entries are taken by value, so appending skin.ini never changes the caller's vector. The INI
// always goes last; a package without it is built by calling MakeSkinPackage directly.
std::string Package(std::vector<skinpack::Entry> entries, const std::string& ini)
{
  entries.push_back({"skin.ini", ini});
  return skinpack::MakeSkinPackage(entries);
}

// Writes the package bytes into the component's own SkinStream and returns what LoadSkin reports,
// so each test goes through the same path a stored skin takes.
bool LoadPackage(TSkinData& sd, const std::string& package)
{
  SetBytes(*sd.SkinStream(), package);
  return sd.LoadSkin();
}

// Records what the component asks of the skin manager.
class FakeManager : public ISkinManager {
public:
  // Each call is recorded as a short text in the order it arrives. Tests compare the whole vector,
  // so an extra, missing or reordered call fails them.
  std::vector<std::string> calls;
  // Returned by Skinning(). A test can set it directly to report skinning without adding a
  // "skinning on" entry to the log.
  bool skinning = false;
  void AddSkinData(TSkinData*) override { calls.push_back("add"); }
  void RemoveSkinData(TSkinData*) override { calls.push_back("remove"); }
  void InstallHook() override { calls.push_back("hook"); }
  void SetCurrentSkinData(TSkinData*) override { calls.push_back("current"); }
  void QueueSkinAction(int code, int delay) override
  {
    // Code and delay both go into the entry, e.g. code 1 with delay 250 is logged as "queue 1
    // 250".
    calls.push_back("queue " + std::to_string(code) + " " + std::to_string(delay));
  }
  bool Skinning() const override { return skinning; }
  void SetSkinning(bool on) override
  {
    // The state changes as well as being logged, so later Skinning() calls see the new value.
    skinning = on;
    calls.push_back(on ? "skinning on" : "skinning off");
  }
  void BeginSingleForm() override { calls.push_back("single form"); }
  void SkinOwnerForm(TSkinData*) override { calls.push_back("skin owner"); }
};

// The factory lambda captures nothing, so it reaches the fake through this global. It is non-null
// only while a ManagerScope is alive.
FakeManager* gManager = nullptr;

class ManagerScope {
public:
  ManagerScope()
  {
    // The global is set before the factory is installed, so the factory never returns null while
    // it is in place.
    gManager = &manager;
    ResetSkinManager();
    SetSkinManagerFactory([]() -> ISkinManager* { return gManager; });
  }
  ~ManagerScope()
  {
    // The factory is removed before the global is cleared, so no pointer to this scope's manager
    // can be handed out once the scope is gone.
    SetSkinManagerFactory(nullptr);
    ResetSkinManager();
    gManager = nullptr;
  }
  // A member, so the fake lives exactly as long as the scope and tests can read
  // scope.manager.calls directly.
  FakeManager manager;
};

// Serves as the root object of the layout texts. Layout reading needs a registered class with a
// published field to attach the child TSkinData to.
class TSkinTestRoot : public TComponent {
  KESTR_CLASS(TSkinTestRoot, TComponent)
public:
  // Publishing the field under the name SkinData1 lets the reader store the child object of that
  // name into it.
  static void Publish(TPublisher<TSkinTestRoot>& p) { p.Field(L"SkinData1", &TSkinTestRoot::SkinData1); }
  using TComponent::TComponent;
  // Stays null if reading fails to create the child, which is why the tests assert on it before
  // use.
  TSkinData* SkinData1 = nullptr;
};

std::wstring Hex(const std::string& bytes)
{
  // Builds the brace-block form of binary data: two upper-case digits per byte. A newline plus six
  // spaces comes before every 32 bytes, including the first, so {0x0A, 0xFF} becomes "\n
  // 0AFF".
  std::wstring out;
  static const wchar_t digits[] = L"0123456789ABCDEF";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 32 == 0) out += L"\n      ";
    // The cast to uint8_t matters because char may be signed; a negative byte shifted right would
    // index outside the digit table.
    out += digits[static_cast<uint8_t>(bytes[i]) >> 4];
    out += digits[static_cast<uint8_t>(bytes[i]) & 15];
  }
  return out;
}

// The stored form of the property: u32 length, then the package.
std::string StreamValue(const std::string& package)
{
  // The length is written least significant byte first. A 300-byte package (0x12C) gets the prefix
  // 2C 01 00 00, followed by the package itself.
  std::string v(4, '\0');
  const auto n = static_cast<uint32_t>(package.size());
  for (int i = 0; i < 4; ++i) v[size_t(i)] = char((n >> (8 * i)) & 0xFF);
  return v + package;
}

std::wstring Layout(const std::wstring& properties, const std::string& streamValue)
{
  // Each property line must be indented four spaces and end in a newline, because the text is
  // pasted between the object line and the SkinStream line. SkinStream is always the last
  // property.
  return L"object Root: TSkinTestRoot\n  object SkinData1: TSkinData\n" + properties + L"    SkinStream = {" +
         Hex(streamValue) + L"}\n  end\nend\n";
}

// The lower-case "Rightwidth" checks key case, "Tile=7" checks stretch, and each image key names a
// file that exists, is damaged or is absent. Left carries a folder, TopFrame=0 and TopStretch=5
// are out-of-range values, and InActiveTextR gives only one of three colour parts.
const char* const kElementsIni =
    "[Buttons]\r\nBitmap=Buttons.bmp\r\nLeftWidth=3\r\nRightwidth=4\r\nTopHeight=5\r\nBottomHeight=6\r\n"
    "Trans=1\r\nTile=7\r\nCheckButton=check.bmp\r\nRadioButton=radio.bmp\r\nNormalColour2=1 2 3\r\n"
    "[Tabs]\r\nImage=tabs.bmp\r\nBorder=border.bmp\r\nFrame=2\r\nStyle=1\r\n"
    "[Tab.Pane]\r\nImage=pane.bmp\r\nLeftWidth=9\r\nTopHeight=2\r\n"
    "[Headerbar]\r\nImage=header.bmp\r\nFrame=3\r\n"
    "[MenuItem]\r\nImage=menuitem.bmp\r\nFrame=3\r\n"
    "[HorzScrollThumb]\r\nImage=thumb.bmp\r\n"
    "[VertScrollThumb]\r\nImage=vthumb.bmp\r\nFrameCount=4\r\n"
    "[Progress]\r\nBitmap=progress.bmp\r\nTile=2\r\n"
    "[Progress.Chunk]\r\nImage=chunk.bmp\r\n"
    "[UpDown.Vert]\r\nImage=updown.bmp\r\nGlyphImage=glyphs.bmp\r\n"
    "[StatusBarEdges]\r\nImage=missing.bmp\r\n"
    "[ExtraImages]\r\nImage=broken.bmp\r\n"
    "[MenuBackground]\r\nImage=menubg.png\r\n"
    "[Personality]\r\nmenuBar=menubar.bmp\r\nLeft=skin\\left.bmp\r\nLeftTopHeight=7\r\nLeftBotHeight=8\r\n"
    "Top=top.bmp\r\nTopTopHeight=11\r\nTopBotHeight=12\r\nTopFrame=0\r\nTopStretch=5\r\nTopTrans=0\r\n"
    "TextShift=6\r\nActiveTextR=10\r\nActiveTextG=20\r\nActiveTextB=30\r\nInActiveTextR=5\r\n"
    "[TitlebarSkin]\r\nSkinName=Test skin\r\n";

std::vector<skinpack::Entry> ElementEntries()
{
  // The sizes are chosen so cell counts can be checked; for example, check.bmp is 78 wide in cells
  // of 13, giving 6. broken.bmp starts with "BM" but holds no bitmap. left.bmp is stored without
  // the folder that its INI key names.
  return {
      {"Buttons.bmp", MakeBmp(100, 20, 1)},  {"check.bmp", MakeBmp(78, 13, 2)},      {"radio.bmp", MakeBmp(96, 16, 3)},
      {"tabs.bmp", MakeBmp(50, 20, 4)},      {"border.bmp", MakeBmp(8, 8, 5)},       {"pane.bmp", MakeBmp(20, 20, 6)},
      {"header.bmp", MakeBmp(30, 10, 7)},    {"menuitem.bmp", MakeBmp(50, 10, 8)},   {"thumb.bmp", MakeBmp(30, 10, 9)},
      {"progress.bmp", MakeBmp(40, 10, 10)}, {"chunk.bmp", MakeBmp(8, 8, 11)},       {"updown.bmp", MakeBmp(64, 8, 12)},
      {"glyphs.bmp", MakeBmp(64, 8, 13)},    {"broken.bmp", "BM this is no bitmap"}, {"menubg.png", MakeBmp(4, 4, 14)},
      {"menubar.bmp", MakeBmp(10, 40, 15)},  {"left.bmp", MakeBmp(8, 30, 16)},       {"top.bmp", MakeBmp(20, 60, 17)},
      {"vthumb.bmp", MakeBmp(10, 40, 18)}};
}

}  // namespace

// Registration lets ReadComponentText create a TSkinTestRoot from the class name written in the
// layout text.
RegisterComponentClass<TSkinTestRoot> registerSkinTestRoot;

TEST(SkinData, DefaultsAtCreation)
{
  TSkinData sd(nullptr);
  EXPECT_FALSE(sd.Active());
  EXPECT_EQ(sd.DisableTag(), 99);
  EXPECT_TRUE(sd.Loading()) << "no skin yet";
  EXPECT_EQ(sd.SkinFormtype(), sfMainform);
  EXPECT_EQ(sd.Options(), (TSkinOptions{xoPreview, xoToolbarBK}));
  EXPECT_FALSE(sd.SkinControls().Contains(xcMenuItem));
  EXPECT_FALSE(sd.SkinControls().Contains(xcFastReport));
  EXPECT_TRUE(sd.SkinControls().Contains(xcSystemMenu));
  EXPECT_TRUE(sd.MenuUpdate());
  EXPECT_FALSE(sd.MenuMerge());
  EXPECT_EQ(sd.Version(), L"4.94.12.01");
  EXPECT_EQ(sd.SkinStore(), L"(none)");
  EXPECT_EQ(GetPropText(&sd, L"SkinControls"),
            L"xcMainMenu,xcPopupMenu,xcToolbar,xcControlbar,xcCombo,xcCheckBox,xcRadioButton,xcProgress,xcScrollbar,"
            L"xcEdit,xcButton,xcBitBtn,xcSpeedButton,xcSpin,xcPanel,xcGroupBox,xcStatusBar,xcTab,xcTrackBar,"
            L"xcSystemMenu");

  // The class table starts empty; the setter copies a list in.
  EXPECT_EQ(sd.Skin3rd()->Count(), 0);
  // The list gains a second line after SetSkin3rd. The count staying at 1 shows the component
  // keeps its own copy rather than the caller's list.
  TStringList table;
  table.Add("TMadeUpGauge=progress");
  sd.SetSkin3rd(&table);
  table.Add("TMadeUpDial=trackbar");
  ASSERT_EQ(sd.Skin3rd()->Count(), 1) << "a copy, not the caller's list";
  EXPECT_EQ(sd.Skin3rd()->Values("TMadeUpGauge"), "progress");

  // Colours are the system's until a skin says otherwise; elements are absent.
  EXPECT_EQ(sd.Colors.ButtonFace, static_cast<TColor>(GetSysColor(COLOR_BTNFACE)));
  // With no skin loaded, optional elements like Tabs are null, while Buttons exists but reports no
  // picture.
  EXPECT_EQ(sd.Tabs(), nullptr);
  EXPECT_FALSE(sd.Buttons()->Present());
  EXPECT_EQ(sd.SysButtonCount(), 0);
}

TEST(SkinData, ElementsTakeTheirCellsMarginsAndFrameCounts)
{
  TSkinData sd(nullptr);
  // The full element INI with its pictures; after a successful load Loading() turns false.
  ASSERT_TRUE(LoadPackage(sd, Package(ElementEntries(), kElementsIni)));
  EXPECT_FALSE(sd.Loading());
  EXPECT_EQ(sd.SkinName(), "Test skin");

  TDataSkinButton& b = *sd.Buttons();
  EXPECT_EQ(b.Bitmap()->Width(), 100);
  EXPECT_EQ(b.Frame, 5);
  // 100 pixels over the 5 cells reported in Frame gives cells 20 wide.
  EXPECT_EQ(b.CellWidth(), 20);
  EXPECT_EQ(b.LeftWidth, 3);
  EXPECT_EQ(b.RightWidth, 4) << "keys compare without regard to case";
  EXPECT_EQ(b.TopHeight, 5);
  EXPECT_EQ(b.BottomHeight, 6);
  EXPECT_EQ(b.Trans, 1);
  // The INI says Tile=7; the button keeps 0, where progress (below) turns a value above 1 into 1.
  EXPECT_EQ(b.Tile, 0) << "a tile value above 1 means stretch";
  EXPECT_EQ(b.CheckButtonFrame, 6) << "78 pixels in cells of 13";
  EXPECT_EQ(b.RadioButtonFrame, 6) << "96 pixels in cells of 16";
  EXPECT_TRUE(b.HasNormalColour2);
  EXPECT_EQ(b.NormalColour2, RGB(1, 2, 3));
  EXPECT_FALSE(b.HasPressedColour2);
  // Without a PressedColour2 key the colour falls back to the skin's button text and the flag
  // stays false.
  EXPECT_EQ(b.PressedColour2, sd.Colors.ButtonText);
  EXPECT_EQ(b.NormalColour, SkinNoColour);

  ASSERT_NE(sd.Tabs(), nullptr);
  // The INI asks for Frame=2, yet the count is 5, so each cell of the 50-pixel picture is 10 wide.
  EXPECT_EQ(sd.Tabs()->Frame, 5) << "tabs have five cells whatever the skin says";
  EXPECT_EQ(sd.Tabs()->Style, 1);
  EXPECT_EQ(sd.Tabs()->Bitmap2()->Width(), 8);
  EXPECT_EQ(sd.Tabs()->CellWidth(), 10);
  ASSERT_NE(sd.TabPane(), nullptr);
  // LeftWidth=9 in the INI comes back as 4, while TopHeight=2 is under the limit and kept.
  EXPECT_EQ(sd.TabPane()->LeftWidth, 4) << "pane margins are at most 4";
  EXPECT_EQ(sd.TabPane()->TopHeight, 2);
  EXPECT_EQ(sd.Headerbar()->Frame, 3) << "the header keeps its own count";
  EXPECT_EQ(sd.MenuItem()->Frame, 5) << "menu items always have five";
  EXPECT_EQ(sd.HorzScrollThumb()->Frame, 3) << "three cells unless the skin says";
  EXPECT_EQ(sd.VertScrollThumb()->Frame, 4) << "the skin's own count of thumb cells";
  {
    // A second component proves the FrameCount key is honoured for the horizontal thumb too, not
    // just the vertical one.
    TSkinData other(nullptr);
    ASSERT_TRUE(LoadPackage(other, Package({{"thumb.bmp", MakeBmp(30, 10, 9)}},
                                           "[HorzScrollThumb]\r\nImage=thumb.bmp\r\nFrameCount=6\r\n")));
    EXPECT_EQ(other.HorzScrollThumb()->Frame, 6);
  }
  EXPECT_EQ(sd.ProgressChunk()->Frame, 1) << "a count the skin leaves at 0 is drawn as one cell";
  ASSERT_NE(sd.Progress(), nullptr);
  EXPECT_EQ(sd.Progress()->Frame, 2);
  // Progress Tile=2 becomes 1, the opposite of how the button's Tile=7 became 0.
  EXPECT_EQ(sd.Progress()->Tile, 1) << "progress tiles when above 1";
  EXPECT_EQ(sd.Progress()->Bitmap()->Width(), 40);
  // The test expects 8 cells for the 64-by-8 updown strip, with the glyph picture as the second
  // bitmap.
  EXPECT_EQ(sd.UpDownVert()->Frame, 8);
  EXPECT_EQ(sd.UpDownVert()->Bitmap2()->Width(), 64);
  // No [UpDown.Horz] section, so that element is null, not an empty one.
  EXPECT_EQ(sd.UpDownHorz(), nullptr);

  // An image key that names no entry, a damaged bitmap, another extension:
  // the element is there, its picture empty.
  ASSERT_NE(sd.StatusBarEdges(), nullptr);
  EXPECT_FALSE(sd.StatusBarEdges()->Present());
  EXPECT_EQ(sd.StatusBarEdges()->Frame, 3);
  ASSERT_NE(sd.ExtraImages(), nullptr);
  EXPECT_FALSE(sd.ExtraImages()->Present());
  ASSERT_NE(sd.MenuBackground(), nullptr);
  EXPECT_FALSE(sd.MenuBackground()->Present());
  // Sections the skin lacks.
  EXPECT_EQ(sd.Scrollbar(), nullptr);
  EXPECT_EQ(sd.SunkEdge(), nullptr);
  EXPECT_EQ(sd.ComboButton(), nullptr);
  EXPECT_EQ(sd.ComboxArrow(), nullptr);
  // Element lookup by section name ignores case: "tab.pane" finds the [Tab.Pane] element, and an
  // unknown name gives null.
  EXPECT_EQ(sd.Element("tab.pane"), sd.TabPane());
  EXPECT_EQ(sd.Element("Nothing"), nullptr);

  // The menu bar from Personality, tiled with 1-pixel edges by default.
  ASSERT_NE(sd.MenuBar(), nullptr);
  // No [MenuBar] section exists; these values come from the Personality menuBar key alone.
  EXPECT_EQ(sd.MenuBar()->Frame, 2);
  EXPECT_EQ(sd.MenuBar()->Tile, 1);
  EXPECT_EQ(sd.MenuBar()->LeftWidth, 1);
  EXPECT_EQ(sd.MenuBar()->RightWidth, 1);

  // Frame parts: a bitmap key's folder is ignored; side parts take top and
  // bottom margins, top and bottom parts left and right ones.
  TDataSkinBorder& left = *sd.Left();
  // Width 8 is that of left.bmp, found although the key says skin\left.bmp.
  EXPECT_EQ(left.Bitmap()->Width(), 8);
  EXPECT_EQ(left.TopHeight, 7);
  EXPECT_EQ(left.BottomHeight, 8);
  EXPECT_EQ(left.LeftWidth, 0);
  EXPECT_EQ(left.Frame, 1);
  EXPECT_EQ(left.Tile, 1);
  EXPECT_EQ(left.Trans, 1) << "frame parts are transparent unless the skin says";
  TDataSkinBorder& top = *sd.Top();
  EXPECT_EQ(top.LeftWidth, 11);
  EXPECT_EQ(top.RightWidth, 12);
  EXPECT_EQ(top.TopHeight, 0);
  // TopFrame=0 in the INI comes back as 1.
  EXPECT_EQ(top.Frame, 1) << "no cells would give the frame no size";
  // TopStretch=5 becomes a tile value of 1.
  EXPECT_EQ(top.Tile, 1) << "stretch above 1 is 1";
  EXPECT_EQ(top.Trans, 0);
  // Personality names no right part, yet Right() is not null; it simply has no picture.
  EXPECT_FALSE(sd.Right()->Present());

  TDataSkinTitle& t = *sd.Title();
  EXPECT_EQ(t.TextShift(), 6);
  // No key sets the font height, so 14 is the default.
  EXPECT_EQ(t.FontHeight, 14);
  EXPECT_EQ(t.Frame, 2);
  EXPECT_EQ(t.ActiveText, RGB(10, 20, 30));
  // Only InActiveTextR is given, so the inactive text colour stays clNone.
  EXPECT_EQ(t.InActiveText, clNone) << "a colour is given only with all three parts";

  // The tool-bar background is always made, grown from the caption's colour.
  ASSERT_NE(sd.Toolbar(), nullptr);
  // The tool-bar background takes the 10-by-40 size of menubar.bmp.
  EXPECT_EQ(sd.Toolbar()->Bitmap()->Width(), 10);
  EXPECT_EQ(sd.Toolbar()->Bitmap()->Height(), 40);
  // The base colour is read from top.bmp at (20 / 3, 60 / 3), which integer division makes (6,
  // 20).
  EXPECT_EQ(sd.ToolbarBaseColor, top.Bitmap()->Canvas()->Pixel(20 / 3, 60 / 3));
  // Its top-left pixel is the face colour blended toward white with weight 150.
  EXPECT_EQ(Px(*sd.Toolbar()->Bitmap(), 0, 0), BlendColors(sd.Colors.ButtonFace, clWhite, 150));
  ASSERT_NE(sd.FaceBrush(), nullptr);
}

TEST(SkinData, ColoursFromTheirTextsWithDefaults)
{
  TSkinData sd(nullptr);
  // Each colour line tests a separator or limit: commas, spaces round '=', a part above 255, only
  // two parts, and semicolons. The numbered colour sections give a list of three, with the empty
  // [ColourX] in the middle.
  const std::string ini =
      "[Colours]\r\nButtonFace=10,20,30\r\nWindowText = 10 20 30\r\nHilight=300 1 2\r\nMenu=12 34\r\n"
      "ButtonText=7;8;9\r\n"
      "[Colour1]\r\ncolor=1 1 1\r\n[ColourX]\r\n[Colours2]\r\ncolor=2 2 2\r\n"
      "[Customcolors]\r\nColor3=3 3 3\r\n"
      "[Buttons]\r\n[Tabs]\r\nImage=none.bmp\r\n";
  // The package holds only the INI, so [Tabs] names a picture that is absent.
  ASSERT_TRUE(LoadPackage(sd, Package({}, ini)));
  EXPECT_EQ(sd.Colors.ButtonFace, RGB(10, 20, 30));
  EXPECT_EQ(sd.Colors.WindowText, RGB(10, 20, 30));
  EXPECT_EQ(sd.Colors.Hilight, RGB(255, 1, 2)) << "values above 255 are capped";
  // With a rejected value the colour keeps its system default, and the load still succeeds.
  EXPECT_EQ(sd.Colors.Menu, static_cast<TColor>(GetSysColor(COLOR_MENU))) << "two numbers are no colour";
  EXPECT_EQ(sd.Colors.Menubar, RGB(10, 20, 30)) << "the menu bar defaults to the face colour read";
  EXPECT_EQ(sd.Colors.ButtonShadow, static_cast<TColor>(GetSysColor(COLOR_BTNSHADOW)));
  // [ColourX] has no color key, so its slot is the system window-text colour, keeping the list in
  // section order.
  EXPECT_EQ(sd.ExtraColors,
            (std::vector<TColor>{RGB(1, 1, 1), static_cast<TColor>(GetSysColor(COLOR_WINDOWTEXT)), RGB(2, 2, 2)}));
  EXPECT_EQ(sd.CustomColors[3], RGB(3, 3, 3));
  // Custom slots without a key default to white.
  EXPECT_EQ(sd.CustomColors[0], clWhite);
  // Element text colours default to the skin's button text.
  EXPECT_EQ(sd.Tabs()->NormalColour2, RGB(7, 8, 9));
  EXPECT_EQ(sd.Tabs()->Frame, 5);

  TColor c = 5;
  EXPECT_FALSE(ParseSkinColour("", c));
  EXPECT_FALSE(ParseSkinColour("red", c));
  // Failed parses leave the output untouched at its earlier value 5.
  EXPECT_EQ(c, 5);
  // Minus signs and spaces act as separators here, so the parts read as 1, 2 and 3, not as
  // negatives.
  EXPECT_TRUE(ParseSkinColour("  -1 - 2 - 3  ", c));
  EXPECT_EQ(c, RGB(1, 2, 3));
}

TEST(SkinData, CaptionButtonsAndTheMdiButtons)
{
  TSkinData sd(nullptr);
  // [Button9] (Action -1, Visibility 1) is expected to be dropped. [ButtonLost] (Action -1,
  // Visibility 0) is kept. [Buttons], [Button.Radio] and [BUTTON] are not caption buttons at all.
  const std::string ini =
      "[Button0]\r\nAction=0\r\nAlign=1\r\nXcoord=30\r\nButtonImage=close.bmp\r\n"
      "[Button9]\r\nAction=-1\r\nVisibility=1\r\n"
      "[Buttons]\r\n[Button.Radio]\r\n[BUTTON]\r\n"
      "[ButtonMax]\r\nAction=1\r\nVisibility=2\r\nAlign=1\r\nXcoord=60\r\nYcoord=4\r\nButtonImage=wide.bmp\r\n"
      "[ButtonHelp]\r\nAction=4\r\nXcoord=99\r\nButtonImage=wide.bmp\r\nframe=2\r\n"
      "[ButtonIcon]\r\nAction=3\r\nButtonImage=close.bmp\r\n"
      "[ButtonLost]\r\nAction=-1\r\nVisibility=0\r\n"
      "[MDICONTROLS]\r\nImage=mdi.bmp\r\n";
  ASSERT_TRUE(LoadPackage(
      sd, Package({{"close.bmp", MakeBmp(76, 20, 1)}, {"wide.bmp", MakeBmp(80, 20, 2)}, {"mdi.bmp", MakeBmp(96, 8, 3)}},
                  ini)));
  std::vector<std::string> names;
  for (int i = 0; i < sd.SysButtonCount(); ++i) names.push_back(sd.SysButton(i)->Name());
  // Names come back upper-cased in section order, and three MDICONTROLS entries always follow the
  // skin's own buttons.
  EXPECT_EQ(names, (std::vector<std::string>{"BUTTON0", "BUTTONMAX", "BUTTONHELP", "BUTTONICON", "BUTTONLOST",
                                             "MDICONTROLS", "MDICONTROLS", "MDICONTROLS"}));

  TDataSkinSysButton& close = *sd.SysButton(0);
  // 76 / 20 is 3.8 and the count is rounded down to 3.
  EXPECT_EQ(close.Frame, 3) << "76 x 20 is 3.8 wide: three cells";
  EXPECT_EQ(close.Align, 1);
  EXPECT_EQ(close.Xcoord, 30);
  EXPECT_EQ(close.Visibility, 0);
  EXPECT_EQ(close.Visibility1, 0);
  EXPECT_EQ(close.CombineOp, -1);
  EXPECT_EQ(sd.SysButton(1)->Frame, 6) << "80 x 20: six cells";
  TDataSkinSysButton& help = *sd.SysButton(2);
  EXPECT_EQ(help.Frame, 2);
  // The INI gives Xcoord=99, but help is placed at maximise's Xcoord 60 and Ycoord 4.
  EXPECT_EQ(help.Xcoord, 60) << "help sits where maximise does";
  EXPECT_EQ(help.Ycoord, 4);
  EXPECT_EQ(sd.SysButton(3)->Frame, 3);
  // ButtonImage=close.bmp is given, yet the icon button's bitmap stays empty.
  EXPECT_TRUE(sd.SysButton(3)->Bitmap()->Empty()) << "the icon button shows the window's icon";
  // The kept button with Action -1 gets Visibility1 -1.
  EXPECT_EQ(sd.SysButton(4)->Visibility1, -1);
  EXPECT_EQ(sd.SysButton(4)->Frame, 6);

  for (int k = 0; k < 3; ++k) {
    TDataSkinSysButton& m = *sd.SysButton(5 + k);
    // The three MDI buttons take actions 7, 8 and 9. The 96-pixel mdi.bmp is split into three
    // 32-pixel pictures of four 8-pixel cells. Xcoord runs 36, 24, 12.
    EXPECT_EQ(m.Action, 7 + k);
    EXPECT_EQ(m.Align, 100);
    EXPECT_EQ(m.Visibility, 100);
    EXPECT_EQ(m.Visibility1, 100);
    EXPECT_EQ(m.Frame, 4);
    EXPECT_EQ(m.Bitmap()->Width(), 32) << "four images of 8";
    EXPECT_EQ(m.Xcoord, (3 - k) * 12);
  }

  // The example of two sections: a kept button and a dropped one.
  TSkinData two(nullptr);
  ASSERT_TRUE(LoadPackage(two, Package({}, "[Button0]\r\nAction=0\r\n[Button9]\r\nAction=-1\r\nVisibility=1\r\n")));
  // One kept button plus the three MDI ones makes 4; [Button9] is dropped as above.
  ASSERT_EQ(two.SysButtonCount(), 4);
  EXPECT_EQ(two.SysButton(0)->Name(), "BUTTON0");
  EXPECT_EQ(two.SysButton(0)->Frame, 6) << "no picture: six cells";
  EXPECT_EQ(two.SysButton(1)->Action, 7);
  EXPECT_TRUE(two.SysButton(1)->Bitmap()->Empty()) << "no MDI picture";
}

TEST(SkinData, ComboBoxStripArrowAndTheirFallback)
{
  // The expected right margins include this system scroll-arrow width, so the test adapts to the
  // machine's metrics.
  const int aw = GetSystemMetrics(SM_CXHSCROLL);
  // A white sunken edge and a green button with a magenta stripe.
  const std::string ini =
      "[SunkEdge]\r\nImage=sunk.bmp\r\nTopHeight=3\r\nBottomHeight=4\r\nLeftWidth=2\r\nRightWidth=2\r\n"
      "[ComboButton]\r\nImage=combo.bmp\r\n";
  TSkinData sd(nullptr);
  ASSERT_TRUE(LoadPackage(
      sd, Package({{"sunk.bmp", SolidBmp(40, 10, clWhite)}, {"combo.bmp", SolidBmp(40, 10, clLime)}}, ini)));
  // With both a sunken edge and a combo button, the button is built into a strip with Style 2. The
  // test expects 4 cells across 200 pixels, so each cell is 50 wide, and 21 pixels high.
  TDataSkinBorder& combo = *sd.ComboButton();
  EXPECT_EQ(combo.Style, 2);
  EXPECT_EQ(combo.Frame, 4);
  EXPECT_EQ(combo.Bitmap()->Width(), 200);
  EXPECT_EQ(combo.Bitmap()->Height(), 21);
  EXPECT_EQ(combo.LeftWidth, 2);
  // The right margin grows by the arrow width, while the other three margins are the sunken edge's
  // own.
  EXPECT_EQ(combo.RightWidth, aw + 2);
  EXPECT_EQ(combo.TopHeight, 3);
  EXPECT_EQ(combo.BottomHeight, 4);
  TBitmap& strip = *combo.Bitmap();
  // Pixels are sampled in the first cell at the white edge, the magenta interior and the lime
  // button at column 47. Column 60 lies in the second cell and shows the same layout.
  EXPECT_EQ(Px(strip, 0, 0), clWhite) << "the sunken edge around";
  EXPECT_EQ(Px(strip, 10, 10), clFuchsia) << "the edit shows through";
  EXPECT_EQ(Px(strip, 50 - 3, 10), clLime) << "the button at the right";
  EXPECT_EQ(Px(strip, 50 + 10, 10), clFuchsia) << "every cell alike";

  TDataSkinObject& sunk = *sd.SunkEdge();
  // The sunken edge becomes the mirror image: the wide margin moves to the left, and lime appears
  // at column 2 of each 50-pixel cell.
  EXPECT_EQ(sunk.LeftWidth, aw + 2);
  EXPECT_EQ(sunk.RightWidth, 2);
  EXPECT_EQ(Px(*sunk.Bitmap(), 2, 10), clLime) << "mirrored: the button at the left";
  EXPECT_EQ(Px(*sunk.Bitmap(), 50 + 2, 10), clLime) << "each cell mirrored in its place";

  ASSERT_NE(sd.ComboxArrow(), nullptr);
  EXPECT_EQ(sd.ComboxArrow()->Frame, 4);
  // The arrow strip holds 4 cells of 17 by 17, 68 wide. Pixel (33, 8) lies in its second cell and
  // must match the strip's pixel (97, 10), near the right end of the strip's second cell.
  EXPECT_EQ(sd.ComboxArrow()->Bitmap()->Width(), 68);
  EXPECT_EQ(sd.ComboxArrow()->Bitmap()->Height(), 17);
  EXPECT_EQ(Px(*sd.ComboxArrow()->Bitmap(), 17 + 16, 8), Px(strip, 2 * 50 - 3, 10)) << "cut from the button's cells";

  // Without a sunken edge the arrow is the button with magenta in the face
  // colour.
  TSkinData plain(nullptr);
  // Columns 0 to 4 of the button picture are magenta, and ButtonFace is set so the replacement
  // colour can be recognised.
  ASSERT_TRUE(LoadPackage(plain, Package({{"combo.bmp", SolidBmp(40, 10, clLime, 0, 5)}},
                                         "[Colours]\r\nButtonFace=1 2 3\r\n[ComboButton]\r\nImage=combo.bmp\r\n")));
  // Without a sunken edge no strip is built (Style 0), and Bitmap2 holds the 24-bit mirror, so the
  // magenta columns 0 to 4 end up at 35 to 39.
  EXPECT_EQ(plain.ComboButton()->Style, 0);
  EXPECT_EQ(plain.ComboButton()->Bitmap2()->PixelFormat(), pf24bit);
  EXPECT_EQ(Px(*plain.ComboButton()->Bitmap2(), 39, 0), clFuchsia) << "the second image is mirrored";
  TDataSkinObject& arrow = *plain.ComboxArrow();
  EXPECT_EQ(arrow.Frame, 4);
  // In the arrow the magenta pixels take the face colour 1 2 3, and lime pixels stay lime.
  EXPECT_EQ(Px(*arrow.Bitmap(), 0, 0), RGB(1, 2, 3));
  EXPECT_EQ(Px(*arrow.Bitmap(), 20, 0), clLime);
}

TEST(SkinData, APackageThatDoesNotLoadChangesNothing)
{
  TSkinData sd(nullptr);
  ASSERT_TRUE(LoadPackage(sd, Package({{"tabs.bmp", MakeBmp(50, 20, 4)}}, "[Tabs]\r\nImage=tabs.bmp\r\n")));
  TDataSkinBorder* tabs = sd.Tabs();
  ASSERT_NE(tabs, nullptr);

  const std::string good = Package({}, "[Tabs]\r\n");
  // Garbage, a package cut in half and an empty stream must each make LoadSkin fail. Loading()
  // stays true and the earlier Tabs pointer survives, so a failed load replaces nothing.
  for (const std::string& bad : {std::string("garbage"), good.substr(0, good.size() / 2), std::string()}) {
    EXPECT_FALSE(LoadPackage(sd, bad));
    EXPECT_TRUE(sd.Loading()) << "the skin is not used";
    EXPECT_EQ(sd.Tabs(), tabs) << "the elements stay as they were";
  }
  // A package without an INI text: every element at its default.
  EXPECT_TRUE(LoadPackage(sd, skinpack::MakeSkinPackage({{"tabs.bmp", MakeBmp(50, 20, 4)}})));
  EXPECT_FALSE(sd.Loading());
  EXPECT_EQ(sd.Tabs(), nullptr);
  EXPECT_EQ(sd.Buttons()->Frame, 5);
  EXPECT_EQ(sd.Buttons()->CheckButtonFrame, 4);
  // The trackbar elements come from the program's own picture even though the package has none;
  // the test expects margin 3 and one cell.
  ASSERT_NE(sd.Track(), nullptr) << "the track stands in from the program's own picture";
  EXPECT_TRUE(sd.Track()->Present());
  EXPECT_EQ(sd.Track()->LeftWidth, 3);
  EXPECT_TRUE(sd.TrackVert()->Present());
  EXPECT_EQ(sd.Track()->Frame, 1);
}

TEST(SkinData, LoadedFromALayoutAndHandedToTheManager)
{
  ManagerScope scope;
  const std::string package = Package({{"tabs.bmp", MakeBmp(50, 20, 4)}}, "[Tabs]\r\nImage=tabs.bmp\r\n");
  TSkinTestRoot root(nullptr);
  // The layout sets every published option, including xcMenuItem, and a stored stream whose u32
  // length prefix the reader removes. The stream must equal the package byte for byte.
  ReadComponentText(Layout(L"    Active = True\n    DisableTag = 99\n    SkinFormtype = sfMainform\n"
                           L"    Options = [xoPreview, xoToolbarBK]\n    MenuUpdate = True\n    MenuMerge = False\n"
                           L"    SkinControls = [xcMainMenu, xcPopupMenu, xcMenuItem, xcToolbar]\n"
                           L"    Skin3rd.Strings = (\n      'TLayoutOnlyField=Edit')\n",
                           StreamValue(package)),
                    &root);
  ASSERT_NE(root.SkinData1, nullptr);
  TSkinData& sd = *root.SkinData1;
  EXPECT_FALSE(sd.Loading());
  ASSERT_NE(sd.Tabs(), nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(sd.SkinStream()->Memory()), size_t(sd.SkinStream()->Size())), package);
  EXPECT_TRUE(sd.Active());
  ASSERT_EQ(sd.Skin3rd()->Count(), 1);
  EXPECT_EQ(sd.Skin3rd()->Values("TLayoutOnlyField"), "Edit");
  // xcMenuItem is dropped because xcMainMenu is set.
  EXPECT_EQ(sd.SkinControls(), (TSkinControlTypes{xcMainMenu, xcPopupMenu, xcToolbar}))
      << "with the main menu skinned, menu items are not";
  // Reading an active component with a good skin registers it, installs the hook, makes it current
  // and queues code 1 with a 250 delay, in that order.
  EXPECT_EQ(scope.manager.calls, (std::vector<std::string>{"add", "hook", "current", "queue 1 250"}));
  EXPECT_EQ(sd.CaptionIcon()->Width(), GetSystemMetrics(SM_CXSMICON));

  // Switching off and on goes through the manager's queue.
  scope.manager.calls.clear();
  sd.SetActive(false);
  sd.SetActive(true);
  // Turning off queues code 2; turning on queues code 1 and then also switches skinning on.
  EXPECT_EQ(scope.manager.calls,
            (std::vector<std::string>{"current", "queue 2 250", "current", "queue 1 250", "skinning on"}));

  // Written back, the stream is stored whole and read the same.
  TMemoryStream stored;
  TWriter(stored).WriteRootComponent(&root);
  stored.SetPosition(0);
  const std::wstring text = ObjectBinaryToText(stored);
  // The writer leaves the version property out of the stored text.
  EXPECT_EQ(text.find(L"Version"), std::wstring::npos) << text.substr(0, 400);
  TSkinTestRoot copy(nullptr);
  ReadComponentText(text, &copy);
  ASSERT_NE(copy.SkinData1, nullptr);
  // Reading the written text back must give a stream of the same length, and loading it must again
  // produce Tabs.
  EXPECT_EQ(copy.SkinData1->SkinStream()->Size(), static_cast<int64_t>(package.size()));
  EXPECT_NE(copy.SkinData1->Tabs(), nullptr);

  scope.manager.calls.clear();
  // Destroying the components makes exactly one call to the manager, "remove".
  root.DestroyComponents();
  EXPECT_EQ(scope.manager.calls, (std::vector<std::string>{"remove"}));
}

TEST(SkinData, WithoutALoadedSkinActiveEndsFalse)
{
  ManagerScope scope;
  struct Case {
    const char* what;
    std::string value;
    // Bytes left in SkinStream after reading: 0 unless a full length prefix and that many bytes
    // were present.
    int64_t kept;  // bytes left in the skin stream
  };
  const std::string package = Package({}, "[Tabs]\r\n");
  // "length past the data" stops one byte short of the prefix plus package, so nothing is kept.
  // "damaged package" keeps its 20 bytes but fails to load. Two bytes cannot hold the u32 length.
  const Case cases[] = {
      {"empty stream", std::string(4, '\0'), 0},
      {"length past the data", StreamValue(package).substr(0, package.size() + 3), 0},
      {"damaged package", StreamValue("not a package at all"), 20},
      {"length field cut short", std::string(2, '\1'), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scope.manager.calls.clear();
    TSkinTestRoot root(nullptr);
    ReadComponentText(Layout(L"    Active = True\n", c.value), &root);
    TSkinData& sd = *root.SkinData1;
    EXPECT_TRUE(sd.Loading());
    EXPECT_FALSE(sd.Active());
    EXPECT_EQ(sd.SkinStream()->Size(), c.kept);
    // In every case the component registers and hooks, but with no loaded skin Active ends false
    // and no action is queued.
    EXPECT_EQ(scope.manager.calls, (std::vector<std::string>{"add", "hook"})) << "nothing is queued";
  }
}

TEST(SkinData, WorksAloneWithoutAManagerAndFiltersWindowClasses)
{
  // No factory is installed here, so no manager exists and the component must manage on its own.
  ResetSkinManager();
  TSkinTestRoot root(nullptr);
  ReadComponentText(Layout(L"    Active = True\n    SkinControls = [xcFastReport, xcSystemMenu]\n",
                           StreamValue(Package({}, "[Tabs]\r\n"))),
                    &root);
  TSkinData& sd = *root.SkinData1;
  EXPECT_TRUE(sd.Active());
  EXPECT_FALSE(sd.Loading());
  EXPECT_EQ(CurrentSkinManager(), nullptr);
  // xcSystemMenu is asked for, yet it is removed because xcMainMenu is not in the set.
  EXPECT_FALSE(sd.SkinControls().Contains(xcSystemMenu)) << "without the main menu, no system menu";

  // The same form class is skinned only when the last argument is true. SysMonthCal32 is refused,
  // and the report viewer is refused while xcFastReport is set.
  EXPECT_TRUE(sd.SkinWindowClass(&sd, L"TUniForm1", true));
  EXPECT_FALSE(sd.SkinWindowClass(&sd, L"TUniForm1", false));
  EXPECT_FALSE(sd.SkinWindowClass(&sd, L"SysMonthCal32", true));
  EXPECT_FALSE(sd.SkinWindowClass(&sd, L"TfrKestrViewer", true)) << "report windows while xcFastReport is set";
  sd.SetSkinControls(TSkinControlTypes{});
  // After clearing SkinControls the report viewer is accepted.
  EXPECT_TRUE(sd.SkinWindowClass(&sd, L"TfrKestrViewer", true));
  // With OnFormSkin set, its answer replaces the built-in rules. It refuses TUniForm1 but now
  // accepts SysMonthCal32, which the built-in rules refused.
  sd.OnFormSkin = TFormSkinEvent::From(
      [](TObject*, const std::wstring& name, bool& doSkin) { doSkin = doSkin && name != L"TUniForm1"; });
  EXPECT_FALSE(sd.SkinWindowClass(&sd, L"TUniForm1", true));
  EXPECT_TRUE(sd.SkinWindowClass(&sd, L"SysMonthCal32", true)) << "the handler decides alone";

  // A missing skin file changes nothing.
  sd.SetSkinFile(L"Z:\\no\\such\\file.skn");
  EXPECT_FALSE(sd.Loading());
}

TEST(SkinData, ASkinFileIsLoadedAtOnceAndReloadedThroughTheManager)
{
  ManagerScope scope;
  kestr::test::TempFolder folder;
  const std::wstring file = folder / L"other.skn";
  kestr::test::WriteFileBytes(file, Package({{"tabs.bmp", MakeBmp(50, 20, 4)}}, "[Tabs]\r\nImage=tabs.bmp\r\n"));
  TSkinData sd(nullptr);
  // SetSkinFile loads the file at once. The manager log stays empty because nothing has asked the
  // factory for a manager yet.
  sd.SetSkinFile(file);
  EXPECT_FALSE(sd.Loading());
  ASSERT_NE(sd.Tabs(), nullptr);
  EXPECT_TRUE(scope.manager.calls.empty()) << "no manager made yet";

  // Once a manager exists and reports skinning, setting the file again reloads it: Tabs goes away
  // and the face colour changes.
  EnsureSkinManager();
  scope.manager.skinning = true;
  kestr::test::WriteFileBytes(file, Package({}, "[Colours]\r\nButtonFace=1 2 3\r\n"));
  sd.SetSkinFile(file);
  EXPECT_EQ(sd.Tabs(), nullptr);
  EXPECT_EQ(sd.Colors.ButtonFace, RGB(1, 2, 3));
  // The reload makes the component current and queues code 3 with the 250 delay.
  EXPECT_EQ(scope.manager.calls, (std::vector<std::string>{"current", "queue 3 250"}));
}
