// Standard controls of the framework: the system classes they wrap, text
// and change events, combo box items across window re-creation, buttons
// with their default/cancel keys and modal results, check box states and
// clicks, labels that size themselves, the insets of group boxes and
// panels, images, spin edits and speed button groups.
#include <gtest/gtest.h>

#include <memory>

#include "platform/Buttons.h"
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/LayoutReader.h"
#include "platform/Spin.h"
#include "platform/StdCtrls.h"
#include "tests/support/Pump.h"
#include "tests/support/Owned.h"

using namespace kestr::test;

namespace {

// EqualRect returns a Win32 BOOL; comparing with FALSE turns it into a bool for EXPECT_TRUE.
bool SameRect(const RECT& a, const RECT& b)
{
  return EqualRect(&a, &b) != FALSE;
}

using kestr::test::FreeDeleter;
using kestr::test::Owned;

// Gives a visible form at a fixed place and size, with messages pumped briefly so its window is
// ready before a test sends messages to it.
Owned<TForm> ShownForm()
{
  Owned<TForm> form(new TForm(nullptr));
  form->SetBounds(60, 60, 500, 400);
  form->Show();
  PumpFor(30);
  return form;
}

// The control is owned by the parent's owner when there is one, otherwise by the parent, so the
// form frees it in either case; it is placed before it is given its parent.
template <typename T>
T* Put(TWinControl* parent, int left = 10, int top = 10)
{
  auto* c = new T(parent->Owner() ? parent->Owner() : parent);
  c->SetLeft(left);
  c->SetTop(top);
  c->SetParent(parent);
  return c;
}

std::wstring ClassNameOf(HWND window)
{
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

std::wstring WindowText(HWND window)
{
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

// Sends the parent the WM_COMMAND a control would send, with its id and code in wParam and its
// handle in lParam, so the framework routes it back to the control as if the user had acted.
void Command(TWinControl* control, WORD code)
{
  SendMessageW(GetParent(control->Handle()), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control->Handle()), code),
               reinterpret_cast<LPARAM>(control->Handle()));
}

}  // namespace

TEST(StdCtrls, EditWrapsTheSystemEditAndReportsChanges)
{
  Owned<TForm> form = ShownForm();
  auto* edit = Put<TEdit>(form.get());
  // Set before Handle() is asked for, so the control keeps the text and passes it to the window
  // when the window is created.
  edit->SetText(L"起始");  // before the window: no change to report yet
  int changes = 0;
  edit->OnChange = TNotifyEvent::From([&](TObject*) { ++changes; });
  HWND h = edit->Handle();
  EXPECT_EQ(ClassNameOf(h), L"TEdit");
  EXPECT_EQ(WindowText(h), L"起始");
  EXPECT_EQ(changes, 0);
  // An edit gets the sunken client edge by default.
  EXPECT_TRUE(GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);

  // Typing and setting the text both change it.
  edit->SetSelStart(2);
  // Each WM_CHAR (lParam 1 is the repeat count) inserts one character and reports one change, so
  // two characters give two changes.
  for (wchar_t c : std::wstring(L"ab")) SendMessageW(h, WM_CHAR, c, 1);
  EXPECT_EQ(edit->Text(), L"起始ab");
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(edit->Modified());
  edit->SetText(L"x");
  EXPECT_EQ(changes, 3);

  // With a limit of 3, typing "abcdef" into the empty edit leaves "abc".
  edit->SetMaxLength(3);
  edit->SetText(L"");
  for (wchar_t c : std::wstring(L"abcdef")) SendMessageW(h, WM_CHAR, c, 1);
  EXPECT_EQ(edit->Text(), L"abc");

  // 0 removes the limit, which lets the replacement below grow the text to four characters.
  edit->SetMaxLength(0);
  edit->SetSelStart(1);
  // In "abc", start 1 and length 1 select "b"; replacing it with "XY" gives "aXYc".
  edit->SetSelLength(1);
  EXPECT_EQ(edit->SelText(), L"b");
  edit->SetSelText(L"XY");
  EXPECT_EQ(edit->Text(), L"aXYc");

  // What the window holds survives its re-creation.
  edit->SetPasswordChar(L'*');
  edit->SetModified(true);
  // Character case is a window style, so the window is created again; text, modified flag and
  // password char must all carry over.
  edit->SetCharCase(ecUpperCase);  // made again
  EXPECT_NE(edit->Handle(), h);
  EXPECT_EQ(edit->Text(), L"AXYC");  // the new window's case
  EXPECT_TRUE(edit->Modified());
  EXPECT_EQ(SendMessageW(edit->Handle(), EM_GETPASSWORDCHAR, 0, 0), L'*');
  EXPECT_TRUE(GetWindowLongW(edit->Handle(), GWL_STYLE) & ES_UPPERCASE);

  edit->SetReadOnly(true);
  // A read-only edit ignores the typed 'z'.
  SendMessageW(edit->Handle(), WM_CHAR, L'z', 1);
  EXPECT_EQ(edit->Text(), L"AXYC");
}

TEST(StdCtrls, ComboBoxKeepsItemsIndexAndTextWithoutAWindow)
{
  Owned<TForm> form(new TForm(nullptr));
  auto* combo = Put<TComboBox>(form.get());
  // No window yet: the control keeps everything.
  combo->Items()->Add("第一");
  combo->Items()->Add("second");
  combo->Items()->Insert(0, "zero");
  // Index 9 is past the end of a three-item list.
  EXPECT_THROW(combo->Items()->Insert(9, "far"), EOutOfResources);
  combo->SetItemIndex(1);
  EXPECT_FALSE(combo->HandleAllocated());
  EXPECT_EQ(combo->Text(), L"第一");
  EXPECT_EQ(combo->Items()->Get(1), "第一");
  // With start -1, "SEC" matches the start of "second" regardless of case; IndexOfItem needs the
  // whole item, also regardless of case.
  EXPECT_EQ(combo->FindItem(-1, L"SEC"), 2);
  EXPECT_EQ(combo->IndexOfItem(L"Zero"), 0);

  form->SetBounds(60, 60, 400, 300);
  form->Show();
  // Asking for the handle creates the window, which must receive the three stored items and the
  // selected index.
  HWND h = combo->Handle();
  EXPECT_EQ(ClassNameOf(h), L"TComboBox");
  EXPECT_EQ(SendMessageW(h, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(combo->ItemIndex(), 1);
  EXPECT_EQ(combo->Text(), L"第一");
  ASSERT_NE(combo->EditHandle(), nullptr);
  EXPECT_EQ(combo->FindItem(-1, L"SEC"), 2);
  // An index past the end gives empty text rather than throwing.
  EXPECT_EQ(combo->ItemText(7), L"");

  // Typed text and the items survive a new style (a new window).
  combo->SetText(L"typed 文字");
  combo->Items()->PutObject(2, combo);
  // A new style recreates the window; typed text and item objects must be moved across.
  combo->SetStyle(csSimple);
  EXPECT_NE(combo->Handle(), h);
  EXPECT_EQ(combo->ItemCount(), 3);
  EXPECT_EQ(combo->Text(), L"typed 文字");
  EXPECT_EQ(combo->ItemObject(2), combo);
  // A csSimple combo box always shows its list, so it has a list handle.
  EXPECT_NE(combo->ListHandle(), nullptr);

  // A list without an edit part shows the item its text names.
  combo->SetStyle(csDropDownList);
  // Without an edit part, the text selects the item it names regardless of case, and Text() then
  // returns that item's own spelling.
  combo->SetText(L"SECOND");
  EXPECT_EQ(combo->ItemIndex(), 2);
  EXPECT_EQ(combo->Text(), L"second");

  // Clearing keeps the text of an edit part.
  combo->SetStyle(csDropDown);
  combo->SetText(L"kept");
  // With an edit part, clearing the items leaves the typed text alone.
  combo->Items()->Clear();
  EXPECT_EQ(combo->ItemCount(), 0);
  EXPECT_EQ(combo->Text(), L"kept");
}

TEST(StdCtrls, ComboBoxSelectionFiresSelectOrChangeAndKeysReachTheComboBox)
{
  Owned<TForm> form = ShownForm();
  auto* combo = Put<TComboBox>(form.get());
  for (const char* s : {"one", "two", "three"}) combo->Items()->Add(s);
  std::vector<std::wstring> events;
  combo->OnClick = TNotifyEvent::From([&](TObject*) { events.push_back(L"click"); });
  combo->OnChange = TNotifyEvent::From([&](TObject*) { events.push_back(L"change " + combo->Text()); });
  // The window must exist before CB_SETCURSEL can select in it.
  combo->HandleNeeded();
  SendMessageW(combo->Handle(), CB_SETCURSEL, 1, 0);
  // With no OnSelect handler, a selection change fires OnClick and then OnChange, and OnChange
  // already sees the new text.
  Command(combo, CBN_SELCHANGE);
  EXPECT_EQ(events, (std::vector<std::wstring>{L"click", L"change two"}));
  combo->OnSelect = TNotifyEvent::From([&](TObject*) { events.push_back(L"select"); });
  events.clear();
  // Once OnSelect is set, it fires in place of OnChange.
  Command(combo, CBN_SELCHANGE);
  EXPECT_EQ(events, (std::vector<std::wstring>{L"click", L"select"}));

  // Characters typed into the edit part are the combo box's key presses.
  std::wstring pressed;
  combo->OnKeyPress = TKeyPressEvent::From([&](TObject*, wchar_t& key) {
    pressed += key;
    // Setting key to 0 swallows the character: the handler sees all of "axb" but the text becomes
    // "ab".
    if (key == L'x') key = 0;
  });
  combo->SetText(L"");
  for (wchar_t c : std::wstring(L"axb")) SendMessageW(combo->EditHandle(), WM_CHAR, c, 1);
  EXPECT_EQ(pressed, L"axb");
  EXPECT_EQ(combo->Text(), L"ab");

  // Escape in the edit part closes an open list; the list is sized for
  // its items, not the control.
  int height = combo->Height();
  combo->SetDroppedDown(true);
  ASSERT_TRUE(combo->DroppedDown());
  // Opening the list leaves the control's own height unchanged.
  EXPECT_EQ(combo->Height(), height);
  SendMessageW(combo->EditHandle(), WM_CHAR, VK_ESCAPE, 1);
  EXPECT_FALSE(combo->DroppedDown());
}

TEST(StdCtrls, ButtonsClickGiveModalResultsAndAnswerEnterEscapeAndHotKeys)
{
  Owned<TForm> form = ShownForm();
  auto* ok = Put<TButton>(form.get());
  auto* cancel = Put<TButton>(form.get(), 100);
  ok->SetCaption(L"&OK");
  ok->SetDefault(true);
  ok->SetModalResult(mrOk);
  cancel->SetCaption(L"取消");
  cancel->SetCancel(true);
  cancel->SetModalResult(mrCancel);
  std::vector<std::wstring> clicks;
  ok->OnClick = TNotifyEvent::From([&](TObject*) { clicks.push_back(L"ok"); });
  cancel->OnClick = TNotifyEvent::From([&](TObject*) { clicks.push_back(L"cancel"); });
  EXPECT_EQ(ClassNameOf(ok->Handle()), L"TButton");
  // The low four bits of the style are the button type; the default button carries
  // BS_DEFPUSHBUTTON.
  EXPECT_EQ(GetWindowLongW(ok->Handle(), GWL_STYLE) & 0x0F, BS_DEFPUSHBUTTON);

  // Clicking a button with a modal result sets the form's modal result.
  Command(cancel, BN_CLICKED);
  EXPECT_EQ(form->ModalResult(), mrCancel);
  // CM_DIALOGKEY returns 1 when a button handled the key: Return clicks the default button, Escape
  // the cancel button.
  EXPECT_EQ(form->Perform(CM_DIALOGKEY, VK_RETURN, 0), 1);
  EXPECT_EQ(form->ModalResult(), mrOk);
  EXPECT_EQ(form->Perform(CM_DIALOGKEY, VK_ESCAPE, 0), 1);
  // 'o' matches the hot key in "&OK"; 'q' matches no caption and returns 0. The clicks so far are
  // cancel, then ok on Return, cancel on Escape and ok on 'o'.
  EXPECT_EQ(form->Perform(CM_DIALOGCHAR, L'o', 0), 1);
  EXPECT_EQ(form->Perform(CM_DIALOGCHAR, L'q', 0), 0);
  EXPECT_EQ(clicks, (std::vector<std::wstring>{L"cancel", L"ok", L"cancel", L"ok"}));

  // Enter goes to the focused button, which shows the default frame.
  form->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(cancel));
  EXPECT_EQ(GetWindowLongW(cancel->Handle(), GWL_STYLE) & 0x0F, BS_DEFPUSHBUTTON);
  EXPECT_EQ(GetWindowLongW(ok->Handle(), GWL_STYLE) & 0x0F, BS_PUSHBUTTON);
  clicks.clear();
  form->Perform(CM_DIALOGKEY, VK_RETURN, 0);
  EXPECT_EQ(clicks, (std::vector<std::wstring>{L"cancel"}));
  // Back on something that is no button: the default one again.
  form->Perform(CM_FOCUSCHANGED, 0, 0);
  EXPECT_EQ(GetWindowLongW(ok->Handle(), GWL_STYLE) & 0x0F, BS_DEFPUSHBUTTON);

  // A disabled button takes no keys.
  ok->SetEnabled(false);
  clicks.clear();
  // 0 means no button took the key.
  EXPECT_EQ(form->Perform(CM_DIALOGKEY, VK_RETURN, 0), 0);
  EXPECT_TRUE(clicks.empty());
}

TEST(StdCtrls, CheckBoxStatesCycleAndEveryChangeClicks)
{
  Owned<TForm> form = ShownForm();
  auto* box = Put<TCheckBox>(form.get());
  int clicks = 0;
  box->OnClick = TNotifyEvent::From([&](TObject*) { ++clicks; });
  EXPECT_EQ(ClassNameOf(box->Handle()), L"TCheckBox");
  // A user's click (BN_CLICKED) toggles; with AllowGrayed through grayed.
  Command(box, BN_CLICKED);
  EXPECT_TRUE(box->Checked());
  EXPECT_EQ(SendMessageW(box->Handle(), BM_GETCHECK, 0, 0), BST_CHECKED);
  // With AllowGrayed the cycle runs unchecked, grayed, checked; SetState also fires OnClick, so
  // one click plus this change plus two more clicks gives 4.
  box->SetAllowGrayed(true);
  box->SetState(cbUnchecked);
  Command(box, BN_CLICKED);
  EXPECT_EQ(box->State(), cbGrayed);
  EXPECT_EQ(SendMessageW(box->Handle(), BM_GETCHECK, 0, 0), BST_INDETERMINATE);
  Command(box, BN_CLICKED);
  EXPECT_EQ(box->State(), cbChecked);
  EXPECT_EQ(clicks, 4);
  // Setting the same state is no change.
  box->SetCheckedProp(true);
  EXPECT_EQ(clicks, 4);
  // The state survives a new window; the text sits left of the box.
  box->SetAlignment(taLeftJustify);
  EXPECT_TRUE(GetWindowLongW(box->Handle(), GWL_STYLE) & BS_LEFTTEXT);
  EXPECT_EQ(SendMessageW(box->Handle(), BM_GETCHECK, 0, 0), BST_CHECKED);

  // An action shows its checked state without clicking.
  auto* action = new TAction(form.get());
  int executed = 0;
  action->OnExecute = TNotifyEvent::From([&](TObject*) { ++executed; });
  // Linking the action takes its checked state (false) over the box's.
  box->SetAction(action);
  EXPECT_FALSE(box->Checked());
  // A change of the action's state reaches the box without running OnExecute; only a click on the
  // box runs it.
  action->SetChecked(true);
  EXPECT_TRUE(box->Checked());
  EXPECT_EQ(executed, 0);
  Command(box, BN_CLICKED);
  EXPECT_EQ(executed, 1);
}

TEST(StdCtrls, LabelsSizeThemselvesAndKeepALineForAnEmptyOrAmpersandCaption)
{
  Owned<TForm> form(new TForm(nullptr));
  auto* label = Put<TLabel>(form.get());
  // "Wg" has both tall letters and descenders, so its height is one full line of the font.
  int line = FontTextHeight(label->Font(), L"Wg");
  label->SetCaption(L"两行文字");
  int width = label->Width();
  EXPECT_GT(width, 0);
  EXPECT_EQ(label->Height(), line);
  // A lone ampersand still keeps one line of height and some width.
  label->SetCaption(L"&");
  EXPECT_EQ(label->Height(), line);
  EXPECT_GT(label->Width(), 0);
  // An empty caption keeps one line of height rather than shrinking to zero.
  label->SetCaption(L"");
  EXPECT_EQ(label->Height(), line);
  // Right-justified labels grow to the left.
  label->SetCaption(L"两行文字");
  label->SetAlignment(taRightJustify);
  // The right edge is now at 200 + width, and a longer caption must extend leftward while that
  // edge stays put.
  label->SetLeft(200);
  label->SetCaption(L"两行文字两行文字");
  EXPECT_EQ(label->Left() + label->Width(), 200 + width);
  // Word wrap keeps the width and adds lines.
  label->SetAutoSize(false);
  label->SetWidth(width);
  label->SetWordWrap(true);
  label->SetAutoSize(true);
  EXPECT_EQ(label->Height(), 2 * line);
}

TEST(StdCtrls, DisabledLabelTextIsEmbossed)
{
  Owned<TForm> form = ShownForm();
  form->SetColor(clWhite);
  auto* label = Put<TLabel>(form.get());
  // A negative height gives the character height in pixels, making the glyph large enough for the
  // counts below.
  label->Font()->SetHeight(-20);
  label->SetCaption(L"田");
  label->SetEnabled(false);
  // The form is painted now so its screen pixels can be read straight away.
  form->Update();
  // Draw the form as it shows into a bitmap and look for both colours.
  TBitmap shot(label->Width() + 4, label->Height() + 4, pf24bit);
  HDC dc = GetDC(form->Handle());
  // Copies what the form's window shows at the label's position, with a small margin, into the
  // bitmap.
  BitBlt(shot.Canvas()->Handle(), 0, 0, shot.Width(), shot.Height(), dc, label->Left(), label->Top(), SRCCOPY);
  ReleaseDC(form->Handle(), dc);
  int highlight = 0, shadow = 0;
  for (int y = 0; y < shot.Height(); ++y)
    for (int x = 0; x < shot.Width(); ++x) {
      TColor c = shot.Canvas()->Pixel(x, y);
      if (c == ColorToRGB(clBtnShadow)) ++shadow;
      // Highlight pixels count only when they differ from the label's background, or plain
      // background would count as embossing.
      if (c == ColorToRGB(clBtnHighlight) && c != ColorToRGB(label->Color())) ++highlight;
    }
  EXPECT_GT(shadow, 5);
  // When the highlight colour equals the background, the highlight can't be seen, so only the
  // shadow is checked.
  if (ColorToRGB(clBtnHighlight) != ColorToRGB(label->Color())) {
    EXPECT_GT(highlight, 5);
  }
}

TEST(StdCtrls, GroupBoxesAndPanelsKeepTheirChildrenInsideFrameAndBevels)
{
  Owned<TForm> form = ShownForm();
  auto* group = Put<TGroupBox>(form.get());
  group->SetCaption(L"选项");
  auto* inside = Put<TPanel>(group);
  inside->SetAlign(alClient);
  int caption = FontTextHeight(group->Font());
  // The client area of the group box starts below its caption, at caption height + 2, with a
  // 2-pixel inset at each side.
  EXPECT_EQ(inside->Top(), caption + 2);
  EXPECT_EQ(inside->Left(), 2);
  EXPECT_EQ(inside->Width(), group->ClientWidth() - 4);
  EXPECT_EQ(ClassNameOf(group->Handle()), L"TGroupBox");

  auto* panel = Put<TPanel>(form.get(), 250);
  panel->SetBevelInner(bvLowered);
  panel->SetBevelWidth(2);
  panel->SetBorderWidth(3);
  auto* child = Put<TPanel>(panel);
  child->SetAlign(alTop);
  // BorderWidth and BevelWidth together put the aligned child 7 pixels in from every edge.
  EXPECT_EQ(child->Left(), 7);
  EXPECT_EQ(child->Top(), 7);
  EXPECT_EQ(child->Width(), panel->ClientWidth() - 14);
  EXPECT_EQ(ClassNameOf(panel->Handle()), L"TPanel");
  // A panel defaults to clBtnFace, while a group box takes its parent's colour.
  EXPECT_EQ(panel->Color(), clBtnFace);
  EXPECT_EQ(group->Color(), form->Color());  // from the parent
}

TEST(StdCtrls, ImagesPlaceTheirPicture)
{
  Owned<TForm> form(new TForm(nullptr));
  auto* image = Put<TImage>(form.get());
  image->SetBounds(0, 0, 100, 50);
  TBitmap picture(40, 20);
  image->Picture()->SetGraphic(&picture);
  // By default the picture sits at the top left at its own size.
  EXPECT_TRUE(SameRect(image->DestRect(), RECT{0, 0, 40, 20}));
  image->SetCenter(true);
  // Centred in 100 x 50: left (100 - 40) / 2 = 30, top (50 - 20) / 2 = 15.
  EXPECT_TRUE(SameRect(image->DestRect(), RECT{30, 15, 70, 35}));
  image->SetStretch(true);
  EXPECT_TRUE(SameRect(image->DestRect(), RECT{0, 0, 100, 50}));
  image->SetProportional(true);
  EXPECT_TRUE(SameRect(image->DestRect(), RECT{0, 0, 100, 50}));  // 2:1 fits exactly
  image->SetBounds(0, 0, 100, 100);
  // In 100 x 100 the scale is 100 / 40 = 2.5, giving 100 x 50, centred at top (100 - 50) / 2 = 25.
  EXPECT_TRUE(SameRect(image->DestRect(), RECT{0, 25, 100, 75}));
  // AutoSize sizes the control to the picture, 40 x 20.
  image->SetAutoSize(true);
  EXPECT_EQ(image->Width(), 40);
  EXPECT_EQ(image->Height(), 20);
  // A canvas on an empty image makes a bitmap of the image's size.
  image->Picture()->SetGraphic(nullptr);
  // Using the canvas while there is no graphic creates one for the canvas to draw on.
  image->Canvas()->Pixel(0, 0);
  EXPECT_TRUE(image->Picture()->Graphic()->Is<TBitmap>());
}

TEST(StdCtrls, SpinEditKeepsItsValueInRangeAndTakesOnlyNumbers)
{
  Owned<TForm> form = ShownForm();
  auto* spin = Put<TSpinEdit>(form.get());
  spin->SetMinValue(1);
  spin->SetMaxValue(5);
  int changes = 0;
  spin->OnChange = TNotifyEvent::From([&](TObject*) { ++changes; });
  // 9 is above the maximum and is clamped to 5, with a single change reported.
  spin->SetValue(9);
  EXPECT_EQ(spin->Value(), 5);
  EXPECT_EQ(spin->Text(), L"5");
  EXPECT_EQ(changes, 1);
  // At the maximum the up step has no effect; the down step lowers the value by 1, to 4.
  spin->UpClick(nullptr);
  EXPECT_EQ(spin->Value(), 5);
  spin->DownClick(nullptr);
  EXPECT_EQ(spin->Value(), 4);
  spin->SetText(L"abc");
  EXPECT_EQ(spin->Value(), 1);  // not a number: the minimum
  spin->SetText(L"");
  // Typed characters are filtered: '2' is kept, 'x' is rejected and Enter is not inserted.
  for (wchar_t c : std::wstring(L"2x\r")) SendMessageW(spin->Handle(), WM_CHAR, c, 1);
  EXPECT_EQ(spin->Text(), L"2");
  // The up arrow key steps 2 to 3.
  SendMessageW(spin->Handle(), WM_KEYDOWN, VK_UP, 1);
  EXPECT_EQ(spin->Value(), 3);
  // Leaving corrects a number typed out of range.
  spin->SetText(L"77");
  // CM_EXIT clamps 77 to the maximum.
  spin->Perform(CM_EXIT);
  EXPECT_EQ(spin->Value(), 5);
  // The arrows sit inside the right edge.
  TSpinButton* button = spin->Button();
  EXPECT_EQ(button->Parent(), spin);
  EXPECT_EQ(button->Left() + button->Width(), spin->ClientWidth());
  EXPECT_EQ(ClassNameOf(button->Handle()), L"TSpinButton");
  // Holding an arrow clicks at once.
  SendMessageW(button->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, button->Height() - 2));
  SendMessageW(button->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(2, button->Height() - 2));
  EXPECT_EQ(spin->Value(), 4);
}

TEST(StdCtrls, SpeedButtonsInAGroupStayDownOneAtATime)
{
  Owned<TForm> form = ShownForm();
  auto* a = Put<TSpeedButton>(form.get());
  auto* b = Put<TSpeedButton>(form.get(), 50);
  auto* plain = Put<TSpeedButton>(form.get(), 100);
  a->SetGroupIndex(1);
  b->SetGroupIndex(1);
  int clicks = 0;
  b->OnClick = TNotifyEvent::From([&](TObject*) { ++clicks; });
  plain->OnClick = TNotifyEvent::From([&](TObject*) { ++clicks; });
  // Presses at +5, +5 inside the button and releases at +x; with x = 200 the release falls outside
  // it.
  auto click = [&](TSpeedButton* button, int x = 5) {
    // Through the parent's window, as the mouse arrives.
    HWND parent = form->Handle();
    SendMessageW(parent, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(button->Left() + 5, button->Top() + 5));
    SendMessageW(parent, WM_LBUTTONUP, 0, MAKELPARAM(button->Left() + x, button->Top() + 5));
  };
  // a is down first; clicking b, in the same group, puts b down and a up.
  a->SetDown(true);
  click(b);
  EXPECT_TRUE(b->Down());
  EXPECT_FALSE(a->Down());
  EXPECT_EQ(b->State(), bsExclusive);
  EXPECT_EQ(a->State(), bsUp);
  // Only b and plain count clicks, so this 1 is b's.
  EXPECT_EQ(clicks, 1);
  // The last one down stays down unless AllowAllUp.
  click(b);
  EXPECT_TRUE(b->Down());
  b->SetAllowAllUp(true);
  // AllowAllUp set on b is shared by the group, so a reports it too.
  EXPECT_TRUE(a->AllowAllUp());
  click(b);
  EXPECT_FALSE(b->Down());
  // Released outside: no click; a button without a group never stays down.
  clicks = 0;
  click(plain, 200);
  EXPECT_EQ(clicks, 0);
  click(plain);
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(plain->Down());
  EXPECT_EQ(plain->State(), bsUp);
  // Without a group index, setting Down has no effect.
  plain->SetDown(true);
  EXPECT_FALSE(plain->Down());
  // The hot key clicks.
  plain->SetCaption(L"&Go");
  // Lowercase 'g' matches the hot key in "&Go" and clicks it.
  EXPECT_EQ(form->Perform(CM_DIALOGCHAR, L'g', 0), 1);
  EXPECT_EQ(clicks, 2);
}

TEST(StdCtrls, BitBtnIsAnOwnerDrawnButtonThatStillClicks)
{
  Owned<TForm> form = ShownForm();
  auto* button = Put<TBitBtn>(form.get());
  button->SetCaption(L"确定");
  button->SetModalResult(mrOk);
  EXPECT_EQ(ClassNameOf(button->Handle()), L"TBitBtn");
  // BS_TYPEMASK isolates the button type; the owner-drawn button paints itself, yet BM_CLICK still
  // sets the form's modal result.
  EXPECT_EQ(GetWindowLongW(button->Handle(), GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
  SendMessageW(button->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(form->ModalResult(), mrOk);
  // It draws itself: caption placed by its glyph layout.
  InvalidateRect(button->Handle(), nullptr, TRUE);
  UpdateWindow(button->Handle());
  const TGlyphLayout& layout = button->ButtonGlyph().LastLayout();
  // The caption's rectangle is non-empty and ends inside the button.
  EXPECT_GT(layout.text.right, layout.text.left);
  EXPECT_LT(layout.text.right, button->Width());
}

// ---------------------------------------------------------------------------
// Layouts

namespace {

// A form whose components come from its layout; Publish maps component names to the member
// pointers the reader fills, and Check1Click to the handler that layout events name.
class TStdCtrlsForm : public TForm {
  KESTR_CLASS(TStdCtrlsForm, TForm)
public:
  static void Publish(TPublisher<TStdCtrlsForm>& p)
  {
    p.Field(L"Combo1", &TStdCtrlsForm::Combo1);
    p.Field(L"Check1", &TStdCtrlsForm::Check1);
    p.Field(L"Spin1", &TStdCtrlsForm::Spin1);
    p.Field(L"Label1", &TStdCtrlsForm::Label1);
    p.Field(L"Edit1", &TStdCtrlsForm::Edit1);
    p.Method(L"Check1Click", &TStdCtrlsForm::Check1Click);
  }
  using TForm::TForm;
  TComboBox* Combo1 = nullptr;
  TCheckBox* Check1 = nullptr;
  TSpinEdit* Spin1 = nullptr;
  TLabel* Label1 = nullptr;
  TEdit* Edit1 = nullptr;
  int checkClicks = 0;
  void Check1Click(TObject*) { ++checkClicks; }
};
// A static object, so the class is registered before any test asks for it by name.
RegisterComponentClass<TStdCtrlsForm> registerStdCtrlsForm;

}  // namespace

TEST(StdCtrls, LayoutsSetTheStandardPropertiesByName)
{
  // Create builds the form and reads its layout, which fills the published fields and sets
  // properties by name.
  Owned<TStdCtrlsForm> form(TCustomForm::Create<TStdCtrlsForm>(nullptr));
  EXPECT_EQ(form->Combo1->ItemCount(), 3);
  EXPECT_EQ(form->Combo1->ItemIndex(), 1);
  EXPECT_EQ(form->Combo1->Text(), L"二");
  EXPECT_EQ(form->Combo1->Style(), csDropDownList);
  EXPECT_TRUE(form->Check1->Checked());
  // Setting Checked while loading fires no OnClick.
  EXPECT_EQ(form->checkClicks, 0);  // loading is no click
  EXPECT_EQ(form->Spin1->Value(), 3);
  EXPECT_EQ(form->Spin1->MaxValue(), 5);
  EXPECT_EQ(form->Label1->FocusControl(), form->Edit1);
  EXPECT_EQ(form->Edit1->PasswordChar(), L'#');
  // What the skin engine reads by name.
  EXPECT_EQ(GetPropText(form->Check1, L"State"), L"cbChecked");
  EXPECT_EQ(GetPropText(form->Check1, L"Checked"), L"True");
  EXPECT_EQ(GetPropText(form->FindComponent(L"Panel1"), L"BevelOuter"), L"bvLowered");
  EXPECT_EQ(GetPropText(form->FindComponent(L"Button1"), L"Default"), L"True");
  EXPECT_EQ(GetPropText(form->FindComponent(L"Speed1"), L"Flat"), L"True");
  EXPECT_EQ(GetPropText(form->FindComponent(L"Speed1"), L"Layout"), L"blGlyphTop");
  EXPECT_EQ(GetPropText(form->FindComponent(L"Bit1"), L"Margin"), L"2");
  EXPECT_EQ(GetPropText(form->FindComponent(L"Bit1"), L"Caption"), L"&Save");
  // A reflected click reaches the handler the layout connected by name.
  form->Check1->Perform(CN_COMMAND, MAKEWPARAM(0, BN_CLICKED), 0);
  EXPECT_EQ(form->checkClicks, 1);
}
