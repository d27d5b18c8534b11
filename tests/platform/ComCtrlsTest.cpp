// The framework's common controls without the Unicode layer: a window asked
// for before its parent's is made once (with its items and tabs once), and
// the plain classes work in their own window classes.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/ComCtrls.h"
#include "platform/Forms.h"
#include "platform/Graphics.h"
#include "tests/support/Owned.h"
#include "tests/support/Pump.h"

namespace {

using kestr::test::FreeDeleter;
using kestr::test::Owned;

class TCountingListView : public TListView {
  KESTR_CLASS(TCountingListView, TListView)
public:
  using TListView::TListView;
  int windows = 0;

protected:
  void CreateWnd() override
  {
    ++windows;
    TListView::CreateWnd();
  }
};

// The window's client area as its surface holds it (what the display shows),
// read without asking it to paint.
std::vector<COLORREF> ClientPixels(HWND window)
{
  RECT r{};
  GetClientRect(window, &r);
  TBitmap shot(r.right, r.bottom, pf24bit);
  HDC dc = GetDC(window);
  BitBlt(shot.Canvas()->Handle(), 0, 0, r.right, r.bottom, dc, 0, 0, SRCCOPY);
  ReleaseDC(window, dc);
  std::vector<COLORREF> pixels;
  for (int y = 0; y < r.bottom; ++y)
    for (int x = 0; x < r.right; ++x) pixels.push_back(GetPixel(shot.Canvas()->Handle(), x, y));
  return pixels;
}

std::wstring ItemText(HWND list, int row, int column)
{
  wchar_t buffer[64] = {};
  LVITEMW it{};
  it.iSubItem = column;
  it.pszText = buffer;
  it.cchTextMax = 64;
  SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&it));
  return buffer;
}

}  // namespace

TEST(ComCtrls, AWindowAskedForBeforeItsParentsIsMadeOnce)
{
  Owned<TForm> form(new TForm(nullptr));
  auto* list = new TCountingListView(form.get());
  list->SetParent(form.get());
  list->SetViewStyle(vsReport);
  list->Columns()->Add()->SetCaption(L"name");
  list->Columns()->Add()->SetCaption(L"size");
  for (const wchar_t* caption : {L"一", L"二"}) {
    TListItem* item = list->Items()->Add();
    item->SetCaption(caption);
    item->SubItems()->Add(L"1 KB");
  }
  auto* pages = new TPageControl(form.get());
  pages->SetParent(form.get());
  for (const wchar_t* caption : {L"a", L"b"}) {
    auto* sheet = new TTabSheet(form.get());
    sheet->SetPageControl(pages);
    sheet->SetCaption(caption);
  }

  HWND h = list->Handle();  // the form's window first, then the list's
  EXPECT_TRUE(form->HandleAllocated());
  EXPECT_EQ(list->windows, 1);
  EXPECT_EQ(SendMessageW(h, LVM_GETITEMCOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageW(ListView_GetHeader(h), HDM_GETITEMCOUNT, 0, 0), 2);
  EXPECT_EQ(ItemText(h, 1, 0), L"二");
  EXPECT_EQ(ItemText(h, 1, 1), L"1 KB");
  EXPECT_EQ(SendMessageW(pages->Handle(), TCM_GETITEMCOUNT, 0, 0), 2);
}

TEST(ComCtrls, PlainControlsLiveInClassesOfTheirOwnNames)
{
  Owned<TForm> form(new TForm(nullptr));
  auto* list = new TListView(form.get());
  list->SetParent(form.get());
  auto* pages = new TPageControl(form.get());
  pages->SetParent(form.get());
  auto* bar = new TStatusBar(form.get());
  bar->SetParent(form.get());
  auto* progress = new TProgressBar(form.get());
  progress->SetParent(form.get());
  form->Handle();
  for (TWinControl* c : {static_cast<TWinControl*>(list), static_cast<TWinControl*>(pages),
                         static_cast<TWinControl*>(bar), static_cast<TWinControl*>(progress)}) {
    wchar_t name[64] = {};
    GetClassNameW(c->Handle(), name, 64);
    EXPECT_EQ(c->ClassName(), name);
    // Wide notifications, as the framework reads them.
    if (c != progress) {
      EXPECT_EQ(SendMessageW(c->Handle(), CCM_GETUNICODEFORMAT, 0, 0), TRUE) << name;
    }
  }
  for (const wchar_t* cls : {L"TListView", L"TPageControl", L"TTabSheet", L"TStatusBar", L"TProgressBar"})
    EXPECT_NE(FindComponentFactory(cls), nullptr) << cls;
}

// A status bar that grows, as its window is maximised and restored, shows
// what it shows when painted afresh: one size grip, at its right end.
TEST(ComCtrlsOnDesktop, AStatusBarResizedShowsOneSizeGrip)
{
  Owned<TForm> form(new TForm(nullptr));
  form->SetBounds(40, 40, 300, 200);
  auto* bar = new TStatusBar(form.get());
  bar->SetParent(form.get());
  bar->SetSimpleText(L"ready");
  form->Show();
  kestr::test::PumpFor(50);
  const HWND h = bar->Handle();
  auto fresh = [&] {
    RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    return ClientPixels(h);
  };
  for (UINT command : {SC_MAXIMIZE, SC_RESTORE, SC_MAXIMIZE}) {
    SCOPED_TRACE(command);
    PostMessageW(form->Handle(), WM_SYSCOMMAND, command, 0);
    ASSERT_TRUE(kestr::test::PumpUntil([&] { return (IsZoomed(form->Handle()) != FALSE) == (command == SC_MAXIMIZE); },
                                       3000));
    kestr::test::PumpFor(100);
    const std::vector<COLORREF> shown = ClientPixels(h);
    EXPECT_TRUE(shown == fresh()) << "what the bar shows differs from the bar painted afresh";
  }
}
