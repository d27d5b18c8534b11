// Scroll-bar skinners: the overlay laid over a control's own bar and what it
// paints (arrows, thumb, hot parts), the thumb of a scroll-bar control, the
// bar of a bare window, clicks handed to the real bar, the list-view header,
// and detaching.
#include "platform/Win.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "platform/ListView.h"
#include "skin/SkinListView.h"
#include "skin/SkinScrollbar.h"
#include "tests/skin/SkinFamilyFixtures.h"
#include "tests/skin/SkinRoutedControls.h"

using namespace skintest;

namespace {

// The track bitmap is one solid colour, so a pixel of exactly this colour shows where the skinner
// painted bare track.
constexpr TColor kTrack = RGB(3, 3, 130);
// Each thumb frame is filled with its own colour, and the three differ only in the last component.
// ThumbFrame can therefore tell from one pixel which frame was drawn.
constexpr TColor kThumb[3] = {RGB(250, 1, 1), RGB(250, 1, 2), RGB(250, 1, 3)};

// Three thumb cells side by side (a vertical thumb's cells stand upright).
std::string ThumbStrip(bool vertical)
{
  // A horizontal strip is 72x16 (three 24x16 cells side by side). A vertical strip is 48x24 (three
  // 16x24 cells).
  const int cw = vertical ? 16 : 24;
  const int ch = vertical ? 24 : 16;
  TBitmap b(cw * 3, ch, pf24bit);
  for (int k = 0; k < 3; ++k) FillRect(b, RECT{k * cw, 0, (k + 1) * cw, ch}, kThumb[k]);
  return BmpBytes(b);
}

// Each section names one image. The arrows, glyphs and header frames come from strips that the
// tests identify pixel by pixel through CellOf. Track and thumbs use the colours above, so Px
// comparisons can tell them apart.
Owned<TSkinData> ScrollSkin()
{
  return LoadTestSkin(
      "[Scrollbar]\r\nImage=sb.bmp\r\n[HorzScroll]\r\nImage=track.bmp\r\n[VertScroll]\r\nImage=track.bmp\r\n"
      "[HorzScrollThumb]\r\nImage=hthumb.bmp\r\n[VertScrollThumb]\r\nImage=vthumb.bmp\r\n"
      "[Headerbar]\r\nImage=header.bmp\r\nFrame=2\r\n",
      {{"sb.bmp", StripBmp(16, 16, 23)},
       {"track.bmp", SolidBmp(16, 16, kTrack)},
       {"hthumb.bmp", ThumbStrip(false)},
       {"vthumb.bmp", ThumbStrip(true)},
       {"header.bmp", StripBmp(10, 10, 2)}});
}

// Answers the 1-based thumb frame whose colour is c, or 0 for any other colour. For example,
// kThumb[2] gives 3, the frame a hot thumb is expected to use.
int ThumbFrame(TColor c)
{
  for (int k = 0; k < 3; ++k)
    if (kThumb[k] == c) return k + 1;
  return 0;
}

// A control with scroll bars over a system window class.
class TSkinTestScrolled : public TSkinTestWindowed {
  KESTR_CLASS(TSkinTestScrolled, TSkinTestWindowed)
public:
  static void Publish(TPublisher<TSkinTestScrolled>& p)
  {
    // The skinner can read these two by name through the published properties.
    p.Property(L"BorderStyle", &TSkinTestScrolled::borderStyle);
    p.Property(L"Kind", &TSkinTestScrolled::kind);
  }
  using TSkinTestWindowed::TSkinTestWindowed;
  // By default the control claims a single border, which is what makes skinner->Border() true in
  // the overlay test.
  std::wstring borderStyle = L"bsSingle";
  std::wstring kind;
};

// The framework names a control's window class after the control class:
// one class per system class.
class TSkinTestScrollBar : public TSkinTestScrolled {
  KESTR_CLASS(TSkinTestScrollBar, TSkinTestScrolled)
public:
  // Always a horizontal system scroll bar; the test still sets kind to sbHorizontal on the
  // published property.
  explicit TSkinTestScrollBar(TComponent* owner) : TSkinTestScrolled(owner, L"SCROLLBAR", SBS_HORZ) {}
};

TSkinTestScrolled* MakeList(TForm* form, int items)
{
  // LBS_NOINTEGRALHEIGHT keeps the list exactly 120 pixels high. Sixty items then overflow it and
  // the system shows the vertical bar, while two items leave it hidden.
  auto* list = new TSkinTestScrolled(form, L"LISTBOX", WS_VSCROLL | WS_BORDER | LBS_NOINTEGRALHEIGHT);
  list->SetParent(form);
  list->SetBounds(20, 20, 150, 120);
  for (int i = 0; i < items; ++i)
    SendMessageW(list->Handle(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::to_wstring(i).c_str()));
  return list;
}

// rcScrollBar is in screen coordinates, which lets it be compared directly with an overlay's
// window rectangle. The info is zeroed first, so a failed call yields an empty rectangle.
RECT BarRect(HWND window, LONG id)
{
  SCROLLBARINFO info{};
  info.cbSize = sizeof info;
  GetScrollBarInfo(window, id, &info);
  return info.rcScrollBar;
}

RECT ScreenRect(HWND window)
{
  RECT r;
  GetWindowRect(window, &r);
  return r;
}

}  // namespace

TEST(SkinScrollbar, ControlThumbs)
{
  struct Case {
    int length, arrow, min, max, page, pos, start, end;
  } cases[] = {
      {200, 16, 0, 100, 0, 0, 16, 32},        // no page: an arrow-sized thumb at the start
      {200, 16, 0, 100, 0, 100, 168, 184},    // ... and at the end
      {200, 16, 0, 1000, 2, 0, 16, 24},       // a thumb below 8 pixels shows 8
      {200, 16, 0, 1000, 2, 1000, 176, 184},  // ... and still ends at the arrow
      {200, 16, 0, 100, 11, 45, 92, 109},     // with a page
      {200, 16, 5, 5, 0, 5, 16, 32},          // an empty range
  };
  for (const Case& c : cases) {
    int start = 0, end = 0;
    // ControlThumb writes its pixel span into start and end. Case by case, a 200-pixel bar with
    // 16-pixel arrows puts the second arrow at 184: a thumb without a page is 16 long, one
    // squeezed below 8 pixels is widened to 8, and an empty range (min == max) puts it at the
    // start.
    TWScrollbar::ControlThumb(c.length, c.arrow, c.min, c.max, c.page, c.pos, start, end);
    // Streaming max, page and pos identifies which case failed.
    EXPECT_EQ(start, c.start) << c.max << " " << c.page << " " << c.pos;
    EXPECT_EQ(end, c.end) << c.max << " " << c.page << " " << c.pos;
  }
}

TEST(SkinScrollbar, ShortBarsShowHalfArrowsAndNoThumb)
{
  auto sd = ScrollSkin();
  TBitmap b(20, 16, pf24bit);
  TScrollBarLook look;
  look.arrowSize = 16;
  look.thumbStart = 16;
  look.thumbEnd = 24;
  // At 20 pixels the bar cannot hold two 16-pixel arrows. Each arrow gets half (0..9 and 10..19),
  // and the thumb span set in look is not drawn at all.
  DrawSkinScrollBar(b.Canvas()->Handle(), RECT{0, 0, 20, 16}, look, sd.get());
  EXPECT_EQ(CellOf(Px(b, 0, 8)), 1);
  EXPECT_EQ(CellOf(Px(b, 9, 8)), 1);
  EXPECT_EQ(CellOf(Px(b, 10, 8)), 5);
  EXPECT_EQ(CellOf(Px(b, 19, 8)), 5);

  TBitmap tall(16, 100, pf24bit);
  look = TScrollBarLook{};
  look.vertical = true;
  look.arrowSize = 16;
  look.thumbStart = 40;
  look.thumbEnd = 70;
  look.hotPart = TWScrollbar::PartThumb;
  DrawSkinScrollBar(tall.Canvas()->Handle(), RECT{0, 0, 16, 100}, look, sd.get());
  // In a vertical bar the arrows come from other cells than in a horizontal one: 9 at the top and
  // 13 at the bottom.
  EXPECT_EQ(CellOf(Px(tall, 8, 2)), 9);
  EXPECT_EQ(CellOf(Px(tall, 8, 97)), 13);
  // At y=30 the pixel lies between the first arrow (0..15) and the thumb (40..70), so it must be
  // bare track.
  EXPECT_EQ(Px(tall, 8, 30), kTrack);
  EXPECT_EQ(ThumbFrame(Px(tall, 8, 41)), 3) << "a hot thumb";
  // The glyph sits at the thumb's middle, (40 + 70) / 2 = 55.
  EXPECT_EQ(CellOf(Px(tall, 8, 55)), 22) << "the thumb glyph, hot";
}

TEST(SkinScrollbar, OverlayLiesOnTheBarAndPaintsIt)
{
  Owned<TForm> form = ShownForm();
  auto sd = ScrollSkin();
  TSkinTestScrolled* list = MakeList(form.get(), 60);
  auto* skinner = new TSkinScrollbar(list);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  TWScrollbar* bar = skinner->VertBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->Shown());
  EXPECT_FALSE(skinner->HorzBar()->Shown());
  EXPECT_TRUE(skinner->Border());
  // The overlay must cover the system's own bar exactly, both in screen coordinates.
  const RECT real = BarRect(list->Handle(), OBJID_VSCROLL);
  const RECT over = ScreenRect(bar->Handle());
  EXPECT_TRUE(EqualRect(&real, &over));
  // The overlay is a sibling of the list under the form, not its child. The next check places it
  // directly above the list in z-order.
  EXPECT_EQ(GetParent(bar->Handle()), form->Handle());
  EXPECT_EQ(GetWindow(bar->Handle(), GW_HWNDNEXT), list->Handle()) << "just above the control";

  auto shot = PaintOf(bar->Handle());
  const int h = shot->Height();
  EXPECT_EQ(CellOf(Px(*shot, 8, 2)), 9);
  EXPECT_EQ(CellOf(Px(*shot, 8, h - 3)), 13);
  // ThumbStart is in the overlay's own coordinates, so one pixel inside the thumb lands either on
  // its normal frame or on its glyph.
  const TColor thumb = Px(*shot, 8, bar->ThumbStart() + 1);
  EXPECT_TRUE(ThumbFrame(thumb) == 1 || CellOf(thumb) == 20) << "the thumb or its glyph";

  // The pointer over the second arrow lights it.
  SendMessageW(bar->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(8, h - 3));
  EXPECT_EQ(bar->HotPart(), TWScrollbar::PartSecondArrow);
  shot = PaintOf(bar->Handle());
  // Cell 16 is the hot form of the second arrow, which is cell 13 when not hot.
  EXPECT_EQ(CellOf(Px(*shot, 8, h - 3)), 16);

  // Scrolling by the keyboard lights the part of the scroll code.
  SendMessageW(list->Handle(), WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_EQ(bar->HotPart(), TWScrollbar::PartPageAfter);

  // Switched off, the skinner leaves the bar to the system.
  SendMessageW(list->Handle(), SKIN_SWITCH, 0, 0);
  EXPECT_FALSE(bar->Shown());
  EXPECT_FALSE(IsWindowVisible(bar->Handle()));
  SendMessageW(list->Handle(), SKIN_SWITCH, 0, 1);
  EXPECT_TRUE(bar->Shown());
  EXPECT_TRUE(IsWindowVisible(bar->Handle()));

  // The handle is kept now because VertBar() is null once the skinner detaches.
  HWND overlay = bar->Handle();
  skinner->Detach();
  EXPECT_EQ(skinner->VertBar(), nullptr);
  EXPECT_FALSE(IsWindow(overlay)) << "detaching takes the overlays away";
  skinner->Free();
}

TEST(SkinScrollbar, ABarShownLaterGetsItsOverlayAtTheNextPaint)
{
  Owned<TForm> form = ShownForm();
  auto sd = ScrollSkin();
  // With two items there is no vertical bar, so its overlay starts hidden.
  TSkinTestScrolled* list = MakeList(form.get(), 2);
  auto* skinner = new TSkinScrollbar(list);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  EXPECT_FALSE(skinner->VertBar()->Shown());
  for (int i = 0; i < 60; ++i) SendMessageW(list->Handle(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"item"));
  ASSERT_TRUE(GetWindowLongW(list->Handle(), GWL_STYLE) & WS_VSCROLL);
  // The overlay is checked only after a paint: adding items alone is not expected to show it.
  list->Perform(WM_PAINT, 0, 0);
  EXPECT_TRUE(skinner->VertBar()->Shown());
}

namespace {

// Collects the wParam of every SKIN_RESKINSCROLLBAR that reaches the test host window, in order of
// arrival.
std::vector<WPARAM> g_reskinned;

LRESULT CALLBACK FormProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
  if (msg == SKIN_RESKINSCROLLBAR) g_reskinned.push_back(wParam);
  return DefWindowProcW(window, msg, wParam, lParam);
}

}  // namespace

TEST(SkinScrollbar, TheBorderAndTheRequestForANewSkinner)
{
  Owned<TForm> form = ShownForm();
  auto sd = ScrollSkin();
  WNDCLASSW wc{};
  wc.lpfnWndProc = FormProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"SkinScrollTestForm";
  RegisterClassW(&wc);
  // A message-only window is enough to serve as the host, because only its messages matter here.
  HWND formWindow = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, wc.hInstance,
                                    nullptr);
  TestHost host(formWindow);
  TSkinTestScrolled* list = MakeList(form.get(), 60);
  auto* skinner = new TSkinScrollbar(list);
  // Registering through the host puts the skinner in host.list. DetachAll relies on that list at
  // the end of the test.
  skinner->SubclassScrollControl(list, sd.get(), &host, nullptr);
  EXPECT_TRUE(host.list.Contains(skinner));

  TBitmap b(list->Width(), list->Height(), pf24bit);
  Fill(b, clWhite);
  // The bitmap's DC goes in wParam. A handled request answers SKIN_MAGIC back.
  EXPECT_EQ(SendMessageW(list->Handle(), SKIN_SCROLLBORDER, reinterpret_cast<WPARAM>(b.Canvas()->Handle()), SKIN_MAGIC),
            SKIN_MAGIC);
  EXPECT_EQ(Px(b, 0, 5), kShadow) << "outer line";
  EXPECT_EQ(Px(b, 1, 5), sd->Colors.ButtonFace) << "inner line";

  g_reskinned.clear();
  // Recreating the list's window makes the skinner ask the host for a new skinner, passing the new
  // handle. Pumping lets a posted request arrive before the check.
  list->Perform(CM_RECREATEWND, 0, 0);
  kestr::test::PumpFor(20);
  EXPECT_EQ(g_reskinned, std::vector<WPARAM>{reinterpret_cast<WPARAM>(list->Handle())});

  // All skinners are detached before their host window goes away.
  host.list.DetachAll();
  DestroyWindow(formWindow);
}

TEST(SkinScrollbar, BareWindowsHideBothOverlaysWhenHidden)
{
  Owned<TForm> form = ShownForm();
  auto sd = ScrollSkin();
  HWND list =
      MakeChild(form->Handle(), L"LISTBOX", WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT, 10, 10, 120, 100);
  for (int i = 0; i < 60; ++i) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"item"));
  // An extent of 1000 against a 120-pixel list makes the horizontal bar appear next to the
  // vertical one.
  SendMessageW(list, LB_SETHORIZONTALEXTENT, 1000, 0);
  auto* skinner = new TSkinScrollbarH(form.get());
  skinner->SubclassWindow(list, sd.get(), nullptr, nullptr);
  const struct {
    TWScrollbar* bar;
    LONG object;
    const char* what;
  } bars[] = {{skinner->HorzBar(), OBJID_HSCROLL, "horizontal"}, {skinner->VertBar(), OBJID_VSCROLL, "vertical"}};
  for (const auto& b : bars) {
    ASSERT_TRUE(b.bar->Shown()) << b.what;
    const RECT real = BarRect(list, b.object);
    const RECT over = ScreenRect(b.bar->Handle());
    EXPECT_TRUE(EqualRect(&real, &over)) << b.what;
  }
  ShowWindow(list, SW_HIDE);
  // The overlays are expected hidden once the list has received another message after being
  // hidden; WM_NULL is that message.
  SendMessageW(list, WM_NULL, 0, 0);
  for (const auto& b : bars) {
    EXPECT_FALSE(b.bar->Shown()) << b.what;
    EXPECT_FALSE(IsWindowVisible(b.bar->Handle())) << b.what;
  }
  skinner->Detach();
  skinner->Free();
  DestroyWindow(list);
}

TEST(SkinScrollbar, ScrollBarControlsFollowTheirPosition)
{
  Owned<TForm> form = ShownForm();
  auto sd = ScrollSkin();
  auto* sb = new TSkinTestScrollBar(form.get());
  sb->kind = L"sbHorizontal";
  sb->SetParent(form.get());
  // The bar is 216 pixels long. With arrows of width a, the track runs from a to 216 - a.
  sb->SetBounds(10, 200, 216, 16);
  auto* skinner = new TSkinScControl(sb);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  TWScrollbar* bar = skinner->Bar();
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(bar->Vertical());
  ASSERT_TRUE(bar->Shown());
  const RECT whole = ScreenRect(sb->Handle());
  const RECT over = ScreenRect(bar->Handle());
  EXPECT_TRUE(EqualRect(&whole, &over));

  const int a = GetSystemMetrics(SM_CXHSCROLL);
  // The fields are, in order: size, mask, range 0..100, no page, position 0, and track position.
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 100, 0, 0, 0};
  SendMessageW(sb->Handle(), SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&si));
  EXPECT_EQ(bar->ThumbStart(), a);
  si.nPos = 100;
  SendMessageW(sb->Handle(), SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&si));
  // Without a page the thumb is arrow-sized, so at the end of the range it spans 216 - 2a..216 - a
  // and touches the second arrow.
  EXPECT_EQ(bar->ThumbStart(), 216 - 2 * a) << "the thumb followed to the end";
  EXPECT_EQ(bar->ThumbEnd(), 216 - a);
  auto shot = PaintOf(bar->Handle());
  // 216 - 3a/2 is the middle of that thumb, where its glyph sits.
  EXPECT_EQ(CellOf(Px(*shot, 216 - 3 * a / 2, 8)), 17) << "the thumb's glyph";
  EXPECT_EQ(Px(*shot, 100, 8), kTrack);
  EXPECT_EQ(CellOf(Px(*shot, 2, 8)), 1);
  EXPECT_EQ(CellOf(Px(*shot, 213, 8)), 5);
}

namespace {

// Counts the paints the system asks of one window (WM_PAINT without a DC
// of the caller's), seen on top of every other window procedure.
struct PaintCounter {
  // Both members are static because Proc is a plain window procedure with no object of its own. As
  // a result, only one counter may hook a window at a time.
  static inline int paints = 0;
  static inline WNDPROC previous = nullptr;
  HWND window;
  explicit PaintCounter(HWND w) : window(w)
  {
    paints = 0;
    // The previous procedure is kept so that Proc can forward every message, and the destructor
    // puts it back.
    previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc)));
  }
  ~PaintCounter() { SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous)); }
  static LRESULT CALLBACK Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
  {
    // A nonzero wParam means a caller supplied its own DC. Those paints are not counted.
    if (msg == WM_PAINT && wp == 0) ++paints;
    return CallWindowProcW(previous, w, msg, wp, lp);
  }
};

}  // namespace

TEST(SkinListView, HeaderItemsLightUnderThePointer)
{
  Owned<TForm> form = ShownForm();
  auto sd = ScrollSkin();
  auto* view = new TListView(form.get());
  view->SetParent(form.get());
  view->SetBounds(10, 10, 300, 150);
  view->SetViewStyle(vsReport);
  for (const wchar_t* caption : {L"Name", L""}) {
    TListColumn* c = view->Columns()->Add();
    c->SetCaption(caption);
    c->SetWidth(100);
  }
  auto* skinner = new TSkinListView(view);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  TSkinHeader* header = skinner->Header();
  ASSERT_NE(header, nullptr);
  HWND h = header->Handle();
  auto shot = PaintOf(h);
  ASSERT_EQ(header->ItemRects().size(), 2u);
  EXPECT_EQ(CellOf(Px(*shot, 1, 1)), 1);
  // Columns span 0..99 and 100..199, so x=150 is the middle of the second, empty item.
  EXPECT_EQ(CellOf(Px(*shot, 150, shot->Height() / 2)), 1) << "an item without text shows only its frame";
  // x=250 lies past both columns, where only the background frame is drawn.
  EXPECT_EQ(CellOf(Px(*shot, 250, 1)), 1) << "right of the last item";

  {
    PaintCounter counter(h);
    SendMessageW(h, WM_MOUSEMOVE, 0, MAKELPARAM(150, 5));
    // Both moves fall inside item 1. Only the first changes the hot item, so one repaint is
    // expected.
    SendMessageW(h, WM_MOUSEMOVE, 0, MAKELPARAM(160, 5));
    EXPECT_EQ(header->HotItem(), 1);
    EXPECT_EQ(PaintCounter::paints, 1) << "one redraw per item change";
    shot = PaintOf(h);
    // Cell 2 is the hot item's frame, and item 0 keeps cell 1.
    EXPECT_EQ(CellOf(Px(*shot, 150, 1)), 2);
    EXPECT_EQ(CellOf(Px(*shot, 50, 1)), 1);
    SendMessageW(h, WM_MOUSEMOVE, 0, MAKELPARAM(50, 5));
    EXPECT_EQ(header->HotItem(), 0);
    EXPECT_EQ(PaintCounter::paints, 2);
  }
  // This comes after the counter has restored the header's procedure, since leaving the block ran
  // its destructor.
  SendMessageW(h, WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(header->HotItem(), -1);

  skinner->Detach();
  EXPECT_EQ(skinner->Header(), nullptr);
  // After detaching, the header no longer answers the skin query.
  EXPECT_EQ(SendMessageW(h, SKIN_QUERY, 0, 0), 0);
  skinner->Free();
}

TEST(SkinScrollbarOnDesktop, ClicksOnTheOverlayReachTheRealBar)
{
  Owned<TForm> form = ShownForm();
  auto sd = ScrollSkin();
  TSkinTestScrolled* list = MakeList(form.get(), 60);
  auto* skinner = new TSkinScrollbar(list);
  skinner->SubclassControl(nullptr, sd.get(), false, nullptr);
  TWScrollbar* bar = skinner->VertBar();
  ASSERT_TRUE(bar->Shown());
  const int h = bar->Length();
  EXPECT_EQ(SendMessageW(list->Handle(), LB_GETTOPINDEX, 0, 0), 0);
  // The system's scroll loop runs inside the click and ends at the button-up.
  PostMessageW(list->Handle(), WM_LBUTTONUP, 0, 0);
  // h - 4 lies on the second arrow, which scrolls down by one line.
  SendMessageW(bar->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, h - 4));
  EXPECT_EQ(SendMessageW(list->Handle(), LB_GETTOPINDEX, 0, 0), 1) << "one line down";
  EXPECT_FALSE(bar->MouseDown());
}
