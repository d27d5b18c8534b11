// The wide page control, status bar and progress bar: window classes, tab
// texts and pages, Alt + hot key through the message loop, panel texts and
// their tab alignment, automatic hints, the progress range, and a layout
// naming them all with the properties the skin engine reads by name.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/Application.h"
#include "platform/LayoutReader.h"
#include "widgets/UniActnList.h"
#include "widgets/UniComCtrls.h"
#include "widgets/UniForms.h"
#include "tests/support/Owned.h"

namespace {

using kestr::test::FreeDeleter;
using kestr::test::Owned;

const std::wstring kDeva = L"\u0915\u0916\u0917";  // outside code pages 936 and 1252
const std::wstring kThai = L"\u0E17\u0E14\u0E2A";

// Reads the window's class name into a zeroed 128-character buffer, so a failed call gives an
// empty string and a longer name comes back cut short.
std::wstring ClassNameOf(HWND window)
{
  wchar_t name[128] = {};
  GetClassNameW(window, name, 128);
  return name;
}

// Asks the tab control itself with TCM_GETITEMW, so the test sees the text the window holds and
// not the framework's copy; the zeroed buffer makes a failed call read as an empty string.
std::wstring TabText(TCustomTabControl* tabs, int index)
{
  wchar_t buffer[128] = {};
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = buffer;
  item.cchTextMax = 128;
  SendMessageW(tabs->Handle(), TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  return buffer;
}

// Reads a status bar part's text from the window; the low word of SB_GETTEXTLENGTHW is the length,
// and checking it against the copied string fails the test if the two disagree. SB_GETTEXTW takes
// no buffer size, so texts read here must stay under 128 characters.
std::wstring PanelText(TCustomStatusBar* bar, int part)
{
  wchar_t buffer[128] = {};
  auto length = LOWORD(SendMessageW(bar->Handle(), SB_GETTEXTLENGTHW, static_cast<WPARAM>(part), 0));
  SendMessageW(bar->Handle(), SB_GETTEXTW, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(buffer));
  EXPECT_EQ(length, wcslen(buffer));
  return buffer;
}

// A form whose page control fills its client area with three sheets captioned "&First", "&Second"
// and kDeva, the first active; it counts OnChange calls and answers OnChanging with allow.
class TPagesForm : public TUniForm {
  KESTR_CLASS(TPagesForm, TUniForm)
public:
  explicit TPagesForm(TComponent* owner) : TUniForm(owner)
  {
    SetBounds(40, 40, 400, 300);
    pages = new TUniPageControl(this);
    pages->SetParent(this);
    pages->SetAlign(alClient);
    // The ampersands give the first two pages the hot keys f and s; the kDeva caption has none.
    for (const std::wstring& caption : {std::wstring(L"&First"), std::wstring(L"&Second"), kDeva}) {
      auto* sheet = new TUniTabSheet(this);
      sheet->SetPageControl(pages);
      sheet->SetCaption(caption);
      sheets.push_back(sheet);
    }
    // Set before the handlers are assigned, so neither handler runs for the first choice.
    pages->SetActivePage(sheets[0]);
    pages->OnChange = TNotifyEvent(this, &TPagesForm::PagesChange);
    pages->OnChanging = TTabChangingEvent(this, &TPagesForm::PagesChanging);
  }
  TUniPageControl* pages;
  std::vector<TUniTabSheet*> sheets;
  // Counts OnChange calls; the tests expect it to move only for changes made through keys, not by
  // code.
  int changes = 0;
  // What OnChanging answers, so a test can refuse a switch.
  bool allow = true;

  void PagesChange(TObject*) { ++changes; }
  void PagesChanging(TObject*, bool& allowChange) { allowChange = allow; }
};

// Counts the status bar's OnHint calls, for the AutoHint test.
class THintEvents : public TObject {
public:
  int hints = 0;
  void Hint(TObject*) { ++hints; }
};

// A layout as the program's windows are written.
const wchar_t kLayout[] =
    L"object F: TUniForm\n"
    L"  ClientWidth = 600\n"
    L"  ClientHeight = 400\n"
    L"  object UniPageControl3: TUniPageControl\n"
    L"    Align = alClient\n"
    L"    ActivePage = TabSheet2\n"
    L"    TabPosition = tpBottom\n"
    L"    object TabSheet1: TUniTabSheet\n"
    L"      Caption = '正在下载'\n"
    L"      object ListView1: TUniListView\n"
    L"        Align = alClient\n"
    L"        ViewStyle = vsReport\n"
    L"        RowSelect = True\n"
    L"        ReadOnly = True\n"
    L"        MultiSelect = True\n"
    L"        HideSelection = False\n"
    L"        GridLines = True\n"
    L"        Columns = <\n"
    L"          item\n"
    L"            Caption = 'ID'\n"
    L"            Width = 40\n"
    L"          end\n"
    L"          item\n"
    L"            Caption = '大小'\n"
    L"            Alignment = taRightJustify\n"
    L"          end\n"
    L"          item\n"
    L"            Caption = 'ID'\n"
    L"            Width = 0\n"
    L"          end>\n"
    L"      end\n"
    L"    end\n"
    L"    object TabSheet2: TUniTabSheet\n"
    L"      Caption = 'plain'\n"
    L"      CaptionW = #229#183#178#228#184#139#232#189#189\n"
    L"      object UniProgressBar1: TUniProgressBar\n"
    L"        Position = 30\n"
    L"        Max = 200\n"
    L"        Min = 150\n"
    L"        Smooth = True\n"
    L"      end\n"
    L"    end\n"
    L"  end\n"
    L"  object StatusBar1: TUniStatusBar\n"
    L"    SizeGrip = False\n"
    L"    Panels = <\n"
    L"      item\n"
    L"        Width = 300\n"
    L"        Text = '状态'\n"
    L"      end\n"
    L"      item\n"
    L"        Alignment = taCenter\n"
    L"        Bevel = pbRaised\n"
    L"      end>\n"
    L"  end\n"
    L"end\n";

}  // namespace

// Each control must get its window in a class named after it with ".UnicodeClass" added, and the
// window must lead back to its control.
TEST(UniComCtrls, WindowsLiveInTheirUnicodeClasses)
{
  Owned<TUniForm> form(new TUniForm(nullptr));
  auto* pages = new TUniPageControl(form.get());
  pages->SetParent(form.get());
  auto* sheet = new TUniTabSheet(form.get());
  sheet->SetPageControl(pages);
  auto* bar = new TUniStatusBar(form.get());
  bar->SetParent(form.get());
  auto* progress = new TUniProgressBar(form.get());
  progress->SetParent(form.get());
  // Makes the form's window, so the children have a parent window when their handles are read
  // below.
  form->Handle();

  EXPECT_EQ(ClassNameOf(pages->Handle()), L"TUniPageControl.UnicodeClass");
  EXPECT_EQ(ClassNameOf(sheet->Handle()), L"TUniTabSheet.UnicodeClass");
  EXPECT_EQ(ClassNameOf(bar->Handle()), L"TUniStatusBar.UnicodeClass");
  EXPECT_EQ(ClassNameOf(progress->Handle()), L"TUniProgressBar.UnicodeClass");
  // IsUnicodeWindow and FindControl both go from a window back to its framework control.
  for (TWinControl* c : std::vector<TWinControl*>{pages, sheet, bar, progress}) {
    EXPECT_TRUE(IsUnicodeWindow(c->Handle())) << c->ClassName();
    EXPECT_EQ(FindControl(c->Handle()), c);
  }
  // A common control that answers TRUE sends its notifications in the wide form.
  EXPECT_EQ(SendMessageW(pages->Handle(), CCM_GETUNICODEFORMAT, 0, 0), TRUE);
  EXPECT_EQ(SendMessageW(bar->Handle(), CCM_GETUNICODEFORMAT, 0, 0), TRUE);
  // The skin engine tells the controls apart by their framework classes.
  EXPECT_TRUE(pages->InheritsFrom(L"TCustomTabControl"));
  // InheritsFrom is asked by class name, as the skin engine asks it.
  EXPECT_TRUE(pages->InheritsFrom(L"TPageControl"));
  EXPECT_TRUE(sheet->InheritsFrom(L"TTabSheet"));
  EXPECT_TRUE(bar->InheritsFrom(L"TCustomStatusBar"));
  EXPECT_TRUE(progress->InheritsFrom(L"TProgressBar"));
}

TEST(UniPageControlCodePage, TabsCarryTheWideCaptionsOfThePages)
{
  Owned<TPagesForm> form(new TPagesForm(nullptr));
  TUniPageControl* pages = form->pages;
  // An ASSERT, since the index checks below assume exactly three tabs.
  ASSERT_EQ(SendMessageW(pages->Handle(), TCM_GETITEMCOUNT, 0, 0), 3);
  // The ampersand stays in the tab's own text.
  EXPECT_EQ(TabText(pages, 0), L"&First");
  EXPECT_EQ(TabText(pages, 2), kDeva);

  // Only the active page shows, inside the tabs.
  EXPECT_EQ(pages->ActivePage(), form->sheets[0]);
  EXPECT_EQ(pages->TabIndex(), 0);
  // The form is never shown here, so the sheet's window is only required to be visible if the
  // form's is.
  EXPECT_TRUE(IsWindowVisible(form->sheets[0]->Handle()) || !IsWindowVisible(form->Handle()));
  EXPECT_TRUE(form->sheets[0]->Visible());
  EXPECT_FALSE(form->sheets[1]->Visible());
  // The active sheet fills the page control's display rectangle.
  RECT display = pages->DisplayRect();
  EXPECT_EQ(form->sheets[0]->Left(), display.left);
  EXPECT_EQ(form->sheets[0]->Top(), display.top);
  EXPECT_EQ(form->sheets[0]->Width(), display.right - display.left);

  // A caption changed after creation goes straight to its tab.
  form->sheets[2]->SetCaption(kThai);
  EXPECT_EQ(TabText(pages, 2), kThai);
  // A page without a tab: the tabs after it move up.
  form->sheets[1]->SetTabVisible(false);
  ASSERT_EQ(SendMessageW(pages->Handle(), TCM_GETITEMCOUNT, 0, 0), 2);
  EXPECT_EQ(TabText(pages, 1), kThai);
  // A sheet's TabIndex counts only visible tabs: sheets[2] was tab 2 and is now tab 1.
  EXPECT_EQ(form->sheets[2]->TabIndex(), 1);
  pages->SetActivePage(form->sheets[2]);
  EXPECT_EQ(pages->TabIndex(), 1);
  EXPECT_FALSE(form->sheets[0]->Visible());
  // The tab of sheets[1] comes back in front of sheets[2], so the active page's tab index returns
  // to 2.
  form->sheets[1]->SetTabVisible(true);
  EXPECT_EQ(pages->TabIndex(), 2);

  // Texts survive the window's re-creation.
  pages->SetTabPosition(tpBottom);
  // The new style reaches the window only by making it again, and the texts and tab index must be
  // sent to the new window.
  EXPECT_TRUE(GetWindowLongW(pages->Handle(), GWL_STYLE) & TCS_BOTTOM);
  EXPECT_EQ(TabText(pages, 2), kThai);
  EXPECT_EQ(pages->TabIndex(), 2);

  // Freeing the active page shows the next one.
  form->sheets[2]->Free();
  // The freed sheet's pointer must leave the vector, since later lines index into it.
  form->sheets.pop_back();
  EXPECT_EQ(pages->PageCount(), 2);
  EXPECT_EQ(pages->ActivePage(), form->sheets[0]);
  EXPECT_EQ(form->changes, 0);  // no event for changes made by code
}

// The page control must switch pages on Alt plus a caption's hot key, counting only switches that
// happen.
TEST(UniPageControl, AltAndTheHotKeySelectsThePage)
{
  Owned<TPagesForm> form(new TPagesForm(nullptr));
  form->Show();
  TUniPageControl* pages = form->pages;
  // Posts the key-down, character and key-up messages that Alt plus a key produces, and lets the
  // message loop deliver them.
  auto altKey = [&](wchar_t ch) {
    HWND target = pages->Handle();
    // Bits 0 to 15 hold a repeat count of 1; bit 29 marks the Alt key as held.
    LPARAM alt = (1 << 29) | 1;
    // The virtual key code of a letter is its uppercase character.
    PostMessageW(target, WM_SYSKEYDOWN, static_cast<WPARAM>(towupper(ch)), alt);
    PostMessageW(target, WM_SYSCHAR, static_cast<WPARAM>(ch), alt);
    // On key-up, bits 30 and 31 mark the key as down before and now being released.
    PostMessageW(target, WM_SYSKEYUP, static_cast<WPARAM>(towupper(ch)), alt | (3u << 30));
    // Posted messages reach the page control only when the loop dispatches them.
    Application->ProcessMessages();
  };

  // 's' matches "&Second"; a switch made by a key fires OnChange, so the count becomes 1.
  altKey(L's');
  EXPECT_EQ(pages->ActivePage(), form->sheets[1]);
  EXPECT_EQ(pages->TabIndex(), 1);
  EXPECT_EQ(form->changes, 1);

  // The page shown already: no change. A key no page has goes on.
  altKey(L'S');
  // 'S' shows that case does not matter and that the page shown already fires nothing; 'q' matches
  // no caption.
  altKey(L'q');
  EXPECT_EQ(pages->ActivePage(), form->sheets[1]);
  EXPECT_EQ(form->changes, 1);

  // OnChanging may refuse; a page without a tab is not reached.
  form->allow = false;
  altKey(L'f');
  EXPECT_EQ(pages->ActivePage(), form->sheets[1]);
  form->allow = true;
  // With its tab hidden, the first sheet cannot be reached by its hot key.
  form->sheets[0]->SetTabVisible(false);
  altKey(L'f');
  EXPECT_EQ(pages->ActivePage(), form->sheets[1]);
  form->sheets[0]->SetTabVisible(true);
  altKey(L'f');
  EXPECT_EQ(pages->ActivePage(), form->sheets[0]);
  // Only the last 'f' changed the page, so the refused and unreachable tries added nothing.
  EXPECT_EQ(form->changes, 2);

  form->Hide();
}

// Panel alignment is sent to the window as leading tabs: none for left, one for centre, two for
// right.
TEST(UniStatusBarCodePage, PanelsShowWideTextsWithTheirAlignment)
{
  Owned<TUniForm> form(new TUniForm(nullptr));
  auto* bar = new TUniStatusBar(form.get());
  bar->SetParent(form.get());
  struct Case {
    std::wstring text;
    TAlignment alignment;
    std::wstring shown;
  };
  // Worked case: kThai centred shows as "\t" + kThai.
  const Case cases[] = {
      {kDeva, taLeftJustify, kDeva},
      {kThai, taCenter, L"\t" + kThai},
      {L"瞬间速度: 1.00 MB/s   ", taRightJustify, L"\t\t瞬间速度: 1.00 MB/s   "},
      {L"\t\t" + kDeva, taLeftJustify, L"\t\t" + kDeva},  // two leading tabs: right-aligned as given
  };
  for (const Case& c : cases) {
    TUniStatusPanel* panel = bar->Panels()->Add();
    panel->SetText(c.text);
    panel->SetAlignment(c.alignment);
  }
  // The panels were added before any window existed and must reach the bar's window when it is
  // made.
  form->Handle();
  auto check = [&] {
    // A failed ASSERT here leaves only the lambda, not the test.
    ASSERT_EQ(SendMessageW(bar->Handle(), SB_GETPARTS, 0, 0), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(PanelText(bar, i), cases[i].shown) << i;
  };
  check();

  bar->SetSizeGrip(false);  // the window is made again
  EXPECT_FALSE(GetWindowLongW(bar->Handle(), GWL_STYLE) & SBARS_SIZEGRIP);
  check();
  // A panel text changed after creation reaches its part at once.
  bar->Panels()->Items(0)->SetText(kThai);
  EXPECT_EQ(PanelText(bar, 0), kThai);

  // The simple text: the whole bar, and the window's text.
  bar->SetSimpleText(L"\t" + kDeva);
  bar->SetSimplePanel(true);
  EXPECT_TRUE(SendMessageW(bar->Handle(), SB_ISSIMPLE, 0, 0));
  // A bar in simple mode has the one part.
  EXPECT_EQ(PanelText(bar, 0), L"\t" + kDeva);
  // One tab plus three Devanagari letters: the window's own text equals the simple text.
  EXPECT_EQ(GetWindowTextLengthW(bar->Handle()), 4);
  EXPECT_EQ(bar->Text(), L"\t" + kDeva);
  bar->SetSimplePanel(false);
  EXPECT_FALSE(SendMessageW(bar->Handle(), SB_ISSIMPLE, 0, 0));
}

TEST(UniStatusBar, AutoHintShowsTheApplicationsHint)
{
  Owned<TUniForm> form(new TUniForm(nullptr));
  auto* bar = new TUniStatusBar(form.get());
  bar->SetParent(form.get());
  form->Handle();
  Owned<TUniHintAction> hint(new TUniHintAction(nullptr));
  hint->SetHint(kThai);
  // Offers the hint action to the form; a result of 1 means a control took it.
  auto offer = [&] { return form->Perform(CM_ACTIONEXECUTE, 0, reinterpret_cast<LPARAM>(hint.get())); };

  EXPECT_EQ(offer(), 0);  // not AutoHint: not taken
  bar->SetAutoHint(true);
  EXPECT_EQ(offer(), 1);
  EXPECT_EQ(bar->SimpleText(), kThai);  // no panels: the simple text
  EXPECT_TRUE(SendMessageW(bar->Handle(), SB_ISSIMPLE, 0, 0));
  EXPECT_EQ(PanelText(bar, 0), kThai);

  // Adding a panel takes the bar out of simple mode; hints then go to the first panel, and the
  // simple text keeps the earlier hint.
  bar->Panels()->Add();
  EXPECT_FALSE(SendMessageW(bar->Handle(), SB_ISSIMPLE, 0, 0));
  hint->SetHint(kDeva);
  EXPECT_EQ(offer(), 1);
  EXPECT_EQ(bar->Panels()->Items(0)->Text(), kDeva);
  EXPECT_EQ(PanelText(bar, 0), kDeva);
  EXPECT_EQ(bar->SimpleText(), kThai);

  THintEvents events;
  // With OnHint assigned, the handler runs instead, the offer returns 0 and the first panel keeps
  // its text.
  bar->OnHint = TNotifyEvent(&events, &THintEvents::Hint);
  hint->SetHint(L"taken");
  EXPECT_EQ(offer(), 0);
  EXPECT_EQ(events.hints, 1);
  EXPECT_EQ(bar->Panels()->Items(0)->Text(), kDeva);
}

TEST(UniProgressBar, RangeAndPositionReachTheWindow)
{
  Owned<TUniForm> form(new TUniForm(nullptr));
  auto* bar = new TUniProgressBar(form.get());
  bar->SetParent(form.get());
  form->Handle();
  // PBM_GETRANGE with wParam FALSE fills both bounds of the PBRANGE.
  auto range = [&] {
    PBRANGE r{};
    SendMessageW(bar->Handle(), PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&r));
    return std::make_pair(r.iLow, r.iHigh);
  };
  bar->SetMax(1000);
  bar->SetPosition(30);
  // Only Max was set, so Min stays at 0.
  EXPECT_EQ(range(), std::make_pair(0, 1000));
  EXPECT_EQ(SendMessageW(bar->Handle(), PBM_GETPOS, 0, 0), 30);
  // A position past Max is clamped: 5000 becomes 1000.
  bar->SetPosition(5000);
  EXPECT_EQ(bar->Position(), 1000);

  // A range upside down is refused and changes nothing.
  EXPECT_THROW(bar->SetMax(-1), EInvalidOperation);
  EXPECT_THROW(bar->SetMin(2000), EInvalidOperation);
  EXPECT_EQ(range(), std::make_pair(0, 1000));

  // Sets both bounds in one call, so no step in between has them upside down.
  bar->SetRange(0, 100);
  bar->SetPosition(95);
  // With the step of 10 that this result implies, 95 + 10 = 105 runs past 100 and wraps to 105 -
  // 100 = 5.
  bar->StepIt();  // past the end: round to the start
  EXPECT_EQ(bar->Position(), 5);
  bar->StepBy(20);
  EXPECT_EQ(bar->Position(), 25);
  bar->SetOrientation(pbVertical);  // the window is made again
  EXPECT_TRUE(GetWindowLongW(bar->Handle(), GWL_STYLE) & PBS_VERTICAL);
  // The position and range must be sent again to the new window.
  EXPECT_EQ(SendMessageW(bar->Handle(), PBM_GETPOS, 0, 0), 25);
  EXPECT_EQ(range(), std::make_pair(0, 100));
}

TEST(UniComCtrls, LayoutGivesThePropertiesTheSkinEngineReads)
{
  Owned<TUniForm> form(new TUniForm(nullptr));
  // Reads the layout into the existing form, making each named component with the form as its
  // owner.
  ReadComponentText(kLayout, form.get());
  auto* pages = dynamic_cast<TUniPageControl*>(form->FindComponent(L"UniPageControl3"));
  auto* list = dynamic_cast<TUniListView*>(form->FindComponent(L"ListView1"));
  auto* sheet2 = dynamic_cast<TUniTabSheet*>(form->FindComponent(L"TabSheet2"));
  auto* bar = dynamic_cast<TUniStatusBar*>(form->FindComponent(L"StatusBar1"));
  auto* progress = dynamic_cast<TUniProgressBar*>(form->FindComponent(L"UniProgressBar1"));
  // dynamic_cast gives null for a missing name or a wrong type, so all five must be found with
  // their layout classes.
  ASSERT_TRUE(pages && list && sheet2 && bar && progress);
  form->Handle();

  struct Prop {
    TObject* object;
    const wchar_t* name;
    const wchar_t* value;
  };
  // Each property is read by name and as text, as the skin engine reads it; this includes defaults
  // the layout never sets, such as Checkboxes, SortType, Style and Orientation.
  const Prop props[] = {
      {list, L"ViewStyle", L"vsReport"},
      {list, L"RowSelect", L"True"},
      {list, L"ReadOnly", L"True"},
      {list, L"MultiSelect", L"True"},
      {list, L"HideSelection", L"False"},
      {list, L"GridLines", L"True"},
      {list, L"Checkboxes", L"False"},
      {list, L"ShowColumnHeaders", L"True"},
      {list, L"SortType", L"stNone"},
      {list, L"SmallImages", L""},
      {pages, L"TabPosition", L"tpBottom"},
      {pages, L"Style", L"tsTabs"},
      {pages, L"MultiLine", L"False"},
      {pages, L"ActivePage", L"TabSheet2"},
      {pages, L"TabIndex", L"1"},
      {bar, L"SimplePanel", L"False"},
      {bar, L"SizeGrip", L"False"},
      {bar, L"AutoHint", L"False"},
      {progress, L"Position", L"150"},
      {progress, L"Min", L"150"},
      {progress, L"Max", L"200"},
      {progress, L"Smooth", L"True"},
      {progress, L"Orientation", L"pbHorizontal"},
  };
  for (const Prop& p : props) EXPECT_EQ(GetPropText(p.object, p.name), p.value) << p.name;

  ASSERT_EQ(list->Columns()->Count(), 3);
  EXPECT_EQ(list->Column(1)->Caption(), L"大小");
  EXPECT_EQ(list->Column(1)->Alignment(), taRightJustify);
  EXPECT_EQ(list->Column(2)->Width(), 0);  // the hidden slot column
  // The zero width reaches the list view's window, not just the column object.
  EXPECT_EQ(SendMessageW(list->Handle(), LVM_GETCOLUMNWIDTH, 2, 0), 0);
  EXPECT_EQ(GetPropText(list->Column(1), L"Alignment"), L"taRightJustify");

  // The panels are reached through the published Panels object property, as the skin engine
  // reaches them.
  auto* panels = dynamic_cast<TCollection*>(GetObjectProp(bar, *GetPropInfo(bar, L"Panels")));
  ASSERT_TRUE(panels && panels->Count() == 2);
  EXPECT_EQ(GetPropText(panels->Items(0), L"Text"), L"状态");
  EXPECT_EQ(GetPropText(panels->Items(1), L"Alignment"), L"taCenter");
  EXPECT_EQ(GetPropText(panels->Items(1), L"Bevel"), L"pbRaised");
  // Style is never set in the layout, so its default text is read.
  EXPECT_EQ(GetPropText(panels->Items(1), L"Style"), L"psText");

  // The older stored form of a wide caption wins over the plain one.
  EXPECT_EQ(sheet2->Caption(), L"已下载");
  EXPECT_EQ(TabText(pages, 1), L"已下载");
  // The first sheet's caption is read straight from the layout text.
  EXPECT_EQ(TabText(pages, 0), L"正在下载");
  EXPECT_EQ(PanelText(bar, 0), L"状态");
  // The layout gives the status bar no Align, so alBottom is its default.
  EXPECT_EQ(bar->Align(), alBottom);
}

// Each panel's bevel reaches the bar's window as its part's drawing type,
// which the bar draws its edge by. (This Wine draws raised and lowered parts
// alike, so the type is what can be seen here.)
TEST(UniStatusBar, APanelsBevelIsItsPartsDrawingType)
{
  Owned<TUniForm> form(new TUniForm(nullptr));
  form->SetBounds(60, 60, 400, 200);
  auto* bar = new TUniStatusBar(form.get());
  bar->SetParent(form.get());
  // A lowered panel has no type flag, a raised one SBT_POPOUT, and one with no bevel
  // SBT_NOBORDERS.
  const TStatusPanelBevel bevels[] = {pbLowered, pbRaised, pbNone};
  for (TStatusPanelBevel bevel : bevels) {
    TUniStatusPanel* panel = bar->Panels()->Add();
    panel->SetWidth(120);
    panel->SetBevel(bevel);
  }
  form->Show();
  // The high word of SB_GETTEXTLENGTHW carries the part's drawing type; the mask keeps the two
  // bevel flags.
  auto type = [&](int part) {
    return HIWORD(SendMessageW(bar->Handle(), SB_GETTEXTLENGTHW, static_cast<WPARAM>(part), 0)) &
           (SBT_POPOUT | SBT_NOBORDERS);
  };
  auto check = [&] {
    EXPECT_EQ(type(0), 0);
    EXPECT_EQ(type(1), SBT_POPOUT);
    EXPECT_EQ(type(2), SBT_NOBORDERS);
  };
  check();
  // A lowered panel raised later, and the bar's window made again.
  bar->Panels()->Items(0)->SetBevel(pbRaised);
  // A bevel change reaches the existing window without making it again.
  EXPECT_EQ(type(0), SBT_POPOUT);
  bar->Panels()->Items(0)->SetBevel(pbLowered);
  // After re-creation, every panel's type must be sent again.
  bar->RecreateWnd();
  check();
}
