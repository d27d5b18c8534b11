// The wide list view: texts read back from the window (which asks for them
// through the display callback), also outside the ANSI code page and across
// re-creation, missing and out-of-range sub-items, the callback's buffer
// bound, sorting, items and selection, the item class, custom drawing, and
// the owning thread.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "engine/Tasks.h"
#include "platform/ImageList.h"
#include "widgets/UniComCtrls.h"
#include "widgets/UniForms.h"
#include "tests/support/Owned.h"

namespace {

using kestr::test::FreeDeleter;
using kestr::test::Owned;

// Outside both code page 936 and code page 1252.
const std::wstring kDeva = L"\u0915\u0916\u0917";  // Devanagari
const std::wstring kThai = L"\u0E17\u0E14\u0E2A";  // Thai
// These characters are in code page 936 but not in 1252, so the three strings cover texts that one
// or both of the two ANSI pages cannot hold.
const std::wstring kHan = L"下载中";

// A form with a report view of four columns.
struct ViewFixture {
  // Owns the form, and the form owns the view created with it as owner, so view is a plain pointer
  // that lives as long as the form.
  Owned<TUniForm> form{new TUniForm(nullptr)};
  TUniListView* view;

  // Columns are captioned C0, C1, and so on; a fixture made with 0 columns lets the caller add its
  // own.
  explicit ViewFixture(int columns = 4)
  {
    form->SetBounds(0, 0, 500, 300);
    view = new TUniListView(form.get());
    view->SetParent(form.get());
    view->SetViewStyle(vsReport);
    view->SetBounds(0, 0, 480, 280);
    for (int i = 0; i < columns; ++i) view->Columns()->Add()->SetCaption(L"C" + std::to_wstring(i));
    // Forces the form's window, and with it the view's, to exist, so the tests can send the view
    // messages right away.
    form->Handle();
  }

  // Sub-items fill columns 1, 2, … in the order given, and each call appends one row.
  TUniListItem* Row(const std::wstring& caption, std::initializer_list<std::wstring> subItems = {})
  {
    TUniListItem* item = view->Items()->Add();
    item->SetCaption(caption);
    for (const auto& s : subItems) item->SubItems()->Add(s);
    return item;
  }

  // What the window shows in a cell (LVM_GETITEMTEXTW runs the callback).
  std::wstring Text(int row, int column)
  {
    wchar_t buffer[260] = {};
    LVITEMW it{};
    it.iSubItem = column;
    it.pszText = buffer;
    // Texts longer than 259 characters would come back cut to fit the buffer.
    it.cchTextMax = 260;
    SendMessageW(view->Handle(), LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&it));
    return buffer;
  }

  // The row count the window itself holds, as opposed to the items collection's count.
  int WindowCount() { return static_cast<int>(SendMessageW(view->Handle(), LVM_GETITEMCOUNT, 0, 0)); }

  // A notification as the control would send it to its parent.
  LRESULT Notify(NMHDR& header)
  {
    // Fills hwndFrom and idFrom so the form routes the notification to the view; the return value
    // is what the view's handler answered.
    header.hwndFrom = view->Handle();
    header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(view->Handle()));
    return SendMessageW(form->Handle(), WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
  }
};

// Exists only so OnCreateItemClass can pick a class other than TUniListItem and the test can see
// which class was made.
class TLoggedItem : public TUniListItem {
  KESTR_CLASS(TLoggedItem, TUniListItem)
public:
  using TUniListItem::TUniListItem;
};

class TListViewEvents : public TObject {
public:
  std::vector<std::wstring> log;
  void Deletion(TObject*, TListItem* item) { log.push_back(L"delete " + item->Caption()); }
  void Insert(TObject*, TListItem*) { log.push_back(L"insert"); }
  void Change(TObject*, TListItem* item, TItemChange change)
  {
    log.push_back(L"change " + item->Caption() + L" " + EnumTypeInfo(change).NameOf(change));
  }
  void Select(TObject*, TListItem* item, bool selected)
  {
    log.push_back(std::wstring(selected ? L"select " : L"unselect ") + item->Caption());
  }
  void Reverse(TObject*, TListItem* a, TListItem* b, int, int& compare)
  {
    // Negating lstrcmpW turns the order around, so AlphaSort sorts descending.
    compare = -lstrcmpW(a->Caption().c_str(), b->Caption().c_str());
  }
  void Click(TObject*) { log.push_back(L"click"); }
  void DblClick(TObject*) { log.push_back(L"dblclick"); }
  void ColumnClick(TObject*, TListColumn* column) { log.push_back(L"column " + column->Caption()); }
  void Edited(TObject*, TListItem* item, std::wstring& text)
  {
    log.push_back(L"edited " + item->Caption() + L" to " + text);
    // Appends "!" so the test can see that a text changed by the event is what the item keeps.
    text += L"!";
  }
  // Picks a class that is not a TUniListItem, which the view must refuse.
  void PlainItems(TCustomListView*, TListItemClass& cls) { cls = ListItemClassOf<TListItem>(); }
  void LoggedItems(TCustomListView*, TListItemClass& cls) { cls = ListItemClassOf<TLoggedItem>(); }
  // The message log's colours: by image.
  void DrawByImage(TCustomListView* sender, TListItem* item, TCustomDrawState, bool& defaultDraw)
  {
    // As COLORREF values (0x00BBGGRR), 0xBBBBFF is a light red background and 0x0000FF is pure red
    // text; image 9 instead makes the view skip its default drawing.
    if (item->ImageIndex() == 1) {
      sender->Canvas()->Brush()->SetColor(static_cast<TColor>(0xBBBBFF));
      sender->Canvas()->Font()->SetColor(static_cast<TColor>(0x0000FF));
    } else if (item->ImageIndex() == 9) {
      defaultDraw = false;
    }
  }
};

}  // namespace

TEST(UniListView, WindowIsUnicodeAndAsksForWideNotifications)
{
  ViewFixture f;
  HWND h = f.view->Handle();
  wchar_t name[64] = {};
  GetClassNameW(h, name, 64);
  EXPECT_STREQ(name, L"TUniListView.UnicodeClass");
  EXPECT_TRUE(IsWindowUnicode(h));
  EXPECT_EQ(SendMessageW(h, CCM_GETUNICODEFORMAT, 0, 0), TRUE);
  EXPECT_EQ(FindControl(h), f.view);
  EXPECT_TRUE(f.view->InheritsFrom(L"TCustomListView"));
  EXPECT_EQ(SendMessageW(ListView_GetHeader(h), HDM_GETITEMCOUNT, 0, 0), 4);

  try {
    // An empty class name is refused with EUniInternalError before any window is made.
    CreateUnicodeHandle_ComCtl(f.view, TCreateParams(), L"");
    FAIL() << "an empty class name must be refused";
  } catch (const EUniInternalError& e) {
    EXPECT_EQ(e.Message(), L"UNI Internal Error: Only call CreateUnicodeHandle_ComCtl for Common Controls.");
  }
}

TEST(UniListViewCodePage, TextsOutsideTheCodePageSurviveRecreation)
{
  ViewFixture f;
  f.Row(kDeva, {kThai, kHan, L"plain"});
  TUniListItem* second = f.Row(kHan, {kDeva});
  second->SetSelected(true);
  second->SetChecked(true);
  // Turning check boxes on after the states are set must keep those states.
  f.view->SetCheckboxes(true);

  auto check = [&] {
    EXPECT_EQ(f.WindowCount(), 2);
    EXPECT_EQ(f.Text(0, 0), kDeva);
    EXPECT_EQ(f.Text(0, 1), kThai);
    EXPECT_EQ(f.Text(0, 2), kHan);
    EXPECT_EQ(f.Text(0, 3), L"plain");
    EXPECT_EQ(f.Text(1, 0), kHan);
    EXPECT_EQ(f.Text(1, 1), kDeva);
    EXPECT_EQ(f.view->Selected(), second);
    EXPECT_TRUE(second->Checked());
    EXPECT_FALSE(f.view->Items()->Item(0)->Checked());
  };
  check();

  // A style change makes the window again.
  HWND before = f.view->Handle();
  f.view->SetShowColumnHeaders(false);
  // A new handle shows the window really was recreated, not just restyled.
  EXPECT_NE(f.view->Handle(), before);
  EXPECT_TRUE(GetWindowLongW(f.view->Handle(), GWL_STYLE) & LVS_NOCOLUMNHEADER);
  check();

  // Changes made while there is no window reach the next one.
  f.view->SetParent(nullptr);
  EXPECT_FALSE(f.view->HandleAllocated());
  second->SubItems()->Put(0, kThai);
  second->SetCaption(kDeva);
  f.view->Items()->Item(0)->SetSelected(true);
  // The selection count is kept without a window.
  EXPECT_EQ(f.view->SelCount(), 1);
  f.view->SetParent(f.form.get());
  EXPECT_EQ(f.Text(1, 0), kDeva);
  EXPECT_EQ(f.Text(1, 1), kThai);
  EXPECT_EQ(f.view->Selected(), f.view->Items()->Item(0));
  EXPECT_EQ(f.view->SelCount(), 1);
}

TEST(UniListView, MissingSubItemsShowEmptyAndPutBeyondTheCountFails)
{
  ViewFixture f;
  TUniListItem* item = f.Row(L"row", {L"one"});
  EXPECT_EQ(f.Text(0, 1), L"one");
  EXPECT_EQ(f.Text(0, 2), L"");
  EXPECT_EQ(f.Text(0, 3), L"");

  // Sub-item indices run from 0 to Count-1: with one sub-item, Put(2) and Get(1) throw and the
  // count stays 1.
  EXPECT_THROW(item->SubItems()->Put(2, L"three"), EListError);
  EXPECT_THROW(item->SubItems()->Get(1), EListError);
  EXPECT_EQ(item->SubItems()->Count(), 1);

  // Added in order, the columns fill one by one.
  item->SubItems()->Add(L"two");
  EXPECT_EQ(f.Text(0, 2), L"two");
  EXPECT_EQ(f.Text(0, 3), L"");
  item->SubItems()->Add(L"three");
  item->SubItems()->Put(2, L"THREE");
  EXPECT_EQ(f.Text(0, 3), L"THREE");

  // Insert and Delete move the texts across the columns; objects stay put.
  TObject marker;
  // Trace: the sub-items are {one, two, THREE}, and the marker goes with "two" at index 1.
  // Insert(0, "zero") gives {zero, one, two, THREE} with the marker at 2. Delete(0) gives {one,
  // two, THREE} with the marker back at 1.
  item->SubItems()->PutObject(1, &marker);
  item->SubItems()->Insert(0, L"zero");
  EXPECT_EQ(f.Text(0, 1), L"zero");
  EXPECT_EQ(f.Text(0, 2), L"one");
  EXPECT_EQ(item->SubItems()->GetObject(2), &marker);
  item->SubItems()->Delete(0);
  EXPECT_EQ(f.Text(0, 1), L"one");
  EXPECT_EQ(item->SubItems()->GetObject(1), &marker);
  // The wide list and the framework's sub-items are one list.
  EXPECT_EQ(item->TListItem::SubItems()->Get(1), L"two");
  item->SubItems()->Clear();
  EXPECT_EQ(f.Text(0, 1), L"");

  // A column added later shows what the items already hold.
  item->SubItems()->Add(L"a");
  item->SubItems()->Add(L"b");
  item->SubItems()->Add(L"c");
  item->SubItems()->Add(L"d");
  // The new column is column 4, which shows sub-item 3, "d".
  f.view->Columns()->Add();
  EXPECT_EQ(f.Text(0, 4), L"d");
}

TEST(UniListView, DisplayCallbackStaysWithinTheBuffer)
{
  ViewFixture f;
  TUniListItem* item = f.Row(L"abcdefgh", {L"s"});
  item->SetImageIndex(3);

  struct Request {
    int row, column, room;
    const wchar_t* expected;  // nullptr: buffer untouched
  };
  // Example: room 4 with the caption "abcdefgh" yields the 3 characters "abc" plus a terminator.
  // Room 0 writes nothing, and rows 5 and -1 do not exist, so the buffer is left as it was.
  const Request cases[] = {
      {0, 0, 4, L"abc"},    // cut to room - 1 and terminated
      {0, 0, 1, L""},       // room for the terminator only
      {0, 0, 0, nullptr},   // no room at all
      {0, 1, 8, L"s"},      // a sub-item
      {0, 3, 8, L""},       // a sub-item the row lacks
      {5, 0, 8, nullptr},   // no such row
      {-1, 0, 8, nullptr},  // no such row
  };
  for (const Request& r : cases) {
    wchar_t buffer[16];
    // Pre-filled with '#' so any character written past the room, or into a buffer that must stay
    // untouched, shows up.
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    NMLVDISPINFOW info{};
    info.hdr.code = LVN_GETDISPINFOW;
    info.item.mask = LVIF_TEXT | LVIF_IMAGE;
    info.item.iItem = r.row;
    info.item.iSubItem = r.column;
    info.item.pszText = buffer;
    info.item.cchTextMax = r.room;
    // -7 is written only so the test can see the image field being replaced. The caption cell
    // reports the item's image 3, and a sub-item cell reports -1.
    info.item.iImage = -7;
    f.Notify(info.hdr);
    if (!r.expected) {
      EXPECT_EQ(buffer[0], L'#') << r.row << "," << r.column << "," << r.room;
      continue;
    }
    EXPECT_STREQ(buffer, r.expected) << r.row << "," << r.column << "," << r.room;
    for (int i = r.room; i < 16; ++i) EXPECT_EQ(buffer[i], L'#') << "written past the buffer at " << i;
    EXPECT_EQ(info.item.iImage, r.column == 0 ? 3 : -1);
  }
}

TEST(UniListView, SortsByWideCaptionOrByTheCompareEvent)
{
  ViewFixture f;
  TListViewEvents events;
  // lstrcmpW puts "apple" before "Banana"; a plain code-unit order would not.
  f.Row(L"cherry", {L"3"});
  f.Row(L"Banana", {L"2"});
  TUniListItem* apple = f.Row(L"apple", {L"1"});
  apple->SetSelected(true);

  // Checks that the items collection and the window list the same rows in the same order, and
  // returns that order.
  auto order = [&] {
    std::wstring items, window;
    for (int i = 0; i < f.view->Items()->Count(); ++i) {
      items += f.view->Items()->Item(i)->Caption() + L"/" + f.view->Items()->Item(i)->SubItems()->Get(0) + L" ";
      window += f.Text(i, 0) + L"/" + f.Text(i, 1) + L" ";
    }
    EXPECT_EQ(items, window);
    return items;
  };

  EXPECT_TRUE(f.view->AlphaSort());
  EXPECT_EQ(order(), L"apple/1 Banana/2 cherry/3 ");
  EXPECT_EQ(apple->Index(), 0);
  // The selection moved with apple to row 0 in the window.
  EXPECT_EQ(ListView_GetNextItem(f.view->Handle(), -1, LVNI_SELECTED), 0);

  f.view->OnCompare = TLVCompareEvent(&events, &TListViewEvents::Reverse);
  f.view->AlphaSort();
  EXPECT_EQ(order(), L"cherry/3 Banana/2 apple/1 ");
  EXPECT_EQ(f.view->Selected(), apple);
  // Sorted in reverse, apple is last, and the window's selection follows it to row 2.
  EXPECT_EQ(ListView_GetNextItem(f.view->Handle(), -1, LVNI_SELECTED), 2);

  // A view that sorts itself places new and renamed rows.
  f.view->OnCompare = TLVCompareEvent();
  // Switching to text sorting sorts right away, and it also places rows added or renamed later.
  f.view->SetSortType(stText);
  EXPECT_EQ(order(), L"apple/1 Banana/2 cherry/3 ");
  f.Row(L"aardvark", {L"0"});
  EXPECT_EQ(order(), L"aardvark/0 apple/1 Banana/2 cherry/3 ");
  apple->SetCaption(L"date");
  EXPECT_EQ(order(), L"aardvark/0 Banana/2 cherry/3 date/1 ");
  // In an update it sorts once, at the end.
  f.view->Items()->BeginUpdate();
  f.Row(L"zebra", {L"9"});
  f.Row(L"Avocado", {L"5"});
  // During the update, the new rows stay where they were appended, so Avocado is still at index 5.
  EXPECT_EQ(f.view->Items()->Item(5)->Caption(), L"Avocado");
  f.view->Items()->EndUpdate();
  EXPECT_EQ(order(), L"aardvark/0 Avocado/5 Banana/2 cherry/3 date/1 zebra/9 ");
}

TEST(UniListView, ItemsSelectionAndEvents)
{
  ViewFixture f;
  TListViewEvents events;
  f.view->SetMultiSelect(true);
  f.view->OnDeletion = TLVDeletedEvent(&events, &TListViewEvents::Deletion);
  f.view->OnInsert = TLVDeletedEvent(&events, &TListViewEvents::Insert);
  f.view->OnSelectItem = TLVSelectItemEvent(&events, &TListViewEvents::Select);
  TUniListItems* items = f.view->Items();

  TUniListItem* b = f.Row(L"b");
  // Insert(0) puts a before b; AddItem(nullptr, -1) appends c. Valid Insert positions here are
  // 0..3, so 5 throws.
  TUniListItem* a = items->Insert(0);
  a->SetCaption(L"a");
  TUniListItem* c = items->AddItem(nullptr, -1);
  c->SetCaption(L"c");
  EXPECT_THROW(items->Insert(5), EListError);
  EXPECT_THROW(items->Item(3), EListError);
  // An item that is already in the list cannot be added again.
  EXPECT_THROW(items->AddItem(a, 0), EInvalidOperation);  // already in the list
  ASSERT_EQ(f.WindowCount(), 3);
  EXPECT_EQ(f.Text(0, 0), L"a");
  EXPECT_EQ(b->Index(), 1);
  EXPECT_EQ(events.log, (std::vector<std::wstring>{L"insert", L"insert", L"insert"}));
  events.log.clear();

  EXPECT_EQ(f.view->Selected(), nullptr);
  EXPECT_EQ(f.view->ItemIndex(), -1);
  // SetItemIndex both selects and focuses the row.
  f.view->SetItemIndex(1);
  EXPECT_EQ(f.view->Selected(), b);
  EXPECT_EQ(f.view->ItemFocused(), b);
  EXPECT_EQ(f.view->ItemIndex(), 1);
  f.view->SelectAll();
  EXPECT_EQ(f.view->SelCount(), 3);
  // SelectAll reports only rows that were not already selected: b was selected by SetItemIndex, so
  // a and c follow it in that order.
  EXPECT_EQ(events.log, (std::vector<std::wstring>{L"select b", L"select a", L"select c"}));
  events.log.clear();

  // The selected rows' captions and data into another list.
  ViewFixture other;
  TObject data;
  a->SetData(&data);
  // Copies each selected row's caption and Data pointer into the other view.
  f.view->CopySelection(other.view);
  ASSERT_EQ(other.view->Items()->Count(), 3);
  EXPECT_EQ(other.view->Items()->Item(0)->Caption(), L"a");
  EXPECT_EQ(other.view->Items()->Item(0)->Data(), &data);
  other.view->AddItem(kThai, &data);
  EXPECT_EQ(other.Text(3, 0), kThai);

  f.view->ClearSelection();
  EXPECT_EQ(f.view->SelCount(), 0);
  // Drops the unselect entries so the log holds only the deletions.
  events.log.clear();
  b->Delete();
  EXPECT_EQ(f.WindowCount(), 2);
  EXPECT_EQ(f.Text(1, 0), L"c");
  items->Clear();
  EXPECT_EQ(f.WindowCount(), 0);
  // Each deletion is reported, whether it came from Delete on an item or from Clear.
  EXPECT_EQ(events.log, (std::vector<std::wstring>{L"delete b", L"delete a", L"delete c"}));
}

TEST(UniListView, TextAndStateChangesReachOnChange)
{
  ViewFixture f;
  TListViewEvents events;
  f.view->OnChange = TLVChangeEvent(&events, &TListViewEvents::Change);
  TUniListItem* row = f.Row(L"r", {L"x"});
  row->SubItems()->Put(0, L"y");
  row->SetImageIndex(2);
  row->SetSelected(true);
  // Row's SetCaption, its Add and the Put each report ctText, then the image and the selection
  // report ctImage and ctState.
  EXPECT_EQ(events.log, (std::vector<std::wstring>{L"change r ctText", L"change r ctText", L"change r ctText",
                                                   L"change r ctImage", L"change r ctState"}));
}

TEST(UniListView, ItemsAreOfAUniClass)
{
  ViewFixture f;
  TListViewEvents events;
  EXPECT_TRUE(f.view->Items()->Add()->Is<TUniListItem>());

  f.view->OnCreateItemClass = TLVCreateItemClassEvent(&events, &TListViewEvents::LoggedItems);
  EXPECT_TRUE(f.view->Items()->Add()->Is<TLoggedItem>());

  f.view->OnCreateItemClass = TLVCreateItemClassEvent(&events, &TListViewEvents::PlainItems);
  try {
    f.view->Items()->Add();
    FAIL() << "a plain TListItem must be refused";
  } catch (const EUniInternalError& e) {
    EXPECT_EQ(e.Message(), L"Internal Error: OnCreateItemClass.ItemClass must inherit from TUniListItem.");
  }
  // The refused Add leaves the count at 2, and a plain TListItem passed to AddItem is refused the
  // same way.
  EXPECT_EQ(f.view->Items()->Count(), 2);
  TListItem plain(f.view->Items());
  EXPECT_THROW(f.view->Items()->AddItem(&plain), EUniInternalError);
}

TEST(UniListView, CustomDrawGivesTheEventsColoursToTheControl)
{
  ViewFixture f;
  TListViewEvents events;
  TUniListItem* plain = f.Row(L"plain");
  TUniListItem* red = f.Row(L"red");
  red->SetImageIndex(1);
  TUniListItem* own = f.Row(L"own");
  own->SetImageIndex(9);

  HDC dc = GetDC(f.view->Handle());
  // Builds a custom-draw notification the way the control sends it: the item's index in dwItemSpec
  // and its pointer in lItemlParam, with known colours so overwrites can be seen.
  auto draw = [&](DWORD stage, TListItem* item, NMLVCUSTOMDRAW& cd) {
    cd = NMLVCUSTOMDRAW{};
    cd.nmcd.hdr.code = NM_CUSTOMDRAW;
    cd.nmcd.dwDrawStage = stage;
    cd.nmcd.hdc = dc;
    cd.nmcd.dwItemSpec = item ? static_cast<DWORD_PTR>(item->Index()) : 0;
    cd.nmcd.lItemlParam = reinterpret_cast<LPARAM>(item);
    cd.clrText = 0x123456;
    cd.clrTextBk = 0x654321;
    return f.Notify(cd.nmcd.hdr);
  };
  NMLVCUSTOMDRAW cd;
  // Rows are followed even without an event: a selection without the
  // focus is drawn in the selection's colours.
  EXPECT_EQ(draw(CDDS_PREPAINT, nullptr, cd), CDRF_NOTIFYITEMDRAW);

  f.view->OnCustomDrawItem = TLVCustomDrawItemEvent(&events, &TListViewEvents::DrawByImage);
  EXPECT_EQ(draw(CDDS_PREPAINT, nullptr, cd), CDRF_NOTIFYITEMDRAW);
  // The event's brush and font colours are copied into the notification, and CDRF_NEWFONT tells
  // the control to use them.
  EXPECT_EQ(draw(CDDS_ITEMPREPAINT, red, cd), CDRF_NEWFONT);
  EXPECT_EQ(cd.clrTextBk, 0xBBBBFFu);
  EXPECT_EQ(cd.clrText, 0x0000FFu);
  // A row the event leaves alone keeps the control's colours and is drawn by default.
  EXPECT_EQ(draw(CDDS_ITEMPREPAINT, plain, cd), CDRF_DODEFAULT);
  EXPECT_EQ(cd.clrText, 0x123456u);
  // defaultDraw = false becomes CDRF_SKIPDEFAULT.
  EXPECT_EQ(draw(CDDS_ITEMPREPAINT, own, cd), CDRF_SKIPDEFAULT);
  ReleaseDC(f.view->Handle(), dc);

  // The real control paints with the event in place: the event's
  // background shows behind the red row's caption and nowhere else.
  f.form->Show();
  HWND view = f.view->Handle();
  RedrawWindow(view, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  auto shows = [&](TListItem* item, COLORREF colour) {
    RECT r{};
    // LVM_GETITEMRECT reads which part of the row to measure from left; LVIR_LABEL asks for the
    // caption's rectangle.
    r.left = LVIR_LABEL;
    SendMessageW(view, LVM_GETITEMRECT, item->Index(), reinterpret_cast<LPARAM>(&r));
    HDC screen = GetDC(view);
    bool seen = false;
    for (int y = r.top; y < r.bottom && !seen; ++y)
      for (int x = r.left; x < r.right && !seen; ++x) seen = GetPixel(screen, x, y) == colour;
    ReleaseDC(view, screen);
    return seen;
  };
  EXPECT_TRUE(shows(red, 0xBBBBFF));
  EXPECT_FALSE(shows(plain, 0xBBBBFF));

  // A selected row while the view has not the focus: the selection's
  // colours all the same.
  f.view->OnCustomDrawItem = nullptr;
  plain->SetSelected(true);
  // Moving the focus to the form leaves the view showing a selection without the focus.
  SetFocus(f.form->Handle());
  RedrawWindow(view, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  EXPECT_NE(GetFocus(), view);
  EXPECT_TRUE(shows(plain, GetSysColor(COLOR_HIGHLIGHT)));
  f.form->Hide();
}

TEST(UniListView, OtherThreadsAreRefused)
{
  ViewFixture f;
  TUniListItem* row = f.Row(L"row", {L"sub"});
  std::vector<std::wstring> errors;
  std::thread worker([&] {
    // Records "allowed" for a call that did not throw, so every attempt adds exactly one entry.
    auto attempt = [&](auto&& call) {
      try {
        call();
        errors.push_back(L"allowed");
      } catch (const EInvalidOperation& e) {
        errors.push_back(e.Message());
      }
    };
    // Reads such as Count and Selected are refused from another thread just as writes are.
    attempt([&] { f.view->Items()->Count(); });
    attempt([&] { f.view->Items()->Add(); });
    attempt([&] { row->SetCaption(L"x"); });
    attempt([&] { row->SubItems()->Put(0, L"x"); });
    attempt([&] { f.view->Selected(); });
  });
  // errors is read only after join, so the worker is finished with it by then.
  worker.join();
  ASSERT_EQ(errors.size(), 5u);
  for (const auto& e : errors) EXPECT_EQ(e, L"List view used outside the thread that owns it");
  // The refused calls changed nothing: one row with its original texts.
  EXPECT_EQ(f.view->Items()->Count(), 1);
  EXPECT_EQ(f.Text(0, 0), L"row");
  EXPECT_EQ(f.Text(0, 1), L"sub");
}

TEST(UniListView, TaskRowsMoveWithTheirSlotInTheHiddenColumn)
{
  // The task lists' layout: ten columns, the last one hidden.
  auto taskList = [] {
    // A view with no columns, so that only the task columns are added.
    auto f = std::make_unique<ViewFixture>(0);
    for (const wchar_t* caption : TaskRowColumns) f->view->Columns()->Add()->SetCaption(caption);
    // Width 0 hides the slot column, but its cell still holds text the window can be asked for.
    f->view->Column(TaskRowSlotColumn)->SetWidth(0);
    f->view->SetRowSelect(true);
    f->view->SetReadOnly(true);
    return f;
  };
  auto downloading = taskList();
  auto downloaded = taskList();
  TImageList images(nullptr);
  downloading->view->SetSmallImages(&images);
  EXPECT_EQ(SendMessageW(downloading->view->Handle(), LVM_GETIMAGELIST, LVSIL_SMALL, 0),
            reinterpret_cast<LRESULT>(images.Handle()));

  TUniListItem* row = downloading->Row(
      L"57", {kDeva, L"来源", L"未知", L"0 B", L"0%", L"0.00K/s", L"http://127.0.0.1/a.flv", RowWaiting, L"57"});
  row->SetImageIndex(RowImageDownloading);
  // The hidden column reports width 0 in the window too.
  EXPECT_EQ(SendMessageW(downloading->view->Handle(), LVM_GETCOLUMNWIDTH, TaskRowSlotColumn, 0), 0);
  EXPECT_EQ(downloading->Text(0, TaskRowSlotColumn), L"57");

  // A move copies the caption and the nine sub-items, then deletes the row.
  TUniListItem* moved = downloaded->view->Items()->Insert(0);
  moved->SetCaption(row->Caption());
  // The caption and all nine sub-items are copied one by one before the source row is deleted.
  for (int i = 0; i < 9; ++i) moved->SubItems()->Add(row->SubItems()->Get(i));
  moved->SetImageIndex(RowImageDownloaded);
  row->Delete();
  EXPECT_EQ(downloading->view->Items()->Count(), 0);
  EXPECT_EQ(downloaded->Text(0, 1), kDeva);
  EXPECT_EQ(downloaded->Text(0, TaskRowSlotColumn), L"57");
  LVITEMW it{};
  it.mask = LVIF_IMAGE;
  SendMessageW(downloaded->view->Handle(), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  EXPECT_EQ(it.iImage, RowImageDownloaded);
  // images is destroyed before the fixtures, so it is detached from the view first.
  downloading->view->SetSmallImages(nullptr);
}

TEST(UniListView, ClicksEditsAndColumnClicksReachTheEvents)
{
  ViewFixture f;
  TListViewEvents events;
  f.view->OnClick = TNotifyEvent(&events, &TListViewEvents::Click);
  f.view->OnDblClick = TNotifyEvent(&events, &TListViewEvents::DblClick);
  f.view->OnColumnClick = TLVColumnClickEvent(&events, &TListViewEvents::ColumnClick);
  f.view->OnEdited = TLVEditedEvent(&events, &TListViewEvents::Edited);
  TUniListItem* row = f.Row(L"old");

  NMITEMACTIVATE click{};
  click.hdr.code = NM_CLICK;
  f.Notify(click.hdr);
  click.hdr.code = NM_DBLCLK;
  f.Notify(click.hdr);
  NMLISTVIEW column{};
  column.hdr.code = LVN_COLUMNCLICK;
  column.iItem = -1;
  column.iSubItem = 2;
  f.Notify(column.hdr);
  // A click on a column that does not exist reaches no event, so the log shows only "column C2".
  column.iSubItem = 7;  // no such column
  f.Notify(column.hdr);

  // In-place editing: allowed unless read-only; the edited text becomes
  // the caption and the window keeps asking for it.
  NMLVDISPINFOW edit{};
  edit.hdr.code = LVN_BEGINLABELEDITW;
  edit.item.iItem = 0;
  // FALSE lets the edit start; once the view is read-only, TRUE refuses it.
  EXPECT_EQ(f.Notify(edit.hdr), FALSE);
  f.view->SetReadOnly(true);
  EXPECT_EQ(f.Notify(edit.hdr), TRUE);
  wchar_t text[] = L"\u0E17new";
  edit.hdr.code = LVN_ENDLABELEDITW;
  edit.item.pszText = text;
  EXPECT_EQ(f.Notify(edit.hdr), FALSE);
  // A null text means the edit was cancelled: no event fires and the caption stays as it is.
  edit.item.pszText = nullptr;  // cancelled
  f.Notify(edit.hdr);
  EXPECT_EQ(row->Caption(), L"\u0E17new!");
  EXPECT_EQ(f.Text(0, 0), L"\u0E17new!");
  EXPECT_EQ(events.log, (std::vector<std::wstring>{L"click", L"dblclick", L"column C2", L"edited old to \u0E17new"}));
}

TEST(UniListView, CheckBoxesStayWithRowImages)
{
  ViewFixture f;
  f.view->SetCheckboxes(true);
  TImageList images(nullptr);
  images.SetSize(16, 16);
  f.view->SetSmallImages(&images);
  // The state image list that draws the check boxes is still there after small images are set, and
  // after the window is recreated.
  EXPECT_NE(ListView_GetImageList(f.view->Handle(), LVSIL_STATE), nullptr);
  f.view->RecreateWnd();
  EXPECT_NE(ListView_GetImageList(f.view->Handle(), LVSIL_STATE), nullptr);
  f.view->SetSmallImages(nullptr);
}

namespace {

// Whether the window drew something other than its background in rect.
bool DrewIn(HWND window, const RECT& rect)
{
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
  HDC dc = GetDC(window);
  // The background colour is taken from a pixel 2 inside the rectangle's bottom-right corner; any
  // pixel in the rectangle with a different colour counts as drawn.
  const COLORREF background = GetPixel(dc, rect.right - 2, rect.bottom - 2);
  bool drawn = false;
  for (int y = rect.top; y < rect.bottom && !drawn; ++y)
    for (int x = rect.left; x < rect.right && !drawn; ++x) drawn = GetPixel(dc, x, y) != background;
  ReleaseDC(window, dc);
  return drawn;
}

}  // namespace

TEST(UniListView, RowsMadeWithoutAWindowAllShowWhenItIsMadeAlsoInsideAnUpdate)
{
  constexpr int Rows = 2000;
  for (bool inUpdate : {false, true}) {
    SCOPED_TRACE(inUpdate ? "inside an update" : "no update");
    ViewFixture f(2);
    f.view->SetCheckboxes(true);
    // The rows below are built while the view has no window.
    f.view->SetParent(nullptr);
    for (int i = 0; i < Rows; ++i) {
      TUniListItem* row = f.Row(L"行" + std::to_wstring(i), {L"第二列"});
      // Even rows are checked: row 1998 is checked and row 1999 is not.
      row->SetChecked(i % 2 == 0);
    }
    f.view->Items()->Item(Rows - 1)->SetSelected(true);
    // In the second pass the window is made between BeginUpdate and EndUpdate, and all the rows
    // must still reach it.
    if (inUpdate) f.view->Items()->BeginUpdate();
    f.view->SetParent(f.form.get());
    if (inUpdate) f.view->Items()->EndUpdate();
    f.form->Show();

    ASSERT_EQ(f.WindowCount(), Rows);
    EXPECT_EQ(f.Text(Rows - 1, 0), L"行" + std::to_wstring(Rows - 1));
    EXPECT_EQ(f.Text(Rows - 1, 1), L"第二列");
    EXPECT_TRUE(f.view->Items()->Item(Rows - 2)->Checked());
    EXPECT_FALSE(f.view->Items()->Item(Rows - 1)->Checked());
    EXPECT_EQ(f.view->Selected(), f.view->Items()->Item(Rows - 1));
    // The window measured itself for all of them and draws them.
    SCROLLINFO bar{};
    bar.cbSize = sizeof bar;
    bar.fMask = SIF_RANGE | SIF_PAGE;
    ASSERT_TRUE(GetScrollInfo(f.view->Handle(), SB_VERT, &bar));
    // The vertical scroll range covers at least 2000 rows, so the window measured every row.
    EXPECT_GE(bar.nMax + 1, Rows);
    EXPECT_TRUE(DrewIn(f.view->Handle(), f.view->Items()->Item(0)->DisplayRect(drLabel)));
    // Scrolls the last row into view so its label can be checked for drawing.
    f.view->Items()->Item(Rows - 1)->MakeVisible(false);
    EXPECT_TRUE(DrewIn(f.view->Handle(), f.view->Items()->Item(Rows - 1)->DisplayRect(drLabel)));
  }
}
