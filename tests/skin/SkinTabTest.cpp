// Tab skinners: the tab cell each tab shows (selected or not) at every tab
// position, the pane, close buttons that ask the form before freeing a page,
// tab sets whose tabs are skipped when they do not fit, button-style tabs,
// tab pictures handed to other libraries' page controls, and detaching.
#include "platform/Win.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "platform/PageControl.h"
#include "platform/Strings.h"
#include "skin/SkinTab.h"
#include "skin/SkinUpDown.h"
#include "tests/skin/SkinFamilyFixtures.h"
#include "tests/skin/SkinRoutedControls.h"

using namespace skintest;

namespace {

// The pane bitmap's only colour; finding exactly this at the centre of PaneRect shows the pane was
// painted from the skin's Border image.
constexpr TColor kPane = RGB(1, 120, 2);

// Builds a skin whose [Tabs] section names a strip image for the tabs and a solid pane border, and
// whose [Buttons] section names the strip used by button-style tabs.
Owned<TSkinData> TabSkin()
{
  return LoadTestSkin("[Tabs]\r\nImage=tabs.bmp\r\nBorder=pane.bmp\r\nStyle=0\r\n"
                      "[Buttons]\r\nBitmap=buttons.bmp\r\n",
                      {{"tabs.bmp", StripBmp(12, 12, 5)},
                       {"pane.bmp", SolidBmp(12, 12, kPane)},
                       {"buttons.bmp", StripBmp(8, 8, 5)}});
}

// Makes a page control with three sheets, One, Two and Three, at the given tab position, then
// selects `active`. The default of 1 picks the middle sheet, so the selected tab has an unselected
// neighbour on each side.
TPageControl* MakePages(TForm* form, TTabPosition position, int active = 1)
{
  auto* pages = new TPageControl(form);
  pages->SetParent(form);
  pages->SetBounds(10, 10, 300, 200);
  pages->SetTabPosition(position);
  for (const wchar_t* caption : {L"One", L"Two", L"Three"}) {
    auto* sheet = new TTabSheet(form);
    sheet->SetPageControl(pages);
    sheet->SetCaption(caption);
  }
  pages->SetActivePageIndex(active);
  return pages;
}

RECT TabRect(HWND window, int i)
{
  RECT r{};
  // Uses the system tab control's own layout, so the checks compare the skinner's drawing against
  // where the control itself puts each tab.
  SendMessageW(window, TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
  return r;
}

// The cell shown just inside a tab's corner away from the pane.
int TabCell(TBitmap& shot, HWND window, int i, TTabPosition position)
{
  const RECT r = TabRect(window, i);
  // Each sample point lies near the tab's outer edge, away from the pane: near the bottom for
  // bottom tabs, the left for left tabs, the right for right tabs, and the top otherwise.
  switch (position) {
    case tpBottom:
      return CellOf(Px(shot, r.left + 2, r.bottom - 4));
    case tpLeft:
      return CellOf(Px(shot, r.left + 3, r.top + 2));
    case tpRight:
      return CellOf(Px(shot, r.right - 4, r.top + 2));
    default:
      return CellOf(Px(shot, r.left + 2, r.top + 3));
  }
}

// The form's answer to "may this tab's page go?".
LRESULT g_keepAnswer = 0;
// One entry for each SKIN_TABCLOSE the host receives: the page control's window and the tab index.
// Tests clear it before clicking.
std::vector<std::pair<HWND, LPARAM>> g_asked;

// Window procedure of the host window. It records each SKIN_TABCLOSE and answers with
// g_keepAnswer, where nonzero keeps the page. Every other message gets default handling.
LRESULT CALLBACK HostProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
  if (msg == SKIN_TABCLOSE) {
    g_asked.emplace_back(reinterpret_cast<HWND>(wParam), lParam);
    return g_keepAnswer;
  }
  return DefWindowProcW(window, msg, wParam, lParam);
}

// Registers the class on the first call only, then creates a message-only window (HWND_MESSAGE).
// Such a window receives sent messages but is never shown. Each call creates a new window, which
// the caller destroys.
HWND HostWindow()
{
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = HostProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"SkinTabTestHost";
    RegisterClassW(&wc);
    registered = true;
  }
  return CreateWindowExW(0, L"SkinTabTestHost", L"", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

// A tab set of another kind: a row of texts it does not draw itself.
class TSkinTestTabSet : public TCustomControl {
  KESTR_CLASS(TSkinTestTabSet, TCustomControl)
public:
  // Registers each of the five fields under a property name, so the tab set's state can be reached
  // through the publisher by those names.
  static void Publish(TPublisher<TSkinTestTabSet>& p)
  {
    p.Property(L"Tabs", &TSkinTestTabSet::tabs);
    p.Property(L"TabIndex", &TSkinTestTabSet::tabIndex);
    p.Property(L"FirstIndex", &TSkinTestTabSet::firstIndex);
    p.Property(L"StartMargin", &TSkinTestTabSet::startMargin);
    p.Property(L"EndMargin", &TSkinTestTabSet::endMargin);
  }
  // The tab set owns its string list and deletes it in the destructor.
  explicit TSkinTestTabSet(TComponent* owner) : TCustomControl(owner), tabs(new TStringList) {}
  ~TSkinTestTabSet() override { delete tabs; }
  TStringList* tabs;
  int tabIndex = 0;
  int firstIndex = 0;
  // With the default margins of 5, the first drawn tab starts at x = 5, and the end margin bounds
  // where the last tab may end.
  int startMargin = 5;
  int endMargin = 5;
};

// The scroll arrows a tab set of that kind shows when its tabs do not fit.
class TSkinTestTabScroller : public TWinControl {
  KESTR_CLASS(TSkinTestTabScroller, TWinControl)
public:
  using TWinControl::TWinControl;
};

}  // namespace

TEST(SkinTab, EachPositionShowsTheSelectedTabAndThePane)
{
  for (TTabPosition position : {tpTop, tpBottom, tpLeft, tpRight}) {
    // Each position gets a fresh form and skin, so nothing painted for one position carries into
    // the next. The trace labels failures with the position's number.
    SCOPED_TRACE(static_cast<int>(position));
    Owned<TForm> form = ShownForm();
    auto sd = TabSkin();
    TPageControl* pages = MakePages(form.get(), position);
    auto* skinner = new TSkinTab(pages);
    skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
    EXPECT_EQ(skinner->TabPosition(), static_cast<int>(position));
    HWND h = pages->Handle();
    auto shot = PaintOf(h);
    // CellOf reads cell 1 for an unselected tab and cell 2 for the selected one. With active = 1,
    // only the middle tab may show cell 2.
    EXPECT_EQ(TabCell(*shot, h, 0, position), 1);
    EXPECT_EQ(TabCell(*shot, h, 1, position), 2) << "the selected tab";
    EXPECT_EQ(TabCell(*shot, h, 2, position), 1);
    const RECT pane = skinner->PaneRect();
    EXPECT_EQ(Px(*shot, (pane.left + pane.right) / 2, (pane.top + pane.bottom) / 2), kPane);
  }
}

TEST(SkinTab, BareTabControlsAndDetaching)
{
  Owned<TForm> form = ShownForm();
  auto sd = TabSkin();
  // A plain system tab control with no framework wrapper; it is skinned through its handle with
  // SubclassWindow.
  HWND tab = MakeChild(form->Handle(), WC_TABCONTROLW, 0, 10, 10, 250, 150);
  for (const wchar_t* text : {L"A", L"B"}) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(text);
    // An index past the item count appends, so A and B end up at indexes 0 and 1.
    SendMessageW(tab, TCM_INSERTITEMW, 5, reinterpret_cast<LPARAM>(&item));
  }
  // Focusing tab 0 of a tab control that is not button-style also selects it, so tab 0 shows cell
  // 2.
  SendMessageW(tab, TCM_SETCURFOCUS, 0, 0);
  auto* skinner = new TSkinTab(form.get());
  skinner->SubclassWindow(tab, sd.get(), nullptr, nullptr);
  auto shot = PaintOf(tab);
  EXPECT_EQ(TabCell(*shot, tab, 0, tpTop), 2);
  EXPECT_EQ(TabCell(*shot, tab, 1, tpTop), 1);
  // A subclassed window answers SKIN_QUERY with 1; after Detach the same query gets 0.
  EXPECT_EQ(SendMessageW(tab, SKIN_QUERY, 0, 0), 1);

  skinner->Detach();
  shot = PaintOf(tab);
  EXPECT_EQ(TabCell(*shot, tab, 0, tpTop), 0) << "the system draws its tabs again";
  EXPECT_EQ(SendMessageW(tab, SKIN_QUERY, 0, 0), 0);
  // The skinner is freed after it detaches and before its window is destroyed.
  skinner->Free();
  DestroyWindow(tab);
}

TEST(SkinTab, CloseButtonsAskTheFormBeforeFreeingAPage)
{
  Owned<TForm> form = ShownForm();
  auto sd = TabSkin();
  TPageControl* pages = MakePages(form.get(), tpTop, 0);
  // The CloseButtonTag tag is what turns on close buttons; the untagged control in the next test
  // has none.
  pages->SetTag(TSkinTab::CloseButtonTag);
  HWND hostWindow = HostWindow();
  // TestHost makes the message-only window the skinner's host, so SKIN_TABCLOSE reaches HostProc.
  TestHost host(hostWindow);
  auto* skinner = new TSkinTab(pages);
  skinner->SubclassControl(&host, sd.get(), false, nullptr);
  ASSERT_TRUE(skinner->CloseButtons());
  // CloseRects is filled during painting, so a paint must come before it is read.
  PaintOf(pages->Handle());
  ASSERT_EQ(skinner->CloseRects().size(), 3u);
  const RECT close = skinner->CloseRects()[2];
  const RECT tab = TabRect(pages->Handle(), 2);
  EXPECT_GE(close.left, tab.left);
  // The close button lies inside tab 2's rectangle, with one pixel allowed past its right edge.
  EXPECT_LE(close.right, tab.right + 1);
  const LPARAM at = MAKELPARAM((close.left + close.right) / 2, (close.top + close.bottom) / 2);

  g_asked.clear();
  // A nonzero answer keeps the page. The question itself must carry the page control's handle and
  // tab index 2.
  g_keepAnswer = 1;
  SendMessageW(pages->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  EXPECT_EQ(pages->PageCount(), 3) << "the form keeps the page";
  ASSERT_EQ(g_asked.size(), 1u);
  EXPECT_EQ(g_asked[0].first, pages->Handle());
  EXPECT_EQ(g_asked[0].second, 2);

  // A zero answer lets the skinner free the page. The first two sheets remain, so Pages(1) is
  // still "Two".
  g_keepAnswer = 0;
  SendMessageW(pages->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  EXPECT_EQ(pages->PageCount(), 2);
  EXPECT_EQ(pages->Pages(1)->Caption(), L"Two");

  // A click beside the close buttons selects as usual.
  const RECT first = TabRect(pages->Handle(), 1);
  // A press and release near tab 1's lower-left corner, away from its close button, selects the
  // tab instead of asking to close it, so the page count stays 2.
  SendMessageW(pages->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(first.left + 3, first.bottom - 3));
  SendMessageW(pages->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(first.left + 3, first.bottom - 3));
  EXPECT_EQ(pages->PageCount(), 2);
  // Detaches the host's skinners, then destroys the host window created above.
  host.list.DetachAll();
  DestroyWindow(hostWindow);
}

TEST(SkinTab, OtherPageControlsHaveNoCloseButtons)
{
  Owned<TForm> form = ShownForm();
  auto sd = TabSkin();
  TPageControl* pages = MakePages(form.get(), tpTop);
  auto* skinner = new TSkinTab(pages);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  EXPECT_FALSE(skinner->CloseButtons());
  PaintOf(pages->Handle());
  // Without the tag, every close rectangle a paint leaves behind is empty.
  for (const RECT& r : skinner->CloseRects()) EXPECT_TRUE(IsRectEmpty(&r));
}

TEST(SkinTab, ManyTabsGetTheirScrollerSkinned)
{
  Owned<TForm> form = ShownForm();
  auto sd = TabSkin();
  auto* pages = new TPageControl(form.get());
  pages->SetParent(form.get());
  // Twelve tabs cannot fit across 120 pixels, so the system control shows its up-down arrows.
  pages->SetBounds(10, 10, 120, 100);
  for (int i = 0; i < 12; ++i) {
    auto* sheet = new TTabSheet(form.get());
    sheet->SetPageControl(pages);
    sheet->SetCaption(L"Page " + std::to_wstring(i));
  }
  // Lets pending messages run before the skinner attaches.
  kestr::test::PumpFor(20);
  auto* skinner = new TSkinTab(pages);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  PaintOf(pages->Handle());
  ASSERT_NE(skinner->ScrollerSkinner(), nullptr);
  // The scroller's skinner wraps the system up-down control, whose class is msctls_updown32.
  EXPECT_EQ(GetWindowClassName(skinner->ScrollerSkinner()->Handle()), L"msctls_updown32");
}

TEST(SkinTab31, TabsThatDoNotFitAreSkippedAndLaterOnesStillDrawn)
{
  Owned<TForm> form = ShownForm();
  auto sd = TabSkin();
  auto* set = new TSkinTestTabSet(form.get());
  set->SetParent(form.get());
  // A width of 160 with margins of 5 leaves 150 for tabs. The long second text cannot fit after
  // "Short", so it is skipped, and "Tiny" is placed right after "Short".
  set->SetBounds(10, 10, 160, 24);
  set->tabs->Add("Short");
  set->tabs->Add("A much longer tab text here");
  set->tabs->Add("Tiny");
  // Selecting the last tab means the selected cell must appear at drawn index 2.
  set->tabIndex = 2;
  auto* skinner = new TSkinTab31(set);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  auto shot = PaintOf(set->Handle());
  const auto& drawn = skinner->DrawnTabs();
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].index, 0);
  EXPECT_EQ(drawn[1].index, 2) << "the narrower tab after the skipped one";
  EXPECT_EQ(drawn[0].rect.left, 5) << "the start margin";
  // No gap: the third tab starts exactly where the first one ends.
  EXPECT_EQ(drawn[1].rect.left, drawn[0].rect.right);
  // Each tab is its text's width and 9 pixels.
  TBitmap measure(1, 1, pf24bit);
  // Measures with the tab set's own font, so the expected width matches the skinner's text
  // measurement.
  measure.Canvas()->Font()->Assign(set->Font());
  SIZE extent{};
  GetTextExtentPoint32W(measure.Canvas()->Handle(), L"Short", 5, &extent);
  EXPECT_EQ(drawn[0].rect.right - drawn[0].rect.left, extent.cx + 9);
  EXPECT_EQ(CellOf(Px(*shot, drawn[0].rect.left + 1, 1)), 1);
  EXPECT_EQ(CellOf(Px(*shot, drawn[1].rect.left + 1, 1)), 2) << "the selected tab";
  // x = 158 lies past every drawn tab, inside the end margin.
  EXPECT_EQ(Px(*shot, 158, 12), kFace) << "the rest is the face";
}

TEST(SkinTab31, AShownScrollerKeepsRoomAtTheEnd)
{
  Owned<TForm> form = ShownForm();
  auto sd = TabSkin();
  auto* set = new TSkinTestTabSet(form.get());
  set->SetParent(form.get());
  set->SetBounds(10, 10, 160, 24);
  // A hidden child of the tab set stands as its scroller until the last step.
  auto* scroller = new TSkinTestTabScroller(set);
  scroller->SetParent(set);
  scroller->SetBounds(130, 0, 30, 24);
  scroller->SetVisible(false);
  set->tabs->Add("One");
  set->tabs->Add("Two");
  auto* skinner = new TSkinTab31(set);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  PaintOf(set->Handle());
  ASSERT_EQ(skinner->DrawnTabs().size(), 2u);
  // The last tab ends 5 pixels before the end margin: it fits...
  set->endMargin = 160 - skinner->DrawnTabs()[1].rect.right - 5;
  PaintOf(set->Handle());
  EXPECT_EQ(skinner->DrawnTabs().size(), 2u);
  // ...but not beside the scroller's room of 12.
  scroller->SetVisible(true);
  PaintOf(set->Handle());
  ASSERT_EQ(skinner->DrawnTabs().size(), 1u);
  EXPECT_EQ(skinner->DrawnTabs()[0].index, 0);
}

TEST(SkinTabBtn, ButtonTabsShowTheButtonsElement)
{
  Owned<TForm> form = ShownForm();
  auto sd = TabSkin();
  TPageControl* pages = MakePages(form.get(), tpTop, 2);
  // With tsButtons the tabs come from the [Buttons] strip. Selecting index 2 puts cell 2 on the
  // last tab.
  pages->SetStyle(tsButtons);
  auto* skinner = new TSkinTabBtn(pages);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  HWND h = pages->Handle();
  auto shot = PaintOf(h);
  EXPECT_EQ(TabCell(*shot, h, 0, tpTop), 1);
  EXPECT_EQ(TabCell(*shot, h, 2, tpTop), 2);
}

TEST(SkinTabBtn, ButtonTabTextsTakeTheSkinsColoursOfTheirState)
{
  // NormalColour2 colours the text of unselected button tabs and PressedColour2 the selected one.
  // Each value is used nowhere else in the picture.
  constexpr TColor normal = RGB(250, 2, 1), pressed = RGB(1, 2, 250);
  Owned<TForm> form = ShownForm();
  auto sd = LoadTestSkin("[Tabs]\r\nImage=tabs.bmp\r\n[Buttons]\r\nBitmap=buttons.bmp\r\n"
                         "NormalColour2=250 2 1\r\nPressedColour2=1 2 250\r\n",
                         {{"tabs.bmp", StripBmp(12, 12, 5)}, {"buttons.bmp", StripBmp(8, 8, 5)}});
  TPageControl* pages = MakePages(form.get(), tpTop, 2);
  pages->SetStyle(tsButtons);
  (new TSkinTabBtn(pages))->SubclassControl(nullptr, sd.get(), false, nullptr);
  HWND h = pages->Handle();
  auto shot = PaintOf(h);
  // Counts pixels of colour c inside a tab's rectangle. The start is clamped at 0, so a rectangle
  // reaching off the picture is never read at negative coordinates.
  auto count = [&](int tab, TColor c) {
    RECT r{};
    SendMessageW(h, TCM_GETITEMRECT, static_cast<WPARAM>(tab), reinterpret_cast<LPARAM>(&r));
    int n = 0;
    for (int y = std::max<LONG>(r.top, 0); y < r.bottom; ++y)
      for (int x = std::max<LONG>(r.left, 0); x < r.right; ++x) n += Px(*shot, x, y) == c;
    return n;
  };
  EXPECT_GT(count(2, pressed), 0) << "the selected tab's text";
  EXPECT_EQ(count(2, normal), 0);
  EXPECT_GT(count(0, normal), 0) << "another tab's text";
  EXPECT_EQ(count(0, pressed), 0);
}

TEST(SkinAdvPage, TabPicturesAreHandedOverAndTakenBack)
{
  Owned<TForm> form = ShownForm();
  auto sd = TabSkin();
  auto* page = new TSkinTestAdvPage(form.get());
  page->SetParent(form.get());
  auto* skinner = new TSkinAdvPage(page);
  // Only the KindTabImages kind hands pictures over; the second skinner below, with no kind set,
  // leaves them empty.
  skinner->SetKind(TSkinAdvPage::KindTabImages);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  // Both pictures have the fixed TabImageWidth by TabImageHeight size. back holds the unselected
  // cell 1, and active holds the selected cell 2.
  ASSERT_EQ(page->back->Width(), TSkinAdvPage::TabImageWidth);
  ASSERT_EQ(page->back->Height(), TSkinAdvPage::TabImageHeight);
  EXPECT_EQ(CellOf(Px(*page->back, 50, 10)), 1);
  EXPECT_EQ(CellOf(Px(*page->active, 50, 10)), 2);
  // Detaching takes both pictures back, leaving the bitmaps empty.
  skinner->Detach();
  EXPECT_TRUE(page->back->Empty());
  EXPECT_TRUE(page->active->Empty());

  auto* other = new TSkinTestAdvPage(form.get());
  other->SetParent(form.get());
  (new TSkinAdvPage(other))->SubclassControl(nullptr, sd.get(), false, nullptr);
  EXPECT_TRUE(other->back->Empty()) << "other kinds take no pictures";
}
