// The main window's message log: opened and closed from its tab, each line
// drawn in the colours of its kind.
#include "tests/app/MainWindowFixture.h"

using namespace kestr::test;

namespace {

// Sends the button down and up at client point (5,5) straight to the control's window, without
// moving the real mouse.
void ClickOwnWindow(TWinControl* control)
{
  const HWND window = control->Handle();
  SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
}

// Whether some pixel of the row's caption (its time) is drawn in colour.
bool CaptionShows(HWND list, int row, COLORREF colour)
{
  RECT r{};
  // LVM_GETITEMRECT reads which part to measure from r.left. On return, r holds the label
  // rectangle in the list's client coordinates.
  r.left = LVIR_LABEL;
  SendMessageW(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r));
  HDC screen = GetDC(list);
  bool seen = false;
  for (int y = r.top; y < r.bottom && !seen; ++y)
    for (int x = r.left; x < r.right && !seen; ++x) seen = GetPixel(screen, x, y) == colour;
  ReleaseDC(list, screen);
  return seen;
}

TEST_F(MainWindowOnDesktop, TheMessageLogOpensFromItsTabAndColoursEachLineByItsKind)
{
  StartWindow();
  ASSERT_FALSE(UniForm1->UniPanel6->Visible());
  ClickOwnWindow(UniForm1->UniPanel7);  // "显示消息"
  ASSERT_TRUE(UniForm1->UniPanel6->Visible());
  EXPECT_EQ(UniForm1->UniPanel7->Caption(), L"隐藏消息");

  struct Kind {
    COLORREF behind, text;
  } kinds[] = {{0x80D5B3, 0x008000}, {0xBBBBFF, 0x0000FF}, {0xFEF5E7, 0xFF0000}, {0xB0FFFF, 0x000000}};
  for (int kind = 0; kind < 4; ++kind) UniForm1->AddLogLine(L"kind " + std::to_wstring(kind), kind);
  const HWND list = UniForm1->UniListView1->Handle();
  // The redraw and pump ensure the rows are painted before GetPixel reads them.
  RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  PumpFor(50);
  // New lines go at the end, so first is the row of kind 0.
  const int first = UniForm1->UniListView1->Items()->Count() - 4;
  for (int kind = 0; kind < 4; ++kind) {
    SCOPED_TRACE(kind);
    EXPECT_TRUE(CaptionShows(list, first + kind, kinds[kind].behind));
    EXPECT_TRUE(CaptionShows(list, first + kind, kinds[kind].text));
    for (int other = 0; other < 3; ++other)
      if (other != kind) EXPECT_FALSE(CaptionShows(list, first + kind, kinds[other].behind));
  }

  ClickOwnWindow(UniForm1->UniPanel7);  // "隐藏消息"
  EXPECT_FALSE(UniForm1->UniPanel6->Visible());
  EXPECT_EQ(UniForm1->UniPanel7->Caption(), L"显示消息");
}

}  // namespace
